// Editing state: the lookup-button groups follow their dataset's editing
// state; a new mandatory request gets its defaults and is stored at once.

#include "data/maintenance_dm.h"
#include "data/rules_support.h"
#include "platform/core/date_format.h"

namespace kelmora::data {

using namespace rules;
using G = LookupButtonGroup;

void TMaintenanceDataModule::MandatoryTableAfterInsert(DS& request) {
    switchButtons(G::RequestLookupButtons, true);
    // "Pending" in every language: the status is stored, not shown.
    request[QStringLiteral("Status")].setAsString(QStringLiteral("Pending"));
    request[QStringLiteral("RequestDate")].setAsDateTime(dates::now());
    request.post(); // the database numbers it; the after-post rule switches the buttons off
    request.edit(); // the edit check passes for whoever may insert; the buttons go on again
}

void TMaintenanceDataModule::MandatoryTableAfterEdit(DS&) {
    switchButtons(G::RequestLookupButtons, true);
}

// Bound to after-post and after-cancel, like the other "AfterPost" rules.
void TMaintenanceDataModule::MandatoryTableAfterPost(DS&) {
    switchButtons(G::RequestLookupButtons, false);
}

void TMaintenanceDataModule::AutomaticTableAfterPost(DS&) {
    switchButtons(G::PreventiveRequestLookupButtons, false);
}

void TMaintenanceDataModule::WOTableAfterEdit(DS&) {
    switchButtons(G::WorkOrderLookupButtons, true);
}

void TMaintenanceDataModule::WOTableAfterCancel(DS&) {
    switchButtons(G::WorkOrderLookupButtons, false);
}

void TMaintenanceDataModule::EquipmentTableAfterEdit(DS&) {
    switchButtons(G::EquipmentLookupButtons, true);
}

void TMaintenanceDataModule::EquipmentTableAfterPost(DS&) {
    switchButtons(G::EquipmentLookupButtons, false);
}

void TMaintenanceDataModule::MPlanTableAfterInsert(DS&) {
    switchButtons(G::PlanLookupButtons, true);
}

void TMaintenanceDataModule::MPlanTableAfterPost(DS&) {
    switchButtons(G::PlanLookupButtons, false);
}

void TMaintenanceDataModule::LocationTableAfterEdit(DS&) {
    switchButtons(G::LocationLookupButtons, true);
}

void TMaintenanceDataModule::LocationTableAfterPost(DS&) {
    switchButtons(G::LocationLookupButtons, false);
}

} // namespace kelmora::data
