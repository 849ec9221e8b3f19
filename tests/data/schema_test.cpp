/*
 * Checks the database schema against its own description and against both engines. describedSchema
 * builds the expected map of tables and columns from schema::tables(), and the tests compare it
 * with what readLiveSchema reads back. SchemaTest runs once per engine and covers seed rows, the
 * folded user-name key, identity columns and date round-trips. OlderDatabase first reshapes a
 * fresh database into an earlier layout in SetUp, then checks that schema::upgradeDatabase
 * rebuilds the key and indexes, refuses names that collide under folding, and changes nothing on a
 * second run. Two plain tests compare the two engines directly and check that an empty database
 * refuses creation without an administrator password.
 */
#include "data/password.h"
#include "data/schema/schema.h"
#include "platform/core/case_fold.h"
#include "platform/core/date_format.h"
#include "tests/support/live_schema.h"
#include "tests/support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <set>
#include <time.h>

namespace kelmora::test {
namespace {

using schema::FieldType;

// Table and column names are lowered so the comparison does not depend on the letter case an
// engine reports. A table with a surrogate key gets that extra integer column. Width is kept only
// for text columns and is 0 for every other type: a text column of width 40 becomes
// {logicalName(Text), 40}, and a date-time column becomes {logicalName(DateTime), 0}.
LiveSchema describedSchema() {
    LiveSchema out;
    for (const schema::TableDef& t : schema::tables()) {
        // operator[] creates the table entry even when the table has no columns, so a described
        // table with no columns must still exist live.
        auto& cols = out[t.name.toLower()];
        if (t.hasSurrogateKey())
            cols[schema::kSurrogateKey.toLower()] = {"integer", 0};
        for (const schema::ColumnDef& c : t.columns)
            cols[c.name.toLower()] = {logicalName(c.type), c.type == FieldType::Text ? c.width : 0};
    }
    return out;
}

class SchemaTest : public EngineTest {};

// Every described table and column must exist live with the same type and width. The two size
// checks then catch extra columns in a table and extra tables overall, which the per-column
// lookups alone would miss.
TEST_P(SchemaTest, LiveTablesMatchTheDescription) {
    const LiveSchema live = readLiveSchema(db, engine());
    const LiveSchema described = describedSchema();
    for (const auto& [table, columns] : described) {
        auto t = live.find(table);
        // ASSERT ends the test here, because the lookups below dereference t and would be invalid
        // on live.end().
        ASSERT_NE(t, live.end()) << "missing table " << table.toStdString();
        for (const auto& [column, def] : columns) {
            auto c = t->second.find(column);
            ASSERT_NE(c, t->second.end()) << table.toStdString() << "." << column.toStdString();
            EXPECT_EQ(c->second.type, def.type) << table.toStdString() << "." << column.toStdString();
            EXPECT_EQ(c->second.width, def.width) << table.toStdString() << "." << column.toStdString();
        }
        EXPECT_EQ(t->second.size(), columns.size()) << "extra columns in " << table.toStdString();
    }
    EXPECT_EQ(live.size(), described.size());
}

// Table names are looked up both bare and with the dbo. prefix, and column spellings are kept as
// they stand. The final count shows that the seeded administrator is the only row in dbo.User.
TEST_P(SchemaTest, NamesTheProgramUsesExist) {
    // Spellings that the rest of the program depends on, as they are.
    for (const char* t : {"MaintenanceWorkorder", "MaintenanceWorkOrderType", "User", "NumberCounter",
                          "MaintenanceClndEvents", "ProductionWorkCenter", "Role", "MaintenanceRequestBy"})
        EXPECT_NE(schema::table(t), nullptr) << t;
    ASSERT_NE(schema::table("dbo.Equipment"), nullptr);
    EXPECT_NE(schema::table("dbo.Equipment")->column("ManufaturerCode"), nullptr);
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.User").toInt(), 1);
}

TEST_P(SchemaTest, SeedRowsExist) {
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.NumberCounter").toInt(), 1);
    EXPECT_EQ(execScalar(db, "SELECT MaintenanceWorkOrderID FROM dbo.NumberCounter").toInt(), 1);
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.EquipmentFlexibleFieldLabel").toInt(), 1);
    EXPECT_EQ(execScalar(db, "SELECT IISServer FROM dbo.GeneralSettings").toString(), "http://localhost");

    const QString stored =
        execScalar(db, "SELECT Password FROM dbo.User WHERE UserName = ?", {"Admin"}).toString();
    // The stored administrator password must be a hash, not the plain text. The upper-cased
    // password is refused, so verification is case-sensitive.
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_TRUE(password::verify(stored, TestDatabase::adminPassword()));
    EXPECT_FALSE(password::verify(stored, TestDatabase::adminPassword().toUpper()));

    QSqlQuery q(db);
    ASSERT_TRUE(
        q.exec("SELECT ScreenName, Authority FROM dbo.MaintenanceAuthority WHERE UserName = 'Admin'"));
    // A set makes the comparison ignore row order, and each row must also carry the full
    // Insert/Delete level.
    std::set<QString> areas;
    while (q.next()) {
        areas.insert(q.value(0).toString());
        EXPECT_EQ(q.value(1).toString(), "Insert/Delete");
    }
    // finish releases the result set before the same connection runs further statements.
    q.finish();
    EXPECT_EQ(areas, (std::set<QString>{"Requests", "Work Orders", "Equipments", "Maintenance Plans",
                                        "Calendar", "Descriptions"}));
}

// The stored name key decides, the same way on both engines (neither
// engine's own case-insensitive comparison folds beyond ASCII alike).
TEST_P(SchemaTest, UserNamesAreUniqueRegardlessOfCaseBeyondAscii) {
    // Stores the name the way the program does, with the key computed by caseFoldKey. It returns
    // false when the database refuses the row.
    const auto insert = [&](const QString& name) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO dbo.User (UserName, Password, UserNameKey) VALUES (?, ?, ?)");
        q.addBindValue(name);
        q.addBindValue(QStringLiteral("x"));
        q.addBindValue(caseFoldKey(name));
        return q.exec();
    };
    // Each case says whether the insert is expected to succeed. "admin" collides with the seeded
    // Admin. The next two names differ from an earlier one only in letter case beyond ASCII or in
    // using combining marks. The sharp-s spelling collides with its upper-case two-letter form.
    // All of these are expected to be refused by key. The last two names differ by an accent and
    // are both kept.
    const struct {
        const char* name;
        bool stored;
    } cases[] = {
        {"admin", false},
        {"\u00D1and\u00FA", true},
        {"\u00F1AND\u00DA", false},
        {"N\u0303andu\u0301", false},
        {"Stra\u00DFe", true},
        {"STRASSE", false},
        {"Maria", true},
        {"Mar\u00EDa", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insert(QString::fromUtf8(c.name)), c.stored) << c.name;
    // A row without its key is refused.
    QSqlQuery q(db);
    // Leaving out UserNameKey must make the insert fail, so code that forgets the key cannot store
    // a user.
    q.prepare("INSERT INTO dbo.User (UserName, Password) VALUES (?, ?)");
    q.addBindValue(QStringLiteral("nokey"));
    q.addBindValue(QStringLiteral("x"));
    EXPECT_FALSE(q.exec());
}

// A database of an earlier version: no name key, the engine's own
// case-insensitive index.
class OlderDatabase : public EngineTest {
protected:
    // Turns the fresh schema back into the older user layout: the key index and key column are
    // dropped, and a unique case-insensitive index on the name replaces them (COLLATE NOCASE on
    // SQLite, lower() on PostgreSQL). The early return covers a base setup that skipped or failed,
    // when the connection cannot be relied on.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ddl("DROP INDEX dbo.UX_User_NameKey");
        ddl("ALTER TABLE dbo.User DROP COLUMN UserNameKey");
        // SQLite puts the dbo. prefix on the index name, while PostgreSQL puts it on the table
        // name.
        ddl(engine() == Engine::SQLite
                ? "CREATE UNIQUE INDEX dbo.UX_User_NameNoCase ON User (UserName COLLATE NOCASE)"
                : "CREATE UNIQUE INDEX UX_User_NameNoCase ON dbo.User (lower(UserName))");
    }
    // Statements without values, sent as they are (the server prepares no DDL).
    void ddl(const char* sql) {
        QSqlQuery q(db);
        // A failing ASSERT inside this void helper returns only from the helper. The caller
        // carries on, but the test is still marked as failed.
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << ": " << q.lastError().text().toStdString();
    }
    void addUser(const QString& name) {
        // Inserts without a key, as the older layout stored users.
        exec(db, "INSERT INTO dbo.User (UserName, Password) VALUES (?, ?)", {name, QStringLiteral("x")});
    }
    // Runs the real upgrade on this connection with the engine's dialect. On a false return, error
    // holds the reason.
    bool upgrade(QString* error) { return schema::upgradeDatabase(db, db::Dialect(engine()), error); }
};

// After the upgrade every row has a key derived from its stored name: Admin gets admin, and the
// non-ASCII user is found by its lower-case form. A second upgrade must succeed and keep both
// rows.
TEST_P(OlderDatabase, GetsTheNameKeyFromTheStoredNames) {
    addUser(QStringLiteral("\u00D1and\u00FA"));
    QString error;
    ASSERT_TRUE(upgrade(&error)) << error.toStdString();
    EXPECT_EQ(execScalar(db, "SELECT UserNameKey FROM dbo.User WHERE UserName = ?", {"Admin"}).toString(),
              "admin");
    EXPECT_EQ(
        execScalar(db, "SELECT UserName FROM dbo.User WHERE UserNameKey = ?", {"\u00F1and\u00FA"}).toString(),
        QStringLiteral("\u00D1and\u00FA"));
    // The new index refuses what the old one let through.
    QSqlQuery q(db);
    q.prepare("INSERT INTO dbo.User (UserName, Password, UserNameKey) VALUES (?, ?, ?)");
    q.addBindValue(QStringLiteral("\u00F1and\u00FA"));
    q.addBindValue(QStringLiteral("x"));
    q.addBindValue(QStringLiteral("\u00F1and\u00FA"));
    // The bound key equals the key of the stored row, so the insert must fail even though the name
    // is spelled differently.
    EXPECT_FALSE(q.exec());
    // Up to date: a second run changes nothing.
    EXPECT_TRUE(upgrade(&error)) << error.toStdString();
    // The two rows are the seeded administrator and the user added at the start.
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.User").toInt(), 2);
}

// The upgrade must fail, name the conflicting user in its error, and leave both the column layout
// and all three rows as they were. A failed upgrade therefore changes nothing.
TEST_P(OlderDatabase, NamesEqualRegardlessOfCaseLeaveItUnchanged) {
    // Different under the old index on both engines, one user under folding.
    addUser(QStringLiteral("Stra\u00DFe"));
    addUser(QStringLiteral("STRASSE"));
    QString error;
    EXPECT_FALSE(upgrade(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("STRASSE"))) << error.toStdString();
    QSqlQuery q(db);
    // Selecting the column fails only because it does not exist, which shows the upgrade added
    // nothing.
    EXPECT_FALSE(q.exec("SELECT UserNameKey FROM dbo.User")) << "no column added";
    q.finish();
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.User").toInt(), 3);
}

// Replaces the line indexes with older ones that index only the work order, then checks the
// starting state. After the upgrade the line indexes must be back and the operation and part
// indexes untouched. The user key must have been added in the same run, and a repeated upgrade
// must leave the same list.
TEST_P(OlderDatabase, GetsTheLineIndexesInPlaceOfTheWorkOrderOnes) {
    // As an earlier version made them: the lines indexed by work order alone.
    const bool lite = engine() == Engine::SQLite;
    ddl("DROP INDEX dbo.IX_WOPart_Line");
    ddl("DROP INDEX dbo.IX_WOChecklist_Line");
    ddl(lite ? "CREATE INDEX dbo.IX_WOPart_WO ON MaintenanceWorkorderPart (WorkOrderNo)"
             : "CREATE INDEX IX_WOPart_WO ON dbo.MaintenanceWorkorderPart (WorkOrderNo)");
    ddl(lite ? "CREATE INDEX dbo.IX_WOChecklist_WO ON MaintenanceWorkorderChecklist (WorkOrderNo)"
             : "CREATE INDEX IX_WOChecklist_WO ON dbo.MaintenanceWorkorderChecklist (WorkOrderNo)");
    // The index listing differs per engine. Names are lowered in the lambda so that one expected
    // list serves both engines.
    const char* indexes =
        lite
            ? "SELECT name FROM dbo.sqlite_master WHERE type = 'index' AND name LIKE 'IX_WO%' AND "
              "tbl_name IN ('MaintenanceWorkorderPart', 'MaintenanceWorkorderChecklist') ORDER BY name"
            : "SELECT indexname FROM pg_indexes WHERE schemaname = 'dbo' AND indexname LIKE 'ix_wo%' AND "
              "tablename IN ('maintenanceworkorderpart', 'maintenanceworkorderchecklist') ORDER BY indexname";
    auto names = [&] {
        QStringList n;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QString::fromLatin1(indexes))) << q.lastError().text().toStdString();
        while (q.next()) {
            // The folded-code indexes of the text filters are not line indexes.
            const QString name = q.value(0).toString().toLower();
            if (!name.endsWith(QLatin1String("folded")))
                n << name;
        }
        return n;
    };
    // ASSERT stops the test if the setup did not produce the older layout, so the upgrade is never
    // judged from a wrong starting point.
    ASSERT_EQ(names(), QStringList({"ix_wochecklist_operation", "ix_wochecklist_wo", "ix_wopart_part",
                                    "ix_wopart_wo"}));
    QString error;
    ASSERT_TRUE(upgrade(&error)) << error.toStdString();
    const QStringList upgraded = {"ix_wochecklist_line", "ix_wochecklist_operation", "ix_wopart_line",
                                  "ix_wopart_part"};
    EXPECT_EQ(names(), upgraded);
    // The user table was brought up to date in the same run.
    EXPECT_EQ(execScalar(db, "SELECT UserNameKey FROM dbo.User WHERE UserName = ?", {"Admin"}).toString(),
              "admin");
    EXPECT_TRUE(upgrade(&error)) << error.toStdString();
    EXPECT_EQ(names(), upgraded);
}

