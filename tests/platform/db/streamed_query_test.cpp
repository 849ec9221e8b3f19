#include "tests/platform/db/dataset_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kelmora::test {
namespace {

using db::FieldType;

// A query over a few thousand spare parts read through a small window, so
// that every path of a walked result is taken.
class StreamedQuery : public DataSetTest {
protected:
    static constexpr int kRows = 3000;
    static constexpr int kWindow = 100;

    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        insertRows("dbo.MaintenanceSparePart", {"PartCode", "PartName", "CurrentQuantity"}, kRows, [](int i) {
            return QVariantList{code(i), QStringLiteral("Part %1").arg(i), double(i)};
        });
    }

    static QString code(int i) { return QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')); }

    db::Query& query(const QString& sql, int window = kWindow) {
        db::DatasetDef d;
        d.name = QStringLiteral("PartQuery");
        d.kind = db::DatasetKind::Query;
        auto q = std::make_unique<db::Query>(d, conn.get());
        q->setWindowSize(window);
        q->setSql(sql);
        db::Query& ref = *q;
        sets[d.name] = std::move(q);
        return ref;
    }
    db::Query& allParts() {
        return query("SELECT PartCode, CurrentQuantity FROM dbo.MaintenanceSparePart ORDER BY PartCode");
    }

    // Walks from the current row to the end; the codes read, and the most
    // rows held on the way.
    struct Walked {
        QStringList codes;
        int mostHeld = 0;
    };
    static Walked walkToEnd(db::Query& q) {
        Walked w;
        for (; !q.eof(); q.next()) {
            w.codes << q["PartCode"].asString();
            w.mostHeld = std::max(w.mostHeld, q.rowsHeld());
        }
        return w;
    }
    static QStringList codes(int from, int to) {
        QStringList out;
        for (int i = from; i < to; ++i)
            out << code(i);
        return out;
    }
    static bool readerOpen() {
        for (const QString& name : QSqlDatabase::connectionNames())
            if (name.startsWith(QLatin1String("kelmora-reader-")))
                return true;
        return false;
    }
};

TEST_P(StreamedQuery, AWalkReadsEveryRowHoldingAtMostTheWindow) {
    // Values stay bound on the reading connection too, by name and by
    // position, and placeholders inside quoted text are left alone.
    struct Case {
        const char* name;
        QString sql;
        std::function<void(db::Query&)> bind;
    };
    const QString tricky = QStringLiteral("O'Brien ? :x");
    const std::vector<Case> cases = {
        {"named",
         "SELECT PartCode, ':not_bound ?' AS Note, CurrentQuantity FROM dbo.MaintenanceSparePart\n"
         "WHERE CurrentQuantity >= :low AND PartCode <> :skip AND PartCode <> :skip ORDER BY PartCode",
         [&](db::Query& q) {
             q.bindValue("low", 10.0);
             q.bindValue("skip", tricky);
         }},
        {"positional",
         "SELECT PartCode, ':not_bound ?' AS Note, CurrentQuantity FROM dbo.MaintenanceSparePart\n"
         "WHERE CurrentQuantity >= ? AND PartCode <> ? -- a comment\nORDER BY PartCode",
         [&](db::Query& q) {
             q.addBindValue(10);
             q.addBindValue(tricky);
         }},
    };
    exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, CurrentQuantity) VALUES (?, ?)",
         {tricky, 50.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Query& q = query(c.sql);
        c.bind(q);
        q.open();
        EXPECT_FALSE(q.endRead());
        EXPECT_EQ(q.executions(), 2) << "the first window, then the walk on its own connection";
        EXPECT_EQ(q.recNo(), 1);
        const Walked w = walkToEnd(q);
        EXPECT_EQ(w.codes, codes(10, kRows));
        EXPECT_LE(w.mostHeld, kWindow);
        EXPECT_TRUE(q.endRead());
        EXPECT_EQ(q.recNo(), kRows - 10);
        EXPECT_EQ(q["Note"].asString(), ":not_bound ?");
        EXPECT_EQ(q["CurrentQuantity"].asFloat(), double(kRows - 1));
        EXPECT_EQ(q.executions(), 2);
        q.close();
        EXPECT_FALSE(readerOpen()) << "closing the query closes its reading connection";
    }
}

