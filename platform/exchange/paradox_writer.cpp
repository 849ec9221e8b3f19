// Paradox tables through pxlib.
//
// A Paradox table keeps its texts in one single-byte code page, named in
// its head, and its field types are fixed before the first record. Which
// code page holds the list's texts, and whether a date column holds
// times of day, is known only once every record was seen: the records go
// to a spool file first and the table is written from it at the end.

#include "platform/exchange/writers_internal.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>

// pxlib's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <array>
#include <cstring>
#include <limits>
#include <mutex>

namespace kelmora::exchange::detail {

namespace {

// The Windows code pages a table may be written in, in the order of
// preference when several hold every text.
constexpr std::array<int, 6> kCodePages = {1252, 1251, 1254, 1250, 1253, 1257};

// Which characters above ASCII each code page holds, and its byte for
// each.
class CodePages {
public:
    static const CodePages& instance() {
        static const CodePages pages;
        return pages;
    }
    // The code pages (bits in kCodePages' order) that hold the character.
    unsigned holders(char32_t c) const {
        if (c < 0x80)
            return (1u << kCodePages.size()) - 1;
        const auto it = m_holders.find(c);
        return it == m_holders.end() ? 0u : it->second;
    }
    // The character's byte in the code page; '?' when it has none.
    char byteOf(size_t page, char32_t c) const {
        if (c < 0x80)
            return char(c);
        const auto& bytes = m_bytes[page];
        const auto it = bytes.find(c);
        return it == bytes.end() ? '?' : it->second;
    }

private:
    CodePages() {
        for (size_t p = 0; p < kCodePages.size(); ++p) {
            const QByteArray name = "windows-" + QByteArray::number(kCodePages[p]);
            for (int b = 0x80; b <= 0xFF; ++b) {
                QStringDecoder decode(name.constData());
                if (!decode.isValid())
                    break;
                const QString text = decode(QByteArray(1, char(b)));
                if (decode.hasError() || text.size() != 1 || text[0] == QChar::ReplacementCharacter ||
                    text[0].unicode() < 0xA0)
                    continue; // unassigned, or a control character
                const char32_t c = text[0].unicode();
                m_bytes[p].emplace(c, char(b));
                m_holders[c] |= 1u << p;
            }
        }
    }
    std::unordered_map<char32_t, unsigned> m_holders;
    std::array<std::unordered_map<char32_t, char>, kCodePages.size()> m_bytes;
};

// Paradox keeps field names of at most 25 characters.
constexpr int kNameLength = 25;
// An alpha field holds at most 255 bytes.
constexpr int kAlphaLength = 255;
// Day 1 of Paradox dates is 1 January of the year 1; pxlib counts Julian
// day numbers.
constexpr long kSdnOffset = 1721425;

QString cutName(const QString& name, int length) {
    QString out;
    for (const char32_t c : name.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (out.size() + one.size() > length)
            break;
        out += one;
    }
    return out;
}

struct Column {
    ExportColumn source;
    char type = pxfAlpha;
    int length = 0;
    // Seen in the records: the longest text (characters), whether a date
    // has a time of day.
    int longest = 0;
    bool timed = false;
};

class ParadoxWriter : public Writer {
public:
    ~ParadoxWriter() override { closeTable(); }

    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64) override {
        m_path = path;
        m_profile = profile;
        m_columns.clear();
        for (const ExportColumn& c : columns)
            m_columns.push_back({c, pxfAlpha, 0, 0, false});
        m_spool = std::make_unique<QTemporaryFile>();
        if (!m_spool->open())
            throw ExchangeError(
                QStringLiteral("Cannot write a temporary file: %1").arg(m_spool->errorString()));
        m_stream.setDevice(m_spool.get());
        m_rows = 0;
        m_codePages = (1u << kCodePages.size()) - 1;
        m_held.fill(0);
        m_foreign = 0;
        for (const ExportColumn& c : columns)
            see(c.name);
    }

