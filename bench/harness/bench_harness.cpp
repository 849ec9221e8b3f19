/*
 * Implements the benchmark harness that every benchmark executable runs under. benchMain pins the
 * time zone, parses the common arguments into a BenchConfig and runs the benchmark's body, turning
 * any exception into exit code 1. The program's own work is timed as a median of in-process runs.
 * As a reference, the same statements run in the engine's command-line client: StatementRecorder
 * captures them from a db::Connection with their values written in by literalStatement, ClientRun
 * replays them through runClientMs, and compareMs alternates program and client turns.
 * prepareBigTable builds dbo.DatasetBench once and registers its columns and the alias
 * "BenchAlias"; report prints each result.
 */
#include "bench/harness/bench_harness.h"

#include "data/database_alias.h"
#include "platform/core/time_zone.h"
#include "platform/db/alias.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/table_info.h"
#include "platform/exchange/reader_process.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

namespace kelmora::bench {

// The login user is not part of the alias; openDatabase passes it to openConnection separately.
db::AliasConfig BenchConfig::alias() const {
    db::AliasConfig a;
    a.driver = db::Dialect::qtDriverName(engine);
    a.database = database;
    a.host = host;
    a.port = port;
    return a;
}

QString BenchConfig::engineName() const {
    return engine == db::Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

// The connection stays registered under connectionName; closeDatabase with the same name closes it
// and removes it.
QSqlDatabase openDatabase(const BenchConfig& config, const QString& connectionName) {
    QString error;
    QSqlDatabase db = db::openConnection(config.alias(), connectionName, config.user,
                                         qEnvironmentVariable("PGPASSWORD"), &error);
    if (!db.isValid() || !db.isOpen())
        throw std::runtime_error(("cannot open the database: " + error).toStdString());
    return db;
}

// database(name, false) looks the connection up without opening it. The inner scope releases that
// handle before removeDatabase.
void closeDatabase(const QString& connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// Writes localsettings.dat with CRLF line ends, replacing any earlier file. `moreSettings` is
// appended as it stands, so it must carry its own line ends.
void useProgramFolder(const QString& folder, const BenchConfig& config, const QByteArray& moreSettings) {
    QFile settings(QDir(folder).filePath(QStringLiteral("localsettings.dat")));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[SQLServer]\r\nloginName=" + config.user.toUtf8() + "\r\n" + moreSettings) < 0)
        throw std::runtime_error("cannot write localsettings.dat");
    settings.close();
    qputenv("KELMORA_HOME", folder.toUtf8());
    db::setAliasOverride(data::kMainAlias, config.alias());
}

// The warm-up run is untimed. With an even count, the upper middle value is taken: {1,2,3,4} gives
// 3, and the default five runs {10,11,12,30,31} give 12.
double medianMs(const BenchConfig& config, const std::function<void()>& run) {
    if (!config.quick)
        run();
    std::vector<double> times;
    const int n = config.quick ? 1 : std::max(1, config.repetitions);
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A forward-only query keeps no copy of the rows, and reading every value makes the driver convert
// every field. The time then covers the work of fetching the data, much as the client's printing
// of it does.
qint64 runStatements(QSqlDatabase& db, const QStringList& statements) {
    qint64 rows = 0;
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        const int columns = q.record().count();
        while (q.next()) {
            ++rows;
            for (int c = 0; c < columns; ++c)
                (void)q.value(c);
        }
        // Releases the result before the next statement runs on the same connection.
        q.finish();
    }
    return rows;
}

namespace {

// Text literal for the client's script; the path is our own, quotes are
// doubled all the same.
QString sqlLiteral(const QString& text) {
    // For example, O'Brien becomes 'O''Brien'.
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace

double runClientMs(const BenchConfig& config, const QStringList& statements) {
    QString program;
    QStringList args;
    QString script;
    if (config.engine == db::Engine::SQLite) {
        // Same set-up as the program: the file attached as schema dbo.
        program = QStringLiteral("sqlite3");
        // -batch runs the client without interaction, and -bail stops at the first error so that
        // it shows on stderr.
        args << QStringLiteral("-batch") << QStringLiteral("-bail") << QStringLiteral(":memory:");
        script = QStringLiteral("ATTACH DATABASE %1 AS dbo;\n").arg(sqlLiteral(config.database));
    } else {
        // -X skips the user's psqlrc, ON_ERROR_STOP makes an error end the run with a non-zero
        // exit, and "-f -" reads the script from stdin; the password comes from PGPASSWORD in the
        // inherited environment.
        program = QStringLiteral("psql");
        args << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-v")
             << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-h") << config.host
             << QStringLiteral("-p") << QString::number(config.port) << QStringLiteral("-U") << config.user
             << QStringLiteral("-d") << config.database << QStringLiteral("-f") << QStringLiteral("-");
    }
    // With an empty list, the script holds only the ATTACH (SQLite) or nothing (psql), so the run
    // measures start and connection alone.
    for (const QString& s : statements)
        script += s + QStringLiteral(";\n");
    const QByteArray input = script.toUtf8();

    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    // The timer runs from before the process starts until it ends: start (10 s limit), connection,
    // script and exit (10 min limit).
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error(("cannot start " + program + ": " + p.errorString()).toStdString());
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000))
        throw std::runtime_error((program + QStringLiteral(" did not finish")).toStdString());
    const double ms = t.nsecsElapsed() / 1e6;
    const QByteArray err = p.readAllStandardError();
    // Any text on stderr counts as a failure, even when the exit code is 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.trimmed().isEmpty())
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromUtf8(err)).toStdString());
    return ms;
}

// NaN marks a missing figure; every comparison with NaN is false, so isMeasured tests it with
// isnan.
const double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

bool isMeasured(double ms) {
    return !std::isnan(ms);
}

namespace {

// Unlike medianMs, this averages the two middle values for an even count: {1,2,3,4} gives 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return kNotMeasured;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

// The constructor's warm-up pair stores no sample. once is the run of the statements minus the run
// that only starts. Budget 300 with once at 12 ms gives int(25), so 25 copies. A once of 0.4 ms is
// taken as 1 ms, giving 300, which is clamped to maxTimes 100. A once at or above the budget keeps
// one copy. Quick mode returns before the warm-up and keeps one copy.
ClientRun::ClientRun(const BenchConfig& config, const QStringList& statements, double budgetMs, int maxTimes)
    : m_config(config)
    , m_repeated(statements) {
    if (config.quick)
        return;
    // The warm-up pair: how long is one run of the statements?
    const double start = runClientMs(config, {});
    const double once = runClientMs(config, statements) - start;
    if (once < budgetMs && maxTimes > 1)
        m_times = std::clamp(int(budgetMs / std::max(once, 1.0)), 1, maxTimes);
    for (int i = 1; i < m_times; ++i)
        m_repeated << statements;
}

// The difference can be zero or negative when the statements take less time than the start varies;
// it is stored all the same, and result() decides.
double ClientRun::measure() {
    const double start = runClientMs(m_config, {});
    const double whole = runClientMs(m_config, m_repeated);
    const double each = (whole - start) / m_times;
    m_samples.push_back(each);
    return each;
}

// With 5 samples, 3 of them positive: 4·3 = 12 < 15, so the figure is not measured. With 4
// positive: 16 ≥ 15, so it counts.
double ClientRun::result() const {
    const double m = median(m_samples);
    if (!isMeasured(m) || m <= 0)
        return kNotMeasured;
    const auto positive = std::count_if(m_samples.begin(), m_samples.end(), [](double d) { return d > 0; });
    if (4 * positive < 3 * qsizetype(m_samples.size()))
        return kNotMeasured;
    return m;
}

namespace {

// In each turn, prepare runs untimed, then the program is timed, then the reference runs. A single
// unmeasurable reference turn makes the whole reference kNotMeasured.
Comparison compareTurns(const BenchConfig& config, const std::function<void()>& prepare,
                        const std::function<void()>& program, const std::function<double()>& reference) {
    if (!config.quick) {
        if (prepare)
            prepare();
        program();
    }
    std::vector<double> programTimes;
    std::vector<double> referenceTimes;
    bool unmeasured = false;
    const int n = config.quick ? 1 : std::max(1, config.repetitions);
    for (int i = 0; i < n; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        program();
        programTimes.push_back(t.nsecsElapsed() / 1e6);
        const double r = reference();
        if (isMeasured(r))
            referenceTimes.push_back(r);
        else
            unmeasured = true;
    }
    Comparison c;
    c.program = median(programTimes);
    c.reference = unmeasured ? kNotMeasured : median(referenceTimes);
    return c;
}

} // namespace

Comparison compareMs(const BenchConfig& config, const std::function<void()>& program,
                     const std::function<double()>& reference) {
    return compareTurns(config, {}, program, reference);
}

// Delegates to the overload below with an empty prepare.
Comparison compareMs(const BenchConfig& config, const std::function<void()>& program, ClientRun& client) {
    return compareMs(config, {}, program, client);
}

Comparison compareMs(const BenchConfig& config, const std::function<void()>& prepare,
                     const std::function<void()>& program, ClientRun& client) {
    // Each turn's sample goes into the client's m_samples; the reference is then taken from
    // client.result(), with its positivity rule. Samples accumulate over the ClientRun's life, so
    // a ClientRun used for two comparisons pools their turns.
    Comparison c = compareTurns(config, prepare, program, [&client] { return client.measure(); });
    c.reference = client.result();
    return c;
}

// Reads the first field of /proc/loadavg; gives -1 where that file is missing or its first field
// is not a number.
double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double load = f.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

// Booleans become 1/0 for SQLite and TRUE/FALSE for PostgreSQL. Doubles are written with 17
// significant digits, so they read back as the same value. Any other type is quoted, with its
// quotes doubled.
QString literalStatement(const BenchConfig& config, const QString& text, const QVariantList& values) {
    auto literal = [&config](const QVariant& v) -> QString {
        if (v.isNull() || !v.isValid())
            return QStringLiteral("NULL");
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            if (config.engine == db::Engine::SQLite)
                return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QString::number(v.toLongLong());
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', 17);
        default:
            return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                   QLatin1Char('\'');
        }
    };
    QString out;
    qsizetype next = 0;
    // Each quote flips the flag, so a doubled '' inside a literal flips it twice. Placeholders
    // inside string literals are left alone.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // A placeholder left over once the values run out is copied unchanged.
        if (!quoted && c == QLatin1Char('?') && next < values.size()) {
            out += literal(values[next++]);
            continue;
        }
        // A ":name" placeholder takes the next value in order of appearance, not by name. A
        // PostgreSQL cast such as x::int is skipped: at its first colon the next character is a
        // colon, and at its second the one before is. Example: "WHERE ItemNo = :no" with [5] gives
        // "WHERE ItemNo = 5".
        if (!quoted && c == QLatin1Char(':') && i + 1 < text.size() && text.at(i + 1).isLetter() &&
            (i == 0 || text.at(i - 1) != QLatin1Char(':')) && next < values.size()) {
            qsizetype j = i + 1;
            while (j < text.size() && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('_')))
                ++j;
            out += literal(values[next++]);
            // The loop's ++i then lands on the first character after the name.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// The lambda keeps its own copy of config. Setting the observer replaces any earlier one, and the
// destructor clears it, so the connection never calls a destroyed recorder.
StatementRecorder::StatementRecorder(const BenchConfig& config, db::Connection& connection)
    : m_connection(connection) {
    m_connection.statementObserver = [this, config](const QString& text, const QVariantList& values) {
        m_statements << literalStatement(config, text, values);
    };
}

StatementRecorder::~StatementRecorder() {
    m_connection.statementObserver = nullptr;
}

QStringList recordStatements(const BenchConfig& config, db::Connection& connection,
                             const std::function<void()>& run) {
    StatementRecorder recorder(config, connection);
    run();
    // The list is copied out before the recorder, and its observer, go away.
    return recorder.statements();
}

// The load is read when the figure is reported. stdout is flushed so each FIGURE line reaches a
// pipe at once. The ratio is program over reference, or 0 when the reference is not above zero.
void report(const BenchConfig& config, const QString& name, double program, double reference,
            const QString& unit) {
    const double load = loadAverage();
    const QByteArray ref = isMeasured(reference) ? QByteArray::number(reference, 'f', 3) : QByteArray("-");
    std::printf("FIGURE\t%s\t%s\t%.3f\t%s\t%s\t%.2f\n", qPrintable(name), qPrintable(config.engineName()),
                program, ref.constData(), qPrintable(unit), load);
    std::fflush(stdout);
    if (isMeasured(reference))
        std::fprintf(stderr,
                     "  %-46s %-10s program %10.2f %s   reference %10.2f %s   ratio %.2f   load %.1f\n",
                     qPrintable(name), qPrintable(config.engineName()), program, qPrintable(unit), reference,
                     qPrintable(unit), reference > 0 ? program / reference : 0.0, load);
    else
        std::fprintf(stderr, "  %-46s %-10s program %10.2f %s   reference not measurable   load %.1f\n",
                     qPrintable(name), qPrintable(config.engineName()), program, qPrintable(unit), load);
}

// ru_maxrss covers only children already waited for, and is the largest of them, not their sum; on
// Linux it is in kilobytes.
qint64 childrenPeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// A line such as "VmHWM:   12345 kB" gives 12345.
qint64 peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

const QString kBigTable = QStringLiteral("dbo.DatasetBench");

// An unset, non-numeric or non-positive variable gives the default of 1,000,000.
int bigTableRows(const BenchConfig& config) {
    if (config.quick)
        return 20000;
    const int n = qEnvironmentVariableIntValue("KELMORA_BENCH_DATASET_ROWS");
    return n > 0 ? n : 1000000;
}

namespace {

void check(QSqlQuery& q, bool ok) {
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}

// A table whose count equals `rows` is reused; a missing table (failing COUNT) or another count
// leads to a rebuild. The DROP's own result is not checked.
void ensureBigTable(QSqlDatabase& sql, const db::Dialect& d, int rows) {
    QSqlQuery q(sql);
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + kBigTable) && q.next() && q.value(0).toInt() == rows)
        return;
    q.finish();
    q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kBigTable);
    check(q,
          q.exec(QStringLiteral("CREATE TABLE %1 (ItemNo INTEGER NOT NULL PRIMARY KEY, Title %2, Amount %3)")
                     .arg(kBigTable, d.columnType(db::FieldType::Text, 60),
                          d.columnType(db::FieldType::Float, 0))));
    // 120,000 rows run as 1–50,000, 50,001–100,000 and 100,001–120,000, each in one transaction;
    // row 7 gets "Item number 7" and 1.75.
    const int batch = 50000;
    for (int start = 1; start <= rows; start += batch) {
        sql.transaction();
        QSqlQuery ins(sql);
        ins.prepare(QStringLiteral("INSERT INTO %1 (ItemNo, Title, Amount) VALUES (?, ?, ?)").arg(kBigTable));
        for (int i = start; i < start + batch && i <= rows; ++i) {
            ins.bindValue(0, i);
            ins.bindValue(1, QStringLiteral("Item number %1").arg(i));
            ins.bindValue(2, i * 0.25);
            check(ins, ins.exec());
        }
        sql.commit();
    }
    // ANALYZE gives the PostgreSQL planner statistics for the freshly filled table.
    if (d.isPostgreSQL())
        q.exec(QStringLiteral("ANALYZE ") + kBigTable);
}

} // namespace

