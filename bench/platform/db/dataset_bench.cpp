// A table of a million rows through the dataset layer: open, go to the
// last row, find a key in the middle and move a few rows, against the
// engine's command-line client running the statements that read the
// same rows. Also the peak memory of both, which for the dataset layer
// must stay near that of a program that never read the whole table.
//
// The table dbo.DatasetBench is made (bound inserts, batched transactions)
// when the database lacks it; --rows N sets its size (1,000,000).

#include "bench/harness/bench_harness.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>
#include <sys/resource.h>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const QString kTable = QStringLiteral("dbo.DatasetBench");

int rowsWanted() {
    const int n = qEnvironmentVariableIntValue("KELMORA_BENCH_DATASET_ROWS");
    return n > 0 ? n : 1000000;
}

void check(QSqlQuery& q, bool ok) {
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Makes the table with `rows` rows unless it is there already.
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

qint64 childrenPeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv, QStringLiteral("Dataset layer on a big table: open, last, FindKey, moves; peak memory."),
        [](const BenchConfig& config) {
            const int rows = config.quick ? 20000 : rowsWanted();
            if (config.engine == db::Engine::SQLite && !QFile::exists(config.database)) {
                QFile f(config.database);
                if (!f.open(QIODevice::WriteOnly))
                    throw std::runtime_error("cannot create the database file");
            }
            {
                QSqlDatabase sql = openDatabase(config, QStringLiteral("bench-dataset-setup"));
                ensureTable(sql, db::Dialect(config.engine), rows);
                sql.close();
            }
            closeDatabase(QStringLiteral("bench-dataset-setup"));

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
            const int middle = rows / 2;

            const qint64 rssBefore = peakRssKb();
            qint64 fetched = 0;
            const double program = medianMs(config, [&] {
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
            });
            const qint64 rssAfter = peakRssKb();

            // The client reads the same rows: first and last page, the
            // window around the key.
            const QStringList statements = {
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo LIMIT 50").arg(kTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 ORDER BY ItemNo DESC LIMIT 50")
                    .arg(kTable),
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo = %2")
                    .arg(kTable)
                    .arg(middle),
                QStringLiteral(
                    "SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo < %2 ORDER BY ItemNo DESC LIMIT 25")
                    .arg(kTable)
                    .arg(middle),
                QStringLiteral(
                    "SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo >= %2 ORDER BY ItemNo LIMIT 25")
                    .arg(kTable)
                    .arg(middle),
            };
            const double client = clientMedianMs(config, statements);
            report(config, QStringLiteral("dataset: open+last+FindKey+moves"), program, client);
            report(config, QStringLiteral("dataset: rows read per run"), double(fetched), double(rows),
                   "rows");
            report(config, QStringLiteral("dataset: peak memory"), double(rssAfter),
                   double(childrenPeakRssKb()), "kB");
            std::fprintf(stderr, "  peak memory grew by %lld kB during the dataset runs\n",
                         static_cast<long long>(rssAfter - rssBefore));
        });
}
