/*
 * Checks that a detail table linked to a master on WorkOrderNo shows only the rows of the master's
 * current record through moves, inserts, cancels, refreshes, closes and failed posts. It also
 * checks that the detail reads those rows only when first used, unless a followed data source
 * needs them at once. The fixture stores work orders 1 to 3, with parts A and B on 1, C on 2, none
 * on 3, and an orphan X on 9. It then links the two tables and opens master, then detail. Each
 * test drives the master and compares what shown() lists.
 */
#include "platform/db/data_source.h"
#include "tests/platform/db/dataset_fixture.h"

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

class MasterDetail : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        // A skipped or fatally failed base setup leaves nothing to build on, so the rows and
        // tables are not made.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int wo : {1, 2, 3})
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)",
                 {wo, QStringLiteral("WO %1").arg(wo)});
        struct Line {
            int wo;
            const char* part;
        };
        // X belongs to work order 9, which has no master row, so no master record shows it until a
        // step renumbers it.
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
        // Opening the master first leaves it on work order 1, which the open step expects as A and
        // B.
        master->open();
        detail->open();
    }
    QStringList shown() {
        QStringList out;
        // The range 1 to 100 is far above the few parts stored, so every detail row is listed.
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
    // Steps share state and run in order, each starting where the previous left the master. An
    // inserting master record has no work order yet, so it shows nothing, and cancel returns to
    // work order 1.
    const std::vector<Step> steps = {
        {"open", [] {}, {"A", "B"}},
        {"next", [&] { master->next(); }, {"C"}},
        {"next", [&] { master->next(); }, {}},
        {"findKey", [&] { master->findKey({1}); }, {"A", "B"}},
        {"master inserting", [&] { master->insert(); }, {}},
        {"master cancelled", [&] { master->cancel(); }, {"A", "B"}},
        {"master renumbered",
         [&] {
             // X moves from the absent work order 9 to 1, and the master's refresh is what makes
             // the detail show it.
             exec(db, "UPDATE dbo.MaintenanceWorkorderPart SET WorkOrderNo = 1 WHERE PartCode = 'X'");
             master->refresh();
         },
         {"A", "B", "X"}},
        {"master closed", [&] { master->close(); }, {}},
    };
    for (const Step& s : steps) {
        s.run();
        EXPECT_EQ(shown(), s.rows) << s.what;
        // The count must agree with the rows listed, so it cannot be left over from an earlier
        // master record.
        EXPECT_EQ(detail->recordCount(), s.rows.size()) << s.what;
    }
}

