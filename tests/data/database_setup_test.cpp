#include "data/database_setup.h"

#include "data/password.h"
#include "data/schema/schema.h"
#include "tests/support/scram_check.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <optional>

namespace kelmora::data {
namespace {

using test::TestDatabase;

// Answers the set-up's questions from fixed values and counts them.
class FixedQuestions : public SetupQuestions {
public:
    // The default answer contains a quote and a backslash, so it passes through quoting. The
    // SQLite test also checks that a version differing only in case is rejected.
    std::optional<QString> adminPassword = QStringLiteral("First'Pass\\word");
    // Left empty. run's result therefore depends on the server never needing this answer, and
    // PostgresSetup checks that serverAsked stays 0.
    std::optional<QString> serverPassword;
    // The counters only ever grow. Tests reuse one FixedQuestions across several runs and compare
    // against running totals, or reset adminAsked themselves.
    int adminAsked = 0;
    int serverAsked = 0;

    std::optional<QString> newAdminPassword() override {
        ++adminAsked;
        return adminPassword;
    }
    std::optional<QString> serverAdminPassword(const QString&) override {
        ++serverAsked;
        return serverPassword;
    }
};

// Parent folders are created first, so paths below program-files subfolders can be written
// directly. ASSERT works here only because the function returns void.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file and an empty file compare
    // equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- the local settings table -------------------------------------------

TEST(LocalSettingsTable, FirstPlaceThatHoldsTheFileWins) {
    // The three flags say which of the three places gets a table. The search order the cases
    // require is: the first program-files subfolder, then the current folder, then the second
    // maker's subfolder. For example, "all three" expects vorsal-user, and "current folder before
    // the second maker" expects current-user.
    struct Case {
        const char* name;
        bool vorsal, current, brenik;
        const char* expectedUser; // nullptr: no table anywhere
    };
    const Case cases[] = {
        {"only the current folder", false, true, false, "current-user"},
        {"both program-files places", true, false, true, "vorsal-user"},
        {"all three", true, true, true, "vorsal-user"},
        {"current folder before the second maker", false, true, true, "current-user"},
        {"only the second maker", false, false, true, "brenik-user"},
        {"nowhere", false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir programFiles, current;
        auto table = [](const QString& user) {
            // The password is derived from the user, so one expected name checks both fields come
            // from the same table.
            return QStringLiteral("[LocalSettings]\nSQLUser=%1\nSQLPassword=pw of %1\n").arg(user).toUtf8();
        };
        if (c.vorsal)
            writeFile(programFiles.filePath("Vorsal/LocalSettings.DB"), table("vorsal-user"));
        if (c.current)
            writeFile(current.filePath("LocalSettings.DB"), table("current-user"));
        if (c.brenik)
            writeFile(programFiles.filePath("Brenik/LocalSettings.DB"), table("brenik-user"));
        // A trailing separator on the setting changes nothing.
        for (const QString& pf : {programFiles.path(), programFiles.path() + "/"}) {
            const std::optional<Login> login = readLocalSettingsLogin(pf, current.path());
            if (!c.expectedUser) {
                EXPECT_FALSE(login.has_value());
                continue;
            }
            ASSERT_TRUE(login.has_value());
            EXPECT_EQ(login->user, QString::fromLatin1(c.expectedUser));
            EXPECT_EQ(login->password, QStringLiteral("pw of %1").arg(QString::fromLatin1(c.expectedUser)));
        }
    }
}

// The current folder is the first place holding a file, but that file has no [LocalSettings]
// section. The search still stops there: it returns an empty login whose source names that file,
// and never reaches the second maker's table, which does hold a user.
TEST(LocalSettingsTable, TableWithoutRecordGivesAnEmptyLoginAndEndsTheSearch) {
    QTemporaryDir programFiles, current;
    writeFile(current.filePath("LocalSettings.DB"), "[Other]\nSQLUser=x\n");
    writeFile(programFiles.filePath("Brenik/LocalSettings.DB"), "[LocalSettings]\nSQLUser=brenik\n");
    const std::optional<Login> login = readLocalSettingsLogin(programFiles.path(), current.path());
    ASSERT_TRUE(login.has_value());
    EXPECT_TRUE(login->user.isEmpty());
    EXPECT_TRUE(login->password.isEmpty());
    EXPECT_EQ(login->source, current.filePath("LocalSettings.DB"));
}

TEST(LocalSettingsTable, SettingsFileGivesWizardSettingsAndProgramLogin) {
    QTemporaryDir dir;
    const QString file = dir.filePath("localsettings.dat");
    // Missing file: the defaults.
    WizardSettings s = WizardSettings::load(file);
    EXPECT_TRUE(s.programFilesDir.isEmpty());
    EXPECT_TRUE(s.adminUser.isEmpty());
    EXPECT_EQ(s.adminDatabase, "postgres");
    Login program = programLogin(file);
    EXPECT_EQ(program.user, "vorsal");
    EXPECT_TRUE(program.password.isEmpty());

    // The section name is written in lower case and the key in upper case, yet both are read. The
    // password keeps its semicolon, comma and backslash exactly as written.
    writeFile(file,
              "[sqlserver]\nLOGINNAME=kel\npassword=a;b,c\\d\n[ConnectionWizard]\nProgramFilesDir=/opt/pf\n"
              "AdminUser=dba\nAdminDatabase=template1\n");
    s = WizardSettings::load(file);
    EXPECT_EQ(s.programFilesDir, "/opt/pf");
    EXPECT_EQ(s.adminUser, "dba");
    EXPECT_EQ(s.adminDatabase, "template1");
    program = programLogin(file);
    EXPECT_EQ(program.user, "kel");
    EXPECT_EQ(program.password, "a;b,c\\d");
}

TEST(LocalSettingsTable, OversizedFilesAreRefusedWithTheirName) {
    QTemporaryDir programFiles, current;
    // A table header followed by one mebibyte of semicolons, so the file is over a mebibyte in
    // size.
    const QByteArray oversized = "[LocalSettings]\nSQLUser=big\n" + QByteArray(1024 * 1024, ';') + "\n";
    // The first place holds an oversized table: the search ends there, with
    // an empty login that says why.
    writeFile(programFiles.filePath("Vorsal/LocalSettings.DB"), oversized);
    // This valid table in the current folder is never used, because the oversized table in the
    // first place ends the search.
    writeFile(current.filePath("LocalSettings.DB"), "[LocalSettings]\nSQLUser=current\n");
    const std::optional<Login> login = readLocalSettingsLogin(programFiles.path(), current.path());
    ASSERT_TRUE(login.has_value());
    EXPECT_TRUE(login->user.isEmpty());
    EXPECT_TRUE(login->error.contains(programFiles.filePath("Vorsal/LocalSettings.DB")));

    const QString settings = current.filePath("localsettings.dat");
    // The oversized content sits after valid sections. Even so, the login loses its default user
    // and the wizard loses its admin user, so nothing is taken from a refused file.
    writeFile(settings, "[SQLServer]\nloginName=kel\n[ConnectionWizard]\nAdminUser=dba\n" + oversized);
    const Login program = programLogin(settings);
    EXPECT_TRUE(program.user.isEmpty()); // not the default "vorsal" either
    EXPECT_TRUE(program.error.contains(settings));
    const WizardSettings wizard = WizardSettings::load(settings);
    EXPECT_TRUE(wizard.adminUser.isEmpty());
    EXPECT_TRUE(wizard.error.contains(settings));

    // A set-up given any of them changes nothing and asks nothing.
    FixedQuestions questions;
    db::AliasConfig alias;
    alias.database = current.filePath("kelmora.db");
    // Two runs, each given one of the refused results and an empty counterpart. Each must fail
    // with the file's name in its error, ask nothing and leave the database file uncreated.
    for (const auto& [l, w] : {std::pair{program, WizardSettings{}}, std::pair{Login{}, wizard}}) {
        const SetupResult r = DatabaseSetup(alias, l, w, questions).run();
        EXPECT_FALSE(r.succeeded);
        EXPECT_TRUE(r.error.contains(settings)) << r.error.toStdString();
    }
    EXPECT_EQ(questions.adminAsked, 0);
    EXPECT_FALSE(QFileInfo::exists(alias.database));
}

// --- SQLite ---------------------------------------------------------------

class SQLiteSetup : public ::testing::Test {
protected:
    db::AliasConfig aliasAt(const QString& file) const {
        db::AliasConfig a;
        a.driver = QStringLiteral("QSQLITE");
        a.database = file;
        return a;
    }
    // SQLite needs no login, so the login and the wizard settings are left empty.
    SetupResult runOn(const QString& file) {
        DatabaseSetup setup(aliasAt(file), Login{}, WizardSettings{}, questions);
        return setup.run();
    }
    // Opens its own uniquely named connection to read back the Admin password hash. It also checks
    // the rows the set-up seeds: six MaintenanceAuthority rows for Admin and one NumberCounter
    // row. The inner scope destroys the query and the handle before removeDatabase.
    QString storedAdminHash(const QString& file) {
        const QString name = QStringLiteral("verify-") + QUuid::createUuid().toString(QUuid::Id128);
        QString hash;
        {
            QString error;
            QSqlDatabase c = db::openConnection(aliasAt(file), name, QString(), QString(), &error);
            EXPECT_TRUE(c.isOpen()) << error.toStdString();
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec("SELECT Password FROM dbo.User WHERE UserName = 'Admin'"));
            if (q.next())
                hash = q.value(0).toString();
            // Exactly one Admin row may exist.
            EXPECT_FALSE(q.next());
            q.finish();
            EXPECT_EQ(
                test::execScalar(c, "SELECT COUNT(*) FROM dbo.MaintenanceAuthority WHERE UserName = 'Admin'")
                    .toInt(),
                6);
            EXPECT_EQ(test::execScalar(c, "SELECT COUNT(*) FROM dbo.NumberCounter").toInt(), 1);
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
        return hash;
    }

    QTemporaryDir dir;
    FixedQuestions questions;
};

TEST_F(SQLiteSetup, MissingFileIsCreatedWithItsFolderAndTheChosenAdminPassword) {
    const QString file = dir.filePath("data/kelmora/kelmora.db");
    // Neither the file nor its two parent folders exist yet, so no connection is possible.
    EXPECT_FALSE(DatabaseSetup::canConnect(aliasAt(file), Login{}, nullptr));

    const SetupResult r = runOn(file);
    EXPECT_TRUE(r.succeeded) << r.error.toStdString();
    EXPECT_TRUE(r.changed);
    // The administrator password is asked exactly once, during the creating run.
    EXPECT_EQ(questions.adminAsked, 1);

    QString error;
    EXPECT_TRUE(DatabaseSetup::canConnect(aliasAt(file), Login{}, &error)) << error.toStdString();
    const QString hash = storedAdminHash(file);
    EXPECT_TRUE(password::isHash(hash));
    EXPECT_TRUE(password::verify(hash, *questions.adminPassword));
    EXPECT_FALSE(password::verify(hash, QStringLiteral("first'pass\\word")));

    // The script tells what was made, never the password or its hash.
    const QString script = r.script.join('\n');
    EXPECT_TRUE(script.contains("CREATE TABLE dbo.User"));
    EXPECT_FALSE(script.contains(*questions.adminPassword));
    EXPECT_FALSE(script.contains(hash));
    // Only the database file is left in its folder: no log, no half-made copy.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"kelmora.db"});

    // Once there, a second run changes nothing and asks nothing.
    const QByteArray before = readFile(file);
    const SetupResult again = runOn(file);
    EXPECT_TRUE(again.succeeded);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(questions.adminAsked, 1);
    EXPECT_EQ(readFile(file), before);
}

TEST_F(SQLiteSetup, DecliningThePasswordCreatesNothing) {
    const QString folder = dir.filePath("not-yet");
    // A missing answer and an empty answer both count as declining. Because the folder still does
    // not exist afterwards, the folder is made only after a password has been given.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        questions.adminPassword = answer;
        const SetupResult r = runOn(folder + "/kelmora.db");
        EXPECT_FALSE(r.succeeded);
        EXPECT_FALSE(r.changed);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(SQLiteSetup, ExistingFileThatIsNotTheProgramsIsNeverTouched) {
    // A file that is no database, and a database of another program.
    const QString garbage = dir.filePath("garbage.db");
    // Two hundred copies of a text line, which is not a valid SQLite file.
    writeFile(garbage, QByteArray("This is not an SQLite database, just some bytes.\n").repeated(200));
    const QString foreign = dir.filePath("foreign.db");
    {
        const QString name = QStringLiteral("foreign");
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", name);
            c.setDatabaseName(foreign);
            ASSERT_TRUE(c.open());
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec("CREATE TABLE Notes (Text VARCHAR(10))"));
            ASSERT_TRUE(q.exec("INSERT INTO Notes VALUES ('keep me')"));
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Each file keeps its exact bytes after run and after canConnect, and the script says it was
    // left unchanged.
    for (const QString& file : {garbage, foreign}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = readFile(file);
        const SetupResult r = runOn(file);
        EXPECT_FALSE(r.succeeded);
        EXPECT_FALSE(r.changed);
        EXPECT_TRUE(r.script.join('\n').contains("left unchanged"));
        EXPECT_EQ(readFile(file), before);
        EXPECT_FALSE(DatabaseSetup::canConnect(aliasAt(file), Login{}, nullptr));
        // Trying to connect wrote nothing either (no journal mode switched).
        EXPECT_EQ(readFile(file), before);
    }
    // Only the two files remain, so neither run left a journal or other side file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"foreign.db", "garbage.db"}));
    EXPECT_EQ(questions.adminAsked, 0);
}

TEST_F(SQLiteSetup, FolderThatCannotBeMadeIsReportedBeforeAnyQuestion) {
    // Below a plain file (even the superuser cannot make that folder), and
    // in or below a folder without write permission.
    writeFile(dir.filePath("home-is-a-file"), "x");
    const QString locked = dir.filePath("locked-home");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Read and execute for everyone but no write permission, so files and folders cannot be
    // created inside.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(locked, readOnly));
    // Restores the owner's write permission on scope exit, so QTemporaryDir can remove the folder
    // even when an assertion ends the test early.
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, readOnly | QFile::WriteOwner); });
    struct Case {
        QString file;
        QString said;
    };
    // The first two cases need folders that cannot be created; the third has an existing folder
    // that cannot be written. Each error must contain its matching phrase and the absolute path of
    // the folder.
    const Case cases[] = {
        {dir.filePath("home-is-a-file/.local/share/kelmora/kelmora.db"), "cannot be created"},
        {locked + "/.local/share/kelmora/kelmora.db", "cannot be created"},
        {locked + "/kelmora.db", "is not writable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const SetupResult r = runOn(c.file);
        EXPECT_FALSE(r.succeeded);
        EXPECT_FALSE(r.changed);
        EXPECT_TRUE(r.error.contains(c.said)) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QFileInfo(c.file).absolutePath())) << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.file));
    }
    EXPECT_EQ(questions.adminAsked, 0);
    // The locked folder stays empty, so no partial folder tree was made inside it.
    EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(SQLiteSetup, UnusableAliasChangesNothingAndAsksNothing) {
    db::AliasConfig alias = aliasAt(dir.filePath("kelmora"));
    alias.driver = QStringLiteral("QPSQLL");
    // The alias arrives carrying its own error. run must put that text first in its error and
    // quote the bad driver in its script.
    alias.error = QStringLiteral("aliases.ini, section [TavrinSQL]: Driver=QPSQLL is not a database driver");
    const SetupResult r = DatabaseSetup(alias, Login{}, WizardSettings{}, questions).run();
    EXPECT_FALSE(r.succeeded);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(r.error.startsWith(alias.error));
    EXPECT_TRUE(r.script.join('\n').contains("Driver=QPSQLL"));
    EXPECT_EQ(questions.adminAsked, 0);
    // The alias path, dir/kelmora, must not have been created either.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A zero-byte file counts as a new database: it gets the schema and the chosen administrator
// password.
TEST_F(SQLiteSetup, EmptyFileReceivesTheSchema) {
    const QString file = dir.filePath("empty.db");
    writeFile(file, QByteArray());
    const SetupResult r = runOn(file);
    EXPECT_TRUE(r.succeeded) << r.error.toStdString();
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(password::verify(storedAdminHash(file), *questions.adminPassword));
}

// --- PostgreSQL -------------------------------------------------------------

class PostgresSetup : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // Skipped only when KELMORA_TEST_NO_PG is "1"; an unreachable server fails the test
        // otherwise.
        if (!TestDatabase::postgresAvailable(&why)) {
            if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
                GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
            FAIL() << why.toStdString();
        }
        // Most tests set up as superuser postgres. Tests that need otherwise replace these values
        // or use their own WizardSettings.
        settings.adminUser = QStringLiteral("postgres");
        settings.adminDatabase = QStringLiteral("postgres");
    }
    void TearDown() override {
        // Roles belong to the cluster: drop the databases that hold their
        // rights first, then the roles.
        database.reset();
        for (const QString& name : extraDatabases)
            onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)"), name);
        for (const QString& role : roles)
            onServer(QStringLiteral("DROP ROLE IF EXISTS %1"), role);
    }

    db::AliasConfig serverAlias(const QString& database) const {
        db::AliasConfig a;
        a.driver = QStringLiteral("QPSQL");
        a.host = qEnvironmentVariable("KELMORA_TEST_PG_HOST");
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number.
        a.port = qEnvironmentVariableIntValue("KELMORA_TEST_PG_PORT");
        a.database = database;
        return a;
    }
    // Runs `sql` with the name quoted in as %1, as the cluster's superuser.
    void onServer(const QString& sql, const QString& name) {
        const QString connection = QStringLiteral("pg-cleanup");
        {
            QString error;
            QSqlDatabase c =
                db::openConnection(serverAlias("postgres"), connection, "postgres", QString(), &error);
            ASSERT_TRUE(c.isOpen()) << error.toStdString();
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec(sql.arg(quoteIdentifier(c, name)))) << q.lastError().text().toStdString();
            q.finish();
            c.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    QString uniqueRole(const QString& stem) {
        // Stem plus the first eight hex digits of a fresh UUID, which keeps names distinct between
        // runs. The name is recorded so that TearDown drops the role.
        roles << stem + QUuid::createUuid().toString(QUuid::Id128).left(8);
        return roles.last();
    }

    std::unique_ptr<TestDatabase> database;
    QStringList extraDatabases;
    QStringList roles;
    WizardSettings settings;
    FixedQuestions questions;
};

