// A table of a million rows through the dataset layer: open, go to the
// last row, find a key in the middle and move a few rows, against the
// engine's command-line client running the statements that read the
// same rows. Also the peak memory of both, which for the dataset layer
// must stay near that of a program that never read the whole table.
//
// The table dbo.DatasetBench (prepareBigTable, shared with bench_grid) is
// made when the database lacks it; KELMORA_BENCH_DATASET_ROWS sets its
// size (1,000,000).

#include "bench/harness/bench_harness.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"

#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

int main(int argc, char** argv) {
    return benchMain(
        argc, argv, QStringLiteral("Dataset layer on a big table: open, last, FindKey, moves; peak memory."),
        [](const BenchConfig& config) {
            const int rows = bigTableRows(config);
            const db::DatasetDef def = prepareBigTable(config, rows);
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();
            const int middle = rows / 2;

            // The client reads the same rows: first and last page, the
            // window around the key.
            const QStringList statements = {
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo LIMIT 50")
                    .arg(kBigTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo DESC LIMIT 50")
                    .arg(kBigTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo = %2")
                    .arg(kBigTable)
                    .arg(middle),
                QStringLiteral(
                    "SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo < %2 ORDER BY ItemNo DESC LIMIT 25")
                    .arg(kBigTable)
                    .arg(middle),
                QStringLiteral(
                    "SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo >= %2 ORDER BY ItemNo LIMIT 25")
                    .arg(kBigTable)
                    .arg(middle),
            };
            ClientRun client(config, statements);
            const qint64 rssBefore = peakRssKb();
            qint64 fetched = 0;
            const Comparison c = compareMs(
                config,
                [&] {
                    db::Table t(def, &connection);
                    t.open();
                    t.last();
                    if (t[QStringLiteral("ItemNo")].asInteger() != rows)
                        throw std::runtime_error("last row is wrong");
                    if (!t.findKey({middle}))
                        throw std::runtime_error("FindKey found nothing");
                    t.moveBy(10);
                    t.moveBy(-20);
                    if (t[QStringLiteral("ItemNo")].asInteger() != middle - 10)
                        throw std::runtime_error("moves went wrong");
                    fetched = t.rowsFetched();
                    t.close();
                },
                client);
            const qint64 rssAfter = peakRssKb();

            report(config, QStringLiteral("dataset: open+last+FindKey+moves"), c.program, c.reference);
            report(config, QStringLiteral("dataset: rows read per run"), double(fetched), double(rows),
                   "rows");
            report(config, QStringLiteral("dataset: peak memory"), double(rssAfter),
                   double(childrenPeakRssKb()), "kB");
            std::fprintf(stderr, "  peak memory grew by %lld kB during the dataset runs\n",
                         static_cast<long long>(rssAfter - rssBefore));
        });
}
