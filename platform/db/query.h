#pragma once

#include "platform/db/dataset.h"

#include <QHash>
#include <QStringList>

#include <deque>
#include <memory>

class QSqlQuery;

namespace kelmora::db {

struct QueryStatement;
class QueryWalk;

// A dataset whose rows are held in memory: the base of the in-memory
// table. A row filter is applied to the rows held (RowFilter::matches); the
// rows that do not pass are kept, hidden, in their places.
class MemoryDataSet : public DataSet {
public:
    using DataSet::DataSet;

protected:
    void internalClose() override;
    bool internalFirst() override;
    bool internalLast() override;
    bool internalNext() override;
    bool internalPrior() override;
    bool internalMoveTo(int index) override;
    const QVariantList* internalCurrent() const override;
    int internalRecordCount() override { return int(m_shown.size()); }
    int internalRecNo() override { return m_pos + 1; }
    void internalInsert(QVariantList& row, bool append) override;
    void internalUpdate(const QVariantList& oldRow, QVariantList& row,
                        const std::vector<bool>& changed) override;
    void internalDelete(const QVariantList& row) override;
    // Applies the filter again; the current row stays current when it
    // still passes.
    void internalRefresh() override;
    void internalFilterChanged() override;
    QVariantList internalDistinctValues(int column, const RowFilter& filter, int limit) override;
    void internalSortChanged(const QVariantList& keep) override;
    std::vector<GroupRow> internalAggregate(const Aggregate& aggregate) override;
    bool internalFind(const std::vector<int>& columns, const QVariantList& values) override;
    // Looked-up values come from every row, shown or not.
    QVariant internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                            int resultColumn) override;
    std::vector<QVariantList> internalRows(int index, int count) override;
    // Shows the rows that pass the filter; `keep` (a row's place in
    // m_rows) stays current when shown, else the first row is.
    void applyFilter(int keep);
    const QVariantList& shownRow(int index) const { return m_rows[size_t(m_shown[size_t(index)])]; }

    std::vector<QVariantList> m_rows; // every row, in order
    std::vector<int> m_shown;         // places in m_rows of the rows shown, in order
    int m_pos = -1;                   // the current row in m_shown
};

// An in-memory table: rows live as long as it is open, in the order they
// were inserted (no index, no sorting). It needs no database.
class MemTable : public MemoryDataSet {
public:
    explicit MemTable(const DatasetDef& def);

protected:
    void internalOpen() override;
};

// SQL text put together line by line. Changing it closes the query.
class SqlLines {
public:
    void clear();
    void add(const QString& line);
    SqlLines& operator<<(const QString& line) {
        add(line);
        return *this;
    }
    const QStringList& lines() const { return m_lines; }
    // The lines joined by line breaks, as sent to the server.
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    friend class Query;
    explicit SqlLines(class Query& owner)
        : m_owner(owner) {}
    class Query& m_owner;
    QStringList m_lines;
};

// A statement on a connection: open() runs a SELECT and reads its result
// (read-only), execSQL() runs a statement without a result. Values are
// bound, by name (":name" in the text) or by position ("?"), never
// written into the text.
//
// Reading the result. open() runs the statement on the dataset's
// connection and reads at most a window of rows (windowSize()). A result
// that ends within the window is held whole: one statement, as cheap as
// it gets. A longer result is walked: it is run again on a reading
// connection of the query's own (to the same database, opened when first
// needed and kept while the query is open) and stepped through there,
// holding only the last window of rows read. So next() to the end walks
// any number of rows in memory that does not grow with the result, and
// statements on the dataset's connection (posts, transactions) go on as
// usual while a walk is under way. The costs of a walked result:
//   - first/prior/moveTo within the rows held cost nothing; before them
//     the statement is run again and read up to that row (a walk
//     backwards runs it again every half window);
//   - last(), and moveTo/next far ahead, read every row up to there;
//   - recordCount() is known once the end was read; before, it is counted
//     by a statement of its own that sees the rows the walk sees;
//   - locate()/findKey() and lookup() read the rows from the start up to
//     the first match (lookup() keeps the current record);
//   - the walk reads the rows as stored when it began: it sees nothing
//     written later, not even by this program, until the query is opened
//     or refreshed again (or is read again from the start as above).
// A query opened inside a transaction must see the transaction's own
// writes: it reads its whole result on the dataset's connection, as
// before. Closing the query ends a walk at once (on PostgreSQL the walk
// is a cursor: no row still to come has to be read) and closes the
// reading connection. See docs/dataset-layer.md, "Streamed queries".
class Query : public DataSet {
public:
    Query(const DatasetDef& def, Connection* connection);
    ~Query() override;

    SqlLines& sql() { return m_sql; }
    const SqlLines& sql() const { return m_sql; }
    void setSql(const QString& text);

