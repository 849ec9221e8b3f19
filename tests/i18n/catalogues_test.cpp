/*
 * Checks the built-in message catalogues of the main window and the sign-in dialog, and what
 * happens when they are switched to another language. The first tests look at the built-in lines
 * alone: counts, key form, key order and English texts. GermanCatalogueTest points KELMORA_HOME at
 * a temporary folder holding a partial hand-written German constants file; switching reads it,
 * fills in the missing keys with English texts and warns when it cannot write. The last test runs
 * several language names through the switch, each in a fresh folder, to see which files appear.
 */
#include "i18n/catalogues.h"
#include "i18n/message_keys.h"
#include "platform/lang/interface_texts.h"
#include "platform/lang/language_file.h"
#include "platform/lang/language_switch.h"
#include "tests/i18n/key_lines.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>

namespace i18n = kelmora::i18n;
namespace lang = kelmora::lang;
using kelmora::test::keysOf;

namespace {

// The six rights-area keys held by both catalogues; after any switch the sign-in must show the
// same texts for them as the main window.
const char* const areaKeys[] = {i18n::key::AuthRequests,   i18n::key::AuthWorkOrders,
                                i18n::key::AuthEquipments, i18n::key::AuthMaintenancePlans,
                                i18n::key::AuthCalendar,   i18n::key::AuthDescriptions};

TEST(Catalogues, BuiltInLinesAreComplete) {
    const struct {
        const char* name;
        QVector<lang::KeyText> lines;
        int count;
    } catalogues[] = {
        {"main window", i18n::mainWindowMessages(), 171},
        {"sign-in", i18n::signInMessages(), 8},
    };
    for (const auto& c : catalogues) {
        // 171 and 8 are the full line counts; adding or removing a built-in line means changing
        // these numbers, and with them the German test's count of 171 + 8 key lines.
        EXPECT_EQ(c.lines.size(), c.count) << c.name;
        QSet<QString> seen;
        for (const lang::KeyText& line : c.lines) {
            EXPECT_TRUE(line.key.startsWith(QLatin1String("Str"))) << line.key.toStdString();
            EXPECT_FALSE(line.text.isEmpty()) << line.key.toStdString();
            // Duplicates are compared lower-cased because lookups ignore case, as the German
            // test's lookup of STRACCESSDENIED shows, so two keys differing only in case would
            // shadow each other.
            EXPECT_FALSE(seen.contains(line.key.toLower())) << "twice: " << line.key.toStdString();
            seen.insert(line.key.toLower());
        }
    }
    const QStringList grid = i18n::gridTextIdentifiers();
    // 128 grid and editor text identifiers, from cxSDatePopupToday to
    // cxSFilterBoxNonBlanksCaption.
    EXPECT_EQ(grid.size(), 128);
    EXPECT_EQ(grid.first(), QStringLiteral("cxSDatePopupToday"));
    EXPECT_EQ(grid.last(), QStringLiteral("cxSFilterBoxNonBlanksCaption"));
}

TEST(Catalogues, OwnKeysStandFirstInTheirOrder) {
    const char* const own[] = {
        i18n::key::RequiredFields,
        i18n::key::Admin,
        i18n::key::Accessdenied,
        i18n::key::AuthNone,
        i18n::key::AuthReadonly,
        i18n::key::AuthUpdate,
        i18n::key::AuthInsert,
        i18n::key::AuthInsertDelete,
        i18n::key::AuthDescriptions,
        i18n::key::AuthEquipments,
        i18n::key::AuthCalendar,
        i18n::key::AuthRequests,
        i18n::key::AuthWorkOrders,
        i18n::key::AuthMaintenancePlans,
        i18n::key::Closetheprogram,
        i18n::key::MaintenanceWorkOrders,
        i18n::key::MaintenanceRequests,
        i18n::key::SparePartsQuery,
        i18n::key::OperationsQuery,
        i18n::key::EquipmentsQuery,
        i18n::key::MaintenancePlans,
        i18n::key::AutomaticRequest,
        i18n::key::Active,
        i18n::key::Normal,
        i18n::key::Pending,
        i18n::key::Createdbysystem,
        i18n::key::Workorderisalreadyopen,
        i18n::key::Workorderwillbecreated2,
        i18n::key::Workorderwillbecreated,
        i18n::key::AutomaticRequestswillbeRenewed,
        i18n::key::Thisrecordwillbedeleted,
        i18n::key::SelectDirectory,
        i18n::key::UserNameTooLong,
        i18n::key::UserExists,
        i18n::key::NewUserNeedsPassword,
        i18n::key::AdminCannotBeRenamed,
        i18n::key::CloseWithoutChanges,
    };
    const QStringList keys = keysOf(i18n::mainWindowMessages());
    // 37 own keys; with the 171 lines checked above, that leaves 134 component lines after them.
    constexpr int ownCount = int(std::size(own));
    // Guards the indexing below so a short list fails once instead of reading past its end.
    ASSERT_GE(keys.size(), ownCount);
    for (int i = 0; i < ownCount; ++i)
        EXPECT_EQ(keys[i], QString::fromUtf8(own[i])) << "line " << i;
    // Then the grid and editor texts, then the dataset layer's messages,
    // each in the order of its built-in table.
    QStringList components = lang::gridTexts().identifiers() + lang::messageTexts().identifiers();
    // The exact size also proves nothing follows the component texts.
    ASSERT_EQ(keys.size(), ownCount + components.size());
    for (int i = ownCount; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], QStringLiteral("Str") + components[i - ownCount]) << "line " << i;
    EXPECT_EQ(i18n::messageTextIdentifiers(), lang::messageTexts().identifiers());

