#pragma once

#include "platform/db/alias.h"
#include "platform/db/dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QSqlQuery;

namespace kelmora::db {

class BackgroundReader;
class DataSet;

// What a background reader of a connection serves: each has a thread and a
// connection of its own, so that a long filter read does not hold up the
// values of a column's filter box.
enum class ReaderRole { Values, Filter };

// A named database on an alias: what datasets and dialogs open their
// tables on. The login comes from the parameters "USER NAME" and
// "Password", which the before-connect event may set just before the
// connection opens. Connections are found by their database name.
class Connection {
public:
    Connection(const QString& databaseName, const QString& aliasName);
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
    // Where another connection to the same database goes (openConnection
    // with the login of database()): the file attached as dbo on SQLite.
    AliasConfig sameDatabase();
    const Dialect& dialect() const { return m_dialect; }

    // A statement prepared once per connection and kept: executing it again
    // binds new values without preparing it anew (on PostgreSQL, one round
    // trip instead of three). Forward-only. The caller binds its values
    // (addBindValue), runs it with execute() and finish()es it once its rows
    // are read; the same text is never in use twice at once.
    QSqlQuery& prepared(const QString& text);
    // Drops a kept statement (after it failed: the table it names may have
    // changed under it, and the next use prepares it anew).
    void forgetPrepared(const QString& text);
    // Runs a prepared statement. A failure inside a transaction leaves the
    // transaction to its level: the dataset layer runs every write that a
    // caller may survive in a level of its own (Transaction nests as a
    // savepoint). Throws DatabaseError.
    void execute(QSqlQuery& query, const QString& what);
    // The connection's reader for reads off the user-interface thread: made
    // and connected when first needed, kept for the next reads, stopped
    // (its read cancelled, its connection closed) when this connection
    // closes. Throws DatabaseError when the connection is closed.
    BackgroundReader& backgroundReader(ReaderRole role);
    // Statements sent through execute() since the connection opened.
    qint64 statementsRun() const { return m_statements; }
    // Told every statement execute() sends, with its bound values (for
    // measurements and tests).
    std::function<void(const QString& text, const QVariantList& values)> statementObserver;
    // A statement sent for this connection on another one (a query's
    // reading connection): the observer is told of it like of its own.
    void noteSentElsewhere(const QString& text, const QVariantList& values) const {
        if (statementObserver)
            statementObserver(text, values);
    }

    static Connection* find(const QString& databaseName);

    // Changes seen through this connection, for caches of looked-up values.
    // Table names are compared ignoring case (a name already in lower case
    // costs no copy).
    quint64 changeStamp(const QString& tableName) const;
    void noteTableChanged(const QString& tableName, DataSet* by);
    void noteUnknownChange(); // a hand-built statement: anything may have changed
    // A hand-built statement ran: the table it writes (INSERT INTO, UPDATE,
    // DELETE FROM a dbo. table) changed; anything may have changed when it
    // names none.
    void noteStatement(const QString& sql);
    // A dataset began an edit or insert: when the transaction level under
    // way is rolled back, that edit is cancelled with it.
    void noteEditBegun(DataSet* dataSet);

    // Transactions (see Transaction).
    int transactionDepth() const { return int(m_levels.size()); }

    // Datasets register so that they learn when the connection goes.
    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

    // Whether reads now share a read transaction (see ReadGroup).
    bool inReadGroup() const { return m_readGroupOpen; }

private:
    friend class Transaction;
    friend class ReadGroup;
    // The read transaction of the reads under way, begun before the first
    // of them when ReadGroups are open and no transaction level is.
    void beginReadGroup();
    // Ends the read transaction (before a write, a level, or when the last
    // ReadGroup goes).
    void endReadGroup();
    void beginLevel();
    void commitLevel();
    void rollbackLevel();
    void dropPrepared();
    void stopReaders();
    void noteSent(const QString& text); // a statement sent without execute()

    QString m_databaseName;
    QString m_aliasName;
    QStringList m_params;
    QString m_qtName;
    QSqlDatabase m_db;
    Dialect m_dialect{Engine::SQLite};
    std::vector<DataSet*> m_dataSets;
    struct Level {
        std::set<DataSet*> written; // datasets written in the level
        std::set<DataSet*> editing; // datasets that began an edit in the level
    };
    std::vector<Level> m_levels;
    QHash<QString, quint64> m_tableStamps;
    quint64 m_globalStamp = 1;
    // Prepared statements by text, least recently used first.
    std::vector<std::pair<QString, std::unique_ptr<QSqlQuery>>> m_prepared;
    // Forgotten inside a transaction: given back once its level is undone.
    std::vector<std::unique_ptr<QSqlQuery>> m_retired;
    qint64 m_statements = 0;
    std::unique_ptr<BackgroundReader> m_readers[2];
    int m_readGroups = 0;
    int m_readsAlone = 0; // reads of the step run outside its transaction
    bool m_readGroupOpen = false;
};

// The reads of one step (a move to another record: its window, what its
// controls look up, its details' rows) share one read transaction where
// the dialect says it pays (groupsReads). Begun before the step's second
// read (a step of one read pays no BEGIN and COMMIT), ended with the last
// guard. It never holds a write: a statement
// that is not a SELECT, or a transaction level, ends it first, and later
// reads of the step begin another. Inside a transaction level reads are in
// that transaction anyway, and the guard does nothing.
class ReadGroup {
public:
    explicit ReadGroup(Connection* connection);
    ~ReadGroup();
    ReadGroup(const ReadGroup&) = delete;
    ReadGroup& operator=(const ReadGroup&) = delete;

private:
    Connection* m_connection;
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
