/*
 * Checks that a dataset's row filter can be read on a connection's background reader and handed
 * back, for a table and for a long-result query over 600 seeded spare parts. The rows handed back
 * must match the rows the filter gives when set directly. Each read runs as a job on the reader's
 * thread, and the job fills a promise that the test thread waits on. Other tests cancel a scan
 * that would never end, both while its statement runs and before the statement starts, and then
 * check that the reader's one connection still serves reads. The last two tests check that a
 * values reader keeps a single connection until the database closes, and that a read, even a
 * failed one, leaves that connection's session as it was.
 */
#include "tests/platform/db/dataset_fixture.h"

#include "platform/db/background_reader.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace kelmora::test {
namespace {

using db::FieldFilter;
using db::FieldType;
using db::FilterJoin;
using db::FilterNode;
using db::FilterOperator;
using db::RowFilter;

// A filter on the part's name.
RowFilter fieldFilter(FilterOperator op, const QVariant& value) {
    RowFilter f;
    f.set(FieldFilter{"PartName", FieldType::Text, {{op, value}}, false});
    return f;
}

// 600 spare parts named so that text filters pick rows all through the
// list, read through a table and a long query with windows far smaller
// than what the filters pass.
class BackgroundFilter : public DataSetTest {
protected:
    static constexpr int kRows = 600;

    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Row i gets code P plus i padded to five digits (P00000..P00599), so codes sort in
        // insertion order. Its name follows i % 5: positions 0, 2 and 4 hold "pump" in some letter
        // case, so a contains that ignores case passes 360 rows.
        insertRows("dbo.MaintenanceSparePart", {"PartCode", "PartName"}, kRows, [](int i) {
            static const char* const names[] = {"Pump seal %1", "valve %1", "PUMP housing %1", "gasket %1",
                                                "İstanbul pump %1"};
            return QVariantList{QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                                QString::fromUtf8(names[i % 5]).arg(i)};
        });
    }

    static std::vector<db::FieldDef> fields() {
        return {field("PartCode", FieldType::Text, 30), field("PartName", FieldType::Text, 100)};
    }
    db::Table& partTable() {
        db::Table& t = table("PartTable", "dbo.MaintenanceSparePart", fields());
        // A page of 40 rows is smaller than the smallest non-empty case (60 rows), so every
        // filtered result spans more than one page.
        t.setPageSize(40);
        return t;
    }
    // Each call declares a new dataset named PartQuery in sets, replacing any earlier one. Its
    // window of 50 rows is also below the count of every non-empty case.
    db::Query& partQuery(const QString& sql = "SELECT PartCode, PartName FROM dbo.MaintenanceSparePart "
                                              "ORDER BY PartCode") {
        db::DatasetDef d;
        d.name = QStringLiteral("PartQuery");
        d.kind = db::DatasetKind::Query;
        d.fields = fields();
        auto q = std::make_unique<db::Query>(d, conn.get());
        q->setSql(sql);
        q->setWindowSize(50);
        q->setLongResultExpected(true);
        q->setResultOrder(QStringLiteral("PartCode"));
        db::Query& ref = *q;
        sets[d.name] = std::move(q);
        return ref;
    }

    // Every row the dataset shows, walked from its first one.
    static QStringList codes(db::DataSet& set) {
        QStringList out;
        // Starting with first() and testing eof() makes an empty dataset give an empty list.
        for (set.first(); !set.eof(); set.next())
            out << set["PartCode"].asString();
        return out;
    }

