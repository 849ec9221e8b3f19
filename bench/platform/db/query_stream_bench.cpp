// A query over a million rows walked to its end through the dataset layer
// (open, then next() to the end), against the engine's command-line client
// running the same statement. Also the peak memory of both: a walked query
// holds one window of rows, whatever the size of its result.
//
// The table dbo.DatasetBench (prepareBigTable, shared with bench_dataset)
// is made when the database lacks it; KELMORA_BENCH_DATASET_ROWS sets its
// size (1,000,000).

#include "bench/harness/bench_harness.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

int main(int argc, char** argv) {
    return benchMain(
        argc, argv, QStringLiteral("A query over a big table walked to its end; peak memory."),
        [](const BenchConfig& config) {
            const int rows = bigTableRows(config);
            prepareBigTable(config, rows);
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();
            const QString statement =
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo >= ? ORDER BY ItemNo")
                    .arg(kBigTable);

            db::DatasetDef def;
            def.name = QStringLiteral("BenchQuery");
            def.kind = db::DatasetKind::Query;
            // The client runs the same statement and prints every row.
            ClientRun client(config, {literalStatement(config, statement, {1})});
            const qint64 rssBefore = peakRssKb();
            int held = 0;
            const Comparison c = compareMs(
                config,
                [&] {
                    db::Query q(def, &connection);
                    q.setSql(statement);
                    q.addBindValue(1);
                    q.open();
                    // Fields found once, as a report or an export does.
                    const db::Field& amount = q[QStringLiteral("Amount")];
                    const db::Field& title = q[QStringLiteral("Title")];
                    qint64 n = 0;
                    double sum = 0;
                    for (; !q.eof(); q.next()) {
                        sum += amount.asFloat();
                        (void)title.asString();
                        ++n;
                        held = std::max(held, q.rowsHeld());
                    }
                    if (n != rows || sum <= 0)
                        throw std::runtime_error("the walk did not read every row");
                    q.close();
                },
                client);
            const qint64 rssAfter = peakRssKb();
            report(config, QStringLiteral("query: streamed walk"), c.program, c.reference);
            report(config, QStringLiteral("query: rows held at most"), double(held), double(rows), "rows");
            report(config, QStringLiteral("query: peak memory"), double(rssAfter),
                   double(childrenPeakRssKb()), "kB");
            std::fprintf(stderr, "  peak memory grew by %lld kB during the walks\n",
                         static_cast<long long>(rssAfter - rssBefore));
        });
}