    void writeRow(const QVariantList& values) override {
        QVariantList row;
        row.reserve(values.size());
        for (int i = 0; i < values.size(); ++i) {
            Column& column = m_columns[size_t(i)];
            const QVariant& v = values[i];
            if (v.isNull() || !v.isValid()) {
                row.append(QVariant());
                continue;
            }
            switch (column.source.type) {
            case db::FieldType::Integer:
            case db::FieldType::SmallInt: {
                const qint64 n = v.toLongLong();
                const qint64 limit = column.source.type == db::FieldType::SmallInt ? 32767 : 2147483647;
                // The smallest value of the type is Paradox's empty value.
                if (n < -limit || n > limit)
                    throw ExchangeError(
                        QStringLiteral("Record %1, field %2: %3 does not fit in a Paradox %4 field.")
                            .arg(m_rows + 1)
                            .arg(column.source.name)
                            .arg(n)
                            .arg(column.source.type == db::FieldType::SmallInt ? QStringLiteral("short")
                                                                               : QStringLiteral("long")));
                row.append(n);
                break;
            }
            case db::FieldType::Float:
            case db::FieldType::Currency:
                row.append(v.toDouble());
                break;
            case db::FieldType::DateTime: {
                const QDateTime t = v.toDateTime();
                if (!t.isValid() || t.date().year() < 1) {
                    row.append(QVariant());
                    break;
                }
                column.timed = column.timed || hasTime(t);
                row.append(t);
                break;
            }
            case db::FieldType::Boolean:
                row.append(v.toBool());
                break;
            case db::FieldType::Text:
            case db::FieldType::Memo:
            case db::FieldType::Blob: {
                const QString text = column.source.type == db::FieldType::Blob
                                         ? m_profile.values.format(v, column.source.type)
                                         : v.toString();
                see(text);
                column.longest =
                    std::max(column.longest, int(std::min<qsizetype>(text.size(), kAlphaLength)));
                row.append(text);
                break;
            }
            }
        }
        m_stream << row;
        if (m_stream.status() != QDataStream::Ok)
            throw ExchangeError(
                QStringLiteral("Cannot write a temporary file: %1").arg(m_spool->errorString()));
        ++m_rows;
    }

    void finish() override {
        const size_t page = chosenCodePage();
        layOut(page);
        createTable(page);
        QByteArray record(m_recordSize, '\0');
        m_spool->seek(0);
        m_stream.resetStatus();
        for (qint64 r = 0; r < m_rows; ++r) {
            QVariantList row;
            m_stream >> row;
            if (m_stream.status() != QDataStream::Ok || row.size() != qsizetype(m_columns.size()))
                throw ExchangeError(QStringLiteral("Cannot read back a temporary file."));
            record.fill('\0'); // every field empty
            char* at = record.data();
            for (size_t i = 0; i < m_columns.size(); ++i) {
                put(m_columns[i], row[qsizetype(i)], at, page);
                at += m_columns[i].length;
            }
            if (PX_put_record(m_doc, record.data()) < 0)
                fail(QStringLiteral("record %1 cannot be written").arg(r + 1));
        }
        closeTable(true);
        m_spool.reset();
    }

    void abort() override {
        closeTable();
        m_spool.reset();
    }

private:
    // Counts what the code pages hold of a text.
    void see(const QString& text) {
        for (const char32_t c : text.toUcs4()) {
            if (c < 0x80)
                continue;
            const unsigned holders = CodePages::instance().holders(c);
            m_codePages &= holders;
            ++m_foreign;
            for (size_t p = 0; p < kCodePages.size(); ++p)
                if (holders & (1u << p))
                    ++m_held[p];
        }
    }

    // The code page of the user's language when it holds every text, else
    // the first that does; when none does, the one that holds most.
    size_t chosenCodePage() const {
        const int own = ownCodePage();
        if (m_codePages != 0) {
            for (size_t p = 0; p < kCodePages.size(); ++p)
                if (kCodePages[p] == own && (m_codePages & (1u << p)))
                    return p;
            for (size_t p = 0; p < kCodePages.size(); ++p)
                if (m_codePages & (1u << p))
                    return p;
        }
        size_t best = 0;
        for (size_t p = 1; p < kCodePages.size(); ++p)
            if (m_held[p] > m_held[best])
                best = p;
        return best;
    }

