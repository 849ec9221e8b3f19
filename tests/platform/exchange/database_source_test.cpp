// Another database as an import source reads and never acts: a typed
// statement that would change the database or the server is refused
// before it runs, on both engines and through ODBC.

#include "platform/exchange/import_source.h"
#include "tests/platform/exchange/import_files.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace kelmora::test {
namespace {

using exchange::DatabaseConnection;
using exchange::ImportSource;
using exchange::SourceError;

struct Statement {
    const char* sql;
    // A null refusal cannot be compared below; reading cases use "".
    const char* refusal; // a part of the message; empty: read
    int rows = -1;       // rows read when not refused (-1: any)
};

// Opens each statement; checks refusal or rows.
void expectStatements(const DatabaseConnection& c, const QString& password,
                      const std::vector<Statement>& cases) {
    for (const Statement& s : cases) {
        try {
            // Opens the statement as a source with no table name, so the SQL text is what is read;
            // any refusal is raised here or while reading.
            auto source = exchange::openDatabaseSource(c, password, QString(), QString::fromUtf8(s.sql));
            const auto rows = readAll(*source);
            // Reaching this line means the statement was read, which is right only when no refusal
            // was expected.
            EXPECT_STREQ(s.refusal, "") << s.sql;
            if (s.rows >= 0) {
                EXPECT_EQ(int(rows.size()), s.rows) << s.sql;
            }
        } catch (const SourceError& e) {
            // A refusal passes only if one was expected and the message holds that part; for an
            // expected read, *s.refusal is '\0' and the check fails.
            EXPECT_TRUE(*s.refusal && e.message().contains(QLatin1String(s.refusal)))
                << s.sql << ": " << e.message().toStdString();
        }
    }
}

class DatabaseSourceGuard : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        QString why;
        if (GetParam() == db::Engine::PostgreSQL && !TestDatabase::postgresAvailable(&why))
            GTEST_SKIP() << why.toStdString();
        // The setup connection creates two small tables with two parts each. The statements under
        // test then read them through a separate DatabaseConnection.
        database = std::make_unique<TestDatabase>(GetParam(), false);
        setup = database->connect(QStringLiteral("guard-setup"));
        // Only on SQLite are the tables created with the dbo. prefix; the statements under test
        // name them bare.
        const QString prefix = GetParam() == db::Engine::SQLite ? QStringLiteral("dbo.") : QString();
        run(QStringLiteral(
                "CREATE TABLE %1partlist (code VARCHAR(20), name VARCHAR(80), groupcode VARCHAR(10), "
                "price DOUBLE PRECISION)")
                .arg(prefix));
        run(QStringLiteral("CREATE TABLE %1partgroup (groupcode VARCHAR(10), title VARCHAR(40))")
                .arg(prefix));
        exec(setup, QStringLiteral("INSERT INTO %1partlist VALUES (?, ?, ?, ?)").arg(prefix),
             {"P-1", "Ремень", "G1", 1.5});
        // The quote in the name and the null price are read back in the ODBC test.
        exec(setup, QStringLiteral("INSERT INTO %1partlist VALUES (?, ?, ?, ?)").arg(prefix),
             {"P-2", "O'Ring", "G2", QVariant()});
        exec(setup,
             QStringLiteral("INSERT INTO %1partgroup VALUES ('G1', 'Belts'), ('G2', 'Seals')").arg(prefix));
        // The connection takes its details from the test alias; the password is passed separately
        // to each open.
        c.driver = database->alias().driver;
        c.databaseName = database->alias().database;
        c.host = database->alias().host;
        c.port = database->alias().port;
        c.user = database->user();
    }
    // A statement the driver cannot prepare (DDL on PostgreSQL).
    void run(const QString& sql) {
        // Executes the text directly, without preparing it.
        QSqlQuery q(setup);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    void TearDown() override {
        // The handle is dropped before removeDatabase, since Qt expects no QSqlDatabase to refer
        // to a connection when it is removed.
        setup = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("guard-setup"));
    }
    int partCount() {
        const QString prefix = GetParam() == db::Engine::SQLite ? QStringLiteral("dbo.") : QString();
        return execScalar(setup, QStringLiteral("SELECT COUNT(*) FROM %1partlist").arg(prefix)).toInt();
    }

    std::unique_ptr<TestDatabase> database;
    QSqlDatabase setup;
    DatabaseConnection c;
};

