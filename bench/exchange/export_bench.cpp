// Exporting the work-order list: every work order of the generated
// database (1,000,000 at scale 1) walked through a query and written as CSV
// and as XLSX by the export, against the engine's command-line client
// writing the same statement's result as CSV (sqlite3 -csv, psql --csv).
//
// Figures: wall time of each export beside the client, and the program's
// peak memory (which must stay flat: the list is read block by block)
// beside the client's.

#include "bench/harness/bench_harness.h"
#include "platform/db/alias.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/exchange/writer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const char* kStatement = "SELECT WorkOrderNo, WorkOrderTitle, Automatic, EquipmentCode, Status, TotalCost, "
                         "ServiceDate, Instructions FROM dbo.MaintenanceWorkorder ORDER BY WorkOrderNo";

db::DatasetDef workOrderList() {
    const auto field = [](const char* name, db::FieldType type, int size = 0) {
        db::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.size = size;
        return f;
    };
    db::DatasetDef def;
    def.name = QStringLiteral("WOQuery");
    def.kind = db::DatasetKind::Query;
    def.fields = {
        field("WorkOrderNo", db::FieldType::Integer),  field("WorkOrderTitle", db::FieldType::Text, 150),
        field("Automatic", db::FieldType::Boolean),    field("EquipmentCode", db::FieldType::Text, 15),
        field("Status", db::FieldType::Text, 20),      field("TotalCost", db::FieldType::Currency),
        field("ServiceDate", db::FieldType::DateTime), field("Instructions", db::FieldType::Memo)};
    return def;
}

// The client writing the result as CSV to a file; wall time in ms.
double clientCsvMs(const BenchConfig& config, const QString& file) {
    QProcess p;
    p.setStandardOutputFile(file);
    QStringList args;
    QString program;
    if (config.engine == db::Engine::SQLite) {
        program = QStringLiteral("sqlite3");
        args << QStringLiteral("-csv") << QStringLiteral("-header") << QStringLiteral("-cmd")
             << QStringLiteral("ATTACH DATABASE '%1' AS dbo").arg(config.database)
             << QStringLiteral(":memory:") << QString::fromLatin1(kStatement);
    } else {
        program = QStringLiteral("psql");
        args << QStringLiteral("-X") << QStringLiteral("--csv") << QStringLiteral("-h") << config.host
             << QStringLiteral("-p") << QString::number(config.port) << QStringLiteral("-d")
             << config.database << QStringLiteral("-c") << QString::fromLatin1(kStatement);
        if (!config.user.isEmpty())
            args << QStringLiteral("-U") << config.user;
    }
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error(("the client failed: " + p.readAllStandardError()).toStdString());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv, QStringLiteral("The work-order list exported as CSV and XLSX; peak memory."),
        [](const BenchConfig& config) {
            db::setAliasOverride(QStringLiteral("BenchAlias"), config.alias());
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();
            QTemporaryDir dir;
            qint64 rows = 0;
            const auto exportAs = [&](const QString& format) {
                db::Query q(workOrderList(), &connection);
                q.setSql(QString::fromLatin1(kStatement));
                q.open();
                exchange::ExportProfile profile;
                profile.format = format;
                profile.fileName = dir.filePath(QStringLiteral("workorders.") + format);
                qint64 written = 0;
                QElapsedTimer lap;
                lap.start();
                exchange::exportDataSet(q, profile, [&](qint64 n, qint64) {
                    if (qEnvironmentVariableIsSet("KELMORA_BENCH_LAPS") && n % 100000 == 0)
                        std::fprintf(stderr, "  %lld rows %lld ms\n", static_cast<long long>(n),
                                     static_cast<long long>(lap.restart()));
                    written = n;
                    return true;
                });
                if (written == 0 || (rows && written != rows))
                    throw std::runtime_error("the export did not write every work order");
                rows = written;
                q.close();
            };
            // On a shared machine the load changes from minute to minute:
            // the exports and the client take turns, and the medians are
            // compared.
            const qint64 rssStart = peakRssKb();
            std::vector<double> csvRuns, xlsxRuns, clientRuns, csvCpuRuns, xlsxCpuRuns;
            // The processor time of this process (user and system), in ms.
            const auto cpuMs = [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            };
            qint64 rssCsv = 0;
            const int runs = config.quick ? 1 : config.repetitions;
            // For a profile of one export: KELMORA_BENCH_EXPORT_ONLY=csv
            // (or xlsx) runs that export alone, without the client.
            const QString only = qEnvironmentVariable("KELMORA_BENCH_EXPORT_ONLY");
            if (!only.isEmpty()) {
                for (int i = 0; i < runs; ++i) {
                    QElapsedTimer t;
                    t.start();
                    exportAs(only);
                    std::fprintf(stderr, "  %s export %.1f ms\n", qPrintable(only),
                                 double(t.nsecsElapsed()) / 1e6);
                }
                return;
            }
            for (int i = 0; i < runs + (config.quick ? 0 : 1); ++i) {
                QElapsedTimer t;
                t.start();
                double cpu = cpuMs();
                exportAs(QStringLiteral("csv"));
                const double csvMs = double(t.nsecsElapsed()) / 1e6;
                const double csvCpu = cpuMs() - cpu;
                rssCsv = std::max(rssCsv, peakRssKb());
                t.restart();
                cpu = cpuMs();
                exportAs(QStringLiteral("xlsx"));
                const double xlsxMs = double(t.nsecsElapsed()) / 1e6;
                const double xlsxCpu = cpuMs() - cpu;
                const double clientMs = clientCsvMs(config, dir.filePath(QStringLiteral("client.csv")));
                if (i == 0 && !config.quick)
                    continue; // warm-up
                csvRuns.push_back(csvMs);
                xlsxRuns.push_back(xlsxMs);
                clientRuns.push_back(clientMs);
                csvCpuRuns.push_back(csvCpu);
                xlsxCpuRuns.push_back(xlsxCpu);
            }
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const double csv = median(csvRuns), xlsx = median(xlsxRuns), clientMs = median(clientRuns);
            const qint64 rssXlsx = peakRssKb();

            report(config, QStringLiteral("export: %1 work orders as CSV").arg(rows), csv, clientMs);
            report(config, QStringLiteral("export: %1 work orders as XLSX").arg(rows), xlsx, clientMs);
            // The processor time of the two exports of the same rows: what
            // writing a workbook costs over writing text.
            report(config, QStringLiteral("export: XLSX against CSV, processor time"), median(xlsxCpuRuns),
                   median(csvCpuRuns));
            report(config, QStringLiteral("export: peak memory"), double(rssXlsx),
                   double(childrenPeakRssKb()), QStringLiteral("kB"));
            std::fprintf(
                stderr,
                "  peak memory %lld kB before, %lld kB after the CSV exports, %lld kB after XLSX; "
                "CSV file %lld bytes, client's %lld bytes\n",
                static_cast<long long>(rssStart), static_cast<long long>(rssCsv),
                static_cast<long long>(rssXlsx),
                static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("workorders.csv"))).size()),
                static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("client.csv"))).size()));
        });
}
