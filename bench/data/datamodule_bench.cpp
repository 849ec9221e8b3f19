// The data module's creation on a big database: connect, open every
// dataset declared open (lookup tables, masters, details), then go to the
// last mandatory request and the last work order, as the program's start
// does. Beside it the engine's command-line client runs the statements
// that step needs (the first window of every open table in its order, the
// detail windows of the first masters, the last windows of the two
// tables). Also the rows the module read, against the rows its tables
// hold, and the peak memory of both.

#include "bench/harness/bench_harness.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/schema/schema.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

constexpr int kWindow = 50; // the dataset layer's page

// Drops any schema prefix before the lookup; "dbo.Equipment" gives "Equipment". A name without a
// dot gives indexOf -1 and mid(0), which is the whole name.
const schema::TableDef& tableOf(const db::DatasetDef& def) {
    const schema::TableDef* t = schema::table(def.tableName.mid(def.tableName.indexOf(QLatin1Char('.')) + 1));
    // An unknown table aborts the benchmark rather than building a statement without an order.
    if (!t)
        throw std::runtime_error("no table " + def.tableName.toStdString());
    return *t;
}

// The order a dataset shows its rows in: its index fields, then the key.
QStringList orderOf(const db::DatasetDef& def) {
    const schema::TableDef& t = tableOf(def);
    QStringList order = def.indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The key is chosen in this order: the primary key, else the identity column, else the
    // schema's surrogate key.
    const QStringList key = !t.primaryKey.isEmpty() ? t.primaryKey
                            : !t.identity.isEmpty() ? QStringList{t.identity}
                                                    : QStringList{schema::kSurrogateKey};
    // Key fields are appended unless the index fields already name them, ignoring case, so rows
    // with equal index values still sort in a fixed order. For example, index "WorkOrderNo" with
    // key {WorkOrderNo, RowKey} gives WorkOrderNo, RowKey.
    for (const QString& k : key)
        if (!order.contains(k, Qt::CaseInsensitive))
            order << k;
    return order;
}

// The select list holds every field except lookup fields, in their declared order.
QString storedColumns(const db::DatasetDef& def) {
    QStringList out;
    for (const db::FieldDef& f : def.fields)
        if (!f.isLookup())
            out << f.name;
    return out.join(QStringLiteral(", "));
}

// A dataset without a master source matches nothing and gets nullptr.
const db::DatasetDef* masterOf(const db::DatasetDef& def) {
    for (const db::DatasetDef& d : data::maintenanceDatasetDefs())
        if (!def.masterSource.isEmpty() && d.dataSource == def.masterSource)
            return &d;
    return nullptr;
}

// The where argument is either empty or starts with a space, as detailWhere returns it. Descending
// adds DESC to every order column, so "WorkOrderNo, RowKey" becomes "WorkOrderNo DESC, RowKey
// DESC" and the window starts at the last row.
QString window(const db::DatasetDef& def, const QString& where, bool descending) {
    QStringList order = orderOf(def);
    if (descending)
        for (QString& o : order)
            o += QStringLiteral(" DESC");
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
        .arg(storedColumns(def), def.tableName, where, order.join(QStringLiteral(", ")))
        .arg(kWindow);
}

// A detail's rows of the first (or last) master row.
QString detailWhere(const db::DatasetDef& detail, bool lastMaster) {
    // Callers pass only datasets that have a master source.
    const db::DatasetDef* master = masterOf(detail);
    QStringList order = orderOf(*master);
    if (lastMaster)
        for (QString& o : order)
            o += QStringLiteral(" DESC");
    // The subquery takes the value of masterFields from the master's first row, or its last row
    // when the order is reversed. The same column name is used on both the detail side and the
    // master side.
    return QStringLiteral(" WHERE %1 = (SELECT %1 FROM %2 ORDER BY %3 LIMIT 1)")
        .arg(detail.masterFields, master->tableName, order.join(QStringLiteral(", ")));
}

// What the client runs for the same step.
QStringList referenceStatements() {
    // The first pass gives every table opened at creation its first window; a detail is limited to
    // the rows of the first master.
    QStringList out;
    for (const db::DatasetDef& def : data::maintenanceDatasetDefs()) {
        if (def.kind != db::DatasetKind::Table || !def.openAtCreation)
            continue;
        out << window(def, def.masterSource.isEmpty() ? QString() : detailWhere(def, false), false);
    }
    // The second pass matches the benchmark's last() calls: the two tables get their last window,
    // and the details of their data sources get the window of the last master.
    for (const db::DatasetDef& def : data::maintenanceDatasetDefs()) {
        if (def.kind != db::DatasetKind::Table)
            continue;
        if (def.name == QLatin1String("MandatoryTable") || def.name == QLatin1String("WOTable"))
            out << window(def, {}, true);
        else if (def.masterSource == QLatin1String("WODS") ||
                 def.masterSource == QLatin1String("MandatoryDS"))
            out << window(def, detailWhere(def, true), false);
    }
    return out;
}