    static int ownCodePage() {
        switch (QLocale::system().script()) {
        case QLocale::CyrillicScript:
            return 1251;
        case QLocale::GreekScript:
            return 1253;
        default:
            break;
        }
        switch (QLocale::system().language()) {
        case QLocale::Turkish:
        case QLocale::Azerbaijani:
            return 1254;
        case QLocale::Polish:
        case QLocale::Czech:
        case QLocale::Slovak:
        case QLocale::Hungarian:
        case QLocale::Slovenian:
        case QLocale::Croatian:
        case QLocale::Romanian:
            return 1250;
        case QLocale::Lithuanian:
        case QLocale::Latvian:
        case QLocale::Estonian:
            return 1257;
        default:
            return 1252;
        }
    }

    QByteArray encode(const QString& text, size_t page, int length) const {
        QByteArray out;
        out.reserve(std::min<qsizetype>(text.size(), length));
        for (const char32_t c : text.toUcs4()) {
            if (out.size() >= length)
                break;
            out += CodePages::instance().byteOf(page, c);
        }
        return out;
    }

    // The field types, lengths and names, from the columns' types and what
    // the records held.
    void layOut(size_t page) {
        m_recordSize = 0;
        for (Column& c : m_columns) {
            switch (c.source.type) {
            case db::FieldType::Integer:
                c.type = pxfLong;
                c.length = 4;
                break;
            case db::FieldType::SmallInt:
                c.type = pxfShort;
                c.length = 2;
                break;
            case db::FieldType::Float:
                c.type = pxfNumber;
                c.length = 8;
                break;
            case db::FieldType::Currency:
                c.type = pxfCurrency;
                c.length = 8;
                break;
            case db::FieldType::DateTime:
                c.type = c.timed ? pxfTimestamp : pxfDate;
                c.length = c.timed ? 8 : 4;
                break;
            case db::FieldType::Boolean:
                c.type = pxfLogical;
                c.length = 1;
                break;
            case db::FieldType::Text:
                c.type = pxfAlpha;
                c.length = c.source.size > 0 ? std::min(c.source.size, kAlphaLength) : std::max(1, c.longest);
                break;
            case db::FieldType::Memo:
            case db::FieldType::Blob:
                c.type = pxfAlpha;
                c.length = std::max(1, c.longest);
                break;
            }
            m_recordSize += c.length;
        }
        // Names cut to their length and kept apart regardless of case.
        m_names.clear();
        QSet<QString> taken;
        for (const Column& c : m_columns) {
            QString name =
                cutName(c.source.name.isEmpty() ? QStringLiteral("Field") : c.source.name, kNameLength);
            for (int n = 2; taken.contains(name.toCaseFolded()); ++n) {
                const QString suffix = QStringLiteral("_%1").arg(n);
                name = cutName(c.source.name, kNameLength - int(suffix.size())) + suffix;
            }
            taken.insert(name.toCaseFolded());
            m_names.push_back(encode(name, page, kNameLength));
        }
    }

    static void onError(pxdoc_t*, int level, const char* message, void* data) {
        // Called inside pxlib: noted, and raised once pxlib has returned.
        auto* self = static_cast<ParadoxWriter*>(data);
        if (level != PX_Warning && self->m_error.isEmpty())
            self->m_error = QString::fromLocal8Bit(message);
    }

    [[noreturn]] void fail(const QString& what) {
        const QString why = m_error.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, m_error);
        closeTable();
        throw ExchangeError(QStringLiteral("Cannot write the Paradox table: %1").arg(why));
    }