TEST_P(StreamedQuery, TheConnectionsObserverSeesWhatItsReadingConnectionRuns) {
    // Measurements replay what the observer saw: the walk and the count on
    // the reading connection with their values, in the order of their
    // placeholders (a name used twice gives its value twice).
    struct Sent {
        QString text;
        QVariantList values;
    };
    std::vector<Sent> sent;
    conn->statementObserver = [&](const QString& text, const QVariantList& values) {
        sent.push_back({text, values});
    };
    const QString sql = QStringLiteral(
        "SELECT PartCode, CurrentQuantity FROM dbo.MaintenanceSparePart\n"
        "WHERE CurrentQuantity >= :low AND PartCode <> :skip AND PartCode <> :skip AND ':low' <> ':skip' "
        "ORDER BY PartCode");
    db::Query& q = query(sql);
    q.bindValue("low", 10.0);
    q.bindValue("skip", QStringLiteral("P00020"));
    q.open();
    const QVariantList values = {10.0, QStringLiteral("P00020"), QStringLiteral("P00020")};
    ASSERT_EQ(q.executions(), 2);
    ASSERT_EQ(sent.size(), 2u) << "the first window, then the walk";
    EXPECT_EQ(sent[1].text, sql);
    EXPECT_EQ(sent[1].values, values);

    EXPECT_EQ(q.recordCount(), kRows - 11);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[2].text.startsWith(QStringLiteral("SELECT COUNT(*) FROM (\n") + sql))
        << sent[2].text.toStdString();
    EXPECT_EQ(sent[2].values, values);
    conn->statementObserver = nullptr;
}

TEST_P(StreamedQuery, AResultWithinTheWindowIsOneStatementHeldWhole) {
    for (int rows : {0, 1, kWindow - 1, kWindow}) {
        SCOPED_TRACE(rows);
        db::Query& q = query("SELECT PartCode FROM dbo.MaintenanceSparePart WHERE CurrentQuantity < :n "
                             "ORDER BY PartCode");
        q.bindValue("n", rows);
        q.open();
        EXPECT_EQ(q.executions(), 1);
        EXPECT_TRUE(q.endRead());
        EXPECT_EQ(q.rowsHeld(), rows);
        EXPECT_EQ(q.recordCount(), rows);
        EXPECT_EQ(walkToEnd(q).codes, codes(0, rows));
        q.first();
        q.last();
        EXPECT_EQ(q.executions(), 1);
        EXPECT_FALSE(readerOpen());
    }
    // Counts of the record rules: one row, typed from the result.
    db::Query& count =
        query("SELECT COUNT(*) AS n, MAX(CurrentQuantity) AS most FROM dbo.MaintenanceSparePart");
    count.open();
    EXPECT_EQ(count.executions(), 1);
    EXPECT_EQ(count["n"].asInteger(), kRows);
    EXPECT_EQ(count["most"].asFloat(), double(kRows - 1));
}

TEST_P(StreamedQuery, MovesCountsAndSearchesBeyondTheWindow) {
    db::Query& q = allParts();
    q.open();
    EXPECT_EQ(q["CurrentQuantity"].type(), FieldType::Float);

    // Counted without moving and without reading the rows.
    EXPECT_EQ(q.recordCount(), kRows);
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.endRead());

    // Within the rows held: no statement.
    q.moveBy(50);
    q.first();
    EXPECT_EQ(q["PartCode"].asString(), code(0));
    const int afterOpen = q.executions();

    // Far ahead, then back within the window and beyond it.
    ASSERT_TRUE(q.moveTo(2501));
    EXPECT_EQ(q["PartCode"].asString(), code(2500));
    EXPECT_LE(q.rowsHeld(), kWindow);
    EXPECT_EQ(q.moveBy(-3), -3);
    EXPECT_EQ(q["PartCode"].asString(), code(2497));
    EXPECT_EQ(q.executions(), afterOpen) << "forward skips and moves back within the window";
    ASSERT_TRUE(q.moveTo(1498));
    EXPECT_EQ(q["PartCode"].asString(), code(1497));
    EXPECT_EQ(q.executions(), afterOpen + 1) << "before the window: read again from the start";
    // Backwards over the window's start, step by step.
    for (int i = 0; i < 120; ++i)
        q.prior();
    EXPECT_EQ(q["PartCode"].asString(), code(1377));
    EXPECT_EQ(q.recNo(), 1378);

    // The rows of a block, without moving.
    const std::vector<QVariantList> block = q.rows(10, 3, {"PartCode"});
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block[2][0].toString(), code(11));
    EXPECT_EQ(q["PartCode"].asString(), code(1377));
    EXPECT_EQ(q.rows(kRows - 1, 10).size(), 2u);

    q.last();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), kRows);
    EXPECT_EQ(q["PartCode"].asString(), code(kRows - 1));
    EXPECT_EQ(q.recordCount(), kRows);
    q.prior();
    EXPECT_EQ(q["PartCode"].asString(), code(kRows - 2));
    q.first();
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(q["PartCode"].asString(), code(0));
    EXPECT_FALSE(q.moveTo(kRows + 1));
    EXPECT_EQ(q["PartCode"].asString(), code(0)) << "a move that fails keeps the position";

    // Searches go from the start of the result, wherever the rows held are.
    ASSERT_TRUE(q.locate("PartCode", {code(2900)}));
    EXPECT_EQ(q.recNo(), 2901);
    ASSERT_TRUE(q.locate("CurrentQuantity", {5.0}));
    EXPECT_EQ(q.recNo(), 6);
    EXPECT_FALSE(q.locate("PartCode", {QStringLiteral("missing")}));
    EXPECT_EQ(q.recNo(), 6);
    EXPECT_EQ(q["PartCode"].asString(), code(5));
    EXPECT_EQ(q.lookup("PartCode", {code(2999)}, "CurrentQuantity").toDouble(), 2999.0);
    EXPECT_TRUE(q.lookup("PartCode", {QStringLiteral("missing")}, "CurrentQuantity").isNull());
    const QHash<QString, QVariant> many =
        q.lookupMany("PartCode", {code(2990), code(3), QStringLiteral("missing")}, "CurrentQuantity");
    EXPECT_EQ(many.size(), 2);
    EXPECT_EQ(many.value(code(2990)).toDouble(), 2990.0);
    EXPECT_EQ(many.value(code(3)).toDouble(), 3.0);
    EXPECT_EQ(q.recNo(), 6) << "lookups do not move";
    q.next();
    EXPECT_EQ(q["PartCode"].asString(), code(6));
}