    // Reads the filter's rows to their end and says how the read ended:
    // "read to its end" or "stopped: " and the error.
    static void readSaying(QSqlDatabase& db, const db::DataSet::FilterRead& read,
                           std::promise<QString>& outcome) {
        try {
            db::readStatementRows(db, read.statement, read.what);
            outcome.set_value(QStringLiteral("read to its end"));
        } catch (const std::exception& e) {
            outcome.set_value(QStringLiteral("stopped: ") + QString::fromUtf8(e.what()));
            // The outcome is recorded before the exception is rethrown, so the test learns how the
            // read ended while the error still leaves the job.
            throw;
        }
    }
    // After a cancelled read the reader's connection serves the next one.
    void expectReaderGoesOn(db::BackgroundReader& reader) {
        db::Table& t = partTable();
        t.open();
        const std::optional<db::DataSet::FilterRead> small =
            t.filterRead(fieldFilter(FilterOperator::EndsWith, "7"));
        ASSERT_TRUE(small.has_value());
        // EndsWith 7 passes the 60 rows whose i ends in 7 (7, 17, ..., 597). With a page size of
        // 40 the read returns only the first 40. A count of 1 shows the reader kept its one
        // connection through the cancelled read.
        EXPECT_EQ(readElsewhere(*small).rows.size(), 40u); // a window of the 60
        EXPECT_EQ(reader.connectionsOpened(), 1);
    }

    // Runs the filter's read on the connection's filter reader and waits
    // for its rows.
    db::RowsRead readElsewhere(const db::DataSet::FilterRead& read) {
        // The promise is shared with the job, which runs on the reader's thread. set_exception
        // makes rows.get() rethrow the read's error in the test thread.
        auto done = std::make_shared<std::promise<db::RowsRead>>();
        std::future<db::RowsRead> rows = done->get_future();
        conn->backgroundReader(db::ReaderRole::Filter)
            .submit(
                [read, done](QSqlDatabase& reader, const db::Dialect&) {
                    try {
                        done->set_value(db::readStatementRows(reader, read.statement, read.what));
                    } catch (...) {
                        done->set_exception(std::current_exception());
                        throw;
                    }
                },
                nullptr, {});
        // Blocks until the job has filled the promise with rows or an error.
        return rows.get();
    }
};

TEST_P(BackgroundFilter, RowsReadElsewhereAreThoseOfTheFilterReadAtOnce) {
    RowFilter tree;
    tree.setTree(FilterNode::makeGroup(
        FilterJoin::Or,
        {FilterNode::makeCondition("PartName", FieldType::Text, FilterOperator::Contains, "SEAL"),
         FilterNode::makeCondition("PartName", FieldType::Text, FilterOperator::BeginsWith, "valve 1")}));
    struct Case {
        const char* what;
        RowFilter filter;
        int rows; // of the 600
    };
    // The counts follow the name pattern. "pump" in three of five names gives 360, the İstanbul
    // name 120, and i ending in 7 gives 60. The tree's seals are i % 5 == 0 (120); its valves are
    // i % 5 == 1 with a number starting with 1: 1, 11, 16 and twenty from 101 to 196, 23 in all.
    const std::vector<Case> cases = {
        {"contains, any letter case", fieldFilter(FilterOperator::Contains, "pump"), 360},
        {"contains the Turkish capital I",
         fieldFilter(FilterOperator::Contains, QString::fromUtf8("İSTANBUL")), 120},
        {"ends with", fieldFilter(FilterOperator::EndsWith, "7"), 60},
        {"does not contain", fieldFilter(FilterOperator::DoesNotContain, "pump"), 240},
        {"a pattern", fieldFilter(FilterOperator::Like, "%ump%hous%"), 120},
        // Seals, and valves 1, 11, 16, 101, 106, ..., 196.
        {"a tree of the builder", tree, 120 + 23},
        {"nothing passes", fieldFilter(FilterOperator::Contains, "zzz"), 0},
    };
    db::Table& t = partTable();
    db::Query& q = partQuery();
    t.open();
    q.open();
    for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &q}) {
        SCOPED_TRACE(set->name().toStdString());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Only filters that mayScan accepts are covered, and each case is checked against it
            // first.
            ASSERT_TRUE(db::DataSet::mayScan(c.filter));
            set->setRowFilter(c.filter);
            // Applying the filter directly gives the expected codes. It is cleared again so that
            // filterRead starts from an unfiltered dataset.
            const QStringList expected = codes(*set);
            EXPECT_EQ(expected.size(), c.rows);
            set->setRowFilter({});

            const std::optional<db::DataSet::FilterRead> read = set->filterRead(c.filter);
            ASSERT_TRUE(read.has_value());
            // Until the rows are taken over the dataset shows what it did.
            EXPECT_TRUE(set->rowFilter().isEmpty());
            EXPECT_EQ(set->recordCount(), kRows);
            // Handing over the read and its rows applies the filter. The dataset then shows the
            // read's filter, stands on row 1 (0 when no row passes) and lists the same codes as
            // the direct filter.
            set->setRowFilter(*read, readElsewhere(*read));
            EXPECT_EQ(set->rowFilter(), read->filter);
            EXPECT_EQ(set->recNo(), c.rows ? 1 : 0);
            EXPECT_EQ(set->recordCount(), c.rows);
            EXPECT_EQ(codes(*set), expected);
            set->setRowFilter({});
        }
    }
}

