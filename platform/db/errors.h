#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace kelmora::db {

// An error of the database layer or of the server: the operation under
// way did not happen (or, for an after-event, happened and then failed).
// The text is fit to show; it never holds a password.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The silent abort: ends the operation under way and the caller's code
// after it without any message. Every dataset operation lets it through
// unchanged; the user interface drops it where the event loop calls in.
struct SilentAbort : std::exception {
    const char* what() const noexcept override { return "silent abort"; }
};

// Raises the silent abort.
[[noreturn]] inline void silentAbort() {
    throw SilentAbort();
}

} // namespace kelmora::db