// For each column, the index with the No suffix is dropped and a single-column index without the
// suffix is created. For Status, IX_WO_StatusNo is dropped and IX_WO_Status is created on Status;
// Equipment indexes EquipmentCode. The upgrade must replace all three single-column indexes with
// the suffixed ones.
TEST_P(OlderDatabase, GetsTheWorkOrderSortIndexesInPlaceOfTheSingleColumnOnes) {
    // As an earlier version made them: status, priority and equipment alone.
    const bool lite = engine() == Engine::SQLite;
    for (const char* column : {"Status", "Priority", "Equipment"}) {
        const QString name = QStringLiteral("IX_WO_%1").arg(QLatin1String(column));
        const QString field = QLatin1String(column) == QLatin1String("Equipment")
                                  ? QStringLiteral("EquipmentCode")
                                  : QLatin1String(column);
        // The buffer from qPrintable lives until the end of the full expression, so passing it to
        // ddl in the same statement is valid.
        ddl(qPrintable(QStringLiteral("DROP INDEX dbo.%1No").arg(name)));
        ddl(qPrintable(
            lite ? QStringLiteral("CREATE INDEX dbo.%1 ON MaintenanceWorkorder (%2)").arg(name, field)
                 : QStringLiteral("CREATE INDEX %1 ON dbo.MaintenanceWorkorder (%2)").arg(name, field)));
    }
    // Both the suffixed and the unsuffixed names are listed, so the checks see what is removed as
    // well as what is added.
    const char* indexes =
        lite
            ? "SELECT name FROM dbo.sqlite_master WHERE type = 'index' AND tbl_name = 'MaintenanceWorkorder' "
              "AND name IN ('IX_WO_Status', 'IX_WO_Priority', 'IX_WO_Equipment', 'IX_WO_StatusNo', "
              "'IX_WO_PriorityNo', 'IX_WO_EquipmentNo') ORDER BY name"
            : "SELECT indexname FROM pg_indexes WHERE schemaname = 'dbo' AND tablename = "
              "'maintenanceworkorder' "
              "AND indexname IN ('ix_wo_status', 'ix_wo_priority', 'ix_wo_equipment', 'ix_wo_statusno', "
              "'ix_wo_priorityno', 'ix_wo_equipmentno') ORDER BY indexname";
    auto names = [&] {
        QStringList n;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QString::fromLatin1(indexes))) << q.lastError().text().toStdString();
        while (q.next())
            n << q.value(0).toString().toLower();
        return n;
    };
    ASSERT_EQ(names(), QStringList({"ix_wo_equipment", "ix_wo_priority", "ix_wo_status"}));
    QString error;
    ASSERT_TRUE(upgrade(&error)) << error.toStdString();
    EXPECT_EQ(names(), QStringList({"ix_wo_equipmentno", "ix_wo_priorityno", "ix_wo_statusno"}));
}

