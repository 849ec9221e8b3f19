/*
 * Drives a DBGrid bound to a seven-row work-order table through header clicks, header and footer
 * menus, drops on the group-by box and the header, and language changes. After each action it
 * checks the rows, sort state, group rows and summaries the grid shows. Each test starts from
 * SetUp, which fills the table, opens it in small pages and attaches a ModelCheck that watches the
 * grid's model for the whole test. Helpers read a column's texts, find menu actions by object
 * name, and send synthetic clicks and drops. TearDown puts the built-in grid texts back, so a
 * language one test sets does not reach the next.
 */
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/field_chooser.h"
#include "tests/platform/widgets/bound_fixture.h"
#include "tests/platform/widgets/model_check.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabWidget>

namespace kelmora::test {
namespace {

using db::FieldType;

// A click of the left button at a point of the widget, as the mouse gives it.
void click(QWidget* widget, const QPoint& at, Qt::KeyboardModifiers keys) {
    // Press and release carry the same position and modifiers, and the release reports no buttons
    // held, as after a real left click. The header therefore sees one complete click with Shift or
    // Control as given.
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, keys);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, keys);
    QApplication::sendEvent(widget, &release);
}
using ui::DataSetModel;
using ui::DBGrid;

// Seven work orders with priorities, statuses and costs to sort, group and
// sum, shown by a grid of four columns.
class GridSortGroup : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        // A skipped or failed base setup leaves no usable database, so nothing is inserted or
        // opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Row {
            int no;
            QVariant priority, status, cost;
        };
        // Row 3 has no priority, so an ascending sort by Priority puts it first. The costs sum to
        // 67.00, and 20.00 appears twice (rows 2 and 5) to test ties.
        const std::vector<Row> rows = {
            {1, "High", "Open", 10.0},    {2, "Low", "Closed", 20.0}, {3, QVariant(), "Open", 5.0},
            {4, "High", "Closed", 1.5},   {5, "Low", "Open", 20.0},   {6, "High", "Open", 7.5},
            {7, "Medium", "Closed", 3.0},
        };
        for (const Row& r : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, Priority, Status, TotalCost) "
                 "VALUES (?, ?, ?, ?)",
                 {r.no, r.priority, r.status, r.cost});
        db::Table& t =
            table("WOTable", "dbo.MaintenanceWorkorder",
                  {field("WorkOrderNo", FieldType::Integer), field("Priority", FieldType::Text, 20),
                   field("Status", FieldType::Text, 20), field("TotalCost", FieldType::Currency)});
        // At three rows a page, the seven rows take three pages (3, 3, 1).
        t.setPageSize(3);
        t.open();
        source = std::make_unique<db::DataSource>("WODS", &t);
        grid.setDataSource(source.get());
        grid.setColumns(
            {{"WorkOrderNo", "No"}, {"Priority", "Priority"}, {"Status", "Status"}, {"TotalCost", "Cost"}});
        grid.dataSetModel()->setBlockSize(2); // rows come in several blocks
        grid.resize(500, 400);
        // Made last, once the grid has its data source and columns, so it watches the model in its
        // final setup.
        check = std::make_unique<ModelCheck>(grid.dataSetModel());
    }
    void TearDown() override {
        // The check is dropped before the base teardown, so it stops watching while the grid still
        // exists. The grid texts go back to the built-in ones because some tests change them for
        // the whole process.
        check.reset();
        lang::gridTexts().restoreBuiltIn();
        DataSetTest::TearDown();
    }
    db::DataSet& orders() { return *sets["WOTable"]; }
    // The texts of a column, row after row, as the grid shows them.
    QStringList column(int c) {
        const DataSetModel& m = *grid.dataSetModel();
        QStringList out;
        // Counts only the rows the model shows now, so in a grouped grid the list includes group
        // and footer rows and skips records in collapsed groups.
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.data(m.index(r, c)).toString();
        return out;
    }
    QAction* action(QMenu* menu, const QString& id) {
        // Looks at the menu's direct children first, then at each submenu, because some items,
        // such as the alignment ones, sit in a submenu. A missing id is reported as a test failure
        // naming it, and null is returned.
        QAction* a = menu->findChild<QAction*>(id);
        if (!a)
            for (QMenu* sub : menu->findChildren<QMenu*>())
                if ((a = sub->findChild<QAction*>(id)))
                    break;
        EXPECT_NE(a, nullptr) << id.toStdString();
        return a;
    }
    void dropOn(QWidget* target, const char* format, int column, const QPoint& at) {
        QMimeData mime;
        // The payload is the column number as text, so column 2 gives the bytes "2".
        mime.setData(QLatin1String(format), QByteArray::number(column));
        // A drop that starts from the box carries the column under both the from-box type and the
        // box's own type.
        if (QLatin1String(format) == QLatin1String(ui::GroupByBox::kFromBoxMimeType))
            mime.setData(QLatin1String(ui::GroupByBox::kMimeType), QByteArray::number(column));
        // The enter event comes before the drop, in the order a real drag delivers them.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Declared before the grid, so it is destroyed after the grid that reads it.
    std::unique_ptr<db::DataSource> source;
    DBGrid grid;
    // Sorting, grouping, expanding and summing keep the item-model rules.
    std::unique_ptr<ModelCheck> check;
};

