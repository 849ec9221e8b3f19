#include "tests/platform/db/dataset_fixture.h"

#include "data/database_alias.h"
#include "platform/db/data_source.h"
#include "platform/lang/interface_texts.h"

#include <QSqlQuery>
#include <QUuid>

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

// Two clients on one database: this test's connection and a second one
// that changes rows under it.
class TwoClients : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        other = std::make_unique<db::Connection>(QStringLiteral("Other-") + QUuid::createUuid().toString(),
                                                 data::kMainAlias);
        other->setParam(QStringLiteral("USER NAME"), database->user());
        other->setParam(QStringLiteral("Password"), database->password());
        other->open();
    }
    void TearDown() override {
        otherSets.clear();
        other.reset();
        DataSetTest::TearDown();
    }
    // A table of the same declaration on the other client.
    db::Table& otherTable(const db::Table& like) {
        auto t = std::make_unique<db::Table>(like.def(), other.get());
        db::Table& ref = *t;
        otherSets.push_back(std::move(t));
        return ref;
    }
    db::Table& parts() {
        return table("SparePartTable", "dbo.MaintenanceSparePart",
                     {field("PartCode", FieldType::Text, 25), field("CurrentQuantity", FieldType::Float),
                      field("PartName", FieldType::Text, 100), field("Price", FieldType::Currency)},
                     "PartCode");
    }
    void addPart(const QString& code, double quantity) {
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, CurrentQuantity) VALUES (?, ?)",
             {code, quantity});
    }
    double quantity(const QString& code) {
        return execScalar(db, "SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = ?",
                          {code})
            .toDouble();
    }

    std::unique_ptr<db::Connection> other;
    std::vector<std::unique_ptr<db::DataSet>> otherSets;
};

TEST_P(TwoClients, ABookmarkNamesItsRecordWhateverTheOtherClientDeletes) {
    for (int i = 0; i < 200; ++i)
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (?)", {i + 1});
    db::Table& wo = table("WOTable", "dbo.MaintenanceWorkorder", {field("WorkOrderNo", FieldType::Integer)});
    wo.setPageSize(10);
    wo.open();
    // Rows as a grid holds them: read by position once, then chosen by key.
    const db::DataSet::RowBlock block = wo.rowsAt(111, 20, {"WorkOrderNo"});
    ASSERT_EQ(block.size(), 20);
    const QVariantList shown120 = block.bookmarks[9];
    ASSERT_EQ(block.values[9].front().toInt(), 120);
    // Another client deletes rows above it, and the very row after it.
    exec(db, "DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo IN (3, 50, 119)");
    ASSERT_TRUE(wo.gotoBookmark(shown120));
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 120);
    // Within the window too.
    ASSERT_TRUE(wo.gotoBookmark(block.bookmarks[12]));
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 123);
    // A record deleted meanwhile is not replaced by its neighbour.
    exec(db, "DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 125");
    wo.first();
    EXPECT_FALSE(wo.gotoBookmark(block.bookmarks[14]));
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 1) << "the position is kept";

    // Rows next to a bookmark follow the order by key, skipping deleted ones.
    const db::DataSet::RowBlock after = wo.rowsAfter(shown120, 3, {"WorkOrderNo"});
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.values[0].front().toInt(), 121);
    EXPECT_EQ(after.values[2].front().toInt(), 123);
    const db::DataSet::RowBlock before = wo.rowsBefore(shown120, 3, {"WorkOrderNo"});
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(before.values[0].front().toInt(), 116);
    EXPECT_EQ(before.values[2].front().toInt(), 118);
    const db::DataSet::RowBlock from = wo.rowsFrom(shown120, 2, {"WorkOrderNo"});
    ASSERT_EQ(from.size(), 2);
    EXPECT_EQ(from.values[0].front().toInt(), 120);
}

