/*
 * Tests the data generation module: the dates a plan row yields over the year ahead, renewing an
 * equipment's preventive requests, making work orders from mandatory and preventive requests, and
 * applying a plan to a work order. The Generation fixture seeds two equipments, two spare parts,
 * three plans and the number counters. Each derived fixture adds its own requests through
 * moreSeed. ScriptedPrompts answers in the user's place and records what was asked and shown. Most
 * tests compare full table dumps taken before and after a call, to show that a refusal, a stop or
 * a failure leaves every table as it was. The fixtures run once per database engine.
 */
#include "data/generation/generation.h"
#include "platform/core/date_format.h"
#include "platform/db/dialect.h"
#include "tests/data/rules_fixture.h"
#include "tests/support/time_zone_guard.h"

#include <QSemaphore>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QThread>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <thread>

namespace kelmora::test {
namespace {

namespace gen = data::generation;
using gen::Outcome;

// A fixed "today" for every test: the middle of March, so that the year
// ahead crosses both daylight-saving changes of European zones.
const QDate D(2026, 3, 20);

// Naive date-time a number of days from D at the given hour and minute; for example, at(-45) is
// midnight 45 days before D and at(7, 12) is noon 7 days after it.
QDateTime at(int days, int hour = 0, int minute = 0) {
    return dates::naive(D.addDays(days), QTime(hour, minute));
}

// The answers a user gives, and what was shown.
class ScriptedPrompts : public gen::Prompts {
public:
    // Records each question and returns the scripted answer; tests set answer to false to refuse a
    // confirmation.
    bool confirm(const QString& text) override {
        questions << text;
        return answer;
    }
    void inform(const QString& text) override { messages << text; }
    // Records the plan code the pick list opened on and returns plan; the ApplyPlan tests expect
    // an empty plan to count as no choice.
    QString choosePlan(const QString& present) override {
        pickListOpenedOn << present;
        return plan;
    }
    // Keeps the last pair and returns false once done reaches stopAfter, so stopAfter = 5 stops a
    // run at its fifth step; the default of -1 never stops.
    bool progress(qint64 done, qint64 total) override {
        lastProgress = {done, total};
        return stopAfter < 0 || done < stopAfter;
    }
    bool answer = true;
    QString plan;
    qint64 stopAfter = -1;
    std::pair<qint64, qint64> lastProgress{0, 0};
    QStringList questions, messages, pickListOpenedOn;
};

// --- the dates a plan row yields ---------------------------------------------------

TEST(MaintenanceSeries, DatesUpToTheHorizon) {
    // Period in days, as a double so that fractions and NaN can be tried; an invalid last means
    // never done; skipped counts due dates that fall before today and are left out.
    struct Case {
        const char* name;
        double period;
        QDateTime last;
        qint64 skipped;
        int count;
        QDateTime first;
        QDateTime final;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked case: with 30 days and last done at(-45), the next date at(-15) is past and is
    // skipped, leaving at(15) to at(345) (15 + 30*11); at(375) lies beyond the 365-day horizon, so
    // there are 12 dates.
    const Case cases[] = {
        {"30 days, never done", 30, {}, 0, 12, at(30), at(360)},
        {"30 days, done 45 days ago", 30, at(-45), 1, 12, at(15), at(345)},
        {"365 days: the horizon itself", 365, {}, 0, 1, at(365), at(365)},
        {"366 days: beyond it", 366, {}, 0, 0, {}, {}},
        {"7.5 days", 7.5, {}, 0, 48, at(7, 12), at(360)},
        {"30 days, done one period ago: today", 30, at(-30), 0, 13, at(0), at(360)},
        {"done at a time of day", 1, at(-2, 18), 1, 365, at(0, 18), at(364, 18)},
        {"long ago", 10, at(-3650), 364, 37, at(0), at(360)},
        {"zero", 0, {}, 0, 0, {}, {}},
        {"negative", -30, at(-45), 0, 0, {}, {}},
        {"empty", nan, {}, 0, 0, {}, {}},
        {"shorter than a minute", 1.0 / 2000, {}, 0, 0, {}, {}},
    };
    // With period 10 and last done at(-3650), 364 past dates are skipped (-3640 + 10*364 = 0), so
    // the series starts on today itself; a period of 1/2000 day is about 43 s and yields nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // D is passed as today, so every expected date is relative to it.
        const gen::PlanSeries s = gen::maintenanceSeries(c.period, c.last, D);
        EXPECT_EQ(s.skipped, c.skipped);
        ASSERT_EQ(int(s.dates.size()), c.count);
        if (c.count == 0)
            continue;
        EXPECT_EQ(s.dates.front(), c.first);
        EXPECT_EQ(s.dates.back(), c.final);
        // The dates must come out in ascending order, not just have the right ends.
        EXPECT_TRUE(std::is_sorted(s.dates.begin(), s.dates.end()));
    }
}

// The series adds fixed spans of milliseconds to a naive midnight, so local clock changes must not
// shift any time of day.
TEST(MaintenanceSeries, FractionsKeepTheirTimeOfDayAcrossDaylightSaving) {
    ScopedTimeZone berlin("Europe/Berlin");
    // Guards that the zone really took effect: 2:30 must be missing from the local clock that day,
    // or the test would prove nothing.
    ASSERT_TRUE(localClockSkips(QDate(2026, 3, 29), QTime(2, 30)));
    const gen::PlanSeries s = gen::maintenanceSeries(7.5, {}, D);
    ASSERT_EQ(s.dates.size(), 48u);
    for (size_t i = 0; i < s.dates.size(); ++i) {
        SCOPED_TRACE(i);
        // Even indexes are odd multiples of 7.5 days and so fall at noon; odd indexes are whole
        // days and fall at midnight.
        EXPECT_EQ(s.dates[i].time(), i % 2 == 0 ? QTime(12, 0) : QTime(0, 0));
        // For example, i = 0 gives 7.5 * 86400000 = 648000000 ms after midnight of D, which is
        // at(7, 12), even after the skipped hour.
        EXPECT_EQ(s.dates[i], dates::naive(D).addMSecs(qint64((i + 1) * 7.5 * 86400000)));
    }
}

// --- the data module -------------------------------------------------------------

class Generation : public RulesTest {
protected:
    // The work order counter is set to 500 because the tests expect the first work order made to
    // get number 500.
    void seed() override {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, DepartmentCode, LocationCode) "
                 "VALUES ('E1', 'Press', 'D1', 'L1')");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, DepartmentCode, LocationCode) "
                 "VALUES ('E2', 'Lathe', 'D2', 'L2')");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, CurrentQuantity) "
                 "VALUES ('BELT', 'Belt', 10)");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, CurrentQuantity) "
                 "VALUES ('OIL', 'Oil', 20)");
        // P1 has three checklist rows and needs 2 belts; P2 has one row and 4 oil; EMPTY has
        // neither. The work order and plan tests check against these rows.
        plan("P1", {{10, "OP-A", 1.5}, {20, "OP-B", 2}, {30, "OP-C", 0.25}}, {{"BELT", 2}});
        plan("P2", {{5, "OP-X", 3}}, {{"OIL", 4}});
        plan("EMPTY", {}, {});
        exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = 500, MaintenancePreventiveReqID = 1");
        // Derived fixtures add their requests here, after the equipment, parts and plans exist.
        moreSeed();
    }
    virtual void moreSeed() {}

    struct Item {
        int itemNo;
        const char* operation;
        double duration;
    };
    struct Part {
        const char* code;
        double quantity;
    };
    void plan(const char* code, std::initializer_list<Item> items, std::initializer_list<Part> parts) {
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES (?, ?)",
             {code, QStringLiteral("Plan ") + code});
        for (const Item& i : items)
            exec(db,
                 "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode, Duration) "
                 "VALUES (?, ?, ?, ?)",
                 {code, i.itemNo, i.operation, i.duration});
        for (const Part& p : parts)
            exec(db,
                 "INSERT INTO dbo.MaintenancePlanSparePart (PlanCode, PartCode, Quantity) VALUES (?, ?, ?)",
                 {code, p.code, p.quantity});
    }
    // Canonical text of a date-time; it is used both for binding dates and for comparing dumped
    // dates, so both sides share one form.
    QString dateText(const QDateTime& value) { return db::Dialect::canonicalDateTime(value); }
    // An invalid date becomes SQL NULL, meaning never maintained or no predicted date.
    QVariant dateOrNull(const QDateTime& value) {
        return value.isValid() ? QVariant(dateText(value)) : QVariant();
    }
    void equipmentPlan(const char* equipment, const char* planCode, const QVariant& period,
                       const QDateTime& last = {}) {
        exec(
            db,
            "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, Period, LastMaintenanceDate) "
            "VALUES (?, ?, ?, ?)",
            {equipment, planCode, period, dateOrNull(last)});
    }
    // The fixed values (T1, G1, DX, LX, Ann, High, note) let tests check that a kept request comes
    // back with every column unchanged; DX and LX differ from the equipment's D1 and L1, so a test
    // can tell which source a new row took.
    void request(int id, const char* equipment, const QVariant& status, const QDateTime& predicted,
                 const char* planCode = "P1") {
        exec(db,
             "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, TypeCode, "
             "MaintenancePlanCode, "
             "GroupCode, EquipmentCode, DepartmentCode, LocationCode, RequestBy, Priority, Explanations, "
             "Status, "
             "PredictedDate) VALUES (?, ?, 'T1', ?, 'G1', ?, 'DX', 'LX', 'Ann', 'High', 'note', ?, ?)",
             {id, QStringLiteral("Request %1").arg(id), planCode, equipment, status, dateOrNull(predicted)});
    }
    // Reads a stored date back through the engine's dialect, since each engine returns date
    // columns in its own form.
    QDateTime readDate(const QVariant& v) {
        return db::Dialect(engine()).fromDatabase(db::FieldType::DateTime, v).toDateTime();
    }
    // Every column of the rows a statement selects, as text, in its order.
    QStringList dump(const QString& sql, const QVariantList& values = {}) {
        // Values are bound by position, in the order given.
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(sql));
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Any column whose name contains "date", in any case, is read as a date and
                // written canonically, so one expected string fits every engine; NULL shows as
                // <null>.
                const bool isDate = q.record().fieldName(i).toLower().contains(QLatin1String("date"));
                cols << (v.isNull() ? QStringLiteral("<null>")
                         : isDate   ? dateText(readDate(v))
                                    : v.toString());
            }
            // Columns are joined with '|', and each row becomes one string, so whole tables
            // compare as string lists.
            rows << cols.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The condition is pasted into the SQL text as it is; callers pass only literal conditions.
    QStringList requests(const char* where = "1 = 1") {
        return dump(
            QStringLiteral("SELECT RequestID, RequestTitle, TypeCode, MaintenancePlanCode, GroupCode, "
                           "EquipmentCode, DepartmentCode, LocationCode, RequestBy, Priority, Explanations, "
                           "Status, PredictedDate FROM dbo.MaintenanceAutomaticRequest WHERE %1 "
                           "ORDER BY RequestID")
                .arg(QString::fromLatin1(where)));
    }
    // Everything a generation may write.
    QStringList everything() {
        // Requests, work orders with their checklists and parts, stock, mandatory statuses, number
        // counters and calendar events: two equal dumps mean a call left no trace.
        QStringList all;
        all << requests();
        for (const char* sql : {
                 "SELECT WorkOrderNo, WorkOrderTitle, RequestNo, Automatic, MaintenancePlanCode, Status "
                 "FROM dbo.MaintenanceWorkorder ORDER BY WorkOrderNo",
                 "SELECT WorkOrderNo, ItemNo, OperationCode, Duration FROM dbo.MaintenanceWorkorderChecklist "
                 "ORDER BY WorkOrderNo, ItemNo",
                 "SELECT WorkOrderNo, PartCode, Quantity FROM dbo.MaintenanceWorkorderPart ORDER BY "
                 "WorkOrderNo, "
                 "PartCode",
                 "SELECT PartCode, CurrentQuantity FROM dbo.MaintenanceSparePart ORDER BY PartCode",
                 "SELECT RequestID, Status FROM dbo.MaintenanceMandatoryRequest ORDER BY RequestID",
                 "SELECT MaintenancePreventiveReqID, MaintenanceWorkOrderID FROM dbo.NumberCounter",
                 "SELECT EventID FROM dbo.MaintenanceClndEvents ORDER BY EventID",
             })
            all << dump(QString::fromLatin1(sql));
        return all;
    }
    double stock(const char* part) {
        return scalar("SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = ?", {part})
            .toDouble();
    }
    void onEquipment(const char* code) {
        // Refreshing first makes rows seeded or changed by plain SQL visible; renewal acts on the
        // equipment table's current row.
        ds("EquipmentTable").refresh();
        ASSERT_TRUE(ds("EquipmentTable").findKey({code}));
    }
    void onPreventiveRequest(int id) {
        db::DataSet& r = ds("AutomaticTable");
        r.refresh();
        // Preventive requests are found with locate on RequestID, while mandatory requests are
        // found by key.
        ASSERT_TRUE(r.locate("RequestID", {id}));
    }
    void onMandatoryRequest(int id) {
        db::DataSet& r = ds("MandatoryTable");
        r.refresh();
        ASSERT_TRUE(r.findKey({id}));
    }
    // Renewal always runs with D as today, which matches the dates the Renewal tests expect.
    gen::RenewalResult renew() { return gen::renewPreventiveRequests(*dm, prompts, D); }

    // One prompts object per test; tests change its fields for one step and then restore them.
    ScriptedPrompts prompts;
};