TEST_F(PostgresSetup, QuotingSurvivesQuotesAndBackslashes) {
    const QString name = QStringLiteral("pg-quote");
    {
        QString error;
        QSqlDatabase c = db::openConnection(serverAlias("postgres"), name, "postgres", QString(), &error);
        ASSERT_TRUE(c.isOpen()) << error.toStdString();
        // Quotes, doubled quotes, backslashes, a trailing backslash, statement-like text, blanks
        // and non-ASCII letters. Each must come back unchanged as a selected value and as a column
        // name.
        const QString values[] = {
            "plain", "MixedCase",    "it's",           "say \"hi\"", "back\\slash", "\\'; DROP TABLE x; --",
            "end\\", "O''Brien\\\\", "blanks  inside", "Zürich €"};
        for (const QString& v : values) {
            SCOPED_TRACE(v.toStdString());
            const QString literal = quoteLiteral(c, v);
            const QString ident = quoteIdentifier(c, v);
            ASSERT_FALSE(literal.isEmpty());
            ASSERT_FALSE(ident.isEmpty());
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT %1 AS %2").arg(literal, ident)))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), v);
            EXPECT_EQ(q.record().fieldName(0), v);
            q.finish();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST_F(PostgresSetup, CreatesTablesAndALeastPrivilegeLoginRole) {
    struct Case {
        const char* name;
        bool databaseExists;
    };
    // The same checks run once against an existing database without tables, and once against a
    // database that does not exist yet.
    for (const Case& c : {Case{"database there, tables missing", true}, Case{"database missing", false}}) {
        SCOPED_TRACE(c.name);
        db::AliasConfig alias;
        if (c.databaseExists) {
            database = std::make_unique<TestDatabase>(db::Engine::PostgreSQL, false);
            alias = database->alias();
        } else {
            // The new database's name is recorded before run, so TearDown drops it even if run
            // fails.
            extraDatabases << QStringLiteral("kw_new_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
            alias = serverAlias(extraDatabases.last());
        }
        Login login;
        // The role name contains a quote, double quotes, a backslash, a blank and mixed case, so
        // every statement naming it needs quoting.
        login.user = uniqueRole(QStringLiteral("Wiz'ard \"Role\\"));
        login.password = QStringLiteral("pa'ss\\wo\"rd");
        EXPECT_FALSE(DatabaseSetup::canConnect(alias, login, nullptr));

        // questions is shared between both cases, so the admin count is reset. The server count is
        // not reset and must stay 0 across both.
        questions.adminAsked = 0;
        SetupResult r = DatabaseSetup(alias, login, settings, questions).run();
        ASSERT_TRUE(r.succeeded) << r.error.toStdString();
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(questions.adminAsked, 1);
        EXPECT_EQ(questions.serverAsked, 0); // the cluster trusts the loopback
        const QString script = r.script.join('\n');
        EXPECT_TRUE(script.contains("CREATE ROLE"));
        EXPECT_FALSE(script.contains(login.password));
        EXPECT_FALSE(script.contains(*questions.adminPassword));

        QString error;
        EXPECT_TRUE(DatabaseSetup::canConnect(alias, login, &error)) << error.toStdString();

        const QString connection = QStringLiteral("as-role");
        {
            QSqlDatabase as = db::openConnection(alias, connection, login.user, login.password, &error);
            ASSERT_TRUE(as.isOpen()) << error.toStdString();
            EXPECT_EQ(test::execScalar(as, "SELECT current_user").toString(), login.user);
            QSqlQuery q(as);
            // The role may not be a superuser, create roles or databases, replicate, or bypass row
            // security.
            EXPECT_TRUE(q.exec("SELECT rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR "
                               "rolbypassrls FROM pg_roles WHERE rolname = current_user"));
            ASSERT_TRUE(q.next());
            EXPECT_FALSE(q.value(0).toBool());
            q.finish();
            // Work on the tables, including a server-numbered key.
            test::exec(as,
                       "INSERT INTO dbo.MaintenanceMandatoryRequestBreakdown (RequestID, BreakdownCode) "
                       "VALUES (?, ?)",
                       {7, "B1"});
            test::exec(as,
                       "UPDATE dbo.MaintenanceMandatoryRequestBreakdown SET BreakdownCode = ? WHERE "
                       "RequestID = ?",
                       {"B2", 7});
            EXPECT_EQ(
                test::execScalar(as, "SELECT BreakdownCode FROM dbo.MaintenanceMandatoryRequestBreakdown")
                    .toString(),
                "B2");
            test::exec(as, "DELETE FROM dbo.MaintenanceMandatoryRequestBreakdown WHERE RequestID = ?", {7});
            // The login role can also update the counter row the set-up seeded.
            test::exec(as,
                       "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = MaintenanceWorkOrderID + 1");
            const QString hash =
                test::execScalar(as, "SELECT Password FROM dbo.User WHERE UserName = ?", {"Admin"})
                    .toString();
            EXPECT_TRUE(password::verify(hash, *questions.adminPassword));
            // But no tables and no roles of its own.
            for (const char* forbidden :
                 {"CREATE TABLE dbo.Intruder (x INTEGER)", "CREATE TABLE public.Intruder (x INTEGER)",
                  "CREATE SCHEMA intruder", "CREATE ROLE intruder_role", "DROP TABLE dbo.NumberCounter",
                  "ALTER TABLE dbo.User ADD COLUMN x INTEGER"}) {
                SCOPED_TRACE(forbidden);
                QSqlQuery f(as);
                EXPECT_FALSE(f.exec(QString::fromLatin1(forbidden)));
                f.finish();
            }
            as.close();
        }
        QSqlDatabase::removeDatabase(connection);

        // A second run finds everything in place: nothing asked, nothing new.
        r = DatabaseSetup(alias, login, settings, questions).run();
        EXPECT_TRUE(r.succeeded) << r.error.toStdString();
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(questions.adminAsked, 1);
        // Releases this case's database before the next case assigns a new one.
        database.reset();
    }
}

// The server's log, read through the server (the test may run as another
// user than the server). The test cluster writes it beside its data folder
// (scripts/pg-cluster); KELMORA_TEST_PG_LOG names it for other clusters.
QString serverLog(QSqlDatabase& superuser) {
    QString path = qEnvironmentVariable("KELMORA_TEST_PG_LOG");
    if (path.isEmpty()) {
        // Without KELMORA_TEST_PG_LOG, the path is server.log in the parent folder of the server's
        // data_directory.
        const QString data =
            test::execScalar(superuser, "SELECT current_setting('data_directory')").toString();
        path = QFileInfo(data).absolutePath() + QStringLiteral("/server.log");
    }
    QSqlQuery q(superuser);
    // pg_read_file reads on the server's side, which is why a superuser connection is needed.
    q.prepare(QStringLiteral("SELECT pg_read_file(?)"));
    q.addBindValue(path);
    const bool read = q.exec() && q.next();
    EXPECT_TRUE(read) << "the server log " << path.toStdString() << " cannot be read ("
                      << q.lastError().text().toStdString() << "); set KELMORA_TEST_PG_LOG";
    // An unreadable log gives an empty text. The EXPECT above has already failed the test, so
    // later checks on the text cannot pass silently.
    const QString text = read ? q.value(0).toString() : QString();
    q.finish();
    return text;
}

TEST_F(PostgresSetup, TheLoginRolesPasswordNeverReachesTheServerLog) {
    // This TestDatabase is made with tables, so run has no schema to create and asks no
    // administrator password.
    database = std::make_unique<TestDatabase>(db::Engine::PostgreSQL);
    const QString weakAdmin = uniqueRole(QStringLiteral("kw_weak_"));
    const QString connection = QStringLiteral("pg-log");
    {
        QSqlDatabase su = database->connect(connection);
        QSqlQuery q(su);
        // Logging is switched on for this database only. The weak administrator can log in and
        // read dbo.User but has no right to create roles.
        for (const QString& sql : {// Every statement on this database goes to the log (the
                                   // failed ones do anyway).
                                   QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'")
                                       .arg(quoteIdentifier(su, database->alias().database)),
                                   // An administrator that may read the tables but not create roles.
                                   QStringLiteral("CREATE ROLE %1 LOGIN").arg(weakAdmin),
                                   QStringLiteral("GRANT USAGE ON SCHEMA dbo TO %1").arg(weakAdmin),
                                   QStringLiteral("GRANT SELECT ON dbo.User TO %1").arg(weakAdmin)})
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        q.finish();
        su.close();
    }
    QSqlDatabase::removeDatabase(connection);

    Login login;
    login.user = uniqueRole(QStringLiteral("kw_prog_"));
    // 40 characters, with the characters that need quoting.
    const QString refusedPassword =
        QStringLiteral("Refused'pw\\") + QUuid::createUuid().toString(QUuid::Id128).left(29);
    const QString acceptedPassword =
        QStringLiteral("Accepted'pw\\") + QUuid::createUuid().toString(QUuid::Id128).left(28);
    ASSERT_EQ(refusedPassword.size(), 40);
    ASSERT_EQ(acceptedPassword.size(), 40);

    login.password = refusedPassword;
    settings.adminUser = weakAdmin;
    // Running as the weak administrator fails at creating the role. A failed statement is logged,
    // so this run's text reaches the log too.
    SetupResult r = DatabaseSetup(database->alias(), login, settings, questions).run();
    EXPECT_FALSE(r.succeeded);
    EXPECT_TRUE(r.error.contains("permission denied")) << r.error.toStdString();

    login.password = acceptedPassword;
    settings.adminUser = QStringLiteral("postgres");
    r = DatabaseSetup(database->alias(), login, settings, questions).run();
    ASSERT_TRUE(r.succeeded) << r.error.toStdString();
    EXPECT_EQ(questions.adminAsked, 0); // the tables were there

    {
        QSqlDatabase su = database->connect(connection);
        // The role holds the verifier of the password: the password signs in.
        const QString secret = test::storedRoleSecret(su, login.user);
        EXPECT_TRUE(secret.startsWith("SCRAM-SHA-256$")) << secret.toStdString();
        EXPECT_TRUE(test::scramVerifierMatches(secret, acceptedPassword));
        EXPECT_FALSE(test::scramVerifierMatches(secret, refusedPassword));

        const QString log = serverLog(su);
        // Both creations were logged (so the log is the right one) ...
        EXPECT_GE(log.count(QStringLiteral("CREATE ROLE ") + login.user), 2);
        EXPECT_TRUE(log.contains("permission denied to create role"));
        // ... without either password, in any part of the line.
        for (const QString& password : {refusedPassword, acceptedPassword}) {
            EXPECT_FALSE(log.contains(password));
            // mid(12) drops the first twelve characters. For the accepted password that is exactly
            // its 28-digit random tail, so even a partial copy of either password in the log is
            // caught.
            EXPECT_FALSE(log.contains(password.mid(12)));
        }
        su.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

TEST_F(PostgresSetup, WithoutAdministratorOrWithForeignTablesNothingChanges) {
    database = std::make_unique<TestDatabase>(db::Engine::PostgreSQL, false);
    Login login;
    login.user = uniqueRole(QStringLiteral("kw_role_"));

    // With no AdminUser set, run fails and its script names the missing AdminUser setting.
    WizardSettings none;
    SetupResult r = DatabaseSetup(database->alias(), login, none, questions).run();
    EXPECT_FALSE(r.succeeded);
    EXPECT_TRUE(r.script.join('\n').contains("AdminUser"));

    {
        QSqlDatabase c = database->connect("foreign");
        QSqlQuery q(c);
        // A dbo schema holding a table that is not one of the program's makes the database look
        // foreign.
        EXPECT_TRUE(q.exec("CREATE SCHEMA dbo"));
        EXPECT_TRUE(q.exec("CREATE TABLE dbo.Other (x INTEGER)"));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    r = DatabaseSetup(database->alias(), login, settings, questions).run();
    EXPECT_FALSE(r.succeeded);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(questions.adminAsked, 0);
    {
        QSqlDatabase c = database->connect("check");
        // The role was not created, and dbo still holds only the one foreign table.
        EXPECT_EQ(
            test::execScalar(c, "SELECT COUNT(*) FROM pg_roles WHERE rolname = ?", {login.user}).toInt(), 0);
        EXPECT_EQ(
            test::execScalar(c, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'dbo'")
                .toInt(),
            1);
        c.close();
    }
    QSqlDatabase::removeDatabase("check");
}

} // namespace
} // namespace kelmora::data
