/*
 * Tests the dataset layer on each engine through the fixture's tables over spare parts, work
 * orders and requests. It covers states and the order of events each operation raises, refusals in
 * before-events and errors in after-events, field conversion, widths and nulls, and lookup fields
 * with the number of statements their names cost. It also covers implicit posts on moves, updates
 * checked against the row as read, rows without a key, and storing handed-over new records in
 * batches. Most tests act through a Table and then check the stored rows through the test's own
 * connection, so what the dataset shows and what the database holds are checked apart.
 */
#include "platform/core/date_format.h"
#include "tests/platform/db/dataset_fixture.h"

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

const QString kParts = QStringLiteral("dbo.MaintenanceSparePart");
const QString kWO = QStringLiteral("dbo.MaintenanceWorkorder");
const QString kWOPart = QStringLiteral("dbo.MaintenanceWorkorderPart");
const QString kRequest = QStringLiteral("dbo.MaintenanceMandatoryRequest");

class DataSetBehaviour : public DataSetTest {
protected:
    // Spare parts P1..Pn with the given quantities.
    void seedParts(int n) {
        // Each part's quantity equals its number, and P1..Pn are inserted in order.
        for (int i = 1; i <= n; ++i)
            exec(
                db,
                "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, CurrentQuantity) VALUES (?, ?, ?)",
                {QStringLiteral("P%1").arg(i), QStringLiteral("Part %1").arg(i), double(i)});
    }
    db::Table& parts() {
        return table("SparePartTable", kParts,
                     {field("PartCode", FieldType::Text, 25), field("PartName", FieldType::Text, 100),
                      field("CurrentQuantity", FieldType::Float), field("Price", FieldType::Currency)},
                     "PartCode");
    }
    // Requests with their equipment's name looked up in the equipment.
    db::Table& requestsWithEquipmentNames() {
        // The lookup dataset is declared first, so the resolver finds EquipmentLookupTable by name
        // when MandatoryTable opens.
        table("EquipmentLookupTable", "dbo.Equipment",
              {field("EquipmentCode", FieldType::Text, 15), field("Description", FieldType::Text, 150)});
        return table("MandatoryTable", kRequest,
                     {field("RequestID", FieldType::Integer), field("EquipmentCode", FieldType::Text, 15),
                      lookupField("EquipmentName", "EquipmentLookupTable", "EquipmentCode", "EquipmentCode",
                                  "Description")},
                     "RequestID");
    }
    // Records every event of the dataset into `log`.
    void trace(db::DataSet& d) {
        // Each handler logs a fixed name. The name points to a string literal, so capturing the
        // pointer stays valid.
        auto add = [this](const char* name) {
            return [this, name](db::DataSet&) { log << QString::fromLatin1(name); };
        };
        d.beforeOpen = add("beforeOpen");
        d.afterOpen = add("afterOpen");
        d.beforeClose = add("beforeClose");
        d.afterClose = add("afterClose");
        d.beforeInsert = add("beforeInsert");
        d.afterInsert = add("afterInsert");
        d.beforeEdit = add("beforeEdit");
        d.afterEdit = add("afterEdit");
        d.beforePost = add("beforePost");
        d.afterPost = add("afterPost");
        d.beforeCancel = add("beforeCancel");
        d.afterCancel = add("afterCancel");
        d.beforeDelete = add("beforeDelete");
        d.afterDelete = add("afterDelete");
        d.beforeScroll = add("beforeScroll");
        d.afterScroll = add("afterScroll");
        d.onNewRecord = add("onNewRecord");
    }
    QStringList log;
};

