/*
 * Tests the report preview over a report of forty rows. The tests cover page navigation and its
 * label, the width of the find box, the zoom modes, searching, saving, opening and exporting
 * through the file asker, the export menu, laying the report out again after a page setup, and
 * editing the template file. The URL opener and the file asker are static hooks of ReportPreview.
 * The fixture replaces the opener with a recorder of local paths, and TearDown resets both hooks
 * so that later tests get the default behaviour back. Dialogs are recorded by the scripted
 * dialogs, so the tests can check the messages and errors raised.
 */
#include "platform/lang/interface_texts.h"
#include "platform/report/report.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_template.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/platform/report/report_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using report::MemoryReportDataSet;
using report::Report;
using report::ReportPreview;
using ui::ScriptedDialogs;

// A page header prints the heading on every page. Each page then fits at most 18 rows of 10 mm
// under the 8 mm header within the 190 mm print area, so forty rows need at least three pages.
QByteArray rowsTemplate(const char* heading) {
    // The %1 placeholder takes the heading text, which lets the edit test write a changed template
    // that differs only in that text.
    return QStringLiteral(R"(<report name="Rows">
        <page paper="A5" leftMargin="10" topMargin="10" rightMargin="10" bottomMargin="10"/>
        <band kind="pageHeader" name="H" height="8"><text left="0" top="0" width="100" height="8">%1</text></band>
        <band kind="masterData" name="M" height="0"/>
        <band kind="detailData" name="D" height="10" dataset="Rows">
          <text left="0" top="0" width="60" height="10">Row [Rows."N"]</text></band>
        </report>)")
        .arg(QLatin1String(heading))
        .toUtf8();
}

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 40; ++i)
            rows.addRow({i});
        report.addDataSet(&rows);
        report.design = report::readTemplate(rowsTemplate("Heading"), QStringLiteral("t"));
        // The opener is static and captures `this`, so TearDown must clear it before the fixture
        // is destroyed. Returning true reports the file as opened, without starting any program.
        ReportPreview::setUrlOpener([this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override {
        // An empty function puts the default hook back.
        ReportPreview::setUrlOpener({});
        ReportPreview::setFileAsker({});
    }

    MemoryReportDataSet rows{QStringLiteral("Rows"), {QStringLiteral("N")}};
    Report report;
    ScriptedDialogs script;
    ui::ScopedDialogs use{script};
    QStringList opened;
    QTemporaryDir dir;
};

// The label reads "Page n of m". The Prior button is disabled on the first page and the Next
// button on the last. gotoPage clamps its argument, so pages+5 lands on the last page and -1 on
// the first.
TEST_F(Preview, NavigatesPagesAndTellsPageOfPages) {
    ReportPreview preview(report);
    const int pages = preview.prepared().pageCount();
    ASSERT_GT(pages, 2);
    auto* label = preview.findChild<QLabel*>(QStringLiteral("PageLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("Page 1 of %1").arg(pages));
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("PriorB"))->isEnabled());
    preview.findChild<QToolButton*>(QStringLiteral("NextB"))->click();
    EXPECT_EQ(preview.currentPage(), 2);
    preview.findChild<QToolButton*>(QStringLiteral("LastB"))->click();
    EXPECT_EQ(preview.currentPage(), pages);
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("NextB"))->isEnabled());
    preview.gotoPage(pages + 5);
    EXPECT_EQ(preview.currentPage(), pages);
    preview.gotoPage(-1);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("Page 1 of %1").arg(pages));
}

