/*
 * Formats database field values as text or as UTF-8 bytes, and parses such text back, following
 * the separators, date order and texts held in a ValueFormat. The writing code is written once as
 * templates over an output, either a QString or a Utf8Out byte buffer, and the put/putAscii
 * overloads choose the path, so format() and appendUtf8() share Writing::value. Numbers pass
 * through std::to_chars and then putWithSeparators, while dates pass through ymd and hms, with UTC
 * date-times split into date and time by plain arithmetic in civilDate. parse() dispatches by
 * field type to parseNumber, parseDate or parseDateTime, and toJson/fromJson store the settings in
 * profiles, where fromJson rejects values of the wrong kind with ExchangeError.
 */
#include "platform/exchange/value_format.h"

#include "platform/core/date_format.h"

#include <QJsonValue>

#include <charconv>
#include <cmath>
#include <cstring>

namespace kelmora::exchange {

namespace {

// The values are written into a text (QString) or straight into UTF-8
// bytes (Utf8Out, below) by the same code: an export formats every value of
// every record, and a text of its own per value cost more than the rest
// of the export together.

// UTF-8 of a text, appended: ASCII byte by byte, the rest (from the first
// other character on) by Qt's encoder.
void appendUtf8Text(QByteArray& out, QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    // Sized for the all-ASCII case, where each UTF-16 unit gives exactly one byte, so the loop
    // writes into this space without further size checks.
    out.resize(start + n);
    char* d = out.data() + start;
    qsizetype i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        d[i] = char(p[i]);
    if (i < n) {
        // Cuts off the unused tail before appending, so the encoded rest follows the ASCII prefix
        // with no gap. For example, "né" copies 'n', shrinks to one byte, then appends the two
        // bytes of 'é'.
        out.resize(start + i);
        out.append(text.mid(i).toUtf8());
    }
}

// Appends bytes: QByteArray's own append of a few bytes costs far more.
void appendBytes(QByteArray& out, const char* bytes, qsizetype n) {
    const qsizetype at = out.size();
    out.resize(at + n); // grows the capacity geometrically; resize(0) keeps it
    std::memcpy(out.data() + at, bytes, size_t(n));
}

// UTF-8 bytes gathered in a small buffer and appended to the array a
// value at a time (appending byte by byte to a QByteArray costs more
// than forming the value).
class Utf8Out {
public:
    // Buffered bytes reach `out` only on flush: on the next text() call, when the buffer
    // overflows, or in the destructor. The array is therefore complete only once the object goes
    // out of scope.
    explicit Utf8Out(QByteArray& out)
        : m_out(out) {}
    ~Utf8Out() { flush(); }
    Utf8Out(const Utf8Out&) = delete;
    Utf8Out& operator=(const Utf8Out&) = delete;

