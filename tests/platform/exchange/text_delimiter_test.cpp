// A delimiter that is the quote character, or a line break, cannot split
// a record into fields: it is refused wherever it can come from (a saved
// profile, the import's source settings, the export's writer) with a
// message, before anything is read or written.

#include "platform/db/dataset.h"
#include "platform/exchange/exchange_profile.h"
#include "platform/exchange/import_profile.h"
#include "platform/exchange/import_source.h"
#include "platform/exchange/writer.h"
#include "tests/platform/exchange/export_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using exchange::ExchangeError;

struct Case {
    QChar delimiter;
    QChar quote;         // null: no quoting
    const char* problem; // empty: accepted
};

const Case kCases[] = {
    {QLatin1Char(','), QLatin1Char('"'), ""},
    {QLatin1Char(';'), QChar(), ""},
    {QLatin1Char('\t'), QLatin1Char('\''), ""},
    {QLatin1Char('|'), QLatin1Char('|'), "cannot be the quote character"},
    {QLatin1Char('"'), QLatin1Char('"'), "cannot be the quote character"},
    {QLatin1Char('\n'), QLatin1Char('"'), "cannot be a line break"},
    {QLatin1Char('\r'), QChar(), "cannot be a line break"},
    {QChar(0x2028), QLatin1Char('"'), "cannot be a line break"},
    {QLatin1Char(','), QLatin1Char('\n'), "quote character cannot be a line break"},
};

std::string shown(const Case& c) {
    return QStringLiteral("delimiter U+%1 quote U+%2")
        .arg(c.delimiter.unicode(), 4, 16, QLatin1Char('0'))
        .arg(c.quote.unicode(), 4, 16, QLatin1Char('0'))
        .toStdString();
}

// Runs `f`, which must throw ExchangeError naming the problem when there
// is one and must not throw when there is none.
template <typename F> void expectRefusedWhenFaulty(const Case& c, const char* where, F f) {
    try {
        f();
        EXPECT_STREQ(c.problem, "") << where << ": " << shown(c);
    } catch (const ExchangeError& e) {
        EXPECT_TRUE(*c.problem && e.message().contains(QLatin1String(c.problem)))
            << where << ": " << shown(c) << ": " << e.message().toStdString();
    }
}

TEST(TextDelimiter, RefusedWhereverItComesFrom) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("in.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,b\r\n1,2\r\n");
    }
    auto table = makeExportFixture();
    for (const Case& c : kCases) {
        EXPECT_EQ(exchange::textDelimiterProblem(c.delimiter, c.quote).isEmpty(), !*c.problem) << shown(c);

        exchange::ExportProfile exportProfile;
        exportProfile.format = QStringLiteral("csv");
        exportProfile.delimiter = c.delimiter;
        exportProfile.quote = c.quote;
        expectRefusedWhenFaulty(c, "export profile",
                                [&] { exchange::ExportProfile::fromJson(exportProfile.toJson()); });

        exchange::ImportProfile importProfile;
        importProfile.source.text.delimiter = c.delimiter;
        importProfile.source.text.quote = c.quote;
        expectRefusedWhenFaulty(c, "import profile",
                                [&] { exchange::ImportProfile::fromJson(importProfile.toJson()); });

        exchange::SourceSettings source;
        source.path = csv;
        source.text.delimiter = c.delimiter;
        source.text.quote = c.quote;
        expectRefusedWhenFaulty(c, "import source", [&] { exchange::openSource(source); });

        // The export writes nothing: no file, no temporary file. A null
        // quote is the writer's '"'.
        const QString target = dir.filePath(QStringLiteral("out.csv"));
        QFile::remove(target);
        exportProfile.fileName = target;
        expectRefusedWhenFaulty(c, "export", [&] { exchange::exportDataSet(*table, exportProfile); });
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (*c.problem) {
            EXPECT_EQ(left, QStringList{QStringLiteral("in.csv")}) << shown(c);
        }
    }
}

} // namespace
} // namespace kelmora::test
