/*
 * Turns column filters into readable text and typed text back into filter values for the grid's
 * filter controls. It sets which operators each field type offers: a short list for the custom
 * dialog and a longer one for the filter builder. It maps operators and joins to interface texts
 * and counts the values each operator takes, which decides how a condition is printed and whether
 * it needs a value box. filterText and filterNodeText print the per-field filters and the filter
 * tree as one sentence, with parentheses only where grouping would be unclear. readFilterValue
 * parses typed text as a field type, and splitFilterList and joinFilterList convert value lists to
 * and from semicolon-separated, quote-escaped text.
 */
#include "platform/widgets/filter_text.h"

#include "platform/core/date_format.h"
#include "platform/db/cell_text.h"
#include "platform/lang/interface_texts.h"

#include <QLocale>
#include <QStringList>
#include <QTime>

#include <limits>

namespace kelmora::ui {

namespace {

using db::FieldType;
using db::FilterOperator;

using lang::gridText;

// Text and Memo share string handling: an empty string counts as blank, and values are printed in
// quotes.
bool isTextType(FieldType type) {
    return type == FieldType::Text || type == FieldType::Memo;
}

// Tries the user's locale first and the C locale second, so text that either of them reads is
// accepted.
std::optional<qlonglong> readInteger(const QString& text) {
    bool ok = false;
    qlonglong n = QLocale().toLongLong(text, &ok);
    if (!ok)
        n = QLocale::c().toLongLong(text, &ok);
    return ok ? std::optional<qlonglong>(n) : std::nullopt;
}

// With a comma decimal separator in the user's locale, "2,5" reads through the locale and "2.5"
// through the C fallback.
std::optional<double> readNumber(const QString& text) {
    bool ok = false;
    double n = QLocale().toDouble(text, &ok);
    if (!ok)
        n = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

// A date in the program's format followed by a time of day as the grid
// shows it ("3/1/2026 09:30").
QDateTime readDateTime(const QString& text) {
    // The last blank splits the date from the time, so a date text that contains blanks still
    // reaches textToDate whole; text with no blank, or only a leading one, is rejected.
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank <= 0)
        return {};
    const QDate day = dates::textToDate(text.left(blank).trimmed());
    // "HH:mm" needs two-digit hours; the "H:mm" retry accepts "9:30".
    QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(text.mid(blank + 1), QStringLiteral("H:mm"));
    if (!day.isValid() || !time.isValid())
        return {};
    return dates::naive(day, time);
}

// A null value, and for text types an empty one, prints as the blank caption; text values are
// wrapped in single quotes, and other types print as the grid shows them.
QString valueWords(FieldType type, const QVariant& v) {
    const QString value = filterValueText(type, v);
    if (v.isNull() || (isTextType(type) && value.isEmpty()))
        return gridText("cxSFilterBlankCaption");
    if (isTextType(type))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    return value;
}

QString conditionText(const QString& caption, FieldType type, const db::FilterCondition& c) {
    QString text = caption + QLatin1Char(' ') + filterOperatorText(c.op);
    // A count of -1 (the list operators) falls through to the list branch below.
    const int count = filterOperatorValueCount(c.op);
    if (count == 0)
        return text;
    if (count == 1)
        return text + QLatin1Char(' ') + valueWords(type, c.value);
    // A list operator's value may be a QVariantList or a single plain value; an invalid value
    // gives an empty list, printed as "()".
    const QVariantList values = c.value.metaType().id() == QMetaType::QVariantList
                                    ? c.value.toList()
                                    : (c.value.isValid() ? QVariantList{c.value} : QVariantList{});
    QStringList words;
    for (const QVariant& v : values)
        words << valueWords(type, v);
    // Between and NotBetween: two values joined by the "and" word, e.g. "Amount <between> 5 and
    // 10"; lists become e.g. "Priority <in list> ('A', 'B')".
    if (count == 2)
        return text + QLatin1Char(' ') +
               words.join(QLatin1Char(' ') + gridText("cxSFilterAndCaption") + QLatin1Char(' '));
    return text + QStringLiteral(" (") + words.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// top marks the outermost group, which gets no parentheses of its own.
QString nodeText(const db::FilterNode& node, const std::function<QString(const QString& field)>& captionOf,
                 bool top) {
    if (!node.group)
        return conditionText(captionOf(node.field), node.type, node.condition);
    QStringList parts;
    for (const db::FilterNode& child : node.children) {
        const QString part = nodeText(child, captionOf, false);
        // Children that print as nothing (empty groups) are dropped, so they leave no stray join
        // words.
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return {};
    // NotOr joins its parts with the "or" word as Or does; the negation is added by the wrapping
    // below.
    const bool any = node.join == db::FilterJoin::Or || node.join == db::FilterJoin::NotOr;
    const QString word =
        QLatin1Char(' ') + gridText(any ? "cxSFilterOrCaption" : "cxSFilterAndCaption") + QLatin1Char(' ');
    const QString joined = parts.join(word);
    // A negated group is always parenthesized after the "not" word, even at the top or with one
    // part, so the negation covers the whole group.
    if (node.join == db::FilterJoin::NotAnd || node.join == db::FilterJoin::NotOr)
        return gridText("cxSFilterNotCaption") + QStringLiteral(" (") + joined + QLatin1Char(')');
    // An And group below the top with parts A and B prints "(A and B)"; as the top it prints "A
    // and B"; with one part it prints just that part.
    return top || parts.size() == 1 ? joined : QLatin1Char('(') + joined + QLatin1Char(')');
}

} // namespace

// Text types get the pattern and substring operators, Boolean only equality and null tests, and
// Blob only null tests. Every other type gets equality, ordering and null tests. Operator boxes
// list them in this order.
std::vector<FilterOperator> filterOperatorsFor(FieldType type) {
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return {
            FilterOperator::Equal,         FilterOperator::NotEqual,       FilterOperator::Less,
            FilterOperator::LessEqual,     FilterOperator::Greater,        FilterOperator::GreaterEqual,
            FilterOperator::Like,          FilterOperator::NotLike,        FilterOperator::IsNull,
            FilterOperator::IsNotNull,     FilterOperator::BeginsWith,     FilterOperator::DoesNotBeginWith,
            FilterOperator::EndsWith,      FilterOperator::DoesNotEndWith, FilterOperator::Contains,
            FilterOperator::DoesNotContain};
    case FieldType::Boolean:
        return {FilterOperator::Equal, FilterOperator::NotEqual, FilterOperator::IsNull,
                FilterOperator::IsNotNull};
    case FieldType::Blob:
        return {FilterOperator::IsNull, FilterOperator::IsNotNull};
    default:
        return {FilterOperator::Equal,     FilterOperator::NotEqual, FilterOperator::Less,
                FilterOperator::LessEqual, FilterOperator::Greater,  FilterOperator::GreaterEqual,
                FilterOperator::IsNull,    FilterOperator::IsNotNull};
    }
}

// Maps an operator to its interface-text id; a value outside the enum gets an empty id.
QString filterOperatorTextId(FilterOperator op) {
    switch (op) {
    case FilterOperator::Equal:
        return QStringLiteral("cxSFilterOperatorEqual");
    case FilterOperator::NotEqual:
        return QStringLiteral("cxSFilterOperatorNotEqual");
    case FilterOperator::Less:
        return QStringLiteral("cxSFilterOperatorLess");
    case FilterOperator::LessEqual:
        return QStringLiteral("cxSFilterOperatorLessEqual");
    case FilterOperator::Greater:
        return QStringLiteral("cxSFilterOperatorGreater");
    case FilterOperator::GreaterEqual:
        return QStringLiteral("cxSFilterOperatorGreaterEqual");
    case FilterOperator::Like:
        return QStringLiteral("cxSFilterOperatorLike");
    case FilterOperator::NotLike:
        return QStringLiteral("cxSFilterOperatorNotLike");
    case FilterOperator::IsNull:
        return QStringLiteral("cxSFilterOperatorIsNull");
    case FilterOperator::IsNotNull:
        return QStringLiteral("cxSFilterOperatorIsNotNull");
    case FilterOperator::BeginsWith:
        return QStringLiteral("cxSFilterOperatorBeginsWith");
    case FilterOperator::DoesNotBeginWith:
        return QStringLiteral("cxSFilterOperatorDoesNotBeginWith");
    case FilterOperator::EndsWith:
        return QStringLiteral("cxSFilterOperatorEndsWith");
    case FilterOperator::DoesNotEndWith:
        return QStringLiteral("cxSFilterOperatorDoesNotEndWith");
    case FilterOperator::Contains:
        return QStringLiteral("cxSFilterOperatorContains");
    case FilterOperator::DoesNotContain:
        return QStringLiteral("cxSFilterOperatorDoesNotContain");
    case FilterOperator::Between:
        return QStringLiteral("cxSFilterOperatorBetween");
    case FilterOperator::NotBetween:
        return QStringLiteral("cxSFilterOperatorNotBetween");
    case FilterOperator::InList:
        return QStringLiteral("cxSFilterOperatorInList");
    case FilterOperator::NotInList:
        return QStringLiteral("cxSFilterOperatorNotInList");
    case FilterOperator::Yesterday:
        return QStringLiteral("cxSFilterOperatorYesterday");
    case FilterOperator::Today:
        return QStringLiteral("cxSFilterOperatorToday");
    case FilterOperator::Tomorrow:
        return QStringLiteral("cxSFilterOperatorTomorrow");
    case FilterOperator::LastWeek:
        return QStringLiteral("cxSFilterOperatorLastWeek");
    case FilterOperator::LastMonth:
        return QStringLiteral("cxSFilterOperatorLastMonth");
    case FilterOperator::LastYear:
        return QStringLiteral("cxSFilterOperatorLastYear");
    case FilterOperator::ThisWeek:
        return QStringLiteral("cxSFilterOperatorThisWeek");
    case FilterOperator::ThisMonth:
        return QStringLiteral("cxSFilterOperatorThisMonth");
    case FilterOperator::ThisYear:
        return QStringLiteral("cxSFilterOperatorThisYear");
    case FilterOperator::NextWeek:
        return QStringLiteral("cxSFilterOperatorNextWeek");
    case FilterOperator::NextMonth:
        return QStringLiteral("cxSFilterOperatorNextMonth");
    case FilterOperator::NextYear:
        return QStringLiteral("cxSFilterOperatorNextYear");
    }
    return {};
}

QString filterOperatorText(FilterOperator op) {
    return lang::gridTexts().text(filterOperatorTextId(op));
}

bool filterOperatorTakesValue(FilterOperator op) {
    return filterOperatorValueCount(op) != 0;
}

int filterOperatorValueCount(FilterOperator op) {
    // Every operator declared from Yesterday through NextYear counts as taking no value, so this
    // range must hold exactly the relative-date operators.
    if (op == FilterOperator::IsNull || op == FilterOperator::IsNotNull ||
        (op >= FilterOperator::Yesterday && op <= FilterOperator::NextYear))
        return 0;
    if (op == FilterOperator::Between || op == FilterOperator::NotBetween)
        return 2;
    // -1 means any number of values.
    if (op == FilterOperator::InList || op == FilterOperator::NotInList)
        return -1;
    return 1;
}

// Extends the dialog's list, keeping its order. Between and NotBetween are added for all types but
// Boolean and Blob, the list operators for all but Blob, and the relative-date operators for
// DateTime only.
std::vector<FilterOperator> filterBuilderOperatorsFor(FieldType type) {
    std::vector<FilterOperator> ops = filterOperatorsFor(type);
    if (type == FieldType::Blob)
        return ops;
    if (type != FieldType::Boolean) {
        for (FilterOperator op : {FilterOperator::Between, FilterOperator::NotBetween})
            ops.push_back(op);
    }
    for (FilterOperator op : {FilterOperator::InList, FilterOperator::NotInList})
        ops.push_back(op);
    if (type == FieldType::DateTime)
        for (int op = int(FilterOperator::Yesterday); op <= int(FilterOperator::NextYear); ++op)
            ops.push_back(FilterOperator(op));
    return ops;
}

// Maps a group join to its interface text; a value outside the enum gives an empty text.
QString filterJoinText(db::FilterJoin join) {
    switch (join) {
    case db::FilterJoin::And:
        return gridText("cxSFilterBoolOperatorAnd");
    case db::FilterJoin::Or:
        return gridText("cxSFilterBoolOperatorOr");
    case db::FilterJoin::NotAnd:
        return gridText("cxSFilterBoolOperatorNotAnd");
    case db::FilterJoin::NotOr:
        return gridText("cxSFilterBoolOperatorNotOr");
    }
    return {};
}

// Splits semicolon-separated text into values. For the text `  A ; "B; ""C""" x; ;` this traces to
// ["A", `B; "C"`]: the quoted part keeps its semicolon, the ` x` after the closing quote is
// skipped, and the last empty value is dropped.
QStringList splitFilterList(const QString& text) {
    QStringList values;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        // Inside quotes a doubled quote stands for one quote, and the first lone quote ends the
        // value.
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i] != QLatin1Char(';'))
                ++i; // anything after the closing quote up to the separator
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            // Unquoted values are trimmed; without a further ';' the value takes the rest of the
            // text.
            value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? n : end;
        }
        // Steps past the ';', or past the end when there is none, which ends the loop.
        ++i; // the separator
        // Empty values are dropped, a quoted "" included.
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

