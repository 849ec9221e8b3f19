#pragma once

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/grouped_rows.h"
#include "platform/db/row_filter.h"
#include "platform/db/sort_order.h"
#include "platform/db/values_read.h"

#include "platform/widgets/db_controls.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

class QMenu;

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kelmora::db {
class DataSet;
class DataSource;
} // namespace kelmora::db

namespace kelmora::ui {

class FilterBar;
class FilterBox;
class FilterHeader;
class GridFooter;
class GroupByBox;

// One column of a grid: a field of the dataset, its title and width.
struct GridColumn {
    GridColumn() = default;
    GridColumn(QString field, QString columnTitle, int columnWidth = 0)
        : fieldName(std::move(field))
        , title(std::move(columnTitle))
        , width(columnWidth) {}

    QString fieldName;
    QString title;
    int width = 0;         // pixels; 0 leaves the view's default
    bool readOnly = false; // the column refuses editing even when the field allows it
    // For a looked-up field: edited as a drop-down of the lookup dataset's
    // names; choosing one sets the field's key (the row's code).
    bool dropDown = false;
    // A fixed pick list: edited as a drop-down of these texts.
    QStringList pickList;
    // Alignment of the cells; none: the field's own (numbers right).
    Qt::Alignment alignment;
};

// A table model over the dataset of a data source. Rows are the dataset's
// records, read in blocks as the view asks for them (a few blocks are
// kept), so a table of any size opens and scrolls reading only what is
// shown. Each row shown keeps its record's bookmark: choosing a row moves
// the dataset to that record by key, whatever other clients inserted or
// deleted meanwhile. Positions only place rows on the scroll bar: a block
// next to one held is read after (or before) it by key, the block of the
// current record around that record; only a jump far from every row held
// reads by position. The current record is the current row: the model
// reports where the dataset moved (currentRowChanged) and moves the
// dataset when the view asks (setCurrentRow). The current row always shows
// the record being edited; a record being inserted shows as an extra row
// where the current row was. Edits go through the fields; the record is
// posted when the dataset leaves it (another row, the Post action).
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // setData() with this role takes the key of a drop-down column.
    static constexpr int LookupKeyRole = Qt::UserRole + 1;

    explicit DataSetModel(QObject* parent = nullptr);

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return m_source; }
    db::DataSet* dataSet() const;
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    // The title of the columns on the field (a language's text).
    void setColumnTitle(const QString& fieldName, const QString& title);
    // No editing through the model at all.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }
    // Rows read at once (at least 1), and blocks kept.
    void setBlockSize(int rows);
    void setBlocksKept(int blocks);

    // The row of the dataset's current record; -1 when none.
    int currentRow() const { return m_current; }
    // Moves the dataset to the row (pending control values and edits are
    // settled first). False when the move was refused or failed; the
    // error is shown.
    bool setCurrentRow(int row);
    // Makes the row current and starts editing the record, as typing
    // into a cell does. False when the column or record cannot be edited
    // or the dataset's rules refused.
    bool beginEdit(const QModelIndex& index);
    bool isEditable(const QModelIndex& index) const;
    // The drop-down list of a column (lookup names or pick list).
    LookupItems dropDownItems(int column) const;

    // --- groups
    // What a row shows: a record, a group's row (its value and count) or
    // a group's footer (its summaries).
    enum class RowKind { Record, Group, GroupFooter };
    // Grouped by these fields (nested in this order; none: a plain list).
    // The dataset must be sorted by them first (the grid does that): the
    // rows of a group are then the `count` records after those of the
    // groups before it, read in blocks like any others. Groups, counts and
    // summaries are counted by the engine; a group's own groups are read
    // when it is first expanded. Rows are read-only while grouped.
    void setGrouping(const QStringList& fields);
    const QStringList& grouping() const { return m_groupFields; }
    bool isGrouped() const { return !m_groupFields.isEmpty(); }
    // Whether expanded groups end with a footer row of their summaries.
    void setGroupFooters(bool on);
    bool groupFooters() const { return m_groupFooters; }
    RowKind rowKind(int row) const;
    int groupLevel(int row) const;
    bool isExpanded(int row) const;
    void setExpanded(int row, bool expanded);
    void expandAll();
    void collapseAll();
    // "Status: Open (4)": the column's title, the value, the count.
    QString groupText(int row) const;
    // The grouping as the printout and the exports show it: the fields, their
    // columns' titles, the summaries and whether group footers show.
    db::Grouping outputGrouping() const;

    // --- summaries (the footer and the group footers)
    // Per column field, the summary its footer cell shows.
    void setSummaries(const QList<db::Summary>& summaries);
    const QList<db::Summary>& summaries() const { return m_summaries; }
    // Whether the totals are read (while a footer shows them).
    void setTotalsWanted(bool wanted);
    // The footer's text of a column (its summary over the filtered rows);
    // empty when the column has none.
    QString totalText(int column) const;

    // Records read from the dataset so far (a measure of laziness).
    qint64 rowsRead() const { return m_rowsRead; }

    // A long query result is shown without counting it first: the model
    // has the rows known so far and grows as the view asks for more, until
    // the result's end has been read.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Grows to the whole result (walking it once, in flat memory).
    void fetchAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);
    // The totals were read again.
    void totalsChanged();
    // The rows were read again from the dataset (opened, closed, filtered,
    // refreshed, another dataset).
    void synced();

