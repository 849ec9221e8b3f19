#include "platform/db/dataset.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <algorithm>

namespace kelmora::db {

namespace {
QStringList splitNames(const QString& names) {
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << n.trimmed();
    return out;
}
} // namespace

QString stateName(DataSetState state) {
    switch (state) {
    case DataSetState::Inactive:
        return QStringLiteral("Inactive");
    case DataSetState::Browse:
        return QStringLiteral("Browse");
    case DataSetState::Edit:
        return QStringLiteral("Edit");
    case DataSetState::Insert:
        return QStringLiteral("Insert");
    }
    return {};
}

DataSet::DataSet(const DatasetDef& def, Connection* connection)
    : m_def(def)
    , m_connection(connection) {
    if (m_connection)
        m_connection->attach(this);
}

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
    m_buffer = QVariantList(m_columns.size());
    m_changed.assign(size_t(m_columns.size()), false);
}

int DataSet::columnIndex(const QString& name) const {
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field* DataSet::findField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& DataSet::fieldByName(const QString& name) const {
    if (Field* f = findField(name))
        return *f;
    throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(m_def.name, name));
}

DataSet* DataSet::lookupDataSet(const QString& name) const {
    return m_lookupResolver ? m_lookupResolver(name) : nullptr;
}

template <typename F> void DataSet::notify(F f) {
    // A copy: a slot may add or remove data sources.
    const std::vector<DataSource*> sources = m_sources;
    for (DataSource* s : sources)
        f(s);
}

void DataSet::addDataSource(DataSource* source) {
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void DataSet::removeDataSource(DataSource* source) {
    std::erase(m_sources, source);
}

void DataSet::checkActive() const {
    if (!isActive())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_def.name));
}

void DataSet::checkCanModify() const {
    if (!canModify())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(m_def.name));
}

void DataSet::setState(DataSetState state) {
    if (m_state == state)
        return;
    m_state = state;
    notify([](DataSource* s) { emit s->stateChanged(); });
}

void DataSet::loadBuffer() {
    const QVariantList* row = isActive() ? internalCurrent() : nullptr;
    if (row)
        m_buffer = *row;
    else
        m_buffer = QVariantList(m_columns.size());
    m_oldBuffer.clear();
    m_changed.assign(size_t(m_columns.size()), false);
    m_modified = false;
}

bool DataSet::isEmpty() const {
    return !isActive() || internalCurrent() == nullptr;
}

// --- master/detail -------------------------------------------------------

void DataSet::setMaster(DataSet* master, const QString& masterFields) {
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    m_linkFields = splitNames(masterFields);
    if (m_master)
        m_master->m_details.push_back(this);
    if (isActive())
        masterChanged(true);
}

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

void DataSet::settleDetails() {
    for (DataSet* d : std::vector<DataSet*>(m_details)) {
        d->settleDetails();
        if (d->isEditing())
            d->checkBrowseMode();
    }
}

void DataSet::notifyDetails(bool force) {
    for (DataSet* d : std::vector<DataSet*>(m_details))
        d->masterChanged(force);
}

void DataSet::masterChanged(bool force) {
    if (!isActive())
        return;
    const std::optional<QVariantList> values = masterValues();
    if (!force && values == m_shownMasterValues && !isEditing())
        return;
    checkBrowseMode();
    m_shownMasterValues = values;
    internalMasterChanged();
    loadBuffer();
    m_bof = true;
    m_eof = isEmpty();
    notify([](DataSource* s) {
        emit s->dataChanged();
        emit s->scrolled();
    });
    notifyDetails(force);
    fireEvent(afterScroll);
}

// --- opening ---------------------------------------------------------------

void DataSet::open() {
    if (isActive())
        return;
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
    readMasterValues();
    internalOpen();
    m_state = DataSetState::Browse;
    loadBuffer();
    m_bof = true;
    m_eof = isEmpty();
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->dataChanged();
    });
    notifyDetails(true);
    fireEvent(afterOpen);
    if (!isEmpty())
        fireEvent(afterScroll);
}

void DataSet::close() {
    if (!isActive())
        return;
    fireEvent(beforeClose);
    internalClose();
    m_state = DataSetState::Inactive;
    m_staleAfterRollback = false;
    loadBuffer();
    m_bof = m_eof = true;
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->dataChanged();
    });
    notifyDetails(true);
    fireEvent(afterClose);
}

// --- navigation ------------------------------------------------------------

void DataSet::afterMove(bool) {
    loadBuffer();
    notify([](DataSource* s) {
        emit s->scrolled();
        emit s->recordChanged();
    });
    notifyDetails();
    fireEvent(afterScroll);
}