// --- renewal ------------------------------------------------------------------------

class Renewal : public Generation {
protected:
    // The worked example: the table's highest number is 100; E1 has one
    // active request (57, due D+10), a pending and a completed one, and the
    // plan P1 every 30 days, last done 45 days ago. E2's requests belong to
    // another equipment.
    void moreSeed() override {
        // 57 is the active request that must be kept; 58 (pending) and 60 (completed) are the ones
        // renewal is expected to delete.
        request(57, "E1", "Active", at(10));
        request(58, "E1", "Pending", at(3));
        request(60, "E1", "Completed", at(-20));
        // Requests of E2 include the table's highest number, 100, and must come through renewal
        // untouched.
        request(99, "E2", "Pending", at(12, 8, 15));
        request(100, "E2", "Active", at(40));
        // P1 every 30 days, last done 45 days ago, yields the 12 dates from at(15) to at(345).
        equipmentPlan("E1", "P1", 30.0, at(-45));
    }
};

TEST_P(Renewal, NumbersTheEquipmentsRequestsInDateOrderAfterTheHighestNumber) {
    // Taken before renewal, so the later comparison shows that E2's rows were neither renumbered
    // nor removed.
    const QStringList others = requests("EquipmentCode <> 'E1'");
    onEquipment("E1");
    const gen::RenewalResult r = renew();
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(
        prompts.questions,
        QStringList{"All automatic preventive maintenance requests of this equipment will be renewed. Are "
                    "you sure?"});
    // 2 deleted are 58 and 60; 12 written are the P1 dates; 1 renumbered is the active request 57.
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(r.written, 12);
    EXPECT_EQ(r.renumbered, 1);

    // The active request, with every column, under 114; the new ones 115-126.
    QStringList expected{
        "114|Request 57|T1|P1|G1|E1|DX|LX|Ann|High|note|Active|" + dateText(at(10)),
    };
    // New rows take department and location from the equipment (D1, L1), the status Pending and
    // the priority Normal; their type, group, requester and explanations stay NULL.
    for (int i = 0; i < 12; ++i)
        expected << QStringLiteral(
                        "%1|Created by system|<null>|P1|<null>|E1|D1|L1|<null>|Normal|<null>|Pending|%2")
                        .arg(115 + i)
                        .arg(dateText(at(15 + 30 * i)));
    EXPECT_EQ(requests("EquipmentCode = 'E1'"), expected);
    EXPECT_EQ(requests("EquipmentCode <> 'E1'"), others);
    EXPECT_EQ(r.firstNumber, 114);
    EXPECT_EQ(r.lastNumber, 126);
    // The final progress report is 13 of 13, that is, the 12 written rows plus the one renumbered
    // row.
    EXPECT_EQ(prompts.lastProgress, std::make_pair(qint64(13), qint64(13)));

    // A request added by hand later draws a number none of them has.
    db::DataSet& list = ds("AutomaticTable");
    EXPECT_FALSE(list.isEmpty());
    // A fresh insert draws a key above every number renewal used; cancel keeps it from being
    // stored.
    list.insert();
    EXPECT_GT(list["RequestID"].asInteger(), 126);
    list.cancel();
}