TEST_P(StreamedQuery, TheConnectionWorksOnDuringAWalk) {
    db::Table& parts = table(
        "SparePartTable", "dbo.MaintenanceSparePart",
        {field("PartCode", FieldType::Text, 25), field("CurrentQuantity", FieldType::Float)}, "PartCode");
    parts.open();
    db::Query& q = allParts();
    q.open();
    q.moveBy(150);

    // Another client writes; then this one writes through the same
    // connection, in transactions, and runs other statements.
    exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, CurrentQuantity) VALUES ('Z-OTHER', 1)");
    {
        db::Transaction tx(*conn);
        parts.append();
        parts["PartCode"].setAsString("Z-MINE");
        parts["CurrentQuantity"].setAsFloat(2);
        parts.post();
        ASSERT_TRUE(parts.findKey({code(0)}));
        parts.edit();
        parts["CurrentQuantity"].setAsFloat(-1);
        parts.post();
        tx.commit();
    }
    db::DatasetDef d;
    d.name = "ScratchQuery";
    d.kind = db::DatasetKind::Query;
    db::Query scratch(d, conn.get());
    scratch.setSql(
        "UPDATE dbo.MaintenanceSparePart SET CurrentQuantity = CurrentQuantity + 1 WHERE PartCode = ?");
    scratch.addBindValue(code(1));
    EXPECT_EQ(scratch.execSQL(), 1);
    // A query opened inside a transaction sees the transaction's own rows.
    {
        db::Transaction tx(*conn);
        parts.append();
        parts["PartCode"].setAsString("Z-PENDING");
        parts.post();
        db::Query inside(d, conn.get());
        inside.setWindowSize(kWindow);
        inside.setSql("SELECT PartCode FROM dbo.MaintenanceSparePart ORDER BY PartCode");
        inside.open();
        EXPECT_EQ(inside.executions(), 1);
        EXPECT_TRUE(inside.endRead());
        EXPECT_EQ(inside.recordCount(), kRows + 3);
        ASSERT_TRUE(inside.locate("PartCode", {QStringLiteral("Z-PENDING")}));
        // The walk goes on inside the transaction.
        q.moveBy(100);
        EXPECT_EQ(q["PartCode"].asString(), code(250));
    }

    // The walk shows the rows as they were when it began, to the end.
    const Walked rest = walkToEnd(q);
    EXPECT_EQ(rest.codes, codes(250, kRows));
    EXPECT_EQ(q.recordCount(), kRows);
    // Read again, it shows what is stored now.
    q.refresh();
    EXPECT_EQ(q.recordCount(), kRows + 2);
    EXPECT_EQ(q["CurrentQuantity"].asFloat(), -1.0);
    q.next();
    EXPECT_EQ(q["CurrentQuantity"].asFloat(), 2.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart"), kRows + 2);
}

TEST_P(StreamedQuery, StatementsThatMayWriteAreReadWholeOnce) {
    // Run twice they would book twice: such results are read on the
    // dataset's connection exactly once, however long.
    const QStringList statements = {
        "UPDATE dbo.MaintenanceSparePart SET CurrentQuantity = CurrentQuantity + 1 RETURNING PartCode",
        "SELECT PartCode FROM dbo.MaintenanceSparePart ORDER BY PartCode;",
        "SELECT PartCode FROM dbo.MaintenanceSparePart WHERE CurrentQuantity >= 0 FOR UPDATE",
    };
    for (const QString& sql : statements) {
        if (engine() == db::Engine::SQLite && sql.endsWith("FOR UPDATE"))
            continue; // no locking clause there
        SCOPED_TRACE(sql.toStdString());
        db::Query& q = query(sql);
        q.open();
        EXPECT_EQ(q.executions(), 1);
        EXPECT_EQ(q.recordCount(), kRows);
        EXPECT_FALSE(readerOpen());
        q.close();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE CurrentQuantity = 1"), 1)
        << "the update ran once";
}

KELMORA_INSTANTIATE_ENGINES(StreamedQuery);

} // namespace
} // namespace kelmora::test
