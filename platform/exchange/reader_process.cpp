/*
 * Runs the workbook and database readers in a separate process under resource limits, and carries
 * their output back over a pipe as length-prefixed frames. On the program's side, Reader spawns
 * the reader program, reads frames within a silence deadline, and turns an early exit into a
 * message. ReaderSource and ReaderTableList present those frames as an ImportSource. On the
 * reader's side, readerMain sets its limits, opens the in-process source and writes a Columns
 * frame, then Row frames, then End, or a single Tables frame; a Failure frame may come in place of
 * the rest. The limits and the program path are process-wide settings guarded by one mutex.
 */
#include "platform/exchange/reader_process.h"

#include "platform/exchange/read_limits.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the reader inherits the program's environment.
extern char** environ;

namespace kelmora::exchange {

namespace {

// Frames: one byte of kind, four bytes of length (little-endian), the
// payload. A row frame holds the progress (a double) and the values; every
// value is a byte of type and its data.
enum Frame : char {
    Columns = 'C', // the column names
    Row = 'R',
    Tables = 'T',  // the table names
    Failure = 'E', // the reading failed: the message
    End = 'Z',
};
// The tags count from 0, so Null travels as byte 0. BadDateTime keeps an invalid date-time apart
// from a null value.
enum Value : char { Null, Text, Number, Whole, Flag, DateTime, Date, BadDateTime };

// Frames longer than this are no reader's: a row holds at most
// kRecordChars characters of kValueChars each.
constexpr quint32 kMaxFrame = 64u * 1024 * 1024;

// The mutex guards both g_limits and g_program.
QMutex g_settingsMutex;
ReaderLimits g_limits;
QString g_program;

// --- encoding -----------------------------------------------------------------------

void putRaw(QByteArray& out, const void* data, size_t size) {
    // Bytes are copied in the host's order. Both ends run on the same machine.
    out.append(static_cast<const char*>(data), qsizetype(size));
}
// Copies the object representation of a scalar such as quint32, qint64 or double.
template <class T> void put(QByteArray& out, T value) {
    putRaw(out, &value, sizeof value);
}
void putString(QByteArray& out, const QString& s) {
    // The length counts UTF-16 units, and each takes two bytes: "ab" becomes 4 bytes of length and
    // 4 of data.
    put(out, quint32(s.size()));
    putRaw(out, s.constData(), size_t(s.size()) * sizeof(QChar));
}
void putStrings(QByteArray& out, const QStringList& list) {
    put(out, quint32(list.size()));
    for (const QString& s : list)
        putString(out, s);
}
void putValue(QByteArray& out, const QVariant& v) {
    // A QDateTime is kept out of this test, so it always reaches its own case below, and an
    // invalid one is sent as BadDateTime.
    if (v.isNull() && v.typeId() != QMetaType::QDateTime) {
        out.append(char(Null));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(char(Number));
        put(out, v.toDouble());
        return;
    // All four integer types travel as qint64.
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out.append(char(Whole));
        put(out, qint64(v.toLongLong()));
        return;
    case QMetaType::Bool:
        out.append(char(Flag));
        out.append(char(v.toBool() ? 1 : 0));
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
            out.append(char(BadDateTime));
            return;
        }
        out.append(char(DateTime));
        // Milliseconds since the epoch; the Decoder rebuilds the value in UTC, so the original
        // time zone is not carried.
        put(out, qint64(dt.toMSecsSinceEpoch()));
        return;
    }
    case QMetaType::QDate:
        out.append(char(Date));
        // A date travels as its Julian day number.
        put(out, qint64(v.toDate().toJulianDay()));
        return;
    // Any other type, strings included, is sent as its toString text.
    default:
        out.append(char(Text));
        putString(out, v.toString());
    }
}

// Reads what putValue and friends wrote; false on a malformed payload.
class Decoder {
public:
    // m_at moves forward, and m_end stays fixed. No getter reads past m_end: each returns false
    // instead.
    Decoder(const char* data, qsizetype size)
        : m_at(data)
        , m_end(data + size) {}

