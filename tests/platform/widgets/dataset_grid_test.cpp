#include "platform/widgets/dataset_grid.h"

#include "platform/db/field.h"
#include "tests/platform/widgets/bound_fixture.h"
#include "tests/platform/widgets/model_check.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>

namespace kelmora::test {
namespace {

using db::DataSetState;
using Kind = ui::ScriptedDialogs::Kind;

class DatasetGrid : public BoundTest {
protected:
    QList<ui::GridColumn> columns() {
        ui::GridColumn no{"WorkOrderNo", "No"};
        ui::GridColumn title{"WorkOrderTitle", "Title", 120};
        ui::GridColumn type{"TypeName", "Type"};
        type.dropDown = true;
        ui::GridColumn code{"TypeCode", "Code"};
        return {no, title, type, code};
    }
    // Work orders 1..n titled "Order n", instead of the fixture's three.
    void seedOrders(int n) {
        exec(db, "DELETE FROM dbo.MaintenanceWorkorder");
        db.transaction();
        for (int i = 1; i <= n; ++i)
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)",
                 {i, QStringLiteral("Order %1").arg(i)});
        db.commit();
    }
    // The parts of work orders 1 (P1 to P5) and 2 (Q1, Q2), a detail of
    // `master`, with the fields given besides.
    db::Table& partsOf(db::Table& master, std::vector<db::FieldDef> more = {}) {
        for (const auto& [wo, part] : std::vector<std::pair<int, QString>>{
                 {1, "P1"}, {1, "P2"}, {1, "P3"}, {1, "P4"}, {1, "P5"}, {2, "Q1"}, {2, "Q2"}})
            exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (?, ?)",
                 {wo, part});
        std::vector<db::FieldDef> fields{field("WorkOrderNo", db::FieldType::Integer),
                                         field("PartCode", db::FieldType::Text, 25)};
        fields.insert(fields.end(), more.begin(), more.end());
        db::Table& parts = table("WOPartsTable", "dbo.MaintenanceWorkorderPart", fields, "WorkOrderNo");
        parts.setMaster(&master, "WorkOrderNo");
        return parts;
    }
    QString cell(const QAbstractItemModel& m, int row, int column) {
        return m.data(m.index(row, column)).toString();
    }
};

TEST_P(DatasetGrid, ShowsRowsTitlesAndFollowsTheDatasetBothWays) {
    db::Table& t = workOrders();
    t.open();
    ui::DBGrid grid;
    grid.setObjectName("DBGrid1");
    grid.setDataSource(source("WODS", t));
    grid.setColumns(columns());
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);

    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnCount(), 4);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Title");
    EXPECT_EQ(grid.columnWidth(1), 120);
    EXPECT_EQ(cell(m, 0, 1), "Order 1");
    EXPECT_EQ(cell(m, 2, 1), "Order 3");
    EXPECT_EQ(cell(m, 1, 2), "Inspection"); // looked-up names on every row
    EXPECT_EQ(cell(m, 0, 2), "Repair");
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable); // read-only field
    EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsEditable); // drop-down of the lookup
    EXPECT_FALSE(grid.isSortingEnabled());
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // The view follows the dataset.
    EXPECT_EQ(grid.currentIndex().row(), 0);
    t.last();
    EXPECT_EQ(m.currentRow(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // The dataset follows the view.
    grid.setCurrentIndex(m.index(1, 1));
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t["WorkOrderTitle"].asString(), "Order 2");
}

TEST_P(DatasetGrid, CellEditsGoThroughTheFieldAndPostWhenTheRowIsLeft) {
    db::Table& t = workOrders();
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns(columns());
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);

    ASSERT_TRUE(m.setData(m.index(1, 1), "Second"));
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(cell(m, 1, 1), "Second");
    EXPECT_EQ(stored("WorkOrderTitle", 2).toString(), "Order 2"); // not yet posted
    grid.setCurrentIndex(m.index(0, 1));
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(stored("WorkOrderTitle", 2).toString(), "Second");
    EXPECT_EQ(cell(m, 1, 1), "Second");

    // Through the view's editor: typing opens it, committing writes.
    grid.setCurrentIndex(m.index(2, 1));
    grid.edit(m.index(2, 1));
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Third");
    grid.setCurrentIndex(m.index(2, 0)); // commits the editor
    EXPECT_EQ(t["WorkOrderTitle"].asString(), "Third");
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(DatasetGrid, LookupDropDownSetsTheCode) {
    db::Table& t = workOrders();
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns(columns());
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);
    ui::DataSetDelegate delegate;

    const QModelIndex name = m.index(0, 2);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&grid, QStyleOptionViewItem(), name));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(t.state(), DataSetState::Edit); // opening the editor starts the edit
    ASSERT_EQ(box->count(), 3);
    delegate.setEditorData(box, name);
    EXPECT_EQ(box->currentText(), "Repair");
    box->setCurrentIndex(box->findText("Overhaul"));
    delegate.setModelData(box, &m, name);
    EXPECT_EQ(t["TypeCode"].asString(), "T3");
    EXPECT_EQ(cell(m, 0, 2), "Overhaul");
    EXPECT_EQ(cell(m, 0, 3), "T3");

    // A name typed into the cell: the code of the first row with it.
    ASSERT_TRUE(m.setData(name, "Inspection"));
    EXPECT_EQ(t["TypeCode"].asString(), "T2");
    t.post();
    EXPECT_EQ(stored("TypeCode", 1).toString(), "T2");
}