db::DatasetDef prepareBigTable(const BenchConfig& config, int rows) {
    // benchMain requires an existing SQLite file, so this creates an empty one only for callers
    // that bypass that check.
    if (config.engine == db::Engine::SQLite && !QFile::exists(config.database)) {
        QFile f(config.database);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot create the database file");
    }
    const QString setup = QStringLiteral("bench-big-table-setup");
    {
        QSqlDatabase sql = openDatabase(config, setup);
        ensureBigTable(sql, db::Dialect(config.engine), rows);
        sql.close();
    }
    closeDatabase(setup);

    // Answers only for kBigTable, compared without regard to case, and nullopt for any other name;
    // the columns match the CREATE TABLE in ensureBigTable.
    db::setTableInfoSource([](const QString& name) -> std::optional<db::TableInfo> {
        if (name.compare(kBigTable, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        db::TableInfo info;
        info.name = kBigTable;
        info.columns = {{QStringLiteral("ItemNo"), db::FieldType::Integer, 0, true},
                        {QStringLiteral("Title"), db::FieldType::Text, 60, false},
                        {QStringLiteral("Amount"), db::FieldType::Float, 0, false}};
        info.primaryKey = {QStringLiteral("ItemNo")};
        return info;
    });
    db::setAliasOverride(QStringLiteral("BenchAlias"), config.alias());
    db::DatasetDef def;
    def.name = QStringLiteral("BenchTable");
    def.tableName = kBigTable;
    def.indexFieldNames = QStringLiteral("ItemNo");
    return def;
}

// Exit codes: 2 for bad arguments, 1 for an exception in body, and 0 otherwise. The arguments are
// read from QCoreApplication::arguments(), so this works with either kind of application object.
int benchMain(int argc, char** argv, const QString& description,
              const std::function<void(const BenchConfig&)>& body,
              const QList<QCommandLineOption>& extraOptions) {
    kelmora::pinLocalTimeZone(); // as the program does at its start
#ifdef KELMORA_READER_PROGRAM
    kelmora::exchange::setReaderProgram(QStringLiteral(KELMORA_READER_PROGRAM));
#endif
    // A benchmark of widgets makes its QApplication before; the others get
    // a core application here.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("engine"), QStringLiteral("sqlite or postgresql."), QStringLiteral("engine"),
         QStringLiteral("sqlite")},
        {QStringLiteral("database"), QStringLiteral("SQLite file or PostgreSQL database."),
         QStringLiteral("name")},
        {QStringLiteral("host"), QStringLiteral("PostgreSQL host."), QStringLiteral("host"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("PostgreSQL port."), QStringLiteral("port"),
         QStringLiteral("5432")},
        {QStringLiteral("user"), QStringLiteral("PostgreSQL login."), QStringLiteral("user"),
         QStringLiteral("postgres")},
        {QStringLiteral("repetitions"), QStringLiteral("Timed runs per figure (median)."),
         QStringLiteral("n"), QStringLiteral("5")},
        {QStringLiteral("quick"), QStringLiteral("Run everything once (smoke test).")},
    });
    parser.addOptions(extraOptions);
    parser.process(QCoreApplication::arguments());

    BenchConfig config;
    const QString engine = parser.value(QStringLiteral("engine")).toLower();
    if (engine != QLatin1String("sqlite") && engine != QLatin1String("postgresql")) {
        std::fprintf(stderr, "--engine must be sqlite or postgresql\n");
        return 2;
    }
    config.engine = engine == QLatin1String("sqlite") ? db::Engine::SQLite : db::Engine::PostgreSQL;
    config.database = parser.value(QStringLiteral("database"));
    if (config.database.isEmpty()) {
        std::fprintf(stderr, "--database is required\n");
        return 2;
    }
    // Unlike the generator, the benchmarks need an SQLite file that already exists.
    if (config.engine == db::Engine::SQLite && !QFile::exists(config.database)) {
        std::fprintf(stderr, "%s does not exist\n", qPrintable(config.database));
        return 2;
    }
    // Host, port and user are set only for PostgreSQL; for SQLite, user stays empty, and
    // useProgramFolder writes it as the loginName.
    if (config.engine == db::Engine::PostgreSQL) {
        config.host = parser.value(QStringLiteral("host"));
        config.port = parser.value(QStringLiteral("port")).toInt();
        config.user = parser.value(QStringLiteral("user"));
    }
    // A count below 1, or one that is not a number, becomes 1.
    config.repetitions = std::max(1, parser.value(QStringLiteral("repetitions")).toInt());
    config.quick = parser.isSet(QStringLiteral("quick"));
    // Each value is stored under the option's first name.
    for (const QCommandLineOption& option : extraOptions)
        if (parser.isSet(option))
            config.extra.insert(option.names().first(), parser.value(option));
    try {
        body(config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), e.what());
        return 1;
    }
    return 0;
}

int benchWidgetsMain(int argc, char** argv, const QString& description,
                     const std::function<void(const BenchConfig&)>& body,
                     const QList<QCommandLineOption>& extraOptions) {
    kelmora::pinLocalTimeZone(); // before any thread, as the program does
    // The platform plugin is chosen when QApplication is built, so the variable must be set before
    // it; the application lives until benchMain returns.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchMain(argc, argv, description, body, extraOptions);
}

} // namespace kelmora::bench
