/*
 * Provides a base fixture for the bound-control tests, built on the database fixture's connection
 * and data set helpers. SetUp seeds three work orders, three work order types and three calendar
 * resources. workOrders and resources define tables over them, and source wraps a data set in a
 * DataSource that the fixture owns. Dialogs are recorded by the scripted dialogs, and TearDown
 * releases the data sources before the base fixture tears down. typeKey and refuseEdit let tests
 * drive a control from the keyboard and refuse an edit.
 */
#pragma once

#include "platform/db/data_source.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/platform/db/dataset_fixture.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>

namespace kelmora::test {

// A key typed into the widget (press only; the widget acts on it).
inline void typeKey(QWidget* w, int key, const QString& text = QString(),
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Only the press is sent, and the widget acts on it directly.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

// Work orders, their types and the calendar resources on a fresh database
// of the engine under test, with the data sources the controls bind to.
class BoundTest : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        // When the base fixture skipped or failed, nothing is seeded.
        if (IsSkipped() || HasFatalFailure())
            return;
        addWorkOrders();
        exec(db, "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('T1', 'Repair')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('T2', 'Inspection')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('T3', 'Overhaul')");
        // Resource IDs 1 to 3 match the ResourceID given to work orders 1 to 3.
        for (int i = 1; i <= 3; ++i)
            exec(db, "INSERT INTO dbo.MaintenanceClndResources (ResourceID, Caption) VALUES (?, ?)",
                 {i, QStringLiteral("Crew %1").arg(i)});
    }
    // The three work orders the tests start with.
    void addWorkOrders() {
        // In work order i, only order 2 is automatic, only order 3 is Urgent, order 1 has type T1
        // and the others T2. Only order 1 has a ScheduledDate, which is converted by the engine's
        // dialect; the others store null.
        for (int i = 1; i <= 3; ++i)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, Automatic, Priority, "
                 "Instructions, TypeCode, ResourceID, ScheduledStartTime, ScheduledDate) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {i, QStringLiteral("Order %1").arg(i), i == 2,
                  i == 3 ? QStringLiteral("Urgent") : QStringLiteral("Normal"),
                  QStringLiteral("Line one\nline %1").arg(i),
                  i == 1 ? QStringLiteral("T1") : QStringLiteral("T2"), i, QStringLiteral("7:00 AM"),
                  i == 1 ? db::Dialect(engine()).toDatabase(db::FieldType::DateTime,
                                                            QDateTime(QDate(2026, 3, 1), QTime(9, 30)))
                         : QVariant()});
    }
    // Back to the three work orders alone.
    void resetRows() {
        // This clears every work order, including rows that a test added or changed, and then
        // inserts the three orders again.
        exec(db, "DELETE FROM dbo.MaintenanceWorkorder");
        addWorkOrders();
    }
    void TearDown() override {
        // The data sources point at data sets, so they are destroyed before the base fixture tears
        // down.
        sources.clear();
        DataSetTest::TearDown();
    }

    // WOTable with the fields the tests bind; `readOnly` declares the
    // dataset read-only.
    db::Table& workOrders(bool readOnly = false) {
        using db::FieldType;
        db::FieldDef number = field("WorkOrderNo", FieldType::Integer);
        // The key number cannot be edited through the table.
        number.readOnly = true;
        // The lookup table is defined first, because WOTable's TypeName field refers to it by the
        // name WOTypeLookup.
        table("WOTypeLookup", "dbo.MaintenanceWorkOrderType",
              {field("TypeCode", FieldType::Text, 10), field("TypeName", FieldType::Text, 100)}, "TypeCode");
        db::Table& t = table(
            "WOTable", "dbo.MaintenanceWorkorder",
            {number, field("WorkOrderTitle", FieldType::Text, 150), field("Automatic", FieldType::Boolean),
             field("Priority", FieldType::Text, 20), field("Instructions", FieldType::Memo),
             field("TypeCode", FieldType::Text, 10), field("ResourceID", FieldType::SmallInt),
             field("ScheduledStartTime", FieldType::Text, 10), field("ScheduledDate", FieldType::DateTime),
             lookupField("TypeName", "WOTypeLookup", "TypeCode", "TypeCode", "TypeName")},
            "WorkOrderNo");
        // A read-only table is rebuilt from a copy of the definition and replaces WOTable in
        // `sets`. Its lookup resolver looks up names in `sets` and returns null for a name that is
        // not there.
        if (readOnly) {
            db::DatasetDef d = t.def();
            d.readOnly = true;
            sets.erase("WOTable");
            auto ro = std::make_unique<db::Table>(d, conn.get());
            ro->setLookupResolver(
                [this](const QString& n) { return sets.count(n) ? sets[n].get() : nullptr; });
            db::Table& ref = *ro;
            sets["WOTable"] = std::move(ro);
            return ref;
        }
        return t;
    }
    db::Table& resources() {
        return table("ClndResourcesTable", "dbo.MaintenanceClndResources",
                     {field("ResourceID", db::FieldType::Integer), field("Caption", db::FieldType::Text, 32)},
                     "ResourceID");
    }
    // The fixture owns the source, and the returned pointer stays valid until TearDown.
    db::DataSource* source(const QString& name, db::DataSet& set) {
        sources.push_back(std::make_unique<db::DataSource>(name, &set));
        return sources.back().get();
    }
    // Reads the value straight from the database, bypassing the data sets; the column name is
    // pasted into the SQL text.
    QVariant stored(const QString& column, int workOrderNo) {
        return execScalar(
            db, QStringLiteral("SELECT %1 FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?").arg(column),
            {workOrderNo});
    }

    // A before-edit rule that refuses with a message and the silent abort.
    static db::DataSet::Event refuseEdit(int* calls) {
        // Counts each call, shows the refusal through the dialogs, where `script` records it, and
        // ends with db::silentAbort().
        return [calls](db::DataSet&) {
            ++*calls;
            ui::dialogs().message(nullptr, QStringLiteral("This record is locked."));
            db::silentAbort();
        };
    }

    ui::ScriptedDialogs script;
    ui::ScopedDialogs useScript{script};
    std::vector<std::unique_ptr<db::DataSource>> sources;
};

} // namespace kelmora::test
