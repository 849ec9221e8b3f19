/*
 * Tests the export writers by writing every format from the shared fixture and reading the files
 * back through separate readers: LibreOffice conversions, a CSV parser, Qt's XML reader, SQLite,
 * libreadstat, a hand-made LDIF split and the program's own xlsx source. Each cell is compared
 * with the fixture's rows. The files are built lazily, once, in written() and shared by the tests
 * that only read them. Tests that need their own options or tables export into their own
 * QTemporaryDir. expectCell compares cells, and a Reading states what each format loses, such as
 * non-ASCII characters, line breaks, name length or number precision.
 */
#include "platform/exchange/import_source.h"
#include "platform/exchange/writer.h"
#include "platform/lang/interface_texts.h"
#include "tests/platform/exchange/export_fixture.h"
#include "tests/platform/exchange/export_readers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <readstat.h>
#include <sqlite3.h>

// Texts in failure messages as text.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kelmora::test {
namespace {

using db::FieldType;
using exchange::ExportProfile;
using exchange::ValueFormat;

// A memory table's definition with the fields given.
db::DatasetDef memoryDef(const char* name, const std::vector<std::pair<const char*, FieldType>>& fields) {
    // Fields keep the order of the list given, and their names are taken as Latin-1 bytes.
    db::DatasetDef def;
    def.name = QString::fromLatin1(name);
    // The workbook tests below open a db::MemTable on a definition made here.
    def.kind = db::DatasetKind::Memory;
    for (const auto& [field, type] : fields) {
        db::FieldDef f;
        f.name = QString::fromLatin1(field);
        f.type = type;
        def.fields.push_back(f);
    }
    return def;
}

// Every format written once from the fixture, and what LibreOffice reads
// back from those it opens. LibreOffice takes seconds to start: the
// conversions run once for the whole program, four at a time.
struct Written {
    // Holds every written file at its top level and the LibreOffice output in its read subfolder.
    QTemporaryDir dir;
    std::map<QString, QString> files; // format -> file written
    std::map<QString, Table> office;  // format -> rows as LibreOffice read them
    // Writer errors carry the format id before the message; conversion errors are added as the
    // conversion returns them.
    QStringList errors;

