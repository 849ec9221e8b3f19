// A file replaced whole: it keeps the permissions and owner of the file
// it replaces, a new one gets the umask's, a symbolic link is written
// through, and nothing but the file is ever left behind.

#include "platform/core/replaced_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::test {
namespace {

// Sets the process umask for the guard's lifetime. umask returns the previous mask, which the
// constructor keeps and the destructor puts back, so later cases and tests run under the original
// mask.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask)
        : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Returns the marker "<unreadable>" when the open fails, so a missing file shows up as a mismatch
// in an expectation rather than as empty content.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// chmod after writing sets the exact mode, because the mode QFile creates the file with depends on
// the current umask. The ASSERTs end only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// With follow false, lstat examines a symbolic link itself rather than its target. A failed call
// is reported, but the zeroed struct is still returned.
struct stat statOf(const QString& path, bool follow = true) {
    struct stat st {};
    const int rc = follow ? ::stat(QFile::encodeName(path).constData(), &st)
                          : ::lstat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(rc, 0) << path.toStdString();
    return st;
}

// The whole replacement sequence: write to temporaryPath, close so the bytes are flushed, then
// commit.
void replace(const QString& path, const QByteArray& bytes) {
    ReplacedFile file(path, QStringLiteral("csv"));
    QFile f(file.temporaryPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    file.commit();
}

// Hidden and system entries are included and sorted by name, so a leftover temporary file of any
// name breaks the equality with the expected list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A new file gets 0666 less the umask: 0666 & ~022 = 0644, & ~077 = 0600, & ~002 = 0664. An
// existing file keeps its own mode whatever the umask, for example 0660 under 077.
TEST(ReplacedFile, PermissionsOfANewOrAReplacedFile) {
    const struct {
        const char* what;
        mode_t umask;
        // An int rather than a mode_t, so that -1 can mean no file before the replacement.
        int existing; // the replaced file's mode; -1: none
        mode_t expected;
    } cases[] = {
        {"new, umask 022", 022, -1, 0644},
        {"new, umask 077", 077, -1, 0600},
        {"new, umask 002", 002, -1, 0664},
        {"private file stays private", 022, 0600, 0600},
        {"group-writable file stays so", 077, 0660, 0660},
        {"read-only file stays read-only", 022, 0444, 0444},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so a file left over by one case cannot hide a failure in
        // the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        if (c.existing >= 0)
            writeFile(path, "old", mode_t(c.existing));
        {
            // The guard's scope ends before the checks, so only the replacement runs under the
            // case's mask.
            UmaskGuard mask(c.umask);
            replace(path, "new");
        }
        EXPECT_EQ(contentOf(path), "new") << c.what;
        // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits.
        EXPECT_EQ(statOf(path).st_mode & 07777, c.expected) << c.what;
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.csv")}) << c.what;
    }
}

// link is relative and resolves against its own folder, chain is a link to a link, and dangling
// points at a file that does not yet exist. targetPath must resolve each of them to the final
// file.
TEST(ReplacedFile, SymbolicLinksAreWrittenThrough) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("real")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("links")));
    const QString real = dir.filePath(QStringLiteral("real/list.csv"));
    writeFile(real, "old", 0640);
    const QString link = dir.filePath(QStringLiteral("links/list.csv"));
    const QString chain = dir.filePath(QStringLiteral("links/chain.csv"));
    ASSERT_EQ(::symlink("../real/list.csv", QFile::encodeName(link).constData()), 0); // relative
    ASSERT_EQ(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(chain).constData()), 0);
    const QString dangling = dir.filePath(QStringLiteral("links/new.csv"));
    ASSERT_EQ(::symlink("../real/made.csv", QFile::encodeName(dangling).constData()), 0);

    const struct {
        QString name;
        QString target;
    } cases[] = {
        {link, real},
        {chain, real},
        {dangling, dir.filePath(QStringLiteral("real/made.csv"))},
    };
    // The first ReplacedFile is destroyed without a commit. The later folder listings check that
    // it left nothing behind.
    for (const auto& c : cases) {
        {
            ReplacedFile file(c.name);
            EXPECT_EQ(file.targetPath(), c.target);
            // The temporary file lies beside the real file: the rename
            // stays within one file system.
            EXPECT_EQ(QFileInfo(file.temporaryPath()).absolutePath(), QFileInfo(c.target).absolutePath());
        }
        replace(c.name, "through " + QFileInfo(c.name).fileName().toUtf8());
        EXPECT_TRUE(S_ISLNK(statOf(c.name, false).st_mode)) << c.name.toStdString();
        EXPECT_EQ(contentOf(c.target), "through " + QFileInfo(c.name).fileName().toUtf8());
    }
    // Two replacements went through link and chain, and the real file still has 0640. made.csv was
    // created through the dangling link.
    EXPECT_EQ(statOf(real).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("real"))), (QStringList{"list.csv", "made.csv"}));
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("links"))),
              (QStringList{"chain.csv", "list.csv", "new.csv"}));
}

// The ids 4321 and 8765 need not belong to existing users, because root may chown to any id.
TEST(ReplacedFile, OwnerAndGroupAreKeptWhereThisProcessMayGiveThem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    writeFile(path, "old", 0640);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 8765), 0);
    replace(path, "new");
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplacedFile, NoCommitOrARefusedNameLeavesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    writeFile(path, "old", 0600);
    {
        // f is declared after file, so it is destroyed first and the temporary is closed before
        // the uncommitted ReplacedFile is destroyed.
        ReplacedFile file(path);
        QFile f(file.temporaryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    } // cancelled
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.csv")});

    // A fifo, a folder and a character device are refused as not regular files. A path under a
    // missing folder is refused as not existing. Reaching ADD_FAILURE means the constructor did
    // not throw.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } refused[] = {
        {fifo, "not a regular file"},
        {dir.path(), "not a regular file"},
        {QStringLiteral("/dev/null"), "not a regular file"},
        {dir.filePath(QStringLiteral("missing/list.csv")), "does not exist"},
    };
    for (const auto& r : refused) {
        try {
            ReplacedFile file(r.path);
            ADD_FAILURE() << r.path.toStdString();
        } catch (const FileWriteError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(r.reason))) << e.message().toStdString();
        }
    }
    // The refusals must leave each path as it was: the fifo is still a fifo, /dev/null is still a
    // character device, and the folder holds no new entries.
    EXPECT_TRUE(S_ISFIFO(statOf(fifo, false).st_mode));
    EXPECT_TRUE(S_ISCHR(statOf(QStringLiteral("/dev/null"), false).st_mode));
    EXPECT_EQ(entries(dir.path()), (QStringList{"list.csv", "pipe"}));
}

} // namespace
} // namespace kelmora::test
