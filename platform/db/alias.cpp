#include "platform/db/alias.h"

#include "platform/core/ini_file.h"
#include "platform/core/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QStandardPaths>

namespace kelmora::db {

namespace {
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

AliasConfig loadAlias(const QString& alias) {
    auto it = overrides().constFind(alias.toLower());
    if (it != overrides().constEnd())
        return *it;
    AliasConfig config;
    const IniFile ini(programFile(QStringLiteral("aliases.ini")));
    config.driver = ini.readString(alias, QStringLiteral("Driver"), QStringLiteral("QSQLITE")).toUpper();
    config.database = ini.readString(alias, QStringLiteral("Database"), QString());
    config.host = ini.readString(alias, QStringLiteral("Host"), QString());
    config.port = ini.readString(alias, QStringLiteral("Port"), QStringLiteral("0")).toInt();
    if (config.driver != QLatin1String("QPSQL"))
        config.driver = QStringLiteral("QSQLITE");
    if (config.database.isEmpty() && config.driver == QLatin1String("QSQLITE"))
        config.database = defaultSqliteFile();
    return config;
}

QSqlDatabase openConnection(const AliasConfig& config, const QString& connectionName, const QString& user,
                            const QString& password, QString* error) {
    const Dialect dialect(config.engine());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(config.driver, connectionName);
        bool ok = false;
        QString message;
        if (dialect.isSQLite()) {
            // The file itself is attached as schema dbo; the connection
            // proper lives in memory.
            const QFileInfo info(config.database);
            if (!info.exists()) {
                message = QStringLiteral("The database file %1 does not exist.").arg(config.database);
            } else {
                db.setDatabaseName(QStringLiteral(":memory:"));
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
                ok = db.open();
                if (!ok)
                    message = db.lastError().text();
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
        if (ok)
            ok = dialect.prepareConnection(db, config.database, &message);
        if (ok)
            return db;
        if (!password.isEmpty())
            message.replace(password, QStringLiteral("***"));
        if (error)
            *error = message;
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return {};
}

} // namespace kelmora::db
