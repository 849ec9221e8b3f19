/*
 * Tests a message catalogue that holds built-in English key/text pairs for one section
 * ("MainForm"), looks texts up by key, and can load and merge a language file kept in the program
 * folder. The fixture gives each test its own temporary program folder, with path(), read() and
 * write() helpers for files in it. Each test builds a catalogue, sometimes writes a language file
 * first, turns the file on with activate() or setLangFileName(), and then checks what getMsg()
 * returns, what the file holds afterwards and what the returned result reports.
 */
#include "platform/lang/msg_lang_res.h"
#include "tests/support/program_folder_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using kelmora::lang::KeyText;
using kelmora::lang::MsgLangRes;

namespace {

// The last two keys differ only in case: lookups and the written file show that only the first of
// them counts. Two keys also share the same English text and must stay separate.
QVector<KeyText> builtIn() {
    return {
        {QStringLiteral("StrAuthNone"), QStringLiteral("None")},
        {QStringLiteral("StrAuthMaintenancePlans"), QStringLiteral("Maintenance Plans")},
        {QStringLiteral("StrMaintenancePlans"), QStringLiteral("Maintenance Plans")},
        {QStringLiteral("StrAccessdenied"), QStringLiteral("Access denied!")},
        {QStringLiteral("StrTwice"), QStringLiteral("first")},
        {QStringLiteral("strtwice"), QStringLiteral("second")},
    };
}

// The program folder is a temporary folder for each test.
class MsgLangResTest : public kelmora::test::ProgramFolderTest {
protected:
    // A bare file name, which the catalogue places in the program folder.
    const QString german = QStringLiteral("Kelmora.Constants.German");
};

// Matching ignores case but nothing else: spaces are not trimmed, and an unknown or empty key
// gives an empty string.
TEST_F(MsgLangResTest, GetMsgFindsTheFirstLineIgnoringCaseOnly) {
    const MsgLangRes catalogue(QStringLiteral("MainForm"), builtIn());
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"StrAuthNone", "None"}, {"strauthnone", "None"}, {"STRAUTHNONE", "None"}, {"StrAuthNone ", ""},
        {" StrAuthNone", ""},    {"StrAuth None", ""},    {"StrUnknown", ""},      {"", ""},
        {"STRTWICE", "first"},
    };
    // The streamed key names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(catalogue.getMsg(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << '"' << c.key << '"';
}

TEST_F(MsgLangResTest, FileNameIsStoredInTheProgramFolder) {
    MsgLangRes catalogue(QStringLiteral("MainForm"), builtIn(), QStringLiteral("Kelmora.Constants.English"));
    EXPECT_EQ(catalogue.langFileName(), QStringLiteral("Kelmora.Constants.English"));
    EXPECT_EQ(catalogue.langFilePath(), path(QStringLiteral("Kelmora.Constants.English")));
    // Naming a file does not load it; the catalogue is off until activate().
    EXPECT_FALSE(catalogue.isActive());

    // While off, setting the name only records it.
    EXPECT_TRUE(catalogue.setLangFileName(german).written());
    EXPECT_EQ(catalogue.langFileName(), german);
    // The fixture's read() gives "<missing>" for a file that does not exist, so the inactive
    // catalogue did not create it.
    EXPECT_EQ(read(german), "<missing>");
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAuthNone")), QStringLiteral("None"));
}

// Activating with no file writes the section header and each built-in key once, in built-in order;
// "strtwice" is left out because "StrTwice" already matches it.
TEST_F(MsgLangResTest, MissingFileIsCreatedWithTheEnglishTexts) {
    MsgLangRes catalogue(QStringLiteral("MainForm"), builtIn(), german);
    EXPECT_TRUE(catalogue.activate().written());
    EXPECT_TRUE(catalogue.isActive());
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAccessdenied")), QStringLiteral("Access denied!"));
    EXPECT_EQ(read(german), "[MainForm]\n"
                            "StrAuthNone=None\n"
                            "StrAuthMaintenancePlans=Maintenance Plans\n"
                            "StrMaintenancePlans=Maintenance Plans\n"
                            "StrAccessdenied=Access denied!\n"
                            "StrTwice=first\n");
}

