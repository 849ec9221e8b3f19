// Spreadsheet writers: the old binary formats of Lotus 1-2-3 (WKS),
// Quattro Pro (WQ1) and Excel 97-2003 (XLS) written here (XLSX:
// xlsx_writer.cpp).

#include "platform/exchange/writers_internal.h"
#include "platform/lang/interface_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace kelmora::exchange::detail {

namespace {

using db::FieldType;

// A workbook that cannot be written: the grid texts' message, then why.
ExchangeError workbookWriteError(const QString& reason) {
    // The grid texts' entry comes first and the reason on a second line, so every failure wrapped
    // here reads the same way however the lower layer worded it.
    return ExchangeError(lang::gridTexts().text(QStringLiteral("scxWorkbookWrite")) + QLatin1Char('\n') +
                         reason);
}

// --- little-endian records ------------------------------------------------

class Bytes {
public:
    // Keeps only the low eight bits, so any int can be passed; 300 is written as 0x2C.
    Bytes& u8(int v) {
        m_data.append(char(v & 0xFF));
        return *this;
    }
    // Casting to quint16 keeps the low sixteen bits, which is what lets callers pass ints such as
    // a row index or a character's code unit.
    Bytes& u16(int v) {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        m_data.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        m_data.append(b, 4);
        return *this;
    }
    Bytes& f64(double v) {
        char b[8];
        qToLittleEndian<double>(v, b);
        m_data.append(b, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& bytes) {
        m_data.append(bytes);
        return *this;
    }
    const QByteArray& data() const { return m_data; }
    int size() const { return int(m_data.size()); }

private:
    QByteArray m_data;
};

// Frames a body as type, body length, then body, the shape shared by the Lotus, Quattro Pro and
// BIFF records here; the length is the body's byte count, so an empty body gives a four-byte
// record.
QByteArray record(int type, const Bytes& body) {
    Bytes r;
    r.u16(type).u16(body.size()).raw(body.data());
    return r.data();
}

// A text for the DOS-era formats, whose character sets differ between
// programs and countries: ASCII only, every other character becomes '?',
// line breaks and tabs blanks.
QByteArray ansi(const QString& text, int maxBytes) {
    // The limit is in bytes, and each kept character adds exactly one byte.
    QByteArray out;
    for (const QChar c : singleLine(text)) {
        // Checked before appending, so the result never exceeds maxBytes; the Lotus labels pass
        // 239.
        if (out.size() >= maxBytes)
            break;
        if (c.isLowSurrogate())
            continue; // the pair's high half already became '?'
        out.append(c.unicode() < 128 && c.unicode() >= 0x20 ? char(c.unicode()) : '?');
    }
    return out;
}

// --- Lotus 1-2-3 (WKS) and Quattro Pro (WQ1) -----------------------------
// One worksheet of records: BOF, RANGE, one cell record per value
// (NUMBER, LABEL), EOF. Labels hold at most 239 characters of ASCII
// text. Dates and flags are written as labels in the value formats (the
// date formats of these programs show two-digit years). At most 8,192 rows.

constexpr int kLotusMaxRows = 8192;
constexpr int kLotusMaxColumns = 256;
constexpr int kLotusVersion = 0x0404;
constexpr int kQuattroVersion = 0x5120;

// One class serves both Lotus 1-2-3 and Quattro Pro; the version number is written into the first
// record and decides whether labels carry a length byte.
class LotusWriter : public Writer {
public:
    explicit LotusWriter(int version)
        : m_version(version) {}

    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64 rowCount) override {
        m_columns = columns;
        m_profile = profile;
        // Both limits are checked before the file is opened, so a refused export leaves nothing on
        // disk.
        if (int(columns.size()) > kLotusMaxColumns)
            throw ExchangeError(
                QStringLiteral("This format holds at most %1 columns.").arg(kLotusMaxColumns));
        // The title row counts against the 8,192 rows: 8,192 data rows pass without a title, but
        // only 8,191 pass with one.
        if (rowCount + (profile.titleRow ? 1 : 0) > kLotusMaxRows)
            throw tooMany();
        m_out.open(path);
        m_out.write(record(0x0000, Bytes().u16(m_version)));
        // The last row index counts the title row and never goes below zero: 10 rows with a title
        // give 10, and 0 rows without one give 0 rather than -1.
        const int lastRow = int(std::max<qint64>(0, rowCount + (profile.titleRow ? 1 : 0) - 1));
        m_out.write(record(0x0006, Bytes().u16(0).u16(0).u16(int(columns.size()) - 1).u16(lastRow)));
        // The headings go in row 0 before any data, and m_row then moves on so the first data row
        // lands in row 1.
        if (profile.titleRow) {
            for (int i = 0; i < int(columns.size()); ++i)
                label(i, columns[size_t(i)].heading());
            ++m_row;
        }
    }

