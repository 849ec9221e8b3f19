/*
 * Tests the report engine in several ways: splitting bracketed text into parts, formatting single
 * values, laying bands out into pages through Report::prepare, reading XML templates with errors
 * that name the file and line, limiting which files pictures and templates may come from, and
 * saving and loading a prepared report. Most layout tests build a small template with design(),
 * add MemoryReportDataSet objects by address with addDataSet, call prepare, and compare the page
 * texts gathered by pageTexts or findItem. Each data set is declared in the same test as its
 * Report, so it stays alive through prepare.
 */
#include "platform/core/date_format.h"
#include "platform/db/field.h"
#include "platform/report/report.h"
#include "platform/report/report_template.h"
#include "tests/platform/report/report_test_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelmora::test {
namespace {

using report::MemoryReportDataSet;
using report::PreparedReport;
using report::Report;
using report::ReportError;
using report::TemplateError;

// A page 100 x 60 mm with 5 mm margins: 50 mm of height inside them.
const char* kSmallPage =
    R"(<page width="100" height="60" leftMargin="5" topMargin="5" rightMargin="5" bottomMargin="5"/>)";

// Wraps band XML in a report named T on kSmallPage. For example, "<band .../>" becomes "<report
// name="T"><page .../><band .../></report>". The result is returned as UTF-8 bytes for
// readTemplate.
QByteArray design(const QString& bands) {
    return QStringLiteral("<report name=\"T\">%1%2</report>")
        .arg(QString::fromLatin1(kSmallPage), bands)
        .toUtf8();
}

// Builds one-column rows holding 1..count, so numbered(3) gives {1}, {2}, {3}. A count of zero or
// less gives no rows.
QVector<QVariantList> numbered(int count) {
    QVector<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i});
    return rows;
}

TEST(ReportText, SplitsFieldsEngineValuesAndLiterals) {
    using Kind = report::TextPart::Kind;
    // Nine parts come out. Spaces inside a bracket, as in "[ Page# ]", still give a page number
    // part. "[Date]" directly after a field adds no empty literal between them.
    const auto parts = report::parseText(
        QStringLiteral(R"(No. [WO."WorkOrderNo"] [ Page# ]/[TotalPages#] [x] [A B."C D"][Date])"));
    ASSERT_EQ(parts.size(), 9);
    EXPECT_EQ(parts[0].kind, Kind::Literal);
    EXPECT_EQ(parts[0].text, "No. ");
    EXPECT_EQ(parts[1].kind, Kind::Field);
    EXPECT_EQ(parts[1].dataSet, "WO");
    EXPECT_EQ(parts[1].field, "WorkOrderNo");
    // This is the lone space between the field and "[ Page# ]".
    EXPECT_EQ(parts[2].text, " ");
    EXPECT_EQ(parts[3].kind, Kind::PageNumber);
    EXPECT_EQ(parts[4].text, "/");
    EXPECT_EQ(parts[5].kind, Kind::TotalPages);
    // A bracket that names nothing stays literal text, joined with its neighbours.
    EXPECT_EQ(parts[6].kind, Kind::Literal);
    EXPECT_EQ(parts[6].text, " [x] ");
    // Dataset and field names may hold spaces; only the part inside quotes is the field.
    EXPECT_EQ(parts[7].kind, Kind::Field);
    EXPECT_EQ(parts[7].dataSet, "A B");
    EXPECT_EQ(parts[7].field, "C D");
    EXPECT_EQ(parts[8].kind, Kind::Date);
}

