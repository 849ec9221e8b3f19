/*
 * Writes prepared reports out: draws pages onto a paged device for printing and PDF, builds an RTF
 * document with each item placed on its page, and lays texts into an XLSX grid. Each file export
 * writes a temporary file from ReplacedFile and commits it only when it is complete, so the target
 * is replaced only by a whole file. Errors of files and writers become ReportError through
 * cannotWrite.
 */
#include "platform/report/report_export.h"

#include "platform/core/replaced_file.h"
#include "platform/report/report_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>

namespace kelmora::report {

namespace {

QPageLayout layoutOf(const PageSetup& setup) {
    // The page is described as printed; the layout wants the portrait size.
    const QSizeF portrait(std::min(setup.width, setup.height), std::max(setup.width, setup.height));
    // Zero margins, since the prepared items' positions already include the page margins;
    // ExactMatch keeps a custom size as given instead of matching it to a standard size.
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       setup.width > setup.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw ReportError(reportText(QStringLiteral("clCantWrite"), {path, why}));
}

// The file the export replaces when complete (ReplacedFile).
ReplacedFile replacedFile(const QString& path, const QString& suffix = {}) {
    // A ReplacedFile error becomes a ReportError naming the target path.
    try {
        return ReplacedFile(path, suffix);
    } catch (const FileWriteError& e) {
        cannotWrite(path, e.reason());
    }
}

void commit(ReplacedFile& file, const QString& path) {
    try {
        file.commit();
    } catch (const FileWriteError& e) {
        cannotWrite(path, e.reason());
    }
}

} // namespace

void renderPages(const PreparedReport& report, QPagedPaintDevice& device, int from, int to) {
    // A to of 0 or past the end means the last page, from is raised to 1, and an empty range draws
    // nothing; e.g. from 3 and to 0 on a 5-page report draw pages 3 to 5.
    const int count = report.pageCount();
    if (to <= 0 || to > count)
        to = count;
    from = std::max(1, from);
    if (from > to)
        return;
    // The first page's layout is set before begin(), which opens the first page; later pages set
    // theirs before newPage().
    device.setPageLayout(layoutOf(report.pages[from - 1].setup));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(reportText(QStringLiteral("clCantWrite"), {QString(), QString()}));
    // Millimetres map through the device's logical resolution; e.g. 1200 dpi gives about 47.24
    // pixels per mm.
    const double pxPerMm = device.logicalDpiX() / 25.4;
    for (int p = from; p <= to; ++p) {
        if (p > from) {
            device.setPageLayout(layoutOf(report.pages[p - 1].setup));
            device.newPage();
        }
        renderPage(report.pages[p - 1], painter, pxPerMm);
    }
    painter.end();
}

void printReport(const PreparedReport& report, QPrinter& printer) {
    // Full page: positions count from the paper's corner, not from the printer's margins.
    printer.setFullPage(true);
    int from = 1, to = 0;
    // Only an explicit page range narrows what prints; otherwise every page prints.
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    renderPages(report, printer, from, to);
}

void exportPdf(const PreparedReport& report, const QString& path) {
    // Written beside the target first: the target is replaced only by a
    // complete file.
    ReplacedFile target = replacedFile(path);
    {
        QFile temp(target.temporaryPath());
        if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            cannotWrite(path, temp.errorString());
        QPdfWriter writer(&temp);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Kelmora"));
        writer.setTitle(report.name);
        if (report.pages.isEmpty()) {
            // A report without pages is one empty page.
            QPainter painter(&writer);
        } else {
            renderPages(report, writer);
        }
    }
    // Writer and file are closed by leaving the scope above, so commit sees the finished file.
    commit(target, path);
}

// --- RTF ------------------------------------------------------------------------

namespace {

int twips(double mm) {
    // 1440 twips per inch and 25.4 mm per inch; e.g. 210 mm gives 11906 twips.
    return int(std::lround(mm * 1440.0 / 25.4));
}

QByteArray rtfText(const QString& text) {
    // Escapes RTF's backslash and braces and turns line breaks and tabs into control words; a CR
    // LF pair gives one line break.
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += '\\';
            out += char(u);
        } else if (c == QLatin1Char('\n')) {
            out += "\\line ";
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            out += "\\line ";
        } else if (c == QLatin1Char('\t')) {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            // other control characters are left out
        } else {
            // UTF-16 units as signed 16-bit numbers, '?' for readers without Unicode.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

} // namespace

QByteArray rtfDocument(const PreparedReport& report) {
    // The font table lists each family in order of first use, and its indexes become the \f
    // numbers; Arial stands in when there is no item.
    QStringList fonts;
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& item : page.items)
            if (!fonts.contains(item.font.family))
                fonts.push_back(item.font.family);
    if (fonts.isEmpty())
        fonts.push_back(QStringLiteral("Arial"));
    QList<QRgb> colors;
    // Colour indexes start at 1, since entry 0 of the colour table is the default, written as the
    // leading ';'.
    auto colorIndex = [&colors](const QColor& c) {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        qsizetype i = colors.indexOf(rgb);
        if (i < 0) {
            colors.push_back(rgb);
            i = colors.size() - 1;
        }
        return int(i + 1);
    };
    // Colours are collected while the body is written; the header follows.
    QByteArray body;
    for (qsizetype p = 0; p < report.pages.size(); ++p) {
        const PreparedPage& page = report.pages[p];
        if (p > 0)
            body += "\\sect";
        // Each page is its own section with its paper size and zero margins, matching the
        // positions measured from the paper's corner.
        body += "\\sectd\\pgwsxn" + QByteArray::number(twips(page.setup.width)) + "\\pghsxn" +
                QByteArray::number(twips(page.setup.height)) + (page.setup.landscape ? "\\lndscpsxn" : "") +
                "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        for (const PreparedItem& item : page.items) {
            const QRectF& r = item.rect;
            if (item.kind == ReportObject::Kind::Text) {
                // A text becomes a frame placed from the page's corner and shrunk by the text
                // padding; the minus sign of \absh makes the height exact, and width and height
                // stay at least 1 twip.
                body += "{\\pard\\plain\\pvpg\\phpg\\posx" +
                        QByteArray::number(twips(r.x() + kTextPaddingX)) + "\\posy" +
                        QByteArray::number(twips(r.y() + kTextPaddingY)) + "\\absw" +
                        QByteArray::number(std::max(1, twips(r.width() - 2 * kTextPaddingX))) + "\\absh-" +
                        QByteArray::number(std::max(1, twips(r.height() - 2 * kTextPaddingY))) + "\\nowrap";
                body += item.hAlign == HAlign::Left     ? "\\ql"
                        : item.hAlign == HAlign::Center ? "\\qc"
                                                        : "\\qr";
                const char* sides[] = {"\\brdrl", "\\brdrt", "\\brdrr", "\\brdrb"};
                const int bits[] = {FrameLeft, FrameTop, FrameRight, FrameBottom};
                for (int s = 0; s < 4; ++s)
                    if (item.frame & bits[s])
                        body += QByteArray(sides[s]) + "\\brdrs\\brdrw" +
                                QByteArray::number(std::clamp(int(item.frameWidth * 20), 1, 75)) + "\\brsp20";
                // \fs counts half points, so the size is doubled; e.g. 9 gives 18.
                body += "\\f" + QByteArray::number(fonts.indexOf(item.font.family)) + "\\fs" +
                        QByteArray::number(int(std::lround(item.font.size * 2))) +
                        (item.font.bold ? "\\b" : "") + (item.font.italic ? "\\i" : "") +
                        (item.font.underline ? "\\ul" : "") + "\\cf" +
                        QByteArray::number(colorIndex(item.color)) + ' ' + rtfText(item.text) + "\\par}\n";
            } else if (item.kind == ReportObject::Kind::Line || item.kind == ReportObject::Kind::Rect) {
                const bool line = item.kind == ReportObject::Kind::Line;
                const QColor c = item.color;
                // Lines and rectangles become drawing objects placed from the page; a line runs
                // from its rectangle's top left to its bottom right corner.
                body += "{\\*\\do\\dobxpage\\dobypage\\dodhgt0" + QByteArray(line ? "\\dpline" : "\\dprect") +
                        (line ? "\\dpptx0\\dppty0\\dpptx" + QByteArray::number(twips(r.width())) + "\\dppty" +
                                    QByteArray::number(twips(r.height()))
                              : QByteArray()) +
                        "\\dpx" + QByteArray::number(twips(r.x())) + "\\dpy" +
                        QByteArray::number(twips(r.y())) + "\\dpxsize" +
                        QByteArray::number(twips(r.width())) + "\\dpysize" +
                        QByteArray::number(twips(r.height())) + "\\dplinew" +
                        QByteArray::number(std::max(1, int(item.frameWidth * 20))) + "\\dplinecor" +
                        QByteArray::number(c.red()) + "\\dplinecog" + QByteArray::number(c.green()) +
                        "\\dplinecob" + QByteArray::number(c.blue()) + (line ? "" : "\\dpfillpat0") + "}\n";
            }
        }
        // An empty page still gets one paragraph, so its section has content.
        if (page.items.isEmpty())
            body += "\\pard\\par\n";
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fswiss " + rtfText(fonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    for (QRgb rgb : colors)
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
               "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    out += "}\n{\\info{\\title " + rtfText(report.name) + "}}\n";
    out += body;
    out += "}\n";
    return out;
}