TEST_P(Renewal, TwiceInARowGivesTheSameRowsUnderNewNumbers) {
    onEquipment("E1");
    renew();
    const QStringList once = dump("SELECT PredictedDate, Status FROM dbo.MaintenanceAutomaticRequest "
                                  "WHERE EquipmentCode = 'E1' ORDER BY RequestID");
    onEquipment("E1");
    const gen::RenewalResult again = renew();
    // The second run deletes the 12 pending rows written by the first run and keeps the active
    // one.
    EXPECT_EQ(again.deleted, 12);
    // The highest number is now 126, so the numbers continue above it rather than reusing 114 to
    // 126.
    EXPECT_EQ(again.firstNumber, 126 + 13 + 1);
    EXPECT_EQ(dump("SELECT PredictedDate, Status FROM dbo.MaintenanceAutomaticRequest "
                   "WHERE EquipmentCode = 'E1' ORDER BY RequestID"),
              once);
}

TEST_P(Renewal, ComparesWithTheActiveTextOfTheLanguageInUse) {
    // Translations of the status, priority and title texts; renewal is expected to match and write
    // statuses through these texts rather than fixed English words.
    form.texts.insert("stractive", "Activo");
    form.texts.insert("strpending", "Pendiente");
    form.texts.insert("strnormal", "Normal ES");
    form.texts.insert("strcreatedbysystem", "Creado por el sistema");
    // Request 61 carries the Spanish active text, so it is kept, while 57 with "Active" no longer
    // counts as active.
    request(61, "E1", "Activo", at(200));
    onEquipment("E1");
    renew();
    // "Active" of the other language is not active now: deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE EquipmentCode = 'E1' AND "
                    "RequestTitle = 'Request 57'"),
              0);
    // After at(190) the P1 dates are 195, 225, 255, 285, 315 and 345, so request 61 at day 200
    // sorts second among the seven rows.
    EXPECT_EQ(
        dump("SELECT RequestTitle, Status FROM dbo.MaintenanceAutomaticRequest WHERE EquipmentCode = 'E1' "
             "AND PredictedDate > ? ORDER BY PredictedDate",
             {dateText(at(190))}),
        (QStringList{"Creado por el sistema|Pendiente", "Request 61|Activo",
                     "Creado por el sistema|Pendiente", "Creado por el sistema|Pendiente",
                     "Creado por el sistema|Pendiente", "Creado por el sistema|Pendiente",
                     "Creado por el sistema|Pendiente"}));
    // The highest number of all belongs to a new row of E1, and its priority carries the
    // translated text.
    EXPECT_EQ(
        scalar("SELECT Priority FROM dbo.MaintenanceAutomaticRequest WHERE RequestTitle <> 'Request 61' AND "
               "EquipmentCode = 'E1' AND RequestID = (SELECT MAX(RequestID) FROM "
               "dbo.MaintenanceAutomaticRequest)")
            .toString(),
        QStringLiteral("Normal ES"));
}

