// Importing spare parts: 100,000 rows (1,000 with --quick) from a CSV file
// and from an XLSX workbook, each row inserted and posted through the data
// module's spare-part table with its record rules, as the import wizard
// does. The reference is the sqlite3 client's ".import" of the same CSV
// into a table of the same columns in a new SQLite file: a bulk load with
// no rules and one transaction, the floor for any import.
//
// Figures: the import's wall time (file read, values checked, rows
// stored), its rows per second, and the program's peak memory (beside it
// the peak of its child processes: sqlite3 and the workbook reader).

#include "bench/harness/bench_harness.h"
#include "bench/harness/bench_main_form.h"
#include "data/dataset_defs.h"
#include "data/main_form_link.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "i18n/catalogues.h"
#include "platform/db/alias.h"
#include "platform/exchange/background_source.h"
#include "platform/exchange/import_run.h"
#include "platform/exchange/import_source.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>
#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

// The header of both generated files and the names that the import matches to the spare-part
// table's fields. The order follows partRow's values, and writeXlsx stores indexes 9 to 11
// (ReorderPoint, Maximum, CurrentQuantity) as numbers.
const QStringList kColumns = {
    "PartCode", "PartName", "GroupCode", "Explanations", "Manufacturer", "ManufacturersPartCode",
    "Vendor",   "Price",    "Unit",      "ReorderPoint", "Maximum",      "CurrentQuantity"};

// Builds row i from i alone, so the CSV file and the workbook hold the same rows on every run. For
// i = 1234 the row is code IMP-0001234, group G34, Maker 34, Vendor 64, price $334.34, reorder
// point 4, maximum 24 and quantity 12. The name carries a comma and quotes, and every fifth row
// has explanations with a line break, so quoting and multi-line fields are exercised. The IMP-
// prefix is what removeImported deletes by.
QStringList partRow(int i) {
    return {QStringLiteral("IMP-%1").arg(i, 7, 10, QLatin1Char('0')),
            QStringLiteral("Imported part %1, \"grade %2\"").arg(i).arg(i % 7),
            QStringLiteral("G%1").arg(i % 40),
            i % 5 == 0 ? QStringLiteral("Checked on arrival\r\nkeep dry") : QString(),
            QStringLiteral("Maker %1").arg(i % 300),
            QStringLiteral("M-%1").arg(i * 7),
            QStringLiteral("Vendor %1").arg(i % 90),
            QStringLiteral("$%1.%2").arg(i % 900).arg(i % 100, 2, 10, QLatin1Char('0')),
            QStringLiteral("pcs"),
            QString::number(i % 10),
            QString::number(i % 10 + 20),
            QString::number(i % 13)};
}

// Quotes a value only when it holds a comma, a quote or a line feed, and doubles any inner quotes.
// For example, Imported part 3, "grade 3" becomes "Imported part 3, ""grade 3""". An empty value
// writes nothing between the commas.
QByteArray csvField(const QString& v) {
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n'))) {
        QString q = v;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return "\"" + q.toUtf8() + "\"";
    }
    return v.toUtf8();
}

// Writes the header and then rows 1 to rows, each ended by CR LF. The file is flushed and closed
// when f goes out of scope.
void writeCsv(const QString& path, int rows) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the CSV file");
    f.write(kColumns.join(QLatin1Char(',')).toUtf8() + "\r\n");
    for (int i = 1; i <= rows; ++i) {
        QByteArray line;
        const QStringList r = partRow(i);
        for (int c = 0; c < r.size(); ++c) {
            if (c)
                line += ',';
            line += csvField(r[c]);
        }
        f.write(line + "\r\n");
    }
}

// In libxlsxwriter's constant-memory mode a row is flushed when the next one begins, so cells must
// be written row by row in order, as both loops do. The header is sheet row 0, and part i is sheet
// row i.
void writeXlsx(const QString& path, int rows) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Parts");
    for (int c = 0; c < kColumns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), kColumns[c].toUtf8().constData(), nullptr);
    for (int i = 1; i <= rows; ++i) {
        const QStringList r = partRow(i);
        for (int c = 0; c < r.size(); ++c) {
            // An empty value leaves its cell out, so four rows in five have no explanations cell.
            if (r[c].isEmpty())
                continue;
            // Only the three quantity columns become numbers; the price stays text with its dollar
            // sign.
            if (c >= 9)
                worksheet_write_number(sheet, lxw_row_t(i), lxw_col_t(c), r[c].toDouble(), nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(i), lxw_col_t(c), r[c].toUtf8().constData(), nullptr);
        }
    }
    // The workbook is only written out on close, so a write failure shows here.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write the XLSX file");
}

