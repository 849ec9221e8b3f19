/*
 * Holds the buffered output file and the text helpers the format writers share, the table of
 * export formats, a block reader over a dataset, and the loop that drives one writer through an
 * export. exportDataSet looks the format up in the registry and picks and titles the columns. It
 * then has the writer fill the temporary path of a ReplacedFile while DataSetBlocks, or a
 * GroupedRows cursor for a grouped list, feeds it rows block by block. Progress is reported before
 * the first block and after each block, and can cancel the export. The target is committed only
 * once the writer's finish() has returned. The registry is a function-local vector, and each
 * access to it holds one mutex.
 */
#include "platform/exchange/writer.h"

#include "platform/core/replaced_file.h"
#include "platform/db/cell_text.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/exchange/writers_internal.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <optional>

namespace kelmora::exchange {

namespace detail {

// Truncates any existing file. A failure to open throws ExchangeError with the native path and
// Qt's error text, before any buffer is set up.
void OutFile::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), m_file.errorString()));
    // 64 KiB is reserved up front, the same size at which write() flushes, so the buffer normally
    // grows no further.
    m_buffer.reserve(1 << 16);
}

void OutFile::write(const QByteArray& bytes) {
    m_buffer += bytes;
    // Bytes pile up until the buffer holds at least 65536. A single larger write is appended whole
    // and flushed at once, so one system write may exceed that size.
    if (m_buffer.size() >= (1 << 16))
        flush();
}

void OutFile::flush() {
    if (m_buffer.isEmpty())
        return;
    // A short write counts as a failure: when QFile::write returns fewer bytes than were buffered,
    // this throws rather than retrying the rest.
    if (m_file.write(m_buffer) != m_buffer.size())
        throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    // Emptied, its memory kept: freeing and growing it again for every
    // block made the allocator hand memory back to the system each time.
    m_buffer.resize(0);
}

// The order matters: the own buffer goes to QFile first, then QFile's flush passes it on. An error
// at either step throws and leaves the file open.
void OutFile::close() {
    flush();
    if (!m_file.flush())
        throw ExchangeError(QStringLiteral("Cannot write the file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    m_file.close();
}

// Drops whatever is still buffered and closes the file without checking anything, so it can be
// called on a failure path.
void OutFile::discard() {
    m_buffer.clear();
    m_file.close();
}

QString singleLine(const QString& text) {
    QString out = text;
    // "\r\n" is replaced first so that a Windows line break gives one space, not two; for example
    // "a\r\nb\tc" becomes "a b c".
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return out;
}

QByteArray utf8Prefix(const QString& text, int bytes) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return utf8;
    // Walks back from the byte just past the limit while it is a continuation byte (10xxxxxx), so
    // the cut lands before a lead byte. For example "aé" is 61 C3 A9; with bytes = 2, utf8[2] is
    // A9, cut becomes 1 and only "a" is kept.
    int cut = bytes;
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80) // a continuation byte
        --cut;
    return utf8.left(cut);
}

// Only these four types give true; every other type, dates and texts included, gives false.
bool isNumeric(db::FieldType type) {
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::SmallInt:
    case db::FieldType::Float:
    case db::FieldType::Currency:
        return true;
    default:
        return false;
    }
}