TEST_P(GridSortGroup, HeaderClicksSortInTheDatabaseAndKeepTheCurrentRecord) {
    using Click = DBGrid::SortClick;
    // Each step is one header click and the state expected after it: the record numbers in row
    // order, and the sort direction of each column (1 ascending, -1 descending, 0 none).
    struct Step {
        int column;
        Click how;
        QStringList numbers;
        std::vector<int> sorts; // columnSort of the four columns
    };
    // Step one sorts Priority ascending: blank (3), High (1, 4, 6), Low (2, 5), Medium (7). Step
    // two reverses that. Adding Cost inside descending Priority orders Low's tied 20.00s as 2, 5
    // and High as 4, 6, 1, and flipping Cost reverses those. Removing Priority leaves Cost
    // descending alone: 5, 2, 1, 6, 3, 7, 4.
    const std::vector<Step> steps = {
        {1, Click::Only, {"3", "1", "4", "6", "2", "5", "7"}, {0, 1, 0, 0}},
        {1, Click::Only, {"7", "5", "2", "6", "4", "1", "3"}, {0, -1, 0, 0}},
        {3, Click::Add, {"7", "2", "5", "4", "6", "1", "3"}, {0, -1, 0, 1}},
        {3, Click::Add, {"7", "5", "2", "1", "6", "4", "3"}, {0, -1, 0, -1}},
        {1, Click::Remove, {"5", "2", "1", "6", "3", "7", "4"}, {0, 0, 0, -1}},
        {2, Click::Only, {"2", "4", "7", "1", "3", "5", "6"}, {0, 0, 1, 0}},
        {2, Click::Remove, {"1", "2", "3", "4", "5", "6", "7"}, {0, 0, 0, 0}},
    };
    // Record 5 is made current first, so each step can check that it stays current at its new row.
    ASSERT_TRUE(orders().findKey({5}));
    for (const Step& s : steps) {
        SCOPED_TRACE(QStringLiteral("column %1 -> %2").arg(s.column).arg(s.numbers.join(' ')).toStdString());
        grid.headerClicked(s.column, s.how);
        EXPECT_EQ(column(0), s.numbers);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid.columnSort(c), s.sorts[size_t(c)]) << c;
        // The record stays current, at its row in the new order.
        EXPECT_EQ(orders()["WorkOrderNo"].asInteger(), 5);
        // The expected row is where 5 sits in the expected order, for example row 5 after the
        // first step.
        EXPECT_EQ(grid.dataSetModel()->currentRow(), s.numbers.indexOf("5"));
    }

    // A real click with Shift on the header adds the column.
    grid.show();
    QHeaderView* header = grid.horizontalHeader();
    // The click points are the middles of the Priority and Cost sections, in the viewport
    // coordinates that the header's viewport receives.
    const QPoint middle(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                        header->height() / 2);
    // The steps above ended unsorted, so a plain click sorts Priority ascending, shown as false in
    // the sort order.
    click(header->viewport(), middle, Qt::NoModifier);
    const QPoint cost(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2);
    click(header->viewport(), cost, Qt::ShiftModifier);
    EXPECT_EQ(grid.sortOrder(), (db::SortOrder{{"Priority", false}, {"TotalCost", false}}));
    // Control on a sorted column removes it and leaves Cost alone.
    click(header->viewport(), middle, Qt::ControlModifier);
    EXPECT_EQ(grid.sortOrder(), (db::SortOrder{{"TotalCost", false}}));
    EXPECT_EQ(orders().sortOrder(), grid.sortOrder()); // what printing and export read
}

