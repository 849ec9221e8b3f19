/*
 * Turns the table catalogue into engine-specific DDL and runs it. createStatements walks tables()
 * and emits each CREATE TABLE followed by its indexes, and createDatabase runs those statements
 * and the seed rows in one transaction. upgradeDatabase first adds missing list indexes, each in
 * its own transaction. Then, only if the user table lacks its name-key column, it adds and fills
 * that column in a second transaction. schemaExists and the has* probes read the engine's
 * catalogue (information_schema and pg_indexes on PostgreSQL, sqlite_master and table_info
 * otherwise), so each step runs only when it is needed.
 */
#include "data/schema/schema.h"

#include "platform/core/case_fold.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kelmora::schema {

namespace {

// Builds one CREATE TABLE. A RowKey identity column comes first when the table has neither a
// primary key nor an identity column, then each column follows in catalogue order. The identity
// column is written by the dialect in place of its type and NOT NULL. For MaintenanceWorkorderPart
// this gives RowKey, WorkOrderNo, PartCode, Quantity, Cost and Note with no PRIMARY KEY clause;
// for MaintenanceAutomaticRequest it gives the columns and then PRIMARY KEY (RequestID).
QString createTable(const TableDef& t, const db::Dialect& d) {
    QStringList parts;
    if (t.hasSurrogateKey())
        parts << d.identityColumn(kSurrogateKey);
    for (const ColumnDef& c : t.columns) {
        if (c.name == t.identity) {
            parts << d.identityColumn(c.name);
            continue;
        }
        QString line = c.name + QLatin1Char(' ') + d.columnType(c.type, c.width);
        if (c.notNull)
            line += QStringLiteral(" NOT NULL");
        parts << line;
    }
    if (!t.primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(t.primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE dbo.%1 (\n  %2\n)").arg(t.name, parts.join(QStringLiteral(",\n  ")));
}

// The screen names seeded for Admin, one MaintenanceAuthority row each, so a new database starts
// with six rights rows.
const char* const kAreas[] = {"Requests",          "Work Orders", "Equipments",
                              "Maintenance Plans", "Calendar",    "Descriptions"};

} // namespace

// Plain indexes go straight to the dialect. A folded index is emitted only on PostgreSQL, with its
// expression wrapped in an extra pair of parentheses, as PostgreSQL requires for an index on an
// expression. On any other engine the empty result tells callers to skip it.
QString indexStatement(const TableDef& table, const IndexDef& index, const db::Dialect& dialect) {
    if (!index.folded)
        return dialect.createIndex(index.name, table.name, index.columns, index.unique);
    if (!dialect.isPostgreSQL())
        return {};
    return dialect.createIndex(index.name, table.name,
                               QStringLiteral("(%1)").arg(dialect.foldedText(index.columns)), index.unique);
}

QStringList createStatements(const db::Dialect& dialect) {
    QStringList out;
    // Every table is created as dbo.<name>, so PostgreSQL needs the schema first; no schema
    // statement is emitted for other engines.
    if (dialect.isPostgreSQL())
        out << QStringLiteral("CREATE SCHEMA IF NOT EXISTS dbo");
    for (const TableDef& t : tables()) {
        out << createTable(t, dialect);
        for (const IndexDef& i : t.indexes) {
            // Empty for folded indexes outside PostgreSQL; those are skipped instead of being sent
            // as empty statements.
            const QString sql = indexStatement(t, i, dialect);
            if (!sql.isEmpty())
                out << sql;
        }
    }
    return out;
}

bool createDatabase(QSqlDatabase& db, const db::Dialect& dialect, const SeedOptions& seed, QString* error) {
    // Checked before the transaction opens, so a missing hash leaves the database untouched.
    if (seed.adminPasswordHash.isEmpty()) {
        if (error)
            *error = QStringLiteral("The administrator's password is missing.");
        return false;
    }
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // Every failure after the transaction starts goes through here: the query is finished before
    // the rollback so that no open statement is left on the connection.
    auto fail = [&](const QSqlError& e) {
        if (error)
            *error = e.text();
        q.finish();
        db.rollback();
        return false;
    };
    for (const QString& sql : createStatements(dialect)) {
        if (!q.exec(sql))
            return fail(q.lastError());
    }
    struct Seed {
        QString sql;
        QVariantList values;
    };
    // The admin's UserNameKey comes from caseFoldKey, the same function the upgrade uses to fill
    // older databases, so both kinds of database hold the same key for the same name.
    std::vector<Seed> rows = {
        {QStringLiteral(
             "INSERT INTO dbo.NumberCounter (MaintenanceMandatoryReqID, MaintenancePreventiveReqID, "
             "MaintenanceWorkOrderID) VALUES (?, ?, ?)"),
         {1, 1, 1}},
        {QStringLiteral("INSERT INTO dbo.EquipmentFlexibleFieldLabel (Field1) VALUES (?)"),
         {QVariant(QString())}},
        {QStringLiteral("INSERT INTO dbo.GeneralSettings (IISServer) VALUES (?)"),
         {QStringLiteral("http://localhost")}},
        {QStringLiteral("INSERT INTO dbo.User (UserName, Password, UserNameKey) VALUES (?, ?, ?)"),
         {QStringLiteral("Admin"), seed.adminPasswordHash, caseFoldKey(QStringLiteral("Admin"))}},
    };
    for (const char* area : kAreas)
        rows.push_back(
            {QStringLiteral("INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) "
                            "VALUES (?, ?, ?)"),
             {QStringLiteral("Admin"), QString::fromLatin1(area), QStringLiteral("Insert/Delete")}});
    // Each seed is prepared and its values are bound in order. One failed row rolls back the
    // created tables as well.
    for (const Seed& s : rows) {
        if (!q.prepare(s.sql))
            return fail(q.lastError());
        for (const QVariant& v : s.values)
            q.addBindValue(v);
        if (!q.exec())
            return fail(q.lastError());
    }
    q.finish();
    if (!db.commit()) {
        // The error is read before the rollback, which could replace lastError.
        QSqlError e = db.lastError();
        db.rollback();
        if (error)
            *error = e.text();
        return false;
    }
    return true;
}

// PostgreSQL folds the unquoted name User to lower case in its catalogue, hence 'user'. A failed
// query counts as no schema, so upgradeDatabase then leaves the database alone.
bool schemaExists(QSqlDatabase& db, const db::Dialect& dialect) {
    QSqlQuery q(db);
    if (dialect.isPostgreSQL()) {
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = 'dbo' AND "
                                 "table_name = 'user'"));
    } else {
        q.prepare(QStringLiteral("SELECT 1 FROM dbo.sqlite_master WHERE type = 'table' AND name = 'User'"));
    }
    const bool found = q.exec() && q.next();
    q.finish();
    return found;
}

