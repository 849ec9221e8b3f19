/*
 * Evaluates row filters in two ways that must agree: in memory against the values of a row
 * (matches), and as a SQL condition with '?' marks whose values are appended in text order (sql).
 * A filter is a list of per-field conditions, each list joined by AND or OR, plus a tree of
 * AND/OR/NOT groups; both parts must pass. Each given condition is first turned by prepare() into
 * a Condition: a positive operator with a negation flag, folded text, a LIKE pattern, a whole day,
 * or parts for ranges, lists and periods. A condition without a value is left out in both paths,
 * and a negated condition lets rows without a value pass in both.
 */
#include "platform/db/row_filter.h"

#include "platform/core/date_format.h"
#include "platform/db/dialect.h"
#include "platform/db/errors.h"

#include <QLocale>

#include <optional>

namespace kelmora::db {

namespace {

// Text and Memo are the types whose values are case-folded and for which an empty string counts as
// blank.
bool isText(FieldType type) {
    return type == FieldType::Text || type == FieldType::Memo;
}

// Whole numbers also accept the pattern operators; they are matched as their decimal text.
bool isWholeNumber(FieldType type) {
    return type == FieldType::Integer || type == FieldType::SmallInt;
}

// Every pattern operator ends up as Like once prepare() has built its pattern.
bool isPattern(FilterOperator op) {
    switch (op) {
    case FilterOperator::Like:
    case FilterOperator::NotLike:
    case FilterOperator::BeginsWith:
    case FilterOperator::DoesNotBeginWith:
    case FilterOperator::EndsWith:
    case FilterOperator::DoesNotEndWith:
    case FilterOperator::Contains:
    case FilterOperator::DoesNotContain:
        return true;
    default:
        return false;
    }
}

// The operators that list the rows the positive one leaves out, rows
// without a value included.
std::optional<FilterOperator> positiveOf(FilterOperator op) {
    // For example, NotBetween gives Between; operators without a negative form, such as Equal,
    // give nothing.
    switch (op) {
    case FilterOperator::NotEqual:
        return FilterOperator::Equal;
    case FilterOperator::NotLike:
        return FilterOperator::Like;
    case FilterOperator::DoesNotBeginWith:
        return FilterOperator::BeginsWith;
    case FilterOperator::DoesNotEndWith:
        return FilterOperator::EndsWith;
    case FilterOperator::DoesNotContain:
        return FilterOperator::Contains;
    case FilterOperator::NotBetween:
        return FilterOperator::Between;
    case FilterOperator::NotInList:
        return FilterOperator::InList;
    default:
        return std::nullopt;
    }
}

// Relies on the period operators lying between Yesterday and NextYear in the enum's order.
bool isPeriod(FilterOperator op) {
    return op >= FilterOperator::Yesterday && op <= FilterOperator::NextYear;
}

// A condition ready to be compared: the operator without negation, the
// value in the field's type (text folded; a pattern as LIKE takes it,
// without escapes), and for a date compared by day, the day.
struct Condition {
    // After prepare() this is never a negative operator; negation lives in `negated`.
    FilterOperator op = FilterOperator::Equal; // positive, or IsNull/IsNotNull
    bool negated = false;
    QVariant value;
    // Set, this is compared instead of `value`: the row's date-time is placed before the day,
    // within it, or after it.
    QDate day; // valid: the value is a whole day
    // Equal and BeginsWith on a text: the folded text, which the column's
    // index can narrow to (Dialect::foldedCandidates).
    QString indexedText;
    // True for BeginsWith: indexedText is then a prefix of the folded value, not the whole of it.
    bool indexedPrefix = false;
    // Between: every part passes; InList: any part passes.
    std::vector<Condition> parts;
};

// The escape character of the LIKE patterns: not a backslash, which the
// drivers' placeholder scanners and older PostgreSQL string rules may take
// as an escape inside quotes.
constexpr QChar kEscape = QLatin1Char('!');

// Puts kEscape before each '%', '_' and kEscape, so the text is matched literally by LIKE ...
// ESCAPE '!' in SQL and by likeMatches; e.g. "50%_!" becomes "50!%!_!!".
QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == kEscape || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += kEscape;
        out += c;
    }
    return out;
}

