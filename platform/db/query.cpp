#include "platform/db/query.h"

#include "platform/db/alias.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>

namespace kelmora::db {

// --- MemoryDataSet -----------------------------------------------------------------

void MemoryDataSet::internalClose() {
    m_rows.clear();
    m_shown.clear();
    m_pos = -1;
}

bool MemoryDataSet::internalFirst() {
    m_pos = m_shown.empty() ? -1 : 0;
    return m_pos >= 0;
}

bool MemoryDataSet::internalLast() {
    m_pos = int(m_shown.size()) - 1;
    return m_pos >= 0;
}

bool MemoryDataSet::internalNext() {
    if (m_pos + 1 >= int(m_shown.size()))
        return false;
    ++m_pos;
    return true;
}

bool MemoryDataSet::internalPrior() {
    if (m_pos <= 0)
        return false;
    --m_pos;
    return true;
}

bool MemoryDataSet::internalMoveTo(int index) {
    if (index < 0 || index >= int(m_shown.size()))
        return false;
    m_pos = index;
    return true;
}

const QVariantList* MemoryDataSet::internalCurrent() const {
    return m_pos >= 0 && m_pos < int(m_shown.size()) ? &shownRow(m_pos) : nullptr;
}

void MemoryDataSet::internalInsert(QVariantList& row, bool append) {
    // A new row is shown whether it passes the filter or not.
    if (append || m_pos < 0) {
        m_rows.push_back(row);
        m_shown.push_back(int(m_rows.size()) - 1);
        m_pos = int(m_shown.size()) - 1;
        return;
    }
    const int place = m_shown[size_t(m_pos)];
    m_rows.insert(m_rows.begin() + place, row);
    for (int& p : m_shown)
        if (p >= place)
            ++p;
    m_shown.insert(m_shown.begin() + m_pos, place);
}

void MemoryDataSet::internalUpdate(const QVariantList&, QVariantList& row, const std::vector<bool>&) {
    if (m_pos >= 0)
        m_rows[size_t(m_shown[size_t(m_pos)])] = row;
}

void MemoryDataSet::internalDelete(const QVariantList&) {
    if (m_pos < 0)
        return;
    const int place = m_shown[size_t(m_pos)];
    m_rows.erase(m_rows.begin() + place);
    m_shown.erase(m_shown.begin() + m_pos);
    for (int& p : m_shown)
        if (p > place)
            --p;
    if (m_pos >= int(m_shown.size()))
        m_pos = int(m_shown.size()) - 1;
}

void MemoryDataSet::applyFilter(int keep) {
    m_shown.clear();
    m_pos = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!rowPasses(rowFilter(), m_rows[i]))
            continue;
        if (int(i) == keep)
            m_pos = int(m_shown.size());
        m_shown.push_back(int(i));
    }
    if (!sortOrder().isEmpty()) {
        // Sorted in memory, ties in the order inserted, read in the
        // direction of the last sort column as a table reads its key.
        std::vector<std::pair<int, bool>> by;
        for (const SortField& f : sortOrder())
            by.push_back({columnIndex(f.field), f.descending});
        const bool tailDescending = sortOrder().back().descending;
        const int current = m_pos >= 0 ? m_shown[size_t(m_pos)] : -1;
        std::sort(m_shown.begin(), m_shown.end(), [&](int x, int y) {
            for (const auto& [column, descending] : by) {
                const int c = compareValues(m_rows[size_t(x)][column], m_rows[size_t(y)][column],
                                            columnTypes()[size_t(column)]);
                if (c != 0)
                    return descending ? c > 0 : c < 0;
            }
            return tailDescending ? x > y : x < y;
        });
        if (current >= 0)
            m_pos = int(std::find(m_shown.begin(), m_shown.end(), current) - m_shown.begin());
    }
    if (m_pos < 0 && !m_shown.empty())
        m_pos = 0;
}

void MemoryDataSet::internalRefresh() {
    applyFilter(m_pos >= 0 && m_pos < int(m_shown.size()) ? m_shown[size_t(m_pos)] : -1);
}

void MemoryDataSet::internalFilterChanged() {
    applyFilter(-1);
}

void MemoryDataSet::internalSortChanged(const QVariantList&) {
    internalRefresh();
}

std::vector<GroupRow> MemoryDataSet::internalAggregate(const Aggregate& a) {
    std::vector<const QVariantList*> rows;
    rows.reserve(m_shown.size());
    for (int i : m_shown)
        rows.push_back(&m_rows[size_t(i)]);
    return aggregateRows(a, columnTypes(), rows);
}

QVariantList MemoryDataSet::internalDistinctValues(int column, const RowFilter& filter, int limit) {
    const FieldType type = columnTypes()[size_t(column)];
    QVariantList values;
    QSet<QString> seen;
    for (const QVariantList& row : m_rows) {
        if (!rowPasses(filter, row))
            continue;
        const QString key = keyText(row[column]);
        if (!seen.contains(key)) {
            seen.insert(key);
            values << row[column];
        }
    }
    std::sort(values.begin(), values.end(),
              [type](const QVariant& a, const QVariant& b) { return RowFilter::listedBefore(a, b, type); });
    return values.mid(0, limit);
}

bool MemoryDataSet::internalFind(const std::vector<int>& columns, const QVariantList& values) {
    for (size_t r = 0; r < m_shown.size(); ++r) {
        const QVariantList& row = shownRow(int(r));
        bool match = true;
        for (size_t i = 0; i < columns.size() && match; ++i)
            match = row[columns[i]] == values[qsizetype(i)];
        if (match) {
            m_pos = int(r);
            return true;
        }
    }
    return false;
}

QVariant MemoryDataSet::internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                                       int resultColumn) {
    for (const QVariantList& row : m_rows) {
        bool match = true;
        for (size_t i = 0; i < keyColumns.size() && match; ++i)
            match = row[keyColumns[i]] == keyValues[qsizetype(i)];
        if (match)
            return row[resultColumn];
    }
    return {};
}

std::vector<QVariantList> MemoryDataSet::internalRows(int index, int count) {
    std::vector<QVariantList> out;
    for (int i = index; i < index + count && i < int(m_shown.size()); ++i)
        out.push_back(shownRow(i));
    return out;
}

// --- MemTable ----------------------------------------------------------------------

MemTable::MemTable(const DatasetDef& def)
    : MemoryDataSet(def, nullptr) {
    setupFields(def.fields);
}

void MemTable::internalOpen() {
    m_rows.clear();
    m_shown.clear();
    m_pos = -1;
}

// --- Query -------------------------------------------------------------------------

void SqlLines::clear() {
    m_owner.textChanged();
    m_lines.clear();
}

void SqlLines::add(const QString& line) {
    m_owner.textChanged();
    m_lines << line;
}

// A statement with its values in the engine's form.
struct QueryStatement {
    QString text;
    QList<QPair<QString, QVariant>> named; // ":name" -> value
    QVariantList positional;
    QString what; // the query's name, for messages

