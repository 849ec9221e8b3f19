/*
 * Implements the shared behaviour of a dataset: field definitions mapped to buffer columns, a
 * current-record buffer with Browse, Edit and Insert states, navigation with bof/eof flags,
 * master/detail links, filter and sort changes, aggregates, and looked-up values memoised per
 * field. The internal* methods supply and store the rows, while the public methods wrap them with
 * state checks, before/after events and DataSource signals sent to a snapshot of the registered
 * sources. post and deleteRecord write through writeRecord, which may open a transaction and
 * restores the saved record on failure. Detail rows that nothing follows are read on first use, so
 * accessors call readPutOffRows before they look at rows or position.
 */
#include "platform/db/dataset.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace kelmora::db {

// A null connection is allowed; the dataset is then not attached to any.
DataSet::DataSet(const DatasetDef& def, Connection* connection)
    : m_def(def)
    , m_connection(connection) {
    if (m_connection)
        m_connection->attach(this);
}

// Cuts every back-pointer to this dataset: it leaves its master's detail list, and its details and
// data sources get a null link, so a DataSource destroyed later does not call back into this
// object.
DataSet::~DataSet() {
    if (m_master)
        std::erase(m_master->m_details, this);
    for (DataSet* d : m_details)
        d->m_master = nullptr;
    for (DataSource* s : m_sources)
        s->m_dataSet = nullptr;
    if (m_connection)
        m_connection->detach(this);
}

// Rebuilds fields and columns from scratch: each non-lookup field takes the next column, lookup
// fields get column -1, and extra columns follow all field columns. Example: fields A, L (lookup),
// B plus extra X give A=0, B=1, X=2 and L=-1. extraTypes must hold at least one entry per extra
// column, since it is indexed in step with extraColumns.
void DataSet::setupFields(const std::vector<FieldDef>& defs, const QStringList& extraColumns,
                          const std::vector<FieldType>& extraTypes) {
    m_fields.clear();
    m_columns.clear();
    m_columnTypes.clear();
    for (const FieldDef& d : defs) {
        int column = -1;
        if (!d.isLookup()) {
            column = int(m_columns.size());
            m_columns << d.name;
            m_columnTypes.push_back(d.type);
        }
        m_fields.push_back(std::make_unique<Field>(*this, d, column));
    }
    for (qsizetype i = 0; i < extraColumns.size(); ++i) {
        m_columns << extraColumns[i];
        m_columnTypes.push_back(extraTypes[size_t(i)]);
    }
    // Buffer and change flags are sized to every column, extra ones included, and start as nulls
    // and false.
    m_buffer = QVariantList(m_columns.size());
    m_changed.assign(size_t(m_columns.size()), false);
    // Names as spelled point at what a search ignoring case finds first.
    m_fieldIndex.clear();
    m_columnIndex.clear();
    for (const auto& f : m_fields)
        if (!m_fieldIndex.contains(f->name()))
            m_fieldIndex.insert(f->name(), scanFields(f->name()));
    for (const QString& c : std::as_const(m_columns))
        if (!m_columnIndex.contains(c))
            m_columnIndex.insert(c, scanColumns(c));
}

// Linear, case-insensitive search; -1 when no column matches. Reached for spellings the index does
// not hold.
int DataSet::scanColumns(const QString& name) const {
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field* DataSet::scanFields(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// The exact spelling hits the index; any other spelling, such as 'NAME' for 'Name', falls back to
// the scan and gives the same answer.
int DataSet::columnIndex(const QString& name) const {
    const auto it = m_columnIndex.constFind(name);
    return it != m_columnIndex.cend() ? *it : scanColumns(name);
}

Field* DataSet::findField(const QString& name) const {
    const auto it = m_fieldIndex.constFind(name);
    return it != m_fieldIndex.cend() ? *it : scanFields(name);
}

// Throwing form of findField, for callers that need the field to exist.
Field& DataSet::fieldByName(const QString& name) const {
    if (Field* f = findField(name))
        return *f;
    throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(m_def.name, name));
}

// Without a resolver no lookup dataset is found, so activeLookupSet gives null and looked-up
// values read as null.
DataSet* DataSet::lookupDataSet(const QString& name) const {
    return m_lookupResolver ? m_lookupResolver(name) : nullptr;
}

// f runs once per source registered when the call starts, in registration order.
template <typename F> void DataSet::notify(F f) {
    // A copy: a slot may add or remove data sources.
    const std::vector<DataSource*> sources = m_sources;
    for (DataSource* s : sources)
        f(s);
}

// Registering a source already present keeps one entry, so it receives each signal once.
void DataSet::addDataSource(DataSource* source) {
    readPutOffRows(); // possibly shown from now on
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

// Removes every occurrence; a source never added is ignored.
void DataSet::removeDataSource(DataSource* source) {
    std::erase(m_sources, source);
}

// Besides throwing on a closed dataset, it reads put-off rows, so every operation that starts with
// checkActive works on the rows of the current master.
void DataSet::checkActive() const {
    if (!isActive())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_def.name));
    readPutOffRows();
}

// Const so that const accessors can call it; it changes state through const_cast. The flag is
// cleared before reading, so an accessor reached during the read returns at once instead of
// reading again.
void DataSet::readPutOffRows() const {
    if (!m_rowsPutOff)
        return;
    // Read when first used, for the master record of now; nothing shows
    // the dataset, so no view is told.
    auto* self = const_cast<DataSet*>(this);
    self->m_rowsPutOff = false;
    self->rowsReplaced();
    self->internalMasterChanged();
    if (isEditing())
        return; // a record begun since keeps its values
    self->loadBuffer();
    self->m_bof = true;
    self->m_eof = isEmpty();
}

void DataSet::checkCanModify() const {
    if (!canModify())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(m_def.name));
}

// Only a change from Browse to Edit or Insert is reported to the connection; Insert to Edit or a
// return to Browse is not. Sources hear stateChanged only when the state really changes.
void DataSet::setState(DataSetState state) {
    if (m_state == state)
        return;
    if (m_state == DataSetState::Browse && m_connection &&
        (state == DataSetState::Edit || state == DataSetState::Insert))
        m_connection->noteEditBegun(this);
    m_state = state;
    notify([](DataSource* s) { emit s->stateChanged(); });
}

// Copies the current row, or a row of nulls when closed or without a current row; either way
// unsaved edits, change flags and the cached neighbour answers are dropped.
void DataSet::loadBuffer() {
    const QVariantList* row = isActive() ? internalCurrent() : nullptr;
    if (row)
        m_buffer = *row;
    else
        m_buffer = QVariantList(m_columns.size());
    m_oldBuffer.clear();
    m_changed.assign(size_t(m_columns.size()), false);
    m_modified = false;
    m_hasPrior.reset();
    m_hasNext.reset();
}

// Empty means closed or without a current row; put-off rows are read first so the answer is for
// the current master.
bool DataSet::isEmpty() const {
    readPutOffRows();
    return !isActive() || internalCurrent() == nullptr;
}

// --- master/detail -------------------------------------------------------

void DataSet::setMaster(DataSet* master, const QString& masterFields) {
    // Unlinking before linking keeps this dataset on at most one master's detail list; setting the
    // same master again moves it to the end of that list.
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    // A semicolon list, e.g. 'CustId; Year' gives {CustId, Year}; each name is read from the
    // master and matched to this dataset's column of that name.
    m_linkFields = fieldNames(masterFields);
    if (m_master)
        m_master->m_details.push_back(this);
    // An open detail rereads at once against the new master with force; a closed one picks up the
    // link when it opens.
    if (isActive())
        masterChanged(true);
}

// Three outcomes: an empty list when there is no master (nothing to restrict), nullopt when the
// master has no usable record (closed, inserting, empty, or a null link value), else one value per
// link field, passed through convertValue for this dataset's column of that name or kept as is
// when there is none.
std::optional<QVariantList> DataSet::masterValues() const {
    if (!m_master)
        return QVariantList{};
    if (!m_master->isActive() || m_master->state() == DataSetState::Insert || m_master->isEmpty())
        return std::nullopt;
    QVariantList values;
    for (const QString& name : m_linkFields) {
        const QVariant v = m_master->fieldByName(name).value();
        if (v.isNull())
            return std::nullopt; // a row without a link belongs to no master
        const int column = columnIndex(name);
        values << (column >= 0 ? convertValue(m_columnTypes[size_t(column)], 0, v) : v);
    }
    return values;
}

