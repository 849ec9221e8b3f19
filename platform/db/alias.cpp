/*
 * Turns a database alias into connection settings and opens Qt SQL connections with them.
 * loadAlias returns an override set in this process when there is one; otherwise it reads the
 * alias's section of aliases.ini, upper-cases the driver, and then checks the port or resolves the
 * SQLite path. openConnection refuses a config that carries an error. For SQLite it first
 * classifies the file through a separate read-only connection, then opens in memory; for
 * PostgreSQL it connects with the login. A failed open removes the named connection again.
 */
#include "platform/db/alias.h"

#include "platform/core/ini_file.h"
#include "platform/core/program_folder.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace kelmora::db {

namespace {
// Keys are lower-cased alias names, so setAliasOverride and loadAlias match an alias whatever its
// case.
QHash<QString, AliasConfig>& overrides() {
    static QHash<QString, AliasConfig> map;
    return map;
}
} // namespace

QString defaultSqliteFile() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    return dir + QStringLiteral("/kelmora/kelmora.db");
}

void setAliasOverride(const QString& alias, const AliasConfig& config) {
    overrides().insert(alias.toLower(), config);
}

void clearAliasOverrides() {
    overrides().clear();
}

namespace {

const QString kSQLite = QStringLiteral("QSQLITE");
const QString kPostgreSQL = QStringLiteral("QPSQL");

bool isKnownDriver(const QString& driver) {
    return driver == kSQLite || driver == kPostgreSQL;
}

// The drivers of this program that this installation can load (both when
// it can load neither, so the message still names them).
QString availableDrivers() {
    QStringList names;
    for (const QString& driver : {kSQLite, kPostgreSQL})
        if (QSqlDatabase::isDriverAvailable(driver))
            names << driver;
    if (names.isEmpty())
        names = QStringList{kSQLite, kPostgreSQL};
    return names.join(QStringLiteral(", "));
}

QString unknownDriverText(const QString& where, const QString& driver) {
    return QStringLiteral("%1: Driver=%2 is not a database driver of this program. The drivers available "
                          "are %3.")
        .arg(where, driver, availableDrivers());
}

QString uniqueLookName() {
    // The atomic counter gives each inspection its own Qt connection name, even when several
    // threads inspect files at once.
    static QAtomicInt serial;
    return QStringLiteral("kelmora-sqlite-look-%1").arg(serial.fetchAndAddRelaxed(1));
}

// Attaches the file as schema dbo; on failure the statement's error text goes to error, which must
// be non-null.
bool attachOnly(QSqlDatabase& db, const QString& file, QString* error) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS dbo"));
    q.addBindValue(file);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    q.finish();
    return true;
}

} // namespace

AliasConfig loadAlias(const QString& alias) {
    // An override is returned as stored, without the checks below.
    auto it = overrides().constFind(alias.toLower());
    if (it != overrides().constEnd())
        return *it;
    AliasConfig config;
    const QString file = programFile(QStringLiteral("aliases.ini"));
    const IniFile ini(file);
    if (ini.refused()) {
        config.error = ini.error();
        return config;
    }
    const QString where = QStringLiteral("%1, section [%2]").arg(file, alias);
    // An absent or empty Driver keeps the default QSQLITE; a given one is upper-cased, so
    // Driver=qpsql selects PostgreSQL.
    const QString driver = ini.readString(alias, QStringLiteral("Driver"), QString());
    if (!driver.isEmpty())
        config.driver = driver.toUpper();
    config.database = ini.readString(alias, QStringLiteral("Database"), QString());
    config.host = ini.readString(alias, QStringLiteral("Host"), QString());
    if (!isKnownDriver(config.driver)) {
        // The message quotes Driver as written in the file, before upper-casing.
        config.error = unknownDriverText(where, driver);
        return config;
    }
    if (config.driver == kPostgreSQL) {
        const QString port = ini.readString(alias, QStringLiteral("Port"), QString());
        // Port=5432 sets 5432; Port=0, Port=70000 or Port=abc reset port to 0 and set error. An
        // absent Port leaves 0, and openConnection then sets no port.
        if (!port.isEmpty()) {
            bool ok = false;
            config.port = port.toInt(&ok);
            if (!ok || config.port < 1 || config.port > 65535) {
                config.port = 0;
                config.error =
                    QStringLiteral("%1: Port=%2 is not a port number (1 to 65535).").arg(where, port);
                return config;
            }
        }
    } else if (config.database.isEmpty()) {
        config.database = defaultSqliteFile();
    } else {
        // A relative path starts at the program folder: Database=data/k.db with the folder
        // /opt/kelmora/ gives /opt/kelmora/data/k.db. An absolute path is only cleaned.
        config.database = QDir::cleanPath(QDir(programFolder()).absoluteFilePath(config.database));
    }
    return config;
}