    // Binds a value by name (without the colon) or appends a positional
    // one. Dates are sent in the engine's form.
    void bindValue(const QString& name, const QVariant& value);
    void addBindValue(const QVariant& value);
    void clearBindings();

    // Runs a statement without a result; returns the rows it touched.
    int execSQL();
    int rowsAffected() const { return m_rowsAffected; }

    bool canModify() const override { return false; }

    // A row filter and a sort order run in SQL: the statement becomes
    //   SELECT * FROM (<statement>) AS kelmora_filter [WHERE <filter>]
    //   [ORDER BY <sort fields>, <result order>]
    // with the statement's own values first, and every reading of the
    // result (the first rows, the walk, its count) runs that text. Only a
    // statement that only reads can be wrapped so: the fields of another
    // cannot be filtered (canFilterField).
    bool canFilterField(const QString& name) const override;
    // The statement's order in terms of its result columns ("ServiceDate
    // DESC NULLS LAST, WorkOrderNo DESC"): the order of the filtered
    // result. Without it the filtered statement has no ORDER BY of its own
    // and keeps the order of the statement inside it, which SQLite keeps in
    // practice but does not promise. On PostgreSQL, which keeps it (see
    // Dialect::keepsOrderOfWrappedStatement), it orders the rows after the
    // grid's sort and for filters an index serves. Takes effect at the
    // next open.
    void setResultOrder(const QString& orderBy) { m_resultOrder = orderBy; }
    // Whether a list read as a table with `filter` around it is sorted by
    // its result order around it (the grid's own sort aside).
    static bool sortsAroundList(const Dialect& dialect, const RowFilter& filter);
    const QString& resultOrder() const { return m_resultOrder; }
    // The fields whose values name a row of the result (no two rows share
    // them), e.g. a list's WorkOrderNo. With them, and a result order whose
    // columns are fields, a sort, a filter change and a refresh keep the
    // current record current when it is still in the result: it is found
    // among the rows held, else by its key in the engine, which also counts
    // the rows before it; the rows from it on are read by a keyset
    // condition in the order (never the result up to it). Without them the
    // query stands on its first row afterwards.
    void setRowKey(const QStringList& fields) { m_rowKey = fields; }
    const QStringList& rowKey() const { return m_rowKey; }

    // Rows held at most while a longer result is walked (at least 2,
    // 1000 unless set); also the size of a result read with one statement.
    // Takes effect at the next open().
    void setWindowSize(int rows) { m_window = std::max(2, rows); }
    int windowSize() const { return m_window; }
    // A result expected to be long (a list the user filters) is read on
    // the reading connection from its first row, instead of first within a
    // window on the dataset's connection and then again there: its first
    // rows are read once, and open() reads only the first of them. On
    // PostgreSQL the first rows are asked for with a LIMIT on the dataset's
    // connection instead (a sort for a LIMIT is far cheaper than one for a
    // cursor), and the walk starts after them only when a later row is
    // wanted. Its reading connection stays open until the query goes
    // (closing it ends the walk). Only for queries with declared fields; a
    // query opened inside a transaction still reads on the dataset's
    // connection.
    void setLongResultExpected(bool expected) { m_longResultExpected = expected; }
    // The first rows open() reads of a long list, as a statement to read on
    // another connection (readStatementRows); none when open() reads
    // otherwise (not a long list with declared fields, inside a
    // transaction). Nothing changes here.
    std::optional<ValuesStatement> openRead() { return internalFirstRowsStatement(); }
    // Opens with the rows that statement read, as open() would have read
    // them; no effect when open.
    void openWith(RowsRead rows);
    // Rows held in memory now.
    int rowsHeld() const { return int(m_rows.size()); }
    // Whether the result's end has been read (its size is known).
    bool endRead() const { return m_total >= 0; }
    // Times the statement was run (with its counts) since the query was
    // created: what the costs above are measured in.
    int executions() const { return m_executions; }

protected:
    void internalOpen() override;
    void internalClose() override;
    bool internalFirst() override;
    bool internalLast() override;
    bool internalNext() override;
    bool internalPrior() override;
    bool internalMoveTo(int index) override;
    const QVariantList* internalCurrent() const override;
    int internalRecordCount() override;
    int internalKnownRecordCount(int* seen) override;
    int internalRecNo() override { return m_pos + 1; }
    void internalInsert(QVariantList& row, bool append) override;
    void internalUpdate(const QVariantList& oldRow, QVariantList& row,
                        const std::vector<bool>& changed) override;
    void internalDelete(const QVariantList& row) override;
    void internalRefresh() override;
    bool internalFind(const std::vector<int>& columns, const QVariantList& values) override;
    QVariant internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                            int resultColumn) override;
    std::vector<QVariantList> internalRows(int index, int count) override;
    std::vector<const QVariantList*> heldRows() const override;
    int heldCurrent() const override {
        return m_pos >= m_first && m_pos < m_first + int(m_rows.size()) ? m_pos - m_first : -1;
    }
    // One pass over the result for all the keys.
    QHash<QString, QVariant> internalLookupMany(int keyColumn, const QVariantList& keyValues,
                                                int resultColumn) override;
    void internalFilterChanged() override;
    std::optional<ValuesStatement> internalFirstRowsStatement() override;
    void internalFirstRowsRead(RowsRead& rows) override;
    std::optional<ValuesStatement> internalDistinctStatement(int column, const RowFilter& filter, int limit,
                                                             int rows) override;
    void internalSortChanged(const QVariantList& keep) override;
    std::vector<GroupRow> internalAggregate(const Aggregate& aggregate) override;
    bool internalCurrentKept() const override { return m_kept; }

