#pragma once

#include "platform/db/dataset.h"
#include "platform/db/table_info.h"

#include <QHash>

class QSqlQuery;

namespace kelmora::db {

// A stored table opened by name, in the order of its declared index
// field(s), else of its key. Rows are read in windows around the current
// one (keyset paging on the order columns with the row's key as the last
// one), so a table of any size opens, goes to its end and finds a key
// reading only a page or two; memory follows what is shown.
//
// Writes touch exactly one row by its key (or the hidden surrogate key),
// an update writes only the changed columns, and every write reads the
// stored row back (server-assigned values included).
class Table : public DataSet {
public:
    Table(const DatasetDef& def, Connection* connection);

    const QString& tableName() const { return m_info.name; }
    // Rows read per window (at least 2).
    void setPageSize(int rows) { m_pageSize = std::max(2, rows); }
    int pageSize() const { return m_pageSize; }
    // Rows held now, and rows read from the server since creation.
    int rowsHeld() const { return int(m_window.size()); }
    qint64 rowsFetched() const { return m_rowsFetched; }

    bool canModify() const override;
    quint64 changeStamp() const override;

    // Stores new rows (each as takeNewRecord() handed it over) several to
    // a statement, in the caller's transaction, in their order. The rows
    // are not read back and the table's own window stays as it is (a
    // refresh shows them). A row the database refuses fails the call: the
    // caller's transaction is to be rolled back then.
    void insertRows(const std::vector<QVariantList>& rows);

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
    int internalRecNo() override;
    void internalInsert(QVariantList& row, bool append) override;
    void internalUpdate(const QVariantList& oldRow, QVariantList& row,
                        const std::vector<bool>& changed) override;
    void internalDelete(const QVariantList& row) override;
    void internalRefresh() override;
    bool internalFind(const std::vector<int>& columns, const QVariantList& values) override;
    QVariant internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                            int resultColumn) override;
    std::vector<QVariantList> internalRows(int index, int count) override;
    QVariantList internalBookmark(const QVariantList& row) const override { return row; }
    bool internalGotoBookmark(const QVariantList& bookmark) override;
    bool internalSameRecord(const QVariantList& a, const QVariantList& b) const override;
    void internalRowsFrom(const QVariantList& bookmark, bool after, bool inclusive, int count,
                          std::vector<QVariantList>& rows, std::vector<QVariantList>& bookmarks) override;
    int internalKnownRecNo() override;
    bool internalHasNeighbour(bool after) override;
    bool internalRereadCurrent() override;
    void internalRowsAt(int index, int count, std::vector<QVariantList>& rows,
                        std::vector<QVariantList>& bookmarks) override;
    std::vector<const QVariantList*> heldRows() const override;
    int heldCurrent() const override { return m_pos < int(m_window.size()) ? m_pos : -1; }
    QHash<QString, QVariant> internalLookupMany(int keyColumn, const QVariantList& keyValues,
                                                int resultColumn) override;
    QStringList keyFieldNames() const override { return m_info.rowKey(); }
    void internalMasterChanged() override;
    void internalReposition(const QVariantList& row) override;
    void internalFilterChanged() override;
    std::optional<ValuesStatement> internalFirstRowsStatement() override;
    void internalFirstRowsRead(RowsRead& rows) override;
    std::optional<ValuesStatement> internalDistinctStatement(int column, const RowFilter& filter, int limit,
                                                             int rows) override;
    void internalSortChanged(const QVariantList& keep) override;
    std::vector<GroupRow> internalAggregate(const Aggregate& aggregate) override;

private:
    struct Sql;
    struct OrderColumn {
        int column;
        bool nullable;
        bool descending = false;
    };
    // The sort fields, the index fields (less those the master link fixes),
    // then the row key.
    void buildOrder();
    Connection& conn() const;
    // WHERE with the master link and the row filter (a stored row read by
    // its key, and a looked-up value, take the link only: `rowFilter` null).
    void addFilter(Sql& sql) const { addFilter(sql, &rowFilter()); }
    void addFilter(Sql& sql, const RowFilter* rowFilter) const;
    void addEquals(Sql& sql, int column, const QVariant& value) const;
    void addKeyset(Sql& sql, const QVariantList& row, bool after, bool inclusive) const;
    // Whether rows on one side of `row` can be told by one comparison of
    // the order's columns as a row value, which lets the engine seek its
    // index there: every order column in one direction, only the first
    // nullable, and `row` holds a value in each.
    bool rowValueKeyset(const QVariantList& row) const;
    void addRowBound(Sql& sql, const QVariantList& row, bool upwards, bool inclusive) const;
    // The rows after (or before) `row` in the list's order, at most `limit`,
    // in that order.
    std::vector<QVariantList> readFrom(const QVariantList& row, bool after, bool inclusive, int limit);
    // The number of rows before `row`.
    int countBefore(const QVariantList& row);
    QString orderBy(bool descending) const;
    std::vector<QVariantList> select(Sql& sql, bool descending, int limit, int offset = 0);
    std::vector<QVariantList> readRows(QSqlQuery& query);
    QSqlQuery& run(const QString& text, const QVariantList& values);
    void addSameAsRead(Sql& sql, const QVariantList& row) const;
    std::optional<QVariantList> storedRow(const QVariantList& row, bool filtered = true);
    void loadAround(const QVariantList& row);
    // The rows next to a held one as the rows held have them; false when
    // they do not reach as far as asked or may be out of date.
    bool heldRowsFrom(const QVariantList& row, bool after, bool inclusive, int count,
                      std::vector<QVariantList>& rows) const;
    void setWindow(std::vector<QVariantList> rows, int pos, bool atStart, bool atEnd, int start);
    void written(int countChange);

    TableInfo m_info;
    // The table's name as the connection's change stamps key it (folded
    // once: asked on every move).
    QString m_stampName;
    std::vector<int> m_keyColumns;
    std::vector<OrderColumn> m_order;
    QString m_selectList;
    int m_pageSize = 50;

    std::vector<QVariantList> m_window;
    int m_pos = -1;
    bool m_atStart = true;  // the window begins at the first row
    bool m_atEnd = true;    // the window ends at the last row
    int m_windowStart = -1; // position of the window's first row, -1 unknown
    int m_count = -1;
    quint64 m_windowStamp = 0; // the connection's changes to the table when the window was read
    qint64 m_rowsFetched = 0;
};

} // namespace kelmora::db