SqliteFileKind inspectSqliteFile(const QString& file, QString* error) {
    const QString connection = uniqueLookName();
    SqliteFileKind kind = SqliteFileKind::Unreadable;
    QString message;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kSQLite, connection);
        db.setDatabaseName(file);
        // Read-only, so inspecting writes nothing; a locked file is waited on for up to 10
        // seconds.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open()) {
            QSqlQuery q(db);
            // Column 0 counts all schema objects and column 1 counts marker tables, with COALESCE
            // turning the NULL sum of no rows into 0. Tables A and User give (2, 1), which is
            // Program; nothing gives (0, 0), which is Empty; table A alone gives (1, 0), which is
            // Foreign.
            q.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(type = 'table' AND name = ?), 0) FROM "
                                     "sqlite_master"));
            q.addBindValue(kProgramMarkerTable);
            if (q.exec() && q.next()) {
                if (q.value(1).toInt() > 0)
                    kind = SqliteFileKind::Program;
                else if (q.value(0).toInt() == 0)
                    kind = SqliteFileKind::Empty;
                else
                    kind = SqliteFileKind::Foreign;
            } else {
                // Any failure of the query keeps Unreadable and passes its message on.
                message = q.lastError().text();
            }
            q.finish();
            db.close();
        } else {
            message = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (error)
        *error = message;
    return kind;
}

QSqlDatabase openConnection(const AliasConfig& config, const QString& connectionName, const QString& user,
                            const QString& password, QString* error) {
    // A config without an error but with an unknown driver, as an override can carry, is refused
    // too, with the generic alias message.
    if (!config.error.isEmpty() || !isKnownDriver(config.driver)) {
        if (error)
            *error = config.error.isEmpty()
                         ? unknownDriverText(QStringLiteral("The database alias"), config.driver)
                         : config.error;
        return {};
    }
    const Dialect dialect(config.engine());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(config.driver, connectionName);
        bool ok = false;
        // Cleared only for an empty SQLite file, which must not be prepared yet.
        bool prepare = true;
        QString message;
        if (dialect.isSQLite()) {
            // The file itself is attached as schema dbo; the connection
            // proper lives in memory.
            const QFileInfo info(config.database);
            QString look;
            const SqliteFileKind kind =
                info.exists() ? inspectSqliteFile(config.database, &look) : SqliteFileKind::Unreadable;
            if (!info.exists()) {
                message = QStringLiteral("The database file %1 does not exist.").arg(config.database);
            } else if (kind == SqliteFileKind::Foreign) {
                message = QStringLiteral("The database file %1 holds tables of another program; it was left "
                                         "unchanged.")
                              .arg(config.database);
            } else if (kind == SqliteFileKind::Unreadable) {
                message = QStringLiteral("The file %1 cannot be opened as a database: %2")
                              .arg(config.database, look);
            } else {
                db.setDatabaseName(QStringLiteral(":memory:"));
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
                ok = db.open();
                if (!ok)
                    message = db.lastError().text();
                // An empty file is not the program's yet: attached as it
                // is, its journal mode unchanged, until the tables are made.
                if (ok && kind == SqliteFileKind::Empty) {
                    prepare = false;
                    ok = attachOnly(db, config.database, &message);
                }
            }
        } else {
            db.setDatabaseName(config.database);
            db.setHostName(config.host);
            if (config.port > 0)
                db.setPort(config.port);
            db.setUserName(user);
            db.setPassword(password);
            ok = db.open();
            if (!ok)
                message = db.lastError().text();
        }
        // An empty SQLite file skips this step, since attachOnly alone has already attached it.
        if (ok && prepare)
            ok = dialect.prepareConnection(db, config.database, &message);
        if (ok)
            return db;
        // Every occurrence of the password in the driver's text becomes *** before it is handed
        // out.
        if (!password.isEmpty())
            message.replace(password, QStringLiteral("***"));
        if (error)
            *error = message;
        // Closed here and released at the end of the block, so removeDatabase finds the connection
        // unused.
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return {};
}

} // namespace kelmora::db