    // By name and by position (not appended: a statement kept prepared
    // on the connection is bound again for each run).
    void bind(QSqlQuery& q) const {
        for (const auto& p : named)
            q.bindValue(p.first, p.second);
        for (qsizetype i = 0; i < positional.size(); ++i)
            q.bindValue(int(i), positional[i]);
    }
    // The values in the order their placeholders appear in the text (a
    // name used twice gives its value twice), as a statement observer
    // takes them.
    QVariantList valuesInOrder() const;
};

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position after the quoted text, name or comment that starts at i, or i
// when none starts there.
qsizetype skipQuotedOrComment(const QString& text, qsizetype i) {
    const qsizetype n = text.size();
    const QChar c = text[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        qsizetype j = i + 1;
        while (j < n) {
            if (text[j] == c) {
                if (j + 1 < n && text[j + 1] == c) { // a doubled quote
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? n : end + 1;
    }
    if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
        const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// Whether the statement only reads: one SELECT, VALUES or WITH ... SELECT,
// without a locking clause. Only such a statement is run again on another
// connection (or inside a SELECT of its own); any other is read whole, on
// the dataset's connection, exactly once.
bool readsOnly(const QString& text) {
    const qsizetype n = text.size();
    bool first = true;
    bool inWith = false;
    bool reads = false;
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype after = skipQuotedOrComment(text, i);
        if (after != i) {
            i = after;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char(';')) {
            return false; // more than one statement, or a trailing semicolon
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(text[j]))
                ++j;
            const QString word = text.mid(i, j - i).toUpper();
            i = j;
            if (word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") ||
                word == QLatin1String("DELETE") || word == QLatin1String("MERGE") ||
                word == QLatin1String("SHARE"))
                return false; // writes, or locks rows (FOR UPDATE / FOR SHARE)
            const bool select = word == QLatin1String("SELECT") || word == QLatin1String("VALUES");
            if (first) {
                first = false;
                inWith = word == QLatin1String("WITH");
                reads = select;
                if (!select && !inWith)
                    return false;
            } else if (inWith && depth == 0 && !reads && select) {
                reads = true;
            }
            continue;
        }
        ++i;
    }
    return reads;
}

// The statement with its placeholders (":name" and "?") numbered as
// PostgreSQL's own ($1, $2, ...) and their values in that order, for
// statements sent through libpq. Quoted texts and names, comments and
// "::" casts are left as they are.
struct NumberedStatement {
    QByteArray text;
    QVariantList values;
};

NumberedStatement numberPlaceholders(const QueryStatement& s) {
    NumberedStatement out;
    QString text;
    QHash<QString, int> numbers; // named placeholder -> its number
    qsizetype positional = 0;
    const QString& in = s.text;
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype after = skipQuotedOrComment(in, i);
        if (after != i) {
            text += in.mid(i, after - i);
            i = after;
            continue;
        }
        const QChar c = in[i];
        if (c == QLatin1Char(':') && i + 1 < n && in[i + 1] == QLatin1Char(':')) {
            text += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(in[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(in[j]))
                ++j;
            const QString name = in.mid(i, j - i);
            int number = numbers.value(name, 0);
            if (number == 0) {
                QVariant value;
                for (const auto& p : s.named)
                    if (p.first == name)
                        value = p.second;
                out.values << value;
                number = int(out.values.size());
                numbers.insert(name, number);
            }
            text += QLatin1Char('$') + QString::number(number);
            i = j;
        } else if (c == QLatin1Char('?')) {
            out.values << s.positional.value(positional++);
            text += QLatin1Char('$') + QString::number(out.values.size());
            ++i;
        } else {
            text += c;
            ++i;
        }
    }
    out.text = text.toUtf8();
    return out;
}

PGconn* pgConnection(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    const char* type = handle.typeName();
    if (!type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

} // namespace

QVariantList QueryStatement::valuesInOrder() const {
    QVariantList values;
    qsizetype next = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype after = skipQuotedOrComment(text, i);
        if (after != i) {
            i = after;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char(':') && i + 1 < n && text[i + 1] == QLatin1Char(':')) {
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(text[j]))
                ++j;
            const QString name = text.mid(i, j - i);
            QVariant value;
            for (const auto& p : named)
                if (p.first == name)
                    value = p.second;
            values << value;
            i = j;
        } else {
            if (c == QLatin1Char('?'))
                values << positional.value(next++);
            ++i;
        }
    }
    return values;
}

// A result read from its start on a reading connection, row by row.
class QueryWalk {
public:
    virtual ~QueryWalk() = default;
    // Goes to the next row; false at the end.
    virtual bool step() = 0;
    // The columns of the result, and a value of the row stepped to, as
    // the driver reads it.
    virtual int columns() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    // Goes over up to `rows` rows without reading their values; returns
    // how many there were.
    virtual int skip(int rows) = 0;
    // The rows of the whole result, counted by a statement of its own that
    // sees the rows the walk sees.
    virtual int count() = 0;
};

namespace {

// SQLite: the statement is stepped through on the reading connection. An
// unfinished statement keeps a read snapshot there, never on the dataset's
// connection, whose writes therefore go on (WAL journal). The walk steps
// the library's statement itself: through the driver every row is first
// copied into a cache of the driver's own, which doubles the cost of a
// long walk. Values are bound and read as the driver does.
class SqliteWalk final : public QueryWalk {
public:
    SqliteWalk(const QSqlDatabase& db, QueryStatement statement)
        : m_db(db)
        , m_statement(std::move(statement)) {
        const QVariant handle = m_db.driver() ? m_db.driver()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_sqlite = *static_cast<sqlite3* const*>(handle.constData());
        if (!m_sqlite)
            throw DatabaseError(QStringLiteral("%1: no SQLite connection").arg(m_statement.what));
        m_walk = prepare(m_statement.text);
        if (!m_walk)
            throw error();
        m_columns = sqlite3_column_count(m_walk);
    }
    ~SqliteWalk() override {
        sqlite3_finalize(m_walk);
        sqlite3_db_release_memory(m_sqlite);
    }

    bool step() override {
        const int rc = sqlite3_step(m_walk);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            // The pages read stay in the reading connection's cache until
            // given back: a list walked to its end holds only its rows.
            sqlite3_db_release_memory(m_sqlite);
            return false;
        }
        throw error();
    }
    int columns() const override { return m_columns; }
    QString columnName(int column) const override {
        return QString::fromUtf8(sqlite3_column_name(m_walk, column));
    }
    QVariant value(int column) const override {
        switch (sqlite3_column_type(m_walk, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_walk, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_walk, column));
        case SQLITE_NULL:
            return {};
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_walk, column)),
                                       sqlite3_column_bytes(m_walk, column)));
        default:
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_walk, column)),
                                  sqlite3_column_bytes(m_walk, column)));
        }
    }
    int skip(int rows) override {
        int n = 0;
        while (n < rows && step())
            ++n;
        return n;
    }
    int count() override {
        // On the same connection: while the walk is unfinished, in its
        // read snapshot.
        sqlite3_stmt* q =
            prepare(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) AS kelmora_count").arg(m_statement.text));
        int n = 0;
        int rc = SQLITE_DONE;
        if (q) {
            rc = sqlite3_step(q);
            if (rc == SQLITE_ROW)
                n = sqlite3_column_int(q, 0);
        } else {
            // Not a statement that can be counted that way: step through it.
            q = prepare(m_statement.text);
            if (!q)
                throw error();
            while ((rc = sqlite3_step(q)) == SQLITE_ROW)
                ++n;
        }
        const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        const DatabaseError e = error();
        sqlite3_finalize(q);
        if (failed)
            throw e;
        return n;
    }