TEST_P(DataSetBehaviour, StatesAndEventOrder) {
    seedParts(3);
    db::Table& t = parts();
    trace(t);
    struct Step {
        const char* what;
        std::function<void()> run;
        DataSetState state;
        const char* events;
    };
    // The steps run in order on one table, each from the state the last one left. Opening again,
    // post and cancel in browse, and edit while editing raise no events. Append and post add P9
    // and leave it current, so the next step edits P9 and first() posts it. Delete then removes
    // P1.
    const std::vector<Step> steps = {
        {"open", [&] { t.open(); }, DataSetState::Browse, "beforeOpen afterOpen afterScroll"},
        {"open again", [&] { t.open(); }, DataSetState::Browse, ""},
        {"post in browse", [&] { t.post(); }, DataSetState::Browse, ""},
        {"cancel in browse", [&] { t.cancel(); }, DataSetState::Browse, ""},
        {"next", [&] { t.next(); }, DataSetState::Browse, "beforeScroll afterScroll"},
        {"edit", [&] { t.edit(); }, DataSetState::Edit, "beforeEdit afterEdit"},
        {"edit while editing", [&] { t.edit(); }, DataSetState::Edit, ""},
        {"cancel edit", [&] { t.cancel(); }, DataSetState::Browse, "beforeCancel afterCancel"},
        {"insert", [&] { t.insert(); }, DataSetState::Insert,
         "beforeInsert beforeScroll onNewRecord afterInsert afterScroll"},
        {"cancel insert", [&] { t.cancel(); }, DataSetState::Browse, "beforeCancel afterCancel afterScroll"},
        {"append and post",
         [&] {
             t.append();
             t["PartCode"].setAsString("P9");
             t.post();
         },
         DataSetState::Browse,
         "beforeInsert beforeScroll onNewRecord afterInsert afterScroll beforePost afterPost"},
        {"edit, change, move: posted",
         [&] {
             t.edit();
             t["PartName"].setAsString("changed");
             t.first();
         },
         DataSetState::Browse, "beforeEdit afterEdit beforePost afterPost beforeScroll afterScroll"},
        {"delete", [&] { t.deleteRecord(); }, DataSetState::Browse,
         "beforeDelete beforeScroll afterDelete afterScroll"},
        {"close", [&] { t.close(); }, DataSetState::Inactive, "beforeClose afterClose"},
    };
    for (const Step& s : steps) {
        // The log is cleared before each step, so only that step's events are compared.
        log.clear();
        s.run();
        EXPECT_EQ(t.state(), s.state) << s.what;
        EXPECT_EQ(log.join(' ').toStdString(), std::string(s.events)) << s.what;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 3); // P1 deleted, P9 added
    EXPECT_EQ(
        execScalar(db, "SELECT PartName FROM dbo.MaintenanceSparePart WHERE PartCode = 'P9'").toString(),
        "changed");
}

TEST_P(DataSetBehaviour, BeforeEventRefusalLeavesEverythingAsItWas) {
    seedParts(2);
    db::Table& t = parts();
    t.open();
    struct Case {
        const char* name;
        db::DataSet::Event db::DataSet::*event;
        std::function<void()> prepare;
        std::function<void()> run;
        DataSetState state;
    };
    // Each case installs a refusing before-event and checks that the state and the current record
    // are unchanged. The refused post stays in Edit with its change not stored, the refused cancel
    // stays in Edit, and the refused scroll stays on P1.
    const std::vector<Case> cases = {
        {"insert", &db::DataSet::beforeInsert, [] {}, [&] { t.insert(); }, DataSetState::Browse},
        {"edit", &db::DataSet::beforeEdit, [] {}, [&] { t.edit(); }, DataSetState::Browse},
        {"post", &db::DataSet::beforePost,
         [&] {
             t.edit();
             t["PartName"].setAsString("x");
         },
         [&] { t.post(); }, DataSetState::Edit},
        {"cancel", &db::DataSet::beforeCancel, [&] { t.edit(); }, [&] { t.cancel(); }, DataSetState::Edit},
        {"delete", &db::DataSet::beforeDelete, [] {}, [&] { t.deleteRecord(); }, DataSetState::Browse},
        {"scroll", &db::DataSet::beforeScroll, [] {}, [&] { t.next(); }, DataSetState::Browse},
    };
    for (const Case& c : cases) {
        t.first();
        c.prepare();
        // The pointer to member picks which event the case replaces.
        t.*(c.event) = [](db::DataSet&) { db::silentAbort(); };
        EXPECT_THROW(c.run(), db::SilentAbort) << c.name;
        EXPECT_EQ(t.state(), c.state) << c.name;
        EXPECT_EQ(t["PartCode"].asString(), "P1") << c.name;
        // The handler is removed and cancel ends any edit the case started, so the next case
        // begins in browse on P1.
        t.*(c.event) = nullptr;
        t.cancel();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 2);
    // The refused post stored nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartName = 'x'"), 0);
}

