// Opening a connection and running the statements the data module needs
// when it is created (first and last window of each big table in key
// order, row counts), straight through Qt SQL, against the engine's own
// command-line client running the same statements. The data module's own
// benchmark compares against these figures.

#include "bench/harness/bench_harness.h"

#include <stdexcept>

using namespace kelmora::bench;

namespace {

struct BigTable {
    const char* name;
    const char* order; // the key order the lists are shown in
};

const BigTable kTables[] = {
    {"MaintenanceWorkorder", "WorkOrderNo"},
    {"MaintenanceWorkorderChecklist", "WorkOrderNo, RowKey"},
    {"MaintenanceWorkorderPart", "WorkOrderNo, RowKey"},
    {"MaintenanceWorkorderServiceman", "WorkOrderNo, RowKey"},
    {"MaintenanceMandatoryRequest", "RequestID"},
    {"MaintenanceMandatoryRequestBreakdown", "RequestID, RowKey"},
    {"MaintenanceAutomaticRequest", "RequestID"},
    {"MaintenanceClndEvents", "EventID"},
    {"Equipment", "EquipmentCode"},
    {"EquipmentMaintenancePlan", "EquipmentCode, PlanCode, RowKey"},
    {"MaintenanceSparePart", "PartCode"},
};

constexpr int kWindow = 100;

QStringList creationStatements() {
    QStringList out;
    for (const BigTable& t : kTables) {
        const QString name = QString::fromLatin1(t.name);
        const QString order = QString::fromLatin1(t.order);
        QString descending = order;
        descending.replace(QStringLiteral(", "), QStringLiteral(" DESC, "));
        out << QStringLiteral("SELECT * FROM dbo.%1 ORDER BY %2 LIMIT %3").arg(name, order).arg(kWindow)
            << QStringLiteral("SELECT * FROM dbo.%1 ORDER BY %2 DESC LIMIT %3")
                   .arg(name, descending)
                   .arg(kWindow)
            << QStringLiteral("SELECT COUNT(*) FROM dbo.%1").arg(name);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, QStringLiteral("Connection and creation statements: Qt SQL vs the client."),
                     [](const BenchConfig& config) {
                         const QString name = QStringLiteral("bench-connection");
                         const QStringList statements = creationStatements();

                         // Here the client's start and connection are part of the
                         // figure; it takes turns with the program.
                         const auto client = [&config](const QStringList& sql) {
                             return [&config, sql] { return runClientMs(config, sql); };
                         };
                         const Comparison opened = compareMs(
                             config,
                             [&] {
                                 QSqlDatabase db = openDatabase(config, name);
                                 runStatements(db, {QStringLiteral("SELECT 1")});
                                 db = QSqlDatabase();
                                 closeDatabase(name);
                             },
                             client({QStringLiteral("SELECT 1")}));
                         report(config, QStringLiteral("connect + SELECT 1 (Qt SQL vs client)"),
                                opened.program, opened.reference);

                         qint64 rows = 0;
                         const Comparison all = compareMs(
                             config,
                             [&] {
                                 QSqlDatabase db = openDatabase(config, name);
                                 rows = runStatements(db, statements);
                                 db = QSqlDatabase();
                                 closeDatabase(name);
                             },
                             client(statements));
                         if (rows < 1)
                             throw std::runtime_error("the creation statements returned no rows");
                         report(config, QStringLiteral("connect + creation statements (Qt SQL vs client)"),
                                all.program, all.reference);
                     });
}