TEST_P(GridSortGroup, TheHeaderMenuSortsGroupsAlignsAndRemovesColumns) {
    // Column 3 is Cost, a currency field.
    QMenu* menu = grid.headerMenu(3);
    ASSERT_NE(menu, nullptr);
    const QStringList ids = {"cxSGridSortColumnAsc",    "cxSGridSortColumnDesc", "cxSGridNone",
                             "cxSGridGroupByThisField", "cxSGridGroupByBox",     "cxSGridAlignLeft",
                             "cxSGridAlignRight",       "cxSGridAlignCenter",    "cxSGridRemoveColumn",
                             "cxSGridFieldChooser",     "cxSGridBestFit",        "cxSGridBestFitAllColumns",
                             "cxSGridShowFooter",       "cxSGridShowGroupFooter"};
    // Each item's text comes from the grid-text registry, under the same id as its object name.
    for (const QString& id : ids)
        if (QAction* a = action(menu, id)) {
            EXPECT_EQ(a->text(), lang::gridTexts().text(id)) << id.toStdString();
        }
    EXPECT_FALSE(action(menu, "cxSGridNone")->isEnabled());      // nothing to clear yet
    EXPECT_TRUE(action(menu, "cxSGridAlignRight")->isChecked()); // money aligns right
    action(menu, "cxSGridSortColumnDesc")->trigger();
    EXPECT_EQ(column(0).first(), "5"); // 20.00 twice: the higher number first
    EXPECT_EQ(grid.columnSort(3), -1);
    // The menu is fetched again to see the checked state after the sort.
    menu = grid.headerMenu(3);
    EXPECT_TRUE(action(menu, "cxSGridSortColumnDesc")->isChecked());
    action(menu, "cxSGridNone")->trigger();
    EXPECT_EQ(grid.columnSort(3), 0);

    // The alignment items sit in their own submenu, reached here by name.
    grid.headerMenu(3)
        ->findChild<QMenu*>("cxSGridAlignmentSubMenu")
        ->findChild<QAction*>("cxSGridAlignCenter")
        ->trigger();
    const DataSetModel& m = *grid.dataSetModel();
    // Only the horizontal bits are compared, because the role's value can also carry vertical
    // alignment.
    EXPECT_EQ(Qt::Alignment(m.data(m.index(0, 3), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);

    // Removed, then put back through the field chooser's columns page.
    action(grid.headerMenu(1), "cxSGridRemoveColumn")->trigger();
    // Removing hides the header section, and the column stays in the grid.
    EXPECT_TRUE(grid.horizontalHeader()->isSectionHidden(1));
    action(grid.headerMenu(0), "cxSGridFieldChooser")->trigger();
    auto* chooser = grid.findChild<ui::FieldChooser*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), "Customization");
    EXPECT_EQ(chooser->pages()->tabText(0), "Columns");
    // The chooser lists only the hidden columns, here Priority. Double-clicking it shows the
    // column and empties the list.
    ASSERT_EQ(chooser->columnList()->count(), 1);
    EXPECT_EQ(chooser->columnList()->item(0)->text(), "Priority");
    emit chooser->columnList()->itemDoubleClicked(chooser->columnList()->item(0));
    EXPECT_FALSE(grid.horizontalHeader()->isSectionHidden(1));
    EXPECT_EQ(chooser->columnList()->count(), 0);

    // Best fit gives a narrow column room for its title.
    grid.setColumnWidth(2, 5);
    // Starting from 5 pixels, best fit must grow the column past the advance of its title.
    action(grid.headerMenu(2), "cxSGridBestFit")->trigger();
    EXPECT_GT(grid.columnWidth(2), grid.fontMetrics().horizontalAdvance("Status"));

    // Group by this field; the box comes and goes through the menu.
    action(grid.headerMenu(2), "cxSGridGroupByThisField")->trigger();
    EXPECT_EQ(grid.groupedColumns(), QList<int>{2});
    // Once the grid is grouped by Status, this item is disabled for that column.
    EXPECT_FALSE(action(grid.headerMenu(2), "cxSGridGroupByThisField")->isEnabled());
    // The same item toggles the box: the first trigger shows it, the second hides it.
    action(grid.headerMenu(2), "cxSGridGroupByBox")->trigger();
    EXPECT_TRUE(grid.groupByBoxVisible());
    action(grid.headerMenu(2), "cxSGridGroupByBox")->trigger();
    EXPECT_FALSE(grid.groupByBoxVisible());
}

