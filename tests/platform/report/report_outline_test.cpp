/*
 * Tests the outline of a prepared report and the preview panel that shows it, using a template
 * whose bands carry outline texts. The fixture fills three in-memory data sets and reads the
 * template. Preparing the report turns each band with an outline text that is printed into an
 * entry with a text, a level, a page and a y position. The preview builds a tree from these
 * entries, and a click in the tree moves the view to that page and place. Saving and loading a
 * prepared report keeps its entries, and the outline button takes its caption from the report
 * language texts.
 */
#include "platform/lang/interface_texts.h"
#include "platform/report/report.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_template.h"
#include "platform/widgets/scripted_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using report::MemoryReportDataSet;
using report::OutlineEntry;
using report::Report;
using report::ReportPreview;

// Two orders, each on pages of its own, with a list of steps long enough
// to run over a page, a list of parts and closing notes.
const char* kTemplate = R"(<report name="Orders">
    <page paper="A5" leftMargin="10" topMargin="10" rightMargin="10" bottomMargin="10"/>
    <band kind="masterData" name="M" height="20" dataset="Orders" startNewPage="true"
          outlineText="Order [Orders.&quot;No&quot;]">
      <text left="0" top="0" width="100" height="10">Order [Orders."No"]</text></band>
    <band kind="detailHeader" name="SH" height="8" outlineText="Steps">
      <text left="0" top="0" width="100" height="8">Steps</text></band>
    <band kind="detailData" name="S" height="10" dataset="Steps">
      <text left="0" top="0" width="60" height="10">Step [Steps."N"]</text></band>
    <band kind="detailHeader" name="PH" height="8" outlineText="Parts">
      <text left="0" top="0" width="100" height="8">Parts</text></band>
    <band kind="detailData" name="P" height="10" dataset="Parts">
      <text left="0" top="0" width="60" height="10">Part [Parts."N"]</text></band>
    <band kind="summary" name="Notes" height="10" outlineText="Notes">
      <text left="0" top="0" width="60" height="10">Notes</text></band>
    </report>)";

// The data sets are declared before `report`, so they are destroyed after it and the pointers
// handed to addDataSet stay valid for the report's whole life.
class Outline : public ::testing::Test {
protected:
    void SetUp() override {
        orders.addRow({7});
        orders.addRow({8});
        // Twenty-five steps at 10 mm each, after the 20 mm order band and the 8 mm header, need
        // 278 mm, but an A5 page has only 190 mm between its margins, so the steps run onto a
        // second page.
        for (int i = 1; i <= 25; ++i)
            steps.addRow({i});
        // A single part is enough for the Parts header to print and so to get an entry;
        // ASectionWithoutRowsHasNoEntry adds an empty Parts set instead.
        parts.addRow({1});
        for (auto* d : {&orders, &steps, &parts})
            report.addDataSet(d);
        report.design = report::readTemplate(QByteArray(kTemplate), QStringLiteral("t"));
    }
    // TheButtonTakesTheLanguagesText replaces the preview texts, so every test puts the built-in
    // texts back, even one that failed.
    void TearDown() override { lang::reportTexts().restoreBuiltIn(); }

    MemoryReportDataSet orders{QStringLiteral("Orders"), {QStringLiteral("No")}};
    MemoryReportDataSet steps{QStringLiteral("Steps"), {QStringLiteral("N")}};
    MemoryReportDataSet parts{QStringLiteral("Parts"), {QStringLiteral("N")}};
    Report report;
    ui::ScriptedDialogs script;
    // This is declared after `script`, so it is destroyed first. Dialogs raised during a test are
    // recorded in `script` instead of being shown.
    ui::ScopedDialogs use{script};
};

