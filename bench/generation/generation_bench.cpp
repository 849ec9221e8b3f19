// Generation through the data module with its rules bound:
//
// - the renewal of one equipment's preventive requests (20 plan rows, a
//   year of requests each month or so) in a table of 300,000 preventive
//   requests of other equipment, and again with 30,000: the renewal
//   touches only that equipment's rows, so its time must not follow the
//   table's size;
// - "Create WO" from a preventive request whose plan has 100 checklist and
//   100 spare-part rows (each part row books its stock).
//
// The reference is the engine's command-line client running exactly the
// statements the program sent (recorded with their values), preceded where
// needed by the statements that undo the program's run so the client can
// repeat it.

#include "bench/harness/bench_harness.h"
#include "bench/harness/bench_main_form.h"
#include "data/dataset_defs.h"
#include "data/generation/generation.h"
#include "data/main_form_link.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "i18n/catalogues.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;
namespace gen = kelmora::data::generation;

namespace {

// The bench equipment and plan exist only through prepareFixture, which deletes and writes them
// again on every start.
const QString kEquipment = QStringLiteral("BENCH-EQ");
const QString kPlan = QStringLiteral("BENCH-PLAN");
// The plan rows are BP00 to BP19 with periods 20 to 39, and the renewal report names this count.
constexpr int kPlanRows = 20;
// Create WO requests are numbered upward from here, far above the numbers 1 to rows + 4 used by
// fillRequests. The first request added is kFirstRequestNo + 1, because addRequest increments
// before use.
constexpr int kFirstRequestNo = 2000000000;

// Prepares the statement, binds the values in order to the ? marks and executes it; any failure
// throws with the statement text and the driver's error.
void run(QSqlDatabase& sql, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(sql);
    if (!q.prepare(statement))
        throw std::runtime_error((statement + QStringLiteral(": ") + q.lastError().text()).toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((statement + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// Returns column 0 of the first row, and throws on a failed statement or an empty result. A failed
// prepare shows up at exec.
QVariant scalar(QSqlDatabase& sql, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery q(sql);
    q.prepare(statement);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        throw std::runtime_error((statement + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.value(0);
}

// The equipment with its 20 plan rows, its four active requests, and the
// plan with 100 checklist and 100 spare-part rows.
void prepareFixture(QSqlDatabase& sql) {
    // Each insert is preceded by a delete of the same key, so the fixture can be laid again on a
    // database left by an earlier run.
    run(sql, QStringLiteral("DELETE FROM dbo.Equipment WHERE EquipmentCode = ?"), {kEquipment});
    run(sql,
        QStringLiteral("INSERT INTO dbo.Equipment (EquipmentCode, Description, DepartmentCode, LocationCode) "
                       "VALUES (?, 'Benchmark press', 'BD', 'BL')"),
        {kEquipment});
    run(sql, QStringLiteral("DELETE FROM dbo.EquipmentMaintenancePlan WHERE EquipmentCode = ?"),
        {kEquipment});
    // The period 20.0 + i gives each plan row its own interval; for example, i = 3 gives BP03 with
    // 23.
    for (int i = 0; i < kPlanRows; ++i)
        run(sql,
            QStringLiteral("INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, Period) "
                           "VALUES (?, ?, ?)"),
            {kEquipment, QStringLiteral("BP%1").arg(i, 2, 10, QLatin1Char('0')), 20.0 + i});
    // Work orders of an earlier run on this database would block the requests' numbers.
    run(sql, QStringLiteral("DELETE FROM dbo.MaintenanceWorkorder WHERE RequestNo > ?"), {kFirstRequestNo});
    run(sql, QStringLiteral("DELETE FROM dbo.MaintenancePlan WHERE PlanCode = ?"), {kPlan});
    run(sql,
        QStringLiteral("INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES (?, 'Benchmark plan')"),
        {kPlan});
    run(sql, QStringLiteral("DELETE FROM dbo.MaintenancePlanChecklist WHERE PlanCode = ?"), {kPlan});
    run(sql, QStringLiteral("DELETE FROM dbo.MaintenancePlanSparePart WHERE PlanCode = ?"), {kPlan});
    // Creates parts BENCH-PART-001 to BENCH-PART-100. Each has stock 1,000,000, a checklist item
    // numbered i * 10 (10 to 1000) and one unit on the plan. Each Create WO books one of every
    // part, so the stock lasts for every run.
    for (int i = 1; i <= 100; ++i) {
        const QString part = QStringLiteral("BENCH-PART-%1").arg(i, 3, 10, QLatin1Char('0'));
        run(sql, QStringLiteral("DELETE FROM dbo.MaintenanceSparePart WHERE PartCode = ?"), {part});
        run(sql,
            QStringLiteral("INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, CurrentQuantity) "
                           "VALUES (?, 'Benchmark part', 1000000)"),
            {part});
        run(sql,
            QStringLiteral(
                "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode, Duration) "
                "VALUES (?, ?, 'BENCH-OP', 0.5)"),
            {kPlan, i * 10});
        run(sql,
            QStringLiteral(
                "INSERT INTO dbo.MaintenancePlanSparePart (PlanCode, PartCode, Quantity) VALUES (?, ?, 1)"),
            {kPlan, part});
    }
}

// The preventive-request table with `rows` requests of 1,000 other
// equipment codes over the coming year, and the bench equipment's four
// active ones.
void fillRequests(const BenchConfig& config, QSqlDatabase& sql, int rows) {
    // The whole table is emptied first, so after the call it holds rows + 4 requests.
    run(sql, QStringLiteral("DELETE FROM dbo.MaintenanceAutomaticRequest"));
    const QString columns = QStringLiteral("INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, "
                                           "RequestTitle, EquipmentCode, MaintenancePlanCode, "
                                           "DepartmentCode, LocationCode, Priority, Status, PredictedDate) ");
    // SQLite counts 1 to rows with a recursive CTE, and PostgreSQL with generate_series. Both give
    // row i the equipment EQ(i % 1000), the plan P(i % 50) and a date i % 365 days after the start
    // day. For example, i = 1234 gives EQ234, P34 and day 139.
    if (config.engine == db::Engine::SQLite)
        run(sql,
            columns +
                QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?) "
                               "SELECT i, 'Created by system', 'EQ' || (i % 1000), 'P' || (i % 50), 'D1', "
                               "'L1', 'Normal', 'Pending', strftime('%Y-%m-%d %H:%M:%S.000', "
                               "'2026-01-01', '+' || (i % 365) || ' days') FROM s"),
            {rows});
    else
        run(sql,
            columns + QStringLiteral("SELECT i, 'Created by system', 'EQ' || (i % 1000), 'P' || (i % 50), "
                                     "'D1', 'L1', 'Normal', 'Pending', TIMESTAMP '2026-01-01' + (i % 365) * "
                                     "INTERVAL '1 day' FROM generate_series(1, ?) AS g(i)"),
            {rows});
    // Requests rows + 1 to rows + 4 belong to the bench equipment, all on plan BP00, one on the
    // 15th of each of months 2 to 5. benchRenewal expects the renewal to renumber four requests.
    for (int i = 1; i <= 4; ++i)
        run(sql,
            columns +
                QStringLiteral("VALUES (?, 'Active one', ?, 'BP00', 'BD', 'BL', 'Normal', 'Active', ?)"),
            {rows + i, kEquipment, QStringLiteral("2026-0%1-15 00:00:00.000").arg(i + 1)});
    // ANALYZE after the bulk insert gives the planner statistics for the table's new size.
    if (config.engine == db::Engine::PostgreSQL) {
        QSqlQuery analyze(sql);
        if (!analyze.exec(QStringLiteral("ANALYZE dbo.MaintenanceAutomaticRequest")))
            throw std::runtime_error(analyze.lastError().text().toStdString());
    }
}

// The client's script runs with the synchronous level the program sets on
// its connection (the journal mode is kept in the file).
QStringList clientPrelude(const BenchConfig& config) {
    if (config.engine == db::Engine::SQLite)
        return {QStringLiteral("PRAGMA dbo.synchronous=NORMAL")};
    return {};
}

// Answers every confirmation with yes and keeps the plan offered. Any text passed to inform is
// thrown, so a run that would show the user a message fails the bench.
class AlwaysOk : public gen::Prompts {
public:
    bool confirm(const QString&) override { return true; }
    void inform(const QString& text) override { throw std::runtime_error(text.toStdString()); }
    QString choosePlan(const QString& present) override { return present; }
};

// The data module of the program on the bench database.
struct Module {
    // home is constructed before this body runs, so its folder can be checked here. The module is
    // built with no main form linked, and the bench form is linked afterwards.
    explicit Module(const BenchConfig& config) {
        if (!home.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        useProgramFolder(home.path(), config);
        data::setMainFormLink(nullptr);
        dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(),
                                                            data::bindRecordRules);
        data::setMainFormLink(&form);
        data::Session& s = data::session();
        s.CurrentUserName = QStringLiteral("Admin");
        // The six rights levels listed are all set to Insert/Delete for the Admin user.
        for (QString* level : {&s.AuthRequests, &s.AuthWorkOrders, &s.AuthEquipments, &s.AuthMaintenancePlans,
                               &s.AuthCalendar, &s.AuthDescriptions})
            *level = QStringLiteral("Insert/Delete");
    }
    // Runs before the members are destroyed. The form is unlinked and the module freed while
    // home's folder still exists, and then KELMORA_HOME is cleared.
    ~Module() {
        data::setMainFormLink(nullptr);
        dm.reset();
        qunsetenv("KELMORA_HOME");
    }
    db::DataSet& operator[](const char* name) const { return (*dm)[QString::fromLatin1(name)]; }

    // Declared before dm so that the folder and the form are made before the module.
    QTemporaryDir home;
    BenchMainForm form;
    std::unique_ptr<data::TMaintenanceDataModule> dm;
};

// The table is filled before the Module is built, so the module opens on the filled table. A first
// renewal, run while recording, gives the statements the client repeats.
void benchRenewal(const BenchConfig& config, QSqlDatabase& check, int tableRows) {
    fillRequests(config, check, tableRows);
    Module m(config);
    // findKey must find the bench equipment in the module's equipment table before any renewal
    // runs.
    if (!m["EquipmentTable"].findKey({kEquipment}))
        throw std::runtime_error("the bench equipment is missing");
    AlwaysOk prompts;
    int written = 0;
    const QStringList statements = recordStatements(config, m.dm->MaintenanceDatabase,
                                                    [&] { gen::renewPreventiveRequests(*m.dm, prompts); });
    // The client repeats the same statements: they delete the program's
    // pending rows and write them again under the same numbers.
    ClientRun client(config, clientPrelude(config) + statements);
    const Comparison c = compareMs(
        config,
        [&] {
            const gen::RenewalResult r = gen::renewPreventiveRequests(*m.dm, prompts);
            // Each timed renewal must finish, write rows and renumber the four active requests.
            if (r.outcome != gen::Outcome::Done || r.written == 0 || r.renumbered != 4)
                throw std::runtime_error("the renewal did not write the equipment's requests");
            written = r.written;
        },
        client);
    // Counted through the check connection: the rows of other equipment must still number
    // tableRows, the count they had before the renewals.
    const qint64 others = scalar(check,
                                 QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE "
                                                "EquipmentCode <> ?"),
                                 {kEquipment})
                              .toLongLong();
    if (others != tableRows)
        throw std::runtime_error("the renewal touched other equipment's requests");
    report(config,
           QStringLiteral("generation: renewal, %1 plan rows (%2 requests) in %3 requests")
               .arg(kPlanRows)
               .arg(written)
               .arg(tableRows),
           c.program, c.reference);
    std::fprintf(stderr, "  one renewal sends %lld statements; besides the rows written:\n",
                 static_cast<long long>(statements.size()));
    // Lists only the statements that are neither request inserts nor RequestID renumberings, each
    // cut to 110 characters.
    for (const QString& s : std::as_const(statements))
        if (!s.startsWith(QLatin1String("INSERT INTO dbo.MaintenanceAutomaticRequest")) &&
            !s.startsWith(QLatin1String("UPDATE dbo.MaintenanceAutomaticRequest SET RequestID")))
            std::fprintf(stderr, "    %s\n", qPrintable(s.left(110)));
}

void benchCreateWorkOrder(const BenchConfig& config, QSqlDatabase& check) {
    Module m(config);
    AlwaysOk prompts;
    db::DataSet& requests = m["AutomaticTable"];
    // next keeps counting across runs, so each added request gets a new number.
    int next = kFirstRequestNo;
    auto addRequest = [&] {
        run(check,
            QStringLiteral(
                "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, EquipmentCode, "
                "MaintenancePlanCode, Status, PredictedDate) VALUES (?, 'Bench', ?, ?, 'Pending', "
                "'2026-06-01 08:00:00.000')"),
            {++next, kEquipment, kPlan});
        // The module's request table is refreshed so that it sees the row the check connection
        // added, and findKey must then find that row.
        requests.refresh();
        if (!requests.findKey({next}))
            throw std::runtime_error("the bench request is missing");
    };
    auto create = [&] {
        const gen::WorkOrderResult r = gen::createWorkOrderFromPreventiveRequest(*m.dm, prompts);
        // The work order must get all 100 checklist rows and all 100 part rows of the plan.
        if (r.outcome != gen::Outcome::Done || r.checklistRows != 100 || r.partRows != 100)
            throw std::runtime_error("the work order did not get its plan's rows");
        return r.workOrderNo;
    };
    // One run recorded apart: the client repeats it.
    addRequest();
    int workOrderNo = 0;
    const QStringList statements =
        recordStatements(config, m.dm->MaintenanceDatabase, [&] { workOrderNo = create(); });
    // Undo the program's run so that the client can repeat it.
    const QString no = QString::number(workOrderNo);
    QStringList script = clientPrelude(config);
    script += QStringList{
        QStringLiteral("DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ") + no,
        QStringLiteral("DELETE FROM dbo.MaintenanceWorkorderChecklist WHERE WorkOrderNo = ") + no,
        QStringLiteral("DELETE FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = ") + no,
        QStringLiteral("DELETE FROM dbo.MaintenanceClndEvents WHERE EventID = '%1'").arg(no),
        QStringLiteral(
            "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, EquipmentCode, "
            "MaintenancePlanCode, Status, PredictedDate) VALUES (%1, 'Bench', '%2', '%3', 'Pending', "
            "'2026-06-01 08:00:00.000')")
            .arg(next)
            .arg(kEquipment, kPlan),
    };
    script << statements;
    // Each run of the program on a request of its own, added untimed.
    ClientRun client(config, script);
    // addRequest runs before each create and is not timed; only create is timed against the
    // client's script.
    const Comparison c = compareMs(
        config, addRequest, [&] { create(); }, client);
    report(config, QStringLiteral("generation: Create WO from a preventive request, 100 + 100 plan rows"),
           c.program, c.reference);
    std::fprintf(stderr, "  one Create WO sends %lld statements\n",
                 static_cast<long long>(statements.size()));
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv,
        QStringLiteral("Generation: preventive-request renewal at two table sizes, Create WO from a "
                       "preventive request with a large plan."),
        [](const BenchConfig& config) {
            // Schema table information is installed before any connection or module is opened.
            data::installSchemaTableInfo();
            QSqlDatabase check = openDatabase(config, QStringLiteral("bench-generation-check"));
            prepareFixture(check);
            // Quick runs use 300 and 3,000 requests and full runs use 30,000 and 300,000, smaller
            // first. Create WO then runs on the table left by the larger renewal.
            const int large = config.quick ? 3000 : 300000;
            for (int rows : {large / 10, large})
                benchRenewal(config, check, rows);
            benchCreateWorkOrder(config, check);
            // The handle is released before the named connection is closed.
            check = QSqlDatabase();
            closeDatabase(QStringLiteral("bench-generation-check"));
        });
}
