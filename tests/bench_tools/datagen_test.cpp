/*
 * Tests the benchmark data generator on SQLite and PostgreSQL. One test checks row counts against
 * planFor, that cross-table references resolve, that the number counters sit past the generated
 * numbers, and the date range. A second checks that a run on a database already filled is refused.
 * A third compares result fingerprints of seeded runs. Each parameterised test gets a fresh
 * database and a uniquely named connection, which TearDown closes before dropping the database.
 */
#include "bench/generator/datagen.h"
#include "tests/support/test_database.h"

#include <QSqlQuery>
#include <QUuid>

using namespace kelmora;
using kelmora::test::execScalar;

namespace {

class DatagenTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        QString why;
        // Without a reachable PostgreSQL server the test fails with the reason, unless
        // KELMORA_TEST_NO_PG is exactly "1", in which case it is skipped.
        if (GetParam() == db::Engine::PostgreSQL && !test::TestDatabase::postgresAvailable(&why)) {
            if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
                GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
            FAIL() << why.toStdString();
        }
        // The database starts without the schema the test helper could create.
        database = std::make_unique<test::TestDatabase>(GetParam(), /*withSchema=*/false);
        // A fresh UUID keeps connection names from clashing between tests in the same process.
        name = QStringLiteral("datagen-") + QUuid::createUuid().toString(QUuid::Id128);
        db = database->connect(name);
        ASSERT_TRUE(db.isOpen());
    }
    void TearDown() override {
        // The handle is released first, because Qt's removeDatabase expects no QSqlDatabase copy
        // to still use the connection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        database.reset();
    }

    // Uses EXPECT rather than ASSERT so the helper can still return a result; on failure the
    // generator's error text is printed.
    bench::DatagenResult generate(double scale = 0.001) {
        bench::DatagenOptions options;
        options.scale = scale;
        options.adminPassword = QStringLiteral("a-test-pw");
        options.userPassword = QStringLiteral("u-test-pw");
        bench::DatagenResult result;
        QString error;
        EXPECT_TRUE(bench::generate(db, db::Dialect(GetParam()), options, &result, &error))
            << error.toStdString();
        return result;
    }

    // Reads the first column of the first row as qint64; a NULL reads as 0.
    qint64 scalar(const char* sql) { return execScalar(db, QString::fromLatin1(sql)).toLongLong(); }

    std::unique_ptr<test::TestDatabase> database;
    QSqlDatabase db;
    QString name;
};

