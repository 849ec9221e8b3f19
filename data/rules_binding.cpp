// The module's binder: every record rule on its dataset's event.

#include "data/maintenance_dm.h"
#include "data/record_rules.h"

namespace kelmora::data {

namespace {

using DS = db::DataSet;
using Rule = void (TMaintenanceDataModule::*)(DS&);
using Event = DS::Event DS::*;
using M = TMaintenanceDataModule;

// One extra binding: the dataset's name, a pointer to one of the DataSet's event members, and the
// module's member function that the event runs with the sending dataset.
struct Binding {
    const char* dataset;
    Event event;
    Rule rule;
};

// The guarded datasets: insert check, edit check, delete guard.
struct Guards {
    // The dataset's name as the module looks it up; each of the three rules below is bound to the
    // event of the same name.
    const char* dataset;
    Rule beforeInsert;
    Rule beforeEdit;
    Rule beforeDelete;
};

// Each row becomes three bindings in bindRecordRules: beforeInsert, beforeEdit and beforeDelete. A
// dataset listed here therefore needs all three member functions. The guards are in three kinds:
// rights checks, the administrator-only rule, and delete guards that may also store cascades.
const Guards kGuards[] = {
    {"MandatoryTable", &M::MandatoryTableBeforeInsert, &M::MandatoryTableBeforeEdit,
     &M::MandatoryTableBeforeDelete},
    {"RequestBreakdownTable", &M::RequestBreakdownTableBeforeInsert, &M::RequestBreakdownTableBeforeEdit,
     &M::RequestBreakdownTableBeforeDelete},
    {"AutomaticTable", &M::AutomaticTableBeforeInsert, &M::AutomaticTableBeforeEdit,
     &M::AutomaticTableBeforeDelete},
    {"WOTable", &M::WOTableBeforeInsert, &M::WOTableBeforeEdit, &M::WOTableBeforeDelete},
    {"WOChecklistTable", &M::WOChecklistTableBeforeInsert, &M::WOChecklistTableBeforeEdit,
     &M::WOChecklistTableBeforeDelete},
    {"WOPartsTable", &M::WOPartsTableBeforeInsert, &M::WOPartsTableBeforeEdit, &M::WOPartsTableBeforeDelete},
    {"WOServicemanTable", &M::WOServicemanTableBeforeInsert, &M::WOServicemanTableBeforeEdit,
     &M::WOServicemanTableBeforeDelete},
    {"EquipmentTable", &M::EquipmentTableBeforeInsert, &M::EquipmentTableBeforeEdit,
     &M::EquipmentTableBeforeDelete},
    {"EquipmentMPlanTable", &M::EquipmentMPlanTableBeforeInsert, &M::EquipmentMPlanTableBeforeEdit,
     &M::EquipmentMPlanTableBeforeDelete},
    {"EquipmentCalibrationTable", &M::EquipmentCalibrationTableBeforeInsert,
     &M::EquipmentCalibrationTableBeforeEdit, &M::EquipmentCalibrationTableBeforeDelete},
    {"EqFlexTable", &M::EqFlexTableBeforeInsert, &M::EqFlexTableBeforeEdit, &M::EqFlexTableBeforeDelete},
    {"MPlanTable", &M::MPlanTableBeforeInsert, &M::MPlanTableBeforeEdit, &M::MPlanTableBeforeDelete},
    {"MPChecklistTable", &M::MPChecklistTableBeforeInsert, &M::MPChecklistTableBeforeEdit,
     &M::MPChecklistTableBeforeDelete},
    {"MPlanSparePartTable", &M::MPlanSparePartTableBeforeInsert, &M::MPlanSparePartTableBeforeEdit,
     &M::MPlanSparePartTableBeforeDelete},
    {"SparePartTable", &M::SparePartTableBeforeInsert, &M::SparePartTableBeforeEdit,
     &M::SparePartTableBeforeDelete},
    {"ServicemanTable", &M::ServicemanTableBeforeInsert, &M::ServicemanTableBeforeEdit,
     &M::ServicemanTableBeforeDelete},
    {"LocationTable", &M::LocationTableBeforeInsert, &M::LocationTableBeforeEdit,
     &M::LocationTableBeforeDelete},
    {"OperationTable", &M::OperationTableBeforeInsert, &M::OperationTableBeforeEdit,
     &M::OperationTableBeforeDelete},
    {"DepartmentTable", &M::DepartmentTableBeforeInsert, &M::DepartmentTableBeforeEdit,
     &M::DepartmentTableBeforeDelete},
    {"ClndResourcesTable", &M::ClndResourcesTableBeforeInsert, &M::ClndResourcesTableBeforeEdit,
     &M::ClndResourcesTableBeforeDelete},
    {"AuthorityTable", &M::AuthorityTableBeforeInsert, &M::AuthorityTableBeforeEdit,
     &M::AuthorityTableBeforeDelete},
    {"MMAuthorityDetailTable", &M::MMAuthorityDetailTableBeforeInsert, &M::MMAuthorityDetailTableBeforeEdit,
     &M::MMAuthorityDetailTableBeforeDelete},
};

// One binding per entry. A dataset may appear several times for different events, and one rule may
// serve two events. For example, AutomaticTableAfterEdit draws a number on both afterInsert and
// afterEdit, and each AfterPost rule also runs on afterCancel. Two entries with the same dataset
// and event would leave only the later one bound, because bind assigns rather than adds.
const Binding kRules[] = {
    {"CalendarNoteTable", &DS::beforeEdit, &M::CalendarNoteTableBeforeEdit},
    {"EqFlexFieldLabelTable", &DS::beforeInsert, &M::EqFlexFieldLabelTableBeforeInsert},
    {"EqFlexFieldLabelTable", &DS::beforeEdit, &M::EqFlexFieldLabelTableBeforeEdit},
    // Users.
    {"AuthorityTable", &DS::beforePost, &M::AuthorityTableBeforePost},
    {"AuthorityTable", &DS::afterScroll, &M::AuthorityTableAfterScroll},
    // Numbering.
    {"WOTable", &DS::afterInsert, &M::WOTableAfterInsert},
    {"AutomaticTable", &DS::afterInsert, &M::AutomaticTableAfterEdit},
    {"AutomaticTable", &DS::afterEdit, &M::AutomaticTableAfterEdit},
    // Editing state.
    {"MandatoryTable", &DS::afterInsert, &M::MandatoryTableAfterInsert},
    {"MandatoryTable", &DS::afterEdit, &M::MandatoryTableAfterEdit},
    {"MandatoryTable", &DS::afterPost, &M::MandatoryTableAfterPost},
    {"MandatoryTable", &DS::afterCancel, &M::MandatoryTableAfterPost},
    {"AutomaticTable", &DS::afterPost, &M::AutomaticTableAfterPost},
    {"AutomaticTable", &DS::afterCancel, &M::AutomaticTableAfterPost},
    {"WOTable", &DS::afterEdit, &M::WOTableAfterEdit},
    {"WOTable", &DS::afterCancel, &M::WOTableAfterCancel},
    {"EquipmentTable", &DS::afterInsert, &M::EquipmentTableAfterEdit},
    {"EquipmentTable", &DS::afterEdit, &M::EquipmentTableAfterEdit},
    {"EquipmentTable", &DS::afterPost, &M::EquipmentTableAfterPost},
    {"EquipmentTable", &DS::afterCancel, &M::EquipmentTableAfterPost},
    {"MPlanTable", &DS::afterInsert, &M::MPlanTableAfterInsert},
    {"MPlanTable", &DS::afterEdit, &M::MPlanTableAfterInsert},
    {"MPlanTable", &DS::afterPost, &M::MPlanTableAfterPost},
    {"MPlanTable", &DS::afterCancel, &M::MPlanTableAfterPost},
    {"LocationTable", &DS::afterInsert, &M::LocationTableAfterEdit},
    {"LocationTable", &DS::afterEdit, &M::LocationTableAfterEdit},
    {"LocationTable", &DS::afterPost, &M::LocationTableAfterPost},
    {"LocationTable", &DS::afterCancel, &M::LocationTableAfterPost},
    // Work-order posting.
    {"WOTable", &DS::afterPost, &M::WOTableAfterPost},
    // Stock.
    {"WOPartsTable", &DS::beforePost, &M::WOPartsTableBeforePost},
};

// Looks the dataset up by its Latin-1 name. A name the module does not have ends the call with
// nothing bound and no error, so a misspelt name fails silently.
void bind(TMaintenanceDataModule& module, const char* name, Event event, Rule rule) {
    DS* dataSet = module.dataset(QString::fromLatin1(name));
    if (!dataSet)
        return;
    // The assignment replaces whatever handler the event held before. The lambda holds the module
    // by reference, so the module must outlive every event this dataset raises. The rule is called
    // on that module with the dataset that raised the event.
    dataSet->*event = [&module, rule](DS& sender) { (module.*rule)(sender); };
}

} // namespace

// The guards are bound first, then kRules. A kRules entry naming a guard's dataset and event would
// therefore replace that guard.
void bindRecordRules(TMaintenanceDataModule& module) {
    for (const Guards& g : kGuards) {
        bind(module, g.dataset, &DS::beforeInsert, g.beforeInsert);
        bind(module, g.dataset, &DS::beforeEdit, g.beforeEdit);
        bind(module, g.dataset, &DS::beforeDelete, g.beforeDelete);
    }
    for (const Binding& b : kRules)
        bind(module, b.dataset, b.event, b.rule);
    // Atomic writes are switched on for every dataset that is a db::Table and can be modified,
    // whether or not it has a rule bound. Queries and read-only tables keep their plain writes, so
    // write steps added on them are not joined to a transaction by this call.
    for (const auto& dataSet : module.datasets())
        if (auto* table = dynamic_cast<db::Table*>(dataSet.get()); table && table->canModify())
            table->setAtomicWrites(true);
}

} // namespace kelmora::data