    template <class T> bool get(T* value) {
        if (m_end - m_at < qsizetype(sizeof(T)))
            return false;
        std::memcpy(value, m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    bool getString(QString* s) {
        quint32 n = 0;
        // The test is done in 64 bits, so n * 2 cannot overflow. For example, n = 3 needs 6 bytes
        // left after the length.
        if (!get(&n) || quint64(m_end - m_at) < quint64(n) * sizeof(QChar))
            return false;
        *s = QString(reinterpret_cast<const QChar*>(m_at), qsizetype(n));
        m_at += qsizetype(n) * qsizetype(sizeof(QChar));
        return true;
    }
    bool getStrings(QStringList* list) {
        quint32 n = 0;
        // A count above 65536 is refused before any string is read. On a later failure the list
        // keeps the strings read so far.
        if (!get(&n) || n > quint32(kMaxColumns) * 4)
            return false;
        list->clear();
        for (quint32 i = 0; i < n; ++i) {
            QString s;
            if (!getString(&s))
                return false;
            list->append(s);
        }
        return true;
    }
    bool getValue(QVariant* v) {
        char type = 0;
        if (!get(&type))
            return false;
        // The tags mirror putValue; an unknown tag fails the whole payload.
        switch (type) {
        case Null:
            *v = QVariant();
            return true;
        case Text: {
            QString s;
            if (!getString(&s))
                return false;
            *v = s;
            return true;
        }
        case Number: {
            double d = 0;
            if (!get(&d))
                return false;
            *v = d;
            return true;
        }
        case Whole: {
            qint64 n = 0;
            if (!get(&n))
                return false;
            *v = n;
            return true;
        }
        case Flag: {
            char b = 0;
            if (!get(&b))
                return false;
            *v = b != 0;
            return true;
        }
        case DateTime: {
            qint64 ms = 0;
            if (!get(&ms))
                return false;
            *v = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            return true;
        }
        case Date: {
            qint64 day = 0;
            if (!get(&day))
                return false;
            *v = QDate::fromJulianDay(day);
            return true;
        }
        // Yields an invalid QDateTime, unlike Null's empty QVariant.
        case BadDateTime:
            *v = QDateTime();
            return true;
        default:
            return false;
        }
    }
    // Callers use this to refuse a payload with trailing bytes.
    bool atEnd() const { return m_at == m_end; }

private:
    const char* m_at;
    const char* m_end;
};

// --- the reader's side --------------------------------------------------------------

class FrameWriter {
public:
    void frame(Frame kind, const QByteArray& payload) {
        m_buffer.append(char(kind));
        put(m_buffer, quint32(payload.size()));
        m_buffer.append(payload);
        // Rows go out in blocks, but never later than a tenth of a second
        // after the last block: the first rows of a slow source show soon.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        const qint64 ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        // Every frame other than Row flushes at once. Rows wait until 64 KB is buffered or 100 ms
        // have passed since the last flush, and that check runs only when a frame is added.
        if (kind != Row || m_buffer.size() >= 64 * 1024 || ms - m_flushed >= 100) {
            flush();
            m_flushed = ms;
        }
    }
    void flush() {
        const char* p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            // A partial write is continued from where it stopped.
            const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            // _exit skips destructors. The program reports this as exit code 4 through
            // Reader::ended.
            if (n <= 0)
                _exit(4); // the program is gone
            p += n;
            left -= n;
        }
        m_buffer.clear();
    }

private:
    QByteArray m_buffer;
    qint64 m_flushed = 0;
};

void limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit r{soft, hard};
    // The result of setrlimit is not checked.
    setrlimit(resource, &r);
}

// --- the program's side -------------------------------------------------------------

QString describeSignal(int sig) {
    // The system's text for the signal, followed by its number.
    const char* text = strsignal(sig);
    return QStringLiteral("%1, signal %2").arg(QString::fromLocal8Bit(text ? text : "?")).arg(sig);
}

