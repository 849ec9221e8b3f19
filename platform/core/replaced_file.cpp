#include "platform/core/replaced_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw FileWriteError(QStringLiteral("Cannot write the file \"%1\": %2").arg(shown(path), why), why);
}

// The path with every symbolic link along the chain at its end followed;
// the folders above are kept as named.
QString followLinks(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (hops >= 40)
            cannotWrite(path, systemError(ELOOP));
        QByteArray target(4096, '\0');
        const ssize_t n =
            ::readlink(QFile::encodeName(current).constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            cannotWrite(path, systemError(n < 0 ? errno : ENAMETOOLONG));
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        current = QDir::cleanPath(QFileInfo(next).isAbsolute()
                                      ? next
                                      : QFileInfo(current).absolutePath() + QLatin1Char('/') + next);
    }
}

} // namespace

ReplacedFile::ReplacedFile(const QString& path, const QString& suffix)
    : m_shown(path) {
    m_target = followLinks(path);
    const QFileInfo info(m_target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw FileWriteError(QStringLiteral("The folder \"%1\" does not exist.").arg(shown(folder)),
                             QStringLiteral("the folder does not exist"));

    struct stat st {};
    const QByteArray target = QFile::encodeName(m_target);
    if (::stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            cannotWrite(path, QStringLiteral("it is not a regular file"));
        m_existed = true;
        m_mode = st.st_mode & 07777;
        m_owner = st.st_uid;
        m_group = st.st_gid;
    } else if (errno != ENOENT) {
        cannotWrite(path, systemError(errno));
    }

    // A replaced file's content may be private: the temporary file is
    // readable by its owner only until it takes the file's permissions. A
    // new one is created as the umask wants it.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString base = folder + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    for (int attempt = 0;; ++attempt) {
        QString name = base;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              m_existed ? 0600 : 0666);
        if (fd >= 0) {
            if (!m_existed) {
                struct stat created {};
                if (::fstat(fd, &created) == 0)
                    m_mode = created.st_mode & 07777;
                else
                    m_mode = 0644;
            }
            ::close(fd);
            m_temporary = name;
            return;
        }
        if (errno != EEXIST || attempt >= 100) {
            const QString why = systemError(errno);
            throw FileWriteError(
                QStringLiteral("Cannot write in the folder \"%1\": %2").arg(shown(folder), why), why);
        }
    }
}

ReplacedFile::~ReplacedFile() {
    if (!m_committed && !m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
}

void ReplacedFile::commit() {
    const QByteArray temporary = QFile::encodeName(m_temporary);
    if (m_existed) {
        // Only root may give a file away; a member of the group may give
        // it that group. What cannot be done is left as it is.
        if (::chown(temporary.constData(), m_owner, m_group) != 0)
            (void)::chown(temporary.constData(), uid_t(-1), m_group);
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::chmod(temporary.constData(), m_mode) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        m_committed = true; // nothing left to remove
        cannotWrite(m_shown, systemError(error));
    }
    if (std::rename(temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        m_committed = true;
        cannotWrite(m_shown, systemError(error));
    }
    m_committed = true;
}

} // namespace kelmora