// Depth first: the deepest details end their edits before their masters, each through
// checkBrowseMode. A copy of the list is walked, so changes to it during a post do not disturb the
// loop.
void DataSet::settleDetails() {
    for (DataSet* d : std::vector<DataSet*>(m_details)) {
        d->settleDetails();
        if (d->isEditing())
            d->checkBrowseMode();
    }
}

// force makes each detail reread even when its link values have not changed.
void DataSet::notifyDetails(bool force) {
    for (DataSet* d : std::vector<DataSet*>(m_details))
        d->masterChanged(force);
}

// Unforced calls with the link values already shown and no edit open do nothing; otherwise an open
// edit is posted or cancelled before the rows change.
void DataSet::masterChanged(bool force) {
    if (!isActive())
        return;
    const std::optional<QVariantList> values = masterValues();
    if (!force && values == m_shownMasterValues && !isEditing())
        return;
    checkBrowseMode();
    m_shownMasterValues = values;
    // A detail list that nothing shows, that no handler follows and that
    // has no details of its own is read when it is first used: a master
    // stored or moved by a rule costs no statement for lists nobody looks
    // at.
    const bool shown =
        std::any_of(m_sources.begin(), m_sources.end(), [](const DataSource* s) { return s->isFollowed(); });
    if (!shown && m_details.empty() && !afterScroll) {
        m_rowsPutOff = true;
        return;
    }
    // Reading now clears the put-off flag so a later first use does not read the rows a second
    // time.
    m_rowsPutOff = false;
    rowsReplaced();
    internalMasterChanged();
    loadBuffer();
    m_bof = true;
    m_eof = isEmpty();
    // Details hear of the change before this dataset's own sources, with the same force flag.
    notifyDetails(force);
    notify([](DataSource* s) {
        emit s->dataChanged();
        emit s->scrolled();
    });
    fireEvent(afterScroll);
}

// --- opening ---------------------------------------------------------------

void DataSet::open() {
    // Opening an open dataset does nothing.
    if (isActive())
        return;
    // Lookup datasets are opened first so looked-up fields can be read as soon as this one is
    // open; a field looking up in this dataset itself is skipped, which avoids opening it
    // recursively.
    for (const auto& f : m_fields) {
        if (!f->isLookup())
            continue;
        DataSet* lookupSet = lookupDataSet(f->def().lookup->dataset);
        if (lookupSet && lookupSet != this && !lookupSet->isActive())
            lookupSet->open();
    }
    fireEvent(beforeOpen);
    if (m_connection && !m_connection->isOpen())
        m_connection->open();
    // Order matters here: the connection is open before any statement, filter functions are
    // ensured before the filtered read, and master values are taken before the rows are read.
    ensureFilterFunctions();
    readMasterValues();
    rowsReplaced();
    m_rowsPutOff = false;
    internalOpen();
    // Set directly, not through setState, so the connection gets no edit notice and stateChanged
    // goes out once below together with dataChanged.
    m_state = DataSetState::Browse;
    loadBuffer();
    m_bof = true;
    m_eof = isEmpty();
    notifyDetails(true);
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->dataChanged();
    });
    fireEvent(afterOpen);
    // afterScroll fires only when there is a first record to stand on.
    if (!isEmpty())
        fireEvent(afterScroll);
}

void DataSet::close() {
    if (!isActive())
        return;
    fireEvent(beforeClose);
    // A put-off read is dropped rather than done, since the rows are about to go.
    m_rowsPutOff = false;
    internalClose();
    rowsReplaced();
    m_state = DataSetState::Inactive;
    // A stale mark left by a rollback no longer matters once the rows are gone.
    m_staleAfterRollback = false;
    loadBuffer();
    // A closed dataset has both flags true.
    m_bof = m_eof = true;
    notifyDetails(true);
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->dataChanged();
    });
    fireEvent(afterClose);
}

// --- navigation ------------------------------------------------------------

void DataSet::afterMove(bool) {
    // Every move, including one that went nowhere, reloads the buffer and sends scrolled and
    // recordChanged.
    loadBuffer();
    // Details first: what shows this record may show its details too.
    notifyDetails();
    notify([](DataSource* s) {
        emit s->scrolled();
        emit s->recordChanged();
    });
    fireEvent(afterScroll);
}

// Every move follows one sequence: check open, end any edit, settle details, fire beforeScroll,
// move, set bof/eof, then afterMove. On an empty dataset first leaves both flags true, since eof
// is set when no row was found.
void DataSet::first() {
    checkActive();
    checkBrowseMode();
    const ReadGroup reads(m_connection);
    settleDetails();
    fireEvent(beforeScroll);
    const bool any = internalFirst();
    m_bof = true;
    m_eof = !any;
    afterMove(true);
}

void DataSet::last() {
    checkActive();
    checkBrowseMode();
    const ReadGroup reads(m_connection);
    settleDetails();
    fireEvent(beforeScroll);
    // Mirror of first: eof is always set, bof only when there is no row.
    const bool any = internalLast();
    m_eof = true;
    m_bof = !any;
    afterMove(true);
}

// Steps one record at a time and returns how far it got, which may be less than asked. Example: on
// record 3 of 5, moveBy(4) moves 2, returns 2 and sets eof because 2 < 4; moveBy(0) moves nothing
// and changes the flags only when the dataset is empty.
int DataSet::moveBy(int distance) {
    checkActive();
    checkBrowseMode();
    const ReadGroup reads(m_connection);
    settleDetails();
    fireEvent(beforeScroll);
    int moved = 0;
    if (distance > 0) {
        m_bof = false;
        while (moved < distance && internalNext())
            ++moved;
        // eof is set only when the end stopped the walk short of the distance.
        m_eof = moved < distance;
    } else if (distance < 0) {
        m_eof = false;
        while (moved > distance && internalPrior())
            --moved;
        m_bof = moved > distance;
    }
    if (isEmpty())
        m_bof = m_eof = true;
    afterMove(moved != 0);
    return moved;
}

void DataSet::next() {
    moveBy(1);
}

void DataSet::prior() {
    moveBy(-1);
}

// The answer is cached until loadBuffer or restoreRecord clears it, so repeated calls on one
// record cost one check.
bool DataSet::hasNeighbour(bool after) {
    readPutOffRows();
    if (isEmpty())
        return false;
    std::optional<bool>& known = after ? m_hasNext : m_hasPrior;
    if (!known)
        known = internalHasNeighbour(after);
    return *known;
}

// Uses the known position when there is one: record 4 of a known count of 4 has a prior but no
// next, and record 1 has no prior. With no known position or no known count, it reads at most one
// row past the current record's bookmark.
bool DataSet::internalHasNeighbour(bool after) {
    const int recNo = internalKnownRecNo();
    if (recNo > 0) {
        if (!after)
            return recNo > 1;
        const int count = internalKnownRecordCount(nullptr);
        if (count >= 0)
            return recNo < count;
    }
    const QVariantList* row = internalCurrent();
    if (!row)
        return false;
    std::vector<QVariantList> rows;
    std::vector<QVariantList> bookmarks;
    internalRowsFrom(internalBookmark(*row), after, false, 1, rows, bookmarks);
    return !rows.empty();
}

int DataSet::recordCount() {
    checkActive();
    return internalRecordCount();
}

// 1-based; 0 while closed or inserting.
int DataSet::recNo() {
    readPutOffRows();
    if (!isActive() || m_state == DataSetState::Insert)
        return 0;
    return internalRecNo();
}

// recNo is 1-based and passed on 0-based. A recNo below 1 returns false before beforeScroll fires;
// a number internalMoveTo rejects returns false after it, without afterMove.
bool DataSet::moveTo(int recNo) {
    checkActive();
    checkBrowseMode();
    settleDetails();
    if (recNo < 1)
        return false;
    fireEvent(beforeScroll);
    if (!internalMoveTo(recNo - 1))
        return false;
    m_bof = m_eof = false;
    afterMove(true);
    return true;
}

// Values only; the block's bookmarks are dropped.
std::vector<QVariantList> DataSet::rows(int recNo, int count, const QStringList& fieldNames) {
    return rowsAt(recNo, count, fieldNames).values;
}

// --- records by key ------------------------------------------------------------

QVariantList DataSet::internalBookmark(const QVariantList&) const {
    // By position: only the current record's is asked for here.
    return {const_cast<DataSet*>(this)->internalRecNo() - 1};
}

