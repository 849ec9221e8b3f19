/*
 * Fills a freshly created maintenance database with synthetic, reproducible data for benchmarks.
 * planFor turns a scale factor into row counts. Generator builds the schema, drops secondary
 * indexes, then writes table after table inside batched transactions. Each step keeps in memory
 * the codes and indexes that later steps refer to, so the steps must run in the order run() calls
 * them, and each draws from its own seeded random stream. Rows go out through Inserter: multi-row
 * INSERTs through Qt, or on SQLite straight through the SQLite library on Qt's connection, with
 * Loader committing every batch. Afterwards the indexes are rebuilt, the number counters are set
 * past the generated numbers, and generate() turns any failure into error text.
 */
#include "bench/generator/datagen.h"

#include "data/password.h"
#include "data/schema/schema.h"
#include "platform/core/case_fold.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelmora::bench {

using db::FieldType;

// Row counts per table: each is its count at scale 1 times `scale`, rounded, but never below a
// floor, so even tiny scales leave enough rows for the references between tables. For example
// scale 0.01 gives departments max(4, 1) = 4 and equipment max(50, 1000) = 1000.
DatagenPlan planFor(double scale, double workOrderScale) {
    auto n = [scale](double atOne, qint64 minimum) {
        return std::max<qint64>(minimum, static_cast<qint64>(std::llround(atOne * scale)));
    };
    DatagenPlan p;
    p.departments = n(60, 4);
    p.locations = n(3000, 10);
    p.equipmentTypes = n(80, 8);
    p.manufacturers = n(300, 8);
    p.breakdownCodes = n(150, 10);
    p.employees = n(2000, 20);
    // Servicemen take the first employee numbers in descriptions(), so their count is capped at
    // the employee count; at scale 0.001 employees are max(20, 2) = 20 and servicemen min(20,
    // max(8, 1)) = 8.
    p.servicemen = std::min(p.employees, n(500, 8));
    p.operations = n(1500, 20);
    p.spareParts = n(20000, 50);
    p.plans = n(2000, 15);
    p.equipment = n(100000, 50);
    p.users = n(40, 3);
    p.mandatoryRequests = n(400000, 80);
    p.preventiveRequests = n(300000, 60);
    // A positive workOrderScale sizes the work orders on its own, independent of `scale`, with a
    // floor of 200: workOrderScale 0.5 gives 500000 whatever the other tables hold. Zero or
    // negative falls back to the common scale.
    p.workOrders = workOrderScale > 0
                       ? std::max<qint64>(200, static_cast<qint64>(std::llround(1000000 * workOrderScale)))
                       : n(1000000, 200);
    return p;
}

namespace {

// Small, fast, portable generator (splitmix64): the same seed gives the
// same data on every machine and library version.
class Rng {
public:
    // The seed and the stream number are both mixed into the start state, so each generation step,
    // which passes its own stream number, gets its own sequence: drawing more values in one step
    // does not shift the values drawn in the others.
    Rng(quint64 seed, quint64 stream)
        : m_state(seed * 0x9E3779B97F4A7C15ull ^ (stream + 1) * 0xD1B54A32D192ED03ull) {}
    // Advances the state by a fixed step and scrambles the result; the output depends only on the
    // state, so the same seed and stream always give the same sequence.
    quint64 next() {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [0, n) by modulo; n of 1, 0 or less gives 0. For n = 6 it is next() % 6, one of
    // 0..5.
    int below(qint64 n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<quint64>(n)); }
    // Inclusive on both ends: between(1, 3) is 1 + below(3), one of 1, 2 or 3. If hi < lo the
    // count is not positive and the result is lo.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // The top 53 bits of next() scaled by 2^-53: a double in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // True with probability p: chance(0.3) holds for unit() values below 0.3, about three draws in
    // ten.
    bool chance(double p) { return unit() < p; }
    // Uniform choice from a fixed array whose size comes from its type; a value listed twice in a
    // table is drawn twice as often.
    template <typename T, size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    quint64 m_state;
};

// Rounds to cents: money(2.3456) is round(234.56) / 100 = 2.35.
double money(double v) {
    return std::round(v * 100.0) / 100.0;
}

QString latin(const char* s) {
    return QString::fromLatin1(s);
}

// Name pools for pick(). Some are also indexed by modulo in codeTables(), where the moduli match
// their sizes: 10 department names, 20 type names and 15 problems.
const char* const kFirstNames[] = {"Anna", "Ben",    "Carla", "David", "Elena", "Frank",  "Greta", "Hugo",
                                   "Ines", "Jonas",  "Karin", "Lukas", "Maria", "Nils",   "Olga",  "Paul",
                                   "Rosa", "Stefan", "Tina",  "Uwe",   "Vera",  "Walter", "Yara",  "Zeno"};
const char* const kLastNames[] = {"Adler", "Berger", "Conrad", "Dietz",  "Ebert",  "Fuchs",  "Graf",
                                  "Hahn",  "Imhof",  "Jansen", "Keller", "Lorenz", "Maier",  "Neumann",
                                  "Otto",  "Peters", "Quandt", "Roth",   "Schulz", "Thiel",  "Ulrich",
                                  "Vogel", "Weber",  "Xaver",  "Young",  "Zimmer", "Krause", "Brandt"};
const char* const kDepartmentNames[] = {"Production", "Assembly",   "Packaging", "Logistics", "Utilities",
                                        "Paint shop", "Press shop", "Quality",   "Warehouse", "Facilities"};
const char* const kTypeNames[] = {"Pump",        "Compressor",    "Conveyor",     "CNC lathe",
                                  "Boiler",      "Fan",           "Press",        "Forklift",
                                  "Chiller",     "Generator",     "Robot arm",    "Mixer",
                                  "Crane",       "Oven",          "Welding unit", "Transformer",
                                  "Filter unit", "Cooling tower", "Saw",          "Packing machine"};
const char* const kOperationVerbs[] = {"Check",   "Replace", "Clean",     "Lubricate", "Inspect",
                                       "Tighten", "Adjust",  "Calibrate", "Test",      "Measure"};
const char* const kOperationObjects[] = {"oil level",     "air filter",   "drive belt",    "bearings",
                                         "seals",         "coupling",     "safety switch", "hydraulic hoses",
                                         "motor current", "cooling fins", "brake pads",    "control cabinet",
                                         "sensors",       "chain",        "valves",        "pressure gauge"};
const char* const kPartNames[] = {
    "Bearing 6204-2RS", "V-belt SPZ 1250", "Air filter element", "Oil filter",
    "Shaft seal 40x62", "Contactor 24 V",  "Fuse 16 A",          "Proximity sensor",
    "Hydraulic hose",   "Gasket set",      "Drive chain 1/2\"",  "Coupling insert",
    "Relay 230 V",      "Hose clamp",      "Grease cartridge",   "Brake pad set"};
const char* const kUnits[] = {"pcs", "set", "m", "l", "kg", "box"};
const char* const kProblems[] = {"Leaking oil",          "Overheating",          "Strange noise",
                                 "Does not start",       "Vibrates strongly",    "Pressure too low",
                                 "Belt slipping",        "Emergency stop fault", "Sensor error",
                                 "Electrical fault",     "Conveyor blocked",     "Door does not close",
                                 "Temperature unstable", "Hydraulic leak",       "Display shows error code"};
const char* const kInstructions[] = {
    "Lock out and tag out before work. Wear gloves and safety glasses.",
    "Follow the manufacturer's manual, chapter 7. Report worn parts to the planner.",
    "Work only with the line stopped. Inform the shift leader before and after the job.",
    "Check for leaks after restart and run the machine for 15 minutes under load.",
    "Use the torque values of the maintenance sheet. Replace all seals that were opened.",
};
const char* const kResultNotes[] = {
    "Done as planned, no findings.",
    "Worn parts replaced, machine tested under load.",
    "Found loose connection in the control cabinet, fixed.",
    "Part on order, temporary repair made.",
    "Cleaned and adjusted; next check recommended earlier.",
    "Bearing noise remains, follow-up work order needed.",
};
// Seven start times; a work order ends two slots later, wrapping around, so slot 6 (2:30 PM) ends
// at slot 1 (7:30 AM).
const char* const kStartTimes[] = {"6:00 AM",  "7:30 AM", "8:00 AM", "9:00 AM",
                                   "10:30 AM", "1:00 PM", "2:30 PM"};
// Normal fills three of the five entries, so about 60% of picks are Normal.
const char* const kPriorities[] = {"Low", "Normal", "Normal", "Normal", "High"};
const char* const kLevels[] = {"None", "Read only", "Insert", "Update", "Insert/Delete"};
const char* const kAreas[] = {"Requests",          "Work Orders", "Equipments",
                              "Maintenance Plans", "Calendar",    "Descriptions"};
// Plan periods in days; 30 and 90 appear twice, so each is chosen twice as often as the other
// periods.
const int kPeriods[] = {7, 14, 30, 30, 60, 90, 90, 180, 365};

// Turns a failed statement into an exception that names the table.
[[noreturn]] void fail(const QString& what, const QSqlError& e) {
    // Builds "<what>: <driver error text>"; callers pass the table name or the SQL, and generate()
    // returns this text as its error.
    throw std::runtime_error((what + QStringLiteral(": ") + e.text()).toStdString());
}

// Commits every `batchRows` rows and counts what was written.
class Loader {
public:
    // Keeps references only, so the connection and dialect must outlive the Loader. batchRows is
    // the number of written rows after which written() commits.
    Loader(QSqlDatabase& db, const db::Dialect& d, int batchRows)
        : m_db(db)
        , m_dialect(d)
        , m_batch(batchRows) {}