double spreadsheetSerial(const QDateTime& value) {
    static const QDate epoch(1899, 12, 30);
    // Whole days from the epoch plus the time of day as a fraction of 86,400,000 ms. Noon on the
    // day after the epoch gives 1 + 43,200,000 / 86,400,000 = 1.5. The value's time zone is not
    // consulted.
    return double(epoch.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

bool hasTime(const QDateTime& value) {
    // A value exactly at midnight counts as having no time of day, so it reads as a plain date.
    return value.time() != QTime(0, 0);
}

} // namespace detail

namespace {

// One mutex covers every access to the registry; formats(), findFormat() and registerFormat() each
// hold it for their whole walk.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::vector<FormatInfo>& registry() {
    // Built once, on first use. The lambda f fills the FormatInfo fields in their declared order
    // and defaults needsRowCount to false, so only the six entries that pass true have their rows
    // counted before begin().
    static std::vector<FormatInfo> list = [] {
        using namespace detail;
        const auto f = [](const char* id, const char* title, const char* suffix, auto make,
                          bool count = false) {
            return FormatInfo{QString::fromLatin1(id), QString::fromLatin1(title),
                              QString::fromLatin1(suffix), count, make};
        };
        return std::vector<FormatInfo>{
            f("html", "HTML document", "html", &makeHtmlWriter),
            f("csv", "Text (delimited)", "csv", &makeCsvWriter),
            f("xlsx", "Excel workbook (XLSX)", "xlsx", &makeXlsxWriter, true),
            f("xls", "Excel 97-2003 workbook (XLS)", "xls", &makeXlsWriter, true),
            f("docx", "Word document (DOCX)", "docx", &makeDocxWriter),
            f("paradox", "Paradox table (DB)", "db", &makeParadoxWriter),
            f("dbf", "dBase table (DBF)", "dbf", &makeDbfWriter),
            f("xml", "XML document", "xml", &makeXmlWriter),
            f("sql", "SQL INSERT statements", "sql", &makeSqlWriter),
            f("slk", "SYLK", "slk", &makeSylkWriter),
            f("dif", "Data Interchange Format (DIF)", "dif", &makeDifWriter, true),
            f("wks", "Lotus 1-2-3 (WKS)", "wks", &makeWksWriter, true),
            f("wq1", "Quattro Pro (WQ1)", "wq1", &makeWq1Writer, true),
            f("rtf", "Rich Text Format (RTF)", "rtf", &makeRtfWriter),
            f("sav", "SPSS data file (SAV)", "sav", &makeSavWriter, true),
            f("ldif", "LDAP Data Interchange Format (LDIF)", "ldif", &makeLdifWriter),
        };
    }();
    return list;
}

} // namespace

// Returns copies in registration order and leaves out entries whose make is empty, so a
// registration without a factory hides an id.
std::vector<FormatInfo> formats() {
    std::lock_guard lock(registryMutex());
    std::vector<FormatInfo> out;
    for (const FormatInfo& f : registry())
        if (f.make)
            out.push_back(f);
    return out;
}

// The id must match exactly, case included. An entry without a factory counts as absent and gives
// nullptr.
const FormatInfo* findFormat(const QString& id) {
    std::lock_guard lock(registryMutex());
    for (const FormatInfo& f : registry())
        if (f.id == id && f.make)
            return &f;
    return nullptr;
}

// A known id is replaced in place and keeps its position in the list; a new id is appended and is
// listed last.
void registerFormat(const FormatInfo& format) {
    std::lock_guard lock(registryMutex());
    for (FormatInfo& f : registry()) {
        if (f.id == format.id) {
            f = format;
            return;
        }
    }
    registry().push_back(format);
}

// A block size below 1 becomes 1, so next() always asks for at least one row.
DataSetBlocks::DataSetBlocks(db::DataSet& dataSet, const QStringList& fieldNames, int blockSize)
    : m_dataSet(dataSet)
    , m_fields(fieldNames)
    , m_blockSize(std::max(1, blockSize)) {}

bool DataSetBlocks::next(std::vector<QVariantList>& rows) {
    // Once an empty block has been seen, or while the dataset is closed, the caller's vector is
    // emptied and no query is made.
    if (m_done || !m_dataSet.isActive()) {
        rows.clear();
        return false;
    }
    // The block before is freed only after this one was read: freed first,
    // its memory lay at the top of the heap, and the allocator handed it
    // back to the system and asked for it again for every block.
    db::DataSet::RowBlock block = m_started ? m_dataSet.rowsAfter(m_last, m_blockSize, m_fields)
                                            : m_dataSet.rowsAt(1, m_blockSize, m_fields);
    // Set only after the read succeeded, so a first read that throws leaves the next call to start
    // again at position 1.
    m_started = true;
    // An empty block ends the reading for good; m_done keeps later calls from querying again.
    if (block.size() == 0) {
        rows.clear();
        m_done = true;
        return false;
    }
    // The bookmark of the block's last row is where the next rowsAfter() call starts.
    m_last = block.bookmarks.back();
    // Swapped, not copied: the caller's old rows move into block and are freed when block goes out
    // of scope on return.
    rows.swap(block.values);
    return true;
}