// The search box is never squeezed below its hint and a short word, in
// English or in a language whose tool bar texts are longer (the German
// texts of the report engine here).
TEST_F(Preview, TheFindBoxKeepsRoomForItsHint) {
    // The destructor restores the built-in texts even when ASSERT_NE below leaves the test early.
    struct Restore {
        ~Restore() { lang::reportTexts().restoreBuiltIn(); }
    } restore;
    // The first pass uses the built-in English texts, and the second uses longer German captions
    // that take more tool bar room.
    for (const bool german : {false, true}) {
        if (german) {
            lang::reportTexts().set(QStringLiteral("TfrxSearchDialog"), QStringLiteral("Text suchen"));
            lang::reportTexts().set(
                QStringLiteral("TfrxPreviewForm"),
                QStringLiteral("PrintB.Hint=Drucken\r\nOpenB.Hint=\u00D6ffnen\r\n"
                               "SaveB.Hint=Speichern\r\nExportB.Hint=Exportieren\r\n"
                               "FindB.Hint=Suchen\r\nFindNextB.Hint=Weitersuchen\r\n"
                               "PageSettingsB.Hint=Seite einrichten\r\n"
                               "DesignerB.Hint=Bearbeiten\r\nCloseB.Caption=Schlie\u00DFen\r\n"));
        }
        ReportPreview preview(report);
        preview.resize(800, 500);
        preview.show();
        // Processing events lets the layout give the widgets their sizes before the width is
        // measured.
        QApplication::processEvents();
        auto* find = preview.findChild<QLineEdit*>(QStringLiteral("FindEdit"));
        ASSERT_NE(find, nullptr);
        const QFontMetrics metrics(find->font());
        EXPECT_GE(find->width(), metrics.horizontalAdvance(find->placeholderText())) << german;
        // Twelve average characters stand for the short word that must fit beside the hint.
        EXPECT_GE(find->width(), metrics.averageCharWidth() * 12) << german;
    }
}

TEST_F(Preview, ZoomsToHundredPercentPageWidthAndWholePage) {
    ReportPreview preview(report);
    preview.resize(1000, 500);
    preview.show();
    QApplication::processEvents();
    const double hundred = preview.pixelsPerMm();
    // At 100 percent a millimetre spans the logical dots per inch divided by 25.4 mm; at 96 dpi
    // that is about 3.78 px.
    EXPECT_NEAR(hundred, preview.logicalDpiX() / 25.4, 1e-9);
    auto* area = preview.findChild<QWidget*>(QStringLiteral("PageArea"));
    preview.setZoom(ReportPreview::Zoom::PageWidth);
    const double width = preview.pixelsPerMm();
    // Page width fits the 148 mm width of A5 into the area. The result may leave a margin but must
    // fill more than 80 percent of the area.
    EXPECT_LE(148 * width, area->width());
    EXPECT_GT(148 * width, area->width() * 0.8);
    preview.setZoom(ReportPreview::Zoom::WholePage);
    const double whole = preview.pixelsPerMm();
    // Whole page fits the 210 mm height of A5 into the area. In a 1000 by 500 view this gives a
    // smaller scale than page width.
    EXPECT_LE(210 * whole, area->height());
    EXPECT_LT(whole, width);
    EXPECT_EQ(preview.findChild<QComboBox*>(QStringLiteral("ZoomCombo"))->currentIndex(), 2);
}

TEST_F(Preview, FindsTextPageAfterPageAndSaysWhenThereIsNoMore) {
    ReportPreview preview(report);
    const int pages = preview.prepared().pageCount();
    // The search ignores case, so "row 40" finds "Row 40", which is on the last page. The found
    // rectangle marks the hit.
    EXPECT_TRUE(preview.find(QStringLiteral("row 40")));
    EXPECT_EQ(preview.currentPage(), pages);
    EXPECT_FALSE(preview.foundRect().isEmpty());
    // "heading" stands on every page: found once per page, in order.
    for (int page = 1; page <= pages; ++page) {
        ASSERT_TRUE(preview.find(QStringLiteral("heading")));
        EXPECT_EQ(preview.currentPage(), page);
    }
    // After the match on the last page, the next search fails and raises exactly one "not found"
    // message.
    EXPECT_FALSE(preview.find(QStringLiteral("heading")));
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Message).size(), 1);
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Message)[0].text, "Text 'heading' not found");
    // After the message the search starts over.
    EXPECT_TRUE(preview.find(QStringLiteral("heading")));
    EXPECT_EQ(preview.currentPage(), 1);
}