TEST_P(DatasetGrid, RefusedEditOpensNoEditor) {
    db::Table& t = workOrders();
    int refusals = 0;
    t.beforeEdit = refuseEdit(&refusals);
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns(columns());
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);
    ui::DataSetDelegate delegate;
    EXPECT_EQ(delegate.createEditor(&grid, QStyleOptionViewItem(), m.index(0, 1)), nullptr);
    EXPECT_FALSE(m.setData(m.index(0, 1), "Changed"));
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(cell(m, 0, 1), "Order 1");
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());

    // A read-only grid never asks.
    grid.setEditingEnabled(false);
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(m.index(0, 1), "Changed"));
    EXPECT_EQ(refusals, 2);
}

TEST_P(DatasetGrid, InsertShowsANewRowAtTheCurrentOne) {
    db::Table& t = workOrders();
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns(columns());
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);
    t.moveBy(1);
    t.insert();
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.currentRow(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(cell(m, 0, 1), "Order 1");
    EXPECT_EQ(cell(m, 1, 1), "");
    EXPECT_EQ(cell(m, 2, 1), "Order 2");
    EXPECT_EQ(cell(m, 3, 1), "Order 3");
    t.cancel();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(cell(m, 1, 1), "Order 2");
    EXPECT_EQ(m.currentRow(), 1);
}

TEST_P(DatasetGrid, ReadsOnlyTheRowsShown) {
    // 500 work orders; the model reads blocks of 20 and keeps two.
    seedOrders(500);
    db::Table& t = workOrders();
    t.open();
    ui::DataSetModel m;
    m.setBlockSize(20);
    m.setBlocksKept(2);
    m.setDataSource(source("WODS", t));
    m.setColumns(columns());
    ASSERT_EQ(m.rowCount(), 500);
    EXPECT_EQ(m.rowsRead(), 0);
    EXPECT_EQ(cell(m, 1, 1), "Order 2");
    EXPECT_EQ(cell(m, 19, 1), "Order 20");
    EXPECT_EQ(m.rowsRead(), 20);
    EXPECT_EQ(cell(m, 499, 1), "Order 500");
    EXPECT_EQ(cell(m, 480, 1), "Order 481");
    EXPECT_EQ(m.rowsRead(), 40);
    EXPECT_EQ(cell(m, 250, 1), "Order 251"); // a third block pushes out the first
    EXPECT_EQ(cell(m, 5, 1), "Order 6");
    EXPECT_EQ(m.rowsRead(), 80);
    // Moving the dataset reads no rows for the grid.
    t.moveTo(300);
    EXPECT_EQ(m.currentRow(), 299);
    EXPECT_EQ(m.rowsRead(), 80);
}

