#pragma once

#include "platform/db/dialect.h"

#include <QSqlDatabase>
#include <QString>

namespace kelmora::db {

// Where a database alias leads. Read from the file "aliases.ini" in the
// program folder, section named after the alias:
//
//   [TavrinSQL]
//   Driver=QPSQL          ; QSQLITE (default) or QPSQL
//   Database=kelmora      ; SQLite: file path; PostgreSQL: database name
//   Host=127.0.0.1
//   Port=5432
//
// Without the file (or the section) the alias is an SQLite file
// "kelmora.db" in the user's data folder.
struct AliasConfig {
    QString driver = QStringLiteral("QSQLITE");
    QString database;
    QString host;
    int port = 0;

    Engine engine() const { return Dialect::forDriver(driver).engine(); }
};

inline const QString kMainAlias = QStringLiteral("TavrinSQL");

AliasConfig loadAlias(const QString& alias);
QString defaultSqliteFile();

// Overrides the alias lookup for the rest of the run (tests, tools).
void setAliasOverride(const QString& alias, const AliasConfig& config);
void clearAliasOverrides();

// Opens a Qt SQL connection named `connectionName` on the alias target
// with the login given, prepared for the program's statements (see
// Dialect::prepareConnection). On failure the connection is removed and
// the error is returned in `error`; the password never appears in it.
QSqlDatabase openConnection(const AliasConfig& config, const QString& connectionName, const QString& user,
                            const QString& password, QString* error);

} // namespace kelmora::db
