#pragma once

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

    db::Connection MaintenanceDatabase{QStringLiteral("MaintenanceDM"), db::kMainAlias};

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

private:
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
