/*
 * Checks how the rules draw numbers from the single row of NumberCounter. A work-order insert
 * takes the counter's value as WorkOrderNo and stores the counter raised by one at once, so a
 * cancelled insert never hands its number back. Editing a preventive request gives it a newly
 * drawn RequestID, and a NULL counter or a missing row starts the numbering anew. The last test
 * calls drawNumber from two connections in two threads.
 */
#include "data/database_alias.h"
#include "tests/data/rules_fixture.h"

#include <QThread>

#include <set>

namespace kelmora::test {
namespace {

class Numbering : public RulesTest {
protected:
    // Reads one column of the counter row; NumberCounter is expected to hold exactly one row.
    int counter(const char* column) {
        return scalar(QStringLiteral("SELECT %1 FROM dbo.NumberCounter").arg(column)).toInt();
    }
};

// Worked example: counter 1000 gives WorkOrderNo 1000 and stores 1001; after the cancel, the next
// insert gets 1001 and the counter reaches 1002.
TEST_P(Numbering, WorkOrdersTakeTheCounterAndRaiseIt) {
    exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = 1000");
    db::DataSet& wo = ds("WOTable");
    wo.insert();
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 1000);
    EXPECT_EQ(counter("MaintenanceWorkOrderID"), 1001);
    EXPECT_TRUE(form.isEnabled(data::LookupButtonGroup::WorkOrderLookupButtons));
    // Cancelled: the number is not handed out again.
    wo.cancel();
    wo.insert();
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 1001);
    wo.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 1001"), 1);
    EXPECT_EQ(counter("MaintenanceWorkOrderID"), 1002);
    EXPECT_EQ(counter("MaintenanceMandatoryReqID"), 1) << "never touched";
}

TEST_P(Numbering, EmptyCounterAndMissingRow) {
    // A NULL counter draws 0 and stores 1.
    exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = NULL");
    db::DataSet& wo = ds("WOTable");
    wo.insert();
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 0);
    EXPECT_EQ(counter("MaintenanceWorkOrderID"), 1);
    wo.cancel();

    // Without the row, the draw yields 0 and writes a new row that holds 1 in the work-order
    // column only, so the next insert draws 1.
    exec(db, "DELETE FROM dbo.NumberCounter");
    wo.insert();
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 0);
    wo.cancel();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.NumberCounter"), 1);
    EXPECT_EQ(counter("MaintenanceWorkOrderID"), 1);
    EXPECT_TRUE(scalar("SELECT MaintenancePreventiveReqID FROM dbo.NumberCounter").isNull());
    wo.insert();
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 1);
    wo.cancel();
}

TEST_P(Numbering, APreventiveRequestGetsANewNumberAtEveryEdit) {
    exec(db, "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle) VALUES (57, 'r')");
    exec(db, "UPDATE dbo.NumberCounter SET MaintenancePreventiveReqID = 300");
    db::DataSet& auto_ = ds("AutomaticTable");
    // Refresh so the dataset sees the request inserted over the test's own connection.
    auto_.refresh();
    ASSERT_TRUE(auto_.locate("RequestID", {57}));
    auto_.edit();
    EXPECT_EQ(auto_["RequestID"].asInteger(), 300);
    EXPECT_EQ(counter("MaintenancePreventiveReqID"), 301);
    EXPECT_TRUE(form.isEnabled(data::LookupButtonGroup::PreventiveRequestLookupButtons));
    auto_.cancel();
    EXPECT_EQ(auto_["RequestID"].asInteger(), 57);
    EXPECT_FALSE(form.isEnabled(data::LookupButtonGroup::PreventiveRequestLookupButtons));
    auto_.edit();
    EXPECT_EQ(auto_["RequestID"].asInteger(), 301);
    auto_.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE RequestID = 301"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE RequestID = 57"), 0);
    // Inserts raise the counter by one each, stored or cancelled.
    for (int i = 0; i < 13; ++i) {
        // Worked example: after the two edits the counter is 302, and thirteen insert/cancel pairs
        // raise it to 315.
        auto_.insert();
        auto_.cancel();
    }
    EXPECT_EQ(counter("MaintenancePreventiveReqID"), 315);
}

// Two clients drawing at the same time, each on its own connection in its
// own thread, never get the same number.
TEST_P(Numbering, TwoConnectionsDrawingAtOnceNeverShareANumber) {
    // Each client has its own connection on the main alias and its own query, and every draw runs
    // in a transaction that is committed at once.
    exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = 5000");
    constexpr int kDraws = 200;
    struct Client {
        std::unique_ptr<db::Connection> connection;
        std::unique_ptr<db::Query> query;
        std::vector<int> numbers;
        QString error;
    };
    Client clients[2];
    for (int i = 0; i < 2; ++i) {
        clients[i].connection =
            std::make_unique<db::Connection>(QStringLiteral("DrawTest%1").arg(i), data::kMainAlias);
        clients[i].connection->setParam("USER NAME", database->user());
        db::DatasetDef def;
        def.name = "DrawQuery";
        def.kind = db::DatasetKind::Query;
        clients[i].query = std::make_unique<db::Query>(def, clients[i].connection.get());
    }
    std::vector<std::unique_ptr<QThread>> threads;
    for (Client& c : clients) {
        // The thread touches only its own client, captured by reference; errors are kept as text
        // because the exception cannot leave the thread.
        threads.emplace_back(QThread::create([&c] {
            try {
                c.connection->open();
                for (int n = 0; n < kDraws; ++n) {
                    db::Transaction t(*c.connection); // as inside a record's post
                    c.numbers.push_back(data::drawNumber(*c.query, data::CounterColumn::WorkOrder));
                    t.commit();
                }
                c.connection->close();
            } catch (const db::DatabaseError& e) {
                c.error = e.message();
            }
        }));
    }
    // Both threads start before either one is awaited, so their draws overlap.
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        t->wait();
    std::set<int> all;
    for (const Client& c : clients) {
        EXPECT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        EXPECT_EQ(int(c.numbers.size()), kDraws);
        all.insert(c.numbers.begin(), c.numbers.end());
    }
    // 400 distinct numbers from 5000 to 5399 fill the range with no gap, and the stored counter
    // ends at 5400.
    EXPECT_EQ(int(all.size()), 2 * kDraws) << "no number twice";
    EXPECT_EQ(*all.begin(), 5000);
    EXPECT_EQ(*all.rbegin(), 5000 + 2 * kDraws - 1);
    EXPECT_EQ(scalar("SELECT MaintenanceWorkOrderID FROM dbo.NumberCounter").toInt(), 5000 + 2 * kDraws);
}

KELMORA_INSTANTIATE_ENGINES(Numbering);

} // namespace
} // namespace kelmora::test
