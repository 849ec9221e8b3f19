#include "platform/db/connection.h"

#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace kelmora::db {

namespace {
QHash<QString, Connection*>& registry() {
    static QHash<QString, Connection*> map;
    return map;
}

QString paramName(const QString& line) {
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}
} // namespace

Connection::Connection(const QString& databaseName, const QString& aliasName)
    : m_databaseName(databaseName)
    , m_aliasName(aliasName) {
    static QAtomicInt serial;
    m_qtName = QStringLiteral("kelmora-%1-%2").arg(databaseName).arg(serial.fetchAndAddRelaxed(1));
    const QString key = databaseName.toLower();
    if (registry().contains(key))
        throw DatabaseError(QStringLiteral("Duplicate database name '%1'").arg(databaseName));
    registry().insert(key, this);
}

Connection::~Connection() {
    for (DataSet* d : m_dataSets)
        d->connectionGone();
    m_dataSets.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_qtName);
    }
    registry().remove(m_databaseName.toLower());
}

Connection* Connection::find(const QString& databaseName) {
    return registry().value(databaseName.toLower(), nullptr);
}

void Connection::setParam(const QString& name, const QString& value) {
    const QString line = name + QLatin1Char('=') + value;
    for (QString& l : m_params) {
        if (paramName(l).compare(name, Qt::CaseInsensitive) == 0) {
            l = line;
            return;
        }
    }
    m_params << line;
}

QString Connection::param(const QString& name) const {
    for (const QString& l : m_params)
        if (paramName(l).compare(name, Qt::CaseInsensitive) == 0)
            return l.section(QLatin1Char('='), 1);
    return {};
}

void Connection::open() {
    if (isOpen())
        return;
    if (beforeConnect)
        beforeConnect(*this);
    const AliasConfig alias = loadAlias(m_aliasName);
    const QString password = param(QStringLiteral("Password"));
    QString error;
    if (m_db.isValid()) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_qtName);
    }
    QSqlDatabase db = openConnection(alias, m_qtName, param(QStringLiteral("USER NAME")), password, &error);
    if (!db.isValid() || !db.isOpen()) {
        if (!password.isEmpty())
            error.replace(password, QStringLiteral("***"));
        throw DatabaseError(QStringLiteral("Cannot connect to database '%1': %2").arg(m_databaseName, error));
    }
    m_db = db;
    m_dialect = Dialect(alias.engine());
    m_levels.clear();
    m_pendingRelease.clear();
}

void Connection::close() {
    for (DataSet* d : std::vector<DataSet*>(m_dataSets))
        d->close();
    if (m_db.isValid())
        m_db.close();
    m_levels.clear();
    m_pendingRelease.clear();
}

void Connection::releasePendingSavepoint() {
    if (m_pendingRelease.isEmpty())
        return;
    QSqlQuery sp(m_db);
    sp.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_pendingRelease);
    m_pendingRelease.clear();
}

void Connection::execute(QSqlQuery& query, const QString& what) {
    const bool guard = !m_levels.empty() && m_dialect.isPostgreSQL();
    QString savepoint;
    if (guard) {
        releasePendingSavepoint();
        savepoint = QStringLiteral("kelmora_stmt_%1").arg(++m_savepointSerial);
        QSqlQuery sp(m_db);
        if (!sp.exec(QStringLiteral("SAVEPOINT ") + savepoint))
            throw DatabaseError(QStringLiteral("%1: %2").arg(what, sp.lastError().text()));
    }
    if (!query.exec()) {
        const QString message = query.lastError().text();
        query.finish();
        if (guard) {
            QSqlQuery sp(m_db);
            sp.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
            sp.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        }
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, message));
    }
    if (guard) {
        // Another statement now would discard the rows of a forward-only
        // result not read yet: a result's savepoint is released before the
        // next statement (or with its transaction level) instead.
        if (query.isSelect()) {
            m_pendingRelease = savepoint;
        } else {
            QSqlQuery sp(m_db);
            sp.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        }
    }
}

quint64 Connection::changeStamp(const QString& tableName) const {
    return m_globalStamp * 1000003ULL + m_tableStamps.value(tableName.toLower(), 0);
}

void Connection::noteTableChanged(const QString& tableName, DataSet* by) {
    ++m_tableStamps[tableName.toLower()];
    if (by && !m_levels.empty())
        m_levels.back().insert(by);
}

void Connection::noteUnknownChange() {
    ++m_globalStamp;
}

void Connection::attach(DataSet* dataSet) {
    m_dataSets.push_back(dataSet);
}

void Connection::detach(DataSet* dataSet) {
    std::erase(m_dataSets, dataSet);
    for (auto& level : m_levels)
        level.erase(dataSet);
}

void Connection::beginLevel() {
    open();
    releasePendingSavepoint(); // not to be released later together with the new level
    if (m_levels.empty()) {
        if (!m_db.transaction())
            throw DatabaseError(
                QStringLiteral("Cannot begin a transaction: %1").arg(m_db.lastError().text()));
    } else {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SAVEPOINT kelmora_level_%1").arg(m_levels.size())))
            throw DatabaseError(QStringLiteral("Cannot begin a transaction: %1").arg(q.lastError().text()));
    }
    m_levels.emplace_back();
}

void Connection::commitLevel() {
    if (m_levels.empty())
        return;
    m_pendingRelease.clear(); // released with the level
    if (m_levels.size() == 1) {
        if (!m_db.commit()) {
            const QString error = m_db.lastError().text();
            rollbackLevel(); // the level is still open: undo it
            throw DatabaseError(QStringLiteral("Cannot commit: %1").arg(error));
        }
        m_levels.clear();
        return;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("RELEASE SAVEPOINT kelmora_level_%1").arg(m_levels.size() - 1)))
        throw DatabaseError(QStringLiteral("Cannot commit: %1").arg(q.lastError().text()));
    std::set<DataSet*> written = std::move(m_levels.back());
    m_levels.pop_back();
    m_levels.back().insert(written.begin(), written.end());
}

void Connection::rollbackLevel() {
    if (m_levels.empty())
        return;
    m_pendingRelease.clear(); // undone with the level
    const std::set<DataSet*> written = std::move(m_levels.back());
    QString error;
    if (m_levels.size() == 1) {
        if (!m_db.rollback())
            error = m_db.lastError().text();
    } else {
        QSqlQuery q(m_db);
        const QString sp = QStringLiteral("kelmora_level_%1").arg(m_levels.size() - 1);
        if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp) ||
            !q.exec(QStringLiteral("RELEASE SAVEPOINT ") + sp))
            error = q.lastError().text();
    }
    m_levels.pop_back();
    noteUnknownChange();
    // The datasets written inside show the stored rows again.
    for (DataSet* d : written) {
        if (std::find(m_dataSets.begin(), m_dataSets.end(), d) == m_dataSets.end())
            continue;
        try {
            d->resyncAfterRollback();
        } catch (const DatabaseError& e) {
            if (error.isEmpty())
                error = e.message();
        }
    }
    if (!error.isEmpty())
        throw DatabaseError(QStringLiteral("Cannot roll back: %1").arg(error));
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection) {
    m_connection.beginLevel();
    m_active = true;
}

Transaction::~Transaction() {
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
        // A destructor must not throw; the connection keeps its message.
    }
}

void Transaction::commit() {
    if (!m_active)
        return;
    m_active = false;
    m_connection.commitLevel();
}

void Transaction::rollback() {
    if (!m_active)
        return;
    m_active = false;
    m_connection.rollbackLevel();
}

} // namespace kelmora::db
