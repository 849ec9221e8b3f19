/*
 * GridPages reads a dataset's rows forward into printed pages on demand. readAhead fetches one
 * page at a time and records where each page starts: a bookmark for plain lists, a GroupedRows
 * cursor for grouped ones. pageRows serves a page from a small cache, or reads it again from its
 * recorded start. restart clears all reading state and must follow any change of format or
 * grouping. paintPage and printAll draw from pageRows and the page counts.
 */
#include "platform/report/grid_print.h"

#include "platform/db/cell_text.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/exchange/column_fit.h"
#include "platform/report/report_texts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelmora::report {

namespace {

// Grid widths are screen pixels at 96 per inch.
constexpr double kPointsPerPixel = 0.75;
// Points of blank space on each side of a cell's text, inside its column width; it is also added
// above and below in each row's height.
constexpr double kCellPadding = 2;
// Pages whose rows stay held for painting again.
constexpr int kPagesCached = 4;

// A font whose size counts in the painter's units (points here), so a page
// prints alike on the screen, a printer and a PDF.
QFont inPoints(QFont font) {
    // A font without a positive point size falls back to 8. The size is rounded to a whole pixel
    // size of at least 1, so 8.5 becomes 9.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 8;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

} // namespace

GridPages::GridPages(db::DataSet* dataSet, QList<ui::GridColumn> columns, QString title,
                     GridPageFormat format, QString notRunText)
    : m_dataSet(dataSet)
    , m_gridColumns(std::move(columns))
    , m_title(std::move(title))
    , m_format(std::move(format))
    , m_notRunText(std::move(notRunText)) {
    // The not-run state is fixed here for the object's life; layoutColumns, restart and painting
    // all branch on it.
    m_notRun = !m_dataSet || !m_dataSet->isActive();
    layoutColumns();
    restart();
}

void GridPages::setFormat(const GridPageFormat& format) {
    m_format = format;
    layoutColumns();
    restart();
}

void GridPages::setGrouping(const db::Grouping& grouping) {
    m_grouping = grouping;
    restart();
}

GridPages::Lines GridPages::recordLines(std::vector<QVariantList>&& rows) {
    Lines lines;
    lines.reserve(rows.size());
    for (QVariantList& values : rows) {
        db::GroupedLine line;
        line.values = std::move(values);
        lines.push_back(std::move(line));
    }
    return lines;
}

int GridPages::pagesFound() const {
    return int(m_groupedRows ? m_pageCursor.size() : m_pageStart.size());
}

void GridPages::layoutColumns() {
    m_columns.clear();
    m_fields.clear();
    for (const ui::GridColumn& c : m_gridColumns) {
        Column column;
        column.field = c.fieldName;
        column.title = c.title.isEmpty() ? c.fieldName : c.title;
        // A column without a width counts as 64 pixels; 100 pixels give 75 points.
        column.gridWidth = (c.width > 0 ? c.width : 64) * kPointsPerPixel;
        column.alignment = Qt::AlignLeft;
        // With no open dataset, every grid column is kept, left aligned and of type 0, because
        // there are no fields to look up.
        if (!m_notRun) {
            const db::Field* f = m_dataSet->findField(c.fieldName);
            if (!f)
                continue; // a column of a field the list lacks shows nothing
            column.alignment = db::cellAlignment(*f);
            column.type = int(f->type());
        }
        m_columns << column;
        // m_fields lists the kept columns' fields in column order, so value i of a row read with
        // it belongs to m_columns[i].
        m_fields << column.field;
    }
    // With no rows yet, each column is at least as wide as the grid shows it; reading the first
    // page fits the columns again from its values.
    fitColumns({});
}

void GridPages::fitColumns(const std::vector<QVariantList>& rows, const QList<QStringList>& texts) {
    // Each column as wide as its title and the values of the rows given
    // (the first page's) need on one line. On a page too narrow for all, a
    // date or number still stands whole, and a text keeps as many
    // characters (up to a dozen) as the page leaves room for; the columns
    // share what is left beyond those needs.
    const QFont gridFont = inPoints(m_format.gridFont);
    QFont headerFont = gridFont;
    headerFont.setBold(true);
    const QFontMetricsF plain(gridFont);
    const QFontMetricsF bold(headerFont);
    // room is the printable width between the margins of the page as turned.
    const double room = m_format.pageSize().width() - m_format.margins.left() - m_format.margins.right();
    const double pad = 2 * kCellPadding + 1;
    std::vector<double> natural, wholeNeed, textWant;
    for (int c = 0; c < m_columns.size(); ++c) {
        const Column& column = m_columns[c];
        const double title = bold.horizontalAdvance(column.title);
        double values = 0;
        for (const QVariantList& row : rows)
            values = std::max(values, plain.horizontalAdvance(cellText(column, row.value(c))));
        for (const QStringList& line : texts)
            values = std::max(values, bold.horizontalAdvance(line.value(c)));
        const auto type = db::FieldType(column.type);
        const bool whole = type == db::FieldType::DateTime || type == db::FieldType::Integer ||
                           type == db::FieldType::SmallInt || type == db::FieldType::Float ||
                           type == db::FieldType::Currency || type == db::FieldType::Boolean;
        const double want = std::max(title, values) + pad;
        natural.push_back(rows.empty() && texts.isEmpty() ? std::max(want, column.gridWidth) : want);
        // Dates, numbers and booleans must show their widest value whole; texts have no such floor
        // (0).
        wholeNeed.push_back(whole ? values + pad : 0);
        // For whole types only the title's width is subject to the text floor, so a narrow page
        // can shrink the title but never the value.
        textWant.push_back(whole ? std::min(title + pad, want) : want);
    }
    // The widest text floor, from a dozen characters down to three, with
    // which the needs fit the page.
    const auto needs = [&](double floor) {
        std::vector<double> minimum;
        for (size_t c = 0; c < natural.size(); ++c)
            minimum.push_back(std::max(wholeNeed[c], std::min(textWant[c], floor)));
        return minimum;
    };
    std::vector<double> minimum;
    // Floors are tried from 12 average characters down to 3, and the first whose needs sum within
    // room is kept; if none fits, the 3-character needs stay. With a 4-point average character and
    // pad 5, the 12-character floor is 53 points.
    for (int chars = 12; chars >= 3; --chars) {
        minimum = needs(plain.averageCharWidth() * chars + pad);
        if (std::accumulate(minimum.begin(), minimum.end(), 0.0) <= room)
            break;
    }
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    // A page with room to spare keeps the columns as wide as they want.
    const std::vector<double> widths =
        total <= room ? natural : exchange::fitColumnWidths(minimum, natural, room);
    for (int c = 0; c < m_columns.size(); ++c)
        m_columns[c].width = widths[size_t(c)];
}

void GridPages::restart() {
    m_pageStart.clear();
    m_lastBookmark.clear();
    m_cache.clear();
    m_pageCursor.clear();
    m_nextCursor = {};
    m_groupedRows.reset();
    // A not-run layout is complete at once, with exactly one page.
    m_complete = m_notRun;
    m_totalPages = m_notRun ? 1 : -1;
    if (m_notRun)
        return;
    if (!m_grouping.isEmpty()) {
        // The lines are known from the groups' counts.
        m_groupedRows = std::make_unique<db::GroupedRows>(*m_dataSet, m_grouping, m_fields);
        const qint64 lines = m_groupedRows->lineCount();
        const int first = rowsOnPage(0);
        // The first page holds rowsOnPage(0) lines and each later page rowsOnPage(1). For example,
        // 100 lines with 40 on the first page and 50 after give 1 + ceil(60/50) = 3 pages.
        m_totalPages = lines <= first ? 1 : int(1 + (lines - first + rowsOnPage(1) - 1) / rowsOnPage(1));
        return;
    }
    // A negative count leaves the total at -1 until reading reaches the end.
    const int count = m_dataSet->knownRecordCount();
    if (count >= 0) {
        const int first = rowsOnPage(0);
        m_totalPages = count <= first ? 1 : 1 + (count - first + rowsOnPage(1) - 1) / rowsOnPage(1);
    }
}

double GridPages::rowHeight() const {
    return QFontMetricsF(inPoints(m_format.gridFont)).height() + 2 * kCellPadding;
}

double GridPages::gridTop(int page) const {
    double top = m_format.margins.top() + m_format.headerHeight;
    if (page == 0)
        top += QFontMetricsF(inPoints(m_format.titleFont)).height() * 1.5;
    return top;
}

int GridPages::rowsOnPage(int page) const {
    const double bottom = m_format.pageSize().height() - m_format.margins.bottom() - m_format.footerHeight;
    // The column titles take one row.
    const double room = bottom - gridTop(page) - rowHeight();
    // There is at least one row per page, so reading always moves forward, even on a page too
    // short for any row.
    return std::max(1, int(room / rowHeight()));
}

int GridPages::knownPages() const {
    // The dataset's count is used while it still exceeds the pages found, or once reading is
    // complete; otherwise the result is the pages found so far, never fewer than 1.
    if (m_totalPages >= 0 && (m_complete || m_totalPages > pagesFound()))
        return m_totalPages;
    return std::max<int>(1, pagesFound());
}

QString GridPages::pageCountText() const {
    // Once a count is known the number shows without '+', even before every page has been read.
    const bool final = m_complete || m_totalPages >= 0;
    return QString::number(knownPages()) + (final ? QString() : QStringLiteral("+"));
}

bool GridPages::readAhead() {
    if (m_complete)
        return false;
    if (m_groupedRows) {
        const int page = int(m_pageCursor.size());
        // m_nextCursor is passed to read and then tested with atEnd, so this saved copy is the
        // only record of where the page starts.
        const db::GroupedRows::Cursor start = m_nextCursor;
        Lines lines = m_groupedRows->read(m_nextCursor, rowsOnPage(page));
        // An empty read after page 0 ends the list at the pages already found; an empty page 0 is
        // still recorded, so its titles print.
        if (lines.empty() && page > 0) {
            m_complete = true;
            m_totalPages = page;
            return false;
        }
        if (page == 0) {
            // The first page's records and group footers give the widths.
            std::vector<QVariantList> records;
            QList<QStringList> footers;
            for (const db::GroupedLine& line : lines) {
                if (line.kind == db::GroupedLine::Kind::Record)
                    records.push_back(line.values);
                else if (line.kind == db::GroupedLine::Kind::GroupFooter)
                    footers << lineTexts(line);
            }
            // Footer summaries count toward the widths, measured in bold as they are painted.
            fitColumns(records, footers);
        }
        for (const db::GroupedLine& line : lines)
            if (line.kind == db::GroupedLine::Kind::Record)
                ++m_rowsRead;
        m_pageCursor.push_back(start);
        // When the cache reaches four pages it is emptied whole rather than trimmed; pages dropped
        // from it are read again from their recorded start.
        if (m_cache.size() >= kPagesCached)
            m_cache.clear();
        m_cache.insert(page, std::move(lines));
        if (m_groupedRows->atEnd(m_nextCursor)) {
            m_complete = true;
            m_totalPages = page + 1;
            return false;
        }
        return true;
    }
    const int page = int(m_pageStart.size());
    const int wanted = rowsOnPage(page);
    // Page 0 reads from row 1; each later page reads after the last bookmark of the page before,
    // so plain pages are found strictly in order.
    db::DataSet::RowBlock block = page == 0 ? m_dataSet->rowsAt(1, wanted, m_fields)
                                            : m_dataSet->rowsAfter(m_lastBookmark, wanted, m_fields);
    m_rowsRead += block.size();
    // An empty block ends the list; an empty page 0 is cached as empty so it still paints its
    // titles.
    if (block.size() == 0) {
        m_complete = true;
        m_totalPages = std::max(1, page);
        if (page == 0)
            m_cache.insert(0, {});
        return false;
    }
    if (page == 0)
        fitColumns(block.values);
    m_pageStart.push_back(block.bookmarks.front());
    m_lastBookmark = block.bookmarks.back();
    if (m_cache.size() >= kPagesCached)
        m_cache.clear();
    m_cache.insert(page, recordLines(std::move(block.values)));
    // A short page is the last one: 30 rows where 40 fit means no more rows follow.
    if (int(m_cache[page].size()) < wanted) {
        m_complete = true;
        m_totalPages = page + 1;
        return false;
    }
    if (m_totalPages >= 0 && page + 1 >= m_totalPages) {
        // The count said so; a row added since shows when laid out again.
        m_complete = true;
        return false;
    }
    return true;
}

void GridPages::readAll() {
    while (readAhead()) {
    }
}

bool GridPages::hasPage(int page) {
    if (page < 0)
        return false;
    if (m_notRun)
        return page == 0;
    // Reading is sequential, so asking for page 50 first reads every page before it.
    while (pagesFound() <= page && !m_complete)
        readAhead();
    if (page == 0)
        return true; // an empty list still prints its titles
    return page < pagesFound();
}

const GridPages::Lines& GridPages::pageRows(int page) {
    static const Lines none;
    if (m_notRun || !hasPage(page))
        return none;
    auto it = m_cache.find(page);
    if (it != m_cache.end())
        return *it;
    if (page >= pagesFound())
        return none;
    Lines lines;
    if (m_groupedRows) {
        // The cursor is copied, so reading a page again never moves its stored start.
        db::GroupedRows::Cursor cursor = m_pageCursor[size_t(page)];
        lines = m_groupedRows->read(cursor, rowsOnPage(page));
        for (const db::GroupedLine& line : lines)
            if (line.kind == db::GroupedLine::Kind::Record)
                ++m_rowsRead;
    } else {
        db::DataSet::RowBlock block =
            m_dataSet->rowsFrom(m_pageStart[size_t(page)], rowsOnPage(page), m_fields);
        m_rowsRead += block.size();
        lines = recordLines(std::move(block.values));
    }
    if (m_cache.size() >= kPagesCached)
        m_cache.clear();
    // The returned reference points into the cache and holds only until a later pageRows call may
    // clear it.
    return *m_cache.insert(page, std::move(lines));
}

QString GridPages::cellText(const Column& column, const QVariant& v) const {
    return db::cellText(db::FieldType(column.type), v);
}

QStringList GridPages::lineTexts(const db::GroupedLine& line) const {
    if (line.kind == db::GroupedLine::Kind::Group)
        return {line.text};
    QStringList cells;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (line.kind == db::GroupedLine::Kind::Record) {
            cells << cellText(m_columns[c], line.values.value(c));
            continue;
        }
        QString text;
        const QList<db::Summary>& summaries = m_grouping.summaries;
        // Footer values match the grouping's summaries by index. A column takes the text of the
        // last summary naming its field, letter case ignored, and stays empty if none does.
        for (qsizetype k = 0; k < summaries.size() && k < line.values.size(); ++k)
            if (summaries[k].field.compare(m_columns[c].field, Qt::CaseInsensitive) == 0)
                text = db::summaryText(summaries[k].kind, db::FieldType(m_columns[c].type), line.values[k]);
        cells << text;
    }
    return cells;
}

