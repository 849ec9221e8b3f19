// A table or query of another database, read through a Qt SQL driver on a
// connection of its own, with the rights of the login typed for it. The
// password serves the login and is not kept.
//
// Nothing read this way may change the database or the server:
//   - the reading runs in a transaction that is made read-only and checked
//     to be so before anything is read (SQLite: the connection's
//     query_only flag; PostgreSQL: SET TRANSACTION READ ONLY, read back),
//     and that is always rolled back at the end; an engine that cannot be
//     made read-only this way is not read at all;
//   - a typed statement is one SELECT (or WITH ... SELECT), without ';'
//     inside it;
//   - on PostgreSQL a read-only transaction still runs functions that act
//     on the server (lo_from_bytea, pg_terminate_backend, pg_reload_conf,
//     pg_stat_reset, pg_sleep, ...). PostgreSQL marks every such function
//     volatile, so the statement is first parsed by the server itself (as
//     a temporary view, in a transaction rolled back at once) and every
//     function and operator it names is looked up: only stable and
//     immutable ones, and a few volatile ones that merely compute a value,
//     may run. Views and functions the database itself defines run as
//     they are defined.
// The same holds for ODBC sources: the database behind the driver is asked
// what it is, and gets its engine's treatment.

#include "platform/exchange/import_source.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kelmora::exchange {

namespace {

QAtomicInt g_connections;

QString describe(const DatabaseConnection& c) {
    if (c.driver == QLatin1String("QODBC") && c.host.isEmpty()) {
        // A connection string names its parts; the password is never shown.
        QStringList shown;
        for (const QString& part : c.databaseName.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
            if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) != 0 &&
                key.compare(QLatin1String("Password"), Qt::CaseInsensitive) != 0)
                shown << part.trimmed();
        }
        return shown.join(QLatin1Char(';'));
    }
    return c.host.isEmpty() ? c.databaseName : QStringLiteral("%1 on %2").arg(c.databaseName, c.host);
}

// The engine behind a connection, as far as making it read-only goes.
enum class Engine { SQLite, PostgreSQL, Unknown };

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
            m_engine = engineOf(db, c.driver);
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
    Engine engine() const { return m_engine; }

private:
    // Qt's own drivers say it; behind ODBC the database is asked, before
    // any transaction begins (a failed question would end one).
    static Engine engineOf(const QSqlDatabase& db, const QString& driver) {
        if (driver == QLatin1String("QSQLITE"))
            return Engine::SQLite;
        if (driver == QLatin1String("QPSQL"))
            return Engine::PostgreSQL;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT version()")) && q.next() &&
            q.value(0).toString().startsWith(QLatin1String("PostgreSQL")))
            return Engine::PostgreSQL;
        q.finish();
        if (q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next())
            return Engine::SQLite;
        return Engine::Unknown;
    }

    QString m_name;
    Engine m_engine = Engine::Unknown;
};

QString firstRowText(QSqlQuery& q) {
    return q.next() ? q.value(0).toString() : QString();
}

// A transaction made read-only, checked, and always rolled back.
class ReadOnlyTransaction {
public:
    ReadOnlyTransaction(QSqlDatabase db, Engine engine, const QString& source)
        : m_db(std::move(db)) {
        const auto refuse = [&](const QString& why) {
            throw SourceError(QStringLiteral("The database %1 cannot be read safely, so nothing was read: %2")
                                  .arg(source, why));
        };
        if (engine == Engine::Unknown)
            refuse(QStringLiteral("the program can make only SQLite and PostgreSQL databases read-only"));
        if (!m_db.transaction())
            refuse(QStringLiteral("no transaction can be started (%1)").arg(m_db.lastError().text()));
        m_open = true;
        try {
            QSqlQuery q(m_db);
            bool readOnly = false;
            if (engine == Engine::PostgreSQL) {
                if (!q.exec(QStringLiteral("SET TRANSACTION READ ONLY")))
                    refuse(QStringLiteral("the transaction cannot be made read-only (%1)")
                               .arg(q.lastError().text()));
                readOnly = q.exec(QStringLiteral("SHOW transaction_read_only")) &&
                           firstRowText(q) == QLatin1String("on");
            } else {
                if (!q.exec(QStringLiteral("PRAGMA query_only = 1")))
                    refuse(QStringLiteral("the connection cannot be made read-only (%1)")
                               .arg(q.lastError().text()));
                readOnly =
                    q.exec(QStringLiteral("PRAGMA query_only")) && firstRowText(q) == QLatin1String("1");
            }
            if (!readOnly)
                refuse(QStringLiteral("the database does not confirm that the transaction is read-only"));
        } catch (...) {
            rollback();
            throw;
        }
    }
    ~ReadOnlyTransaction() { rollback(); }
    ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
    ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

