#include "platform/db/field.h"

#include "platform/core/date_format.h"
#include "platform/core/text_width.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/lang/interface_texts.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kelmora::db {

QDateTime zeroDateTime() {
    return dates::naive(QDate(1899, 12, 30));
}

namespace {
[[noreturn]] void badValue(const QVariant& value, const char* kind) {
    throw DatabaseError(
        QStringLiteral("'%1' is not a valid %2 value").arg(value.toString(), QLatin1String(kind)));
}

// Digits with an optional sign: a whole number, however long.
bool isWholeNumberText(const QString& t) {
    qsizetype i = t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == t.size())
        return false;
    for (; i < t.size(); ++i)
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

bool isText(const QVariant& v) {
    return v.metaType().id() == QMetaType::QString;
}

// The naive reading a value stands for; a null QDateTime when it is none.
QDateTime toDateTime(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return dates::naive(value.toDateTime());
    case QMetaType::QDate:
        return dates::naive(value.toDate());
    case QMetaType::QString: {
        // The stored form first, then what a user types: the program's
        // date format (or ISO), with or without a time of day.
        const QDateTime stored = Dialect::parseDateTime(value.toString());
        return stored.isValid() ? stored : dates::textToDateTime(value.toString());
    }
    default:
        return {};
    }
}

// A display format as the field lists write it turned into a Qt date-time
// format: "m" is the month, unless it follows an hour, where it is the
// minute ("n" always is); quoted text is kept as it is.
QString qtDateTimeFormat(const QString& format) {
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(c, i + 1);
            const QString literal = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            out += QLatin1Char('\'') + QString(literal).replace(QLatin1String("'"), QLatin1String("''")) +
                   QLatin1Char('\'');
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c.toLower())
            ++run;
        const QChar l = c.toLower();
        if (l == QLatin1Char('m') && !afterHour) {
            out += QString(run, QLatin1Char('M'));
        } else if (l == QLatin1Char('m') || l == QLatin1Char('n')) {
            out += QString(std::min<qsizetype>(run, 2), QLatin1Char('m'));
            afterHour = false;
        } else if (l == QLatin1Char('h')) {
            out += QString(std::min<qsizetype>(run, 2), QLatin1Char('H'));
            afterHour = true;
        } else if (l == QLatin1Char('d') || l == QLatin1Char('y') || l == QLatin1Char('s')) {
            out += QString(run, l);
        } else if (c.isLetter()) {
            out += QLatin1Char('\'') + QString(run, c) + QLatin1Char('\'');
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out;
}
} // namespace

double roundCurrency(double value) {
    // Beyond 10^15 a double has no fourth decimal to round.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return value;
    return std::round(value * 10000.0) / 10000.0;
}

