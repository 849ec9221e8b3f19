#pragma once

#include "platform/exchange/value_format.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kelmora::exchange {

// The kinds of file (or database) the import wizard reads.
enum class SourceFormat {
    Text,     // delimited text (CSV)
    Xlsx,     // Excel workbook (Office Open XML)
    Xls,      // Excel 97-2003 workbook (binary)
    Xml,      // the export wizard's XML
    Access,   // Access database (.mdb/.accdb)
    Database, // a table or query of another database, through a Qt SQL driver
};

// Stable names for files ("text", "xlsx", ...) and back; an unknown name
// gives false.
QString sourceFormatName(SourceFormat format);
bool sourceFormatFromName(const QString& name, SourceFormat* format);

// Delimited text.
struct TextOptions {
    QChar delimiter = QLatin1Char(',');
    QChar quote = QLatin1Char('"'); // a null QChar: no quoting
    bool headerRow = true;          // the first record names the columns
    QString encoding = QStringLiteral("UTF-8");
};

// Another database reached through a Qt SQL driver. The password is never
// part of it (it is asked for each time and never stored).
struct DatabaseConnection {
    QString driver; // "QSQLITE", "QPSQL", "QODBC"
    QString databaseName;
    QString host;
    int port = 0;
    QString user;
};

// Where the rows come from.
struct SourceSettings {
    SourceFormat format = SourceFormat::Text;
    QString path;  // file of every format but Database
    QString table; // worksheet (XLSX, XLS), table (Access, Database); empty: the first one
    QString query; // Database only: a SELECT run instead of reading `table`
    TextOptions text;
    DatabaseConnection database;
};

// A source that cannot be opened or read; the text names the source and
// is fit to show.
using SourceError = ExchangeError;

// Rows read one after the other. Values are QString (text), double or
// qint64 (numbers), bool, QDateTime/QDate (dates the format marks as
// such) or null (empty). A reader holds no more of the file than its
// format forces it to.
class ImportSource {
public:
    virtual ~ImportSource() = default;

    // The column names: the header row, or "Column1", "Column2", ... when
    // the source has none.
    virtual QStringList columns() const = 0;
    // The next row, as many values as columns (missing cells are null,
    // extra cells are dropped); false at the end. Throws SourceError.
    virtual bool next(QVariantList& row) = 0;
    // How far the reading has come, 0 to 1; negative when unknown.
    virtual double progress() const { return -1.0; }
    // Called from another thread: ends a reading that waits for its
    // source as soon as the source allows (a reader process at once), so
    // that next() returns or throws.
    virtual void interrupt() {}
};

// Opens the source; `password` serves a Database source only and is not
// kept once connected. Workbooks and Access databases are read in the
// reader process (reader_process.h). Throws SourceError.
std::unique_ptr<ImportSource> openSource(const SourceSettings& settings, const QString& password = {});

// The worksheets or tables a source offers, for the user to choose from
// (empty for text and XML). Throws SourceError.
QStringList sourceTables(const SourceSettings& settings, const QString& password = {});

// The worksheets or tables of a source as the columns of a source
// without rows, for a caller that reads it like rows: on a thread of its
// own, with interrupt() heard (a reader process ends at once).
std::unique_ptr<ImportSource> openTableList(const SourceSettings& settings, const QString& password = {});

// Thrown by next() or columns() of a source whose reading the user
// cancelled.
struct ReadCancelled {};

// Column names "Column1", "Column2", ...
QStringList numberedColumns(int count);
// Pads or cuts a row to `count` values.
void fitRow(QVariantList& row, int count);
// A source file's name as messages name it: without its folders.
QString fileName(const QString& path);

// The readers behind openSource(), in this process, for those who know
// the format (the reader process, tests).
std::unique_ptr<ImportSource> openTextSource(const QString& path, const TextOptions& options);
std::unique_ptr<ImportSource> openXlsxSource(const QString& path, const QString& sheet);
std::unique_ptr<ImportSource> openXlsSource(const QString& path, const QString& sheet);
std::unique_ptr<ImportSource> openXmlSource(const QString& path);
std::unique_ptr<ImportSource> openAccessSource(const QString& path, const QString& table);
std::unique_ptr<ImportSource> openDatabaseSource(const DatabaseConnection& connection,
                                                 const QString& password, const QString& table,
                                                 const QString& query);
QStringList xlsxSheets(const QString& path);
QStringList xlsSheets(const QString& path);
QStringList accessTables(const QString& path);
QStringList databaseTables(const DatabaseConnection& connection, const QString& password);

} // namespace kelmora::exchange
