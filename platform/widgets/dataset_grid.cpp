/*
 * Shows a data source's dataset as a table and keeps the view and the dataset's current record in
 * step. DataSetModel reads rows in blocks of fixed size, located by bookmark wherever it can,
 * turns the dataset's position into a view row, and can lay rows out as expandable groups with
 * footers and totals. DataSetDelegate edits lookup and pick-list columns with a combo box. DBGrid
 * puts the model in a QTableView and adds column filters (long ones read on a background reader),
 * header sorting, grouping by dragging a header into GroupByBox, and a totals footer (GridFooter).
 * Signals from the dataset go to sync or followCurrent, which emit currentRowChanged for the view
 * to follow. A move in the view goes back to the dataset through setCurrentRow, and m_following
 * keeps the two directions from feeding each other.
 */
#include "platform/widgets/dataset_grid.h"

#include "platform/core/date_format.h"
#include "platform/db/background_reader.h"
#include "platform/db/cell_text.h"
#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/field_chooser.h"
#include "platform/widgets/field_link.h"
#include "platform/widgets/filter_builder_dialog.h"
#include "platform/widgets/filter_controls.h"
#include "platform/widgets/filter_dialog.h"
#include "platform/widgets/filter_text.h"
#include "platform/widgets/guarded.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kelmora::ui {

namespace {

// How a value of the type shows in a cell.
QString displayText(db::FieldType type, const QVariant& v) {
    // Every cell's shown text, and a date cell's edit text, goes through the db layer's cellText,
    // so the grid and the footer format values the same way.
    return db::cellText(type, v);
}

// The fields of the columns that the dataset has. A column whose field it
// lacks is not read and shows empty (and is never editable).
QStringList namesRead(const db::DataSet& ds, const QStringList& columnFields) {
    // The order of columnFields is kept, so a row read with these names holds the present columns'
    // values in column order with the missing ones left out; storedValue counts the same way to
    // find a column's place in a row.
    QStringList names;
    for (const QString& name : columnFields)
        if (ds.findField(name))
            names << name;
    return names;
}

// The values a column's filter box offers at most.
constexpr int kFilterBoxValues = 1000;

} // namespace

// --- DataSetModel ------------------------------------------------------------

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// No source gives no dataset, and every reader of rows checks for that null before reading.
db::DataSet* DataSetModel::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DataSetModel::setDataSource(db::DataSource* source) {
    // The connections to the previous source are dropped first, so a source swapped out no longer
    // drives this model.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    // Set so that the first sync reads the totals, and the groups when grouped, for the new
    // source.
    m_regroup = true;
    if (source) {
        // A failed read while the dataset tells its views is shown once,
        // when the operation is over; the dataset and the other views go on.
        m_connections << connectDataSignal(source, &db::DataSource::dataChanged, this,
                                           [this] {
                                               // New rows can mean new groups and new totals, so
                                               // these are read again, not only the count.
                                               m_regroup = true;
                                               sync();
                                           })
                      << connectDataSignal(source, &db::DataSource::stateChanged, this, &DataSetModel::sync)
                      << connectDataSignal(source, &db::DataSource::scrolled, this,
                                           &DataSetModel::followCurrent)
                      << connectDataSignal(source, &db::DataSource::recordChanged, this,
                                           &DataSetModel::currentValuesChanged)
                      << connectDataSignal(source, &db::DataSource::fieldChanged, this,
                                           &DataSetModel::currentValuesChanged)
                      << connect(source, &QObject::destroyed, this, &DataSetModel::sync);
    }
    // Runs with a null source too: the dataset is then missing, the count becomes zero and the
    // view empties.
    sync();
}

void DataSetModel::setColumns(const QList<GridColumn>& columns) {
    // A full reset: a cached block holds only the columns read when it was read, so with other
    // columns every block is dropped and read again.
    beginResetModel();
    m_columns = columns;
    m_readNames.clear();
    for (const GridColumn& c : columns)
        m_readNames << c.fieldName;
    clearCache();
    endResetModel();
    // Emitted after the reset so that the view puts its current index back on the dataset's
    // record, which a reset clears.
    emit currentRowChanged(m_current);
}

void DataSetModel::setColumnTitle(const QString& fieldName, const QString& title) {
    // Field names compare without case, as everywhere in the grid. Every column of that field
    // takes the title, and only a column whose title changes emits headerDataChanged.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) != 0 ||
            m_columns[i].title == title)
            continue;
        m_columns[i].title = title;
        emit headerDataChanged(Qt::Horizontal, i, i);
    }
}

void DataSetModel::setBlockSize(int rows) {
    // At least one row, since block numbers and offsets come from dividing a stored index by this.
    // The cache is dropped because the same row lies in another block at another size.
    m_blockSize = std::max(1, rows);
    clearCache();
}

void DataSetModel::setBlocksKept(int blocks) {
    // At least one block is kept; block() drops the oldest read blocks beyond this count.
    m_blocksKept = std::max(1, blocks);
    clearCache();
}

// Const because block() fills the cache from const readers. Clearing m_readFailed lets the rows be
// tried again after a failed read.
void DataSetModel::clearCache() const {
    m_blocks.clear();
    m_recent.clear();
    m_readFailed = false;
}

// A block is read next to what is known of its neighbourhood: after the
// block before it or before the block after it (by key), around the
// current record when it falls in the block or near it, and only else by
// position.
DataSetModel::Block DataSetModel::readBlock(int number) const {
    // Called only from block(), which has already checked that there is a dataset.
    db::DataSet* ds = dataSet();
    const QStringList names = namesRead(*ds, m_readNames);
    // first is the 0-based stored index of the block's first row: block 3 with 50 rows per block
    // starts at 150.
    const int first = number * m_blockSize;
    Block out;
    // take appends a RowBlock's values and bookmarks to the block, keeping them in step, one
    // bookmark per row.
    auto take = [&out](db::DataSet::RowBlock&& rows) {
        out.values.insert(out.values.end(), std::make_move_iterator(rows.values.begin()),
                          std::make_move_iterator(rows.values.end()));
        out.bookmarks.insert(out.bookmarks.end(), std::make_move_iterator(rows.bookmarks.begin()),
                             std::make_move_iterator(rows.bookmarks.end()));
    };
    auto before = m_blocks.find(number - 1);
    // Only a full block before is followed: its last bookmark is then the row just before this
    // block's first, so reading after it lands exactly here.
    if (before != m_blocks.end() && int(before->second.bookmarks.size()) == m_blockSize) {
        take(ds->rowsAfter(before->second.bookmarks.back(), m_blockSize, names));
        return out;
    }
    auto after = m_blocks.find(number + 1);
    // Read backwards from the first row of the block after. For any block but block 0, a short
    // answer does not line up with this block's positions and the next way is tried; for block 0,
    // whatever comes back is taken.
    if (after != m_blocks.end() && !after->second.bookmarks.empty()) {
        db::DataSet::RowBlock rows = ds->rowsBefore(after->second.bookmarks.front(), m_blockSize, names);
        if (rows.size() == m_blockSize || number == 0) {
            take(std::move(rows));
            return out;
        }
    }
    // Around the current record: up to a few blocks away it is read from
    // there by key.
    constexpr int kNear = 4;
    // m_anchor holds the stored index of a record whose bookmark is known. Example: 50 rows per
    // block and the anchor at 620 (block 12): blocks 8 to 16 are read from the anchor by key.
    if (m_anchor.stored >= 0 && std::abs(m_anchor.stored / m_blockSize - number) <= kNear) {
        const int a = m_anchor.stored;
        // The anchor lies inside this block. Example: first 600, anchor 620: the 20 rows before
        // the anchor, then the 30 rows from the anchor on.
        if (a >= first && a < first + m_blockSize) {
            const int lead = a - first;
            db::DataSet::RowBlock head = ds->rowsBefore(m_anchor.bookmark, lead, names);
            // Fewer rows than lead before the anchor means it does not stand where m_anchor says,
            // so the block is read by position instead.
            if (head.size() == lead) {
                take(std::move(head));
                take(ds->rowsFrom(m_anchor.bookmark, m_blockSize - lead, names));
                return out;
            }
        } else if (a < first) {
            // Rows from just after the anchor up to the end of this block;
            // the block keeps its own part.
            const int skip = first - a - 1;
            db::DataSet::RowBlock rows = ds->rowsAfter(m_anchor.bookmark, skip + m_blockSize, names);
            // Fewer rows than skip means the rows end before this block, so it stays empty; this
            // branch never falls back to reading by position.
            if (rows.size() > skip) {
                out.values.assign(std::make_move_iterator(rows.values.begin() + skip),
                                  std::make_move_iterator(rows.values.end()));
                out.bookmarks.assign(std::make_move_iterator(rows.bookmarks.begin() + skip),
                                     std::make_move_iterator(rows.bookmarks.end()));
            }
            return out;
        } else {
            // The anchor lies after this block. Example: anchor 620 and block 11 (first 550): the
            // 70 rows before the anchor begin at 550, and the first 50 of them are this block's;
            // resize cuts off the rest.
            const int span = a - first;
            db::DataSet::RowBlock rows = ds->rowsBefore(m_anchor.bookmark, span, names);
            if (rows.size() == span) {
                rows.values.resize(size_t(m_blockSize));
                rows.bookmarks.resize(size_t(m_blockSize));
                take(std::move(rows));
                return out;
            }
        }
    }
    // Positions in the dataset count from 1, so stored index first is record first + 1; every
    // other place subtracts 1 from recNo the same way.
    take(ds->rowsAt(first + 1, m_blockSize, names));
    return out;
}

const DataSetModel::Block* DataSetModel::block(int stored) const {
    db::DataSet* ds = dataSet();
    // After one failed read no further reads are tried until clearCache, so a paint pass does not
    // run a failing query once for every cell.
    if (!ds || stored < 0 || m_readFailed)
        return nullptr;
    // Example: with 50 rows per block, stored 123 is in block 2; the callers take the offset, 23,
    // themselves.
    const int number = stored / m_blockSize;
    auto it = m_blocks.find(number);
    if (it == m_blocks.end()) {
        // Painting must never throw nor open a dialog: a failed read shows
        // empty cells until the rows are read anew.
        try {
            Block b = readBlock(number);
            // A running count of rows read from the dataset over all blocks; clearCache leaves it
            // as it is.
            m_rowsRead += qint64(b.values.size());
            it = m_blocks.emplace(number, std::move(b)).first;
        } catch (const std::exception& e) {
            m_readFailed = true;
            qWarning("kelmora: grid rows could not be read: %s", e.what());
            return nullptr;
        }
        // m_recent lists block numbers in the order they were read. A block found in the cache is
        // not moved to the back, so the first read goes first, not the least used.
        m_recent.push_back(number);
        // Example: with 3 blocks kept and blocks 0, 1 and 2 held, reading block 5 drops block 0.
        while (int(m_recent.size()) > m_blocksKept) {
            m_blocks.erase(m_recent.front());
            m_recent.pop_front();
        }
    }
    return &it->second;
}

QVariantList DataSetModel::storedBookmark(int stored) const {
    // Empty when there is no block (stored below 0, no dataset, a failed read) or when the block
    // came back shorter than the offset, as at the end of the rows; setCurrentRow takes empty as
    // no record to go to.
    const Block* b = block(stored);
    const int offset = stored % m_blockSize;
    if (!b || offset >= int(b->bookmarks.size()))
        return {};
    return b->bookmarks[size_t(offset)];
}

// The row of the current record: found by key among the rows held, else
// where the dataset knows it is (counting rows only when it must).
int DataSetModel::computeCurrent() {
    // The cheapest ways come first: the anchor, then the held blocks, then a position the dataset
    // knows, then a neighbour block read by key, and only last recNo.
    db::DataSet* ds = dataSet();
    if (!ds || !ds->isActive())
        return -1;
    // A new record has no stored place while it is inserted: its row is the one sync gave it.
    if (ds->state() == db::DataSetState::Insert)
        return m_insertRow;
    const QVariantList bookmark = ds->bookmark();
    // Kept so that sync can tell whether the record at the current row is still the one shown
    // there.
    m_currentBookmark = bookmark;
    if (bookmark.isEmpty())
        return -1;
    auto rowOf = [this](int stored) { return rowOfStored(stored); };
    if (m_anchor.stored >= 0 && ds->sameRecord(m_anchor.bookmark, bookmark))
        return rowOf(m_anchor.stored);
    auto findIn = [&](int number) {
        auto it = m_blocks.find(number);
        if (it == m_blocks.end())
            return -1;
        for (size_t i = 0; i < it->second.bookmarks.size(); ++i) {
            if (ds->sameRecord(it->second.bookmarks[i], bookmark))
                return rowOf(number * m_blockSize + int(i));
        }
        return -1;
    };
    // Every held block is searched, each bookmark compared with sameRecord: at most blocks kept
    // times rows per block comparisons.
    for (const auto& entry : m_blocks) {
        if (const int row = findIn(entry.first); row >= 0)
            return row;
    }
    // A position the dataset knows without counting (a jump to a position,
    // the first or last rows).
    if (const int known = ds->knownRecNo(); known > 0) {
        // The anchor moves to the known place, so the blocks read next start from this record by
        // key.
        m_anchor = {known - 1, bookmark};
        return rowOf(known - 1);
    }
    // A step from the row that was current (the dataset's next or prior
    // record) lands in the block next to it: read that one by key.
    const int was = storedIndex(m_current);
    // Held neighbours were searched above, so only missing ones are read; a neighbour below block
    // 0 or past the rows counted is skipped. Example: old row 149 with 50 per block tries block 3,
    // then block 1.
    if (m_current >= 0 && was >= 0 && m_blocks.count(was / m_blockSize)) {
        for (int number : {was / m_blockSize + 1, was / m_blockSize - 1}) {
            if (number < 0 || m_blocks.count(number) || number * m_blockSize >= m_rowCount)
                continue;
            // block() reads and caches the neighbour; a failed read caches nothing, and findIn
            // then finds no row.
            block(number * m_blockSize);
            if (const int row = findIn(number); row >= 0)
                return row;
        }
    }
    // Not among the rows shown (a jump): place it where the dataset says,
    // and read the rows around it from there.
    const int recNo = ds->recNo();
    if (recNo <= 0)
        return -1;
    // The held blocks were read around another place; dropping them makes readBlock read the rows
    // near the new anchor from it by key.
    clearCache();
    m_anchor = {recNo - 1, bookmark};
    return rowOf(recNo - 1);
}

