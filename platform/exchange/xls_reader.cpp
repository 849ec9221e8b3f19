// Excel 97-2003 workbooks through libfreexl, read cell by cell.

#include "platform/exchange/import_source.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace kelmora::exchange {

namespace {

// An open workbook, closed when it goes.
class Workbook {
public:
    explicit Workbook(const QString& path)
        : m_path(path) {
        // The path must be a readable regular file before freexl sees it, so a missing file gets
        // the plain "cannot be opened" message rather than the format one.
        QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            throw SourceError(QStringLiteral("The file \"%1\" cannot be opened.").arg(info.fileName()));
        // QFile::encodeName gives the path in the file system's 8-bit encoding, which is what
        // freexl_open takes.
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK) {
            m_handle = nullptr;
            throw SourceError(QStringLiteral("The file \"%1\" is no Excel 97-2003 workbook that can be read.")
                                  .arg(fileName(path)));
        }
    }
    // Only a handle returned by a successful freexl_open is closed.
    ~Workbook() {
        if (m_handle)
            freexl_close(m_handle);
    }
    // Copying is deleted so that two objects never close the same handle.
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const void* handle() const { return m_handle; }

    QStringList sheets() const {
        unsigned int count = 0;
        // Names are read by index, from 0 up to the sheet count; any failing call throws
        // readError().
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            throw readError();
        QStringList names;
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK)
                throw readError();
            // A null name becomes an empty string rather than failing.
            names << QString::fromUtf8(name ? name : "");
        }
        return names;
    }

    SourceError readError() const {
        return SourceError(QStringLiteral("The workbook \"%1\" cannot be read.").arg(fileName(m_path)));
    }

private:
    QString m_path;
    const void* m_handle = nullptr;
};

// Integers widen to qint64, dates are parsed from their text as yyyy-MM-dd, times stay text, and
// any other cell type gives a null QVariant.
QVariant cellValue(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QVariant(qint64(cell.value.int_value));
    case FREEXL_CELL_DOUBLE:
        return QVariant(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
    case FREEXL_CELL_DATE:
        return QDate::fromString(QString::fromLatin1(cell.value.text_value), QStringLiteral("yyyy-MM-dd"));
    case FREEXL_CELL_DATETIME: {
        // A reading, never a point in time: held as a naive date-time.
        const QString text = QString::fromLatin1(cell.value.text_value);
        // The text is read as ten characters of date, one separator, then HH:mm:ss. If either part
        // fails to parse, the whole text is kept as a string.
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
        return date.isValid() && time.isValid() ? QVariant(QDateTime(date, time, Qt::UTC)) : QVariant(text);
    }
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(cell.value.text_value);
    default:
        return QVariant();
    }
}

class XlsSource : public ImportSource {
public:
    XlsSource(const QString& path, const QString& sheet)
        : m_book(path) {
        const QStringList names = m_book.sheets();
        // An empty name picks the first worksheet, or -1 when there is none; a given name must
        // match exactly.
        const qsizetype index = sheet.isEmpty() ? (names.isEmpty() ? -1 : 0) : names.indexOf(sheet);
        if (index < 0)
            throw SourceError(
                sheet.isEmpty() ? QStringLiteral("The workbook \"%1\" has no worksheet.").arg(fileName(path))
                                : QStringLiteral("The workbook \"%1\" has no worksheet \"%2\".")
                                      .arg(fileName(path), sheet));
        if (freexl_select_active_worksheet(m_book.handle(), static_cast<unsigned short>(index)) !=
                FREEXL_OK ||
            freexl_worksheet_dimensions(m_book.handle(), &m_rows, &m_width) != FREEXL_OK)
            throw m_book.readError();
        // Row 0 is the header: each column starts with a numbered name, and a non-blank header
        // text replaces it. Data rows start at 1, and a sheet without rows has no columns.
        if (m_rows > 0) {
            const QVariantList header = readRow(0);
            m_columns = numberedColumns(int(header.size()));
            for (int i = 0; i < header.size(); ++i) {
                const QString name = header[i].toString();
                if (!name.trimmed().isEmpty())
                    m_columns[i] = name;
            }
            m_next = 1;
        }
    }

    QStringList columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        while (m_next < m_rows) {
            row = readRow(m_next++);
            bool empty = true;
            for (const QVariant& v : row)
                empty = empty && (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()));
            if (empty)
                continue;
            fitRow(row, int(m_columns.size()));
            return true;
        }
        return false;
    }
    // The fraction of rows passed, header included; for example m_next 250 of 1000 rows gives
    // 0.25. It is -1 when the sheet has no rows.
    double progress() const override { return m_rows > 0 ? double(m_next) / double(m_rows) : -1.0; }

private:
    // Reads m_width cells of row r; one failing cell fails the whole row with readError().
    QVariantList readRow(unsigned int r) const {
        QVariantList row;
        row.reserve(m_width);
        for (unsigned short c = 0; c < m_width; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(m_book.handle(), r, c, &cell) != FREEXL_OK)
                throw m_book.readError();
            row.append(cellValue(cell));
        }
        return row;
    }

    Workbook m_book;
    unsigned int m_rows = 0;
    unsigned short m_width = 0;
    unsigned int m_next = 0;
    QStringList m_columns;
};

} // namespace

std::unique_ptr<ImportSource> openXlsSource(const QString& path, const QString& sheet) {
    // The sheet is selected and the header read inside the constructor, so a bad file or sheet
    // name throws here.
    return std::make_unique<XlsSource>(path, sheet);
}

QStringList xlsSheets(const QString& path) {
    // The workbook is opened only to list its sheets, and it is closed when the temporary goes.
    return Workbook(path).sheets();
}

} // namespace kelmora::exchange