QStringList formattedRow(const ValueFormat& format, const std::vector<ExportColumn>& columns,
                         const QVariantList& values) {
    QStringList cells;
    // One text per value, formatted by the type of the column at the same index, so columns must
    // have at least as many entries as values has.
    for (int i = 0; i < values.size(); ++i)
        cells << format.format(values[i], columns[size_t(i)].type);
    return cells;
}

std::vector<ExportColumn> exportColumns(const db::DataSet& dataSet) {
    std::vector<ExportColumn> out;
    // The dataset's field objects are used when it has any; otherwise its definition's fields give
    // the columns. The title stays empty, so heading() falls back to the name.
    if (!dataSet.fields().empty()) {
        for (const auto& f : dataSet.fields())
            out.push_back({f->name(), f->type(), f->def().size, QString()});
    } else {
        for (const db::FieldDef& f : dataSet.def().fields)
            out.push_back({f.name, f.type, f.size, QString()});
    }
    return out;
}

namespace {

ReplacedFile replacedFile(const QString& path, const QString& suffix) {
    try {
        // Turns ReplacedFile's FileWriteError into ExchangeError, so callers of the export meet a
        // single error type.
        return ReplacedFile(path, suffix);
    } catch (const FileWriteError& e) {
        throw ExchangeError(e.message());
    }
}

} // namespace

