#include "platform/exchange/writer.h"
#include "tests/platform/db/dataset_fixture.h"
#include "tests/platform/exchange/export_readers.h"

#include <QRegularExpression>

#include <zip.h>

namespace kelmora::test {
namespace {

using db::FieldType;

// A part of a zip package (a workbook's sheet, a document's body).
QString zipPart(const QString& path, const char* part) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(zip, part, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen(zip, part, 0)) {
            bytes.resize(qsizetype(stat.size));
            bytes.resize(qsizetype(std::max<zip_int64_t>(0, zip_fread(file, bytes.data(), stat.size))));
            zip_fclose(file);
        }
    }
    zip_close(zip);
    return QString::fromUtf8(bytes);
}

// The texts of an XML part's table rows (w:tr or row elements), the cells
// of each joined by '|'.
QStringList xmlRows(const QString& xml, const QString& row, const QString& text) {
    QStringList out;
    const QRegularExpression rows(QStringLiteral("<%1[ >](.*?)</%1>").arg(row));
    const QRegularExpression texts(QStringLiteral("<%1[^>]*>([^<]*)</%1>").arg(text));
    for (auto r = rows.globalMatch(xml); r.hasNext();) {
        QStringList cells;
        const QString inner = r.next().captured(1);
        for (auto t = texts.globalMatch(inner); t.hasNext();)
            cells << t.next().captured(1);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Work orders grouped by status and priority, with a footer summing the
// cost in every group, exported in each kind of format.
class GroupedExport : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::vector<QVariantList> rows = {{1, "Open", "High", 10.0}, {2, "Closed", "Low", 20.0},
                                                {3, "Open", "Low", 5.0},   {4, "Closed", "High", QVariant()},
                                                {5, "Open", "High", 7.5},  {6, "Closed", "Low", 3.0}};
        for (const QVariantList& r : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, Status, Priority, TotalCost) "
                 "VALUES (?, ?, ?, ?)",
                 r);
        orders = &table(QStringLiteral("WOTable"), QStringLiteral("dbo.MaintenanceWorkorder"),
                        {field("WorkOrderNo", FieldType::Integer), field("Status", FieldType::Text, 20),
                         field("Priority", FieldType::Text, 20), field("TotalCost", FieldType::Float)});
        orders->open();
        orders->setSortOrder({{"Status", false}, {"Priority", false}});
        grouping.fields = {"Status", "Priority"};
        grouping.titles = {"State", ""};
        grouping.summaries = {{"TotalCost", db::SummaryKind::Sum}};
        grouping.footers = true;
    }

    QString exportAs(const char* format) {
        exchange::ExportProfile profile;
        profile.format = QString::fromLatin1(format);
        profile.fileName = dir.filePath(QStringLiteral("orders.") + profile.format);
        profile.fields = {"WorkOrderNo", "Status", "Priority", "TotalCost"};
        EXPECT_EQ(exchange::exportDataSet(*orders, profile, {}, grouping), exchange::ExportResult::Written);
        return profile.fileName;
    }

    db::Table* orders = nullptr;
    db::Grouping grouping;
    QTemporaryDir dir;
};

// The lines of the list as the documents give them: a group's text, a
// record's number, a footer's sum (after '=').
const QStringList kLines = {"State: Closed (3)",
                            "Priority: High (1)",
                            "4",
                            "=",
                            "Priority: Low (2)",
                            "2",
                            "6",
                            "=23.00",
                            "=23.00",
                            "State: Open (3)",
                            "Priority: High (2)",
                            "1",
                            "5",
                            "=17.50",
                            "Priority: Low (1)",
                            "3",
                            "=5.00",
                            "=22.50"};

TEST_P(GroupedExport, DocumentsShowTheGroupsAndTheirFootersAndDelimitedTextOnlyTheRecords) {
    // Delimited text stays data: the records alone, in the groups' order.
    const Table csv = parseCsv(readText(exportAs("csv")));
    QStringList numbers;
    for (size_t i = 1; i < csv.size(); ++i)
        numbers << csv[i].value(0);
    EXPECT_EQ(numbers, (QStringList{"4", "2", "6", "1", "5", "3"}));

    // A row of a document as one line of kLines.
    auto line = [](const QStringList& cells) {
        if (cells.size() == 1)
            return cells[0];
        if (cells.value(0).isEmpty())
            return QStringLiteral("=") + cells.value(3);
        return cells.value(0);
    };

    // HTML: one table row a line.
    QStringList html;
    for (const QString& l : readText(exportAs("html")).split(QLatin1Char('\n'))) {
        if (!l.startsWith(QLatin1String("<tr")) || l.contains(QLatin1String("<th>")))
            continue;
        QStringList cells;
        static const QRegularExpression cell(QStringLiteral("<td[^>]*>([^<]*)</td>"));
        for (auto m = cell.globalMatch(l); m.hasNext();)
            cells << m.next().captured(1);
        html << line(cells);
    }
    EXPECT_EQ(html, kLines);

    // Word: the table's rows after the title row.
    const QStringList docxRows = xmlRows(zipPart(exportAs("docx"), "word/document.xml"),
                                         QStringLiteral("w:tr"), QStringLiteral("w:t"));
    QStringList docx;
    for (qsizetype i = 1; i < docxRows.size(); ++i) {
        QStringList cells = docxRows[i].split(QLatin1Char('|'));
        // Empty cells have no text element: a footer has its sum alone.
        if (cells.size() == 1 && docxRows[i].contains(QLatin1Char('.')))
            cells = QStringList{QString(), QString(), QString(), cells[0]};
        if (docxRows[i].isEmpty())
            cells = QStringList{QString(), QString(), QString(), QString()};
        docx << line(cells);
    }
    EXPECT_EQ(docx, kLines);

    // The workbook: a row for every line, the groups' texts in the first
    // cell, records as numbers.
    const QString sheet = zipPart(exportAs("xlsx"), "xl/worksheets/sheet1.xml");
    // (A footer without a sum has no cell, and an empty row is not written.)
    EXPECT_EQ(sheet.count(QLatin1String("<row ")), 1 + kLines.size() - kLines.count(QStringLiteral("=")))
        << sheet.toStdString();
    qsizetype at = 0;
    for (const char* text :
         {"State: Closed (3)", "Priority: High (1)", "23.00", "State: Open (3)", "22.50"}) {
        const qsizetype found = sheet.indexOf(QString::fromLatin1(text), at);
        EXPECT_GT(found, at) << text;
        at = std::max(at, found);
    }
}

KELMORA_INSTANTIATE_ENGINES(GroupedExport);

} // namespace
} // namespace kelmora::test