void exportRtf(const PreparedReport& report, const QString& path) {
    ReplacedFile target = replacedFile(path);
    {
        QFile file(target.temporaryPath());
        const QByteArray document = rtfDocument(report);
        // The document is built in memory first; a failed open, a short write or a failed flush
        // all count as failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(document) != document.size() || !file.flush())
            cannotWrite(path, file.errorString());
    }
    commit(target, path);
}

// --- XLSX -----------------------------------------------------------------------

void exportXlsx(const PreparedReport& report, const QString& path) {
    // Columns: the distinct left edges of the texts; rows: the distinct top
    // edges, page after page (within half a millimetre counts as the same).
    struct Cell {
        double y;
        double x;
        const PreparedItem* item;
    };
    std::vector<Cell> cells;
    // Pages are stacked: each page's tops are shifted by the heights of the pages before, so rows
    // keep page order.
    double pageOffset = 0;
    for (const PreparedPage& page : report.pages) {
        for (const PreparedItem& item : page.items)
            if (item.kind == ReportObject::Kind::Text && !item.text.isEmpty())
                cells.push_back({pageOffset + item.rect.y(), item.rect.x(), &item});
        pageOffset += page.setup.height;
    }
    // Sorted values merge when within 0.5 mm of the last kept edge; e.g. 10, 10.3, 10.7 and 20
    // give 10, 10.7 and 20.
    auto snap = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        std::vector<double> out;
        for (double v : values)
            if (out.empty() || v - out.back() > 0.5)
                out.push_back(v);
        return out;
    };
    std::vector<double> xs, ys;
    for (const Cell& c : cells) {
        xs.push_back(c.x);
        ys.push_back(c.y);
    }
    const std::vector<double> columns = snap(xs), rows = snap(ys);
    auto indexOf = [](const std::vector<double>& edges, double v) {
        // The index of the last edge not above v + 0.5, so a value up to half a millimetre left of
        // its edge still falls into it; e.g. edges 10 and 20 put 19.6 into index 1.
        auto it = std::upper_bound(edges.begin(), edges.end(), v + 0.5);
        return int(it - edges.begin()) - 1;
    };

    ReplacedFile target = replacedFile(path, QStringLiteral("xlsx"));
    const QByteArray tempName = QFile::encodeName(target.temporaryPath());
    lxw_workbook_options options{};
    // Constant-memory mode is off because cells are written in any row order and joined texts
    // overwrite earlier cells.
    options.constant_memory = LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book)
        cannotWrite(path, QStringLiteral("libxlsxwriter"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    for (size_t c = 0; c < columns.size(); ++c) {
        // Each column spans to the next edge; the last one is 25 mm wide.
        const double width = (c + 1 < columns.size() ? columns[c + 1] - columns[c] : 25.0);
        // Excel's column width is in characters of about 1.9 mm.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(1.0, width / 1.9), nullptr);
    }
    std::map<std::pair<int, int>, QString> taken;
    for (const Cell& cell : cells) {
        const int row = indexOf(rows, cell.y), col = indexOf(columns, cell.x);
        const PreparedItem& item = *cell.item;
        lxw_format* format = item.font.bold ? bold : nullptr;
        auto key = std::make_pair(row, col);
        // The joined string overwrites the cell as text, even when the first text was written as a
        // number.
        if (taken.count(key)) {
            // Two texts in one cell: joined by a blank.
            QString joined = taken[key] + QLatin1Char(' ') + item.text;
            taken[key] = joined;
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), joined.toUtf8().constData(),
                                   format);
            continue;
        }
        taken[key] = item.text;
        // Single-number texts are written as numbers, so spreadsheets can calculate with them.
        if (item.hasNumber)
            worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), item.number, format);
        else
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), item.text.toUtf8().constData(),
                                   format);
    }
    // Closing the workbook writes the temporary file; only then is it committed.
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        cannotWrite(path, QString::fromUtf8(lxw_strerror(error)));
    commit(target, path);
}

} // namespace kelmora::report