    // Gives an empty path for a format whose writer threw, since only successful writes enter
    // files.
    QString path(const QString& format) const {
        const auto it = files.find(format);
        return it == files.end() ? QString() : it->second;
    }
};

// The function-local static is initialized once, on the first call, even when tests call it from
// several threads, and the heap object lives until the program ends, so the returned reference
// stays valid.
const Written& written() {
    static Written* w = [] {
        auto* out = new Written;
        auto table = makeExportFixture();
        // A throwing writer is recorded and the loop goes on, so one failing format does not hide
        // the rest; that format then has no entry in files.
        for (const exchange::FormatInfo& f : exchange::formats()) {
            ExportProfile profile;
            // Each format gets a default profile with only format and file name set; for example,
            // id xls with suffix xls is written to list_xls.xls.
            profile.format = f.id;
            // One base name per format: LibreOffice names its output after it.
            profile.fileName = out->dir.filePath(QStringLiteral("list_%1.%2").arg(f.id, f.suffix));
            try {
                exchange::exportDataSet(*table, profile);
                out->files[f.id] = profile.fileName;
            } catch (const exchange::ExchangeError& e) {
                out->errors << f.id + QStringLiteral(": ") + e.message();
            }
        }
        // Conversion output goes to a subfolder, so the top folder holds only the written files.
        const QString conv = out->dir.filePath(QStringLiteral("read"));
        QDir().mkpath(conv);
        // Leaves out formats whose writer failed, so conversions are asked only for files that
        // exist; a group may end up empty.
        const auto paths = [&](std::initializer_list<const char*> ids) {
            QStringList l;
            for (const char* id : ids)
                if (!out->path(QString::fromLatin1(id)).isEmpty())
                    l << out->path(QString::fromLatin1(id));
            return l;
        };
        // Each std::async run converts one group of files with one filter option, empty for the
        // default, and returns an empty string on success or an error text.
        std::vector<std::future<QString>> runs;
        runs.push_back(std::async(std::launch::async, convertWithOffice,
                                  paths({"xlsx", "xls", "wks", "wq1", "slk"}), officeCsvTarget(), conv,
                                  QString()));
        // DIF names no character set: the reader is told UTF-8.
        runs.push_back(std::async(std::launch::async, convertWithOffice, paths({"dif"}), officeCsvTarget(),
                                  conv, QStringLiteral("DIF:76")));
        runs.push_back(std::async(std::launch::async, convertWithOffice, paths({"dbf"}), officeCsvTarget(),
                                  conv, QStringLiteral("dBase:76")));
        runs.push_back(std::async(std::launch::async, convertWithOffice, paths({"html"}), officeCsvTarget(),
                                  conv, QStringLiteral("calc_HTML_WebQuery")));
        // Word-processor files hold the rows as a text table, so they are converted to fodt and
        // read with parseFodtTable rather than parsed as CSV.
        runs.push_back(std::async(std::launch::async, convertWithOffice, paths({"docx", "rtf"}),
                                  QStringLiteral("fodt"), conv, QString()));
        // get() waits for each run in turn, so every conversion has finished before any output
        // file is looked for below.
        for (auto& r : runs) {
            const QString error = r.get();
            if (!error.isEmpty())
                out->errors << error;
        }
        // Output is found by base name: list_xls.xls leads to read/list_xls.csv. Formats that were
        // not converted, such as csv or sql, find neither file and get no office entry.
        for (const auto& [id, file] : out->files) {
            const QString base = conv + QLatin1Char('/') + QFileInfo(file).completeBaseName();
            if (QFile::exists(base + QStringLiteral(".csv")))
                out->office[id] = parseCsv(readText(base + QStringLiteral(".csv")));
            else if (QFile::exists(base + QStringLiteral(".fodt")))
                out->office[id] = parseFodtTable(base + QStringLiteral(".fodt"));
        }
        return out;
    }();
    return *w;
}

// The fixture's field names in definition order, built once; title rows, XML field lists and SPSS
// names are compared with this list.
const QStringList& fieldNames() {
    static const QStringList names = [] {
        QStringList l;
        for (const db::FieldDef& f : exportFixtureDef().fields)
            l << f.name;
        return l;
    }();
    return names;
}

// How a reader gives back what a format holds.
struct Reading {
    // Format id, also the key into Written::office.
    const char* format;
    bool asciiOnly = false;      // other characters were written as '?'
    bool singleLine = false;     // line breaks and tabs were written as blanks
    bool collapseBlanks = false; // the reader collapses white space
    double tolerance = 1e-12;    // relative, for numbers
    bool nullFlagFalse = false;  // an empty flag reads as False
    int nameLength = 0;          // field names cut to this length
};

// Turns fixture text into what the format can store. Line breaks and tabs become blanks first,
// then each UTF-16 unit above 127 becomes one '?', then white space is collapsed if asked. For
// example, "a\tb\nÇ" with singleLine and asciiOnly becomes "a b ?".
QString asWritten(QString text, const Reading& r) {
    if (r.singleLine) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    if (r.asciiOnly)
        for (QChar& c : text)
            if (c.unicode() > 127)
                c = QLatin1Char('?');
    // simplified() trims both ends and turns every run of white space into one blank, as a
    // collapsing reader does.
    return r.collapseBlanks ? text.simplified() : text;
}

// One cell as read against the value written.
void expectCell(const Reading& r, const QString& got, const QVariant& want, FieldType type,
                const QString& where) {
    // Checks a cell by field type: nulls must read empty, numbers must fall within a relative
    // tolerance, dates and flags are compared by meaning, and everything else is compared as text
    // after asWritten.
    const ValueFormat values;
    // Adds the place, such as "dbf row 2 field Notes", to every failure reported below.
    SCOPED_TRACE(where.toStdString());
    if (want.isNull()) {
        // For a reader that shows an empty logical as False, both an empty cell and "false" in any
        // case pass for a null Boolean.
        if (r.nullFlagFalse && type == FieldType::Boolean)
            EXPECT_TRUE(got.isEmpty() || got.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                << got.toStdString();
        else
            EXPECT_EQ(got, QString());
        return;
    }
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Float:
    case FieldType::Currency: {
        double v = 0;
        // An ASSERT inside this void function returns only from expectCell, so the other cells are
        // still checked.
        ASSERT_TRUE(values.parseNumber(got, &v)) << "not a number: " << got.toStdString();
        // The allowed error is the larger of 1e-9 and |want| times tolerance. For a Weight of
        // 1,234,567.25 the Lotus tolerance of 1e-7 allows about 0.12 and the default 1e-12 about
        // 1.2e-6; for a zero value the 1e-9 floor applies.
        EXPECT_NEAR(v, want.toDouble(), std::max(1e-9, std::abs(want.toDouble()) * r.tolerance))
            << got.toStdString();
        break;
    }
    case FieldType::DateTime:
        // The text must parse back to the same instant as the fixture's date and time.
        EXPECT_EQ(values.parseDateTime(got), want.toDateTime()) << got.toStdString();
        break;
    case FieldType::Boolean: {
        // Accepts true or false in any case, or 1 or 0. Any other text fails the first check, and
        // the second check then treats it as false.
        const bool truth =
            got.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || got == QLatin1String("1");
        const bool falsity =
            got.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || got == QLatin1String("0");
        EXPECT_TRUE(truth || falsity) << got.toStdString();
        EXPECT_EQ(truth, want.toBool()) << got.toStdString();
        break;
    }
    default:
        // For Text, Memo and other types, the cell, collapsed if the reader collapses, must equal
        // the fixture text changed as the format stores it.
        EXPECT_EQ(r.collapseBlanks ? got.simplified() : got, asWritten(want.toString(), r));
    }
}

// rows[0] is the title row, and exactly one row per fixture record must follow. Titles keep only
// the part before the first comma, names are cut to nameLength when it is set, and short rows are
// padded before each cell goes to expectCell.
void expectTable(const Reading& r, const Table& rows) {
    const std::vector<QVariantList> want = exportFixtureRows();
    const db::DatasetDef def = exportFixtureDef();
    // A failing ASSERT stops only this table; the caller goes on with the next format.
    ASSERT_EQ(rows.size(), want.size() + 1) << r.format;
    QStringList titles = rows[0];
    for (QString& t : titles)
        t = t.section(QLatin1Char(','), 0, 0); // dBase titles read "Name,C,40"
    QStringList names = fieldNames();
    // With nameLength 10, ServiceDate is expected as ServiceDat.
    if (r.nameLength)
        for (QString& n : names)
            n = n.left(r.nameLength);
    EXPECT_EQ(titles, names) << r.format;
    for (size_t i = 0; i < want.size(); ++i) {
        QStringList row = rows[i + 1];
        while (row.size() < want[i].size())
            row << QString(); // readers leave out empty cells at the end
        // Types come from the fixture definition by column position, so the reader's columns must
        // be in the fixture's order.
        for (int c = 0; c < want[i].size(); ++c)
            expectCell(
                r, row[c], want[i][c], def.fields[size_t(c)].type,
                QStringLiteral("%1 row %2 field %3").arg(QLatin1String(r.format)).arg(i + 1).arg(names[c]));
    }
}

// Fails with all collected writer and conversion messages. Each format's file must exist and be
// non-empty.
TEST(ExportWriters, EveryFormatIsWritten) {
    const Written& w = written();
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(QLatin1Char('\n')).toStdString();
    for (const exchange::FormatInfo& f : exchange::formats())
        EXPECT_GT(QFileInfo(w.path(f.id)).size(), 0) << f.id.toStdString();
    // Nothing but the files themselves is left beside them.
    QStringList left;
    // The iterator is not recursive, so only names starting with a dot in the top folder count;
    // the read subfolder is not searched.
    for (QDirIterator it(w.dir.path(), QDir::Files | QDir::Hidden); it.hasNext();)
        if (QFileInfo(it.next()).fileName().startsWith(QLatin1Char('.')))
            left << it.fileName();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST(ExportWriters, LibreOfficeReadsBackEveryValue) {
    const Written& w = written();
    // Fields are filled in declaration order: format, asciiOnly, singleLine, collapseBlanks,
    // tolerance, nullFlagFalse, nameLength. So html collapses blanks, while dbf reads empty flags
    // as False and cuts names to ten characters.
    const std::vector<Reading> readings = {
        {"xlsx"},
        {"xls"},
        {"html", false, false, true},
        {"docx"},
        {"rtf"},
        {"dbf", false, false, false, 1e-12, true, 10},
        {"slk", false, true},
        {"dif", false, true},
        // LibreOffice reads Lotus numbers to eight significant digits.
        {"wks", true, true, false, 1e-7},
        {"wq1", true, true, false, 1e-7},
    };
    for (const Reading& r : readings) {
        const auto it = w.office.find(QString::fromLatin1(r.format));
        // A format with no LibreOffice output fails once, with every collected error, and the loop
        // goes on.
        if (it == w.office.end()) {
            ADD_FAILURE() << "LibreOffice did not read the " << r.format
                          << " file: " << w.errors.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        expectTable(r, it->second);
    }
}

TEST(ExportWriters, DelimitedTextQuotesWhatNeedsItAndEndsRecordsWithCrLf) {
    // A missing or unreadable file gives empty bytes, which the next ASSERT reports.
    const QByteArray bytes = [] {
        QFile f(written().path(QStringLiteral("csv")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("PartCode,PartName,Notes,Quantity,Weight,Price,ServiceDate,Done\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 4) << "one CR LF per record; the line break inside a value stays LF";
    const ValueFormat values;
    const db::DatasetDef def = exportFixtureDef();
    const Table rows = parseCsv(QString::fromUtf8(bytes));
    const std::vector<QVariantList> want = exportFixtureRows();
    ASSERT_EQ(rows.size(), want.size() + 1);
    // QStringList::value gives an empty string for a missing cell, so a short row fails on that
    // cell instead of reading past the end.
    for (size_t i = 0; i < want.size(); ++i)
        for (int c = 0; c < want[i].size(); ++c)
            EXPECT_EQ(rows[i + 1].value(c), values.format(want[i][c], def.fields[size_t(c)].type))
                << "row " << i + 1 << " field " << c;

    // A semicolon as delimiter quotes the values holding one instead.
    auto table = makeExportFixture();
    // With titleRow off and only PartName and Weight chosen, the file holds just the three
    // records; the null PartName of the last record reads back as an empty cell.
    QTemporaryDir dir;
    ExportProfile profile;
    profile.format = QStringLiteral("csv");
    profile.delimiter = QLatin1Char(';');
    profile.titleRow = false;
    profile.fields = QStringList{QStringLiteral("PartName"), QStringLiteral("Weight")};
    profile.fileName = dir.filePath(QStringLiteral("semi.txt"));
    exchange::exportDataSet(*table, profile);
    EXPECT_EQ(parseCsv(readText(profile.fileName), QLatin1Char(';')),
              (Table{{QStringLiteral("He said \"hi\", then; left"), QStringLiteral("1,234,567.25")},
                     {QStringLiteral("Çağrı Ğüşİı ÖÇ"), QStringLiteral("1,000,000,000,000,000")},
                     {QString(), QStringLiteral("0")}}));
}

// Each field element adds a name and type, and each record element starts a row. Each value
// element is parsed with the type of the field at its position, or becomes null when null="true".
// Dates are compared as QDateTime and Int values as 64-bit numbers, so only the value counts, not
// the variant type.
TEST(ExportWriters, XmlReadsBackWithTypesAndNulls) {
    QFile f(written().path(QStringLiteral("xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList fields, types;
    std::vector<QVariantList> records;
    const ValueFormat values;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("field")) {
            fields << xml.attributes().value(QLatin1String("name")).toString();
            types << xml.attributes().value(QLatin1String("type")).toString();
        } else if (xml.name() == QLatin1String("record")) {
            records.emplace_back();
        } else if (xml.name() == QLatin1String("value")) {
            const bool isNull = xml.attributes().value(QLatin1String("null")) == QLatin1String("true");
            // The column is the number of values already in the record, so values must come in
            // field order.
            const int column = int(records.back().size());
            // readElementText consumes the element up to its end tag, so the next readNext
            // continues after it.
            const QString text = xml.readElementText();
            records.back() << (isNull ? QVariant()
                                      : values.parse(text, exportFixtureDef().fields[size_t(column)].type));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(fields, fieldNames());
    EXPECT_EQ(types,
              (QStringList{"Text", "Text", "Memo", "Integer", "Float", "Currency", "DateTime", "Boolean"}));
    const std::vector<QVariantList> want = exportFixtureRows();
    ASSERT_EQ(records.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        for (int c = 0; c < want[i].size(); ++c) {
            if (want[i][c].typeId() == QMetaType::QDateTime)
                EXPECT_EQ(records[i][c].toDateTime(), want[i][c].toDateTime());
            else if (want[i][c].typeId() == QMetaType::Int)
                EXPECT_EQ(records[i][c].toLongLong(), want[i][c].toLongLong());
            else
                EXPECT_EQ(records[i][c], want[i][c]) << "row " << i << " field " << c;
        }
}

// XML parsers turn literal CR and CR LF into LF, so the value reads back as written only if its
// carriage returns are stored escaped.
TEST(ExportWriters, XmlKeepsCarriageReturnsOfAValue) {
    auto table = makeExportFixture();
    // edit() and post() change the record the table's cursor is on; the test expects that record's
    // Notes as the first value in the file.
    table->edit();
    (*table)[QStringLiteral("Notes")].setValue(QStringLiteral("first\r\nsecond\rthird"));
    table->post();
    QTemporaryDir dir;
    ExportProfile profile;
    profile.format = QStringLiteral("xml");
    profile.fields = QStringList{QStringLiteral("Notes")};
    profile.fileName = dir.filePath(QStringLiteral("notes.xml"));
    exchange::exportDataSet(*table, profile);

    QFile f(profile.fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList notes;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("value"))
            notes << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.first(), QStringLiteral("first\r\nsecond\rthird"));
}

// Runs the exported script on an in-memory SQLite database whose dbo table mirrors the fixture's
// fields. It then reads the rows back in rowid order, expecting one row per record.
TEST(ExportWriters, SqlStatementsRunOnAFreshDatabase) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    // The guard closes the database on every way out of the test, including a failing ASSERT.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(handle, &sqlite3_close);
    ASSERT_EQ(sqlite3_exec(handle,
                           "CREATE TABLE dbo (PartCode TEXT, PartName TEXT, Notes TEXT, Quantity INTEGER, "
                           "Weight REAL, Price REAL, ServiceDate TEXT, Done BOOLEAN)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QByteArray script = readText(written().path(QStringLiteral("sql"))).toUtf8();
    char* error = nullptr;
    // sqlite3_exec runs the script's statements in turn and stops at the first error, whose text
    // is printed.
    ASSERT_EQ(sqlite3_exec(handle, script.constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");

    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT * FROM dbo ORDER BY rowid", -1, &st, nullptr), SQLITE_OK);
    const std::vector<QVariantList> want = exportFixtureRows();
    size_t row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ASSERT_LT(row, want.size());
        // Column numbers follow the fixture: 3 Quantity, 4 Weight, 5 Price, 6 ServiceDate and 7
        // Done; columns 0 to 2 are compared as text.
        for (int c = 0; c < 8; ++c) {
            const QVariant& w = want[row][c];
            SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(row).arg(c).toStdString());
            // A null fixture value must arrive as SQL NULL, not as an empty string or zero.
            if (w.isNull()) {
                EXPECT_EQ(sqlite3_column_type(st, c), SQLITE_NULL);
                continue;
            }
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            switch (c) {
            case 3:
                EXPECT_EQ(sqlite3_column_int64(st, c), w.toLongLong());
                break;
            case 4:
            case 5:
                // Doubles are compared exactly, so the script must carry every digit the value
                // needs.
                EXPECT_EQ(sqlite3_column_double(st, c), w.toDouble());
                break;
            case 6:
                // ServiceDate is stored as text: the time is parsed from the full "yyyy-MM-dd
                // HH:mm:ss" form and the date from its first ten characters.
                EXPECT_EQ(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).time(),
                          w.toDateTime().time());
                EXPECT_EQ(QDate::fromString(text.left(10), Qt::ISODate), w.toDateTime().date());
                break;
            case 7:
                EXPECT_EQ(sqlite3_column_int(st, c) != 0, w.toBool());
                break;
            default:
                EXPECT_EQ(text, w.toString());
            }
        }
        ++row;
    }
    // The statement is finalized before the guard closes the database; sqlite3_close refuses to
    // close while statements remain.
    sqlite3_finalize(st);
    EXPECT_EQ(row, want.size());
}

// What libreadstat reads from the SPSS file: names, then values by row.
struct SavRead {
    // Variable names in file order.
    QStringList names;
    // Print formats, empty for a variable without one, so indexes stay aligned with names.
    QStringList formats;
    // Values indexed by observation number, each row in the order libreadstat reports its values.
    std::vector<QVariantList> rows;
};

TEST(ExportWriters, SpssFileReadsBackThroughLibreadstat) {
    SavRead read;
    readstat_parser_t* parser = readstat_parser_init();
    // Called once per variable; the SavRead arrives through the context pointer given to
    // readstat_parse_sav.
    readstat_set_variable_handler(parser, [](int, readstat_variable_t* v, const char*, void* ctx) {
        auto* r = static_cast<SavRead*>(ctx);
        r->names << QString::fromUtf8(readstat_variable_get_name(v));
        const char* format = readstat_variable_get_format(v);
        r->formats << QString::fromUtf8(format ? format : "");
        return int(READSTAT_HANDLER_OK);
    });
    readstat_set_value_handler(parser,
                               [](int obs, readstat_variable_t* v, readstat_value_t value, void* ctx) {
                                   auto* r = static_cast<SavRead*>(ctx);
                                   if (int(r->rows.size()) <= obs)
                                       r->rows.resize(size_t(obs) + 1);
                                   QVariant out;
                                   if (readstat_value_is_system_missing(value))
                                       out = QVariant();
                                   else if (readstat_value_type(value) == READSTAT_TYPE_STRING) {
                                       const QString s = QString::fromUtf8(readstat_string_value(value));
                                       // An empty string becomes null, so it matches a null
                                       // fixture value in a text field.
                                       out = s.isEmpty() ? QVariant() : QVariant(s);
                                   } else
                                       out = readstat_double_value(value);
                                   (void)readstat_variable_get_index(v);
                                   r->rows[size_t(obs)] << out;
                                   return int(READSTAT_HANDLER_OK);
                               });
    const readstat_error_t error = readstat_parse_sav(
        parser, QFile::encodeName(written().path(QStringLiteral("sav"))).constData(), &read);
    // The parser is freed before the ASSERT, so it is released whether or not the parse succeeded.
    readstat_parser_free(parser);
    ASSERT_EQ(error, READSTAT_OK) << readstat_error_message(error);

    EXPECT_EQ(read.names, fieldNames());
    // Field 6, ServiceDate, must carry a DATETIME print format.
    EXPECT_TRUE(read.formats[6].startsWith(QLatin1String("DATETIME"))) << read.formats[6].toStdString();
    const std::vector<QVariantList> want = exportFixtureRows();
    ASSERT_EQ(read.rows.size(), want.size());
    // SPSS date values count seconds from 1582-10-14 00:00; a value of 86400 reads as 1582-10-15
    // 00:00.
    const QDateTime gregorian(QDate(1582, 10, 14), QTime(0, 0), Qt::UTC);
    for (size_t i = 0; i < want.size(); ++i) {
        for (int c = 0; c < want[i].size(); ++c) {
            const QVariant& w = want[i][c];
            const QVariant& got = read.rows[i].value(c);
            SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(i).arg(c).toStdString());
            // Done must read as 1 or 0, columns 3 to 5 are compared exactly as doubles, and
            // columns 0 to 2 as text.
            if (w.isNull())
                EXPECT_TRUE(got.isNull());
            else if (c == 6)
                EXPECT_EQ(gregorian.addMSecs(qint64(got.toDouble() * 1000)), w.toDateTime());
            else if (c == 7)
                EXPECT_EQ(got.toDouble(), w.toBool() ? 1.0 : 0.0);
            else if (c >= 3)
                EXPECT_EQ(got.toDouble(), w.toDouble());
            else
                EXPECT_EQ(got.toString(), w.toString());
        }
    }
}

// Each non-null fixture value must appear as an attribute equal to ValueFormat's text, and each
// null value must have no attribute at all.
TEST(ExportWriters, LdifEntriesHoldEveryValueBase64WhereNeeded) {
    QString text = readText(written().path(QStringLiteral("ldif")));
    // Unfolding must come before splitting: "Notes: abc\r\n def" becomes "Notes: abcdef".
    text.replace(QLatin1String("\r\n "), QString()); // unfold
    const QStringList entries = text.split(QStringLiteral("\r\n\r\n"));
    ASSERT_EQ(entries.size(), 4); // the version line, then one entry per record
    EXPECT_EQ(entries[0], QStringLiteral("version: 1"));
    const ValueFormat values;
    const db::DatasetDef def = exportFixtureDef();
    const std::vector<QVariantList> want = exportFixtureRows();
    for (size_t i = 0; i < want.size(); ++i) {
        std::map<QString, QString> attributes;
        // SkipEmptyParts drops the empty piece a trailing CR LF would leave.
        for (const QString& line : entries[int(i) + 1].split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // indexOf finds the first colon, so a colon inside a value stays in the value.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            ASSERT_GT(colon, 0) << line.toStdString();
            const QString name = line.left(colon);
            // "name:: " marks base64 of UTF-8, trimmed before decoding; "name: " is plain, taken
            // from two characters past the colon.
            if (line.mid(colon, 2) == QLatin1String("::"))
                attributes[name] =
                    QString::fromUtf8(QByteArray::fromBase64(line.mid(colon + 2).trimmed().toLatin1()));
            else
                attributes[name] = line.mid(colon + 2);
        }
        EXPECT_TRUE(attributes[QStringLiteral("dn")].startsWith(QStringLiteral("PartCode=")));
        for (int c = 0; c < want[i].size(); ++c) {
            const QString name = def.fields[size_t(c)].name;
            if (want[i][c].isNull())
                EXPECT_EQ(attributes.count(name), 0u) << name.toStdString();
            else
                EXPECT_EQ(attributes[name], values.format(want[i][c], def.fields[size_t(c)].type))
                    << name.toStdString();
        }
    }
}

// Fields are chosen by name in the profile's order. "partcode" shows that the match ignores case,
// while the title row uses the definition's spelling. The third row is the second record. An
// unknown field or a format without a writer throws ExchangeError.
TEST(ExportWriters, FieldsAreChosenAndOrderedByTheProfile) {
    auto table = makeExportFixture();
    QTemporaryDir dir;
    ExportProfile profile;
    profile.format = QStringLiteral("csv");
    profile.fields = QStringList{QStringLiteral("Price"), QStringLiteral("partcode")};
    profile.fileName = dir.filePath(QStringLiteral("two.csv"));
    exchange::exportDataSet(*table, profile);
    const Table rows = parseCsv(readText(profile.fileName));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{"Price", "PartCode"}));
    EXPECT_EQ(rows[2], (QStringList{"$0.0125", "B<&>"}));

    profile.fields = QStringList{QStringLiteral("NoSuchField")};
    EXPECT_THROW(exchange::exportDataSet(*table, profile), exchange::ExchangeError);
    profile.fields.clear();
    profile.format = QStringLiteral("access"); // no writer
    EXPECT_THROW(exchange::exportDataSet(*table, profile), exchange::ExchangeError);
}

// A file of the chosen name that exists keeps its content when an export
// is cancelled or fails, and no temporary file stays behind.
class LeavesNoHalfFile : public ::testing::Test {
protected:
    // Writes the file that must survive through QSaveFile, so it is complete before each test
    // starts.
    void SetUp() override {
        target = dir.filePath(QStringLiteral("parts.xls"));
        QSaveFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the file as it was");
        ASSERT_TRUE(f.commit());
    }
    // Compares the whole content and the full file list, hidden names included, against the single
    // target.
    void expectUntouched() {
        EXPECT_EQ(readText(target), QStringLiteral("the file as it was"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("parts.xls")});
    }
    QTemporaryDir dir;
    QString target;
};

// Builds 1500 rows with only PartCode set. Each format writes over the same target, so each must
// leave the first content in place.
TEST_F(LeavesNoHalfFile, WhenCancelled) {
    db::DatasetDef def = exportFixtureDef();
    db::MemTable table(def);
    table.open();
    for (int i = 0; i < 1500; ++i) {
        table.append();
        table[QStringLiteral("PartCode")].setAsString(QStringLiteral("P%1").arg(i));
        table.post();
    }
    for (const char* format : {"xls", "xlsx", "docx", "dbf", "paradox", "sav", "csv"}) {
        ExportProfile profile;
        profile.format = QString::fromLatin1(format);
        profile.fileName = target;
        qint64 seen = 0;
        // The callback allows writing while fewer than 500 rows are reported; the first report of
        // 500 returns false, and that must be the last report.
        const auto result = exchange::exportDataSet(table, profile, [&](qint64 written, qint64 total) {
            EXPECT_EQ(total, 1500);
            seen = written;
            return written < 500; // cancel after the first block
        });
        EXPECT_EQ(result, exchange::ExportResult::Cancelled) << format;
        EXPECT_EQ(seen, 500) << format;
        expectUntouched();
    }
}

// 8200 rows exceed the 8192-row limit that the expected message names; the failed export must
// leave the target as it was.
TEST_F(LeavesNoHalfFile, WhenAWriterFails) {
    // More rows than the format holds: the writer fails after writing many.
    db::DatasetDef def = exportFixtureDef();
    db::MemTable table(def);
    table.open();
    for (int i = 0; i < 8200; ++i) {
        table.append();
        table[QStringLiteral("Quantity")].setAsInteger(i);
        table.post();
    }
    ExportProfile profile;
    profile.format = QStringLiteral("wks");
    profile.fileName = target;
    try {
        exchange::exportDataSet(table, profile);
        ADD_FAILURE() << "a Lotus sheet cannot hold 8,200 rows";
    } catch (const exchange::ExchangeError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("8192"))) << e.message().toStdString();
    }
    expectUntouched();
}

// The table is never opened, yet the export counts as Written and yields the title row alone.
TEST(ExportWriters, ClosedListWritesTitlesOnly) {
    db::MemTable table(exportFixtureDef());
    QTemporaryDir dir;
    ExportProfile profile;
    profile.format = QStringLiteral("csv");
    profile.fileName = dir.filePath(QStringLiteral("empty.csv"));
    EXPECT_EQ(exchange::exportDataSet(table, profile), exchange::ExportResult::Written);
    EXPECT_EQ(parseCsv(readText(profile.fileName)), Table{fieldNames()});
}

// An Excel file that cannot be written is named by the grid texts'
// workbook message, in their language, before the reason; other formats
// keep their own message.
TEST(ExportWriters, AnExcelFileThatCannotBeWrittenSaysSoInTheGridTexts) {
    // The destructor restores the built-in grid texts even when an ASSERT ends the test early, so
    // later tests see the built-in texts.
    struct Restore {
        ~Restore() { lang::gridTexts().restoreBuiltIn(); }
    } restore;
    auto table = makeExportFixture();
    const struct {
        const char* format;
        const char* text; // the grid text set first; null: the built-in one
        bool named;       // whether the message starts with it
    } cases[] = {
        {"xls", nullptr, true},
        {"xls", "Fehler beim Schreiben der XLS-Datei", true},
        {"xlsx", "Fehler beim Schreiben der XLS-Datei", true},
        {"csv", "Fehler beim Schreiben der XLS-Datei", false},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a text set by the previous case does not carry over.
        lang::gridTexts().restoreBuiltIn();
        if (c.text)
            lang::gridTexts().set(QStringLiteral("scxWorkbookWrite"), QString::fromUtf8(c.text));
        // Without a set text, the built-in message is expected; the xlsx case shows that both
        // Excel writers use the same text key.
        const QString expected =
            c.text ? QString::fromUtf8(c.text) : QStringLiteral("Error writing XLS file");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ExportProfile profile;
        profile.format = QString::fromLatin1(c.format);
        profile.fileName = folder + QStringLiteral("/parts.") + QString::fromLatin1(c.format);
        // The folder goes away once every row is written: the file cannot
        // be completed.
        const auto removeFolder = [&](qint64 written, qint64 total) {
            if (written == total)
                QDir(folder).removeRecursively();
            return true;
        };
        try {
            exchange::exportDataSet(*table, profile, removeFolder);
            ADD_FAILURE() << c.format << ": written into a folder that is gone";
        } catch (const exchange::ExchangeError& e) {
            // For Excel formats the message must start with the text and a newline and then carry
            // a non-empty reason; for csv it must not start that way.
            EXPECT_EQ(e.message().startsWith(expected + QLatin1Char('\n')), c.named)
                << c.format << ": " << e.message().toStdString();
            EXPECT_GT(e.message().size(), expected.size() + 1) << "the reason follows";
        }
    }
}

// Texts that XML cannot carry as they are, texts that look like the
// workbook's own escapes, blanks at either end and numbers that need every
// digit come back from the workbook as they were written.
TEST(ExportWriters, XlsxValuesReadBackThroughBothWorkbookReaders) {
    // A memory table of texts and doubles that must survive an xlsx round trip exactly.
    const db::DatasetDef def = memoryDef("Texts", {{"Text", FieldType::Memo}, {"Number", FieldType::Float}});
    // 0.1 + 0.2 and 123456789.123456789 need 17 significant digits, 1e15 + 0.5 and -0.0078125 are
    // exact binary values, and 1e-300 has a tiny exponent.
    const std::vector<std::pair<QString, double>> rows = {
        {QStringLiteral("_x0041_ stays as typed, _x00e9_ too"), 0.1 + 0.2},
        {QStringLiteral("bell\a, carriage return\r\nand a NUL-less control \x1f"), 1e15 + 0.5},
        {QStringLiteral(" blanks at both ends "), -2147483648.0},
        {QStringLiteral("<b>&amp;</b> \"quoted\" 'single'"), 123456789.123456789},
        {QStringLiteral("_x_ and _x12_ and _X0041_ are no escapes"), -0.0078125},
        {QStringLiteral("Çağrı Привет 😀"), 1e-300},
        {QString(), 7.0}, // an empty cell before the number
    };
    db::MemTable table(def);
    table.open();
    for (const auto& [t, n] : rows) {
        table.append();
        table[QStringLiteral("Text")].setValue(t);
        table[QStringLiteral("Number")].setValue(n);
        table.post();
    }
    // Puts the cursor back on the first row after the appends, before the export.
    table.first();
    QTemporaryDir dir;
    ExportProfile profile;
    profile.format = QStringLiteral("xlsx");
    profile.fileName = dir.filePath(QStringLiteral("texts.xlsx"));
    ASSERT_EQ(exchange::exportDataSet(table, profile), exchange::ExportResult::Written);

    // liborcus finds the sheet (it skips texts stored in cells: the import
    // reads such workbooks with its own reader).
    EXPECT_EQ(exchange::xlsxSheets(profile.fileName), QStringList{"Sheet1"});
    {
        // The program's own xlsx reader must return the two titles as columns, then every row in
        // order with text and number unchanged, and nothing more.
        auto source = exchange::openXlsxSource(profile.fileName, QString());
        EXPECT_EQ(source->columns(), (QStringList{"Text", "Number"}));
        QVariantList row;
        for (const auto& [t, n] : rows) {
            ASSERT_TRUE(source->next(row));
            ASSERT_EQ(row.size(), 2);
            EXPECT_EQ(row[0].toString(), t);
            EXPECT_EQ(row[1].toDouble(), n) << t.toStdString();
        }
        EXPECT_FALSE(source->next(row));
    }
}

// A workbook of many megabytes of worksheet: every row reads back, in
// order; cancelled half way, it leaves no file and no temporary one.
TEST(ExportWriters, ALargeWorkbookReadsBackWholeOrLeavesNothing) {
    // Builds 30000 rows of No and a long text, and moves the cursor back to the first row before
    // each export.
    const db::DatasetDef def = memoryDef("Lines", {{"No", FieldType::Integer}, {"Text", FieldType::Memo}});
    constexpr int kRows = 30000;
    const auto textOf = [](int i) { return QStringLiteral("Line %1 ").arg(i).repeated(20); };
    db::MemTable table(def);
    table.open();
    for (int i = 1; i <= kRows; ++i) {
        table.append();
        table[QStringLiteral("No")].setAsInteger(i);
        table[QStringLiteral("Text")].setAsString(textOf(i));
        table.post();
    }
    QTemporaryDir dir;
    ExportProfile profile;
    profile.format = QStringLiteral("xlsx");
    profile.fileName = dir.filePath(QStringLiteral("lines.xlsx"));

    table.first();
    // Cancelled once 15000 rows are reported; the folder must then be empty, holding neither the
    // target nor a temporary file.
    EXPECT_EQ(
        exchange::exportDataSet(table, profile, [&](qint64 written, qint64) { return written < kRows / 2; }),
        exchange::ExportResult::Cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    table.first();
    // The full export leaves only lines.xlsx, over 100,000 bytes, and each row reads back with No
    // equal to its 1-based position and the same text.
    ASSERT_EQ(exchange::exportDataSet(table, profile), exchange::ExportResult::Written);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lines.xlsx"});
    EXPECT_GT(QFileInfo(profile.fileName).size(), 100000);
    auto source = exchange::openXlsxSource(profile.fileName, QString());
    QVariantList row;
    int read = 0;
    while (source->next(row)) {
        ++read;
        ASSERT_EQ(row.size(), 2);
        // ASSERT stops at the first mismatch, so a shifted row does not report thousands of
        // failures.
        ASSERT_EQ(row[0].toInt(), read);
        ASSERT_EQ(row[1].toString(), textOf(read));
    }
    EXPECT_EQ(read, kRows);
}

} // namespace
} // namespace kelmora::test
