// A grid model over a table of a million rows: open it, show the first
// screen, scroll to the end and show the last screen, then make the last
// record current, against the engine's command-line client reading the
// same rows. Also the rows the model read and the peak memory, which must
// stay near that of a program that never read the whole table.
//
// The table dbo.DatasetBench (shared with bench_dataset) is made when the
// database lacks it; KELMORA_BENCH_DATASET_ROWS sets its size (1,000,000).

#include "bench/harness/bench_harness.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/widgets/dataset_grid.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const QString kTable = QStringLiteral("dbo.DatasetBench");
const int kScreenRows = 40;

int rowsWanted() {
    const int n = qEnvironmentVariableIntValue("KELMORA_BENCH_DATASET_ROWS");
    return n > 0 ? n : 1000000;
}

void check(QSqlQuery& q, bool ok) {
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}

void ensureTable(QSqlDatabase& sql, const db::Dialect& d, int rows) {
    QSqlQuery q(sql);
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + kTable) && q.next() && q.value(0).toInt() == rows)
        return;
    q.finish();
    q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kTable);
    check(q,
          q.exec(QStringLiteral("CREATE TABLE %1 (ItemNo INTEGER NOT NULL PRIMARY KEY, Title %2, Amount %3)")
                     .arg(kTable, d.columnType(db::FieldType::Text, 60),
                          d.columnType(db::FieldType::Float, 0))));
    const int batch = 50000;
    for (int start = 1; start <= rows; start += batch) {
        sql.transaction();
        QSqlQuery ins(sql);
        ins.prepare(QStringLiteral("INSERT INTO %1 (ItemNo, Title, Amount) VALUES (?, ?, ?)").arg(kTable));
        for (int i = start; i < start + batch && i <= rows; ++i) {
            ins.bindValue(0, i);
            ins.bindValue(1, QStringLiteral("Item number %1").arg(i));
            ins.bindValue(2, i * 0.25);
            check(ins, ins.exec());
        }
        sql.commit();
    }
    if (d.isPostgreSQL())
        q.exec(QStringLiteral("ANALYZE ") + kTable);
}

// What a view asks for one screen: every cell's text.
void showScreen(const ui::DataSetModel& model, int firstRow) {
    for (int r = firstRow; r < firstRow + kScreenRows && r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
    }
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv,
        QStringLiteral("Grid model on a big table: open, first screen, scroll to the end; peak memory."),
        [](const BenchConfig& config) {
            const int rows = config.quick ? 20000 : rowsWanted();
            if (config.engine == db::Engine::SQLite && !QFile::exists(config.database)) {
                QFile f(config.database);
                if (!f.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot create the database file");
            }
            {
                QSqlDatabase sql = openDatabase(config, QStringLiteral("bench-grid-setup"));
                ensureTable(sql, db::Dialect(config.engine), rows);
                sql.close();
            }
            closeDatabase(QStringLiteral("bench-grid-setup"));

            db::setTableInfoSource([](const QString& name) -> std::optional<db::TableInfo> {
                if (name.compare(kTable, Qt::CaseInsensitive) != 0)
                    return std::nullopt;
                db::TableInfo info;
                info.name = kTable;
                info.columns = {{QStringLiteral("ItemNo"), db::FieldType::Integer, 0, true},
                                {QStringLiteral("Title"), db::FieldType::Text, 60, false},
                                {QStringLiteral("Amount"), db::FieldType::Float, 0, false}};
                info.primaryKey = {QStringLiteral("ItemNo")};
                return info;
            });
            db::setAliasOverride(QStringLiteral("BenchAlias"), config.alias());
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();
            db::DatasetDef def;
            def.name = QStringLiteral("BenchTable");
            def.tableName = kTable;
            def.indexFieldNames = QStringLiteral("ItemNo");

            const qint64 rssBefore = peakRssKb();
            qint64 read = 0;
            const double program = medianMs(config, [&] {
                db::Table t(def, &connection);
                db::DataSource source(QStringLiteral("BenchDS"), &t);
                ui::DataSetModel model;
                model.setDataSource(&source);
                model.setColumns({{QStringLiteral("ItemNo"), QStringLiteral("No")},
                                  {QStringLiteral("Title"), QStringLiteral("Title")},
                                  {QStringLiteral("Amount"), QStringLiteral("Amount")}});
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
            });
            const qint64 rssAfter = peakRssKb();

            const QStringList statements = {
                QStringLiteral("SELECT COUNT(*) FROM %1").arg(kTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo LIMIT 64").arg(kTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo LIMIT 64 OFFSET %2")
                    .arg(kTable)
                    .arg(rows - 64),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo DESC LIMIT 50")
                    .arg(kTable),
            };
            const double client = clientMedianMs(config, statements);
            report(config, QStringLiteral("grid: open+first screen+scroll to end+last"), program, client);
            report(config, QStringLiteral("grid: rows read by the model per run"), double(read), double(rows),
                   "rows");
            report(config, QStringLiteral("grid: peak memory"), double(rssAfter), double(rssBefore), "kB");
        });
}
