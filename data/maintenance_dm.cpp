/*
 * Builds the data module's datasets and data sources on its one connection, and links each detail
 * to its master. It makes the dataset layer describe tables from the schema and reads the login
 * from the local settings before each connect. It then opens the declared datasets with masters
 * first. The global MaintenanceDataModule names the module from just before opening until
 * destruction. Name lookups are linear scans in creation order.
 */
#include "data/maintenance_dm.h"

#include "data/schema/schema.h"
#include "data/session.h"
#include "platform/core/ini_file.h"
#include "platform/core/program_folder.h"
#include "platform/db/errors.h"

#include <algorithm>

namespace kelmora::data {

// Cleared on a failed open, and in the destructor only while it still names that module.
TMaintenanceDataModule* MaintenanceDataModule = nullptr;

// Unknown names give nullopt. For a table with a surrogate key, identity becomes that key and a
// not-null integer column is appended, replacing any identity the schema set.
void installSchemaTableInfo() {
    db::setTableInfoSource([](const QString& name) -> std::optional<db::TableInfo> {
        const schema::TableDef* t = schema::table(name);
        if (!t)
            return std::nullopt;
        db::TableInfo info;
        info.name = t->qualifiedName();
        for (const schema::ColumnDef& c : t->columns)
            info.columns.push_back({c.name, c.type, c.width, c.notNull});
        info.primaryKey = t->primaryKey;
        info.identity = t->identity;
        if (t->hasSurrogateKey()) {
            info.identity = schema::kSurrogateKey;
            info.columns.push_back({schema::kSurrogateKey, db::FieldType::Integer, 0, true});
        }
        return info;
    });
}

namespace {
// Size and display width default to 0 when not given.
db::FieldDef field(const char* name, db::FieldType type, int size = 0, int displayWidth = 0) {
    db::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    f.displayWidth = displayWidth;
    return f;
}
} // namespace

// Not opened at creation; readLocalSettings opens it before inserting.
db::DatasetDef localSettingsDef() {
    using db::FieldType;
    db::DatasetDef d;
    d.name = QStringLiteral("LocalSettingsTable");
    d.kind = db::DatasetKind::Memory;
    d.openAtCreation = false;
    d.fields = {field("SQLUser", FieldType::Text, 30, 30),
                field("SQLPassword", FieldType::Text, 30, 20),
                field("Language", FieldType::Text, 50),
                field("StartupCategory", FieldType::SmallInt),
                field("DefaultWebPage", FieldType::Text, 255),
                field("DefaultFileFolder", FieldType::Text, 255),
                field("AutoPreviewPanel", FieldType::Boolean),
                field("OutlookPanelVisible", FieldType::Boolean),
                field("RestoreFromDBBeforeOpen", FieldType::Boolean),
                field("DetailDocumentTypes", FieldType::Boolean)};
    return d;
}

// The order matters: the before-connect handler and the record rules are in place before
// openDeclared connects, so the first connect reads the login and open-time events already run the
// rules.
TMaintenanceDataModule::TMaintenanceDataModule(const std::vector<db::DatasetDef>& defs,
                                               const Binder& bindHandlers) {
    installSchemaTableInfo();
    MaintenanceDatabase.setParams({QStringLiteral("password="), QStringLiteral("user name=vorsal")});
    MaintenanceDatabase.beforeConnect = [this](db::Connection& c) { MaintenanceDatabaseBeforeConnect(c); };
    create(defs);
    if (bindHandlers)
        bindHandlers(*this);
    // Set before opening, so rules running during open can reach the module through the global; a
    // failure clears it and rethrows.
    MaintenanceDataModule = this;
    try {
        openDeclared();
    } catch (...) {
        MaintenanceDataModule = nullptr;
        throw;
    }
}

TMaintenanceDataModule::~TMaintenanceDataModule() {
    // The datasets close before the connection; events still run, errors
    // at the end of the run are dropped.
    for (auto it = m_dataSets.rbegin(); it != m_dataSets.rend(); ++it) {
        try {
            (*it)->close();
        } catch (...) {
        }
    }
    MaintenanceDatabase.close();
    // Leaves the global alone when a newer module has already replaced it.
    if (MaintenanceDataModule == this)
        MaintenanceDataModule = nullptr;
    session().clear();
}

void TMaintenanceDataModule::create(const std::vector<db::DatasetDef>& defs) {
    // Works on a copy: LocalSettingsTable is put first and DeleteQuery last, but only when the
    // caller did not declare them.
    std::vector<db::DatasetDef> all = defs;
    auto declared = [&](const QString& name) {
        return std::any_of(all.begin(), all.end(), [&](const db::DatasetDef& d) { return d.name == name; });
    };
    if (!declared(QStringLiteral("LocalSettingsTable")))
        all.insert(all.begin(), localSettingsDef());
    if (!declared(QStringLiteral("DeleteQuery"))) {
        db::DatasetDef q;
        q.name = QStringLiteral("DeleteQuery");
        q.kind = db::DatasetKind::Query;
        q.openAtCreation = false;
        all.push_back(q);
    }
    for (const db::DatasetDef& def : all) {
        std::unique_ptr<db::DataSet> set;
        switch (def.kind) {
        case db::DatasetKind::Table:
            set = std::make_unique<db::Table>(def, &MaintenanceDatabase);
            break;
        case db::DatasetKind::Query:
            set = std::make_unique<db::Query>(def, &MaintenanceDatabase);
            break;
        case db::DatasetKind::Memory:
            set = std::make_unique<db::MemTable>(def);
            break;
        }
        // The resolver looks a name up when it is needed, so a lookup dataset may be declared
        // after the dataset that uses it.
        set->setLookupResolver([this](const QString& name) { return dataset(name); });
        if (!def.dataSource.isEmpty())
            m_dataSources.push_back(std::make_unique<db::DataSource>(def.dataSource, set.get()));
        m_dataSets.push_back(std::move(set));
    }
    // A second pass, run once every data source exists, so a detail may be declared before its
    // master; an unknown master source throws out of the constructor.
    for (const auto& set : m_dataSets) {
        const db::DatasetDef& def = set->def();
        if (def.masterSource.isEmpty())
            continue;
        db::DataSource* master = dataSource(def.masterSource);
        if (!master || !master->dataSet())
            throw db::DatabaseError(
                QStringLiteral("%1: master data source '%2' not found").arg(def.name, def.masterSource));
        set->setMaster(master->dataSet(), def.masterFields);
    }
    // A caller-declared LocalSettingsTable that is not in memory, or a DeleteQuery that is not a
    // query, casts to nullptr and fails here.
    m_localSettings = dynamic_cast<db::MemTable*>(dataset(QStringLiteral("LocalSettingsTable")));
    m_deleteQuery = query(QStringLiteral("DeleteQuery"));
    if (!m_localSettings || !m_deleteQuery)
        throw db::DatabaseError(
            QStringLiteral("LocalSettingsTable and DeleteQuery must be an in-memory table and a "
                           "query"));
}

void TMaintenanceDataModule::openWithDependencies(db::DataSet& set, std::vector<db::DataSet*>& opening) {
    // The opening chain breaks cycles: if A's master is B and B's master is A, opening A reaches
    // B, skips A because it is already on the chain, opens B, then opens A.
    if (set.isActive() || std::find(opening.begin(), opening.end(), &set) != opening.end())
        return;
    opening.push_back(&set);
    if (db::DataSet* master = set.master())
        openWithDependencies(*master, opening);
    set.open(); // opens the lookup datasets of its fields first
    opening.pop_back();
}

void TMaintenanceDataModule::openDeclared() {
    // Connects first, which runs the before-connect login read; queries are never opened here,
    // even when declared open.
    MaintenanceDatabase.open();
    std::vector<db::DataSet*> opening;
    for (const auto& set : m_dataSets)
        if (set->def().openAtCreation && set->def().kind != db::DatasetKind::Query)
            openWithDependencies(*set, opening);
}

void readLocalSettings(db::MemTable& settings, db::Connection& connection) {
    const IniFile ini(programFile(QStringLiteral("localsettings.dat")));
    // A refused file throws before the table is opened or a record is added.
    if (ini.refused())
        throw db::DatabaseError(ini.error());
    const QString user =
        ini.readString(QStringLiteral("SQLServer"), QStringLiteral("loginName"), QStringLiteral("vorsal"));
    const QString password =
        ini.readString(QStringLiteral("SQLServer"), QStringLiteral("Password"), QString());
    settings.open();
    // Each call appends a new record, so every connect adds one more.
    settings.insert();
    settings[QStringLiteral("SQLUser")].setAsString(user);
    settings[QStringLiteral("SQLPassword")].setAsString(password);
    settings[QStringLiteral("Language")].setAsString(ini.readString(
        QStringLiteral("ProgramSettings"), QStringLiteral("Language"), QStringLiteral("English")));
    settings.post();
    // The login reaches the connection whole: the record's fields keep only
    // as many characters as they are wide.
    connection.setParam(QStringLiteral("USER NAME"), user);
    connection.setParam(QStringLiteral("Password"), password);
}

void TMaintenanceDataModule::MaintenanceDatabaseBeforeConnect(db::Connection& sender) {
    readLocalSettings(LocalSettingsTable(), sender);
}

// The first match wins if two datasets share a name.
db::DataSet* TMaintenanceDataModule::dataset(const QString& name) const {
    for (const auto& set : m_dataSets)
        if (set->name() == name)
            return set.get();
    return nullptr;
}

db::DataSource* TMaintenanceDataModule::dataSource(const QString& name) const {
    for (const auto& source : m_dataSources)
        if (source->objectName() == name)
            return source.get();
    return nullptr;
}

db::DataSet& TMaintenanceDataModule::operator[](const QString& name) const {
    if (db::DataSet* set = dataset(name))
        return *set;
    throw db::DatabaseError(QStringLiteral("The data module has no dataset '%1'").arg(name));
}

} // namespace kelmora::data