// The default bookmark is a one-element list holding the 0-based position; an empty bookmark never
// moves.
bool DataSet::internalGotoBookmark(const QVariantList& bookmark) {
    return !bookmark.isEmpty() && internalMoveTo(bookmark.front().toInt());
}

// Row i read gets the bookmark {index + i}, e.g. index 10 with 3 rows gives {10}, {11}, {12}.
// bookmarks is appended to, not cleared.
void DataSet::internalRowsAt(int index, int count, std::vector<QVariantList>& rows,
                             std::vector<QVariantList>& bookmarks) {
    rows = internalRows(index, count);
    for (size_t i = 0; i < rows.size(); ++i)
        bookmarks.push_back({index + int(i)});
}

// Turns a positional bookmark into a range. With at = 10 and count = 3: after and inclusive reads
// rows 10-12, after alone reads 11-13, before reads 7-9. Before clamps at 0, so at = 1 reads only
// row 0 and at = 0 reads nothing.
void DataSet::internalRowsFrom(const QVariantList& bookmark, bool after, bool inclusive, int count,
                               std::vector<QVariantList>& rows, std::vector<QVariantList>& bookmarks) {
    if (bookmark.isEmpty())
        return;
    const int at = bookmark.front().toInt();
    const int start = after ? (inclusive ? at : at + 1) : std::max(0, at - count);
    const int n = after ? count : at - start;
    if (n > 0)
        internalRowsAt(start, n, rows, bookmarks);
}

// Empty while closed, inserting or without a current row; an empty bookmark never matches in
// sameRecord.
QVariantList DataSet::bookmark() const {
    readPutOffRows();
    if (!isActive() || m_state == DataSetState::Insert)
        return {};
    const QVariantList* row = internalCurrent();
    return row ? internalBookmark(*row) : QVariantList{};
}

// An empty bookmark on either side is never the same record, whatever internalSameRecord would
// answer.
bool DataSet::sameRecord(const QVariantList& a, const QVariantList& b) const {
    return !a.isEmpty() && !b.isEmpty() && internalSameRecord(a, b);
}

// Already on the record: returns true with no events or signals. Otherwise beforeScroll fires and
// a failed goto returns false without afterMove.
bool DataSet::gotoBookmark(const QVariantList& bookmark) {
    checkActive();
    checkBrowseMode();
    settleDetails();
    if (bookmark.isEmpty())
        return false;
    if (sameRecord(this->bookmark(), bookmark))
        return true;
    fireEvent(beforeScroll);
    if (!internalGotoBookmark(bookmark))
        return false;
    m_bof = m_eof = false;
    afterMove(true);
    return true;
}

// Shared by the rowsAt/After/Before/From family: checks the dataset is open, lets read fill rows
// and bookmarks, then shapes them with makeBlock.
DataSet::RowBlock DataSet::collect(const RowReader& read, const QStringList& fieldNames) {
    checkActive();
    std::vector<QVariantList> rows;
    std::vector<QVariantList> bookmarks;
    read(rows, bookmarks);
    return makeBlock(std::move(rows), std::move(bookmarks), fieldNames);
}

// recNo is 1-based; recNo below 1 or a count of 0 or less gives an empty block.
DataSet::RowBlock DataSet::rowsAt(int recNo, int count, const QStringList& fieldNames) {
    return collect(
        [&](auto& rows, auto& bookmarks) {
            if (recNo >= 1 && count > 0)
                internalRowsAt(recNo - 1, count, rows, bookmarks);
        },
        fieldNames);
}

DataSet::RowBlock DataSet::rowsAfter(const QVariantList& bookmark, int count, const QStringList& fieldNames) {
    return collect(
        [&](auto& rows, auto& bookmarks) {
            if (count > 0)
                internalRowsFrom(bookmark, true, false, count, rows, bookmarks);
        },
        fieldNames);
}

DataSet::RowBlock DataSet::rowsBefore(const QVariantList& bookmark, int count,
                                      const QStringList& fieldNames) {
    return collect(
        [&](auto& rows, auto& bookmarks) {
            if (count > 0)
                internalRowsFrom(bookmark, false, false, count, rows, bookmarks);
        },
        fieldNames);
}

// Includes the bookmarked row itself, unlike rowsAfter.
DataSet::RowBlock DataSet::rowsFrom(const QVariantList& bookmark, int count, const QStringList& fieldNames) {
    return collect(
        [&](auto& rows, auto& bookmarks) {
            if (count > 0)
                internalRowsFrom(bookmark, true, true, count, rows, bookmarks);
        },
        fieldNames);
}

// 0 while closed or inserting, like recNo.
int DataSet::knownRecNo() {
    readPutOffRows();
    if (!isActive() || m_state == DataSetState::Insert)
        return 0;
    return internalKnownRecNo();
}

// seen is zeroed first so callers get 0 for it on a closed dataset too.
int DataSet::knownRecordCount(int* seen) {
    readPutOffRows();
    if (seen)
        *seen = 0;
    if (!isActive())
        return 0;
    return internalKnownRecordCount(seen);
}

// Reads the key fields from a row by this dataset's columns; nullopt when any key is null or has
// no column here, so such a row looks up nothing.
std::optional<QVariantList> DataSet::lookupKeys(const Field& field, const QVariantList& row) const {
    QVariantList keys;
    for (const QString& k : fieldNames(field.def().lookup->keyFields)) {
        const int c = columnIndex(k);
        const QVariant v = c >= 0 ? row[c] : QVariant();
        if (v.isNull())
            return std::nullopt;
        keys << v;
    }
    return keys;
}

// One text per key value, so equal numbers of different types meet in a hash: int 7, qlonglong 7
// and double 7.0 all give "7", while 7.5 is written with 17 significant digits. Other types use
// toString.
QString DataSet::keyText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return value.toString();
    }
}

// Splits on ';', drops empty parts and trims the rest. Example: 'CustId; Year;' gives {CustId,
// Year}.
QStringList DataSet::fieldNames(const QString& names) {
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}

// The parts are joined with U+001F, so {1, 23} and {12, 3} give different texts.
QString DataSet::keysText(const QVariantList& values) {
    QStringList text;
    for (const QVariant& v : values)
        text << keyText(v);
    return text.join(QChar(0x1f));
}

// Shapes raw rows into the wanted fields: every field in definition order when fieldNames is
// empty, else the named ones, throwing for an unknown name. Looked-up values are resolved once per
// block, not row by row.
DataSet::RowBlock DataSet::makeBlock(std::vector<QVariantList> rows, std::vector<QVariantList> bookmarks,
                                     const QStringList& fieldNames) {
    std::vector<Field*> wanted;
    if (fieldNames.isEmpty()) {
        for (const auto& f : m_fields)
            wanted.push_back(f.get());
    } else {
        for (const QString& n : fieldNames)
            wanted.push_back(&fieldByName(n));
    }
    // Looked-up values: one read per looked-up field for the whole block.
    std::map<const Field*, QHash<QString, QVariant>> looked;
    for (Field* f : wanted) {
        // A field named twice is resolved once. A field without an active lookup dataset keeps an
        // empty map, so its values come out null.
        if (!f->isLookup() || looked.count(f))
            continue;
        const LookupDef& l = *f->def().lookup;
        DataSet* set = activeLookupSet(*f);
        QHash<QString, QVariant>& values = looked[f];
        if (!set)
            continue;
        const QStringList keyNames = DataSet::fieldNames(l.keyFields);
        // With one key field, keys already memoised are copied and the rest are read in one
        // lookupMany call, each distinct key once. Example: row keys 5, 7, 5 with 7 memoised ask
        // only for {5}.
        if (keyNames.size() == 1) {
            // The record's own look-ups and the blocks share what they read
            // while the rows held and the lookup dataset stay as they are.
            LookupMemo& memo = currentLookupMemo(*f, *set);
            QVariantList keys;
            QSet<QString> asked;
            for (const QVariantList& row : rows) {
                const std::optional<QVariantList> k = lookupKeys(*f, row);
                if (!k)
                    continue;
                const QString text = keyText(k->front());
                if (const auto known = memo.values.constFind(text); known != memo.values.constEnd())
                    values.insert(text, *known);
                else if (!asked.contains(text)) {
                    asked.insert(text);
                    keys << k->front();
                }
            }
            if (!keys.isEmpty()) {
                const QHash<QString, QVariant> found =
                    set->lookupMany(l.lookupKeyFields, keys, l.resultField);
                // Keys the lookup did not find are stored as null in both maps, so they are not
                // asked for again while the memo lasts.
                for (const QVariant& k : keys) {
                    const QString text = keyText(k);
                    const QVariant value = found.value(text);
                    values.insert(text, value);
                    memo.values.insert(text, value);
                }
            }
        } else {
            // With several key fields the memo is not used: each row with a full key calls lookup,
            // and the result is stored under the joined key text.
            for (const QVariantList& row : rows) {
                if (std::optional<QVariantList> k = lookupKeys(*f, row))
                    values.insert(keysText(*k), set->lookup(l.lookupKeyFields, *k, l.resultField));
            }
        }
    }
    RowBlock block;
    block.bookmarks = std::move(bookmarks);
    // Every column in its order and nothing looked up: the rows as read.
    bool asRead = true;
    for (size_t i = 0; asRead && i < wanted.size(); ++i)
        asRead = !wanted[i]->isLookup() && wanted[i]->column() == int(i);
    // Rows are handed over unchanged only when the wanted fields are exactly columns 0..n-1 in
    // order and every row has exactly n values; otherwise each row is copied field by field.
    if (asRead && std::all_of(rows.begin(), rows.end(),
                              [&](const QVariantList& row) { return size_t(row.size()) == wanted.size(); })) {
        block.values = std::move(rows);
        return block;
    }
    block.values.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList values;
        values.reserve(qsizetype(wanted.size()));
        // Plain fields copy their column; looked-up fields take the block's value for the row's
        // key text, or null when the row has no full key.
        for (Field* f : wanted) {
            if (!f->isLookup()) {
                values << row[f->column()];
                continue;
            }
            const std::optional<QVariantList> k = lookupKeys(*f, row);
            if (!k) {
                values << QVariant();
                continue;
            }
            values << looked[f].value(keysText(*k));
        }
        block.values.push_back(std::move(values));
    }
    return block;
}

