/*
 * Keeps one Qt database connection per named database, found through a process-wide registry, and
 * the state that rides on it: login parameters, a cache of prepared statements, two lazily made
 * background readers, change stamps for caches of looked-up values, and a stack of transaction
 * levels. Opening and closing go through open() and close(); statements go through prepared() and
 * execute(). Nested Transaction guards map onto BEGIN and numbered savepoints, and each level
 * records the datasets it wrote or began editing, so that a rollback can cancel their edits and
 * read them again. ReadGroup guards bundle the reads of one step into one read transaction, which
 * execute() ends before any write.
 */
#include "platform/db/connection.h"

#include "platform/db/background_reader.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace kelmora::db {

namespace {
// Keyed by the lower-cased database name; the constructor inserts and the destructor removes.
QHash<QString, Connection*>& registry() {
    static QHash<QString, Connection*> map;
    return map;
}

// The text before the first '=', trimmed: "USER NAME = x" gives "USER NAME"; a line without '='
// gives the whole line.
QString paramName(const QString& line) {
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}
} // namespace

Connection::Connection(const QString& databaseName, const QString& aliasName)
    : m_databaseName(databaseName)
    , m_aliasName(aliasName) {
    // The serial gives each Connection a Qt connection name of its own, "kelmora-Main-0", then
    // "kelmora-Main-1" for the next, even when a database name is reused.
    static QAtomicInt serial;
    m_qtName = QStringLiteral("kelmora-%1-%2").arg(databaseName).arg(serial.fetchAndAddRelaxed(1));
    const QString key = databaseName.toLower();
    // Checked ignoring case and before inserting, so the registry keeps the first connection of
    // that name.
    if (registry().contains(key))
        throw DatabaseError(QStringLiteral("Duplicate database name '%1'").arg(databaseName));
    registry().insert(key, this);
}

// Readers go first, ending their threads and their own connections before this one closes; m_db is
// reset before removeDatabase so no handle of the named Qt connection remains.
Connection::~Connection() {
    stopReaders();
    for (DataSet* d : m_dataSets)
        d->connectionGone();
    m_dataSets.clear();
    dropPrepared();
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

// Everything after the first '=', so a value may itself contain '='; empty when no line matches.
QString Connection::param(const QString& name) const {
    for (const QString& l : m_params)
        if (paramName(l).compare(name, Qt::CaseInsensitive) == 0)
            return l.section(QLatin1Char('='), 1);
    return {};
}

void Connection::open() {
    if (isOpen())
        return;
    // Runs before the login is read, so it can still set "USER NAME" and "Password".
    if (beforeConnect)
        beforeConnect(*this);
    const AliasConfig alias = loadAlias(m_aliasName);
    const QString password = param(QStringLiteral("Password"));
    QString error;
    // Kept statements belong to the old Qt connection, which is removed before a new one of the
    // same name is opened.
    dropPrepared();
    if (m_db.isValid()) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_qtName);
    }
    QSqlDatabase db = openConnection(alias, m_qtName, param(QStringLiteral("USER NAME")), password, &error);
    if (!db.isValid() || !db.isOpen()) {
        // The password is masked out of the driver's message before it goes into the exception.
        if (!password.isEmpty())
            error.replace(password, QStringLiteral("***"));
        throw DatabaseError(QStringLiteral("Cannot connect to database '%1': %2").arg(m_databaseName, error));
    }
    m_db = db;
    m_dialect = Dialect(alias.engine());
    // A fresh connection has no transaction under way.
    m_levels.clear();
}

AliasConfig Connection::sameDatabase() {
    AliasConfig config;
    config.driver = m_db.driverName();
    if (m_dialect.isSQLite()) {
        QSqlQuery list(m_db);
        if (list.exec(QStringLiteral("PRAGMA database_list"))) {
            while (list.next())
                if (list.value(1).toString() == QLatin1String("dbo"))
                    config.database = list.value(2).toString();
        }
        list.finish();
    } else {
        config.database = m_db.databaseName();
        config.host = m_db.hostName();
        config.port = m_db.port();
    }
    return config;
}