// The reader process of one reading.
class Reader {
public:
    Reader(const QString& mode, const SourceSettings& s)
        : m_name(fileName(s.path))
        , m_limits(readerLimits()) {
        const QString program = readerProgram();
        // The program is checked before a pipe or process is made, so a missing program leaks
        // nothing.
        if (program.isEmpty() || !QFileInfo(program).isExecutable())
            throw SourceError(
                QStringLiteral("The file \"%1\" cannot be read: the reader program \"%2\" is missing.")
                    .arg(m_name, program));
        int fds[2];
        // O_CLOEXEC keeps both ends out of any other child. The dup2 below gives the reader a
        // standard output without that flag.
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw SourceError(QStringLiteral("The file \"%1\" cannot be read: %2")
                                  .arg(m_name, QString::fromLocal8Bit(strerror(errno))));
        // The order must match readerMain's argv[1] to argv[6]: mode, format name, memory bytes,
        // processor seconds, table, path.
        const QList<QByteArray> args = {
            QFile::encodeName(program),
            mode.toUtf8(),
            sourceFormatName(s.format).toUtf8(),
            QByteArray::number(m_limits.memoryBytes),
            QByteArray::number(m_limits.cpuSeconds),
            s.table.toUtf8(),
            QFile::encodeName(s.path),
        };
        // The pointers refer into args, which outlives posix_spawn.
        std::vector<char*> argv;
        for (const QByteArray& a : args)
            argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input and error go to /dev/null. Closing from descriptor 3 also closes the read
        // end inside the reader.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid = 0;
        // argv[0] is the full path, and posix_spawn does no PATH search. Its failure comes back as
        // an errno value, not through errno.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The write end is already closed here, so the pipe reaches end of file once the reader
        // exits. On failure the read end is closed too.
        if (spawned != 0) {
            ::close(fds[0]);
            throw SourceError(QStringLiteral("The file \"%1\" cannot be read: the reader program cannot be "
                                             "started (%2).")
                                  .arg(m_name, QString::fromLocal8Bit(strerror(spawned))));
        }
        m_pid = pid;
        m_fd = fds[0];
    }
    ~Reader() {
        // Kills and reaps the reader unless stop already reaped it, in which case stop does
        // nothing.
        stop(SIGKILL);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is forbidden because the object owns a process and a descriptor.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next frame; throws SourceError when the reader failed, fell
    // silent or was interrupted.
    Frame next(QByteArray* payload) {
        char head[5];
        readExactly(head, sizeof head);
        quint32 size = 0;
        // The length is read in host order, as put wrote it.
        std::memcpy(&size, head + 1, sizeof size);
        // An oversize length is refused before the payload buffer is resized.
        if (size > kMaxFrame)
            throw failed(QStringLiteral("the reader sent a malformed answer"));
        payload->resize(qsizetype(size));
        readExactly(payload->data(), size);
        if (head[0] == Failure)
            throw SourceError(QString::fromUtf8(*payload));
        // Any other kind byte is returned as is, and callers check it.
        return Frame(head[0]);
    }

    // Ends the reader at once; from any thread.
    void interrupt() {
        // The flag is set before the kill, so readSome and ended report a cancellation rather than
        // a signal. The lock keeps the pid from being reaped, and so possibly reused, while it is
        // being signalled.
        m_interrupted = true;
        std::lock_guard lock(m_pidMutex);
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }

    // After the End frame: the reader's exit is waited for.
    void finish() { stop(0); }

    // Builds the error, and callers throw it.
    SourceError failed(const QString& why) const {
        return SourceError(QStringLiteral("The file \"%1\" could not be read: %2").arg(m_name, why));
    }

private:
    void readExactly(char* to, size_t size) {
        while (size > 0) {
            if (m_at < m_filled) {
                const size_t n = qMin(size, m_filled - m_at);
                std::memcpy(to, m_buffer + m_at, n);
                m_at += n;
                to += n;
                size -= n;
                continue;
            }
            // The buffer is empty here, so it is refilled from the start.
            m_at = m_filled = 0;
            const ssize_t n = readSome(m_buffer, sizeof m_buffer);
            // End of file before the frame is complete means the reader closed its output early.
            if (n == 0)
                throw ended();
            m_filled = size_t(n);
        }
    }
    // Waits for bytes, at most the silence limit.
    ssize_t readSome(char* to, size_t size) {
        // Only empty 100 ms polls count toward the deadline, and the count starts anew on each
        // call. For example, 30 silent seconds are 300 empty polls.
        const qint64 deadline = qint64(m_limits.silenceSeconds) * 1000;
        qint64 waited = 0;
        for (;;) {
            // Checked every slice, so a cancellation is noticed within about 100 ms even if the
            // kill has not yet closed the pipe.
            if (m_interrupted)
                throw failed(QStringLiteral("the reading was cancelled"));
            pollfd p{m_fd, POLLIN, 0};
            const int slice = 100;
            const int r = ::poll(&p, 1, slice);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                waited += slice;
                if (waited >= deadline) {
                    // The reader is killed and reaped before the error is thrown.
                    stop(SIGKILL);
                    throw failed(QStringLiteral("the reader gave no answer for %1 seconds")
                                     .arg(m_limits.silenceSeconds));
                }
                continue;
            }
            const ssize_t n = ::read(m_fd, to, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0)
                throw failed(QString::fromLocal8Bit(strerror(errno)));
            // Here n is positive, or 0 at end of file, which readExactly handles.
            return n;
        }
    }
    // The pipe closed before the reader said it was done: why.
    SourceError ended() {
        // The reader has closed its output, so this waits for its exit without a signal.
        const int status = stop(0);
        if (m_interrupted)
            return failed(QStringLiteral("the reading was cancelled"));
        if (WIFSIGNALED(status)) {
            const int sig = WTERMSIG(status);
            // The soft processor limit sends SIGXCPU, and the hard one, a second later, sends
            // SIGKILL. A SIGKILL counts as a timeout only when at least the limit's seconds were
            // used. With a limit of 60, a kill after 60 seconds is reported as a timeout.
            if (sig == SIGXCPU || (sig == SIGKILL && m_cpuUsed >= m_limits.cpuSeconds))
                return failed(QStringLiteral("the reader used more than its %1 seconds of processor time")
                                  .arg(m_limits.cpuSeconds));
            // Other signals, including a kill from interrupt after the flag test above, get the
            // general message that names the memory limit.
            return failed(
                QStringLiteral("the reader ended abnormally (%1). The file is damaged, is not of its "
                               "kind, or needs more than the %2 MB of memory a reader may use.")
                    .arg(describeSignal(sig))
                    .arg(m_limits.memoryBytes / (1024 * 1024)));
        }
        // A normal exit without an End frame, such as code 2 for refused arguments or 4 from
        // FrameWriter::flush.
        return failed(QStringLiteral("the reader ended early (exit code %1)").arg(WEXITSTATUS(status)));
    }
    // Ends the reader with `sig` (0: lets it end) and reaps it; its status.
    int stop(int sig) {
        // Serialised with interrupt. Once the reader is reaped, m_pid is 0, and later calls return
        // the stored status.
        std::lock_guard lock(m_pidMutex);
        if (m_pid <= 0)
            return m_status;
        if (sig)
            ::kill(m_pid, sig);
        rusage usage{};
        int status = 0;
        while (wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        // User and system time in whole seconds; the microseconds are dropped.
        m_cpuUsed = int(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
        m_pid = 0;
        m_status = status;
        return status;
    }

    QString m_name;
    ReaderLimits m_limits;
    std::mutex m_pidMutex;
    pid_t m_pid = 0;
    int m_status = 0;
    int m_cpuUsed = 0;
    int m_fd = -1;
    // Written by interrupt from another thread and read in readSome.
    std::atomic<bool> m_interrupted{false};
    char m_buffer[64 * 1024];
    size_t m_at = 0;
    size_t m_filled = 0;
};

// The rows of a source as the reader sends them. The columns are waited
// for on the first call that needs them, so that the reading can be
// interrupted from the start.
class ReaderSource : public ImportSource {
public:
    explicit ReaderSource(const SourceSettings& s)
        : m_reader(QStringLiteral("rows"), s) {}

    // Though const, the first call reads the Columns frame, hence the mutable members.
    QStringList columns() const override {
        if (!m_started) {
            QByteArray payload;
            const Frame kind = m_reader.next(&payload);
            Decoder d(payload.constData(), payload.size());
            // The first frame must be Columns, carry exactly the strings, and nothing after them.
            if (kind != Columns || !d.getStrings(&m_columns) || !d.atEnd())
                throw m_reader.failed(QStringLiteral("the reader sent a malformed answer"));
            m_started = true;
        }
        return m_columns;
    }
    bool next(QVariantList& row) override {
        // Makes sure the Columns frame has been taken before any row.
        columns();
        if (m_done)
            return false;
        const Frame kind = m_reader.next(&m_payload);
        // After End the reader is reaped, and later calls return false without reading.
        if (kind == End) {
            m_done = true;
            m_reader.finish();
            return false;
        }
        Decoder d(m_payload.constData(), m_payload.size());
        quint32 count = 0;
        // A row carries the progress first, then a value count that must equal the column count.
        if (kind != Row || !d.get(&m_progress) || !d.get(&count) || count != quint32(m_columns.size()))
            throw m_reader.failed(QStringLiteral("the reader sent a malformed answer"));
        row.clear();
        row.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            QVariant v;
            if (!d.getValue(&v))
                throw m_reader.failed(QStringLiteral("the reader sent a malformed answer"));
            row.append(std::move(v));
        }
        return true;
    }
    double progress() const override { return m_progress; }
    void interrupt() override { m_reader.interrupt(); }

private:
    mutable Reader m_reader;
    mutable QStringList m_columns;
    mutable bool m_started = false;
    QByteArray m_payload;
    // Stays -1 until the first row arrives.
    double m_progress = -1.0;
    bool m_done = false;
};

// Runs inside the reader process. Only the three formats that readInReader accepts are handled.
std::unique_ptr<ImportSource> openInProcess(SourceFormat format, const QString& path, const QString& table) {
    switch (format) {
    case SourceFormat::Xlsx:
        return openXlsxSource(path, table);
    case SourceFormat::Xls:
        return openXlsSource(path, table);
    case SourceFormat::Access:
        return openAccessSource(path, table);
    default:
        throw SourceError(QStringLiteral("This reader reads no such source."));
    }
}

QStringList tablesInProcess(SourceFormat format, const QString& path) {
    switch (format) {
    case SourceFormat::Xlsx:
        return xlsxSheets(path);
    case SourceFormat::Xls:
        return xlsSheets(path);
    case SourceFormat::Access:
        return accessTables(path);
    default:
        throw SourceError(QStringLiteral("This reader reads no such source."));
    }
}

} // namespace