// The file has a comment line, the same key in another section, a key in different case, a UTF-8
// umlaut, an empty value and a key the built-in list lacks.
TEST_F(MsgLangResTest, FileTextsReplaceTheBuiltInOnesAndGapsAreFilled) {
    write(german, "; German texts\n"
                  "[SplashForm]\n"
                  "StrAuthNone=Not for the main window\n"
                  "\n"
                  "[MainForm]\n"
                  "strauthnone=Keine\n"
                  "StrMaintenancePlans=Wartungspl\xC3\xA4ne\n"
                  "StrAccessdenied=\n"
                  "StrOnlyInTheFile=ignored\n");
    MsgLangRes catalogue(QStringLiteral("MainForm"), builtIn(), german);
    EXPECT_TRUE(catalogue.activate().written());

    const struct {
        const char* key;
        QString expected;
    } cases[] = {
        {"StrAuthNone", QStringLiteral("Keine")},
        {"StrMaintenancePlans", QStringLiteral("Wartungspl\u00E4ne")},
        {"StrAuthMaintenancePlans", QStringLiteral("Maintenance Plans")}, // same English text, own key
        {"StrAccessdenied", QStringLiteral("Access denied!")},            // empty in the file
        {"StrOnlyInTheFile", QString()}, // keys only the file has are ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogue.getMsg(QString::fromUtf8(c.key)), c.expected) << c.key;
    // The count stays at the six built-in entries; the file-only key adds nothing.
    EXPECT_EQ(catalogue.count(), 6);

    // The file is updated in place: its lines keep their order and spelling, the empty value gets
    // the English text, and the keys it lacked are added at the end of the section, here the end
    // of the file.
    EXPECT_EQ(read(german), "; German texts\n"
                            "[SplashForm]\n"
                            "StrAuthNone=Not for the main window\n"
                            "\n"
                            "[MainForm]\n"
                            "strauthnone=Keine\n"
                            "StrMaintenancePlans=Wartungspl\xC3\xA4ne\n"
                            "StrAccessdenied=Access denied!\n"
                            "StrOnlyInTheFile=ignored\n"
                            "StrAuthMaintenancePlans=Maintenance Plans\n"
                            "StrTwice=first\n");
}

// Loading the French file drops the German texts, so a key French lacks goes back to English.
TEST_F(MsgLangResTest, SettingTheNameWhileOnLoadsAtOnceWithoutLeftovers) {
    write(german, "[MainForm]\nStrAuthNone=Keine\nStrAccessdenied=Zugriff verweigert!\n");
    write(QStringLiteral("Kelmora.Constants.French"), "[MainForm]\nStrAuthNone=Aucun\n");
    MsgLangRes catalogue(QStringLiteral("MainForm"), builtIn(), german);
    catalogue.activate();
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAccessdenied")), QStringLiteral("Zugriff verweigert!"));

    catalogue.setLangFileName(QStringLiteral("Kelmora.Constants.French"));
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAuthNone")), QStringLiteral("Aucun"));
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAccessdenied")), QStringLiteral("Access denied!"));
}

// A file that cannot be written still supplies its texts, and its gaps are filled in memory only;
// the result names the path that could not be written.
TEST_F(MsgLangResTest, ReadOnlyFileKeepsItsTextsAndReportsThePath) {
    const QByteArray original = "[MainForm]\nStrAuthNone=Keine\n";
    write(german, original);
    QFile::setPermissions(path(german), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    MsgLangRes catalogue(QStringLiteral("MainForm"), builtIn(), german);
    const auto result = catalogue.activate();
    EXPECT_EQ(result.unwritablePath, path(german));
    EXPECT_TRUE(catalogue.isActive());
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAuthNone")), QStringLiteral("Keine"));
    EXPECT_EQ(catalogue.getMsg(QStringLiteral("StrAccessdenied")), QStringLiteral("Access denied!"));
    EXPECT_EQ(read(german), original);
    // Gives the owner write access back after the test.
    QFile::setPermissions(path(german), QFile::ReadOwner | QFile::WriteOwner);
}

// The parser skips a UTF-8 byte order mark, accepts CRLF endings, splits at the first '=', drops
// comments, blank lines and lines without '=', keeps empty texts, turns "\n" escapes into newlines
// and leaves '%' as written, giving four entries here.
TEST_F(MsgLangResTest, CatalogueLinesParseLikeTheLanguageFile) {
    const QVector<KeyText> lines = kelmora::lang::parseCatalogueLines(
        "\xEF\xBB\xBFStrA=a=b\r\n; comment\n\nStrB=\nStrC=x\\ny\nno equals sign\nStrD=%d items");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].key, QStringLiteral("StrA"));
    EXPECT_EQ(lines[0].text, QStringLiteral("a=b"));
    EXPECT_EQ(lines[1].text, QString());
    EXPECT_EQ(lines[2].text, QStringLiteral("x\ny"));
    EXPECT_EQ(lines[3].text, QStringLiteral("%d items"));
}

} // namespace
