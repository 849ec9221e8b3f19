// Paradox tables written by the export read back through pxlib's own
// reading functions: field types, lengths and names, the number of
// records, every value (empty ones too) and the code page that keeps the
// texts.

#include "platform/core/date_format.h"
#include "platform/db/dataset.h"
#include "platform/exchange/writer.h"
#include "tests/platform/exchange/export_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <cmath>

namespace kelmora::test {
namespace {

using db::FieldType;

struct ReadField {
    QString name;
    int type = 0;
    int length = 0;
};

struct ReadTable {
    int codePage = 0;
    QString tableName;
    std::vector<ReadField> fields;
    std::vector<QVariantList> rows;
};

// Splits a millisecond count into whole days and the time of day. For example, 3 × 86400000 +
// 3723000 gives days = 3 and a remainder of 3723000 ms, which is 01:02:03. std::floor keeps that
// remainder within 0 to 86399999 even for a negative count, so it always fits QTime.
QDateTime fromParadoxTimestamp(double ms) {
    const long days = long(std::floor(ms / 86400000.0));
    int y = 0, m = 0, d = 0;
    // The day count plus 1721425 is what PX_SdnToGregorian turns into year, month and day. The
    // date branch in readParadox applies the same shift to a date field.
    PX_SdnToGregorian(days + 1721425, &y, &m, &d);
    return dates::naive(QDate(y, m, d), QTime::fromMSecsSinceStartOfDay(int(ms - double(days) * 86400000.0)));
}

// Reads the whole table with pxlib, texts recoded from the table's code
// page to UTF-8.
ReadTable readParadox(const QString& path) {
    ReadTable out;
    pxdoc_t* doc = PX_new();
    // gtest's ASSERT_ macros only work in functions that return void. This function returns a
    // ReadTable, so failures are recorded with EXPECT_ and ADD_FAILURE, and the function returns
    // early with whatever it has read so far.
    EXPECT_NE(doc, nullptr);
    if (!doc)
        return out;
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        ADD_FAILURE() << "pxlib cannot open " << path.toStdString();
        PX_delete(doc);
        return out;
    }
    // This must be set before any value is read. pxlib then recodes alpha fields from the table's
    // code page into UTF-8, which is why the alpha branch decodes them with QString::fromUtf8.
    EXPECT_EQ(PX_set_parameter(doc, "targetencoding", "UTF-8"), 0);
    // The code page is taken from the file header, not from the texts. The code page test compares
    // this number directly.
    out.codePage = doc->px_head->px_doscodepage;
    out.tableName = QString::fromLatin1(doc->px_head->px_tablename);
    const int fieldCount = PX_get_num_fields(doc);
    const pxfield_t* fields = PX_get_fields(doc);
    for (int i = 0; i < fieldCount; ++i)
        out.fields.push_back(
            {QString::fromLatin1(fields[i].px_fname), fields[i].px_ftype, fields[i].px_flen});
    const int records = PX_get_num_records(doc);
    // A single buffer sized to one whole record is reused for every record. PX_get_record fills it
    // before the fields are decoded from it.
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < records; ++r) {
        // On a read failure, the loop stops and the rows read so far are kept. The row count check
        // in the tests then fails as well.
        if (!PX_get_record(doc, r, record.data())) {
            ADD_FAILURE() << "pxlib cannot read record " << r;
            break;
        }
        QVariantList row;
        // Fields sit back to back in the record, in the order of the field list. This pointer
        // moves forward by each field's length after the field is decoded.
        char* at = record.data();
        for (const ReadField& f : out.fields) {
            // Each reading function answers 0 for an empty value.
            QVariant value;
            switch (f.type) {
            case pxfAlpha: {
                char* text = nullptr;
                // A result above 0 means a non-empty value. pxlib allocates the text, so it is
                // released through the document's own free function, whether or not a value was
                // taken.
                if (PX_get_data_alpha(doc, at, f.length, &text) > 0)
                    value = QString::fromUtf8(text);
                if (text)
                    doc->free(doc, text);
                break;
            }
            case pxfLong:
            case pxfDate: {
                // An empty long or date is four zero bytes, as Paradox
                // writes it; pxlib 0.6.8 reads them as -2147483648 instead
                // of answering 0, so they are looked at here.
                long n = 0;
                // A field whose bytes are all zero is left as a null QVariant without calling
                // pxlib. A date field holds a day count, which goes through the same shift as
                // fromParadoxTimestamp.
                if (QByteArray(at, f.length).count('\0') != f.length &&
                    PX_get_data_long(doc, at, f.length, &n) > 0) {
                    if (f.type == pxfLong) {
                        value = qint64(n);
                    } else {
                        int y = 0, m = 0, d = 0;
                        PX_SdnToGregorian(n + 1721425, &y, &m, &d);
                        value = dates::naive(QDate(y, m, d));
                    }
                }
                break;
            }
            case pxfShort: {
                short n = 0;
                if (PX_get_data_short(doc, at, f.length, &n) > 0)
                    value = qint64(n);
                break;
            }
            case pxfLogical: {
                char b = 0;
                if (PX_get_data_byte(doc, at, f.length, &b) > 0)
                    value = b != 0;
                break;
            }
            // Every other type is read as a double: number, currency and timestamp. Only a
            // timestamp is turned into a date-time; the others stay doubles.
            default: {
                double d = 0;
                if (PX_get_data_double(doc, at, f.length, &d) > 0)
                    value = f.type == pxfTimestamp ? QVariant(fromParadoxTimestamp(d)) : QVariant(d);
            }
            }
            // An empty value is appended as a null QVariant. This keeps each row the same width as
            // the field list.
            row.append(value);
            at += f.length;
        }
        out.rows.push_back(row);
    }
    PX_close(doc);
    PX_delete(doc);
    return out;
}