TEST_P(GridSortGroup, ColumnsDraggedIntoTheBoxGroupTheRowsAndDraggedBackUngroup) {
    grid.setGroupByBoxVisible(true);
    grid.show();
    ui::GroupByBox* box = grid.groupByBox();
    EXPECT_EQ(box->caption(), "Drag a column header here to group by that column");
    const DataSetModel& m = *grid.dataSetModel();
    ASSERT_TRUE(orders().findKey({5}));

    // Dropping the header of column 2 (Status) on the box groups by that column.
    dropOn(box, ui::GroupByBox::kMimeType, 2, {5, 5});
    EXPECT_EQ(grid.groupedColumns(), QList<int>{2});
    // Group rows from the database: blank status none, "Closed" 3, "Open" 4.
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.groupText(0), "Status: Closed (3)");
    EXPECT_EQ(m.groupText(1), "Status: Open (4)");
    EXPECT_EQ(m.currentRow(), -1); // its group is closed

    // Expanding Open adds its four records after the two group rows, 6 rows in all, and record 5
    // lands at row 4.
    grid.dataSetModel()->setExpanded(1, true);
    ASSERT_EQ(m.rowCount(), 6);
    EXPECT_EQ(column(0).mid(2), (QStringList{"1", "3", "5", "6"}));
    EXPECT_EQ(m.currentRow(), 4); // the current record shows in its group
    EXPECT_EQ(m.rowKind(1), DataSetModel::RowKind::Group);
    EXPECT_EQ(m.rowKind(2), DataSetModel::RowKind::Record);

    // A second column nests; its groups carry both values.
    dropOn(box, ui::GroupByBox::kMimeType, 1, {400, 5});
    EXPECT_EQ(grid.groupedColumns(), (QList<int>{2, 1}));
    grid.dataSetModel()->expandAll();
    QStringList texts;
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowKind(r) == DataSetModel::RowKind::Group)
            texts << m.groupText(r);
    // Inside Closed, each priority has one record (4, 2, 7). Inside Open, the blank priority holds
    // 3, High holds 1 and 6, and Low holds 5. Fully expanded, that is 2 status rows, 6 priority
    // rows and 7 records: 15.
    EXPECT_EQ(texts, (QStringList{"Status: Closed (3)", "Priority: High (1)", "Priority: Low (1)",
                                  "Priority: Medium (1)", "Status: Open (4)", "Priority:  (1)",
                                  "Priority: High (2)", "Priority: Low (1)"}));
    EXPECT_EQ(m.rowCount(), 15);
    // A click on the row of a record in a group moves the dataset there.
    const int row = int(column(0).indexOf("6"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(grid.dataSetModel()->setCurrentRow(row));
    EXPECT_EQ(orders()["WorkOrderNo"].asInteger(), 6);
    grid.dataSetModel()->collapseAll();
    EXPECT_EQ(m.rowCount(), 2);

    // Sorting a grouped column turns its groups round.
    grid.sortByColumn(2, true);
    EXPECT_EQ(m.groupText(0), "Status: Open (4)");

    // The box's buttons dragged onto the header ungroup.
    dropOn(grid.horizontalHeader()->viewport(), ui::GroupByBox::kFromBoxMimeType, 2, {5, 5});
    EXPECT_EQ(grid.groupedColumns(), QList<int>{1});
    dropOn(grid.horizontalHeader()->viewport(), ui::GroupByBox::kFromBoxMimeType, 1, {5, 5});
    EXPECT_TRUE(grid.groupedColumns().isEmpty());
    // With no groups left, all 7 records are rows again, and the Status sort stays on the dataset.
    EXPECT_EQ(m.rowCount(), 7);
    EXPECT_EQ(orders().sortOrder(), (db::SortOrder{{"Status", true}}));

    // Where grouping is off, nothing is grouped.
    grid.setColumnGrouping(false);
    // With grouping off, the same drop that grouped before changes nothing.
    dropOn(box, ui::GroupByBox::kMimeType, 2, {5, 5});
    EXPECT_TRUE(grid.groupedColumns().isEmpty());
}

TEST_P(GridSortGroup, TheFooterMenuSummarizesTheFilteredRowsAlsoPerGroup) {
    struct Case {
        int column;
        const char* item;
        QString total;
    };
    // Over all seven rows: the sum is 10 + 20 + 5 + 1.5 + 20 + 7.5 + 3 = 67.00, the minimum 1.50,
    // the maximum 20.00, and the average 67 / 7 = 9.571, shown as 9.57. The count on Priority is
    // 7, even though row 3 has no priority. None clears the total.
    const std::vector<Case> cases = {
        {3, "cxSGridSumMenuItem", "67.00"}, {3, "cxSGridMinMenuItem", "1.50"},
        {3, "cxSGridMaxMenuItem", "20.00"}, {3, "cxSGridAvgMenuItem", "9.57"},
        {1, "cxSGridCountMenuItem", "7"},   {3, "cxSGridNoneMenuItem", ""},
    };
    grid.setFooterVisible(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QMenu* menu = grid.footerMenu(c.column);
        action(menu, c.item)->trigger();
        EXPECT_EQ(grid.dataSetModel()->totalText(c.column), c.total);
    }
    // Texts cannot be summed or averaged.
    QMenu* menu = grid.footerMenu(1);
    EXPECT_FALSE(action(menu, "cxSGridSumMenuItem")->isEnabled());
    EXPECT_FALSE(action(menu, "cxSGridAvgMenuItem")->isEnabled());
    EXPECT_TRUE(action(menu, "cxSGridCountMenuItem")->isChecked());

    // Sum is set again because the last case cleared it.
    ASSERT_TRUE(grid.setColumnSummary(3, db::SummaryKind::Sum));
    db::RowFilter low;
    // The filter value is "low" while the data says "Low", yet rows 2 and 5 still pass: 20 + 20 =
    // 40.00, with a count of 2.
    low.set(db::FieldFilter{"Priority", FieldType::Text, {{db::FilterOperator::Equal, "low"}}, false});
    orders().setRowFilter(low);
    EXPECT_EQ(grid.dataSetModel()->totalText(3), "40.00");
    EXPECT_EQ(grid.dataSetModel()->totalText(1), "2");
    // An empty filter brings back all the rows before grouping.
    orders().setRowFilter({});

    // Group footers: each expanded group ends with its sums.
    grid.groupByColumn(2);
    grid.setGroupFootersVisible(true);
    grid.dataSetModel()->expandAll();
    const DataSetModel& m = *grid.dataSetModel();
    QStringList footers;
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowKind(r) == DataSetModel::RowKind::GroupFooter)
            footers << m.data(m.index(r, 3)).toString() + "/" + m.data(m.index(r, 1)).toString();
    EXPECT_EQ(footers, (QStringList{"24.50/3", "42.50/4"}));
}