TEST_P(Renewal, RowsWithoutStatusOrWithStatusAAreNeverDuplicated) {
    // A row without a status is kept, like an active one; E2's rows with NULL status or with "A"
    // are left alone.
    request(70, "E1", QVariant(), at(5));
    request(71, "E2", QVariant(), at(5));
    request(72, "E2", "A", at(6));
    const QStringList others = requests("EquipmentCode <> 'E1'");
    onEquipment("E1");
    renew();
    // E1's request without a status is kept once, renumbered with the active one.
    EXPECT_EQ(
        dump("SELECT RequestID, RequestTitle FROM dbo.MaintenanceAutomaticRequest WHERE EquipmentCode = 'E1' "
             "AND RequestTitle LIKE 'Request%' ORDER BY RequestID"),
        (QStringList{"114|Request 70", "115|Request 57"}));
    // 14 rows means the 2 kept rows plus the 12 new ones.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE EquipmentCode = 'E1'"), 14);
    EXPECT_EQ(requests("EquipmentCode <> 'E1'"), others);
}

TEST_P(Renewal, PlanRowsWithoutAUsablePeriodWriteNothing) {
    exec(db, "DELETE FROM dbo.EquipmentMaintenancePlan");
    // A zero, negative or NULL period yields no dates, as in the series cases above.
    for (const QVariant& period : {QVariant(0.0), QVariant(-30.0), QVariant()})
        equipmentPlan("E1", "P1", period);
    onEquipment("E1");
    const gen::RenewalResult r = renew();
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.written, 0);
    // Without plan rows the active request is still renumbered.
    EXPECT_EQ(requests("EquipmentCode = 'E1'"),
              QStringList{"101|Request 57|T1|P1|G1|E1|DX|LX|Ann|High|note|Active|" + dateText(at(10))});
}

