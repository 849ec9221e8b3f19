/*
 * Table serves a dataset from one database table by holding a window of rows around the current
 * one rather than the whole result. Each read joins addFilter (the master link and an optional row
 * filter) with a bound relative to a held row, sorted by m_order. buildOrder makes that order
 * total from the sort fields, index fields and row key, and must run before any read. setWindow
 * alone replaces the window and records the connection's change stamp, which heldRowsFrom and
 * internalRereadCurrent compare to tell whether the held rows may be stale. Writes bind their
 * values, match the row as it was read and report through written, which keeps the cached count
 * and the connection's change tracking current.
 */
#include "platform/db/table.h"

#include "platform/lang/interface_texts.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace kelmora::db {

// A statement under construction with its bound values.
struct Table::Sql {
    // Every part that adds a '?' mark to `text` must append its value to `values` in the same
    // order, since run binds them by position.
    QString text;
    QVariantList values;

    Sql& operator<<(const QString& part) {
        text += part;
        return *this;
    }
};

Table::Table(const DatasetDef& def, Connection* connection)
    : DataSet(def, connection) {
    const std::optional<TableInfo> info = tableInfo(def.tableName);
    if (!info)
        throw DatabaseError(QStringLiteral("%1: table '%2' is not known").arg(def.name, def.tableName));
    m_info = *info;
    // The lower-cased table name is the one handed to the connection's change stamps.
    m_stampName = m_info.name.toLower();

    std::vector<FieldDef> fields = def.fields;
    // With no fields defined, each table column becomes a field. The identity column is numbered
    // by the server, so it is auto-incremented and never required, even when NOT NULL.
    if (fields.empty()) {
        for (const TableInfo::Column& c : m_info.columns) {
            FieldDef f;
            f.name = c.name;
            f.type = c.type;
            f.size = c.width;
            f.required = c.notNull && c.name.compare(m_info.identity, Qt::CaseInsensitive) != 0;
            f.autoIncrement = c.name.compare(m_info.identity, Qt::CaseInsensitive) == 0;
            fields.push_back(f);
        }
    }
    // Columns the dataset needs beyond its fields: the row key and the
    // order columns.
    QStringList wanted = m_info.rowKey();
    for (const QString& n : fieldNames(def.indexFieldNames))
        if (!wanted.contains(n, Qt::CaseInsensitive))
            wanted << n;
    QStringList extra;
    std::vector<FieldType> extraTypes;
    // Only names that are not already plain (non-lookup) fields become extra columns. A wanted
    // name the table lacks throws.
    for (const QString& n : wanted) {
        const bool isField = std::any_of(fields.begin(), fields.end(), [&](const FieldDef& f) {
            return !f.isLookup() && f.name.compare(n, Qt::CaseInsensitive) == 0;
        });
        if (isField)
            continue;
        const TableInfo::Column* c = m_info.column(n);
        if (!c)
            throw DatabaseError(
                QStringLiteral("%1: column '%2' not found in %3").arg(def.name, n, m_info.name));
        extra << c->name;
        extraTypes.push_back(c->type);
    }
    setupFields(fields, extra, extraTypes);
    // Every column of the dataset, fields and extras alike, must exist in the table, or
    // construction throws.
    for (const QString& c : columns()) {
        if (!m_info.column(c))
            throw DatabaseError(
                QStringLiteral("%1: column '%2' not found in %3").arg(def.name, c, m_info.name));
    }
    // This list fixes the column order of every SELECT and RETURNING, which readRows and
    // internalFirstRowsRead read by position.
    m_selectList = columns().join(QStringLiteral(", "));
    // An empty key list means the table has no row key: canModify is then false, and updates and
    // deletes throw.
    for (const QString& k : m_info.rowKey())
        m_keyColumns.push_back(columnIndex(k));
}

bool Table::canModify() const {
    return DataSet::canModify() && !m_keyColumns.empty();
}

Connection& Table::conn() const {
    Connection* c = connection();
    if (!c)
        throw DatabaseError(QStringLiteral("%1: no database").arg(name()));
    return *c;
}

void Table::buildOrder() {
    m_order.clear();
    // A column already in the order is skipped, so its first mention keeps its direction. Key and
    // NOT NULL columns are marked not nullable, and only nullable columns get blank handling in
    // the keyset and ORDER BY.
    auto add = [&](const QString& n, bool descending) {
        const int c = columnIndex(n);
        if (std::any_of(m_order.begin(), m_order.end(), [c](const OrderColumn& o) { return o.column == c; }))
            return;
        const TableInfo::Column* info = m_info.column(n);
        const bool isKey = m_info.rowKey().contains(n, Qt::CaseInsensitive);
        m_order.push_back({c, !(isKey || (info && info->notNull)), descending});
    };
    for (const SortField& s : sortOrder())
        add(s.field, s.descending);
    // The list's own order follows in the direction of the last sort
    // column, so that one index on (column, key) serves both directions
    // of a sort by that column: the engine walks it forwards or backwards.
    const bool tailDescending = !sortOrder().isEmpty() && sortOrder().back().descending;
    // Index fields fixed by the master link are equal in every row shown, so they are left out.
    for (const QString& n : fieldNames(def().indexFieldNames))
        if (!linkFields().contains(n, Qt::CaseInsensitive))
            add(n, tailDescending);
    for (const QString& n : m_info.rowKey())
        add(n, tailDescending);
    if (m_order.empty())
        throw DatabaseError(QStringLiteral("%1: %2 has no key to order by").arg(name(), m_info.name));
}

void Table::internalOpen() {
    // The order: the sort fields, the index fields (those fixed by the
    // master link add nothing), then the row key to make it total.
    buildOrder();
    // The count is cleared before reading, since the set of rows may differ from the last time the
    // dataset was open.
    m_count = -1;
    internalFirst();
}

