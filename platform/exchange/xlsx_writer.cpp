// XLSX: the worksheet's XML is written here, row by row, and handed in
// blocks to libzip, which puts the package together on a thread of its own
// while the rows are read and formatted: a few small fixed parts (content
// types, relationships, the workbook, the styles) and the worksheet,
// compressed as it comes at zlib's fastest level, never stored whole.
// libzip writes a temporary file beside the target and puts it in place
// when the package is complete; a failed or cancelled export leaves nothing.
// Texts are stored in their cells ("inline strings"), so nothing grows with
// the number of rows.

#include "platform/exchange/writers_internal.h"
#include "platform/lang/interface_texts.h"

#include <QDir>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kelmora::exchange::detail {

namespace {

using db::FieldType;

constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxText = 32767;
// The worksheet goes to the package in blocks of about this size, at most
// this many waiting.
constexpr size_t kFlushBytes = 1 << 20;
constexpr size_t kBlocksWaiting = 4;

// The cell formats of the styles part, by their index.
enum Style {
    StyleDefault = 0,
    StyleBold = 1,
    StyleDateTime = 2,
    StyleDate = 3,
    StyleCurrency = 4,
    StyleWrap = 5,
    // A group's heading, bold and indented by its level (1-3; deeper
    // levels keep the third step).
    StyleGroup1 = 6,
    StyleGroup2 = 7,
    StyleGroup3 = 8
};

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";

const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

const char kWorkbook[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<bookViews><workbookView/></bookViews>"
                         "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                         "</workbook>";

const char kWorkbookRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// The order of cellXfs follows the Style numbers.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"3\">"
    "<numFmt numFmtId=\"164\" formatCode=\"m/d/yyyy h:mm:ss\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"m/d/yyyy\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"$#,##0.00;-$#,##0.00\"/>"
    "</numFmts>"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "</fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"9\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
    "<alignment wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
    "applyAlignment=\"1\"><alignment indent=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
    "applyAlignment=\"1\"><alignment indent=\"2\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
    "applyAlignment=\"1\"><alignment indent=\"3\"/></xf>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// A workbook that cannot be written: the grid texts' message, then why.
ExchangeError workbookWriteError(const QString& reason) {
    return ExchangeError(lang::gridTexts().text(QStringLiteral("scxWorkbookWrite")) + QLatin1Char('\n') +
                         reason);
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The column's letters: A-Z, AA-ZZ, AAA-XFD.
std::string columnName(int column) {
    std::string name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// The width a spreadsheet stores for a column of `characters` characters
// of the default font (the cell's padding included).
double storedWidth(double characters) {
    const double pixels = std::floor(characters * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

// The package, written by libzip's zip_close on a thread of its own: the
// fixed parts, then the worksheet, read from the blocks handed in.
class PackageWriter {
public:
    PackageWriter() { zip_error_init(&m_error); }
    ~PackageWriter() {
        cancel();
        zip_error_fini(&m_error);
    }
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    // Starts the package, the fixed parts given as (name, text). Returns
    // once libzip writes its temporary file beside the target, or with the
    // reason it cannot (an empty reason: started).
    QString start(const QString& path, const std::vector<std::pair<const char*, const char*>>& fixed,
                  const char* sheetName) {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString why = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            return why;
        }
        const auto add = [this](const char* name, zip_source_t* source, int level) {
            zip_int64_t index = -1;
            if (source && (index = zip_file_add(m_zip, name, source, ZIP_FL_ENC_UTF_8)) >= 0 &&
                zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) >=
                    0)
                return true;
            if (source && index < 0)
                zip_source_free(source);
            return false;
        };
        bool added = true;
        for (const auto& [name, text] : fixed)
            added = added && add(name, zip_source_buffer(m_zip, text, std::strlen(text), 0), 6);
        // The worksheet is nearly all of the work: the fastest level.
        added = added && add(sheetName, zip_source_function(m_zip, &PackageWriter::command, this), 1);
        if (!added) {
            const QString why = QString::fromUtf8(zip_strerror(m_zip));
            zip_discard(m_zip);
            m_zip = nullptr;
            return why;
        }
        m_thread = std::thread([this] { write(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reading || m_done; });
        return m_done ? m_failure : QString();
    }

    // Hands a block of the worksheet on, waiting while enough wait, and
    // gives back an empty one to fill next (a block read already, its
    // memory kept). False when the package failed (failure() says why).
    bool put(std::string& block) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_blocks.size() < kBlocksWaiting || m_done; });
        if (m_done)
            return false;
        m_blocks.push_back(std::move(block));
        if (m_spare.empty()) {
            block = std::string();
            block.reserve(kFlushBytes + (1 << 16));
        } else {
            block = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_changed.notify_all();
        return true;
    }

    // The worksheet is complete: waits for the package to be in place.
    bool finish() {
        {
            const std::lock_guard lock(m_mutex);
            m_complete = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_failure.isEmpty();
    }

    // Drops the package: libzip removes its temporary file.
    void cancel() {
        if (m_thread.joinable()) {
            {
                const std::lock_guard lock(m_mutex);
                m_cancelled = true;
                m_changed.notify_all();
            }
            m_thread.join();
        } else if (m_zip) {
            zip_discard(m_zip);
            m_zip = nullptr;
        }
    }

    QString failure() const { return m_failure; }

private:
    void write() {
        const bool written = zip_close(m_zip) == 0;
        QString why;
        if (!written) {
            why = QString::fromUtf8(zip_strerror(m_zip));
            zip_discard(m_zip);
        }
        m_zip = nullptr;
        const std::lock_guard lock(m_mutex);
        m_done = true;
        if (!written)
            m_failure = why.isEmpty() ? QStringLiteral("the file cannot be made") : why;
        m_changed.notify_all();
    }

    // The worksheet's source, called by zip_close.
    static zip_int64_t command(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        auto* p = static_cast<PackageWriter*>(self);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_READ:
            return p->read(static_cast<char*>(data), length);
        case ZIP_SOURCE_STAT:
            if (length < sizeof(zip_stat_t))
                return -1;
            zip_stat_init(static_cast<zip_stat_t*>(data)); // its size is known at its end
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&p->m_error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&p->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t read(char* data, zip_uint64_t length) {
        std::unique_lock lock(m_mutex);
        if (!m_reading) {
            m_reading = true;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_complete || m_cancelled; });
        if (m_cancelled) {
            zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        zip_uint64_t copied = 0;
        while (copied < length && !m_blocks.empty()) {
            const std::string& front = m_blocks.front();
            const size_t n = std::min<size_t>(size_t(length - copied), front.size() - m_offset);
            std::memcpy(data + copied, front.data() + m_offset, n);
            copied += n;
            m_offset += n;
            if (m_offset == front.size()) {
                if (m_spare.size() < kBlocksWaiting) {
                    m_spare.push_back(std::move(m_blocks.front()));
                    m_spare.back().clear();
                }
                m_blocks.pop_front();
                m_offset = 0;
                m_changed.notify_all();
            }
        }
        return zip_int64_t(copied);
    }

    zip_t* m_zip = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_blocks; // the worksheet's blocks not yet read
    std::vector<std::string> m_spare; // blocks read, to be filled again
    size_t m_offset = 0;              // of the front block, read so far
    bool m_reading = false;           // zip_close reached the worksheet
    bool m_complete = false;          // no more blocks come
    bool m_cancelled = false;
    bool m_done = false; // zip_close returned
    QString m_failure;
    zip_error_t m_error;
};

class XlsxWriter : public Writer {
public:
    ~XlsxWriter() override { abort(); }

    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64 rowCount) override {
        m_columns = columns;
        m_profile = profile;
        m_path = path;
        if (rowCount + (profile.titleRow ? 1 : 0) > kXlsxMaxRows)
            throw tooMany();
        m_names.clear();
        for (int i = 0; i < int(columns.size()); ++i)
            m_names.push_back(columnName(i));
        m_package = std::make_unique<PackageWriter>();
        const QString failure = m_package->start(path,
                                                 {{"[Content_Types].xml", kContentTypes},
                                                  {"_rels/.rels", kPackageRelationships},
                                                  {"xl/workbook.xml", kWorkbook},
                                                  {"xl/_rels/workbook.xml.rels", kWorkbookRelationships},
                                                  {"xl/styles.xml", kStyles}},
                                                 "xl/worksheets/sheet1.xml");
        if (!failure.isEmpty()) {
            m_package.reset();
            throw workbookWriteError(
                QStringLiteral("Cannot write in the folder \"%1\": %2")
                    .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), failure));
        }
        m_buffer.reserve(kFlushBytes + (1 << 16));
        m_buffer = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                   "<sheetFormatPr defaultRowHeight=\"15\"/>";
        if (!columns.empty()) {
            m_buffer += "<cols>";
            for (int i = 0; i < int(columns.size()); ++i) {
                const ExportColumn& c = columns[size_t(i)];
                const double width = c.type == FieldType::DateTime ? 18
                                     : c.size > 0                  ? std::clamp(c.size, 8, 40)
                                                                   : 12;
                m_buffer += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) +
                            "\" width=\"";
                appendNumber(storedWidth(width));
                m_buffer += "\" customWidth=\"1\"/>";
            }
            m_buffer += "</cols>";
        }
        m_buffer += "<sheetData>";
        m_row = 0;
        if (profile.titleRow) {
            startRow();
            for (int i = 0; i < int(columns.size()); ++i)
                textCell(i, columns[size_t(i)].heading(), StyleBold);
            endRow();
        }
    }

    void writeRow(const QVariantList& values) override {
        if (m_row >= kXlsxMaxRows)
            throw tooMany();
        startRow();
        for (int i = 0; i < values.size() && i < int(m_columns.size()); ++i) {
            const QVariant& v = values[i];
            if (v.isNull())
                continue;
            switch (m_columns[size_t(i)].type) {
            case FieldType::Integer:
            case FieldType::SmallInt:
            case FieldType::Float:
                numberCell(i, v.toDouble(), StyleDefault);
                break;
            case FieldType::Currency:
                numberCell(i, v.toDouble(), StyleCurrency);
                break;
            case FieldType::Boolean:
                startCell(i, StyleDefault, "b");
                m_buffer += v.toBool() ? "<v>1</v></c>" : "<v>0</v></c>";
                break;
            case FieldType::DateTime: {
                const QDateTime d = v.toDateTime();
                numberCell(i, spreadsheetSerial(d), hasTime(d) ? StyleDateTime : StyleDate);
                break;
            }
            default: {
                QString t = m_profile.values.format(v, m_columns[size_t(i)].type);
                if (t.size() > kXlsxMaxText)
                    t = QString::fromUtf8(utf8Prefix(t.left(kXlsxMaxText), kXlsxMaxText * 3));
                textCell(i, t, t.contains(QLatin1Char('\n')) ? StyleWrap : StyleDefault);
                break;
            }
            }
        }
        endRow();
    }

    // A group's heading in the first cell of its row, in bold and indented
    // by its level; a footer's summaries as bold text in their columns.
    void writeGroupRow(int level, const QString& text) override {
        if (m_row >= kXlsxMaxRows)
            throw tooMany();
        const int style = level <= 0   ? StyleBold
                          : level == 1 ? StyleGroup1
                          : level == 2 ? StyleGroup2
                                       : StyleGroup3;
        startRow();
        textCell(0, text, style);
        endRow();
    }
    void writeSummaryRow(int, const QStringList& texts) override {
        // A footer without a summary is no row.
        if (std::all_of(texts.begin(), texts.end(), [](const QString& t) { return t.isEmpty(); }))
            return;
        if (m_row >= kXlsxMaxRows)
            throw tooMany();
        startRow();
        for (int i = 0; i < texts.size() && i < int(m_columns.size()); ++i)
            textCell(i, texts[i], StyleBold);
        endRow();
    }

    void finish() override {
        m_buffer += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                    "header=\"0.3\" footer=\"0.3\"/></worksheet>";
        flush();
        const bool written = m_package->finish();
        const QString failure = m_package->failure();
        m_package.reset();
        if (!written)
            throw writeError(failure);
    }

    void abort() override {
        m_buffer.clear();
        if (m_package) {
            m_package->cancel();
            m_package.reset();
        }
    }

private:
    static ExchangeError tooMany() {
        return ExchangeError(QStringLiteral("An Excel worksheet holds at most %1 rows.").arg(kXlsxMaxRows));
    }
    ExchangeError writeError(const QString& why) const {
        return workbookWriteError(
            QStringLiteral("Cannot write the file \"%1\": %2").arg(QDir::toNativeSeparators(m_path), why));
    }

    void flush() {
        if (m_buffer.empty())
            return;
        if (!m_package->put(m_buffer))
            throw writeError(m_package->failure());
    }

    void startRow() {
        ++m_row;
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, m_row).ptr;
        m_rowNumber.assign(digits, end);
        m_buffer += "<row r=\"";
        m_buffer += m_rowNumber;
        m_buffer += "\">";
        m_nextColumn = 0;
    }
    void endRow() {
        m_buffer += "</row>";
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    // "<c r="B12"" with the style and the type, ended by ">". A cell right
    // after the one before it (or first in its column A) needs no
    // reference: readers place it in the next column.
    void startCell(int column, int style, const char* type) {
        if (column == m_nextColumn) {
            m_buffer += "<c";
        } else {
            m_buffer += "<c r=\"";
            m_buffer += m_names[size_t(column)];
            m_buffer += m_rowNumber;
            m_buffer += '"';
        }
        m_nextColumn = column + 1;
        if (style != StyleDefault) {
            m_buffer += " s=\"";
            m_buffer += char('0' + style);
            m_buffer += '"';
        }
        if (type) {
            m_buffer += " t=\"";
            m_buffer += type;
            m_buffer += '"';
        }
        m_buffer += '>';
    }

    void appendNumber(double value) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_buffer.append(digits, end);
    }

