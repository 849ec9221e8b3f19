// The readers behind the import: every format gives the same column names
// and rows, streamed, with its faults reported as errors that name the
// source.

#include "platform/exchange/import_source.h"
#include "tests/platform/exchange/import_files.h"
#include "tests/support/test_database.h"
#include "tests/support/time_zone_guard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>

namespace kelmora::test {
namespace {

using exchange::ImportSource;
using exchange::SourceError;
using exchange::SourceFormat;
using exchange::SourceSettings;
using exchange::TextOptions;

// Nulls print as <null>, so padded cells and empty text differ in the expected rows.
QStringList texts(const QVariantList& row) {
    QStringList out;
    for (const QVariant& v : row)
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return out;
}

class ImportSourceTest : public ::testing::Test {
protected:
    // Resolves a name inside the test's own temporary directory.
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

// Each case writes its bytes to t.csv, opens them with its options, and compares the header names
// and every row as text.
TEST_F(ImportSourceTest, DelimitedTextCases) {
    struct Case {
        const char* name;
        QByteArray bytes;
        TextOptions options;
        QStringList columns;
        std::vector<QStringList> rows;
    };
    TextOptions semicolon;
    semicolon.delimiter = QLatin1Char(';');
    TextOptions noHeader;
    noHeader.headerRow = false;
    // In the third case the header fixes the width at three: the short row is padded with nulls
    // and the row with four values loses its fourth; the empty second name is numbered by position
    // as Column2. Line breaks inside quotes are kept as they are, a lone CR also ends a row, and a
    // blank line gives no row.
    const Case cases[] = {
        {"quotes, delimiters and line breaks inside quotes",
         "Code,Name\r\n\"P,1\",\"say \"\"hi\"\"\"\r\nP2,\"two\r\nlines\nand more\"\r\n",
         {},
         {"Code", "Name"},
         {{"P,1", "say \"hi\""}, {"P2", "two\r\nlines\nand more"}}},
        {"LF and CR line ends, blank lines skipped, no end of line at the end",
         "A,B\n1,2\r\n\n3,4\r5,6",
         {},
         {"A", "B"},
         {{"1", "2"}, {"3", "4"}, {"5", "6"}}},
        {"short rows padded, long rows cut, empty header names numbered",
         "A,,C\n1\n1,2,3,4\n",
         {},
         {"A", "Column2", "C"},
         {{"1", "<null>", "<null>"}, {"1", "2", "3"}}},
        {"another delimiter; a quote inside an unquoted value is a character",
         "A;B\nx\"y;\"a;b\"\n",
         semicolon,
         {"A", "B"},
         {{"x\"y", "a;b"}}},
        {"without a header row the columns are numbered",
         "1,2\n3,4\n",
         noHeader,
         {"Column1", "Column2"},
         {{"1", "2"}, {"3", "4"}}},
        {"a byte order mark is not part of the first name",
         "\xEF\xBB\xBFKod,Имя\nП-1,Ремень «А»\n",
         {},
         {"Kod", "Имя"},
         {{"П-1", "Ремень «А»"}}},
        {"empty file", "", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file("t.csv"), c.bytes);
        // The columns are checked before any row is read, so the header is already known once the
        // source is open.
        auto source = exchange::openTextSource(file("t.csv"), c.options);
        EXPECT_EQ(source->columns(), c.columns);
        // readAll from import_files drains the source into a vector of rows.
        const auto rows = readAll(*source);
        // ASSERT stops the case before indexing past the shorter list.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(texts(rows[i]), c.rows[i]) << "row " << i;
    }
}

// The same text is encoded in windows-1251 and read back with that encoding named, so Cyrillic
// names and values must come back unchanged.
TEST_F(ImportSourceTest, TextInAChosenCodePage) {
    QStringEncoder encoder("windows-1251");
    // Without a valid encoder the bytes would mean nothing, so the test stops here.
    ASSERT_TRUE(encoder.isValid());
    const QByteArray bytes = encoder.encode(QStringLiteral("Код;Название\r\nП-1;Подшипник\r\n"));
    writeBytes(file("cp.csv"), bytes);
    TextOptions options;
    options.delimiter = QLatin1Char(';');
    options.encoding = QStringLiteral("windows-1251");
    auto source = exchange::openTextSource(file("cp.csv"), options);
    EXPECT_EQ(source->columns(), (QStringList{"Код", "Название"}));
    const auto rows = readAll(*source);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(texts(rows[0]), (QStringList{"П-1", "Подшипник"}));
}

// Every fault here ends in SourceError, whether the bytes are no text, a quote is never closed,
// the encoding is unknown or the file is missing.
TEST_F(ImportSourceTest, TextFaultsAreErrors) {
    // Read as UTF-8, the same bytes are no text.
    QStringEncoder encoder("windows-1251");
    // Bad bytes may be found on open or on the first read, so both steps sit inside the one
    // EXPECT_THROW.
    writeBytes(file("cp.csv"), encoder.encode(QStringLiteral("A\nПодшипник\n")));
    EXPECT_THROW(
        {
            auto s = exchange::openTextSource(file("cp.csv"), {});
            readAll(*s);
        },
        SourceError);

    // The quote opened in the second line is never closed, so the first data row cannot end; next
    // throws and its message mentions quoting.
    writeBytes(file("open.csv"), "A,B\n1,\"never closed\n");
    auto open = exchange::openTextSource(file("open.csv"), {});
    QVariantList row;
    try {
        open->next(row);
        // Reaching this line means next returned without throwing.
        FAIL() << "an unclosed quote was read";
    } catch (const SourceError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("quoted"))) << e.what();
    }