void Connection::close() {
    endReadGroup();
    stopReaders();
    // A copy, since closing a dataset may detach it and change m_dataSets while the loop runs.
    for (DataSet* d : std::vector<DataSet*>(m_dataSets))
        d->close();
    dropPrepared();
    if (m_db.isValid())
        m_db.close();
    m_levels.clear();
}

BackgroundReader& Connection::backgroundReader(ReaderRole role) {
    if (!isOpen())
        throw DatabaseError(QStringLiteral("%1: the connection is closed").arg(m_databaseName));
    // Slot 0 serves filter-box values and slot 1 filter reads, so a long read in one never waits
    // behind the other.
    std::unique_ptr<BackgroundReader>& reader = m_readers[role == ReaderRole::Values ? 0 : 1];
    if (!reader)
        reader = std::make_unique<BackgroundReader>(sameDatabase(), m_db.userName(), m_db.password());
    return *reader;
}

void Connection::stopReaders() {
    for (std::unique_ptr<BackgroundReader>& reader : m_readers)
        reader.reset();
}

void Connection::dropPrepared() {
    m_prepared.clear();
    m_retired.clear();
}

QSqlQuery& Connection::prepared(const QString& text) {
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
        if (it->first == text) {
            // Moves the hit to the end: with [A, B, C] a use of A gives [B, C, A], so the front is
            // always the least recently used.
            if (it + 1 != m_prepared.end())
                std::rotate(it, it + 1, m_prepared.end()); // most recently used last
            return *m_prepared.back().second;
        }
    }
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(text))
        throw DatabaseError(query->lastError().text());
    // Statements past the limit are dropped, least recently used first.
    constexpr size_t kKept = 128;
    // The 129th distinct text evicts the front entry; each QSqlQuery lives in its own heap object,
    // so a reference returned earlier does not move when the vector grows.
    if (m_prepared.size() >= kKept)
        m_prepared.erase(m_prepared.begin());
    m_prepared.emplace_back(text, std::move(query));
    return *m_prepared.back().second;
}

void Connection::forgetPrepared(const QString& text) {
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
        if (it->first == text) {
            it->second->finish();
            // Kept alive instead of destroyed, since destroying it inside a failed PostgreSQL
            // transaction would try a DEALLOCATE.
            m_retired.push_back(std::move(it->second));
            m_prepared.erase(it);
            break;
        }
    }
    // A statement that failed inside a transaction has left it unusable on
    // PostgreSQL until its level is rolled back: the prepared statement is
    // given back then (a DEALLOCATE now would fail and leave it behind).
    if (m_levels.empty())
        m_retired.clear();
}

namespace {
// A statement that only reads: it starts with SELECT.
bool onlyReads(const QString& text) {
    // Skips leading whitespace and compares the first six characters, ignoring case.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return QStringView(text).mid(i, 6).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
}
} // namespace

void Connection::execute(QSqlQuery& query, const QString& what) {
    // Only inside a ReadGroup and outside any transaction level; within a level every read already
    // shares its transaction.
    if (m_readGroups > 0 && m_levels.empty()) {
        // A write ends the read transaction first and resets the count, so the next read runs
        // alone again.
        if (!onlyReads(query.lastQuery())) {
            endReadGroup();
            m_readsAlone = 0;
        } else if (!m_readGroupOpen && m_readsAlone++ > 0) {
            // A step's first read runs on its own: one read pays no BEGIN
            // and COMMIT; the second begins the transaction for the rest.
            beginReadGroup();
        }
    }
    // Counted and reported before it runs, so a failing statement is counted and observed too.
    ++m_statements;
    if (statementObserver)
        statementObserver(query.lastQuery(), query.boundValues());
    if (!query.exec()) {
        const QString message = query.lastError().text();
        // Finished before throwing, so the query holds no pending result when it is used again.
        query.finish();
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, message));
    }
}