TEST_P(BackgroundFilter, AReadForAnEarlierStateIsReadAgain) {
    db::Table& t = partTable();
    db::Query& q = partQuery();
    t.open();
    q.open();
    for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &q}) {
        SCOPED_TRACE(set->name().toStdString());
        const RowFilter contains = fieldFilter(FilterOperator::Contains, "seal");
        const std::optional<db::DataSet::FilterRead> read = set->filterRead(contains);
        ASSERT_TRUE(read.has_value());
        db::RowsRead rows = readElsewhere(*read);
        // Another filter came first: the rows read belong to no state the
        // dataset is in; the filter's rows are read again.
        set->setRowFilter(fieldFilter(FilterOperator::EndsWith, "5"));
        // With the rows cleared, the 120 seal rows expected below can only come from reading the
        // filter again.
        rows.rows.clear();
        set->setRowFilter(*read, std::move(rows));
        EXPECT_EQ(set->rowFilter(), contains);
        EXPECT_EQ(set->recordCount(), 120);
        set->setRowFilter({});
        // The filter in force already: nothing to read.
        set->setRowFilter(contains);
        EXPECT_FALSE(set->filterRead(contains).has_value());
        set->setRowFilter({});
    }
}

TEST_P(BackgroundFilter, OnlyFiltersNoIndexServesMayScan) {
    // No filter at all, equal, begins-with and is-null conditions are refused; not-equal and
    // does-not-end-with are accepted.
    EXPECT_FALSE(db::DataSet::mayScan({}));
    EXPECT_FALSE(db::DataSet::mayScan(fieldFilter(FilterOperator::Equal, "valve 1")));
    EXPECT_FALSE(db::DataSet::mayScan(fieldFilter(FilterOperator::BeginsWith, "valve")));
    EXPECT_FALSE(db::DataSet::mayScan(fieldFilter(FilterOperator::IsNull, {})));
    EXPECT_TRUE(db::DataSet::mayScan(fieldFilter(FilterOperator::NotEqual, "valve 1")));
    EXPECT_TRUE(db::DataSet::mayScan(fieldFilter(FilterOperator::DoesNotEndWith, "1")));
}

// A list long enough that a filter no row passes scans for minutes.
const char* const kEndlessList =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000000)\n"
    "SELECT 'P' || x AS PartCode, 'part ' || x AS PartName FROM n";