// The rows were read anew or the state changed: count again, and reset
// the view only when the number of rows changed. The current record keeps
// its row when it is still the one shown there (after a post, a refresh,
// a cancel); the rows around it are read again by key.
void DataSetModel::sync() {
    // A grouped layout is synced by syncGrouped; m_regroup tells it whether to read the groups
    // again or only lay them out.
    if (isGrouped()) {
        const bool regroup = m_regroup;
        m_regroup = false;
        syncGrouped(regroup);
        return;
    }
    // The totals change with the rows, not with the state of an edit.
    if (m_regroup)
        readTotals();
    m_regroup = false;
    db::DataSet* ds = dataSet();
    int count = 0;
    bool growing = false;
    int insertRow = -1;
    int anchorStored = -1;
    QVariantList anchorBookmark;
    guarded(contextWidget(this), [&] {
        if (!ds || !ds->isActive())
            return;
        // A long query result is not counted: the rows known so far show,
        // and more are read as the view scrolls on (fetchMore).
        int seen = 0;
        // A negative total means the result is not counted yet; seen then holds how many rows the
        // dataset has read so far.
        const int total = ds->knownRecordCount(&seen);
        growing = total < 0;
        // Rows known before stay known while the same rows are read again;
        // another filter (or another dataset) makes other rows.
        const bool sameRows =
            ds == m_syncedSet && ds->rowFilter() == m_syncedFilter && ds->sortOrder() == m_syncedSort;
        // Example: a growing result with 120 rows seen and 300 shown before keeps 300 when
        // dataset, filter and sort are the same, and drops to 120 under another filter.
        count = growing ? (sameRows ? std::max(seen, m_rowCount) : seen) : total;
        // Sorted anew: the current record's place comes from the dataset.
        const bool resorted = ds->sortOrder() != m_syncedSort;
        m_syncedSet = ds;
        m_syncedFilter = ds->rowFilter();
        m_syncedSort = ds->sortOrder();
        if (ds->state() == db::DataSetState::Insert) {
            // The new record keeps the row it had, else takes the current row, else the end.
            // Example: 10 rows, current row 4: the insert row is 4 and the count 11.
            insertRow = m_insertRow >= 0 ? m_insertRow : (m_current >= 0 ? m_current : count);
            insertRow = std::clamp(insertRow, 0, count);
            ++count;
            return;
        }
        anchorBookmark = ds->bookmark();
        if (anchorBookmark.isEmpty())
            return;
        const int known = ds->knownRecNo();
        // Whether the record now current is still the one that was at the current row before this
        // sync.
        const bool sameRecord = ds->sameRecord(anchorBookmark, m_currentBookmark);
        const bool wasInserting = m_insertRow >= 0;
        // The anchor is chosen as the current record's stored index: its new place after an
        // insert; the dataset's known position when the record or the order changed; the old
        // current row when the record is the same or no position is known; else recNo.
        if (wasInserting) {
            // A new record takes its place in the dataset's order, which
            // need not be where it was typed: the rows around it are read
            // from there.
            anchorStored = known > 0 ? known - 1 : ds->recNo() - 1;
        } else if (known > 0 && (!sameRecord || resorted)) {
            anchorStored = known - 1;
        } else if (m_current >= 0 && !resorted && (sameRecord || known <= 0)) {
            // The stored record at the row that was current (after a delete
            // the next takes its row).
            anchorStored = m_current;
        } else {
            anchorStored = ds->recNo() - 1;
        }
        // Clamped into the rows counted; with none counted it is 0, still a place readBlock can
        // start from.
        anchorStored = std::clamp(anchorStored, 0, std::max(0, count - 1));
    });
    // A new record's row comes or goes: the rows are laid out anew. Other
    // rows (a detail's after its master moved, a list after a filter) are
    // shown in the places of those before, then rows removed from or added
    // at the end, so that views keep their columns and header as they are.
    const bool reset = insertRow != m_insertRow;
    const int before = m_rowCount;
    // newRows drops every cached block and marks all rows shown both before and after as changed,
    // so the view repaints them from the rows read anew.
    const auto newRows = [&] {
        clearCache();
        if (anchorStored >= 0)
            m_anchor = {anchorStored, anchorBookmark};
        const int shown = std::min(m_rowCount, count);
        // Not on a reset, which repaints everything, and not with no rows or no columns, where
        // index() would give no valid corner.
        if (!reset && shown > 0 && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(shown - 1, int(m_columns.size()) - 1));
    };
    {
        // The view's current index may follow removed rows: that is no
        // move of the user's.
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        m_growing = growing;
        if (reset) {
            beginResetModel();
            m_rowCount = count;
            m_insertRow = insertRow;
            newRows();
            endResetModel();
        } else {
            newRows();
            // Rows are only removed from or added at the end: those kept stay in place with their
            // columns and header.
            changeCountAtEnd(count);
        }
    }
    int current = -1;
    // Computed after the layout, since rowOfStored maps a stored index through the new
    // m_insertRow.
    guarded(contextWidget(this), [&] { current = computeCurrent(); });
    const bool moved = current != m_current;
    m_current = current;
    // Emitted also when only the count changed, so that the view puts its index back on the record
    // after rows were removed or added.
    if (reset || moved || count != before)
        emit currentRowChanged(m_current);
    // The grid updates its filter bar, its sort state and its group-by box on this.
    emit synced();
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    // Only the top level, and only while the result is still read; Qt's views call fetchMore when
    // they scroll near the end.
    return !parent.isValid() && m_growing;
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    db::DataSet* ds = dataSet();
    if (parent.isValid() || !m_growing || !ds || !ds->isActive())
        return;
    int seen = 0;
    int total = -1;
    // Example with 50 rows per block: 30 rows known asks for 50 more, 300 known asks for 300, and
    // 2000 known asks for 800.
    const bool read = guarded(contextWidget(this), [&] {
        // Reading the rows after those known tells whether there are more:
        // a block at first, then as many as are known, up to 16 blocks.
        ds->rowsAt(m_rowCount + 1, std::clamp(m_rowCount, m_blockSize, m_blockSize * 16));
        total = ds->knownRecordCount(&seen);
    });
    const int count = total >= 0 ? total : std::max(seen, m_rowCount);
    // No more rows, or none could be read: the count stays as it is.
    m_growing = read && total < 0 && count > m_rowCount;
    // The result ended before the rows already shown. Not while inserting: the row past the stored
    // ones is then the new record's.
    if (total >= 0 && total < m_rowCount && m_insertRow < 0) {
        // The result ended before the rows shown: those past its end go.
        clearCache();
        changeCountAtEnd(total);
    }
    // More rows seen: they are added at the end.
    if (count > m_rowCount)
        changeCountAtEnd(count);
}

void DataSetModel::changeCountAtEnd(int count) {
    // Qt's remove or insert signals cover only the tail; equal counts do nothing. Example: 100
    // rows going to 80 removes rows 80 to 99.
    if (count < m_rowCount) {
        beginRemoveRows(QModelIndex(), count, m_rowCount - 1);
        m_rowCount = count;
        endRemoveRows();
    } else if (count > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    }
}

