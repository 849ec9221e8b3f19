// Work-order posting: every post of a work order mirrors it into its
// calendar event, switches the work-order buttons off and writes its
// service date into the equipment's plan row, all in the post's
// transaction.

#include "data/maintenance_dm.h"
#include "data/rules_support.h"
#include "platform/core/date_format.h"

#include <QDateTime>

namespace kelmora::data {

using namespace rules;

void TMaintenanceDataModule::writeCalendarEvent(db::DataSet& wo) {
    db::DataSet& events = (*this)[QStringLiteral("ClndEventsTable")];
    events.open();
    const QString eventId = QString::number(wo[QStringLiteral("WorkOrderNo")].asInteger());
    if (events.findKey({eventId}))
        events.edit();
    else
        events.insert();
    auto set = [&events](const char* name, const QVariant& value) {
        events[QString::fromLatin1(name)].setValue(value);
    };
    const QDateTime start = wo[QStringLiteral("ScheduledDate")].asDateTime();
    set("EventID", eventId);
    set("ResourceID", wo[QStringLiteral("ResourceID")].asInteger());
    // The column keeps its first 75 characters.
    // Names are copied as stored now, never from what a page shows.
    auto name = [&wo](const char* field) {
        return wo.freshLookupValue(wo[QString::fromLatin1(field)]).toString();
    };
    set("Subject", name("EquipmentName") + QLatin1Char(' ') + name("MaintenancePlanName"));
    set("Location", name("LocationName"));
    set("StartDate", start);
    set("EndDate", start.addSecs(2 * 60 * 60));
    set("StartTime", wo[QStringLiteral("ScheduledStartTime")].asString());
    set("EndTime", wo[QStringLiteral("ScheduledEndTime")].asString());
    set("CreatedOn", dates::now());
    set("PercentComplete", 0.0);
    set("Private", false);
    set("Status", QString());
    set("Notes", wo[QStringLiteral("ResultNotes")].asString());
    set("Contact", QString());
    set("BackColor", 16777215.0);
    set("FontColor", -16777208.0);
    set("FontStyle", QString());
    set("FontSize", 8);
    set("Priority", QStringLiteral("Normal"));
    set("Done", false);
    set("IconIndex", -1.0);
    set("AlarmMsg", QString());
    set("EventKind", 0.0);
    set("EventTypeName", QStringLiteral("Appt"));
    set("AlarmLeadIndex", 0.0);
    set("Reminder", false);
    set("CategoryIndex", 0);
    set("ShowTimeAs", QStringLiteral("Busy"));
    set("AllDay", false);
    set("Exclusive", false);
    // The event stands or falls with the work order.
    events.postInCallersTransaction();
}

// A work order without a service date leaves every plan row as it is: no
// date is better than a false one (the next preventive series starts from
// it). The date is bound as a naive date, never written as locale text:
// the service day's midnight exists also where the local clock skips it.
void TMaintenanceDataModule::updateLastMaintenance(db::DataSet& wo) {
    const db::Field& serviceDate = wo[QStringLiteral("ServiceDate")];
    if (serviceDate.isNull())
        return;
    db::Query& q = DeleteQuery();
    q.sql().clear();
    q.sql().add(QStringLiteral("UPDATE dbo.EquipmentMaintenancePlan "));
    q.sql().add(QStringLiteral("SET LastMaintenanceDate = :date"));
    q.sql().add(QStringLiteral("WHERE EquipmentCode = :equipment"));
    q.sql().add(QStringLiteral("AND PlanCode = :plan"));
    q.bindValue(QStringLiteral("date"), dates::naive(serviceDate.asDateTime().date()));
    q.bindValue(QStringLiteral("equipment"), wo[QStringLiteral("EquipmentCode")].value());
    q.bindValue(QStringLiteral("plan"), wo[QStringLiteral("MaintenancePlanCode")].value());
    q.execSQL();
}

void TMaintenanceDataModule::WOTableAfterPost(DS& wo) {
    writeCalendarEvent(wo);
    updateLastMaintenance(wo);
    // Last: a failure above undoes the post, and the work order, still
    // being edited, keeps its buttons on.
    switchButtons(LookupButtonGroup::WorkOrderLookupButtons, false);
}

} // namespace kelmora::data