    // values is indexed in step with the columns given to begin(), so it must not hold more
    // entries than there are columns.
    void writeRow(const QVariantList& values) override {
        // Guards against more rows arriving than begin() was told about, since the row limit there
        // only saw rowCount.
        if (m_row >= kLotusMaxRows)
            throw tooMany();
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            // A null writes no record at all, so the cell stays empty instead of holding 0 or an
            // empty label.
            if (v.isNull())
                continue;
            const FieldType type = m_columns[size_t(i)].type;
            if (isNumeric(type)) {
                // Format byte: fixed with two decimals for amounts, general otherwise.
                const int format = type == FieldType::Currency ? 0x22 : 0x71;
                m_out.write(record(0x000E, Bytes().u8(format).u16(i).u16(m_row).f64(v.toDouble())));
            } else {
                label(i, m_profile.values.format(v, type));
            }
        }
        ++m_row;
    }

    // Only the closing record is added here; the range record was already written in begin() from
    // the announced row count.
    void finish() override {
        m_out.write(record(0x0001, Bytes()));
        m_out.close();
    }
    // Drops the partly written output, so a failed export leaves no broken worksheet.
    void abort() override { m_out.discard(); }

private:
    static ExchangeError tooMany() {
        return ExchangeError(QStringLiteral("This format holds at most %1 rows.").arg(kLotusMaxRows));
    }
    void label(int column, const QString& text) {
        // Format byte 0xFF: the sheet's default; the prefix ' aligns left.
        // Quattro Pro puts the text's length between the prefix and the
        // text (still ended by a zero byte).
        const QByteArray bytes = ansi(text, 239);
        // The body is the format byte, column, row and the left-align prefix, then in Quattro Pro
        // a length byte, then the text and a closing zero.
        Bytes body;
        body.u8(0xFF).u16(column).u16(m_row).u8('\'');
        if (m_version == kQuattroVersion)
            body.u8(int(bytes.size()));
        m_out.write(record(0x000F, body.raw(bytes).u8(0)));
    }

    int m_version;
    std::vector<ExportColumn> m_columns;
    ExportProfile m_profile;
    OutFile m_out;
    // The next row to write, counting the title row; writeRow compares it with the row limit
    // before writing.
    int m_row = 0;
};

// --- Excel 97-2003 (XLS) --------------------------------------------------
// A BIFF8 workbook stream with one worksheet inside an OLE2 compound file.
// The cell records go to a temporary file as they are written; the
// container is put together at the end. Texts are UTF-16 (at most 4,000
// characters per cell); numbers, amounts and dates are numbers with their
// formats; flags are Boolean cells. At most 65,536 rows and 256 columns.

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;
constexpr int kXlsMaxText = 4000;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr int kSector = 512;

// A BIFF8 unicode string: length (8 or 16 bits), flags (1: UTF-16), chars.
Bytes& biffString(Bytes& b, const QString& text, bool longLength) {
    // The length counts UTF-16 code units, so a character outside the basic plane counts as two.
    if (longLength)
        b.u16(int(text.size()));
    else
        b.u8(int(text.size()));
    // The flag is always 1, so every character is stored as two bytes, never in the compressed
    // one-byte form.
    b.u8(1);
    for (const QChar c : text)
        b.u16(c.unicode());
    return b;
}

// XF indexes of the cell formats written below.
enum Xf { XfDefault = 15, XfDate, XfDateTime, XfCurrency, XfBold, XfWrap, XfFlag };

