#include "platform/widgets/dataset_grid.h"

#include "platform/core/date_format.h"
#include "platform/db/cell_text.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/field_link.h"
#include "platform/widgets/filter_controls.h"
#include "platform/widgets/filter_dialog.h"
#include "platform/widgets/filter_text.h"
#include "platform/widgets/guarded.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace kelmora::ui {

namespace {

QStringList splitNames(const QString& names) {
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

// How a value of the type shows in a cell.
QString displayText(db::FieldType type, const QVariant& v) {
    return db::cellText(type, v);
}

// The fields of the columns that the dataset has. A column whose field it
// lacks is not read and shows empty (and is never editable).
QStringList namesRead(const db::DataSet& ds, const QStringList& columnFields) {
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

db::DataSet* DataSetModel::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DataSetModel::setDataSource(db::DataSource* source) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // A failed read while the dataset tells its views is shown once,
        // when the operation is over; the dataset and the other views go on.
        m_connections << connectDataSignal(source, &db::DataSource::dataChanged, this, &DataSetModel::sync)
                      << connectDataSignal(source, &db::DataSource::stateChanged, this, &DataSetModel::sync)
                      << connectDataSignal(source, &db::DataSource::scrolled, this,
                                           &DataSetModel::followCurrent)
                      << connectDataSignal(source, &db::DataSource::recordChanged, this,
                                           &DataSetModel::currentValuesChanged)
                      << connectDataSignal(source, &db::DataSource::fieldChanged, this,
                                           &DataSetModel::currentValuesChanged)
                      << connect(source, &QObject::destroyed, this, &DataSetModel::sync);
    }
    sync();
}

void DataSetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    m_readNames.clear();
    for (const GridColumn& c : columns)
        m_readNames << c.fieldName;
    clearCache();
    endResetModel();
    emit currentRowChanged(m_current);
}

void DataSetModel::setBlockSize(int rows) {
    m_blockSize = std::max(1, rows);
    clearCache();
}

