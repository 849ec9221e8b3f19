/*
 * Computes the groups and summaries of a dataset's filtered rows in two ways. aggregateSql
 * composes the parts of one SELECT for the engine, and readAggregate turns that statement's result
 * rows into GroupRow values. aggregateRows computes the same groups in memory over rows already
 * held. summaryValue gives both paths one shape for each summary, and compareValues gives the
 * in-memory path its grouping and order. readAggregate reads the columns by position in the order
 * aggregateSql writes them (group columns, the row count, then one per summary), so the two must
 * change together.
 */
#include "platform/db/sort_order.h"

#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace kelmora::db {

namespace {
// None gives an empty name. aggregateSql writes COUNT(*) itself for Count, so this name is used
// only for the other kinds.
QString summaryFunction(SummaryKind kind) {
    switch (kind) {
    case SummaryKind::Sum:
        return QStringLiteral("SUM");
    case SummaryKind::Min:
        return QStringLiteral("MIN");
    case SummaryKind::Max:
        return QStringLiteral("MAX");
    case SummaryKind::Count:
        return QStringLiteral("COUNT");
    case SummaryKind::Average:
        return QStringLiteral("AVG");
    case SummaryKind::None:
        break;
    }
    return {};
}

// Only these two types count as whole, so only their sums stay integers; every other sum becomes a
// double.
bool isWhole(FieldType type) {
    return type == FieldType::Integer || type == FieldType::SmallInt;
}

// A summary's value as the program holds it: counts and whole sums as
// integers, other sums and averages as doubles, extremes in the column's type.
QVariant summaryValue(SummaryKind kind, FieldType type, const Dialect* dialect, const QVariant& v) {
    // A count is never blank: a NULL count becomes 0, so a group or total over no rows still
    // reports zero.
    if (kind == SummaryKind::Count)
        return v.isNull() ? QVariant(qlonglong(0)) : QVariant(v.toLongLong());
    // Any other summary over no non-null values stays blank.
    if (v.isNull())
        return {};
    if (kind == SummaryKind::Sum && isWhole(type))
        return v.toLongLong();
    if (kind == SummaryKind::Sum || kind == SummaryKind::Average)
        return v.toDouble();
    // Min and Max keep the column's type through the dialect. aggregateRows passes no dialect
    // because its values are already the program's.
    return dialect ? dialect->fromDatabase(type, v) : v;
}
} // namespace

