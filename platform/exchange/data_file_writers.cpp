// Data-file writers: dBase tables through shapelib's DBF functions and SPSS
// data files through libreadstat.

#include "platform/exchange/writers_internal.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <readstat.h>
#include <shapefil.h>

namespace kelmora::exchange::detail {

namespace {

using db::FieldType;

// Names unique among the columns, cut to `length` characters (ASCII
// letters, digits and '_'; anything else becomes '_'; a name must begin
// with a letter). A cut name that clashes with an earlier one ends in a
// number instead.
QStringList shortNames(const std::vector<ExportColumn>& columns, int length) {
    QStringList out;
    QSet<QString> taken;
    for (const ExportColumn& c : columns) {
        QString base;
        // Each non-ASCII character becomes '_', so "Größe" becomes "Gr__e".
        for (const QChar ch : c.name)
            base += (ch.unicode() < 128 && (ch.isLetterOrNumber() || ch == QLatin1Char('_')))
                        ? ch
                        : QLatin1Char('_');
        // An empty name, or one that starts with a digit or '_', gets an 'F' in front, so "9x"
        // becomes "F9x".
        if (base.isEmpty() || !base.front().isLetter())
            base.prepend(QLatin1Char('F'));
        QString name = base.left(length);
        // Clashes are found case-insensitively. At length 10, "Customer_name" and
        // "Customer_number" both cut to "Customer_n"; the second becomes "Customer"+"_1" =
        // "Customer_1", and "_2", "_3" follow when that one is taken as well.
        for (int n = 1; taken.contains(name.toUpper()); ++n) {
            const QString suffix = QStringLiteral("_%1").arg(n);
            name = base.left(length - int(suffix.size())) + suffix;
        }
        taken.insert(name.toUpper());
        out << name;
    }
    return out;
}

// --- dBase --------------------------------------------------------------
// Texts are written as UTF-8 bytes (a character field holds at most 254
// bytes: longer texts are cut at a character), field names cut to ten
// characters, dates and date-times as texts in the value formats (dBase
// dates hold no time of day), flags as logical fields.

constexpr int kDbfMaxText = 254;

class DbfWriter : public Writer {
public:
    ~DbfWriter() override { abort(); }

    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64) override {
        m_columns = columns;
        m_profile = profile;
        m_path = path;
        m_dbf = DBFCreateEx(QFile::encodeName(path).constData(), nullptr);
        if (!m_dbf)
            throw ExchangeError(
                QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(path)));
        // The names are pure ASCII, so toLatin1 keeps them whole.
        const QStringList names = shortNames(columns, 10);
        for (int i = 0; i < int(columns.size()); ++i) {
            const ExportColumn& c = columns[size_t(i)];
            // DateTime, Text, Memo and Blob columns stay character fields.
            DBFFieldType type = FTString;
            int width = 0, decimals = 0;
            switch (c.type) {
            case FieldType::Integer:
                // Eleven characters hold any 32-bit integer with its sign, six any 16-bit one.
                type = FTInteger, width = 11;
                break;
            case FieldType::SmallInt:
                type = FTInteger, width = 6;
                break;
            case FieldType::Float:
                type = FTDouble, width = 24, decimals = 6;
                break;
            case FieldType::Currency:
                type = FTDouble, width = 20, decimals = 4;
                break;
            case FieldType::Boolean:
                type = FTLogical, width = 1;
                break;
            case FieldType::DateTime:
                width = 19;
                break;
            case FieldType::Text:
                // Twice the field's size in bytes, so size 50 gives 100, an unknown size (0) gives
                // 40, and anything past 254 is capped.
                width = std::clamp((c.size > 0 ? c.size : 20) * 2, 1, kDbfMaxText);
                break;
            case FieldType::Memo:
            case FieldType::Blob:
                width = kDbfMaxText;
                break;
            }
            // Kept per column so writeRow can cut each text to its field's width.
            m_widths.push_back(width);
            if (DBFAddField(m_dbf, names[i].toLatin1().constData(), type, width, decimals) < 0)
                throw ExchangeError(
                    QStringLiteral("Cannot write the field \"%1\" to a dBase file.").arg(c.name));
        }
    }

