#pragma once

#include "platform/db/dialect.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

class QSqlQuery;

namespace kelmora::db {

// One column of a dataset's order chosen by the user (a grid's header).
struct SortField {
    QString field;
    bool descending = false;
    bool operator==(const SortField& other) const {
        return field.compare(other.field, Qt::CaseInsensitive) == 0 && descending == other.descending;
    }
};
// The sort columns in order of precedence; the dataset's own order (its
// index fields or statement order, then its key) follows them, so the
// order is total. Ascending puts blanks (NULL) first, descending last, on
// both engines.
using SortOrder = QList<SortField>;

// A summary of a column over the rows of a list (a grid's footer).
enum class SummaryKind { None, Sum, Min, Max, Count, Average };

struct Summary {
    QString field;
    SummaryKind kind = SummaryKind::None;
    bool operator==(const Summary& other) const {
        return field.compare(other.field, Qt::CaseInsensitive) == 0 && kind == other.kind;
    }
};

// One group of a grouping: the values of the grouped fields (those of the
// enclosing groups first, then its own), the number of its rows and the
// summaries asked for, over the rows that pass the dataset's filter.
struct GroupRow {
    QVariantList values;
    qint64 count = 0;
    QVariantList summaries;
};

// A statement over a dataset's filtered rows, counted by the engine:
//   SELECT g..., COUNT(*), summaries... FROM <rows> [AND g0 = v0 ...]
//   [GROUP BY g... ORDER BY g...]
// Buffer columns of the dataset; the kinds supply the rows and the names.
struct Aggregate {
    std::vector<int> groupColumns;     // grouped by these, in this order
    std::vector<bool> groupDescending; // per group column
    std::vector<int> equalColumns;     // rows whose columns equal these values
    QVariantList equalValues;
    std::vector<std::pair<int, SummaryKind>> summaries;
};

// The parts of an aggregate statement for the engine: the select list,
// the conditions to add to a WHERE ("" or " AND ..." with '?' marks, whose
// values are appended to `values`) and the tail (GROUP BY ... ORDER BY).
struct AggregateSql {
    QString select;
    QString conditions;
    QString tail;
};
AggregateSql aggregateSql(const Aggregate& aggregate, const Dialect& dialect,
                          const std::vector<FieldType>& types,
                          const std::function<QString(int column)>& columnSql, QVariantList& values);
// The result rows of that statement, run on `result`, in the program's
// values; the statement is finished after them.
std::vector<GroupRow> readAggregate(QSqlQuery& result, const Aggregate& aggregate, const Dialect& dialect,
                                    const std::vector<FieldType>& types);
// The same in memory over rows (buffer values) that passed the filter:
// groups in the order of their values.
std::vector<GroupRow> aggregateRows(const Aggregate& aggregate, const std::vector<FieldType>& types,
                                    const std::vector<const QVariantList*>& rows);
// Orders two values of a column as the engines do (NULL first).
int compareValues(const QVariant& a, const QVariant& b, FieldType type);

} // namespace kelmora::db