TEST(ReportFormat, ValuesAsTextObjectsShowThem) {
    // The date format is a global setting, and the US locale makes dates print month/day/year.
    // Every test that checks a date sets it first, so it does not depend on test order.
    dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime day = dates::naive(QDate(2026, 3, 5));
    // Each case gives a value, a format string, the hideZeros flag and the text expected.
    // hideZeros blanks an integer zero, a floating zero and the string "0", but not "00". A zero
    // date is blank when hidden and 12/30/1899 otherwise. A midnight time adds nothing, and the
    // "date" format drops 09:30.
    const struct {
        QVariant value;
        const char* format;
        bool hideZeros;
        const char* shown;
    } cases[] = {
        {QVariant(), "", false, ""},
        {QVariant(0), "", false, "0"},
        {QVariant(0), "", true, ""},
        {QVariant(0.0), "number:2", true, ""},
        {QVariant(2.5), "", true, "2.5"},
        {QVariant(1234.5), "number:2", false, "1,234.50"},
        {QVariant(QStringLiteral("0")), "", true, ""},
        {QVariant(QStringLiteral("00")), "", true, "00"},
        {QVariant(day), "", false, "3/5/2026"},
        {QVariant(dates::naive(QDate(2026, 3, 5), QTime(9, 30))), "", false, "3/5/2026 09:30"},
        {QVariant(dates::naive(QDate(2026, 3, 5), QTime(9, 30))), "date", false, "3/5/2026"},
        {QVariant(day), "date:dd.MM.yyyy", false, "05.03.2026"},
        {QVariant(db::zeroDateTime()), "", true, ""},
        {QVariant(db::zeroDateTime()), "", false, "12/30/1899"},
        {QVariant(true), "", false, "True"},
    };
    // The streamed message names the value and format of a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(report::formatValue(c.value, QString::fromLatin1(c.format), c.hideZeros),
                  QLatin1String(c.shown))
            << c.value.toString().toStdString() << " " << c.format;
}

TEST(ReportLayout, HiddenZerosPrintBlank) {
    dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    Report r;
    // The master band has height 0 and no dataset, so it only drives the detail band once.
    r.design = report::readTemplate(design(R"(
        <band kind="masterData" name="M" height="0"/>
        <band kind="detailData" name="D" height="5" dataset="Rows">
          <text left="0" top="0" width="20" height="5" hideZeros="true">[Rows."V"]</text>
          <text left="20" top="0" width="20" height="5">[Rows."V"]</text>
        </band>)"),
                                    QStringLiteral("t"));
    // Four rows: zero, 2.5, a null value and the zero date.
    MemoryReportDataSet rows(QStringLiteral("Rows"), {QStringLiteral("V")},
                             {{0}, {2.5}, {QVariant()}, {QVariant(db::zeroDateTime())}});
    r.addDataSet(&rows);
    const PreparedReport p = r.prepare();
    ASSERT_EQ(p.pageCount(), 1);
    // Texts come in row order, with the hideZeros object before the plain one: "" and "0", then
    // "2.5" twice, then two blanks for null, then "" and "12/30/1899" for the zero date.
    EXPECT_EQ(pageTexts(p.pages[0]), QStringList({"", "0", "2.5", "2.5", "", "", "", "12/30/1899"}));
}