private:
    // The statement with the query's values bound; null when the text is
    // refused.
    sqlite3_stmt* prepare(const QString& text) const {
        sqlite3_stmt* q = nullptr;
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_prepare_v2(m_sqlite, utf8.constData(), int(utf8.size()), &q, nullptr) != SQLITE_OK) {
            sqlite3_finalize(q);
            return nullptr;
        }
        for (const auto& p : m_statement.named) {
            const int index = sqlite3_bind_parameter_index(q, p.first.toUtf8().constData());
            if (index > 0)
                bind(q, index, p.second);
        }
        for (qsizetype i = 0; i < m_statement.positional.size(); ++i)
            bind(q, int(i) + 1, m_statement.positional[i]);
        return q;
    }
    static void bind(sqlite3_stmt* q, int index, const QVariant& v) {
        if (v.isNull()) {
            sqlite3_bind_null(q, index);
            return;
        }
        switch (v.metaType().id()) {
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            sqlite3_bind_blob(q, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(q, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(q, index, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(q, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    DatabaseError error() const {
        return DatabaseError(
            QStringLiteral("%1: %2").arg(m_statement.what, QString::fromUtf8(sqlite3_errmsg(m_sqlite))));
    }

    QSqlDatabase m_db;
    QueryStatement m_statement;
    sqlite3* m_sqlite = nullptr;
    sqlite3_stmt* m_walk = nullptr;
    int m_columns = 0;
};

// PostgreSQL: a cursor, fetched in batches, inside a read-only transaction
// of the reading connection (repeatable read: re-reading the result from
// its start and counting it see the same rows). Unlike a forward-only
// result of the driver, which must be read through to its end before the
// connection runs anything else, a cursor is dropped at once.
// The cursor is declared through libpq, which binds the values; the
// driver cannot prepare a DECLARE. Everything else goes through the
// driver, which reads the values.
class PgWalk final : public QueryWalk {
public:
    PgWalk(const QSqlDatabase& db, QueryStatement statement, int batchRows)
        : m_db(db)
        , m_statement(std::move(statement))
        , m_batchRows(std::max(1, batchRows))
        , m_batch(m_db) {
        command(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        m_inTransaction = true;
        declare("kelmora_walk");
    }
    ~PgWalk() override {
        m_batch.finish();
        if (m_inTransaction) {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("ROLLBACK")); // read only: nothing to keep
        }
    }

    bool step() override {
        if (m_batch.isActive() && m_batch.next())
            return true;
        if (m_drained)
            return false;
        // Counts here are the walk's own numbers, not values: FETCH and
        // MOVE take no parameter for them.
        run(m_batch, QStringLiteral("FETCH FORWARD %1 FROM kelmora_walk").arg(m_batchRows));
        if (m_batch.size() < m_batchRows)
            m_drained = true;
        return m_batch.next();
    }
    int columns() const override {
        if (m_columns < 0)
            m_columns = m_batch.record().count();
        return m_columns;
    }
    QString columnName(int column) const override { return m_batch.record().fieldName(column); }
    QVariant value(int column) const override { return m_batch.value(column); }
    int skip(int rows) override {
        int n = 0;
        while (n < rows && m_batch.isActive() && m_batch.next())
            ++n;
        if (n < rows && !m_drained) {
            QSqlQuery q(m_db);
            run(q, QStringLiteral("MOVE FORWARD %1 IN kelmora_walk").arg(rows - n));
            const int moved = q.numRowsAffected();
            if (moved < rows - n)
                m_drained = true;
            n += std::max(0, moved);
        }
        return n;
    }
    int count() override {
        declare("kelmora_count");
        QSqlQuery q(m_db);
        run(q, QStringLiteral("MOVE FORWARD ALL IN kelmora_count"));
        const int n = q.numRowsAffected();
        command(QStringLiteral("CLOSE kelmora_count"));
        return n;
    }

private:
    void run(QSqlQuery& q, const QString& sql) {
        if (!q.exec(sql))
            throw DatabaseError(QStringLiteral("%1: %2").arg(m_statement.what, q.lastError().text()));
    }
    void command(const QString& sql) {
        QSqlQuery q(m_db);
        run(q, sql);
    }
    void declare(const char* cursor) {
        PGconn* pg = pgConnection(m_db);
        if (!pg)
            throw DatabaseError(QStringLiteral("%1: no PostgreSQL connection").arg(m_statement.what));
        const NumberedStatement s = numberPlaceholders(m_statement);
        const QByteArray text = QByteArrayLiteral("DECLARE ") + cursor + " NO SCROLL CURSOR FOR " + s.text;
        // Values as text (their type found by the server, as for a quoted
        // literal), binary data as bytes.
        std::vector<QByteArray> data;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        data.reserve(size_t(s.values.size()));
        for (const QVariant& v : s.values) {
            int format = 0;
            if (v.isNull()) {
                data.emplace_back();
            } else if (v.metaType().id() == QMetaType::QByteArray) {
                data.push_back(v.toByteArray());
                format = 1;
            } else if (v.metaType().id() == QMetaType::Bool) {
                data.push_back(v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
            } else {
                data.push_back(v.toString().toUtf8());
            }
            values.push_back(v.isNull() ? nullptr : data.back().constData());
            lengths.push_back(int(data.back().size()));
            formats.push_back(format);
        }
        PGresult* r = PQexecParams(pg, text.constData(), int(values.size()), nullptr, values.data(),
                                   lengths.data(), formats.data(), 0);
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString error = ok ? QString() : QString::fromUtf8(PQerrorMessage(pg)).trimmed();
        PQclear(r);
        if (!ok)
            throw DatabaseError(QStringLiteral("%1: %2").arg(m_statement.what, error));
    }

    QSqlDatabase m_db;
    QueryStatement m_statement;
    int m_batchRows;
    QSqlQuery m_batch; // the rows of the last FETCH
    mutable int m_columns = -1;
    bool m_drained = false;
    bool m_inTransaction = false;
};

} // namespace

Query::Query(const DatasetDef& def, Connection* connection)
    : DataSet(def, connection)
    , m_sql(*this) {
    m_declaredFields = !def.fields.empty();
    setupFields(def.fields);
}

Query::~Query() {
    endWalk();
    closeReader();
}

void Query::textChanged() {
    close();
    clearBindings();
    m_resultNames.clear();
}

void Query::setSql(const QString& text) {
    m_sql.clear();
    for (const QString& line : text.split(QLatin1Char('\n')))
        m_sql.add(line);
}

void Query::bindValue(const QString& name, const QVariant& value) {
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (auto& p : m_named) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    m_named.append({key, value});
}

void Query::addBindValue(const QVariant& value) {
    m_positional << value;
}

void Query::clearBindings() {
    m_named.clear();
    m_positional.clear();
}

Connection& Query::conn() const {
    Connection* c = connection();
    if (!c)
        throw DatabaseError(QStringLiteral("%1: no database").arg(name()));
    return *c;
}

QVariant Query::toServer(const QVariant& value) const {
    const Dialect& d = connection()->dialect();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return d.toDatabase(FieldType::DateTime, value);
    default:
        return value;
    }
}

void Query::bindAll(QSqlQuery& q) const {
    for (const auto& p : m_named)
        q.bindValue(p.first, toServer(p.second));
    for (qsizetype i = 0; i < m_positional.size(); ++i)
        q.bindValue(int(i), toServer(m_positional[i]));
}

QSqlQuery& Query::keptStatement(Connection& c, const QString& text) const {
    try {
        return c.prepared(text);
    } catch (const DatabaseError& e) {
        throw DatabaseError(QStringLiteral("%1: %2").arg(name(), e.message()));
    }
}

int Query::execSQL() {
    Connection& c = conn();
    close();
    c.open();
    // Kept prepared on the connection: a statement run again and again (a
    // rule's booking) is prepared once (on PostgreSQL one round trip a run
    // instead of three).
    const QString text = m_sql.text();
    QSqlQuery& q = keptStatement(c, text);
    bindAll(q);
    try {
        c.execute(q, name());
    } catch (...) {
        c.forgetPrepared(text);
        c.noteUnknownChange();
        throw;
    }
    m_rowsAffected = q.numRowsAffected();
    q.finish();
    c.noteUnknownChange();
    return m_rowsAffected;
}

// --- Query: reading the result -----------------------------------------------------

QueryStatement Query::plainStatement() const {
    QueryStatement s{m_sql.text(), {}, {}, name()};
    for (const auto& p : m_named)
        s.named.append({p.first, toServer(p.second)});
    for (const QVariant& v : m_positional)
        s.positional << toServer(v);
    return s;
}

namespace {
// Adds the values of a part the program wrote (its '?' marks in order) to
// a statement. A statement takes one kind of placeholder: with named
// values, the part's marks become names of their own.
QString addValues(QueryStatement& s, const QString& part, const QVariantList& values) {
    if (s.named.isEmpty()) {
        s.positional << values;
        return part;
    }
    QString out;
    qsizetype next = 0;
    QChar quote;
    for (const QChar c : part) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            const QString name = QStringLiteral(":kelmora_value_%1").arg(s.named.size() + 1);
            s.named.append({name, values.value(next++)});
            out += name;
            continue;
        }
        out += c;
    }
    return out;
}

// The statement's rows as a table of their own, narrowed by a condition the
// program wrote: "SELECT <select> FROM (<statement>) AS <alias>
// [WHERE <condition>]", the condition's values after the statement's own.
QString wrapped(QueryStatement& s, const QString& select, const QString& alias, const QString& condition,
                const QVariantList& values) {
    QString text = QStringLiteral("SELECT %1 FROM (\n%2\n) AS %3").arg(select, s.text, alias);
    if (!condition.isEmpty())
        text += QStringLiteral(" WHERE ") + addValues(s, condition, values);
    return text;
}
} // namespace

QueryStatement Query::statement(bool ordered) const {
    QueryStatement s = plainStatement();
    const bool sorted = ordered && !sortOrder().isEmpty();
    if (rowFilter().isEmpty() && !sorted)
        return s;
    // A filter set before the text became one that does more than read
    // (canFilterField refuses a new one) is never silently dropped.
    if (!readsOnly(s.text))
        throw DatabaseError(
            QStringLiteral("%1: the rows of this statement cannot be filtered or sorted").arg(name()));
    QVariantList values;
    const QString where =
        rowFilter().isEmpty()
            ? QString()
            : rowFilter().sql(
                  conn().dialect(), [this](const QString& field) { return filterColumn(field); }, values);
    if (where.isEmpty() && !sorted)
        return s;
    QString text = wrapped(s, QStringLiteral("*"), QStringLiteral("kelmora_filter"), where, values);
    QStringList order;
    if (sorted)
        for (const SortField& f : sortOrder())
            order << filterColumn(f.field) + (f.descending ? QStringLiteral(" DESC NULLS LAST")
                                                           : QStringLiteral(" ASC NULLS FIRST"));
    if (ordered && !m_resultOrder.trimmed().isEmpty() &&
        (sorted || sortsAroundList(conn().dialect(), rowFilter())))
        order << m_resultOrder;
    if (!order.isEmpty())
        text += QStringLiteral("\nORDER BY ") + order.join(QStringLiteral(", "));
    s.text = text;
    return s;
}

// Whether the list read as a table with the filter around it is sorted
// again around it (the grid's own sort aside). Needed where the engine
// might not keep the list's order; on PostgreSQL a sort around the list
// makes the server plan it for all its rows: right when an index finds the
// filter's few rows (equals, begins with), a whole list joined and sorted
// first when the filter lets many through or must look at every row.
bool Query::sortsAroundList(const Dialect& dialect, const RowFilter& filter) {
    return !dialect.keepsOrderOfWrappedStatement() || (!filter.isEmpty() && !mayScan(filter));
}

void Query::internalSortChanged(const QVariantList&) {
    // Records are named by position here: without a row key the new order
    // starts at its first.
    m_kept = reopenKeeping(m_pos >= 0 ? rowKeyValues(m_current) : QVariantList());
}

QVariantList Query::rowKeyValues(const QVariantList& row) const {
    QVariantList key;
    if (row.isEmpty())
        return key;
    for (const QString& f : m_rowKey) {
        const int column = columnIndex(f);
        if (column < 0 || column >= row.size())
            return {};
        key << row[column];
    }
    return key;
}

bool Query::reopenKeeping(const QVariantList& key) {
    internalOpen();
    if (key.isEmpty() || m_pos < 0)
        return false;
    return findByKey(key);
}

std::optional<std::vector<Query::OrderTerm>> Query::orderTerms() const {
    const Dialect& d = conn().dialect();
    std::vector<OrderTerm> terms;
    for (const SortField& f : sortOrder())
        terms.push_back({filterColumn(f.field), columnIndex(f.field), f.descending, !f.descending});
    for (const QString& part : m_resultOrder.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const int column = columnIndex(words.front());
        if (column < 0)
            return std::nullopt;
        bool descending = false;
        std::optional<bool> nullsFirst;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString w = words[i].toUpper();
            if (w == QLatin1String("DESC"))
                descending = true;
            else if (w == QLatin1String("NULLS") && i + 1 < words.size())
                nullsFirst = words[++i].toUpper() == QLatin1String("FIRST");
            else if (w != QLatin1String("ASC"))
                return std::nullopt;
        }
        terms.push_back({filterColumn(words.front()), column, descending,
                         nullsFirst.value_or(d.nullsFirstByDefault(descending))});
    }
    if (terms.empty())
        return std::nullopt;
    return terms;
}

namespace {
// A column and a bound value compared as the engine orders them: texts
// exactly, dates as points in time and numbers at double precision
// (Dialect::filterOperand) where the stored forms may differ.
QString comparedColumn(const Dialect& d, const QString& column, FieldType type) {
    return type == FieldType::Text || type == FieldType::Memo ? column : d.filterOperand(column, type);
}
QString comparedValue(const Dialect& d, FieldType type) {
    return type == FieldType::Text || type == FieldType::Memo ? QStringLiteral("?") : d.filterParameter(type);
}

// The rows before `row` in an order, or those from it on (`after`,
// `inclusive`), as a condition with '?' marks whose values are appended.
// Blanks take the place the order gives them; no comparison is negated, so
// a blank never turns a term unknown where it should hold.
template <class Term>
QString orderCondition(const Dialect& d, const std::vector<FieldType>& types, const std::vector<Term>& terms,
                       const QVariantList& row, bool after, bool inclusive, QVariantList& values) {
    auto compare = [&](const Term& t, const QString& op) {
        const FieldType type = types[size_t(t.column)];
        values << d.toDatabase(type, row[t.column]);
        return comparedColumn(d, t.sql, type) + op + comparedValue(d, type);
    };
    QStringList alternatives;
    for (size_t i = 0; i <= terms.size(); ++i) {
        const bool equalTerm = i == terms.size();
        if (equalTerm && !inclusive)
            break;
        QStringList parts;
        for (size_t j = 0; j < i; ++j) {
            const Term& t = terms[j];
            if (row[t.column].isNull())
                parts << t.sql + QStringLiteral(" IS NULL");
            else
                parts << compare(t, QStringLiteral(" = "));
        }
        if (!equalTerm) {
            const Term& t = terms[i];
            // Blanks lie on the side the order puts them.
            const bool blanksWanted = after != t.nullsFirst;
            if (row[t.column].isNull()) {
                parts << (blanksWanted ? QStringLiteral("1 = 0") : t.sql + QStringLiteral(" IS NOT NULL"));
            } else {
                const bool greater = after != t.descending;
                QString c = compare(t, greater ? QStringLiteral(" > ") : QStringLiteral(" < "));
                if (blanksWanted)
                    c = QStringLiteral("(") + c + QStringLiteral(" OR ") + t.sql +
                        QStringLiteral(" IS NULL)");
                parts << c;
            }
        }
        alternatives << QStringLiteral("(") + parts.join(QStringLiteral(" AND ")) + QStringLiteral(")");
    }
    return QStringLiteral("(") + alternatives.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}
} // namespace

bool Query::findByKey(const QVariantList& key) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (rowKeyValues(m_rows[i]) == key) {
            setPosition(m_first + int(i));
            return true;
        }
    }
    if (m_total >= 0 && m_first == 0)
        return false; // the whole result is held
    const std::optional<std::vector<OrderTerm>> terms = orderTerms();
    if (!terms)
        return false;
    Connection& c = conn();
    const Dialect& d = c.dialect();
    auto run = [&](QSqlQuery& q, const QueryStatement& s, const QString& text) {
        q.setForwardOnly(true);
        if (!q.prepare(text))
            throw DatabaseError(QStringLiteral("%1: %2").arg(name(), q.lastError().text()));
        s.bind(q);
        ++m_executions;
        c.execute(q, name());
    };

    // The record as the result has it now: a refresh may have changed the
    // values it is ordered by.
    QVariantList row;
    {
        QueryStatement s = statement(false);
        QStringList equal;
        QVariantList values;
        for (qsizetype i = 0; i < m_rowKey.size(); ++i) {
            const QString column = filterColumn(m_rowKey[i]);
            const FieldType type = columnTypes()[size_t(columnIndex(m_rowKey[i]))];
            if (key[i].isNull()) {
                equal << column + QStringLiteral(" IS NULL");
            } else {
                equal << comparedColumn(d, column, type) + QStringLiteral(" = ") + comparedValue(d, type);
                values << d.toDatabase(type, key[i]);
            }
        }
        const QString text = wrapped(s, QStringLiteral("*"), QStringLiteral("kelmora_find"),
                                     equal.join(QStringLiteral(" AND ")), values);
        QSqlQuery q(c.database());
        run(q, s, text);
        if (q.next())
            row = readRow(q);
        q.finish();
    }
    if (row.isEmpty())
        return false;

    // Its place: the rows before it, counted by the engine.
    int index = 0;
    {
        QueryStatement s = statement(false);
        QVariantList values;
        const QString before = orderCondition(d, columnTypes(), *terms, row, false, false, values);
        const QString text =
            wrapped(s, QStringLiteral("COUNT(*)"), QStringLiteral("kelmora_before"), before, values);
        QSqlQuery q(c.database());
        run(q, s, text);
        if (q.next())
            index = q.value(0).toInt();
        q.finish();
    }

    // The rows from it on, by a condition on the order.
    WalkFrom from;
    from.index = index;
    from.where = orderCondition(d, columnTypes(), *terms, row, true, true, from.values);
    QStringList order;
    for (const OrderTerm& t : *terms)
        order << t.sql + (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                     (t.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
    from.orderBy = order.join(QStringLiteral(", "));
    m_deferredWalk = false;
    m_from = std::move(from);
    startOnReader();
    if (!readNext() || rowKeyValues(m_rows.front()) != key) {
        // Gone between the two reads: the list from its start.
        startOnConnection();
        return false;
    }
    setPosition(index);
    return true;
}

std::vector<GroupRow> Query::internalAggregate(const Aggregate& a) {
    Connection& c = conn();
    const Dialect& d = c.dialect();
    QueryStatement s = statement(false);
    QVariantList values;
    const AggregateSql parts = aggregateSql(
        a, d, columnTypes(), [this](int col) { return filterColumn(columns()[col]); }, values);
    const QString text = wrapped(s, parts.select, QStringLiteral("kelmora_rows"),
                                 QStringLiteral("1 = 1") + parts.conditions, values) +
                         parts.tail;
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw DatabaseError(QStringLiteral("%1: %2").arg(name(), q.lastError().text()));
    s.bind(q);
    ++m_executions;
    c.execute(q, name());
    return readAggregate(q, a, d, columnTypes());
}

QString Query::filterColumn(const QString& field) const {
    const int i = columnIndex(field);
    int result = -1;
    if (i >= 0)
        result = m_columnOf.empty() ? i : (size_t(i) < m_columnOf.size() ? m_columnOf[size_t(i)] : -1);
    if (result >= 0 && result < m_resultNames.size())
        return Dialect::quoteIdentifier(m_resultNames[result]);
    // Not run yet: the name as the statement gives it.
    return i >= 0 ? columns()[i] : field;
}

bool Query::canFilterField(const QString& name) const {
    return DataSet::canFilterField(name) && readsOnly(m_sql.text());
}

void Query::internalFilterChanged() {
    m_kept = reopenKeeping(m_pos >= 0 ? rowKeyValues(m_current) : QVariantList());
}

// A long list's first rows, as startOnConnection() asks for them on
// PostgreSQL: a few screens and one row more, to know whether more follow.
std::optional<ValuesStatement> Query::internalFirstRowsStatement() {
    Connection& c = conn();
    QueryStatement s = statement();
    if (c.transactionDepth() > 0 || !readsOnly(s.text) || !m_declaredFields || !m_longResultExpected)
        return std::nullopt;
    const int rows = std::min(m_window, kListFirstRows) + 1;
    QString text = QStringLiteral("SELECT * FROM (\n%1\n) AS kelmora_window LIMIT ").arg(s.text);
    if (s.named.isEmpty()) {
        text += QStringLiteral("?");
        s.positional << rows;
    } else {
        text += QStringLiteral(":kelmora_window_rows");
        s.named.append({QStringLiteral(":kelmora_window_rows"), rows});
    }
    s.text = text;
    if (c.statementObserver)
        c.noteSentElsewhere(s.text, s.valuesInOrder());
    return ValuesStatement{s.text, s.named, s.positional};
}

namespace {
// A row read elsewhere, read as a result's row.
struct HeldValues {
    const QVariantList& row;
    QVariant value(int column) const { return column < row.size() ? row[column] : QVariant(); }
};
} // namespace

void Query::internalFirstRowsRead(RowsRead& read) {
    try {
        forgetRows();
        ++m_executions;
        m_columnsRead = int(read.columns.size());
        mapDeclaredFields(read.columns);
        const int firstRows = std::min(m_window, kListFirstRows);
        for (const QVariantList& raw : read.rows) {
            if (int(m_rows.size()) == firstRows)
                break;
            m_rows.push_back(readRow(HeldValues{raw}));
        }
        if (int(read.rows.size()) > firstRows)
            m_deferredWalk = true; // walked after them when a later row is wanted
        else
            m_total = int(m_rows.size());
        if (!m_rows.empty())
            setPosition(0);
    } catch (...) {
        internalClose();
        throw;
    }
}

std::optional<ValuesStatement> Query::internalDistinctStatement(int column, const RowFilter& filter,
                                                                int limit, int rows) {
    const Dialect& d = conn().dialect();
    const FieldType type = columnTypes()[size_t(column)];
    QueryStatement s = plainStatement();
    QVariantList values;
    const QString where = filter.sql(
        d, [this](const QString& field) { return filterColumn(field); }, values);
    // The first rows of the list in its order, from which the values are taken: the server reads no more
    // of the list than they are.
    QString text = QStringLiteral("WITH kelmora_rows AS (") +
                   wrapped(s, filterColumn(columns()[column]) + QStringLiteral(" AS kelmora_value"),
                           QStringLiteral("kelmora_filter"), where, values);
    // Decided by the grid's other filters: the box's own condition (values
    // that are not blank) lets most rows through.
    RowFilter others = filter;
    others.remove(columns()[column]);
    if (!m_resultOrder.trimmed().isEmpty() && sortsAroundList(d, others))
        text += QStringLiteral(" ORDER BY ") + m_resultOrder;
    text += QStringLiteral(" LIMIT ") + addValues(s, QStringLiteral("?"), {rows});
    text +=
        QStringLiteral(")\nSELECT kelmora_value, (SELECT COUNT(*) FROM kelmora_rows) FROM (SELECT DISTINCT "
                       "kelmora_value FROM kelmora_rows) AS kelmora_distinct ORDER BY ") +
        d.listingOrder(QStringLiteral("kelmora_value"), type) + QStringLiteral(" LIMIT ") +
        addValues(s, QStringLiteral("?"), {limit});
    ++m_executions;
    return ValuesStatement{text, s.named, s.positional};
}

void Query::fieldsFromResult(const QSqlQuery& q) {
    const QSqlRecord record = q.record();
    m_columnsRead = record.count();
    m_resultNames.clear();
    for (int c = 0; c < record.count(); ++c)
        m_resultNames << record.fieldName(c);
    if (m_declaredFields) {
        QStringList names;
        for (int c = 0; c < record.count(); ++c)
            names << record.fieldName(c);
        mapDeclaredFields(names);
        return;
    }
    m_columnOf.clear();
    // Fields as the result gives them.
    std::vector<FieldDef> defs;
    for (int i = 0; i < record.count(); ++i) {
        FieldType type = FieldType::Memo;
        switch (record.field(i).metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            type = FieldType::Integer;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            type = FieldType::Float;
            break;
        case QMetaType::Bool:
            type = FieldType::Boolean;
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            type = FieldType::DateTime;
            break;
        case QMetaType::QByteArray:
            type = FieldType::Blob;
            break;
        default:
            break;
        }
        FieldDef def;
        def.name = record.fieldName(i);
        def.type = type;
        defs.push_back(def);
    }
    setupFields(defs);
}

void Query::mapDeclaredFields(const QStringList& names) {
    // Declared fields take the result column of their name (any letter
    // case: PostgreSQL folds unquoted names), wherever it stands; a result
    // without one of them cannot be opened.
    const QStringList& fields = columns();
    m_resultNames = names;
    m_columnOf.assign(size_t(fields.size()), -1);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        qsizetype c = names.size() - 1;
        while (c >= 0 && names[c].compare(fields[i], Qt::CaseInsensitive) != 0)
            --c;
        if (c < 0)
            throw DatabaseError(QStringLiteral("%1: the result has no column %2").arg(name(), fields[i]));
        m_columnOf[size_t(i)] = int(c);
    }
}

