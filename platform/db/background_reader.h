#pragma once

#include "platform/db/alias.h"
#include "platform/db/dialect.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace kelmora::db {

// A thread of its own with a connection of its own to a database, for
// reads a user should not wait for on the user-interface thread: a
// column's filter box values, the first rows of a filter that scans. The
// connection is opened by the first read and kept for the next ones, so a
// read costs its statement, not a login. Reads run one after the other,
// in the order submitted.
//
// A read that runs may be cancelled: its statement is interrupted
// (sqlite3_interrupt, PostgreSQL's cancel request), it ends with an error,
// and its `done` is not called. The server ignores a cancel request that
// comes while no statement runs, so on PostgreSQL the request is sent again
// every few milliseconds until the read returns: a cancel that came just
// before the read sent its statement stops that statement too. The thread
// and its connection end with stop() (the database is closed) or the
// reader's destruction, which cancel the read under way and wait for it.
class BackgroundReader {
public:
    // The statements run on the reader's connection, on its thread.
    using Read = std::function<void(QSqlDatabase& db, const Dialect& dialect)>;
    // Called on the thread of `context` once the read has run, with its
    // error (empty when it succeeded); not when `context` has gone or the
    // read was cancelled.
    using Done = std::function<void(const QString& error)>;

    BackgroundReader(AliasConfig config, QString user, QString password);
    ~BackgroundReader();
    BackgroundReader(const BackgroundReader&) = delete;
    BackgroundReader& operator=(const BackgroundReader&) = delete;

    // Queues a read; returns its number (for cancel()).
    quint64 submit(Read read, QObject* context, Done done);
    // Cancels a read: taken out of the queue when it has not begun, its
    // statement interrupted when it runs; nothing when it is over.
    void cancel(quint64 id);
    // Cancels every read, waits for the thread and closes the connection.
    void stop();
    // Whether the connection is open (for tests: it is kept between reads).
    bool connectionOpen() const;
    // Connections opened so far (one unless it was lost and opened again).
    int connectionsOpened() const;

private:
    struct Job {
        quint64 id = 0;
        Read read;
        QPointer<QObject> context;
        Done done;
    };
    void loop();
    void runJob(Job& job);
    void interruptRunning(); // with m_mutex held
    void sendServerCancel(); // with m_mutex held
    void resendCancels();
    void forgetHandle(); // with m_mutex held
    static int progress(void* reader);

    const AliasConfig m_config;
    const QString m_user;
    QString m_password;
    const QString m_name; // of the Qt connection
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    quint64 m_next = 0;
    quint64 m_running = 0; // the read under way, 0 when none
    bool m_cancelRunning = false;
    std::atomic<bool> m_cancelFlag{false}; // read by SQLite's progress handler
    bool m_stopping = false;
    bool m_open = false;
    int m_opened = 0;
    void* m_handle = nullptr;       // sqlite3* or PGconn* of the connection
    void* m_serverCancel = nullptr; // PGcancel* of the PostgreSQL connection
    // PostgreSQL: set while a cancelled read has not returned; the resend
    // thread repeats the cancel request meanwhile.
    bool m_resendCancel = false;
    bool m_resenderStop = false;
    std::condition_variable m_resendWake;
    std::thread m_thread;
    std::thread m_resender; // PostgreSQL only
};

} // namespace kelmora::db