TEST(ReportLayout, PageBreaksRepeatMarkedHeadersAndCountPages) {
    Report r;
    r.design = report::readTemplate(design(R"(
        <band kind="pageHeader" name="PH" height="5"><text left="0" top="0" width="90" height="5">Top</text></band>
        <band kind="masterData" name="M" height="0"/>
        <band kind="detailHeader" name="DH" height="5" reprintOnNewPage="true">
          <text left="0" top="0" width="90" height="5">Head</text></band>
        <band kind="detailData" name="D" height="5" dataset="Rows">
          <text left="0" top="0" width="20" height="5">[Rows."N"]</text></band>
        <band kind="pageFooter" name="PF" height="5">
          <text left="0" top="0" width="90" height="5">Page [Page#] of [TotalPages#]</text></band>
        <band kind="summary" name="S" height="5"><text left="0" top="0" width="90" height="5">End</text></band>)"),
                                    QStringLiteral("t"));
    MemoryReportDataSet rows(QStringLiteral("Rows"), {QStringLiteral("N")}, numbered(20));
    r.addDataSet(&rows);
    const PreparedReport p = r.prepare();
    // 40 mm between page header and footer: the header and 7 rows per page.
    ASSERT_EQ(p.pageCount(), 3);
    QStringList all;
    for (int i = 0; i < p.pageCount(); ++i) {
        const QStringList texts = pageTexts(p.pages[i]);
        SCOPED_TRACE(texts.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(texts.front(), "Top");
        // "Head" appears once on each page, which shows reprintOnNewPage repeats the detail header
        // after each break.
        EXPECT_EQ(texts.count("Head"), 1);
        EXPECT_EQ(texts.back(), QStringLiteral("Page %1 of 3").arg(i + 1));
        for (const auto& item : p.pages[i].items) {
            // Nothing starts above the 5 mm top margin.
            EXPECT_GE(item.rect.top(), 5 - 1e-9);
            // The footer ends at 55 (60 - 5). Everything else ends by 50, since the footer takes
            // 50..55.
            if (item.text.startsWith(QLatin1String("Page")))
                EXPECT_NEAR(item.rect.bottom(), 55, 1e-9);
            else
                EXPECT_LE(item.rect.bottom(), 50 + 1e-9);
        }
        // Collects row and summary texts across pages, so the check below proves each row prints
        // once, in order, with End last.
        for (const QString& t : texts)
            if (t != "Top" && t != "Head" && !t.startsWith(QLatin1String("Page")))
                all << t;
    }
    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        expected << QString::number(i);
    expected << "End";
    EXPECT_EQ(all, expected);
}

TEST(ReportLayout, StretchedTextGrowsItsBandAndPushesTheNextDown) {
    Report r;
    // Twenty words joined by single spaces: one long paragraph for a 30 mm box.
    const QString words = QStringLiteral("word ").repeated(20).trimmed();
    // "actual" grows the text to fit its words, "max" stretches the side box down to the band's
    // new bottom, and the unstretched "fixed" box keeps its 6 mm.
    r.design = report::readTemplate(design(QStringLiteral(R"(
        <band kind="masterData" name="M" height="6">
          <text left="0" top="1" width="30" height="5" stretch="actual">%1</text>
          <text left="30" top="0" width="20" height="6" frame="all" stretch="max">side</text>
          <text left="50" top="0" width="20" height="6" frame="all">fixed</text>
        </band>
        <band kind="summary" name="S" height="5"><text left="0" top="0" width="30" height="5">after</text></band>)")
                                               .arg(words)),
                                    QStringLiteral("t"));
    const PreparedReport p = r.prepare();
    ASSERT_EQ(p.pageCount(), 1);
    const auto* text = findItem(p.pages[0], words);
    const auto* side = findItem(p.pages[0], QStringLiteral("side"));
    const auto* fixed = findItem(p.pages[0], QStringLiteral("fixed"));
    const auto* after = findItem(p.pages[0], QStringLiteral("after"));
    ASSERT_TRUE(text && side && fixed && after);
    EXPECT_GT(text->rect.height(), 15); // 20 words never fit on a line or two of 30 mm
    // The side box ends where the tallest text ends.
    EXPECT_DOUBLE_EQ(side->rect.bottom(), text->rect.bottom());
    EXPECT_DOUBLE_EQ(fixed->rect.height(), 6);
    // The summary starts where the stretched text ends, so the band grew to exactly the text's
    // bottom.
    EXPECT_DOUBLE_EQ(after->rect.top(), text->rect.bottom());
}

// Three hundred lines need far more than the page's 50 mm. The one item is cut at the bottom
// margin (55), and no second page is made.
TEST(ReportLayout, BandTallerThanAPageIsCutAtThePagesEnd) {
    Report r;
    r.design = report::readTemplate(design(QStringLiteral(R"(
        <band kind="masterData" name="M" height="5">
          <text left="0" top="0" width="20" height="5" stretch="actual">%1</text></band>)")
                                               .arg(QStringLiteral("line\n").repeated(300))),
                                    QStringLiteral("t"));
    const PreparedReport p = r.prepare();
    ASSERT_EQ(p.pageCount(), 1);
    ASSERT_EQ(p.pages[0].items.size(), 1);
    EXPECT_DOUBLE_EQ(p.pages[0].items[0].rect.bottom(), 55);
}

// %1 fills printIfDetailEmpty; startNewPage puts each master on a fresh page.
TEST(ReportLayout, MasterRowsStartPagesAndSkipEmptyDetailsWhenAsked) {
    const char* bands = R"(
        <band kind="reportTitle" name="T" height="5"><text left="0" top="0" width="50" height="5">Title</text></band>
        <band kind="masterHeader" name="MH" height="5"><text left="0" top="0" width="50" height="5">Masters</text></band>
        <band kind="masterData" name="M" height="5" dataset="Masters" startNewPage="true" printIfDetailEmpty="%1">
          <text left="0" top="0" width="50" height="5">[Masters."Name"]</text></band>
        <band kind="detailData" name="D" height="5" dataset="Details">
          <text left="0" top="0" width="50" height="5">[Details."N"]</text></band>)";
    // Three masters, A, B and C, are checked against either no details or two details.
    MemoryReportDataSet masters(QStringLiteral("Masters"), {QStringLiteral("Name")},
                                {{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")}});
    MemoryReportDataSet none(QStringLiteral("Details"), {QStringLiteral("N")});
    MemoryReportDataSet two(QStringLiteral("Details"), {QStringLiteral("N")}, numbered(2));

    Report r;
    r.addDataSet(&masters);
    r.addDataSet(&two);
    r.design = report::readTemplate(design(QString::fromLatin1(bands).arg("false")), QStringLiteral("t"));
    PreparedReport p = r.prepare();
    // One page per master. Title and master header print only on the first page, and the two
    // detail rows repeat under each master.
    ASSERT_EQ(p.pageCount(), 3);
    EXPECT_EQ(pageTexts(p.pages[0]), QStringList({"Title", "Masters", "A", "1", "2"}));
    EXPECT_EQ(pageTexts(p.pages[2]), QStringList({"C", "1", "2"}));

    // A second set also named "Details" is added. Judging by the results below, the later one is
    // the set used, and it has no rows.
    r.addDataSet(&none);
    p = r.prepare();
    ASSERT_EQ(p.pageCount(), 1);
    // With printIfDetailEmpty false and no details, no master prints, and neither does the master
    // header, leaving one page with the title.
    EXPECT_EQ(pageTexts(p.pages[0]), QStringList({"Title"}));

    // r keeps both data sets; only the flag changes to true.
    r.design = report::readTemplate(design(QString::fromLatin1(bands).arg("true")), QStringLiteral("t"));
    p = r.prepare();
    ASSERT_EQ(p.pageCount(), 3);
    // Now each master prints on its own page, with nothing under it.
    EXPECT_EQ(pageTexts(p.pages[1]), QStringList({"B"}));
}

// Each case pairs bands with a text that the ReportError message must contain. A missing dataset
// fails whether it is named by a band or inside text, and a missing field names its dataset and
// field.
TEST(ReportLayout, NamesOfMissingDatasetsAndFieldsAreErrors) {
    MemoryReportDataSet rows(QStringLiteral("Rows"), {QStringLiteral("N")}, numbered(1));
    const struct {
        const char* bands;
        const char* message;
    } cases[] = {
        {R"(<band kind="masterData" name="M" height="5" dataset="Nope"/>)",
         "Dataset \"Nope\" does not exist"},
        {R"(<band kind="masterData" name="M" height="5"><text>[Nope."N"]</text></band>)",
         "Dataset \"Nope\" does not exist"},
        {R"(<band kind="masterData" name="M" height="5"><text>[Rows."Missing"]</text></band>)",
         "Rows.\"Missing\""},
    };
    for (const auto& c : cases) {
        Report r;
        r.addDataSet(&rows);
        r.design = report::readTemplate(design(QString::fromLatin1(c.bands)), QStringLiteral("t"));
        // prepare has to throw; reaching ADD_FAILURE means it returned.
        try {
            r.prepare();
            ADD_FAILURE() << c.bands;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
}

TEST(ReportTemplate, AFaultyTemplateNamesItsFileAndLine) {
    const struct {
        const char* xml;
        int line;
        const char* reason;
    } cases[] = {
        {"<report>\n<page/>\n<band kind=\"masterData\" height=\"5\">\n</report>", 4, ""},
        {"<report>\n<page/>\n<band kind=\"masterData\" colour=\"red\"/>\n</report>", 3,
         "no attribute \"colour\""},
        {"<report>\n<band kind=\"masterData\" height=\"tall\"/>\n</report>", 2, "\"height\" is not a number"},
        {"<report>\n\n<band kind=\"footer\"/>\n</report>", 3, "unknown band kind \"footer\""},
        {"<report>\n<band kind=\"detailData\" dataset=\"D\"/>\n</report>", 2, "follows a masterData band"},
        {"<report>\n<band kind=\"masterData\">\n<text stretch=\"some\">x</text>\n</band>\n</report>", 3,
         "stretch is none"},
        {"<report>\n<page paper=\"Folio\"/>\n</report>", 2, "unknown paper"},
        {"<layout/>", 1, "not <report>"},
        {"", 1, "no report"},
        // Numbers that are none: NaN passes every "less than" check.
        {"<report>\n<page width=\"nan\"/>\n</report>", 2, "\"width\" is not a number"},
        {"<report>\n<page leftMargin=\"NaN\"/>\n</report>", 2, "\"leftMargin\" is not a number"},
        {"<report>\n<page fontSize=\"inf\"/>\n</report>", 2, "\"fontSize\" is not a number"},
        {"<report>\n\n<band kind=\"masterData\" height=\"-nan\"/>\n</report>", 3,
         "\"height\" is not a number"},
        {"<report>\n<band kind=\"masterData\">\n<text left=\"nan\">x</text>\n</band>\n</report>", 3,
         "\"left\" is not a number"},
        {"<report>\n<band kind=\"masterData\">\n<rect top=\"1e400\"/>\n</band>\n</report>", 3,
         "\"top\" is not a number"},
        {"<report>\n<band kind=\"masterData\">\n<text size=\"-inf\">x</text>\n</band>\n</report>", 3,
         "\"size\" is not a number"},
    };
    for (const auto& c : cases) {
        try {
            // The path given here is what every error must name, both as file() and inside
            // message().
            report::readTemplate(QByteArray(c.xml), QStringLiteral("Reports/X.English.fr3"));
            ADD_FAILURE() << c.xml;
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.file(), "Reports/X.English.fr3");
            EXPECT_EQ(e.line(), c.line) << c.xml;
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.reason().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("Reports/X.English.fr3")));
            EXPECT_TRUE(e.message().contains(QStringLiteral("line %1").arg(c.line)))
                << e.message().toStdString();
        }
    }
    // A file that cannot be opened is still reported with the path asked for.
    try {
        report::readTemplateFile(QStringLiteral("/nonexistent/T.fr3"));
        ADD_FAILURE();
    } catch (const TemplateError& e) {
        EXPECT_EQ(e.file(), "/nonexistent/T.fr3");
    }
}

// A picture (and a template) comes only from a regular file no larger
// than a template may be: a device or a pipe is refused at once, never
// read or waited on.
TEST(ReportTemplate, PicturesAndTemplatesOnlyFromRegularFilesOfBoundedSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    {
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(png));
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Reading a FIFO that has no writer would block, so this case shows the refusal comes before
    // any read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(report::kMaxTemplateFileSize + 1)); // sparse: no disk used
    }
    const auto withPicture = [](const QString& src) {
        return QStringLiteral(
                   "<report>\n<band kind=\"masterData\">\n<picture src=\"%1\"/>\n</band>\n</report>")
            .arg(src)
            .toUtf8();
    };
    // Each case gives a picture source and a piece of the expected reason. A relative name such as
    // "logo.png" is looked for beside the template, T.fr3, in the same folder.
    const struct {
        QString src;
        const char* reason; // empty: read
    } cases[] = {
        {QStringLiteral("logo.png"), ""}, // next to the template
        {png, ""},
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {fifo, "not a regular file"},
        {dir.path(), "not a regular file"},
        {huge, "larger than 16 MB"},
        {QStringLiteral("missing.png"), "No such file"},
    };
    for (const auto& c : cases) {
        const QString templatePath = dir.filePath(QStringLiteral("T.fr3"));
        try {
            const auto d = report::readTemplate(withPicture(c.src), templatePath);
            // Reaching here means the picture was read, so only a case with an empty reason may
            // get here.
            EXPECT_STREQ(c.reason, "") << c.src.toStdString();
            ASSERT_EQ(d.bands.size(), 1);
            ASSERT_EQ(d.bands[0].objects.size(), 1);
            // The stored bytes decode back to the 4 x 2 image saved above.
            EXPECT_EQ(QImage::fromData(d.bands[0].objects[0].image).size(), QSize(4, 2));
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.line(), 3) << c.src.toStdString();
            // *c.reason is false for an empty reason, so a case that should succeed fails here if
            // it threw.
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason)) && *c.reason)
                << c.src.toStdString() << ": " << e.reason().toStdString();
        }
    }
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, huge}) {
        try {
            report::readTemplateFile(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.line(), 0);
            EXPECT_EQ(e.file(), path);
        }
    }
}