TEST_P(DataSetBehaviour, AfterEventErrorReachesCallerWithOperationDone) {
    seedParts(1);
    db::Table& t = parts();
    t.open();
    // afterPost throws only after the row is stored. The caller gets the error, yet the dataset is
    // in browse and the database holds the new name.
    t.afterPost = [](db::DataSet&) { throw db::DatabaseError("after post failed"); };
    t.edit();
    t["PartName"].setAsString("stored");
    EXPECT_THROW(t.post(), db::DatabaseError);
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(execScalar(db, "SELECT PartName FROM dbo.MaintenanceSparePart").toString(), "stored");

    t.afterInsert = [](db::DataSet&) { db::silentAbort(); };
    // A silent abort in afterInsert likewise leaves the insert under way.
    EXPECT_THROW(t.insert(), db::SilentAbort);
    EXPECT_EQ(t.state(), DataSetState::Insert);
}

TEST_P(DataSetBehaviour, HandlersMayPostAndEditAgainInsideAfterInsert) {
    db::Table& t = table("MandatoryTable", kRequest,
                         {field("RequestID", FieldType::Integer), field("Status", FieldType::Text, 20),
                          field("RequestDate", FieldType::DateTime)},
                         "RequestID");
    t.open();
    const QDateTime when = dates::naive(QDate(2026, 12, 14), QTime(9, 30));
    // The handler runs inside insert(): it fills the new row, posts it and starts an edit. So
    // insert() returns in Edit on a row already stored.
    t.afterInsert = [&](db::DataSet& d) {
        d["Status"].setAsString("Pending");
        d["RequestDate"].setAsDateTime(when);
        d.post();
        d.edit();
    };
    t.insert();
    EXPECT_EQ(t.state(), DataSetState::Edit);
    const int id = t["RequestID"].asInteger();
    EXPECT_GT(id, 0) << "the identity is read back after the post";
    EXPECT_EQ(execScalar(db, "SELECT Status FROM dbo.MaintenanceMandatoryRequest WHERE RequestID = ?", {id})
                  .toString(),
              "Pending");
    t.cancel(); // cancelling the edit keeps the stored request
    EXPECT_EQ(t.cancelledState(), DataSetState::Edit);
    // Cancelling the edit keeps the values as the post stored them.
    EXPECT_EQ(t["RequestDate"].asDateTime(), when);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequest"), 1);
}

TEST_P(DataSetBehaviour, CancelTellsEditFromInsert) {
    seedParts(1);
    db::Table& t = parts();
    t.open();
    std::vector<DataSetState> seen;
    t.afterCancel = [&](db::DataSet& d) { seen.push_back(d.cancelledState()); };
    t.edit();
    t.cancel();
    t.insert();
    t.cancel();
    EXPECT_EQ(seen, (std::vector<DataSetState>{DataSetState::Edit, DataSetState::Insert}));
}

// An empty table is both at bof and at eof. Edit there starts an insert, and posting the blank row
// fails on PartCode.
TEST_P(DataSetBehaviour, EditOnEmptyTableInserts) {
    db::Table& t = parts();
    t.open();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.bof());
    EXPECT_TRUE(t.eof());
    t.edit();
    EXPECT_EQ(t.state(), DataSetState::Insert);
    EXPECT_THROW(t.post(), db::DatabaseError) << "PartCode is required by the table";
}