private:
    friend class SqlLines;
    // One column of the whole order (sort fields, then the result order).
    struct OrderTerm {
        QString sql; // the result column in the filtered statement
        int column;  // its buffer column
        bool descending;
        bool nullsFirst;
    };
    // None when a column of the result order is not a field.
    std::optional<std::vector<OrderTerm>> orderTerms() const;
    // The values of the row key in a row; empty without a row key.
    QVariantList rowKeyValues(const QVariantList& row) const;
    // Reads the result again (open) and makes the record of these key
    // values current when it is still there; whether it is.
    bool reopenKeeping(const QVariantList& key);
    bool findByKey(const QVariantList& key);

    void textChanged();
    void bindAll(QSqlQuery& query) const;
    // The statement kept prepared on the connection; throws with the
    // query's name when the text is refused.
    QSqlQuery& keptStatement(Connection& c, const QString& text) const;
    QVariant toServer(const QVariant& value) const;
    Connection& conn() const;
    // The text with its values in the engine's form, the row filter
    // applied (statement()) or not (plainStatement()).
    QueryStatement statement(bool ordered = true) const;
    QueryStatement plainStatement() const;
    // The SQL that names a field's result column in the filtered statement.
    QString filterColumn(const QString& field) const;

    // The result, read from its start: on the dataset's connection at
    // open(), on the reading connection once the result is longer than
    // a window.
    void startOnConnection();
    void startOnReader();
    void fieldsFromResult(const QSqlQuery& query);
    void mapDeclaredFields(const QStringList& resultColumns);
    // The values of the row a result is on (a QSqlQuery or a walk).
    template <class Source> QVariantList readRow(const Source& source) const;
    // Reads the next row of the walk into the window; false at the end.
    bool readNext();
    // Steps over rows of the walk without keeping them, up to `index`.
    void skipTo(int index);
    // Makes row `index` (from 0) one of the rows held; false when the
    // result has no such row.
    bool hold(int index);
    const QVariantList& heldRow(int index) const { return m_rows[size_t(index - m_first)]; }
    void setPosition(int index);
    void endWalk();
    // Drops the rows held, the walk and the counts, before other rows are read.
    void forgetRows();
    void closeReader();
    // Starts the walk after the rows held (a long list on PostgreSQL reads
    // its first rows with a LIMIT and walks only when more are wanted).
    void resumeWalk();

    // A walk that starts at a record found by key: the rows from it on, by
    // a condition on the order columns; row `index` of the result is its
    // first. Dropped when a row before it is wanted.
    struct WalkFrom {
        int index = 0;
        QString where; // '?' marks, values below
        QVariantList values;
        QString orderBy;
    };
    std::optional<WalkFrom> m_from;
    QStringList m_rowKey;
    bool m_kept = false;

    SqlLines m_sql;
    QList<QPair<QString, QVariant>> m_named;
    QVariantList m_positional;
    int m_rowsAffected = -1;
    bool m_declaredFields = false;
    bool m_longResultExpected = false;
    bool m_deferredWalk = false; // more rows follow those held; no walk yet
    static constexpr int kListFirstRows = 128;

    int m_window = 1000;
    std::deque<QVariantList> m_rows; // rows m_first, m_first + 1, ... of the result
    int m_first = 0;
    int m_pos = -1;                    // the current row, from 0; -1 when there is none
    QVariantList m_current;            // its values (it may have left the window)
    int m_total = -1;                  // rows in the result, once its end was read
    int m_counted = -1;                // rows counted by a statement of its own
    int m_columnsRead = 0;             // columns the result gives
    std::vector<int> m_columnOf;       // result column of each declared field
    std::unique_ptr<QueryWalk> m_walk; // the walk under way, on the reader
    QString m_reader;                  // the reading connection's name
    int m_executions = 0;
    RowsRead* m_opening = nullptr; // rows read elsewhere for open()
    QString m_resultOrder;
    QStringList m_resultNames; // the result columns, as the last result named them
};

} // namespace kelmora::db