TEST_P(DatagenTest, ReferencesHoldAndCountersArePastTheHighestNumbers) {
    const bench::DatagenResult result = generate();
    const bench::DatagenPlan plan = bench::planFor(0.001);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder"), plan.workOrders);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dbo.Equipment"), plan.equipment);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest"), plan.preventiveRequests);
    // Not every work order has checklist lines, so only more than half is required.
    EXPECT_GT(scalar("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderChecklist"), plan.workOrders / 2);

    // Every line, event and request number leads to an existing row.
    struct Orphans {
        const char* what;
        const char* sql;
    };
    // Each query counts rows that break a rule, so every one must return 0. Automatic = (1 = 1)
    // gives a boolean comparison that runs on both engines. The events check subtracts counts, so
    // events and work orders must be equal in number.
    const Orphans orphans[] = {
        {"checklist lines", "SELECT COUNT(*) FROM dbo.MaintenanceWorkorderChecklist d WHERE NOT EXISTS "
                            "(SELECT 1 FROM dbo.MaintenanceWorkorder w WHERE w.WorkOrderNo = d.WorkOrderNo)"},
        {"part lines", "SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart d WHERE NOT EXISTS "
                       "(SELECT 1 FROM dbo.MaintenanceWorkorder w WHERE w.WorkOrderNo = d.WorkOrderNo)"},
        {"serviceman lines",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorderServiceman d WHERE NOT EXISTS "
         "(SELECT 1 FROM dbo.MaintenanceWorkorder w WHERE w.WorkOrderNo = d.WorkOrderNo)"},
        {"work orders without event",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder w WHERE NOT EXISTS (SELECT 1 "
         "FROM dbo.MaintenanceClndEvents e WHERE e.EventID = CAST(w.WorkOrderNo AS "
         "VARCHAR(36)))"},
        {"events", "SELECT (SELECT COUNT(*) FROM dbo.MaintenanceClndEvents) - "
                   "(SELECT COUNT(*) FROM dbo.MaintenanceWorkorder)"},
        {"breakdown rows",
         "SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequestBreakdown b WHERE NOT EXISTS "
         "(SELECT 1 FROM dbo.MaintenanceMandatoryRequest r WHERE r.RequestID = b.RequestID)"},
        // The flag names the request table of RequestNo: true for a work
        // order made from a mandatory request (no plan), false for one made
        // from a preventive request (the request's plan), as the program
        // writes it.
        {"work orders from mandatory requests",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder w WHERE w.Automatic = (1 = 1) AND NOT EXISTS "
         "(SELECT 1 FROM dbo.MaintenanceMandatoryRequest r WHERE r.RequestID = w.RequestNo)"},
        {"plans of work orders from mandatory requests",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE Automatic = (1 = 1) AND MaintenancePlanCode IS "
         "NOT NULL"},
        {"work orders from preventive requests",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder w WHERE w.Automatic = (1 = 0) AND NOT EXISTS "
         "(SELECT 1 FROM dbo.MaintenanceAutomaticRequest r WHERE r.RequestID = w.RequestNo "
         "AND r.EquipmentCode = w.EquipmentCode AND r.MaintenancePlanCode = w.MaintenancePlanCode)"},
        {"equipment of work orders",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder w WHERE NOT EXISTS "
         "(SELECT 1 FROM dbo.Equipment e WHERE e.EquipmentCode = w.EquipmentCode)"},
        {"plan rows", "SELECT COUNT(*) FROM dbo.EquipmentMaintenancePlan p WHERE NOT EXISTS "
                      "(SELECT 1 FROM dbo.MaintenancePlan m WHERE m.PlanCode = p.PlanCode)"},
        {"users without six rights rows",
         "SELECT COUNT(*) FROM dbo.User u WHERE (SELECT COUNT(*) FROM dbo.MaintenanceAuthority a "
         "WHERE a.UserName = u.UserName) <> 6"},
        {"statuses",
         "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE Status NOT IN "
         "('Pending', 'Active', 'Completed', 'Cancelled') OR Priority NOT IN ('Low', 'Normal', 'High')"},
    };
    for (const Orphans& o : orphans)
        EXPECT_EQ(scalar(o.sql), 0) << o.what;
    // Both kinds of work order must exist, otherwise the per-kind checks above would pass on no
    // rows.
    EXPECT_GT(scalar("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE Automatic = (1 = 1)"), 0);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE Automatic = (1 = 0)"), 0);

    // The program's next numbers come after the generated ones.
    EXPECT_EQ(scalar("SELECT MaintenanceWorkOrderID FROM dbo.NumberCounter"),
              scalar("SELECT MAX(WorkOrderNo) FROM dbo.MaintenanceWorkorder") + 1);
    // The preventive and mandatory request counters follow the same rule for their own tables.
    EXPECT_EQ(scalar("SELECT MaintenancePreventiveReqID FROM dbo.NumberCounter"),
              scalar("SELECT MAX(RequestID) FROM dbo.MaintenanceAutomaticRequest") + 1);
    EXPECT_EQ(scalar("SELECT MaintenanceMandatoryReqID FROM dbo.NumberCounter"),
              scalar("SELECT MAX(RequestID) FROM dbo.MaintenanceMandatoryRequest") + 1);
    // The reported highest number equals the planned count of work orders.
    EXPECT_EQ(result.maxWorkOrderNo, plan.workOrders);
    // A single counter row keeps the counter reads above unambiguous.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dbo.NumberCounter"), 1);

    // Dates read back as dates of the ten years before 2026-01-01.
    const db::Dialect dialect(GetParam());
    // The value goes through the dialect because the two engines return stored date-times in
    // different forms.
    const QDateTime first =
        dialect
            .fromDatabase(
                db::FieldType::DateTime,
                execScalar(db, QStringLiteral("SELECT MIN(ScheduledDate) FROM dbo.MaintenanceWorkorder")))
            .toDateTime();
    EXPECT_TRUE(first.isValid());
    // The earliest scheduled date must fall in the first year of the ten-year span.
    EXPECT_GE(first.date(), QDate(2016, 1, 1));
    EXPECT_LT(first.date(), QDate(2017, 1, 1));

    // A new mandatory request still gets a number of its own.
    test::exec(db, QStringLiteral("INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle) VALUES (?)"),
               {QStringLiteral("after the load")});
    // The insert gives no RequestID, so the column's own numbering must continue right after the
    // planned mandatory requests instead of clashing with them.
    EXPECT_EQ(scalar("SELECT MAX(RequestID) FROM dbo.MaintenanceMandatoryRequest"),
              plan.mandatoryRequests + 1);
}

