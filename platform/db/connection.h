#pragma once

#include "platform/db/alias.h"
#include "platform/db/dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <vector>

class QSqlQuery;

namespace kelmora::db {

class DataSet;

// A named database on an alias: what datasets and dialogs open their
// tables on. The login comes from the parameters "USER NAME" and
// "Password", which the before-connect event may set just before the
// connection opens. Connections are found by their database name.
class Connection {
public:
    explicit Connection(const QString& databaseName, const QString& aliasName = kMainAlias);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& databaseName() const { return m_databaseName; }
    const QString& aliasName() const { return m_aliasName; }
    void setAliasName(const QString& alias) { m_aliasName = alias; }

    // Lines of name=value.
    const QStringList& params() const { return m_params; }
    void setParams(const QStringList& lines) { m_params = lines; }
    // Replaces the line whose name matches regardless of letter case, or
    // adds one.
    void setParam(const QString& name, const QString& value);
    QString param(const QString& name) const;

    // Runs before every connection attempt, with the connection.
    std::function<void(Connection&)> beforeConnect;

    // Connects (no effect when connected): runs before-connect, then opens
    // the alias with the login of the parameters. Throws DatabaseError.
    void open();
    // Closes the datasets on this connection, then the connection.
    void close();
    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }

    QSqlDatabase& database() { return m_db; }
    const Dialect& dialect() const { return m_dialect; }

    // Runs a prepared statement, inside a savepoint of its own when a
    // transaction is under way on an engine that would otherwise abandon
    // the whole transaction on one failed statement. Throws DatabaseError.
    void execute(QSqlQuery& query, const QString& what);

    static Connection* find(const QString& databaseName);

    // Changes seen through this connection, for caches of looked-up values.
    quint64 changeStamp(const QString& tableName) const;
    void noteTableChanged(const QString& tableName, DataSet* by);
    void noteUnknownChange(); // a hand-built statement: anything may have changed

    // Transactions (see Transaction).
    int transactionDepth() const { return int(m_levels.size()); }

    // Datasets register so that they learn when the connection goes.
    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

private:
    friend class Transaction;
    void beginLevel();
    void commitLevel();
    void rollbackLevel();
    void releasePendingSavepoint();

    QString m_databaseName;
    QString m_aliasName;
    QStringList m_params;
    QString m_qtName;
    QSqlDatabase m_db;
    Dialect m_dialect{Engine::SQLite};
    std::vector<DataSet*> m_dataSets;
    std::vector<std::set<DataSet*>> m_levels; // datasets written in each open level
    QHash<QString, quint64> m_tableStamps;
    quint64 m_globalStamp = 1;
    int m_savepointSerial = 0;
    QString m_pendingRelease; // savepoint of a result still being read
};

// A transaction on a connection: begun by the constructor, committed by
// commit(), rolled back by rollback() or when it goes out of scope
// uncommitted (an exception). Nested guards become savepoints. On a
// rollback the open datasets written inside it are read again, so they
// show what is stored.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace kelmora::db