void DataSetModel::fetchAll() {
    // Ends because each fetchMore either adds rows or clears m_growing, which happens when the
    // count is known or a read fails.
    while (canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
}

void DataSetModel::followCurrent() {
    // A move of the dataset's record without new rows. Only the old and the new current rows are
    // repainted, since data() reads the current row from the dataset's fields and the others from
    // the cache.
    const int previous = m_current;
    guarded(contextWidget(this), [&] { m_current = computeCurrent(); });
    if (previous == m_current)
        return;
    const int last = int(m_columns.size()) - 1;
    if (last >= 0) {
        // The old row may be gone when rows were removed meanwhile; only rows still in range are
        // repainted.
        if (previous >= 0 && previous < m_rowCount)
            emit dataChanged(index(previous, 0), index(previous, last));
        if (m_current >= 0 && m_current < m_rowCount)
            emit dataChanged(index(m_current, 0), index(m_current, last));
    }
    emit currentRowChanged(m_current);
}

void DataSetModel::currentValuesChanged() {
    // A value changed. When it also changed which row is current it is handled as a move, else
    // only the current row is repainted with the values as edited.
    int current = m_current;
    guarded(contextWidget(this), [&] { current = computeCurrent(); });
    if (current != m_current) {
        followCurrent();
        return;
    }
    const int last = int(m_columns.size()) - 1;
    if (m_current >= 0 && m_current < m_rowCount && last >= 0)
        emit dataChanged(index(m_current, 0), index(m_current, last));
}

int DataSetModel::storedIndex(int row) const {
    // Maps a view row to the record's 0-based stored index, or -1 for a row showing no stored
    // record. Grouped, a record item's rows count from its group's start.
    if (isGrouped()) {
        const int i = itemOf(row);
        if (i < 0 || m_items[size_t(i)].kind != RowKind::Record)
            return -1;
        // Example: a record item at row 10 for a group starting at stored 200: row 13 shows stored
        // 203.
        return m_items[size_t(i)].node->start + (row - m_items[size_t(i)].row);
    }
    // Plain list: rows after the insert row shift back by one. Example: insert row 4: row 3 is
    // stored 3, row 4 is -1 and row 6 is stored 5.
    if (m_insertRow < 0 || row < m_insertRow)
        return row;
    return row == m_insertRow ? -1 : row - 1;
}

int DataSetModel::rowOfStored(int stored) const {
    if (!isGrouped())
        return m_insertRow >= 0 && stored >= m_insertRow ? stored + 1 : stored;
    // The expanded group that holds the record, if any.
    auto it = std::upper_bound(m_recordItems.begin(), m_recordItems.end(), stored,
                               [this](int s, int item) { return s < m_items[size_t(item)].node->start; });
    if (it == m_recordItems.begin())
        return -1;
    const Item& item = m_items[size_t(*(it - 1))];
    const int offset = stored - item.node->start;
    // A record past that item's rows lies in a collapsed group or outside every group and has no
    // row: -1.
    return offset < item.rows ? item.row + offset : -1;
}

// --- DataSetModel: groups ---------------------------------------------------

void DataSetModel::setGrouping(const QStringList& fields) {
    // The same fields do nothing, so a repeated call does not read the groups again.
    if (fields == m_groupFields)
        return;
    m_groupFields = fields;
    m_groups.clear();
    m_items.clear();
    m_recordItems.clear();
    m_expanded.clear();
    m_regroup = true;
    // Back to a plain list: the model resets to zero rows, so the plain sync grows the count from
    // nothing with none of the grouped rows kept.
    if (!isGrouped()) {
        // Counted again as a plain list.
        beginResetModel();
        m_rowCount = 0;
        endResetModel();
    }
    // m_regroup is set, so sync reads the groups, or counts the rows, anew.
    sync();
}

void DataSetModel::setGroupFooters(bool on) {
    // Footers only change the layout: the groups are laid out again, not read again.
    if (on == m_groupFooters)
        return;
    m_groupFooters = on;
    if (isGrouped())
        syncGrouped(false);
}

void DataSetModel::readChildren(GroupNode& node) {
    db::DataSet* ds = dataSet();
    // Marked as read even when there are no child groups at the last level, so opening it again
    // asks nothing.
    node.childrenRead = true;
    node.children.clear();
    if (!ds || node.level + 1 >= m_groupFields.size())
        return;
    // The children begin at the node's own start and take its values as the filter for the next
    // level.
    readGroups(*ds, node.children, node.level + 1, node.group.values, node.start);
}

void DataSetModel::readGroups(db::DataSet& ds, std::vector<GroupNode>& into, int level,
                              const QVariantList& parentValues, int start) {
    // The dataset gives the groups of the first level + 1 fields under parentValues, each with its
    // count and its values for every summary, in m_summaries' order.
    std::vector<db::GroupRow> rows = ds.groups(m_groupFields.mid(0, level + 1), parentValues, m_summaries);
    into.reserve(rows.size());
    for (db::GroupRow& g : rows) {
        GroupNode& node = into.emplace_back();
        node.level = level;
        node.start = start;
        // A group the user had opened stays open when the groups are read again, found by its
        // values' key text.
        node.expanded = wasExpanded(g.values);
        // The counts add up in order to each group's start. Example: under start 100, groups of
        // 30, 5 and 12 rows start at 100, 130 and 135.
        start += int(g.count);
        node.group = std::move(g);
    }
    // Only after every sibling is placed, each open node reads its own children, recursively, so
    // the open part of the tree is read in full.
    for (GroupNode& node : into)
        if (node.expanded)
            readChildren(node);
}

bool DataSetModel::wasExpanded(const QVariantList& groupValues) const {
    // m_expanded holds the key text of every open group, added and removed by setExpanded,
    // expandAll and collapseAll.
    return !m_expanded.isEmpty() && m_expanded.contains(db::DataSet::keysText(groupValues));
}

void DataSetModel::addItems(GroupNode& node) {
    // Each item starts where the one before ended, so m_items stays sorted by row, which itemOf's
    // binary search needs.
    const int row = m_items.empty() ? 0 : m_items.back().row + m_items.back().rows;
    m_items.push_back({RowKind::Group, &node, row, 1});
    // A closed group shows only its own row.
    if (!node.expanded)
        return;
    if (node.level + 1 < m_groupFields.size()) {
        for (GroupNode& child : node.children)
            addItems(child);
    } else if (node.group.count > 0) {
        // The index the record item is about to take, kept for rowOfStored.
        m_recordItems.push_back(int(m_items.size()));
        m_items.push_back({RowKind::Record, &node, row + 1, int(node.group.count)});
    }
    if (m_groupFooters) {
        // The footer follows whatever came last: the records or the last child's items. Example: a
        // group at row 0 with 12 records gives items at rows 0, 1 (12 rows) and 13.
        const Item& last = m_items.back();
        m_items.push_back({RowKind::GroupFooter, &node, last.row + last.rows, 1});
    }
}

void DataSetModel::rebuildItems() {
    // Items point at nodes in m_groups and their children, so any change to those must be followed
    // by this before an item is used again.
    m_items.clear();
    m_recordItems.clear();
    m_items.reserve(m_groups.size());
    for (GroupNode& g : m_groups)
        addItems(g);
}

int DataSetModel::itemOf(int row) const {
    if (row < 0 || m_items.empty())
        return -1;
    // Finds the last item starting at or before row. Example: items at rows 0, 1 (12 rows) and 13:
    // row 7 is item 1.
    auto it = std::upper_bound(m_items.begin(), m_items.end(), row,
                               [](int r, const Item& item) { return r < item.row; });
    if (it == m_items.begin())
        return -1;
    const int i = int(it - m_items.begin()) - 1;
    // -1 for a row past the end of the item found.
    return row < m_items[size_t(i)].row + m_items[size_t(i)].rows ? i : -1;
}

// The groups are read again (rows read anew, another filter or sort) or
// only laid out again (expanded, collapsed); the current record keeps its
// row when its group is expanded.
void DataSetModel::syncGrouped(bool regroup) {
    db::DataSet* ds = dataSet();
    int anchorStored = -1;
    QVariantList anchorBookmark;
    guarded(contextWidget(this), [&] {
        // Read again only on a regroup; opening or closing keeps the tree and only lays it out.
        if (regroup) {
            m_groups.clear();
            if (ds && ds->isActive())
                readGroups(*ds, m_groups, 0, {}, 0);
        }
        // No current record while inserting: the new record has no place in a group.
        if (ds && ds->isActive() && ds->state() != db::DataSetState::Insert) {
            anchorBookmark = ds->bookmark();
            if (!anchorBookmark.isEmpty()) {
                // The anchor is kept only for the same record and unchanged groups; otherwise the
                // record's position comes from the dataset.
                if (m_anchor.stored >= 0 && ds->sameRecord(m_anchor.bookmark, anchorBookmark) && !regroup)
                    anchorStored = m_anchor.stored;
                else
                    anchorStored = ds->knownRecNo() > 0 ? ds->knownRecNo() - 1 : ds->recNo() - 1;
            }
        }
    });
    // readTotals guards its own read and emits totalsChanged.
    if (regroup)
        readTotals();
    // Always a full reset: grouped rows keep no fixed mapping to the rows shown before.
    beginResetModel();
    rebuildItems();
    m_rowCount = m_items.empty() ? 0 : m_items.back().row + m_items.back().rows;
    // Grouped rows are counted from the groups, so nothing is fetched later and there is no insert
    // row.
    m_growing = false;
    m_insertRow = -1;
    // Taken so that the next plain sync sees the same rows and keeps the count it knows.
    m_syncedSet = ds;
    m_syncedFilter = ds ? ds->rowFilter() : db::RowFilter();
    m_syncedSort = ds ? ds->sortOrder() : db::SortOrder();
    // Laying out again keeps the cached blocks, since opening or closing a group leaves every
    // stored index as it was.
    if (regroup)
        clearCache();
    m_anchor = anchorStored >= 0 ? Anchor{anchorStored, anchorBookmark} : Anchor{};
    m_currentBookmark = anchorBookmark;
    // -1 when the record's group is closed.
    m_current = anchorStored >= 0 ? rowOfStored(anchorStored) : -1;
    endResetModel();
    emit currentRowChanged(m_current);
    emit synced();
}

DataSetModel::RowKind DataSetModel::rowKind(int row) const {
    if (!isGrouped())
        return RowKind::Record;
    const int i = itemOf(row);
    // A row outside every item counts as a record row.
    return i < 0 ? RowKind::Record : m_items[size_t(i)].kind;
}

int DataSetModel::groupLevel(int row) const {
    const int i = isGrouped() ? itemOf(row) : -1;
    return i < 0 ? -1 : m_items[size_t(i)].node->level;
}

bool DataSetModel::isExpanded(int row) const {
    const int i = isGrouped() ? itemOf(row) : -1;
    return i >= 0 && m_items[size_t(i)].kind == RowKind::Group && m_items[size_t(i)].node->expanded;
}

void DataSetModel::setExpanded(int row, bool expanded) {
    const int i = isGrouped() ? itemOf(row) : -1;
    // Only a group's own row opens or closes.
    if (i < 0 || m_items[size_t(i)].kind != RowKind::Group)
        return;
    GroupNode& node = *m_items[size_t(i)].node;
    if (node.expanded == expanded)
        return;
    // The children are read before the node is marked open, so a failed read leaves it closed and
    // no layout is done.
    const bool ok = guarded(contextWidget(this), [&] {
        if (expanded && !node.childrenRead)
            readChildren(node);
    });
    if (!ok)
        return;
    node.expanded = expanded;
    // The key is kept so that the group stays open after the groups are read again.
    const QString key = db::DataSet::keysText(node.group.values);
    if (expanded)
        m_expanded.insert(key);
    else
        m_expanded.remove(key);
    // Laid out again without reading the groups anew.
    syncGrouped(false);
}

void DataSetModel::expandAll() {
    if (!isGrouped())
        return;
    // Each level's groups with one statement for all of them.
    const bool ok = guarded(contextWidget(this), [&] {
        db::DataSet* ds = dataSet();
        if (!ds)
            return;
        std::vector<GroupNode*> level;
        for (GroupNode& g : m_groups)
            level.push_back(&g);
        // Each depth is read with one call for every group of the next level, not one per parent.
        // Example with fields A and B: one call groups by A and B, and a row (a1, b2) goes to the
        // group a1.
        for (int depth = 0; !level.empty(); ++depth) {
            std::vector<GroupNode*> next;
            QHash<QString, GroupNode*> byValues;
            for (GroupNode* g : level) {
                g->expanded = true;
                m_expanded.insert(db::DataSet::keysText(g->group.values));
                byValues.insert(db::DataSet::keysText(g->group.values), g);
            }
            // The last level has no child groups to read.
            if (depth + 1 >= m_groupFields.size())
                break;
            const std::vector<db::GroupRow> rows =
                ds->groups(m_groupFields.mid(0, depth + 2), {}, m_summaries);
            for (GroupNode* g : level) {
                // Every parent's children are read afresh, also where they were read before.
                g->children.clear();
                g->childrenRead = true;
            }
            for (const db::GroupRow& r : rows) {
                // A row is handed to its parent by the key text of its first depth + 1 values; one
                // with no parent at this level is skipped.
                GroupNode* parent = byValues.value(db::DataSet::keysText(r.values.mid(0, depth + 1)));
                if (!parent)
                    continue;
                GroupNode child;
                child.group = r;
                child.level = depth + 1;
                // As in readGroups, a child starts at the parent's start plus the counts of the
                // siblings before it.
                child.start = parent->children.empty()
                                  ? parent->start
                                  : parent->children.back().start + int(parent->children.back().group.count);
                parent->children.push_back(std::move(child));
            }
            for (GroupNode* g : level)
                for (GroupNode& c : g->children)
                    next.push_back(&c);
            level = std::move(next);
        }
    });
    // Laid out only when every level was read; on a failure the layout stays as it was.
    if (ok)
        syncGrouped(false);
}

void DataSetModel::collapseAll() {
    // Every node is closed, and the remembered keys are cleared, so nothing opens again when the
    // groups are read anew.
    std::function<void(std::vector<GroupNode>&)> collapse = [&](std::vector<GroupNode>& nodes) {
        for (GroupNode& n : nodes) {
            n.expanded = false;
            collapse(n.children);
        }
    };
    collapse(m_groups);
    m_expanded.clear();
    // Laid out again only when grouped; otherwise there are no rows to change.
    if (isGrouped())
        syncGrouped(false);
}

QString DataSetModel::groupText(int row) const {
    // The group row's caption: the title of a column showing the group field (the last such
    // column's title) or else the field name, with the group's value at its level and its count,
    // formatted by groupRowText.
    const int i = isGrouped() ? itemOf(row) : -1;
    if (i < 0 || m_items[size_t(i)].kind != RowKind::Group)
        return {};
    const GroupNode& node = *m_items[size_t(i)].node;
    const QString& field = m_groupFields.value(node.level);
    QString title = field;
    for (const GridColumn& c : m_columns)
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0 && !c.title.isEmpty())
            title = c.title;
    const db::DataSet* ds = dataSet();
    const db::Field* f = ds ? ds->findField(field) : nullptr;
    const QVariant& value = node.group.values.value(node.level);
    // A field the dataset lacks is formatted as text.
    return db::groupRowText(title, f ? f->type() : db::FieldType::Text, value, node.group.count);
}

db::Grouping DataSetModel::outputGrouping() const {
    // The grouping described for the db layer's output: fields, titles, footers and summaries. A
    // title is empty when no column gives one, where groupText would use the field name.
    db::Grouping g;
    g.fields = m_groupFields;
    for (const QString& field : m_groupFields) {
        QString title;
        for (const GridColumn& c : m_columns)
            if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0 && !c.title.isEmpty())
                title = c.title;
        g.titles << title;
    }
    g.footers = m_groupFooters;
    g.summaries = m_summaries;
    return g;
}

// --- DataSetModel: summaries ------------------------------------------------

void DataSetModel::setSummaries(const QList<db::Summary>& summaries) {
    // Equal summaries do nothing. New ones change the totals and every group's values, so
    // m_regroup makes sync read both again.
    if (summaries == m_summaries)
        return;
    m_summaries = summaries;
    m_regroup = true;
    sync();
}

void DataSetModel::setTotalsWanted(bool wanted) {
    // Totals are read only while wanted; the grid wants them while its footer shows.
    if (wanted == m_totalsWanted)
        return;
    m_totalsWanted = wanted;
    readTotals();
}

// The footer's totals over the filtered rows, read by the engine.
void DataSetModel::readTotals() {
    // Cleared first, so a failed or unwanted read leaves no old totals shown; totalsChanged is
    // emitted either way and the footer repaints.
    m_totals.clear();
    db::DataSet* ds = dataSet();
    if (m_totalsWanted && !m_summaries.isEmpty() && ds && ds->isActive())
        guarded(contextWidget(this), [&] { m_totals = ds->totals(m_summaries); });
    emit totalsChanged();
}

QString DataSetModel::summaryText(const db::Summary& summary, const QVariant& value) const {
    const db::DataSet* ds = dataSet();
    const db::Field* f = ds ? ds->findField(summary.field) : nullptr;
    // A field the dataset lacks shows the raw value as text, except for Count, which is formatted
    // as an integer.
    if (!f && summary.kind != db::SummaryKind::Count)
        return value.isNull() ? QString() : value.toString();
    return db::summaryText(summary.kind, f ? f->type() : db::FieldType::Integer, value);
}