// A second run on the filled database must fail with a message and leave the single Admin user as
// it was.
TEST_P(DatagenTest, RefusesADatabaseThatIsNotEmpty) {
    generate();
    bench::DatagenOptions options;
    options.scale = 0.001;
    options.adminPassword = QStringLiteral("a-test-pw");
    options.userPassword = QStringLiteral("u-test-pw");
    QString error;
    // A null result pointer is passed; only the error text is needed.
    EXPECT_FALSE(bench::generate(db, db::Dialect(GetParam()), options, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'Admin'"), 1);
}

// Runs every TEST_P above once per engine, named by engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, DatagenTest, ::testing::Values(db::Engine::SQLite, db::Engine::PostgreSQL),
                         test::engineParamName);

// The same seed gives the same data; another seed other data.
TEST(DatagenSeed, SameSeedSameData) {
    // Builds a fresh SQLite database for one seed and returns four query results as strings.
    // group_concat and || are SQLite syntax, so this test runs only on SQLite.
    auto fingerprint = [](quint64 seed) {
        test::TestDatabase database(db::Engine::SQLite, false);
        const QString name =
            QStringLiteral("datagen-seed-%1").arg(seed) + QUuid::createUuid().toString(QUuid::Id128);
        QStringList out;
        {
            // Scoped so the handle is destroyed before removeDatabase runs on its name.
            QSqlDatabase db = database.connect(name);
            bench::DatagenOptions options;
            options.scale = 0.001;
            options.seed = seed;
            options.adminPassword = QStringLiteral("a-test-pw");
            options.userPassword = QStringLiteral("u-test-pw");
            QString error;
            EXPECT_TRUE(bench::generate(db, db::Dialect(db::Engine::SQLite), options, nullptr, &error))
                << error.toStdString();
            for (const char* sql : {"SELECT SUM(TotalCost) FROM dbo.MaintenanceWorkorder",
                                    "SELECT group_concat(EquipmentCode || Status || ScheduledDate, ',') FROM "
                                    "dbo.MaintenanceWorkorder",
                                    "SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart",
                                    "SELECT group_concat(PlanCode || LastMaintenanceDate, ',') FROM "
                                    "dbo.EquipmentMaintenancePlan"})
                out << execScalar(db, QString::fromLatin1(sql)).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    };
    const QStringList a = fingerprint(7);
    EXPECT_EQ(a, fingerprint(7));
    // Seed 8 must give different data from seed 7, not just the same seed repeating.
    EXPECT_NE(a, fingerprint(8));
}

} // namespace
