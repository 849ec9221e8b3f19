/*
 * Parameterized tests of what posting a work order does beyond storing its own row. The post
 * writes a calendar event keyed by the work order number and, when a service date is set, stamps
 * the last maintenance date on the matching equipment plan row. The fixture seeds equipment, a
 * plan, a location and four plan rows all dated 2020-01-01, and sets the counter so that the first
 * new work order takes number 1000. The event and lastMaintenance helpers read stored values
 * straight from the database, bypassing the datasets, so each check sees what the post committed.
 * The fault test injects a database error at each write to show that the whole post rolls back and
 * the dataset stays open for a retry.
 */
#include "platform/core/date_format.h"
#include "tests/data/rules_fixture.h"
#include "tests/support/time_zone_guard.h"

#include <QSqlRecord>

namespace kelmora::test {
namespace {

class WorkOrderPosting : public RulesTest {
protected:
    // P-02's description is 80 characters long so that subject truncation shows. The M2 row, the
    // P-02 row and the P-01 row without a plan code exist to prove that a service date reaches
    // only the row matching both codes.
    void seed() override {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('P-01', 'Pump A')");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('P-02', ?)",
             {QString(80, QLatin1Char('x'))});
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('M1', 'Monthly check')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName) VALUES ('L1', 'Hall 2')");
        for (const char* plan : {"M1", "M2"})
            exec(db,
                 "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, LastMaintenanceDate) "
                 "VALUES ('P-01', ?, '2020-01-01T00:00:00.000')",
                 {plan});
        exec(db, "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, LastMaintenanceDate) "
                 "VALUES ('P-02', 'M1', '2020-01-01T00:00:00.000')");
        exec(db, "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, LastMaintenanceDate) "
                 "VALUES ('P-01', '2020-01-01T00:00:00.000')");
        // The first work order inserted after this seed takes number 1000, which the first test
        // looks up as EventID "1000".
        exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = 1000");
    }
    // Returns the named columns of the event with this EventID, in select order, or an empty list
    // when no such row exists. Comparing against a one-element list therefore also checks that the
    // row is there. columns is pasted into the SQL text, so pass only column names.
    QVariantList event(const QString& id, const QString& columns) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM dbo.MaintenanceClndEvents WHERE EventID = ?").arg(columns));
        q.addBindValue(id);
        EXPECT_TRUE(q.exec());
        QVariantList out;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        return out;
    }
    QDate lastMaintenance(const char* equipment, const char* plan) {
        // A null plan selects the IS NULL query, because PlanCode = ? bound to null matches no
        // row.
        const QVariant v = plan ? scalar("SELECT LastMaintenanceDate FROM dbo.EquipmentMaintenancePlan WHERE "
                                         "EquipmentCode = ? AND PlanCode = ?",
                                         {equipment, plan})
                                : scalar("SELECT LastMaintenanceDate FROM dbo.EquipmentMaintenancePlan WHERE "
                                         "EquipmentCode = ? AND PlanCode IS NULL",
                                         {equipment});
        // Some engines return the datetime as text; it is then parsed with the dialect's format,
        // otherwise Qt's own conversion is used.
        if (v.typeId() == QMetaType::QString)
            return db::Dialect::parseDateTime(v.toString()).date();
        return v.toDateTime().date();
    }
};