    void ascii(const char* text, qsizetype n) {
        // When the bytes do not fit in the space left, the buffer is flushed first, and a piece
        // longer than the whole 64-byte buffer goes straight to the array. For example, with 60
        // bytes held and 10 more, the 60 are flushed and the 10 start a fresh buffer.
        if (m_size + n > qsizetype(sizeof m_buffer)) {
            flush();
            if (n > qsizetype(sizeof m_buffer)) {
                m_out.append(text, n);
                return;
            }
        }
        std::memcpy(m_buffer + m_size, text, size_t(n));
        m_size += n;
    }
    void text(QStringView text) {
        // Flushing first keeps the order: ASCII already buffered must come before this text in the
        // array.
        flush();
        appendUtf8Text(m_out, text);
    }

private:
    void flush() {
        if (m_size > 0)
            appendBytes(m_out, m_buffer, m_size);
        m_size = 0;
    }
    QByteArray& m_out;
    char m_buffer[64];
    qsizetype m_size = 0;
};

void put(QString& out, QChar c) {
    out += c;
}
void put(Utf8Out& out, QChar c) {
    // A character below 0x80 is a single UTF-8 byte and is buffered; any other character goes
    // through text(), which flushes first and then encodes it.
    if (c.unicode() < 0x80) {
        const char byte = char(c.unicode());
        out.ascii(&byte, 1);
    } else {
        out.text(QStringView(&c, 1));
    }
}
void put(QString& out, const QString& text) {
    out += text;
}
void put(Utf8Out& out, const QString& text) {
    out.text(text);
}
void putAscii(QString& out, const char* text, qsizetype n) {
    out += QLatin1StringView(text, n);
}
void putAscii(Utf8Out& out, const char* text, qsizetype n) {
    out.ascii(text, n);
}

// The digits (ASCII) with a separator every three.
template <class Out> void putGrouped(Out& out, const char* digits, qsizetype n, QChar separator) {
    // With no separator, or three digits or fewer, the digits are written unchanged. Otherwise
    // `lead` digits come before the first separator. For "1234567", n=7 and lead=1, so separators
    // come before i=1 and i=4, giving "1,234,567". For n=6, lead=0, and the i>0 test stops a
    // separator at the front.
    if (separator.isNull() || n <= 3) {
        putAscii(out, digits, n);
        return;
    }
    const qsizetype lead = n % 3;
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            put(out, separator);
        putAscii(out, digits + i, 1);
    }
}

// A plain number text ("-1234.5", ASCII) with the separators.
template <class Out>
void putWithSeparators(Out& out, const char* plain, qsizetype n, QChar thousands, QChar decimal,
                       bool grouping) {
    // Strips the sign, groups only the whole part, and writes the decimal separator only when at
    // least one digit follows the '.'. For example, "-1234.5" with ',' and '.' becomes "-1,234.5".
    if (n > 0 && plain[0] == '-') {
        putAscii(out, "-", 1);
        ++plain;
        --n;
    }
    const char* dot = static_cast<const char*>(std::memchr(plain, '.', size_t(n)));
    const qsizetype whole = dot ? dot - plain : n;
    if (grouping)
        putGrouped(out, plain, whole, thousands);
    else
        putAscii(out, plain, whole);
    if (dot && whole + 1 < n) {
        put(out, decimal);
        putAscii(out, dot + 1, n - whole - 1);
    }
}

// The shortest fixed-point text that reads back as the same double.
template <class Out> void putNumber(Out& out, double value, QChar thousands, QChar decimal, bool grouping) {
    // NaN and infinities write nothing at all.
    if (!std::isfinite(value))
        return;
    // -0.0 compares equal to 0, so this stores +0 and the text never starts with a minus.
    if (value == 0) // no "-0"
        value = 0;
    char buffer[400];
    // Fixed notation with no precision gives the shortest digits that read back as the same
    // double, with no exponent. The widest doubles take a few hundred characters, which this
    // buffer holds. If conversion still fails, six decimals are written instead.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        const QByteArray fallback = QByteArray::number(value, 'f', 6);
        putWithSeparators(out, fallback.constData(), fallback.size(), thousands, decimal, grouping);
        return;
    }
    putWithSeparators(out, buffer, result.ptr - buffer, thousands, decimal, grouping);
}

template <class Out>
void putInteger(Out& out, qlonglong value, QChar thousands, QChar decimal, bool grouping) {
    // 24 bytes holds any qlonglong, at most 20 characters with the sign. The text never has a '.',
    // so the decimal separator goes unused here.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    putWithSeparators(out, buffer, result.ptr - buffer, thousands, decimal, grouping);
}

// A non-negative number, at least `width` digits when padded.
template <class Out> void putPadded(Out& out, int value, int width, bool zeros) {
    // Collects digits least significant first, appends padding zeros, then reverses them, so the
    // zeros end up in front. For example, 7 with width 2 gives "70", which reverses to "07";
    // without `zeros` it gives "7". The do-while writes at least one digit, so 0 gives "0".
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 12);
    if (zeros)
        for (; n < width; ++n)
            digits[n] = '0';
    char text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    putAscii(out, text, n);
}

// The writing functions, for a text or for UTF-8 bytes.
struct Writing {
    using DateOrder = ValueFormat::DateOrder;