private:
    void sync();
    void syncGrouped(bool regroup);
    // Rows removed from or added after the last one, to make `count`.
    void changeCountAtEnd(int count);
    void readTotals();
    struct GroupNode;
    void readChildren(GroupNode& node);
    // Reads the groups of `level` within the group of `parentValues` (none:
    // the outermost), whose first record is `start`, into `into`, and the
    // groups of those that stay expanded.
    void readGroups(db::DataSet& ds, std::vector<GroupNode>& into, int level,
                    const QVariantList& parentValues, int start);
    // Whether the group of these values was expanded before it was read again.
    bool wasExpanded(const QVariantList& groupValues) const;
    void addItems(GroupNode& node);
    void rebuildItems();
    int itemOf(int row) const;
    int rowOfStored(int stored) const;
    QString summaryText(const db::Summary& summary, const QVariant& value) const;
    void followCurrent();
    void currentValuesChanged();
    int computeCurrent();
    // The stored record (from 0) shown at a row; -1 for the new record.
    int storedIndex(int row) const;
    struct Block {
        std::vector<QVariantList> values;
        std::vector<QVariantList> bookmarks;
    };
    // The block holding a stored record, read when needed; null when it
    // cannot be read.
    const Block* block(int stored) const;
    Block readBlock(int block) const;
    QVariant storedValue(int stored, int column) const;
    QVariantList storedBookmark(int stored) const;
    db::Field* columnField(int column) const;
    void clearCache() const;
    // Rows that the current record was last shown at, to place the rows
    // around it after they are read anew.
    struct Anchor {
        int stored = -1;
        QVariantList bookmark;
    };

    QPointer<db::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<GridColumn> m_columns;
    QStringList m_readNames; // fields read per row, one per column
    bool m_readOnly = false;
    int m_blockSize = 64;
    int m_blocksKept = 8;
    int m_rowCount = 0;
    bool m_growing = false; // more rows than m_rowCount may follow
    bool m_syncing = false; // sync() is changing the rows
    int m_current = -1;
    int m_insertRow = -1;
    mutable std::map<int, Block> m_blocks;
    Anchor m_anchor;
    QVariantList m_currentBookmark;
    mutable std::deque<int> m_recent;
    mutable qint64 m_rowsRead = 0;
    mutable bool m_readFailed = false;
    // The dataset and filter of the rows counted last.
    const db::DataSet* m_syncedSet = nullptr;
    db::RowFilter m_syncedFilter;
    db::SortOrder m_syncedSort;

    // Groups: a tree of the groups read, and the rows it shows now.
    struct GroupNode {
        db::GroupRow group;
        int level = 0;
        int start = 0; // the record (from 0) of the group's first row
        bool expanded = false;
        bool childrenRead = false;
        std::vector<GroupNode> children;
    };
    struct Item {
        RowKind kind;
        GroupNode* node;
        int row;  // the first row it shows
        int rows; // rows it shows
    };
    QStringList m_groupFields;
    bool m_groupFooters = false;
    std::vector<GroupNode> m_groups;
    std::vector<Item> m_items;
    std::vector<int> m_recordItems; // items of records, in the order of their rows
    QSet<QString> m_expanded;       // groups expanded, by their values
    bool m_regroup = true;
    QList<db::Summary> m_summaries;
    bool m_totalsWanted = false;
    QVariantList m_totals;
};

