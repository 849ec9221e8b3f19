#pragma once

#include "platform/report/prepared_report.h"

#include <QByteArray>
#include <QString>

class QPagedPaintDevice;
class QPrinter;

namespace kelmora::report {

// Draws pages `from` to `to` (from 1, inclusive; 0 for the last) on a paged
// device (printer, PDF writer), each on a sheet of its own size.
void renderPages(const PreparedReport& report, QPagedPaintDevice& device, int from = 1, int to = 0);

// Prints through a printer already set up (QPrintDialog): its page range,
// else every page.
void printReport(const PreparedReport& report, QPrinter& printer);

// The exports. Each writes the whole file or, on failure, nothing (the
// file is replaced only when complete); throws ReportError.
void exportPdf(const PreparedReport& report, const QString& path);
// Rich Text: every text at its place in a frame of its own, lines and
// rectangles as drawing objects, one section per page.
QByteArray rtfDocument(const PreparedReport& report);
void exportRtf(const PreparedReport& report, const QString& path);
// A worksheet: the texts of all pages placed in rows and columns by their
// positions, numbers as numbers, bold texts bold.
void exportXlsx(const PreparedReport& report, const QString& path);

} // namespace kelmora::report