// --- changes ---------------------------------------------------------------

namespace {
// One flusher shared by all datasets; while it is null nothing runs before a post or browse check.
DataSet::PendingValuesFlusher g_flusher = nullptr;
}

void DataSet::setPendingValuesFlusher(PendingValuesFlusher flusher) {
    g_flusher = flusher;
}

// Ends an open edit: the flusher runs first when set, then a modified record is posted and an
// unmodified one cancelled. If the post throws, the error reaches the caller and the edit stays
// open.
void DataSet::checkBrowseMode() {
    if (!isEditing())
        return;
    if (g_flusher)
        g_flusher(this);
    if (m_modified)
        post();
    else
        cancel();
}

// Starts a blank record with the master's link values filled in, when the master has a usable
// record and this dataset has a column of that name. Example: link field CustId with master value
// 42 puts 42 in the new buffer's CustId column.
void DataSet::beginNew(bool append) {
    m_buffer = QVariantList(m_columns.size());
    m_oldBuffer.clear();
    m_changed.assign(size_t(m_columns.size()), false);
    if (m_master) {
        const std::optional<QVariantList> values = masterValues();
        if (values) {
            for (qsizetype i = 0; i < m_linkFields.size(); ++i) {
                const int c = columnIndex(m_linkFields[i]);
                if (c >= 0)
                    m_buffer[c] = (*values)[i];
            }
        }
    }
    m_appendPending = append;
    setState(DataSetState::Insert);
    // If onNewRecord throws, the dataset returns to Browse on its current row and sources are
    // told, so no half-begun insert is left; the state is set directly, bypassing setState.
    try {
        fireEvent(onNewRecord);
    } catch (...) {
        m_state = DataSetState::Browse;
        loadBuffer();
        notify([](DataSource* s) {
            emit s->stateChanged();
            emit s->recordChanged();
        });
        throw;
    }
    // Values an onNewRecord handler set do not count as changes: m_modified is cleared afterwards,
    // so an untouched new record is cancelled rather than posted by checkBrowseMode.
    m_modified = false;
    notifyDetails();
    notify([](DataSource* s) { emit s->recordChanged(); });
}

// insert and append differ only in the append flag that internalInsert receives when the record is
// stored.
void DataSet::insert() {
    checkActive();
    checkBrowseMode();
    settleDetails();
    checkCanModify();
    fireEvent(beforeInsert);
    fireEvent(beforeScroll);
    beginNew(false);
    fireEvent(afterInsert);
    fireEvent(afterScroll);
}

void DataSet::append() {
    checkActive();
    checkBrowseMode();
    settleDetails();
    checkCanModify();
    fireEvent(beforeInsert);
    fireEvent(beforeScroll);
    beginNew(true);
    fireEvent(afterInsert);
    fireEvent(afterScroll);
}

// Editing an empty dataset starts an insert instead. The row is reread before m_oldBuffer is
// taken, so the old values handed to internalUpdate are the latest read.
void DataSet::edit() {
    checkActive();
    if (isEditing())
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    rereadCurrent();
    fireEvent(beforeEdit);
    m_oldBuffer = m_buffer;
    m_changed.assign(size_t(m_columns.size()), false);
    m_modified = false;
    setState(DataSetState::Edit);
    fireEvent(afterEdit);
}

// Only a successful reread reloads the buffer and sends recordChanged.
void DataSet::rereadCurrent() {
    if (!internalRereadCurrent())
        return;
    loadBuffer();
    notify([](DataSource* s) { emit s->recordChanged(); });
}

// Looked-up and auto-increment fields are skipped; the first required field whose buffer value is
// null throws.
void DataSet::checkRequired() const {
    for (const auto& f : m_fields) {
        if (f->isLookup() || !f->required() || f->def().autoIncrement)
            continue;
        if (m_buffer[f->column()].isNull())
            throw DatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->name()));
    }
}

// The record's state and buffers, to put back when a write is undone.
struct DataSet::SavedRecord {
    DataSetState state;
    QVariantList buffer;
    QVariantList oldBuffer;
    std::vector<bool> changed;
    bool modified;
    bool appendPending;
    bool bof;
    bool eof;
};

// Holds everything restoreRecord puts back; the cursor position is not part of it and is restored
// through internalReposition instead.
DataSet::SavedRecord DataSet::saveRecord() const {
    return {m_state, m_buffer, m_oldBuffer, m_changed, m_modified, m_appendPending, m_bof, m_eof};
}

void DataSet::restoreRecord(const SavedRecord& saved, bool reposition) {
    // Called while an error is on its way to the caller: what fails here
    // must not replace it.
    try {
        // writeRecord asks to reposition only for deletes. The record is found by its old values
        // when editing, else by the buffer; an empty buffer skips the step.
        if (reposition && isActive() && !saved.buffer.isEmpty())
            internalReposition(saved.state == DataSetState::Edit ? saved.oldBuffer : saved.buffer);
    } catch (...) {
        // The record stays where the failure left it; the first error goes on.
    }
    // Every saved field is put back even when repositioning failed.
    m_state = saved.state;
    m_buffer = saved.buffer;
    m_oldBuffer = saved.oldBuffer;
    m_changed = saved.changed;
    m_modified = saved.modified;
    m_appendPending = saved.appendPending;
    m_bof = saved.bof;
    m_eof = saved.eof;
    m_hasPrior.reset();
    m_hasNext.reset();
    // A dataset rolled back while still editing has its rows read again
    // when the edit ends (m_staleAfterRollback stays as the rollback set it).
    try {
        notifyDetails(true);
    } catch (...) {
        // Detail lists that cannot be read again show their old rows; the
        // first error goes on.
    }
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->dataChanged();
        emit s->recordChanged();
    });
}

// Steps are meant to be added from beforePost and beforeDelete handlers: post and deleteRecord
// clear the queue before firing and take it after, so steps added at other times are dropped.
void DataSet::addWriteStep(std::function<void()> step, WriteStage stage) {
    m_writeSteps.push_back({std::move(step), stage});
}

// Hands over the queued steps and leaves the queue empty.
std::vector<DataSet::WriteStep> DataSet::takeWriteSteps() {
    std::vector<WriteStep> steps = std::move(m_writeSteps);
    m_writeSteps.clear();
    return steps;
}

