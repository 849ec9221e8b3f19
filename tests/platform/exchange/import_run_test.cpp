// Importing spare parts and equipment through the data module's tables,
// with their record rules, on both engines.

#include "data/import_titles.h"
#include "platform/exchange/exchange_profile.h"
#include "platform/exchange/import_profile.h"
#include "platform/exchange/import_run.h"
#include "platform/exchange/writer.h"
#include "tests/data/rules_fixture.h"
#include "tests/platform/exchange/import_files.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>
#include <stdexcept>

namespace kelmora::test {
namespace {

using exchange::FieldMapping;
using exchange::ImportOutcome;
using exchange::ImportRun;
using exchange::Mapping;

// Counts the rows handed out, to show what was read.
class CountingSource : public exchange::ImportSource {
public:
    // Takes the rows by value and moves them in, so the source owns its copy and the caller's
    // vector plays no further part.
    explicit CountingSource(std::vector<QVariantList> rows)
        : m_rows(std::move(rows)) {}
    // The header is fixed to these two names, so tests using this source pass an explicit mapping
    // from PartCode and PartName instead of matching by name.
    QStringList columns() const override { return {"PartCode", "PartName"}; }
    // Hands out the rows in order and returns false past the end; read grows only when a row is
    // actually handed out, so it counts what a run consumed, for example 0 for a refused user and
    // 2 for a cancel after two rows.
    bool next(QVariantList& row) override {
        if (m_at >= m_rows.size())
            return false;
        ++read;
        row = m_rows[m_at++];
        return true;
    }
    int read = 0;

private:
    std::vector<QVariantList> m_rows;
    // Index of the next row to hand out; it equals m_rows.size() once the source is exhausted.
    size_t m_at = 0;
};

// The order is relied on by position: storedParts selects in this order, addPart assigns its
// values by position, and tests read section 1 as PartName and section 7 as Price.
const QStringList kPartColumns = {
    "PartCode", "PartName", "GroupCode", "Explanations", "Manufacturer", "ManufacturersPartCode",
    "Vendor",   "Price",    "Unit",      "ReorderPoint", "Maximum",      "CurrentQuantity"};

// Runs once per database engine through KELMORA_INSTANTIATE_ENGINES; db, ds, dm, form, exec, count
// and scalar come from RulesTest.
class ImportRunTest : public RulesTest {
protected:
    // Resolves a name inside the fixture's temporary directory, which goes away with the fixture,
    // so each test starts without earlier files.
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Every stored spare part, ordered by code, every column as text.
    QStringList storedParts() {
        QStringList rows;
        QSqlQuery q(db);
        // Reads the table itself through SQL on db rather than the data set's records; ORDER BY
        // PartCode makes comparisons independent of insert order.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM dbo.MaintenanceSparePart ORDER BY PartCode")
                               .arg(kPartColumns.join(QStringLiteral(", ")))));
        while (q.next()) {
            QStringList row;
            // A null becomes the marker <null>, so a null cell and an empty text stay apart in the
            // joined row; for example, P-2's missing group prints as <null>.
            for (int i = 0; i < kPartColumns.size(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << row.join(QStringLiteral(" | "));
        }
        return rows;
    }
    // Keeps only the first " | " section of each stored row, which is PartCode, ordered by code as
    // storedParts is.
    QStringList storedCodes() {
        QStringList codes;
        for (const QString& r : storedParts())
            codes << r.section(QStringLiteral(" | "), 0, 0);
        return codes;
    }

    // Goes through the data set's insert, field and post steps rather than SQL. A list shorter
    // than kPartColumns sets only the leading columns, so {"DUP", "stored before"} gives PartCode
    // and PartName and leaves the rest as the data set makes them.
    void addPart(const QVariantList& values) {
        db::DataSet& t = ds("SparePartTable");
        t.insert();
        for (int i = 0; i < values.size(); ++i)
            t.fieldByName(kPartColumns[i]).setValue(values[i]);
        t.post();
    }

    // Writes the table's rows with the export's writer of the format.
    void exportParts(const QString& format, const QString& path) {
        // findFormat gives null for a format it does not know; ASSERT_NE then fails the test and
        // returns from this void helper before a writer is made.
        const exchange::FormatInfo* info = exchange::findFormat(format);
        ASSERT_NE(info, nullptr) << format.toStdString();
        db::DataSet& t = ds("SparePartTable");
        std::vector<exchange::ExportColumn> columns;
        for (const QString& name : kPartColumns) {
            const db::Field& f = t.fieldByName(name);
            // Only text columns carry their size; every other type passes 0.
            columns.push_back({name, f.type(), f.type() == db::FieldType::Text ? f.size() : 0, QString()});
        }
        exchange::ExportProfile profile;
        profile.format = format;
        std::unique_ptr<exchange::Writer> writer = info->make();
        // begin takes the path, the columns, the profile and the expected row count before any
        // writeRow; finish closes the output after the last block.
        writer->begin(path, columns, profile, t.recordCount());
        // DataSetBlocks fills rows one block at a time in kPartColumns order until next returns
        // false, so each row of the table is written once.
        exchange::DataSetBlocks blocks(t, kPartColumns);
        std::vector<QVariantList> rows;
        while (blocks.next(rows)) {
            for (const QVariantList& r : rows)
                writer->writeRow(r);
        }
        writer->finish();
    }

    // With an empty mapping, the file's columns are matched by name to the table's import fields
    // with the module's field titles, so a header such as "Model Year" in the equipment test
    // reaches its field; a given mapping is used unchanged. The same titles go to the run.
    ImportOutcome importFile(const exchange::SourceSettings& settings, const Mapping& mapping = {},
                             const char* table = "SparePartTable") {
        auto source = exchange::openSource(settings);
        db::DataSet& t = ds(table);
        const exchange::FieldTitles titles = data::importFieldTitles(t.name());
        const Mapping used =
            mapping.empty() ? exchange::mappingByName(exchange::importFields(t, titles), source->columns())
                            : mapping;
        ImportRun run(t, used, exchange::ValueFormat(), titles);
        return run.run(*source);
    }
    // Each call overwrites in.csv, so each case reads only its own bytes; settings other than the
    // path stay at their defaults.
    ImportOutcome importCsv(const QByteArray& csv, const Mapping& mapping = {}) {
        writeBytes(file("in.csv"), csv);
        exchange::SourceSettings s;
        s.path = file("in.csv");
        return importFile(s, mapping);
    }

    QTemporaryDir dir;
};

// The three rows carry what a writer and reader pair could lose: commas, quotes and mixed line
// breaks inside text, leading and trailing blanks, nulls in most columns, a fraction as small as
// 0.0125, a zero and a negative quantity. Each format exports them, empties the table and imports
// the file back, and the stored rows must read exactly as before.
TEST_P(ImportRunTest, ExportedFilesImportBackToEqualRows) {
    addPart({"P-1", "Ремень \"А\", клиновой", "G1", "line one\r\nline two\nline three", "Maker", "M-1",
             "Vendor", 1234.5, "pcs", 2.5, 10.0, 4.0});
    addPart({"P-2", "O'Ring; 12 mm", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0.0125,
             QVariant(), QVariant(), QVariant(), 0.0});
    addPart({"P-3", "  blanks around  ", "G2", "\"quoted\"", QVariant(), QVariant(), QVariant(), QVariant(),
             "kg", 1.0, 1000000.0, -3.75});
    const QStringList before = storedParts();
    ASSERT_EQ(before.size(), 3);

    struct Case {
        const char* format;
        exchange::SourceFormat source;
    };
    // Each case pairs the export format's name with the import reader that reads that file back.
    for (const Case& c :
         {Case{"csv", exchange::SourceFormat::Text}, Case{"xlsx", exchange::SourceFormat::Xlsx}}) {
        SCOPED_TRACE(c.format);
        const QString path = file(QStringLiteral("parts.") + QLatin1String(c.format));
        exportParts(QLatin1String(c.format), path);
        // The delete runs through SQL, outside the data set, so the refresh that follows is needed
        // for the data set to see the empty table before the import stores the same keys again.
        exec(db, QStringLiteral("DELETE FROM dbo.MaintenanceSparePart"));
        ds("SparePartTable").refresh();

        exchange::SourceSettings s;
        s.format = c.source;
        s.path = path;
        // No mapping is given, so the header the export wrote, made of the column names, is
        // matched by name.
        const ImportOutcome outcome = importFile(s);
        // gtest builds the streamed message only when the expectation fails, that is when problem
        // holds a value, so the dereference never reads an empty optional.
        EXPECT_FALSE(outcome.problem.has_value()) << outcome.problem->message().toStdString();
        EXPECT_EQ(outcome.imported, 3);
        EXPECT_EQ(storedParts().join(QLatin1Char('\n')).toStdString(),
                  before.join(QLatin1Char('\n')).toStdString());
    }
}

// The helper makes the workbook from CSV text; the doubled quotes in the quoted name become single
// quotes, and X-2's empty Price cell must be stored as null, not 0.
TEST_P(ImportRunTest, OldExcelWorkbookImports) {
    const QString xls =
        xlsFromCsv(QStringLiteral("import-parts"),
                   "PartCode,PartName,Price,CurrentQuantity\nX-1,\"Ремень, \"\"А\"\"\",12.5,3\n"
                   "X-2,Belt,,0\n");
    // An empty path means no workbook was made, and the test stops here.
    ASSERT_FALSE(xls.isEmpty());
    exchange::SourceSettings s;
    s.format = exchange::SourceFormat::Xls;
    s.path = xls;
    const ImportOutcome outcome = importFile(s);
    ASSERT_FALSE(outcome.problem.has_value()) << outcome.problem->message().toStdString();
    EXPECT_EQ(outcome.imported, 2);
    const QStringList rows = storedParts();
    ASSERT_EQ(rows.size(), 2);
    // Sections count from 0 in kPartColumns order: 1 is PartName and 7 is Price.
    EXPECT_EQ(rows[0].section(QStringLiteral(" | "), 1, 1), QStringLiteral("Ремень, \"А\""));
    EXPECT_DOUBLE_EQ(rows[0].section(QStringLiteral(" | "), 7, 7).toDouble(), 12.5);
    EXPECT_EQ(rows[1].section(QStringLiteral(" | "), 7, 7), QStringLiteral("<null>"));
}

// Each case has two good rows and a bad third, so each expects two rows imported, row 3 and its
// column named in the problem, and a message opening with them. DUP is stored beforehand, so the
// first case clashes with a stored row and the second with an earlier row of the same file.
TEST_P(ImportRunTest, StopsAtTheFirstBadRowKeepingTheRowsBefore) {
    addPart({"DUP", "stored before"});
    struct Case {
        const char* name;
        QByteArray csv;
        QString column;
        QString reason; // part of the message
    };
    // The third case puts a duplicate before a value that is no number, and the duplicate at row 3
    // is what is reported. In the fifth, "$2.50" in row 2 is accepted as an amount and "cheap" in
    // row 3 is not; in the fourth, "sixteen letters!" has 16 characters against the 15 that Unit
    // holds.
    const Case cases[] = {
        {"duplicate key", "PartCode,PartName\nA1,one\nA2,two\nDUP,three\nA4,four\n", "PartCode",
         "duplicate key"},
        {"duplicate key within the file", "PartCode,PartName\nA1,one\nA2,two\nA1,again\n", "PartCode",
         "duplicate key"},
        {"duplicate key before a value that is not a number", "PartCode,Price\nA1,1\nA2,2\nDUP,3\nA4,cheap\n",
         "PartCode", "duplicate key"},
        {"text longer than its field", "PartCode,Unit\nA1,pcs\nA2,kg\nA3,sixteen letters!\n", "Unit",
         "16 characters; the field holds at most 15"},
        {"a value that is not a number", "PartCode,Price\nA1,1\nA2,$2.50\nA3,cheap\n", "Price",
         "is not an amount"},
        {"required field empty", "PartCode,PartName\nA1,one\nA2,two\n,nameless\n", "PartCode", "required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeping DUP and removing the rest starts every case from the same single stored row, so
        // A1 and A2 from the previous case cause no clash.
        exec(db, QStringLiteral("DELETE FROM dbo.MaintenanceSparePart WHERE PartCode <> 'DUP'"));
        ds("SparePartTable").refresh();
        const ImportOutcome outcome = importCsv(c.csv);
        ASSERT_TRUE(outcome.problem.has_value());
        EXPECT_EQ(outcome.imported, 2);
        EXPECT_EQ(outcome.problem->row, 3);
        EXPECT_EQ(outcome.problem->column, c.column);
        const QString message = outcome.problem->message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Row 3, column \"%1\"").arg(c.column)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // Ordered by code, the two good rows sort before the stored DUP.
        EXPECT_EQ(storedCodes(), (QStringList{"A1", "A2", "DUP"}));
        // Browse shows the refused row's insert was not left open in the data set.
        EXPECT_EQ(ds("SparePartTable").state(), db::DataSetState::Browse);
    }
    // The longer text was not stored cut.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE Unit = 'sixteen letters'")),
        0);
}

// Each level that grants no insert, the empty one included, makes the run refuse before it asks
// the source for a row: nothing imported, nothing read, exactly one access-denied message and an
// empty table. The log is cleared first so messages hold only this round's.
TEST_P(ImportRunTest, AUserWhoMayNotInsertImportsNothingAndReadsNothing) {
    for (const char* level : {"Read only", "Update", ""}) {
        SCOPED_TRACE(level);
        data::session().AuthDescriptions = QString::fromLatin1(level);
        form.clearLog();
        CountingSource source({{"A1", "one"}, {"A2", "two"}});
        ImportRun run(ds("SparePartTable"), {{"PartCode", "PartCode"}, {"PartName", "PartName"}});
        const ImportOutcome outcome = run.run(source);
        EXPECT_TRUE(outcome.refused);
        EXPECT_EQ(outcome.imported, 0);
        EXPECT_EQ(source.read, 0);
        EXPECT_EQ(form.messages, QStringList{kAccessDenied});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart")), 0);
    }
}

// The header uses titles with spaces rather than field names; the amount is quoted because it
// holds a comma, and 3/7/2025 is read month first, giving 7 March 2025 as checked at the end. E-2
// leaves every optional field empty.
TEST_P(ImportRunTest, EquipmentRowsRunTheEquipmentRules) {
    writeBytes(file("eq.csv"), "Equipment Code,Description,Model Year,Purchase Date,Purchase Amount\n"
                               "E-1,Компрессор,2019,3/7/2025,\"$1,500.00\"\nE-2,Pump,,,\n");
    exchange::SourceSettings s;
    s.path = file("eq.csv");

    // The Equipments level decides, not the Descriptions level.
    data::session().AuthEquipments = QStringLiteral("Read only");
    form.clearLog();
    // With Equipments at Read only, the run is refused and shows just the access-denied message.
    ImportOutcome outcome = importFile(s, {}, "EquipmentTable");
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(form.messages, QStringList{kAccessDenied});

    // With Insert, both rows go in and no message is shown.
    data::session().AuthEquipments = QStringLiteral("Insert");
    form.clearLog();
    outcome = importFile(s, {}, "EquipmentTable");
    ASSERT_FALSE(outcome.problem.has_value()) << outcome.problem->message().toStdString();
    EXPECT_EQ(outcome.imported, 2);
    EXPECT_TRUE(form.messages.isEmpty());
    // Every insert switched the equipment page's lookup buttons on and
    // every post or cancel off again.
    EXPECT_TRUE(form.switches.contains(QStringLiteral("EquipmentLookupButtons on")));
    // After the last post the group is off again, while the switch log shows it was turned on
    // during the run.
    EXPECT_FALSE(form.isEnabled(data::LookupButtonGroup::EquipmentLookupButtons));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Description FROM dbo.Equipment WHERE EquipmentCode = 'E-1'"))
                  .toString(),
              QStringLiteral("Компрессор"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT ModelYear FROM dbo.Equipment WHERE EquipmentCode = 'E-1'")).toInt(),
        2019);
    // "$1,500.00" loses its currency sign and thousands separator and is stored as 1500.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT PurchaseAmount FROM dbo.Equipment WHERE EquipmentCode = 'E-1'"))
            .toDouble(),
        1500.0);
    db::DataSet& eq = ds("EquipmentTable");
    // findKey moves the data set to E-1, so the field read next belongs to that record; only the
    // date part is compared.
    ASSERT_TRUE(eq.findKey({QStringLiteral("E-1")}));
    EXPECT_EQ(eq.fieldByName(QStringLiteral("PurchaseDate")).asDateTime().date(), QDate(2025, 3, 7));
}

