#pragma once

#include <QString>

#include <stdexcept>
#include <sys/types.h>

namespace kelmora {

// A file that cannot be written in place; the text names the file and
// the reason and is fit to show.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString& message, const QString& reason)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_reason(reason) {}
    const QString& message() const { return m_message; }
    // The reason alone ("Permission denied"), for messages of their own.
    const QString& reason() const { return m_reason; }

private:
    QString m_message;
    QString m_reason;
};

// A file written whole or not at all. The content goes to a temporary
// file in the folder of the file it will become; commit() puts it in
// place with one rename, so a reader sees the old file or the new one.
//   - A symbolic link (or a chain of them) is followed: the file it names
//     is replaced, in that file's folder, and the link stays a link.
//   - A replaced file keeps its permissions, and its owner and group
//     where this process may give them; a new file gets the permissions
//     the umask leaves of rw-rw-rw-.
//   - A name that is a folder, a device or a pipe is refused.
//   - Without commit() the temporary file is removed: nothing is left.
class ReplacedFile {
public:
    // `suffix` (without the dot) ends the temporary name, for libraries
    // that look at it. Throws FileWriteError.
    explicit ReplacedFile(const QString& path, const QString& suffix = {});
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Where to write the content; the file exists, empty.
    const QString& temporaryPath() const { return m_temporary; }
    // The file that will be replaced (links followed).
    const QString& targetPath() const { return m_target; }

    // Gives the temporary file its permissions and owner and renames it
    // over the target. Throws FileWriteError (the temporary file is then
    // removed, the target left as it was).
    void commit();

private:
    QString m_shown; // the name as given, for messages
    QString m_target;
    QString m_temporary;
    bool m_existed = false;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    bool m_committed = false;
};

} // namespace kelmora
