/*
 * Checks that a table indexed on a nullable group column and read in small pages walks, jumps,
 * searches and edits in the same order as a sorted copy of the inserted rows. SetUp writes 45
 * spare parts and keeps them in expected, sorted the way the index orders them. Each test builds
 * the table through groupedParts and compares codes and positions against that list. recNo counts
 * from 1, so expected[n] is the row at recNo n + 1.
 */
#include "tests/platform/db/dataset_fixture.h"

#include <algorithm>

namespace kelmora::test {
namespace {

using db::DataSetState;
using db::FieldType;

// Spare parts ordered by a nullable group (NULLs first), then the key,
// read through small windows so that every move crosses page borders.
class Navigation : public DataSetTest {
protected:
    struct Row {
        QString group; // empty: NULL
        QString code;
    };
    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Seven slots repeat over 45 rows. Since 45 = 6*7 + 3, slots 0 to 2 occur seven times and
        // the rest six times. That gives 13 NULL, 13 G1, 13 G2 and 6 G3 rows, so expected holds
        // NULLs at 0-12, G1 at 13-25, G2 at 26-38 and G3 at 39-44.
        const char* groups[] = {"G2", "", "G1", "G1", "G3", "", "G2"};
        for (int i = 0; i < 45; ++i) {
            Row r{QString::fromLatin1(groups[i % 7]), QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))};
            exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, GroupCode) VALUES (?, ?)",
                 {r.code, r.group.isEmpty() ? QVariant() : QVariant(r.group)});
            expected.push_back(r);
        }
        std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
            // An empty group sorts before any text, where the index puts NULL. The zero-padded
            // codes make text order equal number order.
            return std::tie(a.group, a.code) < std::tie(b.group, b.code); // "" first, as NULLs
        });
    }
    db::Table& groupedParts(int pageSize) {
        db::Table& t = table(
            "SparePartTable", "dbo.MaintenanceSparePart",
            {field("PartCode", FieldType::Text, 25), field("GroupCode", FieldType::Text, 15)}, "GroupCode");
        t.setPageSize(pageSize);
        return t;
    }
    std::vector<Row> expected;
};

TEST_P(Navigation, ForwardAndBackwardFollowTheIndexOrder) {
    for (int pageSize : {2, 5, 100}) {
        sets.clear();
        db::Table& t = groupedParts(pageSize);
        t.open();
        std::vector<QString> forward;
        std::vector<int> positions;
        for (; !t.eof(); t.next()) {
            forward.push_back(t["PartCode"].asString());
            positions.push_back(t.recNo());
        }
        std::vector<QString> backward;
        for (t.last(); !t.bof(); t.prior())
            backward.push_back(t["PartCode"].asString());
        std::reverse(backward.begin(), backward.end());

        std::vector<QString> want;
        std::vector<int> wantPositions;
        for (const Row& r : expected) {
            want.push_back(r.code);
            wantPositions.push_back(int(want.size()));
        }
        EXPECT_EQ(forward, want) << "page size " << pageSize;
        EXPECT_EQ(backward, want) << "page size " << pageSize;
        EXPECT_EQ(positions, wantPositions) << "page size " << pageSize;
        EXPECT_EQ(t.recordCount(), 45);
    }
}

TEST_P(Navigation, JumpsReadOnlyTheRowsAroundTheTarget) {
    db::Table& t = groupedParts(6);
    t.open();
    t.last();
    EXPECT_EQ(t["PartCode"].asString(), expected.back().code);
    EXPECT_EQ(t.recNo(), 45);
    // After last() the current row is the 45th and eof() already reports true.
    EXPECT_TRUE(t.eof());

    const Row& middle = expected[20];
    ASSERT_TRUE(t.locate("PartCode", {middle.code}));
    EXPECT_EQ(t.recNo(), 21);
    EXPECT_EQ(t.moveBy(-4), -4);
    EXPECT_EQ(t["PartCode"].asString(), expected[16].code);
    // From row 17, 100 steps stop at row 45, so moveBy returns the 28 steps actually taken.
    EXPECT_EQ(t.moveBy(100), 28);
    EXPECT_TRUE(t.eof());

    struct Jump {
        int recNo;
        bool ok;
    };
    for (const Jump& j : std::vector<Jump>{{1, true}, {30, true}, {45, true}, {46, false}, {0, false}}) {
        EXPECT_EQ(t.moveTo(j.recNo), j.ok) << j.recNo;
        if (j.ok) {
            EXPECT_EQ(t["PartCode"].asString(), expected[size_t(j.recNo - 1)].code) << j.recNo;
            EXPECT_EQ(t.recNo(), j.recNo);
        }
    }
    // From recNo 40 only rows 40 to 45 exist, the six G3 rows, so asking for ten yields six.
    const auto rows = t.rows(40, 10, {"PartCode"});
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.front().front().toString(), expected[39].code);
    EXPECT_LE(t.rowsHeld(), 6) << "memory follows the window, not the table";

    // FindKey on the index field (NULL included) finds the first row of
    // the group.
    ASSERT_TRUE(t.findKey({QVariant()}));
    EXPECT_EQ(t["PartCode"].asString(), expected.front().code);
    ASSERT_TRUE(t.findKey({"G2"}));
    const auto g2 =
        std::find_if(expected.begin(), expected.end(), [](const Row& r) { return r.group == "G2"; });
    EXPECT_EQ(t["PartCode"].asString(), g2->code);
    // The first G2 row is expected[26], which is recNo 27.
    EXPECT_EQ(t.recNo(), int(g2 - expected.begin()) + 1);
    EXPECT_FALSE(t.findKey({"G9"}));
}

TEST_P(Navigation, NewAndDeletedRowsTakeTheirPlace) {
    db::Table& t = groupedParts(4);
    t.open();
    t.insert();
    t["PartCode"].setAsString("P500");
    t["GroupCode"].setAsString("G1");
    t.post();
    EXPECT_EQ(t["PartCode"].asString(), "P500");
    const int at = t.recNo();
    // P500 sorts after every other G1 code, so next() lands on the first G2 row.
    t.next();
    const QString after = t["PartCode"].asString();
    t.prior();
    t.deleteRecord();
    EXPECT_EQ(t["PartCode"].asString(), after) << "the next row becomes current";
    EXPECT_EQ(t.recNo(), at);
    t.last();
    t.deleteRecord();
    // The deleted last row is expected[44], so expected[43] becomes current. The count is 45 rows
    // plus P500 minus two deletions, which is 44.
    EXPECT_EQ(t["PartCode"].asString(), expected[43].code) << "after the last row the prior one";
    EXPECT_EQ(t.recordCount(), 44);
}

KELMORA_INSTANTIATE_ENGINES(Navigation);

} // namespace
} // namespace kelmora::test
