// Record guards: the insert check, edit check and delete guard of every
// guarded dataset, the cascades of master deletes, and the posting of a
// new equipment before its first detail row.

#include "data/maintenance_dm.h"
#include "data/rules_support.h"
#include "data/session.h"
#include "data/stored_words.h"
#include "i18n/message_keys.h"
#include "platform/db/errors.h"

namespace kelmora::data {

// Reads the signed-in user's level text for the area from the session, one field per area.
QString rightsLevel(RightsArea area) {
    const Session& s = session();
    switch (area) {
    case RightsArea::Requests:
        return s.AuthRequests;
    case RightsArea::WorkOrders:
        return s.AuthWorkOrders;
    case RightsArea::Equipments:
        return s.AuthEquipments;
    case RightsArea::MaintenancePlans:
        return s.AuthMaintenancePlans;
    case RightsArea::Calendar:
        return s.AuthCalendar;
    case RightsArea::Descriptions:
        return s.AuthDescriptions;
    }
    // Reached only by a value outside the six areas; such a value gets an empty level, which no
    // check below accepts.
    return {};
}

namespace rules {

// Looks a message text up by key through the main form. Without a main form, such as while the
// module is being created, it returns an empty text.
QString text(const char* key) {
    MainFormLink* link = mainFormLink();
    return link ? link->text(QString::fromLatin1(key)) : QString();
}

// Without a main form every level is refused, so no insert, edit or delete passes its check before
// the main form exists.
bool levelAllows(RightsArea area, std::initializer_list<const char*> levelKeys) {
    if (!mainFormLink())
        return false;
    // Exact comparison (letter case and blanks count) with the texts of
    // the language in use, English and the language files: a level written
    // in another language means what it meant there.
    namespace key = i18n::key;
    // The stored level text is turned into one of the five level keys. For example, a stored
    // "Update" text becomes AuthUpdate, which then passes editCheck but not insertCheck or
    // deleteGuard.
    const QString level = storedWordKey(rightsLevel(area), {key::AuthNone, key::AuthReadonly, key::AuthUpdate,
                                                            key::AuthInsert, key::AuthInsertDelete});
    // The level passes when its key equals any of the wanted keys; the order of the wanted keys
    // does not matter.
    for (const char* wanted : levelKeys)
        if (level == QLatin1String(wanted))
            return true;
    return false;
}

// Shows the access-denied text when a main form exists, then ends the event through
// db::silentAbort without a further error message.
void refuse() {
    if (MainFormLink* link = mainFormLink())
        link->showMessage(link->text(QString::fromLatin1(i18n::key::Accessdenied)));
    db::silentAbort();
}

// Like refuse, but with a message chosen by the caller, such as a text with a name already
// substituted into it.
void refuseWith(const QString& message) {
    if (MainFormLink* link = mainFormLink())
        link->showMessage(message);
    db::silentAbort();
}

// Insert needs the Insert or Insert/delete level. None, Read only and Update are refused.
void insertCheck(RightsArea area) {
    if (!levelAllows(area, {i18n::key::AuthInsert, i18n::key::AuthInsertDelete}))
        refuse();
}

// Editing needs Update or a higher level, so only None and Read only are refused.
void editCheck(RightsArea area) {
    if (!levelAllows(area, {i18n::key::AuthUpdate, i18n::key::AuthInsert, i18n::key::AuthInsertDelete}))
        refuse();
}

// Without a main form no question can be asked, so the delete is aborted. A declined question also
// aborts, without the access-denied message.
void confirmDelete() {
    MainFormLink* link = mainFormLink();
    if (!link || !link->confirmWarning(link->text(QString::fromLatin1(i18n::key::Thisrecordwillbedeleted))))
        db::silentAbort();
}

// The question is asked before the rights are checked. A user without the Insert/delete level is
// asked first and refused only after answering yes.
void deleteGuard(RightsArea area) {
    confirmDelete();
    if (!levelAllows(area, {i18n::key::AuthInsertDelete}))
        refuse();
}

// Accepts exactly two spellings; any other mix of letter case, such as "ADMIN", is not the
// administrator here.
bool isAdministrator(const QString& userName) {
    return userName == QLatin1String("Admin") || userName == QLatin1String("admin");
}

// Checks the signed-in user from the session, not the user row being edited.
void requireAdministrator() {
    if (!isAdministrator(session().CurrentUserName))
        refuse();
}

// Does nothing without a main form.
void switchButtons(LookupButtonGroup group, bool enabled) {
    if (MainFormLink* link = mainFormLink())
        link->setLookupButtonsEnabled(group, enabled);
}

} // namespace rules

using namespace rules;
using A = RightsArea;

// --- cascades ------------------------------------------------------------------

// One cascade statement through the scratch query, the key bound.
void TMaintenanceDataModule::cascade(const QString& table, const QString& column, const QVariant& key) {
    // Runs through the module's shared scratch query, whose statement is replaced. The table and
    // column are joined into the statement text and only the key is bound, so both must come from
    // this code. For example, ("EquipmentCalibration", "EquipmentCode", k) gives DELETE FROM
    // dbo.EquipmentCalibration WHERE (EquipmentCode = :key).
    db::Query& q = DeleteQuery();
    q.sql().clear();
    q.sql().add(QStringLiteral("DELETE FROM dbo.") + table);
    q.sql().add(QStringLiteral("WHERE (") + column + QStringLiteral(" = :key)"));
    q.bindValue(QStringLiteral("key"), key);
    q.execSQL();
}

// The cascade statements of a master row, stored in one transaction with
// the row's delete (they run before it).
void TMaintenanceDataModule::runCascades(db::DataSet& dataSet, const QStringList& tables,
                                         const QString& column) {
    // The key is read now, in the before-delete event, while the master row is still the current
    // record; the stored step uses that copy later.
    const QVariant key = dataSet.fieldByName(column).value();
    // The step holds the table list, column and key by value and deletes from the tables in the
    // order listed.
    dataSet.addWriteStep([this, tables, column, key] {
        for (const QString& t : tables)
            cascade(t, column, key);
    });
}

// An equipment still being inserted is stored before its first detail row.
void TMaintenanceDataModule::postNewEquipment() {
    // Only a dataset in Insert state is posted; one in Edit or Browse state is left as it is.
    // Posting it also runs its bound after-post rule, which switches the equipment lookup buttons
    // off.
    db::DataSet* equipment = dataset(QStringLiteral("EquipmentTable"));
    if (equipment && equipment->state() == db::DataSetState::Insert)
        equipment->post();
}

// --- the guards, dataset by dataset ----------------------------------------------

void TMaintenanceDataModule::MandatoryTableBeforeInsert(DS&) {
    insertCheck(A::Requests);
}
void TMaintenanceDataModule::MandatoryTableBeforeEdit(DS&) {
    editCheck(A::Requests);
}
void TMaintenanceDataModule::MandatoryTableBeforeDelete(DS& d) {
    // The cascade is stored only after the delete guard has passed, so a refused or declined
    // delete stores no step.
    deleteGuard(A::Requests);
    runCascades(d, {QStringLiteral("MaintenanceMandatoryRequestBreakdown")}, QStringLiteral("RequestID"));
}

void TMaintenanceDataModule::RequestBreakdownTableBeforeInsert(DS&) {
    insertCheck(A::Requests);
}
void TMaintenanceDataModule::RequestBreakdownTableBeforeEdit(DS&) {
    editCheck(A::Requests);
}
void TMaintenanceDataModule::RequestBreakdownTableBeforeDelete(DS&) {
    deleteGuard(A::Requests);
}

void TMaintenanceDataModule::AutomaticTableBeforeInsert(DS&) {
    insertCheck(A::WorkOrders);
}
void TMaintenanceDataModule::AutomaticTableBeforeEdit(DS&) {
    editCheck(A::WorkOrders);
}
void TMaintenanceDataModule::AutomaticTableBeforeDelete(DS&) {
    deleteGuard(A::WorkOrders);
}

void TMaintenanceDataModule::WOTableBeforeInsert(DS&) {
    insertCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOTableBeforeEdit(DS&) {
    editCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOTableBeforeDelete(DS& d) {
    deleteGuard(A::WorkOrders);
    // A work order's checklist, part and serviceman rows are removed by its WorkOrderNo in the
    // same transaction as the work order.
    runCascades(d,
                {QStringLiteral("MaintenanceWorkorderChecklist"), QStringLiteral("MaintenanceWorkorderPart"),
                 QStringLiteral("MaintenanceWorkorderServiceman")},
                QStringLiteral("WorkOrderNo"));
}

void TMaintenanceDataModule::WOChecklistTableBeforeInsert(DS&) {
    insertCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOChecklistTableBeforeEdit(DS&) {
    editCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOChecklistTableBeforeDelete(DS&) {
    deleteGuard(A::WorkOrders);
}

void TMaintenanceDataModule::WOPartsTableBeforeInsert(DS&) {
    insertCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOPartsTableBeforeEdit(DS&) {
    editCheck(A::WorkOrders);
}

void TMaintenanceDataModule::WOServicemanTableBeforeInsert(DS&) {
    insertCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOServicemanTableBeforeEdit(DS&) {
    editCheck(A::WorkOrders);
}
void TMaintenanceDataModule::WOServicemanTableBeforeDelete(DS&) {
    deleteGuard(A::WorkOrders);
}

void TMaintenanceDataModule::EquipmentTableBeforeInsert(DS&) {
    insertCheck(A::Equipments);
}
void TMaintenanceDataModule::EquipmentTableBeforeEdit(DS&) {
    editCheck(A::Equipments);
}
void TMaintenanceDataModule::EquipmentTableBeforeDelete(DS& d) {
    deleteGuard(A::Equipments);
    // Deleting an equipment also removes its plan, calibration and flexible-field rows by
    // EquipmentCode.
    runCascades(d,
                {QStringLiteral("EquipmentMaintenancePlan"), QStringLiteral("EquipmentCalibration"),
                 QStringLiteral("EquipmentFlexible")},
                QStringLiteral("EquipmentCode"));
}

void TMaintenanceDataModule::EquipmentMPlanTableBeforeInsert(DS&) {
    // The rights check comes first, so a refused user does not cause the equipment to be posted.
    insertCheck(A::Equipments);
    postNewEquipment();
}
void TMaintenanceDataModule::EquipmentMPlanTableBeforeEdit(DS&) {
    editCheck(A::Equipments);
}
void TMaintenanceDataModule::EquipmentMPlanTableBeforeDelete(DS&) {
    deleteGuard(A::Equipments);
}

void TMaintenanceDataModule::EquipmentCalibrationTableBeforeInsert(DS&) {
    insertCheck(A::Equipments);
    postNewEquipment();
}
void TMaintenanceDataModule::EquipmentCalibrationTableBeforeEdit(DS&) {
    editCheck(A::Equipments);
}
void TMaintenanceDataModule::EquipmentCalibrationTableBeforeDelete(DS&) {
    deleteGuard(A::Equipments);
}

void TMaintenanceDataModule::EqFlexTableBeforeInsert(DS&) {
    insertCheck(A::Equipments);
    postNewEquipment();
}
void TMaintenanceDataModule::EqFlexTableBeforeEdit(DS&) {
    editCheck(A::Equipments);
}
void TMaintenanceDataModule::EqFlexTableBeforeDelete(DS&) {
    deleteGuard(A::Equipments);
}

// The titles row is made once and then only edited: making it (on a
// database that lacks it) needs the level that editing it needs.
void TMaintenanceDataModule::EqFlexFieldLabelTableBeforeInsert(DS&) {
    editCheck(A::Equipments);
}
void TMaintenanceDataModule::EqFlexFieldLabelTableBeforeEdit(DS&) {
    editCheck(A::Equipments);
}

void TMaintenanceDataModule::MPlanTableBeforeInsert(DS&) {
    insertCheck(A::MaintenancePlans);
}
void TMaintenanceDataModule::MPlanTableBeforeEdit(DS&) {
    editCheck(A::MaintenancePlans);
}
void TMaintenanceDataModule::MPlanTableBeforeDelete(DS& d) {
    deleteGuard(A::MaintenancePlans);
    // A plan's checklist and spare-part rows are removed by PlanCode.
    runCascades(d, {QStringLiteral("MaintenancePlanChecklist"), QStringLiteral("MaintenancePlanSparePart")},
                QStringLiteral("PlanCode"));
}

void TMaintenanceDataModule::MPChecklistTableBeforeInsert(DS&) {
    insertCheck(A::MaintenancePlans);
}
void TMaintenanceDataModule::MPChecklistTableBeforeEdit(DS&) {
    editCheck(A::MaintenancePlans);
}
void TMaintenanceDataModule::MPChecklistTableBeforeDelete(DS&) {
    deleteGuard(A::MaintenancePlans);
}

void TMaintenanceDataModule::MPlanSparePartTableBeforeInsert(DS&) {
    insertCheck(A::MaintenancePlans);
}
void TMaintenanceDataModule::MPlanSparePartTableBeforeEdit(DS&) {
    editCheck(A::MaintenancePlans);
}
void TMaintenanceDataModule::MPlanSparePartTableBeforeDelete(DS&) {
    deleteGuard(A::MaintenancePlans);
}

// Spare parts, servicemen, locations, operations, departments and calendar resources all fall
// under the Descriptions area.
void TMaintenanceDataModule::SparePartTableBeforeInsert(DS&) {
    insertCheck(A::Descriptions);
}
void TMaintenanceDataModule::SparePartTableBeforeEdit(DS&) {
    editCheck(A::Descriptions);
}
void TMaintenanceDataModule::SparePartTableBeforeDelete(DS&) {
    deleteGuard(A::Descriptions);
}

void TMaintenanceDataModule::ServicemanTableBeforeInsert(DS&) {
    insertCheck(A::Descriptions);
}
void TMaintenanceDataModule::ServicemanTableBeforeEdit(DS&) {
    editCheck(A::Descriptions);
}
void TMaintenanceDataModule::ServicemanTableBeforeDelete(DS&) {
    deleteGuard(A::Descriptions);
}

void TMaintenanceDataModule::LocationTableBeforeInsert(DS&) {
    insertCheck(A::Descriptions);
}
void TMaintenanceDataModule::LocationTableBeforeEdit(DS&) {
    editCheck(A::Descriptions);
}
void TMaintenanceDataModule::LocationTableBeforeDelete(DS&) {
    deleteGuard(A::Descriptions);
}

void TMaintenanceDataModule::OperationTableBeforeInsert(DS&) {
    insertCheck(A::Descriptions);
}
void TMaintenanceDataModule::OperationTableBeforeEdit(DS&) {
    editCheck(A::Descriptions);
}
void TMaintenanceDataModule::OperationTableBeforeDelete(DS&) {
    deleteGuard(A::Descriptions);
}

void TMaintenanceDataModule::DepartmentTableBeforeInsert(DS&) {
    insertCheck(A::Descriptions);
}
void TMaintenanceDataModule::DepartmentTableBeforeEdit(DS&) {
    editCheck(A::Descriptions);
}
void TMaintenanceDataModule::DepartmentTableBeforeDelete(DS&) {
    deleteGuard(A::Descriptions);
}

void TMaintenanceDataModule::ClndResourcesTableBeforeInsert(DS&) {
    insertCheck(A::Descriptions);
}
void TMaintenanceDataModule::ClndResourcesTableBeforeEdit(DS&) {
    editCheck(A::Descriptions);
}
void TMaintenanceDataModule::ClndResourcesTableBeforeDelete(DS&) {
    deleteGuard(A::Descriptions);
}

// Calendar notes have only this edit check bound; no insert or delete rule is bound for them.
void TMaintenanceDataModule::CalendarNoteTableBeforeEdit(DS&) {
    editCheck(A::Calendar);
}

} // namespace kelmora::data
