#pragma once

#include "platform/db/data_source.h"
#include "platform/db/dataset_def.h"
#include "platform/db/field.h"
#include "platform/db/row_filter.h"
#include "platform/db/sort_order.h"
#include "platform/db/values_read.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kelmora::db {

class Connection;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Where a write step runs relative to the row's own write (addWriteStep).
enum class WriteStage { BeforeRow, AfterRow };

// A set of records with a current one: the base of tables, queries and the
// in-memory table. It keeps the state, the current record's buffer and
// the events; the kinds supply the rows.
//
// Events: a handler that throws in a before-event cancels the operation
// and leaves the state as it was; one that throws in an after-event
// reaches the caller with the operation done. Handlers may call the
// dataset again (post and edit again inside after-insert).
class DataSet {
public:
    using Event = std::function<void(DataSet&)>;

    DataSet(const DatasetDef& def, Connection* connection);
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // What shows a dataset may hold values not yet handed to its fields
    // (text typed into a box). The user interface installs one function
    // that hands them over; post() and every end of an edit call it first.
    using PendingValuesFlusher = void (*)(DataSet*);
    static void setPendingValuesFlusher(PendingValuesFlusher flusher);

    const QString& name() const { return m_def.name; }
    const DatasetDef& def() const { return m_def; }
    Connection* connection() const { return m_connection; }

    // --- state
    DataSetState state() const { return m_state; }
    bool isActive() const { return m_state != DataSetState::Inactive; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool isModified() const { return m_modified; }
    // Inside before/after-cancel: whether an edit or an insert is cancelled.
    DataSetState cancelledState() const { return m_cancelledState; }
    virtual bool canModify() const { return !m_def.readOnly; }

    // --- opening
    void open(); // no effect when open
    void close();
    void setActive(bool active) { active ? open() : close(); }

    // --- navigation (each first ends an edit: post when modified, else cancel)
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // returns the distance moved
    bool bof() const {
        readPutOffRows();
        return m_bof;
    }
    bool eof() const {
        readPutOffRows();
        return m_eof;
    }
    // Whether a record stands before (after) the current one in the
    // dataset's order: what First and Prior (Next and Last) can move to.
    // Unlike bof() and eof() it does not depend on how the current record
    // was reached. False without a current record (a new record in an
    // empty dataset); while inserting, the record the insert began at
    // counts as current. Asked of the rows again after every move, refresh
    // and write.
    bool hasPriorRecord() { return hasNeighbour(false); }
    bool hasNextRecord() { return hasNeighbour(true); }
    int recordCount();
    bool isEmpty() const;
    // Position of the current record, from 1; 0 when there is none.
    int recNo();
    // Moves to the record at position recNo (from 1); false when none.
    bool moveTo(int recNo);

    // --- changes
    void insert();
    void append();
    void edit(); // on a dataset without rows it inserts; no effect while editing
    void post(); // no effect in browse
    // Posts as one step of the caller's transaction: the write gets no
    // level (savepoint) of its own, so a failure leaves that transaction to
    // be rolled back as a whole. For rules whose steps all stand or fall
    // together; post() lets a caller survive a failed write and go on.
    // Without a transaction under way it posts as post() does.
    void postInCallersTransaction();
    // For a caller that stores many new rows at once (the import): the
    // record being inserted, checked as post() checks it, is handed over
    // in `row` instead of being stored, and the dataset returns to the
    // record it showed before the insert, as after cancel() but without
    // its events. False, with the record left as it is, when posting
    // means more than storing the row (handlers before or after posting):
    // the caller posts it then.
    bool takeNewRecord(QVariantList& row);
    void cancel(); // no effect in browse
    void deleteRecord();
    void refresh();

    // --- writes stored together
    // Atomic writes: post() and deleteRecord() run the row's write, the
    // steps the before-event added and the after-event (after-post,
    // after-delete) in one transaction on the dataset's connection, begun
    // after the before-event (which may still ask questions). When any of
    // them fails, the transaction is rolled back and the dataset is as it
    // was before the call (still editing, with the values typed; the row
    // still current), and the error reaches the caller. Off by default.
    void setAtomicWrites(bool on) { m_atomicWrites = on; }
    bool atomicWrites() const { return m_atomicWrites; }
    // A step stored together with the post or delete under way: only a
    // before-post or before-delete handler adds one. The steps run inside
    // the write's transaction (also when atomic writes are off), in the
    // order added, before or after the row itself is written; the dataset
    // is still editing (post) or on the row (delete) while they run. They
    // are dropped when the operation ends or is refused.
    void addWriteStep(std::function<void()> step, WriteStage stage = WriteStage::BeforeRow);
    // The value a stored field had before the edit under way; the current
    // value when not editing, null for a new row.
    QVariant oldValue(const QString& fieldName) const;
    // Post when modified, cancel otherwise; no effect in browse.
    void checkBrowseMode();

    // Positions on the first record whose index fields (the declared
    // index fields, else the table's key) equal the values; ends an edit
    // first. True when found; the position stays when not.
    bool findKey(const QVariantList& values);
    // Positions on the first record whose fields (';'-separated) equal
    // the values. True when found.
    bool locate(const QString& fieldNames, const QVariantList& values);
    // The value of resultField in the first record whose keyFields equal
    // keyValues, without moving; null when none.
    QVariant lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultField);

