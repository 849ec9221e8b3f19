/*
 * Tests the program's date handling. A locale's short date format is widened to four-digit years
 * and set once for the whole program; dateToText, textToDate and textToDateTime then use that
 * format and its separator. Month and day names come from a separate names locale. Naive
 * date-times exist even at readings the local clock skips. Since the format and the names locale
 * are process-wide state, the tests that change them put back the system locale's at the end.
 */
#include "platform/core/date_format.h"
#include "tests/support/time_zone_guard.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

// One locale's expected widened format, its separator, and the text of one fixed date.
struct LocaleCase {
    const char* locale;
    const char* format; // the widened short format
    QChar separator;
    const char* text; // 2025-03-07 written in that format
};

class DateFormatTest : public ::testing::TestWithParam<LocaleCase> {
protected:
    // Runs even when an assertion fails, so the next test starts with the system format.
    void TearDown() override { dates::setDateFormatFromLocale(QLocale::system()); }
};

TEST_P(DateFormatTest, LocaleFormatIsWidenedAndRoundTrips) {
    const LocaleCase& c = GetParam();
    const QLocale locale{QString::fromLatin1(c.locale)};
    EXPECT_EQ(dates::shortDateFormat(locale), QString::fromLatin1(c.format));

    // From here on, dateToText and textToDate use this locale's widened format.
    dates::setDateFormatFromLocale(locale);
    EXPECT_EQ(dates::dateFormat(), QString::fromLatin1(c.format));
    EXPECT_EQ(dates::separator(), c.separator);

    // With en_US the format is M/d/yyyy, so 7 March 2025 is "3/7/2025" with no leading zeros,
    // while de_DE pads both day and month.
    const QDate date(2025, 3, 7);
    EXPECT_EQ(dates::dateToText(date), QString::fromLatin1(c.text));
    EXPECT_EQ(dates::textToDate(QString::fromLatin1(c.text)), date);

    // Dates of this century, the last one and the turn of the millennium
    // come back as they went in: no year turns into 19xx.
    for (const QDate d : {QDate(2001, 1, 2), QDate(2030, 12, 31), QDate(1999, 12, 31), QDate(2000, 2, 29),
                          QDate(1899, 12, 30)}) {
        EXPECT_EQ(dates::textToDate(dates::dateToText(d)), d) << qPrintable(dates::dateToText(d));
    }
}

// The generator names each instance after its locale, for example the de_DE instance ends in
// "/de_DE".
INSTANTIATE_TEST_SUITE_P(Locales, DateFormatTest,
                         ::testing::Values(LocaleCase{"en_US", "M/d/yyyy", QLatin1Char('/'), "3/7/2025"},
                                           LocaleCase{"de_DE", "dd.MM.yyyy", QLatin1Char('.'), "07.03.2025"},
                                           LocaleCase{"tr_TR", "d.MM.yyyy", QLatin1Char('.'), "7.03.2025"}),
                         [](const auto& info) { return std::string(info.param.locale); });

