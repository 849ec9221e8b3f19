#pragma once

#include "platform/report/prepared_report.h"
#include "platform/report/report_data.h"
#include "platform/report/report_model.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace kelmora::report {

// The formats a report offers in its preview's export command.
enum ExportFormat { ExportPdf = 1, ExportRtf = 2, ExportXlsx = 4 };

// A report: a design and the datasets it runs over, found by name.
//
// prepare() lays out every page before anything is drawn, so each page
// knows the page count ("Page 3 of 7"):
//   - the report title starts the first page, the page header every page,
//     the page footer ends every page at its bottom margin;
//   - a master band prints once per row of its dataset (once when it has
//     none), its header before the first row; each of its detail bands
//     prints every row of its dataset, its header before the first row;
//     a master row whose detail datasets are all empty is left out unless
//     the band prints even then;
//   - a band that does not fit on the rest of a page starts the next one,
//     where headers marked to be printed again come first; a band taller
//     than a whole page is cut at the page's end;
//   - the summary ends the report.
class Report {
public:
    ReportDesign design;
    // The template file this report's design was read from, or the file
    // that would be read for its language; empty when there is none.
    QString templatePath;
    int exportFormats = ExportPdf | ExportRtf;
    // The built-in design as template text: what the template file of
    // templatePath starts as when the user edits a report that has none.
    QByteArray builtInTemplate;

    // The datasets are not owned; a template finds them by name.
    void addDataSet(ReportDataSet* dataSet);
    ReportDataSet* dataSet(const QString& name) const;

    // The clock of [Date] and [Time] (now, unless set).
    void setNow(const QDateTime& now) { m_now = now; }

    // Lays out every page. Throws ReportError when the design names a
    // dataset or field that is not there.
    PreparedReport prepare() const;

private:
    QVector<ReportDataSet*> m_dataSets;
    QDateTime m_now;
};

// A value as a text object shows it: `format` as in the template
// ("number:2", "date", "datetime", "date:dd.MM.yyyy"), else dates in the
// program's date format (with the time when it is not midnight), numbers
// as they are. Empty for null; with hideZeros also for 0 and for the
// empty date.
QString formatValue(const QVariant& value, const QString& format, bool hideZeros);

} // namespace kelmora::report