ExportResult exportDataSet(db::DataSet& dataSet, const ExportProfile& profile, const ExportProgress& progress,
                           const db::Grouping& grouping) {
    // An unknown format or an empty file name is refused before the dataset is read or any file is
    // created.
    const FormatInfo* format = findFormat(profile.format);
    if (!format)
        throw ExchangeError(QStringLiteral("Unknown export format \"%1\".").arg(profile.format));
    if (profile.fileName.isEmpty())
        throw ExchangeError(QStringLiteral("No file name was given for the export."));

    const std::vector<ExportColumn> all = exportColumns(dataSet);
    std::vector<ExportColumn> columns;
    QStringList names;
    // An empty field list means every column in dataset order. Otherwise the profile's order is
    // used, matched case-insensitively: a name listed twice gives two columns, and an unknown name
    // throws.
    if (profile.fields.isEmpty()) {
        columns = all;
    } else {
        for (const QString& name : profile.fields) {
            const auto it = std::find_if(all.begin(), all.end(), [&](const ExportColumn& c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (it == all.end())
                throw ExchangeError(QStringLiteral("The list has no field \"%1\".").arg(name));
            columns.push_back(*it);
        }
    }
    if (columns.empty())
        throw ExchangeError(QStringLiteral("No fields were chosen for the export."));
    for (ExportColumn& c : columns) {
        names << c.name;
        // Title keys match case-insensitively. When several keys match one column, the last one
        // visited wins.
        for (auto it = profile.columnTitles.cbegin(); it != profile.columnTitles.cend(); ++it)
            if (it.key().compare(c.name, Qt::CaseInsensitive) == 0)
                c.title = it.value();
    }

    try {
        // The total is told when known without counting (a long query
        // result learns it at its end); only a format that writes it
        // before the records has the rows counted first.
        const auto knownTotal = [&]() -> qint64 {
            // A closed dataset reports 0 rows, so it still yields a complete file without records.
            // knownRecordCount() may give -1, which the loop below treats as not yet known.
            if (!dataSet.isActive())
                return 0;
            if (format->needsRowCount)
                return dataSet.recordCount();
            return dataSet.knownRecordCount();
        };
        // The count is taken before the target is set up, so a count that throws leaves no
        // temporary file to clean up.
        qint64 total = knownTotal();
        ReplacedFile target = replacedFile(profile.fileName, format->suffix);
        std::unique_ptr<Writer> writer = format->make();
        try {
            // begin() gets the temporary path, never profile.fileName; the chosen file is replaced
            // only by target.commit() below.
            writer->begin(target.temporaryPath(), columns, profile, total);
            // names keeps the columns' order, so each row's values line up with columns.
            DataSetBlocks blocks(dataSet, names);
            std::vector<QVariantList> rows;
            qint64 written = 0;
            // Told once before any row is read, with the total as far as it is known. Returning
            // false cancels with the writer begun but empty.
            if (progress && !progress(0, total)) {
                writer->abort();
                return ExportResult::Cancelled;
            }
            // A grouped list: its lines in blocks, the records among them.
            std::optional<db::GroupedRows> grouped;
            db::GroupedRows::Cursor cursor;
            // Grouping applies only to an open dataset. A closed one falls back to DataSetBlocks,
            // which yields nothing.
            if (!grouping.isEmpty() && dataSet.isActive())
                grouped.emplace(dataSet, grouping, names);
            // For each column, the text of the summary whose field matches the column name
            // case-insensitively, or an empty text when none matches. k stays below both the
            // summary count and the line's values.
            auto footerTexts = [&](const db::GroupedLine& line) {
                QStringList texts;
                for (const ExportColumn& c : columns) {
                    QString text;
                    for (qsizetype k = 0; k < grouping.summaries.size() && k < line.values.size(); ++k)
                        if (grouping.summaries[k].field.compare(c.name, Qt::CaseInsensitive) == 0)
                            text = db::summaryText(grouping.summaries[k].kind, c.type, line.values[k]);
                    texts << text;
                }
                return texts;
            };
            auto nextBlock = [&]() {
                if (!grouped)
                    return blocks.next(rows);
                // Grouped lines are read 500 at a time and written straight to the writer in their
                // order. rows gets one empty placeholder per record, so it only counts records and
                // ends the loop. The loop keeps reading until a record turns up or the cursor
                // ends, so headings and footers after the last record are written before false is
                // returned.
                rows.clear();
                while (rows.empty() && !grouped->atEnd(cursor)) {
                    for (db::GroupedLine& line : grouped->read(cursor, 500)) {
                        if (line.kind == db::GroupedLine::Kind::Group)
                            writer->writeGroupRow(line.level, line.text);
                        else if (line.kind == db::GroupedLine::Kind::GroupFooter)
                            writer->writeSummaryRow(line.level, footerTexts(line));
                        else
                            writer->writeRow(line.values);
                        if (line.kind == db::GroupedLine::Kind::Record)
                            rows.push_back({});
                    }
                }
                return !rows.empty();
            };
            while (nextBlock()) {
                // Ungrouped blocks are written here; grouped ones were already written inside
                // nextBlock().
                if (!grouped)
                    for (const QVariantList& row : rows)
                        writer->writeRow(row);
                written += qint64(rows.size());
                // While the total is unknown it is asked for again after each block, since a query
                // may learn its count only when reading reaches the end.
                if (total < 0)
                    total = knownTotal();
                if (progress && !progress(written, total)) {
                    writer->abort();
                    return ExportResult::Cancelled;
                }
            }
            if (total < 0 && progress && !progress(written, written)) {
                // The end was found by a read past the last block: the
                // total is told once all the same.
                writer->abort();
                return ExportResult::Cancelled;
            }
            // finish() completes the file at the temporary path. Any exception from it or from the
            // reading above aborts the writer and propagates.
            writer->finish();
        } catch (...) {
            writer->abort();
            throw;
        }
        try {
            // The commit lies outside the inner try, so once finish() has succeeded the writer is
            // not aborted, and a failed rename becomes ExchangeError.
            target.commit();
        } catch (const FileWriteError& e) {
            throw ExchangeError(e.message());
        }
        return ExportResult::Written;
    } catch (const db::DatabaseError& e) {
        // Database errors from counting, reading or grouping, including those rethrown after
        // abort(), reach the caller as ExchangeError with the same message.
        throw ExchangeError(e.message());
    }
}

} // namespace kelmora::exchange