// A summary wider than its column: the footer ends it in an ellipsis, and
// best fit widens the column so that the footer and the group footers show
// it whole.
TEST_P(GridSortGroup, BestFitMakesRoomForTheSummariesOfTheFooters) {
    grid.show();
    grid.setFooterVisible(true);
    ASSERT_TRUE(grid.setColumnSummary(3, db::SummaryKind::Sum));
    grid.groupByColumn(2);
    grid.setGroupFootersVisible(true);
    grid.dataSetModel()->expandAll();
    // 12 pixels is too narrow for the footer's 67.00, as the check below confirms.
    grid.setColumnWidth(3, 12);
    const QString total = grid.dataSetModel()->totalText(3);
    ASSERT_EQ(total, "67.00");
    const QFontMetrics metrics = grid.footer()->fontMetrics();
    EXPECT_LT(grid.columnWidth(3), ui::GridFooter::widthFor(metrics, total));

    grid.bestFit(3);
    EXPECT_GE(grid.columnWidth(3), ui::GridFooter::widthFor(metrics, total));
    // textRoom is the part of the column width left for the text, and it must hold the total's
    // advance.
    EXPECT_GE(ui::GridFooter::textRoom(grid.columnWidth(3)), metrics.horizontalAdvance(total));
    // The group footers' sums are rows: fitted as such.
    const DataSetModel& m = *grid.dataSetModel();
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.rowKind(r) == DataSetModel::RowKind::GroupFooter) {
            const QString sum = m.data(m.index(r, 3)).toString();
            EXPECT_GT(grid.columnWidth(3), grid.fontMetrics().horizontalAdvance(sum)) << sum.toStdString();
        }
}

