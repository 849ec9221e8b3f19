#include "platform/core/date_format.h"

#include "platform/core/clock.h"

#include <optional>

namespace kelmora::dates {

namespace {

struct ProcessFormat {
    QString format;
    QChar separator;
};

std::optional<ProcessFormat>& processFormat() {
    static std::optional<ProcessFormat> current;
    return current;
}

const ProcessFormat& currentFormat() {
    auto& current = processFormat();
    if (!current)
        setDateFormatFromLocale(QLocale::system());
    return *current;
}

bool isFormatLetter(QChar c) {
    return c.isLetter();
}

} // namespace

QString shortDateFormat(const QLocale& locale) {
    return widenYears(locale.dateFormat(QLocale::ShortFormat));
}

QString widenYears(const QString& format) {
    QString widened;
    widened.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            widened += c;
            ++i;
            continue;
        }
        if (quoted || c != QLatin1Char('y')) {
            widened += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        widened += run == 2 ? QStringLiteral("yyyy") : QString(run, QLatin1Char('y'));
        i += run;
    }
    return widened;
}

QChar dateSeparator(const QString& format) {
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !isFormatLetter(c))
            return c;
    }
    return QLatin1Char('/');
}

void setDateFormatFromLocale(const QLocale& locale) {
    const QString format = shortDateFormat(locale);
    processFormat() = ProcessFormat{format, dateSeparator(format)};
}

QString dateFormat() {
    return currentFormat().format;
}

QChar separator() {
    return currentFormat().separator;
}

QString dateToText(const QDate& date) {
    if (date.isNull())
        return QString();
    return date.toString(dateFormat());
}

QString dateTimeToText(const QDateTime& value) {
    const QString date = dateToText(value.date());
    if (date.isEmpty() || value.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + value.time().toString(QStringLiteral("HH:mm"));
}

QDate textToDate(const QString& text) {
    const QDate date = QDate::fromString(text.trimmed(), dateFormat());
    return date.isValid() ? date : QDate();
}

QDateTime naive(const QDate& date, const QTime& time) {
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QDateTime naive(const QDateTime& value) {
    // date() and time() give the reading in the value's own spec, also
    // for a local reading that the clock skips (which is not valid).
    return naive(value.date(), value.time());
}

QDateTime now() {
    const QDateTime local = clock::localNow();
    return naive(local.date(), local.time());
}

} // namespace kelmora::dates