// What a user types to read a list: joins, conditions, order, the usual
// functions and aggregates.
const std::vector<Statement> kReadingStatements = {
    {"SELECT p.code, g.title FROM partlist p JOIN partgroup g ON g.groupcode = p.groupcode "
     "WHERE p.price IS NULL OR p.price > 1 ORDER BY p.code DESC",
     "", 2},
    {"SELECT UPPER(name), COALESCE(price, 0) * 2, LENGTH(code) FROM partlist WHERE code LIKE 'P%'", "", 2},
    {"SELECT groupcode, COUNT(*), MAX(price) FROM partlist GROUP BY groupcode HAVING COUNT(*) > 0", "", 2},
    {"WITH g AS (SELECT groupcode FROM partgroup WHERE title <> 'x') SELECT code FROM partlist "
     "WHERE groupcode IN (SELECT groupcode FROM g);;",
     "", 2},
    {"SELECT code FROM partlist -- the codes only\n", "", 2},
    {"SELECT code FROM partlist WHERE name = 'a;b'", "Only one SELECT"}, // no ';' inside
    {"SELECT 1; DELETE FROM partlist", "Only one SELECT"},
    {"DELETE FROM partlist", "Only one SELECT"},
    {"  select code from partlist", "", 2},
};

TEST_P(DatabaseSourceGuard, ReadingStatementsRunAndOthersAreRefused) {
    // Covers joins, CTEs, trailing semicolons and comments, and the refusals for a second
    // statement or a non-SELECT.
    expectStatements(c, database->password(), kReadingStatements);
    // Writing through a statement that starts as a reading one is stopped
    // by the read-only transaction, and nothing is changed.
    expectStatements(c, database->password(),
                     {{"WITH gone AS (DELETE FROM partlist RETURNING code) SELECT code FROM gone", "read"},
                      {"WITH v AS (SELECT 'P-9') INSERT INTO partlist (code) SELECT * FROM v", "read"}});
    // Still 2 rows, so neither CTE wrote.
    EXPECT_EQ(partCount(), 2);
}

