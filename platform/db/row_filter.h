#pragma once

#include "platform/db/field.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kelmora::db {

class Dialect;

// The comparisons a grid's column filter offers. Text comparisons ignore
// letter case on both engines; Like/NotLike take the user's own wildcards
// ('_' one character, '%' any run of them), the others match their value
// literally (a '%' typed into "contains" is a percent sign).
enum class FilterOperator {
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Like,
    NotLike,
    IsNull,    // "blanks": no value (or an empty text)
    IsNotNull, // "non blanks"
    BeginsWith,
    DoesNotBeginWith,
    EndsWith,
    DoesNotEndWith,
    Contains,
    DoesNotContain,
    // The value is a QVariantList of two values, both ends included.
    Between,
    NotBetween,
    // The value is a QVariantList of the values (blank ones are left out).
    InList,
    NotInList,
    // Periods of the calendar around today, on date-time fields; no value.
    // A week starts on the locale's first day of the week.
    Yesterday,
    Today,
    Tomorrow,
    LastWeek,
    LastMonth,
    LastYear,
    ThisWeek,
    ThisMonth,
    ThisYear,
    NextWeek,
    NextMonth,
    NextYear,
};

// The days of a calendar period operator, relative to `today`: the first
// day and the day after the last. Nothing for other operators.
std::optional<std::pair<QDate, QDate>> filterPeriod(FilterOperator op, const QDate& today,
                                                    Qt::DayOfWeek firstDayOfWeek);

// One comparison of a field with a value (no value for IsNull/IsNotNull).
// The value has the field's type: a date column compares with a date.
struct FilterCondition {
    FilterOperator op = FilterOperator::Equal;
    QVariant value;
};

// The filter of one field: one or more conditions joined by "and" or "or"
// (the custom filter dialog gives two; the drop-down box one).
struct FieldFilter {
    QString field;
    FieldType type = FieldType::Text;
    std::vector<FilterCondition> conditions;
    bool orJoined = false;
};

// How the conditions of a group are joined: a row passes an "and" group
// when it passes all of them, an "or" group when it passes any; "not and"
// and "not or" pass the rows the plain join does not.
enum class FilterJoin { And, Or, NotAnd, NotOr };

// A node of a filter tree (what the filter builder makes): a group of
// conditions and groups, or one condition on a field. A group whose
// conditions are all left out (none, or without values) is left out
// itself, also under "not".
struct FilterNode {
    bool group = false;
    // Group.
    FilterJoin join = FilterJoin::And;
    std::vector<FilterNode> children;
    // Condition.
    QString field;
    FieldType type = FieldType::Text;
    FilterCondition condition;

    static FilterNode makeGroup(FilterJoin join, std::vector<FilterNode> children = {});
    static FilterNode makeCondition(QString field, FieldType type, FilterOperator op, QVariant value = {});
    // Whether it holds no condition at all.
    bool isEmpty() const;
    // Calls `fn` for every condition node in it, in order.
    void visitConditions(const std::function<void(FilterNode& condition)>& fn);
    bool operator==(const FilterNode& other) const;
};

// A dataset's row filter: the field filters, all of which a row must pass,
// and a filter tree it must pass as well. Empty: every row passes.
//
// Rules, the same in SQL on both engines and in memory:
// - Texts compare without regard to letter case (Dialect::foldCase).
// - A row without a value (NULL, or an empty text) passes only IsNull and
//   the negative operators (NotEqual, NotLike, DoesNot...): "does not
//   equal High" lists the rows without a priority too. Less/Greater and
//   the positive ones never pass it.
// - A date (a QDate, or a text of a date without a time) on a date-time
//   field stands for its whole day: Equal is "within the day", Less
//   "before the day", LessEqual "before the next day", and so on. A
//   date-time value compares exactly.
// - A condition without a value is left out, but Equal with no value is
//   IsNull and NotEqual with no value is IsNotNull.
// - Text operators apply to text and whole-number fields (the number's
//   decimal text); on other fields they raise DatabaseError, as does a
//   value that cannot be of the field's type.
// - Between and the periods take their ends as LessEqual/GreaterEqual
//   do (a day stands for the whole day); a period is read against today
//   when the rows are read. In list is Equal to any of its values. Not
//   between and not in list pass the rows without a value, as every
//   negative operator does; the periods are for date-time fields only.
// - In the tree, a row without a value fails a positive condition also
//   under "not": "not (Priority equals High)" passes it.
class RowFilter {
public:
    bool isEmpty() const { return m_fields.empty() && m_tree.isEmpty(); }
    const std::vector<FieldFilter>& fields() const { return m_fields; }
    const FieldFilter* find(const QString& field) const;
    // Replaces the filter of the field; a filter without conditions removes it.
    void set(FieldFilter filter);
    void remove(const QString& field);
    void clear() {
        m_fields.clear();
        m_tree = FilterNode::makeGroup(FilterJoin::And);
    }
    // The tree, always a group (an empty "and" group when there is none).
    const FilterNode& tree() const { return m_tree; }
    // A condition given as the root becomes the one child of an "and" group.
    void setTree(FilterNode root);

    // Whether a row passes, read from the row's values by field name
    // (datasets that hold their rows, and tests).
    bool matches(const std::function<QVariant(const QString& field)>& valueOf) const;

    // The condition in SQL over column expressions (`columnSql` gives the
    // expression of a field, e.g. its quoted result-column name), every
    // value bound: appends one '?' per value to `values`. Empty text for an
    // empty filter. Wildcards of the literal operators are escaped.
    QString sql(const Dialect& dialect, const std::function<QString(const QString& field)>& columnSql,
                QVariantList& values) const;

    bool operator==(const RowFilter& other) const;

    // The order in which a field's distinct values are listed: texts by
    // their case-folded form, then exactly (code point order); other
    // values by value.
    static bool listedBefore(const QVariant& a, const QVariant& b, FieldType type);

private:
    std::vector<FieldFilter> m_fields;
    FilterNode m_tree = FilterNode::makeGroup(FilterJoin::And);
};

} // namespace kelmora::db