    TextOptions unknown;
    unknown.encoding = QStringLiteral("no-such-charset");
    // An unknown encoding and a missing file are refused at open, before any row.
    EXPECT_THROW(exchange::openTextSource(file("open.csv"), unknown), SourceError);
    EXPECT_THROW(exchange::openTextSource(file("missing.csv"), {}), SourceError);
}

// Rows keep their cell types: doubles, booleans and nulls come back as such, and the empty fourth
// row gives no row, so P-3 is the third.
TEST_F(ImportSourceTest, WorkbookSheetsAndCells) {
    Sheet parts = {{"PartCode", "PartName", "Price", "InStock"},
                   {"P-1", "Ремень \"А\"\nвторая строка", 12.5, true},
                   {"P-2", QVariant(), 3.0, false},
                   {},
                   {"P-3", "после пустой строки", QVariant(), QVariant()}};
    // Texts in the workbook's shared table, and texts in their cells.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "texts in cells" : "shared texts");
        // The streamed flag chooses where texts are stored, the shared table or the cells, and
        // both must read the same. Info is written first, so it is the first sheet.
        writeXlsx(file("b.xlsx"), {{"Info", {{"just a note"}}}, {"Parts", parts}}, streamed);

        EXPECT_EQ(exchange::xlsxSheets(file("b.xlsx")), (QStringList{"Info", "Parts"}));
        auto source = exchange::openXlsxSource(file("b.xlsx"), QStringLiteral("Parts"));
        EXPECT_EQ(source->columns(), (QStringList{"PartCode", "PartName", "Price", "InStock"}));
        const auto rows = readAll(*source);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (QVariantList{"P-1", "Ремень \"А\"\nвторая строка", 12.5, true}));
        EXPECT_EQ(rows[1], (QVariantList{"P-2", QVariant(), 3.0, false}));
        EXPECT_EQ(rows[2][0], QVariant("P-3"));

        // Without a name, the first sheet.
        auto first = exchange::openXlsxSource(file("b.xlsx"), QString());
        // Info's single cell is its header row, so its text is the only column name.
        EXPECT_EQ(first->columns(), QStringList{"just a note"});

        // A sheet name not in the workbook ends in SourceError, whether on open or on reading.
        EXPECT_THROW(readAll(*exchange::openXlsxSource(file("b.xlsx"), QStringLiteral("Nope"))), SourceError);
    }
    writeBytes(file("not.xlsx"), "PartCode,PartName\n");
    // CSV bytes under an .xlsx name are no workbook.
    EXPECT_THROW(readAll(*exchange::openXlsxSource(file("not.xlsx"), QString())), SourceError);
}

TEST_F(ImportSourceTest, WorkbookLongerThanTheQueueAndLeftEarly) {
    // One header cell N and 5000 numbered rows below it.
    Sheet rows = {{"N"}};
    for (int i = 1; i <= 5000; ++i)
        rows.push_back({double(i)});
    writeXlsx(file("long.xlsx"), {{"S", rows}});
    {
        auto source = exchange::openXlsxSource(file("long.xlsx"), QString());
        const auto all = readAll(*source);
        ASSERT_EQ(all.size(), 5000u);
        // 5000 rows, the last holding 5000, show the rows come through to the end in order.
        EXPECT_EQ(all.back()[0].toDouble(), 5000.0);
    }
    // Left after three rows while the reader still has rows to hand over:
    // closing it ends the reading (the test would hang otherwise).
    auto source = exchange::openXlsxSource(file("long.xlsx"), QString());
    QVariantList row;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(source->next(row));
    // Resetting the pointer destroys the source while rows remain unread.
    source.reset();
}

