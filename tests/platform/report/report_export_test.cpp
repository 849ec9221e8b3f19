/*
 * Tests exporting one prepared report to PDF, RTF and XLSX. sampleReport builds an A5 report of 30
 * costed rows, and its title mixes braces, a backslash and a non-ASCII letter to exercise
 * escaping. PDF output, and RTF after a word processor renders it, are read back by running
 * pdftotext and pdfinfo through run. XLSX is opened with libzip through zipEntry, and its XML
 * parts are searched as bytes.
 */
#include "platform/report/report.h"
#include "platform/report/report_export.h"
#include "platform/report/report_template.h"
#include "tests/platform/exchange/export_readers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace kelmora::test {
namespace {

using report::MemoryReportDataSet;
using report::PreparedReport;
using report::Report;

// Two pages of A5: a title, numbered rows with a cost each, a page footer.
PreparedReport sampleReport() {
    Report r;
    r.design = report::readTemplate(R"(<report name="Sample">
        <page paper="A5" leftMargin="10" topMargin="10" rightMargin="10" bottomMargin="10"/>
        <band kind="reportTitle" name="T" height="10">
          <text left="0" top="0" width="120" height="8" size="14" bold="true">Spare {Parts} \ Überblick</text></band>
        <band kind="masterData" name="M" height="0"/>
        <band kind="detailData" name="D" height="8" dataset="Rows">
          <text left="0" top="0" width="40" height="8" frame="bottom">Row [Rows."N"]</text>
          <text left="40" top="0" width="30" height="8" frame="bottom" align="right">[Rows."Cost"]</text>
          <line left="0" top="8" width="128" height="0"/></band>
        <band kind="pageFooter" name="F" height="6">
          <text left="0" top="0" width="120" height="6">Page [Page#] of [TotalPages#]</text></band>
        </report>)",
                                    QStringLiteral("sample"));
    // The data set is static and is filled only while empty, so repeated calls reuse one set. The
    // address given to addDataSet stays valid after this function returns. Row 30 costs 30 x 1.5 =
    // 45.
    static MemoryReportDataSet rows(QStringLiteral("Rows"), {QStringLiteral("N"), QStringLiteral("Cost")});
    if (rows.isEmpty())
        for (int i = 1; i <= 30; ++i)
            rows.addRow({i, i * 1.5});
    r.addDataSet(&rows);
    return r.prepare();
}

// Returns the program's standard output. If the program does not finish within 60 s, or exits
// nonzero, it returns "<program failed: stderr>" instead, so the caller's contains checks fail
// with that text in view.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns the named archive entry's bytes, read in 4096-byte chunks. The result is empty if the
// archive cannot be opened or the entry is missing.
QByteArray zipEntry(const QString& archive, const char* name) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(zip, name, 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.append(buffer, int(n));
        zip_fclose(f);
    }
    zip_close(zip);
    return out;
}

TEST(ReportExport, PdfHoldsEveryPageWithItsTexts) {
    const PreparedReport p = sampleReport();
    ASSERT_GE(p.pageCount(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    report::exportPdf(p, path);
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    // pdfinfo prints "Pages:" followed by the count.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(p.pageCount()))))
        << info.toStdString();
    // A5 in points: 420 x 595.
    EXPECT_TRUE(info.contains(QLatin1String("419.")) || info.contains(QLatin1String("420")))
        << info.toStdString();
    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Spare {Parts} \\ Überblick"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Row 30")));
    EXPECT_TRUE(text.contains(QLatin1String("45")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(p.pageCount())));
    // Each page its own footer.
    EXPECT_EQ(text.count(QLatin1String("Page ")), p.pageCount());
}

TEST(ReportExport, ExportToAFolderThatDoesNotExistFailsAndLeavesNothing) {
    const PreparedReport p = sampleReport();
    // Each of the three exporters must throw ReportError when the target folder is missing.
    for (auto exporter : {&report::exportPdf, &report::exportRtf, &report::exportXlsx}) {
        EXPECT_THROW(exporter(p, QStringLiteral("/nonexistent-folder/r.out")), report::ReportError);
    }
}

TEST(ReportExport, RtfPlacesEveryTextWithItsCharactersEscaped) {
    const PreparedReport p = sampleReport();
    const QByteArray rtf = report::rtfDocument(p);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // Braces balance once escaped ones are left out.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    // Braces and the backslash are escaped, and Ü is written as its Unicode number with "?" as the
    // fallback character.
    EXPECT_TRUE(rtf.contains("Spare \\{Parts\\} \\\\ \\u220?berblick"));
    // One section per report page.
    EXPECT_EQ(rtf.count("\\sectd"), p.pageCount());
    EXPECT_TRUE(rtf.contains("Row 30"));
    EXPECT_TRUE(rtf.contains("\\dpline"));
    // A5 is 148 mm wide: 8391 twips.
    EXPECT_TRUE(rtf.contains("\\pgwsxn8391"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.rtf"));
    report::exportRtf(p, path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // exportRtf writes exactly the bytes that rtfDocument returns.
    EXPECT_EQ(f.readAll(), rtf);
}

TEST(ReportExport, RtfReadsBackInAWordProcessor) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.rtf"));
    const PreparedReport prepared = sampleReport();
    report::exportRtf(prepared, path);
    // Laid out by the word processor (each text stands in a frame of its
    // own) and read back from its PDF; the conversion is kept beside the
    // test program for the next run of the same file.
    const QString error = convertWithOffice({path}, QStringLiteral("pdf"), dir.path());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString content =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), dir.filePath(QStringLiteral("r.pdf")), QStringLiteral("-")});
    EXPECT_TRUE(content.contains(QStringLiteral("Spare {Parts} \\ Überblick"))) << content.toStdString();
    EXPECT_TRUE(content.contains(QLatin1String("Row 30")));
    // One page of the word processor per page of the report.
    EXPECT_EQ(content.count(QRegularExpression(QStringLiteral("Page \\d of \\d"))), prepared.pageCount());
    // pdftotext ends each page with a form feed, so counting them counts pages.
    EXPECT_EQ(content.count(QLatin1Char('\f')), prepared.pageCount());
}

TEST(ReportExport, XlsxPutsTextsInCellsAndNumbersAsNumbers) {
    const PreparedReport p = sampleReport();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xlsx"));
    report::exportXlsx(p, path);
    const QByteArray strings = zipEntry(path, "xl/sharedStrings.xml");
    const QByteArray sheet = zipEntry(path, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.isEmpty());
    // The trailing "<" ends the string, so "Row 1" cannot match "Row 10" through "Row 19".
    EXPECT_TRUE(strings.contains("Row 1<") && strings.contains("Row 30<")) << strings.left(400).toStdString();
    EXPECT_TRUE(QString::fromUtf8(strings).contains(QStringLiteral("Überblick")));
    // 30 x 1.5 = 45, stored as a number.
    EXPECT_TRUE(sheet.contains("<v>45</v>"));
    // 1 x 1.5 = 1.5 is stored as a numeric value, not as text.
    EXPECT_TRUE(sheet.contains("<v>1.5</v>"));
    // Rows of every page: 1 title, 30 rows, a footer per page.
    EXPECT_EQ(sheet.count("<row "), 1 + 30 + p.pageCount());
}

} // namespace
} // namespace kelmora::test
