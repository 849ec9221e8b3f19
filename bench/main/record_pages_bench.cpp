// The "Work Orders" page of the main window on a big database: moving
// record by record through the work orders with every control of the page
// bound and the three detail grids showing their first screen, and
// jumping to a work order by its number as the "List" button does. Beside
// it the engine's command-line client runs the statements the same moves
// sent. Also the rows the tables read per move, which must stay a window
// whatever the number of work orders.

#include "bench/harness/bench_harness.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/schema/schema.h"
#include "data/session.h"
#include "main/maintenance_main.h"
#include "main/web_browser.h"
#include "platform/db/table.h"
#include "platform/widgets/dataset_grid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

constexpr int kMoves = 100;
constexpr int kScreenRows = 12;

// No web engine: the page under measure has no browser.
class NoBrowser : public web::BrowserEngine {
public:
    QWidget* view() override { return nullptr; }
    void navigate(const QString&) override {}
    void goBack() override {}
    void goForward() override {}
    QString locationUrl() const override { return {}; }
};

// The three detail grids of the page (checklist, parts, service men).
std::vector<const ui::DBGrid*> detailGrids(const TMainForm& form) {
    std::vector<const ui::DBGrid*> grids;
    for (const char* name : {"DBGrid1", "DBGrid2", "DBGrid3"}) {
        const auto* grid = form.findChild<ui::DBGrid*>(QString::fromLatin1(name));
        if (!grid)
            throw std::runtime_error(std::string("no grid ") + name);
        grids.push_back(grid);
    }
    return grids;
}

// What the views of the detail grids ask for their first screen.
void showDetailScreens(const std::vector<const ui::DBGrid*>& grids) {
    for (const ui::DBGrid* grid : grids) {
        const ui::DataSetModel* model = grid->dataSetModel();
        for (int r = 0; r < kScreenRows && r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                (void)model->data(model->index(r, c));
    }
}

qint64 rowsFetched(const data::TMaintenanceDataModule& dm) {
    qint64 rows = 0;
    for (const auto& set : dm.datasets())
        if (auto* t = dynamic_cast<db::Table*>(set.get()))
            rows += t->rowsFetched();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    return benchWidgetsMain( // the page's widgets
        argc, argv,
        QStringLiteral("Work-order page: moving through the work orders with the page's controls and detail "
                       "grids; a jump by number."),
        [](const BenchConfig& config) {
            QTemporaryDir home;
            if (!home.isValid())
                throw std::runtime_error("no temporary folder");
            useProgramFolder(home.path(), config);
            data::installSchemaTableInfo();
            data::session().CurrentUserName = QStringLiteral("Admin");
            web::ScopedBrowserEngines noBrowsers{[] { return std::make_unique<NoBrowser>(); }};

            data::TMaintenanceDataModule dm(data::maintenanceDatasetDefs(), data::bindRecordRules);
            {
                TMainForm form(dm); // opens on the newest work order
                const std::vector<const ui::DBGrid*> grids = detailGrids(form);
                db::DataSet& wo = dm[QStringLiteral("WOTable")];
                const int count = wo.recordCount();
                if (count < 2 * kMoves)
                    throw std::runtime_error("too few work orders");

                // Record by record backwards from the newest, then forwards.
                bool backwards = true;
                qint64 rows = 0;
                const auto moves = [&] {
                    const qint64 before = rowsFetched(dm);
                    for (int i = 0; i < kMoves; ++i) {
                        backwards ? wo.prior() : wo.next();
                        showDetailScreens(grids);
                    }
                    rows = rowsFetched(dm) - before;
                    backwards = !backwards;
                };
                // What the client runs: the statements of these moves.
                const QStringList moveStatements = recordStatements(config, dm.MaintenanceDatabase, moves);
                ClientRun moveClient(config, moveStatements);
                const Comparison moved = compareMs(config, moves, moveClient);
                report(config, QStringLiteral("WO page: one move with controls and detail grids"),
                       moved.program / kMoves, moved.reference / kMoves);
                report(config, QStringLiteral("WO page: rows read per move"), double(rows) / kMoves,
                       double(count), QStringLiteral("rows"));
                std::fprintf(stderr, "  %d work orders; %.1f statements per move\n", count,
                             double(moveStatements.size()) / kMoves);

                // Jumps by number, as "List" does, to ten work orders spread
                // over the table in turn, each with the page shown again.
                // The client runs the statements of the same ten jumps, so
                // that both read the same places of the table.
                wo.first();
                const int firstNo = wo[QStringLiteral("WorkOrderNo")].asInteger();
                wo.last();
                const int lastNo = wo[QStringLiteral("WorkOrderNo")].asInteger();
                constexpr int kJumps = 10;
                const auto jumps = [&] {
                    for (int i = 0; i < kJumps; ++i) {
                        const int step = (7 * (i + 1)) % kJumps;
                        // Numbers may have gaps: the first one there from the target on.
                        int target = firstNo + int((qint64(lastNo - firstNo) * step) / kJumps);
                        while (!wo.locate(QStringLiteral("WorkOrderNo"), {target}))
                            if (++target > lastNo)
                                throw std::runtime_error("no work order found to jump to");
                        showDetailScreens(grids);
                    }
                };
                // What the client runs: the statements of these jumps.
                const QStringList jumpStatements = recordStatements(config, dm.MaintenanceDatabase, jumps);
                if (jumpStatements.isEmpty())
                    throw std::runtime_error("the jumps sent no statement");
                ClientRun jumpClient(config, jumpStatements);
                const Comparison jumped = compareMs(config, jumps, jumpClient);
                report(config, QStringLiteral("WO page: jump to a work order by number"),
                       jumped.program / kJumps, jumped.reference / kJumps);
                std::fprintf(stderr, "  %.1f statements per jump\n", double(jumpStatements.size()) / kJumps);
                if (qEnvironmentVariableIsSet("KELMORA_BENCH_SHOW_STATEMENTS"))
                    for (const QString& statement : jumpStatements)
                        std::fprintf(stderr, "    %s\n", qPrintable(statement.left(240)));
            }
            qunsetenv("KELMORA_HOME");
        });
}