// The file uses semicolons, CRLF line ends, a quoted title holding the delimiter and doubled
// quotes, a price with a currency sign and an empty last cost. The profile is saved to a file and
// loaded back, and its mapping and delimiter must survive that.
TEST_P(ImportRunTest, ASavedMappingGivesTheSameImport) {
    const QByteArray csv = "Code;Title;Cost\r\nM-1;\"Первый; \"\"x\"\"\";$1.25\r\nM-2;Second;\r\n";
    writeBytes(file("m.csv"), csv);
    exchange::ImportProfile profile;
    profile.source.path = file("m.csv");
    profile.source.text.delimiter = QLatin1Char(';');
    profile.mapping = {{"PartCode", "Code"}, {"PartName", "Title"}, {"Price", "Cost"}};
    exchange::saveImportProfile(file("parts.profile"), profile);
    const exchange::ImportProfile loaded = exchange::loadImportProfile(file("parts.profile"));
    EXPECT_EQ(loaded.mapping, profile.mapping);
    EXPECT_EQ(loaded.source.text.delimiter, QLatin1Char(';'));

    // Imports with the profile's source settings, mapping and value format, keeps the stored rows,
    // then empties the table and refreshes the data set, so the second call starts empty and can
    // store M-1 and M-2 again.
    auto direct = [&](const exchange::ImportProfile& s) {
        auto source = exchange::openSource(s.source);
        ImportRun run(ds("SparePartTable"), s.mapping, s.values);
        const ImportOutcome outcome = run.run(*source);
        EXPECT_FALSE(outcome.problem.has_value()) << outcome.problem->message().toStdString();
        const auto rows = storedParts();
        exec(db, QStringLiteral("DELETE FROM dbo.MaintenanceSparePart"));
        ds("SparePartTable").refresh();
        return rows;
    };
    const auto first = direct(profile);
    ASSERT_EQ(first.size(), 2);
    // The outer quotes are removed, the doubled quotes become one, and the semicolon inside stays
    // part of the value.
    EXPECT_EQ(first[0].section(QStringLiteral(" | "), 1, 1), QStringLiteral("Первый; \"x\""));
    EXPECT_EQ(direct(loaded).join(QLatin1Char('\n')).toStdString(),
              first.join(QLatin1Char('\n')).toStdString());

    // A mapping that names a column the file lacks is refused before a row
    // is read.
    profile.mapping.push_back({"Vendor", "Supplier"});
    // The mapping now also asks for a Supplier column; run throws ExchangeError instead of
    // returning an outcome, and the count shows no row of the file was stored.
    auto source = exchange::openSource(profile.source);
    ImportRun run(ds("SparePartTable"), profile.mapping);
    EXPECT_THROW(run.run(*source), exchange::ExchangeError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart")), 0);
}

// onProgress receives the number of rows stored so far and returns whether to go on: after C1 it
// sees 1 and continues, after C2 it sees 2 and returns false. The run then reports a cancel with
// C1 and C2 kept, and read is 2, so C3 was never asked for.
TEST_P(ImportRunTest, CancelKeepsTheRowsStored) {
    CountingSource source({{"C1", "one"}, {"C2", "two"}, {"C3", "three"}, {"C4", "four"}});
    ImportRun run(ds("SparePartTable"), {{"PartCode", "PartCode"}, {"PartName", "PartName"}});
    run.onProgress = [](qint64 rows, double) { return rows < 2; };
    const ImportOutcome outcome = run.run(source);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.imported, 2);
    EXPECT_EQ(source.read, 2);
    EXPECT_EQ(storedCodes(), (QStringList{"C1", "C2"}));
}