    QSqlDatabase& db() { return m_db; }
    const db::Dialect& dialect() const { return m_dialect; }

    // Opens a transaction and marks it open, so commit() and rollback() know whether one is there
    // to end. A failure throws before the flag is set.
    void begin() {
        if (!m_db.transaction())
            fail(QStringLiteral("begin"), m_db.lastError());
        m_open = true;
    }
    // Commits only an open transaction; either way the flag and the row count since the last
    // commit are reset, so a commit() with nothing open does nothing else.
    void commit() {
        if (m_open && !m_db.commit())
            fail(QStringLiteral("commit"), m_db.lastError());
        m_open = false;
        m_sinceCommit = 0;
    }
    // Rolls back without throwing, because it runs while another exception is leaving
    // Generator::run(); rows of batches committed earlier stay in the database.
    void rollback() {
        if (m_open)
            m_db.rollback();
        m_open = false;
    }
    // Counts rows and, once the batch size is reached, commits and at once opens the next
    // transaction, so the load always runs inside one. Rows arrive in groups, so the count can
    // overshoot: with batch 1000 and groups of 90 the commit comes after 12 groups, 1080 rows.
    void written(qint64 rows) {
        m_sinceCommit += rows;
        if (m_sinceCommit >= m_batch) {
            commit();
            begin();
        }
    }
    // Runs one statement and throws on failure. Values are bound by position in the order given,
    // so they must match the ? placeholders one for one.
    void exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(m_db);
        if (values.isEmpty()) {
            // Statements without values (DDL, settings) cannot be prepared
            // on every engine.
            if (!q.exec(sql))
                fail(sql, q.lastError());
            return;
        }
        if (!q.prepare(sql))
            fail(sql, q.lastError());
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            fail(sql, q.lastError());
    }
    // Returns the first column of the first row; a failed statement or one that yields no row
    // throws. finish() tells the driver no more rows will be read before the value is returned.
    QVariant scalar(const QString& sql) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(sql) || !q.next())
            fail(sql, q.lastError());
        const QVariant v = q.value(0);
        q.finish();
        return v;
    }

private:
    QSqlDatabase& m_db;
    const db::Dialect& m_dialect;
    int m_batch;
    qint64 m_sinceCommit = 0;
    bool m_open = false;
};

// Parameters per INSERT. Qt's SQLite driver looks up the name of every
// parameter at each execution, which costs time quadratic in their count:
// one row per statement is fastest there (measured). PostgreSQL gains
// from few round trips.
int maxParameters(const db::Dialect& d) {
    // A positive KELMORA_DATAGEN_PARAMS overrides the limit; unset or not a number gives 0 and the
    // default per dialect applies.
    const int tuned = qEnvironmentVariableIntValue("KELMORA_DATAGEN_PARAMS");
    if (tuned > 0)
        return tuned;
    return d.isSQLite() ? 1 : 2000;
}

// Writes rows of one table through one prepared multi-row INSERT, reused
// for every full group of rows. Every value is bound.
class Inserter {
public:
    // Rows per statement are the parameter limit divided by the column count, kept within 1..500.
    // With 2000 parameters, 22 columns give 90 rows and 2 columns give 1000, cut to 500; with a
    // limit of 1 every statement holds one row. m_full is bound to the connection here but
    // prepared only at the first full group.
    Inserter(Loader& loader, const QString& table, const QStringList& columns)
        : m_loader(loader)
        , m_table(table)
        , m_columns(columns)
        , m_rowsPerStatement(
              std::clamp(maxParameters(loader.dialect()) / static_cast<int>(columns.size()), 1, 500))
        , m_full(loader.db()) {
        // Room for one full group of values, the most m_values holds before flush() empties it.
        m_values.reserve(static_cast<size_t>(m_rowsPerStatement) * columns.size());
    }
    // The raw SQLite statement belongs to this object and is finalized here; copying is deleted so
    // it is finalized only once.
    ~Inserter() {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
    }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Adds one row; the values must come in column order and match the column count, else a
    // logic_error names the table. On SQLite the row is written at once; on other dialects it
    // waits until a full group is collected.
    void row(std::initializer_list<QVariant> values) {
        if (values.size() != static_cast<size_t>(m_columns.size()))
            throw std::logic_error("value count does not match the columns of " + m_table.toStdString());
        if (sqlite3* handle = sqliteHandle()) {
            rowSqlite(handle, values);
            return;
        }
        for (const QVariant& v : values)
            m_values.push_back(v);
        if (++m_pending == m_rowsPerStatement)
            flush();
    }

    // Writes the collected rows. A full group reuses m_full, prepared once with the full-group
    // statement; a shorter remainder, flushed when done() calls this, gets a statement of its own
    // size prepared for this call only.
    void flush() {
        if (m_pending == 0)
            return;
        QSqlQuery partial(m_loader.db());
        QSqlQuery* q = &m_full;
        if (m_pending == m_rowsPerStatement) {
            if (!m_prepared) {
                if (!m_full.prepare(statement(m_pending)))
                    fail(m_table, m_full.lastError());
                m_prepared = true;
            }
        } else {
            q = &partial;
            if (!partial.prepare(statement(m_pending)))
                fail(m_table, partial.lastError());
        }
        // Values are bound by index across all rows: with 3 columns the second row's values go to
        // placeholders 3, 4 and 5.
        for (size_t i = 0; i < m_values.size(); ++i)
            q->bindValue(static_cast<int>(i), m_values[i]);
        // Only exec() is timed, so execSeconds() leaves out the time spent building and binding
        // values.
        QElapsedTimer clock;
        clock.start();
        if (!q->exec())
            fail(m_table, q->lastError());
        m_execNs += clock.nsecsElapsed();
        m_rows += m_pending;
        // The group is counted into m_rows and cleared before written() may commit the batch and
        // begin the next.
        const int done = m_pending;
        m_pending = 0;
        m_values.clear();
        m_loader.written(done);
    }

    // Rows written plus rows still waiting for a flush; after done() the second part is zero.
    qint64 rows() const { return m_rows + m_pending; }
    // Time spent executing the inserts (server side and driver).
    double execSeconds() const { return m_execNs / 1e9; }
    const QString& table() const { return m_table; }

private:
    // On SQLite the rows go straight through the library under Qt's
    // connection: Qt's driver spends more time per bound value than the
    // library needs for the whole row (it builds a placeholder name for
    // each). Same statement, same transaction, every value bound.
    sqlite3* sqliteHandle() {
        // Only SQLite takes the library path; on other dialects the null result makes row() batch
        // through Qt.
        if (!m_loader.dialect().isSQLite())
            return nullptr;
        // The handle is read once from Qt's driver, which wraps it in a QVariant whose type name
        // is "sqlite3*"; any other content throws.
        if (!m_handle) {
            const QVariant h = m_loader.db().driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                m_handle = *static_cast<sqlite3* const*>(h.constData());
            if (!m_handle)
                throw std::runtime_error("no SQLite handle behind the connection");
        }
        return m_handle;
    }

