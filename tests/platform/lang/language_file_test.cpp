/*
 * Tests LanguageFile, which reads an INI-like language file into section/key texts, collects
 * entries through addMissing, and writes them back with save(). It also tests switchSignInLanguage
 * when a language file is too large. The fixture gives each test a temporary directory with write
 * and read helpers for one default file name. The lookup tests rewrite that file for each case and
 * construct a fresh LanguageFile. The write-back tests compare the saved bytes exactly, so every
 * untouched byte, line ending and byte order mark must survive a save. Further tests cover file
 * permissions, places that cannot be written and the size limit.
 */
#include "platform/lang/language_file.h"
#include "platform/lang/language_switch.h"
#include "platform/lang/msg_lang_res.h"
#include "tests/support/program_folder_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using kelmora::lang::LanguageFile;
using kelmora::lang::MsgLangRes;
using kelmora::lang::switchSignInLanguage;

namespace {

class LanguageFileTest : public ::testing::Test {
protected:
    QString path(const char* name = "Kelmora.Constants.German") const {
        return dir.filePath(QString::fromUtf8(name));
    }

    void write(const QByteArray& bytes, const char* name = "Kelmora.Constants.German") const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray read(const char* name = "Kelmora.Constants.German") const {
        QFile f(path(name));
        // "<missing>" stands for a file that cannot be opened, so absence can be compared like any
        // other content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Each test gets its own directory, and the directory is removed with the fixture.
    QTemporaryDir dir;
};

struct LookupCase {
    const char* what;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected;
};

TEST_F(LanguageFileTest, LooksUpTextsBySectionAndKey) {
    const std::vector<LookupCase> cases = {
        {"plain", "[MainForm]\nStrTitle=Fehler\n", "MainForm", "StrTitle", "Fehler"},
        {"names ignore case", "[mainform]\nSTRTITLE=Fehler\n", "MainForm", "StrTitle", "Fehler"},
        {"blanks around the key", "[MainForm]\n  StrTitle = Fehler\n", "MainForm", "StrTitle", " Fehler"},
        {"text after the first =", "[MainForm]\nX=a=b\n", "MainForm", "X", "a=b"},
        {"first key wins", "[MainForm]\nX=A\nx=B\n", "MainForm", "X", "A"},
        {"repeated section", "[MainForm]\nX=A\n[MAINFORM]\nX=B\nY=C\n", "MainForm", "Y", "C"},
        {"repeated section, first wins", "[MainForm]\nX=A\n[MAINFORM]\nX=B\n", "MainForm", "X", "A"},
        {"other form's section", "[SplashForm]\nX=A\n", "MainForm", "X", ""},
        {"key before any section", "X=A\n[MainForm]\n", "MainForm", "X", ""},
        {"comments", "[MainForm]\n;X=A\n#X=B\n  ; X=C\nX=D", "MainForm", "X", "D"},
        {"CRLF lines", "[MainForm]\r\nX=A\r\nY=B\r\n", "MainForm", "X", "A"},
        {"byte order mark", "\xEF\xBB\xBF[MainForm]\nX=A\n", "MainForm", "X", "A"},
        {"escapes", "[MainForm]\nX=one\\ntwo C:\\\\temp \\t\\r\n", "MainForm", "X",
         "one\ntwo C:\\temp \\t\r"},
        {"UTF-8", "[MainForm]\nX=Zugriff verweigert \xE2\x80\x93 \xC3\x84\n", "MainForm", "X",
         QStringLiteral("Zugriff verweigert \u2013 \u00C4")},
        {"empty text", "[MainForm]\nX=\n", "MainForm", "X", ""},
        {"line without =", "[MainForm]\nX\n", "MainForm", "X", ""},
    };
    // The same file is overwritten for every case, and each case must still read without refusal.
    for (const LookupCase& c : cases) {
        write(c.file);
        LanguageFile file(path());
        EXPECT_EQ(file.state(), LanguageFile::State::Read) << c.what;
        EXPECT_EQ(file.text(QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected) << c.what;
    }
}

struct Addition {
    const char* section;
    const char* key;
    QString text;
};

struct WriteBackCase {
    const char* what;
    QByteArray file; // "<missing>" for no file
    std::vector<Addition> additions;
    QByteArray expected;
};

// The cases show how addMissing and save() place entries. A new key goes after its section's last
// entry and before any blank line, an empty entry is filled in place, line endings follow the
// file's, a missing section is appended after a blank line, and a non-empty entry is never
// overwritten. A repeated key, compared without regard to case, is written once with its first
// text.
TEST_F(LanguageFileTest, WritesMissingKeysKeepingEveryOtherByte) {
    const std::vector<WriteBackCase> cases = {
        {"missing file is created",
         "<missing>",
         {{"MainForm", "X", "1"}, {"MainForm", "Y", "2"}},
         "[MainForm]\nX=1\nY=2\n"},
        {"after the section's last entry, comments and order kept",
         "; German\n[MainForm]\n; note\nA=a\n\n[Other]\nB=b\n",
         {{"MainForm", "C", "c"}, {"MainForm", "D", "d"}},
         "; German\n[MainForm]\n; note\nA=a\nC=c\nD=d\n\n[Other]\nB=b\n"},
        {"empty entry filled in place",
         "[MainForm]\nA=\nB=b\n",
         {{"mainform", "a", "x"}},
         "[MainForm]\nA=x\nB=b\n"},
        {"CRLF kept for filled and new lines",
         "[MainForm]\r\nA=\r\n",
         {{"MainForm", "A", "x"}, {"MainForm", "B", "y"}},
         "[MainForm]\r\nA=x\r\nB=y\r\n"},
        {"no final line break", "[MainForm]\nA=a", {{"MainForm", "B", "b"}}, "[MainForm]\nA=a\nB=b\n"},
        {"section header without entries",
         "[MainForm]\n[Other]\n",
         {{"MainForm", "B", "b"}},
         "[MainForm]\nB=b\n[Other]\n"},
        {"new section at the end",
         "[Other]\nB=b",
         {{"MainForm", "A", "a"}, {"Second", "C", "c"}},
         "[Other]\nB=b\n\n[MainForm]\nA=a\n\n[Second]\nC=c\n"},
        {"texts escaped", "<missing>", {{"MainForm", "A", "x\ny\\"}}, "[MainForm]\nA=x\\ny\\\\\n"},
        {"a key is written once",
         "<missing>",
         {{"MainForm", "A", "first"}, {"MAINFORM", "a", "second"}},
         "[MainForm]\nA=first\n"},
        {"non-empty entries untouched", "[MainForm]\nA=a\n", {{"MainForm", "A", "x"}}, "[MainForm]\nA=a\n"},
        {"empty entry stays when the text is empty too",
         "[MainForm]\nA=\n",
         {{"MainForm", "A", ""}},
         "[MainForm]\nA=\n"},
        {"invalid UTF-8 elsewhere kept",
         "[Other]\nB=\xff\xfe\n[MainForm]\nA=a\n",
         {{"MainForm", "C", "c"}},
         "[Other]\nB=\xff\xfe\n[MainForm]\nA=a\nC=c\n"},
        {"byte order mark kept",
         "\xEF\xBB\xBF[MainForm]\nA=a\n",
         {{"MainForm", "B", "\xC3\xBC"}},
         "\xEF\xBB\xBF[MainForm]\nA=a\nB=\xC3\xBC\n"},
    };
    for (const WriteBackCase& c : cases) {
        // Without the removal, a "<missing>" case would start from the previous case's file.
        QFile::remove(path());
        if (c.file != "<missing>")
            write(c.file);
        LanguageFile file(path());
        for (const Addition& a : c.additions)
            file.addMissing(QString::fromUtf8(a.section), QString::fromUtf8(a.key), a.text);
        // save() succeeds even when nothing needed writing, as in the "non-empty entries
        // untouched" case.
        EXPECT_TRUE(file.save()) << c.what;
        EXPECT_EQ(read(), c.expected) << c.what;
    }
}

// A real line break and a written backslash-n must both survive the round trip through escaping on
// save and decoding on read.
TEST_F(LanguageFileTest, SavedTextsReadBack) {
    LanguageFile file(path());
    EXPECT_EQ(file.state(), LanguageFile::State::Missing);
    file.addMissing(QStringLiteral("MainForm"), QStringLiteral("A"),
                    QStringLiteral("line\nbreak \\n \u00FC"));
    ASSERT_TRUE(file.save());
    // After a successful save nothing is left pending.
    EXPECT_FALSE(file.hasChanges());
    EXPECT_EQ(LanguageFile(path()).text(QStringLiteral("MainForm"), QStringLiteral("A")),
              QStringLiteral("line\nbreak \\n \u00FC"));
}

// With no additions, save() reports success without creating the file.
TEST_F(LanguageFileTest, NothingToWriteLeavesAMissingFileMissing) {
    LanguageFile file(path());
    EXPECT_TRUE(file.save());
    EXPECT_FALSE(QFile::exists(path()));
}

// The saved file must end with the same permission bits it had before the save.
TEST_F(LanguageFileTest, KeepsTheFilesPermissions) {
    write("[MainForm]\n");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path(), mode));
    LanguageFile file(path());
    file.addMissing(QStringLiteral("MainForm"), QStringLiteral("A"), QStringLiteral("a"));
    ASSERT_TRUE(file.save());
    const QFile::Permissions modeBits(0x7077); // owner, group, other
    EXPECT_EQ(QFile::permissions(path()) & modeBits, mode);
}

// A file that cannot be written is left exactly as it was.
TEST_F(LanguageFileTest, UnwritablePlacesFailWithoutChange) {
    // prepare sets up one kind of unwritable place and returns the path to hand to LanguageFile;
    // expected is the content that must be found there afterwards.
    struct Case {
        const char* what;
        std::function<QString()> prepare; // returns the path to use
        QByteArray expected;
    };
    const QByteArray original = "[MainForm]\nA=a\n";
    const std::vector<Case> cases = {
        {"read-only file",
         [&] {
             write(original);
             // Dropping every write bit makes the existing file read-only while it stays readable.
             QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return path();
         },
         original},
        {"read-only folder",
         [&] {
             QDir(dir.path()).mkdir(QStringLiteral("ro"));
             // The folder keeps read and search rights but has no write right for anyone, so no
             // file can be created inside it.
             QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                                   QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
             return dir.filePath(QStringLiteral("ro/Kelmora.Constants.German"));
         },
         "<missing>"},
        {"missing folder", [&] { return dir.filePath(QStringLiteral("none/Kelmora.Constants.German")); },
         "<missing>"},
        {"a folder in the file's place",
         [&] {
             // A directory takes the file's name, so opening it as a file for writing fails.
             QDir(dir.path()).mkdir(QStringLiteral("isdir"));
             return dir.filePath(QStringLiteral("isdir"));
         },
         "<missing>"},
    };
    for (const Case& c : cases) {
        const QString target = c.prepare();
        LanguageFile file(target);
        file.addMissing(QStringLiteral("MainForm"), QStringLiteral("B"), QStringLiteral("b"));
        // Each failure must leave no file behind in the test directory whose name carries a suffix
        // after ".German"; the target's own name does not match that pattern.
        EXPECT_FALSE(file.save()) << c.what;
        QFile f(target);
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>"), c.expected) << c.what;
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.German.*")}, QDir::Files).isEmpty())
            << c.what << ": no temporary file left";
    }
    // Write rights are given back so the temporary directory and its contents can be removed when
    // the fixture ends.
    QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(LanguageFileTest, OversizedFilesAreRefusedUnreadAndNeverWritten) {
    const QByteArray head = "[MainForm]\nA=a\n";
    struct Case {
        const char* what;
        qint64 size; // 0: a link to an endless device
        bool refused;
    };
    // The limit itself is accepted and one byte more is refused. A link to /dev/zero has no size
    // on disk, yet reading it never ends; it must be refused as well.
    const Case cases[] = {
        {"exactly the limit", LanguageFile::kMaxSize, false},
        {"one byte more", LanguageFile::kMaxSize + 1, true},
        {"300 MB", 300LL * 1024 * 1024, true},
        {"endless", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        if (c.size == 0) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path()));
        } else {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(head);
            ASSERT_TRUE(f.resize(c.size)); // the rest is zero bytes (sparse)
        }
        LanguageFile file(path());
        // A refused file contributes no texts at all, not even the "A=a" at its very start.
        EXPECT_EQ(file.state(), c.refused ? LanguageFile::State::TooLarge : LanguageFile::State::Read);
        EXPECT_EQ(file.text(QStringLiteral("MainForm"), QStringLiteral("A")), c.refused ? "" : "a");
        if (!c.refused) {
            EXPECT_TRUE(file.refusal().isEmpty());
            continue;
        }
        // The refusal message names the file and the limit as "1 MB".
        EXPECT_TRUE(file.refusal().contains(path()));
        EXPECT_TRUE(file.refusal().contains(QStringLiteral("1 MB")));
        file.addMissing(QStringLiteral("MainForm"), QStringLiteral("B"), QStringLiteral("b"));
        // save() refuses too: the size of a sparse file stays the same, and the link is not
        // replaced by a regular file.
        EXPECT_FALSE(file.save());
        if (c.size > 0) {
            EXPECT_EQ(QFileInfo(path()).size(), c.size);
        }
        EXPECT_TRUE(QFileInfo(path()).isSymLink() == (c.size == 0));
    }
}