    // --- fields
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const; // throws DatabaseError
    Field& operator[](const QString& name) const { return fieldByName(name); }

    // Values of the given fields (all when empty) of `count` records from
    // position recNo (from 1), without moving: what a grid shows.
    std::vector<QVariantList> rows(int recNo, int count, const QStringList& fieldNames = {});

    // --- records by key
    // A bookmark names one record whatever its position: rows read by
    // others before it, or deleted, do not make it name another record.
    // Empty when there is no current record.
    QVariantList bookmark() const;
    // Makes the bookmarked record current (ending an edit first); false,
    // with the position kept, when the record no longer exists.
    bool gotoBookmark(const QVariantList& bookmark);
    // Whether two bookmarks name the same record.
    bool sameRecord(const QVariantList& a, const QVariantList& b) const;
    // Rows with their bookmarks, read without moving: the values of the
    // given fields (all when empty); looked-up values are read with one
    // statement per lookup dataset for the whole block.
    struct RowBlock {
        std::vector<QVariantList> values;
        std::vector<QVariantList> bookmarks;
        int size() const { return int(values.size()); }
    };
    // `count` rows from position recNo (from 1). On a stored table a
    // position far from the rows held costs a scan: prefer the two below.
    RowBlock rowsAt(int recNo, int count, const QStringList& fieldNames = {});
    // Up to `count` rows right after (before) the bookmarked record, in the
    // dataset's order; rowsFrom starts with the record itself.
    RowBlock rowsAfter(const QVariantList& bookmark, int count, const QStringList& fieldNames = {});
    RowBlock rowsBefore(const QVariantList& bookmark, int count, const QStringList& fieldNames = {});
    RowBlock rowsFrom(const QVariantList& bookmark, int count, const QStringList& fieldNames = {});
    // recNo() when it is known without counting rows; -1 otherwise.
    int knownRecNo();
    // recordCount() when it is known without reading or counting the whole
    // result (a long query result before its end was read is not); else -1,
    // and `seen` (when given) gets the records known to exist so far.
    int knownRecordCount(int* seen = nullptr);