    template <class Out> static void date(const ValueFormat& f, Out& out, const QDate& date) {
        if (!date.isValid())
            return;
        int y = 0, m = 0, d = 0;
        date.getDate(&y, &m, &d);
        ymd(f, out, y, m, d);
    }

    template <class Out> static void ymd(const ValueFormat& f, Out& out, int y, int m, int d) {
        // Captures y by reference. A negative year gets '-' and is made positive. Two-digit years
        // keep y % 100, so 2025 gives "25" and 1905 gives "05"; four-digit years are padded, so 33
        // gives "0033".
        const auto year = [&] {
            if (y < 0) {
                putAscii(out, "-", 1);
                y = -y;
            }
            if (f.fourDigitYear)
                putPadded(out, y, 4, true);
            else
                putPadded(out, y % 100, 2, true);
        };
        // Only the day and month follow leadingZeros, and the year always has its fixed width.
        // With the defaults (MonthDayYear, '/', no zeros), 7 March 2025 gives "3/7/2025".
        switch (f.dateOrder) {
        case DateOrder::DayMonthYear:
            putPadded(out, d, 2, f.leadingZeros);
            put(out, f.dateSeparator);
            putPadded(out, m, 2, f.leadingZeros);
            put(out, f.dateSeparator);
            year();
            break;
        case DateOrder::YearMonthDay:
            year();
            put(out, f.dateSeparator);
            putPadded(out, m, 2, f.leadingZeros);
            put(out, f.dateSeparator);
            putPadded(out, d, 2, f.leadingZeros);
            break;
        case DateOrder::MonthDayYear:
            putPadded(out, m, 2, f.leadingZeros);
            put(out, f.dateSeparator);
            putPadded(out, d, 2, f.leadingZeros);
            put(out, f.dateSeparator);
            year();
            break;
        }
    }

    template <class Out> static void time(const ValueFormat& f, Out& out, const QTime& time) {
        if (time.isValid())
            hms(f, out, time.hour(), time.minute(), time.second());
    }

    template <class Out> static void hms(const ValueFormat& f, Out& out, int h, int m, int s) {
        // Only the hour follows leadingZeros; minutes and seconds always have two digits, as in
        // "9:05:00".
        putPadded(out, h, 2, f.leadingZeros);
        put(out, f.timeSeparator);
        putPadded(out, m, 2, true);
        put(out, f.timeSeparator);
        putPadded(out, s, 2, true);
    }

    template <class Out> static void dateTime(const ValueFormat& f, Out& out, const QDateTime& value) {
        if (!value.isValid())
            return;
        // A reading (the program keeps them as UTC, see dates::naive): its
        // date and time of day straight from its milliseconds.
        if (value.timeSpec() == Qt::UTC) {
            // Floor division, so a moment before 1970 falls on the previous day. For example,
            // msecs=-1 gives days=-1 and msOfDay=86399999, which is 23:59:59 on 31 December 1969.
            // Milliseconds are dropped, and years outside 1..9999 fall through to the QDateTime
            // path below.
            constexpr qint64 kDay = 86400000;
            const qint64 msecs = value.toMSecsSinceEpoch();
            const qint64 days = msecs >= 0 ? msecs / kDay : -((-msecs + kDay - 1) / kDay);
            const qint64 msOfDay = msecs - days * kDay;
            int y = 0, m = 0, d = 0;
            civilDate(days, &y, &m, &d);
            if (y >= 1 && y <= 9999) {
                ymd(f, out, y, m, d);
                if (msOfDay != 0) {
                    putAscii(out, " ", 1);
                    hms(f, out, int(msOfDay / 3600000), int(msOfDay / 60000 % 60), int(msOfDay / 1000 % 60));
                }
                return;
            }
        }
        // The date and time of day in the value's own time zone setting.
        const QTime t = value.time();
        date(f, out, value.date());
        if (t.isValid() && t != QTime(0, 0)) {
            putAscii(out, " ", 1);
            time(f, out, t);
        }
    }