TEST_P(DataSetBehaviour, FieldValuesWidthsAndNulls) {
    db::Table& t =
        table("WOTable", kWO,
              {field("WorkOrderNo", FieldType::Integer), field("WorkOrderTitle", FieldType::Text, 150),
               field("Automatic", FieldType::Boolean), field("TotalCost", FieldType::Currency),
               field("ScheduledDate", FieldType::DateTime), field("ResourceID", FieldType::SmallInt),
               field("Instructions", FieldType::Memo)});
    t.open();
    t.insert();
    t["WorkOrderNo"].setAsInteger(7);
    t.post();
    // Empty fields read as zero values.
    EXPECT_EQ(t["TotalCost"].asFloat(), 0.0);
    EXPECT_EQ(t["ResourceID"].asInteger(), 0);
    // A null date reads as 30 December 1899, while isNull still tells it apart from a stored date.
    EXPECT_EQ(t["ScheduledDate"].asDateTime(), dates::naive(QDate(1899, 12, 30)));
    EXPECT_FALSE(t["Automatic"].asBoolean());
    EXPECT_EQ(t["Instructions"].asString(), "");
    EXPECT_TRUE(t["ScheduledDate"].isNull());

    struct Case {
        const char* field;
        QVariant in;
        QVariant stored;
    };
    const QString longTitle = QString(151, QLatin1Char('x'));
    // Widths count characters, as PostgreSQL's column does: an emoji is
    // one character of two UTF-16 units, and a cut never splits one.
    const QString emoji = QStringLiteral("\U0001F527"); // wrench
    QString emojis;
    for (int i = 0; i < 151; ++i)
        emojis += emoji;
    // The width is 150 characters. 149 x plus one emoji is 150 characters in 151 UTF-16 units and
    // is kept whole; one more character is cut off. 148 x plus two emojis is exactly 150
    // characters and is kept. 151 emojis are cut to 150, which is left(300) in UTF-16 units.
    const QString endsInEmoji = QString(149, QLatin1Char('x')) + emoji;
    // Beyond widths: text "-2.71828" converts and rounds to -2.7183, an empty string stores null,
    // " 3 " is trimmed to 3, and a 5000-character memo keeps its full length.
    const std::vector<Case> cases = {
        {"WorkOrderTitle", longTitle, longTitle.left(150)},
        {"WorkOrderTitle", endsInEmoji, endsInEmoji},
        {"WorkOrderTitle", endsInEmoji + QLatin1Char('y'), endsInEmoji},
        {"WorkOrderTitle", QString(149, QLatin1Char('x')) + emoji + emoji, endsInEmoji},
        {"WorkOrderTitle", QString(148, QLatin1Char('x')) + emoji + emoji,
         QString(148, QLatin1Char('x')) + emoji + emoji},
        {"WorkOrderTitle", emojis, emojis.left(300)},
        // Currency keeps four decimals on both engines.
        {"TotalCost", 1.0 / 3.0, 0.3333},
        {"TotalCost", QStringLiteral("-2.71828"), -2.7183},
        {"WorkOrderTitle", QString(), QVariant()},
        {"Instructions", QString(5000, QLatin1Char('m')), QString(5000, QLatin1Char('m'))},
        {"TotalCost", QStringLiteral("12.5"), 12.5},
        {"ResourceID", QStringLiteral(" 3 "), 3},
        {"Automatic", true, true},
        {"ScheduledDate", QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58)),
         dates::naive(QDate(2026, 2, 28), QTime(23, 59, 58))},
    };
    // Each value goes through edit, post and refresh, so it is compared with the row as read back,
    // not with the edit buffer.
    for (const Case& c : cases) {
        t.edit();
        t[c.field].setValue(c.in);
        t.post();
        t.refresh();
        EXPECT_EQ(t[c.field].value(), c.stored) << c.field;
    }
    t.edit();
    // 70000 is outside the small integer range of -32768 to 32767.
    EXPECT_THROW(t["ResourceID"].setAsString("abc"), db::DatabaseError);
    EXPECT_THROW(t["ResourceID"].setAsInteger(70000), db::DatabaseError) << "small integer range";
    t.cancel();
    EXPECT_THROW(t["WorkOrderTitle"].setAsString("browse"), db::DatabaseError) << "not editing";

    // A field's name in any case names the same field.
    for (const QString name : {"TotalCost", "totalcost", "TOTALCOST", "totalCost"})
        EXPECT_EQ(t.findField(name), &t["TotalCost"]) << name.toStdString();
    // A near miss finds no field and gives nullptr rather than throwing.
    EXPECT_EQ(t.findField("TotalCosts"), nullptr);
}

