#pragma once

#include "platform/db/dialect.h"
#include "platform/db/grouped_rows.h"
#include "platform/exchange/exchange_profile.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace kelmora::db {
class DataSet;
}

namespace kelmora::exchange {

// One column of an export: a field of the dataset, titled by the title the
// list shows for it, else by its name.
struct ExportColumn {
    QString name;
    db::FieldType type = db::FieldType::Text;
    int size = 0;  // characters of a text field; 0 when not declared
    QString title; // the list's column title; empty: the name

    // What a title row shows. Formats that need identifiers (SQL, dBase,
    // XML attributes) write the name instead.
    QString heading() const { return title.isEmpty() ? name : title; }
};

// Writes one file format. The export calls begin() once, writeRow() for
// every record in the dataset's order, then finish(); or abort() when it
// is cancelled or fails, after which it removes the file. Every writer
// escapes what it writes, so that any text reads back as it was.
class Writer {
public:
    virtual ~Writer() = default;
    // Creates the file at `path`. `rowCount` is the number of rows to come
    // (-1 when not known; formats that need it say so in their FormatInfo).
    virtual void begin(const QString& path, const std::vector<ExportColumn>& columns,
                       const ExportProfile& profile, qint64 rowCount) = 0;
    // One record: the values of the columns, in their order.
    virtual void writeRow(const QVariantList& values) = 0;
    // The lines a grouped list has besides its records: a group's heading
    // ("Status: Open (4)") before them and, where its grid shows group
    // footers, its footer after them (per column the text of its summary,
    // empty where none); `level` counts from 0, the outermost group. Only
    // the formats that carry the list as a document write them (HTML, Word,
    // PDF, the XLSX workbook); the others carry records alone, so that
    // every line read back is a record (delimited text, data files).
    virtual void writeGroupRow(int level, const QString& text) {
        (void)level;
        (void)text;
    }
    virtual void writeSummaryRow(int level, const QStringList& texts) {
        (void)level;
        (void)texts;
    }
    // Completes and closes the file.
    virtual void finish() = 0;
    // Closes what is open without completing it.
    virtual void abort() {}
};

// A format the export offers.
struct FormatInfo {
    QString id;     // stored in profiles: "csv", "html", ...
    QString title;  // shown: "Text (CSV)"
    QString suffix; // of the file, without the dot
    // Whether begin() needs the number of rows (a size in the file's head,
    // a limit checked before writing); other formats are written without
    // counting the dataset first.
    bool needsRowCount = false;
    std::function<std::unique_ptr<Writer>()> make;
};

// The formats offered, in the order shown; HTML first among them is not
// implied: the wizard preselects "html".
std::vector<FormatInfo> formats();
const FormatInfo* findFormat(const QString& id);
// Adds a format whose writer lives outside the core (the PDF writer needs
// the GUI library's fonts). A later registration of an id replaces it.
void registerFormat(const FormatInfo& format);

// Reads a dataset's records in blocks, in its order, without moving it:
// the first block by position, each further one after the last record
// read by its bookmark. Only one block is held at a time.
class DataSetBlocks {
public:
    DataSetBlocks(db::DataSet& dataSet, const QStringList& fieldNames, int blockSize = 500);
    // The next block of rows (values of the fields, in their order); false
    // when no rows are left.
    bool next(std::vector<QVariantList>& rows);

private:
    db::DataSet& m_dataSet;
    QStringList m_fields;
    int m_blockSize;
    QVariantList m_last;
    bool m_started = false;
    bool m_done = false;
};

// The columns an export of the dataset offers: every field, in the
// dataset's order, looked-up fields included.
std::vector<ExportColumn> exportColumns(const db::DataSet& dataSet);
// A record's values as the texts the profile's value formats give them,
// one per column.
QStringList formattedRow(const ValueFormat& format, const std::vector<ExportColumn>& columns,
                         const QVariantList& values);

// Told after each block: rows written so far and the total (-1 when not
// known). Returning false cancels the export.
using ExportProgress = std::function<bool(qint64 written, qint64 total)>;

enum class ExportResult { Written, Cancelled };

// Writes every record of the dataset to profile.fileName in profile.format. The
// file is written under a temporary name beside the file it replaces and
// renamed at the end (ReplacedFile: symbolic links followed, a replaced
// file's permissions and owner kept, a new one as the umask wants it): a
// cancelled or failed export leaves the chosen file as it was (absent or
// with its former content). A closed dataset writes a file without
// records. Throws ExchangeError (also for a database error while reading).
// A grouped list (`grouping`, as its grid groups it) is written in its
// groups: every record, with the groups' headings and footers between them
// in the formats that carry them (Writer::writeGroupRow).
ExportResult exportDataSet(db::DataSet& dataSet, const ExportProfile& profile,
                           const ExportProgress& progress = {}, const db::Grouping& grouping = {});

} // namespace kelmora::exchange
