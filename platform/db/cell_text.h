#pragma once

#include "platform/db/dialect.h"
#include "platform/db/field.h"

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

} // namespace kelmora::db