TEST_P(BackgroundFilter, CancelInterruptsTheScanAndTheReaderGoesOn) {
    db::Query& q = partQuery(kEndlessList);
    q.setResultOrder({});
    q.open();
    // The query opens on P1 without reading the whole list.
    ASSERT_EQ(q["PartCode"].asString(), "P1");
    const std::optional<db::DataSet::FilterRead> read =
        q.filterRead(fieldFilter(FilterOperator::Contains, "no such part"));
    ASSERT_TRUE(read.has_value());

    db::BackgroundReader& reader = conn->backgroundReader(db::ReaderRole::Filter);
    std::atomic<bool> started{false};
    auto outcome = std::make_shared<std::promise<QString>>();
    std::future<QString> ended = outcome->get_future();
    const quint64 id = reader.submit(
        [&started, read = *read, outcome](QSqlDatabase& db, const db::Dialect&) {
            started = true;
            readSaying(db, read, *outcome);
        },
        nullptr, {});
    // Polls until the job has begun, then waits 300 ms so the statement is running when the cancel
    // comes.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Well into the scan.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The read must still be unfinished here, so that it is the cancel, not the end of the list,
    // that stops it.
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    reader.cancel(id);
    // The 30-second bound makes a cancel that fails to interrupt fail the test rather than hang
    // it.
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(ended.get().startsWith("stopped: "));

    // The list is as it was; the reader's connection serves the next read.
    EXPECT_TRUE(q.rowFilter().isEmpty());
    q.first();
    EXPECT_EQ(q["PartCode"].asString(), "P1");
    expectReaderGoesOn(reader);
}

// A cancel that comes after the read began but before its statement
// reaches the database stops the statement as well.
TEST_P(BackgroundFilter, ACancelBeforeTheStatementStartsStopsIt) {
    db::Query& q = partQuery(kEndlessList);
    q.setResultOrder({});
    q.open();
    const std::optional<db::DataSet::FilterRead> read =
        q.filterRead(fieldFilter(FilterOperator::Contains, "no such part"));
    ASSERT_TRUE(read.has_value());

    db::BackgroundReader& reader = conn->backgroundReader(db::ReaderRole::Filter);
    // inRead tells the test that the job has begun, and cancelSent holds the job back until
    // cancel(id) has been called. The cancel therefore lands between the job's start and its
    // statement.
    std::promise<void> inRead;
    std::promise<void> cancelled;
    // A shared_future can be copied into the job's lambda, where a plain future could not.
    std::shared_future<void> cancelSent = cancelled.get_future().share();
    auto outcome = std::make_shared<std::promise<QString>>();
    std::future<QString> ended = outcome->get_future();
    const quint64 id = reader.submit(
        [&inRead, cancelSent, read = *read, outcome](QSqlDatabase& db, const db::Dialect&) {
            inRead.set_value();
            cancelSent.wait();
            readSaying(db, read, *outcome);
        },
        nullptr, {});
    inRead.get_future().wait();
    reader.cancel(id);
    // Give the first cancel request time to reach the server while
    // nothing runs there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancelled.set_value();
    // The statement that starts after the cancel must still end with an error within 60 seconds.
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(ended.get().startsWith("stopped: "));

    expectReaderGoesOn(reader);
}

TEST_P(BackgroundFilter, AReaderKeepsOneConnectionUntilTheDatabaseCloses) {
    db::Table& t = partTable();
    t.open();
    db::BackgroundReader* reader = &conn->backgroundReader(db::ReaderRole::Values);
    EXPECT_EQ(reader->connectionsOpened(), 0); // opened by its first read
    for (int i = 0; i < 3; ++i) {
        const std::optional<db::ValuesRead> values = t.distinctValuesRead("PartName", 5);
        ASSERT_TRUE(values.has_value());
        auto done = std::make_shared<std::promise<db::ValuesRead::Result>>();
        std::future<db::ValuesRead::Result> result = done->get_future();
        reader->submit([values = *values, done](QSqlDatabase& db,
                                                const db::Dialect&) { done->set_value(values.runOn(db)); },
                       nullptr, {});
        // Waits for each read, so the three reads run one after another on the reader.
        const db::ValuesRead::Result r = result.get();
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(r.read.values.size(), 5);
    }
    // Three reads use one connection, and asking for the role again returns the same reader
    // object.
    EXPECT_EQ(reader->connectionsOpened(), 1);
    EXPECT_TRUE(reader->connectionOpen());
    EXPECT_EQ(&conn->backgroundReader(db::ReaderRole::Values), reader);
    // pg_stat_activity counts every session on the test database, the test's own among them. The
    // server may drop the reader's session some time after close, so the count is polled up to 100
    // times at 20 ms, about two seconds.
    if (engine() == db::Engine::PostgreSQL) {
        // The server sees the reader's session go with the database.
        const auto sessions = [this] {
            return count("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()");
        };
        const int before = sessions();
        conn->close();
        int after = sessions();
        for (int i = 0; i < 100 && after >= before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            after = sessions();
        }
        EXPECT_LT(after, before);
    } else {
        conn->close();
    }
    // With the database closed no reader is handed out. After reopening, the reader has no
    // connection until its first read.
    EXPECT_THROW(conn->backgroundReader(db::ReaderRole::Values), db::DatabaseError);
    conn->open();
    EXPECT_EQ(conn->backgroundReader(db::ReaderRole::Values).connectionsOpened(), 0);
}