// widenYears turns yy into yyyy only outside quoted text and leaves yyyy alone. dateSeparator
// takes the first character outside quotes that is not a format letter, and gives '/' when there
// is none.
TEST(DateFormat, OnlyTwoDigitYearsOutsideQuotesAreWidened) {
    EXPECT_EQ(dates::widenYears(QStringLiteral("yy-MM-dd")), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(dates::widenYears(QStringLiteral("yyyy/M/d")), QStringLiteral("yyyy/M/d"));
    EXPECT_EQ(dates::widenYears(QStringLiteral("d.M.yy 'yy'")), QStringLiteral("d.M.yyyy 'yy'"));
    EXPECT_EQ(dates::dateSeparator(QStringLiteral("dd.MM.yyyy")), QLatin1Char('.'));
    EXPECT_EQ(dates::dateSeparator(QStringLiteral("'d'yyyy-MM-dd")), QLatin1Char('-'));
    EXPECT_EQ(dates::dateSeparator(QStringLiteral("ddMMyyyy")), QLatin1Char('/'));
}

// An invalid date gives empty text, and empty or unreadable text gives a null date; month 13 fails
// under M/d/yyyy.
TEST(DateFormat, EmptyAndInvalidTexts) {
    dates::setDateFormatFromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(dates::dateToText(QDate()).isEmpty());
    EXPECT_TRUE(dates::textToDate(QString()).isNull());
    EXPECT_TRUE(dates::textToDate(QStringLiteral("13/45/2025")).isNull());
    EXPECT_TRUE(dates::textToDate(QStringLiteral("not a date")).isNull());
    // A text with a two-digit year is not a date of the widened format.
    EXPECT_TRUE(dates::textToDate(QStringLiteral("3/7/25")).isNull());
    dates::setDateFormatFromLocale(QLocale::system());
}

// After trimming, textToDateTime takes either the program's format or ISO yyyy-MM-dd. The date may
// be followed by hours and minutes, or hours, minutes and seconds, or use ISO's T form. Another
// locale's format, a two-digit year, hour 25, trailing words or 30 February give a null value.
TEST(DateFormat, TypedDatesTakeTheProgramsFormatAndIso) {
    struct Case {
        const char* locale;
        const char* typed;
        QDateTime expected; // null: not a date
    };
    const auto at = [](int y, int m, int d, int h = 0, int min = 0, int sec = 0) {
        return dates::naive(QDate(y, m, d), QTime(h, min, sec));
    };
    const Case cases[] = {
        {"en_US", "11/1/2026", at(2026, 11, 1)},
        {"en_US", " 11/01/2026 ", at(2026, 11, 1)},
        {"en_US", "2026-11-01", at(2026, 11, 1)},
        {"en_US", "11/1/2026 9:05", at(2026, 11, 1, 9, 5)},
        {"en_US", "11/1/2026 09:05:30", at(2026, 11, 1, 9, 5, 30)},
        {"en_US", "2026-11-01 17:45", at(2026, 11, 1, 17, 45)},
        {"en_US", "2026-11-01T17:45:10", at(2026, 11, 1, 17, 45, 10)},
        {"en_US", "11/1/26", {}},
        {"en_US", "1.11.2026", {}},
        {"en_US", "11/1/2026 25:00", {}},
        {"en_US", "11/1/2026 noon", {}},
        {"en_US", "2026-02-30", {}},
        {"de_DE", "01.11.2026", at(2026, 11, 1)},
        {"de_DE", "1.11.2026", at(2026, 11, 1)},
        {"de_DE", "1.11.2026 8:00", at(2026, 11, 1, 8)},
        {"de_DE", "2026-11-01", at(2026, 11, 1)},
        {"de_DE", "11/1/2026", {}},
        {"de_DE", "01.11.26", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        dates::setDateFormatFromLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(dates::textToDateTime(QString::fromLatin1(c.typed)), c.expected);
        // textToDate is checked only for midnight results, which are exactly the cases typed
        // without a time.
        if (c.expected.isValid() && c.expected.time() == QTime(0, 0)) {
            EXPECT_EQ(dates::textToDate(QString::fromLatin1(c.typed)), c.expected.date());
        }
    }
    dates::setDateFormatFromLocale(QLocale::system());
}

// A format that spells month names (the C locale's "d MMM yyyy") shows and
// reads the names of the language in use; English names are still read.
TEST(DateFormat, MonthNamesComeFromTheNamesLocale) {
    // The C locale's format spells the month, so the names locale decides the text: German gives
    // "Dez." and "März", while English and ISO texts are still read.
    dates::setDateFormatFromLocale(QLocale::c());
    ASSERT_EQ(dates::dateFormat(), QStringLiteral("d MMM yyyy"));
    const QDate date(2025, 12, 31);
    dates::setNamesLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(dates::dateToText(date), QStringLiteral("31 Dez. 2025"));
    EXPECT_EQ(dates::textToDate(QStringLiteral("31 Dez. 2025")), date);
    EXPECT_EQ(dates::textToDate(QStringLiteral("31 Dec 2025")), date);
    EXPECT_EQ(dates::textToDate(QStringLiteral("2025-12-31")), date);
    // dateTimeToText adds the time as HH:mm after the date.
    EXPECT_EQ(dates::dateTimeToText(dates::naive(QDate(2026, 3, 1), QTime(9, 5))),
              QStringLiteral("1 März 2026 09:05"));
    dates::setNamesLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(dates::dateToText(date), QStringLiteral("31 Dec 2025"));

    // A format of digits only is the same text in every language.
    dates::setDateFormatFromLocale(QLocale(QStringLiteral("de_DE")));
    // Arabic names change nothing here, since dd.MM.yyyy spells no names.
    dates::setNamesLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(dates::dateToText(date), QStringLiteral("31.12.2025"));
    // spellsNames looks only outside quotes, so a quoted MMM does not count, while a day name
    // (dddd) does.
    EXPECT_FALSE(dates::spellsNames(QStringLiteral("dd.MM.yyyy 'MMM'")));
    EXPECT_TRUE(dates::spellsNames(QStringLiteral("dddd, d.M.yyyy")));

    dates::setNamesLocale(QLocale::system());
    dates::setDateFormatFromLocale(QLocale::system());
}

// The message quotes the trimmed text and offers the format, with 31 December of the current year
// as an example, plus ISO. The year is taken at run time, so the expected text matches on any day.
TEST(DateFormat, TheMessageNamesTheFormatsTaken) {
    const int year = QDate::currentDate().year();
    dates::setDateFormatFromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(dates::invalidDateMessage(QStringLiteral(" 11/1/26 ")),
              QStringLiteral("'11/1/26' is not a valid date. Type it as M/d/yyyy (for example 12/31/%1) or "
                             "yyyy-MM-dd.")
                  .arg(year));
    dates::setDateFormatFromLocale(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(dates::dateFormatHint(),
              QStringLiteral("dd.MM.yyyy (for example 31.12.%1) or yyyy-MM-dd").arg(year));
    dates::setDateFormatFromLocale(QLocale::system());
}

// Naive readings exist on every day, also where the local clock skips
// them, and keep the reading of the local date-time they are made from.
TEST(NaiveDateTime, EveryReadingOfEveryDayIsValid) {
    // Each entry names a zone and a reading its local clock skips; ScopedTimeZone puts that zone
    // in force for the loop body.
    for (const SkippedReading& r : kSkippedReadings) {
        SCOPED_TRACE(r.zone);
        ScopedTimeZone zone(r.zone);
        ASSERT_TRUE(localClockSkips(r.date, r.time)) << "the zone is in force";
        const QDateTime fromParts = dates::naive(r.date, r.time);
        const QDateTime fromLocal = dates::naive(QDateTime(r.date, r.time));
        for (const QDateTime& v : {fromParts, fromLocal}) {
            EXPECT_TRUE(v.isValid());
            EXPECT_EQ(v.date(), r.date);
            EXPECT_EQ(v.time(), r.time);
            // Adding an hour moves the reading by exactly one hour, so the value does not follow
            // the zone's clock changes.
            EXPECT_EQ(v.addSecs(3600).time(), r.time.addSecs(3600)) << "no hour is skipped";
        }
        EXPECT_EQ(fromParts, fromLocal);
        // The local clock's reading now: the same wall clock, whatever the zone.
        const QDateTime local = QDateTime::currentDateTime();
        const QDateTime now = dates::now();
        // dates::now() must match the naive form of the local current time within 5 seconds,
        // allowing for time passing between the two calls.
        EXPECT_LE(std::abs(now.secsTo(dates::naive(local))), 5);
    }
    // An invalid date gives an invalid value, while a null time is read as midnight.
    EXPECT_FALSE(dates::naive(QDate()).isValid());
    EXPECT_FALSE(dates::naive(QDate(2026, 2, 30)).isValid());
    EXPECT_EQ(dates::naive(QDate(2026, 1, 1), QTime()).time(), QTime(0, 0));
}

// The time is left out at exactly midnight, and an empty QDateTime gives empty text.
TEST(NaiveDateTime, TextShowsTheTimeOnlyWhenNotMidnight) {
    dates::setDateFormatFromLocale(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(dates::dateTimeToText(dates::naive(QDate(2026, 9, 6))), "06.09.2026");
    EXPECT_EQ(dates::dateTimeToText(dates::naive(QDate(2026, 3, 29), QTime(2, 30))), "29.03.2026 02:30");
    EXPECT_EQ(dates::dateTimeToText(QDateTime()), "");
    dates::setDateFormatFromLocale(QLocale::system());
}

} // namespace
} // namespace kelmora::test
