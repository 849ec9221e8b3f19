/*
 * Tests that a column filter on a query of about two billion generated parts runs without freezing
 * the window. While the scan runs, the grid, its header and the dataset actions are locked. The
 * scan can be ended by the filtering panel's Cancel button or by closing the query. The fixture
 * builds the query, binds it to a shown grid, and supplies helpers to read a cell and to build a
 * "contains" filter on the part name. One test cancels a scan that can never match and then runs
 * one that does; the other checks that a filter set during a scan replaces the running one.
 */
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/filter_controls.h"
#include "tests/platform/db/dataset_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kelmora::test {
namespace {

using db::FieldType;
using db::FilterOperator;

// A list of parts without end: a filter that no row passes scans it until
// it is cancelled, and one that rows pass finds its first screen at once.
class GridBackgroundFilter : public DataSetTest {
protected:
    // The fixture's sets map takes ownership of the query, so the returned reference stays valid
    // for the rest of the test.
    db::Query& endlessParts() {
        db::DatasetDef d;
        d.name = QStringLiteral("PartQuery");
        d.kind = db::DatasetKind::Query;
        d.fields = {field("PartCode", FieldType::Text, 30), field("PartName", FieldType::Text, 100)};
        auto q = std::make_unique<db::Query>(d, conn.get());
        // The recursive query counts x from 1 up to 2000000000. A name such as "part 7" matches
        // almost at once, while "no such part" has to pass through every generated row, which
        // takes far longer than the test waits.
        q->setSql("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000000)\n"
                  "SELECT 'P' || x AS PartCode, 'part ' || x AS PartName FROM n");
        q->setLongResultExpected(true);
        db::Query& ref = *q;
        sets[d.name] = std::move(q);
        return ref;
    }
    // The parts in a shown grid whose columns filter.
    static void showParts(ui::DBGrid& grid, db::DataSource& source) {
        grid.setDataSource(&source);
        grid.setColumns({{"PartCode", "Code", 80}, {"PartName", "Name", 160}});
        // With filtering off the grid offers no column filters, so this call is needed before
        // setColumnFilter.
        grid.setColumnFiltering(true);
        grid.resize(400, 300);
        grid.show();
    }
    static QString cell(ui::DBGrid& grid, int row, int column) {
        const ui::DataSetModel& m = *grid.dataSetModel();
        return m.data(m.index(row, column)).toString();
    }
    // Runs the event loop until done returns true or ms milliseconds (30 s by default) pass, and
    // returns false on a timeout.
    static bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
        return QTest::qWaitFor(done, ms);
    }
    static db::FieldFilter nameContains(const QString& text) {
        return {"PartName", FieldType::Text, {{FilterOperator::Contains, text}}, false};
    }
};

TEST_P(GridBackgroundFilter, AScanRunsOffTheInterfaceThreadAndCancelGivesBackTheList) {
    db::Query& q = endlessParts();
    q.open();
    db::DataSource source(QStringLiteral("PartDS"), &q);
    ui::DBGrid grid;
    showParts(grid, source);
    ui::DataSetAction next(ui::DataSetAction::Verb::Next, &source);
    // The list starts at x = 1, so the first unfiltered row is P1; the same row is checked again
    // after the cancel.
    ASSERT_EQ(cell(grid, 0, 0), "P1");
    ASSERT_TRUE(next.isEnabled());

    // No generated name contains this text, so the scan never finds a row and keeps running until
    // it is cancelled.
    ASSERT_TRUE(grid.setColumnFilter(1, nameContains("no such part")));
    ASSERT_TRUE(grid.isFiltering());
    QWidget* panel = grid.filteringPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->findChild<QLabel*>("FilteringLabel")->text(), "Filtering...");
    // Nothing else changes the list meanwhile.
    EXPECT_FALSE(grid.viewport()->isEnabled());
    EXPECT_FALSE(grid.horizontalHeader()->isEnabled());
    EXPECT_TRUE(q.isBusy());
    EXPECT_FALSE(next.isEnabled());
    // While a scan runs, no filter box can be opened.
    EXPECT_EQ(grid.openFilterBox(1), nullptr);
    // The query's row filter stays empty during the scan, and it also stays empty after a cancel,
    // so an abandoned filter leaves nothing behind.
    EXPECT_TRUE(q.rowFilter().isEmpty());

    // The window answers while the scan runs: a timer of 10 ms keeps firing.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    // At a 10 ms interval, a free event loop gives about 60 ticks in 600 ms. Asking for only 10
    // leaves room for slow machines but still fails if the scan blocked the thread.
    QTest::qWait(600);
    timer.stop();
    EXPECT_GE(ticks, 10);
    // If the scan had ended by itself, the cancel checks below would prove nothing.
    ASSERT_TRUE(grid.isFiltering()) << "the scan ended by itself";

    // Everything is checked straight after the click, so the grid must be restored before click()
    // returns.
    panel->findChild<QPushButton*>("FilteringCancel")->click();
    EXPECT_FALSE(grid.isFiltering());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(grid.viewport()->isEnabled());
    EXPECT_FALSE(q.isBusy());
    EXPECT_TRUE(next.isEnabled());
    EXPECT_TRUE(q.rowFilter().isEmpty());
    // The bar stays hidden because no filter ever came into force.
    EXPECT_TRUE(grid.filterBar()->isHidden());
    EXPECT_EQ(cell(grid, 0, 0), "P1");
    EXPECT_EQ(cell(grid, 1, 0), "P2");

    // The reader is free again (the scan was interrupted, not left to run):
    // a filter that rows pass shows them.
    ASSERT_TRUE(grid.setColumnFilter(1, nameContains("PART 7")));
    ASSERT_TRUE(waitUntil([&] { return !grid.isFiltering(); }));
    EXPECT_EQ(cell(grid, 0, 0), "P7");
    EXPECT_EQ(cell(grid, 1, 0), "P70");
    EXPECT_FALSE(q.rowFilter().isEmpty());
    EXPECT_FALSE(grid.filterBar()->isHidden());
    EXPECT_FALSE(q.isBusy());
}

TEST_P(GridBackgroundFilter, AFilterAskedForWhileAnotherIsReadReplacesIt) {
    db::Query& q = endlessParts();
    q.open();
    db::DataSource source(QStringLiteral("PartDS"), &q);
    ui::DBGrid grid;
    showParts(grid, source);
    ASSERT_TRUE(grid.setColumnFilter(1, nameContains("no such part")));
    ASSERT_TRUE(grid.isFiltering());
    // Closing the list ends the read as well.
    q.close();
    EXPECT_FALSE(grid.isFiltering());
    EXPECT_FALSE(q.isBusy());
    q.open();
    ASSERT_TRUE(grid.setColumnFilter(1, nameContains("no such part")));
    // This second filter is set while the first scan is still running. The result must reflect
    // only the second one: "part 9" makes P9 the first row.
    ASSERT_TRUE(grid.setColumnFilter(1, nameContains("part 9")));
    ASSERT_TRUE(waitUntil([&] { return !grid.isFiltering(); }));
    EXPECT_EQ(cell(grid, 0, 0), "P9");
    ASSERT_NE(q.rowFilter().find("PartName"), nullptr);
    // Checks that the condition kept on PartName is the second one, not the replaced "no such
    // part".
    EXPECT_EQ(q.rowFilter().find("PartName")->conditions.front().value.toString(), "part 9");
}

// TEST_P suites run only once instantiated; this macro provides that for the fixture.
KELMORA_INSTANTIATE_ENGINES(GridBackgroundFilter);

} // namespace
} // namespace kelmora::test
