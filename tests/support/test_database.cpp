#include "tests/support/test_database.h"

#include "data/database_alias.h"
#include "data/password.h"
#include "data/schema/schema.h"
#include "platform/core/case_fold.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <cstdio>

namespace kelmora::test {

namespace {

db::AliasConfig pgConfig(const QString& database) {
    db::AliasConfig c;
    c.driver = QStringLiteral("QPSQL");
    c.host = qEnvironmentVariable("KELMORA_TEST_PG_HOST");
    c.port = qEnvironmentVariableIntValue("KELMORA_TEST_PG_PORT");
    c.database = database;
    return c;
}

// The connection to the cluster's maintenance database, one per thread and
// kept for the process: every PostgreSQL case creates and drops a database
// through it, and each new connection is a server process to start.
QSqlDatabase maintenanceConnection() {
    const QString name =
        QStringLiteral("pg-admin-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    QSqlDatabase admin = QSqlDatabase::database(name, false);
    if (admin.isValid() && admin.isOpen())
        return admin;
    if (admin.isValid()) {
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QString error;
    admin = db::openConnection(pgConfig(QStringLiteral("postgres")), name, QStringLiteral("postgres"),
                               QString(), &error);
    if (!admin.isValid() || !admin.isOpen())
        ADD_FAILURE() << "cannot reach the PostgreSQL test cluster: " << error.toStdString();
    return admin;
}

// Runs one statement on the cluster's maintenance database. With `quiet`
// a failure is returned instead of failing the test.
bool runOnMaintenanceDb(const QString& sql, const QVariantList& values = {}, bool quiet = false,
                        QVariant* firstValue = nullptr) {
    QSqlDatabase admin = maintenanceConnection();
    if (!admin.isOpen())
        return false;
    QSqlQuery q(admin);
    bool ok = false;
    if (values.isEmpty()) {
        // Statements such as CREATE DATABASE cannot be prepared.
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok && !quiet)
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    if (ok && firstValue && q.isSelect())
        *firstValue = q.next() ? q.value(0) : QVariant();
    return ok;
}

// How a test database is copied from its template. From PostgreSQL 15 on
// the default copies it page by page through the write-ahead log; copying
// its files costs the server a fifth of that, and the two checkpoints it
// takes are cheap in the test cluster, which runs without fsync.
QString copyStrategy() {
    static const QString strategy = [] {
        QVariant version;
        runOnMaintenanceDb(QStringLiteral("SELECT current_setting('server_version_num')::int"), {}, false,
                           &version);
        return version.toInt() >= 150000 ? QStringLiteral(" STRATEGY FILE_COPY") : QString();
    }();
    return strategy;
}

// Where a test program keeps what it makes once for all its cases: the
// schema templates and the administrator's password hash. CTest runs each
// case in a process of its own, so this lives on disk beside the program.
QString templateFolder() {
    QString dir = qEnvironmentVariable("KELMORA_TEST_TEMPLATE_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-templates");
    QDir().mkpath(dir);
    return dir;
}

// Names the schema a fresh database gets: its statements and the test
// program itself (the seed rows are written by code, which changes with the
// program). A rebuilt program makes its templates again.
QString templateKey(Engine engine) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& sql : schema::createStatements(db::Dialect(engine)))
        h.addData(sql.toUtf8());
    const QFileInfo program(QCoreApplication::applicationFilePath());
    h.addData(program.absoluteFilePath().toUtf8());
    h.addData(QByteArray::number(program.size()));
    h.addData(QByteArray::number(program.lastModified().toMSecsSinceEpoch()));
    return QString::fromLatin1(h.result().toHex().left(16));
}

// Writes the schema and its seed rows into the database behind `alias`.
void createSchema(const db::AliasConfig& alias, const QString& user) {
    const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QString error;
        QSqlDatabase c = db::openConnection(alias, name, user, QString(), &error);
        if (!c.isValid() || !c.isOpen()) {
            ADD_FAILURE() << "cannot open the test database: " << error.toStdString();
        } else {
            schema::SeedOptions seed;
            seed.adminPasswordHash = TestDatabase::adminPasswordHash();
            if (!schema::createDatabase(c, db::Dialect(alias.engine()), seed, &error))
                ADD_FAILURE() << "schema creation failed: " << error.toStdString();
            c.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// The SQLite file every fresh database of this program is copied from,
// made by the first case that needs it. Made under a name of its own and
// renamed into place, so that cases running at once never see half of it.
QString sqliteTemplate() {
    static const QString path = [] {
        const QString file = templateFolder() + QStringLiteral("/sqlite-") + templateKey(Engine::SQLite) +
                             QStringLiteral(".db");
        if (QFile::exists(file))
            return file;
        const QString building = file + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QFile f(building);
            if (!f.open(QIODevice::WriteOnly))
                ADD_FAILURE() << "cannot create " << building.toStdString();
        }
        db::AliasConfig alias;
        alias.driver = QStringLiteral("QSQLITE");
        alias.database = building;
        createSchema(alias, QStringLiteral("vorsal"));
        if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(file).constData()) != 0) {
            ADD_FAILURE() << "cannot move the schema template to " << file.toStdString();
            QFile::remove(building);
        }
        return file;
    }();
    return path;
}

bool pgDatabaseExists(const QString& name) {
    QVariant found;
    runOnMaintenanceDb(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}, false, &found);
    return found.isValid();
}

// Runs a statement that PostgreSQL refuses while a connection to a
// database it names is still ending: a closed connection's server process
// may need a moment to go.
bool runWhenFree(const QString& sql) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (runOnMaintenanceDb(sql, {}, true))
            return true;
        QThread::msleep(50);
    }
    return runOnMaintenanceDb(sql);
}