TEST_P(DataSetBehaviour, LookupFieldsMissHitAndFollowChanges) {
    exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E1', 'Press')");
    // A second dataset over dbo.Equipment, apart from the lookup's own, shows that a post there
    // updates lookups in other datasets.
    db::Table& equipment =
        table("EquipmentTable", "dbo.Equipment",
              {field("EquipmentCode", FieldType::Text, 15), field("Description", FieldType::Text, 150)});
    db::Table& requests = requestsWithEquipmentNames();
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (EquipmentCode) VALUES ('E1')");
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (EquipmentCode) VALUES ('E2')");
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (EquipmentCode) VALUES (NULL)");
    requests.open();
    EXPECT_TRUE(sets["EquipmentLookupTable"]->isActive()) << "opening a dataset opens its lookup datasets";
    EXPECT_EQ(requests["EquipmentName"].asString(), "Press");
    requests.next();
    EXPECT_EQ(requests["EquipmentName"].asString(), "") << "no equipment E2 yet";
    EXPECT_TRUE(requests["EquipmentName"].readOnly());
    requests.edit();
    // The lookup field stays read-only even while its row is being edited.
    EXPECT_THROW(requests["EquipmentName"].setAsString("x"), db::DatabaseError);
    requests.cancel();

    equipment.open();
    equipment.append();
    equipment["EquipmentCode"].setAsString("E2");
    equipment["Description"].setAsString("Lathe");
    equipment.post();
    EXPECT_EQ(requests["EquipmentName"].asString(), "Lathe")
        << "a post on the table refreshes lookups at once";
    requests.next();
    EXPECT_EQ(requests["EquipmentName"].asString(), "") << "empty key";

    // rows(1, 3, ...) gives three rows counted from the first. Index 1 is the E2 request, which
    // now resolves to Lathe.
    const auto rows = requests.rows(1, 3, {"EquipmentCode", "EquipmentName"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1].toString(), "Lathe");

    equipment.first();
    // The first equipment is E1, the press. Deleting it empties the first request's name.
    equipment.deleteRecord();
    requests.first();
    EXPECT_EQ(requests["EquipmentName"].asString(), "");
}