KELMORA_INSTANTIATE_ENGINES(OlderDatabase);

// Identity values start at 1 and go up by one on both engines, read back through RETURNING.
TEST_P(SchemaTest, ServerNumbersIdentityColumns) {
    QSqlQuery q(db);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(q.prepare(
            "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle) VALUES (?) RETURNING RequestID"));
        q.addBindValue(QStringLiteral("Leak %1").arg(i));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), i + 1);
        // finish releases the returned row before the same query object is prepared again.
        q.finish();
    }
    // Tables without a key of their own get a hidden one, so that two equal
    // lines are still two rows that can be told apart.
    for (int i = 0; i < 2; ++i)
        exec(db,
             "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity) VALUES (?, ?, ?)",
             {7, "P-1", 2.0});
    // Two identical part lines must still carry two distinct RowKey values.
    EXPECT_EQ(execScalar(db, "SELECT COUNT(DISTINCT RowKey) FROM dbo.MaintenanceWorkorderPart").toInt(), 2);
}

// TZ is set to a zone away from UTC, and tzset makes the C library re-read it, so a driver that
// converted through local time would shift the value. TZ is restored at the end; the EXPECTs in
// between do not stop the test, so the restore still runs after their failures.
TEST_P(SchemaTest, DatesRoundTripWithoutZoneShiftAndSortAsText) {
    // A local wall-clock time in a zone away from UTC must come back as it
    // was written, on both drivers.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const db::Dialect d(engine());
    const QDateTime written(QDate(2026, 12, 14), QTime(9, 30, 15, 250));
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, RequestDate) VALUES (?, ?)",
         {"a", d.toDatabase(FieldType::DateTime, written)});
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, RequestDate) VALUES (?, ?)",
         {"b", d.toDatabase(FieldType::DateTime, QDateTime(QDate(2026, 2, 1), QTime(23, 0)))});
    const QVariant raw =
        execScalar(db, "SELECT RequestDate FROM dbo.MaintenanceMandatoryRequest WHERE RequestTitle = 'a'");
    // The value read back is compared with dates::naive of the written value, not with the written
    // value itself.
    EXPECT_EQ(d.fromDatabase(FieldType::DateTime, raw).toDateTime(), dates::naive(written)) << "its reading";
    // Comparisons with a bound date work on both engines and order by time.
    const QVariant count =
        execScalar(db, "SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequest WHERE RequestDate >= ?",
                   {d.toDatabase(FieldType::DateTime, QDateTime(QDate(2026, 12, 1), QTime(0, 0)))});
    // The bound cut-off lies between the two rows, so only row a is counted, and ordering by date
    // puts row b first.
    EXPECT_EQ(count.toInt(), 1);
    EXPECT_EQ(execScalar(db, "SELECT RequestTitle FROM dbo.MaintenanceMandatoryRequest ORDER BY RequestDate")
                  .toString(),
              "b");
    // qgetenv returns a null array when TZ was unset, so the variable is removed again instead of
    // being set to an empty value.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// Creating the schema over an existing one must fail with a message, and must leave the seeded
