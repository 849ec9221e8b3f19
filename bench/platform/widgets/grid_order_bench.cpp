// The grid's sorting, grouping and footer on the generated work orders (scale
// 1: 1,000,000), as the work-order pick list shows them (a table in key
// order): the first screen after a sort by an indexed and by an unindexed
// column, the group rows by status and by equipment, the first screen of one
// expanded group, a footer sum over the whole list. Each beside the engine's
// command-line client running the statements the program sent (recorded
// while it ran), the two timed in turns. Also the memory while a sorted and
// a grouped list are scrolled to their ends, beside the memory before.

#include "bench/harness/bench_harness.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/widgets/dataset_grid.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const int kScreenRows = 40;

// What a view asks for one screen: every cell's text.
void showScreen(ui::DataSetModel& model, int firstRow) {
    for (int r = std::max(0, firstRow); r < firstRow + kScreenRows && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
}

const QList<ui::GridColumn> kColumns = {{"WorkOrderNo", "WO #"},     {"ServiceDate", "Service Date"},
                                        {"WorkOrderTitle", "Title"}, {"EquipmentCode", "Equipment Code"},
                                        {"Priority", "Priority"},    {"Status", "Status"},
                                        {"TotalCost", "Total Cost"}};

// Resident memory of this process now, in kilobytes.
qint64 residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak resident memory (VmHWM) again from the memory now.
void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        throw std::runtime_error("the peak memory cannot be reset (/proc/self/clear_refs)");
}

} // namespace

int main(int argc, char** argv) {
    return benchWidgetsMain(
        argc, argv,
        QStringLiteral(
            "The grid's sort, groups and footer on the work orders against the client; peak memory."),
        [](const BenchConfig& config) {
            data::installSchemaTableInfo();
            db::setAliasOverride(QStringLiteral("BenchAlias"), config.alias());
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();

            db::DatasetDef def;
            def.name = QStringLiteral("ListTable");
            def.tableName = QStringLiteral("dbo.MaintenanceWorkorder");
            def.readOnly = true;
            db::Table table(def, &connection);
            db::DataSource source(QStringLiteral("ListDS"), &table);
            ui::DataSetModel model;
            model.setDataSource(&source);
            model.setColumns(kColumns);

            // Runs `step` once with its statements recorded, then times it in
            // turns with the client running the recorded statements (program,
            // client, program, client, ...; median of each side), so that a
            // change of the machine's load falls on both alike. The set-up runs
            // before each of the program's turns and is not timed.
            auto measure = [&](const QString& name, const std::function<void()>& setUp,
                               const std::function<void()>& step) {
                setUp();
                ClientRun client(config, recordStatements(config, connection, step));
                const Comparison c = compareMs(config, setUp, step, client);
                report(config, name, c.program, c.reference);
            };
            // The list open again, ungrouped, in `order` (none: its own, as
            // the dialog shows it first).
            auto reopen = [&](const db::SortOrder& order) {
                model.setGrouping({});
                table.close();
                table.setSortOrder(order);
                table.open();
            };
            auto unsorted = [&] { reopen({}); };
            for (const auto& [what, field] :
                 {std::pair{QStringLiteral("indexed (Status)"), QStringLiteral("Status")},
                  std::pair{QStringLiteral("unindexed (TotalCost)"), QStringLiteral("TotalCost")}}) {
                const db::SortOrder order{{field, true}};
                measure(QStringLiteral("grid: first screen sorted by %1").arg(what), unsorted, [&] {
                    table.setSortOrder(order);
                    showScreen(model, 0);
                });
            }

            for (const auto& [what, field] :
                 {std::pair{QStringLiteral("status"), QStringLiteral("Status")},
                  std::pair{QStringLiteral("equipment"), QStringLiteral("EquipmentCode")}}) {
                auto setUp = [&, field = field] { reopen({{field, false}}); };
                measure(QStringLiteral("grid: group rows by %1").arg(what), setUp, [&, field = field] {
                    model.setGrouping({field});
                    showScreen(model, 0);
                });
                const int groups = model.rowCount();
                const int middle = groups / 2;
                measure(
                    QStringLiteral("grid: first screen of an expanded group (by %1)").arg(what),
                    [&, field = field] {
                        setUp();
                        model.setGrouping({field});
                    },
                    [&] {
                        model.setExpanded(middle, true);
                        showScreen(model, middle);
                    });
                if (model.rowKind(middle + 1) != ui::DataSetModel::RowKind::Record)
                    throw std::runtime_error("the expanded group shows no rows");
            }

            unsorted();
            model.setSummaries({{"TotalCost", db::SummaryKind::Sum}});
            measure(
                QStringLiteral("grid: footer sum of the whole list"), [&] { model.setTotalsWanted(false); },
                [&] {
                    model.setTotalsWanted(true);
                    if (model.totalText(6).isEmpty())
                        throw std::runtime_error("no sum");
                });
            model.setSummaries({});
            model.setTotalsWanted(false);

            // Memory: a sorted list and a grouped one scrolled to their ends
            // in jumps, as a drag of the scroll bar reads them. The highest
            // resident memory while scrolling beside the memory before it:
            // a ratio of 1 is a flat line.
            auto scrollToEnd = [&] {
                const int step = std::max(kScreenRows, model.rowCount() / 8);
                for (int r = 0; r < model.rowCount(); r += step)
                    showScreen(model, r);
                showScreen(model, model.rowCount() - kScreenRows);
            };
            qint64 runPeak = 0; // the peak of the run before each reset
            auto memoryWhile = [&](const QString& name, const std::function<void()>& scroll) {
                const qint64 before = residentKb();
                runPeak = std::max(runPeak, peakRssKb());
                resetPeakRss();
                scroll();
                report(config, name, double(peakRssKb()), double(before), "kB");
            };
            unsorted();
            for (const auto& [what, field] :
                 {std::pair{QStringLiteral("indexed (Status)"), QStringLiteral("Status")},
                  std::pair{QStringLiteral("unindexed (TotalCost)"), QStringLiteral("TotalCost")}}) {
                table.setSortOrder({{field, true}});
                showScreen(model, 0);
                memoryWhile(
                    QStringLiteral("grid: memory while a list sorted by %1 is scrolled to its end").arg(what),
                    scrollToEnd);
            }
            reopen({{"Status", false}});
            model.setGrouping({"Status"});
            model.expandAll();
            showScreen(model, 0);
            memoryWhile(QStringLiteral("grid: memory while a list grouped by status is scrolled to its end"),
                        scrollToEnd);
            report(config, QStringLiteral("grid: peak memory of the whole run"),
                   double(std::max(runPeak, peakRssKb())), double(childrenPeakRssKb()), "kB");
        });
}