// Cells are streamed to a temporary file because the container's header and directory need the
// stream's final size, which is known only once every row has been written.
class XlsWriter : public Writer {
public:
    void begin(const QString& path, const std::vector<ExportColumn>& columns, const ExportProfile& profile,
               qint64 rowCount) override {
        m_columns = columns;
        m_profile = profile;
        m_path = path;
        if (int(columns.size()) > kXlsMaxColumns)
            throw ExchangeError(
                QStringLiteral("An Excel 97-2003 worksheet holds at most %1 columns.").arg(kXlsMaxColumns));
        if (rowCount + (profile.titleRow ? 1 : 0) > kXlsMaxRows)
            throw tooMany();
        // The temporary file sits beside the target under the target's name with ".cells" added,
        // and it is removed on finish, abort and destruction.
        m_cellsPath = path + QStringLiteral(".cells");
        writing([&] { m_cells.open(m_cellsPath); });
        if (profile.titleRow) {
            for (int i = 0; i < int(columns.size()); ++i)
                text(i, columns[size_t(i)].heading(), XfBold);
            ++m_row;
        }
    }

    // As in the Lotus writer, values must line up with the columns passed to begin(), and nulls
    // leave the cell empty.
    void writeRow(const QVariantList& values) override {
        if (m_row >= kXlsMaxRows)
            throw tooMany();
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (v.isNull())
                continue;
            switch (m_columns[size_t(i)].type) {
            case FieldType::Integer:
            case FieldType::SmallInt:
            case FieldType::Float:
                number(i, v.toDouble(), XfDefault);
                break;
            case FieldType::Currency:
                number(i, v.toDouble(), XfCurrency);
                break;
            // Dates become spreadsheet serial numbers; a value with a time of day takes the
            // date-time format, and one without takes the plain date format.
            case FieldType::DateTime: {
                const QDateTime d = v.toDateTime();
                number(i, spreadsheetSerial(d), hasTime(d) ? XfDateTime : XfDate);
                break;
            }
            // Flags become Boolean cells whose format, index 21, shows the profile's true and
            // false texts rather than the application's own words.
            case FieldType::Boolean:
                m_cellsSize +=
                    write(record(0x0205, Bytes().u16(m_row).u16(i).u16(XfFlag).u8(v.toBool() ? 1 : 0).u8(0)));
                break;
            // Every other type becomes text in the profile's value format, and a text holding a
            // line break gets the wrapping format so that its lines show in the cell.
            default: {
                const QString t = m_profile.values.format(v, m_columns[size_t(i)].type);
                text(i, t, t.contains(QLatin1Char('\n')) ? XfWrap : XfDefault);
                break;
            }
            }
        }
        ++m_row;
    }

    // If writing the workbook throws, the temporary file stays until abort() or the destructor
    // removes it.
    void finish() override {
        writing([this] { writeWorkbook(); });
        QFile::remove(m_cellsPath);
    }

    void abort() override {
        m_cells.discard();
        // The path is still empty when begin() refused the columns or the row count, so no file is
        // touched then.
        if (!m_cellsPath.isEmpty())
            QFile::remove(m_cellsPath);
    }

    ~XlsWriter() override {
        if (!m_cellsPath.isEmpty())
            QFile::remove(m_cellsPath);
    }