QList<QStringList> GridPages::pageTexts(int page) {
    QList<QStringList> out;
    for (const db::GroupedLine& line : pageRows(page))
        out << lineTexts(line);
    return out;
}

void GridPages::paintPage(int page, QPainter& painter, double scale) {
    const Lines& rows = pageRows(page);
    painter.save();
    painter.scale(scale, scale);
    const QSizeF size = m_format.pageSize();
    const double left = m_format.margins.left();
    const double right = size.width() - m_format.margins.right();
    QPen line(Qt::black);
    line.setWidthF(0.5);
    painter.setPen(line);

    if (page == 0) {
        painter.setFont(inPoints(m_format.titleFont));
        const double top = m_format.margins.top() + m_format.headerHeight;
        // The title is centred in the band between the header and the grid top that gridTop(0)
        // reserves.
        painter.drawText(QRectF(left, top, right - left, gridTop(0) - top), Qt::AlignHCenter | Qt::AlignTop,
                         m_title);
    }

    const QFont gridFont = inPoints(m_format.gridFont);
    painter.setFont(gridFont);
    const QFontMetricsF metrics(gridFont);
    double y = gridTop(page);
    const double height = rowHeight();
    auto drawRow = [&](const QStringList& texts, bool header) {
        double x = left;
        for (int c = 0; c < m_columns.size(); ++c) {
            const Column& column = m_columns[c];
            const QRectF cell(x + kCellPadding, y, column.width - 2 * kCellPadding, height);
            const QString text = metrics.elidedText(texts.value(c), Qt::ElideRight, cell.width());
            painter.drawText(cell, (header ? Qt::AlignLeft : column.alignment) | Qt::AlignVCenter, text);
            x += column.width;
        }
        y += height;
        // Each row ends with a rule beneath it across the columns drawn.
        painter.drawLine(QPointF(left, y), QPointF(x, y));
    };
    QFont headerFont = gridFont;
    headerFont.setBold(true);
    painter.setFont(headerFont);
    QStringList titles;
    for (const Column& c : m_columns)
        titles << c.title;
    double gridWidth = 0;
    for (const Column& c : m_columns)
        gridWidth += c.width;
    painter.drawLine(QPointF(left, y), QPointF(left + gridWidth, y));
    drawRow(titles, true);
    painter.setFont(gridFont);
    if (m_notRun) {
        // In the not-run state, the message takes two row heights below the column titles, and no
        // rows are drawn.
        painter.drawText(QRectF(left, y, right - left, height * 2), Qt::AlignLeft | Qt::AlignVCenter,
                         m_notRunText);
    } else {
        QFont boldFont = gridFont;
        boldFont.setBold(true);
        for (const db::GroupedLine& line : rows) {
            if (line.kind == db::GroupedLine::Kind::Group) {
                // Across the row, indented by its level.
                painter.setFont(boldFont);
                const QFontMetricsF bold(boldFont);
                // Headings are indented three average bold characters per level: level 2 with
                // 5-point characters indents 2 + 30 = 32 points.
                const double indent = kCellPadding + bold.averageCharWidth() * 3 * line.level;
                const QRectF cell(left + indent, y, gridWidth - indent - kCellPadding, height);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                                 bold.elidedText(line.text, Qt::ElideRight, cell.width()));
                y += height;
                painter.drawLine(QPointF(left, y), QPointF(left + gridWidth, y));
                painter.setFont(gridFont);
            } else if (line.kind == db::GroupedLine::Kind::GroupFooter) {
                painter.setFont(boldFont);
                drawRow(lineTexts(line), false);
                painter.setFont(gridFont);
            } else {
                drawRow(lineTexts(line), false);
            }
        }
    }

    // The page number sits right aligned at the bottom of the footer band, above the bottom
    // margin.
    const double footerTop = size.height() - m_format.margins.bottom() - m_format.footerHeight;
    const QString number = footerText(page);
    painter.drawText(QRectF(left, footerTop, right - left, m_format.footerHeight),
                     Qt::AlignRight | Qt::AlignBottom, number);
    painter.restore();
}

QString GridPages::footerText(int page) const {
    // The page is counted from 1 and followed by the count text, which may end in '+'.
    return reportText(QStringLiteral("clPageOf"), {page + 1, pageCountText()});
}

bool GridPages::printAll(QPagedPaintDevice& device, int from, int to) {
    // Reading everything first makes the count final, so printed footers never show '+'.
    readAll();
    const QSizeF paper = m_format.paper;
    // The device gets no margins of its own, since the format's margins are already drawn into
    // each page.
    device.setPageLayout(QPageLayout(QPageSize(paper, QPageSize::Point),
                                     m_format.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(), QPageLayout::Point));
    // from and to count from 1, with 0 meaning no limit, and to is capped at the pages found;
    // asking for 3 to 10 of 5 pages prints pages 3 to 5.
    const int first = from > 0 ? from - 1 : 0;
    const int last = to > 0 ? std::min(to, knownPages()) - 1 : knownPages() - 1;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Device units per point: a 300 dpi device gives 300/72, about 4.17.
    const double scale = device.logicalDpiX() / 72.0;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        paintPage(page, painter, scale);
    }
    return painter.end();
}

} // namespace kelmora::report
