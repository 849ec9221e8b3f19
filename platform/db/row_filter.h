#pragma once

#include "platform/db/field.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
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
};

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

// A dataset's row filter: the field filters, all of which a row must pass.
// Empty: every row passes.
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
// Whether the text matches the LIKE pattern as the filters compare in
// memory: '%' any run of characters, '_' one character, '!' takes the
// character after it as it is (a '!' at the end is itself). Exact: the
// caller folds letter case.
bool likeMatches(const QString& text, const QString& pattern);

class RowFilter {
public:
    bool isEmpty() const { return m_fields.empty(); }
    const std::vector<FieldFilter>& fields() const { return m_fields; }
    const FieldFilter* find(const QString& field) const;
    // Replaces the filter of the field; a filter without conditions removes it.
    void set(FieldFilter filter);
    void remove(const QString& field);
    void clear() { m_fields.clear(); }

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
};

} // namespace kelmora::db