// A switch to a language whose file is refused keeps the built-in texts,
// writes nothing into that file and says so once.
class OversizedLanguageFile : public kelmora::test::ProgramFolderTest {};

TEST_F(OversizedLanguageFile, SwitchKeepsTheBuiltInTextsAndSaysWhy) {
    const QString constants = path(QStringLiteral("Kelmora.Constants.German"));
    // The appended ';' bytes are comment lines, yet together they push the file past kMaxSize, so
    // the size alone decides the refusal.
    write(QStringLiteral("Kelmora.Constants.German"),
          "[SplashForm]\nStrTitle=Anmelden\n" + QByteArray(LanguageFile::kMaxSize, ';'));
    const qint64 size = QFileInfo(constants).size();
    // Each MsgLangRes gets a section name and its built-in key/text pairs.
    MsgLangRes translator(QStringLiteral("SplashForm"),
                          {{QStringLiteral("Label1.Caption"), QStringLiteral("User")}});
    MsgLangRes catalogue(QStringLiteral("SplashForm"),
                         {{QStringLiteral("StrTitle"), QStringLiteral("Sign in")}});
    QStringList messages;
    switchSignInLanguage(QStringLiteral("German"), translator, catalogue,
                         [&](const QString& message) { messages << message; });
    // The catalogue keeps its built-in text because nothing was read from the refused file.
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrTitle")), QStringLiteral("Sign in"));
    EXPECT_EQ(QFileInfo(constants).size(), size);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(constants)) << messages[0].toStdString();
    // The refusal is the only message. No write warning is added for the file that was left alone,
    // and its size on disk is unchanged.
    EXPECT_FALSE(messages[0].contains(QStringLiteral("Unable to write")));
    // The other file of the language was read and completed as usual.
    EXPECT_TRUE(read(QStringLiteral("Kelmora.Forms.German")).contains("Label1.Caption=User"));
}

} // namespace
