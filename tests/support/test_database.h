#pragma once

#include "platform/db/alias.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kelmora::test {

using db::Engine;

// A fresh database on one engine, dropped again when the object goes.
// SQLite: a file in a temporary folder. PostgreSQL: a new database in the
// throwaway cluster that the test command started (KELMORA_TEST_PG_HOST,
// KELMORA_TEST_PG_PORT). Without that cluster a PostgreSQL test fails;
// KELMORA_TEST_NO_PG=1 skips such tests explicitly.
class TestDatabase {
public:
    explicit TestDatabase(Engine engine, bool withSchema = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Engine engine() const { return m_alias.engine(); }
    const db::AliasConfig& alias() const { return m_alias; }
    // The login the program uses for this database.
    QString user() const;
    QString password() const { return QString(); }

    // A new Qt SQL connection on the database; fails the test if it can't.
    QSqlDatabase connect(const QString& connectionName) const;

    // Makes the program's alias TavrinSQL lead here.
    void installAsMainAlias() const;

    // The first password of the user "Admin" in a fresh database.
    static QString adminPassword() { return QStringLiteral("admin-test-pw"); }
    static QString adminPasswordHash();

    // False (with a message) when PostgreSQL is wanted but not available.
    static bool postgresAvailable(QString* why);

private:
    db::AliasConfig m_alias;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgName;
};

// A test run once per engine. The fixture creates the schema in a fresh
// database and opens `db` on it.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    Engine engine() const { return GetParam(); }
    std::unique_ptr<TestDatabase> database;
    QSqlDatabase db;
    QString connectionName;
};

std::string engineParamName(const ::testing::TestParamInfo<Engine>& info);

// Runs the statement on the connection; fails the test with the server's
// message when it fails. Returns the first column of the first row.
QVariant execScalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
void exec(QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
// Adds a user row as the program stores it: with its case-folded name key.
void insertUser(QSqlDatabase& db, const QString& name, const QVariant& password = QVariant());

} // namespace kelmora::test

#define KELMORA_INSTANTIATE_ENGINES(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Engines, Suite, ::testing::Values(kelmora::db::Engine::SQLite, kelmora::db::Engine::PostgreSQL),     \
        kelmora::test::engineParamName)
