#pragma once

#include "platform/db/dialect.h"
#include "platform/db/field.h"
#include "platform/db/sort_order.h"

#include <QString>
#include <QVariant>

namespace kelmora::db {

// How a value of a field type shows in a grid's cell, on screen and on a
// printed grid: dates in the program's date format, flags as the grid
// texts' True/False, floating-point numbers to 15 significant digits,
// everything else as its text; empty for no value.
QString cellText(FieldType type, const QVariant& value);

// The horizontal alignment of a field's cells: the field's own, else
// numbers to the right and everything else to the left.
Qt::Alignment cellAlignment(const Field& field);

// A group's row in a grid, its printout and its exports: the column's
// title, the value as its cells show it and the number of rows
// ("Status: Open (4)").
QString groupRowText(const QString& title, FieldType type, const QVariant& value, qint64 count);
// A summary in a footer: counts, and sums of whole numbers, whole; minimum
// and maximum as the cells show them; other sums and averages with two
// decimals; empty for no value.
QString summaryText(SummaryKind kind, FieldType type, const QVariant& value);

} // namespace kelmora::db