TEST_P(GridSortGroup, ALanguageFileChangesTheMenusAndTheBox) {
    const std::vector<std::pair<QString, QString>> german = {
        {"cxSGridSortColumnAsc", "Aufsteigend sortieren"},
        {"cxSGridGroupByThisField", "Nach diesem Feld gruppieren"},
        {"cxSGridSumMenuItem", "Summe"},
        {"scxGridGroupByBoxCaption",
         "Ziehen Sie einen Spaltenkopf hierher, um nach dieser Spalte zu gruppieren"},
        {"scxGridCustomizationFormCaption", "Anpassen"},
    };
    // These replace registry texts for the whole process, and TearDown restores them.
    for (const auto& [id, text] : german)
        lang::gridTexts().set(id, text);
    // The grid was made before the texts changed, yet its menus, box and chooser show the new
    // ones.
    EXPECT_EQ(action(grid.headerMenu(1), "cxSGridSortColumnAsc")->text(), "Aufsteigend sortieren");
    EXPECT_EQ(action(grid.headerMenu(1), "cxSGridGroupByThisField")->text(), "Nach diesem Feld gruppieren");
    EXPECT_EQ(action(grid.footerMenu(3), "cxSGridSumMenuItem")->text(), "Summe");
    EXPECT_EQ(grid.groupByBox()->caption(),
              "Ziehen Sie einen Spaltenkopf hierher, um nach dieser Spalte zu gruppieren");
    grid.showFieldChooser();
    EXPECT_EQ(grid.findChild<ui::FieldChooser*>()->windowTitle(), "Anpassen");
}

KELMORA_INSTANTIATE_ENGINES(GridSortGroup);

} // namespace
} // namespace kelmora::test