    // Writes one row through a single-row INSERT prepared once per table and reused: each call
    // binds every parameter anew, steps the statement and resets it, then reports the row to the
    // Loader, which may commit. It runs in the transaction the Loader holds open on the same
    // connection.
    void rowSqlite(sqlite3* handle, std::initializer_list<QVariant> values) {
        // OK and DONE count as success; any other code, SQLITE_ROW included, throws with SQLite's
        // message for the connection.
        auto check = [&](int rc) {
            if (rc != SQLITE_OK && rc != SQLITE_DONE)
                throw std::runtime_error((m_table + QStringLiteral(": ")).toStdString() +
                                         sqlite3_errmsg(handle));
        };
        if (!m_stmt) {
            const QByteArray sql = statement(1).toUtf8();
            check(
                sqlite3_prepare_v2(handle, sql.constData(), static_cast<int>(sql.size()), &m_stmt, nullptr));
        }
        // SQLite parameter indexes start at 1, so the first column binds to index 1.
        int i = 1;
        for (const QVariant& v : values) {
            if (v.isNull()) {
                check(sqlite3_bind_null(m_stmt, i));
            } else {
                // Bool, Int, LongLong and UInt become 64-bit integers, false and true as 0 and 1;
                // Double stays a double; any other type must be QString, else a logic_error is
                // thrown.
                switch (v.metaType().id()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                    check(sqlite3_bind_int64(m_stmt, i, v.toLongLong()));
                    break;
                case QMetaType::Double:
                    check(sqlite3_bind_double(m_stmt, i, v.toDouble()));
                    break;
                default: {
                    const QString& text = *static_cast<const QString*>(v.constData());
                    if (v.metaType().id() != QMetaType::QString)
                        throw std::logic_error("unexpected value type for " + m_table.toStdString());
                    // Binds the UTF-16 text with its length in bytes, two per code unit.
                    // SQLITE_STATIC makes SQLite use the buffer without copying, so the QVariant
                    // in `values` must live until sqlite3_step, which it does within this call.
                    check(sqlite3_bind_text16(m_stmt, i, text.utf16(), static_cast<int>(text.size() * 2),
                                              SQLITE_STATIC));
                }
                }
            }
            ++i;
        }
        // Stepping runs the insert and yields SQLITE_DONE; the reset readies the same prepared
        // statement for the next row.
        check(sqlite3_step(m_stmt));
        check(sqlite3_reset(m_stmt));
        ++m_rows;
        m_loader.written(1);
    }

    // Builds the INSERT for `rows` rows: columns {A, B} and rows 2 give "INSERT INTO dbo.T (A, B)
    // VALUES (?, ?), (?, ?)".
    QString statement(int rows) const {
        QString one = QStringLiteral("(?");
        for (qsizetype i = 1; i < m_columns.size(); ++i)
            one += QStringLiteral(", ?");
        one += QLatin1Char(')');
        QString sql = QStringLiteral("INSERT INTO dbo.%1 (%2) VALUES ")
                          .arg(m_table, m_columns.join(QStringLiteral(", ")));
        // Reserves room for every row tuple plus its separator, so long statements are built
        // without regrowing.
        sql.reserve(sql.size() + rows * (one.size() + 2));
        for (int r = 0; r < rows; ++r) {
            if (r)
                sql += QStringLiteral(", ");
            sql += one;
        }
        return sql;
    }

    Loader& m_loader;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QSqlQuery m_full;
    bool m_prepared = false;
    std::vector<QVariant> m_values;
    int m_pending = 0;
    qint64 m_rows = 0;
    qint64 m_execNs = 0;
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// Date-time values as the dialect binds them, at quarter-hour steps; each
// is converted once and then shared.
class Dates {
public:
    // One lazily filled slot per quarter hour: 96 per day for `days` days from the origin.
    // Generator passes today plus 400 days, so dates up to a little over a year ahead of today
    // fit.
    Dates(const db::Dialect& d, QDate origin, int days)
        : m_dialect(d)
        , m_origin(origin)
        , m_days(days) {
        m_cache.resize(static_cast<size_t>(days) * 96);
    }
    // `day` counts from the origin; `minute` is the minute of the day.
    const QVariant& at(int day, int minute = 0) {
        // Out-of-range days and minutes are clamped, so negative days give the origin and days
        // past the end give the last day. Minutes round down to the quarter: day 3, minute 610
        // (10:10) uses slot 3 * 96 + 40 = 328 and the time 40 * 900 s = 10:00 UTC.
        day = std::clamp(day, 0, m_days - 1);
        minute = std::clamp(minute, 0, 24 * 60 - 1);
        QVariant& v = m_cache[static_cast<size_t>(day) * 96 + minute / 15];
        if (!v.isValid())
            v = m_dialect.toDatabase(
                FieldType::DateTime,
                QDateTime(m_origin.addDays(day), QTime(0, 0).addSecs((minute / 15) * 900), Qt::UTC));
        return v;
    }

private:
    const db::Dialect& m_dialect;
    QDate m_origin;
    int m_days;
    std::vector<QVariant> m_cache;
};

// A plan as inserted: `type` indexes the equipment type lists, and `operations` and `parts` hold
// indexes into the operation and spare-part lists, in checklist order, for work orders to reuse.
struct Plan {
    QString code;
    QString name;
    int type = 0;
    int period = 30;
    std::vector<int> operations;
    std::vector<int> parts;
};

struct Equipment {
    QString code;
    QString description;
    int location = 0;
    int group = 0;
    std::vector<int> planRows; // indexes into Generator::m_eqPlans
};

// One EquipmentMaintenancePlan row, as indexes into the equipment list and the plan list.
struct EquipmentPlan {
    int equipment = 0;
    int plan = 0;
};

// A generated request: `equipment` indexes the equipment list, `day` counts days from the origin,
// and the title is set only for mandatory requests.
struct Request {
    int equipment = 0;
    int eqPlan = -1; // preventive requests: the plan row they came from
    int day = 0;
    QString title;
};

// Runs one load. Vectors filled by earlier steps (codes, names, rates, plans, equipment, requests)
// are read by later ones through their indexes; they are only appended to, so each index stays
// valid for the whole run.
class Generator {
public:
    // Members are initialized in declaration order, which puts m_origin before m_today and both
    // before m_dates, as these initializers need. The origin lies ten years before `until`, so
    // m_today is about 3650.
    Generator(QSqlDatabase& db, const db::Dialect& d, const DatagenOptions& o,
              const DatagenProgress& progress)
        : m_loader(db, d, o.batchRows)
        , m_options(o)
        , m_plan(planFor(o.scale, o.workOrderScale))
        , m_progress(progress)
        , m_origin(o.until.addYears(-10))
        , m_today(static_cast<int>(m_origin.daysTo(o.until)))
        , m_dates(d, m_origin, m_today + 400) {}

    // The schema is created and indexes dropped before any transaction; every generation step then
    // runs inside the Loader's batched transactions, in the order their references need. Index
    // building and finish() follow the final commit.
    DatagenResult run() {
        m_clock.start();
        createSchema();
        dropIndexes();
        m_loader.begin();
        try {
            codeTables();
            descriptions();
            plans();
            equipment();
            users();
            mandatoryRequests();
            preventiveRequests();
            workOrders();
            m_loader.commit();
        } catch (...) {
            m_loader.rollback();
            throw;
        }
        createIndexes();
        finish();
        return m_result;
    }

private:
    // Reports only when a callback was given; the elapsed seconds are formatted seven wide with
    // one decimal, as in "   12.3 s  equipment".
    void say(const QString& what) {
        if (m_progress)
            m_progress(QStringLiteral("%1 s  %2").arg(m_clock.elapsed() / 1000.0, 7, 'f', 1).arg(what));
    }

    // The table's rows are counted into the result when it is done.
    void done(Inserter& ins) {
        ins.flush();
        m_result.counts.push_back({ins.table(), ins.rows()});
        m_result.totalRows += ins.rows();
        // Only tables with at least 10000 rows and measured insert time are reported, so the small
        // code tables stay quiet.
        if (ins.rows() >= 10000 && ins.execSeconds() > 0)
            say(QStringLiteral("  %1: %2 rows, %3 s in the inserts")
                    .arg(ins.table())
                    .arg(ins.rows())
                    .arg(ins.execSeconds(), 0, 'f', 1));
    }