TEST_P(WorkOrderPosting, TheEventMirrorsTheWorkOrder) {
    db::DataSet& wo = ds("WOTable");
    wo.insert();
    wo["EquipmentCode"].setAsString("P-01");
    wo["MaintenancePlanCode"].setAsString("M1");
    wo["LocationCode"].setAsString("L1");
    wo["ScheduledDate"].setAsDateTime(QDateTime(QDate(2024, 5, 10), QTime(0, 0)));
    wo["ScheduledStartTime"].setAsString("6:30 AM");
    wo["ResultNotes"].setAsString("done");
    wo.post();
    // A successful post turns the lookup buttons off; the fault test checks that they stay on when
    // the post fails.
    EXPECT_FALSE(form.isEnabled(data::LookupButtonGroup::WorkOrderLookupButtons));
    // The event row was written by the post, not through this dataset, so the dataset must be
    // refreshed before findKey can see it.
    ds("ClndEventsTable").refresh();
    db::DataSet& e = ds("ClndEventsTable");
    ASSERT_TRUE(e.findKey({"1000"}));
    // The subject is the equipment description, one space, then the plan name.
    EXPECT_EQ(e["Subject"].asString(), QStringLiteral("Pump A Monthly check"));
    EXPECT_EQ(e["Location"].asString(), QStringLiteral("Hall 2"));
    EXPECT_EQ(e["ResourceID"].asInteger(), 0);
    EXPECT_FALSE(e["ResourceID"].isNull());
    EXPECT_EQ(e["StartDate"].asDateTime(), dates::naive(QDate(2024, 5, 10)));
    // EndDate is StartDate plus two hours: midnight on 2024-05-10 gives 02:00 the same day.
    EXPECT_EQ(e["EndDate"].asDateTime(), dates::naive(QDate(2024, 5, 10), QTime(2, 0)));
    EXPECT_EQ(e["StartTime"].asString(), QStringLiteral("6:30 AM"));
    EXPECT_EQ(e["Notes"].asString(), QStringLiteral("done"));
    // These display columns are written with fixed values on each post; DueDate is left untouched.
    EXPECT_EQ(e["BackColor"].asFloat(), 16777215.0);
    EXPECT_EQ(e["FontColor"].asFloat(), -16777208.0);
    EXPECT_EQ(e["FontSize"].asInteger(), 8);
    EXPECT_EQ(e["Priority"].asString(), QStringLiteral("Normal"));
    EXPECT_EQ(e["IconIndex"].asFloat(), -1.0);
    EXPECT_EQ(e["EventTypeName"].asString(), QStringLiteral("Appt"));
    EXPECT_EQ(e["ShowTimeAs"].asString(), QStringLiteral("Busy"));
    EXPECT_FALSE(e["CategoryIndex"].isNull());
    EXPECT_FALSE(e["Done"].isNull());
    EXPECT_FALSE(e["Done"].asBoolean());
    EXPECT_TRUE(e["DueDate"].isNull()) << "not written";
    const QDateTime firstCreated = e["CreatedOn"].asDateTime();

    // A later post rewrites the same row; CreatedOn moves.
    exec(db,
         "UPDATE dbo.MaintenanceClndEvents SET CreatedOn = '2000-01-01T00:00:00.000', EventCode = 'kept'");
    // CreatedOn was backdated and EventCode set outside the post, so the checks below show that
    // the repost rewrites CreatedOn but keeps columns it does not write.
    wo.edit();
    wo["EquipmentCode"].setAsString("P-02"); // description of 80 characters
    wo["ResourceID"].setAsInteger(3);
    // With no scheduled date, StartDate becomes the zero datetime and EndDate the zero datetime
    // plus 7200 seconds, the same two-hour span.
    wo["ScheduledDate"].clear();
    wo.post();
    // Still one row: the repost updates the event keyed 1000 instead of adding another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceClndEvents"), 1);
    e.refresh();
    ASSERT_TRUE(e.findKey({"1000"}));
    // The 80 x's, a space and "Monthly check" are cut to the first 75 characters, which are all x.
    EXPECT_EQ(e["Subject"].asString(), QString(75, QLatin1Char('x')));
    EXPECT_EQ(e["ResourceID"].asInteger(), 3);
    EXPECT_EQ(e["StartDate"].asDateTime(), db::zeroDateTime());
    EXPECT_EQ(e["EndDate"].asDateTime(), db::zeroDateTime().addSecs(7200));
    EXPECT_GE(e["CreatedOn"].asDateTime(), firstCreated);
    EXPECT_EQ(e["EventCode"].asString(), QStringLiteral("kept"));
}

TEST_P(WorkOrderPosting, TheEventTakesNamesAsStoredNotAsShown) {
    db::DataSet& wo = ds("WOTable");
    wo.insert();
    // The number is read before the post because it becomes the event's EventID.
    const QString id = QString::number(wo["WorkOrderNo"].asInteger());
    wo["EquipmentCode"].setAsString("P-01");
    wo["MaintenancePlanCode"].setAsString("M1");
    wo.post();
    // The name shown is still "Pump A"; the rename below reaches the subject, so the post reads
    // the description from the table.
    EXPECT_EQ(wo["EquipmentName"].asString(), QStringLiteral("Pump A"));
    // Another client renames the equipment while the work order is shown.
    exec(db, "UPDATE dbo.Equipment SET Description = 'Pump A2' WHERE EquipmentCode = 'P-01'");
    wo.edit();
    wo["ResultNotes"].setAsString("again");
    wo.post();
    EXPECT_EQ(event(id, "Subject"), QVariantList{QStringLiteral("Pump A2 Monthly check")});
}