QString DataSetModel::totalText(int column) const {
    const QString& field = m_columns.value(column).fieldName;
    // m_totals lines up with m_summaries by index; the loop stops at the shorter, so with totals
    // not read every column shows nothing. The first summary on the column's field is used.
    for (qsizetype i = 0; i < m_summaries.size() && i < m_totals.size(); ++i)
        if (m_summaries[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return summaryText(m_summaries[i], m_totals[i]);
    return {};
}

QVariant DataSetModel::storedValue(int stored, int column) const {
    const Block* b = block(stored);
    const int offset = stored % m_blockSize;
    db::DataSet* ds = dataSet();
    // Empty for a missing block or row, and for a column whose field the dataset lacks, which was
    // not read.
    if (!b || offset >= int(b->values.size()) || !ds || !ds->findField(m_readNames.value(column)))
        return {};
    // The rows hold the columns whose field the dataset has, in order.
    int read = 0;
    // Example: columns A, B and C with B missing: a row holds A and C, so column 2 (C) is value 1.
    for (int c = 0; c < column; ++c)
        if (ds->findField(m_readNames[c]))
            ++read;
    return b->values[size_t(offset)].value(read);
}

db::Field* DataSetModel::columnField(int column) const {
    db::DataSet* ds = dataSet();
    // Null with no dataset, a closed one or a column out of range; every cell role that needs the
    // field checks for this.
    if (!ds || !ds->isActive() || column < 0 || column >= m_columns.size())
        return nullptr;
    return ds->findField(m_columns[column].fieldName);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount)
        return {};
    if (isGrouped()) {
        const int i = itemOf(index.row());
        const Item* item = i >= 0 ? &m_items[size_t(i)] : nullptr;
        // A group row shows its caption in the first column only; the grid also paints group rows
        // over the cells itself.
        if (item && item->kind == RowKind::Group)
            return role == Qt::DisplayRole && index.column() == 0 ? QVariant(groupText(index.row()))
                                                                  : QVariant();
        // A group footer shows in each column the group's value of the first summary on the
        // column's field; the group's summaries are indexed as m_summaries.
        if (item && item->kind == RowKind::GroupFooter) {
            if (role != Qt::DisplayRole)
                return {};
            const QString& field = m_columns.value(index.column()).fieldName;
            for (qsizetype s = 0; s < m_summaries.size(); ++s)
                if (m_summaries[s].field.compare(field, Qt::CaseInsensitive) == 0)
                    return summaryText(m_summaries[s], item->node->group.summaries.value(s));
            return {};
        }
    }
    const db::Field* f = columnField(index.column());
    if (!f)
        return {};
    if (role == Qt::TextAlignmentRole) {
        // The column's own alignment when it has one, else the field's default, and always centred
        // vertically.
        const Qt::Alignment own = m_columns[index.column()].alignment;
        return QVariant::fromValue((own ? own : db::cellAlignment(*f)) | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != LookupKeyRole)
        return {};
    if (role == LookupKeyRole) {
        // The key behind a drop-down cell: only the current row's is asked.
        if (index.row() != m_current || !f->isLookup())
            return {};
        const QStringList keys = db::DataSet::fieldNames(f->def().lookup->keyFields);
        const db::Field* key = keys.size() == 1 ? f->dataSet().findField(keys.first()) : nullptr;
        return key ? key->value() : QVariant();
    }
    QVariant value;
    if (index.row() == m_current) {
        // The current row reads the dataset's fields and not the cache, so it shows values as
        // edited before they are posted. A field read that throws shows empty instead of breaking
        // a paint.
        try {
            value = f->value(); // the record as being edited
        } catch (const std::exception&) {
            value = QVariant();
        }
    } else {
        // Other rows come from the cached blocks; the insert row maps to -1 and shows empty.
        value = storedValue(storedIndex(index.row()), index.column());
    }
    // A date is edited as the text it shows, in the program's format (a
    // date editor would take the locale's own, with two-digit years).
    if (role == Qt::EditRole && f->type() != db::FieldType::DateTime)
        return value;
    return displayText(f->type(), value);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DataSetModel::isEditable(const QModelIndex& index) const {
    // Never editable when the model is read-only or grouped: a grouped row has no place for typing
    // into a record.
    if (m_readOnly || !index.isValid() || isGrouped())
        return false;
    const GridColumn& c = m_columns[index.column()];
    const db::Field* f = columnField(index.column());
    // The column, the field and the dataset must each allow changes.
    if (c.readOnly || !f || !f->dataSet().canModify())
        return false;
    if (!f->isLookup())
        return !f->readOnly();
    // A lookup is edited only as a drop-down, since what is written is the key behind the shown
    // name.
    if (!c.dropDown)
        return false;
    const QStringList keys = db::DataSet::fieldNames(f->def().lookup->keyFields);
    // Exactly one key field and a lookup dataset; the key field itself must be writable.
    if (keys.size() != 1 || !f->dataSet().lookupDataSet(f->def().lookup->dataset))
        return false;
    const db::Field* key = f->dataSet().findField(keys.first());
    return key && !key->readOnly();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (isEditable(index))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setCurrentRow(int row) {
    // Refused during sync: index changes the view makes while rows are removed or reset follow the
    // rows, not the user.
    if (m_syncing)
        return false;
    db::DataSet* ds = dataSet();
    // A row past those known of a long result: read on up to it.
    while (row >= m_rowCount && canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
    // Out of range even after reading on, or no open dataset: nothing is moved.
    if (!ds || !ds->isActive() || row < 0 || row >= m_rowCount)
        return false;
    // Already there: nothing is asked of the dataset.
    if (row == m_current)
        return true;
    const int stored = storedIndex(row);
    if (stored < 0 && isGrouped())
        return true; // a group's row: the record stays where it is
    // No bookmark (rows not read, a failed read, the insert row) refuses the move.
    const QVariantList bookmark = storedBookmark(stored);
    if (bookmark.isEmpty())
        return false;
    bool found = false;
    const bool ok = guarded(contextWidget(this), [&] {
        // Leaving a new record posts (or cancels) it first; the record
        // chosen is then found by its key.
        found = ds->gotoBookmark(bookmark);
    });
    if (ok && !found) {
        // The record is gone (another client deleted it): show what is
        // stored now.
        guarded(contextWidget(this), [ds] { ds->refresh(); });
    }
    int current = -1;
    guarded(contextWidget(this), [&] { current = computeCurrent(); });
    // The row is checked against where the dataset really stands: a rule may have refused leaving
    // the record, or the refresh moved it. Emitting currentRowChanged sends the view back there.
    if (!ok || !found || current != row) {
        // Refused: the view goes back to the dataset's record.
        m_current = current;
        emit currentRowChanged(m_current);
        return false;
    }
    return true;
}

bool DataSetModel::beginEdit(const QModelIndex& index) {
    // Moves to the row first, which may be refused, then puts the dataset in edit unless it
    // already is. True only when it is editing afterwards, so a refused edit opens no editor.
    if (!isEditable(index))
        return false;
    db::DataSet* ds = dataSet();
    if (index.row() != m_current && !setCurrentRow(index.row()))
        return false;
    if (ds->isEditing())
        return true;
    guarded(contextWidget(this), [ds] { ds->edit(); });
    return ds->isEditing();
}

LookupItems DataSetModel::dropDownItems(int column) const {
    LookupItems items;
    if (column < 0 || column >= m_columns.size())
        return items;
    const GridColumn& c = m_columns[column];
    // A pick list gives each text as both key and shown text.
    if (!c.pickList.isEmpty()) {
        for (const QString& t : c.pickList) {
            items.keys << t;
            items.texts << t;
        }
        return items;
    }
    const db::Field* f = columnField(column);
    // Otherwise only drop-down lookup columns offer items.
    if (!c.dropDown || !f || !f->isLookup())
        return items;
    const db::LookupDef& l = *f->def().lookup;
    // const_cast only to give guarded a widget for its message; a failed read leaves the list
    // empty.
    guarded(contextWidget(const_cast<DataSetModel*>(this)), [&] {
        items = readLookupItems(f->dataSet().lookupDataSet(l.dataset), l.lookupKeyFields, l.resultField);
    });
    return items;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the edit role writes a value, and LookupKeyRole writes a lookup's key directly.
    if (role != Qt::EditRole && role != LookupKeyRole)
        return false;
    if (!beginEdit(index))
        return false;
    db::Field* f = columnField(index.column());
    return guarded(contextWidget(this), [&] {
        if (!f->isLookup()) {
            // A plain field takes the value as given; the field decides how to convert it.
            f->setValue(value);
            return;
        }
        const db::LookupDef& l = *f->def().lookup;
        QVariant key = value;
        if (role != LookupKeyRole) {
            // A name typed or pasted: the first row of the list with it.
            db::DataSet* list = f->dataSet().lookupDataSet(l.dataset);
            key = list ? list->lookup(l.resultField, {value}, l.lookupKeyFields) : QVariant();
            // A name not in the list refuses the edit, except an empty one, which writes a null
            // key and clears the lookup.
            if (key.isNull() && !value.toString().isEmpty())
                return;
        }
        // isEditable allows only lookups with one key field, so the first key field is the key.
        f->dataSet().fieldByName(db::DataSet::fieldNames(l.keyFields).first()).setValue(key);
    });
}

// --- DataSetDelegate ---------------------------------------------------------

QWidget* DataSetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    // const_cast because index.model() is const while beginEdit moves and edits the dataset.
    auto* model = const_cast<DataSetModel*>(qobject_cast<const DataSetModel*>(index.model()));
    if (!model)
        return QStyledItemDelegate::createEditor(parent, option, index);
    // A refused edit opens no editor at all.
    if (!model->beginEdit(index))
        return nullptr;
    const GridColumn& c = model->columns()[index.column()];
    if (c.dropDown || !c.pickList.isEmpty()) {
        auto* box = new QComboBox(parent);
        // NoInsert: text typed into the box is never added as a new item.
        box->setInsertPolicy(QComboBox::NoInsert);
        const LookupItems items = model->dropDownItems(index.column());
        // Each item carries its key as data, which setModelData writes back under LookupKeyRole.
        for (int i = 0; i < items.texts.size(); ++i)
            box->addItem(items.texts[i], items.keys[i]);
        return box;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void DataSetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* model = qobject_cast<const DataSetModel*>(index.model());
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!model || !box || index.column() >= model->columns().size()) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const GridColumn& c = model->columns()[index.column()];
    // A drop-down selects by key, compared as text so that a number key matches its string; a null
    // key or one not found leaves no item chosen.
    if (c.dropDown) {
        const QVariant key = index.data(DataSetModel::LookupKeyRole);
        int found = -1;
        for (int i = 0; i < box->count() && found < 0 && !key.isNull(); ++i) {
            if (box->itemData(i).toString() == key.toString())
                found = i;
        }
        box->setCurrentIndex(found);
    } else {
        // A pick list selects the item whose text is exactly the cell's edit text, or none.
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
    }
}

void DataSetDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    auto* ours = qobject_cast<DataSetModel*>(model);
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!ours || !box || index.column() >= ours->columns().size()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // -1 means nothing was chosen: setData is not called and the field keeps its value.
    if (box->currentIndex() < 0)
        return; // nothing chosen: the cell keeps its value
    // A drop-down writes the chosen key; a pick list writes the chosen text.
    if (ours->columns()[index.column()].dropDown)
        model->setData(index, box->currentData(), DataSetModel::LookupKeyRole);
    else
        model->setData(index, box->currentText(), Qt::EditRole);
}

// --- DBGrid ------------------------------------------------------------------

void DBGrid::finishEditing() {
    // Lets an open cell editor write its value into the dataset and closes it; with no editor open
    // nothing happens.
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
    , m_filterBar(new FilterBar(this))
    , m_groupBox(new GroupByBox(this))
    , m_footer(new GridFooter(this)) {
    setHorizontalHeader(new FilterHeader(this));
    setModel(m_model);
    setItemDelegate(new DataSetDelegate(this));
    // Qt's own sorting stays off: header clicks reach eventFilter and sort through the dataset.
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Any key starts editing, but the model decides per cell whether it can be edited.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Not clickable, so Qt's header takes no click; the event filter handles clicks, drags and
    // drops on the header viewport.
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A row as high as a line of text plus 6 pixels.
    setRowHeight(fontMetrics().height() + 6);
    // Two directions: the model's current row moves the view's index (followDataSet), and the
    // view's index moves the dataset (viewMoved); m_following keeps the first from starting the
    // second.
    connect(m_model, &DataSetModel::currentRowChanged, this, &DBGrid::followDataSet);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { viewMoved(current); });
    // A reset forgets the section widths, so they are set again from the columns.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumnWidths);
    m_filterBar->hide();
    connect(m_model, &DataSetModel::synced, this, &DBGrid::updateFilterBar);
    connect(m_filterBar, &FilterBar::clearClicked, this, &DBGrid::clearFilter);
    connect(m_filterBar, &FilterBar::customizeClicked, this, &DBGrid::customizeFilter);
    connect(m_filterBar, &FilterBar::activeToggled, this, &DBGrid::setFilterActive);
    m_groupBox->hide();
    m_footer->hide();
    hookHeader();
    auto footerUpdate = [this] { m_footer->update(); };
    connect(m_model, &DataSetModel::totalsChanged, this, footerUpdate);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, footerUpdate);
    connect(m_model, &DataSetModel::synced, this, [this] {
        // Another dataset (or one sorted elsewhere): the grid takes its order.
        const db::DataSet* ds = m_model->dataSet();
        if (ds != m_orderedSet) {
            m_orderedSet = ds;
            m_sort = ds ? ds->sortOrder() : db::SortOrder();
            // A grouping made on another dataset is dropped, and the layout goes back to a plain
            // list.
            if (!m_grouped.isEmpty()) {
                m_grouped.clear();
                groupingChanged();
            }
        }
        // The box's buttons show the sort direction, which may have changed.
        m_groupBox->update();
    });
}

void DBGrid::hookHeader() {
    QHeaderView* header = horizontalHeader();
    // Called again from setColumns and updateGeometries: a header set later is hooked once, and
    // the same one is never hooked twice.
    if (header == m_hookedHeader)
        return;
    m_hookedHeader = header;
    header->viewport()->installEventFilter(this);
    // The header viewport takes drops: buttons dragged out of the group-by box ungroup there.
    header->viewport()->setAcceptDrops(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is for the section under the point; outside every section headerMenu gives
        // none.
        const int column = horizontalHeader()->logicalIndexAt(at);
        if (QMenu* menu = headerMenu(column))
            menu->popup(horizontalHeader()->mapToGlobal(at));
    });
    auto footerUpdate = [this] { m_footer->update(); };
    // The footer's cells follow the header's sections, so it repaints as they move or resize.
    connect(header, &QHeaderView::sectionResized, this, footerUpdate);
    connect(header, &QHeaderView::sectionMoved, this, footerUpdate);
}

void DBGrid::setDataSource(db::DataSource* source) {
    m_model->setDataSource(source);
}

void DBGrid::setColumns(const QList<GridColumn>& columns) {
    hookHeader();
    // The model resets first; the widths are then set on the new sections.
    m_model->setColumns(columns);
    applyColumnWidths();
}

void DBGrid::applyColumnWidths() {
    const auto& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        // A width of 0 or less leaves the column at the view's own width.
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    }
}