namespace {

// Sets *has to whether dbo.User already has UserNameKey. It returns false only when the probe
// itself fails, leaving the error on q. On SQLite, table_info gives one row per column with the
// name in column 1, which is compared without letter case as SQLite names are.
bool hasUserNameKey(QSqlQuery& q, const db::Dialect& dialect, bool* has) {
    if (dialect.isPostgreSQL()) {
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = 'dbo' AND "
                                 "table_name = 'user' AND column_name = 'usernamekey'"));
        if (!q.exec())
            return false;
        *has = q.next();
    } else {
        if (!q.exec(QStringLiteral("PRAGMA dbo.table_info(User)")))
            return false;
        *has = false;
        while (q.next())
            *has =
                *has || q.value(1).toString().compare(QLatin1String("UserNameKey"), Qt::CaseInsensitive) == 0;
    }
    q.finish();
    return true;
}

// Returns false on a failed query; otherwise *has tells whether an index of that name exists in
// dbo. PostgreSQL stores unquoted names in lower case, so the bound name is lowered as well.
bool hasIndex(QSqlQuery& q, const db::Dialect& dialect, const QString& name, bool* has) {
    q.prepare(
        dialect.isPostgreSQL()
            ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = 'dbo' AND indexname = lower(?)")
            : QStringLiteral("SELECT 1 FROM dbo.sqlite_master WHERE type = 'index' AND name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        return false;
    *has = q.next();
    q.finish();
    return true;
}

// Indexes added since the first version, each replacing an older one or
// none: the detail lines' indexes that serve the part-line and operation-line
// lists in the work orders' order (instead of the work-order number alone),
// the lists' orders by date and number (instead of the date alone), the
// work orders' sort and group columns with the number (instead of alone,
// whose order on PostgreSQL put blanks last), and the
// folded forms of the codes the text filters compare. Indexes only make
// reading faster: when they cannot be made (on PostgreSQL a login that does
// not own the tables) the database is used as it is.
void addListIndexes(QSqlDatabase& db, const db::Dialect& dialect) {
    struct Replacement {
        const char* table;
        const char* index;
        const char* old; // null: replaces none
    };
    // Each entry names the catalogue index to ensure and the older index it supersedes. The
    // definition itself is taken from tables(), so an entry whose table or index is not found
    // there produces no statement and is skipped.
    static const Replacement kReplaced[] = {
        {"MaintenanceWorkorderPart", "IX_WOPart_Line", "IX_WOPart_WO"},
        {"MaintenanceWorkorderChecklist", "IX_WOChecklist_Line", "IX_WOChecklist_WO"},
        {"MaintenanceMandatoryRequest", "IX_MandReq_DateID", "IX_MandReq_Date"},
        {"MaintenanceAutomaticRequest", "IX_AutoReq_DateID", "IX_AutoReq_Date"},
        {"MaintenanceWorkorder", "IX_WO_ServiceDateNo", "IX_WO_ServiceDate"},
        {"MaintenanceWorkorder", "IX_WO_EquipmentNo", "IX_WO_Equipment"},
        {"MaintenanceWorkorder", "IX_WO_StatusNo", "IX_WO_Status"},
        {"MaintenanceWorkorder", "IX_WO_PriorityNo", "IX_WO_Priority"},
        {"MaintenanceMandatoryRequest", "IX_MandReq_EquipmentFolded", nullptr},
        {"MaintenanceAutomaticRequest", "IX_AutoReq_EquipmentFolded", nullptr},
        {"MaintenanceAutomaticRequest", "IX_AutoReq_PlanFolded", nullptr},
        {"MaintenanceWorkorder", "IX_WO_EquipmentFolded", nullptr},
        {"MaintenanceWorkorder", "IX_WO_PlanFolded", nullptr},
        {"MaintenanceWorkorderChecklist", "IX_WOChecklist_OperationFolded", nullptr},
        {"MaintenanceWorkorderPart", "IX_WOPart_PartFolded", nullptr},
        {"Equipment", "IX_Equipment_CodeFolded", nullptr}};
    QSqlQuery q(db);
    for (const Replacement& r : kReplaced) {
        const TableDef* t = table(QString::fromLatin1(r.table));
        const IndexDef* wanted = nullptr;
        if (t)
            for (const IndexDef& i : t->indexes)
                if (i.name == QLatin1String(r.index))
                    wanted = &i;
        const QString create = wanted ? indexStatement(*t, *wanted, dialect) : QString();
        bool has = true;
        // Skipped without a transaction when the engine has no such index, the probe fails or the
        // index already exists, so a run on an up-to-date database changes nothing.
        if (create.isEmpty() || !hasIndex(q, dialect, wanted->name, &has) || has)
            continue;
        // A transaction that cannot start ends the whole pass, and the remaining entries are left
        // untried.
        if (!db.transaction())
            return;
        // Drop and create succeed or fail together: a failed create rolls back the drop, so the
        // old index stays in use.
        const bool made =
            (!r.old || q.exec(QStringLiteral("DROP INDEX IF EXISTS dbo.") + QString::fromLatin1(r.old))) &&
            q.exec(create);
        q.finish();
        if (!made || !db.commit()) {
            db.rollback();
            continue;
        }
        // The planner learns how selective the folded form is only from the table's statistics, which
        // include an expression index's values once gathered again.
        if (wanted->folded) {
            // Reached only on PostgreSQL, since folded indexes produce no statement elsewhere; its
            // result is not checked.
            q.exec(QStringLiteral("ANALYZE dbo.") + t->name);
            q.finish();
        }
    }
}

} // namespace

// The index pass runs before the name-key check and in its own transactions, so it happens even
// when the key column already exists, and its failures never stop the key upgrade.
bool upgradeDatabase(QSqlDatabase& db, const db::Dialect& dialect, QString* error) {
    // Nothing is changed in a database that is not the program's; opening
    // its tables reports that.
    if (!schemaExists(db, dialect))
        return true;
    addListIndexes(db, dialect);
    QSqlQuery q(db);
    bool upToDate = false;
    if (!hasUserNameKey(q, dialect, &upToDate)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (upToDate)
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        q.finish();
        db.rollback();
        return false;
    };
    // Existing rows get an empty key from the default, and each is filled below before the unique
    // index is created.
    if (!q.exec(QStringLiteral("ALTER TABLE dbo.User ADD COLUMN UserNameKey TEXT NOT NULL DEFAULT ''")))
        return fail(q.lastError().text());
    if (!q.exec(QStringLiteral("SELECT UserName FROM dbo.User")))
        return fail(q.lastError().text());
    // The names are copied out first because q is reused for the updates, which would discard this
    // result set.
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    // Maps each key to the first name that produced it. A second name with the same key aborts the
    // upgrade and rolls back everything, the added column included. For example, if caseFoldKey
    // gives one key for Admin and admin, the message names both of them.
    QHash<QString, QString> byKey;
    for (const QString& name : names) {
        const QString key = caseFoldKey(name);
        if (byKey.contains(key))
            return fail(QStringLiteral("The user names \"%1\" and \"%2\" differ only in letter case; rename "
                                       "one of them before this version of the program can use the database.")
                            .arg(byKey.value(key), name));
        byKey.insert(key, name);
        q.prepare(QStringLiteral("UPDATE dbo.User SET UserNameKey = ? WHERE UserName = ?"));
        q.addBindValue(key);
        q.addBindValue(name);
        if (!q.exec())
            return fail(q.lastError().text());
    }
    // The index it replaces compared letter case differently on each engine.
    if (!q.exec(QStringLiteral("DROP INDEX IF EXISTS dbo.UX_User_NameNoCase")) ||
        !q.exec(dialect.createIndex(QStringLiteral("UX_User_NameKey"), QStringLiteral("User"),
                                    QStringLiteral("UserNameKey"), true)))
        return fail(q.lastError().text());
    q.finish();
    if (!db.commit()) {
        // The text is captured before the rollback can overwrite it.
        const QString text = db.lastError().text();
        db.rollback();
        if (error)
            *error = text;
        return false;
    }
    return true;
}

} // namespace kelmora::schema
