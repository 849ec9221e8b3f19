// Excel workbooks (Office Open XML) through liborcus. The library pushes
// the cells of a workbook through its import interfaces; the reading runs
// on a thread of its own that hands complete rows over a short queue, so
// the rows read are never all held at once.
//
// This version of the library skips cells whose text is stored in the
// cell itself ("inline strings", which writers that stream their rows
// use) instead of the workbook's table of shared strings. A workbook
// without that table therefore has its worksheet read here: the part is
// decompressed by libzip as it is read and parsed as a stream.

#include "platform/exchange/import_source.h"
#include "platform/exchange/read_limits.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <zip.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <unordered_set>

namespace kelmora::exchange {

namespace {

namespace ss = orcus::spreadsheet;

// At most this many finished rows wait between the reading thread and the consumer. push() blocks
// when the queue is full, so memory stays bounded however large the sheet is.
constexpr size_t kQueuedRows = 512;

// Workbook texts escape characters XML cannot carry as "_xHHHH_" (a
// carriage return is "_x000D_"; a text "_x" itself is "_x005F_x").
QString unescapeText(QString text) {
    // A text without "_x" is returned as it is, with no copy built.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A code needs seven characters from the underscore: "_x", four digits and "_". In
        // "a_x000D_" it decodes at i = 1, because i + 6 = 7 is below the length 8.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            // The four characters must parse as hexadecimal. If they do not, the underscore is
            // copied as it is and scanning goes on with the next character.
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Thrown inside the library's reading to end it early.
struct StopReading {};

// Thrown inside the library's reading when a cell is refused; the text is
// fit to show.
struct CellRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Builds the refusal text with the column in letters, as a std::string, since CellRefused carries
// a runtime_error message.
std::string tooLong(int column) {
    return QStringLiteral("the value in column %1 is longer than %2 characters")
        .arg(columnLetters(column))
        .arg(kValueChars)
        .toStdString();
}

class SharedStrings : public ss::iface::import_shared_strings {
public:
    size_t append(std::string_view s) override {
        // A text too long to be a value is refused where a cell uses it.
        if (s.size() > size_t(kValueChars)) {
            m_tooLong.insert(m_strings.size());
            m_strings.push_back(QString());
        } else {
            m_strings.push_back(unescapeText(QString::fromUtf8(s.data(), qsizetype(s.size()))));
        }
        return m_strings.size() - 1;
    }
    // add() stores every text under a new index too; equal texts are not looked up.
    size_t add(std::string_view s) override { return append(s); }
    // Formatting of text runs is ignored; only their characters are kept.
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                                ss::color_elem_t) override {}
    void append_segment(std::string_view s) override {
        // The runs of one rich text are concatenated. Once the total would pass kValueChars, the
        // collected text is dropped and later runs are ignored until the commit.
        if (m_segmentsTooLong || m_segments.size() + qsizetype(s.size()) > kValueChars) {
            m_segmentsTooLong = true;
            m_segments.clear();
            return;
        }
        m_segments += QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    // Commits the runs as one entry, marking its index when they grew too long, and resets for the
    // next rich text.
    size_t commit_segments() override {
        if (m_segmentsTooLong)
            m_tooLong.insert(m_strings.size());
        m_strings.push_back(unescapeText(m_segments));
        m_segments.clear();
        m_segmentsTooLong = false;
        return m_strings.size() - 1;
    }

    // The text of a cell in `column`; throws CellRefused for one too long.
    QString at(size_t index, int column) const {
        // The refusal comes only when a cell reads the entry, so an oversized text no cell uses
        // does not stop the reading. An index past the table gives an empty text.
        if (m_tooLong.count(index))
            throw CellRefused(tooLong(column));
        return index < m_strings.size() ? m_strings[index] : QString();
    }

private:
    std::vector<QString> m_strings;
    std::unordered_set<size_t> m_tooLong;
    QString m_segments;
    bool m_segmentsTooLong = false;
};

// Receives the cells of one worksheet (or ignores them) and passes every
// finished row on.
class Sheet : public ss::iface::import_sheet {
public:
    using RowSink = std::function<void(QVariantList&&)>;
    // Without a sink the sheet drops every cell; this is how worksheets other than the wanted one
    // are skipped.
    Sheet(SharedStrings& strings, RowSink sink)
        : m_strings(strings)
        , m_sink(std::move(sink)) {}

    void set_auto(ss::row_t r, ss::col_t c, std::string_view s) override {
        // The sink check comes first, so texts in sheets that are not read are never measured.
        if (!m_sink)
            return;
        if (s.size() > size_t(kValueChars))
            throw CellRefused(tooLong(c));
        put(r, c, QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    void set_string(ss::row_t r, ss::col_t c, ss::string_id_t i) override {
        if (m_sink)
            put(r, c, m_strings.at(i, c));
    }
    void set_value(ss::row_t r, ss::col_t c, double v) override { put(r, c, v); }
    void set_bool(ss::row_t r, ss::col_t c, bool v) override { put(r, c, v); }
    void set_date_time(ss::row_t r, ss::col_t c, int y, int mo, int d, int h, int mi, double s) override {
        // Seconds outside [0, 60), NaN included, give a null value instead of an invalid time.
        if (!(s >= 0.0 && s < 60.0)) {
            put(r, c, QVariant());
            return;
        }
        // Splits the seconds into whole seconds and rounded milliseconds; 12.3456 gives 12 s and
        // int(345.6 + 0.5) = 346 ms.
        const int whole = int(s);
        put(r, c,
            QDateTime(QDate(y, mo, d), QTime(h, mi, whole, int((s - whole) * 1000.0 + 0.5) % 1000), Qt::UTC));
    }
    // Formats and fill-down are ignored; only values are passed on.
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    // The full XLSX grid: 1,048,576 rows by 16,384 columns, A to XFD.
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

    // Hands on the last row.
    void finish() {
        // Nothing is sent before the first cell, while m_row is -1, and resetting m_row makes a
        // second call send nothing.
        if (m_sink && m_row >= 0)
            m_sink(std::move(m_cells));
        m_row = -1;
    }

private:
    void put(ss::row_t r, ss::col_t c, QVariant v) {
        if (!m_sink)
            return;
        // Cells come row by row, so the first cell with a new row number hands on the row before
        // it. A row without any cell is never passed on, so blank rows between data vanish.
        if (r != m_row) {
            finish();
            m_cells.clear();
            m_row = r;
        }
        // A column past XFD refuses the whole workbook rather than growing the row without limit.
        if (c < 0 || c >= kSheetColumns)
            throw CellRefused(QStringLiteral("a cell lies past the last column XFD").toStdString());
        // Cells missing to the left are filled with nulls so that each value sits at its column
        // index; a first cell in column 3 gives four entries, three of them null.
        while (m_cells.size() <= c)
            m_cells.append(QVariant());
        m_cells[c] = std::move(v);
    }

    SharedStrings& m_strings;
    RowSink m_sink;
    ss::row_t m_row = -1;
    QVariantList m_cells;
};

// Cell addresses in the A1 form ("B7", "$B$7", "Sheet1!B7"); the reader
// asks for them while it reads a sheet.
class A1Resolver : public ss::iface::import_reference_resolver {
public:
    ss::src_address_t resolve_address(std::string_view address) override {
        int column = 0;
        int row = 0;
        // Anything parseCellReference rejects throws CellRefused, quoting at most 40 bytes of the
        // address.
        if (!parseCellReference(address, &column, &row))
            throw CellRefused(
                QStringLiteral("\"%1\" is no cell reference from A1 to XFD1048576")
                    .arg(QString::fromUtf8(address.data(), qsizetype(qMin<size_t>(address.size(), 40))))
                    .toStdString());
        // The sheet index is left at 0; only the row and column are filled.
        ss::src_address_t result{0, 0, 0};
        result.row = row;
        result.column = column;
        return result;
    }
    ss::src_range_t resolve_range(std::string_view range) override {
        const size_t colon = range.find(':');
        // Without a colon, the text is one cell, returned as a range from that cell to itself.
        // Otherwise each side of the colon is resolved on its own.
        if (colon == std::string_view::npos) {
            const ss::src_address_t a = resolve_address(range);
            return {a, a};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

class Factory : public ss::iface::import_factory {
public:
    // `wanted`: the worksheet to read (empty: the first); `sink` gets its
    // rows; without a sink only the names are collected.
    Factory(QString wanted, Sheet::RowSink sink)
        : m_wanted(std::move(wanted))
        , m_sink(std::move(sink)) {}

    // One shared-string table and one resolver serve every sheet.
    ss::iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &m_resolver;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
        const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
        m_names << n;
        // Every sheet is recorded by name. Only the first one whose name equals m_wanted, or
        // simply the first when m_wanted is empty, gets the sink, and only if there is a sink.
        const bool chosen = m_sink && !m_found && (m_wanted.isEmpty() || n == m_wanted);
        if (chosen)
            m_found = true;
        // Sheets are kept in the order appended, so the by-index and by-name lookups find the same
        // objects.
        m_sheets.push_back(std::make_unique<Sheet>(m_strings, chosen ? m_sink : Sheet::RowSink()));
        if (chosen)
            m_chosen = m_sheets.back().get();
        return m_sheets.back().get();
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override {
        const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
        // The name must match exactly; an unknown name gives nullptr.
        const qsizetype i = m_names.indexOf(n);
        return i < 0 ? nullptr : m_sheets[size_t(i)].get();
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
        return index >= 0 && size_t(index) < m_sheets.size() ? m_sheets[size_t(index)].get() : nullptr;
    }
    void finalize() override {
        // Called when the reading ends: the chosen sheet hands on its last row, which no later
        // cell would flush.
        if (m_chosen)
            m_chosen->finish();
    }

    const QStringList& names() const { return m_names; }
    bool found() const { return m_found; }

private:
    QString m_wanted;
    Sheet::RowSink m_sink;
    SharedStrings m_strings;
    A1Resolver m_resolver;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
    QStringList m_names;
    bool m_found = false;
    Sheet* m_chosen = nullptr;
};

void checkReadable(const QString& path) {
    QFileInfo info(path);
    // Only a readable regular file passes; otherwise the error names just the file, not its
    // directory.
    if (!info.isFile() || !info.isReadable())
        throw SourceError(QStringLiteral("The file \"%1\" cannot be opened.").arg(info.fileName()));
}

class XlsxSource : public ImportSource {
public:
    XlsxSource(const QString& path, const QString& sheet)
        : m_path(path)
        , m_sheet(sheet) {
        // These checks run before the thread starts, so their errors throw with no thread to stop.
        checkReadable(path);
        checkPackage(path, fileName(path));
        // The reading thread starts here, and the first row it delivers is taken at once as the
        // header.
        m_thread = std::thread([this] { read(); });
        QVariantList header;
        bool any = false;
        try {
            any = take(header);
        } catch (...) {
            // A destructor does not run when its constructor throws, so the thread is stopped and
            // joined here; a joinable std::thread that is destroyed terminates the program.
            stopReading();
            throw;
        }
        // With no row at all the source has no columns. Otherwise each column starts numbered, and
        // a non-blank header text replaces its name.
        if (any) {
            m_columns = numberedColumns(int(header.size()));
            for (int i = 0; i < header.size(); ++i) {
                const QString name = header[i].toString();
                if (!name.trimmed().isEmpty())
                    m_columns[i] = name;
            }
        }
    }
    // Stops the reader and waits for it, even when rows are still queued.
    ~XlsxSource() override { stopReading(); }

    QStringList columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        if (!take(row))
            return false;
        fitRow(row, int(m_columns.size()));
        return true;
    }

private:
    void stopReading() {
        {
            std::lock_guard lock(m_mutex);
            // Set under the mutex so that push(), waiting for room, sees it when woken and throws
            // StopReading, which unwinds the library's reading.
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Runs on the reading thread. Every outcome ends by setting m_done and m_error under the lock,
    // so take() never waits forever.
    void read() {
        QString error;
        try {
            // The factory and the reader live on this thread; rows leave it only through push().
            Factory factory(m_sheet, [this](QVariantList&& row) { push(std::move(row)); });
            orcus::orcus_xlsx reader(&factory);
            reader.read_file(m_path.toStdString());
            // Reading to the end without meeting the wanted worksheet is reported as an error.
            if (!factory.found())
                error = m_sheet.isEmpty()
                            ? QStringLiteral("The workbook \"%1\" has no worksheet.").arg(fileName(m_path))
                            : QStringLiteral("The workbook \"%1\" has no worksheet \"%2\".")
                                  .arg(fileName(m_path), m_sheet);
        } catch (const StopReading&) {
        } catch (const SourceError& e) {
            // A StopReading ends the reading quietly with no error, and a SourceError keeps its
            // own message.
            error = e.message();
        } catch (const CellRefused& e) {
            error = QStringLiteral("The workbook \"%1\" cannot be read: %2")
                        .arg(fileName(m_path), QString::fromUtf8(e.what()));
        } catch (const std::bad_alloc&) {
            // Out of memory: with an address-space limit set, the message gives it in MB, so
            // 2,147,483,648 bytes shows as 2048; without a limit it only says memory ran out.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            error =
                limit.rlim_cur == RLIM_INFINITY
                    ? QStringLiteral("The workbook \"%1\" cannot be read: there is not enough memory.")
                          .arg(fileName(m_path))
                    : QStringLiteral("The workbook \"%1\" cannot be read: it needs more than the %2 MB of "
                                     "memory a reader may use.")
                          .arg(fileName(m_path))
                          .arg(qint64(limit.rlim_cur) / (1024 * 1024));
        } catch (const std::exception& e) {
            // Other library exceptions carry their text in the local 8-bit encoding.
            error = QStringLiteral("The file \"%1\" is no Excel workbook that can be read: %2")
                        .arg(fileName(m_path), QString::fromLocal8Bit(e.what()));
        } catch (...) {
            error = QStringLiteral("The file \"%1\" is no Excel workbook that can be read.")
                        .arg(fileName(m_path));
        }
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_done = true;
        m_changed.notify_all();
    }
    void push(QVariantList&& row) {
        std::unique_lock lock(m_mutex);
        // Waits while kQueuedRows rows are queued; a stop request ends the wait and throws
        // StopReading.
        m_changed.wait(lock, [this] { return m_stop || m_rows.size() < kQueuedRows; });
        if (m_stop)
            throw StopReading();
        m_rows.push_back(std::move(row));
        // Wakes take() when it is waiting for a row.
        m_changed.notify_all();
    }
    bool take(QVariantList& row) {
        std::unique_lock lock(m_mutex);
        // Queued rows are handed out before any error, so the rows read before a failure still
        // arrive and the error comes on the call after the last of them.
        m_changed.wait(lock, [this] { return m_done || !m_rows.empty(); });
        if (!m_rows.empty()) {
            row = std::move(m_rows.front());
            m_rows.pop_front();
            // Wakes push() when it is waiting for room.
            m_changed.notify_all();
            return true;
        }
        // With the queue empty and reading done, an error throws SourceError; otherwise false
        // marks the end.
        if (!m_error.isEmpty())
            throw SourceError(m_error);
        return false;
    }

    QString m_path;
    QString m_sheet;
    QStringList m_columns;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QVariantList> m_rows;
    bool m_done = false;
    bool m_stop = false;
    QString m_error;
};

// Collects the worksheet names and stops at the first cell.
class NamesOnly : public ss::iface::import_factory {
public:
    class Stopper : public ss::iface::import_sheet {
    public:
        // Any cell ends the reading, so only names appended before the first cell are collected.
        void set_auto(ss::row_t, ss::col_t, std::string_view) override { throw StopReading(); }
        void set_string(ss::row_t, ss::col_t, ss::string_id_t) override { throw StopReading(); }
        void set_value(ss::row_t, ss::col_t, double) override { throw StopReading(); }
        void set_bool(ss::row_t, ss::col_t, bool) override { throw StopReading(); }
        void set_date_time(ss::row_t, ss::col_t, int, int, int, int, int, double) override {
            throw StopReading();
        }
        void set_format(ss::row_t, ss::col_t, size_t) override {}
        void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
        void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
        ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
    };
    ss::iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &m_resolver;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
        // Every sheet gets the same stopper.
        names << QString::fromUtf8(name.data(), qsizetype(name.size()));
        return &m_stopper;
    }
    ss::iface::import_sheet* get_sheet(std::string_view) override { return &m_stopper; }
    ss::iface::import_sheet* get_sheet(ss::sheet_t) override { return &m_stopper; }
    void finalize() override {}

    QStringList names;

private:
    SharedStrings m_strings;
    A1Resolver m_resolver;
    Stopper m_stopper;
};

// An open package, closed when it goes.
class Package {
public:
    explicit Package(const QString& path)
        : m_path(path) {
        // checkPackage runs first, so its refusals come before libzip opens the file.
        checkPackage(path, fileName(path));
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip)
            throw SourceError(
                QStringLiteral("The file \"%1\" is no Excel workbook that can be read.").arg(fileName(path)));
    }
    ~Package() {
        // zip_discard closes the archive without writing anything back.
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // A part opened for reading; `stated` and `compressed` get its sizes.
    zip_file_t* open(const QString& part, qint64* stated, qint64* compressed) const {
        const QByteArray name = part.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // The part must both stat and open; failing either is reported as a missing part.
        zip_file_t* f =
            zip_stat(m_zip, name.constData(), 0, &st) == 0 ? zip_fopen(m_zip, name.constData(), 0) : nullptr;
        if (!f)
            throw SourceError(
                QStringLiteral("The workbook \"%1\" lacks its part \"%2\".").arg(fileName(m_path), part));
        *stated = qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(kPartBytes) + 1));
        *compressed = qint64(qMin<zip_uint64_t>(st.comp_size, zip_uint64_t(kPartBytes) + 1));
        // The sizes set above are capped at kPartBytes + 1. That is still past the limit, so
        // checks against it fail as they would for the real size, and it always fits a qint64.
        return f;
    }
    // A small part, whole.
    QByteArray read(const QString& part) const {
        // For small parts read whole. The limit is the lower of the part's stated size and
        // kSmallPartBytes.
        qint64 stated = 0;
        qint64 compressed = 0;
        zip_file_t* f = open(part, &stated, &compressed);
        QByteArray all;
        char buffer[65536];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
            // Checked before appending, so no more than the limit is ever held; the part is closed
            // before the throw.
            if (all.size() + n > qMin(stated, kSmallPartBytes)) {
                zip_fclose(f);
                throw tooBig(part, qMin(stated, kSmallPartBytes));
            }
            all.append(buffer, qsizetype(n));
        }
        zip_fclose(f);
        // A negative count from zip_fread is a read failure, reported after the part is closed.
        if (n < 0)
            throw SourceError(QStringLiteral("The workbook \"%1\" cannot be read.").arg(fileName(m_path)));
        return all;
    }
    SourceError tooBig(const QString& part, qint64 limit) const {
        return SourceError(
            QStringLiteral("The workbook \"%1\" cannot be read: its part \"%2\" inflates to more "
                           "than %3 bytes.")
                .arg(fileName(m_path), part)
                .arg(limit));
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// The part of the worksheet (its first one when `sheet` is empty).
QString sheetPart(const Package& package, const QString& sheet) {
    QHash<QString, QString> targets; // relationship id -> part
    QXmlStreamReader rels(package.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != QLatin1String("Relationship"))
            continue;
        QString target = rels.attributes().value(QStringLiteral("Target")).toString();
        // Relative targets are taken from "xl/", and absolute ones lose the leading slash:
        // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/worksheets/sheet2.xml"
        // becomes "xl/worksheets/sheet2.xml".
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        targets.insert(rels.attributes().value(QStringLiteral("Id")).toString(), target);
    }
    QXmlStreamReader book(package.read(QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        if (book.readNext() != QXmlStreamReader::StartElement || book.name() != QLatin1String("sheet"))
            continue;
        const QXmlStreamAttributes a = book.attributes();
        // Given a name, only a sheet element with exactly that name is considered; otherwise the
        // first sheet whose relationship resolves is taken.
        if (!sheet.isEmpty() && a.value(QStringLiteral("name")) != sheet)
            continue;
        QString id;
        // The relationship id is found by its local name "id", whatever namespace prefix it
        // carries.
        for (const QXmlStreamAttribute& attribute : a) {
            if (attribute.name() == QLatin1String("id"))
                id = attribute.value().toString();
        }
        // A sheet whose id has no relationship is passed over, and the search goes on.
        if (targets.contains(id))
            return targets.value(id);
    }
    throw SourceError(
        sheet.isEmpty()
            ? QStringLiteral("The workbook \"%1\" has no worksheet.").arg(fileName(package.path()))
            : QStringLiteral("The workbook \"%1\" has no worksheet \"%2\".")
                  .arg(fileName(package.path()), sheet));
}

// A worksheet without shared strings, parsed as it is decompressed.
class StreamedSheetSource : public ImportSource {
public:
    StreamedSheetSource(const QString& path, const QString& sheet)
        : m_package(path) {
        // The part is opened at once, and the first row with a value is read as the header.
        m_part = sheetPart(m_package, sheet);
        m_file.reset(m_package.open(m_part, &m_stated, &m_compressed));
        QVariantList header;
        if (readRow(header)) {
            m_columns = numberedColumns(int(header.size()));
            for (int i = 0; i < header.size(); ++i) {
                const QString name = header[i].toString();
                if (!name.trimmed().isEmpty())
                    m_columns[i] = name;
            }
        }
    }

    QStringList columns() const override { return m_columns; }
    bool next(QVariantList& row) override {
        if (!readRow(row))
            return false;
        fitRow(row, int(m_columns.size()));
        return true;
    }
    // Bytes inflated so far, over the part's stated size, capped as in Package::open.
    double progress() const override { return m_stated > 0 ? double(m_inflated) / double(m_stated) : -1.0; }

private:
    SourceError refused(const QString& why) const {
        return SourceError(
            QStringLiteral("The workbook \"%1\" cannot be read: %2").arg(fileName(m_package.path()), why));
    }
    QString columnName(int column) const {
        // Used in messages: the header name in quotes for a known column, else the column's
        // letters.
        return column < m_columns.size() ? QStringLiteral("\"%1\"").arg(m_columns[column])
                                         : columnLetters(column);
    }

    // The next row with a value; false at the end of the sheet.
    bool readRow(QVariantList& row) {
        // Rows with only null values are passed over, and the loop goes on past their end tag.
        row.clear();
        bool inRow = false;
        int column = -1;
        QString type;
        QString text;
        bool inValue = false;
        // Characters of all values in the current row, checked against kRecordChars.
        qsizetype recordChars = 0;
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // A premature end may only mean the data fed so far has run out: feed() adds the
                // next chunk, and parsing resumes where it stopped.
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed())
                    continue;
                // If the part itself has ended, the premature end means the document is truncated.
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_ended)
                    throw refused(QStringLiteral("its part \"%1\" ends before its last element").arg(m_part));
                throw refused(m_xml.errorString());
            }
            if (token == QXmlStreamReader::EndDocument)
                return false;
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = m_xml.name();
                if (name == QLatin1String("row")) {
                    inRow = true;
                    row.clear();
                    recordChars = 0;
                } else if (inRow && name == QLatin1String("c")) {
                    const QXmlStreamAttributes a = m_xml.attributes();
                    // With an "r" attribute the column comes from the reference. Without one, the
                    // cell goes right after the row's current last entry, so the fourth such cell
                    // in a row gets column 3.
                    if (a.hasAttribute(QStringLiteral("r"))) {
                        const QByteArray reference = a.value(QStringLiteral("r")).toUtf8();
                        int r = 0;
                        if (!parseCellReference(
                                std::string_view(reference.constData(), size_t(reference.size())), &column,
                                &r))
                            throw refused(QStringLiteral("\"%1\" is no cell reference from A1 to XFD1048576")
                                              .arg(QString::fromUtf8(reference.left(40))));
                    } else {
                        column = int(row.size());
                        if (column >= kSheetColumns)
                            throw refused(QStringLiteral("a cell lies past the last column XFD"));
                    }
                    // The "t" attribute decides the conversion in cellValue(), and text collects
                    // the characters of the values.
                    type = a.value(QStringLiteral("t")).toString();
                    text.clear();
                } else if (inRow && (name == QLatin1String("v") || name == QLatin1String("t"))) {
                    // Both <v> and <t> collect characters, so an inline text split over several
                    // <t> runs is concatenated.
                    inValue = true;
                }
            } else if (token == QXmlStreamReader::Characters && inValue) {
                text += m_xml.text();
                recordChars += m_xml.text().size();
                if (text.size() > kValueChars)
                    throw refused(QStringLiteral("the value in column %1 is longer than %2 characters")
                                      .arg(columnName(column))
                                      .arg(kValueChars));
                if (recordChars > kRecordChars)
                    throw refused(QStringLiteral("a row holds more than %1 characters").arg(kRecordChars));
            } else if (token == QXmlStreamReader::EndElement) {
                const QStringView name = m_xml.name();
                if (name == QLatin1String("v") || name == QLatin1String("t")) {
                    inValue = false;
                } else if (name == QLatin1String("c") && column >= 0) {
                    while (row.size() <= column)
                        row.append(QVariant());
                    row[column] = cellValue(type, text);
                } else if (name == QLatin1String("row")) {
                    inRow = false;
                    for (const QVariant& v : row) {
                        if (!v.isNull())
                            return true;
                    }
                }
            }
        }
    }
    // Inline and formula strings keep their text, unescaped. Errors, shared-string indexes (this
    // path has no table) and empty values give null. Booleans are true only for "1". Anything else
    // is a number when it parses, else its text.
    static QVariant cellValue(const QString& type, const QString& text) {
        if (type == QLatin1String("inlineStr") || type == QLatin1String("str"))
            return unescapeText(text);
        if (text.isEmpty() || type == QLatin1String("e") || type == QLatin1String("s"))
            return QVariant();
        if (type == QLatin1String("b"))
            return text == QLatin1String("1");
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? QVariant(number) : QVariant(text);
    }
    // Reads up to 64 KiB of inflated data. It returns false once the part is exhausted, and keeps
    // returning false after that.
    bool feed() {
        if (m_ended)
            return false;
        char buffer[65536];
        const zip_int64_t n = zip_fread(m_file.get(), buffer, sizeof buffer);
        if (n < 0)
            throw refused(QStringLiteral("its part \"%1\" is damaged").arg(m_part));
        // A read of 0 bytes marks the end of the part; m_ended keeps later calls from reading
        // again.
        if (n == 0) {
            m_ended = true;
            return false;
        }
        // The part is refused as soon as it inflates past what it states,
        // past the limit of a part or past the ratio a part may inflate.
        m_inflated += n;
        if (m_inflated > m_stated || m_inflated > kPartBytes)
            throw refused(QStringLiteral("its part \"%1\" inflates to more than %2 bytes")
                              .arg(m_part)
                              .arg(qMin(m_stated, kPartBytes)));
        // The ratio test starts only past kRatioFloorBytes, so small parts may compress well. A
        // compressed size of 0 counts as 1.
        if (m_inflated > kRatioFloorBytes && m_inflated > kInflateRatio * qMax<qint64>(m_compressed, 1))
            throw refused(
                QStringLiteral("its part \"%1\" inflates more than %2 times").arg(m_part).arg(kInflateRatio));
        // No text or tag runs on without markup for longer than a value may.
        for (zip_int64_t i = 0; i < n; ++i) {
            // m_run counts bytes since the last '<' or '>' and carries over between chunks, so a
            // run split across reads is measured whole.
            if (buffer[i] == '<' || buffer[i] == '>')
                m_run = 0;
            else if (++m_run > kMarkupRunBytes)
                throw refused(QStringLiteral("its part \"%1\" holds a text or tag longer than %2 bytes")
                                  .arg(m_part)
                                  .arg(kMarkupRunBytes));
        }
        // Only data that has passed every check reaches the XML reader.
        m_xml.addData(QByteArray(buffer, qsizetype(n)));
        return true;
    }

    Package m_package;
    QString m_part;
    // Closed before the package, also when the constructor throws: an open
    // part keeps the file open after the package is discarded.
    struct PartCloser {
        void operator()(zip_file_t* f) const { zip_fclose(f); }
    };
    std::unique_ptr<zip_file_t, PartCloser> m_file;
    qint64 m_stated = 0;
    qint64 m_compressed = 0;
    qint64 m_inflated = 0;
    qint64 m_run = 0;
    QXmlStreamReader m_xml;
    bool m_ended = false;
    QStringList m_columns;
};

} // namespace

std::unique_ptr<ImportSource> openXlsxSource(const QString& path, const QString& sheet) {
    checkReadable(path);
    {
        int error = 0;
        // A package libzip opens that lacks xl/sharedStrings.xml is streamed from its sheet part.
        // One that has the table, or one libzip cannot open, goes to the orcus reader, whose
        // checks then report any error.
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        const bool shared = zip && zip_name_locate(zip, "xl/sharedStrings.xml", 0) >= 0;
        // The probe archive is discarded before either source opens the file again.
        if (zip)
            zip_discard(zip);
        if (zip && !shared)
            return std::make_unique<StreamedSheetSource>(path, sheet);
    }
    return std::make_unique<XlsxSource>(path, sheet);
}

QStringList xlsxSheets(const QString& path) {
    checkReadable(path);
    checkPackage(path, fileName(path));
    NamesOnly factory;
    // StopReading is how the reading ends once a cell is met, so it is swallowed; other library
    // exceptions become SourceError with the library's text.
    try {
        orcus::orcus_xlsx reader(&factory);
        reader.read_file(path.toStdString());
    } catch (const StopReading&) {
    } catch (const std::exception& e) {
        throw SourceError(QStringLiteral("The file \"%1\" is no Excel workbook that can be read: %2")
                              .arg(fileName(path), QString::fromLocal8Bit(e.what())));
    }
    // The names appended before the reading stopped, in workbook order.
    return factory.names;
}

} // namespace kelmora::exchange
