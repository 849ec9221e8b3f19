/*
 * Tests how database aliases are read from aliases.ini in the program folder and how connections
 * are opened from them. The AliasSettings fixture builds on ProgramFolderTest, which supplies
 * home, path and write, and clears alias overrides after each test. The cases check how the
 * driver, database path and port are resolved and which errors are reported. They also check that
 * an unusable alias or driver opens nothing and creates no file in the working folder, and that a
 * relative SQLite path is taken from the program folder. Finally, inspecting or opening SQLite
 * files must write only to the program's own database, which is switched to write-ahead logging.
 */
#include "data/database_alias.h"
#include "platform/db/alias.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "tests/support/program_folder_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

// An SQLite file made with a plain connection: `statements` run in order
// (none: the file is created empty).
void makeSqliteFile(const QString& path, const QStringList& statements) {
    // The Empty case needs a zero-length file, so no SQLite connection is made.
    if (statements.isEmpty()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        return;
    }
    // The connection name comes from the file name, so each file gets its own connection. The
    // handle lives in an inner scope because removeDatabase expects no QSqlDatabase copy to be
    // alive.
    const QString name = QStringLiteral("make-") + QFileInfo(path).fileName();
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(path);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        for (const QString& sql : statements)
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        // finish releases the statement before the connection is closed.
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    // The "<missing>" marker makes a vanished file differ from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class AliasSettings : public ProgramFolderTest {
protected:
    void TearDown() override {
        db::clearAliasOverrides();
        ProgramFolderTest::TearDown();
    }
};

