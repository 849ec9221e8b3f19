/*
 * Exports a memory table of awkward texts, with a currency, a date-time and a flag beside each, to
 * delimited text under five delimiter and quote pairs. Each file is compared byte for byte with
 * text built independently. That text is made from the field titles and each row's values put
 * through the profile's own value formatter, quoted by a local rule, joined by the delimiter and
 * ended with CR LF. Every export overwrites the same file in one temporary folder, so each pair is
 * read right after its own write.
 */
#include "platform/core/date_format.h"
#include "platform/db/query.h"
#include "platform/exchange/writer.h"
#include "tests/platform/exchange/export_readers.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using db::FieldType;
using exchange::ExportProfile;

// Delimited text is put together byte by byte when the delimiter and the
// quote are ASCII, and as text otherwise. Either way each field follows one
// rule (quoted when it holds the delimiter, the quote, a line break or a
// tab, or begins or ends with a blank; quotes doubled), written here once
// more over the texts, for every delimiter and quote below.
TEST(DelimitedText, QuotesTheSameFieldsWhateverTheDelimiterAndQuote) {
    // The null QString at the end becomes an empty variant below, so that row's Text field is left
    // unset rather than set to an empty string.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral(" leading"),
        QStringLiteral("trailing "),
        QString(QChar(0x00A0)) + QStringLiteral("no-break space first"),
        QStringLiteral("ideographic space last") + QChar(0x3000),
        QStringLiteral("ends with 😀"),
        QStringLiteral("😀"),
        QStringLiteral("a,b"),
        QStringLiteral("a;b"),
        QStringLiteral("it's"),
        QStringLiteral("say \"x\""),
        QStringLiteral("tab\tinside"),
        QStringLiteral("cr\rinside"),
        QStringLiteral("lf\ninside"),
        QStringLiteral("§ sign"),
        QStringLiteral("«guillemets»"),
        QStringLiteral("Çağrı Ğüşİı; Привет, мир"),
        QStringLiteral("x") + QChar(0xD800), // a lone surrogate
        QString(),
    };
    db::DatasetDef def;
    def.name = QStringLiteral("Texts");
    def.kind = db::DatasetKind::Memory;
    const auto field = [](const char* name, FieldType type) {
        db::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        return f;
    };
    def.fields = {field("Text", FieldType::Memo), field("Amount", FieldType::Currency),
                  field("When", FieldType::DateTime), field("Flag", FieldType::Boolean)};
    db::MemTable table(def);
    table.open();
    std::vector<QVariantList> rows;
    for (const QString& text : texts)
        rows.push_back({text.isNull() ? QVariant() : QVariant(text), 1234.5,
                        dates::naive(QDate(2025, 12, 31), QTime(9, 5, 7)), true});
    // A last row leaves everything but the text unset, so null amounts, dates and flags also pass
    // through the formatter.
    rows.push_back({QStringLiteral("nulls"), QVariant(), QVariant(), QVariant()});
    for (const QVariantList& row : rows) {
        table.append();
        for (int i = 0; i < row.size(); ++i)
            if (!row[i].isNull())
                table[def.fields[size_t(i)].name].setValue(row[i]);
        table.post();
    }

    struct Choice {
        QChar delimiter;
        QChar quote;
    };
    // § and « lie outside ASCII, so the last two pairs go down the text path rather than the byte
    // path.
    const Choice choices[] = {
        {QLatin1Char(','), QLatin1Char('"')},  {QLatin1Char(';'), QLatin1Char('\'')},
        {QLatin1Char('\t'), QLatin1Char('"')}, {QChar(0x00A7), QLatin1Char('"')}, // §
        {QLatin1Char(','), QChar(0x00AB)},                                        // «
    };
    QTemporaryDir dir;
    for (const Choice& c : choices) {
        ExportProfile profile;
        profile.format = QStringLiteral("csv");
        profile.delimiter = c.delimiter;
        profile.quote = c.quote;
        profile.fileName = dir.filePath(QStringLiteral("texts.csv"));
        ASSERT_EQ(exchange::exportDataSet(table, profile), exchange::ExportResult::Written);
        QFile file(profile.fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));

        const auto quoted = [&](const QString& f) {
            // QChar::isSpace also counts the no-break and ideographic spaces, so those texts are
            // quoted too; an empty field is never quoted.
            bool needs = !f.isEmpty() && (f.front().isSpace() || f.back().isSpace());
            for (const QChar ch : f)
                needs = needs || ch == c.delimiter || ch == c.quote || ch == QLatin1Char('\r') ||
                        ch == QLatin1Char('\n') || ch == QLatin1Char('\t');
            if (!needs)
                return f;
            QString out = f;
            // With quote ', "it's" becomes 'it''s'.
            out.replace(c.quote, QString(c.quote) + c.quote);
            return c.quote + out + c.quote;
        };
        QString want;
        QStringList titles;
        for (const db::FieldDef& f : def.fields)
            titles << quoted(f.name);
        want += titles.join(c.delimiter) + QStringLiteral("\r\n");
        for (const QVariantList& row : rows) {
            QStringList fields;
            for (int i = 0; i < row.size(); ++i)
                fields << quoted(profile.values.format(row[i], def.fields[size_t(i)].type));
            want += fields.join(c.delimiter) + QStringLiteral("\r\n");
        }
        // Comparing bytes also checks the UTF-8 encoding and the CR LF line ends; the message
        // gives the code points of the failing pair.
        EXPECT_EQ(file.readAll(), want.toUtf8())
            << "delimiter U+" << int(c.delimiter.unicode()) << ", quote U+" << int(c.quote.unicode());
    }
}

} // namespace
} // namespace kelmora::test