void Table::internalSortChanged(const QVariantList& keep) {
    buildOrder();
    // The window is emptied before anything else, so heldRowsFrom cannot answer from rows in the
    // old order. The bookmark is then looked for anew, or else the first row is read.
    setWindow({}, -1, true, true, 0); // the rows held are in the old order
    if (!keep.isEmpty() && internalGotoBookmark(keep))
        return;
    internalFirst();
}

std::vector<GroupRow> Table::internalAggregate(const Aggregate& a) {
    Sql w;
    addFilter(w);
    const Dialect& d = conn().dialect();
    const AggregateSql parts = aggregateSql(
        a, d, columnTypes(), [this](int c) { return columns()[c]; }, w.values);
    QSqlQuery& q = run(QStringLiteral("SELECT ") + parts.select + QStringLiteral(" FROM ") + m_info.name +
                           w.text + parts.conditions + parts.tail,
                       w.values);
    return readAggregate(q, a, d, columnTypes());
}

void Table::internalClose() {
    setWindow({}, -1, true, true, 0);
    m_count = -1;
}

quint64 Table::changeStamp() const {
    const Connection* c = connection();
    // The dataset's own stamp and the connection's stamp for this table are combined, so a change
    // to either changes the result.
    return DataSet::changeStamp() * 1000003ULL + (c ? c->changeStamp(m_stampName) : 0);
}

void Table::setWindow(std::vector<QVariantList> rows, int pos, bool atStart, bool atEnd, int start) {
    // An empty window has no current row (-1). A start of -1 means the window's place in the list
    // is unknown; internalRecNo works it out later when asked.
    rowsReplaced();
    if (Connection* c = connection())
        m_windowStamp = c->changeStamp(m_stampName);
    m_window = std::move(rows);
    m_pos = m_window.empty() ? -1 : pos;
    m_atStart = atStart;
    m_atEnd = atEnd;
    m_windowStart = atStart ? 0 : start;
}

// --- statements --------------------------------------------------------------

void Table::addEquals(Sql& sql, int column, const QVariant& value) const {
    // A blank value is written as IS NULL, since "= NULL" matches nothing; only non-null values
    // are bound.
    const QString& name = columns()[column];
    if (value.isNull()) {
        sql << name << QStringLiteral(" IS NULL");
    } else {
        sql << name << QStringLiteral(" = ?");
        sql.values << conn().dialect().toDatabase(columnTypes()[size_t(column)], value);
    }
}

void Table::addFilter(Sql& sql, const RowFilter* rowFilter) const {
    // WHERE is always written, so every later part can append " AND ...". Without link values (a
    // detail with no master row), "1 = 0" matches nothing.
    sql << QStringLiteral(" WHERE ");
    const std::optional<QVariantList>& link = linkValues();
    if (!link) {
        sql << QStringLiteral("1 = 0");
        return;
    }
    sql << QStringLiteral("1 = 1");
    for (qsizetype i = 0; i < link->size(); ++i) {
        sql << QStringLiteral(" AND ");
        addEquals(sql, columnIndex(linkFields()[i]), link->at(i));
    }
    if (!rowFilter || rowFilter->isEmpty())
        return;
    // The row filter appends its own bound values after the link's, and it maps field names to
    // this table's columns.
    const QString condition = rowFilter->sql(
        conn().dialect(), [this](const QString& field) { return columns()[columnIndex(field)]; }, sql.values);
    if (!condition.isEmpty())
        sql << QStringLiteral(" AND ") << condition;
}

// Rows after (or before) `row` in the order: NULLs first ascending, last
// descending (a descending column is walked the other way). The leading
// bound on the first order column lets the engine seek its index.
void Table::addKeyset(Sql& sql, const QVariantList& row, bool after, bool inclusive) const {
    // The bound is an OR of terms: term i requires the first i order columns to equal the row's
    // and column i to lie beyond it. When inclusive, a last term with every column equal takes the
    // row itself. For order (a asc, k asc), after, with a = 5 and k = 7, this gives " AND a >= ?
    // AND ((a > ?) OR (a = ? AND k > ?))" with values 5, 5, 5, 7.
    const Dialect& d = conn().dialect();
    auto bind = [&](int column) { sql.values << d.toDatabase(columnTypes()[size_t(column)], row[column]); };
    const OrderColumn& lead = m_order.front();
    const QString& leadName = columns()[lead.column];
    const QVariant& leadValue = row[lead.column];
    sql << QStringLiteral(" AND ");
    // Whether the rows wanted have greater values of the column (blanks
    // count as the least).
    auto upwards = [after](const OrderColumn& o) { return after != o.descending; };
    // Walking upwards from a blank needs no leading bound, since every value lies above it.
    // Walking downwards from a blank, only blanks remain. Walking downwards from a value, the rows
    // are lower values plus the blanks of a nullable column.
    if (upwards(lead)) {
        if (!leadValue.isNull()) {
            sql << leadName << QStringLiteral(" >= ?");
            bind(lead.column);
            sql << QStringLiteral(" AND ");
        }
    } else if (leadValue.isNull()) {
        sql << leadName << QStringLiteral(" IS NULL AND ");
    } else {
        sql << (lead.nullable ? QStringLiteral("(") + leadName + QStringLiteral(" IS NULL OR ")
                              : QStringLiteral("("))
            << leadName << QStringLiteral(" <= ?) AND ");
        bind(lead.column);
    }
    sql << QStringLiteral("(");
    for (size_t i = 0; i <= m_order.size(); ++i) {
        const bool equalTerm = i == m_order.size();
        if (equalTerm && !inclusive)
            break;
        if (i > 0)
            sql << QStringLiteral(" OR ");
        sql << QStringLiteral("(");
        for (size_t j = 0; j < i; ++j) {
            addEquals(sql, m_order[j].column, row[m_order[j].column]);
            if (j + 1 < i || !equalTerm)
                sql << QStringLiteral(" AND ");
        }
        if (!equalTerm) {
            const OrderColumn& o = m_order[i];
            const QString& n = columns()[o.column];
            const QVariant& v = row[o.column];
            // Upwards past a blank, any value is greater. Downwards from a blank, nothing is less,
            // so the term is false.
            if (upwards(o)) {
                if (v.isNull()) {
                    sql << n << QStringLiteral(" IS NOT NULL");
                } else {
                    sql << n << QStringLiteral(" > ?");
                    bind(o.column);
                }
            } else if (v.isNull()) {
                sql << QStringLiteral("1 = 0");
            } else {
                sql << (o.nullable ? QStringLiteral("(") + n + QStringLiteral(" IS NULL OR ")
                                   : QStringLiteral("("))
                    << n << QStringLiteral(" < ?)");
                bind(o.column);
            }
        }
        sql << QStringLiteral(")");
    }
    sql << QStringLiteral(")");
}