void DataSetModel::setBlocksKept(int blocks) {
    m_blocksKept = std::max(1, blocks);
    clearCache();
}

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
    db::DataSet* ds = dataSet();
    const QStringList names = namesRead(*ds, m_readNames);
    const int first = number * m_blockSize;
    Block out;
    auto take = [&out](db::DataSet::RowBlock&& rows) {
        out.values.insert(out.values.end(), std::make_move_iterator(rows.values.begin()),
                          std::make_move_iterator(rows.values.end()));
        out.bookmarks.insert(out.bookmarks.end(), std::make_move_iterator(rows.bookmarks.begin()),
                             std::make_move_iterator(rows.bookmarks.end()));
    };
    auto before = m_blocks.find(number - 1);
    if (before != m_blocks.end() && int(before->second.bookmarks.size()) == m_blockSize) {
        take(ds->rowsAfter(before->second.bookmarks.back(), m_blockSize, names));
        return out;
    }
    auto after = m_blocks.find(number + 1);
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
    if (m_anchor.stored >= 0 && std::abs(m_anchor.stored / m_blockSize - number) <= kNear) {
        const int a = m_anchor.stored;
        if (a >= first && a < first + m_blockSize) {
            const int lead = a - first;
            db::DataSet::RowBlock head = ds->rowsBefore(m_anchor.bookmark, lead, names);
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
            if (rows.size() > skip) {
                out.values.assign(std::make_move_iterator(rows.values.begin() + skip),
                                  std::make_move_iterator(rows.values.end()));
                out.bookmarks.assign(std::make_move_iterator(rows.bookmarks.begin() + skip),
                                     std::make_move_iterator(rows.bookmarks.end()));
            }
            return out;
        } else {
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
    take(ds->rowsAt(first + 1, m_blockSize, names));
    return out;
}

const DataSetModel::Block* DataSetModel::block(int stored) const {
    db::DataSet* ds = dataSet();
    if (!ds || stored < 0 || m_readFailed)
        return nullptr;
    const int number = stored / m_blockSize;
    auto it = m_blocks.find(number);
    if (it == m_blocks.end()) {
        // Painting must never throw nor open a dialog: a failed read shows
        // empty cells until the rows are read anew.
        try {
            Block b = readBlock(number);
            m_rowsRead += qint64(b.values.size());
            it = m_blocks.emplace(number, std::move(b)).first;
        } catch (const std::exception& e) {
            m_readFailed = true;
            qWarning("kelmora: grid rows could not be read: %s", e.what());
            return nullptr;
        }
        m_recent.push_back(number);
        while (int(m_recent.size()) > m_blocksKept) {
            m_blocks.erase(m_recent.front());
            m_recent.pop_front();
        }
    }
    return &it->second;
}

QVariantList DataSetModel::storedBookmark(int stored) const {
    const Block* b = block(stored);
    const int offset = stored % m_blockSize;
    if (!b || offset >= int(b->bookmarks.size()))
        return {};
    return b->bookmarks[size_t(offset)];
}

// The row of the current record: found by key among the rows held, else
// where the dataset knows it is (counting rows only when it must).
int DataSetModel::computeCurrent() {
    db::DataSet* ds = dataSet();
    if (!ds || !ds->isActive())
        return -1;
    if (ds->state() == db::DataSetState::Insert)
        return m_insertRow;
    const QVariantList bookmark = ds->bookmark();
    m_currentBookmark = bookmark;
    if (bookmark.isEmpty())
        return -1;
    auto rowOf = [this](int stored) {
        return m_insertRow >= 0 && stored >= m_insertRow ? stored + 1 : stored;
    };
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
    for (const auto& entry : m_blocks) {
        if (const int row = findIn(entry.first); row >= 0)
            return row;
    }
    // A position the dataset knows without counting (a jump to a position,
    // the first or last rows).
    if (const int known = ds->knownRecNo(); known > 0) {
        m_anchor = {known - 1, bookmark};
        return rowOf(known - 1);
    }
    // A step from the row that was current (the dataset's next or prior
    // record) lands in the block next to it: read that one by key.
    const int was = storedIndex(m_current);
    if (m_current >= 0 && was >= 0 && m_blocks.count(was / m_blockSize)) {
        for (int number : {was / m_blockSize + 1, was / m_blockSize - 1}) {
            if (number < 0 || m_blocks.count(number) || number * m_blockSize >= m_rowCount)
                continue;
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
    clearCache();
    m_anchor = {recNo - 1, bookmark};
    return rowOf(recNo - 1);
}

// The rows were read anew or the state changed: count again, and reset
// the view only when the number of rows changed. The current record keeps
// its row when it is still the one shown there (after a post, a refresh,
// a cancel); the rows around it are read again by key.
void DataSetModel::sync() {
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
        const int total = ds->knownRecordCount(&seen);
        growing = total < 0;
        // Rows known before stay known while the same rows are read again;
        // another filter (or another dataset) makes other rows.
        const bool sameRows = ds == m_syncedSet && ds->rowFilter() == m_syncedFilter;
        count = growing ? (sameRows ? std::max(seen, m_rowCount) : seen) : total;
        m_syncedSet = ds;
        m_syncedFilter = ds->rowFilter();
        if (ds->state() == db::DataSetState::Insert) {
            insertRow = m_insertRow >= 0 ? m_insertRow : (m_current >= 0 ? m_current : count);
            insertRow = std::clamp(insertRow, 0, count);
            ++count;
            return;
        }
        anchorBookmark = ds->bookmark();
        if (anchorBookmark.isEmpty())
            return;
        const int known = ds->knownRecNo();
        const bool sameRecord = ds->sameRecord(anchorBookmark, m_currentBookmark);
        const bool wasInserting = m_insertRow >= 0;
        if (known > 0 && !sameRecord && !wasInserting) {
            anchorStored = known - 1;
        } else if (m_current >= 0 && (sameRecord || wasInserting || known <= 0)) {
            // The stored record at the row that was current (a new record
            // stays where it was typed; after a delete the next takes its row).
            anchorStored = m_current;
            if (m_insertRow >= 0 && m_current > m_insertRow)
                --anchorStored;
        } else {
            anchorStored = ds->recNo() - 1;
        }
        anchorStored = std::clamp(anchorStored, 0, std::max(0, count - 1));
    });
    const bool reset = count != m_rowCount || insertRow != m_insertRow;
    if (reset)
        beginResetModel();
    m_rowCount = count;
    m_growing = growing;
    m_insertRow = insertRow;
    clearCache();
    if (anchorStored >= 0)
        m_anchor = {anchorStored, anchorBookmark};
    if (reset)
        endResetModel();
    else if (m_rowCount > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_columns.size()) - 1));
    int current = -1;
    guarded(contextWidget(this), [&] { current = computeCurrent(); });
    const bool moved = current != m_current;
    m_current = current;
    if (reset || moved)
        emit currentRowChanged(m_current);
    emit synced();
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_growing;
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    db::DataSet* ds = dataSet();
    if (parent.isValid() || !m_growing || !ds || !ds->isActive())
        return;
    int seen = 0;
    int total = -1;
    const bool read = guarded(contextWidget(this), [&] {
        // Reading the rows after those known tells whether there are more:
        // a block at first, then as many as are known, up to 16 blocks.
        ds->rowsAt(m_rowCount + 1, std::clamp(m_rowCount, m_blockSize, m_blockSize * 16));
        total = ds->knownRecordCount(&seen);
    });
    const int count = total >= 0 ? total : std::max(seen, m_rowCount);
    // No more rows, or none could be read: the count stays as it is.
    m_growing = read && total < 0 && count > m_rowCount;
    if (total >= 0 && total < m_rowCount && m_insertRow < 0) {
        // The result ended before the rows shown: those past its end go.
        beginRemoveRows(QModelIndex(), total, m_rowCount - 1);
        m_rowCount = total;
        clearCache();
        endRemoveRows();
    }
    if (count > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    }
}

