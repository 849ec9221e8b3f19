/*
 * Runs an ImportSource on a detached thread that opens it, reads its columns and then its rows
 * into a queue holding at most `ahead` rows, and closes it, while the taking thread waits in a
 * local event loop until what it asked for is there. Both sides meet only in Shared, under its one
 * mutex. The reader pushes rows and waits on `room`; next() pops them and notifies `room`; every
 * change quits the waiting loop through wake(). cancel() sets a flag both sides check, interrupts
 * a source the reader holds, and wakes both. The thread keeps its own reference to Shared, so
 * Shared outlives the BackgroundSource when the thread is still blocked.
 */
#include "platform/exchange/background_source.h"

#include <QEventLoop>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace kelmora::exchange {

// What the reading thread and the waiting one share; it lives as long as
// either of them needs it.
struct BackgroundSource::Shared {
    std::mutex mutex;
    ImportSource* source = nullptr; // while the reading thread holds one
    bool opened = false;
    bool done = false;
    bool cancelled = false;
    std::optional<SourceError> error;
    QStringList columns;
    std::deque<QVariantList> rows;
    // Stays -1 until the first row has been queued.
    double progress = -1.0;
    int ahead = 1024;
    std::condition_variable room; // the reading thread waits for room in `rows`
    // The loop of the thread blocked in waitFor, or null when none waits.
    QEventLoop* waiting = nullptr;

    // Under the lock: wakes the waiting thread.
    void wake() {
        // Queued, the quit reaches the loop's own thread once its exec() runs, so a wake sent
        // between waitFor's unlock and exec() is not lost.
        if (waiting)
            QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }
};

BackgroundSource::BackgroundSource(Opener open, int ahead)
    : m_shared(std::make_shared<Shared>()) {
    // At least 1, so the room wait below can end once a row is taken.
    m_shared->ahead = qMax(1, ahead);
    std::thread([shared = m_shared, open = std::move(open)] {
        std::unique_ptr<ImportSource> source;
        std::optional<SourceError> error;
        try {
            source = open();
            {
                std::lock_guard lock(shared->mutex);
                // A cancel that came during open() ends the thread here, and the source is
                // destroyed on this thread as the lambda returns.
                if (shared->cancelled)
                    return;
                // Published under the lock so cancel() can interrupt a blocking next().
                shared->source = source.get();
            }
            const QStringList columns = source->columns();
            {
                std::lock_guard lock(shared->mutex);
                shared->columns = columns;
                shared->opened = true;
                shared->wake();
            }
            QVariantList row;
            for (;;) {
                // The source is read without the lock, so columns(), next() and cancel() are never
                // held up by a slow row.
                const bool more = source->next(row);
                const double progress = source->progress();
                std::unique_lock lock(shared->mutex);
                if (!more || shared->cancelled)
                    break;
                shared->rows.push_back(std::move(row));
                shared->progress = progress;
                shared->wake();
                // With ahead 1024, the push that makes the queue 1024 long blocks here until
                // next() takes one or cancel() is called.
                shared->room.wait(
                    lock, [&] { return shared->cancelled || int(shared->rows.size()) < shared->ahead; });
            }
        } catch (const SourceError& e) {
            error = e;
        } catch (const std::exception& e) {
            error = SourceError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            error = SourceError(QStringLiteral("The source cannot be read."));
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->source = nullptr;
            // Once done is set, waitFor rethrows this error to the taking thread.
            shared->error = error;
            shared->done = true;
            shared->wake();
        }
        // Closed here, on the thread that opened it.
        source.reset();
    }).detach();
}

BackgroundSource::~BackgroundSource() {
    cancel();
}

void BackgroundSource::cancel() {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->cancelled)
        return;
    m_shared->cancelled = true;
    // The pointer is valid here: the reader clears it under this lock before it destroys the
    // source.
    if (m_shared->source)
        m_shared->source->interrupt();
    m_shared->room.notify_all();
    m_shared->wake();
}

void BackgroundSource::waitFor(const std::function<bool()>& ready) const {
    std::unique_lock lock(m_shared->mutex);
    while (!ready()) {
        if (m_shared->cancelled)
            throw ReadCancelled();
        // Reading ended before `ready` became true: an error is rethrown, otherwise the caller
        // sees that nothing more came.
        if (m_shared->done) {
            if (m_shared->error)
                throw *m_shared->error;
            return;
        }
        QEventLoop loop;
        m_shared->waiting = &loop;
        lock.unlock();
        loop.exec();
        lock.lock();
        m_shared->waiting = nullptr;
    }
    // A cancel that arrived together with the awaited state still wins.
    if (m_shared->cancelled)
        throw ReadCancelled();
}

QStringList BackgroundSource::columns() const {
    waitFor([this] { return m_shared->opened; });
    std::lock_guard lock(m_shared->mutex);
    return m_shared->columns;
}

bool BackgroundSource::next(QVariantList& row) {
    waitFor([this] { return !m_shared->rows.empty(); });
    std::lock_guard lock(m_shared->mutex);
    // An empty queue after waitFor means reading ended with no row left.
    if (m_shared->rows.empty()) {
        if (m_shared->error)
            throw *m_shared->error;
        return false;
    }
    row = std::move(m_shared->rows.front());
    m_shared->rows.pop_front();
    // Taking a row makes room, so a reader blocked at the `ahead` limit may push again.
    m_shared->room.notify_all();
    return true;
}

double BackgroundSource::progress() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->progress;
}

} // namespace kelmora::exchange
