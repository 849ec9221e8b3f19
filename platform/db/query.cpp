#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kelmora::db {

// --- MemoryDataSet -----------------------------------------------------------------

void MemoryDataSet::internalClose() {
    m_rows.clear();
    m_pos = -1;
}

bool MemoryDataSet::internalFirst() {
    m_pos = m_rows.empty() ? -1 : 0;
    return m_pos >= 0;
}

bool MemoryDataSet::internalLast() {
    m_pos = int(m_rows.size()) - 1;
    return m_pos >= 0;
}

bool MemoryDataSet::internalNext() {
    if (m_pos + 1 >= int(m_rows.size()))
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
    if (index < 0 || index >= int(m_rows.size()))
        return false;
    m_pos = index;
    return true;
}

const QVariantList* MemoryDataSet::internalCurrent() const {
    return m_pos >= 0 && m_pos < int(m_rows.size()) ? &m_rows[size_t(m_pos)] : nullptr;
}

void MemoryDataSet::internalInsert(QVariantList& row, bool append) {
    if (append || m_pos < 0) {
        m_rows.push_back(row);
        m_pos = int(m_rows.size()) - 1;
    } else {
        m_rows.insert(m_rows.begin() + m_pos, row);
    }
}

void MemoryDataSet::internalUpdate(const QVariantList&, QVariantList& row, const std::vector<bool>&) {
    if (m_pos >= 0)
        m_rows[size_t(m_pos)] = row;
}

void MemoryDataSet::internalDelete(const QVariantList&) {
    if (m_pos < 0)
        return;
    m_rows.erase(m_rows.begin() + m_pos);
    if (m_pos >= int(m_rows.size()))
        m_pos = int(m_rows.size()) - 1;
}

bool MemoryDataSet::internalFind(const std::vector<int>& columns, const QVariantList& values) {
    for (size_t r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (size_t i = 0; i < columns.size() && match; ++i)
            match = m_rows[r][columns[i]] == values[qsizetype(i)];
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
    for (int i = index; i < index + count && i < int(m_rows.size()); ++i)
        out.push_back(m_rows[size_t(i)]);
    return out;
}

// --- MemTable ----------------------------------------------------------------------

MemTable::MemTable(const DatasetDef& def)
    : MemoryDataSet(def, nullptr) {
    setupFields(def.fields);
}

void MemTable::internalOpen() {
    m_rows.clear();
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

Query::Query(const DatasetDef& def, Connection* connection)
    : MemoryDataSet(def, connection)
    , m_sql(*this) {
    m_declaredFields = !def.fields.empty();
    setupFields(def.fields);
}

void Query::textChanged() {
    close();
    clearBindings();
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
    for (const QVariant& v : m_positional)
        q.addBindValue(toServer(v));
}

int Query::execSQL() {
    Connection* c = connection();
    if (!c)
        throw DatabaseError(QStringLiteral("%1: no database").arg(name()));
    close();
    c->open();
    QSqlQuery q(c->database());
    if (!q.prepare(m_sql.text()))
        throw DatabaseError(QStringLiteral("%1: %2").arg(name(), q.lastError().text()));
    bindAll(q);
    try {
        c->execute(q, name());
    } catch (...) {
        c->noteUnknownChange();
        throw;
    }
    m_rowsAffected = q.numRowsAffected();
    q.finish();
    c->noteUnknownChange();
    return m_rowsAffected;
}

void Query::internalOpen() {
    Connection* c = connection();
    if (!c)
        throw DatabaseError(QStringLiteral("%1: no database").arg(name()));
    QSqlQuery q(c->database());
    q.setForwardOnly(true);
    if (!q.prepare(m_sql.text()))
        throw DatabaseError(QStringLiteral("%1: %2").arg(name(), q.lastError().text()));
    bindAll(q);
    c->execute(q, name());
    const QSqlRecord record = q.record();
    if (!m_declaredFields) {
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
    const Dialect& d = c->dialect();
    const int n = int(columns().size());
    m_rows.clear();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = i < record.count() ? q.value(i) : QVariant();
            // Integers beyond 32 bits (counts on PostgreSQL) stay whole.
            if (columnTypes()[size_t(i)] == FieldType::Integer && !v.isNull() &&
                v.metaType().id() == QMetaType::LongLong &&
                (v.toLongLong() > INT_MAX || v.toLongLong() < INT_MIN))
                row << v;
            else
                row << d.fromDatabase(columnTypes()[size_t(i)], v);
        }
        m_rows.push_back(std::move(row));
    }
    q.finish();
    m_pos = m_rows.empty() ? -1 : 0;
}

void Query::internalRefresh() {
    internalOpen();
}

} // namespace kelmora::db