TEST_P(ImportRunTest, RowsOverManyBlocksStayUpToTheFirstProblem) {
    // Rows are written in blocks of one transaction without a savepoint per
    // row: a refused row far into a block undoes its block, whose rows
    // before it are stored again and committed (seen on another
    // connection), and no transaction is left open.
    addPart({"DUP", "stored before"});
    // With 2600 rows, a refused row at 2345 lies far from the start, and a cancel after 1501 falls
    // between the first and the last rows.
    const int rows = 2600;
    struct Case {
        const char* name;
        int badRow;   // the row that is refused (0: none)
        int cancelAt; // rows after which the user cancels (0: never)
        int expected; // rows stored by the import
    };
    // In each case expected follows from the others: a refused row n leaves n - 1 rows, so 2345
    // leaves 2344 and 1 leaves 0; a cancel after 1501 leaves 1501; no problem leaves all 2600.
    const Case cases[] = {
        {"duplicate key in a later block", 2345, 0, 2344},
        {"duplicate key as the first row", 1, 0, 0},
        {"cancelled within a block", 0, 1501, 1501},
        {"every row", 0, 0, rows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(db, QStringLiteral("DELETE FROM dbo.MaintenanceSparePart WHERE PartCode <> 'DUP'"));
        ds("SparePartTable").refresh();
        std::vector<QVariantList> source;
        // Row i gets B plus i in five zero-padded digits, for example 42 gives B00042, so text
        // order equals row order and MAX(PartCode) names the last stored row; the bad row takes
        // DUP instead, which clashes with the stored DUP.
        for (int i = 1; i <= rows; ++i)
            source.push_back({i == c.badRow ? QStringLiteral("DUP")
                                            : QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0')),
                              QStringLiteral("part %1").arg(i)});
        CountingSource counting(source);
        ImportRun run(ds("SparePartTable"), {{"PartCode", "PartCode"}, {"PartName", "PartName"}});
        if (c.cancelAt > 0)
            run.onProgress = [&c](qint64 stored, double) { return stored < c.cancelAt; };
        int savepoints = 0;
        int inserts = 0;
        // Counts the statements the program's connection sends by their first word; it is cleared
        // right after the run, so later queries are not counted and the references to these locals
        // are not used after the round ends.
        dm->MaintenanceDatabase.statementObserver = [&](const QString& text, const QVariantList&) {
            if (text.startsWith(QStringLiteral("SAVEPOINT")))
                ++savepoints;
            if (text.startsWith(QStringLiteral("INSERT")))
                ++inserts;
        };
        const ImportOutcome outcome = run.run(counting);
        dm->MaintenanceDatabase.statementObserver = nullptr;
        // Savepoints only for the rows stored again after a refused one.
        EXPECT_LE(savepoints, c.badRow > 0 ? 999 : 0);
        // Rows go several to a statement.
        if (c.badRow == 0) {
            // With no refused row, at most expected / 100 + 2 INSERT statements may run: 28 for
            // 2600 rows and 17 for 1501.
            EXPECT_LE(inserts, c.expected / 100 + 2);
        }
        EXPECT_EQ(outcome.imported, c.expected);
        EXPECT_EQ(outcome.problem.has_value(), c.badRow > 0);
        if (outcome.problem) {
            EXPECT_EQ(outcome.problem->row, c.badRow);
            EXPECT_TRUE(outcome.problem->reason.contains(QStringLiteral("duplicate key")))
                << outcome.problem->reason.toStdString();
        }
        EXPECT_EQ(outcome.cancelled, c.cancelAt > 0);
        // A depth of 0 shows every transaction the run began was committed or rolled back.
        EXPECT_EQ(dm->MaintenanceDatabase.transactionDepth(), 0);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode LIKE 'B%'")),
            c.expected);
        if (c.expected > 0) {
            // Together with the count, a highest code equal to the last expected one, for example
            // B02344, shows the stored rows are exactly the first expected rows.
            EXPECT_EQ(
                scalar(QStringLiteral("SELECT MAX(PartCode) FROM dbo.MaintenanceSparePart WHERE PartCode "
                                      "LIKE 'B%'"))
                    .toString(),
                QStringLiteral("B%1").arg(c.expected, 5, 10, QLatin1Char('0')));
        }
        // The data set is back in Browse however the run ended.
        EXPECT_EQ(ds("SparePartTable").state(), db::DataSetState::Browse);
    }
}

