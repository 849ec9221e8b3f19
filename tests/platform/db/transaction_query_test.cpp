/*
 * Runs once per database engine and checks how datasets behave around transactions and queries. It
 * covers nested transactions with rollback, a failed post inside a transaction, a free-text query
 * with bound values, connection parameters and connect errors, and an in-memory table that needs
 * no database. Each parameterized test uses the fixture's connection conn. The parts table is
 * keyed by PartCode, and addPart writes its rows through the dataset itself, so setup rows take
 * the same path as the code under test.
 */
#include "data/database_alias.h"
#include "tests/platform/db/dataset_fixture.h"

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

class TransactionsAndQueries : public DataSetTest {
protected:
    // Declares the parts dataset through the fixture's table helper; the last argument makes
    // PartCode the key that findKey searches.
    db::Table& parts() {
        return table("SparePartTable", "dbo.MaintenanceSparePart",
                     {field("PartCode", FieldType::Text, 25), field("CurrentQuantity", FieldType::Float)},
                     "PartCode");
    }
    // Appends, fills and posts one row; while a Transaction on conn is open the row belongs to
    // that transaction.
    void addPart(db::Table& t, const QString& code, double quantity) {
        t.append();
        t["PartCode"].setAsString(code);
        t["CurrentQuantity"].setAsFloat(quantity);
        t.post();
    }
};

TEST_P(TransactionsAndQueries, RollbackShowsTheStoredStateAgain) {
    db::Table& t = parts();
    t.open();
    addPart(t, "KEEP", 1);
    {
        db::Transaction outer(*conn);
        addPart(t, "OUTER", 2);
        {
            // Left without commit at the end of its block, so only the work since it began is
            // undone: the INSERT row and the edit of KEEP to 50.
            db::Transaction inner(*conn);
            addPart(t, "INNER", 3);
            t.findKey({"KEEP"});
            t.edit();
            t["CurrentQuantity"].setAsFloat(50);
            t.post();
        } // rolled back: a savepoint
        // KEEP and OUTER remain in the dataset, and KEEP shows its stored quantity 1 again.
        EXPECT_EQ(t.recordCount(), 2);
        ASSERT_TRUE(t.findKey({"KEEP"}));
        EXPECT_EQ(t["CurrentQuantity"].asFloat(), 1.0);
        outer.commit();
    }
    // Counted with a separate statement, so this checks what the outer commit stored, not the
    // dataset's buffer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 2);

    try {
        db::Transaction tx(*conn);
        t.first();
        t.deleteRecord();
        addPart(t, "GONE", 4);
        // Leaving the block by an exception destroys tx uncommitted; both the delete of the first
        // row and the insert of GONE are undone.
        throw db::SilentAbort();
    } catch (const db::SilentAbort&) {
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 2);
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_FALSE(t.findKey({"GONE"}));
    EXPECT_TRUE(t.findKey({"KEEP"}));
}

TEST_P(TransactionsAndQueries, FailedStatementInsideATransactionLeavesItUsable) {
    db::Table& t = parts();
    t.open();
    db::Transaction tx(*conn);
    addPart(t, "A", 1);
    t.append();
    t["PartCode"].setAsString("A"); // duplicate key
    // The duplicate key is refused, but the dataset stays in Insert with the typed values, so the
    // caller can cancel or correct them.
    EXPECT_THROW(t.post(), db::DatabaseError);
    EXPECT_EQ(t.state(), DataSetState::Insert);
    t.cancel();
    // The failed statement did not end tx; A and B are both committed, giving a count of 2.
    addPart(t, "B", 2); // the transaction goes on
    tx.commit();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), 2);
}

TEST_P(TransactionsAndQueries, ScratchQueryBindsValuesAndCountsRows) {
    db::Table& t = parts();
    t.open();
    const QString quoted = QStringLiteral("O'Brien' OR 1=1 --");
    addPart(t, quoted, 1);
    addPart(t, "Z", 2);

    db::DatasetDef def;
    def.name = "DeleteQuery";
    def.kind = db::DatasetKind::Query;
    db::Query q(def, conn.get());
    q.sql().clear();
    q.sql().add("SELECT PartCode, CurrentQuantity FROM dbo.MaintenanceSparePart");
    q.sql().add("WHERE PartCode = :code");
    // The value is bound, not spliced into the text, so its quote and comment marks match only the
    // one row stored with that exact code.
    q.bindValue("code", quoted);
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    // Looked up in lower case and still found.
    EXPECT_EQ(q["partcode"].asString(), quoted);
    EXPECT_FALSE(q.canModify());
    // A query result cannot be edited; edit throws instead of entering Edit.
    EXPECT_THROW(q.edit(), db::DatabaseError);

    q.sql().clear(); // closes the result
    EXPECT_FALSE(q.isActive());
    q.sql() << "UPDATE dbo.MaintenanceSparePart"
            << "SET CurrentQuantity = CurrentQuantity + ?";
    q.addBindValue(10);
    // execSQL returns the affected row count: both rows get +10.
    EXPECT_EQ(q.execSQL(), 2);
    EXPECT_EQ(t["CurrentQuantity"].asFloat(), 2.0) << "the table shows what it read";
    t.refresh();
    // The current row is Z; after refresh it reads 2 + 10 = 12.
    EXPECT_EQ(t["CurrentQuantity"].asFloat(), 12.0);

    q.sql().clear();
    q.sql() << "SELECT COUNT(*) AS n FROM dbo.MaintenanceMandatoryRequest WHERE RequestDate < ?";
    q.addBindValue(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    // The row is inserted after binding but before open, and open sees it: 2029-12-31 23:00 is
    // before 2030-01-01, so n is 1. The value goes through the engine's Dialect so it is stored in
    // the form that engine compares.
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestDate) VALUES (?)",
         {db::Dialect(engine()).toDatabase(FieldType::DateTime,
                                           QDateTime(QDate(2029, 12, 31), QTime(23, 0)))});
    q.open();
    EXPECT_EQ(q["n"].asInteger(), 1);

    q.sql().clear();
    q.sql() << "SELEC nonsense";
    // A statement the server rejects throws on open and leaves the query inactive.
    EXPECT_THROW(q.open(), db::DatabaseError);
    EXPECT_FALSE(q.isActive());
}