quint64 Connection::changeStamp(const QString& tableName) const {
    // With the global stamp at 1 and a table at 0 this gives 1000003; a change to the table makes
    // it 1000004, an unknown change 2000006.
    return m_globalStamp * 1000003ULL + m_tableStamps.value(tableName.toLower(), 0);
}

void Connection::noteTableChanged(const QString& tableName, DataSet* by) {
    ++m_tableStamps[tableName.toLower()];
    // Recorded in the innermost level only; commitLevel passes it up to the parent level.
    if (by && !m_levels.empty())
        m_levels.back().written.insert(by);
}

void Connection::noteStatement(const QString& sql) {
    static const QRegularExpression target(
        QStringLiteral(R"(^\s*(?:INSERT\s+INTO|UPDATE|DELETE\s+FROM)\s+(dbo\.\w+)(?:\s|\(|$))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reading(QStringLiteral(R"(^\s*SELECT\s)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A SELECT with INTO writes, so it does not count as a read.
    if (reading.match(sql).hasMatch() && !sql.contains(QStringLiteral("INTO"), Qt::CaseInsensitive))
        return;
    const QRegularExpressionMatch m = target.match(sql);
    // A single statement on one dbo. table changes only that table's stamp, keyed with its prefix
    // ("dbo.orders"); anything else, or more than one statement, moves the global stamp.
    if (m.hasMatch() && sql.count(QLatin1Char(';')) == 0)
        noteTableChanged(m.captured(1), nullptr);
    else
        noteUnknownChange();
}

void Connection::noteUnknownChange() {
    ++m_globalStamp;
}

void Connection::noteEditBegun(DataSet* dataSet) {
    if (!m_levels.empty())
        m_levels.back().editing.insert(dataSet);
}

void Connection::attach(DataSet* dataSet) {
    m_dataSets.push_back(dataSet);
}

void Connection::detach(DataSet* dataSet) {
    // Removed from every level too, so a later rollback touches no dataset that has gone.
    std::erase(m_dataSets, dataSet);
    for (Level& level : m_levels) {
        level.written.erase(dataSet);
        level.editing.erase(dataSet);
    }
}

void Connection::noteSent(const QString& text) {
    ++m_statements;
    if (statementObserver)
        statementObserver(text, {});
}

void Connection::beginReadGroup() {
    // Without it the reads run as before, each on its own.
    if (isOpen() && m_db.transaction()) {
        m_readGroupOpen = true;
        noteSent(QStringLiteral("BEGIN"));
    }
}

void Connection::endReadGroup() {
    if (!m_readGroupOpen)
        return;
    // Cleared before the commit, so a failing COMMIT is not tried again by a later call.
    m_readGroupOpen = false;
    noteSent(QStringLiteral("COMMIT"));
    // Nothing was written in it: a COMMIT that fails leaves nothing to keep.
    if (!m_db.commit())
        m_db.rollback();
}

ReadGroup::ReadGroup(Connection* connection)
    : m_connection(connection && connection->dialect().groupsReads() ? connection : nullptr) {
    if (m_connection)
        ++m_connection->m_readGroups;
}

ReadGroup::~ReadGroup() {
    // Guards nest: only the last one to go ends the read transaction and resets the alone count.
    if (m_connection && --m_connection->m_readGroups == 0) {
        m_connection->endReadGroup();
        m_connection->m_readsAlone = 0;
    }
}

void Connection::beginLevel() {
    // The read transaction ends first, since a level's BEGIN cannot start inside it.
    endReadGroup();
    open();
    // Depth 0 sends BEGIN, depth 1 SAVEPOINT kelmora_level_1, depth 2 kelmora_level_2.
    noteSent(m_levels.empty() ? QStringLiteral("BEGIN")
                              : QStringLiteral("SAVEPOINT kelmora_level_%1").arg(m_levels.size()));
    if (m_levels.empty()) {
        if (!m_db.transaction())
            throw DatabaseError(
                QStringLiteral("Cannot begin a transaction: %1").arg(m_db.lastError().text()));
    } else {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SAVEPOINT kelmora_level_%1").arg(m_levels.size())))
            throw DatabaseError(QStringLiteral("Cannot begin a transaction: %1").arg(q.lastError().text()));
    }
    // Pushed only once BEGIN or SAVEPOINT has succeeded, so a failed start leaves the depth
    // unchanged.
    m_levels.emplace_back();
}

void Connection::commitLevel() {
    if (m_levels.empty())
        return;
    noteSent(m_levels.size() == 1
                 ? QStringLiteral("COMMIT")
                 : QStringLiteral("RELEASE SAVEPOINT kelmora_level_%1").arg(m_levels.size() - 1));
    if (m_levels.size() == 1) {
        if (!m_db.commit()) {
            const QString error = m_db.lastError().text();
            rollbackLevel(); // the level is still open: undo it
            throw DatabaseError(QStringLiteral("Cannot commit: %1").arg(error));
        }
        m_levels.clear();
        // Once the outermost level commits, retired statements can be given back.
        m_retired.clear();
        return;
    }
    QSqlQuery q(m_db);
    // The name at depth n is kelmora_level_(n-1), the name beginLevel gave it at depth n-1.
    if (!q.exec(QStringLiteral("RELEASE SAVEPOINT kelmora_level_%1").arg(m_levels.size() - 1)))
        throw DatabaseError(QStringLiteral("Cannot commit: %1").arg(q.lastError().text()));
    Level done = std::move(m_levels.back());
    m_levels.pop_back();
    // Merged into the parent, so rolling back an outer level still cancels and rereads them.
    m_levels.back().written.insert(done.written.begin(), done.written.end());
    m_levels.back().editing.insert(done.editing.begin(), done.editing.end());
}

void Connection::rollbackLevel() {
    if (m_levels.empty())
        return;
    // Taken from the stack before any statement is sent.
    const Level undone = std::move(m_levels.back());
    QString error;
    if (m_levels.size() == 1) {
        noteSent(QStringLiteral("ROLLBACK"));
        if (!m_db.rollback())
            error = m_db.lastError().text();
    } else {
        QSqlQuery q(m_db);
        const QString sp = QStringLiteral("kelmora_level_%1").arg(m_levels.size() - 1);
        noteSent(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        // ROLLBACK TO keeps the savepoint, so it is released afterwards to match the depth the
        // stack will have.
        noteSent(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        if (!q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp) ||
            !q.exec(QStringLiteral("RELEASE SAVEPOINT ") + sp))
            error = q.lastError().text();
    }
    // Popped even when the statement failed.
    m_levels.pop_back();
    if (error.isEmpty())
        m_retired.clear();
    // Undone writes may touch any table, so every change stamp moves.
    noteUnknownChange();
    auto alive = [this](DataSet* d) {
        return std::find(m_dataSets.begin(), m_dataSets.end(), d) != m_dataSets.end();
    };
    // An edit or insert begun inside the level is undone with it: a record
    // the rolled-back work started must not be stored later on its own.
    // (A dataset that was editing before the level began is put back by
    // whoever began the level.)
    for (DataSet* d : undone.editing) {
        if (!alive(d) || !d->isEditing())
            continue;
        try {
            d->cancel();
        } catch (const std::exception& e) {
            if (error.isEmpty())
                error = QString::fromUtf8(e.what());
        }
    }
    // The datasets written inside show the stored rows again.
    for (DataSet* d : undone.written) {
        if (!alive(d))
            continue;
        try {
            d->resyncAfterRollback();
        } catch (const DatabaseError& e) {
            if (error.isEmpty())
                error = e.message();
        }
    }
    // Thrown only after every dataset has been handled; the message carries the first error met.
    if (!error.isEmpty())
        throw DatabaseError(QStringLiteral("Cannot roll back: %1").arg(error));
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection) {
    m_connection.beginLevel();
    // Set only once the level has begun; a constructor that throws leaves no guard behind.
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
    // Cleared before the call, so the destructor does not roll back again after a commit that
    // throws; on the outermost level commitLevel has already rolled back.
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
