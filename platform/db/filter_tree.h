#pragma once

#include "platform/db/row_filter.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kelmora::db {

// The whole row filter as one tree, as the filter builder shows it: an
// "and" group of the field filters (a field with several conditions as a
// group of its own, joined as they are) followed by the tree's own
// conditions (its groups kept, an "and" root spliced in).
FilterNode filterTree(const RowFilter& filter);

// The row filter of a tree. Under an "and" root, each condition and each
// "and"/"or" group of conditions on one field becomes that field's filter
// (the first one of a field), so that a tree the column boxes could have
// built is the very filter they build; the rest stays the filter's tree
// (a lone group as the tree's root). Any other root is kept as the tree.
// Empty groups are dropped.
RowFilter rowFilterOf(const FilterNode& root);

// Filter files: a filter tree saved by the filter builder and opened again
// on a grid with the same columns. The file is XML:
//
//   <filter version="1">
//     <group join="and">
//       <condition field="Priority" operator="equal"><value>High</value></condition>
//       <group join="notOr">
//         <condition field="ServiceDate" operator="between">
//           <value>2026-01-01</value><value>2026-01-31</value>
//         </condition>
//         <condition field="ServiceDate" operator="today"/>
//       </group>
//     </group>
//   </filter>
//
// Values are written in one form whatever the user's locale: texts as
// they are, numbers with a point, dates yyyy-MM-dd, date-times
// yyyy-MM-ddTHH:mm:ss, flags true/false. A field's type is the grid's, not
// the file's.

// The limits of a filter file read (outside input).
inline constexpr qint64 kFilterFileMaxBytes = 256 * 1024;
inline constexpr int kFilterFileMaxDepth = 16;
inline constexpr int kFilterFileMaxConditions = 1000;
inline constexpr int kFilterFileMaxValues = 1000;
inline constexpr int kFilterFileMaxTextLength = 4000;

// A filter file that cannot be read: the file, the line (0 when the file
// could not be opened) and what is wrong there, in English.
class FilterFileError : public std::runtime_error {
public:
    FilterFileError(QString file, int line, QString reason);
    const QString& file() const { return m_file; }
    int line() const { return m_line; }
    const QString& reason() const { return m_reason; }

private:
    QString m_file;
    int m_line;
    QString m_reason;
};

// The operator's name in filter files ("equal", "notBetween", "today").
QString filterOperatorName(FilterOperator op);
std::optional<FilterOperator> filterOperatorFromName(const QString& name);

QByteArray writeFilterFile(const FilterNode& root);
// Reads a filter file's text: `typeOf` gives the type of a field the grid
// can filter on, nothing for any other name. Throws FilterFileError naming
// `fileName`.
FilterNode readFilterFile(const QByteArray& data, const QString& fileName,
                          const std::function<std::optional<FieldType>(const QString& field)>& typeOf);
// The same on files; the write replaces the file only once it is whole.
void saveFilterFile(const FilterNode& root, const QString& path);
FilterNode loadFilterFile(const QString& path,
                          const std::function<std::optional<FieldType>(const QString& field)>& typeOf);

} // namespace kelmora::db
