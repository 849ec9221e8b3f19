// The lists of the query pages on the generated data: each list with no
// filter and with a selective one, shown in a grid model. The first screen
// beside the command-line client running the same statement with a LIMIT
// of a screen; the scroll to the end (every row walked, the last screen
// shown) beside the client running the statement whole. Also the program's
// peak memory, which must not grow with the lists.
//
// Runs on the database the generator filled (scale 1: 1,000,000 work
// orders, about 3,000,000 detail lines). KELMORA_BENCH_QUERY_LISTS
// (query names, comma-separated) measures only those lists;
// KELMORA_BENCH_QUERY_FIRST_ONLY=1 only the first screens and filters.

#include "bench/harness/bench_harness.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/queries/query_lists.h"
#include "platform/db/background_reader.h"
#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/query.h"
#include "platform/widgets/dataset_grid.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kelmora;
using namespace kelmora::bench;
using data::queries::FilterTexts;
using data::queries::ListDef;

namespace {

const int kScreenRows = 40;

// What a view asks for one screen: more rows while the model has fewer
// than the screen needs, then every cell's text.
void showScreen(ui::DataSetModel& model, int firstRow) {
    while (model.rowCount() < firstRow + kScreenRows && model.canFetchMore({}))
        model.fetchMore({});
    for (int r = std::max(0, firstRow); r < firstRow + kScreenRows && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
}

QList<ui::GridColumn> columnsOf(const ListDef& list) {
    QList<ui::GridColumn> columns;
    for (const db::FieldDef& f : list.fields)
        columns.push_back({f.name, f.name, 80});
    return columns;
}

// The first value of a column in the database: a code that the selective
// filter of a list compares.
QString firstValue(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error(qPrintable(QStringLiteral("no value: ") + sql));
    return q.value(0).toString();
}

// The statement as the client runs it: the values written in, dates in
// the engine's form.
QString clientStatement(const BenchConfig& config, const ListDef& list, const FilterTexts& texts) {
    const data::queries::ListStatement s = data::queries::listStatement(list, texts);
    QVariantList values;
    const db::Dialect dialect(config.engine);
    for (const QVariant& v : s.values)
        values << (v.metaType().id() == QMetaType::QDateTime ? dialect.toDatabase(db::FieldType::DateTime, v)
                                                             : v);
    return literalStatement(config, s.lines.join(QLatin1Char('\n')), values);
}

// The client for a statement whose run may be far shorter than the
// client's start: repeated within one run of the client, about a second's
// worth (see ClientRun).
constexpr double kClientBudgetMs = 1000.0;
constexpr int kClientMaxTimes = 2000;

// A column's filter box over the unfiltered list: its values read as the
// box reads them (on the connection's background reader, whose connection
// is opened by the first read and kept), against the client running the
// values statement; the first fill, which opens that connection, apart. On the work-order list
// also the text filters of the equipment code: equal to a code, beginning
// with its first characters, and a title containing a word, each until the
// first screen is shown, against the client's LIMIT of a screen.
void filterFigures(const BenchConfig& config, db::Connection& connection, const ListDef& list, db::Query& q,
                   ui::DataSetModel& model, const QString& equipment) {
    const db::Dialect& d = connection.dialect();
    // The sqlite3 client does not know the program's fold function: it folds with lower(), which
    // gives the same answers on this data (codes and titles in ASCII).
    const auto client = [&d](QString text) {
        if (d.isSQLite())
            text.replace(QStringLiteral("kelmora_fold("), QStringLiteral("lower("));
        return text;
    };
    QString column = QStringLiteral("EquipmentCode");
    if (!q.findField(column))
        column = QStringLiteral("TypeName");
    data::queries::runList(q, list, {});
    std::optional<db::ValuesRead> read = q.distinctValuesRead(column, 1000);
    if (!read)
        throw std::runtime_error("no read of the values");
    std::optional<db::ValuesRead::Result> result;
    db::BackgroundReader& reader = connection.backgroundReader(db::ReaderRole::Values);
    const auto fill = [&] {
        read = q.distinctValuesRead(column, 1000);
        if (!read)
            throw std::runtime_error("no read of the values");
        std::promise<void> done;
        reader.submit(
            [&](QSqlDatabase& db, const db::Dialect&) {
                result = read->runOn(db);
                done.set_value();
            },
            nullptr, {});
        done.get_future().wait();
        if (!result->error.isEmpty())
            throw std::runtime_error(result->error.toStdString());
    };
    if (reader.connectionsOpened() == 0) {
        QElapsedTimer first;
        first.start();
        fill();
        report(config,
               QStringLiteral("%1: filter box of %2, first fill (opens the reader's connection)")
                   .arg(list.query, column),
               first.nsecsElapsed() / 1e6, kNotMeasured);
    }
    const QString boxStatement =
        client(literalStatement(config, read->statement.text, read->statement.positional));
    // With the settings the read runs under, in a transaction of its own.
    QStringList boxStatements{boxStatement};
    if (const QStringList settings = d.firstRowsReadSettings(); !settings.isEmpty())
        boxStatements = QStringList{QStringLiteral("BEGIN")} + settings + boxStatements +
                        QStringList{QStringLiteral("COMMIT")};
    ClientRun boxClient(config, boxStatements, kClientBudgetMs, kClientMaxTimes);
    const Comparison box = compareMs(config, fill, boxClient);
    if (qEnvironmentVariableIsSet("KELMORA_BENCH_SHOW_STATEMENTS"))
        std::fprintf(stderr, "    %s\n", qPrintable(boxStatement));
    report(config,
           QStringLiteral("%1: filter box of %2 (%3 values of the first %4 rows)")
               .arg(list.query, column)
               .arg(result ? result->read.values.size() : 0)
               .arg(db::DataSet::kDistinctRows),
           box.program, box.reference);
    if (list.query != QLatin1String("WOQuery"))
        return;
    struct TextFilter {
        const char* what;
        db::FieldFilter filter;
    };
    const std::vector<TextFilter> filters = {
        {"equipment code equals",
         {"EquipmentCode", db::FieldType::Text, {{db::FilterOperator::Equal, equipment}}}},
        {"equipment code begins with",
         {"EquipmentCode", db::FieldType::Text, {{db::FilterOperator::BeginsWith, equipment.left(6)}}}},
        {"title contains", {"WorkOrderTitle", db::FieldType::Text, {{db::FilterOperator::Contains, "pump"}}}},
    };
    const data::queries::ListStatement plain = data::queries::listStatement(list, {});
    for (const TextFilter& f : filters) {
        db::RowFilter filter;
        filter.set(f.filter);
        QVariantList filterValues;
        const QString where = filter.sql(
            d,
            [&d](const QString& field) {
                return db::Dialect::quoteIdentifier(d.isPostgreSQL() ? field.toLower() : field);
            },
            filterValues);
        // In the form the program writes.
        const QString order = db::Query::sortsAroundList(d, filter)
                                  ? QStringLiteral("\nORDER BY ") + list.resultOrder
                                  : QString();
        const QString text = QStringLiteral("SELECT * FROM (\n%1\n) AS kelmora_filter WHERE %2%3 LIMIT %4")
                                 .arg(plain.lines.join(QLatin1Char('\n')), where, order)
                                 .arg(kScreenRows);
        ClientRun filterClient(config, {client(literalStatement(config, text, filterValues))},
                               kClientBudgetMs, kClientMaxTimes);
        // As the grid sets it: a filter no index serves is read on the
        // connection's filter reader, then taken over.
        db::BackgroundReader& filterReader = connection.backgroundReader(db::ReaderRole::Filter);
        const Comparison first = compareMs(
            config,
            [&] {
                data::queries::runList(q, list, {});
                std::optional<db::DataSet::FilterRead> background;
                if (db::DataSet::mayScan(filter))
                    background = q.filterRead(filter);
                if (background) {
                    std::promise<db::RowsRead> rows;
                    filterReader.submit(
                        [&](QSqlDatabase& db, const db::Dialect&) {
                            rows.set_value(
                                db::readStatementRows(db, background->statement, background->what));
                        },
                        nullptr, {});
                    q.setRowFilter(*background, rows.get_future().get());
                } else {
                    q.setRowFilter(filter);
                }
                showScreen(model, 0);
            },
            filterClient);
        q.setRowFilter({});
        report(config, QStringLiteral("WOQuery: %1 (first screen)").arg(QString::fromLatin1(f.what)),
               first.program, first.reference);
    }
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv,
        QStringLiteral("The query pages' lists: first screen and scroll to the end against the client; "
                       "peak memory."),
        [](const BenchConfig& config) {
            data::installSchemaTableInfo();
            db::setAliasOverride(QStringLiteral("BenchAlias"), config.alias());
            db::Connection connection(QStringLiteral("BenchDM"), QStringLiteral("BenchAlias"));
            connection.setParam(QStringLiteral("USER NAME"), config.user);
            connection.open();

            QString equipment, part, operation, department, planOperation;
            {
                QSqlDatabase db = openDatabase(config, QStringLiteral("BenchCodes"));
                equipment = firstValue(
                    db,
                    QStringLiteral("SELECT EquipmentCode FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = "
                                   "(SELECT MAX(WorkOrderNo) FROM dbo.MaintenanceWorkorder)"));
                part = firstValue(
                    db,
                    QStringLiteral("SELECT PartCode FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = "
                                   "(SELECT MAX(WorkOrderNo) FROM dbo.MaintenanceWorkorderPart)"));
                operation = firstValue(
                    db, QStringLiteral("SELECT OperationCode FROM dbo.MaintenanceWorkorderChecklist WHERE "
                                       "WorkOrderNo = (SELECT MAX(WorkOrderNo) FROM "
                                       "dbo.MaintenanceWorkorderChecklist)"));
                department = firstValue(db, QStringLiteral("SELECT MIN(DepartmentCode) FROM dbo.Equipment"));
                planOperation = firstValue(
                    db, QStringLiteral("SELECT MIN(OperationCode) FROM dbo.MaintenancePlanChecklist"));
            }
            closeDatabase(QStringLiteral("BenchCodes"));

            const std::map<QString, FilterTexts> selective = {
                {"RequestQuery", {{"Edit6", equipment}}},      {"AutoRequestQuery", {{"Edit6", equipment}}},
                {"WOQuery", {{"Edit11", equipment}}},          {"WOPartQuery", {{"Edit18", part}}},
                {"WOOperationQuery", {{"Edit19", operation}}}, {"EquipmentQuery", {{"Edit17", department}}},
                {"MPlanQuery", {{"Edit23", planOperation}}},
            };

            // KELMORA_BENCH_QUERY_LISTS="WOQuery,MPlanQuery" measures only those lists.
            const QStringList only = QString::fromLocal8Bit(qgetenv("KELMORA_BENCH_QUERY_LISTS"))
                                         .split(QLatin1Char(','), Qt::SkipEmptyParts);
            // KELMORA_BENCH_QUERY_FIRST_ONLY=1 leaves out the walks to the end.
            const bool firstScreensOnly = qgetenv("KELMORA_BENCH_QUERY_FIRST_ONLY") == "1";
            for (const ListDef& list : data::queries::listDefs()) {
                if (!only.isEmpty() && !only.contains(list.query))
                    continue;
                for (const bool filtered : {false, true}) {
                    const FilterTexts texts = filtered ? selective.at(list.query) : FilterTexts();
                    const QString what = list.query + (filtered ? QStringLiteral(", selective filter")
                                                                : QStringLiteral(", no filter"));
                    const QString statement = clientStatement(config, list, texts);
                    int rows = 0;

                    // The list query lives as long as the data module: each
                    // run writes its statement anew and opens it again.
                    db::Query q(*data::maintenanceDatasetDef(list.query), &connection);
                    db::DataSource source(list.dataSource, &q);
                    ui::DataSetModel model;
                    model.setDataSource(&source);
                    model.setColumns(columnsOf(list));
                    ClientRun firstClient(config, {statement + QStringLiteral("\nLIMIT %1").arg(kScreenRows)},
                                          kClientBudgetMs, kClientMaxTimes);
                    const Comparison first = compareMs(
                        config,
                        [&] {
                            data::queries::runList(q, list, texts);
                            showScreen(model, 0);
                        },
                        firstClient);
                    report(config, QStringLiteral("%1: first screen").arg(what), first.program,
                           first.reference);

                    if (firstScreensOnly) {
                        if (!filtered)
                            filterFigures(config, connection, list, q, model, equipment);
                        continue;
                    }
                    ClientRun endClient(config, {statement}, kClientBudgetMs, kClientMaxTimes);
                    const Comparison end = compareMs(
                        config,
                        [&] {
                            data::queries::runList(q, list, texts);
                            showScreen(model, 0);
                            model.fetchAll();
                            rows = model.rowCount();
                            showScreen(model, rows - kScreenRows);
                            if (q.recordCount() != rows)
                                throw std::runtime_error("the grid does not show every row");
                        },
                        endClient);
                    report(config, QStringLiteral("%1: scroll to the end (%2 rows)").arg(what).arg(rows),
                           end.program, end.reference);
                    if (qEnvironmentVariableIsSet("KELMORA_BENCH_SHOW_STATEMENTS")) {
                        // What one walk to the end sends, on every connection.
                        StatementRecorder recorder(config, connection);
                        data::queries::runList(q, list, texts);
                        showScreen(model, 0);
                        model.fetchAll();
                        showScreen(model, model.rowCount() - kScreenRows);
                        for (const QString& sent : recorder.statements())
                            std::fprintf(stderr, "    %s\n", qPrintable(sent.simplified().left(160)));
                    }
                    if (!filtered)
                        filterFigures(config, connection, list, q, model, equipment);
                }
            }
            report(config, QStringLiteral("query pages: peak memory"), double(peakRssKb()),
                   double(childrenPeakRssKb()), "kB");
        });
}