void DataSet::first() {
    checkActive();
    checkBrowseMode();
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
    settleDetails();
    fireEvent(beforeScroll);
    const bool any = internalLast();
    m_eof = true;
    m_bof = !any;
    afterMove(true);
}

int DataSet::moveBy(int distance) {
    checkActive();
    checkBrowseMode();
    settleDetails();
    fireEvent(beforeScroll);
    int moved = 0;
    if (distance > 0) {
        m_bof = false;
        while (moved < distance && internalNext())
            ++moved;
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

int DataSet::recordCount() {
    checkActive();
    return internalRecordCount();
}

int DataSet::recNo() {
    if (!isActive() || m_state == DataSetState::Insert)
        return 0;
    return internalRecNo();
}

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

std::vector<QVariantList> DataSet::rows(int recNo, int count, const QStringList& fieldNames) {
    checkActive();
    std::vector<Field*> wanted;
    if (fieldNames.isEmpty()) {
        for (const auto& f : m_fields)
            wanted.push_back(f.get());
    } else {
        for (const QString& n : fieldNames)
            wanted.push_back(&fieldByName(n));
    }
    std::vector<QVariantList> out;
    if (recNo < 1 || count <= 0)
        return out;
    for (const QVariantList& row : internalRows(recNo - 1, count)) {
        QVariantList values;
        for (Field* f : wanted) {
            if (!f->isLookup()) {
                values << row[f->column()];
                continue;
            }
            const LookupDef& l = *f->def().lookup;
            DataSet* set = lookupDataSet(l.dataset);
            QVariantList keys;
            bool complete = true;
            for (const QString& k : splitNames(l.keyFields)) {
                const int c = columnIndex(k);
                const QVariant v = c >= 0 ? row[c] : QVariant();
                complete = complete && !v.isNull();
                keys << v;
            }
            values << (set && set->isActive() && complete
                           ? set->lookup(l.lookupKeyFields, keys, l.resultField)
                           : QVariant());
        }
        out.push_back(values);
    }
    return out;
}

// --- changes ---------------------------------------------------------------

namespace {
DataSet::PendingValuesFlusher g_flusher = nullptr;
}

void DataSet::setPendingValuesFlusher(PendingValuesFlusher flusher) {
    g_flusher = flusher;
}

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
    m_modified = false;
    notify([](DataSource* s) { emit s->recordChanged(); });
    notifyDetails();
}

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

void DataSet::edit() {
    checkActive();
    if (isEditing())
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    fireEvent(beforeEdit);
    m_oldBuffer = m_buffer;
    m_changed.assign(size_t(m_columns.size()), false);
    m_modified = false;
    setState(DataSetState::Edit);
    fireEvent(afterEdit);
}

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

DataSet::SavedRecord DataSet::saveRecord() const {
    return {m_state, m_buffer, m_oldBuffer, m_changed, m_modified, m_appendPending, m_bof, m_eof};
}

void DataSet::restoreRecord(const SavedRecord& saved, bool reposition) {
    // Called while an error is on its way to the caller: what fails here
    // must not replace it.
    try {
        if (reposition && isActive() && !saved.buffer.isEmpty())
            internalReposition(saved.state == DataSetState::Edit ? saved.oldBuffer : saved.buffer);
    } catch (...) {
    }
    m_state = saved.state;
    m_buffer = saved.buffer;
    m_oldBuffer = saved.oldBuffer;
    m_changed = saved.changed;
    m_modified = saved.modified;
    m_appendPending = saved.appendPending;
    m_bof = saved.bof;
    m_eof = saved.eof;
    // A dataset rolled back while still editing has its rows read again
    // when the edit ends (m_staleAfterRollback stays as the rollback set it).
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->dataChanged();
        emit s->recordChanged();
    });
    try {
        notifyDetails(true);
    } catch (...) {
    }
}

void DataSet::addWriteStep(std::function<void()> step, WriteStage stage) {
    m_writeSteps.push_back({std::move(step), stage});
}

std::vector<DataSet::WriteStep> DataSet::takeWriteSteps() {
    std::vector<WriteStep> steps = std::move(m_writeSteps);
    m_writeSteps.clear();
    return steps;
}

void DataSet::runSteps(const std::vector<WriteStep>& steps, WriteStage stage) {
    for (const WriteStep& s : steps)
        if (s.stage == stage && s.run)
            s.run();
}

QVariant DataSet::oldValue(const QString& fieldName) const {
    const Field& f = fieldByName(fieldName);
    if (f.isLookup())
        return f.value();
    if (m_state == DataSetState::Insert)
        return {};
    if (m_state == DataSetState::Edit && !m_oldBuffer.isEmpty())
        return m_oldBuffer[f.column()];
    return m_buffer[f.column()];
}