TEST_P(Renewal, CancelRefusalStopAndFailureChangeNothing) {
    const QStringList before = everything();
    onEquipment("E1");

    // Refusing the confirmation must end the call before anything is deleted.
    prompts.answer = false;
    EXPECT_EQ(renew().outcome, Outcome::Cancelled);
    EXPECT_EQ(everything(), before);
    prompts.answer = true;

    // With only the "Update" right on work orders, the test expects an access-denied message and a
    // silent abort; the right is restored to "Insert" afterwards.
    data::session().AuthWorkOrders = QStringLiteral("Update");
    EXPECT_TRUE(silentlyAborted([&] { renew(); }));
    EXPECT_EQ(form.messages, QStringList{kAccessDenied});
    EXPECT_EQ(everything(), before);
    data::session().AuthWorkOrders = QStringLiteral("Insert");

    // Stopping at the fifth progress step must undo every delete and insert made up to that point.
    prompts.stopAfter = 5;
    EXPECT_EQ(renew().outcome, Outcome::Stopped);
    EXPECT_EQ(everything(), before);
    prompts.stopAfter = -1;

    // A failing insert throws DatabaseError, and everything written before it must be rolled back.
    injectFault("MaintenanceAutomaticRequest", "INSERT");
    EXPECT_THROW(renew(), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(everything(), before);
    db::DataSet& list = ds("AutomaticTable");
    // After the failure the request list is back in Browse on request 57, not left in a
    // half-finished edit.
    EXPECT_EQ(list.state(), db::DataSetState::Browse);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(list["RequestID"].asInteger(), 57);
}

TEST_P(Renewal, NoEquipmentNothingToDo) {
    // Without equipment there is no current equipment row, so the call must end without asking
    // anything.
    exec(db, "DELETE FROM dbo.Equipment");
    ds("EquipmentTable").refresh();
    const QStringList before = everything();
    EXPECT_EQ(renew().outcome, Outcome::NothingToDo);
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(everything(), before);
}

KELMORA_INSTANTIATE_ENGINES(Renewal);

// --- work orders from requests ----------------------------------------------------

class WorkOrderFromRequest : public Generation {
protected:
    void moreSeed() override {
        // The mandatory request's ID comes from the database, so it is read back as the highest
        // one.
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, TypeCode, EquipmentCode, "
                 "DepartmentCode, LocationCode, Priority, Status) VALUES ('Leaking valve', 'T1', 'E1', 'D1', "
                 "'L1', 'High', 'Pending')");
        mandatoryId = scalar("SELECT MAX(RequestID) FROM dbo.MaintenanceMandatoryRequest").toInt();
        // Request 7 is due at 14:30 so the scheduled date can show that the time of day is kept;
        // request 8 names a plan that does not exist and request 9 names the plan without rows.
        request(7, "E1", "Pending", at(15, 14, 30), "P1");
        request(8, "E2", "Pending", at(20), "GONE");
        request(9, "E2", "Pending", at(25), "EMPTY");
    }
    QStringList workOrder(int no) {
        return dump(
            "SELECT WorkOrderTitle, TypeCode, RequestNo, Automatic, MaintenancePlanCode, EquipmentCode, "
            "DepartmentCode, LocationCode, ScheduledDate, Priority, Status FROM dbo.MaintenanceWorkorder "
            "WHERE WorkOrderNo = ?",
            {no});
    }
    QStringList checklist(int no) {
        return dump("SELECT ItemNo, OperationCode, Duration FROM dbo.MaintenanceWorkorderChecklist "
                    "WHERE WorkOrderNo = ? ORDER BY ItemNo",
                    {no});
    }
    QStringList parts(int no) {
        return dump("SELECT PartCode, Quantity FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = ? "
                    "ORDER BY PartCode",
                    {no});
    }
    QString flag(bool value) {
        // SQLite stores a boolean as an integer and dumps it as "1" or "0"; other engines dump it
        // as "true" or "false".
        return engine() == Engine::SQLite ? QString::number(int(value)) : QVariant(value).toString();
    }
    int mandatoryId = 0;
};

TEST_P(WorkOrderFromRequest, MandatoryRequestBecomesAWorkOrderOnce) {
    onMandatoryRequest(mandatoryId);
    const gen::WorkOrderResult r = gen::createWorkOrderFromMandatoryRequest(*dm, prompts);
    ASSERT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(prompts.questions, QStringList{"Work order will be created"});
    EXPECT_EQ(r.workOrderNo, 500);
    // The work order copies the title, type, equipment, department and location of the mandatory
    // request and gets RequestNo = its ID and the Automatic flag true; it has no plan or scheduled
    // date, and it gets priority Normal although the request has High.
    EXPECT_EQ(workOrder(500),
              QStringList{QStringLiteral("Leaking valve|T1|%1|%2|<null>|E1|D1|L1|<null>|Normal|"
                                         "Pending")
                              .arg(mandatoryId)
                              .arg(flag(true))});
    // Making the work order also sets the request's status to Active.
    EXPECT_EQ(scalar("SELECT Status FROM dbo.MaintenanceMandatoryRequest").toString(),
              QStringLiteral("Active"));
    EXPECT_EQ(ds("WOTable")["WorkOrderNo"].asInteger(), 500);
    EXPECT_EQ(ds("MandatoryTable").state(), db::DataSetState::Browse);

    // The second click: the same request already has its work order.
    const QStringList before = everything();
    // The same request again: the test expects AlreadyOpen, a message instead of a question, and
    // no change to any table.
    EXPECT_EQ(gen::createWorkOrderFromMandatoryRequest(*dm, prompts).outcome, Outcome::AlreadyOpen);
    EXPECT_EQ(prompts.messages, QStringList{"Work order is already open"});
    EXPECT_EQ(everything(), before);

    // A preventive request with the same number is another request.
    exec(db, "UPDATE dbo.MaintenanceAutomaticRequest SET RequestID = ? WHERE RequestID = 9", {mandatoryId});
    onPreventiveRequest(mandatoryId);
    EXPECT_EQ(gen::createWorkOrderFromPreventiveRequest(*dm, prompts).outcome, Outcome::Done);
}