TEST_P(TwoClients, AnUpdateOrDeleteOfARowChangedMeanwhileChangesNothing) {
    addPart("A", 5);
    addPart("B", 5);
    db::Table& mine = parts();
    mine.open();
    db::Table& theirs = otherTable(mine);
    theirs.open();

    // They store 8; I still show 5 and store 6.
    ASSERT_TRUE(mine.findKey({"A"}));
    ASSERT_TRUE(theirs.findKey({"A"}));
    theirs.edit();
    theirs["CurrentQuantity"].setAsFloat(8);
    theirs.post();
    ASSERT_EQ(quantity("A"), 8.0);
    mine.edit();
    EXPECT_EQ(mine["CurrentQuantity"].asFloat(), 5.0);
    mine["CurrentQuantity"].setAsFloat(6);
    try {
        mine.post();
        FAIL() << "a stale row was written";
    } catch (const db::DatabaseError& e) {
        // Said in the user's words, with what to do; the dataset's name
        // means nothing to a user.
        EXPECT_EQ(e.message(), lang::messageTexts().text(QStringLiteral("dbRecordChanged")));
        EXPECT_TRUE(e.message().contains("changed or deleted this record")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Cancel")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Refresh")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(mine.name())) << e.message().toStdString();
    }
    EXPECT_EQ(quantity("A"), 8.0);
    EXPECT_EQ(mine.state(), DataSetState::Edit) << "the typed value stays for the user to see";
    mine.cancel();

    // A change to another column counts too (the row as read is matched).
    ASSERT_TRUE(mine.findKey({"B"}));
    ASSERT_TRUE(theirs.findKey({"B"}));
    theirs.edit();
    theirs["PartName"].setAsString("Renamed");
    theirs.post();
    EXPECT_THROW(mine.deleteRecord(), db::DatabaseError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = 'B'"), 1);

    // Read again, the same change goes through; values of every kind
    // (fractions, dates, empty columns) match as read.
    mine.refresh();
    ASSERT_TRUE(mine.findKey({"A"}));
    mine.edit();
    mine["CurrentQuantity"].setAsFloat(1.0 / 3.0);
    mine["Price"].setAsFloat(12.5);
    mine.post();
    mine.edit();
    mine["PartName"].setAsString("Filter");
    mine.post();
    mine.edit();
    mine["CurrentQuantity"].setAsFloat(0.1 + 0.2);
    mine.post();
    EXPECT_EQ(quantity("A"), 0.1 + 0.2);
    mine.deleteRecord();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = 'A'"), 0);

    // Dates as another program wrote them (no milliseconds) and as this one does.
    exec(db,
         "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, ServiceDate) VALUES (1, '2026-12-14 09:30:00')");
    db::Table& wo = table("WOTable", "dbo.MaintenanceWorkorder",
                          {field("WorkOrderNo", FieldType::Integer),
                           field("ServiceDate", FieldType::DateTime), field("ResultNotes", FieldType::Memo)});
    wo.open();
    for (const char* notes : {"first", "second"}) {
        wo.edit();
        wo["ResultNotes"].setAsString(notes);
        wo.post();
        if (QByteArray(notes) == "first") {
            wo.edit();
            wo["ServiceDate"].setAsDateTime(QDateTime(QDate(2026, 12, 15), QTime(7, 5, 9, 250)));
            wo.post();
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE ResultNotes = 'second'"), 1);
}

TEST_P(TwoClients, RowsDeletedByTheOtherClientCannotBeDeletedOrChangedAgain) {
    addPart("A", 1);
    db::Table& mine = parts();
    mine.open();
    exec(db, "DELETE FROM dbo.MaintenanceSparePart WHERE PartCode = 'A'");
    mine.edit();
    mine["CurrentQuantity"].setAsFloat(2);
    EXPECT_THROW(mine.post(), db::DatabaseError);
    mine.cancel();
    EXPECT_THROW(mine.deleteRecord(), db::DatabaseError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 0);
}

TEST_P(TwoClients, OwnStatementsOnATableAreSeenBeforeTheRowIsEdited) {
    // A rule of this client changes the row with a statement of its own:
    // that is not another user's change.
    addPart("A", 5);
    db::Table& mine = parts();
    mine.open();
    db::DatasetDef def;
    def.name = "Statement";
    def.kind = db::DatasetKind::Query;
    db::Query q(def, conn.get());
    q.sql() << "UPDATE dbo.MaintenanceSparePart SET CurrentQuantity = CurrentQuantity - 2"
            << "WHERE PartCode = :code";
    q.bindValue("code", "A");
    q.execSQL();
    mine.edit();
    EXPECT_EQ(mine["CurrentQuantity"].asFloat(), 3.0);
    mine["PartName"].setAsString("Seal");
    mine.post();
    EXPECT_EQ(quantity("A"), 3.0);
}

TEST_P(TwoClients, LookedUpNamesAreReadPerBlockAndFreshAfterARefresh) {
    for (int i = 0; i < 5; ++i)
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES (?, ?)",
             {QStringLiteral("D%1").arg(i), QStringLiteral("Department %1").arg(i)});
    for (int i = 0; i < 64; ++i)
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, DepartmentCode) VALUES (?, ?)",
             {QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("D%1").arg(i % 6)});
    db::Table& departments =
        table("DepartmentLookupTable", "dbo.Department",
              {field("DepartmentNo", FieldType::Text, 10), field("DepartmentName", FieldType::Text, 100)});
    departments.open();
    db::Table& equipment =
        table("EquipmentTable", "dbo.Equipment",
              {field("EquipmentCode", FieldType::Text, 15), field("DepartmentCode", FieldType::Text, 10),
               lookupField("DepartmentName", "DepartmentLookupTable", "DepartmentCode", "DepartmentNo",
                           "DepartmentName")});
    equipment.open();

    QStringList statements;
    conn->statementObserver = [&](const QString& sql, const QVariantList&) { statements << sql; };
    const db::DataSet::RowBlock block = equipment.rowsAt(1, 64, {"EquipmentCode", "DepartmentName"});
    ASSERT_EQ(block.size(), 64);
    EXPECT_EQ(block.values[7][1].toString(), "Department 1");
    EXPECT_TRUE(block.values[5][1].isNull()) << "D5 matches no department";
    EXPECT_LE(statements.size(), 2) << statements.join("\n").toStdString();

    // Moving through the rows held reads no name row by row.
    equipment.first();
    statements.clear();
    for (int i = 0; i < 20; ++i, equipment.next())
        (void)equipment["DepartmentName"].asString();
    EXPECT_LE(statements.size(), 1) << statements.join("\n").toStdString();

    // Another client renames a department: a refresh shows it, and a
    // write copying the name reads it fresh even before.
    ASSERT_TRUE(equipment.findKey({"E001"}));
    EXPECT_EQ(equipment["DepartmentName"].asString(), "Department 1");
    exec(db, "UPDATE dbo.Department SET DepartmentName = 'Plant' WHERE DepartmentNo = 'D1'");
    EXPECT_EQ(equipment.freshLookupValue(equipment["DepartmentName"]).toString(), "Plant");
    equipment.refresh();
    EXPECT_EQ(equipment["DepartmentName"].asString(), "Plant");
    conn->statementObserver = nullptr;
}