void DataSet::storeRow(const std::vector<WriteStep>& steps) {
    runSteps(steps, WriteStage::BeforeRow);
    QVariantList row = m_buffer;
    if (m_state == DataSetState::Insert)
        internalInsert(row, m_appendPending);
    else
        internalUpdate(m_oldBuffer, row, m_changed);
    runSteps(steps, WriteStage::AfterRow);
    m_staleAfterRollback = false;
    setState(DataSetState::Browse);
    loadBuffer();
    m_bof = m_eof = false;
    notify([](DataSource* s) {
        emit s->dataChanged();
        emit s->recordChanged();
    });
    notifyDetails(true);
}

void DataSet::post() {
    checkActive();
    if (!isEditing())
        return;
    if (g_flusher)
        g_flusher(this);
    if (!isEditing())
        return;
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
    checkRequired();
    writeRecord([&] { storeRow(steps); }, afterPost, !steps.empty(), false);
}

void DataSet::writeRecord(const std::function<void()>& write, const Event& after, bool hasSteps,
                          bool deleting) {
    const bool atomic = m_atomicWrites && m_connection;
    if (!m_connection || (!atomic && !hasSteps)) {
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
        if (atomic)
            fireEvent(after);
        transaction.commit();
    } catch (...) {
        try {
            transaction.rollback();
        } catch (...) {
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
    const DataSetState was = m_state;
    m_cancelledState = was;
    fireEvent(beforeCancel);
    if (!isEditing())
        return;
    m_state = DataSetState::Browse;
    if (m_staleAfterRollback) {
        m_staleAfterRollback = false;
        readMasterValues();
        internalRefresh();
    }
    loadBuffer();
    if (isEmpty())
        m_bof = m_eof = true;
    notify([](DataSource* s) {
        emit s->stateChanged();
        emit s->recordChanged();
    });
    // Details follow the record again: after an insert, and after an edit
    // whose link values they were shown (a post refused by the server
    // leaves the details on the values typed).
    notifyDetails();
    m_cancelledState = was;
    fireEvent(afterCancel);
    if (was == DataSetState::Insert)
        fireEvent(afterScroll);
}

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
    notify([](DataSource* s) {
        emit s->dataChanged();
        emit s->scrolled();
    });
    notifyDetails();
}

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
    settleDetails();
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
    fireEvent(afterScroll);
}

void DataSet::refresh() {
    checkActive();
    checkBrowseMode();
    settleDetails();
    fireEvent(beforeRefresh);
    readMasterValues();
    internalRefresh();
    loadBuffer();
    if (isEmpty())
        m_bof = m_eof = true;
    notify([](DataSource* s) { emit s->dataChanged(); });
    notifyDetails(true);
    fireEvent(afterRefresh);
}

void DataSet::resyncAfterRollback() {
    if (!isActive())
        return;
    if (isEditing()) {
        m_staleAfterRollback = true;
        return;
    }
    readMasterValues();
    internalRefresh();
    loadBuffer();
    if (isEmpty())
        m_bof = m_eof = true;
    notify([](DataSource* s) { emit s->dataChanged(); });
    notifyDetails(true);
}

// --- searching ---------------------------------------------------------------

bool DataSet::findKey(const QVariantList& values) {
    checkActive();
    checkBrowseMode();
    QStringList names = splitNames(m_def.indexFieldNames);
    if (names.isEmpty())
        names = keyFieldNames();
    if (values.isEmpty() || values.size() > names.size())
        throw DatabaseError(
            QStringLiteral("%1: FindKey needs 1 to %2 values").arg(m_def.name).arg(names.size()));
    names = names.mid(0, values.size());
    return locate(names.join(QLatin1Char(';')), values);
}

bool DataSet::locate(const QString& fieldNames, const QVariantList& values) {
    checkActive();
    checkBrowseMode();
    const QStringList names = splitNames(fieldNames);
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
    settleDetails();
    fireEvent(beforeScroll);
    if (!internalFind(columns, converted))
        return false;
    m_bof = m_eof = false;
    afterMove(true);
    return true;
}

QVariant DataSet::lookup(const QString& keyFields, const QVariantList& keyValues,
                         const QString& resultField) {
    if (!isActive())
        return {};
    const QStringList names = splitNames(keyFields);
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

QVariant DataSet::lookupValue(const Field& field) {
    if (!isActive() || !field.isLookup())
        return {};
    const LookupDef& l = *field.def().lookup;
    DataSet* set = lookupDataSet(l.dataset);
    if (!set || !set->isActive())
        return {};
    QVariantList keys;
    for (const QString& k : splitNames(l.keyFields)) {
        const QVariant v = fieldByName(k).value();
        if (v.isNull())
            return {};
        keys << v;
    }
    return set->lookup(l.lookupKeyFields, keys, l.resultField);
}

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