TEST_P(WorkOrderFromRequest, MandatoryRefusedOrFailingChangesNothing) {
    const QStringList before = everything();
    onMandatoryRequest(mandatoryId);

    prompts.answer = false;
    EXPECT_EQ(gen::createWorkOrderFromMandatoryRequest(*dm, prompts).outcome, Outcome::Cancelled);
    EXPECT_EQ(everything(), before);
    prompts.answer = true;

    // The request's status cannot be changed: no work order either.
    data::session().AuthRequests = QStringLiteral("Read only");
    // Without the right to change the request's status, no work order may be written either.
    EXPECT_TRUE(silentlyAborted([&] { gen::createWorkOrderFromMandatoryRequest(*dm, prompts); }));
    EXPECT_EQ(form.messages, QStringList{kAccessDenied});
    EXPECT_EQ(everything(), before);
    data::session().AuthRequests = QStringLiteral("Insert/Delete");

    // The work order's calendar event cannot be stored.
    injectFault("MaintenanceClndEvents", "INSERT");
    EXPECT_THROW(gen::createWorkOrderFromMandatoryRequest(*dm, prompts), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(ds("WOTable").state(), db::DataSetState::Browse);
    EXPECT_EQ(ds("MandatoryTable").state(), db::DataSetState::Browse);
    EXPECT_EQ(ds("MandatoryTable")["Status"].asString(), QStringLiteral("Pending"));

    // Afterwards it works.
    EXPECT_EQ(gen::createWorkOrderFromMandatoryRequest(*dm, prompts).outcome, Outcome::Done);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder"), 1);
}

// Tells when a client of the database waits for a lock that another
// holds. SQLite: the data module's connection calls its busy handler
// (which waits as the busy timeout would). PostgreSQL: the server lists a
// lock not yet granted in this database.
class LockWaitWatch {
public:
    // On SQLite the raw sqlite3 handle is taken from the Qt driver only if its type name matches;
    // the busy handler installed here replaces the connection's busy timeout.
    LockWaitWatch(Engine engine, QSqlDatabase& clientConnection, TestDatabase& database)
        : m_engine(engine)
        , m_database(database) {
        if (engine == Engine::SQLite) {
            const QVariant handle = clientConnection.driver()->handle();
            if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                m_sqlite = *static_cast<sqlite3* const*>(handle.data());
            if (m_sqlite)
                sqlite3_busy_handler(m_sqlite, &LockWaitWatch::busy, this);
            else
                ADD_FAILURE() << "the client's connection has no SQLite handle";
        }
    }
    ~LockWaitWatch() {
        // Setting a busy timeout replaces the test's busy handler again, so the connection waits
        // up to 10000 ms as before.
        if (m_sqlite)
            sqlite3_busy_timeout(m_sqlite, 10000);
    }

    // True once the client waits; false when it did not within 30 s.
    bool waitUntilClientWaits() {
        if (m_engine == Engine::SQLite)
            return m_waiting.tryAcquire(1, 30000);
        // On PostgreSQL a separate connection polls up to 3000 times at 10 ms, about 30 s, for a
        // lock not yet granted in this database.
        const QString name = QStringLiteral("lock-watch");
        bool seen = false;
        {
            QSqlDatabase c = m_database.connect(name);
            QSqlQuery q(c);
            for (int i = 0; i < 3000 && !seen; ++i) {
                seen = q.exec("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                              "WHERE NOT l.granted AND a.datname = current_database()") &&
                       q.next() && q.value(0).toInt() > 0;
                // finish frees the result, so the same query object can run again on the next
                // pass.
                q.finish();
                if (!seen)
                    QThread::msleep(10);
            }
            // The inner scope ends the QSqlDatabase and QSqlQuery objects before removeDatabase,
            // which Qt requires so that no handle is still alive.
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
        return seen;
    }

private:
    // attempts starts at 0 for each wait, so only the first call signals; each call sleeps 2 ms
    // and retries up to 5000 times, about 10 s, then returns 0 so SQLite reports the database as
    // busy.
    static int busy(void* self, int attempts) {
        auto* watch = static_cast<LockWaitWatch*>(self);
        if (attempts == 0)
            watch->m_waiting.release();
        QThread::msleep(2);
        return attempts < 5000 ? 1 : 0;
    }

    Engine m_engine;
    TestDatabase& m_database;
    sqlite3* m_sqlite = nullptr;
    QSemaphore m_waiting;
};

TEST_P(WorkOrderFromRequest, TwoClientsOnTheSameMandatoryRequestMakeOneWorkOrder) {
    onMandatoryRequest(mandatoryId);
    // Built on the data module's own connection, and before the other thread starts, so the busy
    // handler is in place when that connection first waits.
    LockWaitWatch watch(engine(), dm->MaintenanceDatabase.database(), *database);
    // The other client is inside its own "Create WO" for the request: it
    // has changed the request and stored its work order, not yet committed.
    // It commits once this client waits for it, so this client's check runs
    // while the other's work order is not yet visible.
    QSemaphore inside;
    std::thread other([&] {
        QSqlDatabase c = database->connect(QStringLiteral("other-client"));
        {
            QSqlQuery q(c);
            EXPECT_TRUE(c.transaction());
            q.prepare("UPDATE dbo.MaintenanceMandatoryRequest SET Status = 'Active' WHERE RequestID = ?");
            q.addBindValue(mandatoryId);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
            q.prepare("INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, RequestNo, Automatic) VALUES (900, "
                      "?, ?)");
            q.addBindValue(mandatoryId);
            q.addBindValue(true);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
            // Signals that the request row is changed and work order 900 is stored but not
            // committed.
            inside.release();
            // Commits only after the client is seen waiting, which forces the client's check to
            // run against this uncommitted work order.
            EXPECT_TRUE(watch.waitUntilClientWaits()) << "the client did not wait for the other's lock";
            EXPECT_TRUE(c.commit());
        }
        c.close();
        // Dropping the last handle before removeDatabase avoids Qt's warning about a connection
        // still in use.
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-client"));
    });
    // Starts the client's call only once the other transaction holds its locks.
    inside.acquire();
    gen::WorkOrderResult r;
    QString error;
    // The error is caught so that join always runs; a std::thread destroyed while still joinable
    // ends the program.
    try {
        r = gen::createWorkOrderFromMandatoryRequest(*dm, prompts);
    } catch (const db::DatabaseError& e) {
        error = e.message();
    }
    other.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The test expects the client to wait for the other's commit, see work order 900, and report
    // AlreadyOpen without any database error.
    EXPECT_EQ(r.outcome, Outcome::AlreadyOpen);
    EXPECT_EQ(prompts.messages, QStringList{"Work order is already open"});
    // Exactly one work order for the request: the other client's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE RequestNo = ?", {mandatoryId}), 1);
}

TEST_P(WorkOrderFromRequest, PreventiveRequestBecomesAWorkOrderWithItsPlansRows) {
    onPreventiveRequest(7);
    // The test expects a different question than for a mandatory request, because the preventive
    // request is deleted once its work order exists.
    const gen::WorkOrderResult r = gen::createWorkOrderFromPreventiveRequest(*dm, prompts);
    ASSERT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(prompts.questions, QStringList{"Work order will be created and request will be deleted"});
    EXPECT_TRUE(r.planFound);
    // The title is the "Automatic Request" text, department and location come from the request
    // (DX, LX), the scheduled date is the predicted date at 14:30, and the Automatic flag is
    // false.
    EXPECT_EQ(workOrder(500),
              QStringList{QStringLiteral("Automatic Request|T1|7|%1|P1|E1|DX|LX|%2|Normal|Pending")
                              .arg(flag(false), dateText(at(15, 14, 30)))});
    EXPECT_EQ(checklist(500), (QStringList{"10|OP-A|1.5", "20|OP-B|2", "30|OP-C|0.25"}));
    EXPECT_EQ(parts(500), QStringList{"BELT|2"});
    // Booking the plan's 2 belts takes the stock from 10 to 8.
    EXPECT_EQ(stock("BELT"), 8.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE RequestID = 7"), 0);
    db::DataSet& list = ds("AutomaticTable");
    // With request 7 deleted, the list is on its first record, which is another request.
    EXPECT_EQ(list.recNo(), 1);
    EXPECT_NE(list["RequestID"].asInteger(), 7);
    EXPECT_EQ(ds("WOTable")["WorkOrderNo"].asInteger(), 500);
    EXPECT_EQ(ds("MPlanTable")["PlanCode"].asString(), QStringLiteral("P1"));
}

TEST_P(WorkOrderFromRequest, PreventiveRequestWhosePlanIsGoneOrEmpty) {
    struct Case {
        int request;
        bool planFound;
    };
    // Request 8 names a missing plan (planFound false); request 9 names a plan without rows
    // (planFound true). Both get a work order without rows, and both requests are deleted.
    for (const Case c : {Case{8, false}, Case{9, true}}) {
        SCOPED_TRACE(c.request);
        onPreventiveRequest(c.request);
        const gen::WorkOrderResult r = gen::createWorkOrderFromPreventiveRequest(*dm, prompts);
        ASSERT_EQ(r.outcome, Outcome::Done);
        EXPECT_EQ(r.planFound, c.planFound);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE RequestNo = ?", {c.request}), 1);
        EXPECT_TRUE(checklist(r.workOrderNo).isEmpty());
        EXPECT_TRUE(parts(r.workOrderNo).isEmpty());
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE RequestID = ?", {c.request}),
            0);
    }
}

TEST_P(WorkOrderFromRequest, PreventiveFailuresAndDuplicates) {
    // A part row that fails is left out, its stock untouched; the rest is stored.
    injectFault("MaintenanceWorkorderPart", "INSERT");
    onPreventiveRequest(7);
    const gen::WorkOrderResult r = gen::createWorkOrderFromPreventiveRequest(*dm, prompts);
    removeFaults();
    ASSERT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.checklistRows, 3);
    EXPECT_EQ(r.partRows, 0);
    EXPECT_EQ(checklist(r.workOrderNo).size(), 3);
    EXPECT_TRUE(parts(r.workOrderNo).isEmpty());
    EXPECT_EQ(stock("BELT"), 10.0);
    EXPECT_EQ(ds("WOPartsTable").state(), db::DataSetState::Browse);

    // A failure after the work order and its rows were stored takes all back.
    exec(db, "UPDATE dbo.MaintenanceAutomaticRequest SET MaintenancePlanCode = 'P1' WHERE RequestID = 8");
    const QStringList before = everything();
    injectFault("MaintenanceAutomaticRequest", "DELETE");
    onPreventiveRequest(8);
    EXPECT_THROW(gen::createWorkOrderFromPreventiveRequest(*dm, prompts), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(everything(), before);
    // After the rollback the list is still on request 8.
    EXPECT_EQ(ds("AutomaticTable")["RequestID"].asInteger(), 8);
    EXPECT_EQ(ds("WOTable").state(), db::DataSetState::Browse);

    // A work order that already carries the request's number.
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, RequestNo, Automatic) VALUES (990, 8, ?)",
         {false});
    const QStringList withIt = everything();
    EXPECT_EQ(gen::createWorkOrderFromPreventiveRequest(*dm, prompts).outcome, Outcome::AlreadyOpen);
    EXPECT_EQ(prompts.messages, QStringList{"Work order is already open"});
    EXPECT_EQ(everything(), withIt);
}

TEST_P(WorkOrderFromRequest, TextsComeInTheLanguageInUse) {
    // The texts used by both kinds of work order; the mandatory request's status also takes the
    // translated active text.
    form.texts.insert("strautomaticrequest", "Solicitud automatica");
    form.texts.insert("strnormal", "Normal ES");
    form.texts.insert("strpending", "Pendiente");
    form.texts.insert("stractive", "Activo");
    onPreventiveRequest(7);
    const int preventive = gen::createWorkOrderFromPreventiveRequest(*dm, prompts).workOrderNo;
    onMandatoryRequest(mandatoryId);
    const int mandatory = gen::createWorkOrderFromMandatoryRequest(*dm, prompts).workOrderNo;
    EXPECT_EQ(
        dump("SELECT WorkOrderTitle, Priority, Status FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?",
             {preventive}),
        QStringList{"Solicitud automatica|Normal ES|Pendiente"});
    EXPECT_EQ(
        dump("SELECT WorkOrderTitle, Priority, Status FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?",
             {mandatory}),
        QStringList{"Leaking valve|Normal ES|Pendiente"});
    EXPECT_EQ(scalar("SELECT Status FROM dbo.MaintenanceMandatoryRequest").toString(),
              QStringLiteral("Activo"));
}

KELMORA_INSTANTIATE_ENGINES(WorkOrderFromRequest);

// --- applying a plan ----------------------------------------------------------------

class ApplyPlan : public WorkOrderFromRequest {
protected:
    // A stored work order made from request 7: P1's checklist and a belt.
    void SetUp() override {
        WorkOrderFromRequest::SetUp();
        // Stops early when the base setup skipped the engine or failed, so the calls below do not
        // run on an unusable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        onPreventiveRequest(7);
        // Work order 500 is made from request 7 with P1's three checklist rows and 2 belts, which
        // leaves 8 belts in stock.
        no = gen::createWorkOrderFromPreventiveRequest(*dm, prompts).workOrderNo;
        ASSERT_EQ(no, 500);
        ASSERT_EQ(stock("BELT"), 8.0);
        // Fresh prompts, so each test sees only its own questions and messages.
        prompts = ScriptedPrompts();
    }
    gen::ApplyPlanResult apply(const char* plan) {
        // The pick list returns this code as the user's choice.
        prompts.plan = QString::fromLatin1(plan);
        return gen::applyPlanToWorkOrder(*dm, prompts);
    }
    int no = 0;
};

TEST_P(ApplyPlan, ReplacesTheRowsAndGivesTheirStockBack) {
    db::DataSet& wo = ds("WOTable");
    // Applying a plan is expected to work only while the work order is being edited.
    wo.edit();
    const gen::ApplyPlanResult r = apply("P2");
    ASSERT_EQ(r.outcome, Outcome::Done);
    // The pick list opens on the work order's current plan, P1, and no confirmation is asked.
    EXPECT_EQ(prompts.pickListOpenedOn, QStringList{"P1"});
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(checklist(no), QStringList{"5|OP-X|3"});
    EXPECT_EQ(parts(no), QStringList{"OIL|4"});
    // P1's 2 belts go back into stock (8 to 10) and P2's 4 oil are taken out (20 to 16).
    EXPECT_EQ(stock("BELT"), 10.0);
    EXPECT_EQ(stock("OIL"), 16.0);
    // The work order is left to the user, with the plan chosen.
    EXPECT_EQ(wo.state(), db::DataSetState::Edit);
    EXPECT_EQ(wo["MaintenancePlanCode"].asString(), QStringLiteral("P2"));
    EXPECT_EQ(ds("WOChecklistTable").recordCount(), 1);

    // The same plan again: one set of rows, its parts booked once.
    apply("P2");
    EXPECT_EQ(checklist(no), QStringList{"5|OP-X|3"});
    EXPECT_EQ(parts(no), QStringList{"OIL|4"});
    EXPECT_EQ(stock("OIL"), 16.0);

    // A plan without rows, and a code no plan has: no rows left.
    for (const char* plan : {"EMPTY", "NOPLAN"}) {
        SCOPED_TRACE(plan);
        const gen::ApplyPlanResult empty = apply(plan);
        EXPECT_EQ(empty.outcome, Outcome::Done);
        EXPECT_TRUE(checklist(no).isEmpty());
        EXPECT_TRUE(parts(no).isEmpty());
        EXPECT_EQ(stock("OIL"), 20.0);
        EXPECT_EQ(wo["MaintenancePlanCode"].asString(), QString::fromLatin1(plan));
    }
    // Posting stores the last code chosen.
    wo.post();
    EXPECT_EQ(scalar("SELECT MaintenancePlanCode FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?", {no}),
              QStringLiteral("NOPLAN"));
}

TEST_P(ApplyPlan, NoChoiceRefusalOrFailureChangesNothing) {
    db::DataSet& wo = ds("WOTable");
    wo.edit();
    const QStringList before = everything();

    // An empty choice cancels the call and leaves the plan code at P1.
    EXPECT_EQ(apply("").outcome, Outcome::Cancelled);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(wo["MaintenancePlanCode"].asString(), QStringLiteral("P1"));

    // May edit the work order, not add rows: nothing is removed.
    data::session().AuthWorkOrders = QStringLiteral("Update");
    EXPECT_TRUE(silentlyAborted([&] { apply("P2"); }));
    EXPECT_EQ(form.messages, QStringList{kAccessDenied});
    EXPECT_EQ(everything(), before);
    data::session().AuthWorkOrders = QStringLiteral("Insert/Delete");

    // A failing delete of the old checklist rows undoes everything, and the work order stays in
    // Edit on P1 with its 3 rows shown.
    injectFault("MaintenanceWorkorderChecklist", "DELETE");
    EXPECT_THROW(apply("P2"), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(wo.state(), db::DataSetState::Edit);
    EXPECT_EQ(wo["MaintenancePlanCode"].asString(), QStringLiteral("P1"));
    EXPECT_EQ(ds("WOChecklistTable").recordCount(), 3);

    // Not being edited: the button does nothing, not even open the list.
    wo.cancel();
    const qsizetype opened = prompts.pickListOpenedOn.size();
    EXPECT_EQ(apply("P2").outcome, Outcome::NothingToDo);
    EXPECT_EQ(prompts.pickListOpenedOn.size(), opened);
}

TEST_P(ApplyPlan, ANewWorkOrderIsStoredWithItsRows) {
    db::DataSet& wo = ds("WOTable");
    // The work order's number is drawn on insert, before it is stored.
    wo.insert();
    const int newNo = wo["WorkOrderNo"].asInteger();
    wo["WorkOrderTitle"].setAsString("Typed by hand");
    // The test expects the new work order to be stored before its rows, and the data set to move
    // from Insert to Edit.
    ASSERT_EQ(apply("P1").outcome, Outcome::Done);
    EXPECT_EQ(wo.state(), db::DataSetState::Edit);
    EXPECT_EQ(checklist(newNo).size(), 3);
    EXPECT_EQ(ds("WOChecklistTable").recordCount(), 3);
    // Cancelling the edit now leaves no rows without their work order.
    wo.cancel();
    EXPECT_EQ(
        dump("SELECT WorkOrderTitle, MaintenancePlanCode FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?",
             {newNo}),
        QStringList{"Typed by hand|P1"});
    // P1's 2 belts are booked for the new work order as well, taking the stock from 8 to 6.
    EXPECT_EQ(stock("BELT"), 6.0);
}

KELMORA_INSTANTIATE_ENGINES(ApplyPlan);

} // namespace
} // namespace kelmora::test