// The helper makes an .xls from CSV text; an empty path means it could not, and the test stops.
// The Bought value is a wall-clock time on the day Berlin's clocks skip from 02:00 to 03:00.
TEST_F(ImportSourceTest, OldExcelWorkbookMadeByLibreOffice) {
    const QString xls =
        xlsFromCsv(QStringLiteral("parts"), "PartCode,PartName,Price,Bought\n\"P-1\",\"Ремень, "
                                            "\"\"А\"\"\",12.5,2025-03-30 02:30:00\nP-2,Belt,3,\n");
    ASSERT_FALSE(xls.isEmpty());
    EXPECT_EQ(exchange::xlsSheets(xls).size(), 1);
    ScopedTimeZone berlin("Europe/Berlin"); // its clocks skip 02:00-03:00 on 2025-03-30
    // The zone is set before the source opens, so all the reading below happens under it.
    auto source = exchange::openXlsSource(xls, QString());
    EXPECT_EQ(source->columns(), (QStringList{"PartCode", "PartName", "Price", "Bought"}));
    const auto rows = readAll(*source);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Ремень, \"А\""));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 12.5);
    // A date and time is the reading in the file, also one the local clock
    // skips.
    EXPECT_EQ(rows[0][3].toDateTime(), QDateTime(QDate(2025, 3, 30), QTime(2, 30), Qt::UTC));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("P-2"));
    // P-2's empty Bought cell is null, not an empty text or a zero date.
    EXPECT_TRUE(rows[1][3].isNull());

    writeBytes(file("not.xls"), "PartCode\n");
    // Text bytes under an .xls name are refused at open.
    EXPECT_THROW(exchange::openXlsSource(file("not.xls"), QString()), SourceError);
}

// The field list fixes the columns; each value finds its column by its field attribute, so the
// second record's Unit before PartCode still lands right, and a missing or null="true" value gives
// null. Entities are decoded, and values stay text: the price is "$1,234.50", unconverted.
TEST_F(ImportSourceTest, XmlInBothShapes) {
    writeBytes(
        file("export.xml"),
        "<?xml version=\"1.0\"?><dataset table=\"dbo\"><fields><field name=\"PartCode\" type=\"Text\"/>"
        "<field name=\"Price\" type=\"Currency\"/><field name=\"Unit\" type=\"Text\"/></fields><records>"
        "<record><value field=\"PartCode\">P-&lt;1&gt;</value><value field=\"Price\">$1,234.50</value>"
        "<value field=\"Unit\" null=\"true\"/></record>"
        "<record><value field=\"Unit\">шт.</value><value field=\"PartCode\">P-2</value></record>"
        "</records></dataset>");
    auto exported = exchange::openXmlSource(file("export.xml"));
    EXPECT_EQ(exported->columns(), (QStringList{"PartCode", "Price", "Unit"}));
    auto rows = readAll(*exported);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QVariantList{"P-<1>", "$1,234.50", QVariant()}));
    EXPECT_EQ(rows[1], (QVariantList{"P-2", QVariant(), "шт."}));

    // Without a field list the columns come from the child element names in the order first seen;
    // a row missing an element gets null there, and line breaks in text are kept.
    writeBytes(file("plain.xml"), "<Data><Row><A>1</A><B>x\ny</B></Row><Row><B>2</B></Row></Data>");
    auto plain = exchange::openXmlSource(file("plain.xml"));
    EXPECT_EQ(plain->columns(), (QStringList{"A", "B"}));
    rows = readAll(*plain);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QVariantList{"1", "x\ny"}));
    EXPECT_EQ(rows[1], (QVariantList{QVariant(), "2"}));

    writeBytes(file("broken.xml"), "<Data><Row><A>1</A></Row><Row><A>2</Row></Data>");
    // The broken file opens; its mismatched tag is found only while reading.
    auto broken = exchange::openXmlSource(file("broken.xml"));
    EXPECT_THROW(readAll(*broken), SourceError);
}

// No tool on this machine writes Access files, so only the refusal of
// what is no Access database is tested here.
TEST_F(ImportSourceTest, AccessFileThatIsNoneIsRefused) {
    // 8192 bytes of x are no Access database, and listing the tables of a missing file fails too.
    writeBytes(file("fake.mdb"), QByteArray(8192, 'x'));
    EXPECT_THROW(exchange::openAccessSource(file("fake.mdb"), QString()), SourceError);
    EXPECT_THROW(exchange::accessTables(file("missing.mdb")), SourceError);
}

// Each of the six formats must go to its name and back; an unknown name returns false and leaves
// the out value as it was.
TEST_F(ImportSourceTest, FormatNamesRoundTrip) {
    for (SourceFormat f : {SourceFormat::Text, SourceFormat::Xlsx, SourceFormat::Xls, SourceFormat::Xml,
                           SourceFormat::Access, SourceFormat::Database}) {
        SourceFormat back = SourceFormat::Text;
        ASSERT_TRUE(exchange::sourceFormatFromName(exchange::sourceFormatName(f), &back));
        EXPECT_EQ(back, f);
    }
    SourceFormat unchanged = SourceFormat::Xml;
    EXPECT_FALSE(exchange::sourceFormatFromName(QStringLiteral("paradox"), &unchanged));
    EXPECT_EQ(unchanged, SourceFormat::Xml);
}