    void rollback() {
        if (m_open)
            m_db.rollback();
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// The typed statement without trailing ';' and blanks, or empty when it
// is not one SELECT.
QString oneSelect(const QString& statement) {
    QString s = statement.trimmed();
    while (s.endsWith(QLatin1Char(';'))) {
        s.chop(1);
        s = s.trimmed();
    }
    if (s.contains(QLatin1Char(';')))
        return QString();
    static const QRegularExpression first(QStringLiteral("^(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return first.match(s).hasMatch() ? s : QString();
}

// Volatile functions of PostgreSQL that only compute a value.
bool harmlessVolatile(const QString& schema, const QString& name) {
    static const QSet<QString> names = {QStringLiteral("random"), QStringLiteral("clock_timestamp"),
                                        QStringLiteral("timeofday"), QStringLiteral("gen_random_uuid")};
    return schema == QLatin1String("pg_catalog") && names.contains(name);
}

// The functions a PostgreSQL statement names that are not allowed, as the
// server spells them ("pg_terminate_backend(integer,bigint)"). The server
// parses the statement into a temporary view; the stored parse tree names
// every function and operator by its number. Throws SourceError when the
// statement cannot be parsed.
QStringList forbiddenFunctions(QSqlDatabase db, const QString& statement, const QString& source) {
    if (!db.transaction())
        throw SourceError(
            QStringLiteral("The statement cannot be checked on %1: %2").arg(source, db.lastError().text()));
    struct Rollback {
        QSqlDatabase& db;
        ~Rollback() { db.rollback(); }
    } rollback{db};

    QSqlQuery q(db);
    // The statement holds no ';' (oneSelect), so this is one statement; the
    // line breaks end a comment at the statement's end.
    if (!q.exec(QStringLiteral("CREATE TEMPORARY VIEW kelmora_import_check AS SELECT 1 FROM (\n%1\n) AS "
                               "kelmora_import_statement")
                    .arg(statement)))
        throw SourceError(QStringLiteral("The statement cannot be read on %1: %2")
                              .arg(source, q.lastError().databaseText().trimmed().isEmpty()
                                               ? q.lastError().text()
                                               : q.lastError().databaseText().trimmed()));
    if (!q.exec(QStringLiteral("SELECT r.ev_action::text FROM pg_catalog.pg_rewrite r WHERE r.ev_class = "
                               "CAST('pg_temp.kelmora_import_check' AS pg_catalog.regclass)")) ||
        !q.next())
        throw SourceError(
            QStringLiteral("The statement cannot be checked on %1: %2").arg(source, q.lastError().text()));
    const QString tree = q.value(0).toString();
    q.finish();

    // Function numbers under every key that holds one, operator numbers
    // (their functions are looked up) under the others.
    static const QRegularExpression single(
        QStringLiteral(":(funcid|opfuncid|aggfnoid|winfnoid|tsmhandler|hashfuncid|negfuncid|opno|eqop|sortop)"
                       " (\\d+)"));
    static const QRegularExpression list(QStringLiteral(":opnos \\(o ([\\d ]+)\\)"));
    QSet<QString> functions;
    QSet<QString> operators;
    for (auto it = single.globalMatch(tree); it.hasNext();) {
        const auto m = it.next();
        const QString key = m.captured(1);
        const QString oid = m.captured(2);
        if (oid == QLatin1String("0"))
            continue;
        if (key == QLatin1String("opno") || key == QLatin1String("eqop") || key == QLatin1String("sortop"))
            operators.insert(oid);
        else
            functions.insert(oid);
    }
    for (auto it = list.globalMatch(tree); it.hasNext();)
        for (const QString& oid : it.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            operators.insert(oid);
    if (functions.isEmpty() && operators.isEmpty())
        return {};

    const auto arrayText = [](const QSet<QString>& oids) {
        QStringList sorted(oids.begin(), oids.end());
        sorted.sort();
        return QStringLiteral("{%1}").arg(sorted.join(QLatin1Char(',')));
    };
    if (!q.prepare(QStringLiteral(
            "SELECT p.oid::pg_catalog.regprocedure::text, p.provolatile::text, n.nspname::text, "
            "p.proname::text FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = "
            "p.pronamespace "
            "WHERE p.oid = ANY (CAST(? AS pg_catalog.oid[])) OR p.oid IN (SELECT o.oprcode FROM "
            "pg_catalog.pg_operator o WHERE o.oid = ANY (CAST(? AS pg_catalog.oid[])))")))
        throw SourceError(
            QStringLiteral("The statement cannot be checked on %1: %2").arg(source, q.lastError().text()));
    q.addBindValue(arrayText(functions));
    q.addBindValue(arrayText(operators));
    if (!q.exec())
        throw SourceError(
            QStringLiteral("The statement cannot be checked on %1: %2").arg(source, q.lastError().text()));
    QStringList forbidden;
    while (q.next()) {
        const QString volatility = q.value(1).toString();
        if (volatility == QLatin1String("i") || volatility == QLatin1String("s"))
            continue;
        if (harmlessVolatile(q.value(2).toString(), q.value(3).toString()))
            continue;
        forbidden << q.value(0).toString();
    }
    forbidden.sort();
    return forbidden;
}

class DatabaseSource : public ImportSource {
public:
    DatabaseSource(const DatabaseConnection& c, const QString& password, const QString& table,
                   const QString& statement)
        : m_connection(c, password) {
        QSqlDatabase db = m_connection.db();
        const QString source = describe(c);
        QString sql;
        if (!statement.trimmed().isEmpty()) {
            sql = oneSelect(statement);
            if (sql.isEmpty())
                throw SourceError(QStringLiteral("Only one SELECT statement can be read."));
            if (m_connection.engine() == Engine::PostgreSQL) {
                const QStringList forbidden = forbiddenFunctions(db, sql, source);
                if (!forbidden.isEmpty())
                    throw SourceError(QStringLiteral("The statement calls %1, which can act on the database "
                                                     "or the server; only functions that read can be used.")
                                          .arg(forbidden.join(QStringLiteral(", "))));
            }
        } else {
            const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
            const QString name = table.isEmpty() ? QString() : table;
            if (name.isEmpty() || !tables.contains(name))
                throw SourceError(
                    name.isEmpty()
                        ? QStringLiteral("No table is chosen.")
                        : QStringLiteral("The database %1 has no table \"%2\".").arg(source, name));
            // The name is one of the database's own, written as an identifier.
            QStringList parts = name.split(QLatin1Char('.'));
            for (QString& part : parts)
                part = db.driver()->escapeIdentifier(part, QSqlDriver::TableName);
            sql = QStringLiteral("SELECT * FROM ") + parts.join(QLatin1Char('.'));
        }
        m_transaction = std::make_unique<ReadOnlyTransaction>(db, m_connection.engine(), source);
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        if (!m_query->exec(sql))
            throw SourceError(QStringLiteral("The database %1 cannot be read: %2")
                                  .arg(source, m_query->lastError().text()));
        const QSqlRecord record = m_query->record();
        for (int i = 0; i < record.count(); ++i)
            m_columns << record.fieldName(i);
    }
    ~DatabaseSource() override {
        m_query.reset();
        m_transaction.reset();
    }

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
    // Declared in this order so that they go in the reverse one: the
    // query, then the transaction (rolled back), then the connection.
    OwnConnection m_connection;
    std::unique_ptr<ReadOnlyTransaction> m_transaction;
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
