#pragma once

#include <QString>

#include <initializer_list>

namespace kelmora::lang {

// One value for a placeholder of a catalogue text.
class MessageArg {
public:
    MessageArg(const QString& text) // NOLINT(google-explicit-constructor)
        : m_text(text) {}
    MessageArg(const char* text) // NOLINT(google-explicit-constructor)
        : m_text(QString::fromUtf8(text)) {}
    MessageArg(int value) // NOLINT(google-explicit-constructor)
        : m_text(QString::number(value)) {}
    MessageArg(qint64 value) // NOLINT(google-explicit-constructor)
        : m_text(QString::number(value)) {}

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Puts the values into a catalogue text, the only way catalogue texts are
// combined with values. Each "%d" or "%s" takes the next value as it is;
// "%%" stands for one '%'. Any other '%' is an ordinary character, and a
// placeholder without a value is left as written. The text is never used as
// a format: whatever a language file puts into it is only copied.
QString substitutePlaceholders(const QString& text, std::initializer_list<MessageArg> args);

} // namespace kelmora::lang