// Builds a field definition. A size of 0 is the default for types that take no length.
db::FieldDef field(const char* name, FieldType type, int size = 0) {
    db::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

// Builds an in-memory dataset with one record per row. A null QVariant in a row is never assigned,
// so that field stays empty in the record. The cursor is left on the first record.
std::unique_ptr<db::MemTable> tableOf(const std::vector<db::FieldDef>& fields,
                                      const std::vector<QVariantList>& rows) {
    db::DatasetDef def;
    def.name = QStringLiteral("ParadoxList");
    def.kind = db::DatasetKind::Memory;
    def.fields = fields;
    auto table = std::make_unique<db::MemTable>(def);
    table->open();
    for (const QVariantList& row : rows) {
        table->append();
        for (int i = 0; i < row.size(); ++i)
            if (!row[i].isNull())
                (*table)[fields[size_t(i)].name].setValue(row[i]);
        table->post();
    }
    table->first();
    return table;
}

// Returns the path it was given, so the call can be passed straight into readParadox. EXPECT_EQ is
// used because ASSERT_ cannot be used in a function that returns a value.
QString exportParadox(db::DataSet& table, const QString& path) {
    exchange::ExportProfile profile;
    profile.format = QStringLiteral("paradox");
    profile.fileName = path;
    EXPECT_EQ(exchange::exportDataSet(table, profile), exchange::ExportResult::Written);
    return path;
}

TEST(ParadoxExport, EveryFieldTypeAndEmptyValuesReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<db::FieldDef> fields = {
        field("PartCode", FieldType::Text, 12),    field("Notes", FieldType::Memo),
        field("Quantity", FieldType::Integer),     field("Shelf", FieldType::SmallInt),
        field("Weight", FieldType::Float),         field("Price", FieldType::Currency),
        field("ServiceDate", FieldType::DateTime), field("Stamped", FieldType::DateTime),
        field("Done", FieldType::Boolean),
    };
    // Rows 1 and 2 hold the largest and the smallest values the test expects to survive:
    // 2147483647, -2147483647 and the date 1/1/1. Row 3 is entirely null.
    const std::vector<QVariantList> rows = {
        {QStringLiteral("He said \"hi\""), QStringLiteral("O'Ring; 50% \"used\", line\none"), 2147483647,
         -32767, 1234567.25, 1234.5, dates::naive(QDate(2025, 3, 7)),
         dates::naive(QDate(1999, 12, 31), QTime(23, 59, 58, 125)), true},
        {QStringLiteral("B-2"), QStringLiteral("x"), -2147483647, 0, -0.5, 0.0125,
         dates::naive(QDate(1, 1, 1)), dates::naive(QDate(2025, 12, 31), QTime(9, 5, 7)), false},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant()},
        // Zero is a value, not an empty one.
        {QString(), QString(), 0, 0, 0.0, 0.0, dates::naive(QDate(2000, 2, 29)),
         dates::naive(QDate(2000, 1, 1)), false},
    };
    auto table = tableOf(fields, rows);
    const ReadTable read = readParadox(exportParadox(*table, dir.filePath(QStringLiteral("parts.db"))));

    // The export names the table "dbo" whatever the file is called; here the file is parts.db.
    EXPECT_EQ(read.tableName, QStringLiteral("dbo"));
    // The Notes memo is expected as an alpha field of 28. That is the length of the longest Notes
    // text in the rows: "O'Ring; 50% \"used\", line\none" has 28 characters. Both DateTime columns
    // differ in type. ServiceDate, whose values all fall at midnight, is expected as a date field.
    // Stamped, which holds times, is expected as a timestamp.
    const std::vector<std::tuple<const char*, int, int>> types = {
        {"PartCode", pxfAlpha, 12},  {"Notes", pxfAlpha, 28},      {"Quantity", pxfLong, 4},
        {"Shelf", pxfShort, 2},      {"Weight", pxfNumber, 8},     {"Price", pxfCurrency, 8},
        {"ServiceDate", pxfDate, 4}, {"Stamped", pxfTimestamp, 8}, {"Done", pxfLogical, 1},
    };
    ASSERT_EQ(read.fields.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(read.fields[i].name, QLatin1String(std::get<0>(types[i])));
        EXPECT_EQ(read.fields[i].type, std::get<1>(types[i])) << std::get<0>(types[i]);
        EXPECT_EQ(read.fields[i].length, std::get<2>(types[i])) << std::get<0>(types[i]);
    }
    ASSERT_EQ(read.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const QVariant& want = rows[r][qsizetype(c)];
            const QVariant& got = read.rows[r][qsizetype(c)];
            const std::string where = "record " + std::to_string(r + 1) + " " + fields[c].name.toStdString();
            // An empty text is stored as Paradox's empty value.
            if (want.isNull() || (want.typeId() == QMetaType::QString && want.toString().isEmpty())) {
                EXPECT_TRUE(got.isNull()) << where << ": " << got.toString().toStdString();
                continue;
            }
            ASSERT_FALSE(got.isNull()) << where;
            switch (fields[c].type) {
            case FieldType::Float:
            case FieldType::Currency:
                // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place. This
                // covers values such as 0.0125 that have no exact binary form.
                EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble()) << where;
                break;
            case FieldType::DateTime:
                EXPECT_EQ(got.toDateTime(), want.toDateTime()) << where;
                break;
            case FieldType::Boolean:
                EXPECT_EQ(got.toBool(), want.toBool()) << where;
                break;
            case FieldType::Integer:
            case FieldType::SmallInt:
                EXPECT_EQ(got.toLongLong(), want.toLongLong()) << where;
                break;
            default:
                // A text is compared up to the field's size, or 255 when the field has no size, as
                // the Notes memo has none.
                EXPECT_EQ(got.toString(), want.toString().left(fields[c].size > 0 ? fields[c].size : 255))
                    << where;
            }
        }
    }
}