void DBGrid::setShowTitles(bool show) {
    horizontalHeader()->setVisible(show);
}

void DBGrid::setRowIndicator(bool show) {
    verticalHeader()->setVisible(show);
}

void DBGrid::setEditingEnabled(bool enabled) {
    m_model->setReadOnly(!enabled);
}

void DBGrid::setRowSelect(bool wholeRow) {
    setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DBGrid::setRowHeight(int pixels) {
    // A minimum of 1 allows rows lower than the header's default minimum; rows are Fixed, so every
    // row takes this height.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(pixels);
}

void DBGrid::setShowNoDataText(bool show) {
    m_showNoDataText = show;
    viewport()->update();
}

QString DBGrid::noDataText() const {
    // Only when asked for, with a dataset and no rows at all.
    if (!m_showNoDataText || !m_model->dataSet() || m_model->rowCount() > 0)
        return {};
    return lang::gridTexts().text(QStringLiteral("scxGridNoDataInfoText"));
}

void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // Group rows are painted over the table's own cells, then the no-data text over everything.
    paintGroupRows();
    const QString text = noDataText();
    if (text.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, text);
}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Ctrl+End reads all of a growing result first, so the move lands on the true last row.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier))
        m_model->fetchAll();
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::keyboardSearch(const QString&) {
    // A grid row is found through the record jump, never by typing.
}

void DBGrid::followDataSet(int row) {
    // A row out of range, like -1 for no record, leaves the view where it is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex now = currentIndex();
    if (now.isValid() && now.row() == row)
        return;
    m_following = true;
    // The column the user is in is kept.
    const QModelIndex target = m_model->index(row, now.isValid() ? now.column() : 0);
    // With whole-row selection the row is selected; otherwise only the current index moves.
    selectionModel()->setCurrentIndex(
        target,
        QItemSelectionModel::ClearAndSelect |
            (selectionBehavior() == SelectRows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    scrollTo(target);
    m_following = false;
}

void DBGrid::viewMoved(const QModelIndex& current) {
    // A move the grid makes itself, or an invalid index, moves no record.
    if (m_following || !current.isValid())
        return;
    // A refused move makes the model emit currentRowChanged, which puts the view back on the
    // dataset's record.
    m_model->setCurrentRow(current.row());
}

// --- DBGrid: column filters -------------------------------------------------

void DBGrid::setColumnFiltering(bool on) {
    m_columnFiltering = on;
    // Switching off closes an open box.
    if (!on && m_filterBox)
        m_filterBox->close();
    updateFilterBar();
}

bool DBGrid::canFilterColumn(int column) const {
    const db::DataSet* ds = m_model->dataSet();
    // A column filters only when filtering is on, the dataset is open and the field is one it has
    // and can filter on.
    if (!m_columnFiltering || !ds || !ds->isActive() || column < 0 || column >= m_model->columns().size())
        return false;
    const QString& field = m_model->columns()[column].fieldName;
    return ds->findField(field) && ds->canFilterField(field);
}

bool DBGrid::isColumnFiltered(int column) const {
    const db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    // By the filter in force on the dataset; a switched-off filter marks no column.
    return ds->rowFilter().find(m_model->columns()[column].fieldName) != nullptr;
}

FilterHeader* DBGrid::filterHeader() const {
    return qobject_cast<FilterHeader*>(horizontalHeader());
}

FilterBox* DBGrid::filterBox() const {
    return m_filterBox;
}

FilterBox* DBGrid::openFilterBox(int column) {
    // One box at a time: an open one closes first, even when this call opens none.
    if (m_filterBox)
        m_filterBox->close();
    // None while a filter read runs.
    if (!canFilterColumn(column) || isFiltering())
        return nullptr;
    db::DataSet* ds = m_model->dataSet();
    const QString field = m_model->columns()[column].fieldName;
    // A switched-off filter's choices are still what the box shows as chosen.
    const db::RowFilter filter = editableFilter();
    auto* box = new FilterBox(column, ds->findField(field)->type(), {}, filter.find(field), this);
    connect(box, &FilterBox::picked, this, [this](int c, FilterBox::Entry entry, const QVariant& value) {
        boxPicked(c, int(entry), value);
    });
    // "(More...)": the values of ten times as many rows.
    auto rows = std::make_shared<int>(db::DataSet::kDistinctRows);
    // The row count is shared with the handler, so each "(More...)" multiplies the last:
    // kDistinctRows, then ten and a hundred times that.
    connect(box, &FilterBox::moreRequested, this, [this, box, rows](int) {
        *rows *= 10;
        fillFilterBox(box, *rows);
    });
    // Below the header section, at least as wide as the column.
    const QHeaderView* header = horizontalHeader();
    box->setMinimumWidth(columnWidth(column));
    // Placed in screen coordinates under the section's left edge and the header's bottom.
    box->move(header->mapToGlobal(QPoint(header->sectionViewportPosition(column), header->height())));
    m_filterBox = box;
    // A failed first read has already closed the box.
    if (!fillFilterBox(box, *rows))
        return nullptr;
    box->show();
    // The list takes focus so the keyboard chooses at once.
    box->list()->setFocus();
    return box;
}

bool DBGrid::fillFilterBox(FilterBox* box, int rows) {
    db::DataSet* ds = m_model->dataSet();
    const int column = box->column();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    const QString field = m_model->columns()[column].fieldName;
    // The values are read on the connection's background reader (a thread
    // and a connection of its own, kept between reads): the box is open and
    // the window answers meanwhile. A dataset that holds its rows answers
    // at once.
    std::optional<db::ValuesRead> read;
    // No read comes back for a dataset that answers at once; a call that throws closes the box.
    if (!guarded(this, [&] { read = ds->distinctValuesRead(field, kFilterBoxValues, rows); })) {
        box->close();
        return false;
    }
    if (!read) {
        QVariantList values;
        bool more = false;
        // more tells whether there are values past those given, for the box to offer "(More...)".
        if (!guarded(this, [&] { values = ds->distinctValues(field, kFilterBoxValues, rows, &more); })) {
            box->close();
            return false;
        }
        box->showValues(values, more);
        return true;
    }
    // The reader's connection is made here, so that a failure shows now.
    if (!guarded(this, [&] { ds->connection()->backgroundReader(db::ReaderRole::Values); })) {
        box->close();
        return false;
    }
    // The box shows that values are being read until the result comes.
    box->showReading();
    // Delivered on this thread; not at all when the box has gone.
    readValuesOffThread(std::move(*read), box, [box](const db::ValuesRead::Result& result) {
        // A failed read shows an empty list, and the box stays open.
        if (result.error.isEmpty())
            box->showValues(result.read.values, result.read.more);
        else
            box->showValues({}, false);
    });
    return true;
}

// Reads the values on the database's reader for value lists; `done` runs on
// this thread, and not at all once `context` has gone.
void DBGrid::readValuesOffThread(db::ValuesRead read, QObject* context,
                                 std::function<void(const db::ValuesRead::Result&)> done) {
    db::BackgroundReader& reader = m_model->dataSet()->connection()->backgroundReader(db::ReaderRole::Values);
    // The result is shared, so the job writes it on the reader's thread and the callback reads it
    // on this one.
    auto result = std::make_shared<db::ValuesRead::Result>();
    reader.submit(
        [read = std::move(read), result](QSqlDatabase& db, const db::Dialect&) { *result = read.runOn(db); },
        context,
        [result, done = std::move(done)](const QString& error) {
            // An error from the reader is kept only when the job left none of its own.
            if (!error.isEmpty() && result->error.isEmpty())
                result->error = error;
            done(*result);
        });
}

DBGrid::~DBGrid() {
    // A read still running is cancelled and its dataset's busy state cleared before the grid goes.
    cancelFiltering();
}

void DBGrid::boxPicked(int column, int entry, const QVariant& value) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return;
    const QString field = m_model->columns()[column].fieldName;
    const db::Field* f = ds->findField(field);
    if (!f)
        return;
    // The chosen entry replaces every condition of this column's filter; All leaves it with no
    // conditions.
    db::FieldFilter chosen{field, f->type(), {}, false};
    switch (FilterBox::Entry(entry)) {
    case FilterBox::Entry::All:
        break;
    case FilterBox::Entry::Custom:
        // Custom opens the dialog instead of choosing here.
        customFilter(column);
        return;
    case FilterBox::Entry::Blanks:
        chosen.conditions.push_back({db::FilterOperator::IsNull, {}});
        break;
    case FilterBox::Entry::NonBlanks:
        chosen.conditions.push_back({db::FilterOperator::IsNotNull, {}});
        break;
    case FilterBox::Entry::Value:
        chosen.conditions.push_back({db::FilterOperator::Equal, value});
        break;
    case FilterBox::Entry::More:
    case FilterBox::Entry::Reading:
        // Read more values, or wait for them: nothing is chosen.
        return;
    }
    setColumnFilter(column, chosen);
}

void DBGrid::customFilter(int column) {
    // Values are read on this thread, up to kFilterBoxValues, for the dialog's list; a failed read
    // opens no dialog.
    if (!canFilterColumn(column))
        return;
    db::DataSet* ds = m_model->dataSet();
    const GridColumn& c = m_model->columns()[column];
    QVariantList values;
    if (!guarded(this, [&] { values = ds->distinctValues(c.fieldName, kFilterBoxValues); }))
        return;
    const db::RowFilter filter = editableFilter();
    FilterDialog dialog(c.fieldName, columnCaption(c.fieldName), ds->findField(c.fieldName)->type(),
                        filter.find(c.fieldName), values, this);
    // Cancelling the dialog keeps the filter as it was.
    if (dialogs().showModal(dialog) != QDialog::Accepted)
        return;
    setColumnFilter(column, dialog.filter());
}

bool DBGrid::setColumnFilter(int column, const db::FieldFilter& filter) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    const QString& field = m_model->columns()[column].fieldName;
    const db::Field* f = ds->findField(field);
    if (!f)
        return false;
    // The column's field and type override the caller's, and this field's part of the whole
    // filter, a switched-off one included, is replaced, so other columns keep theirs.
    db::FieldFilter columnFilter = filter;
    columnFilter.field = field;
    columnFilter.type = f->type();
    db::RowFilter whole = editableFilter();
    whole.set(std::move(columnFilter));
    return applyFilter(whole);
}

void DBGrid::clearFilter() {
    // The switched-off filter is forgotten too, so the bar's toggle cannot bring it back.
    m_suspended.clear();
    m_suspendedSet = nullptr;
    db::DataSet* ds = m_model->dataSet();
    if (ds && !ds->rowFilter().isEmpty())
        applyFilter(db::RowFilter());
    updateFilterBar();
}

void DBGrid::customizeFilter() {
    db::DataSet* ds = m_model->dataSet();
    if (!ds || !m_columnFiltering)
        return;
    std::vector<FilterBuilderField> fields;
    // Only columns that can filter are offered, each with its caption and type.
    for (int column = 0; column < m_model->columns().size(); ++column) {
        if (!canFilterColumn(column))
            continue;
        const QString& name = m_model->columns()[column].fieldName;
        fields.push_back({name, columnCaption(name), ds->findField(name)->type()});
    }
    FilterBuilderDialog dialog(std::move(fields), editableFilter(), this);
    // The value boxes' lists are read as the column boxes read theirs: on a
    // thread of their own, the dialog answering meanwhile.
    dialog.setValuesRequester([this, ds, d = &dialog](const QString& field) {
        std::optional<db::ValuesRead> read;
        if (!guarded(this, [&] { read = ds->distinctValuesRead(field, kFilterBoxValues); })) {
            d->showValues(field, {});
            return;
        }
        if (!read) {
            QVariantList values;
            guarded(this, [&] { values = ds->distinctValues(field, kFilterBoxValues); });
            d->showValues(field, values);
            return;
        }
        readValuesOffThread(std::move(*read), d, [d, field](const db::ValuesRead::Result& result) {
            d->showValues(field, result.error.isEmpty() ? result.read.values : QVariantList());
        });
    });
    // The dialog's apply handler and its acceptance both go through applyFilter, which may read in
    // the background.
    dialog.setApplyHandler([this](const db::RowFilter& filter) { return applyFilter(filter); });
    if (dialogs().showModal(dialog) == QDialog::Accepted)
        applyFilter(dialog.filter());
}