// administrator as the only user and the schema in place.
TEST_P(SchemaTest, CreatingTwiceFailsAndLeavesTheDatabaseAsItWas) {
    QString error;
    schema::SeedOptions seed;
    seed.adminPasswordHash = TestDatabase::adminPasswordHash();
    EXPECT_FALSE(schema::createDatabase(db, db::Dialect(engine()), seed, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.User").toInt(), 1);
    EXPECT_TRUE(schema::schemaExists(db, db::Dialect(engine())));
}

KELMORA_INSTANTIATE_ENGINES(SchemaTest);

// Not parameterised, because it needs both engines at once. It fails rather than skips when
// PostgreSQL is not available. The SQLite schema must list one entry per described table and equal
// the PostgreSQL one exactly.
TEST(SchemaBothEngines, ListTheSameTablesAndColumns) {
    QString why;
    if (!TestDatabase::postgresAvailable(&why))
        FAIL() << why.toStdString();
    TestDatabase lite(db::Engine::SQLite), pg(db::Engine::PostgreSQL);
    QSqlDatabase a = lite.connect("cmp-lite"), b = pg.connect("cmp-pg");
    const LiveSchema la = readLiveSchema(a, db::Engine::SQLite);
    const LiveSchema lb = readLiveSchema(b, db::Engine::PostgreSQL);
    EXPECT_EQ(la.size(), schema::tables().size());
    EXPECT_TRUE(la == lb);
    a.close();
    b.close();
    // All handles are cleared before removeDatabase, because Qt treats a connection as still in
    // use while any QSqlDatabase copy refers to it.
    a = b = QSqlDatabase();
    QSqlDatabase::removeDatabase("cmp-lite");
    QSqlDatabase::removeDatabase("cmp-pg");
}

// Default SeedOptions carry no administrator password hash, so creation on an empty SQLite
// database must fail and leave no schema.
TEST(SchemaEmptyDatabase, RefusesAMissingAdministratorPassword) {
    TestDatabase lite(db::Engine::SQLite, /*withSchema=*/false);
    {
        QSqlDatabase c = lite.connect("no-pw");
        QString error;
        EXPECT_FALSE(schema::createDatabase(c, db::Dialect(db::Engine::SQLite), {}, &error));
        EXPECT_FALSE(schema::schemaExists(c, db::Dialect(db::Engine::SQLite)));
        c.close();
    }
    // c went out of scope with the inner block, so no copy holds the named connection when it is
    // removed.
    QSqlDatabase::removeDatabase("no-pw");
}

} // namespace
} // namespace kelmora::test
