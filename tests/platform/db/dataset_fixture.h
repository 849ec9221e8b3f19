/*
 * Base fixture for dataset tests. After the engine fixture's setup it installs the schema table
 * info, makes the test database the main alias, and opens a connection with the database's user
 * and password under a name made unique by a UUID. Tests declare tables through table(), which
 * keeps each dataset in sets by name so that lookup fields can find their datasets there.
 * insertRows and count use the test's own db connection, apart from the datasets' connection.
 * TearDown destroys the datasets before the connection they were built on.
 */
#pragma once

#include "data/database_alias.h"
#include "data/maintenance_dm.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "tests/support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>

namespace kelmora::test {

// A named connection on a fresh database of the engine under test, and
// helpers to declare the datasets a test needs.
class DataSetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skipped engine or failed base setup leaves conn empty, and derived fixtures check the
        // same before using it.
        if (IsSkipped() || HasFatalFailure())
            return;
        data::installSchemaTableInfo();
        database->installAsMainAlias();
        conn = std::make_unique<db::Connection>(QStringLiteral("TestDM-") + QUuid::createUuid().toString(),
                                                data::kMainAlias);
        conn->setParam(QStringLiteral("USER NAME"), database->user());
        conn->setParam(QStringLiteral("Password"), database->password());
        conn->open();
    }
    void TearDown() override {
        // The datasets hold conn.get() as a plain pointer, so they are destroyed before the
        // connection.
        sets.clear();
        conn.reset();
        EngineTest::TearDown();
    }

    static db::FieldDef field(const QString& name, db::FieldType type, int size = 0) {
        db::FieldDef f;
        f.name = name;
        f.type = type;
        f.size = size;
        return f;
    }
    static db::FieldDef lookupField(const QString& name, const QString& dataset, const QString& key,
                                    const QString& lookupKey, const QString& result) {
        db::FieldDef f = field(name, db::FieldType::Text, 100);
        f.lookup = db::LookupDef{dataset, key, lookupKey, result};
        return f;
    }

    db::Table& table(const QString& name, const QString& tableName, std::vector<db::FieldDef> fields = {},
                     const QString& index = {}) {
        db::DatasetDef d;
        d.name = name;
        d.tableName = tableName;
        d.indexFieldNames = index;
        d.fields = std::move(fields);
        auto t = std::make_unique<db::Table>(d, conn.get());
        // Looks the name up in sets when the lookup runs and gives nullptr for an undeclared name.
        // count() comes first so that operator[] never adds an empty entry.
        t->setLookupResolver([this](const QString& n) { return sets.count(n) ? sets[n].get() : nullptr; });
        db::Table& ref = *t;
        sets[name] = std::move(t);
        return ref;
    }

    int count(const QString& sql, const QVariantList& values = {}) {
        return execScalar(db, sql, values).toInt();
    }

    // Writes `rows` rows into `tableName` in one transaction, through the
    // test's own connection: row i's values of `columns` are `values(i)`.
    void insertRows(const QString& tableName, const QStringList& columns, int rows,
                    const std::function<QVariantList(int)>& values) {
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        // The statement is prepared once with one ? per column, then executed once per row with
        // that row's values bound.
        const QStringList marks(columns.size(), QStringLiteral("?"));
        ASSERT_TRUE(q.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(tableName, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
            << q.lastError().text().toStdString();
        for (int i = 0; i < rows; ++i) {
            for (const QVariant& v : values(i))
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(db.commit());
    }

    std::unique_ptr<db::Connection> conn;
    std::map<QString, std::unique_ptr<db::DataSet>> sets;
};

} // namespace kelmora::test