    const QStringList signIn = keysOf(i18n::signInMessages());
    // The sign-in keeps its own order of the rights keys (Maintenance Plans third among them,
    // Requests before Calendar), independent of the main window's; the German test relies on it
    // for where the appended lines end.
    EXPECT_EQ(signIn,
              QStringList({i18n::key::Title, i18n::key::PasswordWrong, i18n::key::AuthDescriptions,
                           i18n::key::AuthEquipments, i18n::key::AuthMaintenancePlans,
                           i18n::key::AuthRequests, i18n::key::AuthCalendar, i18n::key::AuthWorkOrders}));
}

TEST(Catalogues, EnglishTexts) {
    const lang::MsgLangRes main = i18n::makeMainWindowCatalogue();
    const lang::MsgLangRes signIn = i18n::makeSignInCatalogue();
    // A fresh catalogue is not active until a language is switched in, and it names the English
    // constants file.
    EXPECT_FALSE(main.isActive());
    EXPECT_EQ(main.langFileName(), QStringLiteral("Kelmora.Constants.English"));

    const struct {
        const lang::MsgLangRes* catalogue;
        const char* key;
        const char* text;
    } cases[] = {
        {&main, "StrRequiredFields", "You must enter all required fields ? -->"},
        {&main, "StrAccessdenied", "Access denied!"},
        {&main, "StrAuthInsertDelete", "Insert/Delete"},
        {&main, "StrAuthReadonly", "Read only"},
        {&main, "StrAutomaticRequestswillbeRenewed",
         "All automatic preventive maintenance requests of this equipment will be renewed. Are you sure?"},
        {&main, "StrThisrecordwillbedeleted", "This record will be deleted, are you sure?"},
        {&main, "StrWorkorderwillbecreated2", "Work order will be created and request will be deleted"},
        {&main, "StrMaintenancePlans", "Maintenance Plans"},
        {&main, "StrcxSDatePopupToday", "Today"},
        {&main, "StrcxSBlobButtonClose", "&Close"},
        {&main, "StrcxSBlobMemo", "(MEMO)"},
        {&main, "StrcxSBlobMemoEmpty", "(memo)"},
        {&main, "StrcxSBlobPicture", "(PICTURE)"},
        {&main, "StrcxSBlobPictureEmpty", "(picture)"},
        {&main, "StrscxExportToExcel", "Export to MS Excel (*.xls)"},
        {&main, "StrscxInvalidColumnIndex", "The column index %d out of bounds"},
        {&main, "StrscxInvalidStyleIndex", "Invalid style index %d"},
        {&main, "StrcxSEditValidateErrorText", "Invalid input value. Use escape key to abandon changes"},
        {&main, "StrscxGridFilterIsEmpty", "Filter is Empty"},
        {&main, "StrscxGridNoDataInfoText", "<No data to display>"},
        {&main, "StrscxGridGroupByBoxCaption", "Drag a column header here to group by that column"},
        {&main, "StrcxSFilterFooterAddCondition", "press button to add new condition"},
        {&main, "StrcxSFilterRootGroupCaption", "<root>"},
        {&main, "StrcxSFilterControlNullString", "<empty>"},
        {&main, "StrcxSFilterErrorBuilding", "Can't build filter from source"},
        {&main, "StrcxSFilterDialogCaption", "Filter builder"},
        {&main, "StrcxSFilterControlDialogCaption", "Filter builder"},
        {&main, "StrcxSFilterDialogInvalidValue", "Invalid value"},
        {&main, "StrcxSFilterDialogRows", "Show rows where:"},
        {&main, "StrcxSFilterControlDialogNewFile", "untitled.flt"},
        {&main, "StrcxSFilterControlDialogFileExt", "flt"},
        {&main, "StrcxSFilterControlDialogFileFilter", "Filters (*.flt)|*.flt"},
        {&main, "StrcxSFilterControlDialogActionOkCaption", "Ok"},
        {&main, "StrcxSFilterOperatorInList", "in"},
        {&main, "StrcxSFilterBoxAllCaption", "All"},
        {&main, "StrcxSFilterBoxNonBlanksCaption", "(NonBlanks)"},
        {&main, "StrcxSFilterAddCondition", "Add &Condition"},
        {&main, "StrcxSFilterClearAll", "Clear &All"},
        {&signIn, "StrTitle", "Login Error"},
        {&signIn, "StrPasswordWrong", "User name or password is not valid !"},
        {&signIn, "StrAuthMaintenancePlans", "Maintenance Plans"},
        {&signIn, "StrAccessdenied", ""}, // each catalogue holds its own keys only
    };
    // getMsg returns an empty text for a key the catalogue does not hold, as the last case shows
    // with a main-window key asked of the sign-in.
    for (const auto& c : cases)
        EXPECT_EQ(c.catalogue->getMsg(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;

    // The sign-in reads the rights rows that the main window writes.
    for (const char* key : areaKeys)
        EXPECT_EQ(signIn.getMsg(QString::fromUtf8(key)), main.getMsg(QString::fromUtf8(key))) << key;
}

// A German constants file written by hand, switched in as the main window
// and the sign-in dialog do it.
class GermanCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("KELMORA_HOME", home.path().toUtf8());
        QFile f(home.filePath(QStringLiteral("Kelmora.Constants.German")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only part of each section is filled, leaving keys for the switch to add; non-ASCII
        // letters are UTF-8 byte escapes, and the literal is split after \x9F because a hex escape
        // would otherwise take the following 'e' as another hex digit.
        f.write("; Kelmora - deutsche Meldungen\n"
                "[MainForm]\n"
                "StrAccessdenied=Zugriff verweigert!\n"
                "StrAuthNone=Keine\n"
                "StrAuthRequests=Anforderungen\n"
                "StrAuthMaintenancePlans=Wartungspl\xC3\xA4ne\n"
                "StrThisrecordwillbedeleted=Dieser Datensatz wird gel\xC3\xB6scht. Sind Sie sicher?\n"
                "StrcxSDatePopupToday=Heute\n"
                "StrscxInvalidColumnIndex=Der Spaltenindex %d liegt au\xC3\x9F"
                "erhalb des Bereichs\n"
                "\n"
                "[SplashForm]\n"
                "StrTitle=Anmeldefehler\n"
                "StrPasswordWrong=Benutzername oder Passwort ist ung\xC3\xBCltig!\n"
                "StrAuthRequests=Anforderungen\n"
                "StrAuthMaintenancePlans=Wartungspl\xC3\xA4ne\n");
    }
    // The variable is set per test, so it is cleared here to keep it from reaching other tests.
    void TearDown() override { qunsetenv("KELMORA_HOME"); }

    QTemporaryDir home;
};

TEST_F(GermanCatalogueTest, MainWindowAndSignInCataloguesSwitch) {
    lang::MsgLangRes main = i18n::makeMainWindowCatalogue();
    // The captions are not part of this test: a translator with no texts.
    lang::MsgLangRes translator(QStringLiteral("MainForm"), {});
    QStringList order;
    QString todaySeenByGrid;
    // Hooks in order: report language, grid texts, messages; each records its call so the order
    // can be checked, and the grid hook also reads a text to see what the catalogue holds at that
    // moment.
    const lang::MainWindowLanguageHooks hooks{
        [&](const QString& language) { order.push_back(QStringLiteral("report ") + language); },
        [&] {
            order.push_back(QStringLiteral("grid"));
            todaySeenByGrid = main.getMsg(QStringLiteral("StrcxSDatePopupToday"));
        },
        [&] { order.push_back(QStringLiteral("messages")); }};
    QStringList messages;
    lang::switchMainWindowLanguage(QStringLiteral("German"), translator, main, hooks,
                                   [&](const QString& m) { messages.push_back(m); });

    // No warnings, since the file is writable.
    EXPECT_TRUE(messages.isEmpty());
    // The messages hook runs first and the grid hook last, and by the time the grid hook runs the
    // catalogue already gives the German Heute.
    EXPECT_EQ(order, QStringList({QStringLiteral("messages"), QStringLiteral("report German"),
                                  QStringLiteral("grid")}));
    EXPECT_EQ(todaySeenByGrid, QStringLiteral("Heute"));
    // An upper-case key still finds the German line, since lookup ignores case.
    EXPECT_EQ(main.getMsg(QStringLiteral("STRACCESSDENIED")), QStringLiteral("Zugriff verweigert!"));
    // A key missing from the German file keeps its English text.
    EXPECT_EQ(main.getMsg(QStringLiteral("StrMaintenancePlans")), QStringLiteral("Maintenance Plans"));
    EXPECT_EQ(main.getMsg(QStringLiteral("StrAuthMaintenancePlans")), QStringLiteral("Wartungspl\u00E4ne"));
    // Switching neither adds nor drops lines.
    EXPECT_EQ(main.count(), 171);

    lang::MsgLangRes signIn = i18n::makeSignInCatalogue();
    lang::MsgLangRes signInTranslator(QStringLiteral("SplashForm"), {});
    // The sign-in switch takes no hooks; its rights texts must match the main window's, German
    // where the file has them in both sections and English elsewhere.
    lang::switchSignInLanguage(QStringLiteral("German"), signInTranslator, signIn, {});
    EXPECT_EQ(signIn.getMsg(QStringLiteral("StrTitle")), QStringLiteral("Anmeldefehler"));
    for (const char* key : areaKeys)
        EXPECT_EQ(signIn.getMsg(QString::fromUtf8(key)), main.getMsg(QString::fromUtf8(key))) << key;

    // Every key of both catalogues is now in the file, the hand-written lines first.
    const lang::LanguageFile file(home.filePath(QStringLiteral("Kelmora.Constants.German")));
    for (const lang::KeyText& line : i18n::mainWindowMessages())
        EXPECT_FALSE(file.text(QStringLiteral("MainForm"), line.key).isEmpty()) << line.key.toStdString();
    for (const lang::KeyText& line : i18n::signInMessages())
        EXPECT_FALSE(file.text(QStringLiteral("SplashForm"), line.key).isEmpty()) << line.key.toStdString();
    QFile f(home.filePath(QStringLiteral("Kelmora.Constants.German")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_TRUE(content.startsWith(
        "; Kelmora - deutsche Meldungen\n[MainForm]\nStrAccessdenied=Zugriff verweigert!\n"));
    // 179 key lines: the file starts with a comment, so every key line follows a newline and is
    // counted once; 11 were hand-written and 168 added.
    EXPECT_EQ(content.count("\nStr"), 171 + 8);
    // Sign-in keys missing from the file are appended in catalogue order with English texts, so
    // its last two missing keys, Calendar then Work Orders, end the file.
    EXPECT_TRUE(content.endsWith("StrAuthCalendar=Calendar\nStrAuthWorkOrders=Work Orders\n"));
}

TEST_F(GermanCatalogueTest, ReadOnlyFileWarnsOnceAndTheSwitchCompletes) {
    const QString path = home.filePath(QStringLiteral("Kelmora.Constants.German"));
    // Read-only before the switch, so updating the file fails while reading it still works.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    lang::MsgLangRes main = i18n::makeMainWindowCatalogue();
    lang::MsgLangRes translator(QStringLiteral("MainForm"), {});
    bool gridApplied = false;
    QStringList messages;
    lang::switchMainWindowLanguage(QStringLiteral("German"), translator, main,
                                   {{}, [&] { gridApplied = true; }, {}},
                                   [&](const QString& m) { messages.push_back(m); });

    // The switch still finishes: grid texts applied, German texts loaded with English fallback,
    // but the file is left without the missing keys and exactly one warning names it.
    EXPECT_TRUE(gridApplied);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Unable to write to ") + path});
    EXPECT_EQ(main.getMsg(QStringLiteral("StrAuthNone")), QStringLiteral("Keine"));
    EXPECT_EQ(main.getMsg(QStringLiteral("StrPending")), QStringLiteral("Pending"));
    EXPECT_EQ(lang::LanguageFile(path).text(QStringLiteral("MainForm"), QStringLiteral("StrPending")),
              QString());
    // Write access is given back before the temporary folder is removed.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Which names read and write which files, with the real catalogue.
TEST(LanguageNamesAndFiles, EnglishNeedsNoFileOtherNamesCreateTheirs) {
    const struct {
        QString language;
        bool filesWritten;
        bool componentTexts;
    } cases[] = {
        {QStringLiteral("English"), false, false}, {QStringLiteral("english"), true, false},
        {QStringLiteral("Polish"), true, false},   {QStringLiteral("Turkish"), true, true},
        {QStringLiteral("../x"), false, false},
    };
    for (const auto& c : cases) {
        // A fresh folder and catalogue per case, so one case's files or texts cannot leak into the
        // next.
        QTemporaryDir home;
        qputenv("KELMORA_HOME", home.path().toUtf8());
        lang::MsgLangRes main = i18n::makeMainWindowCatalogue();
        lang::MsgLangRes translator(
            QStringLiteral("MainForm"),
            {{QStringLiteral("MainForm.Caption"), QStringLiteral("Vorsal Kelmora 3.6")}},
            QStringLiteral("English.Lang"));
        bool gridApplied = false;
        lang::switchMainWindowLanguage(c.language, translator, main, {{}, [&] { gridApplied = true; }, {}},
                                       {});

        // entryList sorts by name by default, which puts the Constants file before the Forms file
        // as the expected list has it.
        const QStringList files = QDir(home.path()).entryList(QDir::Files);
        const QStringList expectedFiles = c.filesWritten
                                              ? QStringList{QStringLiteral("Kelmora.Constants.") + c.language,
                                                            QStringLiteral("Kelmora.Forms.") + c.language}
                                              : QStringList{};
        EXPECT_EQ(files, expectedFiles) << c.language.toStdString();
        EXPECT_EQ(gridApplied, c.componentTexts) << c.language.toStdString();
        // Whatever the name, StrAuthNone stays the English None, since none of these files holds
        // another text for it.
        EXPECT_EQ(main.getMsg(QStringLiteral("StrAuthNone")), QStringLiteral("None"));
        if (c.filesWritten) {
            const lang::LanguageFile file(home.filePath(QStringLiteral("Kelmora.Constants.") + c.language));
            // A written constants file carries the component texts too, even for languages where
            // the grid hook did not run.
            EXPECT_EQ(file.text(QStringLiteral("MainForm"), QStringLiteral("StrcxSFilterBoxAllCaption")),
                      QStringLiteral("All"));
        }
    }
    // Each case set the variable to a folder that is already gone, so it is cleared here.
    qunsetenv("KELMORA_HOME");
}

} // namespace