private:
    // Runs a step that writes the cells or the workbook: a failure names
    // the workbook.
    template <class Step> static void writing(Step step) {
        // Only ExchangeError is rewrapped so that it names the workbook; other exceptions pass
        // through unchanged.
        try {
            step();
        } catch (const ExchangeError& e) {
            throw workbookWriteError(e.message());
        }
    }
    void writeWorkbook() {
        // The cell file must be closed before writeCompoundFile reopens it for reading.
        m_cells.close();
        const QByteArray globals = globalsStream();
        Bytes sheetHead;
        // The sheet head is built only now because one of its records holds the final m_row and
        // the column count.
        sheetHead.raw(record(0x0809, Bytes().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0).u32(6)));
        sheetHead.raw(
            record(0x0200, Bytes().u32(0).u32(quint32(m_row)).u16(0).u16(int(m_columns.size())).u16(0)));
        sheetHead.raw(
            record(0x023E, Bytes().u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0)));
        const QByteArray sheetEnd = record(0x000A, Bytes());
        // A stream of at least 4,096 bytes stays in ordinary sectors, matching the cutoff of 4,096
        // written into the container header, so no mini stream is needed; smaller workbooks are
        // padded up to it.
        const qint64 streamSize =
            std::max<qint64>(4096, globals.size() + sheetHead.size() + m_cellsSize + sheetEnd.size());
        writeCompoundFile(globals + sheetHead.data(), sheetEnd, streamSize);
    }
    static ExchangeError tooMany() {
        return ExchangeError(
            QStringLiteral("An Excel 97-2003 worksheet holds at most %1 rows.").arg(kXlsMaxRows));
    }
    // Returns the byte count so that callers can add it to m_cellsSize, the running size of the
    // cell records.
    qint64 write(const QByteArray& bytes) {
        writing([&] { m_cells.write(bytes); });
        return bytes.size();
    }
    void number(int column, double value, int xf) {
        m_cellsSize += write(record(0x0203, Bytes().u16(m_row).u16(column).u16(xf).f64(value)));
    }
    void text(int column, const QString& value, int xf) {
        // Texts longer than 4,000 UTF-16 units are cut, silently.
        QString t = value.left(kXlsMaxText);
        // A cut that ends on a high surrogate would leave half a pair, so that unit is dropped
        // too: a cut text whose 4,000th unit is a high surrogate keeps 3,999.
        if (t.size() == kXlsMaxText && t.back().isHighSurrogate())
            t.chop(1);
        Bytes body;
        body.u16(m_row).u16(column).u16(xf);
        biffString(body, t, true);
        m_cellsSize += write(record(0x0204, body));
    }

    // The workbook globals: code page, fonts, formats, cell formats, the
    // sheet's entry and its position (right after the globals).
    QByteArray globalsStream() const {
        // The layout here must match the Xf enum and the sheet offset computed below, since cells
        // refer to formats by index and the sheet must begin where its entry says.
        Bytes g;
        g.raw(record(0x0809, Bytes().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0).u32(6)));
        g.raw(record(0x0042, Bytes().u16(1200)));
        g.raw(record(
            0x003D, Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x38).u16(0).u16(0).u16(1).u16(0x258)));
        // Every font is 10-point Arial; they differ only in weight, 400 or 700.
        const auto font = [&](bool bold) {
            Bytes f;
            f.u16(200).u16(0).u16(0x7FFF).u16(bold ? 700 : 400).u16(0).u8(0).u8(0).u8(0).u8(0);
            biffString(f, QStringLiteral("Arial"), false);
            g.raw(record(0x0031, f));
        };
        for (int i = 0; i < 4; ++i)
            font(false);
        font(true); // index 5: index 4 is never used
        // The custom format codes take indexes 164 to 167, which the cell formats below refer to.
        const auto format = [&](int index, const QString& code) {
            Bytes f;
            f.u16(index);
            biffString(f, code, true);
            g.raw(record(0x041E, f));
        };
        format(164, QStringLiteral("m/d/yyyy"));
        format(165, QStringLiteral("m/d/yyyy h:mm:ss"));
        format(166, QStringLiteral("\"$\"#,##0.00;\\-\"$\"#,##0.00"));
        // Positive and negative values show the true text and zero shows the false text, so the
        // flag format follows the export profile.
        format(167, QStringLiteral("\"%1\";\"%1\";\"%2\"")
                        .arg(m_profile.values.trueText, m_profile.values.falseText));
        // Style entries set the style flag and leave the final byte at zero; cell entries set it
        // to 0xF8.
        const auto xf = [&](int fontIndex, int formatIndex, bool style, int align) {
            Bytes x;
            x.u16(fontIndex)
                .u16(formatIndex)
                .u16(style ? 0xFFF5 : 0x0001)
                .u8(align)
                .u8(0)
                .u8(0)
                .u8(style ? 0 : 0xF8);
            x.u32(0).u32(0).u16(0x20C0);
            g.raw(record(0x00E0, x));
        };
        // The fifteen style entries take indexes 0 to 14, which puts the cell formats at 15 to 21,
        // exactly the values of the Xf enum.
        for (int i = 0; i < 15; ++i)
            xf(0, 0, true, 0x20);
        xf(0, 0, false, 0x20);   // 15 default
        xf(0, 164, false, 0x20); // 16 date
        xf(0, 165, false, 0x20); // 17 date-time
        xf(0, 166, false, 0x20); // 18 amount
        xf(5, 0, false, 0x20);   // 19 bold title
        xf(0, 0, false, 0x28);   // 20 wrapped text
        xf(0, 167, false, 0x20); // 21 flag
        g.raw(record(0x0293, Bytes().u16(0x8000).u8(0).u8(0xFF)));
        Bytes sheetName;
        // Record header 4, offset 4, flags 2, length 1, string flag 1, then "Sheet1" as six UTF-16
        // units, for 24 bytes in all.
        const int boundSheetSize = 4 + 4 + 2 + 1 + 1 + int(QStringLiteral("Sheet1").size()) * 2;
        const int eofSize = 4;
        // The offset points just past the sheet entry and the final record written next, which is
        // where writeWorkbook appends the sheet head.
        const quint32 sheetOffset = quint32(g.size() + boundSheetSize + eofSize);
        sheetName.u32(sheetOffset).u16(0);
        biffString(sheetName, QStringLiteral("Sheet1"), false);
        g.raw(record(0x0085, sheetName));
        g.raw(record(0x000A, Bytes()));
        return g.data();
    }

    // The OLE2 container: header, the stream's sectors, one directory
    // sector, the allocation table (and its extension for large files).
    void writeCompoundFile(const QByteArray& head, const QByteArray& tail, qint64 streamSize) {
        // Rounds up to whole 512-byte sectors: 4,096 bytes give 8 sectors, and 4,097 give 9.
        const quint32 streamSectors = quint32((streamSize + kSector - 1) / kSector);
        quint32 fatSectors = 1, difatSectors = 0;
        // The table must also cover its own sectors and the extension sectors, so the counts are
        // raised until they stop changing; for a stream of 8 sectors the total of 8 + 1 directory
        // + 1 table sector = 10 needs one table sector, and the loop stops at once.
        for (;;) {
            const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
            const quint32 needFat = (total + 127) / 128;
            // The header names 109 table sectors and each extension sector names 127, so 110 table
            // sectors need one extension sector.
            const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
            if (needFat == fatSectors && needDifat == difatSectors)
                break;
            fatSectors = needFat;
            difatSectors = needDifat;
        }
        // Sectors are laid out in order: the stream from sector 0, then the directory, then the
        // table, then the extension; the header is not a numbered sector.
        const quint32 dirSector = streamSectors;
        const quint32 firstFat = dirSector + 1;
        const quint32 firstDifat = firstFat + fatSectors;

        OutFile out;
        out.open(m_path);
        Bytes header;
        header.raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).raw(QByteArray(16, '\0'));
        header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).raw(QByteArray(6, '\0'));
        header.u32(0).u32(fatSectors).u32(dirSector).u32(0).u32(4096).u32(kEndOfChain).u32(0);
        header.u32(difatSectors ? firstDifat : kEndOfChain).u32(difatSectors);
        // The header is exactly 512 bytes: 76 bytes of fields, then 109 entries of four bytes,
        // with unused entries marked free.
        for (quint32 i = 0; i < 109; ++i)
            header.u32(i < fatSectors ? firstFat + i : kFreeSector);
        out.write(header.data());

        // The stream: globals and sheet head, the cells, the sheet's end, padding.
        qint64 written = 0;
        out.write(head);
        written += head.size();
        // The cells are copied in 64 KiB chunks, so the whole cell file never has to be in memory
        // at once.
        QFile cells(m_cellsPath);
        if (!cells.open(QIODevice::ReadOnly))
            throw ExchangeError(QStringLiteral("Cannot read the temporary file \"%1\".").arg(m_cellsPath));
        while (!cells.atEnd()) {
            const QByteArray chunk = cells.read(1 << 16);
            // An empty read before the end counts as a read failure, which keeps the loop from
            // spinning forever.
            if (chunk.isEmpty())
                throw ExchangeError(
                    QStringLiteral("Cannot read the temporary file \"%1\".").arg(m_cellsPath));
            out.write(chunk);
            written += chunk.size();
        }
        out.write(tail);
        written += tail.size();
        // Pads the stream to a whole number of sectors, so the directory starts exactly at sector
        // streamSectors.
        out.write(QByteArray(int(qint64(streamSectors) * kSector - written), '\0'));

        // Directory: the root, the Workbook stream, two unused entries.
        const auto entry = [&](const QString& name, int type, quint32 child, quint32 start, quint32 size) {
            // Each entry is 128 bytes, so the four entries fill the single directory sector.
            Bytes e;
            QByteArray n(64, '\0');
            for (int i = 0; i < name.size(); ++i)
                qToLittleEndian<quint16>(name[i].unicode(), n.data() + 2 * i);
            // The name length is in bytes and includes the terminating zero: "Workbook" gives (8 +
            // 1) * 2 = 18.
            e.raw(n).u16(name.isEmpty() ? 0 : int(name.size() + 1) * 2).u8(type).u8(1);
            e.u32(kFreeSector).u32(kFreeSector).u32(child).raw(QByteArray(16, '\0')).u32(0);
            e.raw(QByteArray(16, '\0')).u32(start).u32(size).u32(0);
            return e.data();
        };
        // The root's child is entry 1, the Workbook stream; with no mini stream, the root holds no
        // data.
        out.write(entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
        // The size written is the padded streamSize, which can exceed the bytes actually written
        // before the padding.
        out.write(entry(QStringLiteral("Workbook"), 2, kFreeSector, 0, quint32(streamSize)));
        out.write(entry(QString(), 0, kFreeSector, kFreeSector, 0));
        out.write(entry(QString(), 0, kFreeSector, kFreeSector, 0));

        // The allocation table, sector by sector.
        const quint32 entries = fatSectors * 128;
        // The entry count is a whole multiple of 128 entries of four bytes, so every table sector
        // is written full.
        Bytes fat;
        // Stream sectors chain to their successor and the last one ends the chain; the directory
        // is a one-sector chain; table and extension sectors are marked as such; the rest are
        // free.
        for (quint32 i = 0; i < entries; ++i) {
            quint32 v = kFreeSector;
            if (i < streamSectors)
                v = i + 1 == streamSectors ? kEndOfChain : i + 1;
            else if (i == dirSector)
                v = kEndOfChain;
            else if (i >= firstFat && i < firstDifat)
                v = kFatSector;
            else if (i >= firstDifat && i < firstDifat + difatSectors)
                v = kDifatSector;
            fat.u32(v);
            if (fat.size() == kSector) {
                out.write(fat.data());
                fat = Bytes();
            }
        }
        for (quint32 d = 0; d < difatSectors; ++d) {
            Bytes difat;
            for (quint32 k = 0; k < 127; ++k) {
                // Continues the numbering after the 109 table sectors named in the header, 127 per
                // extension sector.
                const quint32 index = 109 + d * 127 + k;
                difat.u32(index < fatSectors ? firstFat + index : kFreeSector);
            }
            // The last four bytes link to the next extension sector, or end the chain.
            difat.u32(d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
            out.write(difat.data());
        }
        out.close();
    }

    std::vector<ExportColumn> m_columns;
    ExportProfile m_profile;
    QString m_path;
    QString m_cellsPath;
    OutFile m_cells;
    // The running size of the cell records; writeWorkbook adds it to the head and tail sizes to
    // get the stream size before copying the cells.
    qint64 m_cellsSize = 0;
    int m_row = 0;
};

} // namespace

// The workbook is created on the first call to begin(); before that the writer holds no file.
std::unique_ptr<Writer> makeXlsWriter() {
    return std::make_unique<XlsWriter>();
}
std::unique_ptr<Writer> makeWksWriter() {
    // Lotus version number: labels are written with no length byte.
    return std::make_unique<LotusWriter>(kLotusVersion);
}
std::unique_ptr<Writer> makeWq1Writer() {
    // Quattro Pro version number: the only difference from WKS is the length byte in labels.
    return std::make_unique<LotusWriter>(kQuattroVersion);
}

} // namespace kelmora::exchange::detail
