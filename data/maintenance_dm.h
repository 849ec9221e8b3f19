#pragma once

#include "data/database_alias.h"
#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <functional>
#include <memory>
#include <vector>

namespace kelmora::data {

// Makes the dataset layer describe tables from the program's schema
// (including the hidden surrogate key of tables without a key).
void installSchemaTableInfo();

// The declaration of the local-settings record (ten fields).
db::DatasetDef localSettingsDef();

// Reads the program folder's localsettings.dat into a new record of
// `settings` (opened when closed): the login "SQLServer"/"loginName"
// (default "vorsal") and "Password" (default empty), and
// "ProgramSettings"/"Language" (default "English"). Then sets the
// connection's "USER NAME" and "Password" to the login as read, whole
// (the record's fields are only 30 characters wide). Every connection that
// logs in with the local settings does this before it connects. A file
// refused for its size raises DatabaseError and adds no record.
void readLocalSettings(db::MemTable& settings, db::Connection& connection);

// The data module: the connection `MaintenanceDatabase` (database name
// `MaintenanceDM` on the alias `TavrinSQL`) and every dataset and data
// source declared for it, created and opened as declared.
//
// Creation: builds every dataset with its fields, lookups and master
// link, lets `bindHandlers` attach the record rules, connects, then opens
// the datasets declared open in declaration order (a master, and the
// lookup datasets of its fields, before the dataset that needs them).
// An error leaves the constructor (the program reports it and ends).
// Destruction closes the datasets and the connection and empties the
// session.
class TMaintenanceDataModule {
public:
    using Binder = std::function<void(TMaintenanceDataModule&)>;

    explicit TMaintenanceDataModule(const std::vector<db::DatasetDef>& defs, const Binder& bindHandlers = {});
    ~TMaintenanceDataModule();
    TMaintenanceDataModule(const TMaintenanceDataModule&) = delete;
    TMaintenanceDataModule& operator=(const TMaintenanceDataModule&) = delete;

    db::Connection MaintenanceDatabase{QStringLiteral("MaintenanceDM"), data::kMainAlias};

    // Before every connection attempt: a new local-settings record read
    // from the program folder's localsettings.dat, and the login taken
    // from it.
    void MaintenanceDatabaseBeforeConnect(db::Connection& sender);

    // Components by name; nullptr when there is none.
    db::DataSet* dataset(const QString& name) const;
    db::DataSource* dataSource(const QString& name) const;
    db::Table* table(const QString& name) const { return dynamic_cast<db::Table*>(dataset(name)); }
    db::Query* query(const QString& name) const { return dynamic_cast<db::Query*>(dataset(name)); }
    // By name, throwing when absent.
    db::DataSet& operator[](const QString& name) const;

    db::MemTable& LocalSettingsTable() const { return *m_localSettings; }
    db::Query& DeleteQuery() const { return *m_deleteQuery; }

    const std::vector<std::unique_ptr<db::DataSet>>& datasets() const { return m_dataSets; }

    // --- record rules (bound by bindRecordRules, data/record_rules.h)
    using DS = db::DataSet;

