// kelmora-datagen: fills a fresh database with realistic, reproducible data
// for the benchmarks. A developer tool, not part of the program.
//
//   kelmora-datagen --engine sqlite --database /tmp/bench.db --scale 0.01
//   kelmora-datagen --engine postgresql --database bench --host 127.0.0.1 --port 55432 --scale 1
//
// Passwords: the user "Admin" gets --admin-password, else the environment
// variable KELMORA_DATAGEN_ADMIN_PASSWORD, else "bench-admin"; the
// generated users get KELMORA_DATAGEN_USER_PASSWORD, else "bench-user".
// Both are stored only as hashes. The PostgreSQL login password, if the
// server wants one, comes from PGPASSWORD (read by libpq).

#include "bench/generator/datagen.h"
#include "platform/db/alias.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>

#include <cstdio>

using namespace kelmora;

namespace {

// Writes one line to stderr and flushes at once; it serves both for error messages and, passed as
// the progress callback, for the progress lines of generate.
void line(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Puts the tool's name before the message and returns exit code 1, so that each check in main can
// end with a single `return failWith(...)`.
int failWith(const QString& text) {
    line(QStringLiteral("kelmora-datagen: ") + text);
    return 1;
}

// An unset variable and one set to nothing both give the fallback, so an empty password can never
// come from the environment.
QString fromEnv(const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before parser.process, which reads the arguments from
    // it.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a fresh Kelmora database with benchmark data."));
    parser.addHelpOption();
    // Options given a fourth element have a default value; --database, --work-order-scale and
    // --admin-password have none, so isSet tells whether the user gave them.
    parser.addOptions({
        {QStringLiteral("engine"), QStringLiteral("sqlite or postgresql."), QStringLiteral("engine"),
         QStringLiteral("sqlite")},
        {QStringLiteral("database"),
         QStringLiteral("SQLite file (must not exist) or PostgreSQL database (must be "
                        "empty)."),
         QStringLiteral("name")},
        {QStringLiteral("host"), QStringLiteral("PostgreSQL host."), QStringLiteral("host"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("PostgreSQL port."), QStringLiteral("port"),
         QStringLiteral("5432")},
        {QStringLiteral("user"), QStringLiteral("PostgreSQL login."), QStringLiteral("user"),
         QStringLiteral("postgres")},
        {QStringLiteral("scale"), QStringLiteral("1 = 1,000,000 work orders."), QStringLiteral("scale"),
         QStringLiteral("0.01")},
        {QStringLiteral("work-order-scale"),
         QStringLiteral("The work orders alone at another scale (10 = 10,000,000 work orders)."),
         QStringLiteral("scale")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the random data."), QStringLiteral("seed"),
         QStringLiteral("42")},
        {QStringLiteral("until"), QStringLiteral("Last day of the history (yyyy-MM-dd)."),
         QStringLiteral("date"), QStringLiteral("2026-01-01")},
        {QStringLiteral("batch"), QStringLiteral("Rows per transaction."), QStringLiteral("rows"),
         QStringLiteral("50000")},
        {QStringLiteral("admin-password"), QStringLiteral("First password of the user Admin."),
         QStringLiteral("password")},
        {QStringLiteral("replace"), QStringLiteral("SQLite: delete an existing file first.")},
        {QStringLiteral("quiet"), QStringLiteral("No progress lines.")},
    });
    // On --help or an unknown option, process prints its text and ends the program here.
    parser.process(app);

    // Lowercased, so "SQLite" and "PostgreSQL" are accepted as well.
    const QString engineName = parser.value(QStringLiteral("engine")).toLower();
    if (engineName != QLatin1String("sqlite") && engineName != QLatin1String("postgresql"))
        return failWith(QStringLiteral("--engine must be sqlite or postgresql"));
    const db::Engine engine =
        engineName == QLatin1String("sqlite") ? db::Engine::SQLite : db::Engine::PostgreSQL;
    const QString database = parser.value(QStringLiteral("database"));
    if (database.isEmpty())
        return failWith(QStringLiteral("--database is required"));

    bench::DatagenOptions options;
    bool ok = false;
    // Accepts a number in (0, 100]: "0.01" passes, while "0", "-1" and "abc" fail.
    options.scale = parser.value(QStringLiteral("scale")).toDouble(&ok);
    if (!ok || options.scale <= 0 || options.scale > 100)
        return failWith(QStringLiteral("--scale must be a number above 0"));
    // Only read when given; otherwise workOrderScale keeps the value that DatagenOptions gives it.
    if (parser.isSet(QStringLiteral("work-order-scale"))) {
        options.workOrderScale = parser.value(QStringLiteral("work-order-scale")).toDouble(&ok);
        if (!ok || options.workOrderScale <= 0 || options.workOrderScale > 100)
            return failWith(QStringLiteral("--work-order-scale must be a number above 0"));
    }
    // toULongLong accepts only a whole number that is not negative, so "-1" and "4.2" fail here.
    options.seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
    if (!ok)
        return failWith(QStringLiteral("--seed must be a whole number"));
    // The format must match exactly, and an impossible day such as 2026-02-30 gives an invalid
    // QDate, which fails as well.
    options.until = QDate::fromString(parser.value(QStringLiteral("until")), QStringLiteral("yyyy-MM-dd"));
    if (!options.until.isValid())
        return failWith(QStringLiteral("--until must be a date yyyy-MM-dd"));
    options.batchRows = parser.value(QStringLiteral("batch")).toInt(&ok);
    if (!ok || options.batchRows < 1)
        return failWith(QStringLiteral("--batch must be a positive number"));
    // The order is the option, then the environment variable, then the literal.
    options.adminPassword = parser.isSet(QStringLiteral("admin-password"))
                                ? parser.value(QStringLiteral("admin-password"))
                                : fromEnv("KELMORA_DATAGEN_ADMIN_PASSWORD", QStringLiteral("bench-admin"));
    options.userPassword = fromEnv("KELMORA_DATAGEN_USER_PASSWORD", QStringLiteral("bench-user"));

    db::AliasConfig config;
    config.driver = db::Dialect::qtDriverName(engine);
    config.database = database;
    // For SQLite, an existing file is refused unless --replace is given. Its -wal and -shm
    // companions are deleted along with it, so that no journal of the old database is left beside
    // the new one.
    if (engine == db::Engine::SQLite) {
        if (QFile::exists(database)) {
            if (!parser.isSet(QStringLiteral("replace")))
                return failWith(
                    QStringLiteral("%1 exists; the generator fills only a fresh database (--replace "
                                   "deletes it)")
                        .arg(database));
            for (const QString& f :
                 {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")})
                if (QFile::exists(f) && !QFile::remove(f))
                    return failWith(QStringLiteral("cannot delete %1").arg(f));
        }
        // WriteOnly creates the file, or empties it, before any connection is opened; a path that
        // cannot be written fails here with the system's reason.
        QFile file(database);
        if (!file.open(QIODevice::WriteOnly))
            return failWith(QStringLiteral("cannot create %1: %2").arg(database, file.errorString()));
        file.close();
    } else {
        // Host and port are used only for PostgreSQL; for SQLite the alias carries just the driver
        // and the file.
        config.host = parser.value(QStringLiteral("host"));
        config.port = parser.value(QStringLiteral("port")).toInt();
    }

    // The handle lives in the block below, so that it is destroyed before removeDatabase at the
    // end; Qt expects no handle of a connection to remain when the connection is removed.
    const QString connection = QStringLiteral("kelmora-datagen");
    int rc = 0;
    {
        QString error;
        // The login password comes from PGPASSWORD, and is empty when that variable is unset.
        QSqlDatabase db = db::openConnection(config, connection, parser.value(QStringLiteral("user")),
                                             qEnvironmentVariable("PGPASSWORD"), &error);
        if (!db.isValid() || !db.isOpen())
            return failWith(QStringLiteral("cannot open the database: ") + error);
        const db::Dialect dialect(engine);
        const bool quiet = parser.isSet(QStringLiteral("quiet"));
        // The clock starts after the connection is open, so the printed seconds cover only the
        // generation itself.
        QElapsedTimer clock;
        clock.start();
        bench::DatagenResult result;
        // With --quiet, an empty DatagenProgress is passed in place of `line`.
        if (!bench::generate(db, dialect, options, &result, &error,
                             quiet ? bench::DatagenProgress() : bench::DatagenProgress(line))) {
            rc = failWith(QStringLiteral("generation failed: ") + error);
        } else {
            const double seconds = clock.elapsed() / 1000.0;
            // The table of row counts goes to stdout and the messages go to stderr, so the counts
            // can be captured on their own. Each name is left-aligned in 40 columns and each count
            // is right-aligned in 12.
            for (const bench::TableCount& c : result.counts)
                std::printf("%-40s %12lld\n", qPrintable(c.table), static_cast<long long>(c.rows));
            std::printf("%-40s %12lld\n", "total rows", static_cast<long long>(result.totalRows));
            // %g prints the scale without trailing zeros, for example 0.01 as "0.01" and 1 as "1".
            std::printf("generated %s scale %g seed %llu in %.1f s\n", qPrintable(engineName), options.scale,
                        static_cast<unsigned long long>(options.seed), seconds);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rc;
}