    // --- row filter
    // The rows shown are those that pass the filter (every row when it is
    // empty). An edit under way is ended first (as by refresh); an open
    // dataset reads its rows again and stands on its first row, and its
    // data sources are told that the data changed. Setting a filter equal
    // to the one in force does nothing. Each field filter takes the type
    // of its field; a field that cannot be filtered (canFilterField), or a
    // value that cannot be compared with it, raises DatabaseError with
    // nothing changed. A row written so that it no longer passes stays
    // shown until the rows are read again. See docs/dataset-layer.md, "Row
    // filters".
    void setRowFilter(RowFilter filter);
    // The same change in two steps, for a filter whose first rows may take
    // a scan of the list: filterRead() makes the read of the rows the
    // filter shows first, ready to run on another connection (on another
    // thread: readStatementRows()); setRowFilter(read, rows) then sets the
    // filter with those rows, as setRowFilter(filter) would have read them.
    // Meanwhile the dataset is as before. None when the filter changes
    // nothing, the dataset is closed or editing, or its kind reads its
    // first rows otherwise (setRowFilter(filter) then, as before). Throws
    // as setRowFilter() for a filter it refuses.
    struct FilterRead {
        RowFilter filter;                   // checked
        ValuesStatement statement;          // the first rows
        QString what;                       // the dataset's name, for messages
        RowFilter previous;                 // the filter in force when it was made
        std::optional<QVariantList> master; // the master's link values then
    };
    std::optional<FilterRead> filterRead(RowFilter filter);
    // When the dataset changed since the read was made (another filter, a
    // move of its master, an edit), the rows are read again here.
    void setRowFilter(const FilterRead& read, RowsRead rows);
    // Whether a filter's first rows may take a scan of the list: it holds
    // a tree or a condition that no index serves (contains, ends with, a
    // pattern, a negative comparison).
    static bool mayScan(const RowFilter& filter);
    // Set while the rows of a change are read elsewhere: what shows the
    // dataset offers nothing that would change it meanwhile (its actions
    // are disabled). The data sources are told (stateChanged).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    const RowFilter& rowFilter() const { return m_rowFilter; }
    // Whether the field can be filtered: it holds a stored or result column
    // (not a looked-up or calculated one).
    virtual bool canFilterField(const QString& name) const;
    // Up to `limit` distinct values of the field that are not blank,
    // ascending (texts regardless of letter case), among the first `rows`
    // rows in the dataset's order that pass the filters of the other fields
    // (and the master link): what a column's drop-down box offers. Read by
    // the engine from those rows alone (a LIMIT under the DISTINCT), so the
    // cost follows `rows`, not the size of the list; `more` (when given)
    // tells that `rows` rows were read, so more may follow. Empty when the
    // dataset is closed.
    QVariantList distinctValues(const QString& field, int limit, int rows = kDistinctRows,
                                bool* more = nullptr);
    static constexpr int kDistinctRows = 2000;
    // The same read, made ready to run on another thread on a connection of
    // its own (ValuesRead::run); none when the dataset holds its rows
    // (distinctValues() answers at once) or is closed. Throws as
    // distinctValues() does.
    std::optional<ValuesRead> distinctValuesRead(const QString& field, int limit, int rows = kDistinctRows);

    // --- sorting, groups and summaries
    // The rows come sorted by these fields first, then in the dataset's
    // own order (which ends with its key, so the order is total), sorted
    // by the engine. An edit under way is ended first; an open dataset
    // reads its rows again and keeps its current record current where the
    // kind names records by key (tables), else stands on its first row.
    // A field that cannot be sorted on (canSortField) raises
    // DatabaseError with nothing changed; a field named twice counts once.
    void setSortOrder(SortOrder order);
    const SortOrder& sortOrder() const { return m_sortOrder; }
    // Stored or result columns sort; looked-up and calculated ones do not.
    virtual bool canSortField(const QString& name) const { return canFilterField(name); }
    // The groups of the rows that pass the filter, grouped by `fields`
    // within the group whose values of the first fields are `parentValues`
    // (fewer than the fields; the remaining fields make the groups): each
    // group's values (the parent's, then its own), its count and the
    // summaries, counted by the engine (GROUP BY), in the order the dataset
    // sorts them (a field of the sort order in its direction, else
    // ascending, blanks first). Empty when the dataset is closed.
    std::vector<GroupRow> groups(const QStringList& fields, const QVariantList& parentValues,
                                 const QList<Summary>& summaries = {});
    // The summaries over every row that passes the filter (a grid's
    // footer), in the order asked, computed by the engine.
    QVariantList totals(const QList<Summary>& summaries);
    // Whether a field can take the summary (sum and average need numbers;
    // minimum and maximum neither flags nor blobs).
    bool canSummarize(const QString& field, SummaryKind kind) const;

    // --- links
    // The dataset whose current record this one follows (master/detail).
    void setMaster(DataSet* master, const QString& masterFields);
    DataSet* master() const { return m_master; }
    // Finds lookup datasets by name.
    void setLookupResolver(std::function<DataSet*(const QString&)> resolver) {
        m_lookupResolver = std::move(resolver);
    }
    DataSet* lookupDataSet(const QString& name) const;

    // --- events
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete, beforeScroll, afterScroll;
    Event beforeRefresh, afterRefresh, onNewRecord;