// Runs the steps of one stage in the order they were added; a step without a callable is skipped.
void DataSet::runSteps(const std::vector<WriteStep>& steps, WriteStage stage) {
    for (const WriteStep& s : steps)
        if (s.stage == stage && s.run)
            s.run();
}

// Null while inserting, the saved old value while editing, else the current value; looked-up
// fields give their current looked-up value in every state.
QVariant DataSet::oldValue(const QString& fieldName) const {
    readPutOffRows();
    const Field& f = fieldByName(fieldName);
    if (f.isLookup())
        return f.value();
    if (m_state == DataSetState::Insert)
        return {};
    if (m_state == DataSetState::Edit && !m_oldBuffer.isEmpty())
        return m_oldBuffer[f.column()];
    return m_buffer[f.column()];
}

// Runs inside writeRecord's transaction when there is one. An insert passes the append flag, an
// update passes the old values and the per-column change flags; afterwards the buffer is reloaded
// from the current row and details reread.
void DataSet::storeRow(const std::vector<WriteStep>& steps) {
    runSteps(steps, WriteStage::BeforeRow);
    QVariantList row = m_buffer;
    if (m_state == DataSetState::Insert)
        internalInsert(row, m_appendPending);
    else
        internalUpdate(m_oldBuffer, row, m_changed);
    runSteps(steps, WriteStage::AfterRow);
    // A stored record means the rows are current again, so a rollback's stale mark is dropped.
    m_staleAfterRollback = false;
    setState(DataSetState::Browse);
    loadBuffer();
    m_bof = m_eof = false;
    notifyDetails(true);
    notify([](DataSource* s) {
        emit s->dataChanged();
        emit s->recordChanged();
    });
}

void DataSet::post() {
    checkActive();
    if (!isEditing())
        return;
    if (g_flusher)
        g_flusher(this);
    if (!isEditing())
        return;
    // Steps left from an earlier attempt are dropped so only those added by this beforePost run; a
    // throwing handler drops its own as well.
    m_writeSteps.clear();
    try {
        fireEvent(beforePost);
    } catch (...) {
        m_writeSteps.clear();
        throw;
    }
    const std::vector<WriteStep> steps = takeWriteSteps();
    if (!isEditing()) // a handler may have posted or cancelled already
        return;
    // Required fields are checked after beforePost, so a handler can still fill them.
    checkRequired();
    writeRecord([&] { storeRow(steps); }, afterPost, !steps.empty(), false);
}

// Inside an open transaction the post becomes one step of it, with no level of its own; the guard
// resets the flag even when post throws.
void DataSet::postInCallersTransaction() {
    if (!m_connection || m_connection->transactionDepth() == 0) {
        post();
        return;
    }
    m_joinCallersTransaction = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_joinCallersTransaction};
    post();
}

// Hands a new record's values to the caller instead of storing them, only when inserting and when
// no beforePost or afterPost handler is set, since neither would run here. The dataset goes back
// to Browse with nothing written.
bool DataSet::takeNewRecord(QVariantList& row) {
    checkActive();
    if (m_state != DataSetState::Insert || beforePost || afterPost)
        return false;
    if (g_flusher)
        g_flusher(this);
    if (m_state != DataSetState::Insert)
        return false;
    checkRequired();
    row = m_buffer;
    backToBrowse();
    return true;
}

// Leaves an edit without writing. If a rollback happened during the edit, the rows are read again
// now; otherwise the buffer is just reloaded from the current row.
void DataSet::backToBrowse() {
    m_state = DataSetState::Browse;
    if (m_staleAfterRollback) {
        m_staleAfterRollback = false;
        readMasterValues();
        internalRefresh();
    }
    loadBuffer();
    if (isEmpty())
        m_bof = m_eof = true;
    // Details follow the record again: after an insert, and after an edit
    // whose link values they were shown (a post refused by the server
    // leaves the details on the values typed).
    notifyDetails();
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->recordChanged();
    });
}

// Three paths: inside a joined caller transaction with no level of its own; directly when there is
// no connection or nothing calls for a transaction; or in a Transaction of its own. Example:
// atomic writes off, no steps, no open transaction gives the direct path; any write step or an
// open transaction gives its own Transaction, with after fired once it commits.
void DataSet::writeRecord(const std::function<void()>& write, const Event& after, bool hasSteps,
                          bool deleting) {
    // Atomic writes need a connection; without one the write is plain.
    const bool atomic = m_atomicWrites && m_connection;
    if (m_joinCallersTransaction && m_connection && m_connection->transactionDepth() > 0) {
        // One step of the caller's transaction: a failure is undone with it.
        const SavedRecord saved = saveRecord();
        try {
            write();
            fireEvent(after);
        } catch (...) {
            restoreRecord(saved, deleting);
            throw;
        }
        return;
    }
    // Inside a caller's transaction the write gets a level of its own, so a
    // failed write undoes only itself and the caller may go on.
    const bool nested = m_connection && m_connection->transactionDepth() > 0;
    if (!m_connection || (!atomic && !hasSteps && !nested)) {
        write();
        fireEvent(after);
        return;
    }
    // The write, its steps and (with atomic writes) the after-event form
    // one transaction; on failure the record is put back as it was.
    const SavedRecord saved = saveRecord();
    Transaction transaction(*m_connection);
    try {
        write();
        // With atomic writes the after-event's work commits or rolls back with the row; otherwise
        // the event fires after the commit, and a failure in it leaves the row stored.
        if (atomic)
            fireEvent(after);
        transaction.commit();
    } catch (...) {
        try {
            transaction.rollback();
        } catch (...) {
            // A connection lost mid-write cannot roll back; the server drops
            // the transaction with it. The first error goes on.
        }
        restoreRecord(saved, deleting);
        throw;
    }
    if (!atomic)
        fireEvent(after);
}

void DataSet::cancel() {
    checkActive();
    if (!isEditing())
        return;
    // m_cancelledState is set before beforeCancel and again before afterCancel, so both handlers
    // see the state being left. A beforeCancel handler that ends the edit itself stops the rest.
    const DataSetState was = m_state;
    m_cancelledState = was;
    fireEvent(beforeCancel);
    if (!isEditing())
        return;
    backToBrowse();
    m_cancelledState = was;
    fireEvent(afterCancel);
    // Cancelling an insert returns to the row shown before, which counts as a scroll.
    if (was == DataSetState::Insert)
        fireEvent(afterScroll);
}

// After the delete the buffer holds whichever row is now current; bof is set only when the dataset
// became empty.
void DataSet::removeRow(const QVariantList& row, const std::vector<WriteStep>& steps) {
    runSteps(steps, WriteStage::BeforeRow);
    fireEvent(beforeScroll);
    internalDelete(row);
    runSteps(steps, WriteStage::AfterRow);
    setState(DataSetState::Browse);
    loadBuffer();
    m_bof = false;
    m_eof = isEmpty();
    if (m_eof)
        m_bof = true;
    notifyDetails();
    notify([](DataSource* s) {
        emit s->dataChanged();
        emit s->scrolled();
    });
}

// Deleting during an insert only cancels the new record. While editing, the row removed is the old
// values, since the buffer may hold unsaved changes.
void DataSet::deleteRecord() {
    checkActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_def.name));
    checkCanModify();
    // Details end their edits before the master row goes, and a browsed row is reread before
    // beforeDelete fires.
    settleDetails();
    if (m_state == DataSetState::Browse)
        rereadCurrent();
    m_writeSteps.clear();
    try {
        fireEvent(beforeDelete);
    } catch (...) {
        m_writeSteps.clear();
        throw;
    }
    const std::vector<WriteStep> steps = takeWriteSteps();
    const QVariantList row = m_state == DataSetState::Edit ? m_oldBuffer : m_buffer;
    writeRecord([&] { removeRow(row, steps); }, afterDelete, !steps.empty(), true);
    // Fires after writeRecord returns, so it is outside any transaction and does not fire when the
    // delete failed.
    fireEvent(afterScroll);
}

// Rereads under the current master, filter and sort; details are forced to reread too.
void DataSet::refresh() {
    checkActive();
    checkBrowseMode();
    settleDetails();
    fireEvent(beforeRefresh);
    readMasterValues();
    rowsReplaced();
    internalRefresh();
    loadBuffer();
    if (isEmpty())
        m_bof = m_eof = true;
    notifyDetails(true);
    notify([](DataSource* s) { emit s->dataChanged(); });
    fireEvent(afterRefresh);
}