    // Hashes the admin password into the seed and keeps the user password hash for users(); a
    // failure to create the database throws with the error text it returned.
    void createSchema() {
        schema::SeedOptions seed;
        seed.adminPasswordHash = password::hash(m_options.adminPassword);
        m_userHash = password::hash(m_options.userPassword);
        QString error;
        if (!schema::createDatabase(m_loader.db(), m_loader.dialect(), seed, &error))
            throw std::runtime_error(("creating the schema: " + error).toStdString());
        // Bulk-load settings of this connection only; the database keeps
        // the program's settings (WAL is set again at the end).
        if (m_loader.dialect().isSQLite()) {
            // In SQLite a negative cache_size counts kibibytes, so -524288 asks for 512 MiB of
            // page cache; the journal and syncing are switched off for the load, and the thread
            // count lies between 1 and 8.
            const QStringList pragmas = {
                QStringLiteral("PRAGMA dbo.journal_mode=OFF"), QStringLiteral("PRAGMA dbo.synchronous=OFF"),
                QStringLiteral("PRAGMA dbo.cache_size=-524288"), QStringLiteral("PRAGMA temp_store=MEMORY"),
                // Sorting for the index builds on several cores.
                QStringLiteral("PRAGMA threads=%1").arg(std::clamp(QThread::idealThreadCount(), 1, 8))};
            for (const QString& pragma : pragmas) {
                QSqlQuery q(m_loader.db());
                if (!q.exec(pragma))
                    fail(pragma, q.lastError());
            }
        } else {
            // The other engine gets session settings instead: commits do not wait for the log
            // flush, and index builds may use 512MB of working memory.
            m_loader.exec(QStringLiteral("SET synchronous_commit TO OFF"));
            m_loader.exec(QStringLiteral("SET maintenance_work_mem TO '512MB'"));
        }
        say(QStringLiteral("schema created"));
    }

    // Secondary indexes are built after the load: much faster than
    // keeping them up to date row by row. Keys stay in place.
    void dropIndexes() {
        // Drops just the indexes createIndexes() rebuilds, those for which the dialect yields a
        // statement; this runs before begin(), outside the load transaction.
        for (const schema::TableDef& t : schema::tables())
            for (const schema::IndexDef& i : t.indexes)
                if (!schema::indexStatement(t, i, m_loader.dialect()).isEmpty())
                    m_loader.exec(QStringLiteral("DROP INDEX dbo.") + i.name);
    }

    // Rebuilds in one transaction the same set of indexes dropIndexes() removed, walking the
    // tables in the same order.
    void createIndexes() {
        m_loader.begin();
        for (const schema::TableDef& t : schema::tables())
            for (const schema::IndexDef& i : t.indexes) {
                const QString sql = schema::indexStatement(t, i, m_loader.dialect());
                if (!sql.isEmpty())
                    m_loader.exec(sql);
            }
        m_loader.commit();
        say(QStringLiteral("indexes built"));
    }