    // --- for Field and DataSource
    const QVariant& bufferValue(int column) const {
        readPutOffRows();
        return m_buffer[column];
    }
    void setBufferValue(Field& field, const QVariant& value);
    QVariant lookupValue(const Field& field);
    // The looked-up value as stored now, read without any cache: for
    // values a write copies.
    QVariant freshLookupValue(const Field& field);
    // Values of resultField for many keys of one key field, read at once;
    // keyed by keyText(). Keys that match no record are missing.
    QHash<QString, QVariant> lookupMany(const QString& keyField, const QVariantList& keyValues,
                                        const QString& resultField);
    static QString keyText(const QVariant& value);
    static QString keysText(const QVariantList& values); // several keys, one text
    // The names of a field list as locates and lookups take it ("Code;Name").
    static QStringList fieldNames(const QString& names);
    // Changes on which cached looked-up values of this dataset depend.
    virtual quint64 changeStamp() const { return m_rowsGeneration; }
    void addDataSource(DataSource* source);
    void removeDataSource(DataSource* source);
    // Called by the connection when it goes or closes.
    void connectionGone() { m_connection = nullptr; }
    // Called by the connection after a rolled-back transaction.
    void resyncAfterRollback();

protected:
    // The buffer columns: every stored field, then hidden columns the kind
    // adds (keys). Set up by the kinds before the first open.
    void setupFields(const std::vector<FieldDef>& defs, const QStringList& extraColumns = {},
                     const std::vector<FieldType>& extraTypes = {});
    const QStringList& columns() const { return m_columns; }
    const std::vector<FieldType>& columnTypes() const { return m_columnTypes; }
    int columnIndex(const QString& name) const;
    // The master's current link values; empty optional when the detail
    // shows nothing (master closed, empty, inserting, or a link is null).
    std::optional<QVariantList> masterValues() const;
    const QStringList& linkFields() const { return m_linkFields; }
    // The link values the rows were last read for (see masterValues());
    // an empty list when the dataset has no master.
    const std::optional<QVariantList>& linkValues() const { return m_shownMasterValues; }