bool Table::rowValueKeyset(const QVariantList& row) const {
    // A single row-value comparison expresses the order only when every column runs in the first
    // one's direction, no later column can be blank and the row has no blank order value.
    // Otherwise addKeyset builds the longer bound.
    for (size_t i = 0; i < m_order.size(); ++i) {
        const OrderColumn& o = m_order[i];
        if (o.descending != m_order.front().descending || (i > 0 && o.nullable) || row[o.column].isNull())
            return false;
    }
    return true;
}

// (c1, c2, ...) > (or <) the row's values; rows with a blank first column
// never pass.
void Table::addRowBound(Sql& sql, const QVariantList& row, bool upwards, bool inclusive) const {
    const Dialect& d = conn().dialect();
    QStringList names;
    QStringList marks;
    // Each order column is bound in order; an inclusive bound uses >= or <= so the row itself
    // passes.
    for (const OrderColumn& o : m_order) {
        names << columns()[o.column];
        marks << QStringLiteral("?");
        sql.values << d.toDatabase(columnTypes()[size_t(o.column)], row[o.column]);
    }
    sql << QStringLiteral(" AND (") << names.join(QStringLiteral(", ")) << QStringLiteral(") ")
        << (upwards ? QStringLiteral(">") : QStringLiteral("<"))
        << (inclusive ? QStringLiteral("=") : QString()) << QStringLiteral(" (")
        << marks.join(QStringLiteral(", ")) << QStringLiteral(")");
}

std::vector<QVariantList> Table::readFrom(const QVariantList& row, bool after, bool inclusive, int limit) {
    Sql w;
    addFilter(w);
    // Returns up to `limit` rows before or after `row`, in list order. Because select reverses a
    // backward read, the nearest rows are the last ones when reading before.
    if (!rowValueKeyset(row)) {
        addKeyset(w, row, after, inclusive);
        return select(w, !after, limit);
    }
    // Rows with a blank first column come after all others when the walk
    // goes towards lower values (blanks count as the least). They are read
    // by a second statement when the first ran short, so that each one
    // walks its index from where it starts.
    const bool upwards = after != m_order.front().descending;
    addRowBound(w, row, upwards, inclusive);
    std::vector<QVariantList> rows = select(w, !after, limit);
    if (upwards || !m_order.front().nullable || int(rows.size()) >= limit)
        return rows;
    // The row bound never passes blanks. Descending, the blanks lie after every value, so they are
    // appended. Ascending and reading backwards, they come before the row, so they are put in
    // front.
    Sql blanks;
    addFilter(blanks);
    blanks << QStringLiteral(" AND ") << columns()[m_order.front().column] << QStringLiteral(" IS NULL");
    std::vector<QVariantList> more = select(blanks, !after, limit - int(rows.size()));
    if (after) {
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        return rows;
    }
    more.insert(more.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return more;
}

// Returns the row's 0-based place: the number of rows ahead of it in the list order.
int Table::countBefore(const QVariantList& row) {
    auto count = [this](const Sql& w) {
        QSqlQuery& q = run(QStringLiteral("SELECT COUNT(*) FROM ") + m_info.name + w.text, w.values);
        const int n = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        return n;
    };
    Sql w;
    addFilter(w);
    if (!rowValueKeyset(row)) {
        addKeyset(w, row, false, false);
        return count(w);
    }
    const bool upwards = m_order.front().descending;
    addRowBound(w, row, upwards, false);
    int n = count(w);
    // On an ascending nullable first column the blanks come first, and the row bound leaves them
    // out, so they are counted apart.
    if (!upwards && m_order.front().nullable) {
        Sql blanks;
        addFilter(blanks);
        blanks << QStringLiteral(" AND ") << columns()[m_order.front().column] << QStringLiteral(" IS NULL");
        n += count(blanks);
    }
    return n;
}

QString Table::orderBy(bool descending) const {
    QStringList parts;
    // A column runs DESC when the read's direction differs from its own. Blanks are placed
    // explicitly, so that on both engines they come first in list order: a reversed read of an
    // ascending column is "DESC NULLS LAST", and reversing the result puts them back at the front.
    for (const OrderColumn& o : m_order) {
        QString p = columns()[o.column];
        if (descending != o.descending)
            p += o.nullable ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" DESC");
        else if (o.nullable)
            p += QStringLiteral(" NULLS FIRST");
        parts << p;
    }
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

std::vector<QVariantList> Table::readRows(QSqlQuery& q) {
    const Dialect& d = conn().dialect();
    std::vector<QVariantList> rows;
    const int n = int(columns().size());
    // Values are read by position in m_selectList order and converted by the column's type.
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << d.fromDatabase(columnTypes()[size_t(i)], q.value(i));
        rows.push_back(std::move(row));
    }
    q.finish();
    m_rowsFetched += qint64(rows.size());
    return rows;
}

