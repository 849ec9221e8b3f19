/*
 * Maps source formats to stable names and opens sources and table lists. openSource, openTableList
 * and sourceTables first ask readInReader whether the format is read in the reader process and
 * hand it there; otherwise each dispatches on the format to an in-process reader. TableList turns
 * a plain list of table names into a source that has columns and no rows.
 */
#include "platform/exchange/import_source.h"

#include "platform/exchange/exchange_profile.h"
#include "platform/exchange/reader_process.h"

#include <QFileInfo>

namespace kelmora::exchange {

namespace {

struct FormatName {
    SourceFormat format;
    const char* name;
};

// Both name lookups scan this table, so a format missing from it gets an empty name and its name
// is never recognized.
constexpr FormatName kFormatNames[] = {
    {SourceFormat::Text, "text"}, {SourceFormat::Xlsx, "xlsx"},     {SourceFormat::Xls, "xls"},
    {SourceFormat::Xml, "xml"},   {SourceFormat::Access, "access"}, {SourceFormat::Database, "database"},
};

} // namespace

// Linear scan; a format not in the table gives an empty string.
QString sourceFormatName(SourceFormat format) {
    for (const FormatName& f : kFormatNames) {
        if (f.format == format)
            return QString::fromLatin1(f.name);
    }
    return QString();
}

// Compares without letter case, so "XLSX" gives Xlsx; on false `format` is left as it was.
bool sourceFormatFromName(const QString& name, SourceFormat* format) {
    for (const FormatName& f : kFormatNames) {
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) {
            *format = f.format;
            return true;
        }
    }
    return false;
}

// A count of 3 gives Column1, Column2, Column3; zero or a negative count gives an empty list.
QStringList numberedColumns(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("Column%1").arg(i);
    return names;
}

// Pads with null values, then drops from the end: a row of 5 values fitted to 3 loses its last
// two.
void fitRow(QVariantList& row, int count) {
    while (row.size() < count)
        row.append(QVariant());
    while (row.size() > count)
        row.removeLast();
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The text delimiter and quote are checked before the file is opened, and a non-empty problem is
// thrown as SourceError. A value outside the listed formats falls past the switch to the final
// throw.
std::unique_ptr<ImportSource> openSource(const SourceSettings& s, const QString& password) {
    if (readInReader(s.format))
        return openReaderSource(s);
    switch (s.format) {
    case SourceFormat::Text: {
        const QString problem = textDelimiterProblem(s.text.delimiter, s.text.quote);
        if (!problem.isEmpty())
            throw SourceError(problem);
        return openTextSource(s.path, s.text);
    }
    case SourceFormat::Xlsx:
        return openXlsxSource(s.path, s.table);
    case SourceFormat::Xls:
        return openXlsSource(s.path, s.table);
    case SourceFormat::Xml:
        return openXmlSource(s.path);
    case SourceFormat::Access:
        return openAccessSource(s.path, s.table);
    case SourceFormat::Database:
        return openDatabaseSource(s.database, password, s.table, s.query);
    }
    throw SourceError(QStringLiteral("Unknown source format."));
}

namespace {

// A source with no rows whose columns are the names it was given, so that table names can be read
// through the ImportSource interface.
class TableList : public ImportSource {
public:
    explicit TableList(QStringList names)
        : m_names(std::move(names)) {}
    QStringList columns() const override { return m_names; }
    bool next(QVariantList&) override { return false; }

private:
    QStringList m_names;
};

} // namespace

// Outside the reader process the names are read by sourceTables before the source exists, so
// interrupt() has nothing left to end.
std::unique_ptr<ImportSource> openTableList(const SourceSettings& s, const QString& password) {
    if (readInReader(s.format))
        return openReaderTableList(s);
    return std::make_unique<TableList>(sourceTables(s, password));
}

// Text and XML offer no tables and give an empty list.
QStringList sourceTables(const SourceSettings& s, const QString& password) {
    if (readInReader(s.format))
        return readerTables(s);
    switch (s.format) {
    case SourceFormat::Xlsx:
        return xlsxSheets(s.path);
    case SourceFormat::Xls:
        return xlsSheets(s.path);
    case SourceFormat::Access:
        return accessTables(s.path);
    case SourceFormat::Database:
        return databaseTables(s.database, password);
    case SourceFormat::Text:
    case SourceFormat::Xml:
        break;
    }
    return {};
}

} // namespace kelmora::exchange