void DataSetModel::fetchAll() {
    while (canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
}

void DataSetModel::followCurrent() {
    const int previous = m_current;
    guarded(contextWidget(this), [&] { m_current = computeCurrent(); });
    if (previous == m_current)
        return;
    const int last = int(m_columns.size()) - 1;
    if (last >= 0) {
        if (previous >= 0 && previous < m_rowCount)
            emit dataChanged(index(previous, 0), index(previous, last));
        if (m_current >= 0 && m_current < m_rowCount)
            emit dataChanged(index(m_current, 0), index(m_current, last));
    }
    emit currentRowChanged(m_current);
}

void DataSetModel::currentValuesChanged() {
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
    if (m_insertRow < 0 || row < m_insertRow)
        return row;
    return row == m_insertRow ? -1 : row - 1;
}

QVariant DataSetModel::storedValue(int stored, int column) const {
    const Block* b = block(stored);
    const int offset = stored % m_blockSize;
    db::DataSet* ds = dataSet();
    if (!b || offset >= int(b->values.size()) || !ds || !ds->findField(m_readNames.value(column)))
        return {};
    // The rows hold the columns whose field the dataset has, in order.
    int read = 0;
    for (int c = 0; c < column; ++c)
        if (ds->findField(m_readNames[c]))
            ++read;
    return b->values[size_t(offset)].value(read);
}

db::Field* DataSetModel::columnField(int column) const {
    db::DataSet* ds = dataSet();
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
    const db::Field* f = columnField(index.column());
    if (!f)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(db::cellAlignment(*f) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != LookupKeyRole)
        return {};
    if (role == LookupKeyRole) {
        // The key behind a drop-down cell: only the current row's is asked.
        if (index.row() != m_current || !f->isLookup())
            return {};
        const QStringList keys = splitNames(f->def().lookup->keyFields);
        const db::Field* key = keys.size() == 1 ? f->dataSet().findField(keys.first()) : nullptr;
        return key ? key->value() : QVariant();
    }
    QVariant value;
    if (index.row() == m_current) {
        try {
            value = f->value(); // the record as being edited
        } catch (const std::exception&) {
            value = QVariant();
        }
    } else {
        value = storedValue(storedIndex(index.row()), index.column());
    }
    if (role == Qt::EditRole)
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
    if (m_readOnly || !index.isValid())
        return false;
    const GridColumn& c = m_columns[index.column()];
    const db::Field* f = columnField(index.column());
    if (c.readOnly || !f || !f->dataSet().canModify())
        return false;
    if (!f->isLookup())
        return !f->readOnly();
    if (!c.dropDown)
        return false;
    const QStringList keys = splitNames(f->def().lookup->keyFields);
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
    db::DataSet* ds = dataSet();
    // A row past those known of a long result: read on up to it.
    while (row >= m_rowCount && canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
    if (!ds || !ds->isActive() || row < 0 || row >= m_rowCount)
        return false;
    if (row == m_current)
        return true;
    const int stored = storedIndex(row);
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
    if (!ok || !found || current != row) {
        // Refused: the view goes back to the dataset's record.
        m_current = current;
        emit currentRowChanged(m_current);
        return false;
    }
    return true;
}

bool DataSetModel::beginEdit(const QModelIndex& index) {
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
    if (!c.pickList.isEmpty()) {
        for (const QString& t : c.pickList) {
            items.keys << t;
            items.texts << t;
        }
        return items;
    }
    const db::Field* f = columnField(column);
    if (!c.dropDown || !f || !f->isLookup())
        return items;
    const db::LookupDef& l = *f->def().lookup;
    guarded(contextWidget(const_cast<DataSetModel*>(this)), [&] {
        items = readLookupItems(f->dataSet().lookupDataSet(l.dataset), l.lookupKeyFields, l.resultField);
    });
    return items;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole && role != LookupKeyRole)
        return false;
    if (!beginEdit(index))
        return false;
    db::Field* f = columnField(index.column());
    return guarded(contextWidget(this), [&] {
        if (!f->isLookup()) {
            f->setValue(value);
            return;
        }
        const db::LookupDef& l = *f->def().lookup;
        QVariant key = value;
        if (role != LookupKeyRole) {
            // A name typed or pasted: the first row of the list with it.
            db::DataSet* list = f->dataSet().lookupDataSet(l.dataset);
            key = list ? list->lookup(l.resultField, {value}, l.lookupKeyFields) : QVariant();
            if (key.isNull() && !value.toString().isEmpty())
                return;
        }
        f->dataSet().fieldByName(splitNames(l.keyFields).first()).setValue(key);
    });
}

// --- DataSetDelegate ---------------------------------------------------------

QWidget* DataSetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    auto* model = const_cast<DataSetModel*>(qobject_cast<const DataSetModel*>(index.model()));
    if (!model)
        return QStyledItemDelegate::createEditor(parent, option, index);
    if (!model->beginEdit(index))
        return nullptr;
    const GridColumn& c = model->columns()[index.column()];
    if (c.dropDown || !c.pickList.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->setInsertPolicy(QComboBox::NoInsert);
        const LookupItems items = model->dropDownItems(index.column());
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
    if (c.dropDown) {
        const QVariant key = index.data(DataSetModel::LookupKeyRole);
        int found = -1;
        for (int i = 0; i < box->count() && found < 0 && !key.isNull(); ++i) {
            if (box->itemData(i).toString() == key.toString())
                found = i;
        }
        box->setCurrentIndex(found);
    } else {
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
    if (box->currentIndex() < 0)
        return; // nothing chosen: the cell keeps its value
    if (ours->columns()[index.column()].dropDown)
        model->setData(index, box->currentData(), DataSetModel::LookupKeyRole);
    else
        model->setData(index, box->currentText(), Qt::EditRole);
}

// --- DBGrid ------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
    , m_filterBar(new FilterBar(this)) {
    setHorizontalHeader(new FilterHeader(this));
    setModel(m_model);
    setItemDelegate(new DataSetDelegate(this));
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setRowHeight(fontMetrics().height() + 6);
    connect(m_model, &DataSetModel::currentRowChanged, this, &DBGrid::followDataSet);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { viewMoved(current); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumnWidths);
    m_filterBar->hide();
    connect(m_model, &DataSetModel::synced, this, &DBGrid::updateFilterBar);
    connect(m_filterBar, &FilterBar::clearClicked, this, &DBGrid::clearFilter);
    connect(m_filterBar, &FilterBar::activeToggled, this, &DBGrid::setFilterActive);
}

void DBGrid::setDataSource(db::DataSource* source) {
    m_model->setDataSource(source);
}

void DBGrid::setColumns(const QList<GridColumn>& columns) {
    m_model->setColumns(columns);
    applyColumnWidths();
}

void DBGrid::applyColumnWidths() {
    const auto& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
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
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(pixels);
}

void DBGrid::setShowNoDataText(bool show) {
    m_showNoDataText = show;
    viewport()->update();
}

QString DBGrid::noDataText() const {
    if (!m_showNoDataText || !m_model->dataSet() || m_model->rowCount() > 0)
        return {};
    return lang::gridTexts().text(QStringLiteral("scxGridNoDataInfoText"));
}

void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const QString text = noDataText();
    if (text.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, text);
}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveEnd && (modifiers & Qt::ControlModifier))
        m_model->fetchAll();
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::keyboardSearch(const QString&) {
    // A grid row is found through the record jump, never by typing.
}