// A looked-up name is read with those of the next few rows: a walk through
// the rows needs a statement for every few of them, a jump one for the row
// found and its neighbours; every row shows its own name.
TEST_P(DataSetBehaviour, LookedUpNamesAreReadAFewRowsAtATime) {
    constexpr int kRows = 60;
    for (int i = 0; i < kRows; ++i) {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES (?, ?)",
             {QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Machine %1").arg(i)});
        // Every third request repeats the equipment of the one before.
        const int equipment = i % 3 == 2 ? i - 1 : i;
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (EquipmentCode) VALUES (?)",
             {QStringLiteral("E%1").arg(equipment, 2, 10, QLatin1Char('0'))});
    }
    db::Table& requests = requestsWithEquipmentNames();
    requests.open();
    QStringList lookups;
    conn->statementObserver = [&](const QString& text, const QVariantList&) {
        if (text.contains(QStringLiteral("FROM dbo.Equipment")))
            lookups << text;
    };
    // Removes the observer when the test leaves, even on a failed ASSERT's early return, since the
    // observer captures locals of this test.
    struct Unobserved {
        db::Connection& connection;
        ~Unobserved() { connection.statementObserver = nullptr; }
    } unobserved{*conn};
    const auto expected = [&] {
        // Request IDs run from 1 to 60 in insertion order, so ID - 1 is i, and the machine follows
        // the same rule as the seeding.
        const int i = requests["RequestID"].asInteger() - 1;
        return QStringLiteral("Machine %1").arg(i % 3 == 2 ? i - 1 : i);
    };
    int rows = 0;
    for (requests.first(); !requests.eof(); requests.next(), ++rows)
        ASSERT_EQ(requests["EquipmentName"].asString(), expected()) << rows;
    EXPECT_EQ(rows, kRows);
    // 40 names, at most eight to a statement.
    EXPECT_GE(lookups.size(), 5);
    EXPECT_LE(lookups.size(), 10) << lookups.join(QLatin1Char('\n')).toStdString();

    // Each jump must cost exactly one lookup statement, and that statement also brings the next
    // row's name.
    for (const int target : {45, 12, 30}) {
        lookups.clear();
        ASSERT_TRUE(requests.locate("RequestID", {target}));
        EXPECT_EQ(requests["EquipmentName"].asString(), expected());
        ASSERT_EQ(lookups.size(), 1) << target;
        EXPECT_LE(lookups[0].count(QLatin1Char('?')), 8) << "no more than a few keys";
        requests.next();
        EXPECT_EQ(requests["EquipmentName"].asString(), expected());
        EXPECT_EQ(lookups.size(), 1) << "the neighbour's name came with it";
    }
}

TEST_P(DataSetBehaviour, FindKeyEndsTheEditUnderWay) {
    seedParts(5);
    db::Table& t = parts();
    t.open();
    struct Case {
        bool change;
        const char* key;
        bool found;
        const char* storedName; // of P1 afterwards
        const char* current;
    };
    // First case: the change is posted as findKey moves to P3. Second: nothing changed, so P1
    // keeps "edited" and the dataset moves to P4. Third: the key is missing, yet the edit is still
    // posted as "again" and the dataset stays on P1 in browse.
    const std::vector<Case> cases = {
        {true, "P3", true, "edited", "P3"},
        {false, "P4", true, "edited", "P4"},
        {true, "P404", false, "again", "P1"},
    };
    for (const Case& c : cases) {
        t.first();
        t.edit();
        if (c.change)
            t["PartName"].setAsString(c.found ? "edited" : "again");
        EXPECT_EQ(t.findKey({QString::fromLatin1(c.key)}), c.found) << c.key;
        EXPECT_EQ(t.state(), DataSetState::Browse) << c.key;
        EXPECT_EQ(t["PartCode"].asString(), c.current) << c.key;
        EXPECT_EQ(
            execScalar(db, "SELECT PartName FROM dbo.MaintenanceSparePart WHERE PartCode = 'P1'").toString(),
            c.storedName)
            << c.key;
    }
    // locate searches a field that is not the key and moves to the matching row.
    EXPECT_TRUE(t.locate("PartName", {"Part 5"}));
    EXPECT_EQ(t["PartCode"].asString(), "P5");
    EXPECT_FALSE(t.locate("PartName", {"nothing"}));
}

