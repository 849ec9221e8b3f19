#pragma once

#include "platform/db/dialect.h"

#include <QSqlDatabase>
#include <QString>

namespace kelmora::db {

// Where a database alias leads. Read from the file "aliases.ini" in the
// program folder, section named after the alias:
//
//   [MyDatabase]
//   Driver=QPSQL          ; QSQLITE (default) or QPSQL
//   Database=kelmora      ; SQLite: file path; PostgreSQL: database name
//   Host=127.0.0.1
//   Port=5432
//
// Without the file (or the section) the alias is an SQLite file
// "kelmora.db" in the user's data folder. A relative SQLite path is taken
// from the program folder, never from the folder the program was started
// in. A driver other than the two, a PostgreSQL Port that is not a port
// number and a settings file refused for its size make the alias unusable:
// `error` says why and openConnection() opens nothing.
struct AliasConfig {
    QString driver = QStringLiteral("QSQLITE");
    QString database;
    QString host;
    int port = 0;
    QString error;

    Engine engine() const { return Dialect::forDriver(driver).engine(); }
};

AliasConfig loadAlias(const QString& alias);
QString defaultSqliteFile();

// The table every database of this program holds.
inline const QString kProgramMarkerTable = QStringLiteral("User");

// What an SQLite file holds, found out without writing to it.
enum class SqliteFileKind {
    Program,    // the program's tables (the marker table)
    Empty,      // no table, index, view or trigger at all
    Foreign,    // something else: another program's database
    Unreadable, // no SQLite database, or it cannot be opened
};
SqliteFileKind inspectSqliteFile(const QString& file, QString* error);

// Overrides the alias lookup for the rest of the run (tests, tools).
void setAliasOverride(const QString& alias, const AliasConfig& config);
void clearAliasOverrides();

// Opens a Qt SQL connection named `connectionName` on the alias target
// with the login given, prepared for the program's statements (see
// Dialect::prepareConnection). On failure the connection is removed and
// the error is returned in `error`; the password never appears in it.
// An SQLite file is looked at read-only first: a file of another program
// (or no database at all) is refused unchanged, and an empty one is opened
// without changing its journal mode, so that nothing is written to a file
// before it is known to be the program's.
QSqlDatabase openConnection(const AliasConfig& config, const QString& connectionName, const QString& user,
                            const QString& password, QString* error);

} // namespace kelmora::db