TEST_P(TransactionsAndQueries, ConnectionParametersAndErrors) {
    db::Connection c("ParamDB-" + QUuid::createUuid().toString(), data::kMainAlias);
    c.setParams({"password=", "user name=vorsal"});
    struct Case {
        const char* name;
        const char* value;
        QStringList lines;
    };
    // setParam finds a line by name regardless of case, then rewrites it with the given spelling;
    // an unknown name is appended. Values keep '=', ';', ',' and backslash, and param returns
    // everything after the first '='.
    const std::vector<Case> cases = {
        {"USER NAME", "alice", {"password=", "USER NAME=alice"}},
        {"Password", "p=w;,\\", {"Password=p=w;,\\", "USER NAME=alice"}},
        {"Extra", "1", {"Password=p=w;,\\", "USER NAME=alice", "Extra=1"}},
    };
    for (const Case& k : cases) {
        c.setParam(k.name, k.value);
        EXPECT_EQ(c.params(), k.lines) << k.name;
    }
    EXPECT_EQ(c.param("password"), "p=w;,\\");
    EXPECT_EQ(db::Connection::find(c.databaseName()), &c);
    // Names are unique among open Connection objects: a second one with the same name throws.
    EXPECT_THROW(db::Connection dup(c.databaseName(), data::kMainAlias), db::DatabaseError);

    // A refused connection: the message never carries the password.
    db::AliasConfig broken = database->alias();
    // Points the alias at a database that does not exist, so every open fails.
    broken.database += engine() == db::Engine::SQLite ? "-missing.db" : "_missing";
    db::setAliasOverride("BrokenAlias", broken);
    db::Connection bad("BadDB-" + QUuid::createUuid().toString(), "BrokenAlias");
    int attempts = 0;
    // Sets the password only here, so the test can check that the failure text leaves it out.
    bad.beforeConnect = [&](db::Connection& x) {
        ++attempts;
        x.setParam("Password", "s3cret-pw");
        x.setParam("USER NAME", database->user());
    };
    try {
        bad.open();
        ADD_FAILURE() << "connected to a missing database";
    } catch (const db::DatabaseError& e) {
        EXPECT_FALSE(e.message().contains("s3cret-pw")) << e.message().toStdString();
    }
    EXPECT_THROW(bad.open(), db::DatabaseError);
    // Each open attempt calls beforeConnect again, so two tries give 2.
    EXPECT_EQ(attempts, 2) << "before-connect runs before every attempt";
}

TEST(MemTable, InsertsBeforeAppendsAfterAndNeedsNoDatabase) {
    db::DatasetDef def;
    def.name = "Memory";
    def.kind = db::DatasetKind::Memory;
    db::FieldDef code;
    code.name = "Code";
    code.size = 3;
    def.fields = {code};
    db::MemTable m(def);
    m.open();
    for (const char* v : {"b", "c"}) {
        m.append();
        m["Code"].setAsString(v);
        m.post();
    }
    m.first();
    // insert places the new row before the current one, here the first; append placed b and c at
    // the end.
    m.insert();
    m["Code"].setAsString("abcd");
    m.post();
    // The field size 3 cuts "abcd" to "abc".
    EXPECT_EQ(m["Code"].asString(), "abc");
    QStringList all;
    for (m.first(); !m.eof(); m.next())
        all << m["Code"].asString();
    EXPECT_EQ(all, (QStringList{"abc", "b", "c"}));
    EXPECT_EQ(m.lookup("Code", {"b"}, "Code").toString(), "b");
    m.close();
    // Closing a MemTable drops its rows, so it reopens empty.
    m.open();
    EXPECT_TRUE(m.isEmpty());
}

KELMORA_INSTANTIATE_ENGINES(TransactionsAndQueries);

} // namespace
} // namespace kelmora::test
