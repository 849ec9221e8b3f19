/*
 * Checks the in-memory tables of interface texts and the helpers that feed them. An InterfaceTexts
 * is built from identifier/text pairs and a case-matching flag. text() returns the current text
 * with its placeholders filled from the arguments, set() overrides or adds an entry, and
 * restoreBuiltIn() drops every override, while builtInText() and identifiers() keep reporting the
 * construction-time table. The remaining tests cover the three built-in tables, parseTextTables
 * splitting a byte buffer into named sections, qtFileFilter turning bar-separated filters into
 * Qt's form, and formEntryProperties splitting a form entry into target/text pairs.
 */
#include "platform/lang/interface_texts.h"

#include <QSet>
#include <gtest/gtest.h>

namespace lang = kelmora::lang;

namespace {

// Two-entry table shared by the first two tests; matchCase decides whether identifiers that differ
// only in letter case are one key or two.
lang::InterfaceTexts smallTable(bool matchCase) {
    return lang::InterfaceTexts({{QStringLiteral("clPageOf"), QStringLiteral("Page %d of %d")},
                                 {QStringLiteral("mbError"), QStringLiteral("Error")}},
                                matchCase);
}

TEST(InterfaceTexts, SetTextsReplaceTheBuiltInOnesUntilRestored) {
    lang::InterfaceTexts texts = smallTable(false);
    // Each %d is filled in order from the arguments, so {2, 5} gives "Page 2 of 5"; an unknown
    // identifier yields a null QString rather than an error.
    EXPECT_EQ(texts.text(QStringLiteral("clPageOf"), {2, 5}), QStringLiteral("Page 2 of 5"));
    EXPECT_EQ(texts.text(QStringLiteral("unknown")), QString());

    // Replace-or-add, identifiers compared without regard to letter case.
    texts.set(QStringLiteral("CLPAGEOF"), QStringLiteral("Seite %d von %d"));
    // Both set() calls land on the same entry of a case-insensitive table, so the second one wins
    // and the lookup through "clpageof" sees "Seite 2 von 5!".
    texts.set(QStringLiteral("clPageOf"), QStringLiteral("Seite %d von %d!"));
    texts.set(QStringLiteral("mbError"), QString()); // an empty text is a text too
    texts.set(QStringLiteral("newId"), QStringLiteral("added"));
    EXPECT_EQ(texts.text(QStringLiteral("clpageof"), {2, 5}), QStringLiteral("Seite 2 von 5!"));
    // The empty override hides the built-in "Error"; the lookup does not fall back to the built-in
    // text.
    EXPECT_EQ(texts.text(QStringLiteral("mbError")), QString());
    EXPECT_EQ(texts.text(QStringLiteral("NEWID")), QStringLiteral("added"));
    // builtInText reads the construction-time table, so the override set above does not show here.
    EXPECT_EQ(texts.builtInText(QStringLiteral("clPageOf")), QStringLiteral("Page %d of %d"));
    // identifiers() lists only the built-in keys in table order; "newId", added through set(), is
    // not among them.
    EXPECT_EQ(texts.identifiers(), QStringList({QStringLiteral("clPageOf"), QStringLiteral("mbError")}));

    // Every override goes, including identifiers that only set() added, so "newId" is unknown
    // again afterwards.
    texts.restoreBuiltIn();
    EXPECT_EQ(texts.text(QStringLiteral("mbError")), QStringLiteral("Error"));
    EXPECT_EQ(texts.text(QStringLiteral("newId")), QString());
}

TEST(InterfaceTexts, CaseSensitiveTableKeepsIdentifiersApart) {
    lang::InterfaceTexts texts = smallTable(true);
    // With matchCase true, "MBERROR" becomes a separate identifier, and "mbError" keeps its
    // built-in text.
    texts.set(QStringLiteral("MBERROR"), QStringLiteral("Fehler"));
    EXPECT_EQ(texts.text(QStringLiteral("mbError")), QStringLiteral("Error"));
    EXPECT_EQ(texts.text(QStringLiteral("MBERROR")), QStringLiteral("Fehler"));
}

TEST(InterfaceTexts, TextsPassUnchangedAndPlaceholdersAreOnlyFilled) {
    // "&" and a percent sign followed by nothing are not placeholders and must come back
    // untouched.
    lang::InterfaceTexts texts({{QStringLiteral("a"), QStringLiteral("&Close %s at 100%")}}, true);
    EXPECT_EQ(texts.text(QStringLiteral("a")), QStringLiteral("&Close %s at 100%"));
    // The argument is put in as is, even though it looks like a placeholder itself; it is not
    // filled a second time.
    EXPECT_EQ(texts.text(QStringLiteral("a"), {"%d"}), QStringLiteral("&Close %d at 100%"));
}

TEST(InterfaceTexts, BuiltInTablesHoldTheEnglishTexts) {
    const QStringList grid = lang::gridTexts().identifiers();
    // The set has the same size as the list only when no identifier appears twice.
    EXPECT_EQ(grid.size(), 128);
    EXPECT_EQ(QSet<QString>(grid.begin(), grid.end()).size(), 128);
    // The grid library's own English where it differs from the catalogue's.
    const struct {
        const char* id;
        const char* text;
    } gridCases[] = {
        {"scxGridFilterIsEmpty", "<Filter is Empty>"},
        {"cxSFilterFooterAddCondition", "press the button to add a new condition"},
        {"cxSFilterDialogCaption", "Custom Filter"},
        {"cxSFilterControlDialogActionOkCaption", "OK"},
        {"cxSFilterBoxAllCaption", "(All)"},
        {"cxSBlobButtonClose", "&Close"},
        {"scxInvalidColumnIndex", "The column index %d out of bounds"},
        {"cxSFilterControlDialogFileFilter", "Filters (*.flt)|*.flt"},
    };
    // Streaming the identifier into the failure message shows which row of the table failed.
    for (const auto& c : gridCases)
        EXPECT_EQ(lang::gridTexts().builtInText(QString::fromUtf8(c.id)), QString::fromUtf8(c.text)) << c.id;

    const QStringList report = lang::reportTexts().identifiers();
    EXPECT_EQ(report.size(), 603);
    // Case-folded copies collapse identifiers that differ only in letter case, so the 603
    // afterwards shows that no two report identifiers clash in a case-insensitive lookup.
    QSet<QString> folded;
    for (const QString& id : report) {
        folded.insert(id.toCaseFolded());
        EXPECT_FALSE(lang::reportTexts().builtInText(id).isEmpty()) << id.toStdString();
    }
    EXPECT_EQ(folded.size(), 603);
    // The first and last identifiers confirm that identifiers() keeps the table's own order.
    EXPECT_EQ(report.first(), QStringLiteral("TfrxPreviewForm"));
    EXPECT_EQ(report.last(), QStringLiteral("propZoomMode"));
    EXPECT_EQ(lang::reportTexts().builtInText(QStringLiteral("clPageOf")), QStringLiteral("Page %d of %d"));

    const QStringList script = lang::reportScriptTexts().identifiers();
    EXPECT_EQ(script.size(), 17);
    EXPECT_EQ(lang::reportScriptTexts().builtInText(QStringLiteral("SIdUndeclared")),
              QStringLiteral("Undeclared identifier: "));
}

TEST(InterfaceTexts, ParseTextTablesReadsSectionsInOrder) {
    const QByteArray data = "\xEF\xBB\xBF"
                            "top=before any section\n"
                            "; comment\r\n"
                            "# comment\n"
                            "[A]\r\n"
                            "x=1=2\r\n"
                            "TfrxProgress=CancelB.Caption=Abbruch\\r\\n\n"
                            "no equals sign\n"
                            "=no identifier\n"
                            "\n"
                            "[B]\n"
                            "y= kept blanks \n";
    // The byte order mark is skipped, lines starting with ";" or "#" are dropped, and so are lines
    // without "=" and lines with an empty identifier. What remains splits at the first "=".
    const auto tables = lang::parseTextTables(data);
    ASSERT_EQ(tables.size(), 3);
    // The entry before the first header goes to a table under the empty name, which is why three
    // tables come back.
    EXPECT_EQ(tables.value(QString()).size(), 1);
    const QVector<lang::KeyText> a = tables.value(QStringLiteral("A"));
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].key, QStringLiteral("x"));
    // Only the first "=" separates identifier and text: "x=1=2" gives the key "x" and the text
    // "1=2".
    EXPECT_EQ(a[0].text, QStringLiteral("1=2"));
    // The written escapes "\r\n" are decoded into a real carriage return and line feed.
    EXPECT_EQ(a[1].text, QStringLiteral("CancelB.Caption=Abbruch\r\n"));
    // The text after "=" is not trimmed; the blanks on both sides survive.
    EXPECT_EQ(tables.value(QStringLiteral("B")).value(0).text, QStringLiteral(" kept blanks "));
}

