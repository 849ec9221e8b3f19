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

QString gridText(const char* id) {
    return lang::gridTexts().text(QLatin1String(id));
}

bool isTextType(FieldType type) {
    return type == FieldType::Text || type == FieldType::Memo;
}

std::optional<qlonglong> readInteger(const QString& text) {
    bool ok = false;
    qlonglong n = QLocale().toLongLong(text, &ok);
    if (!ok)
        n = QLocale::c().toLongLong(text, &ok);
    return ok ? std::optional<qlonglong>(n) : std::nullopt;
}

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
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank <= 0)
        return {};
    const QDate day = dates::textToDate(text.left(blank).trimmed());
    QTime time = QTime::fromString(text.mid(blank + 1), QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(text.mid(blank + 1), QStringLiteral("H:mm"));
    if (!day.isValid() || !time.isValid())
        return {};
    return dates::naive(day, time);
}

QString conditionText(const QString& caption, FieldType type, const db::FilterCondition& c) {
    QString text = caption + QLatin1Char(' ') + filterOperatorText(c.op);
    if (!filterOperatorTakesValue(c.op))
        return text;
    const QString value = filterValueText(type, c.value);
    if (c.value.isNull() || (isTextType(type) && value.isEmpty()))
        return text + QLatin1Char(' ') + gridText("cxSFilterBlankCaption");
    if (isTextType(type))
        return text + QStringLiteral(" '") + value + QLatin1Char('\'');
    return text + QLatin1Char(' ') + value;
}

} // namespace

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
    }
    return {};
}

QString filterOperatorText(FilterOperator op) {
    return lang::gridTexts().text(filterOperatorTextId(op));
}

bool filterOperatorTakesValue(FilterOperator op) {
    return op != FilterOperator::IsNull && op != FilterOperator::IsNotNull;
}

QString filterValueText(FieldType type, const QVariant& value) {
    return db::cellText(type, value);
}

QString filterText(const db::RowFilter& filter,
                   const std::function<QString(const QString& field)>& captionOf) {
    const QString andWord = QLatin1Char(' ') + gridText("cxSFilterAndCaption") + QLatin1Char(' ');
    const QString orWord = QLatin1Char(' ') + gridText("cxSFilterOrCaption") + QLatin1Char(' ');
    const bool several = filter.fields().size() > 1;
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
    return parts.join(andWord);
}

std::optional<QVariant> readFilterValue(FieldType type, const QString& text) {
    const QString trimmed = text.trimmed();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return QVariant(text);
    case FieldType::Integer:
    case FieldType::SmallInt: {
        const auto n = readInteger(trimmed);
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
        const QStringList yes{gridText("cxSTextTrue"), QStringLiteral("1")};
        const QStringList no{gridText("cxSTextFalse"), QStringLiteral("0")};
        if (yes.contains(trimmed, Qt::CaseInsensitive))
            return QVariant(true);
        if (no.contains(trimmed, Qt::CaseInsensitive))
            return QVariant(false);
        return std::nullopt;
    }
    case FieldType::Blob:
        break;
    }
    return std::nullopt;
}

} // namespace kelmora::ui
