#include "platform/exchange/value_format.h"

#include "platform/core/date_format.h"

#include <QJsonValue>

#include <charconv>
#include <cmath>

namespace kelmora::exchange {

namespace {

// The digits of an unsigned integer text with a separator every three.
QString group(const QString& digits, QChar separator) {
    if (separator.isNull() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int lead = int(digits.size() % 3);
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// The shortest fixed-point text that reads back as the same double.
QString shortestFixed(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'f', 6);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Splits "-1234.5" into sign, integer digits and decimals.
QString withSeparators(const QString& plain, QChar thousands, QChar decimal, bool grouping) {
    QString text = plain;
    QString sign;
    if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    const QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    if (grouping)
        whole = group(whole, thousands);
    return sign + whole + (decimals.isEmpty() ? QString() : QString(decimal) + decimals);
}

} // namespace

namespace {

// Appends a non-negative number, at least `width` digits when padded.
void appendNumber(QString& out, int value, int width, bool zeros) {
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 12);
    if (zeros)
        for (; n < width; ++n)
            digits[n] = u'0';
    while (n > 0)
        out += QChar(digits[--n]);
}

} // namespace

QString ValueFormat::formatDate(const QDate& date) const {
    if (!date.isValid())
        return {};
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    QString out;
    out.reserve(12);
    const auto year = [&] {
        if (y < 0) {
            out += QLatin1Char('-');
            y = -y;
        }
        if (fourDigitYear)
            appendNumber(out, y, 4, true);
        else
            appendNumber(out, y % 100, 2, true);
    };
    switch (dateOrder) {
    case DateOrder::DayMonthYear:
        appendNumber(out, d, 2, leadingZeros);
        out += dateSeparator;
        appendNumber(out, m, 2, leadingZeros);
        out += dateSeparator;
        year();
        break;
    case DateOrder::YearMonthDay:
        year();
        out += dateSeparator;
        appendNumber(out, m, 2, leadingZeros);
        out += dateSeparator;
        appendNumber(out, d, 2, leadingZeros);
        break;
    case DateOrder::MonthDayYear:
        appendNumber(out, m, 2, leadingZeros);
        out += dateSeparator;
        appendNumber(out, d, 2, leadingZeros);
        out += dateSeparator;
        year();
        break;
    }
    return out;
}

QString ValueFormat::formatTime(const QTime& time) const {
    if (!time.isValid())
        return {};
    QString out;
    out.reserve(8);
    appendNumber(out, time.hour(), 2, leadingZeros);
    out += timeSeparator;
    appendNumber(out, time.minute(), 2, true);
    out += timeSeparator;
    appendNumber(out, time.second(), 2, true);
    return out;
}

QString ValueFormat::formatDateTime(const QDateTime& value) const {
    if (!value.isValid())
        return {};
    const QDateTime reading = dates::naive(value);
    const QTime time = reading.time();
    if (time == QTime(0, 0))
        return formatDate(reading.date());
    return formatDate(reading.date()) + QLatin1Char(' ') + formatTime(time);
}

QString ValueFormat::formatNumber(double value, bool grouping) const {
    if (!std::isfinite(value))
        return {};
    if (value == 0) // no "-0"
        value = 0;
    return withSeparators(shortestFixed(value), thousandsSeparator, decimalSeparator, grouping);
}

QString ValueFormat::formatInteger(qlonglong value, bool grouping) const {
    return withSeparators(QString::number(value), thousandsSeparator, decimalSeparator, grouping);
}

QString ValueFormat::formatCurrency(double value) const {
    if (!std::isfinite(value))
        return {};
    // Four decimals kept, as a currency column keeps them; two shown, the
    // others only where the amount has them.
    const double scaled = std::round(std::fabs(value) * 10000.0);
    if (scaled >= 9.0e18)
        return currencySign + formatNumber(value);
    const qint64 units = qint64(scaled);
    QString fraction = QString::number(units % 10000).rightJustified(4, QLatin1Char('0'));
    while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString sign = (value < 0 && units != 0) ? QStringLiteral("-") : QString();
    return sign + currencySign + group(QString::number(units / 10000), thousandsSeparator) +
           decimalSeparator + fraction;
}

QString ValueFormat::format(const QVariant& value, db::FieldType type) const {
    if (value.isNull() || !value.isValid())
        return {};
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::SmallInt:
        return formatInteger(value.toLongLong());
    case db::FieldType::Float:
        return formatNumber(value.toDouble());
    case db::FieldType::Currency:
        return formatCurrency(value.toDouble());
    case db::FieldType::DateTime:
        if (value.typeId() == QMetaType::QDate)
            return formatDate(value.toDate());
        return formatDateTime(value.toDateTime());
    case db::FieldType::Boolean:
        return formatBoolean(value.toBool());
    case db::FieldType::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case db::FieldType::Memo:
    case db::FieldType::Text:
        break;
    }
    return value.toString();
}

bool ValueFormat::parseNumber(const QString& text, double* value) const {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    if (t.startsWith(QLatin1Char('-'))) {
        negative = !negative;
        t = t.mid(1).trimmed();
    } else if (t.startsWith(QLatin1Char('+'))) {
        t = t.mid(1).trimmed();
    }
    if (!currencySign.isEmpty() && t.startsWith(currencySign))
        t = t.mid(currencySign.size()).trimmed();
    if (!currencySign.isEmpty() && t.endsWith(currencySign))
        t = t.left(t.size() - currencySign.size()).trimmed();
    if (t.startsWith(QLatin1Char('-')) && !negative) { // "$-5"
        negative = true;
        t = t.mid(1);
    }
    QString plain;
    plain.reserve(t.size());
    bool seenDecimal = false;
    for (const QChar c : t) {
        if (c.isDigit() && c.unicode() < 128) {
            plain += c;
        } else if (c == decimalSeparator && !seenDecimal) {
            plain += QLatin1Char('.');
            seenDecimal = true;
        } else if (c == thousandsSeparator && !seenDecimal && !plain.isEmpty()) {
            continue;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && !plain.isEmpty()) {
            plain += QLatin1Char('e');
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && plain.endsWith(QLatin1Char('e'))) {
            plain += c;
        } else {
            return false;
        }
    }
    if (plain.isEmpty() || plain == QLatin1String("."))
        return false;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = negative ? -v : v;
    return true;
}

QDate ValueFormat::parseDate(const QString& text) const {
    const QString t = text.trimmed();
    const QDate iso = QDate::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso;
    const QStringList parts = t.split(dateSeparator);
    if (parts.size() != 3)
        return {};
    int n[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        n[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || parts[i].trimmed().isEmpty())
            return {};
    }
    int y = 0, m = 0, d = 0;
    int yearIndex = 2;
    switch (dateOrder) {
    case DateOrder::MonthDayYear:
        m = n[0], d = n[1], y = n[2];
        break;
    case DateOrder::DayMonthYear:
        d = n[0], m = n[1], y = n[2];
        break;
    case DateOrder::YearMonthDay:
        y = n[0], m = n[1], d = n[2];
        yearIndex = 0;
        break;
    }
    if (parts[yearIndex].trimmed().size() <= 2)
        y += y < 50 ? 2000 : 1900;
    return QDate(y, m, d);
}

QDateTime ValueFormat::parseDateTime(const QString& text) const {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (iso.isValid() && t.contains(QLatin1Char('T')))
        return dates::naive(iso.date(), iso.time());
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    const QDate date = parseDate(space < 0 ? t : t.left(space));
    if (!date.isValid())
        return {};
    if (space < 0)
        return dates::naive(date);
    QString rest = t.mid(space + 1).trimmed();
    bool pm = false, am = false;
    if (rest.endsWith(QLatin1String("PM"), Qt::CaseInsensitive))
        pm = true;
    else if (rest.endsWith(QLatin1String("AM"), Qt::CaseInsensitive))
        am = true;
    if (pm || am)
        rest = rest.left(rest.size() - 2).trimmed();
    const QStringList parts = rest.split(timeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    int n[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        n[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    if (pm && n[0] < 12)
        n[0] += 12;
    if (am && n[0] == 12)
        n[0] = 0;
    const QTime time(n[0], n[1], n[2]);
    if (!time.isValid())
        return {};
    return dates::naive(date, time);
}

QVariant ValueFormat::parse(const QString& text, db::FieldType type, bool* ok) const {
    bool good = true;
    QVariant out;
    const QString t = text.trimmed();
    if (t.isEmpty() && type != db::FieldType::Text && type != db::FieldType::Memo) {
        if (ok)
            *ok = true;
        return {};
    }
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::SmallInt: {
        double v = 0;
        good = parseNumber(t, &v) && v == std::floor(v) && std::fabs(v) < 9.2e18;
        if (good)
            out = qlonglong(v);
        break;
    }
    case db::FieldType::Float:
    case db::FieldType::Currency: {
        double v = 0;
        good = parseNumber(t, &v);
        if (good)
            out = v;
        break;
    }
    case db::FieldType::DateTime: {
        const QDateTime v = parseDateTime(t);
        good = v.isValid();
        if (good)
            out = v;
        break;
    }
    case db::FieldType::Boolean:
        if (t.compare(trueText, Qt::CaseInsensitive) == 0 || t == QLatin1String("1") ||
            t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            out = true;
        else if (t.compare(falseText, Qt::CaseInsensitive) == 0 || t == QLatin1String("0") ||
                 t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            out = false;
        else
            good = false;
        break;
    case db::FieldType::Blob:
        out = QByteArray::fromBase64(t.toLatin1());
        break;
    case db::FieldType::Memo:
    case db::FieldType::Text:
        if (!text.isEmpty())
            out = text;
        break;
    }
    if (ok)
        *ok = good;
    return good ? out : QVariant();
}

namespace {

const char* orderName(ValueFormat::DateOrder order) {
    switch (order) {
    case ValueFormat::DateOrder::DayMonthYear:
        return "DMY";
    case ValueFormat::DateOrder::YearMonthDay:
        return "YMD";
    case ValueFormat::DateOrder::MonthDayYear:
        break;
    }
    return "MDY";
}

QString textOf(const QJsonObject& o, const char* key, const QString& fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        throw ExchangeError(
            QStringLiteral("The value \"%1\" of the profile is not a text.").arg(QLatin1String(key)));
    return v.toString();
}

QChar charOf(const QJsonObject& o, const char* key, QChar fallback) {
    const QString t = textOf(o, key, QString(fallback));
    if (t.size() > 1)
        throw ExchangeError(
            QStringLiteral("The value \"%1\" of the profile must be one character.").arg(QLatin1String(key)));
    return t.isEmpty() ? QChar() : t[0];
}

bool flagOf(const QJsonObject& o, const char* key, bool fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isBool())
        throw ExchangeError(
            QStringLiteral("The value \"%1\" of the profile is not true or false.").arg(QLatin1String(key)));
    return v.toBool();
}

} // namespace

QJsonObject ValueFormat::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("dateOrder"), QLatin1String(orderName(dateOrder)));
    o.insert(QStringLiteral("dateSeparator"), QString(dateSeparator));
    o.insert(QStringLiteral("timeSeparator"), QString(timeSeparator));
    o.insert(QStringLiteral("fourDigitYear"), fourDigitYear);
    o.insert(QStringLiteral("leadingZeros"), leadingZeros);
    o.insert(QStringLiteral("thousandsSeparator"),
             thousandsSeparator.isNull() ? QString() : QString(thousandsSeparator));
    o.insert(QStringLiteral("decimalSeparator"), QString(decimalSeparator));
    o.insert(QStringLiteral("currencySign"), currencySign);
    o.insert(QStringLiteral("trueText"), trueText);
    o.insert(QStringLiteral("falseText"), falseText);
    o.insert(QStringLiteral("recordSeparator"), recordSeparator);
    o.insert(QStringLiteral("tableName"), tableName);
    return o;
}

ValueFormat ValueFormat::fromJson(const QJsonObject& o) {
    ValueFormat f;
    const QString order = textOf(o, "dateOrder", QStringLiteral("MDY"));
    if (order == QLatin1String("MDY"))
        f.dateOrder = DateOrder::MonthDayYear;
    else if (order == QLatin1String("DMY"))
        f.dateOrder = DateOrder::DayMonthYear;
    else if (order == QLatin1String("YMD"))
        f.dateOrder = DateOrder::YearMonthDay;
    else
        throw ExchangeError(QStringLiteral("Unknown date order \"%1\" in the profile.").arg(order));
    f.dateSeparator = charOf(o, "dateSeparator", f.dateSeparator);
    f.timeSeparator = charOf(o, "timeSeparator", f.timeSeparator);
    f.fourDigitYear = flagOf(o, "fourDigitYear", f.fourDigitYear);
    f.leadingZeros = flagOf(o, "leadingZeros", f.leadingZeros);
    f.thousandsSeparator = charOf(o, "thousandsSeparator", f.thousandsSeparator);
    f.decimalSeparator = charOf(o, "decimalSeparator", f.decimalSeparator);
    f.currencySign = textOf(o, "currencySign", f.currencySign);
    f.trueText = textOf(o, "trueText", f.trueText);
    f.falseText = textOf(o, "falseText", f.falseText);
    f.recordSeparator = textOf(o, "recordSeparator", f.recordSeparator);
    f.tableName = textOf(o, "tableName", f.tableName);
    if (f.dateSeparator.isNull() || f.timeSeparator.isNull() || f.decimalSeparator.isNull())
        throw ExchangeError(
            QStringLiteral("The date, time and decimal separators of a profile cannot be empty."));
    if (f.decimalSeparator == f.thousandsSeparator)
        throw ExchangeError(QStringLiteral("The decimal and thousands separators of a profile must differ."));
    return f;
}

} // namespace kelmora::exchange
