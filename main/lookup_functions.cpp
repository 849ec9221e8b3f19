/*
 * Implements the main window's pick-list functions. Each one names a lookup dialog class and hands
 * off to selectCode, for a text key, or selectID, for an integer key. Both build a TLookupDialog
 * on the stack over MainForm, seed an optional initial key, show it modally and return the
 * selection. SelectDate uses the date dialog the same way. Every dialog takes the main window's
 * translator while that window exists.
 */
#include "main/lookup_functions.h"

#include "dialogs/date_lookup.h"
#include "dialogs/lookup_dialog.h"
#include "main/maintenance_main.h"
#include "platform/widgets/dialogs_service.h"

using kelmora::dialogs::lookupDialog;
using kelmora::dialogs::TLookupDialog;

namespace {

// The dialogs follow the main window's language while it exists.
const kelmora::lang::LangComponent* mainTranslator() {
    // With no main window the dialogs get a null translator, and MainForm passes a null parent.
    return MainForm ? &MainForm->smlFormLangRes1 : nullptr;
}

// Create over the main window, show modally, read the choice; the dialog
// and its tables go when the function returns.
QString selectCode(const char* className, const QString* initial = nullptr) {
    TLookupDialog form(lookupDialog(QString::fromLatin1(className)), MainForm, mainTranslator());
    // Only the callers that take a key pass one. The others leave the dialog's own initial value.
    if (initial)
        form.InitialCode = *initial;
    kelmora::ui::dialogs().showModal(form);
    // Read after showModal returns and before the dialog is destroyed at the end of the function.
    return form.SelectedCode;
}

int selectID(const char* className, const int* initial = nullptr) {
    TLookupDialog form(lookupDialog(QString::fromLatin1(className)), MainForm, mainTranslator());
    if (initial)
        form.InitialID = *initial;
    kelmora::ui::dialogs().showModal(form);
    // Same flow as selectCode, but it seeds and returns the integer key.
    return form.SelectedID;
}

} // namespace

// The date dialog has no initial value and no class name. It is shown and read like the others.
QDateTime SelectDate() {
    kelmora::dialogs::TTarihLookUp form(MainForm, mainTranslator());
    kelmora::ui::dialogs().showModal(form);
    return form.SelectedDate;
}
QString SelectUser() {
    return selectCode("TUserLookup");
}
QString SelectRequestType() {
    return selectCode("TRequestTypeLookupForm");
}
QString SelectBreakdownCode() {
    return selectCode("TBreakdownCodeLookupForm");
}
QString SelectRequestBy() {
    return selectCode("TRequestByLookupForm");
}
QString SelectEquipment(const QString& equipmentCode) {
    return selectCode("TEquipmentLookup", &equipmentCode);
}
QString SelectEquipmentType() {
    return selectCode("TEquipmentTypeLookupForm");
}
QString SelectSparePart(const QString& partCode) {
    return selectCode("TSparePartLookup", &partCode);
}
QString SelectOperation(const QString& operationCode) {
    return selectCode("TOperationLookup", &operationCode);
}
// The address of the by-value parameter stays valid for the whole call.
int SelectMandatoryRequest(int requestID) {
    return selectID("TMandatoryRequestLookup", &requestID);
}
int SelectWorkOrder() {
    return selectID("TWorkOrderLookup");
}
QString SelectWOType() {
    return selectCode("TWOTypeLookupForm");
}
int SelectAutomaticRequest(int requestID) {
    return selectID("TAutomaticRequestLookup", &requestID);
}
QString SelectMaintenancePlan(const QString& planCode) {
    return selectCode("TMaintenancePlanLookup", &planCode);
}
QString SelectManufacturer() {
    return selectCode("TManufacturerLookupForm");
}
QString SelectDepartment() {
    return selectCode("TDepartmentLookup");
}
QString SelectLocation() {
    return selectCode("TLocationLookup");
}
QString SelectServiceman() {
    return selectCode("TServicemanLookup");
}