// Inverse of splitFilterList: a value containing ';' or '"', or with blanks at either end, is
// quoted with its quotes doubled, so `B; "C"` becomes `"B; ""C"""`. An empty value does not
// survive the split back.
QString joinFilterList(const QStringList& values) {
    QStringList parts;
    for (const QString& v : values) {
        if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('"')) || v.trimmed() != v)
            parts << QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                         QLatin1Char('"');
        else
            parts << v;
    }
    return parts.join(QStringLiteral("; "));
}

QString filterNodeText(const db::FilterNode& node,
                       const std::function<QString(const QString& field)>& captionOf) {
    return nodeText(node, captionOf, true);
}

// Goes through db::cellText, so filter values are written the way grid cells show them.
QString filterValueText(FieldType type, const QVariant& value) {
    return db::cellText(type, value);
}

// Prints the field filters first, each with its conditions joined by that field's own and or or,
// then the tree, and joins all of them with "and".
QString filterText(const db::RowFilter& filter,
                   const std::function<QString(const QString& field)>& captionOf) {
    const QString andWord = QLatin1Char(' ') + gridText("cxSFilterAndCaption") + QLatin1Char(' ');
    const QString orWord = QLatin1Char(' ') + gridText("cxSFilterOrCaption") + QLatin1Char(' ');
    // The tree counts as one more part. Only with more than one part does a field with several
    // conditions need parentheses: "Priority = 'A' or Priority = 'B'" alone prints bare, and next
    // to another field it becomes "(Priority = 'A' or Priority = 'B') and Amount > 5".
    const bool several = filter.fields().size() + (filter.tree().isEmpty() ? 0 : 1) > 1;
    QStringList parts;
    for (const db::FieldFilter& f : filter.fields()) {
        const QString caption = captionOf(f.field);
        QStringList conditions;
        for (const db::FilterCondition& c : f.conditions)
            conditions << conditionText(caption, f.type, c);
        if (conditions.isEmpty())
            continue;
        const QString joined = conditions.join(f.orJoined ? orWord : andWord);
        parts << (several && conditions.size() > 1 ? QLatin1Char('(') + joined + QLatin1Char(')') : joined);
    }
    // The tree prints as top level, without parentheses, only when no field text comes before it.
    const QString tree = nodeText(filter.tree(), captionOf, parts.isEmpty());
    if (!tree.isEmpty())
        parts << tree;
    return parts.join(andWord);
}

