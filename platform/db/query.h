#pragma once

#include "platform/db/dataset.h"

#include <QHash>
#include <QStringList>

class QSqlQuery;

namespace kelmora::db {

// A dataset whose rows are held in memory: the base of the query and of
// the in-memory table.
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
    int internalRecordCount() override { return int(m_rows.size()); }
    int internalRecNo() override { return m_pos + 1; }
    void internalInsert(QVariantList& row, bool append) override;
    void internalUpdate(const QVariantList& oldRow, QVariantList& row,
                        const std::vector<bool>& changed) override;
    void internalDelete(const QVariantList& row) override;
    void internalRefresh() override {}
    bool internalFind(const std::vector<int>& columns, const QVariantList& values) override;
    QVariant internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                            int resultColumn) override;
    std::vector<QVariantList> internalRows(int index, int count) override;

    std::vector<QVariantList> m_rows;
    int m_pos = -1;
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

// A statement on a connection: open() runs a SELECT and holds its rows
// (read-only), execSQL() runs a statement without a result. Values are
// bound, by name (":name" in the text) or by position ("?"), never
// written into the text.
class Query : public MemoryDataSet {
public:
    Query(const DatasetDef& def, Connection* connection);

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

protected:
    void internalOpen() override;
    void internalRefresh() override;

private:
    friend class SqlLines;
    void textChanged();
    void bindAll(QSqlQuery& query) const;
    QVariant toServer(const QVariant& value) const;

    SqlLines m_sql;
    QList<QPair<QString, QVariant>> m_named;
    QVariantList m_positional;
    int m_rowsAffected = -1;
    bool m_declaredFields = false;
};

} // namespace kelmora::db
