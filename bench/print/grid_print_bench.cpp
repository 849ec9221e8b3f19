// The print preview of a 100,000-row list, as a query page's Print button
// shows it: the list's query opened as the pages run it (read on its own
// reading connection from the first row), its rows laid out, the preview
// made and its first page painted. Beside it the engine's command-line
// client reading the same 100,000 rows. Also the rows read for the first
// page, and the time to lay out every page in the background.
//
// The table dbo.DatasetBench (prepareBigTable, shared with bench_dataset)
// is made when the database lacks it.

#include "bench/harness/bench_harness.h"
#include "main/print_links.h"
#include "platform/core/time_zone.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/component_printer.h"
#include "platform/report/grid_print.h"
#include "platform/report/grid_print_preview.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const int kListRows = 100000;

// The first page painted as the preview's page view paints it.
void paintFirstPage(report::GridPages& pages) {
    const QSizeF size = pages.format().pageSize();
    QImage image(QSize(int(size.width()), int(size.height())), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    pages.paintPage(0, painter, 1.0);
}

} // namespace

int main(int argc, char** argv) {
    kelmora::pinLocalTimeZone(); // before any thread, as benchMain does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // fonts and the preview's widgets
    return benchMain(
        argc, argv, QStringLiteral("Print preview of a 100,000-row list: time to the first page."),
        [](const BenchConfig& config) {
            const int tableRows = bigTableRows(config);
            prepareBigTable(config, tableRows);
            const int rows = std::min(kListRows, tableRows);
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();
            const QString statement =
                QStringLiteral("SELECT ItemNo, Title, Amount FROM %1 WHERE ItemNo <= ? ORDER BY ItemNo")
                    .arg(kBigTable);
            db::DatasetDef def;
            def.name = QStringLiteral("BenchList");
            def.kind = db::DatasetKind::Query;
            const QList<ui::GridColumn> columns = {
                {"ItemNo", "Item", 80}, {"Title", "Title", 300}, {"Amount", "Amount", 100}};
            const report::GridPrintLink& link =
                *mainwin::findPrintLink(QStringLiteral("dxComponentPrinter1Link2"));

            // The list as a query page opens it.
            auto openList = [&](db::Query& list) {
                list.setSql(statement);
                list.addBindValue(rows);
                list.setLongResultExpected(true);
                list.open();
            };

            qint64 firstPageRows = 0;
            ClientRun client(config, {literalStatement(config, statement, {rows})});
            const Comparison first = compareMs(
                config,
                [&] {
                    db::Query list(def, &connection);
                    openList(list);
                    report::GridPages pages(&list, columns, QStringLiteral("List"), link.format());
                    report::GridPrintPreview preview(pages);
                    paintFirstPage(pages);
                    firstPageRows = pages.rowsRead();
                    if (pages.complete() || pages.pageTexts(0).isEmpty())
                        throw std::runtime_error("the first page was not laid out alone");
                },
                client);
            const double firstPage = first.program;

            int pageCount = 0;
            const double allPages = medianMs(config, [&] {
                db::Query list(def, &connection);
                openList(list);
                report::GridPages pages(&list, columns, QStringLiteral("List"), link.format());
                report::GridPrintPreview preview(pages);
                while (preview.layingOut())
                    QApplication::processEvents();
                pageCount = pages.knownPages();
                if (pages.pageTexts(pageCount - 1).isEmpty())
                    throw std::runtime_error("the last page is empty");
            });

            // The client reading every row, measured in turns with the first page.
            const double clientMs = first.reference;
            bench::report(config, QStringLiteral("print: first page of a 100,000-row list"), firstPage,
                          clientMs);
            bench::report(config, QStringLiteral("print: rows read for the first page"),
                          double(firstPageRows), double(rows), "rows");
            bench::report(config, QStringLiteral("print: every page laid out on the event loop"), allPages,
                          clientMs);
            std::fprintf(stderr, "  %d pages\n", pageCount);
        });
}