template <class Source> QVariantList Query::readRow(const Source& source) const {
    const Dialect& d = conn().dialect();
    const int n = int(columns().size());
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int column = m_columnOf.empty() ? i : m_columnOf[size_t(i)];
        QVariant v = column < m_columnsRead ? source.value(column) : QVariant();
        // What the driver gives in the field's own type is taken as it is
        // (the conversion below would give the same value, at a cost that
        // shows when millions of rows are read).
        const FieldType type = columnTypes()[size_t(i)];
        const int id = v.metaType().id();
        if (((type == FieldType::Text || type == FieldType::Memo) && id == QMetaType::QString) ||
            ((type == FieldType::Float || type == FieldType::Currency) && id == QMetaType::Double)) {
            row << std::move(v);
            continue;
        }
        if (id == QMetaType::LongLong &&
            (type == FieldType::Boolean || type == FieldType::SmallInt || type == FieldType::Integer)) {
            const qlonglong number = *static_cast<const qlonglong*>(v.constData());
            if (type == FieldType::Boolean)
                row << QVariant(number != 0);
            else if (number >= INT_MIN && number <= INT_MAX)
                row << QVariant(int(number));
            else if (type == FieldType::Integer) // beyond 32 bits (counts on PostgreSQL): kept whole
                row << std::move(v);
            else
                row << d.fromDatabase(type, v);
            continue;
        }
        row << d.fromDatabase(type, v);
    }
    return row;
}