    // The Gregorian date of a day counted from 1 January 1970 (years
    // counted with a year 0: callers take years from 1 on only).
    static void civilDate(qint64 days, int* year, int* month, int* day) {
        // Counting from 1 March of year 0 puts the leap day at the end of each year. Eras are
        // blocks of 146097 days (400 years), found by floor division. Example: days=0 gives
        // 719468, era=4, dayOfEra=135080, yearOfEra=369, dayOfYear=306, mp=10, which is day 1,
        // month 1, year 1970.
        days += 719468; // from 1 March of year 0
        const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
        const qint64 dayOfEra = days - era * 146097;
        const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const qint64 mp = (5 * dayOfYear + 2) / 153; // March = 0
        *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
        *month = int(mp < 10 ? mp + 3 : mp - 9);
        *year = int(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
    }

    template <class Out> static void currency(const ValueFormat& f, Out& out, double value) {
        // Works in whole ten-thousandths of the absolute value. Above 9e18, close to the qint64
        // limit, it writes the sign followed by the plain number text instead.
        if (!std::isfinite(value))
            return;
        // Four decimals kept, as a currency column keeps them; two shown,
        // the others only where the amount has them.
        const double scaled = std::round(std::fabs(value) * 10000.0);
        if (scaled >= 9.0e18) {
            put(out, f.currencySign);
            putNumber(out, value, f.thousandsSeparator, f.decimalSeparator, true);
            return;
        }
        const qint64 units = qint64(scaled);
        // The minus is written only when something nonzero remains after rounding, so -0.00001
        // gives "$0.00" rather than "-$0.00".
        if (value < 0 && units != 0)
            putAscii(out, "-", 1);
        put(out, f.currencySign);
        char whole[24];
        const auto end = std::to_chars(whole, whole + sizeof whole, units / 10000).ptr;
        putGrouped(out, whole, end - whole, f.thousandsSeparator);
        put(out, f.decimalSeparator);
        // Trailing zeros are trimmed down to two digits. For example, 1234.5 gives units 12345000,
        // the whole part "1,234" and the fraction "5000" cut to "50", so the result is
        // "$1,234.50"; -0.0125 gives "-$0.0125".
        const int fraction = int(units % 10000);
        char digits[4] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                          char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
        int n = 4;
        while (n > 2 && digits[n - 1] == '0')
            --n;
        putAscii(out, digits, n);
    }

    template <class Out>
    static void value(const ValueFormat& f, Out& out, const QVariant& value, db::FieldType type) {
        // Null or invalid variants write nothing, whatever the field type.
        if (value.isNull() || !value.isValid())
            return;
        switch (type) {
        case db::FieldType::Integer:
        case db::FieldType::SmallInt:
            putInteger(out, value.toLongLong(), f.thousandsSeparator, f.decimalSeparator, false);
            return;
        case db::FieldType::Float:
            putNumber(out, value.toDouble(), f.thousandsSeparator, f.decimalSeparator, true);
            return;
        case db::FieldType::Currency:
            currency(f, out, value.toDouble());
            return;
        case db::FieldType::DateTime:
            // A QDate variant writes the date alone. A QDateTime variant is read in place through
            // constData, and any other kind is converted with toDateTime.
            if (value.typeId() == QMetaType::QDate)
                date(f, out, value.toDate());
            else if (value.typeId() == QMetaType::QDateTime)
                dateTime(f, out, *static_cast<const QDateTime*>(value.constData()));
            else
                dateTime(f, out, value.toDateTime());
            return;
        case db::FieldType::Boolean:
            put(out, value.toBool() ? f.trueText : f.falseText);
            return;
        case db::FieldType::Blob:
            // Blobs are written as Base64, which is all ASCII, so Latin-1 decoding is enough.
            put(out, QString::fromLatin1(value.toByteArray().toBase64()));
            return;
        case db::FieldType::Memo:
        case db::FieldType::Text:
            break;
        }
        // Text and Memo end up here; a QString variant is written in place, and any other kind is
        // converted with toString.
        if (value.typeId() == QMetaType::QString)
            put(out, *static_cast<const QString*>(value.constData()));
        else
            put(out, value.toString());
    }
};

} // namespace

