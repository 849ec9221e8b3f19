#include "tests/platform/db/dataset_fixture.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <stdexcept>

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

// Post and delete with steps stored together and atomic after-events: a
// fault at any stage leaves the database and the dataset as before.
class AtomicWrites : public DataSetTest {
protected:
    db::Table& parts() {
        db::Table& t = table(
            "SparePartTable", "dbo.MaintenanceSparePart",
            {field("PartCode", FieldType::Text, 25), field("CurrentQuantity", FieldType::Float)}, "PartCode");
        return t;
    }
    // A step that writes another row, so that a rollback has something to undo.
    void logStep(const QString& code) {
        QSqlQuery q(conn->database());
        q.prepare("INSERT INTO dbo.MaintenanceServiceman (EmployeeNo) VALUES (?)");
        q.addBindValue(code);
        conn->execute(q, "log");
    }
    int logged() { return count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman"); }
};

TEST_P(AtomicWrites, AFaultAtAnyStageUndoesPostAndDelete) {
    db::Table& t = parts();
    t.setAtomicWrites(true);
    t.open();
    t.append();
    t["PartCode"].setAsString("A");
    t["CurrentQuantity"].setAsFloat(1);
    t.post();

    enum Stage { BeforeRowStep, AfterRowStep, AfterEvent, None };
    for (Stage fault : {BeforeRowStep, AfterRowStep, AfterEvent, None}) {
        const std::string where = "stage " + std::to_string(fault);
        t.beforePost = [&](db::DataSet& d) {
            d.addWriteStep([&] {
                logStep("S1");
                if (fault == BeforeRowStep)
                    throw db::DatabaseError("fault");
            });
            d.addWriteStep(
                [&] {
                    logStep("S2");
                    if (fault == AfterRowStep)
                        throw db::DatabaseError("fault");
                },
                db::WriteStage::AfterRow);
        };
        t.afterPost = [&](db::DataSet&) {
            if (fault == AfterEvent)
                throw db::DatabaseError("fault");
        };
        t.findKey({"A"});
        t.edit();
        t["CurrentQuantity"].setAsFloat(7);
        if (fault == None) {
            t.post();
            EXPECT_EQ(logged(), 2) << where;
            EXPECT_EQ(t.state(), DataSetState::Browse);
            break;
        }
        EXPECT_THROW(t.post(), db::DatabaseError) << where;
        EXPECT_EQ(logged(), 0) << where;
        EXPECT_EQ(count("SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = 'A'"), 1)
            << where;
        EXPECT_EQ(t.state(), DataSetState::Edit) << where;
        EXPECT_EQ(t["CurrentQuantity"].asFloat(), 7.0) << where;
        EXPECT_EQ(t.oldValue("CurrentQuantity").toDouble(), 1.0) << where;
        t.cancel();
        EXPECT_EQ(t["CurrentQuantity"].asFloat(), 1.0) << where;
    }
    t.beforePost = nullptr;
    t.afterPost = nullptr;
    exec(db, "DELETE FROM dbo.MaintenanceServiceman");

    // Delete: a step before the row, then the after-delete failing.
    for (Stage fault : {BeforeRowStep, AfterEvent}) {
        t.beforeDelete = [&](db::DataSet& d) {
            d.addWriteStep([&] {
                logStep("D1");
                if (fault == BeforeRowStep)
                    throw db::DatabaseError("fault");
            });
        };
        t.afterDelete = [&](db::DataSet&) {
            if (fault == AfterEvent)
                throw db::DatabaseError("fault");
        };
        ASSERT_TRUE(t.findKey({"A"}));
        EXPECT_THROW(t.deleteRecord(), db::DatabaseError);
        EXPECT_EQ(logged(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = 'A'"), 1);
        EXPECT_EQ(t["PartCode"].asString(), QStringLiteral("A")) << "still on the row";
        EXPECT_EQ(t.recordCount(), 1);
    }
}

TEST_P(AtomicWrites, StepsRunInTheirTransactionAlsoWithoutAtomicAfterEvents) {
    db::Table& t = parts();
    t.open();
    // A refused post drops the steps it added.
    t.beforePost = [&](db::DataSet& d) {
        d.addWriteStep([&] { logStep("X"); });
        throw db::SilentAbort();
    };
    t.append();
    t["PartCode"].setAsString("A");
    EXPECT_THROW(t.post(), db::SilentAbort);
    t.beforePost = nullptr;
    t.post();
    EXPECT_EQ(logged(), 0);
    // Without atomic writes an after-post error leaves the post done, as
    // before; the steps are still undone with a failing row.
    t.afterPost = [](db::DataSet&) { throw db::DatabaseError("after"); };
    t.edit();
    t["CurrentQuantity"].setAsFloat(3);
    EXPECT_THROW(t.post(), db::DatabaseError);
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(count("SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = 'A'"), 3);
    t.afterPost = nullptr;
    t.beforePost = [&](db::DataSet& d) { d.addWriteStep([&] { logStep("Y"); }); };
    t.append();
    t["PartCode"].setAsString("A"); // duplicate key: the row fails
    EXPECT_THROW(t.post(), db::DatabaseError);
    EXPECT_EQ(logged(), 0);
    EXPECT_EQ(t.state(), DataSetState::Insert);
    t.cancel();
}

// A rule's write that stands or falls with the row posts in the row's
// transaction without a savepoint of its own; when it fails, the row's
// transaction is undone as a whole and both datasets are as before.
TEST_P(AtomicWrites, AWriteJoiningTheCallersTransactionHasNoLevelOfItsOwn) {
    db::Table& t = parts();
    db::Table& log = table("ServicemanTable", "dbo.MaintenanceServiceman",
                           {field("EmployeeNo", FieldType::Text, 20)}, "EmployeeNo");
    t.setAtomicWrites(true);
    t.open();
    log.open();
    QString logCode;
    t.afterPost = [&](db::DataSet&) {
        log.append();
        log["EmployeeNo"].setAsString(logCode);
        log.postInCallersTransaction();
    };
    QStringList sent;
    conn->statementObserver = [&](const QString& text, const QVariantList&) { sent << text; };

    logCode = "L1";
    t.append();
    t["PartCode"].setAsString("A");
    t.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman WHERE EmployeeNo = 'L1'"), 1);
    EXPECT_EQ(sent.filter(QStringLiteral("SAVEPOINT")), QStringList()) << sent.join('\n').toStdString();
    EXPECT_EQ(sent.filter(QRegularExpression(QStringLiteral("^(BEGIN|COMMIT)"))).size(), 2);

    // The log's key is taken: the part's post fails and stores nothing.
    t.append();
    t["PartCode"].setAsString("B");
    EXPECT_THROW(t.post(), db::DatabaseError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = 'B'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman"), 1);
    EXPECT_EQ(t.state(), DataSetState::Insert);
    EXPECT_EQ(t["PartCode"].asString(), QStringLiteral("B"));
    EXPECT_EQ(log.state(), DataSetState::Browse) << "the log's insert is undone with the transaction";
    EXPECT_EQ(conn->transactionDepth(), 0);
    logCode = "L2";
    t.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = 'B'"), 1);

    // Without a transaction under way it is an ordinary post.
    conn->statementObserver = nullptr;
    t.afterPost = nullptr;
    log.append();
    log["EmployeeNo"].setAsString("L3");
    log.postInCallersTransaction();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman"), 3);
}

KELMORA_INSTANTIATE_ENGINES(AtomicWrites);

} // namespace
} // namespace kelmora::test