// A dataset in the middle of an edit keeps its buffer: it is only marked, and backToBrowse rereads
// it when the edit ends without a post, while a successful post clears the mark.
void DataSet::resyncAfterRollback() {
    readPutOffRows();
    if (!isActive())
        return;
    if (isEditing()) {
        m_staleAfterRollback = true;
        return;
    }
    readMasterValues();
    rowsReplaced();
    internalRefresh();
    loadBuffer();
    if (isEmpty())
        m_bof = m_eof = true;
    notifyDetails(true);
    notify([](DataSource* s) { emit s->dataChanged(); });
}

// --- row filter ----------------------------------------------------------------

bool DataSet::canFilterField(const QString& name) const {
    // Only fields with a stored column can be filtered; looked-up fields cannot.
    const Field* f = findField(name);
    return f && !f->isLookup() && f->column() >= 0;
}

// Needed only while a filter is set and the connection is open; the dialect ensures its functions
// on the database before filtered statements run.
void DataSet::ensureFilterFunctions() {
    if (!m_rowFilter.isEmpty() && m_connection && m_connection->isOpen())
        m_connection->dialect().ensureFunctions(m_connection->database());
}

// A field the row does not hold gives null to the filter.
bool DataSet::rowPasses(const RowFilter& filter, const QVariantList& row) const {
    return filter.matches([&](const QString& field) {
        const int c = columnIndex(field);
        return c >= 0 && c < row.size() ? row[c] : QVariant();
    });
}

RowFilter DataSet::checkedFilter(const RowFilter& filter) const {
    // Every field filter is checked before anything changes: its field, and
    // its values against the field's type.
    RowFilter checked;
    for (FieldFilter f : filter.fields()) {
        const Field* field = findField(f.field);
        if (!field || !canFilterField(f.field))
            throw DatabaseError(QStringLiteral("%1: Field '%2' cannot be filtered").arg(m_def.name, f.field));
        // Names take the field's own spelling and its type, so 'custid' becomes the declared name.
        f.field = field->name();
        f.type = field->type();
        checked.set(std::move(f));
    }
    FilterNode tree = filter.tree();
    tree.visitConditions([this](FilterNode& c) {
        const Field* field = findField(c.field);
        if (!field || !canFilterField(c.field))
            throw DatabaseError(QStringLiteral("%1: Field '%2' cannot be filtered").arg(m_def.name, c.field));
        c.field = field->name();
        c.type = field->type();
    });
    checked.setTree(std::move(tree));
    // The generated SQL and values are thrown away; the call runs for the checking that building
    // them does, so a bad filter throws before anything changes.
    QVariantList values;
    checked.sql(
        Dialect(Engine::SQLite), [](const QString& name) { return name; }, values);
    return checked;
}

// A closed dataset stores the filter for its next open; an open one rereads through changeFilter.
// An equal filter does nothing.
void DataSet::setRowFilter(RowFilter filter) {
    readPutOffRows();
    RowFilter checked = checkedFilter(filter);
    if (checked == m_rowFilter)
        return;
    if (!isActive()) {
        m_rowFilter = std::move(checked);
        return;
    }
    changeFilter(std::move(checked), nullptr);
}