void DBGrid::followDataSet(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex now = currentIndex();
    if (now.isValid() && now.row() == row)
        return;
    m_following = true;
    const QModelIndex target = m_model->index(row, now.isValid() ? now.column() : 0);
    selectionModel()->setCurrentIndex(
        target,
        QItemSelectionModel::ClearAndSelect |
            (selectionBehavior() == SelectRows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    scrollTo(target);
    m_following = false;
}

void DBGrid::viewMoved(const QModelIndex& current) {
    if (m_following || !current.isValid())
        return;
    m_model->setCurrentRow(current.row());
}

// --- DBGrid: column filters -------------------------------------------------

void DBGrid::setColumnFiltering(bool on) {
    m_columnFiltering = on;
    if (!on && m_filterBox)
        m_filterBox->close();
    updateFilterBar();
}

bool DBGrid::canFilterColumn(int column) const {
    const db::DataSet* ds = m_model->dataSet();
    if (!m_columnFiltering || !ds || !ds->isActive() || column < 0 || column >= m_model->columns().size())
        return false;
    const QString& field = m_model->columns()[column].fieldName;
    return ds->findField(field) && ds->canFilterField(field);
}

bool DBGrid::isColumnFiltered(int column) const {
    const db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    return ds->rowFilter().find(m_model->columns()[column].fieldName) != nullptr;
}

FilterHeader* DBGrid::filterHeader() const {
    return qobject_cast<FilterHeader*>(horizontalHeader());
}

FilterBox* DBGrid::filterBox() const {
    return m_filterBox;
}

FilterBox* DBGrid::openFilterBox(int column) {
    if (m_filterBox)
        m_filterBox->close();
    if (!canFilterColumn(column))
        return nullptr;
    db::DataSet* ds = m_model->dataSet();
    const QString field = m_model->columns()[column].fieldName;
    const db::RowFilter filter = editableFilter();
    auto* box = new FilterBox(column, ds->findField(field)->type(), {}, filter.find(field), this);
    connect(box, &FilterBox::picked, this, [this](int c, FilterBox::Entry entry, const QVariant& value) {
        boxPicked(c, int(entry), value);
    });
    // "(More...)": the values of ten times as many rows.
    auto rows = std::make_shared<int>(db::DataSet::kDistinctRows);
    connect(box, &FilterBox::moreRequested, this, [this, box, rows](int) {
        *rows *= 10;
        fillFilterBox(box, *rows);
    });
    // Below the header section, at least as wide as the column.
    const QHeaderView* header = horizontalHeader();
    box->setMinimumWidth(columnWidth(column));
    box->move(header->mapToGlobal(QPoint(header->sectionViewportPosition(column), header->height())));
    m_filterBox = box;
    if (!fillFilterBox(box, *rows))
        return nullptr;
    box->show();
    box->list()->setFocus();
    return box;
}

bool DBGrid::fillFilterBox(FilterBox* box, int rows) {
    db::DataSet* ds = m_model->dataSet();
    const int column = box->column();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return false;
    const QString field = m_model->columns()[column].fieldName;
    // The values are read on a thread of their own, on a connection of its
    // own: the box is open and the window answers meanwhile. A dataset that
    // holds its rows answers at once.
    std::optional<db::ValuesRead> read;
    if (!guarded(this, [&] { read = ds->distinctValuesRead(field, kFilterBoxValues, rows); })) {
        box->close();
        return false;
    }
    if (!read) {
        QVariantList values;
        bool more = false;
        if (!guarded(this, [&] { values = ds->distinctValues(field, kFilterBoxValues, rows, &more); })) {
            box->close();
            return false;
        }
        box->showValues(values, more);
        return true;
    }
    box->showReading();
    auto result = std::make_shared<db::ValuesRead::Result>();
    QThread* thread = QThread::create([read = std::move(*read), result]() { *result = read.run(); });
    // Delivered on this thread; not at all when the box has gone.
    connect(thread, &QThread::finished, box, [box, result] {
        if (result->error.isEmpty())
            box->showValues(result->read.values, result->read.more);
        else
            box->showValues({}, false);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return true;
}

void DBGrid::boxPicked(int column, int entry, const QVariant& value) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds || column < 0 || column >= m_model->columns().size())
        return;
    const QString field = m_model->columns()[column].fieldName;
    const db::Field* f = ds->findField(field);
    if (!f)
        return;
    db::FieldFilter chosen{field, f->type(), {}, false};
    switch (FilterBox::Entry(entry)) {
    case FilterBox::Entry::All:
        break;
    case FilterBox::Entry::Custom:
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
    }
    setColumnFilter(column, chosen);
}

void DBGrid::customFilter(int column) {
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
    db::FieldFilter columnFilter = filter;
    columnFilter.field = field;
    columnFilter.type = f->type();
    db::RowFilter whole = editableFilter();
    whole.set(std::move(columnFilter));
    return applyFilter(whole);
}

void DBGrid::clearFilter() {
    m_suspended.clear();
    m_suspendedSet = nullptr;
    db::DataSet* ds = m_model->dataSet();
    if (ds && !ds->rowFilter().isEmpty())
        applyFilter(db::RowFilter());
    updateFilterBar();
}

void DBGrid::setFilterActive(bool active) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds)
        return;
    if (active) {
        if (m_suspendedSet == ds && !m_suspended.isEmpty())
            applyFilter(m_suspended);
    } else if (!ds->rowFilter().isEmpty()) {
        const db::RowFilter kept = ds->rowFilter();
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
    if (m_suspendedSet == ds && !m_suspended.isEmpty() && ds->rowFilter().isEmpty())
        return m_suspended;
    return ds->rowFilter();
}

bool DBGrid::applyFilter(const db::RowFilter& filter) {
    db::DataSet* ds = m_model->dataSet();
    if (!ds)
        return false;
    const bool ok = guarded(this, [&] { ds->setRowFilter(filter); });
    if (ok) {
        m_suspended.clear();
        m_suspendedSet = nullptr;
    }
    updateFilterBar();
    return ok;
}

QString DBGrid::columnCaption(const QString& field) const {
    for (const GridColumn& c : m_model->columns())
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return c.title.isEmpty() ? c.fieldName : c.title;
    return field;
}

QString DBGrid::filterText() const {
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
    if (show)
        m_filterBar->showFilter(text, ds && !ds->rowFilter().isEmpty());
    if (show == m_filterBar->isHidden()) {
        m_filterBar->setVisible(show);
        updateGeometries();
    }
    placeFilterBar();
    horizontalHeader()->viewport()->update();
}

void DBGrid::updateGeometries() {
    // The table view lays out the headers and leaves the viewport no margin
    // below; the bar takes one there, under the rows, above the horizontal
    // scroll bar. (A change of the margin comes back here once from the
    // viewport's resize, and then finds it in place.)
    QTableView::updateGeometries();
    const int bar = m_filterBar->isHidden() ? 0 : m_filterBar->sizeHint().height();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != bar)
        setViewportMargins(margins.left(), margins.top(), margins.right(), bar);
    placeFilterBar();
}

void DBGrid::placeFilterBar() {
    if (m_filterBar->isHidden())
        return;
    const QRect rows = viewport()->geometry();
    const int left = frameWidth();
    m_filterBar->setGeometry(left, rows.bottom() + 1, rows.right() + 1 - left, viewportMargins().bottom());
}

void DBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateFilterBar();
}

} // namespace kelmora::ui
