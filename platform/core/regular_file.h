#pragma once

#include <QByteArray>
#include <QString>

namespace kelmora {

// A file read whole, or why it was not.
struct FileContent {
    QByteArray bytes;
    QString error; // empty when read: "it is not a regular file", ...
    bool ok() const { return error.isEmpty(); }
};

// Reads a regular file of at most `maxBytes` bytes. A folder, a device
// (/dev/zero) or a pipe is refused without being read or waited on; a
// larger file, or one that grows past the limit while it is read, is
// refused once the limit is passed.
FileContent readRegularFile(const QString& path, qint64 maxBytes);

} // namespace kelmora