TEST_F(Preview, SavesOpensAndExportsThroughTheFilesAskedFor) {
    ReportPreview preview(report);
    const QString saved = dir.filePath(QStringLiteral("copy"));
    QStringList filters;
    // The asker returns a path without an extension, and saving adds ".kpr". The filter that the
    // asker receives names the prepared-report format.
    ReportPreview::setFileAsker([&](QWidget*, bool, const QString& filter) {
        filters << filter;
        return saved;
    });
    preview.findChild<QToolButton*>(QStringLiteral("SaveB"))->click();
    ASSERT_TRUE(QFile::exists(saved + ".kpr"));
    EXPECT_EQ(filters.value(0), "Prepared report (*.kpr)");

    // Another report is opened in its place and can no longer be laid out again.
    report::PreparedReport other;
    other.name = QStringLiteral("Other");
    // The other report reuses the first prepared page but has no design behind it.
    other.pages.push_back(preview.prepared().pages[0]);
    other.saveToFile(dir.filePath(QStringLiteral("other.kpr")));
    EXPECT_TRUE(preview.openFrom(dir.filePath(QStringLiteral("other.kpr"))));
    EXPECT_EQ(preview.prepared().pageCount(), 1);
    // A report opened from a file cannot be laid out again, so page setup and editing are
    // disabled.
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("PageSettingsB"))->isEnabled());
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("DesignerB"))->isEnabled());

    EXPECT_TRUE(preview.exportTo(report::ExportPdf, dir.filePath(QStringLiteral("r.pdf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("r.pdf"))));
    // A PDF is not a prepared report. Opening it raises one error that names the file, and the
    // report already shown stays in place.
    EXPECT_FALSE(preview.openFrom(dir.filePath(QStringLiteral("r.pdf"))));
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error)[0].text.contains(QLatin1String("r.pdf")));
    EXPECT_EQ(preview.prepared().name, "Other");
}

TEST_F(Preview, ExportMenuOffersTheReportsFormats) {
    // The formats are bit flags. The menu holds one action per set flag, and in this case the PDF
    // action comes before the RTF action.
    report.exportFormats = report::ExportPdf | report::ExportRtf;
    ReportPreview twoFormats(report);
    QStringList names;
    for (QAction* a : twoFormats.findChild<QToolButton*>(QStringLiteral("ExportB"))->menu()->actions())
        names << a->objectName();
    EXPECT_EQ(names, QStringList({"PDFexport", "RTFexport"}));
    report.exportFormats |= report::ExportXlsx;
    ReportPreview three(report);
    EXPECT_EQ(three.findChild<QToolButton*>(QStringLiteral("ExportB"))->menu()->actions().size(), 3);
}

TEST_F(Preview, PageSetupLaysTheReportOutAgain) {
    ReportPreview preview(report);
    const int portraitPages = preview.prepared().pageCount();
    report::PageSetup landscape = report.design.page;
    // Swapping the sides turns A5 to 210 by 148 mm. The shorter pages hold fewer rows, so the
    // report needs more pages.
    std::swap(landscape.width, landscape.height);
    landscape.landscape = true;
    ASSERT_TRUE(preview.applyPageSetup(landscape));
    EXPECT_DOUBLE_EQ(preview.prepared().pages[0].setup.width, 210);
    EXPECT_GT(preview.prepared().pageCount(), portraitPages);
}

TEST_F(Preview, EditWritesTheBuiltInDesignOpensItAndFollowsItsChanges) {
    // The Reports folder does not exist yet inside the temporary folder. Edit writes the built-in
    // template to this path and hands the path to the URL opener.
    report.templatePath = dir.filePath(QStringLiteral("Reports/Rows.English.fr3"));
    report.builtInTemplate = rowsTemplate("Heading");
    ReportPreview preview(report);
    auto* edit = preview.findChild<QToolButton*>(QStringLiteral("DesignerB"));
    ASSERT_TRUE(edit->isEnabled());
    edit->click();
    EXPECT_EQ(opened, QStringList({report.templatePath}));
    QFile file(report.templatePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), report.builtInTemplate);
    file.close();

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(rowsTemplate("Changed heading"));
    file.close();
    // Reloading reads the edited file again and lays the report out anew.
    EXPECT_TRUE(preview.reloadTemplate());
    EXPECT_TRUE(findItem(preview.prepared().pages[0], QStringLiteral("Changed heading")));

    // A broken edit keeps the report shown and says where the fault is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<report>\n<band kind=\"nonsense\"/>\n</report>");
    file.close();
    EXPECT_FALSE(preview.reloadTemplate());
    EXPECT_TRUE(findItem(preview.prepared().pages[0], QStringLiteral("Changed heading")));
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error)[0].text.contains(QLatin1String("(line 2)")));
}

// Without a template path there is no file to edit, so the Edit button is disabled.
TEST_F(Preview, ReportWithoutTemplateFileHasNoEdit) {
    ReportPreview preview(report);
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("DesignerB"))->isEnabled());
}

} // namespace
} // namespace kelmora::test