// Runs on the separate check connection. It is called before the first import to clear rows left
// by an earlier run, and after each import so that the next source can insert the same part codes
// again.
void removeImported(QSqlDatabase& check) {
    QSqlQuery q(check);
    if (!q.exec(QStringLiteral("DELETE FROM dbo.MaintenanceSparePart WHERE PartCode LIKE 'IMP-%'")))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// sqlite3 ".import" of the CSV into a new file: wall time in ms.
double sqliteImportMs(const QString& csv, const QString& folder) {
    const QString file = QDir(folder).filePath(QStringLiteral("reference.sqlite"));
    // The file is removed first so that the script's CREATE TABLE starts on a new database every
    // time.
    QFile::remove(file);
    QStringList columns;
    for (const QString& c : kColumns)
        columns << c + QStringLiteral(" TEXT");
    // --skip 1 passes over the header line. The script reaches sqlite3 on its standard input.
    const QString script = QStringLiteral("CREATE TABLE MaintenanceSparePart (%1);\n.mode csv\n"
                                          ".import --skip 1 '%2' MaintenanceSparePart\n")
                               .arg(columns.join(QStringLiteral(", ")), csv);
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {file});
    if (!p.waitForStarted())
        throw std::runtime_error("sqlite3 cannot be started");
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray err = p.readAllStandardError();
    // Any text on standard error fails the run, as does a non-zero exit code, so an .import that
    // reports a problem is not timed as a success.
    if (p.exitCode() != 0 || !err.trimmed().isEmpty())
        throw std::runtime_error("sqlite3 .import failed: " + err.toStdString());
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv, QStringLiteral("import of spare parts from CSV and XLSX through the data module"),
        [](const BenchConfig& config) {
            const int rows = config.quick ? 1000 : 100000;
            QTemporaryDir files;
            // home is the program folder the module runs in; KELMORA_HOME is cleared again at the
            // end.
            QTemporaryDir home;
            if (!files.isValid() || !home.isValid())
                throw std::runtime_error("cannot make a temporary folder");
            const QString csv = QDir(files.path()).filePath(QStringLiteral("parts.csv"));
            const QString xlsx = QDir(files.path()).filePath(QStringLiteral("parts.xlsx"));
            // Both files are written before any timing starts, so generating them is not counted.
            writeCsv(csv, rows);
            writeXlsx(xlsx, rows);

            // A connection of its own, apart from the data module's, used for the cleanup deletes.
            QSqlDatabase check = openDatabase(config, QStringLiteral("import-check"));
            removeImported(check);

            useProgramFolder(home.path(), config);
            // No main form is linked while the module is built; the bench form is linked only
            // afterwards.
            data::setMainFormLink(nullptr);
            auto dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(),
                                                                     data::bindRecordRules);
            BenchMainForm form;
            data::setMainFormLink(&form);
            data::session().CurrentUserName = QStringLiteral("Admin");
            data::session().AuthDescriptions = QStringLiteral("Insert/Delete");
            // This one dataset takes both imports and the three-row run. It is refreshed after
            // each cleanup so that it does not hold deleted rows.
            db::DataSet& parts = (*dm)[QStringLiteral("SparePartTable")];

            const double reference = sqliteImportMs(csv, files.path());
            struct Source {
                const char* name;
                exchange::SourceSettings settings;
            };
            exchange::SourceSettings fromCsv;
            fromCsv.path = csv;
            exchange::SourceSettings fromXlsx;
            fromXlsx.format = exchange::SourceFormat::Xlsx;
            fromXlsx.path = xlsx;
            for (const Source& s : {Source{"CSV", fromCsv}, Source{"XLSX", fromXlsx}}) {
                // The timer starts before the source is opened, so opening the file and mapping
                // its columns count in the import's time.
                QElapsedTimer t;
                t.start();
                // As the import wizard reads: on a thread of its own (a
                // workbook in the reader process), the rows stored here.
                const exchange::SourceSettings settings = s.settings;
                auto source = std::make_unique<exchange::BackgroundSource>(
                    [settings] { return exchange::openSource(settings); });
                // Columns are matched by name to the fields that importFields offers for the
                // table, so kColumns must use the table's field names.
                exchange::ImportRun run(
                    parts, exchange::mappingByName(exchange::importFields(parts), source->columns()));
                const exchange::ImportOutcome outcome = run.run(*source);
                const double ms = double(t.nsecsElapsed()) / 1e6;
                if (outcome.problem)
                    throw std::runtime_error(outcome.problem->message().toStdString());
                if (outcome.imported != rows)
                    throw std::runtime_error("not every row was imported");
                report(config, QStringLiteral("import: %1 spare parts from %2").arg(rows).arg(s.name), ms,
                       reference);
                // For example, 100,000 rows in 25,000 ms give 4,000 rows/s. The reference goes
                // through the same formula.
                report(config, QStringLiteral("import: rows per second from %1").arg(s.name),
                       rows / (ms / 1000.0), rows / (reference / 1000.0), QStringLiteral("rows/s"));
                removeImported(check);
                parts.refresh();
            }
            {
                // What the import sends for three rows, on every connection.
                const QString few = QDir(files.path()).filePath(QStringLiteral("few.csv"));
                // Writes parts IMP-0000001 to IMP-0000003, so the cleanup below removes them as
                // well.
                writeCsv(few, 3);
                exchange::SourceSettings settings;
                settings.path = few;
                // Opened directly on this thread, without a BackgroundSource.
                auto source = exchange::openSource(settings);
                exchange::ImportRun run(
                    parts, exchange::mappingByName(exchange::importFields(parts), source->columns()));
                // Watches the module's database and is created just before the run.
                StatementRecorder recorder(config, dm->MaintenanceDatabase);
                run.run(*source);
                std::fprintf(stderr, "  importing 3 rows sends %lld statements:\n",
                             static_cast<long long>(recorder.statements().size()));
                for (const QString& sent : recorder.statements())
                    std::fprintf(stderr, "    %s\n", qPrintable(sent.simplified().left(120)));
                removeImported(check);
                parts.refresh();
            }
            // Both peaks are read in kB and shown in MB; for example, 204,800 kB is 200 MB.
            report(config, QStringLiteral("import: peak memory"), double(peakRssKb()) / 1024.0,
                   double(childrenPeakRssKb()) / 1024.0, QStringLiteral("MB"));
            // The form is unlinked before the module is destroyed. The check handle is dropped
            // before its connection is closed by name, so no copy of it is still held.
            data::setMainFormLink(nullptr);
            dm.reset();
            qunsetenv("KELMORA_HOME");
            check = QSqlDatabase();
            closeDatabase(QStringLiteral("import-check"));
        });
}
