// A table or query of another database, read through a Qt SQL driver on a
// connection of its own, opened for reading only. The password serves the
// login and is not kept.

#include "platform/exchange/import_source.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kelmora::exchange {

namespace {

QAtomicInt g_connections;

QString describe(const DatabaseConnection& c) {
    return c.host.isEmpty() ? c.databaseName : QStringLiteral("%1 on %2").arg(c.databaseName, c.host);
}

// A connection of its own, removed when it goes.
class OwnConnection {
public:
    OwnConnection(const DatabaseConnection& c, const QString& password)
        : m_name(QStringLiteral("kelmora-import-%1").arg(g_connections.fetchAndAddRelaxed(1))) {
        if (!QSqlDatabase::isDriverAvailable(c.driver))
            throw SourceError(QStringLiteral("The database driver \"%1\" is not installed.").arg(c.driver));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(c.driver, m_name);
            db.setDatabaseName(c.databaseName);
            if (!c.host.isEmpty())
                db.setHostName(c.host);
            if (c.port > 0)
                db.setPort(c.port);
            if (!c.user.isEmpty())
                db.setUserName(c.user);
            if (c.driver == QLatin1String("QSQLITE"))
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            const bool opened = db.open(c.user, password);
            db.setPassword(QString());
            if (!opened) {
                const QString why = db.lastError().text();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_name);
                throw SourceError(
                    QStringLiteral("The database %1 cannot be opened: %2").arg(describe(c), why));
            }
            if (c.driver == QLatin1String("QPSQL")) {
                QSqlQuery readOnly(db);
                readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
            }
        }
    }
    ~OwnConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Only one statement that reads.
bool readsOnly(const QString& statement) {
    QString s = statement.trimmed();
    while (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    if (s.contains(QLatin1Char(';')))
        return false;
    return s.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
           s.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

class DatabaseSource : public ImportSource {
public:
    DatabaseSource(const DatabaseConnection& c, const QString& password, const QString& table,
                   const QString& statement)
        : m_connection(c, password) {
        QSqlDatabase db = m_connection.db();
        QString sql;
        if (!statement.trimmed().isEmpty()) {
            if (!readsOnly(statement))
                throw SourceError(QStringLiteral("Only one SELECT statement can be read."));
            sql = statement.trimmed();
            while (sql.endsWith(QLatin1Char(';')))
                sql.chop(1);
        } else {
            const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
            const QString name = table.isEmpty() ? QString() : table;
            if (name.isEmpty() || !tables.contains(name))
                throw SourceError(
                    name.isEmpty()
                        ? QStringLiteral("No table is chosen.")
                        : QStringLiteral("The database %1 has no table \"%2\".").arg(describe(c), name));
            // The name is one of the database's own, written as an identifier.
            QStringList parts = name.split(QLatin1Char('.'));
            for (QString& part : parts)
                part = db.driver()->escapeIdentifier(part, QSqlDriver::TableName);
            sql = QStringLiteral("SELECT * FROM ") + parts.join(QLatin1Char('.'));
        }
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        if (!m_query->exec(sql))
            throw SourceError(QStringLiteral("The database %1 cannot be read: %2")
                                  .arg(describe(c), m_query->lastError().text()));
        const QSqlRecord record = m_query->record();
        for (int i = 0; i < record.count(); ++i)
            m_columns << record.fieldName(i);
    }
    ~DatabaseSource() override { m_query.reset(); }

    QStringList columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        if (!m_query->next()) {
            if (m_query->lastError().isValid())
                throw SourceError(
                    QStringLiteral("The database cannot be read: %1").arg(m_query->lastError().text()));
            return false;
        }
        row.clear();
        for (int i = 0; i < m_columns.size(); ++i) {
            QVariant v = m_query->value(i);
            if (v.typeId() == QMetaType::QDateTime) // a reading, never a point in time
                v = QDateTime(v.toDateTime().date(), v.toDateTime().time(), Qt::UTC);
            row.append(v);
        }
        return true;
    }

private:
    OwnConnection m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    QStringList m_columns;
};

} // namespace

std::unique_ptr<ImportSource> openDatabaseSource(const DatabaseConnection& connection,
                                                 const QString& password, const QString& table,
                                                 const QString& query) {
    return std::make_unique<DatabaseSource>(connection, password, table, query);
}

QStringList databaseTables(const DatabaseConnection& connection, const QString& password) {
    OwnConnection own(connection, password);
    QSqlDatabase db = own.db();
    QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
    tables.sort(Qt::CaseInsensitive);
    return tables;
}

} // namespace kelmora::exchange
