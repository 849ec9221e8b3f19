// A grid model over a table of a million rows: open it, show the first
// screen, scroll to the end and show the last screen, then make the last
// record current, against the engine's command-line client reading the
// same rows. Also the rows the model read and the peak memory, which must
// stay near that of a program that never read the whole table.
//
// The table dbo.DatasetBench (prepareBigTable, shared with bench_dataset)
// is made when the database lacks it; KELMORA_BENCH_DATASET_ROWS sets its size (1,000,000).

#include "bench/harness/bench_harness.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/widgets/dataset_grid.h"

#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const int kScreenRows = 40;

// What a view asks for one screen: every cell's text.
void showScreen(const ui::DataSetModel& model, int firstRow) {
    for (int r = firstRow; r < firstRow + kScreenRows && r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
    }
}

// The grid's columns over the big table.
void showTable(ui::DataSetModel& model, db::DataSource& source) {
    model.setDataSource(&source);
    model.setColumns({{QStringLiteral("ItemNo"), QStringLiteral("No")},
                      {QStringLiteral("Title"), QStringLiteral("Title")},
                      {QStringLiteral("Amount"), QStringLiteral("Amount")}});
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv,
        QStringLiteral("Grid model on a big table: open, first screen, scroll to the end; peak memory."),
        [](const BenchConfig& config) {
            const int rows = bigTableRows(config);
            const db::DatasetDef def = prepareBigTable(config, rows);
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();

            const QStringList statements = {
                QStringLiteral("SELECT COUNT(*) FROM %1").arg(kBigTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo LIMIT 64")
                    .arg(kBigTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo LIMIT 64 OFFSET %2")
                    .arg(kBigTable)
                    .arg(rows - 64),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo DESC LIMIT 50")
                    .arg(kBigTable),
            };
            ClientRun client(config, statements);
            const qint64 rssBefore = peakRssKb();
            qint64 read = 0;
            const Comparison opened = compareMs(
                config,
                [&] {
                    db::Table t(def, &connection);
                    db::DataSource source(QStringLiteral("BenchDS"), &t);
                    ui::DataSetModel model;
                    showTable(model, source);
                    t.open();
                    if (model.rowCount() != rows)
                        throw std::runtime_error("row count is wrong");
                    showScreen(model, 0);
                    showScreen(model, rows - kScreenRows); // the scroll bar dragged to the end
                    if (model.data(model.index(rows - 1, 0)).toInt() != rows)
                        throw std::runtime_error("last row is wrong");
                    t.last(); // the current row follows
                    if (model.currentRow() != rows - 1)
                        throw std::runtime_error("current row did not follow");
                    read = model.rowsRead();
                    t.close();
                },
                client);
            const qint64 rssAfter = peakRssKb();

            report(config, QStringLiteral("grid: open+first screen+scroll to end+last"), opened.program,
                   opened.reference);
            report(config, QStringLiteral("grid: rows read by the model per run"), double(read), double(rows),
                   "rows");
            report(config, QStringLiteral("grid: peak memory"), double(rssAfter), double(rssBefore), "kB");

            // Each figure below beside the client running the statements
            // of one run of the program, recorded in a run of its own after
            // a first one (a post's first run finds rows read already that
            // later runs read again).
            db::Table t(def, &connection);
            db::DataSource source(QStringLiteral("BenchDS"), &t);
            ui::DataSetModel model;
            showTable(model, source);
            t.open();
            const int middle = rows / 2;
            if (!t.findKey({middle}))
                throw std::runtime_error("FindKey found nothing");
            showScreen(model, model.currentRow());
            // `per` steps to a run: the figures are per step.
            const auto compareWithClient = [&](const QString& name, const std::function<void()>& run,
                                               int per = 1) {
                run();
                const QStringList sent = recordStatements(config, connection, run);
                ClientRun runClient(config, sent);
                const Comparison c = compareMs(config, run, runClient);
                report(config, name, c.program / per,
                       isMeasured(c.reference) ? c.reference / per : c.reference);
                return sent;
            };

            // Paging down from the middle: each block is read after the one
            // before it by key, however far from the first row.
            int base = model.currentRow() + kScreenRows;
            const QStringList paged =
                compareWithClient(QStringLiteral("grid: five blocks outside the window (row 500,000)"), [&] {
                    for (int page = 0; page < 5; ++page, base += 64)
                        showScreen(model, base);
                });
            if (paged.join(QLatin1Char(' ')).contains(QStringLiteral("OFFSET")))
                throw std::runtime_error("paging read by position");

            // A post in the middle of the table and the screen shown again.
            // A run posts two titles in turn and ends where it began, so that
            // the client, repeating a run's statements, finds the row as each
            // of its updates expects and writes it every time.
            const auto post = [&](const QString& title) {
                t.edit();
                t[QStringLiteral("Title")].setAsString(title);
                t.post();
                showScreen(model, std::max(0, model.currentRow() - kScreenRows / 2));
            };
            compareWithClient(
                QStringLiteral("grid: post + screen shown again"),
                [&] {
                    post(QStringLiteral("Edited B"));
                    post(QStringLiteral("Edited A"));
                },
                2);
            if (model.rowCount() != rows)
                throw std::runtime_error("row count changed");

            // The current record's number after going last.
            compareWithClient(QStringLiteral("dataset: open + last + RecNo"), [&] {
                db::Table fresh(def, &connection);
                fresh.open();
                fresh.last();
                if (fresh.recNo() != rows)
                    throw std::runtime_error("RecNo after Last is wrong");
            });
        });
}
