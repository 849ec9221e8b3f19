// Record numbering: work orders and preventive requests draw their numbers
// from the shared counter row of dbo.NumberCounter.

#include "data/maintenance_dm.h"
#include "data/rules_support.h"
#include "data/schema/schema.h"
#include "platform/db/errors.h"

namespace kelmora::data {

using namespace rules;

namespace {
QString counterName(CounterColumn column) {
    switch (column) {
    case CounterColumn::WorkOrder:
        return QStringLiteral("MaintenanceWorkOrderID");
    case CounterColumn::PreventiveRequest:
        return QStringLiteral("MaintenancePreventiveReqID");
    }
    return {};
}
} // namespace

int drawNumber(db::Query& q, CounterColumn column) {
    const QString c = counterName(column);
    // One statement reads and raises the counter: the engine serialises
    // concurrent draws on the row. Only the first row counts.
    q.sql().clear();
    q.sql().add(QStringLiteral("UPDATE dbo.NumberCounter SET %1 = COALESCE(%1, 0) + 1").arg(c));
    q.sql().add(
        QStringLiteral("WHERE %1 = (SELECT MIN(%1) FROM dbo.NumberCounter)").arg(schema::kSurrogateKey));
    q.sql().add(QStringLiteral("RETURNING %1 - 1 AS DrawnNumber").arg(c));
    q.open();
    const bool drawn = !q.isEmpty();
    const int number = drawn ? q.fields().front()->value().toInt() : 0;
    q.close();
    if (drawn)
        return number;
    q.sql().clear();
    q.sql().add(QStringLiteral("INSERT INTO dbo.NumberCounter (%1) VALUES (1)").arg(c));
    q.execSQL();
    return 0;
}

void TMaintenanceDataModule::WOTableAfterInsert(DS& workOrder) {
    switchButtons(LookupButtonGroup::WorkOrderLookupButtons, true);
    workOrder[QStringLiteral("WorkOrderNo")].setAsInteger(
        drawNumber(DeleteQuery(), CounterColumn::WorkOrder));
}

// Bound to after-insert and after-edit: a preventive request gets a new
// number also each time it is put into edit mode.
void TMaintenanceDataModule::AutomaticTableAfterEdit(DS& request) {
    switchButtons(LookupButtonGroup::PreventiveRequestLookupButtons, true);
    request[QStringLiteral("RequestID")].setAsInteger(
        drawNumber(DeleteQuery(), CounterColumn::PreventiveRequest));
}

} // namespace kelmora::data