TEST_F(AliasSettings, ReadFromTheProgramFolder) {
    struct Case {
        const char* what;
        QByteArray section;   // lines of [TavrinSQL]; empty: no aliases.ini
        QString driver;       // expected
        QString database;     // "{home}/" stands for the program folder, "{default}" for the default file
        int port;             // expected
        QStringList errorHas; // empty: no error expected
    };
    // Port is parsed only for PostgreSQL, which is why SQLite accepts "abc". A bad port yields 0
    // and an error naming the file, the section and the line. The driver name is upper-cased when
    // it is known; an unknown one is kept as written, and the error lists the supported drivers.
    const Case cases[] = {
        {"no file", {}, "QSQLITE", "{default}", 0, {}},
        {"SQLite without a database", "Driver=QSQLITE\n", "QSQLITE", "{default}", 0, {}},
        {"relative SQLite path", "Database=data/kelmora.db\n", "QSQLITE", "{home}/data/kelmora.db", 0, {}},
        {"relative path leaving the folder",
         "Database=../kelmora.db\n",
         "QSQLITE",
         "{home}/../kelmora.db",
         0,
         {}},
        {"absolute SQLite path", "Database=/srv/kelmora.db\n", "QSQLITE", "/srv/kelmora.db", 0, {}},
        {"SQLite ignores Host and Port",
         "Driver=QSQLITE\nDatabase=k.db\nPort=abc\n",
         "QSQLITE",
         "{home}/k.db",
         0,
         {}},
        {"PostgreSQL, driver in any case",
         "Driver=qpsql\nDatabase=kelmora\nHost=db.local\nPort=5433\n",
         "QPSQL",
         "kelmora",
         5433,
         {}},
        {"PostgreSQL without a port", "Driver=QPSQL\nDatabase=kelmora\nPort=\n", "QPSQL", "kelmora", 0, {}},
        {"non-numeric port",
         "Driver=QPSQL\nDatabase=kelmora\nPort=54 32\n",
         "QPSQL",
         "kelmora",
         0,
         {"aliases.ini", "[TavrinSQL]", "Port=54 32"}},
        {"port out of range",
         "Driver=QPSQL\nDatabase=kelmora\nPort=70000\n",
         "QPSQL",
         "kelmora",
         0,
         {"Port=70000"}},
        {"negative port", "Driver=QPSQL\nDatabase=kelmora\nPort=-1\n", "QPSQL", "kelmora", 0, {"Port=-1"}},
        {"mistyped driver",
         "Driver=QPSQLL\nDatabase=kelmora\n",
         "QPSQLL",
         "kelmora",
         0,
         {"aliases.ini", "[TavrinSQL]", "Driver=QPSQLL", "QSQLITE", "QPSQL"}},
        {"another engine's driver", "Driver=QMYSQL\n", "QMYSQL", "", 0, {"Driver=QMYSQL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed first, so the "no file" case does not read the previous case's file.
        // The [Other] section holds Driver=QPSQL ahead of [TavrinSQL], so a reader that ignored
        // sections would report QPSQL.
        QFile::remove(path("aliases.ini"));
        if (!c.section.isEmpty())
            write("aliases.ini", "[Other]\nDriver=QPSQL\n[TavrinSQL]\n" + c.section);
        const db::AliasConfig a = db::loadAlias(data::kMainAlias);
        // The expected path is cleaned: with home /tmp/x, "{home}/../kelmora.db" becomes
        // /tmp/kelmora.db, so loadAlias must return the path already cleaned.
        QString database = c.database;
        if (database.startsWith(QStringLiteral("{home}")))
            database = QDir::cleanPath(database.replace(QStringLiteral("{home}"), home.path()));
        database.replace(QStringLiteral("{default}"), db::defaultSqliteFile());
        EXPECT_EQ(a.driver, c.driver);
        EXPECT_EQ(a.database, database);
        EXPECT_EQ(a.port, c.port);
        // With no fragments listed the error must be empty; otherwise each listed fragment must
        // appear in it.
        if (c.errorHas.isEmpty()) {
            EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
        }
        for (const QString& part : c.errorHas)
            EXPECT_TRUE(a.error.contains(part)) << a.error.toStdString() << " lacks " << part.toStdString();
    }
}

TEST_F(AliasSettings, UnusableAliasOpensNothingAndCreatesNoFile) {
    // Started from another folder, as a user would.
    QTemporaryDir launch;
    // The working folder is switched to an empty folder, so a relative "kelmora" opened against it
    // would show up there. qScopeGuard restores the folder even when an assertion ends the test
    // early.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(launch.path());
    const auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });

    for (const QByteArray& section : {QByteArray("Driver=QSQLITE3\nDatabase=kelmora\n"),
                                      QByteArray("Driver=QPSQL\nDatabase=kelmora\nPort=five\n")}) {
        SCOPED_TRACE(section.toStdString());
        write("aliases.ini", "[TavrinSQL]\n" + section);
        db::Connection connection(QStringLiteral("AliasTestDB"), data::kMainAlias);
        connection.setParam(QStringLiteral("USER NAME"), QStringLiteral("vorsal"));
        try {
            connection.open();
            ADD_FAILURE() << "the connection opened";
        } catch (const db::DatabaseError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains("aliases.ini")) << e.what();
        }
        EXPECT_FALSE(connection.isOpen());
        // Neither the launch folder nor the program folder may hold a new file afterwards.
        EXPECT_EQ(QDir(launch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        EXPECT_FALSE(QFileInfo::exists(path("kelmora")));
    }

    // A driver named directly (tools, tests) is checked the same way.
    db::AliasConfig config;
    config.driver = QStringLiteral("QODBC");
    config.database = launch.filePath(QStringLiteral("kelmora"));
    QString error;
    // An unsupported driver yields an invalid handle with an error naming it. No connection is
    // registered under the name, so nothing is left to remove.
    EXPECT_FALSE(db::openConnection(config, QStringLiteral("alias-direct"), {}, {}, &error).isValid());
    EXPECT_TRUE(error.contains("QODBC")) << error.toStdString();
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("alias-direct")));
}

