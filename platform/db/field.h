#pragma once

#include "platform/db/dataset_def.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace kelmora::db {

class DataSet;

// The date-time that an empty date-time field reads as: 30 December 1899,
// 00:00 (day 0 of the platform the data was first kept on), naive.
QDateTime zeroDateTime();

// A currency amount rounded to the four decimals a currency column keeps.
double roundCurrency(double value);

// A value converted to a field type: text cut to `size` characters (code
// points, as the database counts them, never splitting one; no cut when
// 0), an empty text to null, numbers, dates and flags parsed from text,
// currency rounded to four decimals, dates and date-times to naive
// readings (kelmora::dates::naive). Throws DatabaseError when the value
// cannot be of the type.
QVariant convertValue(FieldType type, int size, const QVariant& value);

// One field of a dataset's current record. Stored fields read and write
// the dataset's record buffer; a looked-up field computes its value from
// its lookup dataset and cannot be written.
class Field {
public:
    Field(DataSet& dataSet, const FieldDef& def, int column);

    const QString& name() const { return m_def.name; }
    const FieldDef& def() const { return m_def; }
    FieldType type() const { return m_def.type; }
    // Characters of a text field (20 when not declared).
    int size() const;
    bool required() const { return m_def.required; }
    bool readOnly() const { return m_def.readOnly || m_def.isLookup(); }
    bool isLookup() const { return m_def.isLookup(); }
    int displayWidth() const { return m_def.displayWidth > 0 ? m_def.displayWidth : size(); }
    const QString& displayFormat() const { return m_def.displayFormat; }
    Alignment alignment() const { return m_def.alignment; }
    DataSet& dataSet() const { return m_dataSet; }
    // Column of the record buffer, -1 for a looked-up field.
    int column() const { return m_column; }

    // The value in its logical type; a null QVariant when empty. A
    // date-time is a naive reading: a QDateTime of time spec Qt::UTC (see
    // kelmora::dates::naive), never a local time.
    QVariant value() const;
    bool isNull() const { return value().isNull(); }
    // Empty reads as "", 0, 0.0, 30-12-1899 00:00 and false.
    QString asString() const;
    int asInteger() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;
    // The value as shown: a date-time in the process's date format (see
    // platform/core/date_format.h), with the time of day when it is not
    // midnight, or always when the declared display format has hours
    // ("MM/DD/YY HH:MM"; its date part and two-digit year are not used);
    // flags as True/False; empty when null.
    QString displayText() const;

    // Assigns the value converted to the field's type (text is cut to the
    // field's size; an empty text empties the field). The dataset must be
    // editing or inserting. Throws DatabaseError.
    void setValue(const QVariant& value);
    void setAsString(const QString& v) { setValue(QVariant(v)); }
    void setAsInteger(int v) { setValue(QVariant(v)); }
    void setAsFloat(double v) { setValue(QVariant(v)); }
    void setAsDateTime(const QDateTime& v) { setValue(QVariant(v)); }
    void setAsBoolean(bool v) { setValue(QVariant(v)); }
    void clear() { setValue(QVariant()); }

    // The value converted to the field's type as setValue() stores it.
    QVariant convert(const QVariant& value) const;

private:
    DataSet& m_dataSet;
    FieldDef m_def;
    int m_column;
};

} // namespace kelmora::db