TEST_P(TwoClients, ARolledBackTransactionCancelsTheEditsBegunInIt) {
    addPart("A", 5);
    db::Table& master = parts();
    master.setAtomicWrites(true);
    master.open();
    db::Table& log =
        table("LogTable", "dbo.MaintenanceServiceman",
              {field("EmployeeNo", FieldType::Text, 15), field("EmployeeName", FieldType::Text, 80)});
    log.setAtomicWrites(true);
    log.open();
    // The master's after-post writes a second row whose post fails.
    master.afterPost = [&](db::DataSet&) {
        log.insert();
        log["EmployeeNo"].setAsString("S1");
        log.post(); // EmployeeName is required below: refused
    };
    log.beforePost = [](db::DataSet& d) {
        if (d["EmployeeName"].isNull())
            throw db::DatabaseError("name missing");
    };
    master.edit();
    master["CurrentQuantity"].setAsFloat(6);
    EXPECT_THROW(master.post(), db::DatabaseError);
    EXPECT_EQ(master.state(), DataSetState::Edit) << "the record that started it is as before";
    EXPECT_EQ(log.state(), DataSetState::Browse) << "the insert begun inside is undone with it";
    EXPECT_EQ(quantity("A"), 5.0);
    // A later post of the log stores nothing of the undone work.
    log.beforePost = nullptr;
    master.afterPost = nullptr;
    master.cancel();
    log.insert();
    log["EmployeeNo"].setAsString("S2");
    log.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman WHERE EmployeeNo = 'S1'"), 0);
}

