/*
 * Sets up the program's database for SQLite or PostgreSQL and collects, alongside any error, a
 * script of what was run or decided. DatabaseSetup::run refuses at once if the alias, wizard
 * settings or login carried a read error, and otherwise hands over to the engine's path. The
 * SQLite path inspects an existing file read-only before writing to it, and builds a new database
 * under a temporary name in the target folder. The PostgreSQL path signs in as the configured
 * administrator, creates the database and schema when absent, and then sets up the program's login
 * role in one transaction. SetupQuestions supplies passwords when needed, and ScopedConnection
 * owns each short-lived Qt connection.
 */
#include "data/database_setup.h"

#include "data/password.h"
#include "data/schema/schema.h"
#include "platform/core/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

#include <libpq-fe.h>

namespace kelmora::data {

namespace {

// Section of the settings file that WizardSettings::load reads the program folder, administrator
// login and administrator database from.
const QString kWizardSection = QStringLiteral("ConnectionWizard");

// Qt keeps connection names process-wide, so a fresh UUID suffix keeps every setup connection
// distinct; for example "setup-check-" followed by 32 hex digits.
QString uniqueConnectionName(const char* what) {
    return QStringLiteral("setup-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

// A Qt SQL connection that is removed again when the object goes.
class ScopedConnection {
public:
    // A failed open still leaves a constructed object: isOpen() is false and error() holds the
    // reason from db::openConnection.
    ScopedConnection(const db::AliasConfig& alias, const QString& user, const QString& password,
                     const char* what)
        : m_name(uniqueConnectionName(what)) {
        m_db = db::openConnection(alias, m_name, user, password, &m_error);
    }
    // The member handle is emptied before removeDatabase, because Qt's removeDatabase expects no
    // QSqlDatabase still referring to the named connection; copying is deleted so only one object
    // ever removes the name.
    ~ScopedConnection() {
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase& db() { return m_db; }
    const QString& error() const { return m_error; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// The server's message without any of the secrets of this run.
QString redact(QString text, const QStringList& secrets) {
    // Each non-empty secret is replaced by three asterisks wherever it occurs in the message;
    // empty secrets are skipped because there is nothing to hide.
    for (const QString& s : secrets)
        if (!s.isEmpty())
            text.replace(s, QStringLiteral("***"));
    return text;
}

// Turns a possibly multi-line message into SQL comment lines so it can sit in the script: "a\nb"
// becomes "-- a" and "-- b".
QStringList commented(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << QStringLiteral("-- ") + line;
    return lines;
}

// Each create statement gets a terminating semicolon; the seed rows are only described by a
// comment line, so the administrator's password hash never appears in the script.
QStringList schemaScript(const db::Dialect& dialect) {
    QStringList lines;
    for (const QString& sql : schema::createStatements(dialect))
        lines << sql + QLatin1Char(';');
    lines << QStringLiteral(
        "-- Seed rows: NumberCounter, EquipmentFlexibleFieldLabel, GeneralSettings, the user "
        "Admin (password stored as a hash) and its six rights rows.");
    return lines;
}

// Values are bound positionally in list order; ok reports whether the statement ran, and the
// result is 0 both on failure and when no row comes back, so callers must check ok before trusting
// it.
int scalarInt(QSqlDatabase& db, const QString& sql, const QVariantList& values, bool* ok) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    int result = 0;
    *ok = q.exec();
    if (*ok && q.next())
        result = q.value(0).toInt();
    q.finish();
    return result;
}

// Whether a file can be made in `folder` (made first when missing), found
// out without making anything: the folder, or its nearest existing
// ancestor, must be a folder this process may write to and whose mode
// allows writing at all (the second test also holds for a process that
// could override the mode). `why` gets the reason when not.
bool folderCanBeMade(const QString& folder, QString* why) {
    // Climbs from the folder toward the root until an entry exists. A dangling symlink also stops
    // the climb. For example, /a/b/c with only /a present ends at /a. The root's parent is itself,
    // which ends the loop.
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isSymLink()) {
        const QString parent = existing.absolutePath();
        if (parent == existing.absoluteFilePath())
            break;
        existing = QFileInfo(parent);
    }
    // isWritable alone is not enough: the test also needs some write bit in the mode, so a folder
    // with no write bits is refused even for a process that could override the mode.
    const QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (existing.isDir() && existing.isWritable() && (existing.permissions() & anyWrite))
        return true;
    // The reason depends on where the climb stopped: the folder itself, an existing ancestor
    // folder that is not writable, or an ancestor entry that is not a folder.
    const QString found = existing.absoluteFilePath();
    if (found == QFileInfo(folder).absoluteFilePath())
        *why = QStringLiteral("The folder %1 is not writable").arg(folder);
    else if (existing.isDir())
        *why = QStringLiteral("The folder %1 cannot be created: %2 is not writable").arg(folder, found);
    else
        *why = QStringLiteral("The folder %1 cannot be created: %2 is not a folder").arg(folder, found);
    return false;
}

// The SCRAM-SHA-256 verifier of a password, computed by the server's client
// library on this machine (no round trip), in the form CREATE ROLE takes in
// place of the password. Empty on failure, with the reason in `error`.
QString scramVerifier(QSqlDatabase& db, const QString& user, const QString& password, QString* error) {
    // The driver's handle names the client library's type by its struct.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The accepted handle type names are PGconn* and pg_conn*; any other driver, or none, is
    // refused before the handle is cast to a libpq connection.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
        *error = QStringLiteral("the connection is not a PostgreSQL client connection");
        return {};
    }
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    if (!connection) {
        *error = QStringLiteral("the connection is closed");
        return {};
    }
    // The UTF-8 copy of the password is overwritten with zero bytes as soon as libpq has used it.
    QByteArray plain = password.toUtf8();
    const QByteArray name = user.toUtf8();
    char* verifier = PQencryptPasswordConn(connection, plain.constData(), name.constData(), "scram-sha-256");
    plain.fill('\0');
    if (!verifier) {
        *error = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        return {};
    }
    // The verifier string was allocated by libpq, so it is copied into a QString before being
    // released with PQfreemem.
    const QString result = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return result;
}

// Asks the server to quote the value with the named function, passing the value as a bound
// parameter. The result is empty if the query fails, and callers treat an empty result as failure.
QString quoteWith(QSqlDatabase& db, const char* function, const QString& value) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1(?)").arg(QLatin1String(function)));
    q.addBindValue(value);
    QString result;
    if (q.exec() && q.next())
        result = q.value(0).toString();
    q.finish();
    return result;
}

} // namespace

SetupQuestions::~SetupQuestions() = default;

// A read error of the file is kept in the settings, where run() turns it into a refusal; the
// administrator database defaults to postgres when the key is absent.
WizardSettings WizardSettings::load(const QString& settingsFile) {
    const IniFile ini(settingsFile);
    WizardSettings s;
    s.error = ini.error();
    s.programFilesDir = ini.readString(kWizardSection, QStringLiteral("ProgramFilesDir"), QString());
    s.adminUser = ini.readString(kWizardSection, QStringLiteral("AdminUser"), QString());
    s.adminDatabase =
        ini.readString(kWizardSection, QStringLiteral("AdminDatabase"), QStringLiteral("postgres"));
    return s;
}

QStringList localSettingsPlaces(const QString& programFilesDir, const QString& currentDir) {
    // Trailing slashes are stripped so that joining paths never doubles them: "C:/PF/" becomes
    // "C:/PF". The three places are then returned in search order, with the current folder second.
    QString pf = programFilesDir;
    while (pf.endsWith(QLatin1Char('/')))
        pf.chop(1);
    return {pf + QStringLiteral("/Vorsal/") + kLocalSettingsFile,
            QDir(currentDir).filePath(kLocalSettingsFile),
            pf + QStringLiteral("/Brenik/") + kLocalSettingsFile};
}

std::optional<Login> readLocalSettingsLogin(const QString& programFilesDir, const QString& currentDir) {
    // The first place whose file exists wins, even if reading it failed or its fields are empty; a
    // later place is not tried. If none exists, no login is returned.
    for (const QString& place : localSettingsPlaces(programFilesDir, currentDir)) {
        const IniFile table(place);
        if (!table.exists())
            continue;
        Login login;
        login.error = table.error();
        login.user = table.readString(QStringLiteral("LocalSettings"), QStringLiteral("SQLUser"), QString());
        login.password =
            table.readString(QStringLiteral("LocalSettings"), QStringLiteral("SQLPassword"), QString());
        login.source = place;
        return login;
    }
    return std::nullopt;
}

Login programLogin(const QString& settingsFile) {
    const IniFile ini(settingsFile);
    Login login;
    login.error = ini.error();
    // When the file is refused, only the error is returned, with no user, password or source;
    // otherwise the login name defaults to vorsal.
    if (ini.refused())
        return login;
    login.user =
        ini.readString(QStringLiteral("SQLServer"), QStringLiteral("loginName"), QStringLiteral("vorsal"));
    login.password = ini.readString(QStringLiteral("SQLServer"), QStringLiteral("Password"), QString());
    login.source = settingsFile;
    return login;
}

QString quoteIdentifier(QSqlDatabase& db, const QString& name) {
    return quoteWith(db, "quote_ident", name);
}

QString quoteLiteral(QSqlDatabase& db, const QString& value) {
    return quoteWith(db, "quote_literal", value);
}

DatabaseSetup::DatabaseSetup(const db::AliasConfig& alias, const Login& login, const WizardSettings& settings,
                             SetupQuestions& questions)
    : m_alias(alias)
    , m_login(login)
    , m_settings(settings)
    , m_questions(questions) {}

// Both conditions must hold: the connection opens and the program's schema is present. The error
// pointer may be null when the caller only needs the answer.
bool DatabaseSetup::canConnect(const db::AliasConfig& alias, const Login& login, QString* error) {
    ScopedConnection c(alias, login.user, login.password, "check");
    if (!c.isOpen()) {
        if (error)
            *error = c.error();
        return false;
    }
    if (!schema::schemaExists(c.db(), db::Dialect(alias.engine()))) {
        if (error)
            *error = QStringLiteral("The database holds none of the program's tables.");
        return false;
    }
    return true;
}

SetupResult DatabaseSetup::run() {
    // The first non-empty error wins, checked in the order alias, settings, login; nothing is
    // opened or written, and the script holds only the commented error.
    for (const QString& refusal : {m_alias.error, m_settings.error, m_login.error}) {
        if (!refusal.isEmpty()) {
            SetupResult r;
            r.error = refusal + QStringLiteral("\nNothing was changed.");
            r.script << commented(r.error);
            return r;
        }
    }
    return m_alias.engine() == db::Engine::SQLite ? runSQLite() : runPostgreSQL();
}

SetupResult DatabaseSetup::runSQLite() {
    SetupResult r;
    const db::Dialect dialect(db::Engine::SQLite);
    const QString path = QFileInfo(m_alias.database).absoluteFilePath();
    // Records the error both as the result and as comment lines in the script, then returns a copy
    // of the result so far.
    auto fail = [&](const QString& error) {
        r.error = error;
        r.script << commented(error);
        return r;
    };

    if (QFileInfo::exists(path)) {
        // Looked at read-only first: a file that is not the program's is
        // not even opened for writing.
        QString error;
        switch (db::inspectSqliteFile(path, &error)) {
        case db::SqliteFileKind::Unreadable:
            return fail(
                QStringLiteral("The database file %1 exists but cannot be opened: %2\nIt was left unchanged.")
                    .arg(path, error));
        case db::SqliteFileKind::Foreign:
            return fail(QStringLiteral(
                            "The database file %1 holds tables of another program.\nIt was left unchanged.")
                            .arg(path));
        // A file that already holds the program's tables counts as a success with changed left
        // false.
        case db::SqliteFileKind::Program:
            r.succeeded = true;
            r.script << QStringLiteral("-- The database %1 holds the program's tables; nothing was changed.")
                            .arg(path);
            return r;
        case db::SqliteFileKind::Empty:
            break;
        }
        // An empty file is filled in place; the password is asked only now, after the read-only
        // inspection has ruled out a foreign or unreadable file.
        const std::optional<QString> first = m_questions.newAdminPassword();
        if (!first || first->isEmpty())
            return fail(QStringLiteral("No administrator password was given; nothing was created."));
        schema::SeedOptions seed;
        seed.adminPasswordHash = password::hash(*first);
        ScopedConnection c(m_alias, QString(), QString(), "sqlite-existing");
        if (!c.isOpen())
            return fail(QStringLiteral("The database file %1 cannot be opened: %2").arg(path, c.error()));
        r.script << QStringLiteral("-- The empty database %1 receives the program's tables.").arg(path)
                 << schemaScript(dialect);
        if (!schema::createDatabase(c.db(), dialect, seed, &error))
            return fail(QStringLiteral("Creating the tables failed: %1").arg(error));
        r.changed = true;
        r.succeeded = true;
        return r;
    }

    // What can be known without writing is checked before anything is
    // asked; then the questions: nothing is written before the answers.
    const QFileInfo info(path);
    QString why;
    if (!folderCanBeMade(info.absolutePath(), &why))
        return fail(QStringLiteral("%1; the database %2 was not created.").arg(why, path));
    // The password is asked only after the folder check, and nothing is written before it is
    // answered; an empty or cancelled answer stops here.
    const std::optional<QString> first = m_questions.newAdminPassword();
    if (!first || first->isEmpty())
        return fail(QStringLiteral("No administrator password was given; the database %1 was not created.")
                        .arg(path));
    schema::SeedOptions seed;
    seed.adminPasswordHash = password::hash(*first);

    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("The folder %1 cannot be created.").arg(info.absolutePath()));
    r.script << QStringLiteral("-- New SQLite database %1").arg(path) << schemaScript(dialect);