TEST_P(WorkOrderPosting, SubjectsWithoutPlanOrEquipment) {
    db::DataSet& wo = ds("WOTable");
    struct Case {
        const char* equipment;
        const char* plan;
        QString subject;
    };
    // A missing part becomes an empty string while the separating space stays. The unknown code
    // NOPE yields an empty description, just as an empty code does.
    const Case cases[] = {{"P-01", "", "Pump A "}, {"", "", " "}, {"NOPE", "M1", " Monthly check"}};
    for (const Case& c : cases) {
        wo.insert();
        const QString id = QString::number(wo["WorkOrderNo"].asInteger());
        wo["EquipmentCode"].setAsString(c.equipment);
        wo["MaintenancePlanCode"].setAsString(c.plan);
        wo.post();
        EXPECT_EQ(event(id, "Subject"), QVariantList{c.subject}) << c.equipment << "/" << c.plan;
    }
}

TEST_P(WorkOrderPosting, TheServiceDateGoesToTheMatchingPlanRowOnly) {
    db::DataSet& wo = ds("WOTable");
    wo.insert();
    wo["EquipmentCode"].setAsString("P-01");
    wo["MaintenancePlanCode"].setAsString("M1");
    wo.post();
    // Without a service date nothing changes.
    EXPECT_EQ(lastMaintenance("P-01", "M1"), QDate(2020, 1, 1));
    wo.edit();
    wo["ServiceDate"].setAsDateTime(QDateTime(QDate(2024, 3, 3), QTime(15, 45)));
    wo.post();
    EXPECT_EQ(lastMaintenance("P-01", "M1"), QDate(2024, 3, 3));
    // The rows with a different plan, a different equipment or no plan code all keep 2020-01-01.
    EXPECT_EQ(lastMaintenance("P-01", "M2"), QDate(2020, 1, 1));
    EXPECT_EQ(lastMaintenance("P-02", "M1"), QDate(2020, 1, 1));
    EXPECT_EQ(lastMaintenance("P-01", nullptr), QDate(2020, 1, 1));
    // Without a plan code no row with a plan code changes.
    wo.edit();
    // With the plan code cleared, no plan row is updated, including the P-01 row that has no plan
    // code.
    wo["MaintenancePlanCode"].clear();
    wo["ServiceDate"].setAsDateTime(QDateTime(QDate(2024, 4, 4), QTime(0, 0)));
    wo.post();
    EXPECT_EQ(lastMaintenance("P-01", "M1"), QDate(2024, 3, 3));
    EXPECT_EQ(lastMaintenance("P-01", nullptr), QDate(2020, 1, 1));
}

// A work order serviced on a day whose local clock skips the reading (a
// daylight-saving change; in Santiago the day has no midnight) stores that
// day as the plan row's last maintenance, and its calendar event keeps the
// reading and the two hours after it.
TEST_P(WorkOrderPosting, ADayTheLocalClockSkipsIsStored) {
    db::DataSet& wo = ds("WOTable");
    db::DataSet& e = ds("ClndEventsTable");
    // Each entry from the fixture names a zone together with a date and time that the zone's clock
    // skips.
    for (const SkippedReading& r : kSkippedReadings) {
        SCOPED_TRACE(r.zone);
        ScopedTimeZone zone(r.zone);
        // Guards against a pass that only happens because the zone was not applied.
        ASSERT_TRUE(localClockSkips(r.date, r.time)) << "the zone is in force";
        // Resetting the dates makes each reading's date a fresh change to detect.
        exec(db, "UPDATE dbo.EquipmentMaintenancePlan SET LastMaintenanceDate = '2020-01-01T00:00:00.000'");
        wo.insert();
        const QString id = QString::number(wo["WorkOrderNo"].asInteger());
        wo["EquipmentCode"].setAsString("P-01");
        wo["MaintenancePlanCode"].setAsString("M1");
        wo["ScheduledDate"].setAsDateTime(QDateTime(r.date, r.time)); // as a caller makes it: local
        wo["ServiceDate"].setAsDateTime(QDateTime(r.date, r.time));
        wo.post();
        EXPECT_EQ(lastMaintenance("P-01", "M1"), r.date);
        EXPECT_EQ(lastMaintenance("P-01", "M2"), QDate(2020, 1, 1));
        e.refresh();
        ASSERT_TRUE(e.findKey({id}));
        // The naive expectations show that the event holds the wall-clock reading as entered, with
        // EndDate two hours later, not a shifted time.
        EXPECT_EQ(e["StartDate"].asDateTime(), dates::naive(r.date, r.time));
        EXPECT_EQ(e["EndDate"].asDateTime(), dates::naive(r.date, r.time.addSecs(2 * 60 * 60)));
    }
}