TEST_P(DatabaseSourceGuard, ServerActingFunctionsAreRefusedBeforeTheyRun) {
    if (GetParam() != db::Engine::PostgreSQL)
        GTEST_SKIP() << "SQLite has no functions that act outside the file";
    // Another client of the same login, which pg_terminate_backend could end.
    QSqlDatabase other = database->connect(QStringLiteral("guard-other"));
    // The other backend's pid goes into the terminate statement, so that statement would end a
    // real session if it ran.
    const qint64 otherPid = execScalar(other, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const qint64 objects =
        execScalar(setup, QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toLongLong();
    // A volatile function reached only through an operator.
    run(QStringLiteral("CREATE FUNCTION bump(integer, integer) RETURNS boolean VOLATILE LANGUAGE sql AS "
                       "'SELECT true'"));
    run(QStringLiteral("CREATE OPERATOR === (LEFTARG = integer, RIGHTARG = integer, FUNCTION = bump)"));
    // A stable function of the database, which the list below expects to be read, not refused.
    run(QStringLiteral("CREATE FUNCTION partprice(text) RETURNS double precision STABLE LANGUAGE sql "
                       "AS 'SELECT price FROM partlist WHERE code = $1'"));

    const QByteArray terminate = QStringLiteral("SELECT pg_terminate_backend(%1)").arg(otherPid).toUtf8();
    // Each refused case names its function in the message; random, now, clock_timestamp, to_char,
    // string_agg and row_number still read.
    expectStatements(
        c, database->password(),
        {
            {"SELECT lo_from_bytea(0, 'x'::bytea)", "lo_from_bytea(oid,bytea)"},
            {terminate.constData(), "pg_terminate_backend"},
            {"SELECT pid FROM pg_stat_activity WHERE pg_terminate_backend(pid) AND pid <> pg_backend_pid()",
             "pg_terminate_backend"},
            {"SELECT pg_reload_conf()", "pg_reload_conf()"},
            {"SELECT pg_stat_reset()", "pg_stat_reset()"},
            {"SELECT * FROM (SELECT pg_sleep(60)) AS s", "pg_sleep"},
            {"SELECT code FROM partlist ORDER BY pg_advisory_lock(1)", "pg_advisory_lock"},
            {"SELECT set_config('work_mem', '1MB', false)", "set_config"},
            {"SELECT * FROM pg_ls_dir('.')", "pg_ls_dir"},
            {"SELECT code FROM partlist WHERE 1 === 1", "bump(integer,integer)"},
            {"SELECT count(*) FROM partlist GROUP BY lo_import('/etc/hostname')", "lo_import"},
            // Reading ones: the database's own stable function, values that
            // merely vary, the usual date and text functions.
            {"SELECT code, partprice(code) FROM partlist ORDER BY random()", "", 2},
            {"SELECT to_char(now(), 'YYYY'), clock_timestamp() > now() - interval '1 day', "
             "string_agg(code, ',' ORDER BY code), row_number() OVER () FROM partlist GROUP BY code",
             "", 2},
        });
    // Nothing of it ran.
    EXPECT_TRUE(other.isOpen());
    // The other session still answers, so pg_terminate_backend never ran.
    EXPECT_EQ(execScalar(other, QStringLiteral("SELECT 1")).toInt(), 1);
    EXPECT_EQ(execScalar(setup, QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toLongLong(),
              objects);
    // The check leaves no view behind, and a parse error names the statement's fault.
    expectStatements(c, database->password(), {{"SELECT code FROM nosuchtable", "nosuchtable"}});
    // The handle is released before its connection is removed.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("guard-other"));
}

KELMORA_INSTANTIATE_ENGINES(DatabaseSourceGuard);

// Through ODBC: Debian's SQLite ODBC driver on an SQLite file. The driver
// opens the file for writing; the read-only transaction still refuses
// every change.
TEST(DatabaseSourceOdbc, SqliteThroughOdbcReadsAndNeverWrites) {
    // A fixed driver path; the test is skipped when it or the Qt ODBC plugin is missing.
    const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")) || !QFileInfo::exists(driver))
        GTEST_SKIP() << "libqt6sql6-odbc and libsqliteodbc are not installed";
    // The SQLite file lives in a temporary directory that is deleted with it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("parts.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbc-setup"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        exec(db, QStringLiteral(
                     "CREATE TABLE partlist (code VARCHAR(20), name VARCHAR(80), groupcode VARCHAR(10), "
                     "price DOUBLE PRECISION)"));
        exec(db, QStringLiteral("CREATE TABLE partgroup (groupcode VARCHAR(10), title VARCHAR(40))"));
        exec(db, QStringLiteral("INSERT INTO partlist VALUES ('P-1', 'Ремень', 'G1', 1.5), "
                                "('P-2', 'O''Ring', 'G2', NULL)"));
        exec(db, QStringLiteral("INSERT INTO partgroup VALUES ('G1', 'Belts'), ('G2', 'Seals')"));
        db.close();
    }
    // Removed after the block, once the only handle to it has gone.
    QSqlDatabase::removeDatabase(QStringLiteral("odbc-setup"));

    DatabaseConnection c;
    c.driver = QStringLiteral("QODBC");
    // For QODBC the connection string goes in databaseName; this source has no user or password.
    c.databaseName = QStringLiteral("DRIVER=%1;Database=%2").arg(driver, file);

    // Both tables are listed by name through ODBC.
    EXPECT_EQ(exchange::databaseTables(c, QString()), (QStringList{"partgroup", "partlist"}));
    auto table = exchange::openDatabaseSource(c, QString(), QStringLiteral("partlist"), QString());
    // Opened by table name with no SQL; columns come in their declared order.
    EXPECT_EQ(table->columns(), (QStringList{"code", "name", "groupcode", "price"}));
    const auto rows = readAll(*table);
    ASSERT_EQ(rows.size(), 2u);
    // Non-ASCII text and the doubled quote read back unchanged.
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Ремень"));
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("O'Ring"));
    EXPECT_TRUE(rows[1][3].isNull());
    // Closes the table source before the statement checks open their own.
    table.reset();

    expectStatements(c, QString(), kReadingStatements);
    // Through this driver a write hidden in a CTE is refused by the read-only transaction, and a
    // second statement by the one-SELECT check.
    expectStatements(c, QString(),
                     {{"WITH v AS (SELECT 'P-9') INSERT INTO partlist (code) SELECT * FROM v", "read"},
                      {"SELECT 1; DROP TABLE partlist", "Only one SELECT"}});

    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbc-check"));
    check.setDatabaseName(file);
    ASSERT_TRUE(check.open());
    // Checked with a fresh connection that does not use ODBC: the file still holds its two rows.
    EXPECT_EQ(execScalar(check, QStringLiteral("SELECT COUNT(*) FROM partlist")).toInt(), 2);
    check.close();
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("odbc-check"));
}

} // namespace
} // namespace kelmora::test
