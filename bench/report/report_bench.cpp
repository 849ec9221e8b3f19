// The work-order report of one work order with 500 checklist lines and 500
// part lines: its three queries opened and every page laid out, then the
// pages written as a PDF file; beside the engine's command-line client
// running the same three statements. Also the pages made and the peak
// memory.
//
// The work order is added to the database when it is not there yet
// (title "Report benchmark"). Arguments as every benchmark takes them
// (bench/harness/bench_harness.h), and --pdf FILE to keep the PDF.
//
// The report needs fonts: the harness's main for widgets runs it.

#include "bench/harness/bench_harness.h"
#include "platform/db/alias.h"
#include "platform/report/report_export.h"
#include "reports/maintenance_rep_form.h"
#include "reports/report_template_choice.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const int kLines = 500;
const QString kTitle = QStringLiteral("Report benchmark");

void run(QSqlQuery& q, const QString& text, const QVariantList& values = {}) {
    if (!q.prepare(text))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((text + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QStringList codes(QSqlDatabase& db, const QString& statement) {
    QSqlQuery q(db);
    run(q, statement);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    q.finish();
    return out;
}

// The benchmark's work order: found by its title, else added.
int benchWorkOrder(QSqlDatabase& db) {
    QSqlQuery q(db);
    run(q, QStringLiteral("SELECT WorkOrderNo FROM dbo.MaintenanceWorkorder WHERE WorkOrderTitle = ?"),
        {kTitle});
    if (q.next())
        return q.value(0).toInt();
    q.finish();
    run(q, QStringLiteral("SELECT COALESCE(MAX(WorkOrderNo), 0) + 1 FROM dbo.MaintenanceWorkorder"));
    q.next();
    const int number = q.value(0).toInt();
    q.finish();
    QStringList operations =
        codes(db, QStringLiteral(
                      "SELECT OperationCode FROM dbo.MaintenanceOperation ORDER BY OperationCode LIMIT 500"));
    QStringList parts = codes(
        db, QStringLiteral("SELECT PartCode FROM dbo.MaintenanceSparePart ORDER BY PartCode LIMIT 500"));
    if (operations.isEmpty())
        operations << QStringLiteral("OP-BENCH");
    if (parts.isEmpty())
        parts << QStringLiteral("PART-BENCH");
    db.transaction();
    run(q,
        QStringLiteral("INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, Status, Priority, "
                       "Instructions, ResultNotes) VALUES (?, ?, 'Pending', 'Normal', ?, ?)"),
        {number, kTitle, QStringLiteral("Check every line.\n").repeated(20),
         QStringLiteral("All lines done.")});
    for (int i = 1; i <= kLines; ++i) {
        run(q,
            QStringLiteral(
                "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode, "
                "Duration, Cost, Note) VALUES (?, ?, ?, ?, ?, ?)"),
            {number, i, operations[(i - 1) % operations.size()], 0.25 * (i % 8), 1.5 * (i % 11),
             QStringLiteral("note %1").arg(i)});
        // Each part line differs in its quantity: none is folded by DISTINCT.
        run(q,
            QStringLiteral("INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity, Cost) "
                           "VALUES (?, ?, ?, ?)"),
            {number, parts[(i - 1) % parts.size()], double(i), 2.0 * (i % 13)});
    }
    db.commit();
    return number;
}

void body(const BenchConfig& config, const QString& keepPdf) {
    QTemporaryDir home;
    if (!home.isValid())
        throw std::runtime_error("no temporary folder");
    // The report's connection logs in with the program folder's settings.
    useProgramFolder(home.path(), config, "Password=" + qEnvironmentVariable("PGPASSWORD").toUtf8() + "\r\n");
    // The English template as shipped (a missing one would be reported in a message box).
    QDir(home.path()).mkpath(QStringLiteral("Reports"));
    QFile english(QDir(home.path()).filePath(QStringLiteral("Reports/MaintenanceEvent.English.fr3")));
    if (!english.open(QIODevice::WriteOnly) ||
        english.write(reports::builtInTemplate(QStringLiteral("MaintenanceEvent"))) < 0)
        throw std::runtime_error("cannot write the template");
    english.close();

    int number = 0;
    {
        QSqlDatabase db = openDatabase(config, QStringLiteral("ReportBenchSeed"));
        number = benchWorkOrder(db);
        db.close();
    }
    closeDatabase(QStringLiteral("ReportBenchSeed"));

    const QString pdf = QDir(home.path()).filePath(QStringLiteral("report.pdf"));
    int pages = 0;
    double exportMs = 0;
    const qint64 rssBefore = peakRssKb();
    TMaintenanceReportForm form;
    form.ReportWorkOrderNo = number;
    form.loadTemplate();
    QStringList statements;
    for (const QStringList& lines : {reports::maintenanceEventsSql(), reports::maintenancePartsSql(),
                                     reports::maintenanceOperationSql()})
        statements << literalStatement(config, lines.join(QLatin1Char('\n')), {number});
    ClientRun client(config, statements);
    const Comparison prepare = compareMs(
        config,
        [&] {
            form.openQueries();
            const report::PreparedReport prepared = form.frxReport1.prepare();
            pages = prepared.pageCount();
            if (pages < 10)
                throw std::runtime_error("the report is too short: the lines are missing");
        },
        client);
    const double prepareMs = prepare.program;
    const report::PreparedReport prepared = form.frxReport1.prepare();
    exportMs = medianMs(config, [&] { report::exportPdf(prepared, pdf); });
    const double bothMs = medianMs(config, [&] {
        form.openQueries();
        report::exportPdf(form.frxReport1.prepare(), pdf);
    });
    const qint64 rssAfter = peakRssKb();
    if (!keepPdf.isEmpty()) {
        QFile::remove(keepPdf);
        QFile::copy(pdf, keepPdf);
    }

    // The client's time for the three statements, measured in turns with
    // the queries and layout.
    bench::report(config, QStringLiteral("report: 500+500-line work order, queries + layout"), prepareMs,
                  prepare.reference);
    bench::report(config, QStringLiteral("report: PDF of the prepared pages"), exportMs, prepare.reference);
    bench::report(config, QStringLiteral("report: queries + layout + PDF"), bothMs, prepare.reference);
    bench::report(config, QStringLiteral("report: pages"), pages, 0, QStringLiteral("pages"));
    bench::report(config, QStringLiteral("report: peak memory"), double(rssAfter), double(rssBefore),
                  QStringLiteral("kB"));
}

} // namespace

int main(int argc, char** argv) {
    return benchWidgetsMain(
        argc, argv,
        QStringLiteral("Work-order report with 500 checklist and 500 part lines: layout and PDF."),
        [](const BenchConfig& config) { body(config, config.extra.value(QStringLiteral("pdf"))); },
        {{QStringLiteral("pdf"), QStringLiteral("Keep the PDF as this file."), QStringLiteral("file")}});
}