void Query::forgetRows() {
    rowsReplaced();
    endWalk();
    m_deferredWalk = false;
    m_rows.clear();
    m_first = 0;
    m_total = -1;
    m_counted = -1;
    m_pos = -1;
    m_current.clear();
}

void Query::startOnConnection() {
    forgetRows();
    m_from.reset();

    Connection& c = conn();
    QueryStatement s = statement();
    // Inside a transaction the result must show the transaction's own
    // writes: read whole, here. So is a statement that may write.
    const bool mayWalk = c.transactionDepth() == 0 && readsOnly(s.text);
    const bool longList = mayWalk && m_declaredFields && m_longResultExpected;
    if (longList && c.dialect().isSQLite()) {
        // Read once, on the reading connection, from the first row; the
        // rows after it are read as they are asked for.
        startOnReader();
        if (readNext())
            setPosition(0);
        return;
    }
    // On PostgreSQL a result left unread would still be sent, and read
    // through by the driver before the connection's next statement: the
    // first window is asked for with a LIMIT. A long list asks for a few
    // screens only (the server sorts for a LIMIT far more cheaply than for
    // a cursor) and is walked only when a row after them is wanted.
    const int firstRows = longList ? std::min(m_window, kListFirstRows) : m_window;
    bool limited = mayWalk && c.dialect().isPostgreSQL();
    // Kept prepared on the connection (a statement run again, as a rule's
    // draw of a number, is prepared once); finished whatever happens.
    QString text;
    QSqlQuery* kept = nullptr;
    for (;;) {
        text = limited ? QStringLiteral("SELECT * FROM (\n%1\n) AS kelmora_window LIMIT %2")
                             .arg(s.text, s.named.isEmpty() ? QStringLiteral("?")
                                                            : QStringLiteral(":kelmora_window_rows"))
                       : s.text;
        try {
            kept = &keptStatement(c, text);
            s.bind(*kept);
            if (limited) {
                if (s.named.isEmpty())
                    kept->bindValue(int(s.positional.size()), firstRows + 1);
                else
                    kept->bindValue(QStringLiteral(":kelmora_window_rows"), firstRows + 1);
            }
            ++m_executions;
            c.execute(*kept, name());
            break;
        } catch (const DatabaseError&) {
            c.forgetPrepared(text);
            if (!limited)
                throw;
            limited = false; // not a statement a SELECT can wrap: as it is, read whole
        }
    }
    QSqlQuery& q = *kept;
    struct Finish {
        Connection& c;
        QSqlQuery& q;
        const QString& text;
        bool done = false;
        ~Finish() {
            if (!done) {
                q.finish();
                c.forgetPrepared(text);
            }
        }
    } finish{c, q, text};
    const bool whole = !mayWalk || (c.dialect().isPostgreSQL() && !limited);
    fieldsFromResult(q);
    while (whole || int(m_rows.size()) < firstRows) {
        if (!q.next())
            break;
        m_rows.push_back(readRow(q));
    }
    const bool more = !whole && int(m_rows.size()) == firstRows && q.next();
    if (q.lastError().isValid())
        throw DatabaseError(QStringLiteral("%1: %2").arg(name(), q.lastError().text()));
    finish.done = true;
    q.finish();
    if (!more) {
        m_total = int(m_rows.size());
    } else if (longList) {
        m_deferredWalk = true;
    } else {
        // Longer than a window: walked on the reading connection, from
        // its start (the rows read so far are read again there, so that
        // all of them come from one snapshot).
        startOnReader();
        while (int(m_rows.size()) < m_window && readNext()) {
        }
    }
    if (!m_rows.empty())
        setPosition(0);
}