    void writeRow(const QVariantList& values) override {
        // Records are numbered from 0, one per writeRow call.
        const int record = m_record++;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            int ok = 0;
            if (v.isNull()) {
                ok = DBFWriteNULLAttribute(m_dbf, record, i);
            } else {
                switch (m_columns[size_t(i)].type) {
                case FieldType::Integer:
                case FieldType::SmallInt:
                    ok = DBFWriteIntegerAttribute(m_dbf, record, i, v.toInt());
                    break;
                case FieldType::Float:
                case FieldType::Currency:
                    ok = DBFWriteDoubleAttribute(m_dbf, record, i, v.toDouble());
                    break;
                case FieldType::Boolean:
                    ok = DBFWriteLogicalAttribute(m_dbf, record, i, v.toBool() ? 'T' : 'F');
                    break;
                default: {
                    // Dates, date-times, texts, memos and blobs are written as their formatted
                    // text, cut to the field's width in bytes.
                    const QByteArray bytes = utf8Prefix(m_profile.values.format(v, m_columns[size_t(i)].type),
                                                        m_widths[size_t(i)]);
                    ok = DBFWriteStringAttribute(m_dbf, record, i, bytes.constData());
                    break;
                }
                }
            }
            // shapelib reports a number that did not fit as a failure; the
            // widths above hold every value of the column's type.
            if (!ok && !v.isNull() && isNumeric(m_columns[size_t(i)].type))
                throw ExchangeError(
                    QStringLiteral("The value %1 of the field \"%2\" does not fit a dBase file.")
                        .arg(v.toString(), m_columns[size_t(i)].name));
        }
    }

    void finish() override {
        // The handle is cleared first, so the destructor's abort() never closes it a second time,
        // even when the check below throws.
        DBFHandle h = m_dbf;
        m_dbf = nullptr;
        DBFClose(h);
        QFile f(m_path);
        // DBFClose reports no result here, so a missing or empty file is what marks a failed
        // write.
        if (!f.exists() || f.size() == 0)
            throw ExchangeError(
                QStringLiteral("Cannot write the file \"%1\".").arg(QDir::toNativeSeparators(m_path)));
    }

    void abort() override {
        if (m_dbf) {
            DBFClose(m_dbf);
            m_dbf = nullptr;
        }
    }

private:
    std::vector<ExportColumn> m_columns;
    std::vector<int> m_widths;
    ExportProfile m_profile;
    QString m_path;
    DBFHandle m_dbf = nullptr;
    int m_record = 0;
};

// --- SPSS ---------------------------------------------------------------
// Numbers as numeric variables (amounts in DOLLAR format), dates and
// date-times as DATETIME variables (seconds since 14 October 1582), flags
// as 1/0 labelled "True"/"False", texts as UTF-8 strings of the field's
// width (memos up to 4,096 bytes).

constexpr int kSavMemoWidth = 4096;

// Writes the bytes readstat hands over to the QFile given as context, and returns what
// QFile::write returns.
ssize_t writeToFile(const void* data, size_t length, void* context) {
    auto* file = static_cast<QFile*>(context);
    return ssize_t(file->write(static_cast<const char*>(data), qint64(length)));
}

