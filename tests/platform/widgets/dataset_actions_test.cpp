/*
 * Tests the ten dataset actions that createDatasetActions makes for a form: their names and owner,
 * which of them are enabled for each dataset state and position, and what triggering them does.
 * Each test takes a table from the BoundTest fixture and wraps it in a data source. It makes the
 * actions on a local QWidget form, then opens the table. The enabling helper reads the actions'
 * flags as a string, so one comparison covers all ten.
 */
#include "platform/widgets/dataset_actions.h"

#include "platform/db/field.h"
#include "platform/widgets/db_controls.h"
#include "tests/platform/widgets/bound_fixture.h"

#include <QWidget>

namespace kelmora::test {
namespace {

using db::DataSetState;
using Kind = ui::ScriptedDialogs::Kind;
using Verb = ui::DataSetAction::Verb;

class DatasetActions : public BoundTest {
protected:
    // The actions' enabled flags in toolbar order, as "1"/"0" per verb.
    static QString enabling(const QList<ui::DataSetAction*>& actions) {
        QString bits;
        for (auto* a : actions)
            bits += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        // For example, a dataset on its first record in browse state reads "0011111001": First and
        // Prior are off, the moves forward are on, Insert, Delete and Edit are on, Post and Cancel
        // are off, and Refresh is on.
        return bits;
    }
};

// The names are "DataSet", the verb and the suffix given ("WO"). Their order is the Verb order
// that the other tests rely on when they index the list with int(Verb::...).
TEST_P(DatasetActions, NamesAndOrder) {
    db::Table& t = workOrders();
    QWidget form;
    const auto actions = ui::createDatasetActions(&form, source("WODS", t), "WO");
    QStringList names;
    for (auto* a : actions) {
        names << a->objectName();
        EXPECT_EQ(a->parent(), &form);
        EXPECT_TRUE(a->text().isEmpty()); // captions come from the form
    }
    EXPECT_EQ(names, QStringList({"DataSetFirstWO", "DataSetPriorWO", "DataSetNextWO", "DataSetLastWO",
                                  "DataSetInsertWO", "DataSetDeleteWO", "DataSetEditWO", "DataSetPostWO",
                                  "DataSetCancelWO", "DataSetRefreshWO"}));
}

TEST_P(DatasetActions, EnablingMatrix) {
    static const char* const kDeleteAll = "DELETE FROM dbo.MaintenanceWorkorder";
    static const char* const kKeepOne = "DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo > 1";
    struct Case {
        const char* name;
        bool readOnly;
        const char* before; // a statement run before the dataset opens
        std::function<void(db::DataSet&)> to;
        // First Prior Next Last Insert Delete Edit Post Cancel Refresh
        const char* expected;
    };
    // Inserts work orders 11 to 13 behind the dataset's back, so they only become visible through
    // refresh. Refresh leaves the dataset on its first record, which gives the first-record bits.
    const auto addRows = [this](db::DataSet& t) {
        // Rows another client (or a rule's statement) wrote: seen after
        // Refresh, the dataset on its first record.
        for (int i = 1; i <= 3; ++i)
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)",
                 {10 + i, QStringLiteral("Written %1").arg(i)});
        t.refresh();
    };
    const Case cases[] = {
        {"closed", false, nullptr, [](db::DataSet& t) { t.close(); }, "0000000000"},
        {"at first", false, nullptr, [](db::DataSet& t) { t.first(); }, "0011111001"},
        {"in the middle", false, nullptr, [](db::DataSet& t) { t.moveBy(1); }, "1111111001"},
        {"at last", false, nullptr, [](db::DataSet& t) { t.last(); }, "1100111001"},
        {"past the end by next", false, nullptr,
         [](db::DataSet& t) {
             // Next on the last record stays there, so the bits match the "at last" case.
             t.last();
             t.next();
         },
         "1100111001"},
        {"on the last by next", false, nullptr, [](db::DataSet& t) { t.moveBy(2); }, "1100111001"},
        {"on the first by prior", false, nullptr,
         [](db::DataSet& t) {
             // Prior from the second record lands on the first, so the bits match the "at first"
             // case.
             t.moveBy(1);
             t.prior();
         },
         "0011111001"},
        {"in the middle after refresh", false, nullptr,
         [](db::DataSet& t) {
             t.moveBy(1);
             t.refresh();
         },
         "1111111001"},
        {"editing", false, nullptr, [](db::DataSet& t) { t.edit(); }, "0011110111"},
        {"inserting at first", false, nullptr, [](db::DataSet& t) { t.insert(); }, "0011110111"},
        {"read-only at first", true, nullptr, [](db::DataSet& t) { t.first(); }, "0011000001"},
        {"read-only at last", true, nullptr, [](db::DataSet& t) { t.last(); }, "1100000001"},
        {"one record on opening", false, kKeepOne, [](db::DataSet&) {}, "0000111001"},
        {"one record after first and last", false, kKeepOne,
         [](db::DataSet& t) {
             t.first();
             t.last();
         },
         "0000111001"},
        {"one record, read-only", true, kKeepOne, [](db::DataSet&) {}, "0000000001"},
        {"empty", false, kDeleteAll, [](db::DataSet&) {}, "0000101001"}, // deletes every row: last
        {"inserting into an empty one", false, kDeleteAll, [](db::DataSet& t) { t.insert(); }, "0000100111"},
        {"rows written into an empty one, then refresh", false, kDeleteAll, addRows, "0011111001"},
        {"rows written, then refresh", false, nullptr, addRows, "0011111001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the table is made and opened, so the dataset opens on the reduced rows.
        // kKeepOne leaves only work order 1.
        if (c.before)
            exec(db, c.before);
        db::Table& t = workOrders(c.readOnly);
        QWidget form;
        const auto actions = ui::createDatasetActions(&form, source("WODS", t), "WO");
        t.open();
        c.to(t);
        EXPECT_EQ(enabling(actions), QString::fromLatin1(c.expected));
        // Drops this case's source and dataset and restores the rows a `before` statement deleted,
        // so the next case starts from the fixture's data again.
        sources.clear();
        sets.clear();
        resetRows();
    }
}

TEST_P(DatasetActions, NavigationFollowsThePostsIntoAnEmptyTable) {
    exec(db, "DELETE FROM dbo.MaintenanceWorkorder");
    using db::FieldType;
    db::Table& t =
        table("Orders", "dbo.MaintenanceWorkorder",
              {field("WorkOrderNo", FieldType::Integer), field("WorkOrderTitle", FieldType::Text, 150)},
              "WorkOrderNo");
    QWidget form;
    const auto actions = ui::createDatasetActions(&form, source("OrdersDS", t), "WO");
    t.open();
    const struct {
        int number;
        const char* expected; // after the post
    } posts[] = {{7, "0000111001"}, {9, "1100111001"}, {8, "1111111001"}};
    for (const auto& p : posts) {
        SCOPED_TRACE(p.number);
        t.insert();
        t["WorkOrderNo"].setAsInteger(p.number);
        t["WorkOrderTitle"].setAsString("Posted");
        t.post();
        EXPECT_EQ(enabling(actions), QString::fromLatin1(p.expected));
    }
}

TEST_P(DatasetActions, PostWritesPendingControlTextFirst) {
    db::Table& t = workOrders();
    QWidget form;
    db::DataSource* wods = source("WODS", t);
    const auto actions = ui::createDatasetActions(&form, wods, "WO");
    t.open();
    auto* title = new ui::DBEdit(&form);
    title->bind(wods, "WorkOrderTitle");
    // End then Q appends to "Order 1" and starts the edit. The text stays pending in the box until
    // the Post action writes it.
    typeKey(title, Qt::Key_End);
    typeKey(title, Qt::Key_Q, "Q");
    EXPECT_TRUE(actions[int(Verb::Post)]->isEnabled());
    actions[int(Verb::Post)]->trigger();
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(stored("WorkOrderTitle", 1).toString(), "Order 1Q");

    // Next settles pending text the same way (the move posts it).
    typeKey(title, Qt::Key_End);
    typeKey(title, Qt::Key_R, "R");
    // The move posts the pending "R" to record 1 first, and the box then shows record 2.
    actions[int(Verb::Next)]->trigger();
    EXPECT_EQ(stored("WorkOrderTitle", 1).toString(), "Order 1QR");
    EXPECT_EQ(title->text(), "Order 2");

    // Cancel drops it.
    typeKey(title, Qt::Key_S, "S");
    actions[int(Verb::Cancel)]->trigger();
    EXPECT_EQ(title->text(), "Order 2");
    EXPECT_EQ(stored("WorkOrderTitle", 2).toString(), "Order 2");
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(DatasetActions, RefusalsAndErrorsStayInsideTheAction) {
    db::Table& t = workOrders();
    QWidget form;
    const auto actions = ui::createDatasetActions(&form, source("WODS", t), "WO");
    // The rule shows its own message and aborts silently, so the Delete action keeps all three
    // records and reports no error.
    t.beforeDelete = [](db::DataSet&) {
        ui::dialogs().message(nullptr, "In use.");
        db::silentAbort();
    };
    // Every post is refused. The Post action shows the error text once, parented on the form, and
    // leaves the dataset in Edit with Post still enabled.
    t.beforePost = [](db::DataSet&) { throw db::DatabaseError("Title must be given"); };
    t.open();
    actions[int(Verb::Delete)]->trigger();
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(script.calls(Kind::Message).size(), 1);
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());

    actions[int(Verb::Edit)]->trigger();
    EXPECT_EQ(t.state(), DataSetState::Edit);
    // Once the dataset is editing, Edit is disabled, matching the "editing" row of the matrix.
    EXPECT_FALSE(actions[int(Verb::Edit)]->isEnabled());
    actions[int(Verb::Post)]->trigger();
    ASSERT_EQ(script.calls(Kind::Error).size(), 1);
    EXPECT_EQ(script.calls(Kind::Error)[0].text, "Title must be given");
    EXPECT_EQ(script.calls(Kind::Error)[0].parent, &form);
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_TRUE(actions[int(Verb::Post)]->isEnabled());
}

TEST_P(DatasetActions, NavigationAndInsertDoWhatTheySay) {
    db::Table& t = workOrders();
    QWidget form;
    const auto actions = ui::createDatasetActions(&form, source("WODS", t), "WO");
    t.open();
    // The fixture's work orders are numbered 1 to 3 in dataset order, so Last, Prior and First
    // land on 3, 2 and 1.
    actions[int(Verb::Last)]->trigger();
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 3);
    actions[int(Verb::Prior)]->trigger();
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 2);
    actions[int(Verb::First)]->trigger();
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 1);
    actions[int(Verb::Insert)]->trigger();
    EXPECT_EQ(t.state(), DataSetState::Insert);
    actions[int(Verb::Cancel)]->trigger();
    EXPECT_EQ(t.state(), DataSetState::Browse);
    // The change is made outside the dataset. Only the Refresh action makes record 1 show
    // "Renamed".
    exec(db, "UPDATE dbo.MaintenanceWorkorder SET WorkOrderTitle = 'Renamed' WHERE WorkOrderNo = 1");
    actions[int(Verb::Refresh)]->trigger();
    EXPECT_EQ(t["WorkOrderTitle"].asString(), "Renamed");
}

KELMORA_INSTANTIATE_ENGINES(DatasetActions);

} // namespace
} // namespace kelmora::test