// Counts the rows of the same open-at-creation tables on a connection of its own, so that rows
// read can be set against rows held.
qint64 rowsHeld(const BenchConfig& config) {
    QSqlDatabase sql = openDatabase(config, QStringLiteral("bench-datamodule-count"));
    QStringList counts;
    for (const db::DatasetDef& def : data::maintenanceDatasetDefs())
        if (def.kind == db::DatasetKind::Table && def.openAtCreation)
            counts << QStringLiteral("SELECT COUNT(*) FROM %1").arg(def.tableName);
    qint64 total = 0;
    for (const QString& statement : counts) {
        QSqlQuery q(sql);
        // A failed statement, or one that returns no row, stops the benchmark with the statement's
        // text.
        if (!q.exec(statement) || !q.next())
            throw std::runtime_error(statement.toStdString());
        total += q.value(0).toLongLong();
    }
    sql.close();
    // The local handle is dropped before closeDatabase, so no copy of the connection is still held
    // when it is closed.
    sql = QSqlDatabase();
    closeDatabase(QStringLiteral("bench-datamodule-count"));
    return total;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv,
        QStringLiteral("Data module creation: connect, open every declared dataset, last request and work "
                       "order; peak memory."),
        [](const BenchConfig& config) {
            // The program folder with the login the module reads.
            QTemporaryDir home;
            if (!home.isValid())
                throw std::runtime_error("no temporary folder");
            useProgramFolder(home.path(), config);
            // Runs before any module is created, so the creations below can use the schema's table
            // information.
            data::installSchemaTableInfo();

            const qint64 held = rowsHeld(config);
            // Taken after rowsHeld, so only the module runs below count toward the growth printed
            // at the end.
            const qint64 rssBefore = peakRssKb();
            qint64 fetched = 0;
            int opened = 0;
            const QStringList statements = referenceStatements();
            ClientRun client(config, statements);
            const Comparison creation = compareMs(
                config,
                [&] {
                    // Each timed run builds and destroys a fresh module, so no rows cached by one
                    // run carry over to the next.
                    data::TMaintenanceDataModule dm(data::maintenanceDatasetDefs(), data::bindRecordRules);
                    dm[QStringLiteral("MandatoryTable")].last();
                    dm[QStringLiteral("WOTable")].last();
                    // Reset on every run, because compareMs may call the lambda several times; the
                    // figures from the last run are the ones reported.
                    fetched = 0;
                    opened = 0;
                    for (const auto& set : dm.datasets()) {
                        opened += set->isActive();
                        // Only db::Table datasets add to the fetched count; active datasets of any
                        // kind count as opened.
                        if (auto* t = dynamic_cast<db::Table*>(set.get()))
                            fetched += t->rowsFetched();
                    }
                },
                client);
            const qint64 rssAfter = peakRssKb();
            // With fewer than 40 open datasets, the creation timing would not measure a full
            // start.
            if (opened < 40)
                throw std::runtime_error("the module opened too few datasets");

            report(config, QStringLiteral("datamodule: create (connect, open all, last request/WO)"),
                   creation.program, creation.reference);
            report(config, QStringLiteral("datamodule: rows read vs rows held"), double(fetched),
                   double(held), QStringLiteral("rows"));
            // The figure for this process is set against the peak memory of the client processes.
            report(config, QStringLiteral("datamodule: peak memory"), double(rssAfter),
                   double(childrenPeakRssKb()), QStringLiteral("kB"));
            std::fprintf(stderr, "  %d datasets open; peak memory grew by %lld kB during the runs\n", opened,
                         static_cast<long long>(rssAfter - rssBefore));

            // A block of 64 work orders from the middle with five looked-up
            // names, beside the client running the same statements.
            {
                qint64 created = 0;
                data::TMaintenanceDataModule dm(
                    data::maintenanceDatasetDefs(), [&created](data::TMaintenanceDataModule& module) {
                        data::bindRecordRules(module);
                        module.MaintenanceDatabase.statementObserver =
                            [&created](const QString&, const QVariantList&) { ++created; };
                    });
                // Cleared here so that the block reads below do not touch created.
                dm.MaintenanceDatabase.statementObserver = nullptr;
                report(config, QStringLiteral("datamodule: statements at creation"), double(created),
                       double(statements.size()), QStringLiteral("statements"));
                db::DataSet& wo = dm[QStringLiteral("WOTable")];
                wo.first();
                const int firstNo = wo[QStringLiteral("WorkOrderNo")].asInteger();
                wo.last();
                const int lastNo = wo[QStringLiteral("WorkOrderNo")].asInteger();
                // Aims at the middle key: a first of 1000 and a last of 3000 give 2000. If that
                // key is not found, the reading starts at the first row.
                if (!wo.findKey({firstNo + (lastNo - firstNo) / 2}))
                    wo.first();
                const QVariantList start = wo.bookmark();
                QVariantList from = start;
                const QStringList names = {
                    QStringLiteral("WorkOrderNo"),    QStringLiteral("EquipmentName"),
                    QStringLiteral("DepartmentName"), QStringLiteral("LocationName"),
                    QStringLiteral("TypeName"),       QStringLiteral("MaintenancePlanName")};
                // Each call reads the next 64 rows with six fields and moves from to the last
                // bookmark, so repeated calls walk on through the table.
                const auto block = [&] {
                    db::DataSet::RowBlock rows = wo.rowsAfter(from, 64, names);
                    // After an empty block the reading starts again from the middle bookmark, so
                    // later timed runs still read rows.
                    if (rows.size() == 0) // the end: from the middle again
                        rows = wo.rowsAfter(start, 64, names);
                    if (rows.size() == 0)
                        throw std::runtime_error("no work orders read");
                    from = rows.bookmarks.back();
                };
                // What the client runs: the statements of this block.
                const QStringList blockStatements = recordStatements(config, dm.MaintenanceDatabase, block);
                ClientRun blockClient(config, blockStatements);
                const Comparison read = compareMs(config, block, blockClient);
                report(config, QStringLiteral("datamodule: 64 work orders with five looked-up names"),
                       read.program, read.reference);
                std::fprintf(stderr, "  %lld statements for the block\n",
                             static_cast<long long>(blockStatements.size()));
            }
            // Removes the program folder variable before the temporary folder is deleted when home
            // goes out of scope.
            qunsetenv("KELMORA_HOME");
        });
}