ValueFormat ValueFormat::programDates() {
    ValueFormat f;
    const QString format = dates::dateFormat();
    // Formats that name months ("MMM") or weekdays ("ddd") keep the defaults.
    if (format.contains(QLatin1String("MMM")) || format.contains(QLatin1String("ddd")))
        return f;
    // The order of the first day, month and year letters outside quotes.
    qsizetype day = -1, month = -1, year = -1;
    bool quoted = false;
    // A single quote toggles quoting, and only the first unquoted d, M and y count. For example,
    // "dd.MM.yyyy" gives day=0, month=3, year=6, which is DayMonthYear; "yyyy-MM-dd" gives
    // YearMonthDay because the year comes before the month.
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('d') && day < 0)
            day = i;
        else if (!quoted && c == QLatin1Char('M') && month < 0)
            month = i;
        else if (!quoted && c == QLatin1Char('y') && year < 0)
            year = i;
    }
    // If the format lacks any one of day, month or year, all the defaults are kept.
    if (day < 0 || month < 0 || year < 0)
        return f;
    f.dateOrder = year < month  ? DateOrder::YearMonthDay
                  : day < month ? DateOrder::DayMonthYear
                                : DateOrder::MonthDayYear;
    f.dateSeparator = dates::separator();
    // This search covers the whole format, quoted parts included.
    f.leadingZeros = format.contains(QLatin1String("dd")) || format.contains(QLatin1String("MM"));
    // Four-digit years are set even when the format writes "yy".
    f.fourDigitYear = true;
    return f;
}

QString ValueFormat::formatDate(const QDate& date) const {
    QString out;
    out.reserve(12);
    Writing::date(*this, out, date);
    return out;
}

QString ValueFormat::formatDateTime(const QDateTime& value) const {
    QString out;
    Writing::dateTime(*this, out, value);
    return out;
}

QString ValueFormat::formatNumber(double value, bool grouping) const {
    QString out;
    putNumber(out, value, thousandsSeparator, decimalSeparator, grouping);
    return out;
}

QString ValueFormat::formatCurrency(double value) const {
    QString out;
    Writing::currency(*this, out, value);
    return out;
}

// Null or invalid variants give an empty text here, before the type matters.
QString ValueFormat::format(const QVariant& value, db::FieldType type) const {
    if (value.isNull() || !value.isValid())
        return {};
    if (type == db::FieldType::Text || type == db::FieldType::Memo)
        return value.toString(); // shared, not copied
    QString out;
    Writing::value(*this, out, value, type);
    return out;
}

void ValueFormat::appendUtf8(QByteArray& out, const QVariant& value, db::FieldType type) const {
    // Writing goes into the buffer; the destructor at the end of this scope flushes the rest into
    // `out`.
    Utf8Out bytes(out);
    Writing::value(*this, bytes, value, type);
}

bool ValueFormat::parseNumber(const QString& text, double* value) const {
    QString t = text.trimmed();
    bool negative = false;
    // Parentheses mean negative, and a leading '-' flips the sign, so "(5)" gives -5 but "(-5)"
    // gives 5. The currency sign may stand at either end.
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
    // A minus after the currency sign counts only when no sign was seen yet; in "-$-5" the second
    // '-' stays and is rejected in the loop below.
    if (t.startsWith(QLatin1Char('-')) && !negative) { // "$-5"
        negative = true;
        t = t.mid(1);
    }
    QString plain;
    plain.reserve(t.size());
    bool seenDecimal = false;
    // Only ASCII digits are kept. The first decimal separator becomes '.', and thousands
    // separators are dropped only before the decimal and after a digit, without checking group
    // sizes, so "1,2,3" reads 123. 'e' is allowed after digits, and a sign only right after 'e';
    // anything else fails. The decimal test comes first, which is why fromJson forbids the two
    // separators being equal.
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
    // ISO form is tried first; otherwise the text must split on the date separator into exactly
    // three non-empty integers.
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
    // A year written with at most two characters gets a century: below 50 means the 2000s,
    // otherwise the 1900s. With MonthDayYear, "3/7/25" is 7 March 2025 and "3/7/75" is 1975. QDate
    // returns an invalid date for impossible days such as 2/30.
    if (parts[yearIndex].trimmed().size() <= 2)
        y += y < 50 ? 2000 : 1900;
    return QDate(y, m, d);
}