// True when the filter has a condition tree or any field condition uses one of the listed
// operators; every other filter gives false.
bool DataSet::mayScan(const RowFilter& filter) {
    if (!filter.tree().isEmpty())
        return true;
    for (const FieldFilter& f : filter.fields()) {
        for (const FilterCondition& c : f.conditions) {
            switch (c.op) {
            case FilterOperator::NotEqual:
            case FilterOperator::Like:
            case FilterOperator::NotLike:
            case FilterOperator::DoesNotBeginWith:
            case FilterOperator::EndsWith:
            case FilterOperator::DoesNotEndWith:
            case FilterOperator::Contains:
            case FilterOperator::DoesNotContain:
            case FilterOperator::NotBetween:
            case FilterOperator::NotInList:
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Sources hear busy changes through stateChanged.
void DataSet::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    notify([](DataSource* s) { emit s->stateChanged(); });
}

// Prepares the first-rows statement for a new filter without changing the dataset. nullopt when
// the filter is unchanged, the dataset cannot read now (closed, editing, connection missing or
// closed) or no statement is available.
std::optional<DataSet::FilterRead> DataSet::filterRead(RowFilter filter) {
    readPutOffRows();
    RowFilter checked = checkedFilter(filter);
    if (checked == m_rowFilter || !isActive() || isEditing() || !m_connection || !m_connection->isOpen())
        return std::nullopt;
    // The statement is made with the new filter in force, and the filter
    // of before put back whatever happens.
    struct Swap {
        RowFilter& target;
        RowFilter kept;
        std::optional<QVariantList>& shown;
        std::optional<QVariantList> shownKept;
        ~Swap() {
            target = std::move(kept);
            shown = std::move(shownKept);
        }
    } swap{m_rowFilter, std::move(m_rowFilter), m_shownMasterValues, m_shownMasterValues};
    m_rowFilter = checked;
    readMasterValues();
    ensureFilterFunctions();
    std::optional<ValuesStatement> statement = internalFirstRowsStatement();
    if (!statement)
        return std::nullopt;
    // The previous filter and master values travel with the statement so the later setRowFilter
    // can tell whether the dataset changed in between.
    return FilterRead{std::move(checked), std::move(*statement), m_def.name, swap.kept, m_shownMasterValues};
}

void DataSet::setRowFilter(const FilterRead& read, RowsRead rows) {
    if (read.filter == m_rowFilter)
        return;
    // Read for another state of the dataset: read again, here.
    if (!isActive() || isEditing() || !(read.previous == m_rowFilter) || masterValues() != read.master) {
        setRowFilter(read.filter);
        return;
    }
    // The rows read ahead serve only the first attempt.
    changeFilter(read.filter, &rows);
}

void DataSet::changeFilter(RowFilter checked, RowsRead* read) {
    checkBrowseMode();
    settleDetails();
    RowFilter previous = std::move(m_rowFilter);
    m_rowFilter = std::move(checked);
    // Rows read ahead on the value reader are the new filter's; once they
    // are used, or after a failure, the rows are read here.
    RowsRead* ahead = read;
    // On failure the previous filter comes back, and since ahead was cleared by the first attempt,
    // the retry reads through internalFilterChanged.
    readRowsAgain(
        [&] {
            if (RowsRead* rows = std::exchange(ahead, nullptr))
                internalFirstRowsRead(*rows);
            else
                internalFilterChanged();
        },
        [&] { m_rowFilter = std::move(previous); });
}

// Checks each sort field, gives it the field's own spelling and drops later repeats of a field,
// keeping the first. Example: Name asc, name desc, Id gives Name asc, Id.
void DataSet::setSortOrder(SortOrder order) {
    readPutOffRows();
    SortOrder checked;
    for (SortField f : order) {
        const Field* field = findField(f.field);
        if (!field || !canSortField(f.field))
            throw DatabaseError(QStringLiteral("%1: Field '%2' cannot be sorted").arg(m_def.name, f.field));
        f.field = field->name();
        const bool named = std::any_of(checked.begin(), checked.end(), [&](const SortField& s) {
            return s.field.compare(f.field, Qt::CaseInsensitive) == 0;
        });
        if (!named)
            checked << f;
    }
    if (checked == m_sortOrder)
        return;
    if (!isActive()) {
        m_sortOrder = std::move(checked);
        return;
    }
    checkBrowseMode();
    settleDetails();
    // The current record's bookmark is kept so readRowsAgain can tell whether the same record is
    // still current after resorting.
    const QVariantList keep = bookmark();
    SortOrder previous = std::move(m_sortOrder);
    m_sortOrder = std::move(checked);
    readRowsAgain([&] { internalSortChanged(keep); }, [&] { m_sortOrder = std::move(previous); }, keep);
}

// Common reread for filter and sort changes. On failure it restores the old setting, tries once to
// read those rows, tells sources and rethrows the first error; on that path details are not
// notified and afterScroll does not fire.
void DataSet::readRowsAgain(const std::function<void()>& read, const std::function<void()>& restore,
                            const QVariantList& keep) {
    try {
        ensureFilterFunctions();
        readMasterValues();
        rowsReplaced();
        read();
    } catch (...) {
        // The rows of what was in force before, as they were.
        restore();
        try {
            rowsReplaced();
            read();
        } catch (...) {
            // They could not be read again either: the list shows what it
            // held; the first error goes on.
        }
        loadBuffer();
        m_bof = true;
        m_eof = isEmpty();
        notify([](DataSource* s) { emit s->dataChanged(); });
        throw;
    }
    loadBuffer();
    // bof stays false only when the same record is still current, by bookmark or by
    // internalCurrentKept; eof is then also false.
    const bool kept = sameRecord(bookmark(), keep) || internalCurrentKept();
    m_bof = !kept;
    m_eof = !kept && isEmpty();
    notifyDetails(true);
    notify([](DataSource* s) { emit s->dataChanged(); });
    fireEvent(afterScroll);
}

// Count works on any filterable field; sum and average only on integer, small integer, float and
// currency fields; min and max on all but boolean and blob fields.
bool DataSet::canSummarize(const QString& name, SummaryKind kind) const {
    const Field* f = findField(name);
    if (!f || !canFilterField(name))
        return false;
    const FieldType t = f->type();
    switch (kind) {
    case SummaryKind::None:
    case SummaryKind::Count:
        return true;
    case SummaryKind::Sum:
    case SummaryKind::Average:
        return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float ||
               t == FieldType::Currency;
    case SummaryKind::Min:
    case SummaryKind::Max:
        return t != FieldType::Boolean && t != FieldType::Blob;
    }
    return false;
}

// Fields form a grouping path: the first parentValues.size() fields are fixed to the given values
// and the rest are grouped. Example: fields {Country, City} with parentValues {"NL"} groups cities
// within NL, and each result's values start with "NL". At least one field must be left to group,
// or it throws.
std::vector<GroupRow> DataSet::groups(const QStringList& fields, const QVariantList& parentValues,
                                      const QList<Summary>& summaries) {
    readPutOffRows();
    if (!isActive() || fields.isEmpty())
        return {};
    if (parentValues.size() >= fields.size())
        throw DatabaseError(QStringLiteral("%1: a group needs a field of its own").arg(m_def.name));
    Aggregate a;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const Field* field = findField(fields[i]);
        if (!field || !canSortField(fields[i]))
            throw DatabaseError(
                QStringLiteral("%1: Field '%2' cannot be grouped").arg(m_def.name, fields[i]));
        if (i < parentValues.size()) {
            a.equalColumns.push_back(field->column());
            a.equalValues << parentValues[i];
            continue;
        }
        a.groupColumns.push_back(field->column());
        bool descending = false;
        // A field not in the sort order groups ascending.
        for (const SortField& s : m_sortOrder)
            if (s.field.compare(field->name(), Qt::CaseInsensitive) == 0)
                descending = s.descending;
        a.groupDescending.push_back(descending);
    }
    for (const Summary& s : summaries) {
        const Field* field = findField(s.field);
        if (!field || !canSummarize(s.field, s.kind) || s.kind == SummaryKind::None)
            throw DatabaseError(
                QStringLiteral("%1: Field '%2' cannot be summarized so").arg(m_def.name, s.field));
        a.summaries.push_back({field->column(), s.kind});
    }
    ensureFilterFunctions();
    std::vector<GroupRow> out = internalAggregate(a);
    if (!parentValues.isEmpty())
        for (GroupRow& g : out)
            g.values = parentValues + g.values;
    return out;
}

// Unlike groups, summaries are checked even on a closed dataset, so a bad request throws either
// way. An aggregate with no group columns gives one row whose summaries are the totals.
QVariantList DataSet::totals(const QList<Summary>& summaries) {
    readPutOffRows();
    Aggregate a;
    for (const Summary& s : summaries) {
        const Field* field = findField(s.field);
        if (!field || !canSummarize(s.field, s.kind) || s.kind == SummaryKind::None)
            throw DatabaseError(
                QStringLiteral("%1: Field '%2' cannot be summarized so").arg(m_def.name, s.field));
        a.summaries.push_back({field->column(), s.kind});
    }
    if (!isActive() || summaries.isEmpty())
        return {};
    ensureFilterFunctions();
    std::vector<GroupRow> out = internalAggregate(a);
    return out.empty() ? QVariantList() : out.front().summaries;
}

// others is the current filter without the field's own conditions, plus IS NOT NULL on the field,
// so the values offered are not narrowed by the field's own filter.
const Field* DataSet::distinctField(const QString& name, RowFilter& others) {
    if (!isActive())
        return nullptr;
    const Field* field = findField(name);
    if (!field || !canFilterField(name))
        throw DatabaseError(QStringLiteral("%1: Field '%2' cannot be filtered").arg(m_def.name, name));
    others = m_rowFilter;
    others.remove(field->name());
    others.set(FieldFilter{field->name(), field->type(), {{FilterOperator::IsNotNull, {}}}, false});
    return field;
}

// Uses a statement when internalDistinctStatement gives one, else internalDistinctValues. A limit
// of 0 or less returns nothing, and rows is raised to at least 1.
QVariantList DataSet::distinctValues(const QString& name, int limit, int rows, bool* more) {
    readPutOffRows();
    if (more)
        *more = false;
    RowFilter others;
    const Field* field = limit > 0 ? distinctField(name, others) : nullptr;
    if (!field)
        return {};
    if (m_connection && m_connection->isOpen())
        m_connection->dialect().ensureFunctions(m_connection->database());
    const std::optional<ValuesStatement> s =
        internalDistinctStatement(field->column(), others, limit, std::max(rows, 1));
    if (!s)
        return internalDistinctValues(field->column(), others, limit);
    if (!m_connection || !m_connection->isOpen())
        throw DatabaseError(QStringLiteral("%1: the connection is closed").arg(m_def.name));
    const DistinctValues read = readDistinctValues(m_connection->database(), m_connection->dialect(), *s,
                                                   field->type(), std::max(rows, 1), m_def.name);
    if (more)
        *more = read.more;
    return read.values;
}

// Packs the statement with the connection's database settings, user name, password and the value
// type, so the read can run on a connection of its own.
std::optional<ValuesRead> DataSet::distinctValuesRead(const QString& name, int limit, int rows) {
    readPutOffRows();
    RowFilter others;
    const Field* field = limit > 0 ? distinctField(name, others) : nullptr;
    if (!field || !m_connection || !m_connection->isOpen())
        return std::nullopt;
    std::optional<ValuesStatement> s =
        internalDistinctStatement(field->column(), others, limit, std::max(rows, 1));
    if (!s)
        return std::nullopt;
    ValuesRead read;
    read.config = m_connection->sameDatabase();
    read.user = m_connection->database().userName();
    read.password = m_connection->database().password();
    read.statement = std::move(*s);
    read.type = field->type();
    read.rows = std::max(rows, 1);
    read.what = m_def.name;
    return read;
}

std::optional<ValuesStatement> DataSet::internalDistinctStatement(int, const RowFilter&, int, int) {
    return std::nullopt;
}

QVariantList DataSet::internalDistinctValues(int, const RowFilter&, int) {
    return {};
}

// --- searching ---------------------------------------------------------------

bool DataSet::findKey(const QVariantList& values) {
    checkActive();
    checkBrowseMode();
    // Searches the first values.size() index fields, or the key fields when no index is named.
    // Example: index 'A;B;C' with two values locates on 'A;B'.
    QStringList names = fieldNames(m_def.indexFieldNames);
    if (names.isEmpty())
        names = keyFieldNames();
    if (values.isEmpty() || values.size() > names.size())
        throw DatabaseError(
            QStringLiteral("%1: FindKey needs 1 to %2 values").arg(m_def.name).arg(names.size()));
    names = names.mid(0, values.size());
    return locate(names.join(QLatin1Char(';')), values);
}

// Values are converted to their column types before the search; a failed find returns false after
// beforeScroll has fired, without afterMove.
bool DataSet::locate(const QString& fieldNames, const QVariantList& values) {
    checkActive();
    checkBrowseMode();
    const QStringList names = DataSet::fieldNames(fieldNames);
    if (names.size() != values.size())
        throw DatabaseError(QStringLiteral("%1: Locate needs one value per field").arg(m_def.name));
    std::vector<int> columns;
    QVariantList converted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int c = columnIndex(names[i]);
        if (c < 0)
            throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(m_def.name, names[i]));
        columns.push_back(c);
        converted << convertValue(m_columnTypes[size_t(c)], 0, values[i]);
    }
    const ReadGroup reads(m_connection);
    settleDetails();
    fireEvent(beforeScroll);
    if (!internalFind(columns, converted))
        return false;
    m_bof = m_eof = false;
    afterMove(true);
    return true;
}