    // Record guards: the insert check, edit check and delete guard of each
    // guarded dataset's area; the delete guards of masters add the cascade
    // of their detail rows to the delete's transaction.
    void MandatoryTableBeforeInsert(DS& dataSet);
    void MandatoryTableBeforeEdit(DS& dataSet);
    void MandatoryTableBeforeDelete(DS& dataSet);
    void RequestBreakdownTableBeforeInsert(DS& dataSet);
    void RequestBreakdownTableBeforeEdit(DS& dataSet);
    void RequestBreakdownTableBeforeDelete(DS& dataSet);
    void AutomaticTableBeforeInsert(DS& dataSet);
    void AutomaticTableBeforeEdit(DS& dataSet);
    void AutomaticTableBeforeDelete(DS& dataSet);
    void WOTableBeforeInsert(DS& dataSet);
    void WOTableBeforeEdit(DS& dataSet);
    void WOTableBeforeDelete(DS& dataSet);
    void WOChecklistTableBeforeInsert(DS& dataSet);
    void WOChecklistTableBeforeEdit(DS& dataSet);
    void WOChecklistTableBeforeDelete(DS& dataSet);
    void WOPartsTableBeforeInsert(DS& dataSet);
    void WOPartsTableBeforeEdit(DS& dataSet);
    void WOServicemanTableBeforeInsert(DS& dataSet);
    void WOServicemanTableBeforeEdit(DS& dataSet);
    void WOServicemanTableBeforeDelete(DS& dataSet);
    void EquipmentTableBeforeInsert(DS& dataSet);
    void EquipmentTableBeforeEdit(DS& dataSet);
    void EquipmentTableBeforeDelete(DS& dataSet);
    void EquipmentMPlanTableBeforeInsert(DS& dataSet);
    void EquipmentMPlanTableBeforeEdit(DS& dataSet);
    void EquipmentMPlanTableBeforeDelete(DS& dataSet);
    void EquipmentCalibrationTableBeforeInsert(DS& dataSet);
    void EquipmentCalibrationTableBeforeEdit(DS& dataSet);
    void EquipmentCalibrationTableBeforeDelete(DS& dataSet);
    void EqFlexTableBeforeInsert(DS& dataSet);
    void EqFlexTableBeforeEdit(DS& dataSet);
    void EqFlexTableBeforeDelete(DS& dataSet);
    void EqFlexFieldLabelTableBeforeInsert(DS& dataSet);
    void EqFlexFieldLabelTableBeforeEdit(DS& dataSet);
    void MPlanTableBeforeInsert(DS& dataSet);
    void MPlanTableBeforeEdit(DS& dataSet);
    void MPlanTableBeforeDelete(DS& dataSet);
    void MPChecklistTableBeforeInsert(DS& dataSet);
    void MPChecklistTableBeforeEdit(DS& dataSet);
    void MPChecklistTableBeforeDelete(DS& dataSet);
    void MPlanSparePartTableBeforeInsert(DS& dataSet);
    void MPlanSparePartTableBeforeEdit(DS& dataSet);
    void MPlanSparePartTableBeforeDelete(DS& dataSet);
    void SparePartTableBeforeInsert(DS& dataSet);
    void SparePartTableBeforeEdit(DS& dataSet);
    void SparePartTableBeforeDelete(DS& dataSet);
    void ServicemanTableBeforeInsert(DS& dataSet);
    void ServicemanTableBeforeEdit(DS& dataSet);
    void ServicemanTableBeforeDelete(DS& dataSet);
    void LocationTableBeforeInsert(DS& dataSet);
    void LocationTableBeforeEdit(DS& dataSet);
    void LocationTableBeforeDelete(DS& dataSet);
    void OperationTableBeforeInsert(DS& dataSet);
    void OperationTableBeforeEdit(DS& dataSet);
    void OperationTableBeforeDelete(DS& dataSet);
    void DepartmentTableBeforeInsert(DS& dataSet);
    void DepartmentTableBeforeEdit(DS& dataSet);
    void DepartmentTableBeforeDelete(DS& dataSet);
    void ClndResourcesTableBeforeInsert(DS& dataSet);
    void ClndResourcesTableBeforeEdit(DS& dataSet);
    void ClndResourcesTableBeforeDelete(DS& dataSet);
    void CalendarNoteTableBeforeEdit(DS& dataSet);

    // Users and their rights rows.
    void AuthorityTableBeforeInsert(DS& dataSet);
    void AuthorityTableBeforeEdit(DS& dataSet);
    void AuthorityTableBeforePost(DS& dataSet);
    void AuthorityTableAfterScroll(DS& dataSet);
    void AuthorityTableBeforeDelete(DS& dataSet);
    void MMAuthorityDetailTableBeforeInsert(DS& dataSet);
    void MMAuthorityDetailTableBeforeEdit(DS& dataSet);
    void MMAuthorityDetailTableBeforeDelete(DS& dataSet);

    // Numbering.
    void WOTableAfterInsert(DS& dataSet);
    void AutomaticTableAfterEdit(DS& dataSet);

    // Editing state and new-record defaults.
    void MandatoryTableAfterInsert(DS& dataSet);
    void MandatoryTableAfterEdit(DS& dataSet);
    void MandatoryTableAfterPost(DS& dataSet);
    void AutomaticTableAfterPost(DS& dataSet);
    void WOTableAfterEdit(DS& dataSet);
    void WOTableAfterCancel(DS& dataSet);
    void EquipmentTableAfterEdit(DS& dataSet);
    void EquipmentTableAfterPost(DS& dataSet);
    void MPlanTableAfterInsert(DS& dataSet);
    void MPlanTableAfterPost(DS& dataSet);
    void LocationTableAfterEdit(DS& dataSet);
    void LocationTableAfterPost(DS& dataSet);

    // Work-order posting: calendar event, buttons, last-maintenance date.
    void WOTableAfterPost(DS& dataSet);

    // Spare-part stock: booked when the part row is stored or deleted.
    void WOPartsTableBeforePost(DS& dataSet);
    void WOPartsTableBeforeDelete(DS& dataSet);

private:
    // Rule helpers.
    void writeDefaultRights(const QString& userName);
    void postNewEquipment();
    void cascade(const QString& table, const QString& column, const QVariant& key);
    void runCascades(db::DataSet& dataSet, const QStringList& tables, const QString& column);
    void writeCalendarEvent(db::DataSet& workOrder);
    void updateLastMaintenance(db::DataSet& workOrder);
    void bookStock(const QString& partCode, double delta);
    bool sparePartExists(const QString& partCode);

    void create(const std::vector<db::DatasetDef>& defs);
    void openDeclared();
    void openWithDependencies(db::DataSet& dataSet, std::vector<db::DataSet*>& opening);

    std::vector<std::unique_ptr<db::DataSet>> m_dataSets;
    std::vector<std::unique_ptr<db::DataSource>> m_dataSources;
    db::MemTable* m_localSettings = nullptr;
    db::Query* m_deleteQuery = nullptr;
};

// The module of the run, set while one exists.
extern TMaintenanceDataModule* MaintenanceDataModule;

} // namespace kelmora::data