// A Count summary repeats COUNT(*) rather than counting the column, so it counts rows, not
// non-null values. For example, groups {2} with summaries {(3, Sum), (4, Count)} give the select
// list "c2, COUNT(*), SUM(c3), COUNT(*)".
AggregateSql aggregateSql(const Aggregate& a, const Dialect& d, const std::vector<FieldType>& types,
                          const std::function<QString(int column)>& columnSql, QVariantList& values) {
    AggregateSql out;
    QStringList select;
    for (int c : a.groupColumns)
        select << columnSql(c);
    select << QStringLiteral("COUNT(*)");
    for (const auto& [column, kind] : a.summaries) {
        if (kind == SummaryKind::Count)
            select << QStringLiteral("COUNT(*)");
        else
            select << summaryFunction(kind) + QLatin1Char('(') + columnSql(column) + QLatin1Char(')');
    }
    out.select = select.join(QStringLiteral(", "));
    // A blank equal value becomes IS NULL, since "= ?" bound to NULL matches nothing. Only
    // non-null values are bound, which keeps the marks and `values` in step. QList::value returns
    // a null QVariant past the list's end, so a missing value also tests IS NULL.
    for (size_t i = 0; i < a.equalColumns.size(); ++i) {
        const int c = a.equalColumns[i];
        const QVariant& v = a.equalValues.value(qsizetype(i));
        if (v.isNull()) {
            out.conditions += QStringLiteral(" AND ") + columnSql(c) + QStringLiteral(" IS NULL");
        } else {
            out.conditions += QStringLiteral(" AND ") + columnSql(c) + QStringLiteral(" = ?");
            values << d.toDatabase(types[size_t(c)], v);
        }
    }
    // Without group columns there is no tail, and the engine returns one total row. A group column
    // with no groupDescending entry is ascending. NULLS FIRST ascending and NULLS LAST descending
    // match compareValues, which puts blanks first.
    if (!a.groupColumns.empty()) {
        QStringList group;
        QStringList order;
        for (size_t i = 0; i < a.groupColumns.size(); ++i) {
            const QString name = columnSql(a.groupColumns[i]);
            group << name;
            const bool desc = i < a.groupDescending.size() && a.groupDescending[i];
            order << name + (desc ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST"));
        }
        out.tail = QStringLiteral(" GROUP BY ") + group.join(QStringLiteral(", ")) +
                   QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    return out;
}

std::vector<GroupRow> readAggregate(QSqlQuery& q, const Aggregate& a, const Dialect& d,
                                    const std::vector<FieldType>& types) {
    // One row per group, and a grouping may have as many groups as rows.
    std::vector<GroupRow> out;
    // The position `i` walks the columns in the order aggregateSql laid them out.
    while (q.next()) {
        GroupRow& row = out.emplace_back();
        int i = 0;
        row.values.reserve(qsizetype(a.groupColumns.size()));
        for (int c : a.groupColumns)
            row.values << d.fromDatabase(types[size_t(c)], q.value(i++));
        row.count = q.value(i++).toLongLong();
        for (const auto& [column, kind] : a.summaries)
            row.summaries << summaryValue(kind, types[size_t(column)], &d, q.value(i++));
    }
    q.finish();
    return out;
}

// Returns -1, 0 or 1. Two blanks are equal, and a blank is less than any value. Numbers and
// booleans compare as doubles and date-times as QDateTime. Every other type compares as strings
// with QString::compare, which is case-sensitive.
int compareValues(const QVariant& a, const QVariant& b, FieldType type) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Boolean: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case FieldType::DateTime: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    default:
        break;
    }
    const int c = a.toString().compare(b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<GroupRow> aggregateRows(const Aggregate& a, const std::vector<FieldType>& types,
                                    const std::vector<const QVariantList*>& rows) {
    // Keys are compared column by column, with the sign flipped for descending columns. The map
    // therefore yields its groups in the order the engine's ORDER BY gives, and keys that
    // compareValues calls equal share one group.
    auto groupLess = [&](const QVariantList& x, const QVariantList& y) {
        for (size_t i = 0; i < a.groupColumns.size(); ++i) {
            const int c = compareValues(x[qsizetype(i)], y[qsizetype(i)], types[size_t(a.groupColumns[i])]);
            if (c != 0)
                return (i < a.groupDescending.size() && a.groupDescending[i]) ? c > 0 : c < 0;
        }
        return false;
    };
    struct Acc {
        GroupRow row;
        std::vector<int> counted; // values summed or averaged, per summary
    };
    std::map<QVariantList, Acc, decltype(groupLess)> groups(groupLess);
    for (const QVariantList* r : rows) {
        bool passes = true;
        // Compared with compareValues, so a blank equal value matches blank cells, as IS NULL does
        // in the statement.
        for (size_t i = 0; i < a.equalColumns.size() && passes; ++i)
            passes = compareValues((*r)[a.equalColumns[i]], a.equalValues.value(qsizetype(i)),
                                   types[size_t(a.equalColumns[i])]) == 0;
        if (!passes)
            continue;
        QVariantList key;
        for (int c : a.groupColumns)
            key << (*r)[c];
        auto [it, added] = groups.try_emplace(key);
        Acc& acc = it->second;
        // The first row of a group sets its key, zeroes its counters and starts every summary
        // blank.
        if (added) {
            acc.row.values = key;
            acc.counted.assign(a.summaries.size(), 0);
            for (size_t s = 0; s < a.summaries.size(); ++s)
                acc.row.summaries << QVariant();
        }
        ++acc.row.count;
        for (size_t s = 0; s < a.summaries.size(); ++s) {
            const auto& [column, kind] = a.summaries[s];
            const QVariant& v = (*r)[column];
            QVariant& sum = acc.row.summaries[qsizetype(s)];
            // Blanks are skipped, as the engine's aggregates skip them. Count is filled from the
            // row count at the end.
            if (kind == SummaryKind::Count || v.isNull())
                continue;
            const FieldType type = types[size_t(column)];
            if (kind == SummaryKind::Min && (sum.isNull() || compareValues(v, sum, type) < 0))
                sum = v;
            else if (kind == SummaryKind::Max && (sum.isNull() || compareValues(v, sum, type) > 0))
                sum = v;
            else if (kind == SummaryKind::Sum || kind == SummaryKind::Average) {
                // A blank running sum reads as 0, so the first value starts it. counted holds the
                // number of values added: for 2, blank and 4, the sum is 6, counted is 2 and the
                // average is 3.
                sum = sum.toDouble() + v.toDouble();
                ++acc.counted[s];
            }
        }
    }
    std::vector<GroupRow> out;
    for (auto& [key, acc] : groups) {
        for (size_t s = 0; s < a.summaries.size(); ++s) {
            const auto& [column, kind] = a.summaries[s];
            QVariant& v = acc.row.summaries[qsizetype(s)];
            // An average with no values falls through to summaryValue and stays blank. Whole sums
            // are turned back into integers there.
            if (kind == SummaryKind::Count)
                v = acc.row.count;
            else if (kind == SummaryKind::Average && acc.counted[s] > 0)
                v = v.toDouble() / acc.counted[s];
            else
                v = summaryValue(kind, types[size_t(column)], nullptr, v);
        }
        out.push_back(std::move(acc.row));
    }
    // An ungrouped aggregate over no rows still gives one total row, with count 0, Count summaries
    // 0 and the others blank, as the engine returns.
    if (out.empty() && a.groupColumns.empty()) {
        GroupRow total;
        for (const auto& s : a.summaries)
            total.summaries << (s.second == SummaryKind::Count ? QVariant(qlonglong(0)) : QVariant());
        out.push_back(total);
    }
    return out;
}

} // namespace kelmora::db