    // A number the worksheet can hold; NaN and infinities cannot be stored
    // in a cell and are left empty.
    void numberCell(int column, double value, int style) {
        if (!std::isfinite(value))
            return;
        startCell(column, style, nullptr);
        m_buffer += "<v>";
        appendNumber(value);
        m_buffer += "</v></c>";
    }

    // A text stored in its cell. XML cannot carry most control characters:
    // they are written as "_xHHHH_", as spreadsheets do, and a text that
    // itself looks like such an escape gets its "_" escaped ("_x005F_"),
    // so that it reads back as written.
    void textCell(int column, const QString& text, int style) {
        if (text.isEmpty())
            return;
        const QByteArray utf8 = text.toUtf8();
        startCell(column, style, "inlineStr");
        const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        if (isBlank(utf8.front()) || isBlank(utf8.back()))
            m_buffer += "<is><t xml:space=\"preserve\">";
        else
            m_buffer += "<is><t>";
        const char* p = utf8.constData();
        const qsizetype n = utf8.size();
        qsizetype plain = 0; // start of the run not yet copied
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            const char* escape = nullptr;
            char control[8];
            if (c == '&')
                escape = "&amp;";
            else if (c == '<')
                escape = "&lt;";
            else if (c == '>')
                escape = "&gt;";
            else if (c < 0x20 && c != '\t' && c != '\n') {
                std::snprintf(control, sizeof control, "_x%04X_", unsigned(c));
                escape = control;
            } else if (c == '_' && i + 6 < n && p[i + 1] == 'x' && isHex(p[i + 2]) && isHex(p[i + 3]) &&
                       isHex(p[i + 4]) && isHex(p[i + 5]) && p[i + 6] == '_') {
                escape = "_x005F_";
            } else {
                continue;
            }
            m_buffer.append(p + plain, size_t(i - plain));
            m_buffer += escape;
            plain = i + 1;
        }
        m_buffer.append(p + plain, size_t(n - plain));
        m_buffer += "</t></is></c>";
    }

    std::vector<ExportColumn> m_columns;
    ExportProfile m_profile;
    QString m_path;
    std::vector<std::string> m_names; // column letters
    std::unique_ptr<PackageWriter> m_package;
    std::string m_buffer;
    std::string m_rowNumber;
    int m_row = 0;
    int m_nextColumn = 0; // the column a cell without a reference stands in
};

} // namespace

std::unique_ptr<Writer> makeXlsxWriter() {
    return std::make_unique<XlsxWriter>();
}

} // namespace kelmora::exchange::detail