// A rule that fails with something other than a refusal ends the import
// with its error; the row's writes go back, the rows before it stay.
TEST_P(ImportRunTest, AnErrorInARuleKeepsTheRowsBeforeAndNotTheRow) {
    // afterPost is swapped for a handler that throws on E01200 and put back after the run, so the
    // rest of the test sees the data set's own handler again.
    db::DataSet& parts = ds("SparePartTable");
    const db::DataSet::Event before = parts.afterPost;
    parts.afterPost = [](db::DataSet& d) {
        if (d.fieldByName("PartCode").asString() == QStringLiteral("E01200"))
            throw std::runtime_error("a rule failed");
    };
    std::vector<QVariantList> source;
    // Codes run E00001 to E01500, so the throwing row is the 1200th and 1199 rows come before it.
    for (int i = 1; i <= 1500; ++i)
        source.push_back(
            {QStringLiteral("E%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("part %1").arg(i)});
    CountingSource counting(source);
    ImportRun run(parts, {{"PartCode", "PartCode"}, {"PartName", "PartName"}});
    // The rule's exception leaves run as std::runtime_error, not as an outcome with a problem.
    EXPECT_THROW(run.run(counting), std::runtime_error);
    parts.afterPost = before;
    EXPECT_EQ(dm->MaintenanceDatabase.transactionDepth(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode LIKE 'E%'")),
              1199);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = 'E01200'")), 0);
}

// Numbers that are no value of a number field stop the import at their row
// and column; nothing infinite or NaN reaches the table on either engine.
TEST_P(ImportRunTest, NonFiniteAndOversizedNumbersAreRefusedWhereTheyStand) {
    // Each case puts its bad value in row 2 between two good rows, so the run stops with N-1
    // stored, row 2 and the named column in the problem, and N-3 not stored. The bad values come
    // as doubles, as a spreadsheet cell can give them, or as text.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QVariant price;
        QVariant quantity;
        QString column;
    };
    // 1e20 exceeds NUMERIC(19,4), whose 19 digits leave 15 before the point, so every value it
    // holds is below 10^15.
    const Case cases[] = {
        {"NaN price from a spreadsheet", nan, 1.0, "Price"},
        {"infinite stock from a spreadsheet", 2.0, inf, "CurrentQuantity"},
        {"minus infinity", 2.0, -inf, "CurrentQuantity"},
        {"an amount past what NUMERIC(19,4) holds", 1e20, 1.0, "Price"},
        {"NaN as text", QStringLiteral("NaN"), 1.0, "Price"},
        {"Infinity as text", 2.0, QStringLiteral("Infinity"), "CurrentQuantity"},
        {"an amount as text past the field", QStringLiteral("1e20"), 1.0, "Price"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(db, QStringLiteral("DELETE FROM dbo.MaintenanceSparePart"));
        ds("SparePartTable").refresh();
        // Same shape as CountingSource but with three columns and no counter; each loop round
        // builds its own instance with that case's values.
        class Rows : public exchange::ImportSource {
        public:
            explicit Rows(std::vector<QVariantList> rows)
                : m_rows(std::move(rows)) {}
            QStringList columns() const override { return {"PartCode", "Price", "CurrentQuantity"}; }
            bool next(QVariantList& row) override {
                if (m_at >= m_rows.size())
                    return false;
                row = m_rows[m_at++];
                return true;
            }

        private:
            std::vector<QVariantList> m_rows;
            size_t m_at = 0;
        } source({{"N-1", 1.5, 2.0}, {"N-2", c.price, c.quantity}, {"N-3", 1.0, 1.0}});
        // Each column is mapped to the field of the same name.
        ImportRun run(ds("SparePartTable"),
                      {{"PartCode", "PartCode"}, {"Price", "Price"}, {"CurrentQuantity", "CurrentQuantity"}});
        const ImportOutcome outcome = run.run(source);
        ASSERT_TRUE(outcome.problem.has_value());
        EXPECT_EQ(outcome.imported, 1);
        EXPECT_EQ(outcome.problem->row, 2);
        EXPECT_EQ(outcome.problem->column, c.column);
        // Only N-1 is stored; N-3, after the refused row, is not.
        EXPECT_EQ(storedCodes(), QStringList{"N-1"});
    }
    // The field itself takes no NaN, whoever sets it.
    db::DataSet& t = ds("SparePartTable");
    // Setting a field directly meets the same rule: each non-finite value throws DatabaseError on
    // setValue, and cancel then drops the unfinished insert.
    t.insert();
    EXPECT_THROW(t.fieldByName(QStringLiteral("Price")).setValue(nan), db::DatabaseError);
    EXPECT_THROW(t.fieldByName(QStringLiteral("CurrentQuantity")).setValue(-inf), db::DatabaseError);
    EXPECT_THROW(t.fieldByName(QStringLiteral("ReorderPoint")).setValue(inf), db::DatabaseError);
    t.cancel();
    // No row with a null price shows the cancelled insert left nothing behind; N-1 from the last
    // case has 1.5.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE Price IS NULL")), 0);
}

// Makes every TEST_P above run once per engine.
KELMORA_INSTANTIATE_ENGINES(ImportRunTest);

// importValue returns the converted value or writes why not into the reason; a case fails when
// that reason is not empty. Text size counts characters, so "Ремень!" has 7 against 6, while two
// emoji, four UTF-16 units, fit a size of 2. 40000 is past SmallInt's 32767 and 3.5 is no integer.
// With the default ValueFormat, "1,234" gives 1234 but "1.234,5" is refused.
TEST(ImportValue, ConvertsOrSaysWhyNot) {
    const exchange::ValueFormat f;
    struct Case {
        QVariant cell;
        db::FieldType type;
        int size;
        QVariant expected; // null with a reason when `fails`
        bool fails;
    };
    // A number given for a DateTime is a day count from 30 December 1899 with the fraction as time
    // of day: 45723.5 is noon on 7 March 2025, 2958465.5 noon on 31 December 9999, and -693593
    // midnight on 1 January of year 1; one day further either way is refused.
    const Case cases[] = {
        {QString(), db::FieldType::Text, 10, QVariant(), false},
        {QStringLiteral("Ремень"), db::FieldType::Text, 6, QStringLiteral("Ремень"), false},
        {QStringLiteral("Ремень!"), db::FieldType::Text, 6, QVariant(), true},
        {QStringLiteral("😀😀"), db::FieldType::Text, 2, QStringLiteral("😀😀"), false}, // characters, not units
        {12.0, db::FieldType::Text, 10, QStringLiteral("12"), false},
        {QStringLiteral("1,234"), db::FieldType::Integer, 0, 1234, false},
        {3.5, db::FieldType::Integer, 0, QVariant(), true},
        {40000.0, db::FieldType::SmallInt, 0, QVariant(), true},
        {QStringLiteral("$1,234.50"), db::FieldType::Currency, 0, 1234.5, false},
        {QStringLiteral("1.234,5"), db::FieldType::Float, 0, QVariant(), true},
        {QStringLiteral("True"), db::FieldType::Boolean, 0, true, false},
        {QStringLiteral("maybe"), db::FieldType::Boolean, 0, QVariant(), true},
        {QStringLiteral("3/7/2025 9:05:00"), db::FieldType::DateTime, 0,
         QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC), false},
        {45723.5, db::FieldType::DateTime, 0, QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC), false},
        {QStringLiteral("13/45/2025"), db::FieldType::DateTime, 0, QVariant(), true},
        // Numbers that are not finite, and day numbers outside years 1 to
        // 9999, are no value of any field.
        {std::numeric_limits<double>::quiet_NaN(), db::FieldType::DateTime, 0, QVariant(), true},
        {std::numeric_limits<double>::infinity(), db::FieldType::DateTime, 0, QVariant(), true},
        {-std::numeric_limits<double>::infinity(), db::FieldType::Float, 0, QVariant(), true},
        {std::numeric_limits<double>::quiet_NaN(), db::FieldType::Currency, 0, QVariant(), true},
        {std::numeric_limits<double>::quiet_NaN(), db::FieldType::Integer, 0, QVariant(), true},
        {std::numeric_limits<double>::infinity(), db::FieldType::Text, 10, QVariant(), true},
        {1e20, db::FieldType::DateTime, 0, QVariant(), true},
        {-1e20, db::FieldType::DateTime, 0, QVariant(), true},
        {2958466.0, db::FieldType::DateTime, 0, QVariant(), true}, // 1 January 10000
        {2958465.5, db::FieldType::DateTime, 0, QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::UTC), false},
        {-693593.0, db::FieldType::DateTime, 0, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), false},
        {-693594.0, db::FieldType::DateTime, 0, QVariant(), true},
        {1e20, db::FieldType::Float, 0, 1e20, false},
        {1e20, db::FieldType::Currency, 0, QVariant(), true},
        {QStringLiteral("nan"), db::FieldType::Float, 0, QVariant(), true},
        {QStringLiteral("-inf"), db::FieldType::Float, 0, QVariant(), true},
        {QStringLiteral("1/1/10000"), db::FieldType::DateTime, 0, QVariant(), true},
        {QDateTime(QDate(12000, 1, 1), QTime(0, 0), Qt::UTC), db::FieldType::DateTime, 0, QVariant(), true},
        {QDateTime(), db::FieldType::DateTime, 0, QVariant(), true},
    };
    for (const Case& c : cases) {
        // The trace names the cell as text and the type by its enum number.
        SCOPED_TRACE(c.cell.toString().toStdString() + " as type " + std::to_string(int(c.type)));
        QString why;
        const QVariant v = exchange::importValue(c.cell, c.type, c.size, f, &why);
        // A failure is judged only by the reason, so a case that succeeds with a null value, such
        // as the empty text, must leave the reason empty.
        EXPECT_EQ(!why.isEmpty(), c.fails) << why.toStdString();
        // Date-times compare as date-times, doubles with EXPECT_DOUBLE_EQ and the rest as text, so
        // an expected null reads as an empty string and the integer 1234 as "1234".
        if (c.type == db::FieldType::DateTime && !c.fails)
            EXPECT_EQ(v.toDateTime(), c.expected.toDateTime());
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(v.toString(), c.expected.toString());
    }
}

} // namespace
} // namespace kelmora::test