QVariant convertValue(FieldType type, int size, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: {
        QString s = value.metaType().id() == QMetaType::QDateTime
                        ? Dialect::canonicalDateTime(value.toDateTime())
                        : value.toString();
        if (type == FieldType::Text && size > 0)
            s = text::leftCharacters(s, size);
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::Integer:
    case FieldType::SmallInt: {
        bool ok = true;
        qlonglong n = 0;
        if (isText(value)) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return {};
            n = t.toLongLong(&ok);
            // Digits too many for any whole number are out of range too.
            if (!ok && isWholeNumberText(t)) {
                n = t.startsWith(QLatin1Char('-')) ? LLONG_MIN : LLONG_MAX;
                ok = true;
            }
        } else if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
            const double d = value.toDouble();
            // Out of range (NaN included) before the rounding, which is
            // undefined for such values.
            ok = d >= double(LLONG_MIN) && d <= double(LLONG_MAX);
            n = ok ? std::llround(d) : 0;
        } else {
            n = value.toLongLong(&ok);
        }
        const qlonglong low = type == FieldType::SmallInt ? -32768 : qlonglong(INT_MIN);
        const qlonglong high = type == FieldType::SmallInt ? 32767 : qlonglong(INT_MAX);
        if (!ok)
            badValue(value, "integer");
        if (n < low || n > high)
            throw DatabaseError(
                lang::messageTexts().text(QStringLiteral("dbValueOutOfRange"),
                                          {value.toString(), QString::number(low), QString::number(high)}));
        return QVariant(int(n));
    }
    case FieldType::Float:
    case FieldType::Currency: {
        bool ok = true;
        double d = 0;
        if (isText(value)) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return {};
            d = t.toDouble(&ok);
        } else {
            d = value.toDouble(&ok);
        }
        // NaN and infinity are no values of a number field: they would be
        // stored as NULL on one engine and as such on the other.
        if (!ok || !std::isfinite(d))
            badValue(value, "floating point");
        return QVariant(type == FieldType::Currency ? roundCurrency(d) : d);
    }
    case FieldType::DateTime: {
        if (isText(value) && value.toString().trimmed().isEmpty())
            return {};
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid()) {
            if (isText(value))
                throw DatabaseError(dates::invalidDateMessage(value.toString()));
            badValue(value, "date and time");
        }
        return QVariant(dt);
    }
    case FieldType::Boolean: {
        if (isText(value)) {
            const QString t = value.toString().trimmed().toLower();
            if (t.isEmpty())
                return {};
            if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1"))
                return QVariant(true);
            if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0"))
                return QVariant(false);
            badValue(value, "boolean");
        }
        return QVariant(value.toBool());
    }
    case FieldType::Blob:
        return QVariant(value.toByteArray());
    }
    return value;
}

Field::Field(DataSet& dataSet, const FieldDef& def, int column)
    : m_dataSet(dataSet)
    , m_def(def)
    , m_column(column) {}

int Field::size() const {
    if (m_def.type != FieldType::Text)
        return m_def.size;
    return m_def.size > 0 ? m_def.size : 20;
}

QVariant Field::value() const {
    if (!m_dataSet.isActive())
        return {};
    if (m_def.isLookup())
        return m_dataSet.lookupValue(*this);
    return m_dataSet.bufferValue(m_column);
}

QVariant Field::convert(const QVariant& value) const {
    return convertValue(m_def.type, m_def.type == FieldType::Text ? size() : 0, value);
}

QString Field::asString() const {
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (m_def.type) {
    case FieldType::DateTime: {
        const QDateTime dt = toDateTime(v);
        if (!dt.isValid())
            return v.toString(); // stored text that is no date
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Currency:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString Field::displayText() const {
    if (m_def.type != FieldType::DateTime)
        return asString();
    const QVariant v = value();
    if (v.isNull())
        return {};
    const QDateTime dt = toDateTime(v);
    if (!dt.isValid())
        return v.toString(); // stored text that is no date
    // One date format for the whole program: a declared display format
    // only says whether the time of day shows always (it has hours).
    if (qtDateTimeFormat(m_def.displayFormat).contains(QLatin1Char('H')))
        return dates::dateToText(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm"));
    return dates::dateTimeToText(dt);
}

int Field::asInteger() const {
    const QVariant v = value();
    if (v.isNull())
        return 0;
    return convertValue(FieldType::Integer, 0, v).toInt();
}

double Field::asFloat() const {
    const QVariant v = value();
    if (v.isNull())
        return 0.0;
    return convertValue(FieldType::Float, 0, v).toDouble();
}

QDateTime Field::asDateTime() const {
    const QVariant v = value();
    if (v.isNull())
        return zeroDateTime();
    const QVariant dt = convertValue(FieldType::DateTime, 0, v);
    return dt.isNull() ? zeroDateTime() : dt.toDateTime();
}

bool Field::asBoolean() const {
    const QVariant v = value();
    if (v.isNull())
        return false;
    return convertValue(FieldType::Boolean, 0, v).toBool();
}

void Field::setValue(const QVariant& value) {
    m_dataSet.setBufferValue(*this, value);
}

} // namespace kelmora::db