// Runs a statement kept prepared on the connection.
QSqlQuery& Table::run(const QString& text, const QVariantList& values) {
    // The statement is prepared once per text on the connection, and values are bound by position.
    QSqlQuery& q = conn().prepared(text);
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values[i]);
    try {
        conn().execute(q, name());
    } catch (const DatabaseError&) {
        // A failed statement is dropped from the connection's prepared ones, so the next run
        // prepares it afresh.
        conn().forgetPrepared(text);
        throw;
    }
    return q;
}

// `sql` holds the WHERE clause; the select list and order are put around it.
std::vector<QVariantList> Table::select(Sql& where, bool descending, int limit, int offset) {
    // Limit and offset are appended to where.values, so each Sql should be passed here only once.
    if (!linkValues())
        return {}; // a detail of no master row holds none: nothing to ask
    // Limit and offset are bound, so that one prepared statement serves
    // every window.
    QString text = QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + m_info.name +
                   where.text + orderBy(descending) + QStringLiteral(" LIMIT ?");
    where.values << limit;
    // An offset is added only when positive, so a window read from the start shares its statement
    // with internalFirstRowsStatement.
    if (offset > 0) {
        text += QStringLiteral(" OFFSET ?");
        where.values << offset;
    }
    std::vector<QVariantList> rows = readRows(run(text, where.values));
    // A backward read gets the rows nearest its bound first; reversing it gives list order.
    if (descending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

void Table::loadAround(const QVariantList& row) {
    // Half a page is read before the row and the rest from the row on (inclusive): a page of 50
    // gives 25 and 25.
    const int before = m_pageSize / 2;
    const int after = m_pageSize - before;
    std::vector<QVariantList> rows = readFrom(row, false, false, before);
    std::vector<QVariantList> later = readFrom(row, true, true, after);
    // The current row is the one given. When nothing is read from it on, it is gone or filtered
    // out, and the last earlier row becomes current.
    const int pos = later.empty() ? int(rows.size()) - 1 : int(rows.size());
    // Either end is reached when fewer rows came back than were asked for. The window's start is
    // left unknown.
    const bool atStart = int(rows.size()) < before;
    const bool atEnd = int(later.size()) < after;
    rows.insert(rows.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    setWindow(std::move(rows), pos, atStart, atEnd, -1);
}

// --- navigation ----------------------------------------------------------------

const QVariantList* Table::internalCurrent() const {
    return m_pos >= 0 && m_pos < int(m_window.size()) ? &m_window[size_t(m_pos)] : nullptr;
}

bool Table::internalFirst() {
    Sql w;
    addFilter(w);
    // A short page means the whole list is held, so both ends are known.
    std::vector<QVariantList> rows = select(w, false, m_pageSize);
    const bool atEnd = int(rows.size()) < m_pageSize;
    setWindow(std::move(rows), 0, true, atEnd, 0);
    return !m_window.empty();
}

bool Table::internalLast() {
    Sql w;
    addFilter(w);
    std::vector<QVariantList> rows = select(w, true, m_pageSize);
    const bool atStart = int(rows.size()) < m_pageSize;
    const int pos = int(rows.size()) - 1;
    // The start is known only from a cached count: a count of 120 with 50 rows read gives 70.
    const int start = m_count >= 0 ? m_count - int(rows.size()) : -1;
    setWindow(std::move(rows), pos, atStart, true, start);
    return !m_window.empty();
}

bool Table::internalNext() {
    if (m_window.empty())
        return false;
    if (m_pos + 1 < int(m_window.size())) {
        ++m_pos;
        return true;
    }
    if (m_atEnd)
        return false;
    // At the window's end, the next page is read after the last held row and replaces the window.
    std::vector<QVariantList> rows = readFrom(m_window[size_t(m_pos)], true, false, m_pageSize);
    if (rows.empty()) {
        m_atEnd = true;
        return false;
    }
    // m_pos is the last index here, so with a start of 0 and 50 rows held, the new window starts
    // at 50.
    const int start = m_windowStart >= 0 ? m_windowStart + m_pos + 1 : -1;
    const bool atEnd = int(rows.size()) < m_pageSize;
    setWindow(std::move(rows), 0, false, atEnd, start);
    return true;
}

bool Table::internalPrior() {
    if (m_window.empty())
        return false;
    if (m_pos > 0) {
        --m_pos;
        return true;
    }
    if (m_atStart)
        return false;
    std::vector<QVariantList> rows = readFrom(m_window[size_t(m_pos)], false, false, m_pageSize);
    // Nothing before the first held row means it is the list's first row, so the window starts at
    // 0.
    if (rows.empty()) {
        m_atStart = true;
        m_windowStart = 0;
        return false;
    }
    const bool atStart = int(rows.size()) < m_pageSize;
    const int start = m_windowStart >= 0 ? m_windowStart - int(rows.size()) : -1;
    const int pos = int(rows.size()) - 1;
    setWindow(std::move(rows), pos, atStart, false, start);
    return true;
}

// The index is 0-based. Outside the window, a page is read by OFFSET, and only index 0 is known to
// be the list's start.
bool Table::internalMoveTo(int index) {
    if (m_windowStart >= 0 && index >= m_windowStart && index < m_windowStart + int(m_window.size())) {
        m_pos = index - m_windowStart;
        return true;
    }
    Sql w;
    addFilter(w);
    std::vector<QVariantList> rows = select(w, false, m_pageSize, index);
    if (rows.empty())
        return false;
    const bool atEnd = int(rows.size()) < m_pageSize;
    setWindow(std::move(rows), 0, index == 0, atEnd, index);
    return true;
}

int Table::internalRecordCount() {
    if (m_count >= 0)
        return m_count;
    // A detail with no master row has no rows.
    if (!linkValues())
        return m_count = 0;
    // A window that holds the list from its first row to its last counts it.
    if (m_atStart && m_atEnd && !m_window.empty())
        return m_count = int(m_window.size());
    Sql w;
    addFilter(w);
    QSqlQuery& q = run(QStringLiteral("SELECT COUNT(*) FROM ") + m_info.name + w.text, w.values);
    m_count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return m_count;
}

// Returns a 1-based number. An unknown start is worked out once: from the cached count when the
// window reaches the end, else by counting the rows before its first row. The result is kept in
// m_windowStart.
int Table::internalRecNo() {
    if (m_window.empty())
        return 0;
    if (m_windowStart < 0) {
        if (m_atEnd && m_count >= 0) {
            // The window ends at the last row: its start follows from the count.
            m_windowStart = m_count - int(m_window.size());
            return m_windowStart + m_pos + 1;
        }
        m_windowStart = countBefore(m_window.front());
    }
    return m_windowStart + m_pos + 1;
}

std::vector<QVariantList> Table::internalRows(int index, int count) {
    // Served from the window only when it holds all of [index, index + count); else the rows are
    // read by offset.
    if (m_windowStart >= 0 && index >= m_windowStart && index + count <= m_windowStart + int(m_window.size()))
        return {m_window.begin() + (index - m_windowStart),
                m_window.begin() + (index - m_windowStart + count)};
    Sql w;
    addFilter(w);
    return select(w, false, count, index);
}

void Table::internalRowsAt(int index, int count, std::vector<QVariantList>& rows,
                           std::vector<QVariantList>& bookmarks) {
    rows = internalRows(index, count);
    // A bookmark here is the whole row itself.
    bookmarks = rows;
}

void Table::internalRowsFrom(const QVariantList& bookmark, bool after, bool inclusive, int count,
                             std::vector<QVariantList>& rows, std::vector<QVariantList>& bookmarks) {
    // A bookmark that does not have one value per column leaves `rows` and `bookmarks` untouched.
    if (bookmark.size() != columns().size())
        return;
    if (!heldRowsFrom(bookmark, after, inclusive, count, rows))
        rows = readFrom(bookmark, after, inclusive, count);
    bookmarks = rows;
}

bool Table::heldRowsFrom(const QVariantList& row, bool after, bool inclusive, int count,
                         std::vector<QVariantList>& rows) const {
    // The window is a stretch of the list in its order, as read: it answers
    // while nothing was written through this connection since, when it
    // holds the row as given (order values and all) and reaches as far as
    // asked or to that end of the list. A view's rows of a small list (a
    // detail's) are then the ones just read for the dataset.
    const Connection* c = connection();
    if (!c || m_window.empty() || state() != DataSetState::Browse ||
        c->changeStamp(m_stampName) != m_windowStamp)
        return false;
    const int held = int(m_window.size());
    int at = 0;
    // The row is found by comparing whole rows, not keys.
    while (at < held && m_window[size_t(at)] != row)
        ++at;
    if (at == held)
        return false;
    int begin = 0;
    int end = 0;
    // After with inclusive, at 10 and a count of 5 gives [10, 15). Running past either end of the
    // window is accepted only when that end is the list's.
    if (after) {
        begin = inclusive ? at : at + 1;
        end = begin + count;
        if (end > held) {
            if (!m_atEnd)
                return false;
            end = held;
        }
    } else {
        end = inclusive ? at + 1 : at;
        begin = end - count;
        if (begin < 0) {
            if (!m_atStart)
                return false;
            begin = 0;
        }
    }
    rows.assign(m_window.begin() + begin, m_window.begin() + end);
    return true;
}

bool Table::internalRereadCurrent() {
    Connection* c = connection();
    // Nothing is read unless something was written through the connection since the window was
    // read.
    if (!c || m_pos < 0 || m_pos >= int(m_window.size()) || c->changeStamp(m_stampName) == m_windowStamp)
        return false;
    // By key alone: a row this client wrote so that it no longer passes
    // the filter is still the row being edited.
    const std::optional<QVariantList> stored = storedRow(m_window[size_t(m_pos)], false);
    // Returns true only when the stored row differs from the held one, which is then replaced in
    // place.
    if (!stored || *stored == m_window[size_t(m_pos)])
        return false;
    m_window[size_t(m_pos)] = *stored;
    rowsReplaced();
    return true;
}

// Like internalRecNo but runs no statement: -1 when the place is unknown.
int Table::internalKnownRecNo() {
    if (m_window.empty())
        return 0;
    if (m_windowStart < 0 && m_atEnd && m_count >= 0)
        m_windowStart = m_count - int(m_window.size());
    return m_windowStart >= 0 ? m_windowStart + m_pos + 1 : -1;
}

bool Table::internalHasNeighbour(bool after) {
    if (m_pos < 0 || m_pos >= int(m_window.size()))
        return false;
    // The rows held answer unless the current one ends them and more may
    // lie beyond.
    if (after ? m_pos + 1 < int(m_window.size()) : m_pos > 0)
        return true;
    if (after ? m_atEnd : m_atStart)
        return false;
    // The window ends at the current row and more may lie beyond, so the base class decides.
    return DataSet::internalHasNeighbour(after);
}

// The pointers point into the window and last only until it is next replaced.
std::vector<const QVariantList*> Table::heldRows() const {
    std::vector<const QVariantList*> out;
    out.reserve(m_window.size());
    for (const QVariantList& row : m_window)
        out.push_back(&row);
    return out;
}

// Records are the same when their key columns match. Without a key, whole rows are compared, and
// rows of the wrong width never match.
bool Table::internalSameRecord(const QVariantList& a, const QVariantList& b) const {
    if (a.size() != columns().size() || b.size() != columns().size())
        return false;
    if (m_keyColumns.empty())
        return a == b;
    for (int c : m_keyColumns)
        if (a[c] != b[c])
            return false;
    return true;
}

// The stored row with the key of `row`, read now; none when it is gone.
std::optional<QVariantList> Table::storedRow(const QVariantList& row, bool filtered) {
    // Without a row key there is nothing to find a row by.
    if (m_keyColumns.empty())
        return std::nullopt;
    Sql w;
    // The master link always applies through addFilter; `filtered` decides only whether the row
    // filter applies too.
    addFilter(w, filtered ? &rowFilter() : nullptr);
    for (int c : m_keyColumns) {
        w << QStringLiteral(" AND ");
        addEquals(w, c, row[c]);
    }
    std::vector<QVariantList> rows = select(w, false, 1);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

bool Table::internalGotoBookmark(const QVariantList& bookmark) {
    if (bookmark.size() != columns().size())
        return false;
    for (size_t i = 0; i < m_window.size(); ++i) {
        if (internalSameRecord(m_window[i], bookmark)) {
            m_pos = int(i);
            return true;
        }
    }
    // Read where the record is now (its order values may have changed).
    const std::optional<QVariantList> stored = m_keyColumns.empty() ? bookmark : storedRow(bookmark);
    if (!stored)
        return false;
    loadAround(*stored);
    const QVariantList* current = internalCurrent();
    // Succeeds only when the row now current is the bookmarked record, since it may no longer pass
    // the filter.
    return current && internalSameRecord(*current, bookmark);
}

void Table::internalRefresh() {
    m_count = -1;
    if (const QVariantList* row = internalCurrent()) {
        // The row is copied first, because loadAround replaces the window that holds it.
        const QVariantList keep = *row;
        loadAround(keep);
    } else {
        internalFirst();
    }
}

void Table::internalReposition(const QVariantList& row) {
    m_count = -1;
    loadAround(row);
}

void Table::internalMasterChanged() {
    m_count = -1;
    internalFirst();
}

void Table::internalFilterChanged() {
    m_count = -1;
    internalFirst();
}

// What internalFirst() reads.
std::optional<ValuesStatement> Table::internalFirstRowsStatement() {
    // The text is the one select(w, false, m_pageSize) runs, and the page size is the last bound
    // value. internalFirstRowsRead takes that statement's raw rows.
    if (!linkValues())
        return std::nullopt; // a detail that shows nothing reads nothing
    Sql w;
    addFilter(w);
    w.values << m_pageSize;
    return ValuesStatement{QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + m_info.name +
                               w.text + orderBy(false) + QStringLiteral(" LIMIT ?"),
                           {},
                           w.values};
}

void Table::internalFirstRowsRead(RowsRead& read) {
    m_count = -1;
    const Dialect& d = conn().dialect();
    const int n = int(columns().size());
    std::vector<QVariantList> rows;
    rows.reserve(read.rows.size());
    for (const QVariantList& raw : read.rows) {
        // Raw rows must have one value per column in m_selectList order; any other width throws.
        if (raw.size() != n)
            throw DatabaseError(QStringLiteral("%1: the rows read have %2 columns, not %3")
                                    .arg(name())
                                    .arg(raw.size())
                                    .arg(n));
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << d.fromDatabase(columnTypes()[size_t(i)], raw[i]);
        rows.push_back(std::move(row));
    }
    m_rowsFetched += qint64(rows.size());
    // The window is set as internalFirst sets it.
    const bool atEnd = int(rows.size()) < m_pageSize;
    setWindow(std::move(rows), 0, true, atEnd, 0);
}

std::optional<ValuesStatement> Table::internalDistinctStatement(int column, const RowFilter& filter,
                                                                int limit, int rows) {
    if (!linkValues())
        return std::nullopt; // a detail that shows nothing
    const Dialect& d = conn().dialect();
    const FieldType type = columnTypes()[size_t(column)];
    Sql w;
    // The inner statement takes the first `rows` rows of the list under `filter`, in list order.
    // The outer one returns up to `limit` distinct values of the column, in the dialect's listing
    // order, each with the number of rows taken. The filter's values, `rows` and `limit` are bound
    // in the order of their marks.
    addFilter(w, &filter);
    w.values << rows << limit;
    return ValuesStatement{
        QStringLiteral("WITH kelmora_rows AS (SELECT ") + columns()[column] +
            QStringLiteral(" AS kelmora_value FROM ") + m_info.name + w.text + orderBy(false) +
            QStringLiteral(" LIMIT ?)\nSELECT kelmora_value, (SELECT COUNT(*) FROM kelmora_rows) "
                           "FROM (SELECT DISTINCT kelmora_value FROM kelmora_rows) AS "
                           "kelmora_distinct ORDER BY ") +
            d.listingOrder(QStringLiteral("kelmora_value"), type) + QStringLiteral(" LIMIT ?"),
        {},
        w.values};
}

bool Table::internalFind(const std::vector<int>& cols, const QVariantList& values) {
    Sql w;
    addFilter(w);
    for (size_t i = 0; i < cols.size(); ++i) {
        w << QStringLiteral(" AND ");
        addEquals(w, cols[i], values[qsizetype(i)]);
    }
    // The first matching row in list order becomes current, with a window read around it.
    std::vector<QVariantList> rows = select(w, false, 1);
    if (rows.empty())
        return false;
    loadAround(rows.front());
    return true;
}

QVariant Table::internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                               int resultColumn) {
    // Looked-up values come from the stored rows, whatever the filter shows.
    Sql w;
    // The master link still applies; only the row filter is left out. The first match in list
    // order answers.
    addFilter(w, nullptr);
    for (size_t i = 0; i < keyColumns.size(); ++i) {
        w << QStringLiteral(" AND ");
        addEquals(w, keyColumns[i], keyValues[qsizetype(i)]);
    }
    w.values << 1;
    QSqlQuery& q = run(QStringLiteral("SELECT ") + columns()[resultColumn] + QStringLiteral(" FROM ") +
                           m_info.name + w.text + orderBy(false) + QStringLiteral(" LIMIT ?"),
                       w.values);
    QVariant result;
    if (q.next())
        result = conn().dialect().fromDatabase(columnTypes()[size_t(resultColumn)], q.value(0));
    q.finish();
    return result;
}

QHash<QString, QVariant> Table::internalLookupMany(int keyColumn, const QVariantList& keyValues,
                                                   int resultColumn) {
    QHash<QString, QVariant> out;
    const Dialect& d = conn().dialect();
    const FieldType keyType = columnTypes()[size_t(keyColumn)];
    const FieldType resultType = columnTypes()[size_t(resultColumn)];
    // In chunks of a few sizes, so that a handful of prepared statements
    // serve every block; a short chunk repeats its last key.
    constexpr qsizetype kSizes[] = {8, 32, 128};
    for (qsizetype done = 0; done < keyValues.size();) {
        const qsizetype left = keyValues.size() - done;
        // The smallest size that holds what is left is chosen, else 128. For 40 keys left, a chunk
        // of 128 is used and the last key fills the 88 spare marks.
        qsizetype n = kSizes[2];
        for (qsizetype size : kSizes) {
            if (left <= size) {
                n = size;
                break;
            }
        }
        Sql w;
        addFilter(w, nullptr);
        w << QStringLiteral(" AND ") << columns()[keyColumn] << QStringLiteral(" IN (");
        for (qsizetype i = 0; i < n; ++i) {
            w << (i ? QStringLiteral(", ?") : QStringLiteral("?"));
            w.values << d.toDatabase(keyType, keyValues[std::min(done + i, keyValues.size() - 1)]);
        }
        w << QStringLiteral(")");
        QSqlQuery& q = run(QStringLiteral("SELECT ") + columns()[keyColumn] + QStringLiteral(", ") +
                               columns()[resultColumn] + QStringLiteral(" FROM ") + m_info.name + w.text +
                               orderBy(false),
                           w.values);
        while (q.next()) {
            // Keys are matched through keyText. Only the first row per key is kept, as the order
            // lists them.
            const QString key = keyText(d.fromDatabase(keyType, q.value(0)));
            if (!out.contains(key)) // the first in the order, as a single lookup finds
                out.insert(key, d.fromDatabase(resultType, q.value(1)));
        }
        q.finish();
        // Padding keys are not counted, so `done` advances by the real keys only.
        done += std::min(n, left);
    }
    return out;
}

// --- writes ----------------------------------------------------------------------

void Table::written(int countChange) {
    if (m_count >= 0)
        m_count = std::max(0, m_count + countChange);
    conn().noteTableChanged(m_info.name, this);
}

// The row is matched as it was read: its key and every column read, so
// that a row another client changed or deleted meanwhile is not touched.
void Table::addSameAsRead(Sql& sql, const QVariantList& row) const {
    const Dialect& d = conn().dialect();
    sql << QStringLiteral(" WHERE ");
    // `row` must be a full row in column order. Each non-null column adds the dialect's comparison
    // with one bound value.
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            sql << QStringLiteral(" AND ");
        const FieldType type = columnTypes()[size_t(i)];
        if (row[i].isNull()) {
            sql << columns()[i] << QStringLiteral(" IS NULL");
        } else {
            sql << d.sameAsRead(columns()[i], type);
            sql.values << d.toDatabase(type, row[i]);
        }
    }
}

void Table::internalInsert(QVariantList& row, bool) {
    const Dialect& d = conn().dialect();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // An insert with every column blank becomes DEFAULT VALUES.
        if (row[i].isNull())
            continue; // the server's default (or identity) applies
        names << columns()[i];
        marks << QStringLiteral("?");
        values << d.toDatabase(columnTypes()[size_t(i)], row[i]);
    }
    QString text = QStringLiteral("INSERT INTO ") + m_info.name;
    if (names.isEmpty())
        text += QStringLiteral(" DEFAULT VALUES");
    else
        text += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    // RETURNING gives the row as stored, with the server's values such as the identity.
    text += QStringLiteral(" RETURNING ") + m_selectList;
    std::vector<QVariantList> stored = readRows(run(text, values));
    written(stored.empty() ? 0 : 1);
    if (stored.empty())
        throw DatabaseError(QStringLiteral("%1: the new row was not stored").arg(name()));
    row = stored.front();
    // The new row is a window of its own: the rows around it are read
    // when the dataset moves on, not after every post.
    setWindow({row}, 0, false, false, -1);
}

void Table::insertRows(const std::vector<QVariantList>& rows) {
    const Dialect& d = conn().dialect();
    const qsizetype width = columns().size();
    const qsizetype identity = m_info.identity.isEmpty() ? -1 : columns().indexOf(m_info.identity);
    // Statements of a few sizes, so that a handful of prepared ones serve
    // every import; a column is named when a row of the statement sets it
    // (the schema gives no column a default but the server's numbering,
    // which a row that leaves the column empty must get).
    constexpr size_t kSizes[] = {100, 10, 1};
    // Rows go in chunks of the largest of 100, 10 or 1 that fits: 235 rows go as 100, 100, 10, 10,
    // 10 and five single rows.
    for (size_t done = 0; done < rows.size();) {
        size_t left = rows.size() - done;
        if (identity >= 0) {
            // Rows numbered by the server and rows that bring their own
            // number do not share a statement.
            const bool numbered = rows[done][identity].isNull();
            size_t same = 1;
            while (same < left && rows[done + same][identity].isNull() == numbered)
                ++same;
            left = same;
        }
        size_t n = 1;
        for (size_t size : kSizes) {
            if (left >= size) {
                n = size;
                break;
            }
        }
        // A column is named when any row of the chunk sets it, and the blanks of the other rows
        // are bound as NULL.
        std::vector<qsizetype> named;
        for (qsizetype c = 0; c < width; ++c) {
            for (size_t r = done; r < done + n; ++r) {
                if (!rows[r][c].isNull()) {
                    named.push_back(c);
                    break;
                }
            }
        }
        QString text = QStringLiteral("INSERT INTO ") + m_info.name;
        QVariantList values;
        if (named.empty()) {
            text += QStringLiteral(" DEFAULT VALUES");
            // DEFAULT VALUES inserts a single row, so such a chunk is one row.
            n = 1;
        } else {
            QStringList names;
            for (qsizetype c : named)
                names << columns()[c];
            const QString marks =
                QStringLiteral("(") +
                QStringList(qsizetype(named.size()), QStringLiteral("?")).join(QStringLiteral(", ")) +
                QStringLiteral(")");
            text += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ") +
                    QStringList(qsizetype(n), marks).join(QStringLiteral(", "));
            values.reserve(qsizetype(n * named.size()));
            for (size_t r = done; r < done + n; ++r) {
                for (qsizetype c : named) {
                    const QVariant& v = rows[r][c];
                    values << (v.isNull() ? QVariant() : d.toDatabase(columnTypes()[size_t(c)], v));
                }
            }
        }
        run(text, values).finish();
        // The window is not touched; the count and the connection are told after each chunk.
        written(int(n));
        done += n;
    }
}

void Table::internalUpdate(const QVariantList& oldRow, QVariantList& row, const std::vector<bool>& changed) {
    if (m_keyColumns.empty())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name()));
    const Dialect& d = conn().dialect();
    Sql sql;
    sql << QStringLiteral("UPDATE ") << m_info.name << QStringLiteral(" SET ");
    bool any = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // Only columns marked changed and holding a different value are set. With none, `row` goes
        // back to `oldRow` and no statement runs.
        if (!changed[size_t(i)] || row[i] == oldRow[i])
            continue;
        if (any)
            sql << QStringLiteral(", ");
        sql << columns()[i] << QStringLiteral(" = ?");
        sql.values << d.toDatabase(columnTypes()[size_t(i)], row[i]);
        any = true;
    }
    if (!any) {
        row = oldRow;
        return;
    }
    addSameAsRead(sql, oldRow);
    sql << QStringLiteral(" RETURNING ") << m_selectList;
    std::vector<QVariantList> stored = readRows(run(sql.text, sql.values));
    // No row returned means none matched the row as read: another client changed or deleted it.
    if (stored.empty())
        throw DatabaseError(lang::messageTexts().text(QStringLiteral("dbRecordChanged")));
    written(0);
    row = stored.front();
    // The row keeps its place when its order values did not change.
    bool samePlace = m_pos >= 0 && m_pos < int(m_window.size());
    // A change to any order value gives the row a new place, so it becomes a one-row window of
    // unknown place.
    for (const OrderColumn& o : m_order)
        samePlace = samePlace && row[o.column] == oldRow[o.column];
    if (samePlace) {
        m_window[size_t(m_pos)] = row;
        rowsReplaced();
    } else {
        setWindow({row}, 0, false, false, -1);
    }
}