TEST_P(TwoClients, DetailsFollowTheirMasterBeforeViewsAreTold) {
    for (int i = 1; i <= 3; ++i) {
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (?)", {i});
        exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (?, ?)",
             {i, QStringLiteral("P%1").arg(i)});
    }
    db::Table& wo = table("WOTable", "dbo.MaintenanceWorkorder", {field("WorkOrderNo", FieldType::Integer)});
    db::Table& rows =
        table("WOPartsTable", "dbo.MaintenanceWorkorderPart",
              {field("WorkOrderNo", FieldType::Integer), field("PartCode", FieldType::Text, 25)});
    db::DataSource source("WODS");
    source.setDataSet(&wo);
    rows.setMaster(&wo, "WorkOrderNo");
    wo.open();
    rows.open();
    QStringList seen;
    QObject::connect(&source, &db::DataSource::scrolled,
                     [&] { seen << wo["WorkOrderNo"].asString() + "=" + rows["PartCode"].asString(); });
    wo.next();
    wo.last();
    EXPECT_EQ(seen, QStringList({"2=P2", "3=P3"}));
}

TEST_P(TwoClients, AKeptStatementThatFailedIsPreparedAnew) {
    addPart("A", 1);
    db::Table& mine = parts();
    mine.open();
    // The other client changes the table under the kept statements.
    auto alter = [this](const char* sql) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    };
    alter("ALTER TABLE dbo.MaintenanceSparePart RENAME TO MaintenanceSparePartOld");
    EXPECT_THROW(mine.refresh(), db::DatabaseError);
    alter("ALTER TABLE dbo.MaintenanceSparePartOld RENAME TO MaintenanceSparePart");
    alter("ALTER TABLE dbo.MaintenanceSparePart ADD COLUMN Extra INTEGER");
    mine.refresh();
    EXPECT_EQ(mine["PartCode"].asString(), "A");
    mine.edit();
    mine["CurrentQuantity"].setAsFloat(4);
    mine.post();
    EXPECT_EQ(quantity("A"), 4.0);
}

// The reads of a step (a move of a record and what it shows) share a read
// transaction where that pays; it never holds a write, nor keeps the other
// client from writing, and it ends with the step.
TEST_P(TwoClients, AStepsReadsNeverHoldAWriteNorKeepOthersWaiting) {
    addPart("A", 1);
    addPart("B", 1);
    db::Table& mine = parts();
    db::Table& theirs = otherTable(mine);
    mine.open();
    theirs.open();
    const bool grouped = conn->dialect().groupsReads();
    {
        const db::ReadGroup reads(conn.get());
        mine.refresh();
        EXPECT_EQ(conn->inReadGroup(), grouped);
        // The other client writes meanwhile, and its row is stored.
        ASSERT_TRUE(theirs.findKey({"B"}));
        theirs.edit();
        theirs["CurrentQuantity"].setAsFloat(7);
        theirs.post();
        EXPECT_EQ(quantity("B"), 7.0);
        // A write of the step ends the reads' transaction first and is
        // stored at once.
        mine.edit();
        mine["CurrentQuantity"].setAsFloat(5);
        mine.post();
        EXPECT_FALSE(conn->inReadGroup());
        EXPECT_EQ(quantity("A"), 5.0);
        mine.refresh();
        mine.refresh();
        EXPECT_EQ(conn->inReadGroup(), grouped);
        // So does a transaction of the step.
        db::Transaction t(*conn);
        EXPECT_FALSE(conn->inReadGroup());
        mine.edit();
        mine["CurrentQuantity"].setAsFloat(6);
        mine.post();
        t.commit();
        EXPECT_EQ(quantity("A"), 6.0);
    }
    EXPECT_FALSE(conn->inReadGroup());
    // A step of one read sends no BEGIN and COMMIT.
    QStringList sent;
    conn->statementObserver = [&](const QString& text, const QVariantList&) { sent << text; };
    {
        const db::ReadGroup reads(conn.get());
        EXPECT_EQ(mine.lookup("PartCode", {"A"}, "CurrentQuantity").toDouble(), 6.0);
    }
    conn->statementObserver = nullptr;
    EXPECT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
    // A move reads in a group of its own, ended when the move is.
    mine.first();
    mine.next();
    EXPECT_FALSE(conn->inReadGroup());
    EXPECT_EQ(mine["PartCode"].asString(), "B");
    EXPECT_EQ(mine["CurrentQuantity"].asFloat(), 7.0);
    theirs.edit();
    theirs["CurrentQuantity"].setAsFloat(8);
    theirs.post();
    mine.refresh();
    EXPECT_EQ(mine["CurrentQuantity"].asFloat(), 8.0);
}

KELMORA_INSTANTIATE_ENGINES(TwoClients);

} // namespace
} // namespace kelmora::test
