#include "platform/core/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

struct IniCase {
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
};

void PrintTo(const IniCase& c, std::ostream* os) {
    *os << '[' << c.section << "] " << c.key;
}

class IniFileTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniFileTest, ReadsLikeWindows) {
    QTemporaryDir dir;
    const IniCase& c = GetParam();
    kelmora::IniFile ini(writeFile(dir, c.text));
    EXPECT_EQ(
        ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<default>")),
        QString::fromUtf8(c.expected))
        << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileTest,
    ::testing::Values(
        // names match regardless of case
        IniCase{"[SQLServer]\nloginName=maint\n", "sqlserver", "LOGINNAME", "maint"},
        // the value is everything after the first '='; ',', ';', '\' are plain characters
        IniCase{"[SQLServer]\nPassword=a=b,c;d\\e\n", "SQLServer", "Password", "a=b,c;d\\e"},
        // blanks around names and values are dropped, CR LF line ends
        IniCase{"[ SQLServer ]\r\n  Password  =  secret  \r\n", "SQLServer", "Password", "secret"},
        // one pair of enclosing quotes is removed
        IniCase{"[S]\nk=\"quoted value\"\n", "S", "k", "quoted value"},
        // the first key of a name wins; comments are skipped
        IniCase{"[S]\n;k=comment\nk=first\nk=second\n", "S", "k", "first"},
        // missing key, section or empty value
        IniCase{"[S]\nk=v\n", "S", "other", "<default>"}, IniCase{"[S]\nk=v\n", "T", "k", "<default>"},
        IniCase{"[S]\nk=\n", "S", "k", ""},
        // a key outside any section belongs to the empty section
        IniCase{"k=v\n[S]\n", "S", "k", "<default>"},
        // UTF-8 with a byte-order mark
        IniCase{"\xEF\xBB\xBF[ProgramSettings]\nLanguage=T\xC3\xBCrk\xC3\xA7"
                "e\n",
                "ProgramSettings", "Language",
                "T\xC3\xBCrk\xC3\xA7"
                "e"}));

TEST(IniFile, MissingFileReadsDefaults) {
    kelmora::IniFile ini(QStringLiteral("/nonexistent/folder/localsettings.dat"));
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(
        ini.readString(QStringLiteral("SQLServer"), QStringLiteral("loginName"), QStringLiteral("vorsal")),
        QStringLiteral("vorsal"));
}

TEST(IniFile, FilesOverTheLimitAreRefusedUnread) {
    QTemporaryDir dir;
    const QByteArray head = "[SQLServer]\nloginName=maint\n";
    struct Case {
        const char* what;
        qint64 size; // bytes in the file, the head included
        bool refused;
    };
    const Case cases[] = {
        {"exactly the limit", kelmora::IniFile::kMaxSize, false},
        {"one byte more", kelmora::IniFile::kMaxSize + 1, true},
        {"300 MB", 300LL * 1024 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("localsettings.dat"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(head);
            ASSERT_TRUE(f.resize(c.size)); // the rest is zero bytes (sparse)
        }
        const kelmora::IniFile ini(path);
        EXPECT_TRUE(ini.exists());
        EXPECT_EQ(ini.refused(), c.refused);
        EXPECT_EQ(ini.readString("SQLServer", "loginName", "<default>"), c.refused ? "<default>" : "maint");
        if (c.refused) {
            EXPECT_TRUE(ini.error().contains(path));
            EXPECT_TRUE(ini.error().contains("1 MB"));
        } else {
            EXPECT_TRUE(ini.error().isEmpty());
        }
    }
}

TEST(IniFile, EndlessSourceIsReadOnlyUpToTheLimit) {
    // A settings file that is a link to a device without end: reading it
    // whole would never finish.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("aliases.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    const kelmora::IniFile ini(path);
    EXPECT_TRUE(ini.refused());
    EXPECT_TRUE(ini.error().contains(path));
}

} // namespace
