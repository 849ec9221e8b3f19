#pragma once

#include "platform/db/dialect.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTime>
#include <QVariant>

#include <stdexcept>

namespace kelmora::exchange {

// A failed export or import: the text is fit to show.
class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// How values are written to and read from exchange files, independent of
// the computer's regional settings. The defaults are the program's: dates
// month/day/year with "/" and four-digit years, no leading zeros (3/7/2025),
// times with ":" (9:05:00), "," between thousands, "." before decimals, "$"
// before amounts, "True"/"False", lines ended by CR LF, tables named "dbo".
struct ValueFormat {
    enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

    DateOrder dateOrder = DateOrder::MonthDayYear;
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    bool fourDigitYear = true;
    bool leadingZeros = false; // in the day and month (and the hour)
    QChar thousandsSeparator = QLatin1Char(',');
    QChar decimalSeparator = QLatin1Char('.');
    QString currencySign = QStringLiteral("$");
    QString trueText = QStringLiteral("True");
    QString falseText = QStringLiteral("False");
    QString recordSeparator = QStringLiteral("\r\n");
    QString tableName = QStringLiteral("dbo");

    bool operator==(const ValueFormat&) const = default;

    // --- writing
    QString formatDate(const QDate& date) const;
    // The date, followed by the time of day unless it is midnight.
    QString formatDateTime(const QDateTime& value) const;
    // A number with as many decimals as it needs (never an exponent),
    // thousands separated when `grouping`.
    QString formatNumber(double value, bool grouping = true) const;
    // An amount: the sign, thousands separated, two decimals (up to four
    // when the amount has them): "$1,234.50", "-$0.0125".
    QString formatCurrency(double value) const;
    QString formatBoolean(bool value) const { return value ? trueText : falseText; }
    // A field's value as text in these formats; empty for a null value.
    // Integers are written without thousands separators (they are codes
    // and counts); texts as they are.
    QString format(const QVariant& value, db::FieldType type) const;
    // The same text in UTF-8, appended to `out`: for writers of many
    // values, without a text of its own for each.
    void appendUtf8(QByteArray& out, const QVariant& value, db::FieldType type) const;

    // --- reading
    // The value a text stands for in these formats, of the field's type; a
    // null value for an empty text. Sets *ok to false (and returns null)
    // when the text is not a value of the type. Dates also read in the ISO
    // form (2025-03-07, 2025-03-07T09:05:00); numbers with or without the
    // currency sign and separators; flags as the two texts (any case),
    // 1/0 and true/false.
    QVariant parse(const QString& text, db::FieldType type, bool* ok = nullptr) const;
    QDate parseDate(const QString& text) const;
    // A naive date-time; null when the text is not one.
    QDateTime parseDateTime(const QString& text) const;
    bool parseNumber(const QString& text, double* value) const;

    // --- stored in profile files
    QJsonObject toJson() const;
    // Missing keys keep their defaults; a value of the wrong kind raises
    // ExchangeError.
    static ValueFormat fromJson(const QJsonObject& object);

    // The defaults with the dates of the program's date format (see
    // platform/core/date_format.h): its order of day, month and year, its
    // separator, leading zeros when it writes two-digit days or months,
    // four-digit years. A format that names months keeps the defaults.
    static ValueFormat programDates();
};

} // namespace kelmora::exchange