// The same windowed reads under Qt's model tester, which reads every row
// after each change; and a query result that grows as the view asks for
// more rows (fetchMore) until its end is read.
TEST_P(DatasetGrid, WindowedReadsAndAGrowingResultKeepTheModelRules) {
    seedOrders(500);
    db::Table& t = workOrders();
    t.open();
    {
        ui::DataSetModel m;
        ModelCheck check(&m);
        m.setBlockSize(20);
        m.setBlocksKept(2);
        m.setDataSource(source("WODS", t));
        m.setColumns(columns());
        ASSERT_EQ(m.rowCount(), 500);
        EXPECT_EQ(cell(m, 499, 1), "Order 500");
        EXPECT_EQ(cell(m, 5, 1), "Order 6");
        t.moveTo(300);
        EXPECT_EQ(m.currentRow(), 299);
        t.edit();
        t["WorkOrderTitle"].setAsString("Changed");
        t.post();
        EXPECT_EQ(cell(m, 299, 1), "Changed");
        t.insert();
        EXPECT_EQ(m.rowCount(), 501);
        t.cancel();
        EXPECT_EQ(m.rowCount(), 500);
    }

    db::DatasetDef d;
    d.name = QStringLiteral("WOList");
    d.kind = db::DatasetKind::Query;
    d.fields = {field("WorkOrderNo", db::FieldType::Integer),
                field("WorkOrderTitle", db::FieldType::Text, 150)};
    db::Query q(d, conn.get());
    q.setWindowSize(50);
    q.setSql(QStringLiteral(
        "SELECT WorkOrderNo, WorkOrderTitle FROM dbo.MaintenanceWorkorder ORDER BY WorkOrderNo"));
    q.open();
    db::DataSource list(QStringLiteral("WOListDS"), &q);
    ui::DataSetModel m;
    ModelCheck check(&m);
    m.setBlockSize(20);
    m.setDataSource(&list);
    m.setColumns({ui::GridColumn{"WorkOrderNo", "No"}, ui::GridColumn{"WorkOrderTitle", "Title"}});
    EXPECT_LT(m.rowCount(), 500); // the result is not counted first
    ASSERT_TRUE(m.canFetchMore(QModelIndex()));
    while (m.canFetchMore(QModelIndex()))
        m.fetchMore(QModelIndex());
    ASSERT_EQ(m.rowCount(), 500);
    EXPECT_EQ(cell(m, 0, 1), "Order 1");
    EXPECT_EQ(cell(m, 499, 1), "Order 500");
    EXPECT_EQ(cell(m, 250, 0), "251");
}

// Rows are chosen by key: what another client deletes meanwhile never
// makes a click land on another record, and blocks next to the rows held
// are read after them by key, not by position.
TEST_P(DatasetGrid, AClickChoosesTheRecordShownWhateverOthersDelete) {
    seedOrders(300);
    db::Table& t = workOrders();
    t.setPageSize(10);
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns(columns());
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);
    m.setBlockSize(20);
    ASSERT_EQ(cell(m, 119, 0), "120");
    // Another client deletes two rows above the one shown as 120.
    exec(db, "DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo IN (5, 77)");
    grid.setCurrentIndex(m.index(119, 1));
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 120);
    EXPECT_EQ(m.currentRow(), 119);
    // Keys move the current row too: the dataset's next record is the next row.
    t.next();
    EXPECT_EQ(m.currentRow(), 120);
    EXPECT_EQ(grid.currentIndex().row(), 120);

    // The block after the last one held is read from its last key: the
    // rows follow on without a gap, skipping the deleted ones.
    QStringList statements;
    t.connection()->statementObserver = [&](const QString& sql, const QVariantList&) { statements << sql; };
    EXPECT_EQ(cell(m, 140, 0), "141");
    EXPECT_FALSE(statements.join(' ').contains("OFFSET")) << statements.join('\n').toStdString();
    // A record deleted after it was shown is not replaced by a neighbour.
    exec(db, "DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 150");
    grid.setCurrentIndex(m.index(149, 1));
    EXPECT_NE(t["WorkOrderNo"].asInteger(), 151);
    t.connection()->statementObserver = nullptr;
}

TEST_P(DatasetGrid, APostReadsTheRowsAroundTheRecordByKey) {
    seedOrders(400);
    db::Table& t = workOrders();
    t.open();
    ui::DataSetModel m;
    m.setBlockSize(20);
    m.setDataSource(source("WODS", t));
    m.setColumns(columns());
    ASSERT_TRUE(t.findKey({300}));
    EXPECT_EQ(m.currentRow(), 299);
    EXPECT_EQ(cell(m, 305, 1), "Order 306");
    QStringList statements;
    t.connection()->statementObserver = [&](const QString& sql, const QVariantList&) { statements << sql; };
    t.edit();
    t["WorkOrderTitle"].setAsString("Changed");
    t.post();
    EXPECT_EQ(m.rowCount(), 400);
    EXPECT_EQ(m.currentRow(), 299);
    EXPECT_EQ(cell(m, 299, 1), "Changed");
    EXPECT_EQ(cell(m, 290, 1), "Order 291");
    EXPECT_EQ(cell(m, 310, 1), "Order 311");
    const QString sent = statements.join('\n');
    EXPECT_FALSE(sent.contains("OFFSET")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("COUNT(")) << sent.toStdString();
    t.connection()->statementObserver = nullptr;
}