    void finish() {
        // Asks the database how it numbered the mandatory requests: with 80 planned, MAX and COUNT
        // must both be 80, or the breakdown rows and work orders written earlier would point at
        // other requests, and the run fails.
        const int mandatory =
            m_loader.scalar(QStringLiteral("SELECT MAX(RequestID) FROM dbo.MaintenanceMandatoryRequest"))
                .toInt();
        const int count =
            m_loader.scalar(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequest")).toInt();
        // The breakdown rows and work orders refer to the numbers the
        // server gives in insert order, 1..n on the fresh table.
        if (mandatory != count || count != m_plan.mandatoryRequests)
            throw std::runtime_error("the server numbered the mandatory requests unexpectedly");
        m_result.maxMandatoryRequestID = mandatory;
        // Preventive requests and work orders got their numbers explicitly, 1..n, so their maxima
        // are the planned counts.
        m_result.maxPreventiveRequestID = static_cast<int>(m_plan.preventiveRequests);
        m_result.maxWorkOrderNo = static_cast<int>(m_plan.workOrders);
        // Stores the next free numbers, each maximum plus one: with 80 mandatory requests that
        // counter becomes 81.
        m_loader.exec(QStringLiteral("UPDATE dbo.NumberCounter SET MaintenanceMandatoryReqID = ?, "
                                     "MaintenancePreventiveReqID = ?, MaintenanceWorkOrderID = ?"),
                      {mandatory + 1, m_result.maxPreventiveRequestID + 1, m_result.maxWorkOrderNo + 1});
        // SQLite returns to WAL journaling in place of the OFF mode used for the load; the other
        // engine reclaims space and refreshes planner statistics, after the last commit.
        if (m_loader.dialect().isSQLite()) {
            QSqlQuery q(m_loader.db());
            if (!q.exec(QStringLiteral("PRAGMA dbo.journal_mode=WAL")))
                fail(QStringLiteral("journal mode"), q.lastError());
            q.finish();
        } else {
            m_loader.exec(QStringLiteral("VACUUM ANALYZE"));
        }
        say(QStringLiteral("done: %1 rows").arg(m_result.totalRows));
    }

    // Random first and last name from the pools; names repeat and are not unique.
    QString personName(Rng& r) {
        return latin(r.pick(kFirstNames)) + QLatin1Char(' ') + latin(r.pick(kLastNames));
    }

    // Fills the code tables from random stream 1 and keeps their codes for later steps. Codes are
    // numbered from 1 with fixed widths, such as D001, L00001, ET001, M0001, B001 and E00001.
    void codeTables() {
        Rng r(m_options.seed, 1);
        {
            Inserter ins(m_loader, QStringLiteral("Department"),
                         {"DepartmentNo", "DepartmentName", "Explanations"});
            for (qint64 i = 0; i < m_plan.departments; ++i) {
                m_departments.push_back(QString::asprintf("D%03lld", i + 1));
                // Names cycle through the ten department names with a round number: index 0 is
                // "Production 1", index 10 "Production 2". About 30% get cost centre 4000 plus the
                // index.
                ins.row(
                    {m_departments.back(),
                     QStringLiteral("%1 %2").arg(latin(kDepartmentNames[i % 10])).arg(i / 10 + 1),
                     r.chance(0.3) ? QVariant(QStringLiteral("Cost centre %1").arg(4000 + i)) : QVariant()});
            }
            done(ins);
        }
        {
            Inserter ins(m_loader, QStringLiteral("MaintenanceLocation"),
                         {"LocationCode", "LocationName", "Notes", "DepartmentCode"});
            for (qint64 i = 0; i < m_plan.locations; ++i) {
                m_locations.push_back(QString::asprintf("L%05lld", i + 1));
                // Location names are random and can repeat: building A..H, hall 1..6, bay 1..40.
                m_locationNames.push_back(QStringLiteral("Building %1, hall %2, bay %3")
                                              .arg(QChar(u'A' + r.below(8)))
                                              .arg(r.between(1, 6))
                                              .arg(r.between(1, 40)));
                // Each location belongs to a random department; equipment and requests later take
                // their department from their location through this index.
                m_locationDepartment.push_back(r.below(m_plan.departments));
                ins.row({m_locations.back(), m_locationNames.back(), QVariant(),
                         m_departments[m_locationDepartment.back()]});
            }
            done(ins);
        }
        // Inserts a two-column code table from (code, name) pairs and records its row count.
        auto codes = [&](const char* table, const char* key, const char* name,
                         const std::vector<std::pair<QString, QString>>& rows) {
            Inserter ins(m_loader, latin(table), {latin(key), latin(name)});
            for (const auto& [code, text] : rows)
                ins.row({code, text});
            done(ins);
        };
        codes("MaintenanceRequestType", "TypeCode", "TypeName",
              {{"BRK", "Breakdown"},
               {"ELEC", "Electrical fault"},
               {"MECH", "Mechanical fault"},
               {"SAFE", "Safety issue"},
               {"IMPR", "Improvement"},
               {"CLEAN", "Cleaning"},
               {"PREV", "Preventive maintenance"}});
        codes("MaintenanceWorkOrderType", "TypeCode", "TypeName",
              {{"PM", "Preventive"},
               {"CM", "Corrective"},
               {"INSP", "Inspection"},
               {"CAL", "Calibration"},
               {"EMRG", "Emergency"},
               {"PROJ", "Project"}});
        std::vector<std::pair<QString, QString>> rows;
        // Type names cycle through the twenty base names; from index 20 on a class suffix keeps
        // them distinct: index 25 is "Fan class 2".
        for (qint64 i = 0; i < m_plan.equipmentTypes; ++i) {
            m_typeNames.push_back(latin(kTypeNames[i % 20]) +
                                  (i >= 20 ? QStringLiteral(" class %1").arg(i / 20 + 1) : QString()));
            rows.push_back({QString::asprintf("ET%03lld", i + 1), m_typeNames.back()});
            m_typeCodes.push_back(rows.back().first);
        }
        codes("EquipmentType", "TypeCode", "TypeName", rows);
        rows.clear();
        for (qint64 i = 0; i < m_plan.manufacturers; ++i) {
            rows.push_back(
                {QString::asprintf("M%04lld", i + 1),
                 latin(r.pick(kLastNames)) + QStringLiteral(" Industrietechnik ") + QString::number(i + 1)});
            m_manufacturers.push_back(rows.back().first);
        }
        codes("EquipmentManufacturer", "ManufacturerCode", "ManufacturerName", rows);
        rows.clear();
        // Breakdown names cycle through the fifteen problems with a round number: index 16 is
        // "Overheating (2)".
        for (qint64 i = 0; i < m_plan.breakdownCodes; ++i) {
            rows.push_back({QString::asprintf("B%03lld", i + 1),
                            latin(kProblems[i % 15]) + QStringLiteral(" (%1)").arg(i / 15 + 1)});
            m_breakdowns.push_back(rows.back().first);
        }
        codes("MaintenanceBreakdown", "BreakdownCode", "BreakdownName", rows);
        rows.clear();
        for (qint64 i = 0; i < m_plan.employees; ++i) {
            rows.push_back({QString::asprintf("E%05lld", i + 1), personName(r)});
            m_employees.push_back(rows.back().first);
        }
        codes("Employee", "EmployeeNo", "FullName", rows);
        // The same employee numbers and names fill both Employee and MaintenanceRequestBy.
        codes("MaintenanceRequestBy", "EmployeeNo", "EmployeeName", rows);
        {
            Inserter ins(m_loader, QStringLiteral("ProductionCapacityResourceGroup"),
                         {"ResourceGroupCode", "ResourceGroupDescription"});
            // Ten resource groups RG01..RG10 and twenty work centres WC001..WC020; equipment()
            // draws its optional references from exactly these ranges.
            for (int i = 1; i <= 10; ++i)
                ins.row({QString::asprintf("RG%02d", i), QStringLiteral("Capacity group %1").arg(i)});
            done(ins);
            Inserter wc(m_loader, QStringLiteral("ProductionWorkCenter"),
                        {"WorkCenterCode", "WorkCenterName"});
            for (int i = 1; i <= 20; ++i)
                wc.row({QString::asprintf("WC%03d", i), QStringLiteral("Work centre %1").arg(i)});
            done(wc);
        }
        {
            Inserter ins(m_loader, QStringLiteral("MaintenanceClndResources"),
                         {"Caption", "TitleColor", "ImageIndex", "ReadOnly", "ConflictingAppt",
                          "ApptBufferTime", "Visible"});
            // Six calendar teams, Team A to Team F; work orders draw their ResourceID from 1 to 6.
            for (int i = 0; i < 6; ++i)
                ins.row({QStringLiteral("Team %1").arg(QChar(u'A' + i)), 0, -1, false, 0, 0, true});
            done(ins);
        }
        say(QStringLiteral("code tables"));
    }

    // Servicemen, operations and spare parts from stream 2; their rates, hours and prices are kept
    // for the costs computed in workOrders().
    void descriptions() {
        Rng r(m_options.seed, 2);
        {
            Inserter ins(m_loader, QStringLiteral("MaintenanceServiceman"),
                         {"EmployeeNo", "EmployeeName", "Notes", "Cost"});
            // Servicemen reuse the first employee numbers, which planFor keeps within the employee
            // count, under a new random name; each gets an hourly rate from 35 to 75, such as 35 +
            // 0.5 * 40 = 55.
            for (qint64 i = 0; i < m_plan.servicemen; ++i) {
                m_servicemenRate.push_back(money(35 + r.unit() * 40));
                ins.row({m_employees[i], personName(r), QVariant(), m_servicemenRate.back()});
            }
            done(ins);
        }
        {
            Inserter ins(m_loader, QStringLiteral("MaintenanceOperation"),
                         {"OperationCode", "OperationName", "GroupCode", "Notes", "Duration",
                          "ServicemanCount", "WorkInstructions"});
            for (qint64 i = 0; i < m_plan.operations; ++i) {
                m_operations.push_back(QString::asprintf("OP%05lld", i + 1));
                // Operation length in quarter hours: 1 to 16 quarters, 0.25 to 4 hours.
                m_operationHours.push_back(0.25 * r.between(1, 16));
                ins.row({m_operations.back(),
                         latin(r.pick(kOperationVerbs)) + QLatin1Char(' ') + latin(r.pick(kOperationObjects)),
                         QString::asprintf("G%02d", r.between(1, 12)), QVariant(), m_operationHours.back(),
                         r.between(1, 3), QStringLiteral("See sheet WI-%1").arg(r.between(100, 999))});
            }
            done(ins);
        }
        {
            Inserter ins(m_loader, QStringLiteral("MaintenanceSparePart"),
                         {"PartCode", "PartName", "GroupCode", "Explanations", "Manufacturer",
                          "ManufacturersPartCode", "Vendor", "Price", "Unit", "ReorderPoint", "Maximum",
                          "CurrentQuantity"});
            for (qint64 i = 0; i < m_plan.spareParts; ++i) {
                m_parts.push_back(QString::asprintf("P%06lld", i + 1));
                // Cubing the unit draw skews prices toward the low end of 2..902: a draw of 0.5
                // gives 2 + 0.125 * 900 = 114.5.
                m_partPrice.push_back(money(2 + std::pow(r.unit(), 3) * 900));
                // Stock limits follow the reorder point: reorder 5 gives maximum 25 and a current
                // quantity between 0 and 25.
                const int reorder = r.between(0, 20);
                ins.row(
                    {m_parts.back(), latin(r.pick(kPartNames)), QString::asprintf("PG%02d", r.between(1, 30)),
                     QVariant(), latin(r.pick(kLastNames)) + QStringLiteral(" GmbH"),
                     QString::asprintf("%c%c-%05d", 'A' + r.below(26), 'A' + r.below(26), r.below(100000)),
                     latin(r.pick(kLastNames)) + QStringLiteral(" Supply"), m_partPrice.back(),
                     latin(r.pick(kUnits)), reorder, reorder * 3 + 10, r.between(0, reorder * 3 + 10)});
            }
            done(ins);
        }
        say(QStringLiteral("descriptions"));
    }

    // Builds each plan with its checklist and spare parts from stream 3; those rows are written
    // while the plan is built, and the plan row follows with the summed duration.
    void plans() {
        Rng r(m_options.seed, 3);
        Inserter ins(m_loader, QStringLiteral("MaintenancePlan"),
                     {"PlanCode", "PlanName", "EquipmentTypeCode", "Duration", "ServicemanCount", "Period",
                      "Explanations", "Instructions"});
        Inserter checklist(m_loader, QStringLiteral("MaintenancePlanChecklist"),
                           {"PlanCode", "ItemNo", "OperationCode", "Duration"});
        Inserter parts(m_loader, QStringLiteral("MaintenancePlanSparePart"),
                       {"PlanCode", "PartCode", "Quantity"});
        // One list of plan indexes per equipment type, from which equipment() chooses fitting
        // plans.
        m_plansOfType.resize(m_typeCodes.size());
        for (qint64 i = 0; i < m_plan.plans; ++i) {
            Plan p;
            p.code = QString::asprintf("MP%05lld", i + 1);
            p.type = r.below(static_cast<qint64>(m_typeCodes.size()));
            p.period = r.pick(kPeriods);
            p.name = QStringLiteral("%1 - %2-day service").arg(m_typeNames[p.type]).arg(p.period);
            double hours = 0;
            // Three to eight checklist items drawn from all operations, repeats allowed; the
            // plan's duration is their summed hours, e.g. 0.5 + 1.25 + 2 = 3.75.
            const int items = r.between(3, 8);
            for (int k = 0; k < items; ++k) {
                const int op = r.below(m_plan.operations);
                p.operations.push_back(op);
                hours += m_operationHours[op];
                checklist.row({p.code, k + 1, m_operations[op], m_operationHours[op]});
            }
            // Zero to four spare parts, repeats allowed, each with quantity 1 to 4.
            const int partCount = r.between(0, 4);
            for (int k = 0; k < partCount; ++k) {
                const int part = r.below(m_plan.spareParts);
                p.parts.push_back(part);
                parts.row({p.code, m_parts[part], r.between(1, 4)});
            }
            // Explanations is set half the time and Instructions always, each drawn independently
            // from the instruction texts.
            ins.row({p.code, p.name, m_typeCodes[p.type], hours, r.between(1, 3), p.period,
                     r.chance(0.5) ? QVariant(latin(r.pick(kInstructions))) : QVariant(),
                     latin(r.pick(kInstructions))});
            // The index is taken before the push_back, so it equals the plan's position in
            // m_plans.
            m_plansOfType[p.type].push_back(static_cast<int>(m_plans.size()));
            m_plans.push_back(std::move(p));
        }
        done(ins);
        done(checklist);
        done(parts);
        say(QStringLiteral("maintenance plans"));
    }

    // Writes equipment with plan assignments, calibrations and flexible fields from stream 4,
    // keeping each item and its assignment rows in m_equipment and m_eqPlans for the request
    // steps.
    void equipment() {
        Rng r(m_options.seed, 4);
        Inserter ins(m_loader, QStringLiteral("Equipment"),
                     {"EquipmentCode",    "Description",    "EquipmentTypeCode",
                      "GroupCode",        "Status",         "ManufaturerCode",
                      "DepartmentCode",   "LocationCode",   "WarrantyCost",
                      "WarrantyCoverage", "Model",          "ModelYear",
                      "SerialNo",         "PurchaseAmount", "Vendor",
                      "ModelNotes",       "GeneralNotes",   "WarrantyStartDate",
                      "WarrantyEndDate",  "PurchaseDate",   "ResourceGroupCode",
                      "WorkCenterCode"});
        Inserter planRows(m_loader, QStringLiteral("EquipmentMaintenancePlan"),
                          {"EquipmentCode", "PlanCode", "Period", "LastMaintenanceDate"});
        Inserter calibrations(m_loader, QStringLiteral("EquipmentCalibration"),
                              {"EquipmentCode", "CalibrationDate", "CalibrationTitle", "CalibrationNo",
                               "CalibrationBy", "Notes"});
        Inserter flex(m_loader, QStringLiteral("EquipmentFlexible"),
                      {"EquipmentCode", "Field1", "Field2", "Field3", "Field4", "Field5", "Field6", "Field7",
                       "Field8"});
        const QVariant active = QStringLiteral("Active");
        const QVariant inactive = QStringLiteral("Inactive");
        m_equipment.reserve(static_cast<size_t>(m_plan.equipment));
        for (qint64 i = 0; i < m_plan.equipment; ++i) {
            Equipment e;
            e.code = QString::asprintf("EQ%06lld", i + 1);
            const int type = r.below(static_cast<qint64>(m_typeCodes.size()));
            const QString model =
                QString::asprintf("%c%c-%d", 'A' + r.below(26), 'A' + r.below(26), r.between(100, 9999));
            e.description = m_typeNames[type] + QLatin1Char(' ') + model;
            e.location = r.below(m_plan.locations);
            e.group = r.between(1, 12);
            // Purchase day between the origin and 31 days before today; the warranty runs 730 days
            // from it, and the model year is the purchase year or the one before.
            const int bought = r.below(m_today - 30);
            ins.row({e.code,
                     e.description,
                     m_typeCodes[type],
                     QString::asprintf("G%02d", e.group),
                     r.chance(0.92) ? active : inactive,
                     m_manufacturers[r.below(m_plan.manufacturers)],
                     m_departments[m_locationDepartment[e.location]],
                     m_locations[e.location],
                     money(r.unit() * 2000),
                     r.chance(0.3) ? QVariant(QStringLiteral("Parts and labour")) : QVariant(),
                     model,
                     m_origin.addDays(bought).year() - r.below(2),
                     QString::asprintf("SN%08llu", r.next() % 100000000ull),
                     money(500 + r.unit() * 80000),
                     latin(r.pick(kLastNames)) + QStringLiteral(" Maschinen"),
                     QVariant(),
                     r.chance(0.2) ? QVariant(latin(r.pick(kResultNotes))) : QVariant(),
                     m_dates.at(bought),
                     m_dates.at(bought + 730),
                     m_dates.at(bought),
                     r.chance(0.5) ? QVariant(QString::asprintf("RG%02d", r.between(1, 10))) : QVariant(),
                     r.chance(0.5) ? QVariant(QString::asprintf("WC%03d", r.between(1, 20))) : QVariant()});
            // One to three plans, mostly those made for the equipment's type.
            const int planCount = r.between(1, 3);
            for (int k = 0; k < planCount; ++k) {
                const std::vector<int>& fitting = m_plansOfType[type];
                // 85% of picks take a plan of the equipment's own type when one exists; the rest,
                // and types without plans, take any plan, and the same plan can be assigned twice.
                const int plan = !fitting.empty() && r.chance(0.85)
                                     ? fitting[r.below(static_cast<qint64>(fitting.size()))]
                                     : r.below(static_cast<qint64>(m_plans.size()));
                const int period = m_plans[plan].period;
                // The assignment's index is stored with the equipment, and its row in m_eqPlans is
                // what preventive requests pick from.
                e.planRows.push_back(static_cast<int>(m_eqPlans.size()));
                m_eqPlans.push_back({static_cast<int>(i), plan});
                // Nine in ten assignments get a last maintenance date within one period before
                // today: a 30-day plan gives today minus 0 to 30 days; the rest stay null.
                planRows.row({e.code, m_plans[plan].code, period,
                              r.chance(0.9) ? m_dates.at(m_today - r.below(period + 1)) : QVariant()});
            }
            // About 40% of equipment gets one or two calibrations within roughly the last 1500
            // days; earlier dates are clamped to the origin by Dates.
            if (r.chance(0.4)) {
                for (int k = r.between(1, 2); k > 0; --k)
                    calibrations.row(
                        {e.code, m_dates.at(m_today - r.below(1500)), QStringLiteral("Annual calibration"),
                         QString::asprintf("C-%06d", r.below(999999)),
                         latin(r.pick(kLastNames)) + QStringLiteral(" Kalibrierdienst"), QVariant()});
            }
            // Voltage, power and protection class are always set, weight half the time; the last
            // four fields stay null.
            flex.row({e.code, QStringLiteral("%1 V").arg(r.pick({230, 400, 24})),
                      QStringLiteral("%1 kW").arg(r.between(1, 250)),
                      QStringLiteral("IP%1").arg(r.between(20, 68)),
                      r.chance(0.5) ? QVariant(QStringLiteral("%1 kg").arg(r.between(20, 9000))) : QVariant(),
                      QVariant(), QVariant(), QVariant(), QVariant()});
            m_equipment.push_back(std::move(e));
        }
        done(ins);
        done(planRows);
        done(calibrations);
        done(flex);
        say(QStringLiteral("equipment"));
    }

    // Three roles and the users, from stream 5. Every user shares the user password hash and gets
    // a random role number 1..3 and one authority row per area.
    void users() {
        Rng r(m_options.seed, 5);
        Inserter roles(m_loader, QStringLiteral("Role"), {"RoleDescription"});
        for (const char* role : {"Administrator", "Planner", "Technician"})
            roles.row({latin(role)});
        done(roles);
        Inserter ins(m_loader, QStringLiteral("User"), {"UserName", "Password", "RoleID", "UserNameKey"});
        Inserter rights(m_loader, QStringLiteral("MaintenanceAuthority"),
                        {"UserName", "ScreenName", "Authority"});
        for (qint64 i = 0; i < m_plan.users; ++i) {
            const QString name = QString::asprintf("user%03lld", i + 1);
            // The last column holds the case-folded user name.
            ins.row({name, m_userHash, r.between(1, 3), kelmora::caseFoldKey(name)});
            for (const char* area : kAreas)
                rights.row({name, latin(area), latin(r.pick(kLevels))});
        }
        done(ins);
        done(rights);
    }

    // Days spread evenly over [from, to), with some noise, in order.
    std::vector<int> sortedDays(Rng& r, qint64 n, int from, int to) {
        // Draws n days uniformly from [from, to) and sorts them, so row position follows date;
        // with to - from of 1 or less every day equals from.
        std::vector<int> days(static_cast<size_t>(n));
        for (int& d : days)
            d = from + r.below(to - from);
        std::sort(days.begin(), days.end());
        return days;
    }

    // Status by how the day lies to today. Future days are 90% Pending; days in the last 30 are
    // 40% Pending, 36% Active and 24% Completed; older days are 92% Completed, 5% Cancelled and 3%
    // Active. The four values are built once and shared.
    QVariant statusFor(Rng& r, int day) {
        static const QVariant pending = QStringLiteral("Pending"), activeS = QStringLiteral("Active"),
                              completed = QStringLiteral("Completed"),
                              cancelled = QStringLiteral("Cancelled");
        if (day > m_today)
            return r.chance(0.9) ? pending : activeS;
        if (day > m_today - 30)
            return r.chance(0.4) ? pending : (r.chance(0.6) ? activeS : completed);
        const double x = r.unit();
        return x < 0.92 ? completed : (x < 0.97 ? cancelled : activeS);
    }

    // Writes the mandatory requests in date order from stream 6 with one or two breakdown codes
    // each, keeping them in m_mandatory, where position i is request number i + 1.
    void mandatoryRequests() {
        Rng r(m_options.seed, 6);
        Inserter ins(m_loader, QStringLiteral("MaintenanceMandatoryRequest"),
                     {"RequestTitle", "TypeCode", "GroupCode", "EquipmentCode", "DepartmentCode",
                      "LocationCode", "RequestBy", "Priority", "Status", "RequestDetail", "RequestDate"});
        Inserter breakdown(m_loader, QStringLiteral("MaintenanceMandatoryRequestBreakdown"),
                           {"RequestID", "BreakdownCode"});
        // BRK and MECH appear twice, so each is drawn about a quarter of the time.
        static const char* const types[] = {"BRK", "BRK", "ELEC", "MECH", "MECH", "SAFE", "IMPR", "CLEAN"};
        // Days run from the origin through today inclusive; each request time lies between 6:00
        // and 22:00, stored at its quarter hour.
        const std::vector<int> days = sortedDays(r, m_plan.mandatoryRequests, 0, m_today + 1);
        m_mandatory.reserve(days.size());
        for (size_t i = 0; i < days.size(); ++i) {
            Request q;
            q.equipment = r.below(m_plan.equipment);
            q.day = days[i];
            q.title = latin(r.pick(kProblems));
            const Equipment& e = m_equipment[q.equipment];
            ins.row(
                {q.title, latin(r.pick(types)), QString::asprintf("G%02d", e.group), e.code,
                 m_departments[m_locationDepartment[e.location]], m_locations[e.location],
                 m_employees[r.below(m_plan.employees)], latin(r.pick(kPriorities)), statusFor(r, q.day),
                 r.chance(0.6) ? QVariant(q.title + QStringLiteral(" since the last shift.")) : QVariant(),
                 m_dates.at(q.day, r.between(6 * 60, 22 * 60))});
            // The server numbers the requests 1, 2, 3... in insert order.
            const int id = static_cast<int>(i) + 1;
            // The first breakdown code is always written, a second half the time; both may be the
            // same code. finish() checks the numbering these ids assume.
            breakdown.row({id, m_breakdowns[r.below(m_plan.breakdownCodes)]});
            if (r.chance(0.5))
                breakdown.row({id, m_breakdowns[r.below(m_plan.breakdownCodes)]});
            m_mandatory.push_back(std::move(q));
        }
        done(ins);
        done(breakdown);
        say(QStringLiteral("mandatory requests"));
    }

    // Writes the preventive requests from stream 7 with explicit numbers 1..n in predicted-date
    // order and keeps them in m_preventive for the work orders.
    void preventiveRequests() {
        Rng r(m_options.seed, 7);
        Inserter ins(m_loader, QStringLiteral("MaintenanceAutomaticRequest"),
                     {"RequestID", "RequestTitle", "TypeCode", "MaintenancePlanCode", "GroupCode",
                      "EquipmentCode", "DepartmentCode", "LocationCode", "RequestBy", "Priority",
                      "Explanations", "Status", "PredictedDate"});
        const QVariant title = QStringLiteral("Created by system");
        const QVariant normal = QStringLiteral("Normal");
        // Numbered in predicted-date order, as the renewal leaves them;
        // the last year of them lies ahead of "today".
        const std::vector<int> days = sortedDays(r, m_plan.preventiveRequests, 0, m_today + 365);
        m_preventive.reserve(days.size());
        for (size_t i = 0; i < days.size(); ++i) {
            Request q;
            // Each request comes from a random plan assignment, so equipment with more assignments
            // gets more requests; the plan code and equipment follow from that row.
            q.eqPlan = r.below(static_cast<qint64>(m_eqPlans.size()));
            q.equipment = m_eqPlans[q.eqPlan].equipment;
            q.day = days[i];
            const Equipment& e = m_equipment[q.equipment];
            // Type, group, requester and explanations stay null; title and priority are the same
            // for every row.
            ins.row({static_cast<int>(i) + 1, title, QVariant(), m_plans[m_eqPlans[q.eqPlan].plan].code,
                     QVariant(), e.code, m_departments[m_locationDepartment[e.location]],
                     m_locations[e.location], QVariant(), normal, QVariant(), statusFor(r, q.day),
                     m_dates.at(q.day)});
            m_preventive.push_back(std::move(q));
        }
        done(ins);
        say(QStringLiteral("preventive requests"));
    }

    // Writes the work orders with their checklist, parts, servicemen and calendar events from
    // stream 8. Each order is tied to a mandatory or preventive request near its own relative
    // position, so later orders refer to later requests, and its cost is the sum of the lines
    // written for it.
    void workOrders() {
        Rng r(m_options.seed, 8);
        Inserter ins(m_loader, QStringLiteral("MaintenanceWorkorder"),
                     {"WorkOrderNo",   "WorkOrderTitle",     "Automatic",
                      "TypeCode",      "RequestNo",          "MaintenancePlanCode",
                      "GroupCode",     "EquipmentCode",      "DepartmentCode",
                      "LocationCode",  "Priority",           "Status",
                      "Instructions",  "TotalCost",          "ResultNotes",
                      "ScheduledDate", "ScheduledStartTime", "ScheduledEndTime",
                      "ServiceDate",   "DownTime",           "UpTime",
                      "ResourceID"});
        Inserter checklist(m_loader, QStringLiteral("MaintenanceWorkorderChecklist"),
                           {"WorkOrderNo", "ItemNo", "OperationCode", "Duration", "Cost", "Note"});
        Inserter parts(m_loader, QStringLiteral("MaintenanceWorkorderPart"),
                       {"WorkOrderNo", "PartCode", "Quantity", "Cost", "Note"});
        Inserter servicemen(m_loader, QStringLiteral("MaintenanceWorkorderServiceman"),
                            {"WorkOrderNo", "EmployeeNo", "Notes"});
        // The columns the program's work-order post writes into the event.
        Inserter events(m_loader, QStringLiteral("MaintenanceClndEvents"),
                        {"EventID",   "ResourceID",    "Subject",    "Location",      "StartDate",
                         "StartTime", "EndDate",       "EndTime",    "CreatedOn",     "PercentComplete",
                         "Private",   "Status",        "Notes",      "Contact",       "BackColor",
                         "FontColor", "FontStyle",     "FontSize",   "Priority",      "Done",
                         "IconIndex", "AlarmMsg",      "EventKind",  "EventTypeName", "AlarmLeadIndex",
                         "Reminder",  "CategoryIndex", "ShowTimeAs", "AllDay",        "Exclusive"});
        static const char* const correctiveTypes[] = {"CM", "CM", "CM", "EMRG", "INSP"};
        static const char* const preventiveTypes[] = {"PM", "PM", "PM", "INSP", "CAL"};
        const QVariant completed = QStringLiteral("Completed");
        const QVariant empty = QString();
        const QVariant normal = QStringLiteral("Normal");
        const QVariant appt = QStringLiteral("Appt");
        const QVariant busy = QStringLiteral("Busy");
        const qint64 n = m_plan.workOrders;
        const qint64 mandatoryN = static_cast<qint64>(m_mandatory.size());
        const qint64 preventiveN = static_cast<qint64>(m_preventive.size());
        // The preventive requests up to "today" (plus a month of planned work).
        const qint64 preventiveSoFar =
            std::max<qint64>(1, std::upper_bound(m_preventive.begin(), m_preventive.end(), m_today + 30,
                                                 [](int day, const Request& q) { return day < q.day; }) -
                                    m_preventive.begin());
        // Order k sits at fraction t = k / n of the run and picks a request at the same fraction
        // of its list, give or take 20: with n = 1000, k = 500 and 400 mandatory requests the pick
        // lies in 180..220, numbered one higher.
        for (qint64 k = 0; k < n; ++k) {
            const int no = static_cast<int>(k) + 1;
            const double t = static_cast<double>(k) / static_cast<double>(n);
            // About 35% of orders come from mandatory requests.
            const bool fromMandatory = r.chance(0.35);
            int requestNo;
            const Request* request;
            int plan = -1;
            if (fromMandatory) {
                const qint64 at = std::clamp<qint64>(static_cast<qint64>(t * mandatoryN) + r.between(-20, 20),
                                                     0, mandatoryN - 1);
                request = &m_mandatory[at];
                requestNo = static_cast<int>(at) + 1;
            } else {
                // Preventive picks scale over only the requests due by today plus 30 days, but the
                // clamp allows the whole list, so the noise of up to 20 can reach a little beyond.
                const qint64 at = std::clamp<qint64>(
                    static_cast<qint64>(t * preventiveSoFar) + r.between(-20, 20), 0, preventiveN - 1);
                request = &m_preventive[at];
                requestNo = static_cast<int>(at) + 1;
                // Only preventive orders carry a plan; -1 marks the others below.
                plan = m_eqPlans[request->eqPlan].plan;
            }
            const Equipment& e = m_equipment[request->equipment];
            // Scheduled 0 to 5 days after the request, but never more than 60 days past today.
            const int day = std::min(request->day + r.between(0, 5), m_today + 60);
            const QVariant status = statusFor(r, day);
            const bool isCompleted = status == completed;
            const int startSlot = r.below(std::size(kStartTimes));
            const int resource = r.between(1, 6);

            double cost = 0;
            // Plan orders copy the first one or two operations of their plan, each charged at 45
            // per hour: 1.5 hours cost 67.5.
            if (plan >= 0) {
                const std::vector<int>& ops = m_plans[plan].operations;
                const int lines = std::min<int>(r.between(1, 2), static_cast<int>(ops.size()));
                for (int item = 0; item < lines; ++item) {
                    const double hours = m_operationHours[ops[item]];
                    const double c = money(hours * 45.0);
                    cost += c;
                    checklist.row({no, item + 1, m_operations[ops[item]], hours, c, QVariant()});
                }
            } else if (r.chance(0.6)) {
                const int op = r.below(m_plan.operations);
                const double hours = m_operationHours[op];
                const double c = money(hours * 45.0);
                cost += c;
                checklist.row({no, 1, m_operations[op], hours, c, QVariant(QStringLiteral("Fault found"))});
            }
            // Zero to two part lines, taken from the plan's parts when it has any, else from all
            // parts; each costs quantity times the part price, e.g. 3 * 12.40 = 37.20.
            for (int p = r.below(3); p > 0; --p) {
                const std::vector<int>& planParts = plan >= 0 ? m_plans[plan].parts : std::vector<int>();
                const int part = !planParts.empty()
                                     ? planParts[r.below(static_cast<qint64>(planParts.size()))]
                                     : r.below(m_plan.spareParts);
                const int qty = r.between(1, 4);
                const double c = money(qty * m_partPrice[part]);
                cost += c;
                parts.row({no, m_parts[part], qty, c, QVariant()});
            }
            // No serviceman for 10% of orders, one for 80%, two for 10%; each adds two hours at
            // that serviceman's rate.
            const double men = r.unit();
            for (int m = men < 0.1 ? 0 : (men < 0.9 ? 1 : 2); m > 0; --m) {
                const int man = r.below(m_plan.servicemen);
                cost += m_servicemenRate[man] * 2;
                servicemen.row({no, m_employees[man], QVariant()});
            }

            const QVariant resultNotes = isCompleted ? QVariant(latin(r.pick(kResultNotes))) : QVariant();
            // Drawn for every order but used only for completed ones: the service date falls 0 to
            // 2 days after scheduling, between 6:00 and 20:00.
            const int serviceMinute = r.between(6 * 60, 20 * 60);
            const QVariant serviceDate =
                isCompleted ? m_dates.at(day + r.between(0, 2), serviceMinute) : QVariant();
            const QString planName = plan >= 0 ? m_plans[plan].name : QString();
            // DownTime and UpTime are set only for completed orders from mandatory requests: three
            // hours before and two hours after the service minute on the scheduled day, kept
            // within the day, so 7:00 gives 4:00 and 9:00.
            ins.row({no,
                     plan >= 0 ? planName : request->title,
                     fromMandatory,
                     latin(fromMandatory ? r.pick(correctiveTypes) : r.pick(preventiveTypes)),
                     requestNo,
                     plan >= 0 ? QVariant(m_plans[plan].code) : QVariant(),
                     QString::asprintf("G%02d", e.group),
                     e.code,
                     m_departments[m_locationDepartment[e.location]],
                     m_locations[e.location],
                     latin(r.pick(kPriorities)),
                     status,
                     r.chance(0.4) ? QVariant(latin(r.pick(kInstructions))) : QVariant(),
                     money(cost),
                     resultNotes,
                     m_dates.at(day),
                     latin(kStartTimes[startSlot]),
                     latin(kStartTimes[(startSlot + 2) % std::size(kStartTimes)]),
                     serviceDate,
                     fromMandatory && isCompleted ? m_dates.at(day, std::max(0, serviceMinute - 180))
                                                  : QVariant(),
                     fromMandatory && isCompleted
                         ? m_dates.at(day, std::min(24 * 60 - 1, serviceMinute + 120))
                         : QVariant(),
                     resource});
            // One calendar event per work order, keyed by the order number as text and on the same
            // team; the subject is cut to 75 characters, the end date is the scheduled day at
            // 2:00, and the creation time lies up to ten days earlier. The other fields are fixed
            // values.
            events.row({QString::number(no),
                        resource,
                        (e.description + QLatin1Char(' ') + planName).left(75),
                        m_locationNames[e.location],
                        m_dates.at(day),
                        latin(kStartTimes[startSlot]),
                        m_dates.at(day, 120),
                        latin(kStartTimes[(startSlot + 2) % std::size(kStartTimes)]),
                        m_dates.at(day - r.between(0, 10), r.between(6 * 60, 18 * 60)),
                        0.0,
                        false,
                        empty,
                        resultNotes,
                        empty,
                        16777215.0,
                        -16777208.0,
                        empty,
                        8,
                        normal,
                        false,
                        -1.0,
                        empty,
                        0.0,
                        appt,
                        0.0,
                        false,
                        0,
                        busy,
                        false,
                        false});
            // Progress message every 200000 orders.
            if (no % 200000 == 0)
                say(QStringLiteral("%1 work orders").arg(no));
        }
        done(ins);
        done(checklist);
        done(parts);
        done(servicemen);
        done(events);
        say(QStringLiteral("work orders"));
    }

    Loader m_loader;
    DatagenOptions m_options;
    DatagenPlan m_plan;
    DatagenProgress m_progress;
    QDate m_origin;
    int m_today;
    Dates m_dates;
    QElapsedTimer m_clock;
    DatagenResult m_result;
    QString m_userHash;

    // Codes and names per table in insert order; position i holds the row numbered i + 1, and the
    // index fields of the structs point into these.
    std::vector<QString> m_departments, m_locations, m_locationNames, m_typeCodes, m_typeNames,
        m_manufacturers, m_breakdowns, m_employees, m_operations, m_parts;
    std::vector<int> m_locationDepartment;
    // Rates, hours and prices run parallel to the servicemen, operations and parts: same index,
    // same row.
    std::vector<double> m_servicemenRate, m_operationHours, m_partPrice;
    std::vector<Plan> m_plans;
    std::vector<std::vector<int>> m_plansOfType;
    std::vector<Equipment> m_equipment;
    std::vector<EquipmentPlan> m_eqPlans;
    std::vector<Request> m_mandatory, m_preventive;
};

} // namespace

// Runs one whole load; any std::exception, database failures included, becomes false with its
// message in *error. *result is written only on success, and either pointer may be null.
bool generate(QSqlDatabase& db, const db::Dialect& dialect, const DatagenOptions& options,
              DatagenResult* result, QString* error, const DatagenProgress& progress) {
    try {
        Generator g(db, dialect, options, progress);
        DatagenResult r = g.run();
        if (result)
            *result = std::move(r);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace kelmora::bench