// A detail list that nothing shows is read when it is first used, for the
// master record of that moment: moves of the master send nothing for it.
// A list that a view follows (through its data source) follows the master
// at once.
TEST_P(MasterDetail, ADetailNothingShowsIsReadWhenFirstUsed) {
    int reads = 0;
    // Counts each statement naming the detail's table, so any read of the detail makes the count
    // nonzero.
    conn->statementObserver = [&](const QString& text, const QVariantList&) {
        if (text.contains(QStringLiteral("MaintenanceWorkorderPart"), Qt::CaseInsensitive))
            ++reads;
    };
    const struct {
        const char* use;
        std::function<QString()> read; // the first part code seen, or a count
    } uses[] = {
        {"field value", [&] { return detail->fieldByName("PartCode").asString(); }},
        {"eof", [&] { return QString::number(detail->eof()); }},
        {"isEmpty", [&] { return QString::number(detail->isEmpty()); }},
        {"recordCount", [&] { return QString::number(detail->recordCount()); }},
        {"rows", [&] { return shown().join(','); }},
        {"bookmark", [&] { return QString::number(detail->bookmark().isEmpty()); }},
        {"next",
         [&] {
             detail->next();
             return detail->fieldByName("PartCode").asString();
         }},
    };
    // With one part, next stays on C, and with two it reaches B. With none, every use gives empty
    // text, true eof and isEmpty, a count of 0 and an empty bookmark.
    const struct {
        int master;
        QStringList expected; // per use above
    } masters[] = {
        {2, {"C", "0", "0", "1", "C", "0", "C"}},
        {1, {"A", "0", "0", "2", "A,B", "0", "B"}},
        {3, {"", "1", "1", "0", "", "1", ""}},
    };
    for (const auto& m : masters) {
        for (size_t i = 0; i < std::size(uses); ++i) {
            SCOPED_TRACE(std::string(uses[i].use) + " on work order " + std::to_string(m.master));
            master->first();
            master->next(); // moves that read nothing for the detail
            // Reset after first and next, so the count covers only findKey and the use.
            reads = 0;
            ASSERT_TRUE(master->findKey({m.master}));
            EXPECT_EQ(reads, 0);
            EXPECT_EQ(uses[i].read(), m.expected[qsizetype(i)]);
            EXPECT_GT(reads, 0) << "read when used";
        }
    }
    // Rows stored after the move and before the first use are seen.
    master->findKey({3});
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (3, 'N')");
    EXPECT_EQ(shown(), QStringList{"N"});

    // A data source alone shows nothing; one a view follows does: read at
    // once.
    db::DataSource source(QStringLiteral("PartsSource"), detail);
    reads = 0;
    master->findKey({2});
    EXPECT_EQ(reads, 0);
    int signalled = 0;
    QObject::connect(&source, &db::DataSource::dataChanged, [&] { ++signalled; });
    // Connecting to dataChanged is what makes the source followed. From then on, a master move
    // reads and signals at once.
    reads = 0;
    master->findKey({1});
    EXPECT_GT(reads, 0);
    EXPECT_GT(signalled, 0);
    EXPECT_EQ(shown(), (QStringList{"A", "B"}));
    // The observer captures the local counter, so it is cleared before the counter goes out of
    // scope.
    conn->statementObserver = nullptr;
}

TEST_P(MasterDetail, CancelAfterARefusedKeyChangeShowsTheRowsAgain) {
    for (bool atomic : {false, true}) {
        SCOPED_TRACE(atomic ? "atomic writes" : "plain writes");
        master->setAtomicWrites(atomic);
        master->findKey({1});
        master->edit();
        // Work order 2 is already stored, so post is expected to throw. Cancel must then restore
        // 1, and the detail must show its parts again.
        master->fieldByName("WorkOrderNo").setAsInteger(2); // the number of another work order
        EXPECT_ANY_THROW(master->post());
        master->cancel();
        EXPECT_EQ(master->fieldByName("WorkOrderNo").asInteger(), 1);
        EXPECT_EQ(shown(), (QStringList{"A", "B"}));
    }
}

TEST_P(MasterDetail, NewDetailRowTakesTheMastersValue) {
    master->findKey({3});
    // append fills the link field from the master's current record, work order 3.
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
    // The hook runs inside detail->insert, and the new row is then expected to take 4 from the
    // master just posted.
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
    // Moving the master posts the changed detail row first, and the count confirms A2 reached the
    // database.
    master->next();
    EXPECT_EQ(detail->state(), DataSetState::Browse);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE PartCode = 'A2'"), 1);

    detail->edit(); // unchanged: cancelled
    // prior returns to work order 1, where A2 now stands in place of A.
    master->prior();
    EXPECT_EQ(detail->state(), DataSetState::Browse);
    EXPECT_EQ(shown(), (QStringList{"A2", "B"}));

    int scrolls = 0;
    // The hook is set after the earlier moves, so only the next move counts, giving exactly one
    // scroll.
    detail->afterScroll = [&](db::DataSet&) { ++scrolls; };
    master->next();
    EXPECT_EQ(scrolls, 1) << "the detail scrolls when its master moves";
}

KELMORA_INSTANTIATE_ENGINES(MasterDetail);

} // namespace
} // namespace kelmora::test