// A date given as a day: a QDate, or a text of a date without a time.
QDate dayOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    if (value.metaType().id() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        // A text of ten characters is first tried in the engine's own date form; a text without a
        // ':' is then tried in the user's date form. A text with a time yields no day, so it is
        // compared as a full date-time.
        if (t.size() == 10) {
            const QDateTime dt = Dialect::parseDateTime(t);
            if (dt.isValid())
                return dt.date();
        }
        if (!t.contains(QLatin1Char(':'))) {
            const QDate d = dates::textToDate(t);
            if (d.isValid())
                return d;
        }
    }
    return {};
}

// The condition as compared, or none when it has no value to compare
// with (it is left out: the custom filter's second line left empty).
std::optional<Condition> prepare(const FieldFilter& field, const FilterCondition& given) {
    // Negative operators are turned into positive ones with `negated` set. Ranges, lists and
    // periods become conditions with parts, and each part is prepared on its own.
    Condition c;
    c.op = given.op;
    // These two need no value, so whatever value was given is ignored.
    if (c.op == FilterOperator::IsNull || c.op == FilterOperator::IsNotNull)
        return c;
    // A period becomes a half-open range of whole days: on or after its first day, before its end
    // day. For Today this means from today until the start of tomorrow.
    if (isPeriod(c.op)) {
        if (field.type != FieldType::DateTime)
            throw DatabaseError(
                QStringLiteral("The filter of %1 asks for a period of days, which that field does not hold")
                    .arg(field.field));
        const auto days = filterPeriod(c.op, dates::now().date(), QLocale().firstDayOfWeek());
        c.op = FilterOperator::Between;
        c.parts.push_back(Condition{FilterOperator::GreaterEqual, false, {}, days->first, {}, false, {}});
        c.parts.push_back(Condition{FilterOperator::Less, false, {}, days->second, {}, false, {}});
        return c;
    }
    // Handles Between, InList and their negations together. A single value is taken as a
    // one-element list.
    if (const std::optional<FilterOperator> positive = positiveOf(c.op);
        positive == FilterOperator::Between || positive == FilterOperator::InList ||
        c.op == FilterOperator::Between || c.op == FilterOperator::InList) {
        // Only the negated operator sets `negated`; the parts themselves stay positive.
        c.negated = positive.has_value();
        c.op = positive.value_or(c.op);
        const QVariantList values =
            given.value.metaType().id() == QMetaType::QVariantList
                ? given.value.toList()
                : (given.value.isValid() ? QVariantList{given.value} : QVariantList{});
        if (c.op == FilterOperator::Between) {
            // A range needs exactly two values; any other count is an error, not a condition to
            // leave out.
            if (values.size() != 2)
                throw DatabaseError(
                    QStringLiteral("The filter of %1 needs two values for a range").arg(field.field));
            // Both ends are inclusive. On a day, LessEqual takes in the whole last day. If either
            // end is blank it is left out, and so is the whole range.
            const auto low = prepare(field, {FilterOperator::GreaterEqual, values[0]});
            const auto high = prepare(field, {FilterOperator::LessEqual, values[1]});
            if (!low || !high)
                return std::nullopt;
            c.parts = {*low, *high};
        } else {
            // Blank entries are skipped; each other entry becomes an Equal part, so text is folded
            // and dates are compared by day as for Equal.
            for (const QVariant& v : values) {
                const bool blankValue = v.isNull() || !v.isValid() ||
                                        (v.metaType().id() == QMetaType::QString && v.toString().isEmpty());
                if (blankValue)
                    continue;
                if (const auto equal = prepare(field, {FilterOperator::Equal, v}))
                    c.parts.push_back(*equal);
            }
            // A list whose entries are all blank is left out.
            if (c.parts.empty())
                return std::nullopt;
        }
        return c;
    }
    const bool empty =
        given.value.isNull() || !given.value.isValid() ||
        (given.value.metaType().id() == QMetaType::QString && given.value.toString().isEmpty());
    if (empty) {
        // "Equals nothing" is a blank; "does not equal nothing" a non-blank.
        if (c.op != FilterOperator::Equal && c.op != FilterOperator::NotEqual)
            return std::nullopt;
        // This is a fresh condition: the blank test is never negated, and whatever negation was
        // asked for is already expressed by the choice between IsNull and IsNotNull.
        Condition blank;
        blank.op = c.op == FilterOperator::Equal ? FilterOperator::IsNull : FilterOperator::IsNotNull;
        return blank;
    }
    // From here on c.op is positive, and negation is carried only by c.negated.
    if (const std::optional<FilterOperator> positive = positiveOf(c.op)) {
        c.op = *positive;
        c.negated = true;
    }
    if (isPattern(c.op)) {
        if (!isText(field.type) && !isWholeNumber(field.type))
            throw DatabaseError(
                QStringLiteral("The filter of %1 compares text, which that field does not hold")
                    .arg(field.field));
        QString text = given.value.toString();
        // The index hint is taken from the user's text before escaping, so it is the literal
        // folded prefix.
        if (c.op == FilterOperator::BeginsWith && isText(field.type)) {
            c.indexedText = Dialect::foldCase(text);
            c.indexedPrefix = true;
        }
        // The other pattern operators treat the user's text literally; e.g. Contains "a_b" gives
        // the pattern "%a!_b%".
        if (c.op != FilterOperator::Like) {
            text = escapeLike(text);
            if (c.op == FilterOperator::BeginsWith || c.op == FilterOperator::Contains)
                text += QLatin1Char('%');
            if (c.op == FilterOperator::EndsWith || c.op == FilterOperator::Contains)
                text.prepend(QLatin1Char('%'));
        } else {
            // The user's own wildcards; the escape character is a character.
            text.replace(kEscape, QStringLiteral("!!"));
        }
        // Every pattern is folded, so it is compared against folded column text in both SQL and
        // memory.
        c.op = FilterOperator::Like;
        c.value = Dialect::foldCase(text);
        return c;
    }
    // Text is compared folded. Only Equal can be narrowed by the index to the whole folded value.
    if (isText(field.type)) {
        c.value = Dialect::foldCase(given.value.toString());
        if (c.op == FilterOperator::Equal)
            c.indexedText = c.value.toString();
    } else if (field.type == FieldType::DateTime && dayOf(given.value).isValid()) {
        c.day = dayOf(given.value);
    } else {
        // A value that converts to null is left out instead of matching nothing.
        c.value = convertValue(field.type, 0, given.value);
        if (c.value.isNull())
            return std::nullopt;
    }
    return c;
}