// One code page per table: the one that holds every text, else the one
// that holds most of them, the rest written as '?'.
TEST(ParadoxExport, CodePageKeepsTheTextsWhereOneCanHoldThem) {
    // Each case gives the texts written to a single 40-character Title column and the code page
    // the header must show. When expected is empty, the texts must read back unchanged.
    const struct {
        const char* what;
        QStringList texts;
        int codePage;
        QStringList expected; // empty: as written
    } cases[] = {
        {"plain", {QStringLiteral("Pump 7"), QStringLiteral("O'Ring")}, 1252, {}},
        {"Western", {QStringLiteral("Crème brûlée"), QStringLiteral("Größe 5 €")}, 1252, {}},
        {"Cyrillic", {QStringLiteral("Ремень привода"), QStringLiteral("Ёлка №5")}, 1251, {}},
        {"Turkish", {QStringLiteral("Çağrı Ğüşİı ÖÇ"), QStringLiteral("İstanbul şube")}, 1254, {}},
        {"Central European", {QStringLiteral("Łódź Żółć"), QStringLiteral("Přeřov")}, 1250, {}},
        {"Cyrillic beside Turkish",
         {QStringLiteral("Привет мир"), QStringLiteral("ğış")},
         1251,
         {QStringLiteral("Привет мир"), QStringLiteral("???")}},
    };
    for (const auto& c : cases) {
        // A new temporary directory per case keeps one case's t.db from being reopened by the next
        // case.
        QTemporaryDir dir;
        std::vector<QVariantList> rows;
        for (const QString& t : c.texts)
            rows.push_back({t});
        auto table = tableOf({field("Title", FieldType::Text, 40)}, rows);
        const ReadTable read = readParadox(exportParadox(*table, dir.filePath(QStringLiteral("t.db"))));
        EXPECT_EQ(read.codePage, c.codePage) << c.what;
        const QStringList want = c.expected.isEmpty() ? c.texts : c.expected;
        ASSERT_EQ(read.rows.size(), size_t(want.size())) << c.what;
        for (qsizetype i = 0; i < want.size(); ++i)
            EXPECT_EQ(read.rows[size_t(i)][0].toString(), want[i]) << c.what;
    }
}

