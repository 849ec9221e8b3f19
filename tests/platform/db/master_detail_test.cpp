#include "tests/platform/db/dataset_fixture.h"

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

class MasterDetail : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int wo : {1, 2, 3})
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)",
                 {wo, QStringLiteral("WO %1").arg(wo)});
        struct Line {
            int wo;
            const char* part;
        };
        for (const Line& l : {Line{1, "A"}, Line{1, "B"}, Line{2, "C"}, Line{9, "X"}})
            exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (?, ?)",
                 {l.wo, QString::fromLatin1(l.part)});
        master =
            &table("WOTable", "dbo.MaintenanceWorkorder",
                   {field("WorkOrderNo", FieldType::Integer), field("WorkOrderTitle", FieldType::Text, 150)});
        detail = &table("WOPartsTable", "dbo.MaintenanceWorkorderPart",
                        {field("WorkOrderNo", FieldType::Integer), field("PartCode", FieldType::Text, 25)},
                        "WorkOrderNo");
        detail->setMaster(master, "WorkOrderNo");
        master->open();
        detail->open();
    }
    QStringList shown() {
        QStringList out;
        for (const QVariantList& r : detail->rows(1, 100, {"PartCode"}))
            out << r.front().toString();
        return out;
    }
    db::Table* master = nullptr;
    db::Table* detail = nullptr;
};

TEST_P(MasterDetail, DetailFollowsTheMaster) {
    struct Step {
        const char* what;
        std::function<void()> run;
        QStringList rows;
    };
    const std::vector<Step> steps = {
        {"open", [] {}, {"A", "B"}},
        {"next", [&] { master->next(); }, {"C"}},
        {"next", [&] { master->next(); }, {}},
        {"findKey", [&] { master->findKey({1}); }, {"A", "B"}},
        {"master inserting", [&] { master->insert(); }, {}},
        {"master cancelled", [&] { master->cancel(); }, {"A", "B"}},
        {"master renumbered",
         [&] {
             exec(db, "UPDATE dbo.MaintenanceWorkorderPart SET WorkOrderNo = 1 WHERE PartCode = 'X'");
             master->refresh();
         },
         {"A", "B", "X"}},
        {"master closed", [&] { master->close(); }, {}},
    };
    for (const Step& s : steps) {
        s.run();
        EXPECT_EQ(shown(), s.rows) << s.what;
        EXPECT_EQ(detail->recordCount(), s.rows.size()) << s.what;
    }
}

TEST_P(MasterDetail, CancelAfterARefusedKeyChangeShowsTheRowsAgain) {
    for (bool atomic : {false, true}) {
        SCOPED_TRACE(atomic ? "atomic writes" : "plain writes");
        master->setAtomicWrites(atomic);
        master->findKey({1});
        master->edit();
        master->fieldByName("WorkOrderNo").setAsInteger(2); // the number of another work order
        EXPECT_ANY_THROW(master->post());
        master->cancel();
        EXPECT_EQ(master->fieldByName("WorkOrderNo").asInteger(), 1);
        EXPECT_EQ(shown(), (QStringList{"A", "B"}));
    }
}

TEST_P(MasterDetail, NewDetailRowTakesTheMastersValue) {
    master->findKey({3});
    detail->append();
    EXPECT_EQ(detail->fieldByName("WorkOrderNo").asInteger(), 3);
    detail->fieldByName("PartCode").setAsString("N");
    detail->post();
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = 3 AND PartCode = 'N'"),
        1);
    EXPECT_EQ(shown(), QStringList{"N"});

    // A new master posted from the detail's before-insert: the new row
    // belongs to the stored master.
    master->insert();
    master->fieldByName("WorkOrderNo").setAsInteger(4);
    detail->beforeInsert = [&](db::DataSet&) {
        if (master->state() == DataSetState::Insert)
            master->post();
    };
    detail->insert();
    EXPECT_EQ(detail->fieldByName("WorkOrderNo").asInteger(), 4);
    detail->cancel();
}

TEST_P(MasterDetail, PendingDetailEditIsSettledBeforeTheMasterMoves) {
    detail->edit();
    detail->fieldByName("PartCode").setAsString("A2");
    master->next();
    EXPECT_EQ(detail->state(), DataSetState::Browse);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE PartCode = 'A2'"), 1);

    detail->edit(); // unchanged: cancelled
    master->prior();
    EXPECT_EQ(detail->state(), DataSetState::Browse);
    EXPECT_EQ(shown(), (QStringList{"A2", "B"}));

    int scrolls = 0;
    detail->afterScroll = [&](db::DataSet&) { ++scrolls; };
    master->next();
    EXPECT_EQ(scrolls, 1) << "the detail scrolls when its master moves";
}

KELMORA_INSTANTIATE_ENGINES(MasterDetail);

} // namespace
} // namespace kelmora::test