// The field's conditions that remain after prepare(); those without a value are dropped.
std::vector<Condition> prepared(const FieldFilter& field) {
    std::vector<Condition> out;
    for (const FilterCondition& given : field.conditions)
        if (std::optional<Condition> c = prepare(field, given))
            out.push_back(*c);
    return out;
}

// --- in memory

// Code point order, as the engines compare the folded texts.
int compareText(const QString& a, const QString& b) {
    // Compares code point by code point; a text that is a prefix of another sorts first. E.g. "ab"
    // sorts before "abc", and "Z" before "a".
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// One place of a LIKE pattern: a code point, or '_' (any one).
struct LikeChar {
    // The literal code point; it is ignored when `any` is set.
    uint c;
    bool any;
};
using LikePiece = std::vector<LikeChar>;

// Does no bounds check: callers make sure that at + piece.size() is no more than the text's
// length.
bool pieceAt(const QList<uint>& text, qsizetype at, const LikePiece& piece) {
    for (size_t j = 0; j < piece.size(); ++j)
        if (!piece[j].any && text[at + qsizetype(j)] != piece[j].c)
            return false;
    return true;
}

// Date-times are compared as naive values; false sorts before true; any other type is compared as
// a double.
int compareOrdered(const QVariant& a, const QVariant& b, FieldType type) {
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return compareText(a.toString(), b.toString());
    case FieldType::DateTime: {
        const QDateTime x = dates::naive(a.toDateTime());
        const QDateTime y = dates::naive(b.toDateTime());
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case FieldType::Boolean:
        return int(a.toBool()) - int(b.toBool());
    case FieldType::Integer:
    case FieldType::SmallInt: {
        const qlonglong x = a.toLongLong();
        const qlonglong y = b.toLongLong();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    default: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

// An empty string counts as blank only for text types, as with IS NULL OR = '' in SQL.
bool blank(const QVariant& v, FieldType type) {
    return v.isNull() || !v.isValid() || (isText(type) && v.toString().isEmpty());
}

// The in-memory counterpart of conditionSql; the two must pass the same rows.
bool passes(const Condition& c, FieldType type, const QVariant& raw) {
    if (c.op == FilterOperator::IsNull)
        return blank(raw, type);
    if (c.op == FilterOperator::IsNotNull)
        return !blank(raw, type);
    // A row without a value fails a positive condition and passes a negated one, as "IS NULL OR
    // NOT (...)" does in SQL.
    if (raw.isNull() || !raw.isValid())
        return c.negated;
    bool result = false;
    // Between starts from true and needs every part to pass; InList starts from false and needs
    // any part to pass.
    if (!c.parts.empty()) {
        const bool all = c.op == FilterOperator::Between;
        result = all;
        for (const Condition& part : c.parts) {
            const bool pass = passes(part, type, raw);
            result = all ? (result && pass) : (result || pass);
        }
    } else if (c.op == FilterOperator::Like) {
        // A whole number is matched as its decimal text; e.g. 1203 matches "%20%".
        const QString text =
            isWholeNumber(type) ? QString::number(raw.toLongLong()) : Dialect::foldCase(raw.toString());
        result = likeMatches(text, c.value.toString());
    } else {
        int order = 0;
        if (c.day.isValid()) {
            // Before the day, within it, or after it.
            const QDate d = dates::naive(raw.toDateTime()).date();
            order = d < c.day ? -1 : (c.day < d ? 1 : 0);
        } else {
            // The row's text is folded here because c.value was folded in prepare().
            const QVariant value = isText(type) ? QVariant(Dialect::foldCase(raw.toString())) : raw;
            order = compareOrdered(value, c.value, type);
        }
        switch (c.op) {
        case FilterOperator::Equal:
            result = order == 0;
            break;
        case FilterOperator::Less:
            result = order < 0;
            break;
        case FilterOperator::LessEqual:
            result = order <= 0;
            break;
        case FilterOperator::Greater:
            result = order > 0;
            break;
        case FilterOperator::GreaterEqual:
            result = order >= 0;
            break;
        default:
            break;
        }
    }
    // Negation is applied last, over the result of the positive test.
    return c.negated ? !result : result;
}

// --- in SQL

QString conditionSql(const Condition& c, const FieldFilter& field, const Dialect& d, const QString& column,
                     QVariantList& values) {
    // Appends to `values` in the order the '?' marks appear in the returned text; the callers'
    // values depend on that order.
    const FieldType type = field.type;
    // For text, an empty string is blank too, matching blank().
    if (c.op == FilterOperator::IsNull)
        return isText(type) ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column)
                            : QStringLiteral("%1 IS NULL").arg(column);
    if (c.op == FilterOperator::IsNotNull)
        return isText(type) ? QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(column)
                            : QStringLiteral("%1 IS NOT NULL").arg(column);
    QString positive;
    QString narrowed;
    // The index narrowing applies only to a positive condition. Its values are appended first, and
    // its text also comes first in the result.
    if (!c.negated && !c.indexedText.isEmpty())
        narrowed = d.foldedCandidates(column, c.indexedText, c.indexedPrefix, values);
    // Parts are never negated, so none of them gets the NULL wrapping; only this whole condition
    // can.
    if (!c.parts.empty()) {
        QStringList terms;
        for (const Condition& part : c.parts)
            terms << conditionSql(part, field, d, column, values);
        positive =
            QLatin1Char('(') +
            terms.join(c.op == FilterOperator::Between ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) +
            QLatin1Char(')');
    } else if (c.op == FilterOperator::Like) {
        // The ESCAPE character here must match kEscape.
        const QString operand = isWholeNumber(type) ? d.integerText(column) : d.foldedText(column);
        positive = operand + QStringLiteral(" LIKE ? ESCAPE '!'");
        values << c.value;
    } else if (c.day.isValid()) {
        // A day on a date-time column: from its midnight to the next one.
        const QString operand = d.filterOperand(column, FieldType::DateTime);
        const QString param = d.filterParameter(FieldType::DateTime);
        const QVariant start = d.toDatabase(FieldType::DateTime, dates::naive(c.day));
        const QVariant end = d.toDatabase(FieldType::DateTime, dates::naive(c.day.addDays(1)));
        switch (c.op) {
        case FilterOperator::Equal:
            positive = QStringLiteral("(%1 >= %2 AND %1 < %2)").arg(operand, param);
            values << start << end;
            break;
        case FilterOperator::Less:
            positive = QStringLiteral("%1 < %2").arg(operand, param);
            values << start;
            break;
        case FilterOperator::LessEqual:
            positive = QStringLiteral("%1 < %2").arg(operand, param);
            values << end;
            break;
        case FilterOperator::Greater:
            positive = QStringLiteral("%1 >= %2").arg(operand, param);
            values << end;
            break;
        case FilterOperator::GreaterEqual:
            positive = QStringLiteral("%1 >= %2").arg(operand, param);
            values << start;
            break;
        default:
            break;
        }
    } else {
        QString op;
        switch (c.op) {
        case FilterOperator::Equal:
            op = QStringLiteral(" = ");
            break;
        case FilterOperator::Less:
            op = QStringLiteral(" < ");
            break;
        case FilterOperator::LessEqual:
            op = QStringLiteral(" <= ");
            break;
        case FilterOperator::Greater:
            op = QStringLiteral(" > ");
            break;
        case FilterOperator::GreaterEqual:
            op = QStringLiteral(" >= ");
            break;
        default:
            break;
        }
        positive = d.filterOperand(column, type) + op + d.filterParameter(type);
        // Text is bound as its folded string; other types are converted to the engine's form.
        values << (isText(type) ? c.value : d.toDatabase(type, c.value));
    }
    // Only reached for a positive condition, because narrowing is never built for a negated one.
    if (!narrowed.isEmpty())
        return QStringLiteral("(%1 AND %2)").arg(narrowed, positive);
    if (!c.negated)
        return positive;
    // Rows without a value pass a negated condition, as in passes().
    return QStringLiteral("(%1 IS NULL OR NOT (%2))").arg(column, positive);
}

// --- the tree

// Whether a row passes the node; nothing when the node is left out.
std::optional<bool> nodePasses(const FilterNode& node,
                               const std::function<QVariant(const QString& field)>& valueOf) {
    // A leaf is prepared like a one-condition field filter of its own.
    if (!node.group) {
        const FieldFilter field{node.field, node.type, {}, false};
        const std::optional<Condition> c = prepare(field, node.condition);
        if (!c)
            return std::nullopt;
        return passes(*c, node.type, valueOf(node.field));
    }
    // NotOr combines like Or and NotAnd like And; the negation is applied afterwards.
    const bool any = node.join == FilterJoin::Or || node.join == FilterJoin::NotOr;
    std::optional<bool> result;
    for (const FilterNode& child : node.children) {
        const std::optional<bool> pass = nodePasses(child, valueOf);
        if (!pass)
            continue;
        // Children that are left out do not count, so a group whose children are all left out is
        // left out itself.
        result = result ? (any ? (*result || *pass) : (*result && *pass)) : *pass;
    }
    // Negation is applied only to a group that has a result; a left-out group stays left out.
    if (result && (node.join == FilterJoin::NotAnd || node.join == FilterJoin::NotOr))
        return !*result;
    return result;
}

// The node in SQL; empty when it is left out. A "not" group first makes
// its unknowns (comparisons with NULL) false, as the rows compared in
// memory have them.
QString nodeSql(const FilterNode& node, const Dialect& d,
                const std::function<QString(const QString& field)>& columnSql, QVariantList& values) {
    // Walks the tree in the same way as nodePasses, so both paths treat the same conditions as
    // left out.
    if (!node.group) {
        const FieldFilter field{node.field, node.type, {}, false};
        const std::optional<Condition> c = prepare(field, node.condition);
        return c ? conditionSql(*c, field, d, columnSql(node.field), values) : QString();
    }
    QStringList terms;
    for (const FilterNode& child : node.children) {
        const QString term = nodeSql(child, d, columnSql, values);
        if (!term.isEmpty())
            terms << term;
    }
    // A group with no terms is left out, so its parent drops it.
    if (terms.isEmpty())
        return {};
    const bool any = node.join == FilterJoin::Or || node.join == FilterJoin::NotOr;
    const QString joined = terms.size() == 1
                               ? terms.front()
                               : QLatin1Char('(') +
                                     terms.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) +
                                     QLatin1Char(')');
    if (node.join == FilterJoin::NotAnd || node.join == FilterJoin::NotOr)
        return QStringLiteral("(NOT COALESCE(%1, FALSE))").arg(joined);
    return joined;
}

} // namespace

// Field names are compared without regard to case; this is the first match.
const FieldFilter* RowFilter::find(const QString& field) const {
    for (const FieldFilter& f : m_fields)
        if (f.field.compare(field, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// A filter with no conditions removes the field's filter. An existing one with the same name in
// any case is replaced in place, so its position is kept.
void RowFilter::set(FieldFilter filter) {
    if (filter.conditions.empty()) {
        remove(filter.field);
        return;
    }
    for (FieldFilter& f : m_fields) {
        if (f.field.compare(filter.field, Qt::CaseInsensitive) == 0) {
            f = std::move(filter);
            return;
        }
    }
    m_fields.push_back(std::move(filter));
}

void RowFilter::remove(const QString& field) {
    std::erase_if(m_fields, [&field](const FieldFilter& f) {
        return f.field.compare(field, Qt::CaseInsensitive) == 0;
    });
}

// A left-out tree gives nothing, which does not equal false, so it lets every row pass.
bool RowFilter::matches(const std::function<QVariant(const QString& field)>& valueOf) const {
    if (nodePasses(m_tree, valueOf) == false)
        return false;
    for (const FieldFilter& f : m_fields) {
        const std::vector<Condition> conditions = prepared(f);
        if (conditions.empty())
            continue;
        const QVariant value = valueOf(f.field);
        // OR-joined conditions start from false and need one to pass; AND-joined ones start from
        // true and need all of them.
        bool result = !f.orJoined;
        for (const Condition& c : conditions) {
            const bool pass = passes(c, f.type, value);
            result = f.orJoined ? (result || pass) : (result && pass);
        }
        if (!result)
            return false;
    }
    return true;
}

// The field filters come first and the tree last, and the values are appended in that same order.
// The parts are joined by AND.
QString RowFilter::sql(const Dialect& dialect, const std::function<QString(const QString& field)>& columnSql,
                       QVariantList& values) const {
    QStringList parts;
    for (const FieldFilter& f : m_fields) {
        const std::vector<Condition> conditions = prepared(f);
        if (conditions.empty())
            continue;
        const QString column = columnSql(f.field);
        QStringList terms;
        for (const Condition& c : conditions)
            terms << conditionSql(c, f, dialect, column, values);
        parts << (terms.size() == 1
                      ? terms.front()
                      : QStringLiteral("(") +
                            terms.join(f.orJoined ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) +
                            QStringLiteral(")"));
    }
    const QString tree = nodeSql(m_tree, dialect, columnSql, values);
    if (!tree.isEmpty())
        parts << tree;
    // Gives an empty string when nothing applies.
    return parts.join(QStringLiteral(" AND "));
}

void RowFilter::setTree(FilterNode root) {
    // A single condition is wrapped in an And group, so m_tree is always a group.
    m_tree = root.group ? std::move(root) : FilterNode::makeGroup(FilterJoin::And, {std::move(root)});
}

// The field filters are matched by name in any order; the conditions of a field are compared in
// order. The tree is compared as a whole.
bool RowFilter::operator==(const RowFilter& other) const {
    if (m_fields.size() != other.m_fields.size() || !(m_tree == other.m_tree))
        return false;
    for (const FieldFilter& f : m_fields) {
        const FieldFilter* g = other.find(f.field);
        if (!g || g->type != f.type || g->orJoined != f.orJoined ||
            g->conditions.size() != f.conditions.size())
            return false;
        for (size_t i = 0; i < f.conditions.size(); ++i)
            if (f.conditions[i].op != g->conditions[i].op || f.conditions[i].value != g->conditions[i].value)
                return false;
    }
    return true;
}

// Folded order comes first and raw code points break ties; e.g. "A" sorts before "a", and both
// before "b".
bool RowFilter::listedBefore(const QVariant& a, const QVariant& b, FieldType type) {
    if (isText(type)) {
        const int folded = compareText(Dialect::foldCase(a.toString()), Dialect::foldCase(b.toString()));
        return folded != 0 ? folded < 0 : compareText(a.toString(), b.toString()) < 0;
    }
    return compareOrdered(a, b, type) < 0;
}

// --- FilterNode ----------------------------------------------------------------

FilterNode FilterNode::makeGroup(FilterJoin join, std::vector<FilterNode> children) {
    FilterNode n;
    n.group = true;
    n.join = join;
    n.children = std::move(children);
    return n;
}

FilterNode FilterNode::makeCondition(QString field, FieldType type, FilterOperator op, QVariant value) {
    FilterNode n;
    n.field = std::move(field);
    n.type = type;
    n.condition = {op, std::move(value)};
    return n;
}

// A condition node is never empty, even one that prepare() would leave out. A group is empty when
// all of its children are empty, which includes having no children.
bool FilterNode::isEmpty() const {
    if (!group)
        return false;
    return std::all_of(children.begin(), children.end(), [](const FilterNode& c) { return c.isEmpty(); });
}

// Visits the conditions depth first, in the order of the children.
void FilterNode::visitConditions(const std::function<void(FilterNode& condition)>& fn) {
    if (!group) {
        fn(*this);
        return;
    }
    for (FilterNode& child : children)
        child.visitConditions(fn);
}

// Field names are compared without regard to case, as in RowFilter::find.
bool FilterNode::operator==(const FilterNode& other) const {
    if (group != other.group)
        return false;
    if (group)
        return join == other.join && children == other.children;
    return field.compare(other.field, Qt::CaseInsensitive) == 0 && type == other.type &&
           condition.op == other.condition.op && condition.value == other.condition.value;
}

// Each pair is a half-open range: from its first day up to, but not including, its second.
std::optional<std::pair<QDate, QDate>> filterPeriod(FilterOperator op, const QDate& today,
                                                    Qt::DayOfWeek firstDayOfWeek) {
    // Steps back to the first day of the week. E.g. a Wednesday (3) with Monday (1) first steps
    // back (3-1+7)%7 = 2 days; with Sunday (7) first it steps back 3 days.
    const QDate week = today.addDays(-((today.dayOfWeek() - int(firstDayOfWeek) + 7) % 7));
    const QDate month(today.year(), today.month(), 1);
    const QDate year(today.year(), 1, 1);
    switch (op) {
    case FilterOperator::Yesterday:
        return std::pair(today.addDays(-1), today);
    case FilterOperator::Today:
        return std::pair(today, today.addDays(1));
    case FilterOperator::Tomorrow:
        return std::pair(today.addDays(1), today.addDays(2));
    case FilterOperator::LastWeek:
        return std::pair(week.addDays(-7), week);
    case FilterOperator::ThisWeek:
        return std::pair(week, week.addDays(7));
    case FilterOperator::NextWeek:
        return std::pair(week.addDays(7), week.addDays(14));
    case FilterOperator::LastMonth:
        return std::pair(month.addMonths(-1), month);
    case FilterOperator::ThisMonth:
        return std::pair(month, month.addMonths(1));
    case FilterOperator::NextMonth:
        return std::pair(month.addMonths(1), month.addMonths(2));
    case FilterOperator::LastYear:
        return std::pair(year.addYears(-1), year);
    case FilterOperator::ThisYear:
        return std::pair(year, year.addYears(1));
    case FilterOperator::NextYear:
        return std::pair(year.addYears(1), year.addYears(2));
    default:
        return std::nullopt;
    }
}

bool likeMatches(const QString& text, const QString& pattern) {
    // The pattern cut at its runs of '%' into pieces of fixed length. The
    // first piece starts the text, the last one ends it, and each one
    // between is taken at its first place after the piece before: a later
    // place leaves less text for the pieces after it, never more. Each
    // piece is tried once at each place, so the time grows with text
    // times pattern length at worst, with no backtracking.
    const QList<uint> t = text.toUcs4();
    const QList<uint> p = pattern.toUcs4();
    // Starts with one piece, which may stay empty: the part before the first '%', which must begin
    // the text.
    std::vector<LikePiece> pieces(1);
    for (qsizetype i = 0; i < p.size(); ++i) {
        const uint c = p[i];
        if (c == '%') {
            // A run of '%' opens a single new piece, so "%%a" gives the pieces "" and "a". A
            // pattern of only "%" gives two empty pieces and matches any text.
            if (pieces.size() == 1 || !pieces.back().empty())
                pieces.emplace_back();
            continue;
        }
        if (c == '_') {
            pieces.back().push_back({0, true});
            continue;
        }
        uint literal = c;
        // An escape character makes the next character literal; a trailing escape character stands
        // for itself.
        if (c == kEscape.unicode() && i + 1 < p.size())
            literal = p[++i];
        pieces.back().push_back({literal, false});
    }
    const qsizetype n = t.size();
    const LikePiece& first = pieces.front();
    // Without a '%' the text must have exactly the piece's length.
    if (pieces.size() == 1)
        return qsizetype(first.size()) == n && pieceAt(t, 0, first);
    const LikePiece& last = pieces.back();
    // The last piece must end the text, so it starts at `tail`. The prefix and suffix may not
    // overlap; e.g. "ab%ba" against "aba" gives tail 1, which is less than 2, so it fails.
    const qsizetype tail = n - qsizetype(last.size());
    if (qsizetype(first.size()) > tail || !pieceAt(t, 0, first) || !pieceAt(t, tail, last))
        return false;
    qsizetype at = qsizetype(first.size());
    // Each middle piece is taken at its leftmost place between `at` and `tail`; the search never
    // moves back.
    for (size_t k = 1; k + 1 < pieces.size(); ++k) {
        const LikePiece& piece = pieces[k];
        const qsizetype size = qsizetype(piece.size());
        while (at + size <= tail && !pieceAt(t, at, piece))
            ++at;
        if (at + size > tail)
            return false;
        at += size;
    }
    return true;
}

} // namespace kelmora::db