// The PostgreSQL database every fresh database of this program is made
// from (CREATE DATABASE ... TEMPLATE), made once per cluster and program.
QString postgresTemplate() {
    static const QString name = [] {
        const QString tpl = QStringLiteral("kt_tpl_") + templateKey(Engine::PostgreSQL);
        if (pgDatabaseExists(tpl))
            return tpl;
        const QString building =
            QStringLiteral("kt_build_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        runOnMaintenanceDb(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(building));
        createSchema(pgConfig(building), QStringLiteral("postgres"));
        // Renamed once the connection that filled it has gone; another case
        // may have made the template meanwhile: then ours goes.
        const QString rename = QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, tpl);
        for (int attempt = 0; attempt < 200 && !pgDatabaseExists(tpl); ++attempt) {
            if (runOnMaintenanceDb(rename, {}, true))
                return tpl;
            QThread::msleep(50);
        }
        runOnMaintenanceDb(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(building));
        if (!pgDatabaseExists(tpl))
            ADD_FAILURE() << "the schema template " << tpl.toStdString() << " could not be made";
        return tpl;
    }();
    return name;
}

} // namespace

bool TestDatabase::postgresAvailable(QString* why) {
    if (qEnvironmentVariableIsEmpty("KELMORA_TEST_PG_HOST") ||
        qEnvironmentVariableIsEmpty("KELMORA_TEST_PG_PORT")) {
        if (why)
            *why = QStringLiteral("KELMORA_TEST_PG_HOST/KELMORA_TEST_PG_PORT are not set: run the tests with "
                                  "scripts/test, which starts a PostgreSQL cluster");
        return false;
    }
    return true;
}

QString TestDatabase::adminPasswordHash() {
    // Argon2id is slow by design: hashed once and kept beside the program.
    static const QString hash = [] {
        // Named after the password, so that another test password is hashed anew.
        const QString file =
            templateFolder() + QStringLiteral("/admin-hash-") +
            QString::fromLatin1(QCryptographicHash::hash(adminPassword().toUtf8(), QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(16));
        QFile stored(file);
        if (stored.open(QIODevice::ReadOnly)) {
            const QString h = QString::fromUtf8(stored.readAll()).trimmed();
            if (h.startsWith(QLatin1String("$argon2id$")))
                return h;
        }
        const QString h = password::hash(adminPassword());
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(h.toUtf8());
            out.commit();
        }
        return h;
    }();
    return hash;
}

TestDatabase::TestDatabase(Engine engine, bool withSchema) {
    // Every case starts from its own clean database: a copy of the schema
    // made once, or an empty one.
    if (engine == Engine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_alias.driver = QStringLiteral("QSQLITE");
        m_alias.database = m_dir->filePath(QStringLiteral("kelmora.db"));
        if (withSchema) {
            if (!QFile::copy(sqliteTemplate(), m_alias.database))
                ADD_FAILURE() << "cannot copy the schema template to " << m_alias.database.toStdString();
            QFile::setPermissions(m_alias.database, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            // An empty file: SQLite fills it on the first write.
            QFile f(m_alias.database);
            if (!f.open(QIODevice::WriteOnly))
                ADD_FAILURE() << "cannot create " << m_alias.database.toStdString();
        }
    } else {
        m_pgName = QStringLiteral("kt_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        const QString from = withSchema ? postgresTemplate() : QStringLiteral("template0");
        runWhenFree(QStringLiteral("CREATE DATABASE %1%2 TEMPLATE %3 ENCODING 'UTF8'")
                        .arg(m_pgName, copyStrategy(), from));
        m_alias = pgConfig(m_pgName);
    }
}

TestDatabase::~TestDatabase() {
    if (!m_pgName.isEmpty())
        runOnMaintenanceDb(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
}

QString TestDatabase::user() const {
    return engine() == Engine::PostgreSQL ? QStringLiteral("postgres") : QStringLiteral("vorsal");
}

QSqlDatabase TestDatabase::connect(const QString& connectionName) const {
    QString error;
    QSqlDatabase c = db::openConnection(m_alias, connectionName, user(), password(), &error);
    if (!c.isValid() || !c.isOpen())
        ADD_FAILURE() << "cannot open the test database: " << error.toStdString();
    return c;
}

void TestDatabase::installAsMainAlias() const {
    db::setAliasOverride(data::kMainAlias, m_alias);
}

void EngineTest::SetUp() {
    if (engine() == Engine::PostgreSQL) {
        QString why;
        if (!TestDatabase::postgresAvailable(&why)) {
            if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
                GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
            FAIL() << why.toStdString();
        }
    }
    database = std::make_unique<TestDatabase>(engine());
    connectionName = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
    db = database->connect(connectionName);
    ASSERT_TRUE(db.isOpen());
}

void EngineTest::TearDown() {
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    db::clearAliasOverrides();
    database.reset();
}

std::string engineParamName(const ::testing::TestParamInfo<Engine>& info) {
    return db::engineName(info.param).toStdString();
}

QVariant execScalar(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    QVariant result;
    if (q.isSelect() && q.next())
        result = q.value(0);
    q.finish();
    return result;
}

void exec(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    execScalar(db, sql, values);
}

void insertUser(QSqlDatabase& db, const QString& name, const QVariant& password) {
    exec(db, "INSERT INTO dbo.User (UserName, Password, UserNameKey) VALUES (?, ?, ?)",
         {name, password, caseFoldKey(name)});
}

} // namespace kelmora::test