    // The kinds implement these. Positioning calls return whether a
    // record is current afterwards (or whether the move happened).
    virtual void internalOpen() = 0; // positions on the first record
    virtual void internalClose() = 0;
    virtual bool internalFirst() = 0;
    virtual bool internalLast() = 0;
    virtual bool internalNext() = 0; // false at the end, position kept
    virtual bool internalPrior() = 0;
    virtual bool internalMoveTo(int index) = 0; // from 0
    virtual const QVariantList* internalCurrent() const = 0;
    virtual int internalRecordCount() = 0;
    virtual int internalRecNo() = 0; // from 1, 0 when none
    // Stores a new record and makes it current; `row` gets the stored values.
    virtual void internalInsert(QVariantList& row, bool append) = 0;
    virtual void internalUpdate(const QVariantList& oldRow, QVariantList& row,
                                const std::vector<bool>& changed) = 0;
    // Removes the current record; the next (else the prior) becomes current.
    virtual void internalDelete(const QVariantList& row) = 0;
    virtual void internalRefresh() = 0;
    virtual bool internalFind(const std::vector<int>& columns, const QVariantList& values) = 0;
    virtual QVariant internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                                    int resultColumn);
    virtual std::vector<QVariantList> internalRows(int index, int count) = 0;
    // Records by key. The defaults name a record by its position, for
    // datasets whose rows do not change under them.
    virtual QVariantList internalBookmark(const QVariantList& row) const;
    virtual bool internalGotoBookmark(const QVariantList& bookmark);
    virtual bool internalSameRecord(const QVariantList& a, const QVariantList& b) const { return a == b; }
    // Rows and their bookmarks after/before a record, or from a position.
    virtual void internalRowsFrom(const QVariantList& bookmark, bool after, bool inclusive, int count,
                                  std::vector<QVariantList>& rows, std::vector<QVariantList>& bookmarks);
    virtual int internalKnownRecNo() { return internalRecNo(); }
    // Whether a record stands before (after) the current one; the default
    // asks for one row beside it.
    virtual bool internalHasNeighbour(bool after);
    virtual int internalKnownRecordCount(int* seen) {
        const int n = internalRecordCount();
        if (seen)
            *seen = n;
        return n;
    }
    virtual void internalRowsAt(int index, int count, std::vector<QVariantList>& rows,
                                std::vector<QVariantList>& bookmarks);
    // The rows the dataset holds now (the looked-up values of those near
    // the current one are read together); empty when it does not know.
    virtual std::vector<const QVariantList*> heldRows() const { return {}; }
    // The place of the current row among heldRows(); -1 when it is not
    // among them.
    virtual int heldCurrent() const { return -1; }
    virtual QHash<QString, QVariant> internalLookupMany(int keyColumn, const QVariantList& keyValues,
                                                        int resultColumn);
    // Before an edit or delete: when this client wrote the table by other
    // means since the row was read (a rule's statement), the current row is
    // read again, so that it is matched as stored. Returns whether it changed.
    virtual bool internalRereadCurrent() { return false; }
    // The rows were read anew: looked-up values cached for them are dropped.
    void rowsReplaced() { ++m_rowsGeneration; }
    // Makes the given row current again after a write was undone; the
    // default reads the rows again.
    virtual void internalReposition(const QVariantList& /*row*/) { internalRefresh(); }
    // Columns of the key FindKey searches when no index field is declared.
    virtual QStringList keyFieldNames() const { return {}; }
    // The master moved or changed: re-read the rows that belong to it.
    virtual void internalMasterChanged() { internalRefresh(); }
    // The row filter changed: read the rows that pass it, from the first.
    virtual void internalFilterChanged() = 0;
    // The statement of the rows internalFilterChanged() reads first, to be
    // read elsewhere; none when the kind reads them otherwise.
    virtual std::optional<ValuesStatement> internalFirstRowsStatement() { return std::nullopt; }
    // The row filter changed and its first rows were read by that
    // statement: take them as internalFilterChanged() would have read them.
    virtual void internalFirstRowsRead(RowsRead& rows) {
        (void)rows;
        internalFilterChanged();
    }
    // The statement of up to `limit` distinct values of a buffer column
    // among the first `rows` rows that pass `filter` (the other fields'
    // filters), ascending: the value, and in a second column how many rows
    // were looked at (at most `rows`). None for datasets that hold their
    // rows: they answer through internalDistinctValues().
    virtual std::optional<ValuesStatement> internalDistinctStatement(int column, const RowFilter& filter,
                                                                     int limit, int rows);
    virtual QVariantList internalDistinctValues(int column, const RowFilter& filter, int limit);
    // The sort order changed: read the rows in the new order; `keep` (the
    // bookmark of the record current before, possibly empty) stays current
    // where the kind can find it again.
    virtual void internalSortChanged(const QVariantList& keep) = 0;
    // Whether the last change of sort order or filter kept the record that
    // was current (a kind that finds records by key may).
    virtual bool internalCurrentKept() const { return false; }
    // Counts and summaries over the rows that pass the row filter (and the
    // master link). Buffer columns.
    virtual std::vector<GroupRow> internalAggregate(const Aggregate& aggregate) = 0;
    // Whether a row (buffer columns) passes a filter, in memory.
    bool rowPasses(const RowFilter& filter, const QVariantList& row) const;
    // The filter's functions on the dataset's connection (SQLite).
    void ensureFilterFunctions();

    void fireEvent(const Event& event) {
        if (event)
            event(*this);
    }

