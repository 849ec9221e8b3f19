/*
 * Checks how switching the interface language fills the global grid, dataset-message, report and
 * report-script text registries. The fixture restores every registry to its built-in English
 * before and after each test. A test then either writes a language file into a temporary home and
 * runs the main-window switch, or calls the report-table routines directly, and reads the
 * registries back. Grid and message texts reach the registries through the catalogue from
 * makeMainWindowCatalogue. The per-language report tables come from frxLanguageTable and are
 * checked for size, order, placeholders, form entries and file filters. The registries are
 * process-wide, so restore() must also run between languages inside one test.
 */
#include "i18n/catalogues.h"
#include "i18n/dev_express_multi_lang.h"
#include "i18n/frx_multi_lang.h"
#include "platform/core/date_format.h"
#include "platform/lang/interface_texts.h"
#include "platform/lang/language_switch.h"
#include "tests/i18n/key_lines.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace i18n = kelmora::i18n;
namespace lang = kelmora::lang;
using kelmora::test::keysOf;
namespace dates = kelmora::dates;

namespace {

// The six languages that have report tables; tests that must walk every table loop over this list.
// English has no table: frxLanguageTable gives it an empty resource list.
const QStringList kLanguages = {QStringLiteral("French"),  QStringLiteral("German"),
                                QStringLiteral("Italian"), QStringLiteral("Russian"),
                                QStringLiteral("Spanish"), QStringLiteral("Turkish")};

// Returns the text of the first line whose key matches exactly. An absent key gives a sentinel
// rather than an empty string, so it never equals an expected text, an expected empty one
// included.
QString textOf(const QVector<lang::KeyText>& lines, const QString& key) {
    for (const lang::KeyText& line : lines)
        if (line.key == key)
            return line.text;
    return QStringLiteral("<missing>");
}

// Lists the %d and %s markers of a text in order; for example "Page %d sur %d" gives ["%d", "%d"].
// Comparing two such lists checks that a translation keeps the number, kind and order of its
// arguments. Any other % sequence is ignored.
QStringList placeholders(const QString& text) {
    // A static local, so the pattern is built once and shared by every call.
    static const QRegularExpression placeholder(QStringLiteral("%[ds]"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// Every test starts and ends with the built-in texts: the registries are
// global, as in the program.
class ComponentTexts : public ::testing::Test {
protected:
    // Clears whatever an earlier or failed test left in the shared registries.
    void SetUp() override { restore(); }
    // Besides restoring the texts, drops the home variable. The temporary directory it points to
    // is deleted with the fixture, and the next test must not find a language file there.
    void TearDown() override {
        restore();
        qunsetenv("KELMORA_HOME");
    }
    // Resets the grid, message and report registries and sets the interface language back to
    // English. MessagesFollowTheFileOfAnyLanguage relies on this to return month names to the
    // system locale.
    static void restore() {
        lang::gridTexts().restoreBuiltIn();
        lang::messageTexts().restoreBuiltIn();
        lang::setInterfaceLanguage(lang::englishLanguage());
        lang::reportTexts().restoreBuiltIn();
        lang::reportScriptTexts().restoreBuiltIn();
    }
    // A German language file with only some of the grid texts.
    void writeGermanFile() {
        // Points the program's home at this fixture's temporary directory; the switch looks for
        // the language file there.
        qputenv("KELMORA_HOME", home.path().toUtf8());
        // The file name is a fixed prefix followed by the language name, the same shape
        // MessagesFollowTheFileOfAnyLanguage writes for other languages.
        QFile file(home.filePath(QStringLiteral("Kelmora.Constants.German")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Holds one MainForm section with seven grid keys and one message key, each being the
        // registry identifier with a Str prefix. The literal is split right after a hex escape
        // because the next letter, e, is a hex digit and would otherwise be read as part of that
        // escape.
        file.write("[MainForm]\n"
                   "StrcxSDatePopupToday=Heute\n"
                   "StrcxSBlobButtonOK=&OK\n"
                   "StrcxSBlobButtonCancel=&Abbrechen\n"
                   "StrcxSBlobButtonClose=&Schlie\xC3\x9F"
                   "en\n"
                   "StrscxInvalidColumnIndex=Spalte %d gibt es nicht\n"
                   "StrcxSTextTrue=Wahr\n"
                   "StrcxSFilterControlDialogFileFilter=Filterdateien (*.flt)|*.flt\n"
                   "StrdbValueOutOfRange='%s' liegt au\xC3\x9F"
                   "erhalb des Bereichs von %s bis %s.\n");
    }
    // Runs the main-window switch with a fresh translator for the MainForm section and with
    // component hooks built on the same catalogue, so the hooks fill the registries from that
    // catalogue once the switch has loaded it. The returned value is what the tests compare with
    // the requested language name.
    QString switchTo(const QString& language, lang::MsgLangRes& catalogue) {
        lang::MsgLangRes translator(QStringLiteral("MainForm"), {});
        return lang::switchMainWindowLanguage(language, translator, catalogue,
                                              i18n::componentTextHooks(catalogue), {});
    }

    // Created with the fixture and deleted when the fixture is destroyed; writeGermanFile writes
    // into it.
    QTemporaryDir home;
};

// The grid registry must list its identifiers in exactly the catalogue's order; a reordering on
// either side fails here.
TEST_F(ComponentTexts, GridTableFollowsTheCatalogueOrder) {
    EXPECT_EQ(lang::gridTexts().identifiers(), i18n::gridTextIdentifiers());
}

// Covers English, a language without tables (Polish), a name in the wrong case and an empty name.
// Each must leave every grid and report text at its built-in value.
TEST_F(ComponentTexts, EnglishAndOtherNamesKeepTheBuiltInTexts) {
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("Polish"),
                                    QStringLiteral("german"), QStringLiteral("")}) {
        // Each name gets its own empty home, so no language file can be found.
        QTemporaryDir dir;
        qputenv("KELMORA_HOME", dir.path().toUtf8());
        lang::MsgLangRes catalogue = i18n::makeMainWindowCatalogue();
        switchTo(language, catalogue);
        for (const QString& id : lang::gridTexts().identifiers())
            EXPECT_EQ(lang::gridTexts().text(id), lang::gridTexts().builtInText(id)) << id.toStdString();
        for (const QString& id : lang::reportTexts().identifiers())
            EXPECT_EQ(lang::reportTexts().text(id), lang::reportTexts().builtInText(id)) << id.toStdString();
        // Script texts are spot-checked against one known built-in value rather than looped over.
        EXPECT_EQ(lang::reportScriptTexts().text(QStringLiteral("SIdUndeclared")),
                  QStringLiteral("Undeclared identifier: "));
        // The report routine that takes a name returns false for all four names; the lower-case
        // "german" shows that the name is matched with its case.
        EXPECT_FALSE(i18n::ApplyFrxLanguage(language)) << language.toStdString();
        // The grid's own built-in text carries angle brackets. The German test, by contrast,
        // expects the catalogue's English without them.
        EXPECT_EQ(lang::gridTexts().text(QStringLiteral("scxGridFilterIsEmpty")),
                  QStringLiteral("<Filter is Empty>"));
    }
}

TEST_F(ComponentTexts, GermanFileLackingKeysGivesTheCatalogueEnglish) {
    // The file holds only eight keys. Everything else must come from the catalogue's English, not
    // from the grid's built-in texts.
    writeGermanFile();
    lang::MsgLangRes catalogue = i18n::makeMainWindowCatalogue();
    // Stops the test when the switch does not return German, since every later check depends on
    // it.
    ASSERT_EQ(switchTo(QStringLiteral("German"), catalogue), QStringLiteral("German"));

    const lang::InterfaceTexts& grid = lang::gridTexts();
    EXPECT_EQ(grid.text(QStringLiteral("cxSDatePopupToday")), QStringLiteral("Heute"));
    EXPECT_EQ(grid.text(QStringLiteral("cxSTextTrue")), QStringLiteral("Wahr"));
    // Missing in the file: the catalogue's English, also where the grid's
    // own English differs.
    EXPECT_EQ(grid.text(QStringLiteral("cxSTextFalse")), QStringLiteral("False"));
    // The catalogue's English differs from the grid's built-in "<Filter is Empty>"; this proves
    // that the catalogue, not the built-in table, supplied the text.
    EXPECT_EQ(grid.text(QStringLiteral("scxGridFilterIsEmpty")), QStringLiteral("Filter is Empty"));
    EXPECT_EQ(grid.text(QStringLiteral("cxSFilterBoxAllCaption")), QStringLiteral("All"));
    EXPECT_EQ(grid.text(QStringLiteral("cxSFilterControlDialogActionOkCaption")), QStringLiteral("Ok"));
    EXPECT_EQ(grid.text(QStringLiteral("cxSFilterDialogCaption")), QStringLiteral("Filter builder"));
    EXPECT_EQ(grid.text(QStringLiteral("cxSFilterFooterAddCondition")),
              QStringLiteral("press button to add new condition"));
    // Each blob button takes its own key; accelerators stay.
    EXPECT_EQ(grid.text(QStringLiteral("cxSBlobButtonOK")), QStringLiteral("&OK"));
    // Each blob button reads its own key, and the & accelerator marker is kept as written in the
    // file.
    EXPECT_EQ(grid.text(QStringLiteral("cxSBlobButtonCancel")), QStringLiteral("&Abbrechen"));
    EXPECT_EQ(grid.text(QStringLiteral("cxSBlobButtonClose")), QStringLiteral("&Schlie\u00DFen"));
    // Placeholders reach the text where the language puts them.
    EXPECT_EQ(grid.text(QStringLiteral("scxInvalidColumnIndex"), {7}),
              QStringLiteral("Spalte 7 gibt es nicht"));
    // qtFileFilter keeps the description part of a description|pattern text: "Filterdateien
    // (*.flt)|*.flt" gives "Filterdateien (*.flt)".
    EXPECT_EQ(lang::qtFileFilter(grid.text(QStringLiteral("cxSFilterControlDialogFileFilter"))),
              QStringLiteral("Filterdateien (*.flt)"));
    // Every grid text is the catalogue's.
    for (const QString& id : grid.identifiers())
        EXPECT_EQ(grid.text(id), catalogue.getMsg(QStringLiteral("Str") + id)) << id.toStdString();

    // The dataset layer's messages follow the catalogue too: translated
    // with their placeholders, or its English where the file lacks them.
    EXPECT_EQ(lang::messageTexts().text(QStringLiteral("dbValueOutOfRange"), {"99999", "-32768", "32767"}),
              QStringLiteral("'99999' liegt au\u00DFerhalb des Bereichs von -32768 bis 32767."));
    // A message the file lacks equals the catalogue's text. The contains check below confirms that
    // this text is the English one and not empty.
    EXPECT_EQ(lang::messageTexts().text(QStringLiteral("dbRecordChanged")),
              catalogue.getMsg(QStringLiteral("StrdbRecordChanged")));
    EXPECT_TRUE(
        lang::messageTexts().text(QStringLiteral("dbRecordChanged")).contains(QLatin1String("Refresh")));

    // The report engine's German texts came first.
    EXPECT_EQ(lang::reportTexts().text(QStringLiteral("clPageOf"), {2, 5}), QStringLiteral("Seite 2 von 5"));
}

// The messages and the message boxes' buttons follow a language file of
// any language, also one without grid and report-engine tables; the
// language's locale gives the month names.
TEST_F(ComponentTexts, MessagesFollowTheFileOfAnyLanguage) {
    // Both languages get the same Polish words in their file. Message texts follow whichever file
    // is loaded, whatever its language, while the expected dates come from each language's own
    // locale.
    const struct {
        const char* language;
        QLocale::Language locale;
        QString december;
    } cases[] = {{"Polish", QLocale::Polish, QStringLiteral("31 gru 2025")},
                 {"German", QLocale::German, QStringLiteral("31 Dez. 2025")}};
    for (const auto& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        QTemporaryDir dir;
        qputenv("KELMORA_HOME", dir.path().toUtf8());
        // The file name is the prefix plus the language name, in this case's own home.
        QFile file(dir.filePath(QStringLiteral("Kelmora.Constants.") + language));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only message keys, with no grid or report sections: the switch must succeed without
        // them.
        file.write("[MainForm]\nStrmbYes=&Tak\nStrmbNo=&Nie\nStrdbRecordChanged=Rekord zmieniony\n");
        // Closed so the data is on disk before the switch reads the file.
        file.close();
        lang::MsgLangRes catalogue = i18n::makeMainWindowCatalogue();
        // Returns early (ASSERT) when the switch refuses the language, since the remaining checks
        // would then be meaningless.
        ASSERT_EQ(switchTo(language, catalogue), language);
        EXPECT_EQ(lang::messageTexts().text(QStringLiteral("mbYes")), QStringLiteral("&Tak")) << c.language;
        EXPECT_EQ(lang::messageTexts().text(QStringLiteral("mbNo")), QStringLiteral("&Nie")) << c.language;
        EXPECT_EQ(lang::messageTexts().text(QStringLiteral("dbRecordChanged")),
                  QStringLiteral("Rekord zmieniony"));
        // Not in the file: the catalogue's English.
        EXPECT_EQ(lang::messageTexts().text(QStringLiteral("mbCancel")), QStringLiteral("Cancel"));
        // The switch also sets the interface locale from the language name.
        EXPECT_EQ(lang::interfaceLocale().language(), c.locale) << c.language;
        EXPECT_EQ(lang::interfaceLocale().standaloneMonthName(12, QLocale::LongFormat),
                  QLocale(c.locale).standaloneMonthName(12, QLocale::LongFormat));
        // A date format that spells the month (the C locale's) follows too.
        dates::setDateFormatFromLocale(QLocale::c());
        EXPECT_EQ(dates::dateToText(QDate(2025, 12, 31)), c.december) << c.language;
        // restore() returns the interface to English. The same format then uses the system
        // locale's month abbreviation.
        restore();
        EXPECT_EQ(dates::dateToText(QDate(2025, 12, 31)),
                  QLocale::system().toString(QDate(2025, 12, 31), QStringLiteral("d MMM yyyy")));
        // Puts the program's date format back to the system locale for later cases and tests.
        dates::setDateFormatFromLocale(QLocale::system());
    }
    // English: nothing switched, the system's month names.
    lang::MsgLangRes english = i18n::makeMainWindowCatalogue();
    // English switches nothing: the built-in button text stays and the locale stays the system's.
    switchTo(QStringLiteral("English"), english);
    EXPECT_EQ(lang::messageTexts().text(QStringLiteral("mbYes")), QStringLiteral("&Yes"));
    EXPECT_EQ(lang::interfaceLocale().language(), QLocale::system().language());
}

TEST_F(ComponentTexts, CatalogueKeyMissingGivesAnEmptyText) {
    // A catalogue with a single grid key, applied directly without any file.
    lang::MsgLangRes partial(QStringLiteral("MainForm"),
                             {{QStringLiteral("StrcxSTextTrue"), QStringLiteral("Vrai")}});
    // Every grid identifier is taken from the catalogue. A key the catalogue lacks therefore
    // becomes an empty text, not the built-in one.
    i18n::ApplyDevExpressLanguage(partial);
    EXPECT_EQ(lang::gridTexts().text(QStringLiteral("cxSTextTrue")), QStringLiteral("Vrai"));
    EXPECT_EQ(lang::gridTexts().text(QStringLiteral("cxSTextFalse")), QString());
}

// Each table is the full report identifier list with its case's gap set removed. The full list is
// 603 long (German and Turkish lack nothing), so French is 603 − 2 = 601, Spanish 603 − 3 − 2 =
// 598 and Russian 603 − 13 = 590.
TEST_F(ComponentTexts, TablesHaveTheirSizesAndGaps) {
    const QSet<QString> dayMonthYear = {QStringLiteral("DayOf"), QStringLiteral("MonthOf"),
                                        QStringLiteral("YearOf")};
    const QSet<QString> keepHeader = {QStringLiteral("bvKeepHeader"), QStringLiteral("propKeepHeader")};
    const QSet<QString> viewerProperties = {
        QStringLiteral("propButtons"),        QStringLiteral("propCacheSize"),
        QStringLiteral("propDoubleBuffered"), QStringLiteral("propHGuides"),
        QStringLiteral("propMaximized"),      QStringLiteral("propMaxPages"),
        QStringLiteral("propMDIChild"),       QStringLiteral("propModal"),
        QStringLiteral("propScriptLanguage"), QStringLiteral("propShowCaptions"),
        QStringLiteral("propVGuides"),        QStringLiteral("propZoom"),
        QStringLiteral("propZoomMode")};
    const struct {
        QString language;
        int size;
        QSet<QString> missing;
    } cases[] = {
        {QStringLiteral("French"), 601, keepHeader},
        {QStringLiteral("German"), 603, {}},
        {QStringLiteral("Italian"), 601, keepHeader},
        {QStringLiteral("Russian"), 590, viewerProperties},
        {QStringLiteral("Spanish"), 598, dayMonthYear + keepHeader},
        {QStringLiteral("Turkish"), 603, {}},
    };
    // Read from the freshly restored registries; the built-in lists are the reference for both
    // order and completeness.
    const QStringList all = lang::reportTexts().identifiers();
    const QStringList scriptNames = lang::reportScriptTexts().identifiers();
    for (const auto& c : cases) {
        const std::string name = c.language.toStdString();
        // Only builds the table; nothing is written into the registries.
        const i18n::FrxLanguageTable table = i18n::frxLanguageTable(c.language);
        const QStringList ids = keysOf(table.resources);
        EXPECT_EQ(ids.size(), c.size) << name;
        // Each identifier once, in the order of the full list, none foreign.
        QStringList expected;
        for (const QString& id : all)
            if (!c.missing.contains(id))
                expected << id;
        EXPECT_EQ(ids, expected) << name;
        // Script tables always hold every script identifier, in the registry's order.
        EXPECT_EQ(keysOf(table.script), scriptNames) << name;
        // The + joins both vectors, so one loop checks that no entry of either list is empty.
        for (const lang::KeyText& entry : table.resources + table.script)
            EXPECT_FALSE(entry.text.isEmpty()) << name << " " << entry.key.toStdString();
    }
    // English has no report table at all.
    EXPECT_TRUE(i18n::frxLanguageTable(QStringLiteral("English")).resources.isEmpty());
}

// For each language it checks several things. Every report and script text keeps the %d/%s
// sequence of its built-in English. Each form entry (key starting with Tfrx) is made of CRLF-ended
// Target.Property=Text lines naming a known property. Every filter text converts to a non-empty Qt
// filter.
TEST_F(ComponentTexts, TextsKeepPlaceholdersFormsAndFilters) {
    const QSet<QString> properties = {QStringLiteral("Caption"), QStringLiteral("Hint"),
                                      QStringLiteral("Filter"), QStringLiteral("DefaultExt")};
    for (const QString& language : kLanguages) {
        const i18n::FrxLanguageTable table = i18n::frxLanguageTable(language);
        int forms = 0;
        for (const lang::KeyText& entry : table.resources) {
            const std::string where = language.toStdString() + " " + entry.key.toStdString();
            EXPECT_EQ(placeholders(entry.text), placeholders(lang::reportTexts().builtInText(entry.key)))
                << where;
            if (entry.key.startsWith(QLatin1String("Tfrx"))) {
                ++forms;
                // Every line ends in CRLF, so splitting leaves one empty piece after the last
                // line. For example "CancelB.Caption=Abbruch\r\n" splits into two pieces and
                // parses into one property, hence the minus one.
                EXPECT_TRUE(entry.text.endsWith(QLatin1String("\r\n"))) << where;
                const QStringList lines = entry.text.split(QStringLiteral("\r\n"));
                const QVector<lang::FormProperty> parsed = lang::formEntryProperties(entry.text);
                EXPECT_EQ(parsed.size(), lines.size() - 1) << where;
                for (const lang::FormProperty& p : parsed) {
                    // section(".", -1) takes the text after the last dot, which is the property
                    // name.
                    EXPECT_TRUE(properties.contains(p.target.section(QLatin1Char('.'), -1))) << where;
                    if (p.target.endsWith(QLatin1String(".Filter"))) {
                        EXPECT_FALSE(lang::qtFileFilter(p.text).isEmpty()) << where;
                    }
                }
            } else if (entry.text.contains(QLatin1Char('|'))) {
                EXPECT_FALSE(lang::qtFileFilter(entry.text).isEmpty()) << where;
            }
        }
        // Each table must hold exactly 49 form entries.
        EXPECT_EQ(forms, 49) << language.toStdString();
        for (const lang::KeyText& entry : table.script)
            EXPECT_EQ(placeholders(entry.text),
                      placeholders(lang::reportScriptTexts().builtInText(entry.key)))
                << language.toStdString() << " " << entry.key.toStdString();
    }
}

// Pins chosen rows byte for byte as UTF-8, so any change of encoding or wording shows up. The
// prRunningFirst rows show that text kept in English in five tables.
TEST_F(ComponentTexts, GivenRowsAreByteExact) {
    const struct {
        const char* language;
        const char* id;
        const char* utf8;
    } rows[] = {
        {"French", "mbConfirm", "Confirmer"},
        {"German", "mbConfirm", "Best\xC3\xA4tigen"},
        {"Italian", "mbConfirm", "Conferma"},
        {"Spanish", "mbConfirm", "Confirmar"},
        {"Turkish", "mbConfirm", "Onayla"},
        {"French", "mbError", "Erreur"},
        {"German", "mbError", "Fehler"},
        {"Italian", "mbError", "Errore"},
        {"Spanish", "mbError", "Error"},
        {"Turkish", "mbError", "Hata"},
        {"Russian", "mbError", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"},
        {"French", "zmPageWidth", "Largeur de la page"},
        {"German", "zmPageWidth", "Seitenbreite"},
        {"Italian", "zmPageWidth", "Larghezza pagina"},
        {"Spanish", "zmPageWidth", "Ajustar al ancho"},
        {"Turkish", "zmPageWidth", "Sayfa geni\xC5\x9Fli\xC4\x9Fi"},
        {"French", "clPageOf", "Page %d sur %d"},
        {"German", "clPageOf", "Seite %d von %d"},
        {"Italian", "clPageOf", "Pagina %d di %d"},
        {"Spanish", "clPageOf", "P\xC3\xA1gina %d de %d"},
        {"Turkish", "clPageOf", "Sayfa %d / %d"},
        {"French", "dsRepFilter", "Rapport (*.fr3)|*.fr3"},
        {"German", "dsRepFilter", "Report (*.fr3)|*.fr3"},
        {"Italian", "dsRepFilter", "Report (*.fr3)|*.fr3"},
        {"Spanish", "dsRepFilter", "Informe (*.fr3)|*.fr3"},
        {"Turkish", "dsRepFilter", "Rapor (*.fr3)|*.fr3"},
        {"French", "PDFexport", "Fichier PDF"},
        {"German", "PDFexport", "PDF Datei"},
        {"Italian", "PDFexport", "File PDF"},
        {"Spanish", "PDFexport", "Archivo PDF"},
        {"Turkish", "PDFexport", "PDF dosyas\xC4\xB1"},
        {"French", "prRunningFirst", "First pass: page %d"},
        {"German", "prRunningFirst", "First pass: page %d"},
        {"Italian", "prRunningFirst", "First pass: page %d"},
        {"Spanish", "prRunningFirst", "First pass: page %d"},
        {"Turkish", "prRunningFirst", "First pass: page %d"},
        {"Russian", "prRunningFirst",
         "\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9 \xD0\xBF\xD1\x80\xD0\xBE"
         "\xD1\x85\xD0\xBE\xD0\xB4: \xD1\x81\xD1\x82\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8"
         "\xD1\x86\xD0\xB0 %d"},
        {"German", "clCancel", "Abbruch"},
        {"French", "clCancel", "Annuler"},
        {"German", "TfrxProgress", "CancelB.Caption=Abbruch\r\n"},
        {"German", "propCondition",
         "Die Gruppenbedingung. Gruppenumbruch erfolgt, wenn dieser Wert wechselt"},
        {"German", "propCondition.TfrxHighlight",
         "Ausdruck. Wenn dieser Ausdruck wahr ist, wird Hervorhebung aktiviert"},
    };
    for (const auto& r : rows) {
        // textOf gives the sentinel for an absent key, so such a key fails the comparison instead
        // of matching.
        const auto table = i18n::frxLanguageTable(QString::fromUtf8(r.language)).resources;
        EXPECT_EQ(textOf(table, QString::fromUtf8(r.id)).toUtf8(), QByteArray(r.utf8))
            << r.language << " " << r.id;
    }
    // The function descriptions left in English, in every table but the Russian one.
    for (const QString& language : {QStringLiteral("French"), QStringLiteral("German"),
                                    QStringLiteral("Italian"), QStringLiteral("Turkish")})
        EXPECT_EQ(textOf(i18n::frxLanguageTable(language).resources, QStringLiteral("DayOf")),
                  QStringLiteral("Returns day number (1..31) of given Date"))
            << language.toStdString();

    // The German script table, compared by position; its order must match the script identifier
    // list.
    const char* const germanScript[] = {"Sprache '%s' nicht gefunden",
                                        "Ung\xC3\xBCltige Sprachdefinition",
                                        "Doppelter Bezeichner: ",
                                        "Unbekannter Typ: ",
                                        "Inkompatible Typen",
                                        "Undefinierter Bezeichner: ",
                                        "Klassentyp erforderlich",
                                        "Index erforderlich",
                                        "Zeichenketten haben keine Eigenschaften oder Methoden",
                                        "Klasse %s hat keine Standardeigenschaft",
                                        "Arraytyp erforderlich",
                                        "Variable erforderlich",
                                        "Nicht gen\xC3\xBCgend wirkliche Parameter",
                                        "Zu viele wirkliche Parameter",
                                        "Die linke Seite kann nicht zugewiesen werden",
                                        "Variable einer Forschleife muss nummerisch sein",
                                        "Event-Handler muss eine Prozedur sein"};
    const QVector<lang::KeyText> script = i18n::frxLanguageTable(QStringLiteral("German")).script;
    // Guards the indexed loop below from reading past the end of a shorter table.
    ASSERT_EQ(script.size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(script[i].text.toUtf8(), QByteArray(germanScript[i])) << script[i].key.toStdString();
}

TEST_F(ComponentTexts, RoutinesHandTheirTablesToTheEngine) {
    // Each routine pushes its table straight into the report and script registries.
    i18n::ApplyFrxLanguageGerman();
    const lang::InterfaceTexts& report = lang::reportTexts();
    EXPECT_EQ(report.text(QStringLiteral("clPageOf"), {3, 9}), QStringLiteral("Seite 3 von 9"));
    // A key in another case finds the same text.
    EXPECT_EQ(report.text(QStringLiteral("CLPAGEOF"), {3, 9}), QStringLiteral("Seite 3 von 9"));
    // A key with a class suffix is a separate entry from the bare key.
    EXPECT_NE(report.text(QStringLiteral("propCondition")),
              report.text(QStringLiteral("propCondition.TfrxHighlight")));
    // The script text ends with its separator, so callers append the name directly.
    EXPECT_EQ(lang::reportScriptTexts().text(QStringLiteral("SIdUndeclared")) + QStringLiteral("'Foo'"),
              QStringLiteral("Undefinierter Bezeichner: 'Foo'"));
    // value(0) gives a default-constructed property if parsing yields nothing, so a bad entry
    // fails the comparison instead of reading out of range.
    EXPECT_EQ(lang::formEntryProperties(report.text(QStringLiteral("TfrxPreviewForm"))).value(0).text,
              QStringLiteral("Vorschau"));

    // What a table lacks keeps the text it had: after a fresh start the
    // built-in English.
    restore();
    // The Spanish table lacks DayOf, so after restore() that entry keeps the built-in English.
    i18n::ApplyFrxLanguageSpanish();
    EXPECT_EQ(report.text(QStringLiteral("DayOf")), report.builtInText(QStringLiteral("DayOf")));
    // An entry the table does hold is replaced.
    EXPECT_EQ(report.text(QStringLiteral("mbConfirm")), QStringLiteral("Confirmar"));
    restore();
    // The routine that takes a name returns true when a table exists for it. Russian lacks
    // propZoom, which therefore keeps its English.
    ASSERT_TRUE(i18n::ApplyFrxLanguage(QStringLiteral("Russian")));
    EXPECT_EQ(report.text(QStringLiteral("propZoom")),
              QStringLiteral("The initial zoom of the preview window"));
    // The same bytes as the Russian mbError row in GivenRowsAreByteExact.
    EXPECT_EQ(report.text(QStringLiteral("mbError")), QStringLiteral("\u041E\u0448\u0438\u0431\u043A\u0430"));

    // Each routine sets every entry of its own table.
    const struct {
        const char* language;
        void (*routine)();
    } routines[] = {
        {"French", &i18n::ApplyFrxLanguageFrench},   {"German", &i18n::ApplyFrxLanguageGerman},
        {"Italian", &i18n::ApplyFrxLanguageItalian}, {"Russian", &i18n::ApplyFrxLanguageRussian},
        {"Spanish", &i18n::ApplyFrxLanguageSpanish}, {"Turkish", &i18n::ApplyFrxLanguageTurkish},
    };
    for (const auto& r : routines) {
        // Restoring before each routine ensures a passing entry cannot come from the previous
        // language.
        restore();
        r.routine();
        const i18n::FrxLanguageTable table = i18n::frxLanguageTable(QString::fromUtf8(r.language));
        for (const lang::KeyText& entry : table.resources)
            ASSERT_EQ(report.text(entry.key), entry.text) << r.language << " " << entry.key.toStdString();
        for (const lang::KeyText& entry : table.script)
            ASSERT_EQ(lang::reportScriptTexts().text(entry.key), entry.text) << r.language;
    }
}

} // namespace