TEST_F(AliasSettings, RelativeSqlitePathOpensTheFileInTheProgramFolder) {
    QTemporaryDir launch;
    // Both folders hold a kelmora.db, and the working folder is the launch folder. The check shows
    // that the program folder's copy is the one attached.
    makeSqliteFile(path("kelmora.db"), {"CREATE TABLE User (UserName VARCHAR(30))"});
    makeSqliteFile(launch.filePath("kelmora.db"), {"CREATE TABLE User (UserName VARCHAR(30))"});
    write("aliases.ini", "[TavrinSQL]\nDriver=QSQLITE\nDatabase=kelmora.db\n");
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(launch.path());
    const auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });

    db::Connection connection(QStringLiteral("AliasTestDB"), data::kMainAlias);
    connection.open();
    QSqlQuery q(connection.database());
    ASSERT_TRUE(q.exec("PRAGMA database_list"));
    QString attached;
    while (q.next())
        if (q.value(1).toString() == "dbo")
            attached = q.value(2).toString();
    q.finish();
    // canonicalFilePath resolves symbolic links in the temporary path before the comparison.
    EXPECT_EQ(QFileInfo(attached).canonicalFilePath(), QFileInfo(path("kelmora.db")).canonicalFilePath());
}

// What opening does to SQLite files: only the program's own database is
// prepared (write-ahead log); nothing else is written to.
TEST(SqliteFiles, NothingIsWrittenBeforeTheFileIsKnownToBeTheProgramsDatabase) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QStringList statements; // empty: an empty file
        QByteArray raw;         // bytes written instead, when not empty
        db::SqliteFileKind kind;
        bool opens;
        const char* journalMode; // after opening
    };
    const Case cases[] = {
        {"the program's database",
         {"CREATE TABLE User (UserName VARCHAR(30))"},
         {},
         db::SqliteFileKind::Program,
         true,
         "wal"},
        {"another program's database",
         {"CREATE TABLE Notes (Text VARCHAR(10))", "INSERT INTO Notes VALUES ('keep me')"},
         {},
         db::SqliteFileKind::Foreign,
         false,
         nullptr},
        {"only a view of another program",
         {"CREATE VIEW Answer AS SELECT 42 AS x"},
         {},
         db::SqliteFileKind::Foreign,
         false,
         nullptr},
        {"an empty file", {}, {}, db::SqliteFileKind::Empty, true, "delete"},
        {"no database at all",
         {},
         QByteArray("just some text, no database\n").repeated(100),
         db::SqliteFileKind::Unreadable,
         false,
         nullptr},
    };
    // n numbers both the folders and the connection names, so each case has its own folder for
    // sidecar files and its own connection.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/data.db");
        if (!c.raw.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.raw);
        } else {
            makeSqliteFile(file, c.statements);
        }
        // A snapshot of the bytes before inspection. inspectSqliteFile must leave them unchanged.
        const QByteArray before = bytesOf(file);

        QString error;
        EXPECT_EQ(db::inspectSqliteFile(file, &error), c.kind);
        EXPECT_EQ(bytesOf(file), before);

        db::AliasConfig alias;
        alias.database = file;
        const QString name = QStringLiteral("sqlite-files-%1").arg(n);
        {
            QSqlDatabase opened = db::openConnection(alias, name, {}, {}, &error);
            EXPECT_EQ(opened.isValid() && opened.isOpen(), c.opens) << error.toStdString();
            if (opened.isOpen()) {
                QSqlQuery q(opened);
                // Queries the journal mode of the schema attached as dbo. An empty file stays at
                // SQLite's default "delete"; only the program's own database is switched to "wal".
                ASSERT_TRUE(q.exec("PRAGMA dbo.journal_mode"));
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(c.journalMode));
                q.finish();
                opened.close();
            } else {
                EXPECT_TRUE(error.contains(file)) << error.toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
        // The write-ahead log changes the program's own file, so only the other kinds are checked.
        // They must be byte-identical and have no -wal, -shm or -journal file beside them.
        if (c.kind != db::SqliteFileKind::Program) {
            EXPECT_EQ(bytesOf(file), before);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"data.db"});
        }
    }
}

} // namespace
} // namespace kelmora::test