private:
    // The first field or buffer column whose name is `name` ignoring case.
    Field* scanFields(const QString& name) const;
    int scanColumns(const QString& name) const;
    void checkActive() const; // reads rows put off
    RowFilter checkedFilter(const RowFilter& filter) const;
    void changeFilter(RowFilter checked, RowsRead* rows);
    void checkCanModify() const;
    // A detail's rows whose reading was put off (see masterChanged) are read.
    void readPutOffRows() const;
    // The other fields' filters and the field's own "not blank": the rows
    // whose values a column's box lists. Null when the dataset is closed.
    const Field* distinctField(const QString& name, RowFilter& others);
    void loadBuffer();
    void setState(DataSetState state);
    void beginNew(bool append);
    void afterMove(bool moved);
    bool hasNeighbour(bool after);
    void settleDetails();
    // Reads the rows again once a new filter or order is in force: `read`
    // tells the kind of dataset. When that fails, `restore` puts back what
    // was in force before, the rows are read again with it, the list goes
    // back to its first record and the error goes on. Otherwise the record
    // of `keep` (or the one the kind of dataset kept current itself) stays
    // current when it is still in the list, else the first.
    void readRowsAgain(const std::function<void()>& read, const std::function<void()>& restore,
                       const QVariantList& keep = {});
    void notifyDetails(bool force = false);
    void masterChanged(bool force);
    void readMasterValues() { m_shownMasterValues = masterValues(); }
    void checkRequired() const;
    // Browsing the record shown before the edit or insert again, without
    // events (cancel() and takeNewRecord()).
    void backToBrowse();
    void rereadCurrent();
    RowBlock makeBlock(std::vector<QVariantList> rows, std::vector<QVariantList> bookmarks,
                       const QStringList& fieldNames);
    using RowReader =
        std::function<void(std::vector<QVariantList>& rows, std::vector<QVariantList>& bookmarks)>;
    RowBlock collect(const RowReader& read, const QStringList& fieldNames);
    std::optional<QVariantList> lookupKeys(const Field& field, const QVariantList& row) const;
    DataSet* activeLookupSet(const Field& field) const;
    // The lookup dataset and the current record's keys of a looked-up
    // field; none when there is nothing to look up.
    struct CurrentLookup {
        DataSet* set;
        QVariantList keys;
    };
    std::optional<CurrentLookup> currentLookup(const Field& field);
    struct WriteStep {
        std::function<void()> run;
        WriteStage stage;
    };
    struct SavedRecord;
    std::vector<WriteStep> takeWriteSteps();
    // Runs a row's write (store or remove) and its after-event, in one
    // transaction when the write has steps or atomic writes are on.
    void writeRecord(const std::function<void()>& write, const Event& after, bool hasSteps, bool deleting);
    static void runSteps(const std::vector<WriteStep>& steps, WriteStage stage);
    SavedRecord saveRecord() const;
    void restoreRecord(const SavedRecord& saved, bool reposition);
    void storeRow(const std::vector<WriteStep>& steps);
    void removeRow(const QVariantList& row, const std::vector<WriteStep>& steps);
    template <typename F> void notify(F f);

    DatasetDef m_def;
    Connection* m_connection;
    DataSetState m_state = DataSetState::Inactive;
    DataSetState m_cancelledState = DataSetState::Inactive;
    bool m_modified = false;
    bool m_bof = true;
    bool m_eof = true;
    bool m_staleAfterRollback = false;
    bool m_appendPending = false;
    bool m_atomicWrites = false;
    bool m_rowsPutOff = false;             // the master changed; the rows are read when first used
    bool m_joinCallersTransaction = false; // the post under way has no level of its own
    bool m_busy = false;
    // hasPriorRecord()/hasNextRecord() of the record loaded last.
    std::optional<bool> m_hasPrior;
    std::optional<bool> m_hasNext;
    std::vector<WriteStep> m_writeSteps;
    QStringList m_columns;
    std::vector<FieldType> m_columnTypes;
    std::vector<std::unique_ptr<Field>> m_fields;
    // findField and columnIndex by the name as spelled in the definitions;
    // any other spelling is searched ignoring case.
    QHash<QString, Field*> m_fieldIndex;
    QHash<QString, int> m_columnIndex;
    QVariantList m_buffer;
    QVariantList m_oldBuffer;
    std::vector<bool> m_changed;
    DataSet* m_master = nullptr;
    QStringList m_linkFields;
    std::optional<QVariantList> m_shownMasterValues;
    std::vector<DataSet*> m_details;
    std::vector<DataSource*> m_sources;
    std::function<DataSet*(const QString&)> m_lookupResolver;
    // Looked-up values of the rows held, per looked-up field, valid while
    // neither these rows nor the lookup dataset's changed.
    struct LookupMemo {
        quint64 generation = 0;
        quint64 lookupStamp = 0;
        QHash<QString, QVariant> values;
    };
    std::map<const Field*, LookupMemo> m_lookupMemo;
    // A looked-up field's values known for the rows held now.
    LookupMemo& currentLookupMemo(const Field& field, const DataSet& set);
    quint64 m_rowsGeneration = 1;
    RowFilter m_rowFilter;
    SortOrder m_sortOrder;
};

} // namespace kelmora::db