    // The database is built under a name of its own in the same folder and
    // takes its real name only when complete, so a failed or interrupted
    // creation never leaves a half-made database behind, and a file that
    // appeared in the meantime is not replaced.
    QTemporaryFile building(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                            QStringLiteral(".XXXXXX"));
    if (!building.open())
        return fail(QStringLiteral("The file %1 cannot be created: %2").arg(path, building.errorString()));
    // The empty temporary file is closed so that the SQLite connection opened below works on it
    // under its own name.
    building.close();
    {
        db::AliasConfig target = m_alias;
        target.database = building.fileName();
        ScopedConnection c(target, QString(), QString(), "sqlite-new");
        if (!c.isOpen())
            return fail(QStringLiteral("The new database cannot be opened: %1").arg(c.error()));
        QString error;
        if (!schema::createDatabase(c.db(), dialect, seed, &error))
            return fail(QStringLiteral("Creating the tables failed: %1").arg(error));
        // One self-contained file: no write-ahead log left beside it.
        QSqlQuery q(c.db());
        if (!q.exec(QStringLiteral("PRAGMA dbo.journal_mode=DELETE")))
            return fail(QStringLiteral("The new database cannot be completed: %1").arg(q.lastError().text()));
        q.finish();
    }
    // QFile::rename does not overwrite an existing file, so a database that appeared at the path
    // meanwhile makes this fail and stays untouched.
    if (!QFile::rename(building.fileName(), path))
        return fail(QStringLiteral("The database file %1 cannot be put in place (it may have been created "
                                   "meanwhile); it was left unchanged.")
                        .arg(path));
    // Auto-removal is turned off only after the rename succeeds; every earlier return lets
    // QTemporaryFile delete the half-built file.
    building.setAutoRemove(false);
    r.changed = true;
    r.succeeded = true;
    return r;
}

SetupResult DatabaseSetup::runPostgreSQL() {
    SetupResult r;
    const db::Dialect dialect(db::Engine::PostgreSQL);
    QString adminPassword;
    bool askedAdmin = false;
    // Reads the administrator password at the time of each call, so a password typed later is
    // still redacted from messages.
    auto secrets = [&] { return QStringList{adminPassword, m_login.password}; };
    auto fail = [&](const QString& error) {
        r.error = redact(error, secrets());
        r.script << commented(r.error);
        // Every failure overwrites the typed administrator password before returning.
        adminPassword.fill(QLatin1Char(' '));
        return r;
    };
    if (m_settings.adminUser.isEmpty())
        return fail(QStringLiteral("No administrator login is configured ([ConnectionWizard] AdminUser in "
                                   "localsettings.dat); nothing was changed."));

    // The administrator's connection: first with the client's own sources
    // of passwords, then, if the server wants one, with the one typed.
    auto openAdmin = [&](const QString& database) {
        db::AliasConfig target = m_alias;
        target.database = database;
        auto c = std::make_unique<ScopedConnection>(target, m_settings.adminUser, adminPassword, "pg-admin");
        // The administrator is asked for a password at most once across all calls, because
        // askedAdmin is shared, and only when the server's error mentions a password; a cancelled
        // question returns the failed connection.
        if (!c->isOpen() && !askedAdmin &&
            c->error().contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            askedAdmin = true;
            const std::optional<QString> typed = m_questions.serverAdminPassword(m_settings.adminUser);
            if (typed) {
                adminPassword = *typed;
                c.reset();
                c = std::make_unique<ScopedConnection>(target, m_settings.adminUser, adminPassword,
                                                       "pg-admin");
            }
        }
        return c;
    };

    // If the target database cannot be reached, the administrator database is tried instead. A
    // target that already exists is reported with the first error, and only a missing one is
    // created. The pg_database count decides between the two.
    auto admin = openAdmin(m_alias.database);
    if (!admin->isOpen()) {
        const QString firstError = admin->error();
        admin.reset();
        auto server = openAdmin(m_settings.adminDatabase);
        if (!server->isOpen())
            return fail(QStringLiteral("The administrator %1 cannot connect: %2")
                            .arg(m_settings.adminUser, server->error()));
        bool ok = false;
        const int exists =
            scalarInt(server->db(), QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"),
                      {m_alias.database}, &ok);
        if (!ok || exists > 0)
            return fail(QStringLiteral("The administrator %1 cannot connect to the database %2: %3")
                            .arg(m_settings.adminUser, m_alias.database, firstError));
        const QString sql = QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8'")
                                .arg(quoteIdentifier(server->db(), m_alias.database));
        r.script << sql + QLatin1Char(';');
        QSqlQuery q(server->db());
        if (!q.exec(sql))
            return fail(QStringLiteral("Creating the database failed: %1").arg(q.lastError().text()));
        // changed is set as soon as the database exists, so a later failure still reports that
        // something was altered.
        r.changed = true;
        server.reset();
        admin = openAdmin(m_alias.database);
        if (!admin->isOpen())
            return fail(QStringLiteral("The administrator %1 cannot connect to the new database: %2")
                            .arg(m_settings.adminUser, admin->error()));
    }
    QSqlDatabase& db = admin->db();

    if (!schema::schemaExists(db, dialect)) {
        bool ok = false;
        const int tables = scalarInt(
            db, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'dbo'"),
            {}, &ok);
        // An empty dbo schema gets the program's tables; a dbo schema with any other tables, or a
        // count that could not be read, is refused untouched.
        if (!ok || tables > 0)
            return fail(QStringLiteral("The schema dbo holds some tables but not the program's; it was left "
                                       "unchanged."));
        const std::optional<QString> first = m_questions.newAdminPassword();
        if (!first || first->isEmpty())
            return fail(QStringLiteral("No administrator password was given; no tables were created."));
        schema::SeedOptions seed;
        seed.adminPasswordHash = password::hash(*first);
        r.script << schemaScript(dialect);
        QString error;
        if (!schema::createDatabase(db, dialect, seed, &error))
            return fail(QStringLiteral("Creating the tables failed: %1").arg(error));
        r.changed = true;
    }

    if (m_login.user.isEmpty())
        return fail(QStringLiteral("No login name is configured; no login role was created."));
    // When the program signs in as the administrator itself, no role is created and no rights are
    // granted.
    if (m_login.user == m_settings.adminUser) {
        r.script << QStringLiteral("-- The program signs in as the administrator; no login role is needed.");
        r.succeeded = true;
        return r;
    }

    // The program's login role, with the rights its work needs and no more.
    const QString role = quoteIdentifier(db, m_login.user);
    const QString database = quoteIdentifier(db, m_alias.database);
    if (role.isEmpty() || database.isEmpty())
        return fail(QStringLiteral("The names cannot be quoted: %1").arg(db.lastError().text()));
    bool ok = false;
    const bool roleExists = scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"),
                                      {m_login.user}, &ok) > 0;
    if (!ok)
        return fail(QStringLiteral("The roles cannot be read: %1").arg(db.lastError().text()));