void Query::startOnReader() {
    rowsReplaced();
    endWalk();
    m_rows.clear();
    m_first = 0;
    m_total = -1;
    m_counted = -1;
    Connection& c = conn();
    if (m_reader.isEmpty()) {
        // Another connection to the database the dataset's connection is on.
        QSqlDatabase& main = c.database();
        const AliasConfig config = c.sameDatabase();
        static int serial = 0;
        const QString reader = QStringLiteral("kelmora-reader-%1").arg(++serial);
        QString error;
        if (!openConnection(config, reader, main.userName(), main.password(), &error).isOpen())
            throw DatabaseError(
                QStringLiteral("%1: cannot open a reading connection: %2").arg(name(), error));
        m_reader = reader;
        if (c.dialect().isSQLite()) {
            // A walk in an index's order looks each row up in its table:
            // a page cache of 16 MB (the library's is 2 MB) keeps the
            // upper levels of both and walks a long list about a third
            // faster. It fills only as far as the walks need. A setting of
            // speed only: the walk reads the same rows without it.
            QSqlQuery pragma(QSqlDatabase::database(reader, false));
            pragma.exec(QStringLiteral("PRAGMA dbo.cache_size = -16384"));
        }
    }
    QueryStatement s = statement();
    if (m_from) {
        // From a record found by key: the rows at or after it in the order.
        s = statement(false);
        s.text =
            wrapped(s, QStringLiteral("*"), QStringLiteral("kelmora_from"), m_from->where, m_from->values) +
            QStringLiteral("\nORDER BY ") + m_from->orderBy;
        m_first = m_from->index;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_reader, false);
    ++m_executions;
    if (c.statementObserver)
        c.noteSentElsewhere(s.text, s.valuesInOrder());
    if (c.dialect().isSQLite())
        m_walk = std::make_unique<SqliteWalk>(db, std::move(s));
    else
        m_walk = std::make_unique<PgWalk>(db, std::move(s), m_window / 2);
    m_columnsRead = -1;
}