TEST_P(DataSetBehaviour, UpdateWritesOnlyChangedColumnsOfOneRow) {
    seedParts(2);
    db::Table& t = parts();
    t.open();
    // The update touches only P1, and P2 keeps its seeded name.
    t.edit();
    t["PartName"].setAsString("mine");
    t.post();
    EXPECT_EQ(
        execScalar(db, "SELECT PartName FROM dbo.MaintenanceSparePart WHERE PartCode = 'P1'").toString(),
        "mine");
    EXPECT_EQ(
        execScalar(db, "SELECT PartName FROM dbo.MaintenanceSparePart WHERE PartCode = 'P2'").toString(),
        "Part 2");

    // Someone else changes another column of the same row meanwhile: the
    // row is no longer as read, and nothing is written over it.
    t.edit();
    t["PartName"].setAsString("again");
    exec(db, "UPDATE dbo.MaintenanceSparePart SET CurrentQuantity = 99 WHERE PartCode = 'P1'");
    EXPECT_THROW(t.post(), db::DatabaseError);
    EXPECT_EQ(
        execScalar(db, "SELECT PartName FROM dbo.MaintenanceSparePart WHERE PartCode = 'P1'").toString(),
        "mine");
    t.cancel();
    t.refresh();
    EXPECT_EQ(t["CurrentQuantity"].asFloat(), 99.0) << "the stored row is read back";

    // A row deleted by someone else: the post says so instead of
    // pretending it stored anything.
    t.edit();
    t["PartName"].setAsString("gone");
    exec(db, "DELETE FROM dbo.MaintenanceSparePart WHERE PartCode = 'P1'");
    EXPECT_THROW(t.post(), db::DatabaseError);
    // A failed post leaves the dataset in Edit with its change, so cancel is needed to leave it.
    EXPECT_EQ(t.state(), DataSetState::Edit);
    t.cancel();
}

TEST_P(DataSetBehaviour, RowsWithoutKeyAreTouchedOneAtATime) {
    // Two identical rows: only the hidden key tells them apart.
    for (int i = 0; i < 2; ++i)
        exec(db,
             "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity) VALUES (1, 'A', 2)");
    db::Table& t = table("WOPartsTable", kWOPart,
                         {field("WorkOrderNo", FieldType::Integer), field("PartCode", FieldType::Text, 25),
                          field("Quantity", FieldType::Float)},
                         "WorkOrderNo");
    t.open();
    // Both rows show, and the hidden key lets the edit and the delete each reach just one of them.
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.findField("RowKey"), nullptr) << "the surrogate key is hidden";
    t.edit();
    t["Quantity"].setAsFloat(5);
    t.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE Quantity = 5"), 1);
    t.deleteRecord();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 1);
    EXPECT_EQ(t.recordCount(), 1);
    // The remaining row is the untouched one: the edited row, with quantity 5, was current and was
    // deleted.
    EXPECT_EQ(t["Quantity"].asFloat(), 2.0);
}