void DBGrid::setFilterActive(bool active) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds)
        return;
    // Switching on puts back a filter kept aside for this same dataset.
    if (active) {
        if (m_suspendedSet == ds && !m_suspended.isEmpty())
            applyFilter(m_suspended);
    } else if (!ds->rowFilter().isEmpty()) {
        const db::RowFilter kept = ds->rowFilter();
        // Kept aside only when clearing it succeeded, so a refused clear leaves the filter on and
        // nothing kept.
        if (guarded(this, [ds] { ds->setRowFilter(db::RowFilter()); })) {
            m_suspended = kept;
            m_suspendedSet = ds;
        }
    }
    updateFilterBar();
}

db::RowFilter DBGrid::editableFilter() const {
    const db::DataSet* ds = m_model->dataSet();
    if (!ds)
        return {};
    // The filter the user edits: the one switched off while the dataset has none in force, else
    // the dataset's.
    if (m_suspendedSet == ds && !m_suspended.isEmpty() && ds->rowFilter().isEmpty())
        return m_suspended;
    return ds->rowFilter();
}

bool DBGrid::applyFilter(const db::RowFilter& filter) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds)
        return false;
    // A filter asked for while another is read replaces it.
    cancelFiltering();
    std::optional<db::DataSet::FilterRead> read;
    bool ok = guarded(this, [&] {
        // mayScan marks a filter that can take long to read; on an open connection it is read in
        // the background, otherwise it is set at once on this thread.
        if (db::DataSet::mayScan(filter) && ds->connection() && ds->connection()->isOpen())
            read = ds->filterRead(filter);
    });
    if (ok && read) {
        ok = startFilterRead(ds, std::move(*read));
    } else if (ok) {
        ok = guarded(this, [&] { ds->setRowFilter(filter); });
        // A filter set replaces any switched-off one.
        if (ok) {
            m_suspended.clear();
            m_suspendedSet = nullptr;
        }
    }
    updateFilterBar();
    return ok;
}

bool DBGrid::startFilterRead(db::DataSet* ds, db::DataSet::FilterRead read) {
    // Shared because the handler applies the whole FilterRead when its rows come.
    auto shared = std::make_shared<db::DataSet::FilterRead>(std::move(read));
    return readInBackground(ds, shared->statement, shared->what, [this, ds, shared](db::RowsRead rows) {
        ds->setRowFilter(*shared, std::move(rows));
        m_suspended.clear();
        m_suspendedSet = nullptr;
    });
}

bool DBGrid::readInBackground(db::DataSet* ds, const db::ValuesStatement& statement, const QString& what,
                              std::function<void(db::RowsRead)> apply) {
    cancelFiltering();
    db::BackgroundReader* reader = nullptr;
    if (!ds || !guarded(this, [&] {
            // No connection is a DatabaseError, which guarded shows like any other failure.
            if (!ds->connection())
                throw db::DatabaseError(QStringLiteral("%1: no connection").arg(what));
            reader = &ds->connection()->backgroundReader(db::ReaderRole::Filter);
        }))
        return false;
    // Each read gets a new serial; only the handler whose token is still m_filterToken applies its
    // rows, so a cancelled read (token 0) or a replaced one does nothing.
    const quint64 token = ++m_filterSerial;
    auto rows = std::make_shared<db::RowsRead>();
    m_filterToken = token;
    m_filteringSet = ds;
    m_filterReadId = reader->submit(
        [statement, what, rows](QSqlDatabase& db, const db::Dialect&) {
            *rows = db::readStatementRows(db, statement, what);
        },
        this,
        [this, token, rows, apply = std::move(apply)](const QString& error) {
            if (token != m_filterToken)
                return; // cancelled, or replaced by another read
            db::DataSet* set = m_filteringSet;
            cancelFiltering(); // the read is over: only the grid's state goes back
            // The grid may show another dataset by now: the rows are not applied to it.
            if (!set || set != m_model->dataSet())
                return;
            guarded(this, [&] {
                // An error from the reader is thrown inside guarded, so it is shown like a failure
                // on this thread.
                if (!error.isEmpty())
                    throw db::DatabaseError(error);
                apply(std::move(*rows));
            });
            updateFilterBar();
        });
    // The dataset is marked busy until cancelFiltering, which every ending of the read goes
    // through.
    ds->setBusy(true);
    // The dataset closed meanwhile (its connection too), or the grid shows
    // another one: the read is void. (A list not yet run is read closed.)
    if (db::DataSource* source = m_model->dataSource())
        m_filteringWatch =
            connect(source, &db::DataSource::stateChanged, this, [this, wasActive = ds->isActive()] {
                const db::DataSet* current = m_model->dataSet();
                // Cancelled when the grid shows another dataset or none, or when a dataset open at
                // the start has since closed.
                if (isFiltering() &&
                    (current != m_filteringSet || !current || (wasActive && !current->isActive())))
                    cancelFiltering();
            });
    showFiltering(true);
    return true;
}

void DBGrid::cancelFiltering() {
    if (!isFiltering())
        return;
    db::DataSet* ds = m_filteringSet;
    const quint64 id = m_filterReadId;
    // Cleared first, so a handler already queued finds no matching token and does nothing.
    m_filterToken = 0;
    m_filterReadId = 0;
    m_filteringSet = nullptr;
    disconnect(m_filteringWatch);
    if (ds) {
        // The reader is asked to stop only on an open connection.
        if (db::Connection* c = ds->connection(); c && c->isOpen())
            guarded(this, [&] { c->backgroundReader(db::ReaderRole::Filter).cancel(id); });
        ds->setBusy(false);
    }
    showFiltering(false);
}

void DBGrid::showFiltering(bool on) {
    if (on && !m_filteringPanel) {
        // Built on the first read and kept, hidden between reads.
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("FilteringPanel"));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(panel);
        auto* label = new QLabel(QCoreApplication::translate("DBGrid", "Filtering..."), panel);
        label->setObjectName(QStringLiteral("FilteringLabel"));
        label->setTextFormat(Qt::PlainText);
        auto* bar = new QProgressBar(panel);
        bar->setObjectName(QStringLiteral("FilteringProgress"));
        // A range of 0 to 0 shows a busy bar without a value.
        bar->setRange(0, 0); // no total: it moves while the read runs
        bar->setTextVisible(false);
        bar->setMaximumWidth(120);
        auto* cancel = new QPushButton(QCoreApplication::translate("DBGrid", "Cancel"), panel);
        cancel->setObjectName(QStringLiteral("FilteringCancel"));
        // Cancel also refreshes the bar, since the filter asked for was not applied.
        connect(cancel, &QPushButton::clicked, this, [this] {
            cancelFiltering();
            updateFilterBar();
        });
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->addWidget(cancel);
        m_filteringPanel = panel;
    }
    // While the read runs nothing in the grid changes the list: its rows,
    // header, bars and boxes take no input; the panel's Cancel does.
    viewport()->setEnabled(!on);
    horizontalHeader()->setEnabled(!on);
    verticalHeader()->setEnabled(!on);
    m_filterBar->setEnabled(!on);
    m_groupBox->setEnabled(!on);
    m_footer->setEnabled(!on);
    // An open filter box is closed when a read starts.
    if (m_filterBox && on)
        m_filterBox->close();
    if (!m_filteringPanel)
        return;
    if (on) {
        m_filteringPanel->adjustSize();
        const QRect area = viewport()->geometry();
        // Centred over the rows; a panel larger than them sits at their top-left.
        m_filteringPanel->move(area.x() + std::max(0, (area.width() - m_filteringPanel->width()) / 2),
                               area.y() + std::max(0, (area.height() - m_filteringPanel->height()) / 2));
        m_filteringPanel->raise();
        m_filteringPanel->show();
        // The keyboard reaches Cancel while the rest of the grid takes no input.
        if (auto* cancel = m_filteringPanel->findChild<QPushButton*>(QStringLiteral("FilteringCancel")))
            cancel->setFocus();
    } else {
        m_filteringPanel->hide();
    }
}

QString DBGrid::columnCaption(const QString& field) const {
    // The column's title, or its field name when the title is empty; a field no column shows keeps
    // its own name.
    for (const GridColumn& c : m_model->columns())
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return c.title.isEmpty() ? c.fieldName : c.title;
    return field;
}

QString DBGrid::filterText() const {
    // Empty when column filtering is off or there is no filter. A switched-off filter still shows,
    // so the bar can switch it on again.
    if (!m_columnFiltering)
        return {};
    const db::RowFilter filter = editableFilter();
    if (filter.isEmpty())
        return {};
    return ui::filterText(filter, [this](const QString& field) { return columnCaption(field); });
}

void DBGrid::updateFilterBar() {
    const db::DataSet* ds = m_model->dataSet();
    // A filter switched off belongs to its dataset; one set since replaces it.
    if (m_suspendedSet && (m_suspendedSet != ds || !ds->rowFilter().isEmpty())) {
        m_suspended.clear();
        m_suspendedSet = nullptr;
    }
    const QString text = filterText();
    const bool show = !text.isEmpty();
    // The second argument tells whether the filter is in force, rather than switched off.
    if (show)
        m_filterBar->showFilter(text, ds && !ds->rowFilter().isEmpty());
    // The margins change only when the bar shows or hides.
    if (show == m_filterBar->isHidden()) {
        m_filterBar->setVisible(show);
        updateGeometries();
    }
    placeFilterBar();
    // The header repaints so its filter buttons show which columns are filtered.
    horizontalHeader()->viewport()->update();
}

void DBGrid::updateGeometries() {
    // The table view lays out the headers and leaves the viewport no margin
    // below; the bar takes one there, under the rows, above the horizontal
    // scroll bar. (A change of the margin comes back here once from the
    // viewport's resize, and then finds it in place.)
    // The group-by box takes a margin above the header the same way, and
    // the footer one under the rows, above the bar.
    QTableView::updateGeometries();
    hookHeader();
    const int bar = m_filterBar->isHidden() ? 0 : m_filterBar->sizeHint().height();
    const int foot = m_footer->isHidden() ? 0 : m_footer->sizeHint().height();
    const int box = m_groupBox->isHidden() ? 0 : m_groupBox->sizeHint().height();
    // Example: a 24-pixel header under a 30-pixel group-by box gives a top margin of 54; a
    // 22-pixel bar and a 26-pixel footer give a bottom margin of 48.
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    const QMargins margins = viewportMargins();
    // Set only when different: setViewportMargins resizes the viewport, which comes back here.
    if (margins.bottom() != bar + foot || margins.top() != header + box)
        setViewportMargins(margins.left(), header + box, margins.right(), bar + foot);
    placeBars();
}

void DBGrid::placeFilterBar() {
    placeBars();
}

void DBGrid::placeBars() {
    const QRect rows = viewport()->geometry();
    const int left = frameWidth();
    const int foot = m_footer->isHidden() ? 0 : m_footer->sizeHint().height();
    // With the group-by box shown, the header is moved down to sit just above the rows, in the top
    // margin under the box.
    if (!m_groupBox->isHidden()) {
        const int box = m_groupBox->sizeHint().height();
        m_groupBox->setGeometry(left, left, width() - 2 * left, box);
        const QHeaderView* header = horizontalHeader();
        if (!header->isHidden() && header->y() != rows.top() - header->height())
            horizontalHeader()->setGeometry(rows.left(), rows.top() - header->height(), rows.width(),
                                            header->height());
    }
    // bottom() is the rows' last pixel, so the footer starts one below it.
    if (!m_footer->isHidden())
        m_footer->setGeometry(rows.left(), rows.bottom() + 1, rows.width(), foot);
    // The bar goes under the footer and fills what is left of the bottom margin.
    if (!m_filterBar->isHidden())
        m_filterBar->setGeometry(left, rows.bottom() + 1 + foot, rows.right() + 1 - left,
                                 viewportMargins().bottom() - foot);
}

void DBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The texts from the translator are taken again on a language change.
    if (event->type() == QEvent::LanguageChange) {
        updateFilterBar();
        m_groupBox->update();
    }
}

// --- DBGrid: sorting ----------------------------------------------------------