// Names longer than 25 characters are cut to 25. A cut name that clashes with an earlier one gets
// a suffix, cut so the whole still fits in 25: "MaintenancePlanDescript" (23) plus "_2". The third
// name would cut to the first one again, so it gets "_3".
TEST(ParadoxExport, NamesAreCutToTheirLengthAndKeptApart) {
    QTemporaryDir dir;
    auto table = tableOf({field("MaintenancePlanDescriptionFirst", FieldType::Text, 5),
                          field("MaintenancePlanDescriptionSecond", FieldType::Text, 5),
                          field("MaintenancePlanDescription_2", FieldType::Text, 5),
                          field("Short", FieldType::Integer)},
                         {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 1}});
    const ReadTable read = readParadox(exportParadox(*table, dir.filePath(QStringLiteral("n.db"))));
    QStringList names;
    for (const ReadField& f : read.fields)
        names << f.name;
    EXPECT_EQ(names, (QStringList{"MaintenancePlanDescriptio", "MaintenancePlanDescript_2",
                                  "MaintenancePlanDescript_3", "Short"}));
    ASSERT_EQ(read.rows.size(), 1u);
    // The alpha fields read back as strings and the long as qint64, which is what readParadox
    // produces for these types.
    EXPECT_EQ(read.rows[0], (QVariantList{"a", "b", "c", qint64(1)}));
}

// A value Paradox cannot hold fails the export, which leaves no file; so
// does a cancel.
TEST(ParadoxExport, FailureAndCancelLeaveNoFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("parts.db"));
    {
        // The smallest long is Paradox's empty value.
        auto table = tableOf({field("Quantity", FieldType::Integer)}, {{1}, {qint64(-2147483647) - 1}});
        exchange::ExportProfile profile;
        profile.format = QStringLiteral("paradox");
        profile.fileName = target;
        // exportDataSet is expected to throw ExchangeError here. If it returns at all, the test
        // records a failure.
        try {
            exchange::exportDataSet(*table, profile);
            ADD_FAILURE() << "the smallest long was written";
        } catch (const exchange::ExchangeError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("Record 2, field Quantity")))
                << e.message().toStdString();
        }
    }
    {
        std::vector<QVariantList> rows;
        // 1200 records leave room for the progress callback to run before the end. The callback
        // returns false once 500 or more records are reported written, and that is expected to end
        // the export as Cancelled.
        for (int i = 0; i < 1200; ++i)
            rows.push_back({i});
        auto table = tableOf({field("Quantity", FieldType::Integer)}, rows);
        exchange::ExportProfile profile;
        profile.format = QStringLiteral("paradox");
        profile.fileName = target;
        EXPECT_EQ(
            exchange::exportDataSet(*table, profile, [](qint64 written, qint64) { return written < 500; }),
            exchange::ExportResult::Cancelled);
    }
    // QDir::Hidden is included so that a leftover hidden temporary file would also make this list
    // non-empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace kelmora::test
