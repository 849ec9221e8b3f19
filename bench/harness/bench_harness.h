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
//   FIGURE<TAB>name<TAB>engine<TAB>program<TAB>reference<TAB>unit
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

// Runs every statement on the connection and reads every value of every
// row; throws with the server's message when one fails. Returns the rows.
qint64 runStatements(QSqlDatabase& db, const QStringList& statements);

// The engine's command-line client (sqlite3 or psql) running the
// statements on the same database, output discarded: the wall time in
// milliseconds, process start and connection included. Throws when the
// client reports an error.
double runClientMs(const BenchConfig& config, const QStringList& statements);
// The median of runClientMs over the repetitions.
double clientMedianMs(const BenchConfig& config, const QStringList& statements);

// The statement with its bound values written in as literals, as the
// command-line client takes it.
QString literalStatement(const BenchConfig& config, const QString& text, const QVariantList& values);

// Records what a connection of the dataset layer sends while it lives,
// each statement with its values written in: the client then runs
// exactly the same statements.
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

// Prints one figure line (and a readable line on stderr).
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