// Edits cells of a DataSetModel: drop-downs for lookup and pick-list
// columns, Qt's editors otherwise. An editor opens only once the record
// is being edited; a refusal leaves the cell closed.
class DataSetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// A grid on a data source: titles, column lines, fixed row height, sorting by
// the column headers, grouping through the group-by box, a footer of column
// summaries, column filters when switched on; its own texts (boolean cells, the
// empty-grid text, its menus) come from lang::gridTexts(); the current row and
// the dataset follow each other; cells are edited in place unless editing is
// switched off. Sorting, grouping and summaries run in the database: the grid
// sets the dataset's sort order, so whatever else reads the dataset (printing,
// export) sees the rows in the grid's order.
//
//   auto* grid = new DBGrid(page);
//   grid->setObjectName("DBGrid1");
//   grid->setDataSource(dm.dataSource("WOChecklistDS"));
//   ui::GridColumn name("OperationName", tr("Operation Name"), 160);
//   name.dropDown = true; // choosing a name sets OperationCode
//   grid->setColumns({{"ItemNo", tr("No")}, {"OperationCode", tr("Code")}, name});
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    // A filter read under way is cancelled.
    ~DBGrid() override;

    void setDataSource(db::DataSource* source);
    void setColumns(const QList<GridColumn>& columns);
    void setColumnTitle(const QString& fieldName, const QString& title) {
        m_model->setColumnTitle(fieldName, title);
    }
    DataSetModel* dataSetModel() const { return m_model; }

    void setShowTitles(bool show);
    void setRowIndicator(bool show);
    void setEditingEnabled(bool enabled);
    bool editingEnabled() const { return !m_model->readOnly(); }
    // Hands the text of a cell being edited to its row and closes the
    // cell's editor (as leaving the cell does); nothing when none is open.
    void finishEditing();
    void setRowSelect(bool wholeRow);
    // Every row is this many pixels high.
    void setRowHeight(int pixels);
    // Whether a grid on an open dataset without rows shows the grid text
    // "scxGridNoDataInfoText" ("<No data to display>"); off by default.
    void setShowNoDataText(bool show);
    // The text shown over the empty grid now; empty when none is shown.
    QString noDataText() const;

    // Column filtering (off by default). With it on, each column whose
    // field the dataset can filter on shows a drop-down button in its
    // header; the button opens the column's filter box, and while the
    // dataset is filtered a bar under the grid shows the filter as text,
    // with a check box that switches it off and on and a button that
    // removes it. The filter is the dataset's row filter: what else shows
    // the dataset (printing, export) sees the same rows.
    void setColumnFiltering(bool on);
    bool columnFiltering() const { return m_columnFiltering; }
    // Whether the column shows the filter button.
    bool canFilterColumn(int column) const;
    // Whether the dataset is filtered on the column's field now.
    bool isColumnFiltered(int column) const;
    // Opens the column's filter box under its header section (the click
    // on the button); null when the column has no button.
    FilterBox* openFilterBox(int column);
    // The filter box open now; null when none.
    FilterBox* filterBox() const;
    // The custom filter dialog of the column, through the dialogs service;
    // OK sets the column's filter.
    void customFilter(int column);
    // Replaces the column's filter (a filter without conditions removes
    // it). False when the dataset refused; the error is shown.
    bool setColumnFilter(int column, const db::FieldFilter& filter);
    // Removes the whole filter (the bar's clear button).
    void clearFilter();
    // The filter builder on the grid's filter ("Customize..." on the bar),
    // through the dialogs service; OK and Apply set the filter it builds.
    void customizeFilter();
    // Switches the filter off, keeping it for the bar, and on again (the
    // bar's check box).
    void setFilterActive(bool active);
    // The filter as the bar shows it; empty when the grid has none.
    QString filterText() const;
    FilterBar* filterBar() const { return m_filterBar; }
    // The header, when it is one with filter buttons (the grid's own, or
    // one derived from it).
    FilterHeader* filterHeader() const;
    // A filter whose first rows may take a scan of the list (contains,
    // ends with, a tree of the filter builder, ...) is read on the
    // connection's background reader: meanwhile the grid shows
    // "Filtering..." with a Cancel button and takes no input, and the
    // dataset offers nothing that would change it (DataSet::isBusy). The
    // rows then shown are those the filter gives when read at once.
    bool isFiltering() const { return m_filterToken != 0; }
    // Stops the read under way (its statement is interrupted); the list
    // stays as it was before the filter.
    void cancelFiltering();
    // The same for any read of the rows the grid's dataset `ds` is to show
    // first (a list run again with other conditions): the statement is read
    // on the connection's background reader while the grid shows
    // "Filtering..." with Cancel, then `apply` takes the rows (its errors
    // are shown). False when the read could not start.
    bool readInBackground(db::DataSet* ds, const db::ValuesStatement& statement, const QString& what,
                          std::function<void(db::RowsRead)> apply);
    // The panel shown while filtering (null before the first one).
    QWidget* filteringPanel() const { return m_filteringPanel; }

    // --- sorting
    // A click on a column header sorts by the column alone, ascending, and
    // a second click descending; Shift+click adds the column to the sort
    // (or turns it round), Ctrl+click removes it. On by default.
    void setHeaderSorting(bool on) { m_headerSorting = on; }
    bool headerSorting() const { return m_headerSorting; }
    bool canSortColumn(int column) const;
    enum class SortClick { Only, Add, Remove };
    // What a click on the header does (the modifiers as above).
    void headerClicked(int column, SortClick how);
    // Sorts by the column: alone, or added to the columns sorted by.
    bool sortByColumn(int column, bool descending, bool keepOthers = false);
    // Removes the column from the sort (all columns when -1).
    bool clearSorting(int column = -1);
    // The columns sorted by, in order: 0 unsorted, else 1 ascending and
    // -1 descending.
    int columnSort(int column) const;
    db::SortOrder sortOrder() const { return m_sort; }

    // --- grouping
    // The group-by box above the header (hidden by default).
    void setGroupByBoxVisible(bool visible);
    bool groupByBoxVisible() const;
    GroupByBox* groupByBox() const { return m_groupBox; }
    // Whether the user may group by columns (on by default).
    void setColumnGrouping(bool on);
    bool columnGrouping() const { return m_columnGrouping; }
    bool canGroupColumn(int column) const;
    // Groups by the column, at `position` among the grouped columns (-1:
    // last); a grouped column moves there. False when it cannot be grouped.
    bool groupByColumn(int column, int position = -1);
    bool ungroupColumn(int column);
    // The grouped columns, outermost first.
    QList<int> groupedColumns() const;

    // --- columns
    void setColumnAlignment(int column, Qt::Alignment alignment);
    // Hides the column; the field chooser puts it back.
    void removeColumn(int column);
    void restoreColumn(int column);
    // The customization form with its page of removed columns.
    void showFieldChooser();
    void bestFit(int column);
    void bestFitAll();

    // --- footer
    void setFooterVisible(bool visible);
    bool footerVisible() const;
    GridFooter* footer() const { return m_footer; }
    void setGroupFootersVisible(bool visible);
    bool groupFootersVisible() const { return m_model->groupFooters(); }
    // The column's summary (SummaryKind::None removes it).
    bool setColumnSummary(int column, db::SummaryKind kind);
    db::SummaryKind columnSummary(int column) const;
    bool canSummarizeColumn(int column, db::SummaryKind kind) const;

    // --- menus (built when asked; shown by a right click)
    // The header's menu for a column.
    QMenu* headerMenu(int column);
    // The footer's menu of summaries for a column.
    QMenu* footerMenu(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    // Ctrl+End goes to the last row of the whole result.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    // Best fit: wide enough also for the column's summary in the footer
    // (group footers are rows, fitted as such).
    int sizeHintForColumn(int column) const override;
    void changeEvent(QEvent* event) override;

private:
    void followDataSet(int row);
    void viewMoved(const QModelIndex& current);
    void applyColumnWidths();
    void boxPicked(int column, int entry, const QVariant& value);
    // Fills the box with the values of the column among the first `rows`
    // rows of the list; false (the box closed) when the dataset refused.
    bool fillFilterBox(FilterBox* box, int rows);
    // Runs a read of a column's values on a thread of its own; `done` runs
    // on this thread when it ends, unless `context` has gone.
    void readValuesOffThread(db::ValuesRead read, QObject* context,
                             std::function<void(const db::ValuesRead::Result&)> done);
    // The filter to change: the one in force, or the one switched off.
    db::RowFilter editableFilter() const;
    bool applyFilter(const db::RowFilter& filter);
    // Reads a scanning filter's first rows in the background; false when
    // the read could not start (the error is shown).
    bool startFilterRead(db::DataSet* ds, db::DataSet::FilterRead read);
    void showFiltering(bool on);
    void updateFilterBar();
    void placeFilterBar();
    QString columnCaption(const QString& field) const;
    int columnOfField(const QString& field) const;
    bool applySort();
    // Connects the header in place (a derived one may replace the grid's own).
    void hookHeader();
    void placeBars();
    void paintGroupRows();
    void groupingChanged();

    DataSetModel* m_model;
    // The filter read under way: its token (0 when none), its number on
    // the reader and the dataset it filters.
    quint64 m_filterToken = 0;
    quint64 m_filterSerial = 0;
    quint64 m_filterReadId = 0;
    db::DataSet* m_filteringSet = nullptr;
    QMetaObject::Connection m_filteringWatch;
    QPointer<QWidget> m_filteringPanel;
    FilterBar* m_filterBar;
    GroupByBox* m_groupBox;
    GridFooter* m_footer;
    bool m_headerSorting = true;
    bool m_columnGrouping = true;
    db::SortOrder m_sort;
    QStringList m_grouped;
    const db::DataSet* m_orderedSet = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QHeaderView> m_hookedHeader;
    // The press on the header that may become a click or a drag.
    int m_pressedSection = -1;
    QPoint m_pressedAt;
    QPointer<FilterBox> m_filterBox;
    bool m_following = false;
    bool m_showNoDataText = false;
    bool m_columnFiltering = false;
    // A filter switched off through the bar, and the dataset it belongs to.
    db::RowFilter m_suspended;
    db::DataSet* m_suspendedSet = nullptr;
};

// The box above a grid's header: its caption asks for a column header to be
// dragged in; a column dropped there groups the grid by it, and a grouped
// column's button dragged out (onto the header) ungroups it.
class GroupByBox : public QWidget {
    Q_OBJECT
public:
    explicit GroupByBox(DBGrid* grid);
    static constexpr const char* kMimeType = "application/x-kelmora-grid-column";
    // Also on a drag that starts at a grouped column's button.
    static constexpr const char* kFromBoxMimeType = "application/x-kelmora-grouped-column";
    // The caption shown while nothing is grouped.
    QString caption() const;
    // The button rectangles of the grouped columns, outermost first.
    QList<QRect> buttonRects() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int dropPosition(const QPoint& at) const;
    DBGrid* m_grid;
    int m_pressedButton = -1;
    QPoint m_pressedAt;
};

// The row under a grid's rows with each column's summary; a right click
// on a column's cell opens its menu of summaries.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(DBGrid* grid);
    QSize sizeHint() const override;
    // The column under a point; -1 when none.
    int columnAt(int x) const;
    // The room a column's summary has, and the width its text needs there.
    static int textRoom(int columnWidth);
    static int widthFor(const QFontMetrics& metrics, const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DBGrid* m_grid;
};

} // namespace kelmora::ui
