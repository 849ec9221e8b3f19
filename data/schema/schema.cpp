#include "data/schema/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kelmora::schema {

namespace {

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

const char* const kAreas[] = {"Requests",          "Work Orders", "Equipments",
                              "Maintenance Plans", "Calendar",    "Descriptions"};

} // namespace

QStringList createStatements(const db::Dialect& dialect) {
    QStringList out;
    if (dialect.isPostgreSQL())
        out << QStringLiteral("CREATE SCHEMA IF NOT EXISTS dbo");
    for (const TableDef& t : tables()) {
        out << createTable(t, dialect);
        for (const IndexDef& i : t.indexes)
            out << dialect.createIndex(i.name, t.name, i.columns, i.unique);
    }
    out << dialect.uniqueNoCaseIndex(QStringLiteral("UX_User_NameNoCase"), QStringLiteral("User"),
                                     QStringLiteral("UserName"));
    return out;
}

bool createDatabase(QSqlDatabase& db, const db::Dialect& dialect, const SeedOptions& seed, QString* error) {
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
    std::vector<Seed> rows = {
        {QStringLiteral(
             "INSERT INTO dbo.NumberCounter (MaintenanceMandatoryReqID, MaintenancePreventiveReqID, "
             "MaintenanceWorkOrderID) VALUES (?, ?, ?)"),
         {1, 1, 1}},
        {QStringLiteral("INSERT INTO dbo.EquipmentFlexibleFieldLabel (Field1) VALUES (?)"),
         {QVariant(QString())}},
        {QStringLiteral("INSERT INTO dbo.GeneralSettings (IISServer) VALUES (?)"),
         {QStringLiteral("http://localhost")}},
        {QStringLiteral("INSERT INTO dbo.User (UserName, Password) VALUES (?, ?)"),
         {QStringLiteral("Admin"), seed.adminPasswordHash}},
    };
    for (const char* area : kAreas)
        rows.push_back(
            {QStringLiteral("INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) "
                            "VALUES (?, ?, ?)"),
             {QStringLiteral("Admin"), QString::fromLatin1(area), QStringLiteral("Insert/Delete")}});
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
        QSqlError e = db.lastError();
        db.rollback();
        if (error)
            *error = e.text();
        return false;
    }
    return true;
}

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

} // namespace kelmora::schema
