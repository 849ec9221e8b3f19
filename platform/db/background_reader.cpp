#include "platform/db/background_reader.h"

#include "platform/db/errors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace kelmora::db {

namespace {

QString readerName() {
    static QAtomicInt serial;
    return QStringLiteral("kelmora-background-%1").arg(serial.fetchAndAddRelaxed(1) + 1);
}

void* driverHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    const char* type = handle.typeName();
    if (!type)
        return nullptr;
    if (qstrcmp(type, "sqlite3*") == 0 || qstrcmp(type, "PGconn*") == 0 || qstrcmp(type, "pg_conn*") == 0)
        return *static_cast<void* const*>(handle.constData());
    return nullptr;
}

} // namespace

BackgroundReader::BackgroundReader(AliasConfig config, QString user, QString password)
    : m_config(std::move(config))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_name(readerName()) {
    m_thread = std::thread([this] { loop(); });
    if (!Dialect::forDriver(m_config.driver).isSQLite())
        m_resender = std::thread([this] { resendCancels(); });
}

BackgroundReader::~BackgroundReader() {
    stop();
}

quint64 BackgroundReader::submit(Read read, QObject* context, Done done) {
    std::lock_guard lock(m_mutex);
    const quint64 id = ++m_next;
    if (m_stopping)
        return id; // never runs: the database is closed
    m_queue.push_back(Job{id, std::move(read), QPointer<QObject>(context), std::move(done)});
    m_wake.notify_one();
    return id;
}

void BackgroundReader::cancel(quint64 id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->id == id) {
            m_queue.erase(it);
            return;
        }
    }
    if (m_running == id)
        interruptRunning();
}

// SQLite asks this every thousand steps of a statement: a cancel that
// came before the statement began stops it as well.
int BackgroundReader::progress(void* reader) {
    return static_cast<BackgroundReader*>(reader)->m_cancelFlag.load() ? 1 : 0;
}

void BackgroundReader::interruptRunning() {
    m_cancelRunning = true;
    m_cancelFlag = true;
    if (!m_handle)
        return; // still connecting: the read stops before its statement
    if (Dialect::forDriver(m_config.driver).isSQLite()) {
        sqlite3_interrupt(static_cast<sqlite3*>(m_handle));
        return;
    }
    sendServerCancel();
    m_resendCancel = true;
    m_resendWake.notify_all();
}

void BackgroundReader::sendServerCancel() {
    if (!m_serverCancel)
        return;
    char message[256];
    PQcancel(static_cast<PGcancel*>(m_serverCancel), message, int(sizeof message));
}

// Until the cancelled read returns, its cancel is sent again: one that
// reached the server between two statements, or before the read sent its
// first, stopped nothing.
void BackgroundReader::resendCancels() {
    std::unique_lock lock(m_mutex);
    while (!m_resenderStop) {
        if (!m_resendCancel) {
            m_resendWake.wait(lock, [this] { return m_resenderStop || m_resendCancel; });
            continue;
        }
        if (!m_resendWake.wait_for(lock, std::chrono::milliseconds(20),
                                   [this] { return m_resenderStop || !m_resendCancel; }))
            sendServerCancel();
    }
}

void BackgroundReader::forgetHandle() {
    if (m_serverCancel)
        PQfreeCancel(static_cast<PGcancel*>(m_serverCancel));
    m_serverCancel = nullptr;
    m_handle = nullptr;
}

void BackgroundReader::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && !m_thread.joinable())
            return;
        m_stopping = true;
        m_queue.clear();
        if (m_running)
            interruptRunning();
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_resender.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_resenderStop = true;
            m_resendWake.notify_all();
        }
        m_resender.join();
    }
}

bool BackgroundReader::connectionOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

int BackgroundReader::connectionsOpened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void BackgroundReader::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = job.id;
            m_cancelRunning = false;
            m_cancelFlag = false;
        }
        runJob(job);
    }
    // The connection belongs to this thread: closed here.
    {
        std::lock_guard lock(m_mutex);
        forgetHandle();
        m_open = false;
    }
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

void BackgroundReader::runJob(Job& job) {
    QString error;
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
    if (!db.isOpen()) {
        QString password;
        {
            std::lock_guard lock(m_mutex);
            password = m_password;
            forgetHandle(); // of a connection that is gone
        }
        db = QSqlDatabase();
        if (QSqlDatabase::contains(m_name))
            QSqlDatabase::removeDatabase(m_name);
        db = openConnection(m_config, m_name, m_user, password, &error);
        std::lock_guard lock(m_mutex);
        if (db.isOpen()) {
            m_handle = driverHandle(db);
            if (m_handle && Dialect::forDriver(m_config.driver).isSQLite())
                sqlite3_progress_handler(static_cast<sqlite3*>(m_handle), 1000, &BackgroundReader::progress,
                                         this);
            else if (m_handle)
                m_serverCancel = PQgetCancel(static_cast<PGconn*>(m_handle));
            m_open = true;
            ++m_opened;
            // Needed only to open the connection.
            m_password.fill(QLatin1Char(' '));
            m_password.clear();
        }
    }
    bool cancelled = false;
    if (db.isOpen()) {
        {
            std::lock_guard lock(m_mutex);
            cancelled = m_cancelRunning;
        }
        if (!cancelled) {
            try {
                job.read(db, Dialect::forDriver(m_config.driver));
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("The read failed");
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_resendCancel = false;
        }
        // A read leaves no transaction of its own behind: one a statement
        // cancelled or failed inside left aborted (whether the read threw
        // or gave its failure in its result) is undone before the next
        // read. A cancel request sent just before the read returned may
        // stop the ROLLBACK itself: it is tried again then.
        for (int attempt = 0; attempt < 3 && !Dialect::forDriver(m_config.driver).isSQLite() && m_handle &&
                              PQtransactionStatus(static_cast<PGconn*>(m_handle)) != PQTRANS_IDLE;
             ++attempt) {
            QSqlQuery rollback(db);
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }
    {
        std::lock_guard lock(m_mutex);
        cancelled = cancelled || m_cancelRunning;
        m_running = 0;
        m_cancelRunning = false;
    }
    if (cancelled || !job.done)
        return;
    // Delivered on the user-interface thread, where the context is looked
    // at: dropped when it has gone meanwhile.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [context = job.context, done = std::move(job.done), error] {
            if (context)
                done(error);
        },
        Qt::QueuedConnection);
}

} // namespace kelmora::db