void Query::resumeWalk() {
    // The rows held stay; the walk goes on after them.
    m_deferredWalk = false;
    const int next = m_first + int(m_rows.size());
    const int first = m_first;
    std::deque<QVariantList> rows;
    rows.swap(m_rows);
    startOnReader();
    m_rows.swap(rows);
    m_first = first;
    m_walk->skip(next);
}

bool Query::readNext() {
    if (!m_walk && m_deferredWalk)
        resumeWalk();
    if (!m_walk)
        return false;
    const bool stepped = m_walk->step();
    if (m_columnsRead < 0) {
        m_columnsRead = m_walk->columns();
        if (m_declaredFields) {
            QStringList names;
            for (int c = 0; c < m_columnsRead; ++c)
                names << m_walk->columnName(c);
            mapDeclaredFields(names);
        }
    }
    if (!stepped) {
        m_total = m_first + int(m_rows.size());
        endWalk();
        return false;
    }
    m_rows.push_back(readRow(*m_walk));
    if (int(m_rows.size()) > m_window) {
        m_rows.pop_front();
        ++m_first;
    }
    return true;
}

void Query::skipTo(int index) {
    const int next = m_first + int(m_rows.size());
    if (!m_walk || index <= next)
        return;
    const int skipped = m_walk->skip(index - next);
    m_rows.clear();
    m_first = next + skipped;
    if (skipped < index - next) {
        m_total = m_first;
        endWalk();
    }
}