// Returns nullopt when the text cannot be read as the type.
std::optional<QVariant> readFilterValue(FieldType type, const QString& text) {
    const QString trimmed = text.trimmed();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        // Text keeps the untrimmed text, so blanks at either end are part of the compared value,
        // unlike the other types.
        return QVariant(text);
    case FieldType::Integer:
    case FieldType::SmallInt: {
        const auto n = readInteger(trimmed);
        // The value must fit the column: SmallInt takes -32768 to 32767, so "40000" is rejected,
        // and Integer takes the 32-bit range.
        const qlonglong low = type == FieldType::SmallInt ? std::numeric_limits<qint16>::min()
                                                          : std::numeric_limits<qint32>::min();
        const qlonglong high = type == FieldType::SmallInt ? std::numeric_limits<qint16>::max()
                                                           : std::numeric_limits<qint32>::max();
        if (!n || *n < low || *n > high)
            return std::nullopt;
        return QVariant(int(*n));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        const auto n = readNumber(trimmed);
        return n ? std::optional<QVariant>(QVariant(*n)) : std::nullopt;
    }
    case FieldType::DateTime: {
        // A date alone stands for its whole day (the filter compares it so).
        const QDate day = dates::textToDate(trimmed);
        if (day.isValid())
            return QVariant(day);
        const QDateTime value = readDateTime(trimmed);
        return value.isValid() ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    case FieldType::Boolean: {
        // Accepts the interface's true and false texts or "1" and "0", ignoring case and
        // surrounding blanks.
        const QStringList yes{gridText("cxSTextTrue"), QStringLiteral("1")};
        const QStringList no{gridText("cxSTextFalse"), QStringLiteral("0")};
        if (yes.contains(trimmed, Qt::CaseInsensitive))
            return QVariant(true);
        if (no.contains(trimmed, Qt::CaseInsensitive))
            return QVariant(false);
        return std::nullopt;
    }
    // A Blob has no value that can be typed, so it always gives nullopt.
    case FieldType::Blob:
        break;
    }
    return std::nullopt;
}

} // namespace kelmora::ui
