/*
 * Checks ValueFormat, which turns field values into text and back, and the export profile files
 * that carry one. The default ValueFormat is expected to write one fixed form, with commas for
 * grouping, a '$' sign and month/day/year dates, whatever QLocale's default is. Other tests change
 * its fields, take its dates from the program's date setting, and check the full range of years.
 * They also check that appendUtf8 gives the same bytes as format().toUtf8(), and that parse reads
 * the written forms back while refusing invalid text. The last two tests save, load and refuse
 * profile files.
 */
#include "platform/exchange/exchange_profile.h"
#include "platform/exchange/value_format.h"

#include "platform/core/date_format.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmora::test {
namespace {

using db::FieldType;
using exchange::ValueFormat;

struct FormatCase {
    QVariant value;
    FieldType type;
    const char* text;
};

TEST(ValueFormatTest, WritesTheProgramsFormatsWhateverTheLocale) {
    const QLocale saved;
    // The German default uses ',' for decimals and '.' in dates, so any leak of the default locale
    // would change the expected texts below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // "," decimals, "." dates
    const ValueFormat f;
    // Currency is expected with at least two and at most four decimals. -0.0125 keeps four, and
    // 999.999949 rounds to 999.9999 because its fifth decimal is 4. A float keeps every digit
    // needed to be exact: 0.1 + 0.2 is written as 0.30000000000000004.
    const std::vector<FormatCase> cases = {
        {QVariant(), FieldType::Text, ""},
        {QVariant(), FieldType::Integer, ""},
        {QStringLiteral("a,b;\"c\""), FieldType::Text, "a,b;\"c\""},
        {1234567, FieldType::Integer, "1234567"},
        {-42, FieldType::SmallInt, "-42"},
        {0, FieldType::Integer, "0"},
        {0.0, FieldType::Float, "0"},
        {1234567.25, FieldType::Float, "1,234,567.25"},
        {-0.1, FieldType::Float, "-0.1"},
        {1e20, FieldType::Float, "100,000,000,000,000,000,000"},
        {0.1 + 0.2, FieldType::Float, "0.30000000000000004"},
        {1234.5, FieldType::Currency, "$1,234.50"},
        {-0.0125, FieldType::Currency, "-$0.0125"},
        {0.0, FieldType::Currency, "$0.00"},
        {999.999949, FieldType::Currency, "$999.9999"},
        {true, FieldType::Boolean, "True"},
        {false, FieldType::Boolean, "False"},
        {dates::naive(QDate(2025, 3, 7)), FieldType::DateTime, "3/7/2025"},
        {dates::naive(QDate(2025, 12, 31), QTime(9, 5, 7)), FieldType::DateTime, "12/31/2025 9:05:07"},
        {dates::naive(QDate(1899, 12, 30)), FieldType::DateTime, "12/30/1899"},
        {QDate(2001, 1, 2), FieldType::DateTime, "1/2/2001"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(f.format(c.value, c.type), QString::fromUtf8(c.text)) << c.text;
    // Restores the default locale so later tests do not run under German. This line is reached
    // even when an EXPECT above fails, because EXPECT does not end the test.
    QLocale::setDefault(saved);
}

TEST(ValueFormatTest, ProgramDatesWriteDatesAsThePagesShowThem) {
    const struct {
        const char* locale;
        const char* date;     // 2025-03-07
        const char* dateTime; // 2025-03-07 09:05
    } cases[] = {
        {"en_US", "3/7/2025", "3/7/2025 9:05:00"},
        {"de_DE", "07.03.2025", "07.03.2025 09:05:00"},
        {"ja_JP", "2025/03/07", "2025/03/07 09:05:00"},
        {"C", "3/7/2025", "3/7/2025 9:05:00"}, // month names: the defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // programDates() follows the program's date setting, so the setting must be changed before
        // each ValueFormat is made.
        dates::setDateFormatFromLocale(QLocale(QString::fromLatin1(c.locale)));
        const exchange::ValueFormat f = exchange::ValueFormat::programDates();
        EXPECT_EQ(f.formatDate(QDate(2025, 3, 7)), QString::fromLatin1(c.date));
        EXPECT_EQ(f.formatDateTime(QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC)),
                  QString::fromLatin1(c.dateTime));
        // The C locale is checked only on the two texts above. The other locales must also match
        // dates::dateToText and read their own date back.
        if (QLatin1String(c.locale) != QLatin1String("C")) {
            EXPECT_EQ(f.formatDate(QDate(2025, 3, 7)), dates::dateToText(QDate(2025, 3, 7)));
            EXPECT_EQ(f.parseDate(QString::fromLatin1(c.date)), QDate(2025, 3, 7));
        }
    }
    // Puts the program's date setting back to the system locale for the tests that follow.
    dates::setDateFormatFromLocale(QLocale::system());
}

TEST(ValueFormatTest, OtherSettingsChangeTheTexts) {
    ValueFormat f;
    f.dateOrder = ValueFormat::DateOrder::DayMonthYear;
    f.dateSeparator = QLatin1Char('.');
    f.leadingZeros = true;
    f.thousandsSeparator = QLatin1Char('.');
    f.decimalSeparator = QLatin1Char(',');
    f.currencySign = QStringLiteral("€");
    f.trueText = QStringLiteral("Evet");
    EXPECT_EQ(f.formatDateTime(dates::naive(QDate(2025, 3, 7), QTime(8, 0))),
              QStringLiteral("07.03.2025 08:00:00"));
    EXPECT_EQ(f.formatNumber(1234.5), QStringLiteral("1.234,5"));
    EXPECT_EQ(f.formatCurrency(1234.5), QStringLiteral("€1.234,50"));
    EXPECT_EQ(f.formatBoolean(true), QStringLiteral("Evet"));
    // With two-digit years and year-first order, 7 November 2005 becomes "05.11.07". The '.'
    // separator set earlier still applies.
    f.fourDigitYear = false;
    f.dateOrder = ValueFormat::DateOrder::YearMonthDay;
    EXPECT_EQ(f.formatDate(QDate(2005, 11, 7)), QStringLiteral("05.11.07"));
}

// Dates over the whole range of four-digit years, and times at the edges
// of a day, against the calendar of QDate and QTime.
TEST(ValueFormatTest, DatesAndTimesFollowTheCalendarOverEveryYear) {
    const ValueFormat f;
    // Builds the expected text independently of ValueFormat. The year is padded to four digits. A
    // negative year gets a minus after the last '/': -44 gives "3/15/-0044". Midnight adds no
    // time. Otherwise the hour is unpadded, minutes and seconds are padded, and milliseconds are
    // dropped, so 23:59:59.999 gives "23:59:59".
    const auto expected = [](const QDate& d, const QTime& t) {
        QString text = QStringLiteral("%1/%2/%3")
                           .arg(d.month())
                           .arg(d.day())
                           .arg(QString::number(std::abs(d.year())).rightJustified(4, QLatin1Char('0')));
        if (d.year() < 0)
            text.replace(text.lastIndexOf(QLatin1Char('/')) + 1, 0, QLatin1Char('-'));
        if (t != QTime(0, 0))
            text += QStringLiteral(" %1:%2:%3")
                        .arg(t.hour())
                        .arg(t.minute(), 2, 10, QLatin1Char('0'))
                        .arg(t.second(), 2, 10, QLatin1Char('0'));
        return text;
    };
    std::vector<QDate> days = {
        QDate(1, 1, 1),     QDate(1969, 12, 31), QDate(1970, 1, 1), QDate(1900, 2, 28),  QDate(1900, 3, 1),
        QDate(2000, 2, 29), QDate(2024, 2, 29),  QDate(2100, 3, 1), QDate(9999, 12, 31), QDate(-44, 3, 15)};
    // Stepping by 7919 days samples dates spread over years 1 to 9999, in addition to the chosen
    // edge days above.
    for (qint64 jd = QDate(1, 1, 1).toJulianDay(); jd <= QDate(9999, 12, 31).toJulianDay(); jd += 7919)
        days.push_back(QDate::fromJulianDay(jd));
    const QTime times[] = {QTime(0, 0), QTime(0, 0, 0, 1), QTime(0, 0, 1), QTime(12, 30),
                           QTime(23, 59, 59, 999)};
    for (const QDate& d : days) {
        for (const QTime& t : times) {
            // Readings as the program keeps them (UTC), and a local date-time.
            for (const QDateTime& value : {dates::naive(d, t), QDateTime(d, t)}) {
                // A local date-time that does not exist on this machine's clock is invalid and is
                // skipped.
                if (!value.isValid())
                    continue; // a local time the clock skips
                EXPECT_EQ(f.format(value, FieldType::DateTime), expected(d, t))
                    << qPrintable(value.toString(Qt::ISODateWithMs));
            }
        }
    }
}

// The UTF-8 form writers append is the text's, whatever the settings and
// whatever the array held before.
TEST(ValueFormatTest, Utf8FormIsTheTextsEncoded) {
    ValueFormat plain;
    ValueFormat other;
    other.dateOrder = ValueFormat::DateOrder::YearMonthDay;
    // QChar(0x2010) is encoded as three UTF-8 bytes, so the separator checks that multi-byte
    // characters are appended whole.
    other.dateSeparator = QChar(0x2010); // a hyphen of three UTF-8 bytes
    other.timeSeparator = QLatin1Char('.');
    other.leadingZeros = true;
    other.fourDigitYear = false;
    other.thousandsSeparator = QChar(0x00A0);
    other.decimalSeparator = QChar(0x066B); // Arabic decimal separator
    other.currencySign = QStringLiteral("₺");
    other.trueText = QStringLiteral("Да");
    // An empty false text and, below, a null thousands separator are edge cases that appendUtf8
    // must handle exactly as format does.
    other.falseText = QString();
    ValueFormat noGrouping;
    noGrouping.thousandsSeparator = QChar();
    // A lone high surrogate is not valid UTF-16. Whatever toUtf8 makes of it, appendUtf8 must
    // produce the same bytes.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const std::vector<std::pair<QVariant, FieldType>> values = {
        {QVariant(), FieldType::Text},
        {QVariant(), FieldType::DateTime},
        {QString(), FieldType::Text},
        {QStringLiteral("plain"), FieldType::Text},
        {QStringLiteral("Çağrı; Привет, \"мир\"\r\n😀"), FieldType::Memo},
        {loneSurrogate, FieldType::Text},
        {42, FieldType::Text}, // not stored as text
        {QByteArray("\x00\xff", 2), FieldType::Blob},
        {std::numeric_limits<qlonglong>::min(), FieldType::Integer},
        {-7, FieldType::SmallInt},
        {QStringLiteral("12"), FieldType::Integer},
        {1234567.125, FieldType::Float},
        {-0.0, FieldType::Float},
        {1e300, FieldType::Float},
        {std::numeric_limits<double>::quiet_NaN(), FieldType::Float},
        {1234567.5, FieldType::Currency},
        {-0.00004, FieldType::Currency},
        {-0.0125, FieldType::Currency},
        {1e19, FieldType::Currency},
        {true, FieldType::Boolean},
        {false, FieldType::Boolean},
        {dates::naive(QDate(2025, 3, 7), QTime(9, 5, 7)), FieldType::DateTime},
        {QDateTime(QDate(2025, 3, 7), QTime(0, 0)), FieldType::DateTime},
        {QDate(2001, 1, 2), FieldType::DateTime},
        {QStringLiteral("2025-03-07T09:05:00"), FieldType::DateTime},
    };
    for (const ValueFormat* f : {&plain, &other, &noGrouping}) {
        for (const auto& [value, type] : values) {
            // The array starts non-empty, so the check shows that appendUtf8 adds after existing
            // content rather than replacing it.
            QByteArray out("before|");
            f->appendUtf8(out, value, type);
            EXPECT_EQ(out, "before|" + f->format(value, type).toUtf8())
                << qPrintable(f->format(value, type)) << " of type " << int(type);
        }
    }
    EXPECT_EQ(other.format(dates::naive(QDate(2005, 11, 7), QTime(8, 0)), FieldType::DateTime),
              QStringLiteral("05‐11‐07 08.00.00"));
    // The minus comes before the currency sign. Thousands are grouped with U+00A0 and the decimals
    // use U+066B: -1234567.5 gives "-₺1 234 567٫50".
    EXPECT_EQ(other.format(-1234567.5, FieldType::Currency), QStringLiteral("-₺1\u00A0234\u00A0567\u066B50"));
}

TEST(ValueFormatTest, ReadsBackWhatItWrites) {
    const ValueFormat f;
    const std::vector<std::pair<QVariant, FieldType>> values = {
        {1234567.25, FieldType::Float},
        {-0.1, FieldType::Float},
        {1e15, FieldType::Float},
        {-1234.5, FieldType::Currency},
        {2147483647, FieldType::Integer},
        {true, FieldType::Boolean},
        {false, FieldType::Boolean},
        {dates::naive(QDate(2025, 12, 31), QTime(23, 59, 58)), FieldType::DateTime},
        {dates::naive(QDate(2000, 2, 29)), FieldType::DateTime},
        {QStringLiteral("Çağrı Ğüşİı; Привет"), FieldType::Text},
    };
    for (const auto& [value, type] : values) {
        bool ok = false;
        const QString text = f.format(value, type);
        const QVariant back = f.parse(text, type, &ok);
        EXPECT_TRUE(ok) << qPrintable(text);
        // Each type is compared in its own way. A parsed integer may not have the same QVariant
        // type as the original, so Integer values are compared as qlonglong. Date-times are
        // compared as QDateTime, and all other types as whole QVariants.
        if (type == FieldType::DateTime)
            EXPECT_EQ(back.toDateTime(), value.toDateTime()) << qPrintable(text);
        else if (type == FieldType::Integer)
            EXPECT_EQ(back.toLongLong(), value.toLongLong()) << qPrintable(text);
        else
            EXPECT_EQ(back, value) << qPrintable(text);
    }
}

TEST(ValueFormatTest, ReadsOtherCommonFormsAndRefusesWhatIsNoValue) {
    const ValueFormat f;
    bool ok = false;
    EXPECT_EQ(f.parse(QStringLiteral("2025-03-07T09:05:00"), FieldType::DateTime, &ok).toDateTime(),
              dates::naive(QDate(2025, 3, 7), QTime(9, 5)));
    EXPECT_EQ(f.parse(QStringLiteral("3/7/2025 9:05 PM"), FieldType::DateTime, &ok).toDateTime(),
              dates::naive(QDate(2025, 3, 7), QTime(21, 5)));
    // Brackets mean a negative number: "(1,000.5)" reads as -1000.5.
    EXPECT_EQ(f.parse(QStringLiteral("(1,000.5)"), FieldType::Float, &ok).toDouble(), -1000.5);
    EXPECT_EQ(f.parse(QStringLiteral("$-5"), FieldType::Currency, &ok).toDouble(), -5.0);
    EXPECT_EQ(f.parse(QStringLiteral("true"), FieldType::Boolean, &ok), QVariant(true));
    EXPECT_EQ(f.parse(QStringLiteral("0"), FieldType::Boolean, &ok), QVariant(false));

    const std::vector<std::pair<const char*, FieldType>> bad = {
        {"abc", FieldType::Integer},        {"1.5", FieldType::Integer},
        {"1..2", FieldType::Float},         {"$", FieldType::Currency},
        {"13/1/2025", FieldType::DateTime}, {"2/30/2025", FieldType::DateTime},
        {"3/7", FieldType::DateTime},       {"3/7/2025 25:00", FieldType::DateTime},
        {"maybe", FieldType::Boolean},
    };
    for (const auto& [text, type] : bad) {
        // ok is set to true before each call, so a false result shows that parse itself reported
        // the failure.
        ok = true;
        EXPECT_FALSE(f.parse(QString::fromUtf8(text), type, &ok).isValid()) << text;
        EXPECT_FALSE(ok) << text;
    }
    // An empty text is a null value of any type, and fine.
    ok = false;
    // An empty text is the one input expected to give a null value while ok is true.
    EXPECT_TRUE(f.parse(QString(), FieldType::DateTime, &ok).isNull());
    EXPECT_TRUE(ok);
}

TEST(ExportProfileTest, SavedProfileLoadsEqual) {
    QTemporaryDir dir;
    exchange::ExportProfile profile;
    profile.format = QStringLiteral("csv");
    profile.fileName = dir.filePath(QStringLiteral("Parts ä.csv"));
    profile.fields = QStringList{QStringLiteral("PartCode"), QStringLiteral("Price")};
    profile.titleRow = false;
    profile.delimiter = QLatin1Char(';');
    profile.values.decimalSeparator = QLatin1Char(',');
    profile.values.thousandsSeparator = QChar();
    profile.values.dateOrder = ValueFormat::DateOrder::YearMonthDay;
    profile.values.currencySign = QStringLiteral("₺");
    // profileFileSuffix() supplies the extension, so the saved file gets the name that profile
    // files use.
    const QString path = dir.filePath(QStringLiteral("parts.") + exchange::profileFileSuffix());
    exchange::saveExportProfile(path, profile);
    EXPECT_EQ(exchange::loadExportProfile(path), profile);

    // An import profile file is not taken for an export one.
    EXPECT_THROW(exchange::readProfileFile(path, QStringLiteral("import")), exchange::ExchangeError);
    exchange::deleteProfileFile(path);
    EXPECT_FALSE(QFile::exists(path));
    // Deleting a file that no longer exists is expected not to throw.
    EXPECT_NO_THROW(exchange::deleteProfileFile(path));
}

TEST(ExportProfileTest, RefusesFilesThatAreNoProfile) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& data) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    };
    // Each file must be refused: a missing file, text that is not JSON, a JSON array, version 99,
    // a fields value that is a string instead of a list, a decimal separator equal to the
    // thousands separator, and a file larger than kMaxProfileFileSize.
    const std::vector<QString> bad = {
        dir.filePath(QStringLiteral("missing.kxs")),
        write("garbage.kxs", "not json at all"),
        write("array.kxs", "[1,2]"),
        write("later.kxs", R"({"kind":"export","version":99})"),
        write("badfields.kxs", R"({"kind":"export","version":1,"fields":"PartCode"})"),
        write("badsep.kxs",
              R"({"kind":"export","version":1,"values":{"decimalSeparator":",","thousandsSeparator":","}})"),
        write("huge.kxs", QByteArray(R"({"kind":"export","version":1,"fileName":")") +
                              QByteArray(exchange::kMaxProfileFileSize, 'x') + "\"}"),
    };
    for (const QString& path : bad)
        EXPECT_THROW(exchange::loadExportProfile(path), exchange::ExchangeError) << qPrintable(path);
    // Keys left out keep the defaults.
    const exchange::ExportProfile minimal =
        exchange::loadExportProfile(write("min.kxs", R"({"kind":"export","version":1})"));
    // A file holding only kind and version must load equal to a default-constructed ExportProfile.
    EXPECT_EQ(minimal, exchange::ExportProfile());
}

} // namespace
} // namespace kelmora::test