bool Query::hold(int index) {
    if (index < 0 || (m_total >= 0 && index >= m_total))
        return false;
    if (index < m_first) {
        m_from.reset();
        startOnReader(); // before the rows held: from the start again
    }
    if (m_deferredWalk && index >= m_first + int(m_rows.size()))
        resumeWalk();
    // Far ahead: the rows before it are stepped over; half a window of them
    // is kept, for moves back.
    skipTo(index - m_window / 2);
    while (index >= m_first + int(m_rows.size()))
        if (!readNext())
            return false;
    return true;
}

void Query::setPosition(int index) {
    m_pos = index;
    m_current = heldRow(index);
}

void Query::endWalk() {
    m_walk.reset();
}

void Query::closeReader() {
    m_walk.reset();
    if (m_reader.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_reader, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_reader);
    m_reader.clear();
}

void Query::openWith(RowsRead rows) {
    m_opening = &rows;
    try {
        open();
    } catch (...) {
        m_opening = nullptr;
        throw;
    }
    m_opening = nullptr;
}

void Query::internalOpen() {
    if (m_opening) {
        RowsRead* rows = m_opening;
        m_opening = nullptr; // once: a later open reads anew
        internalFirstRowsRead(*rows);
        return;
    }
    try {
        startOnConnection();
    } catch (...) {
        internalClose();
        throw;
    }
}

void Query::internalClose() {
    // A list run again and again keeps its reading connection (its walk
    // ends here all the same).
    m_deferredWalk = false;
    m_from.reset();
    m_kept = false;
    if (m_longResultExpected)
        endWalk();
    else
        closeReader();
    m_rows.clear();
    m_first = 0;
    m_pos = -1;
    m_current.clear();
    m_total = -1;
    m_counted = -1;
}

void Query::internalRefresh() {
    m_kept = reopenKeeping(m_pos >= 0 ? rowKeyValues(m_current) : QVariantList());
}

bool Query::internalFirst() {
    if (!hold(0)) {
        if (m_total == 0) {
            m_pos = -1;
            m_current.clear();
        }
        return false;
    }
    setPosition(0);
    return true;
}

bool Query::internalLast() {
    while (m_total < 0 && readNext()) {
    }
    if (m_total <= 0 || !hold(m_total - 1))
        return false;
    setPosition(m_total - 1);
    return true;
}

bool Query::internalNext() {
    if (m_pos < 0 || !hold(m_pos + 1))
        return false;
    setPosition(m_pos + 1);
    return true;
}

bool Query::internalPrior() {
    if (m_pos <= 0 || !hold(m_pos - 1))
        return false;
    setPosition(m_pos - 1);
    return true;
}

bool Query::internalMoveTo(int index) {
    if (!hold(index))
        return false;
    setPosition(index);
    return true;
}

const QVariantList* Query::internalCurrent() const {
    return m_pos >= 0 ? &m_current : nullptr;
}

int Query::internalKnownRecordCount(int* seen) {
    if (m_total >= 0 || m_counted >= 0) {
        const int n = m_total >= 0 ? m_total : m_counted;
        if (seen)
            *seen = n;
        return n;
    }
    if (seen)
        *seen = m_first + int(m_rows.size());
    return -1;
}

int Query::internalRecordCount() {
    if (m_total >= 0)
        return m_total;
    if (m_counted < 0 && !m_walk && m_deferredWalk)
        resumeWalk();
    if (m_counted < 0 && m_walk) {
        ++m_executions;
        if (conn().statementObserver) {
            const QueryStatement s = statement();
            conn().noteSentElsewhere(
                QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) AS kelmora_count").arg(s.text),
                s.valuesInOrder());
        }
        m_counted = (m_from ? m_from->index : 0) + m_walk->count();
    }
    return std::max(0, m_counted);
}

void Query::internalInsert(QVariantList&, bool) {
    throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name()));
}

void Query::internalUpdate(const QVariantList&, QVariantList&, const std::vector<bool>&) {
    throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name()));
}

void Query::internalDelete(const QVariantList&) {
    throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name()));
}

namespace {
bool rowMatches(const QVariantList& row, const std::vector<int>& columns, const QVariantList& values) {
    for (size_t i = 0; i < columns.size(); ++i)
        if (row[columns[i]] != values[qsizetype(i)])
            return false;
    return true;
}
} // namespace

bool Query::internalFind(const std::vector<int>& columns, const QVariantList& values) {
    for (int i = 0; hold(i); ++i) {
        if (rowMatches(heldRow(i), columns, values)) {
            setPosition(i);
            return true;
        }
    }
    return false;
}

QVariant Query::internalLookup(const std::vector<int>& keyColumns, const QVariantList& keyValues,
                               int resultColumn) {
    for (int i = 0; hold(i); ++i)
        if (rowMatches(heldRow(i), keyColumns, keyValues))
            return heldRow(i)[resultColumn];
    return {};
}

std::vector<const QVariantList*> Query::heldRows() const {
    std::vector<const QVariantList*> out;
    out.reserve(m_rows.size());
    for (const QVariantList& row : m_rows)
        out.push_back(&row);
    return out;
}

QHash<QString, QVariant> Query::internalLookupMany(int keyColumn, const QVariantList& keyValues,
                                                   int resultColumn) {
    QSet<QString> wanted;
    for (const QVariant& k : keyValues)
        wanted.insert(keyText(k));
    QHash<QString, QVariant> out;
    for (int i = 0; !wanted.isEmpty() && hold(i); ++i) {
        const QVariantList& row = heldRow(i);
        const QString key = keyText(row[keyColumn]);
        if (wanted.remove(key))
            out.insert(key, row[resultColumn]);
    }
    return out;
}

std::vector<QVariantList> Query::internalRows(int index, int count) {
    std::vector<QVariantList> out;
    for (int i = index; i < index + count && hold(i); ++i)
        out.push_back(heldRow(i));
    return out;
}

} // namespace kelmora::db
