#pragma once

#include "platform/db/alias.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmora::data {

// What the connection wizard needs from the program's settings file
// (localsettings.dat, section "ConnectionWizard"):
//
//   [ConnectionWizard]
//   ProgramFilesDir=/opt     where "Vorsal/LocalSettings.DB" and
//                            "Brenik/LocalSettings.DB" are looked for
//   AdminUser=postgres       PostgreSQL: the login that may create the
//                            database, its tables and the program's role
//   AdminDatabase=postgres   PostgreSQL: where that login connects to
//                            create a missing database
//
// The administrator's password is never kept in a file of the program: the
// server client's own sources (~/.pgpass, PGPASSWORD) are used, and when
// the server still wants a password the user is asked for it.
struct WizardSettings {
    QString programFilesDir;
    QString adminUser;
    QString adminDatabase = QStringLiteral("postgres");
    // Why the settings file was refused (too large); empty when it was read.
    QString error;

    static WizardSettings load(const QString& settingsFile);
};

// A SQL login. `source` is the file it was read from (empty when none);
// `error` says why that file was refused (too large), the login is empty then.
struct Login {
    QString user;
    QString password;
    QString source;
    QString error;
};

// The file name of the local settings table.
inline const QString kLocalSettingsFile = QStringLiteral("LocalSettings.DB");

// The places of the local settings table, in the order they are tried:
// the program-files folder's "Vorsal" folder, the current folder, the
// program-files folder's "Brenik" folder.
QStringList localSettingsPlaces(const QString& programFilesDir, const QString& currentDir);

// Reads the login of the first record of the local settings table from
// the first place that holds one. The table is an INI file:
//
//   [LocalSettings]
//   SQLUser=vorsal
//   SQLPassword=...
//
// A file without that section is a table without a record: its login is
// empty. Returns nullopt when no place holds the file.
std::optional<Login> readLocalSettingsLogin(const QString& programFilesDir, const QString& currentDir);

// The program's own login: "SQLServer" / "loginName" (default "vorsal")
// and "SQLServer" / "Password" (default empty) of localsettings.dat.
Login programLogin(const QString& settingsFile);

// Questions the set-up asks the user before it changes anything.
class SetupQuestions {
public:
    virtual ~SetupQuestions();
    // The first password of the user "Admin" of a new database, typed and
    // confirmed; nullopt when the user declines (nothing is created then).
    virtual std::optional<QString> newAdminPassword() = 0;
    // The password of the database server's administrator `user`, asked
    // only when the server refused the login without one; nullopt cancels.
    virtual std::optional<QString> serverAdminPassword(const QString& user) = 0;
};

// Quoting by the PostgreSQL server itself (quote_ident / quote_literal on
// bound values), for the statements that take no parameters (CREATE ROLE,
// GRANT, CREATE DATABASE). Empty on failure.
QString quoteIdentifier(QSqlDatabase& db, const QString& name);
QString quoteLiteral(QSqlDatabase& db, const QString& value);

struct SetupResult {
    bool changed = false;   // something was created
    bool succeeded = false; // every step ran (or nothing was needed)
    // What was run, in order, as SQL text with comments; passwords are
    // never part of it.
    QStringList script;
    QString error;
};

// Makes a database that the program cannot reach usable, the way the
// configured engine allows:
//  - SQLite: a missing database file is created (with its folder) from
//    the schema with its seed rows in one transaction; an existing file
//    that holds nothing at all gets the schema the same way. Any other
//    existing file is never changed. A folder that cannot be made (or
//    written to) is reported before anything is asked.
//  - PostgreSQL: with the administrator's login, a missing database is
//    created, then a missing schema with its tables and seed rows, then
//    the program's login role (if missing) with only the rights it needs:
//    connect, use schema dbo, read and write its tables, use its
//    sequences. The role's password reaches the server only as a
//    SCRAM-SHA-256 verifier computed here, never as typed.
// Both engines ask for the administrator's first password before a new
// schema is created. An alias, login or settings file that carries an
// error changes nothing and asks nothing.
class DatabaseSetup {
public:
    DatabaseSetup(const db::AliasConfig& alias, const Login& login, const WizardSettings& settings,
                  SetupQuestions& questions);

    SetupResult run();

    // True when a connection with the login opens and the schema's tables
    // are there; `error` tells why not.
    static bool canConnect(const db::AliasConfig& alias, const Login& login, QString* error);

private:
    SetupResult runSQLite();
    SetupResult runPostgreSQL();

    db::AliasConfig m_alias;
    Login m_login;
    WizardSettings m_settings;
    SetupQuestions& m_questions;
};

} // namespace kelmora::data