TEST(ReportTemplate, PageSizeOrientationAndObjectsAreRead) {
    const auto d = report::readTemplate(R"(<report name="R">
        <page paper="Letter" orientation="landscape" topMargin="5" font="Tahoma" fontSize="9"/>
        <band kind="masterData" name="M" height="12" dataset="D" startNewPage="true" printIfDetailEmpty="false">
          <text name="T" left="1" top="2" width="30" height="6" size="14" bold="true" align="right" frame="left bottom"
                hideZeros="true" format="number:2" stretch="max">A &amp; B</text>
          <line left="0" top="10" width="50" height="0" frameWidth="1.5"/>
          <rect left="0" top="0" width="50" height="12" fill="#eeeeee"/>
        </band></report>)",
                                        QStringLiteral("t"));
    // Letter landscape swaps its sides: 279.4 wide by 215.9 high.
    EXPECT_DOUBLE_EQ(d.page.width, 279.4);
    EXPECT_DOUBLE_EQ(d.page.height, 215.9);
    EXPECT_TRUE(d.page.landscape);
    EXPECT_DOUBLE_EQ(d.page.topMargin, 5);
    EXPECT_EQ(d.fontFamily, "Tahoma");
    ASSERT_EQ(d.bands.size(), 1);
    const auto& band = d.bands[0];
    EXPECT_TRUE(band.startNewPage);
    EXPECT_FALSE(band.printIfDetailEmpty);
    ASSERT_EQ(band.objects.size(), 3);
    const auto& t = band.objects[0];
    // The XML entity &amp; is decoded in object text.
    EXPECT_EQ(t.text, "A & B");
    EXPECT_TRUE(t.font.bold);
    EXPECT_EQ(t.hAlign, report::HAlign::Right);
    // "left bottom" combines two frame flags into one value.
    EXPECT_EQ(t.frame, report::FrameLeft | report::FrameBottom);
    EXPECT_EQ(t.stretch, report::Stretch::Max);
    EXPECT_EQ(band.objects[1].kind, report::ReportObject::Kind::Line);
    EXPECT_DOUBLE_EQ(band.objects[1].frameWidth, 1.5);
    EXPECT_EQ(band.objects[2].fill, QColor(0xee, 0xee, 0xee));
}