// The import's way of storing many new rows: each record checked and
// handed over as a post would store it, then stored several rows to a
// statement, in order, nulls and the server's numbering as a post gives.
TEST_P(DataSetBehaviour, NewRecordsHandedOverAndStoredSeveralToAStatement) {
    // This stored request is the record the dataset shows each time a new record is handed over.
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle) VALUES ('before')");
    db::Table& t = table("MandatoryTable", kRequest,
                         {field("RequestID", FieldType::Integer), field("RequestTitle", FieldType::Text, 150),
                          field("Status", FieldType::Text, 20), field("RequestDate", FieldType::DateTime)},
                         "RequestID");
    t.open();
    const QDateTime when = dates::naive(QDate(2026, 12, 14), QTime(9, 30));
    const int rows = 123;
    std::vector<QVariantList> taken;
    for (int i = 1; i <= rows; ++i) {
        t.insert();
        t["RequestTitle"].setAsString(QStringLiteral("request %1").arg(i));
        // Status is set on every third row and the date on every seventh. The others stay null,
        // which is checked after storing.
        if (i % 3 == 0)
            t["Status"].setAsString("Pending");
        if (i % 7 == 0)
            t["RequestDate"].setAsDateTime(when);
        QVariantList row;
        // takeNewRecord gives the values a post would store and ends the insert without storing
        // it.
        ASSERT_TRUE(t.takeNewRecord(row));
        EXPECT_EQ(t.state(), DataSetState::Browse);
        EXPECT_EQ(t["RequestTitle"].asString(), "before") << "back on the record shown before";
        taken.push_back(row);
    }
    // The server numbers a row without a number; one brings its own.
    taken[50][0] = 900000;

    QStringList statements;
    conn->statementObserver = [&](const QString& text, const QVariantList&) { statements << text; };
    {
        // The batch runs in one transaction on the dataset's connection and is committed at the
        // end of the block.
        db::Transaction block(*conn);
        t.insertRows(taken);
        block.commit();
    }
    conn->statementObserver = nullptr;
    // 50 rows numbered by the server (5 x 10), the one with its own number,
    // 72 more (7 x 10 + 2 x 1).
    EXPECT_EQ(statements.filter(QStringLiteral("INSERT")).size(), 5 + 1 + 7 + 2)
        << statements.join(QLatin1Char('\n')).left(2000).toStdString();

    QSqlQuery q(db);
    ASSERT_TRUE(
        q.exec("SELECT RequestID, RequestTitle, Status, RequestDate FROM dbo.MaintenanceMandatoryRequest "
               "WHERE RequestTitle <> 'before' ORDER BY RequestID"));
    std::map<int, int> numbers; // row -> its number
    while (q.next()) {
        const QString title = q.value(1).toString();
        // "request 51" gives 51 as the row number.
        const int i = title.section(QLatin1Char(' '), 1).toInt();
        numbers[i] = q.value(0).toInt();
        EXPECT_EQ(q.value(2).isNull(), i % 3 != 0) << title.toStdString();
        EXPECT_EQ(q.value(3).isNull(), i % 7 != 0) << title.toStdString();
    }
    ASSERT_EQ(numbers.size(), size_t(rows));
    // taken[50] held row 51, so that row keeps its own number, 900000.
    EXPECT_EQ(numbers[51], 900000);
    int previous = 0;
    for (const auto& [i, number] : numbers) {
        // Row 51 brought its own number and is left out of the order check.
        if (i == 51)
            continue;
        EXPECT_GT(number, previous) << "row " << i << ": numbered in the rows' order";
        previous = number;
    }

    // A record whose post means more than its row is not handed over; a
    // row the database refuses fails the call.
    t.afterPost = [](db::DataSet&) {};
    t.insert();
    QVariantList row;
    EXPECT_FALSE(t.takeNewRecord(row));
    // The insert stays under way until cancel ends it.
    EXPECT_EQ(t.state(), DataSetState::Insert);
    t.cancel();
    // P1 now exists in the table, so the handed-over row repeats its key and the database refuses
    // it.
    seedParts(1);
    db::Table& p = parts();
    p.open();
    p.insert();
    p["PartCode"].setAsString("P1");
    ASSERT_TRUE(p.takeNewRecord(row));
    db::Transaction block(*conn);
    EXPECT_THROW(p.insertRows({row}), db::DatabaseError);
    // Rolls back the transaction of the failed batch.
    block.rollback();
}

TEST_P(DataSetBehaviour, DeleteEdgeCases) {
    db::Table& t = parts();
    t.open();
    EXPECT_THROW(t.deleteRecord(), db::DatabaseError) << "empty dataset";
    t.insert();
    t.deleteRecord(); // deleting a new row cancels it
    EXPECT_EQ(t.state(), DataSetState::Browse);
    // cancelledState shows that the delete ended an insert.
    EXPECT_EQ(t.cancelledState(), DataSetState::Insert);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 0);
}

TEST_P(DataSetBehaviour, DataSourceSignals) {
    seedParts(2);
    db::Table& t = parts();
    db::DataSource source("SparePartDS", &t);
    int states = 0;
    int scrolled = 0;
    QStringList changedFields;
    QObject::connect(&source, &db::DataSource::stateChanged, [&] { ++states; });
    QObject::connect(&source, &db::DataSource::scrolled, [&] { ++scrolled; });
    QObject::connect(&source, &db::DataSource::fieldChanged, [&](const QString& f) { changedFields << f; });
    t.open();
    t.next();
    t.edit();
    t["PartName"].setAsString("n");
    t.post();
    EXPECT_EQ(states, 3); // browse, edit, browse
    EXPECT_GE(scrolled, 1);
    // Only the field that was set fires fieldChanged, and only once.
    EXPECT_EQ(changedFields, QStringList{"PartName"});
}

KELMORA_INSTANTIATE_ENGINES(DataSetBehaviour);

} // namespace
} // namespace kelmora::test
