/*
 * Turns field values into the text and alignment a grid shows for cells, group rows and footer
 * summaries; group rows and the minimum and maximum summaries reuse cellText, so they read as the
 * cells do.
 */
#include "platform/db/cell_text.h"

#include "platform/core/date_format.h"
#include "platform/lang/interface_texts.h"

#include <cmath>

namespace kelmora::db {

QString cellText(FieldType type, const QVariant& value) {
    if (value.isNull())
        return {};
    switch (type) {
    case FieldType::DateTime:
        return dates::dateTimeToText(value.toDateTime());
    case FieldType::Boolean:
        return lang::gridTexts().text(value.toBool() ? QStringLiteral("cxSTextTrue")
                                                     : QStringLiteral("cxSTextFalse"));
    case FieldType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Currency: {
        // Amounts line up with two decimals ("7.90"); the third and fourth
        // a currency keeps show only when the amount has them.
        const double amount = value.toDouble();
        // Formatted before the finiteness check, which only decides whether this text is used.
        QString text = QString::number(amount, 'f', 4);
        if (!std::isfinite(amount))
            return QString::number(amount);
        // Trims zeros while more than two digits follow the point: "7.9000" becomes "7.900", then
        // "7.90", and stops; "7.9050" stops at "7.905".
        while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
            text.chop(1);
        return text;
    }
    default:
        return value.toString();
    }
}

Qt::Alignment cellAlignment(const Field& field) {
    switch (field.alignment()) {
    case Alignment::Left:
        return Qt::AlignLeft;
    case Alignment::Center:
        return Qt::AlignHCenter;
    case Alignment::Right:
        return Qt::AlignRight;
    // No alignment of its own: the choice falls to the field's type below.
    case Alignment::Default:
        break;
    }
    switch (field.type()) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Float:
    case FieldType::Currency:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

QString groupRowText(const QString& title, FieldType type, const QVariant& value, qint64 count) {
    return QStringLiteral("%1: %2 (%3)").arg(title, cellText(type, value)).arg(count);
}

QString summaryText(SummaryKind kind, FieldType type, const QVariant& value) {
    // Checked before the null test, so a count with no value shows "0", not an empty text.
    if (kind == SummaryKind::Count)
        return QString::number(value.toLongLong());
    if (value.isNull())
        return {};
    if (kind == SummaryKind::Min || kind == SummaryKind::Max)
        return cellText(type, value);
    if (kind == SummaryKind::Sum && (type == FieldType::Integer || type == FieldType::SmallInt))
        return QString::number(value.toLongLong());
    // Averages and sums of other types: 2.5 shows as "2.50".
    return QString::number(value.toDouble(), 'f', 2);
}

} // namespace kelmora::db
