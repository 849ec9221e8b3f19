/*
 * Reads a whole file under a byte limit through POSIX calls and reports any failure as text in
 * FileContent. The descriptor is checked with fstat before any read, so a folder, a device or an
 * oversized file is refused at once. The read loop then grows the buffer as needed, because the
 * file may change while it is read.
 */
#include "platform/core/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

namespace {

QString tooLarge(qint64 maxBytes) {
    constexpr qint64 mb = 1024 * 1024;
    // A whole number of megabytes is named as such: 10485760 gives "10 MB", while 10000000 stays
    // in bytes.
    return maxBytes % mb == 0 ? QStringLiteral("it is larger than %1 MB").arg(maxBytes / mb)
                              : QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
}

} // namespace

FileContent readRegularFile(const QString& path, qint64 maxBytes) {
    FileContent out;
    // Not blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = QStringLiteral("it is not a regular file");
        return out;
    }
    if (st.st_size > maxBytes) {
        out.error = tooLarge(maxBytes);
        return out;
    }
    // One byte more than fstat reported, so a file that grew fills the buffer instead of going
    // unnoticed.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) {
                out.error = tooLarge(maxBytes);
                return out;
            }
            // Doubles plus 4096, capped at maxBytes + 1, since one byte past the limit is enough
            // to refuse. With maxBytes 100 and a full buffer of 60, it becomes 101.
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, have * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            out.error = QString::fromLocal8Bit(std::strerror(errno));
            return out;
        }
        if (n == 0)
            break;
        have += n;
    }
    if (have > maxBytes) {
        out.error = tooLarge(maxBytes);
        return out;
    }
    bytes.truncate(qsizetype(have));
    out.bytes = std::move(bytes);
    return out;
}

} // namespace kelmora
