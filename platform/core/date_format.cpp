/*
 * Keeps the process's date format, separator and names locale in function-local optionals, and
 * converts dates and date-times to text and back through them. The optionals are filled from the
 * system locale on first use when no setter has run. Typed text is parsed with a lenient copy of
 * the format, then with English names, then as ISO. Each date-time returned is a naive wall-clock
 * reading held with the Qt::UTC spec.
 */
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

std::optional<QLocale>& processNamesLocale() {
    static std::optional<QLocale> current;
    return current;
}

// Fills the format lazily, so dateFormat and separator work before setDateFormatFromLocale is
// called.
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
        // Counts the whole run of 'y', so only a run of exactly two is widened: 'M/d/yy' gives
        // 'M/d/yyyy', while 'yyyy' and a lone 'y' are copied as they are.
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
    // Any letter counts as a format letter: 'dd.MM.yyyy' gives '.', 'd MMM yyyy' gives a blank,
    // and 'yyyyMMdd' falls through to '/'.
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

void setNamesLocale(const QLocale& locale) {
    processNamesLocale() = locale;
}

QLocale namesLocale() {
    const auto& current = processNamesLocale();
    return current ? *current : QLocale::system();
}

bool spellsNames(const QString& format) {
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Three equal letters from here mean a spelled name, so 'MMM' and 'dddd' count while 'MM'
        // and 'dd' do not; 'y' is never checked.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('M') || c == QLatin1Char('d')) &&
                 format.mid(i, 3) == QString(3, c))
            return true;
    }
    return false;
}

QString dateToText(const QDate& date) {
    if (date.isNull())
        return QString();
    const QString format = dateFormat();
    // QDate::toString spells English names; a format of digits only reads
    // the same in every locale and keeps the digits 0-9.
    return spellsNames(format) ? namesLocale().toString(date, format) : date.toString(format);
}

QString dateTimeToText(const QDateTime& value) {
    const QString date = dateToText(value.date());
    // A time of exactly 00:00 is left out, so midnight shows as the bare date, while 08:30 gives
    // the date followed by ' 08:30'.
    if (date.isEmpty() || value.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + value.time().toString(QStringLiteral("HH:mm"));
}

namespace {

// The process's format as it reads typed dates: "dd" and "MM" taken as
// "d" and "M", which read one or two digits.
QString typedDateFormat(const QString& format) {
    QString lenient;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            lenient += c;
            ++i;
            continue;
        }
        // Outside quotes, the whole run of one letter is taken together, and only a run of exactly
        // two d or M is cut to one, so 'dd/MM/yyyy' becomes 'd/M/yyyy'. Inside quotes the run
        // stays one, so each quoted character is copied singly.
        qsizetype run = 1;
        while (!quoted && i + run < format.size() && format.at(i + run) == c)
            ++run;
        const bool digits = !quoted && run == 2 && (c == QLatin1Char('d') || c == QLatin1Char('M'));
        lenient += digits ? QString(c) : format.mid(i, run);
        i += run;
    }
    return lenient;
}

QTime typedTime(const QString& text) {
    // H:mm is tried before H:mm:ss, so '7:05' and '07:05:30' both read; anything else gives an
    // invalid time.
    for (const QString& format : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")}) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return QTime();
}

} // namespace

QDate textToDate(const QString& text) {
    const QString t = text.trimmed();
    const QString format = typedDateFormat(dateFormat());
    QDate date;
    // Order of attempts: the names locale when the format spells names, then QDate::fromString
    // with the same format (English names), then ISO.
    if (spellsNames(format))
        date = namesLocale().toDate(t, format);
    if (!date.isValid())
        date = QDate::fromString(t, format);
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date : QDate();
}

QDateTime textToDateTime(const QString& text) {
    QString t = text.trimmed();
    // ISO with the letter T between the date and the time.
    if (t.size() > 10 && t.at(10) == QLatin1Char('T') && t.at(4) == QLatin1Char('-'))
        t[10] = QLatin1Char(' ');
    // Only the first blank splits date from time; a blank followed by an unreadable time gives a
    // null result rather than the date alone.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QDate date = textToDate(blank < 0 ? t : t.left(blank));
    if (!date.isValid())
        return QDateTime();
    if (blank < 0)
        return naive(date);
    const QTime time = typedTime(t.mid(blank + 1).trimmed());
    return time.isValid() ? naive(date, time) : QDateTime();
}

QString dateFormatHint() {
    // 31 December is used because a day of 31 cannot be taken for a month, so the example shows
    // which part is which.
    const QDate example(QDate::currentDate().year(), 12, 31);
    return QStringLiteral("%1 (for example %2) or yyyy-MM-dd").arg(dateFormat(), dateToText(example));
}

QString invalidDateMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid date. Type it as %2.").arg(text.trimmed(), dateFormatHint());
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
    // Goes through clock::localNow, so a FixedClock in force is honoured.
    const QDateTime local = clock::localNow();
    return naive(local.date(), local.time());
}

} // namespace kelmora::dates
