#pragma once

#include "platform/db/grouped_rows.h"
#include "platform/widgets/dataset_grid.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace kelmora::db {
class DataSet;
}

namespace kelmora::report {

// The page of a printed grid: sizes in points (1/72 inch), the paper as
// held upright, turned when `landscape`.
struct GridPageFormat {
    QSizeF paper{612, 792}; // 8.5 x 11 in
    bool landscape = false;
    QMarginsF margins{36, 36, 36, 36};
    double headerHeight = 14.4;
    double footerHeight = 14.4;
    QFont titleFont;
    QFont gridFont;

    QSizeF pageSize() const { return landscape ? paper.transposed() : paper; }
};

// A grid's rows laid out into pages one page at a time: the title on the
// first page, the column titles on every page, one line per row, the page
// number in the footer. Rows are read from the dataset by key, a page at a
// time; of all pages only the first row's bookmark is kept (and the rows of
// the last few pages read), so a list of any length is laid out in flat
// memory and its first page without reading the rest.
//
// A grouped grid (setGrouping) prints as it shows with every group
// expanded: each group's heading line ("Status: Open (4)") before its
// records and, when the grid shows group footers, its footer line of
// summaries after them; the groups are counted by the engine once, and a
// page is then found again from where its lines start.
//
// A dataset that is missing or not open gives one page without rows that
// says so (`notRunText`).
class GridPages {
public:
    GridPages(db::DataSet* dataSet, QList<ui::GridColumn> columns, QString title, GridPageFormat format,
              QString notRunText = QString());

    const GridPageFormat& format() const { return m_format; }
    const QString& title() const { return m_title; }
    bool isNotRun() const { return m_notRun; }
    const QString& notRunText() const { return m_notRunText; }

    // Rows of a page: the first has less room, the title stands above.
    int rowsOnPage(int page) const;
    // Pages from 0. Reads forward as far as needed; false when the list
    // ends before `page`.
    bool hasPage(int page);
    // Pages found so far; the count is final once `complete()`.
    int knownPages() const;
    bool complete() const { return m_complete; }
    // "12" when final, "12+" while more pages may follow.
    QString pageCountText() const;
    // Reads the next page's rows (a slice of background work); false once
    // the end of the list is known.
    bool readAhead();
    // Reads to the end (what printing needs).
    void readAll();

    // The page footer: "Page 3 of 2632"; while the pages are still being
    // counted, of those known so far ("Page 3 of 40+"). Printing counts
    // them all first.
    QString footerText(int page) const;
    // Draws page `page` (which must exist) with the painter's origin at the
    // paper's top left corner and `scale` device units per point.
    void paintPage(int page, QPainter& painter, double scale);
    // Every page on a printer or PDF writer, `from`..`to` counted from 1
    // (0 for all). The device's page layout is set from the format. False
    // when the device cannot be painted on (a file that cannot be written).
    bool printAll(QPagedPaintDevice& device, int from = 0, int to = 0);

    // Rows read from the dataset so far (all pages, also those read twice).
    qint64 rowsRead() const { return m_rowsRead; }
    // The texts of one page's cells, as printed (tests and the search).
    QList<QStringList> pageTexts(int page);

    // Lays the pages out anew on another page format (row counts change).
    void setFormat(const GridPageFormat& format);
    // Lays the pages out anew in the grid's groups (none: a plain list).
    void setGrouping(const db::Grouping& grouping);

private:
    struct Column {
        QString field;
        QString title;
        double width = 0;     // points, as laid out
        double gridWidth = 0; // points, as the grid shows it
        Qt::Alignment alignment;
        int type = 0; // db::FieldType
    };
    void layoutColumns();
    // Column widths from the titles and the rows (the first page's), fitted
    // to the page.
    // `texts`: further lines' texts per column (group footers' summaries).
    void fitColumns(const std::vector<QVariantList>& rows, const QList<QStringList>& texts = {});
    void restart();
    double rowHeight() const;
    double gridTop(int page) const;
    using Lines = std::vector<db::GroupedLine>;
    const Lines& pageRows(int page);
    QString cellText(const Column& column, const QVariant& value) const;
    // The cells' texts of a line (a group's heading: its text alone).
    QStringList lineTexts(const db::GroupedLine& line) const;
    int pagesFound() const;
    static Lines recordLines(std::vector<QVariantList>&& rows);

    db::DataSet* m_dataSet;
    QList<ui::GridColumn> m_gridColumns;
    QList<Column> m_columns;
    QStringList m_fields;
    QString m_title;
    GridPageFormat m_format;
    QString m_notRunText;
    bool m_notRun = false;

    // The first row's bookmark of every page found.
    std::vector<QVariantList> m_pageStart;
    QVariantList m_lastBookmark;
    bool m_complete = false;
    int m_totalPages = -1; // known from the dataset's count
    qint64 m_rowsRead = 0;
    QHash<int, Lines> m_cache;

    // Grouped: where each page found starts, and where the next one does.
    db::Grouping m_grouping;
    std::unique_ptr<db::GroupedRows> m_groupedRows;
    std::vector<db::GroupedRows::Cursor> m_pageCursor;
    db::GroupedRows::Cursor m_nextCursor;
};

} // namespace kelmora::report