// Each case pairs a bar-separated filter (description|pattern, possibly repeated) with the Qt
// filter expected from it. As the cases show, the patterns go into the description's parentheses
// with ";" turned into spaces, any bracketed part the description already has is replaced, and
// pairs are joined with ";;".
TEST(InterfaceTexts, FileFiltersInQtForm) {
    const struct {
        const char* bar;
        const char* qt;
    } cases[] = {
        {"Filters (*.flt)|*.flt", "Filters (*.flt)"},
        {"Rapor (*.fr3)|*.fr3", "Rapor (*.fr3)"},
        {"Pictures|*.bmp;*.jpg", "Pictures (*.bmp *.jpg)"},
        {"Bilder (*.bmp, *.jpg)|*.bmp;*.jpg|Alle Dateien|*.*", "Bilder (*.bmp *.jpg);;Alle Dateien (*.*)"},
        {"Report (*.fr3)|*.fr3|", "Report (*.fr3)"}, // a trailing bar
        {"Without pattern|", ""},                    // nothing to match
        {"No bar at all", ""},                       // a description alone
        {"|*.txt", "*.txt"},                         // a pattern alone
        {"", ""},
    };
    // The bar form is streamed into the failure message so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(lang::qtFileFilter(QString::fromUtf8(c.bar)), QString::fromUtf8(c.qt)) << c.bar;
}

TEST(InterfaceTexts, FormEntriesSplitIntoProperties) {
    const QVector<lang::FormProperty> properties = lang::formEntryProperties(
        QStringLiteral("Caption=Vorschau\r\nCancelB.Caption=Abbruch\r\nOpenDialog.Filter=Report "
                       "(*.fr3)|*.fr3\r\nbroken line\r\nLast.Hint=a=b"));
    // Lines are split on CRLF and each line at its first "="; "broken line" has no "=" and is
    // dropped, leaving four of the five lines.
    ASSERT_EQ(properties.size(), 4);
    EXPECT_EQ(properties[0].target, QStringLiteral("Caption"));
    EXPECT_EQ(properties[0].text, QStringLiteral("Vorschau"));
    EXPECT_EQ(properties[1].target, QStringLiteral("CancelB.Caption"));
    // The "|" of a filter stays in the text; no filter conversion happens here.
    EXPECT_EQ(properties[2].text, QStringLiteral("Report (*.fr3)|*.fr3"));
    // A later "=" belongs to the text: "Last.Hint=a=b" gives the text "a=b".
    EXPECT_EQ(properties[3].text, QStringLiteral("a=b"));
}

} // namespace