ReaderLimits readerLimits() {
    QMutexLocker lock(&g_settingsMutex);
    return g_limits;
}

void setReaderLimits(const ReaderLimits& limits) {
    QMutexLocker lock(&g_settingsMutex);
    g_limits = limits;
}

// A path set with setReaderProgram takes priority. Otherwise the program sits beside the
// application's executable. With no application object the result is empty, which Reader turns
// into a missing-program error.
QString readerProgram() {
    {
        QMutexLocker lock(&g_settingsMutex);
        if (!g_program.isEmpty())
            return g_program;
    }
    if (!QCoreApplication::instance())
        return {};
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelmora-reader"));
}

void setReaderProgram(const QString& path) {
    QMutexLocker lock(&g_settingsMutex);
    g_program = path;
}

bool readInReader(SourceFormat format) {
    return format == SourceFormat::Xlsx || format == SourceFormat::Xls || format == SourceFormat::Access;
}

std::unique_ptr<ImportSource> openReaderSource(const SourceSettings& settings) {
    return std::make_unique<ReaderSource>(settings);
}

namespace {

// The table names as the reader sends them, as the columns of a source
// without rows.
class ReaderTableList : public ImportSource {
public:
    explicit ReaderTableList(const SourceSettings& s)
        : m_reader(QStringLiteral("tables"), s) {}