QDateTime ValueFormat::parseDateTime(const QString& text) const {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    // ISO is accepted only with a 'T'; a bare ISO date goes through parseDate below.
    if (iso.isValid() && t.contains(QLatin1Char('T')))
        return dates::naive(iso.date(), iso.time());
    // The date ends at the first space, and a text with no space is a date alone.
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    const QDate date = parseDate(space < 0 ? t : t.left(space));
    if (!date.isValid())
        return {};
    if (space < 0)
        return dates::naive(date);
    QString rest = t.mid(space + 1).trimmed();
    bool pm = false, am = false;
    // The AM/PM suffix is matched in any case. Hours:minutes with optional seconds follow, and
    // QTime rejects values out of range.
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
    // 12-hour conversion: "1:05 PM" gives 13:05 and "12:30 AM" gives 0:30, while "13:00 PM" stays
    // 13.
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
    // For every type except Text and Memo, an empty or blank text is a null value with *ok set to
    // true.
    if (t.isEmpty() && type != db::FieldType::Text && type != db::FieldType::Memo) {
        if (ok)
            *ok = true;
        return {};
    }
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::SmallInt: {
        double v = 0;
        // Integers must be whole, so "1,000" reads but "1.5" fails. The magnitude bound keeps the
        // conversion to qlonglong in range.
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
        // trueText is checked before falseText, so if the two were the same, that text would read
        // as true.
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
        // `good` stays true here whatever the Base64 text holds.
        out = QByteArray::fromBase64(t.toLatin1());
        break;
    case db::FieldType::Memo:
    case db::FieldType::Text:
        // The untrimmed text is kept, so a text of only spaces stays as it is; only an empty text
        // gives null.
        if (!text.isEmpty())
            out = text;
        break;
    }
    if (ok)
        *ok = good;
    return good ? out : QVariant();
}

namespace {

// "MDY" is both the name of MonthDayYear and the fallback after the switch. The names match the
// ones fromJson accepts.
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

// A missing key gives the fallback. Any present value that is not a string, JSON null included,
// raises ExchangeError naming the key.
QString textOf(const QJsonObject& o, const char* key, const QString& fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString())
        throw ExchangeError(
            QStringLiteral("The value \"%1\" of the profile is not a text.").arg(QLatin1String(key)));
    return v.toString();
}

// More than one character raises ExchangeError, and an empty string gives a null QChar, which
// stands for no separator.
QChar charOf(const QJsonObject& o, const char* key, QChar fallback) {
    const QString t = textOf(o, key, QString(fallback));
    if (t.size() > 1)
        throw ExchangeError(
            QStringLiteral("The value \"%1\" of the profile must be one character.").arg(QLatin1String(key)));
    return t.isEmpty() ? QChar() : t[0];
}

// Like textOf, but for true/false values.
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
    // A null thousands separator is stored as an empty string, which charOf reads back as null.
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

// Starts from the defaults, and each key is read with the current default as its fallback. An
// unknown date-order name raises ExchangeError.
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
    // The checks run after all keys are read, so a profile with equal separators is rejected
    // whole. parseNumber tests the decimal separator first, so an equal thousands separator could
    // never be skipped as intended.
    if (f.dateSeparator.isNull() || f.timeSeparator.isNull() || f.decimalSeparator.isNull())
        throw ExchangeError(
            QStringLiteral("The date, time and decimal separators of a profile cannot be empty."));
    if (f.decimalSeparator == f.thousandsSeparator)
        throw ExchangeError(QStringLiteral("The decimal and thousands separators of a profile must differ."));
    return f;
}

} // namespace kelmora::exchange