// Another database read through its Qt driver, on both engines.
class DatabaseSourceTest : public ::testing::TestWithParam<db::Engine> {};

// PostgreSQL runs only when a server is available; SQLite always runs.
TEST_P(DatabaseSourceTest, TableAndQueryAreReadAndNothingElse) {
    QString why;
    if (GetParam() == db::Engine::PostgreSQL && !TestDatabase::postgresAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    TestDatabase database(GetParam(), false);
    {
        // The program's connection sees an SQLite file as the schema dbo.
        const QString table =
            GetParam() == db::Engine::SQLite ? QStringLiteral("dbo.partlist") : QStringLiteral("partlist");
        // A separate named connection creates and fills the table; the query is replaced and the
        // connection closed, and the handle goes out of scope at the block's end before
        // removeDatabase, so nothing still uses the connection when it is removed.
        QSqlDatabase db = database.connect(QStringLiteral("source-setup"));
        QSqlQuery ddl(db);
        ASSERT_TRUE(ddl.exec(
            QStringLiteral("CREATE TABLE %1 (code VARCHAR(20), name VARCHAR(80), price DOUBLE PRECISION)")
                .arg(table)))
            << ddl.lastError().text().toStdString();
        exec(db, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(table), {"P-1", "Ремень", 1.5});
        exec(db, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(table), {"P-2", "O'Ring", QVariant()});
        ddl = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("source-setup"));

    // The source gets the test database's driver, database, host, port and user, with the password
    // passed separately on each call.
    exchange::DatabaseConnection c;
    c.driver = database.alias().driver;
    c.databaseName = database.alias().database;
    c.host = database.alias().host;
    c.port = database.alias().port;
    c.user = database.user();

    // The table is listed under its plain name, without the dbo prefix used to create it on
    // SQLite.
    EXPECT_TRUE(exchange::databaseTables(c, database.password()).contains(QStringLiteral("partlist")));
    auto table = exchange::openDatabaseSource(c, database.password(), QStringLiteral("partlist"), QString());
    // Columns come in the table's order; P-2's NULL price comes back as null.
    EXPECT_EQ(table->columns(), (QStringList{"code", "name", "price"}));
    auto rows = readAll(*table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Ремень"));
    EXPECT_TRUE(rows[1][2].isNull());
    // Each source is released before the next is opened.
    table.reset();

    // A single SELECT with a trailing semicolon is accepted.
    auto query = exchange::openDatabaseSource(
        c, database.password(), QString(), QStringLiteral("SELECT name FROM partlist WHERE code = 'P-2';"));
    rows = readAll(*query);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("O'Ring"));
    query.reset();

    // A statement that is not a query, a second statement after a query, and a table name carrying
    // a statement are each refused with SourceError.
    EXPECT_THROW(exchange::openDatabaseSource(c, database.password(), QString(),
                                              QStringLiteral("DELETE FROM partlist")),
                 SourceError);
    EXPECT_THROW(exchange::openDatabaseSource(c, database.password(), QString(),
                                              QStringLiteral("SELECT 1; DELETE FROM partlist")),
                 SourceError);
    EXPECT_THROW(exchange::openDatabaseSource(c, database.password(),
                                              QStringLiteral("partlist; DROP TABLE partlist"), QString()),
                 SourceError);
    // The connection reads only: a writing statement hidden in a query is
    // refused (PostgreSQL: read-only session; SQLite: opened read-only and
    // no such statement) and leaves the rows.
    EXPECT_THROW(
        exchange::openDatabaseSource(
            c, database.password(), QString(),
            QStringLiteral("WITH gone AS (DELETE FROM partlist RETURNING code) SELECT code FROM gone")),
        SourceError);
    // Counting afterwards shows both rows survived every refused statement.
    auto counted = exchange::openDatabaseSource(c, database.password(), QString(),
                                                QStringLiteral("SELECT COUNT(*) FROM partlist"));
    rows = readAll(*counted);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 2);
    counted.reset();

    exchange::DatabaseConnection missing = c;
    missing.driver = QStringLiteral("QNOSUCHDRIVER");
    // An unknown Qt driver ends in SourceError.
    EXPECT_THROW(exchange::databaseTables(missing, QString()), SourceError);
}

// engineParamName gives each instance a readable engine name.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSourceTest,
                         ::testing::Values(db::Engine::SQLite, db::Engine::PostgreSQL), engineParamName);

} // namespace
} // namespace kelmora::test
