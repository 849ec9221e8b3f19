/*
 * Tests grid printing: GridPages splits the rows of a dataset into pages for a page format, with
 * the column titles on every page, the report title on the first, "Page n of m" footers and, when
 * grouped, group rows and summary footers. GridPrintPreview shows those pages, lays out the first
 * one at once and finds the rest on the event loop, and can export them to PDF. previewLink and
 * printTitle take a link's title from a catalogue function at print time. Printed output is
 * checked by running pdftotext, whose form feeds separate pages, and the database tests run once
 * per engine through a parameterised fixture.
 */
#include "data/database_alias.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "main/print_links.h"
#include "platform/db/cell_text.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/report/component_printer.h"
#include "platform/report/grid_print.h"
#include "platform/report/grid_print_preview.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QLabel>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

namespace kelmora::test {
namespace {

using report::GridPages;
using report::GridPrintPreview;
using ui::ScriptedDialogs;

// Every field gets a size of 40.
db::FieldDef field(const char* name, db::FieldType type) {
    db::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = 40;
    return f;
}

// An in-memory dataset of three fields: an integer, a text and a boolean.
db::DatasetDef listDef() {
    db::DatasetDef def;
    def.name = QStringLiteral("PrintList");
    def.kind = db::DatasetKind::Memory;
    def.fields = {field("No", db::FieldType::Integer), field("Title", db::FieldType::Text),
                  field("Done", db::FieldType::Boolean)};
    return def;
}

// A list of `count` rows "Row 1" ... numbered from 1.
std::unique_ptr<db::MemTable> makeList(int count) {
    // The table must be open before rows can be appended.
    auto list = std::make_unique<db::MemTable>(listDef());
    list->open();
    for (int i = 1; i <= count; ++i) {
        list->append();
        (*list)[QStringLiteral("No")].setValue(i);
        (*list)[QStringLiteral("Title")].setAsString(QStringLiteral("Row %1").arg(i));
        (*list)[QStringLiteral("Done")].setValue(i % 2 == 0);
        list->post();
    }
    // Returns with the cursor back on the first row.
    list->first();
    return list;
}

// The third column has no title; the printed page shows its field name instead.
const QList<ui::GridColumn> kListColumns = {
    {"No", "Number", 60}, {"Title", "Request Title", 200}, {"Done", "", 50}};

// The page format of the print link with this name in the main window's link table.
report::GridPageFormat letterFormat() {
    return mainwin::findPrintLink(QStringLiteral("dxComponentPrinter1Link6"))->format();
}

// Runs pdftotext with "-layout" so columns stay on one line each, writing to standard output
// ("-"), and waits up to 30 seconds.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 130 rows are enough for three pages; the first page holds fewer rows because the title takes
// room on it.
TEST(GridPages, RowsBreakIntoPagesWithTheColumnTitlesOnEachAndTheTitleOnTheFirst) {
    auto list = makeList(130);
    GridPages pages(list.get(), kListColumns, QStringLiteral("Maintenance Plans"), letterFormat());
    const int first = pages.rowsOnPage(0);
    const int other = pages.rowsOnPage(1);
    ASSERT_LT(first, other) << "the title takes room on the first page only";
    ASSERT_LT(first + other, 130) << "the list must need three pages";

    struct Case {
        int page;
        QString firstRow;
        int rows;
    };
    // The third page takes what is left after the first two.
    const int lastRows = 130 - first - other;
    for (const Case& c : {Case{0, QStringLiteral("1"), first}, Case{1, QString::number(first + 1), other},
                          Case{2, QString::number(first + other + 1), lastRows}}) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(pages.hasPage(c.page));
        const QList<QStringList> texts = pages.pageTexts(c.page);
        ASSERT_EQ(texts.size(), c.rows);
        EXPECT_EQ(texts.front().value(0), c.firstRow);
    }
    EXPECT_FALSE(pages.hasPage(3));
    EXPECT_EQ(pages.pageCountText(), QStringLiteral("3"));
    // Row texts are display strings, so a boolean shows as "True" or "False"; with 40 rows on page
    // one, row 41 is odd and shows "False".
    EXPECT_EQ(pages.pageTexts(1).front(),
              (QStringList{QString::number(first + 1), QStringLiteral("Row %1").arg(first + 1),
                           (first + 1) % 2 == 0 ? "True" : "False"}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    QPdfWriter writer(path);
    ASSERT_TRUE(pages.printAll(writer));
    // Empty parts are skipped because the output ends with a form feed.
    const QStringList printed = pdfText(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(printed.size(), 3);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(printed[page].contains(QStringLiteral("Request Title")));
        EXPECT_TRUE(printed[page].contains(QStringLiteral("Done")))
            << "an untitled column shows its field name";
        // The title appears on the first page only.
        EXPECT_EQ(printed[page].contains(QStringLiteral("Maintenance Plans")), page == 0);
        EXPECT_TRUE(printed[page].contains(QStringLiteral("Page %1 of 3").arg(page + 1)));
    }
    EXPECT_TRUE(printed[1].contains(QStringLiteral("Row %1").arg(first + 1)));
    // The trailing space keeps the last row of page one from matching a longer number, such as
    // "Row 4" inside "Row 41".
    EXPECT_FALSE(printed[1].contains(QStringLiteral("Row %1 ").arg(first)));
    EXPECT_TRUE(printed[2].contains(QStringLiteral("Row 130")));
}

// An open but empty list still gives one page with the column titles and no rows; a closed table
// with the not-run text gives one page saying the query has not been run.
TEST(GridPages, AnEmptyListPrintsOnePageOfTitlesAndAClosedOneSaysItWasNotRun) {
    auto empty = makeList(0);
    GridPages none(empty.get(), kListColumns, QStringLiteral("Empty"), letterFormat());
    EXPECT_TRUE(none.hasPage(0));
    EXPECT_FALSE(none.hasPage(1));
    EXPECT_TRUE(none.pageTexts(0).isEmpty());
    EXPECT_EQ(none.pageCountText(), QStringLiteral("1"));
    // An open list with no rows does not count as not run.
    EXPECT_FALSE(none.isNotRun());

    db::MemTable closed(listDef());
    GridPages notRun(&closed, kListColumns, QStringLiteral("Maintenance Requests"), letterFormat(),
                     report::queryNotRunText());
    EXPECT_TRUE(notRun.isNotRun());
    EXPECT_EQ(notRun.pageCountText(), QStringLiteral("1"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("closed.pdf"));
    QPdfWriter writer(path);
    ASSERT_TRUE(notRun.printAll(writer));
    const QString text = pdfText(path).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Maintenance Requests")));
    EXPECT_TRUE(text.contains(QStringLiteral("has not been run"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Request Title")));
}

// With 20000 rows, building the preview reads only the first page, and the remaining pages are
// counted while events are processed.
TEST(GridPrintPreview, ShowsTheFirstPageAtOnceAndFindsTheOthersOnTheEventLoop) {
    auto list = makeList(20000);
    GridPages pages(list.get(), kListColumns, QStringLiteral("Long"), letterFormat());
    GridPrintPreview preview(pages);
    auto* count = preview.findChild<QLabel*>(QStringLiteral("PageCountL"));
    ASSERT_NE(count, nullptr);
    EXPECT_LE(pages.rowsRead(), qint64(pages.rowsOnPage(0))) << "only the first page was read";
    EXPECT_TRUE(preview.layingOut());

    // Asking for a page beyond those found reads up to it.
    preview.findChild<QSpinBox*>(QStringLiteral("PageSpin"))->setValue(2);
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_EQ(pages.pageTexts(1).front().value(0), QString::number(pages.rowsOnPage(0) + 1));

    // Processes events until the layout ends, giving up after 100000 rounds.
    for (int i = 0; i < 100000 && preview.layingOut(); ++i)
        QApplication::processEvents();
    ASSERT_FALSE(preview.layingOut());
    // Rounds the rest up to whole pages: with 45 rows first and 50 after, 1 + (19955 + 49) / 50
    // gives 401 pages.
    const int expected = 1 + (20000 - pages.rowsOnPage(0) + pages.rowsOnPage(1) - 1) / pages.rowsOnPage(1);
    EXPECT_EQ(count->text(), QStringLiteral("/ %1").arg(expected));
    EXPECT_EQ(pages.knownPages(), expected);
    // gotoPage counts from 1, while pageTexts counts from 0.
    preview.gotoPage(expected);
    EXPECT_EQ(pages.pageTexts(expected - 1).back().value(1), QStringLiteral("Row 20000"));
}

// Exporting while the layout is still running finishes it first, so the PDF holds one form feed
// for each page.
TEST(GridPrintPreview, PdfHoldsEveryPageWhileTheLayoutIsUnderWayOrTheErrorIsShown) {
    auto list = makeList(300);
    GridPages pages(list.get(), kListColumns, QStringLiteral("Long"), letterFormat());
    GridPrintPreview preview(pages);
    ASSERT_TRUE(preview.layingOut());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(preview.exportPdf(path));
    EXPECT_FALSE(preview.layingOut());
    const QString text = pdfText(path);
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages.knownPages());
    EXPECT_TRUE(text.contains(QStringLiteral("Row 300")));

    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    // A path in a folder that does not exist makes the export fail and raise exactly one error
    // dialog through the script.
    EXPECT_FALSE(preview.exportPdf(dir.filePath(QStringLiteral("no-such-folder/list.pdf"))));
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
}

// Narrow grid columns print whole: each column takes the width its title
// and the values of the first page need (dates with their year, numbers,
// short words), within the page.
// A grouped grid prints as it shows with every group open: each group's
// row before its records, its footer of summaries after them, also where a
// page breaks inside a group.
TEST(GridPages, AGroupedListPrintsItsGroupRowsAndFootersOnEveryPage) {
    // Seven rows in mixed order, one with no cost, to be grouped by Status and then Priority.
    db::DatasetDef def;
    def.name = QStringLiteral("GroupedList");
    def.kind = db::DatasetKind::Memory;
    def.fields = {field("Status", db::FieldType::Text), field("Priority", db::FieldType::Text),
                  field("Cost", db::FieldType::Float)};
    db::MemTable list(def);
    list.open();
    const std::vector<std::tuple<const char*, const char*, QVariant>> rows = {
        {"Closed", "High", 5}, {"Open", "High", 1},         {"Open", "Low", 2},   {"Open", "High", 3},
        {"Closed", "Low", 4},  {"Open", "Low", QVariant()}, {"Closed", "High", 6}};
    for (const auto& [status, priority, cost] : rows) {
        list.append();
        list[QStringLiteral("Status")].setAsString(QString::fromLatin1(status));
        list[QStringLiteral("Priority")].setAsString(QString::fromLatin1(priority));
        // A null cost is never set, so the field stays empty.
        if (!cost.isNull())
            list[QStringLiteral("Cost")].setValue(cost);
        list.post();
    }
    // A grouped grid sorts its list by the grouped fields first.
    list.setSortOrder({{"Status", false}, {"Priority", false}});
    // Priority has no title, so its group rows show the field name; Cost is summed and every group
    // gets a footer.
    db::Grouping grouping;
    grouping.fields = {"Status", "Priority"};
    grouping.titles = {"State", ""};
    grouping.summaries = {{"Cost", db::SummaryKind::Sum}};
    grouping.footers = true;
    const QList<ui::GridColumn> columns = {
        {"Status", "State", 60}, {"Priority", "", 60}, {"Cost", "Cost", 20}};

    // Each group row reads "Title: value (count)", and each footer shows the sum with two
    // decimals, inner footer before outer: Closed/High is 5 + 6 = 11.00, Closed is 15.00, and
    // Open/Low is 2.00 because the empty cost adds nothing.
    const QList<QStringList> expected = {
        {"State: Closed (3)"}, {"Priority: High (2)"}, {"Closed", "High", "5"}, {"Closed", "High", "6"},
        {"", "", "11.00"},     {"Priority: Low (1)"},  {"Closed", "Low", "4"},  {"", "", "4.00"},
        {"", "", "15.00"},     {"State: Open (4)"},    {"Priority: High (2)"},  {"Open", "High", "1"},
        {"Open", "High", "3"}, {"", "", "4.00"},       {"Priority: Low (2)"},   {"Open", "Low", "2"},
        {"Open", "Low", ""},   {"", "", "2.00"},       {"", "", "6.00"}};
    GridPages pages(&list, columns, QStringLiteral("Work Orders"), letterFormat());
    pages.setGrouping(grouping);
    // All 19 lines fit on one letter page.
    EXPECT_EQ(pages.pageTexts(0), expected);
    EXPECT_EQ(pages.pageCountText(), QStringLiteral("1"));

    // Pages of four lines: the same lines, broken inside the groups, and
    // each page found again from where it starts once it left the cache.
    report::GridPageFormat small = letterFormat();
    // Lowers the paper height one step at a time from 120 until the later pages hold exactly four
    // lines.
    for (double height = 120; height < 400; height += 1) {
        small.paper.setHeight(height);
        pages.setFormat(small);
        if (pages.rowsOnPage(1) == 4)
            break;
    }
    ASSERT_EQ(pages.rowsOnPage(1), 4);
    const int first = pages.rowsOnPage(0);
    // With 2 lines on page one, 1 + (17 + 3) / 4 gives 6 pages.
    const int count = 1 + (int(expected.size()) - first + 3) / 4;
    EXPECT_EQ(pages.pageCountText(), QString::number(count));
    // Putting every page together must give exactly the single-page lines, so no group row or
    // footer is lost or repeated at a break.
    for (int round = 0; round < 2; ++round) {
        QList<QStringList> all;
        for (int page = 0; pages.hasPage(page); ++page)
            all << pages.pageTexts(page);
        EXPECT_EQ(all, expected) << "round " << round;
    }

    // Printed, the group rows read back from the PDF.
    pages.setFormat(letterFormat());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grouped.pdf"));
    QPdfWriter writer(path);
    ASSERT_TRUE(pages.printAll(writer));
    const QString text = pdfText(path);
    // Each line must appear at or after the one before; std::max keeps the position from going
    // back when a line is not found.
    qsizetype at = 0;
    for (const char* line : {"State: Closed (3)", "Priority: High (2)", "11.00", "Priority: Low (1)", "15.00",
                             "State: Open (4)", "6.00"}) {
        const qsizetype found = text.indexOf(QString::fromLatin1(line), at);
        EXPECT_GE(found, 0) << line << " in\n" << text.toStdString();
        at = std::max(at, found);
    }
}

// Column widths far too narrow for their values must still print each value whole.
TEST(GridPages, NarrowColumnsPrintTheirValuesWhole) {
    db::DatasetDef def;
    def.name = QStringLiteral("RequestList");
    def.kind = db::DatasetKind::Memory;
    def.fields = {field("RequestID", db::FieldType::Integer), field("RequestDate", db::FieldType::DateTime),
                  field("RequestTitle", db::FieldType::Text), field("Priority", db::FieldType::Text),
                  field("Status", db::FieldType::Text)};
    db::MemTable list(def);
    list.open();
    for (int i = 0; i < 40; ++i) {
        list.append();
        list[QStringLiteral("RequestID")].setValue(99990 + i);
        list[QStringLiteral("RequestDate")].setValue(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
        list[QStringLiteral("RequestTitle")].setAsString(
            QStringLiteral("Hydraulic oil leaking at the press"));
        list[QStringLiteral("Priority")].setAsString(QStringLiteral("Normal"));
        list[QStringLiteral("Status")].setAsString(i % 2 ? QStringLiteral("Pending")
                                                         : QStringLiteral("Completed"));
        list.post();
    }
    list.first();
    // The widths a grid gives them, too narrow for their values.
    GridPages pages(&list,
                    {{"RequestID", "Request #", 20},
                     {"RequestDate", "Date", 30},
                     {"RequestTitle", "Request Title", 400},
                     {"Priority", "Priorty", 20},
                     {"Status", "", 20}},
                    QStringLiteral("Maintenance Requests"), letterFormat());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("requests.pdf"));
    QPdfWriter writer(path);
    ASSERT_TRUE(pages.printAll(writer));
    const QString text = pdfText(path);
    // U+2026 is the ellipsis character that marks a cut text.
    EXPECT_FALSE(text.contains(QChar(0x2026))) << "a value was cut:\n" << text.left(1500).toStdString();
    // The expected date is built by cellText, so it matches the grid's own display format.
    const QString date = db::cellText(db::FieldType::DateTime, QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
    for (const QString& whole :
         {QStringLiteral("99990"), QStringLiteral("Normal"), QStringLiteral("Pending"),
          QStringLiteral("Completed"), QStringLiteral("Request #"), QStringLiteral("Status"), date})
        EXPECT_TRUE(text.contains(whole)) << whole.toStdString() << " in\n" << text.left(1500).toStdString();
}

// Showing the dialog and processing events lays it out before the page size is checked.
TEST(GridPrintPreview, WholePageFillsThePageAreaOnceTheDialogIsLaidOut) {
    auto list = makeList(50);
    GridPages pages(list.get(), kListColumns, QStringLiteral("Zoom"), letterFormat());
    GridPrintPreview preview(pages);
    preview.resize(900, 700);
    preview.show();
    QApplication::processEvents();
    auto* area = preview.findChild<QScrollArea*>(QStringLiteral("PageArea"));
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->widget(), nullptr);
    // The whole page fits the area and fills its height or its width.
    const QSize room = area->viewport()->size();
    const QSize page = area->widget()->size();
    EXPECT_LE(page.height(), room.height());
    EXPECT_LE(page.width(), room.width());
    EXPECT_TRUE(page.height() > room.height() * 3 / 4 || page.width() > room.width() * 3 / 4)
        << page.width() << "x" << page.height() << " in " << room.width() << "x" << room.height();

    // After shrinking the dialog, the page still fits the area and fills most of its height.
    preview.resize(600, 500);
    QApplication::processEvents();
    EXPECT_LE(area->widget()->height(), area->viewport()->height());
    EXPECT_GT(area->widget()->height(), area->viewport()->height() * 3 / 4);
}

// Moving the top margin down by 144 lays every page out again with fewer rows, keeps the current
// page and starts page two right after the new first page.
TEST(GridPrintPreview, DraggedMarginsLayThePagesOutAgain) {
    auto list = makeList(200);
    GridPages pages(list.get(), kListColumns, QStringLiteral("Margins"), letterFormat());
    GridPrintPreview preview(pages);
    const int before = pages.rowsOnPage(1);
    report::GridPageFormat format = pages.format();
    format.margins.setTop(format.margins.top() + 144);
    preview.applyFormat(format);
    EXPECT_LT(pages.rowsOnPage(1), before);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(pages.pageTexts(1).front().value(0), QString::number(pages.rowsOnPage(0) + 1));
}

// The catalogue checks that only the requests key is asked for and answers in the current
// language; each modal preview is answered by noting its title and rejecting it.
TEST(ComponentPrinter, TitlesAreReadFromTheCatalogueAtEachPrint) {
    auto list = makeList(3);
    QString language = QStringLiteral("English");
    const auto catalogue = [&](const QString& key) {
        EXPECT_EQ(key, QStringLiteral("StrMaintenanceRequests"));
        return language == QLatin1String("English") ? QStringLiteral("Maintenance Requests")
                                                    : QStringLiteral("Wartungsanforderungen");
    };
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    QStringList titles;
    const auto seeTitle = [&](QDialog& form) {
        auto& preview = dynamic_cast<GridPrintPreview&>(form);
        titles << preview.pages().title();
        return int(QDialog::Rejected);
    };
    const report::GridPrintLink& requests =
        *mainwin::findPrintLink(QStringLiteral("dxComponentPrinter1Link1"));
    script.answerModal(seeTitle);
    report::previewLink(nullptr, requests, list.get(), kListColumns, catalogue);
    language = QStringLiteral("German");
    script.answerModal(seeTitle);
    report::previewLink(nullptr, requests, list.get(), kListColumns, catalogue);
    EXPECT_EQ(titles, (QStringList{"Maintenance Requests", "Wartungsanforderungen"}));

    const report::GridPrintLink& parts = *mainwin::findPrintLink(QStringLiteral("dxComponentPrinter1Link7"));
    // This link's title comes back as "Spare Parts" without the catalogue's key check failing.
    EXPECT_EQ(report::printTitle(parts, catalogue), QStringLiteral("Spare Parts"));
}

// Printing from stored tables and streamed query results.
class GridPrintDb : public EngineTest {
protected:
    // Returns early when the base fixture skipped or failed; otherwise installs the test database
    // as the main alias and opens a connection under the database's user name.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        data::installSchemaTableInfo();
        connection = std::make_unique<db::Connection>(QStringLiteral("MaintenanceDM"), data::kMainAlias);
        connection->setParam(QStringLiteral("USER NAME"), database->user());
        connection->open();
    }
    void TearDown() override {
        // The connection is dropped before the base fixture tears the database down.
        connection.reset();
        EngineTest::TearDown();
    }
    // Inserts the parts in one transaction, with codes padded to five digits (7 gives "P00007") so
    // that sorting by code follows the numbers.
    void addParts(int count) {
        ASSERT_TRUE(db.transaction());
        for (int i = 1; i <= count; ++i)
            exec(
                db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Price) VALUES (?, ?, ?)",
                {QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Part %1").arg(i), i});
        ASSERT_TRUE(db.commit());
    }
    std::unique_ptr<db::Connection> connection;
};

// The never-shown spare-part grid's columns.
const QList<ui::GridColumn> kPartColumns = {
    {"PartCode", "Part Code", 80},
    {"PartName", "Spare Part Name", 159},
    {"ManufacturersPartCode", "Man.'s Part Code", 108},
    {"GroupCode", "Group Code", 87},
    {"Manufacturer", "", 129},
    {"Vendor", "", 98},
    {"ReorderPoint", "Reorder Point", 65},
    {"Maximum", "", 69},
    {"CurrentQuantity", "On hand", 69},
    {"Unit", "Unit of Meas.", 90},
    {"Price", "", 65},
    {"Explanations", "", 117},
};

// The list is moved to OIL-3 before printing; the pages still start at BOLT-1, list every part in
// code order and leave the cursor where it was.
TEST_P(GridPrintDb, SparePartLinkPrintsEveryPartWhereverTheListStands) {
    exec(db,
         "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Manufacturer, Price) VALUES (?, ?, ?, ?)",
         {QStringLiteral("GEAR-2"), QStringLiteral("Dişli çark"), QStringLiteral("Завод"), 12.5});
    for (const char* code : {"BOLT-1", "OIL-3"})
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES (?, ?)",
             {QString::fromLatin1(code), QStringLiteral("x")});
    db::Table parts(*data::maintenanceDatasetDef(QStringLiteral("SparePartTable")), connection.get());
    parts.open();
    ASSERT_TRUE(parts.findKey({QStringLiteral("OIL-3")}));
    const QVariantList where = parts.bookmark();

    const report::GridPrintLink& link = *mainwin::findPrintLink(QStringLiteral("dxComponentPrinter1Link7"));
    GridPages pages(&parts, kPartColumns, report::printTitle(link, {}), link.format());
    ASSERT_TRUE(pages.hasPage(0));
    const QList<QStringList> rows = pages.pageTexts(0);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(0), QStringLiteral("BOLT-1"));
    EXPECT_EQ(rows[1].value(0), QStringLiteral("GEAR-2"));
    // Index 4 is the Manufacturer column, which keeps its Cyrillic text.
    EXPECT_EQ(rows[1].value(4), QStringLiteral("Завод"));
    EXPECT_EQ(rows[2].value(0), QStringLiteral("OIL-3"));
    EXPECT_TRUE(parts.sameRecord(parts.bookmark(), where)) << "printing does not move the list";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parts.pdf"));
    QPdfWriter writer(path);
    ASSERT_TRUE(pages.printAll(writer));
    const QString text = pdfText(path);
    for (const char* expected : {"Spare Parts", "Part Code", "Manufacturer", "Explanations", "BOLT-1",
                                 "Dişli çark", "Завод", "OIL-3"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// A query flagged as a long result is laid out one page at a time: the first page reads no more
// rows than it shows, the record count stays unknown (-1), and the page count ends with '+'.
TEST_P(GridPrintDb, FirstPageOfALongResultIsLaidOutWithoutReadingItAll) {
    addParts(5000);
    db::DatasetDef def;
    def.name = QStringLiteral("PartList");
    def.kind = db::DatasetKind::Query;
    def.fields = {field("PartCode", db::FieldType::Text), field("PartName", db::FieldType::Text)};
    db::Query list(def, connection.get());
    list.sql().add(
        QStringLiteral("SELECT PartCode, PartName FROM dbo.MaintenanceSparePart ORDER BY PartCode"));
    list.setLongResultExpected(true);
    list.open();

    GridPages pages(&list, {{"PartCode", "Part Code", 80}, {"PartName", "Name", 160}},
                    QStringLiteral("Parts"), letterFormat());
    ASSERT_TRUE(pages.hasPage(0));
    EXPECT_EQ(pages.pageTexts(0).front().value(0), QStringLiteral("P00001"));
    EXPECT_LE(pages.rowsRead(), qint64(pages.rowsOnPage(0)));
    EXPECT_EQ(list.knownRecordCount(), -1) << "the result was not read to its end";
    EXPECT_TRUE(pages.pageCountText().endsWith(QLatin1Char('+')));
    // The footer says how many pages are known while they are counted...
    EXPECT_EQ(pages.footerText(0), QStringLiteral("Page 1 of %1").arg(pages.pageCountText()));

    // Reads the whole result, so the page count becomes exact.
    pages.readAll();
    const int perPage = pages.rowsOnPage(1);
    // With 45 rows first and 50 after, 1 + (4955 + 49) / 50 gives 101 pages.
    const int expected = 1 + (5000 - pages.rowsOnPage(0) + perPage - 1) / perPage;
    EXPECT_EQ(pages.pageCountText(), QString::number(expected));
    // ... and the whole count once they are.
    EXPECT_EQ(pages.footerText(0), QStringLiteral("Page 1 of %1").arg(expected));
    EXPECT_EQ(pages.footerText(expected - 1), QStringLiteral("Page %1 of %1").arg(expected));
    EXPECT_EQ(pages.pageTexts(expected - 1).back().value(0), QStringLiteral("P05000"));
    // Page two begins with the code just after the first page's last one, in the same five-digit
    // padding.
    EXPECT_EQ(pages.pageTexts(1).front().value(0),
              QStringLiteral("P%1").arg(pages.rowsOnPage(0) + 1, 5, 10, QLatin1Char('0')));
}

// Runs the GridPrintDb tests once for each engine the macro names.
KELMORA_INSTANTIATE_ENGINES(GridPrintDb);

} // namespace
} // namespace kelmora::test