// A values read, done or failed, leaves the reader's connection as it
// found it: no transaction left open (or aborted), no setting of its own
// left in force.
TEST_P(BackgroundFilter, AValuesReadLeavesItsConnectionAsItFoundIt) {
    db::Table& t = partTable();
    t.open();
    db::BackgroundReader& reader = conn->backgroundReader(db::ReaderRole::Values);
    // Runs on the reader's connection and waits for it.
    const auto onReader = [&reader](std::function<void(QSqlDatabase&)> job) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        reader.submit(
            [job, done](QSqlDatabase& db, const db::Dialect&) {
                job(db);
                done->set_value();
            },
            nullptr, {});
        finished.get();
    };
    // Reads a PostgreSQL setting on the reader's connection, or empty if the statement fails.
    // Comparing it before and after each read shows that any setting a read changed was put back.
    const auto parallelWorkers = [&onReader] {
        QString value;
        onReader([&value](QSqlDatabase& db) {
            QSqlQuery q(db);
            if (q.exec("SHOW max_parallel_workers_per_gather") && q.next())
                value = q.value(0).toString();
        });
        return value;
    };
    const QString before = engine() == db::Engine::PostgreSQL ? parallelWorkers() : QString();
    std::optional<db::ValuesRead> good = t.distinctValuesRead("PartName", 5);
    ASSERT_TRUE(good.has_value());
    // A copy of the good read with a column that does not exist, so the server refuses its
    // statement.
    db::ValuesRead bad = *good;
    bad.statement.text = QStringLiteral("SELECT NoSuchColumn, 1 FROM dbo.MaintenanceSparePart");
    // Good, bad, good: the second good read shows that the failure left nothing behind that spoils
    // the next read.
    const std::vector<std::pair<db::ValuesRead, bool>> reads = {{*good, true}, {bad, false}, {*good, true}};
    for (const auto& [read, works] : reads) {
        db::ValuesRead::Result result;
        // The init-capture binds read by reference for the job.
        onReader([&, &read = read](QSqlDatabase& db) { result = read.runOn(db); });
        EXPECT_EQ(result.error.isEmpty(), works) << result.error.toStdString();
        if (works) {
            EXPECT_EQ(result.read.values.size(), 5);
        }
        // In PostgreSQL an aborted transaction refuses every statement until it is rolled back, so
        // SELECT 1 succeeding shows that no transaction was left open or aborted.
        onReader([](QSqlDatabase& db) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("SELECT 1") && q.next()) << "the connection serves a statement at once";
        });
        if (engine() == db::Engine::PostgreSQL) {
            EXPECT_EQ(parallelWorkers(), before);
        }
    }
    // The failed read did not make the reader open a second connection.
    EXPECT_EQ(reader.connectionsOpened(), 1);
}

KELMORA_INSTANTIATE_ENGINES(BackgroundFilter);

} // namespace
} // namespace kelmora::test
