#pragma once

#include "platform/db/row_filter.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// The words of the grids' column filters: operator names, values as the
// grid shows them, a whole filter as one line of text, and values typed by
// the user read as a column's type. Every word comes from the grid-text
// registry (lang::gridTexts()) at the moment it is asked for.
namespace kelmora::ui {

// The comparisons offered for a column of this type, in the order the
// custom filter dialog lists them: every one for text columns; for numbers
// and dates the comparisons and blanks; for flags equality and blanks.
std::vector<db::FilterOperator> filterOperatorsFor(db::FieldType type);
// The registry identifier of an operator's name ("cxSFilterOperatorEqual").
QString filterOperatorTextId(db::FilterOperator op);
// The operator's name in the current language ("equals", "is blank").
QString filterOperatorText(db::FilterOperator op);
// Whether the operator compares with a value (all but the blanks and the
// periods of days).
bool filterOperatorTakesValue(db::FilterOperator op);

// The comparisons the filter builder offers for a field of this type:
// those of the custom filter, then between and in lists (not for flags),
// and for dates the periods from yesterday to next year.
std::vector<db::FilterOperator> filterBuilderOperatorsFor(db::FieldType type);
// The values an operator takes: 0, 1, 2 (the ends of a range) or -1 (a list).
int filterOperatorValueCount(db::FilterOperator op);
// A group's join as the filter builder names it ("AND", "NOT OR").
QString filterJoinText(db::FilterJoin join);

// The values of an in-list condition as typed: separated by ';', blanks
// around them ignored; a value in double quotes is taken as it is (with ""
// for a quote), so it may hold ';'.
QStringList splitFilterList(const QString& text);
// The values as splitFilterList reads them back.
QString joinFilterList(const QStringList& values);

// A filter tree as one line: conditions as filterText writes them, a
// range "Cost between 1 and 5", a list "Priority in ('High', 'Low')",
// groups in brackets with their "and"/"or", a "not" group as "not (...)".
QString filterNodeText(const db::FilterNode& node,
                       const std::function<QString(const QString& field)>& captionOf);

// A value as a grid cell shows it: dates in the program's date format,
// flags as the grid's True/False texts; empty for no value.
QString filterValueText(db::FieldType type, const QVariant& value);

// The filter as one line: each column's conditions ("Priority equals
// 'High'"), joined by the filter's "and"/"or" words; a column with several
// conditions is put in brackets when other columns are filtered too; the
// filter's tree follows as filterNodeText writes it. Texts are quoted, a
// missing value reads "blank". `captionOf` names a field as its column is
// titled.
QString filterText(const db::RowFilter& filter,
                   const std::function<QString(const QString& field)>& captionOf);

// A value typed for a column of this type: the text itself for texts, a
// number, a date in the program's date format (optionally with a time of
// day HH:mm) as a naive date-time, or a flag (the grid's True/False texts,
// 1/0).
// Nothing when the text cannot be read as one.
std::optional<QVariant> readFilterValue(db::FieldType type, const QString& text);

} // namespace kelmora::ui