// Returns null rather than throwing for a closed dataset, a count mismatch, a null key or a key
// that cannot convert; unknown field names still throw.
QVariant DataSet::lookup(const QString& keyFields, const QVariantList& keyValues,
                         const QString& resultField) {
    readPutOffRows();
    if (!isActive())
        return {};
    const QStringList names = fieldNames(keyFields);
    if (names.size() != keyValues.size())
        return {};
    std::vector<int> columns;
    QVariantList converted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int c = columnIndex(names[i]);
        if (c < 0)
            throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(m_def.name, names[i]));
        if (keyValues[i].isNull())
            return {};
        columns.push_back(c);
        try {
            converted << convertValue(m_columnTypes[size_t(c)], 0, keyValues[i]);
        } catch (const DatabaseError&) {
            return {}; // a key that cannot be of the column's type matches nothing
        }
    }
    const int result = columnIndex(resultField);
    if (result < 0)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(m_def.name, resultField));
    return internalLookup(columns, converted, result);
}

QVariant DataSet::internalLookup(const std::vector<int>&, const QVariantList&, int) {
    return {};
}

// Keys are converted to the key column's type, nulls, failed conversions and duplicates dropped,
// and read in one call. Results are keyed by keyText of the converted key, and each key as the
// caller gave it is then added as an alias, so a caller holding a key of another type finds it
// under its own text.
QHash<QString, QVariant> DataSet::lookupMany(const QString& keyField, const QVariantList& keyValues,
                                             const QString& resultField) {
    readPutOffRows();
    QHash<QString, QVariant> out;
    if (!isActive() || keyValues.isEmpty())
        return out;
    const int keyColumn = columnIndex(keyField.trimmed());
    const int result = columnIndex(resultField);
    if (keyColumn < 0 || result < 0)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found")
                                .arg(m_def.name, keyColumn < 0 ? keyField : resultField));
    QVariantList converted;
    QSet<QString> seen;
    for (const QVariant& v : keyValues) {
        if (v.isNull())
            continue;
        try {
            const QVariant c = convertValue(m_columnTypes[size_t(keyColumn)], 0, v);
            const QString text = keyText(c);
            if (!c.isNull() && !seen.contains(text)) {
                seen.insert(text);
                converted << c;
            }
        } catch (const DatabaseError&) {
            // a key that cannot be of the column's type matches nothing
        }
    }
    if (converted.isEmpty())
        return out;
    out = internalLookupMany(keyColumn, converted, result);
    // Callers look the values up by the key as they hold it.
    for (const QVariant& v : keyValues) {
        const QString given = keyText(v);
        if (out.contains(given) || v.isNull())
            continue;
        try {
            const QString stored = keyText(convertValue(m_columnTypes[size_t(keyColumn)], 0, v));
            if (out.contains(stored))
                out.insert(given, out.value(stored));
        } catch (const DatabaseError&) {
        }
    }
    return out;
}

// Reads one key at a time through internalLookup; keys whose value is null are left out of the
// map.
QHash<QString, QVariant> DataSet::internalLookupMany(int keyColumn, const QVariantList& keyValues,
                                                     int resultColumn) {
    QHash<QString, QVariant> out;
    for (const QVariant& k : keyValues) {
        const QVariant v = internalLookup({keyColumn}, {k}, resultColumn);
        if (!v.isNull())
            out.insert(keyText(k), v);
    }
    return out;
}

// The lookup dataset of a looked-up field of an open dataset; null when
// there is none to read (either side closed, not a looked-up field).
DataSet* DataSet::activeLookupSet(const Field& field) const {
    if (!isActive() || !field.isLookup())
        return nullptr;
    DataSet* set = lookupDataSet(field.def().lookup->dataset);
    return set && set->isActive() ? set : nullptr;
}

// One memo per looked-up field; it is cleared when the rows held change (m_rowsGeneration), the
// lookup dataset's change stamp moves, or it reaches 4096 entries.
DataSet::LookupMemo& DataSet::currentLookupMemo(const Field& field, const DataSet& set) {
    LookupMemo& memo = m_lookupMemo[&field];
    constexpr qsizetype kMostRemembered = 4096;
    if (memo.generation != m_rowsGeneration || memo.lookupStamp != set.changeStamp() ||
        memo.values.size() >= kMostRemembered) {
        // The rows held or the lookup dataset changed (or the memo grew
        // long): the values are read again.
        memo.values.clear();
        memo.generation = m_rowsGeneration;
        memo.lookupStamp = set.changeStamp();
    }
    return memo;
}

// nullopt when there is no active lookup dataset or a key in the buffer is null.
std::optional<DataSet::CurrentLookup> DataSet::currentLookup(const Field& field) {
    readPutOffRows();
    DataSet* set = activeLookupSet(field);
    std::optional<QVariantList> keys = set ? lookupKeys(field, m_buffer) : std::nullopt;
    if (!keys)
        return std::nullopt;
    return CurrentLookup{set, std::move(*keys)};
}

// Memo first. On a miss with one key field, the current key and up to seven nearby keys not yet
// known are read in one lookupMany, walking outwards after then before the current row. Example:
// current row 10 tries rows 11, 9, 12, 8 and so on until 8 keys are gathered or the held rows run
// out.
QVariant DataSet::lookupValue(const Field& field) {
    const std::optional<CurrentLookup> looked = currentLookup(field);
    if (!looked)
        return {};
    DataSet* set = looked->set;
    const QVariantList& keys = looked->keys;
    const LookupDef& l = *field.def().lookup;
    const QString key = keysText(keys);
    LookupMemo& memo = currentLookupMemo(field, *set);
    auto it = memo.values.constFind(key);
    if (it != memo.values.constEnd())
        return *it;
    if (keys.size() == 1) {
        // Read with the values of the rows nearest the current one that are
        // not known yet: a few at a time, so that a move to the next rows
        // finds them and a jump reads no more than it shows.
        constexpr qsizetype kAtOnce = 8;
        QVariantList wanted{keys.front()};
        QSet<QString> seen{key};
        const std::vector<const QVariantList*> held = heldRows();
        const int current = heldCurrent();
        const int count = int(held.size());
        for (int step = 1;
             current >= 0 && wanted.size() < kAtOnce && (current - step >= 0 || current + step < count);
             ++step) {
            for (const int i : {current + step, current - step}) {
                if (i < 0 || i >= count || wanted.size() >= kAtOnce)
                    continue;
                if (std::optional<QVariantList> k = lookupKeys(field, *held[size_t(i)])) {
                    const QString t = keyText(k->front());
                    if (!memo.values.contains(t) && !seen.contains(t)) {
                        seen.insert(t);
                        wanted << k->front();
                    }
                }
            }
        }
        const QHash<QString, QVariant> found = set->lookupMany(l.lookupKeyFields, wanted, l.resultField);
        for (const QVariant& k : wanted) {
            const QString t = keyText(k);
            memo.values.insert(t, found.value(t));
        }
        // A key the lookup did not find is memoised as null and returns null.
        return memo.values.value(key);
    }
    // Several key fields: one lookup per miss, memoised under the joined key text.
    const QVariant value = set->lookup(l.lookupKeyFields, keys, l.resultField);
    memo.values.insert(key, value);
    return value;
}

// Bypasses the memo and reads the value again; the memo is left as it was.
QVariant DataSet::freshLookupValue(const Field& field) {
    const std::optional<CurrentLookup> looked = currentLookup(field);
    if (!looked)
        return {};
    const LookupDef& l = *field.def().lookup;
    return looked->set->lookup(l.lookupKeyFields, looked->keys, l.resultField);
}

// Read-only fields and a dataset not editing throw before anything changes. Otherwise the value is
// converted by the field, stored, its column marked changed and the record marked modified.
void DataSet::setBufferValue(Field& field, const QVariant& value) {
    if (field.readOnly())
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.name()));
    if (!isEditing())
        throw DatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_def.name));
    const QVariant converted = field.convert(value);
    const int c = field.column();
    m_buffer[c] = converted;
    m_changed[size_t(c)] = true;
    m_modified = true;
    const QString name = field.name();
    notify([&name](DataSource* s) { emit s->fieldChanged(name); });
}

} // namespace kelmora::db