TEST_P(WorkOrderPosting, AFaultAtAnyStepUndoesThePost) {
    db::DataSet& wo = ds("WOTable");
    struct Case {
        const char* table;
        const char* operation;
    };
    // Each case fails one of the three writes in a post: the work order insert, the event insert
    // and the plan date update.
    const Case faults[] = {
        {"MaintenanceWorkorder", "INSERT"},
        {"MaintenanceClndEvents", "INSERT"},
        {"EquipmentMaintenancePlan", "UPDATE"},
    };
    for (const Case& f : faults) {
        wo.insert();
        // Taken before the failing post; the retry must reuse the same number.
        const int no = wo["WorkOrderNo"].asInteger();
        wo["EquipmentCode"].setAsString("P-01");
        wo["MaintenancePlanCode"].setAsString("M1");
        wo["ServiceDate"].setAsDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
        injectFault(f.table, f.operation);
        EXPECT_THROW(wo.post(), db::DatabaseError) << f.table;
        removeFaults();
        // None of the three writes survives the failure, whichever one failed.
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?", {no}), 0)
            << f.table;
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceClndEvents"), 0) << f.table;
        EXPECT_EQ(lastMaintenance("P-01", "M1"), QDate(2020, 1, 1)) << f.table;
        // Still inserting, with the values typed, the buttons on.
        EXPECT_EQ(wo.state(), db::DataSetState::Insert) << f.table;
        EXPECT_EQ(ds("ClndEventsTable").state(), db::DataSetState::Browse)
            << f.table << ": the event begun inside the post is undone with it";
        EXPECT_EQ(wo["EquipmentCode"].asString(), QStringLiteral("P-01")) << f.table;
        EXPECT_EQ(wo["WorkOrderNo"].asInteger(), no) << f.table;
        EXPECT_TRUE(form.isEnabled(data::LookupButtonGroup::WorkOrderLookupButtons)) << f.table;
        // The same record, still in Insert state, posts cleanly once the fault is removed.
        wo.post(); // the fault gone, the same post goes through
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM dbo.MaintenanceClndEvents WHERE EventID = ?", {QString::number(no)}),
            1);
        EXPECT_EQ(lastMaintenance("P-01", "M1"), QDate(2024, 6, 1));
        // Clearing events and dates lets the next case start from zero events and 2020-01-01.
        exec(db, "DELETE FROM dbo.MaintenanceClndEvents");
        exec(db, "UPDATE dbo.EquipmentMaintenancePlan SET LastMaintenanceDate = '2020-01-01T00:00:00.000'");
        ds("ClndEventsTable").refresh();
    }
    // An edit that fails stays an edit.
    wo.edit();
    // The last posted work order still carries the 2024-06-01 service date, so this edit's post
    // updates the plan row again, and the injected fault lands there.
    wo["ResultNotes"].setAsString("typed");
    injectFault("EquipmentMaintenancePlan", "UPDATE");
    EXPECT_THROW(wo.post(), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(wo.state(), db::DataSetState::Edit);
    EXPECT_EQ(wo["ResultNotes"].asString(), QStringLiteral("typed"));
    // The stored notes are still empty: the work order update was undone together with the failed
    // plan update.
    EXPECT_TRUE(scalar("SELECT ResultNotes FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?",
                       {wo["WorkOrderNo"].asInteger()})
                    .toString()
                    .isEmpty());
    // A retry without the fault stores the notes that were typed before.
    wo.post();
    EXPECT_EQ(scalar("SELECT ResultNotes FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?",
                     {wo["WorkOrderNo"].asInteger()})
                  .toString(),
              QStringLiteral("typed"));
}

KELMORA_INSTANTIATE_ENGINES(WorkOrderPosting);

} // namespace
} // namespace kelmora::test