class SavWriter : public Writer {
public:
    ~SavWriter() override {
        if (m_writer)
            readstat_writer_free(m_writer);
    }

    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64 rowCount) override {
        m_columns = columns;
        m_profile = profile;
        // The row count goes into the file before any row, and readstat takes it as a long.
        if (rowCount < 0 || rowCount > std::numeric_limits<long>::max())
            throw ExchangeError(
                QStringLiteral("An SPSS file needs the number of rows before it is written."));
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), m_file.errorString()));
        m_writer = readstat_writer_init();
        check(readstat_set_data_writer(m_writer, &writeToFile));
        // One label set, made at the first Boolean column, serves every Boolean column.
        readstat_label_set_t* flags = nullptr;
        const QStringList names = shortNames(columns, 64);
        for (int i = 0; i < int(columns.size()); ++i) {
            const ExportColumn& c = columns[size_t(i)];
            readstat_variable_t* var = nullptr;
            const QByteArray name = names[i].toLatin1();
            switch (c.type) {
            case FieldType::Text:
            case FieldType::Memo:
            case FieldType::Blob: {
                // Four bytes per character of the field's size, so size 20 and an unknown size (0)
                // both give 80, limited to 1 through 32767; memos and blobs get 4096.
                const int width = c.type == FieldType::Text
                                      ? std::clamp((c.size > 0 ? c.size : 20) * 4, 1, 32767)
                                      : kSavMemoWidth;
                m_widths.push_back(width);
                var = readstat_add_variable(m_writer, name.constData(), READSTAT_TYPE_STRING, size_t(width));
                break;
            }
            default:
                // A width of 0 marks a numeric variable; writeRow writes a string only where the
                // width is above 0.
                m_widths.push_back(0);
                var = readstat_add_variable(m_writer, name.constData(), READSTAT_TYPE_DOUBLE, 0);
                break;
            }
            if (!var)
                throw ExchangeError(
                    QStringLiteral("Cannot write the field \"%1\" to an SPSS file.").arg(c.name));
            readstat_variable_set_label(var, c.heading().toUtf8().constData());
            if (c.type == FieldType::DateTime)
                readstat_variable_set_format(var, "DATETIME20");
            else if (c.type == FieldType::Currency)
                readstat_variable_set_format(var, "DOLLAR20.2");
            else if (c.type == FieldType::Boolean) {
                if (!flags) {
                    flags = readstat_add_label_set(m_writer, READSTAT_TYPE_DOUBLE, "flags");
                    // The labels are the profile's own true and false texts, for the values 1 and
                    // 0 that writeRow writes.
                    readstat_label_double_value(flags, 1, profile.values.trueText.toUtf8().constData());
                    readstat_label_double_value(flags, 0, profile.values.falseText.toUtf8().constData());
                }
                readstat_variable_set_label_set(var, flags);
            }
            m_variables.push_back(var);
        }
        check(readstat_begin_writing_sav(m_writer, &m_file, long(rowCount)));
    }

    void writeRow(const QVariantList& values) override {
        // Every row is wrapped in begin_row and end_row, with its values given in column order.
        check(readstat_begin_row(m_writer));
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            readstat_variable_t* var = m_variables[size_t(i)];
            const FieldType type = m_columns[size_t(i)].type;
            if (v.isNull()) {
                check(readstat_insert_missing_value(m_writer, var));
            } else if (m_widths[size_t(i)] > 0) {
                const QByteArray bytes = utf8Prefix(m_profile.values.format(v, type), m_widths[size_t(i)]);
                check(readstat_insert_string_value(m_writer, var, bytes.constData()));
            } else if (type == FieldType::DateTime) {
                // The date and time are read as a UTC wall-clock reading, so a time zone never
                // shifts them; a value one day after the base date gives 86400 seconds.
                static const QDateTime gregorian(QDate(1582, 10, 14), QTime(0, 0), Qt::UTC);
                const QDateTime d = v.toDateTime();
                const double seconds = double(QDateTime(d.date(), d.time(), Qt::UTC).toMSecsSinceEpoch() -
                                              gregorian.toMSecsSinceEpoch()) /
                                       1000.0;
                check(readstat_insert_double_value(m_writer, var, seconds));
            } else if (type == FieldType::Boolean) {
                check(readstat_insert_double_value(m_writer, var, v.toBool() ? 1 : 0));
            } else {
                // Integers, floats and amounts are all written as doubles.
                check(readstat_insert_double_value(m_writer, var, v.toDouble()));
            }
        }
        check(readstat_end_row(m_writer));
    }

    void finish() override {
        const readstat_error_t error = readstat_end_writing(m_writer);
        // readstat reports this when the rows written do not match the count given to begin().
        if (error == READSTAT_ERROR_ROW_COUNT_MISMATCH)
            throw ExchangeError(QStringLiteral("The list changed while it was written; export it again."));
        check(error);
        if (!m_file.flush())
            throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
        m_file.close();
    }

    // The file is closed with whatever was written so far; the readstat writer is freed only by
    // the destructor.
    void abort() override { m_file.close(); }

private:
    // Any readstat result other than READSTAT_OK becomes an ExchangeError with readstat's own
    // message.
    void check(readstat_error_t error) {
        if (error != READSTAT_OK)
            throw ExchangeError(QStringLiteral("Cannot write the SPSS file \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(m_file.fileName()),
                                         QString::fromUtf8(readstat_error_message(error))));
    }

    std::vector<ExportColumn> m_columns;
    std::vector<int> m_widths;
    std::vector<readstat_variable_t*> m_variables;
    ExportProfile m_profile;
    QFile m_file;
    readstat_writer_t* m_writer = nullptr;
};

} // namespace

std::unique_ptr<Writer> makeDbfWriter() {
    return std::make_unique<DbfWriter>();
}
std::unique_ptr<Writer> makeSavWriter() {
    return std::make_unique<SavWriter>();
}

} // namespace kelmora::exchange::detail