void Table::internalDelete(const QVariantList& row) {
    if (m_keyColumns.empty())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name()));
    Sql sql;
    sql << QStringLiteral("DELETE FROM ") << m_info.name;
    addSameAsRead(sql, row);
    QSqlQuery& q = run(sql.text, sql.values);
    const int affected = q.numRowsAffected();
    q.finish();
    // No row affected means the row was not as it was read.
    if (affected == 0)
        throw DatabaseError(lang::messageTexts().text(QStringLiteral("dbRecordChanged")));
    written(-1);
    // The next row (else the prior) becomes current; rows are read only
    // when the window has none left on that side.
    if (m_pos >= 0 && m_pos < int(m_window.size()) && internalSameRecord(m_window[size_t(m_pos)], row)) {
        // After the erase, the row that followed has the deleted row's index and becomes current
        // when the window holds one.
        m_window.erase(m_window.begin() + m_pos);
        rowsReplaced();
        if (m_pos < int(m_window.size()))
            return;
        if (!m_atEnd) {
            // The deleted row's values still serve as the bound for the next page. Its start is
            // the deleted row's place, since that row is gone.
            std::vector<QVariantList> rows = readFrom(row, true, false, m_pageSize);
            if (!rows.empty()) {
                const int start = m_windowStart >= 0 ? m_windowStart + m_pos : -1;
                const bool atEnd = int(rows.size()) < m_pageSize;
                setWindow(std::move(rows), 0, false, atEnd, start);
                return;
            }
            m_atEnd = true;
        }
        // With no row after it, the last held row becomes current.
        if (!m_window.empty()) {
            m_pos = int(m_window.size()) - 1;
            return;
        }
    }
    // When the deleted row was not the current one, or nothing is left, the window is read again
    // around where it was.
    loadAround(row);
}

} // namespace kelmora::db