int DBGrid::columnOfField(const QString& field) const {
    // The first column showing the field, compared without case; -1 for a field no column shows.
    const auto& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool DBGrid::canSortColumn(int column) const {
    const db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    const QString& field = m_model->columns()[column].fieldName;
    return ds->findField(field) && ds->canSortField(field);
}

int DBGrid::columnSort(int column) const {
    const QString field = m_model->columns().value(column).fieldName;
    // 1 ascending, -1 descending, 0 not in the grid's sort order.
    for (const db::SortField& f : m_sort)
        if (!field.isEmpty() && f.field.compare(field, Qt::CaseInsensitive) == 0)
            return f.descending ? -1 : 1;
    return 0;
}

void DBGrid::headerClicked(int column, SortClick how) {
    if (!m_headerSorting || !canSortColumn(column))
        return;
    // Ctrl removes the column from the sort and Shift adds it to the others, as eventFilter maps
    // them. Example: a column sorted ascending turns descending; an unsorted or descending one
    // goes ascending.
    if (how == SortClick::Remove) {
        clearSorting(column);
        return;
    }
    // A sorted column turns round; another starts ascending.
    sortByColumn(column, columnSort(column) == 1, how == SortClick::Add);
}

bool DBGrid::sortByColumn(int column, bool descending, bool keepOthers) {
    if (!canSortColumn(column))
        return false;
    const QString field = m_model->columns()[column].fieldName;
    const db::SortOrder before = m_sort;
    db::SortOrder order;
    bool placed = false;
    // keepOthers turns the field in its own place, or adds it last when it was not sorted.
    if (keepOthers) {
        for (const db::SortField& f : m_sort) {
            if (f.field.compare(field, Qt::CaseInsensitive) == 0) {
                order << db::SortField{field, descending};
                placed = true;
            } else {
                order << f;
            }
        }
    } else {
        // The grouped columns keep their direction; the others give way.
        for (const db::SortField& f : m_sort)
            if (m_grouped.contains(f.field, Qt::CaseInsensitive) &&
                f.field.compare(field, Qt::CaseInsensitive) != 0)
                order << f;
    }
    if (!placed)
        order << db::SortField{field, descending};
    m_sort = order;
    // A refused order puts the grid's back, so m_sort matches the dataset.
    if (!applySort()) {
        m_sort = before;
        return false;
    }
    return true;
}

bool DBGrid::clearSorting(int column) {
    const db::SortOrder before = m_sort;
    // Column -1 clears every sort field.
    if (column < 0) {
        m_sort.clear();
    } else {
        const QString field = m_model->columns().value(column).fieldName;
        m_sort.removeIf(
            [&](const db::SortField& f) { return f.field.compare(field, Qt::CaseInsensitive) == 0; });
    }
    // Nothing changed: the dataset is not asked.
    if (m_sort == before)
        return true;
    if (!applySort()) {
        m_sort = before;
        return false;
    }
    return true;
}

// The dataset's order: the grouped fields first (in the direction the
// user sorted them, else ascending), then the sorted ones.
bool DBGrid::applySort() {
    db::DataSet* ds = m_model->dataSet();
    if (!ds)
        return false;
    db::SortOrder order;
    // Example: grouped by B, with a sort of A descending then B descending: the order is B
    // descending, then A descending.
    for (const QString& field : m_grouped) {
        bool descending = false;
        for (const db::SortField& f : m_sort)
            if (f.field.compare(field, Qt::CaseInsensitive) == 0)
                descending = f.descending;
        order << db::SortField{field, descending};
    }
    for (const db::SortField& f : m_sort)
        if (!m_grouped.contains(f.field, Qt::CaseInsensitive))
            order << f;
    // Marked before setting, so the synced handler does not take the dataset's order over the
    // grid's.
    m_orderedSet = ds;
    const bool ok = guarded(this, [&] { ds->setSortOrder(order); });
    // The header repaints its sort marks, also when the dataset refused.
    horizontalHeader()->viewport()->update();
    return ok;
}

// --- DBGrid: grouping ---------------------------------------------------------

void DBGrid::setGroupByBoxVisible(bool visible) {
    if (visible == !m_groupBox->isHidden())
        return;
    m_groupBox->setVisible(visible);
    updateGeometries();
}

bool DBGrid::groupByBoxVisible() const {
    return !m_groupBox->isHidden();
}

void DBGrid::setColumnGrouping(bool on) {
    m_columnGrouping = on;
    // Switching off drops every grouped column and lays the rows out as a plain list.
    if (!on && !m_grouped.isEmpty()) {
        m_grouped.clear();
        groupingChanged();
    }
}

bool DBGrid::canGroupColumn(int column) const {
    return m_columnGrouping && canSortColumn(column);
}

QList<int> DBGrid::groupedColumns() const {
    QList<int> out;
    // -1 for a grouped field no column shows.
    for (const QString& field : m_grouped)
        out << columnOfField(field);
    return out;
}

bool DBGrid::groupByColumn(int column, int position) {
    if (!canGroupColumn(column))
        return false;
    const QString field = m_model->columns()[column].fieldName;
    const QStringList before = m_grouped;
    // Moves a grouped field to position, or adds it; a position out of range puts it last.
    // Example: grouped A, B, C with C moved to 0 gives C, A, B.
    m_grouped.removeIf([&](const QString& f) { return f.compare(field, Qt::CaseInsensitive) == 0; });
    m_grouped.insert(position < 0 || position > m_grouped.size() ? m_grouped.size() : position, field);
    // The same order: nothing is sorted or read again.
    if (m_grouped == before)
        return true;
    groupingChanged();
    return true;
}

bool DBGrid::ungroupColumn(int column) {
    const QString field = m_model->columns().value(column).fieldName;
    // An empty field name never matches, so a column out of range ungroups nothing.
    const qsizetype removed = m_grouped.removeIf(
        [&](const QString& f) { return !field.isEmpty() && f.compare(field, Qt::CaseInsensitive) == 0; });
    if (removed == 0)
        return false;
    groupingChanged();
    return true;
}

void DBGrid::groupingChanged() {
    // Sorted first: a group's records are taken at stored indexes counted from its start, which
    // holds only when the dataset's rows come in the grouped fields' order.
    applySort();
    m_model->setGrouping(m_grouped);
    m_groupBox->update();
    updateGeometries();
}

void DBGrid::paintGroupRows() {
    if (!m_model->isGrouped())
        return;
    QPainter painter(viewport());
    // Only the rows in the viewport are painted.
    const int top = std::max(0, rowAt(0));
    // rowAt gives -1 below the last row; then every row to the end is visited.
    int bottom = rowAt(viewport()->height());
    if (bottom < 0)
        bottom = m_model->rowCount() - 1;
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    for (int row = top; row <= bottom; ++row) {
        if (m_model->rowKind(row) != DataSetModel::RowKind::Group)
            continue;
        const QRect rect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        const bool focused = row == current;
        painter.fillRect(rect, palette().color(focused ? QPalette::Highlight : QPalette::AlternateBase));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        // The expander: a small box with a plus or a minus.
        const int indent = 4 + m_model->groupLevel(row) * 16;
        const QRect sign(indent, rect.top() + (rect.height() - 9) / 2, 9, 9);
        painter.setPen(palette().color(focused ? QPalette::HighlightedText : QPalette::Text));
        painter.drawRect(sign);
        painter.drawLine(sign.left() + 2, sign.center().y(), sign.right() - 2, sign.center().y());
        if (!m_model->isExpanded(row))
            painter.drawLine(sign.center().x(), sign.top() + 2, sign.center().x(), sign.bottom() - 2);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(rect.adjusted(indent + 16, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         m_model->groupText(row));
        painter.setFont(font());
    }
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (event->button() == Qt::LeftButton && row >= 0 &&
        m_model->rowKind(row) == DataSetModel::RowKind::Group) {
        // A click on a group's row opens or closes it.
        m_model->setExpanded(row, !m_model->isExpanded(row));
        // The group row becomes current; setCurrentRow leaves the record where it is for it.
        setCurrentIndex(m_model->index(row, std::max(0, currentIndex().column())));
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && m_model->rowKind(row) != DataSetModel::RowKind::Record) {
        // A group's rows are no record: a double-click chooses nothing.
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0 && m_model->rowKind(row) == DataSetModel::RowKind::Group) {
        // Plus or Right opens and Minus or Left closes a group row; other keys, and every key on a
        // record row, go to the table view.
        const bool open = event->key() == Qt::Key_Plus || event->key() == Qt::Key_Right;
        const bool close = event->key() == Qt::Key_Minus || event->key() == Qt::Key_Left;
        if (open || close) {
            m_model->setExpanded(row, open);
            setCurrentIndex(m_model->index(row, currentIndex().column()));
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// The header: a click sorts, a drag into the group-by box groups, and a
// grouped column's button dropped on it ungroups.
bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    QHeaderView* header = horizontalHeader();
    if (watched != header->viewport())
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        // Only a left press on a section's body starts a click or a drag; the filter button and
        // the 4 pixels at either edge are left to the header.
        m_pressedSection = e->button() == Qt::LeftButton ? header->logicalIndexAt(at) : -1;
        m_pressedAt = at;
        if (m_pressedSection >= 0) {
            const FilterHeader* filters = filterHeader();
            const int left = header->sectionViewportPosition(m_pressedSection);
            const int right = left + header->sectionSize(m_pressedSection);
            const bool onButton = filters && filters->buttonRect(m_pressedSection).contains(at);
            // Near a section's edge the press resizes the column.
            const bool onEdge = at.x() - left < 4 || right - at.x() < 4;
            if (onButton || onEdge)
                m_pressedSection = -1;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A drag starts only with the group-by box shown and the column groupable.
        if (m_pressedSection < 0 || !(e->buttons() & Qt::LeftButton) || !groupByBoxVisible() ||
            !canGroupColumn(m_pressedSection))
            break;
        const QPoint at = e->position().toPoint();
        // Dragged off the header downwards or upwards: a column to group by.
        if ((at - m_pressedAt).manhattanLength() < QApplication::startDragDistance() ||
            header->rect().contains(at))
            break;
        // The payload is the column number as text; GroupByBox reads it back with toInt.
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(GroupByBox::kMimeType), QByteArray::number(m_pressedSection));
        auto* drag = new QDrag(header);
        drag->setMimeData(mime);
        m_pressedSection = -1;
        // exec runs until the drop; returning true keeps the header from moving its section as
        // well.
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        const int section = m_pressedSection;
        m_pressedSection = -1;
        // A click only when released over the same section within the drag distance, so a drag
        // never sorts.
        if (e->button() != Qt::LeftButton || section < 0 || header->logicalIndexAt(at) != section ||
            (at - m_pressedAt).manhattanLength() >= QApplication::startDragDistance())
            break;
        const Qt::KeyboardModifiers keys = e->modifiers();
        headerClicked(section, (keys & Qt::ControlModifier) ? SortClick::Remove
                               : (keys & Qt::ShiftModifier) ? SortClick::Add
                                                            : SortClick::Only);
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Only buttons dragged out of the group-by box carry that format and may be dropped on the
        // header; anything else is refused.
        const bool fromBox = e->mimeData()->hasFormat(QLatin1String(GroupByBox::kFromBoxMimeType));
        if (fromBox)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData()->hasFormat(QLatin1String(GroupByBox::kFromBoxMimeType)))
            return true;
        const int column = e->mimeData()->data(QLatin1String(GroupByBox::kFromBoxMimeType)).toInt();
        e->acceptProposedAction();
        // Dropped back on the header, the grouped column is ungrouped.
        ungroupColumn(column);
        return true;
    }
    default:
        break;
    }
    return QTableView::eventFilter(watched, event);
}

// --- DBGrid: columns, footer and menus ----------------------------------------

void DBGrid::setColumnAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= m_model->columns().size())
        return;
    // setColumns resets the model, which would lose the widths and hidden sections, so both are
    // read first and put back.
    QList<GridColumn> columns = m_model->columns();
    columns[column].alignment = alignment;
    // Keep the widths the user gave.
    for (int i = 0; i < columns.size(); ++i)
        columns[i].width = columnWidth(i);
    QList<bool> hidden;
    for (int i = 0; i < columns.size(); ++i)
        hidden << horizontalHeader()->isSectionHidden(i);
    setColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        horizontalHeader()->setSectionHidden(i, hidden[i]);
    m_footer->update();
}

void DBGrid::removeColumn(int column) {
    if (column < 0 || column >= m_model->columns().size())
        return;
    // Hidden rather than taken out of the model, so column numbers stay and restoreColumn can show
    // it again; a grouped column is ungrouped first.
    ungroupColumn(column);
    horizontalHeader()->hideSection(column);
    for (FieldChooser* chooser : findChildren<FieldChooser*>())
        chooser->refresh();
}

void DBGrid::restoreColumn(int column) {
    horizontalHeader()->showSection(column);
    for (FieldChooser* chooser : findChildren<FieldChooser*>())
        chooser->refresh();
}

void DBGrid::showFieldChooser() {
    // One chooser child is kept and reused.
    FieldChooser* chooser = findChild<FieldChooser*>();
    if (!chooser)
        chooser = new FieldChooser(this);
    chooser->refresh();
    chooser->show();
    chooser->raise();
}

void DBGrid::bestFit(int column) {
    if (column >= 0 && column < m_model->columnCount())
        resizeColumnToContents(column);
}

int DBGrid::sizeHintForColumn(int column) const {
    int hint = QTableView::sizeHintForColumn(column);
    // With the footer shown, best fit also makes room for the column's total.
    if (!m_footer->isHidden()) {
        const QString total = m_model->totalText(column);
        if (!total.isEmpty())
            hint = std::max(hint, GridFooter::widthFor(m_footer->fontMetrics(), total));
    }
    return hint;
}

