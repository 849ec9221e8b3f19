#pragma once

// A small harness for the benchmarks. Each benchmark is an executable that
// takes the same arguments:
//
//   bench_x --engine sqlite --database FILE [--quick] [--repetitions N]
//   bench_x --engine postgresql --database NAME --host H --port P [--user U]
//
// and prints one line per figure, the program's time beside a reference
// measured in the same run:
//
//   FIGURE<TAB>name<TAB>engine<TAB>program<TAB>reference<TAB>unit<TAB>load
//
// (reference "-" when it could not be measured; load: the machine's
// 1-minute load average when the figure was taken).
//
// scripts/bench collects these lines into the table of docs/performance.md.
// --quick runs everything once (the smoke run of CI).

#include "platform/db/alias.h"
#include "platform/db/dataset_def.h"

#include <QCommandLineOption>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kelmora::db {
class Connection;
}

namespace kelmora::bench {

struct BenchConfig {
    db::Engine engine = db::Engine::SQLite;
    QString database;
    QString host;
    int port = 0;
    QString user;
    int repetitions = 5;
    bool quick = false;
    // The values of the benchmark's own arguments (benchMain's
    // `extraOptions`) by option name; absent when not given.
    QHash<QString, QString> extra;

    db::AliasConfig alias() const;
    QString engineName() const;
};

// Opens a connection the way the program does (alias, dialect); throws
// std::runtime_error when it cannot.
QSqlDatabase openDatabase(const BenchConfig& config, const QString& connectionName);
void closeDatabase(const QString& connectionName);

// Makes `folder` the program folder (KELMORA_HOME) with the local settings
// that log in as the benchmark's user (and `moreSettings` lines after the
// login), and points the program's main alias at the bench database.
void useProgramFolder(const QString& folder, const BenchConfig& config,
                      const QByteArray& moreSettings = QByteArray());

// Median wall time in milliseconds of `run` over the repetitions, after
// one warm-up run (none in quick mode).
double medianMs(const BenchConfig& config, const std::function<void()>& run);

// A reference that could not be measured: the client's time for the
// statements did not stand out of the variation of its own start. report()
// prints it as such; it is never replaced by a small number.
extern const double kNotMeasured;
bool isMeasured(double ms);

// The command-line client (sqlite3 or psql) running the statements, its
// start and connection taken off: each measurement is a run that only
// starts and connects, then at once a run of the statements (a short list
// repeated within that one run, so that its time stands out of the
// start's); the figure is the median of the differences over the
// measurements. When fewer than three in four differences are positive,
// or their median is not, the figure is kNotMeasured.
class ClientRun {
public:
    // One warm-up measurement, unless quick: it also decides how often the
    // statements are repeated within a run (about `budgetMs` worth, at most
    // `maxTimes`; never when the list writes rows that a repetition would
    // find there: pass maxTimes 1).
    ClientRun(const BenchConfig& config, const QStringList& statements, double budgetMs = 300.0,
              int maxTimes = 100);
    // One more measurement; returns its difference per run of the statements.
    double measure();
    // The median over the measurements, or kNotMeasured.
    double result() const;
    int times() const { return m_times; }

private:
    const BenchConfig& m_config;
    QStringList m_repeated;
    int m_times = 1;
    std::vector<double> m_samples;
};

// The program's figure and its reference.
struct Comparison {
    double program = 0;
    double reference = 0;
};

// The program and the client timed in turns (program, client, program,
// client, ...; repetitions of each, median), so that a change of the
// machine's load during the measurement falls on both alike. One warm-up
// of the program first (none in quick mode; the client's warm-up is its
// constructor's).
Comparison compareMs(const BenchConfig& config, const std::function<void()>& program, ClientRun& client);
// The same with `prepare` run before each run of the program, untimed.
Comparison compareMs(const BenchConfig& config, const std::function<void()>& prepare,
                     const std::function<void()>& program, ClientRun& client);
// The same with any reference: `reference` runs once per turn and returns
// its time in milliseconds (kNotMeasured when it cannot tell).
Comparison compareMs(const BenchConfig& config, const std::function<void()>& program,
                     const std::function<double()>& reference);

// The 1-minute load average of the machine now (-1 when unknown).
double loadAverage();

// Runs every statement on the connection and reads every value of every
// row; throws with the server's message when one fails. Returns the rows.
qint64 runStatements(QSqlDatabase& db, const QStringList& statements);

// The engine's command-line client (sqlite3 or psql) running the
// statements on the same database, output discarded: the wall time in
// milliseconds, process start and connection included. Throws when the
// client reports an error.
double runClientMs(const BenchConfig& config, const QStringList& statements);

// The statement with its bound values written in as literals, as the
// command-line client takes it.
QString literalStatement(const BenchConfig& config, const QString& text, const QVariantList& values);

// Records what a connection of the dataset layer sends while it lives,
// each statement with its values written in, the statements its queries
// run on their reading connections included: the client then runs exactly
// the same statements.
class StatementRecorder {
public:
    StatementRecorder(const BenchConfig& config, db::Connection& connection);
    ~StatementRecorder();
    const QStringList& statements() const { return m_statements; }
    void clear() { m_statements.clear(); }

private:
    db::Connection& m_connection;
    QStringList m_statements;
};

// What `run` sends on the connection, recorded as StatementRecorder does.
// Run it once apart from the timed runs, so that these carry no recording.
QStringList recordStatements(const BenchConfig& config, db::Connection& connection,
                             const std::function<void()>& run);

// Prints one figure line (and a readable line on stderr), with the load
// average of the machine at the time beside it. A reference of
// kNotMeasured is printed as "-".
void report(const BenchConfig& config, const QString& name, double program, double reference,
            const QString& unit = QStringLiteral("ms"));

// Peak resident memory of this process so far, in kilobytes.
qint64 peakRssKb();
// Peak resident memory of the largest child process waited for so far
// (the command-line clients), in kilobytes.
qint64 childrenPeakRssKb();

// The big table the dataset and grid benchmarks read: dbo.DatasetBench
// (ItemNo key, Title, Amount).
extern const QString kBigTable;
// Its size: KELMORA_BENCH_DATASET_ROWS (1,000,000), 20,000 in quick mode.
int bigTableRows(const BenchConfig& config);
// Makes the table with `rows` rows (bound inserts, batched transactions)
// unless it is there already, tells the dataset layer its columns and
// points the alias "BenchAlias" at the database. Returns the definition
// of a table over it in key order.
db::DatasetDef prepareBigTable(const BenchConfig& config, int rows);

// Parses the arguments (the common ones and `extraOptions`), runs `body`,
// turns exceptions into a message and exit code 1.
int benchMain(int argc, char** argv, const QString& description,
              const std::function<void(const BenchConfig&)>& body,
              const QList<QCommandLineOption>& extraOptions = {});
// benchMain for a benchmark that needs widgets or fonts: makes the
// application first (on the offscreen platform unless QT_QPA_PLATFORM
// names one), after the time zone is pinned as the program does.
int benchWidgetsMain(int argc, char** argv, const QString& description,
                     const std::function<void(const BenchConfig&)>& body,
                     const QList<QCommandLineOption>& extraOptions = {});

} // namespace kelmora::bench