// Fifteen 5 mm rows need 75 mm, more than the 50 mm page body, so the saved report spans more than
// one page.
TEST(PreparedReportFile, SavedReportReadsBackAndAFaultyOneIsRefused) {
    Report r;
    r.design = report::readTemplate(design(R"(
        <band kind="masterData" name="M" height="5" dataset="Rows">
          <text left="0" top="0" width="20" height="5" bold="true" align="center" frame="all">[Rows."N"] &lt;x&gt;</text>
          <line left="0" top="5" width="20" height="0"/></band>)"),
                                    QStringLiteral("t"));
    MemoryReportDataSet rows(QStringLiteral("Rows"), {QStringLiteral("N")}, numbered(15));
    r.addDataSet(&rows);
    const PreparedReport p = r.prepare();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.kpr"));
    p.saveToFile(path);
    const PreparedReport back = PreparedReport::loadFromFile(path);
    ASSERT_EQ(back.pageCount(), p.pageCount());
    // Each item is compared field by field after the round trip, including its page setup.
    for (int i = 0; i < p.pageCount(); ++i) {
        ASSERT_EQ(back.pages[i].items.size(), p.pages[i].items.size());
        EXPECT_EQ(back.pages[i].setup, p.pages[i].setup);
        for (qsizetype j = 0; j < p.pages[i].items.size(); ++j) {
            const auto& a = p.pages[i].items[j];
            const auto& b = back.pages[i].items[j];
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.rect, b.rect);
            EXPECT_EQ(a.font, b.font);
            EXPECT_EQ(a.frame, b.frame);
            EXPECT_EQ(a.hAlign, b.hAlign);
            EXPECT_EQ(a.kind, b.kind);
        }
    }
    QFile bad(dir.filePath(QStringLiteral("bad.kpr")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<preparedReport>\n<page width=\"x\"/>\n</preparedReport>");
    bad.close();
    try {
        PreparedReport::loadFromFile(bad.fileName());
        ADD_FAILURE();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(bad.fileName()));
        EXPECT_TRUE(e.message().contains(QLatin1String("line 2")));
    }
}

} // namespace
} // namespace kelmora::test