    QStringList columns() const override {
        if (!m_started) {
            QByteArray payload;
            const Frame kind = m_reader.next(&payload);
            Decoder d(payload.constData(), payload.size());
            // Tables mode sends one Tables frame and no End, so the reader is reaped right after
            // it.
            if (kind != Tables || !d.getStrings(&m_names) || !d.atEnd())
                throw m_reader.failed(QStringLiteral("the reader sent a malformed answer"));
            m_reader.finish();
            m_started = true;
        }
        return m_names;
    }
    // A table list has no rows.
    bool next(QVariantList&) override { return false; }
    void interrupt() override { m_reader.interrupt(); }

private:
    mutable Reader m_reader;
    mutable QStringList m_names;
    mutable bool m_started = false;
};

} // namespace

std::unique_ptr<ImportSource> openReaderTableList(const SourceSettings& settings) {
    return std::make_unique<ReaderTableList>(settings);
}

QStringList readerTables(const SourceSettings& settings) {
    // The temporary source is destroyed after columns returns; its destructor finds the reader
    // already reaped.
    return openReaderTableList(settings)->columns();
}

int readerMain(int argc, char** argv) {
    // Exit code 2 marks refused arguments: a wrong count, a format the reader does not read, or an
    // unknown mode.
    if (argc != 7)
        return 2;
    const QByteArray mode = argv[1];
    SourceFormat format = SourceFormat::Text;
    if (!sourceFormatFromName(QString::fromUtf8(argv[2]), &format) || !readInReader(format))
        return 2;
    const rlim_t memory = rlim_t(QByteArray(argv[3]).toLongLong());
    const rlim_t cpu = rlim_t(QByteArray(argv[4]).toLongLong());
    const QString table = QString::fromUtf8(argv[5]);
    const QString path = QFile::decodeName(argv[6]);

    // The limits first, before the file is touched. No core files and no
    // files written.
    limit(RLIMIT_AS, memory, memory);
    // The address-space limit makes large allocations fail, which surfaces as bad_alloc below. The
    // processor limit sends SIGXCPU at cpu seconds and SIGKILL one second later.
    limit(RLIMIT_CPU, cpu, cpu + 1);
    limit(RLIMIT_CORE, 0, 0);
    // A zero file-size limit stops the reader from writing any regular file, while the pipe is
    // unaffected.
    limit(RLIMIT_FSIZE, 0, 0);
    // With the default action, writing after the program has closed the pipe ends the reader with
    // SIGPIPE.
    signal(SIGPIPE, SIG_DFL);

    FrameWriter out;
    try {
        if (mode == "tables") {
            QByteArray payload;
            putStrings(payload, tablesInProcess(format, path));
            out.frame(Tables, payload);
        } else if (mode == "rows") {
            std::unique_ptr<ImportSource> source = openInProcess(format, path, table);
            const QStringList columns = source->columns();
            QByteArray payload;
            putStrings(payload, columns);
            out.frame(Columns, payload);
            QVariantList row;
            while (source->next(row)) {
                payload.clear();
                // The layout is progress, count, then values, as ReaderSource::next decodes it.
                put(payload, source->progress());
                put(payload, quint32(row.size()));
                for (const QVariant& v : row)
                    putValue(payload, v);
                out.frame(Row, payload);
            }
            out.frame(End, QByteArray());
        } else {
            return 2;
        }
    } catch (const ExchangeError& e) {
        // The Failure frame replaces End; rows already sent stay with the program.
        out.frame(Failure, e.message().toUtf8());
    } catch (const std::bad_alloc&) {
        out.frame(Failure,
                  QStringLiteral("The file \"%1\" could not be read: it needs more than the %2 MB of "
                                 "memory a reader may use.")
                      .arg(fileName(path))
                      .arg(qint64(memory) / (1024 * 1024))
                      .toUtf8());
    }
    // Empties whatever the buffer still holds before exit.
    out.flush();
    // The exit code is 0 even after a failure, because the program learns of it from the Failure
    // frame.
    return 0;
}

} // namespace kelmora::exchange
