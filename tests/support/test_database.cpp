#include "tests/support/test_database.h"

#include "data/password.h"
#include "data/schema/schema.h"
#include "platform/core/case_fold.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kelmora::test {

namespace {

QString pgAdminConnection() {
    static QAtomicInt counter;
    return QStringLiteral("pg-admin-%1").arg(counter.fetchAndAddRelaxed(1));
}

db::AliasConfig pgConfig(const QString& database) {
    db::AliasConfig c;
    c.driver = QStringLiteral("QPSQL");
    c.host = qEnvironmentVariable("KELMORA_TEST_PG_HOST");
    c.port = qEnvironmentVariableIntValue("KELMORA_TEST_PG_PORT");
    c.database = database;
    return c;
}

void runOnMaintenanceDb(const QString& sql) {
    const QString name = pgAdminConnection();
    {
        QString error;
        QSqlDatabase admin = db::openConnection(pgConfig(QStringLiteral("postgres")), name,
                                                QStringLiteral("postgres"), QString(), &error);
        if (!admin.isValid() || !admin.isOpen()) {
            ADD_FAILURE() << "cannot reach the PostgreSQL test cluster: " << error.toStdString();
        } else {
            QSqlQuery q(admin);
            if (!q.exec(sql))
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            q.finish();
            admin.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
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
    static const QString hash = password::hash(adminPassword());
    return hash;
}

TestDatabase::TestDatabase(Engine engine, bool withSchema) {
    if (engine == Engine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_alias.driver = QStringLiteral("QSQLITE");
        m_alias.database = m_dir->filePath(QStringLiteral("kelmora.db"));
        // An empty file: SQLite fills it on the first write.
        QFile f(m_alias.database);
        if (!f.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot create " << m_alias.database.toStdString();
    } else {
        m_pgName = QStringLiteral("kt_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(20));
        runOnMaintenanceDb(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_pgName));
        m_alias = pgConfig(m_pgName);
    }
    if (withSchema) {
        const QString name = QStringLiteral("schema-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase c = connect(name);
            QString error;
            schema::SeedOptions seed;
            seed.adminPasswordHash = adminPasswordHash();
            if (c.isOpen() && !schema::createDatabase(c, db::Dialect(engine), seed, &error))
                ADD_FAILURE() << "schema creation failed: " << error.toStdString();
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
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
    db::setAliasOverride(db::kMainAlias, m_alias);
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