    void createTable(size_t page) {
        static std::once_flag booted;
        std::call_once(booted, [] { PX_boot(); });
        m_error.clear();
        m_doc = PX_new3(&ParadoxWriter::onError, nullptr, nullptr, nullptr, this);
        if (!m_doc)
            throw ExchangeError(QStringLiteral("Cannot write the Paradox table: out of memory"));
        // pxlib takes the field list and frees it with the table.
        auto* fields = static_cast<pxfield_t*>(
            m_doc->malloc(m_doc, sizeof(pxfield_t) * m_columns.size(), "export fields"));
        if (!fields)
            fail(QStringLiteral("out of memory"));
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const QByteArray& name = m_names[i];
            char* copy =
                static_cast<char*>(m_doc->malloc(m_doc, size_t(name.size()) + 1, "export field name"));
            if (!copy)
                fail(QStringLiteral("out of memory"));
            std::memcpy(copy, name.constData(), size_t(name.size()) + 1);
            fields[i].px_fname = copy;
            fields[i].px_ftype = m_columns[i].type;
            fields[i].px_flen = m_columns[i].length;
            fields[i].px_fdc = 0;
        }
        if (PX_create_file(m_doc, fields, int(m_columns.size()), QFile::encodeName(m_path).constData(),
                           pxfFileTypNonIndexDB) < 0)
            fail(QStringLiteral("the file cannot be created"));
        m_created = true;
        const QByteArray table = encode(m_profile.values.tableName, page, 79);
        if (!table.isEmpty() && PX_set_parameter(m_doc, "tablename", table.constData()) < 0)
            fail(QStringLiteral("the table name cannot be set"));
        if (PX_set_value(m_doc, "codepage", float(kCodePages[page])) < 0)
            fail(QStringLiteral("the code page cannot be set"));
    }

    void put(const Column& c, const QVariant& v, char* at, size_t page) {
        if (v.isNull() || !v.isValid())
            return; // zero bytes: an empty value
        switch (c.type) {
        case pxfLong:
            PX_put_data_long(m_doc, at, c.length, int(v.toLongLong()));
            break;
        case pxfShort:
            PX_put_data_short(m_doc, at, c.length, short(v.toLongLong()));
            break;
        case pxfNumber:
        case pxfCurrency:
            PX_put_data_double(m_doc, at, c.length, v.toDouble());
            break;
        case pxfDate: {
            const QDate d = v.toDateTime().date();
            PX_put_data_long(m_doc, at, c.length,
                             int(PX_GregorianToSdn(d.year(), d.month(), d.day()) - kSdnOffset));
            break;
        }
        case pxfTimestamp: {
            const QDateTime t = v.toDateTime();
            const QDate d = t.date();
            const double days = double(PX_GregorianToSdn(d.year(), d.month(), d.day()) - kSdnOffset);
            PX_put_data_double(m_doc, at, c.length, days * 86400000.0 + t.time().msecsSinceStartOfDay());
            break;
        }
        case pxfLogical:
            PX_put_data_byte(m_doc, at, c.length, v.toBool() ? 1 : 0);
            break;
        default: {
            // Padded with zero bytes: the text ends at the first of them,
            // and no byte past the field is ever read.
            QByteArray bytes = encode(v.toString(), page, c.length);
            if (!bytes.isEmpty()) {
                bytes.append(QByteArray(c.length + 1 - bytes.size(), '\0'));
                PX_put_data_alpha(m_doc, at, c.length, bytes.data());
            }
            break;
        }
        }
    }

    // Writes the head (with the number of records) when `complete`, and
    // frees the table.
    void closeTable(bool complete = false) {
        if (!m_doc)
            return;
        pxdoc_t* doc = m_doc;
        m_doc = nullptr;
        if (m_created)
            PX_close(doc);
        m_created = false;
        PX_delete(doc);
        if (complete && !m_error.isEmpty())
            throw ExchangeError(QStringLiteral("Cannot write the Paradox table: %1").arg(m_error));
    }

    QString m_path;
    ExportProfile m_profile;
    std::vector<Column> m_columns;
    std::vector<QByteArray> m_names;
    std::unique_ptr<QTemporaryFile> m_spool;
    QDataStream m_stream;
    qint64 m_rows = 0;
    unsigned m_codePages = 0;
    std::array<qint64, kCodePages.size()> m_held{};
    qint64 m_foreign = 0;
    int m_recordSize = 0;
    pxdoc_t* m_doc = nullptr;
    bool m_created = false;
    QString m_error;
};

} // namespace

std::unique_ptr<Writer> makeParadoxWriter() {
    return std::make_unique<ParadoxWriter>();
}

} // namespace kelmora::exchange::detail