// A detail grid shows its master's rows in place: the grid keeps its
// columns as the user left them, and the rows that go with a shorter list
// never move the detail's record.
TEST_P(DatasetGrid, ADetailGridFollowsItsMasterInPlace) {
    db::Table& master = workOrders();
    db::Table& parts = partsOf(master);
    master.open();
    parts.open();
    ui::DBGrid grid;
    grid.setDataSource(source("PartsDS", parts));
    grid.setColumns({{"PartCode", "Part", 90}});
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);
    grid.setColumnWidth(0, 77); // dragged by the user
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    grid.setCurrentIndex(m.index(4, 0));
    ASSERT_EQ(parts["PartCode"].asString(), "P5");

    struct Step {
        const char* what;
        std::function<void()> move;
        QStringList rows;
    };
    const std::vector<Step> steps = {
        {"fewer rows", [&] { master.next(); }, {"Q1", "Q2"}},
        {"none", [&] { master.next(); }, {}},
        {"more rows", [&] { master.first(); }, {"P1", "P2", "P3", "P4", "P5"}},
        {"fewer again", [&] { master.next(); }, {"Q1", "Q2"}},
    };
    for (const Step& s : steps) {
        s.move();
        QStringList shown;
        for (int r = 0; r < m.rowCount(); ++r)
            shown << cell(m, r, 0);
        EXPECT_EQ(shown, s.rows) << s.what;
        if (s.rows.isEmpty())
            continue;
        EXPECT_EQ(parts["PartCode"].asString(), s.rows.front()) << s.what;
        EXPECT_EQ(m.currentRow(), 0) << s.what;
        EXPECT_EQ(grid.currentIndex().row(), 0) << s.what;
        grid.setCurrentIndex(m.index(int(s.rows.size()) - 1, 0)); // the last row before the next move
        EXPECT_EQ(parts["PartCode"].asString(), s.rows.back()) << s.what;
    }
    EXPECT_EQ(grid.columnWidth(0), 77);
    EXPECT_EQ(resets.count(), 0);
}

// A detail grid's rows and their looked-up names after a master move are
// read once, for the dataset and the grid together. What another client
// changed shows once the rows are read anew; rows past those the dataset
// holds come from the database.
TEST_P(DatasetGrid, ADetailGridShowsTheRowsItsMoveReadWithoutReadingThemAgain) {
    for (const char* code : {"P1", "P2", "P3", "P4", "P5", "Q1", "Q2"})
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES (?, ?)",
             {code, QStringLiteral("Part ") + QLatin1String(code)});
    table("PartLookup", "dbo.MaintenanceSparePart",
          {field("PartCode", db::FieldType::Text, 25), field("PartName", db::FieldType::Text, 100)},
          "PartCode");
    db::Table& master = workOrders();
    db::Table& parts =
        partsOf(master, {lookupField("PartName", "PartLookup", "PartCode", "PartCode", "PartName")});
    master.open();
    parts.open();
    ui::DBGrid grid;
    grid.setDataSource(source("PartsDS", parts));
    grid.setColumns({{"PartCode", "Part", 90}, {"PartName", "Name", 120}});
    ui::DataSetModel& m = *grid.dataSetModel();
    ModelCheck check(&m);
    const auto shown = [&] {
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r)
            rows << cell(m, r, 0) + " " + cell(m, r, 1);
        return rows;
    };
    QStringList sent;
    conn->statementObserver = [&](const QString& text, const QVariantList&) { sent << text; };

    master.next();
    EXPECT_EQ(shown(), QStringList({"Q1 Part Q1", "Q2 Part Q2"}));
    EXPECT_EQ(sent.filter("MaintenanceWorkorderPart").size(), 1) << "the rows read again";
    EXPECT_EQ(sent.filter("MaintenanceSparePart").size(), 1) << "the names read again";

    // Another client renames a part and adds a row: seen when the rows are
    // read anew.
    exec(db, "UPDATE dbo.MaintenanceSparePart SET PartName = 'Renamed' WHERE PartCode = 'Q2'");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (2, 'P1')");
    EXPECT_EQ(shown(), QStringList({"Q1 Part Q1", "Q2 Part Q2"}));
    master.prior();
    master.next();
    EXPECT_EQ(shown(), QStringList({"Q1 Part Q1", "Q2 Renamed", "P1 Part P1"}));

    // The dataset holds two rows at a time: the grid reads the others.
    conn->statementObserver = nullptr;
    parts.setPageSize(2);
    master.first();
    EXPECT_EQ(shown(), QStringList({"P1 Part P1", "P2 Part P2", "P3 Part P3", "P4 Part P4", "P5 Part P5"}));
}

KELMORA_INSTANTIATE_ENGINES(DatasetGrid);

} // namespace
} // namespace kelmora::test
