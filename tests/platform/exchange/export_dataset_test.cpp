#include "platform/exchange/writer.h"
#include "tests/platform/db/dataset_fixture.h"
#include "tests/platform/exchange/export_readers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kelmora::test {
namespace {

using db::FieldType;

// Stored lists exported block by block: every record once, in the list's
// order, without moving the list, also while another client writes.
class ExportDataSet : public DataSetTest {
protected:
    static constexpr int kRows = 1234; // more than two blocks

    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Even codes; odd ones are free for another client.
        insertRows("dbo.MaintenanceSparePart", {"PartCode", "PartName", "Price"}, kRows, [](int i) {
            return QVariantList{code(i * 2),
                                i % 7 == 0 ? QStringLiteral("Çark, \"dişli\"\nПривет")
                                           : QStringLiteral("Part %1").arg(i),
                                i * 0.25};
        });
    }

    static QString code(int i) { return QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')); }

    db::Table& parts() {
        db::Table& t = table(QStringLiteral("SparePartTable"), QStringLiteral("dbo.MaintenanceSparePart"),
                             {field("PartCode", FieldType::Text, 25), field("PartName", FieldType::Text, 100),
                              field("Price", FieldType::Currency)},
                             QStringLiteral("PartCode"));
        t.open();
        return t;
    }

    // The codes of a CSV export of the dataset (without the title row).
    QStringList exportedCodes(db::DataSet& ds, const exchange::ExportProgress& progress = {}) {
        exchange::ExportProfile profile;
        profile.format = QStringLiteral("csv");
        profile.fileName = dir.filePath(QStringLiteral("parts.csv"));
        EXPECT_EQ(exchange::exportDataSet(ds, profile, progress), exchange::ExportResult::Written);
        const Table rows = parseCsv(readText(profile.fileName));
        QStringList codes;
        for (size_t i = 1; i < rows.size(); ++i)
            codes << rows[i].value(0);
        if (!rows.empty() && rows.size() > 8) {
            EXPECT_EQ(rows[1].value(1), QStringLiteral("Çark, \"dişli\"\nПривет"));
            EXPECT_EQ(rows[8].value(1), QStringLiteral("Çark, \"dişli\"\nПривет"));
            // An amount of a table's currency field; a query's column reads as a number.
            EXPECT_TRUE(
                rows[2].value(2) == QStringLiteral("$0.25") ||
                (ds.def().kind == db::DatasetKind::Query && rows[2].value(2) == QStringLiteral("0.25")))
                << rows[2].value(2).toStdString();
        }
        return codes;
    }

    QTemporaryDir dir;
};

TEST_P(ExportDataSet, StoredTableIsWrittenWholeInOrderWithoutMoving) {
    db::Table& t = parts();
    ASSERT_TRUE(t.findKey({code(600)}));
    QStringList want;
    for (int i = 0; i < kRows; ++i)
        want << code(i * 2);
    EXPECT_EQ(exportedCodes(t), want);
    EXPECT_EQ(t[QStringLiteral("PartCode")].asString(), code(600)) << "the export does not move the list";
}

TEST_P(ExportDataSet, RowsAnotherClientChangesDuringTheExportAreNeitherRepeatedNorLost) {
    db::Table& t = parts();
    bool changed = false;
    const QStringList codes = exportedCodes(t, [&](qint64 written, qint64) {
        if (written > 0 && !changed) {
            // After the first block: a row before the position and one after it
            // are inserted, and one row not read yet is deleted.
            exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode) VALUES (?)", {code(1)});
            exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode) VALUES (?)", {code(2001)});
            exec(db, "DELETE FROM dbo.MaintenanceSparePart WHERE PartCode = ?", {code(2000)});
            changed = true;
        }
        return true;
    });
    ASSERT_TRUE(changed);
    QStringList sorted = codes;
    sorted.sort();
    EXPECT_EQ(codes, sorted) << "in the list's order";
    QStringList unique = codes;
    EXPECT_EQ(unique.removeDuplicates(), 0);
    EXPECT_FALSE(codes.contains(code(1))) << "read before it was inserted";
    EXPECT_TRUE(codes.contains(code(2001))) << "inserted ahead of the export";
    EXPECT_FALSE(codes.contains(code(2000))) << "deleted before it was read";
    EXPECT_EQ(codes.size(), kRows); // one more, one fewer
}

TEST_P(ExportDataSet, LongQueryResultIsWalkedInItsWindow) {
    db::DatasetDef d;
    d.name = QStringLiteral("PartQuery");
    d.kind = db::DatasetKind::Query;
    auto q = std::make_unique<db::Query>(d, conn.get());
    q->setWindowSize(100);
    q->setSql(
        QStringLiteral("SELECT PartCode, PartName, Price FROM dbo.MaintenanceSparePart ORDER BY PartCode"));
    q->open();
    const int executions = q->executions();
    int mostHeld = 0;
    std::vector<std::pair<qint64, qint64>> told; // written, total
    const QStringList codes = exportedCodes(*q, [&](qint64 written, qint64 total) {
        mostHeld = std::max(mostHeld, q->rowsHeld());
        told.emplace_back(written, total);
        return true;
    });
    ASSERT_EQ(codes.size(), kRows);
    EXPECT_EQ(codes.front(), code(0));
    EXPECT_EQ(codes.back(), code((kRows - 1) * 2));
    EXPECT_LE(mostHeld, 1000) << "the walk holds a window, not the result";
    // Not counted first: the total is told once the walk has reached the end.
    EXPECT_EQ(q->executions(), executions) << "the statement was run again (or counted) for the export";
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front(), std::make_pair(qint64(0), qint64(-1)));
    EXPECT_EQ(told[1].second, -1) << "unknown after the first block";
    EXPECT_EQ(told.back(), std::make_pair(qint64(kRows), qint64(kRows)));
    sets[d.name] = std::move(q);
}

KELMORA_INSTANTIATE_ENGINES(ExportDataSet);

} // namespace
} // namespace kelmora::test
