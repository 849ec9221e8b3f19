#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The one place where the program turns dates into text and back. The
// main window's creation takes the format from the user's locale; every
// later conversion (dates written into statements, date boxes, date
// buttons, filter boxes) goes through the functions below.
namespace kelmora::dates {

// The locale's short date format with every two-digit year ("yy") widened
// to four digits ("yyyy"), so that a date never reads back as 19xx. Quoted
// literal text in the format is left alone.
QString shortDateFormat(const QLocale& locale);
// The widening on its own: "yy" becomes "yyyy" outside quotes.
QString widenYears(const QString& format);

// The separator between the parts of a date format: its first character
// that is neither a format letter nor quoted; '/' when it has none.
QChar dateSeparator(const QString& format);

// Sets the process's date format and separator from the locale's short
// date format (widened as above). Until it is called the system locale's
// format is used.
void setDateFormatFromLocale(const QLocale& locale = QLocale::system());

// The process's date format and separator.
QString dateFormat();
QChar separator();

// The locale whose month and day names a format that spells them
// ("d MMM yyyy", as the C locale's short format does) shows and reads: the
// language in use, set by the language switch. Until then the system
// locale's.
void setNamesLocale(const QLocale& locale);
QLocale namesLocale();
// Whether the format spells month or day names (MMM, ddd) outside quotes.
bool spellsNames(const QString& format);

// A date as text in the process's format; empty for a null date.
QString dateToText(const QDate& date);
// A date-time as the program shows it: the date in the process's format,
// followed by the time of day (HH:mm) unless it is midnight; empty when
// the date is null.
QString dateTimeToText(const QDateTime& value);
// The date a typed text stands for: a date in the process's format (a
// one-digit day or month also where the format has two, never a two-digit
// year; month names of the names locale, or English ones) or in ISO form
// (yyyy-MM-dd); a null date when the text is neither.
QDate textToDate(const QString& text);
// A typed date, optionally followed by a blank and the time of day (H:mm
// or H:mm:ss), as a naive date-time; also the ISO forms yyyy-MM-dd HH:mm:ss
// and yyyy-MM-ddTHH:mm:ss. A null QDateTime when the text is none of them.
QDateTime textToDateTime(const QString& text);
// The forms a typed date is taken in, for messages: the process's format
// with an example, then the ISO form, as
// "M/d/yyyy (for example 12/31/2026) or yyyy-MM-dd".
QString dateFormatHint();
// The message for a text typed where a date is wanted:
// "'11/1/26' is not a valid date. Type it as M/d/yyyy (for example
// 12/31/2026) or yyyy-MM-dd."
QString invalidDateMessage(const QString& text);

// Naive date-times. Every date and date-time the program keeps is a
// wall-clock reading without a zone, as the database columns store it. It
// is held in a QDateTime whose time spec is Qt::UTC, used only as a zone
// without daylight-saving changes: every reading of every day is valid,
// also the ones the local clock skips (02:30 in Berlin on the day summer
// time starts, midnight in Santiago on such a day), and adding hours never
// jumps. Compare naive values only with naive values.

// The reading of `date` at `time` as a naive date-time; a null QDateTime
// when the date is not valid.
QDateTime naive(const QDate& date, const QTime& time = QTime(0, 0));
// The wall-clock reading of a date-time of any time spec (its date and
// time of day in its own zone) as a naive date-time. A local date-time
// that the local clock skips keeps the reading it was made with.
QDateTime naive(const QDateTime& value);
// The local clock's reading now, naive.
QDateTime now();

} // namespace kelmora::dates