    struct Step {
        QString run;  // what the server gets
        QString show; // what the script shows
    };
    std::vector<Step> steps;
    // An existing role is neither recreated nor given a new password; only the grants below are
    // applied to it again.
    if (!roleExists) {
        const QString create =
            QStringLiteral(
                "CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS")
                .arg(role);
        if (m_login.password.isEmpty()) {
            steps.push_back({create, create});
        } else {
            // Only the verifier goes to the server: a statement written to
            // the server's log (a failed one, or all of them) holds no
            // password.
            QString error;
            const QString verifier = scramVerifier(db, m_login.user, m_login.password, &error);
            if (verifier.isEmpty())
                return fail(QStringLiteral("The password cannot be prepared: %1").arg(error));
            const QString literal = quoteLiteral(db, verifier);
            if (literal.isEmpty())
                return fail(QStringLiteral("The password cannot be quoted."));
            // run carries the quoted verifier for the server, while show masks it, so the script
            // never holds the verifier or the password.
            steps.push_back({create + QStringLiteral(" PASSWORD ") + literal,
                             create + QStringLiteral(" PASSWORD '********'")});
        }
    }
    // The grants cover connecting, the dbo schema, row access on all its tables and use of all its
    // sequences; they are applied whether or not the role existed.
    for (const QString& grant :
         {QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(database, role),
          QStringLiteral("GRANT USAGE ON SCHEMA dbo TO %1").arg(role),
          QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA dbo TO %1").arg(role),
          QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA dbo TO %1").arg(role)})
        steps.push_back({grant, grant});

    // All steps run in one transaction, so a failing grant also undoes the role creation.
    if (!db.transaction())
        return fail(QStringLiteral("No transaction: %1").arg(db.lastError().text()));
    for (Step& step : steps) {
        r.script << step.show + QLatin1Char(';');
        QSqlQuery q(db);
        const bool done = q.exec(step.run);
        // Each statement text is blanked after it runs, since the create step may carry the
        // verifier.
        step.run.fill(QLatin1Char(' '));
        if (!done) {
            const QString error = q.lastError().text();
            q.finish();
            db.rollback();
            return fail(QStringLiteral("Setting up the login role failed: %1").arg(error));
        }
        q.finish();
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return fail(QStringLiteral("Setting up the login role failed: %1").arg(error));
    }
    // Re-applying grants to an existing role does not count as a change; creating the database,
    // tables or role does.
    r.changed = r.changed || !roleExists;
    r.succeeded = true;
    adminPassword.fill(QLatin1Char(' '));
    return r;
}

} // namespace kelmora::data