// A click of the left mouse button at the point of the widget.
void click(QWidget* w, QPoint at) {
    // A click is sent as a press followed by a release. The press reports the left button as held,
    // and the release reports no button held, because the button is already up at that moment.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Each entry is checked for its text and level, for a page that lies within the report, and for a
// printed item on that page whose text matches and whose top lies within 0.01 mm of the entry's y.
TEST_F(Outline, EntriesNameThePageAndPlaceWhereEachPartStarts) {
    const report::PreparedReport r = report.prepare();
    struct Expected {
        const char* text;
        int level;
        const char* printed; // the band's first text, where the entry points
    };
    // The order bands are level 0, and the section headers and the closing notes are level 1. The
    // notes come once, after the second order, because the summary band prints only at the end.
    const std::vector<Expected> expected = {
        {"Order 7", 0, "Order 7"}, {"Steps", 1, "Steps"}, {"Parts", 1, "Parts"}, {"Order 8", 0, "Order 8"},
        {"Steps", 1, "Steps"},     {"Parts", 1, "Parts"}, {"Notes", 1, "Notes"},
    };
    ASSERT_EQ(r.outline.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const OutlineEntry& e = r.outline[qsizetype(i)];
        EXPECT_EQ(e.text, QString::fromLatin1(expected[i].text));
        EXPECT_EQ(e.level, expected[i].level);
        ASSERT_GE(e.page, 1);
        ASSERT_LE(e.page, r.pageCount());
        bool printedThere = false;
        // Any one matching item on the page is enough; an item with the right text but at another
        // height does not count.
        for (const auto& item : r.pages[e.page - 1].items)
            printedThere = printedThere || (item.text == QLatin1String(expected[i].printed) &&
                                            std::abs(item.rect.top() - e.y) < 0.01);
        EXPECT_TRUE(printedThere);
    }
    // The steps run over a page, so the parts start on a later one; the
    // second order starts a page of its own.
    EXPECT_GT(r.outline[2].page, r.outline[1].page);
    // Order 8 has startNewPage set, so it begins on a page after the first order's parts.
    EXPECT_GT(r.outline[3].page, r.outline[2].page);
    // A band that starts a fresh page is placed at the top margin, which is 10 mm in this
    // template.
    EXPECT_EQ(r.outline[3].y, r.pages[0].setup.topMargin);
}

// Adding this empty Parts set removes the Parts entries of both orders, while the other headers,
// whose data sets still have rows, keep their entries.
TEST_F(Outline, ASectionWithoutRowsHasNoEntry) {
    MemoryReportDataSet noParts{QStringLiteral("Parts"), {QStringLiteral("N")}};
    report.addDataSet(&noParts);
    const report::PreparedReport r = report.prepare();
    QStringList texts;
    for (const OutlineEntry& e : r.outline)
        texts << e.text;
    EXPECT_EQ(texts, QStringList({"Order 7", "Steps", "Order 8", "Steps", "Notes"}));
}

// The tree starts hidden, and the Outline button toggles it. The prepared entries become tree
// items, and a click on an item sets both the current page and the scroll position.
TEST_F(Outline, TheButtonShowsThePanelAndAClickGoesToThePage) {
    ReportPreview preview(report);
    preview.resize(900, 600);
    preview.show();
    auto* button = preview.findChild<QToolButton*>(QStringLiteral("OutlineB"));
    auto* tree = preview.findChild<QTreeWidget*>(QStringLiteral("OutlineTree"));
    ASSERT_TRUE(button && tree);
    EXPECT_EQ(button->text(), "Outline");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(tree->isVisible());
    button->click();
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(preview.outlineVisible());

    // Two orders at the top, their sections under them; the notes under the last order.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Order 7");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Order 8");
    QTreeWidgetItem* second = tree->topLevelItem(1);
    ASSERT_EQ(second->childCount(), 3);
    EXPECT_EQ(second->child(2)->text(0), "Notes");

    const report::PreparedReport& r = preview.prepared();
    // This item is outline[2], the first order's Parts entry, which begins on a later page than
    // its steps.
    QTreeWidgetItem* parts = tree->topLevelItem(0)->child(1);
    ASSERT_EQ(parts->text(0), "Parts");
    EXPECT_EQ(parts->toolTip(0), QStringLiteral("Page %1 of %2").arg(r.outline[2].page).arg(r.pageCount()));
    const QRect at = tree->visualItemRect(parts);
    // Item views take mouse input on their viewport, so the click goes to the viewport at the
    // centre of the row.
    click(tree->viewport(), at.center());
    EXPECT_EQ(preview.currentPage(), r.outline[2].page);
    // The place of the section is at the top of the view.
    auto* area = preview.findChild<QScrollArea*>(QStringLiteral("PageArea"));
    // The entry's y in millimetres times the zoom gives the scroll offset; for example, 10 mm at
    // about 3.78 px/mm gives 37. The offset is capped at the bar's maximum because a place near
    // the page bottom cannot be scrolled up to the top of the view.
    const int expected = int(r.outline[2].y * preview.pixelsPerMm());
    EXPECT_EQ(area->verticalScrollBar()->value(), std::min(expected, area->verticalScrollBar()->maximum()));

    // Clicking a top-level item works the same way and goes to the page of outline[3].
    click(tree->viewport(), tree->visualItemRect(second).center());
    EXPECT_EQ(preview.currentPage(), r.outline[3].page);

    button->click();
    EXPECT_FALSE(tree->isVisible());
}

// When no band has outline parts there are no entries. The button is then disabled, and asking to
// show the panel is ignored.
TEST_F(Outline, AReportWithoutOutlineOffersNoPanel) {
    for (report::Band& b : report.design.bands)
        b.outlineParts.clear();
    ReportPreview preview(report);
    auto* button = preview.findChild<QToolButton*>(QStringLiteral("OutlineB"));
    EXPECT_FALSE(button->isEnabled());
    preview.setOutlineVisible(true);
    EXPECT_FALSE(preview.outlineVisible());
}

// The entries survive a save and load unchanged. A preview built from an empty prepared report
// also fills its tree and enables its button once it opens the file.
TEST_F(Outline, ASavedReportKeepsItsOutline) {
    const report::PreparedReport r = report.prepare();
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.kpr");
    r.saveToFile(path);
    const report::PreparedReport loaded = report::PreparedReport::loadFromFile(path);
    EXPECT_EQ(loaded.outline, r.outline);

    ReportPreview preview(report::PreparedReport{}, nullptr);
    ASSERT_TRUE(preview.openFrom(path));
    auto* tree = preview.findChild<QTreeWidget*>(QStringLiteral("OutlineTree"));
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(preview.findChild<QToolButton*>(QStringLiteral("OutlineB"))->isEnabled());
}

TEST_F(Outline, AnOutlineEntryPointingNowhereIsAFaultyFile) {
    QByteArray text =
        "<preparedReport version=\"1\" name=\"x\">"
        "<page width=\"100\" height=\"100\" leftMargin=\"1\" topMargin=\"1\" rightMargin=\"1\" "
        "bottomMargin=\"1\"/>\n<outline page=\"2\" y=\"0\" level=\"0\">A</outline></preparedReport>";
    QTemporaryDir dir;
    QFile f(dir.filePath("bad.kpr"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    try {
        report::PreparedReport::loadFromFile(f.fileName());
        ADD_FAILURE() << "read";
    } catch (const report::ReportError& e) {
        EXPECT_TRUE(e.message().contains("bad.kpr")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("line 2")) << e.message().toStdString();
    }
}

// The preview caption texts are read from the TfrxPreviewForm section. The OutlineB.Hint line
// gives the button's text, and a section without that line leaves the English caption "Outline".
TEST_F(Outline, TheButtonTakesTheLanguagesText) {
    struct Case {
        const char* language;
        const char* entry;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"German", "Caption=Vorschau\r\nOutlineB.Hint=Gliederung\r\n", "Gliederung"},
        {"Russian", "Caption=Просмотр\r\nOutlineB.Hint=Структура\r\n", "Структура"},
        {"a table without the line", "Caption=Vorschau\r\n", "Outline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each case replaces the whole section before a new preview is built, so the texts of the
        // earlier case do not carry over.
        lang::reportTexts().set(QStringLiteral("TfrxPreviewForm"), QString::fromUtf8(c.entry));
        ReportPreview preview(report);
        EXPECT_EQ(preview.findChild<QToolButton*>(QStringLiteral("OutlineB"))->text(),
                  QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace kelmora::test
