#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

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

// A date as text in the process's format; empty for a null date.
QString dateToText(const QDate& date);
// The date a text in the process's format stands for; a null date when
// the text is not one.
QDate textToDate(const QString& text);

} // namespace kelmora::dates