void DBGrid::bestFitAll() {
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!horizontalHeader()->isSectionHidden(c))
            resizeColumnToContents(c);
}

void DBGrid::setFooterVisible(bool visible) {
    if (visible == !m_footer->isHidden())
        return;
    m_footer->setVisible(visible);
    // Totals are read only while the footer shows.
    m_model->setTotalsWanted(visible);
    updateGeometries();
}

bool DBGrid::footerVisible() const {
    return !m_footer->isHidden();
}

void DBGrid::setGroupFootersVisible(bool visible) {
    m_model->setGroupFooters(visible);
}

bool DBGrid::canSummarizeColumn(int column, db::SummaryKind kind) const {
    const db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    // The dataset decides whether a field can take that kind of summary.
    return ds->canSummarize(m_model->columns()[column].fieldName, kind);
}

db::SummaryKind DBGrid::columnSummary(int column) const {
    const QString field = m_model->columns().value(column).fieldName;
    for (const db::Summary& s : m_model->summaries())
        if (!field.isEmpty() && s.field.compare(field, Qt::CaseInsensitive) == 0)
            return s.kind;
    return db::SummaryKind::None;
}

bool DBGrid::setColumnSummary(int column, db::SummaryKind kind) {
    if (!canSummarizeColumn(column, kind))
        return false;
    const QString field = m_model->columns()[column].fieldName;
    QList<db::Summary> summaries = m_model->summaries();
    // A column has at most one summary: its field's old one goes, and None only removes it.
    summaries.removeIf(
        [&](const db::Summary& s) { return s.field.compare(field, Qt::CaseInsensitive) == 0; });
    if (kind != db::SummaryKind::None)
        summaries << db::Summary{field, kind};
    m_model->setSummaries(summaries);
    m_footer->update();
    return true;
}

namespace {
using lang::gridText;

// An item with the translated text for id and id as its object name; a given checked value makes
// it checkable.
QAction* addItem(QMenu* menu, const char* id, bool enabled, std::optional<bool> checked = std::nullopt) {
    QAction* a = menu->addAction(gridText(id));
    a->setObjectName(QLatin1String(id));
    a->setEnabled(enabled);
    if (checked) {
        a->setCheckable(true);
        a->setChecked(*checked);
    }
    return a;
}
} // namespace

QMenu* DBGrid::headerMenu(int column) {
    if (m_menu)
        m_menu->close();
    if (column < 0 || column >= m_model->columns().size())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("HeaderMenu"));
    // The menu deletes itself once closed; each item's handler holds the column number.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool sortable = m_headerSorting && canSortColumn(column);
    const int sort = columnSort(column);
    connect(addItem(menu, "cxSGridSortColumnAsc", sortable, sort == 1), &QAction::triggered, this,
            [this, column] { sortByColumn(column, false); });
    connect(addItem(menu, "cxSGridSortColumnDesc", sortable, sort == -1), &QAction::triggered, this,
            [this, column] { sortByColumn(column, true); });
    connect(addItem(menu, "cxSGridNone", sortable && sort != 0), &QAction::triggered, this,
            [this, column] { clearSorting(column); });
    menu->addSeparator();
    const bool grouped = groupedColumns().contains(column);
    connect(addItem(menu, "cxSGridGroupByThisField", canGroupColumn(column) && !grouped), &QAction::triggered,
            this, [this, column] { groupByColumn(column); });
    connect(addItem(menu, "cxSGridGroupByBox", true, groupByBoxVisible()), &QAction::triggered, this,
            [this](bool on) { setGroupByBoxVisible(on); });
    menu->addSeparator();
    QMenu* align = menu->addMenu(gridText("cxSGridAlignmentSubMenu"));
    align->setObjectName(QStringLiteral("cxSGridAlignmentSubMenu"));
    Qt::Alignment now = m_model->columns()[column].alignment;
    // With no alignment of its own, the first row's alignment tells which item is checked.
    if (!now && m_model->rowCount() > 0)
        now = Qt::Alignment(m_model->index(0, column).data(Qt::TextAlignmentRole).toInt());
    const std::pair<const char*, Qt::Alignment> alignments[] = {{"cxSGridAlignLeft", Qt::AlignLeft},
                                                                {"cxSGridAlignRight", Qt::AlignRight},
                                                                {"cxSGridAlignCenter", Qt::AlignHCenter}};
    for (const auto& [id, a] : alignments)
        connect(addItem(align, id, true, bool(now & a)), &QAction::triggered, this,
                [this, column, a = a] { setColumnAlignment(column, a); });
    connect(addItem(menu, "cxSGridRemoveColumn", true), &QAction::triggered, this,
            [this, column] { removeColumn(column); });
    connect(addItem(menu, "cxSGridFieldChooser", true), &QAction::triggered, this, &DBGrid::showFieldChooser);
    menu->addSeparator();
    connect(addItem(menu, "cxSGridBestFit", true), &QAction::triggered, this,
            [this, column] { bestFit(column); });
    connect(addItem(menu, "cxSGridBestFitAllColumns", true), &QAction::triggered, this, &DBGrid::bestFitAll);
    menu->addSeparator();
    connect(addItem(menu, "cxSGridShowFooter", true, footerVisible()), &QAction::triggered, this,
            [this](bool on) { setFooterVisible(on); });
    connect(addItem(menu, "cxSGridShowGroupFooter", true, groupFootersVisible()), &QAction::triggered, this,
            [this](bool on) { setGroupFootersVisible(on); });
    m_menu = menu;
    return menu;
}

QMenu* DBGrid::footerMenu(int column) {
    if (m_menu)
        m_menu->close();
    if (column < 0 || column >= m_model->columns().size())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FooterMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const db::SummaryKind now = columnSummary(column);
    const std::pair<const char*, db::SummaryKind> kinds[] = {
        {"cxSGridSumMenuItem", db::SummaryKind::Sum},     {"cxSGridMinMenuItem", db::SummaryKind::Min},
        {"cxSGridMaxMenuItem", db::SummaryKind::Max},     {"cxSGridCountMenuItem", db::SummaryKind::Count},
        {"cxSGridAvgMenuItem", db::SummaryKind::Average}, {"cxSGridNoneMenuItem", db::SummaryKind::None}};
    for (const auto& [id, kind] : kinds)
        connect(addItem(menu, id, canSummarizeColumn(column, kind), now == kind), &QAction::triggered, this,
                [this, column, kind = kind] { setColumnSummary(column, kind); });
    m_menu = menu;
    return menu;
}

// --- GroupByBox ----------------------------------------------------------------

GroupByBox::GroupByBox(DBGrid* grid)
    : QWidget(grid)
    , m_grid(grid) {
    setObjectName(QStringLiteral("GroupByBox"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

QString GroupByBox::caption() const {
    return lang::gridTexts().text(QStringLiteral("scxGridGroupByBoxCaption"));
}

QSize GroupByBox::sizeHint() const {
    // A button's height (text plus 8) with 6 pixels above and below it.
    return {200, fontMetrics().height() + 8 + 12};
}

QList<QRect> GroupByBox::buttonRects() const {
    QList<QRect> out;
    // Buttons are laid from x 6, each its title's width plus 16, with 8 between. Example: titles
    // 40 and 60 wide give buttons at x 6 (56 wide) and x 70 (76 wide).
    int x = 6;
    const QAbstractItemModel* model = m_grid->model();
    for (int column : m_grid->groupedColumns()) {
        const QString title = model ? model->headerData(column, Qt::Horizontal).toString() : QString();
        const int w = fontMetrics().horizontalAdvance(title) + 16;
        out << QRect(x, 6, w, fontMetrics().height() + 8);
        x += w + 8;
    }
    return out;
}

void GroupByBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QList<int> columns = m_grid->groupedColumns();
    if (columns.isEmpty()) {
        // With nothing grouped, the box shows its caption instead.
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, caption());
        return;
    }
    const QList<QRect> rects = buttonRects();
    const QAbstractItemModel* model = m_grid->model();
    for (int i = 0; i < rects.size(); ++i) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = rects[i];
        opt.text = model->headerData(columns[i], Qt::Horizontal).toString();
        const int sort = m_grid->columnSort(columns[i]);
        // A column sorted ascending shows SortDown, and descending SortUp.
        opt.sortIndicator = sort == 1    ? QStyleOptionHeader::SortDown
                            : sort == -1 ? QStyleOptionHeader::SortUp
                                         : QStyleOptionHeader::None;
        opt.textAlignment = Qt::AlignCenter;
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        if (i + 1 < rects.size()) {
            // A line from each button to the one it nests.
            painter.setPen(palette().color(QPalette::Shadow));
            painter.drawLine(rects[i].right(), rects[i].center().y(), rects[i + 1].left(),
                             rects[i].center().y());
        }
    }
}

int GroupByBox::dropPosition(const QPoint& at) const {
    const QList<QRect> rects = buttonRects();
    // The place before the first button whose middle lies right of the point, else after the last.
    // Example: buttons centred at 34 and 108: x 50 gives 1.
    for (int i = 0; i < rects.size(); ++i)
        if (at.x() < rects[i].center().x())
            return i;
    return int(rects.size());
}

void GroupByBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QLatin1String(kMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QLatin1String(kMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(QLatin1String(kMimeType)))
        return;
    const int column = event->mimeData()->data(QLatin1String(kMimeType)).toInt();
    int position = dropPosition(event->position().toPoint());
    // A button moved within the box: its own place no longer counts.
    const int was = int(m_grid->groupedColumns().indexOf(column));
    if (was >= 0 && was < position)
        --position;
    event->acceptProposedAction();
    m_grid->groupByColumn(column, position);
    update();
}

void GroupByBox::mousePressEvent(QMouseEvent* event) {
    m_pressedButton = -1;
    const QList<QRect> rects = buttonRects();
    // The button under the press, if any, may start a drag.
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position().toPoint()))
            m_pressedButton = i;
    m_pressedAt = event->position().toPoint();
}

void GroupByBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressedButton < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const QList<int> columns = m_grid->groupedColumns();
    if (m_pressedButton >= columns.size())
        return;
    auto* mime = new QMimeData;
    // Both formats: the box takes it back as a move, and the header takes it as an ungroup.
    mime->setData(QLatin1String(kMimeType), QByteArray::number(columns[m_pressedButton]));
    mime->setData(QLatin1String(kFromBoxMimeType), QByteArray::number(columns[m_pressedButton]));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    m_pressedButton = -1;
    drag->exec(Qt::MoveAction);
}

// --- GridFooter ----------------------------------------------------------------

GridFooter::GridFooter(DBGrid* grid)
    : QWidget(grid)
    , m_grid(grid) {
    setObjectName(QStringLiteral("Footer"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

QSize GridFooter::sizeHint() const {
    return {100, fontMetrics().height() + 10};
}

int GridFooter::columnAt(int x) const {
    // The footer shares the header's x positions, so a column is found through the header.
    return m_grid->horizontalHeader()->logicalIndexAt(x);
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QHeaderView* header = m_grid->horizontalHeader();
    const DataSetModel* model = m_grid->dataSetModel();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString text = model->totalText(c);
        if (text.isEmpty())
            continue;
        // Example: a section at x 120 that is 100 wide gives a cell from x 122, 96 wide.
        const QRect cell(header->sectionViewportPosition(c) + 2, 3, header->sectionSize(c) - 4, height() - 6);
        // A summary wider than its column ends in an ellipsis; the whole
        // text is the cell's tool tip, and best fit makes room for it.
        const QString shown =
            fontMetrics().elidedText(text, Qt::ElideRight, textRoom(header->sectionSize(c)));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        Qt::Alignment align = model->columns()[c].alignment;
        // Without an own alignment, the field's default is used, as in the cells above.
        if (!align) {
            const db::DataSet* ds = model->dataSet();
            const db::Field* f = ds ? ds->findField(model->columns()[c].fieldName) : nullptr;
            align = f ? db::cellAlignment(*f) : Qt::AlignLeft;
        }
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | (align & Qt::AlignHorizontal_Mask),
                         shown);
    }
}

int GridFooter::textRoom(int columnWidth) {
    // The cell's frame 2 pixels in, its text 3 more.
    return std::max(0, columnWidth - 4 - 6);
}

int GridFooter::widthFor(const QFontMetrics& metrics, const QString& text) {
    // The reverse of textRoom, with one pixel more so the text is not cut: text 90 wide needs a
    // column of 101.
    return metrics.horizontalAdvance(text) + 4 + 6 + 1;
}

bool GridFooter::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int c = columnAt(help->pos().x());
        const QString text = c >= 0 ? m_grid->dataSetModel()->totalText(c) : QString();
        const QHeaderView* header = m_grid->horizontalHeader();
        // A tool tip only for a total cut short; otherwise any tip showing is hidden.
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > textRoom(header->sectionSize(c)))
            QToolTip::showText(help->globalPos(), text, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void GridFooter::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is for the column under the point; outside every column none opens.
    if (QMenu* menu = m_grid->footerMenu(columnAt(event->pos().x())))
        menu->popup(event->globalPos());
}

} // namespace kelmora::ui
