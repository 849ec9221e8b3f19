// Generation of preventive requests and work orders (data/generation/generation.h).

#include "data/generation/generation.h"

#include "data/record_rules.h"
#include "data/rules_support.h"
#include "data/schema/schema.h"
#include "data/stored_words.h"
#include "i18n/message_keys.h"
#include "platform/core/date_format.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"

#include <QSqlQuery>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace kelmora::data::generation {

namespace {

using db::FieldType;
namespace key = i18n::key;

// Milliseconds in one day; maintenanceSeries turns a period in days into a step in milliseconds
// with it.
constexpr qint64 kMsecsPerDay = 24LL * 60 * 60 * 1000;
// A period shorter than this yields nothing: a series must end within a
// number of rows a database can take in one click.
constexpr double kShortestPeriodDays = 1.0 / (24 * 60);
// The horizon of a series is this many days after today: one year of dates, and nothing beyond it.
constexpr int kHorizonDays = 365;

// Shorthand for the catalogue text of a key; all titles, priorities, statuses and prompts below go
// through it.
QString text(const char* catalogueKey) {
    return rules::text(catalogueKey);
}

// Thrown from a progress callback that asked to stop; never leaves this file.
struct StopRequested {};

// A statement on the module's connection, prepared once per connection
// and kept; every value is bound.
class Statement {
public:
    // Keeps the SQL text and the connection; nothing runs until exec, run or scalar.
    Statement(db::Connection& connection, QString text)
        : m_connection(connection)
        , m_text(std::move(text)) {}

    // Values are converted by the connection's dialect when bound and are sent in bind order, one
    // per question mark.
    Statement& bind(FieldType type, const QVariant& value) {
        m_values << m_connection.dialect().toDatabase(type, value);
        return *this;
    }
    // The text goes through db::convertValue with the given width first, so the stored value fits
    // the column.
    Statement& bindText(const QString& value, int width) {
        return bind(FieldType::Text, db::convertValue(FieldType::Text, width, value));
    }
    // Runs a statement without a result; returns the rows it touched.
    int exec() {
        // run clears the bound values, so the same Statement can be bound and run again, as the
        // renumbering loop does.
        QSqlQuery& q = run();
        const int rows = q.numRowsAffected();
        q.finish();
        m_connection.noteStatement(m_text);
        return rows;
    }
    // Runs a SELECT; the caller reads the rows and calls finish().
    QSqlQuery& run() {
        // The prepared query is taken from the connection's cache by its text, so each distinct
        // text is prepared only once.
        m_connection.open();
        QSqlQuery& q = m_connection.prepared(m_text);
        for (const QVariant& v : std::as_const(m_values))
            q.addBindValue(v);
        // Cleared before executing, so a failed run does not leave stale values for the next bind.
        m_values.clear();
        try {
            m_connection.execute(q, QStringLiteral("Generation"));
        } catch (...) {
            // A failed execution drops the cached query, so the next use of this text prepares it
            // afresh; the error is rethrown unchanged.
            m_connection.forgetPrepared(m_text);
            throw;
        }
        return q;
    }
    // The first column of the first row of a SELECT.
    QVariant scalar() {
        QSqlQuery& q = run();
        // With no row the result is a null QVariant; callers use COUNT or COALESCE so that a row
        // is always there.
        const QVariant value = q.next() ? q.value(0) : QVariant();
        q.finish();
        return value;
    }

private:
    db::Connection& m_connection;
    QString m_text;
    QVariantList m_values;
};

// Every statement in this file runs on the module's maintenance database connection.
db::Connection& connectionOf(TMaintenanceDataModule& dm) {
    return dm.MaintenanceDatabase;
}

// Dates come back through the dialect, the same way binds go out, so a stored date reads back as
// the QDateTime written.
QDateTime readDate(db::Connection& c, const QVariant& value) {
    return c.dialect().fromDatabase(FieldType::DateTime, value).toDateTime();
}

// Ends the edits under way in the datasets (post when changed, else
// cancel), as a move would: the generation reads stored values.
void settle(TMaintenanceDataModule& dm, std::initializer_list<const char*> names) {
    // Names without a dataset and closed datasets are skipped.
    for (const char* name : names)
        if (db::DataSet* d = dm.dataset(QString::fromLatin1(name)); d && d->isActive())
            d->checkBrowseMode();
}

// A dataset that is closed or empty has no current record; the commands then return their default
// result untouched.
bool hasCurrentRecord(db::DataSet& d) {
    return d.isActive() && !d.isEmpty();
}

// Locks a request's row for the rest of the transaction, so that a second
// client working on the same request waits until the first is done and
// then sees what it stored. Returns whether the row exists.
bool lockRequest(db::Connection& c, const QString& table, int requestId) {
    // Setting Status to itself changes no data but still takes the row lock; zero affected rows
    // means the request is gone.
    return Statement(c, QStringLiteral("UPDATE %1 SET Status = Status WHERE RequestID = ?").arg(table))
               .bind(FieldType::Integer, requestId)
               .exec() > 0;
}

// Matches what writeWorkOrder stores: RequestNo is the request's number and Automatic is true for
// mandatory requests.
bool workOrderExists(db::Connection& c, int requestNo, bool fromMandatory) {
    return Statement(c, QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder "
                                       "WHERE RequestNo = ? AND Automatic = ?"))
               .bind(FieldType::Integer, requestNo)
               .bind(FieldType::Boolean, fromMandatory)
               .scalar()
               .toLongLong() > 0;
}

// Whether rows of the table with the key book stock: their spare part
// exists (a booking edits the spare part).
bool rowsBookStock(db::Connection& c, const QString& table, const QString& keyColumn, FieldType keyType,
                   const QVariant& key) {
    // Table and column are formatted into the SQL text; only the key is bound. Rows whose PartCode
    // has no spare part are not counted.
    return Statement(c, QStringLiteral("SELECT COUNT(*) FROM dbo.%1 r JOIN dbo.MaintenanceSparePart s "
                                       "ON s.PartCode = r.PartCode WHERE r.%2 = ?")
                            .arg(table, keyColumn))
               .bind(keyType, key)
               .scalar()
               .toLongLong() > 0;
}

// Reports that the record was changed elsewhere, with the message text of the program's language.
[[noreturn]] void requestGone() {
    throw db::DatabaseError(lang::messageTexts().text(QStringLiteral("dbRecordChanged")));
}

// A dataset that shows rows changed by a statement reads them again; a
// rollback of the transaction under way reads them again too.
void rereadInTransaction(db::Connection& c, db::DataSet* d) {
    // A null or closed dataset has nothing on screen to read again.
    if (!d || !d->isActive())
        return;
    // Only table datasets tell the connection which table they show, so that a rollback can reread
    // them as well.
    if (auto* table = dynamic_cast<db::Table*>(d))
        c.noteTableChanged(table->tableName(), d);
    d->refresh();
}

// --- renewal ----------------------------------------------------------------------

struct PlanRow {
    // The plan code goes into each new request written for this row's dates.
    QString planCode;
    PlanSeries series;
};

// One of the equipment's requests after the renewal: a kept one (its
// number before) or a new one (its plan row); `order` ranks equal dates.
struct Entry {
    // A null date sorts before every real date, as entryBefore shows.
    QDateTime date; // null: no predicted date, first
    // Kept rows rank by their old number, new rows by the number drawn for them; every drawn
    // number is above the highest old one, so on an equal date kept rows come first.
    qint64 order = 0;
    int oldNumber = 0; // kept rows
    int plan = -1;     // new rows
};

// The ordering the renewal numbers by: null dates first, then earlier dates, then the lower order
// value.
bool entryBefore(const Entry& a, const Entry& b) {
    if (a.date.isNull() != b.date.isNull())
        return a.date.isNull();
    if (a.date != b.date)
        return a.date < b.date;
    return a.order < b.order;
}

// The equipment's plan rows in surrogate-key order; that order fixes both the number draw and the
// tie order between plans.
std::vector<PlanRow> readPlanRows(db::Connection& c, const QString& equipment, const QDate& today) {
    std::vector<PlanRow> rows;
    QSqlQuery& q = Statement(c, QStringLiteral("SELECT PlanCode, Period, LastMaintenanceDate "
                                               "FROM dbo.EquipmentMaintenancePlan WHERE EquipmentCode = ? "
                                               "ORDER BY %1")
                                    .arg(schema::kSurrogateKey))
                       .bind(FieldType::Text, equipment)
                       .run();
    while (q.next()) {
        // A null period reads as 0, below the shortest period, so that plan row gets an empty
        // series and takes no numbers.
        const double period = q.value(1).isNull() ? 0.0 : q.value(1).toDouble();
        rows.push_back({q.value(0).toString(), maintenanceSeries(period, readDate(c, q.value(2)), today)});
    }
    q.finish();
    return rows;
}

// Sets the preventive-request counter above `highest`, unless it is there
// already; adds the counter row when there is none.
void raiseCounter(db::Connection& c, qint64 highest) {
    // Only the row with the smallest surrogate key is used, the same row the renewal locks.
    const QString column = QStringLiteral("MaintenancePreventiveReqID");
    // The CASE keeps a counter already above highest, else sets it to highest + 1; counter 40 with
    // highest 57 becomes 58, counter 60 stays 60; a null counter counts as 0.
    const int changed =
        Statement(c, QStringLiteral("UPDATE dbo.NumberCounter SET %1 = CASE WHEN COALESCE(%1, 0) > ? "
                                    "THEN %1 ELSE ? END WHERE %2 = (SELECT MIN(%2) FROM dbo.NumberCounter)")
                         .arg(column, schema::kSurrogateKey))
            .bind(FieldType::Integer, int(highest))
            .bind(FieldType::Integer, int(highest + 1))
            .exec();
    // No row was updated, so the table has no counter row yet; one is added with highest + 1.
    if (changed == 0)
        Statement(c, QStringLiteral("INSERT INTO dbo.NumberCounter (%1) VALUES (?)").arg(column))
            .bind(FieldType::Integer, int(highest + 1))
            .exec();
}

} // namespace

// Dates fall at base + i * step: base is one period after the last maintenance, or after today
// when there is none. Dates before today are dropped but counted in skipped; dates after the
// horizon are never produced.
PlanSeries maintenanceSeries(double periodDays, const QDateTime& lastMaintenance, const QDate& today) {
    PlanSeries series;
    // Written as a negation so that a NaN period, which fails every comparison, also yields
    // nothing; infinite periods and an invalid today yield nothing as well.
    if (!(periodDays >= kShortestPeriodDays) || !std::isfinite(periodDays) || !today.isValid())
        return series;
    const QDateTime start = dates::naive(today);
    const QDateTime horizon = start.addDays(kHorizonDays);
    const double step = periodDays * double(kMsecsPerDay);
    const QDateTime from = lastMaintenance.isValid() ? dates::naive(lastMaintenance) : start;
    // The base is rounded once; at() rounds each i * step on its own, so error does not pile up
    // over many steps.
    const QDateTime base = from.addMSecs(std::llround(step));
    // Every date from the base on, computed from it (no sum of rounded steps).
    auto at = [&base, step](qint64 i) { return base.addMSecs(std::llround(double(i) * step)); };
    // An invalid base or one past the horizon yields an empty series, with skipped left as
    // constructed.
    if (!base.isValid() || base > horizon)
        return series;
    // Dates up to the horizon: [0, count).
    qint64 count = qint64(std::floor(double(base.msecsTo(horizon)) / step)) + 1;
    // The two loops correct the floating-point estimate so that at(count - 1) is the last date not
    // past the horizon and at(count) the first one past it.
    while (count > 0 && at(count - 1) > horizon)
        --count;
    while (at(count) <= horizon)
        ++count;
    // Dates before today: [0, first).
    qint64 first = 0;
    if (base < start) {
        // Estimated index of the first date on or after today; in the example, ceil(70 / 30) - 1 =
        // 2; at(2) is 10 days before today, so the loop below moves first to 3, 20 days after it.
        first = std::max<qint64>(0, qint64(std::ceil(double(base.msecsTo(start)) / step)) - 1);
        while (first < count && at(first) < start)
            ++first;
        while (first > 0 && at(first - 1) >= start)
            --first;
    }
    // Only a base before today sets first, and only up to count, so the min changes nothing; in
    // the example skipped is 3 and 12 dates remain.
    first = std::min(first, count);
    series.skipped = first;
    series.dates.reserve(size_t(count - first));
    for (qint64 i = first; i < count; ++i)
        series.dates.push_back(at(i));
    return series;
}

// Deletes the current equipment's inactive preventive requests, merges the kept ones with the new
// plan dates by date, and numbers them all upward from above every number in use, in one
// transaction; an invalid today means the current date.
RenewalResult renewPreventiveRequests(TMaintenanceDataModule& dm, Prompts& prompts, const QDate& todayIn) {
    RenewalResult result;
    const QDate today = todayIn.isValid() ? todayIn : dates::now().date();
    db::Connection& c = connectionOf(dm);
    db::DataSet& equipment = dm[QStringLiteral("EquipmentTable")];
    db::DataSet& requests = dm[QStringLiteral("AutomaticTable")];
    settle(dm, {"EquipmentMPlanTable", "EquipmentTable", "AutomaticTable"});
    // No current equipment, or one without a code, returns the default result without prompting.
    if (!hasCurrentRecord(equipment))
        return result;
    const QString code = equipment[QStringLiteral("EquipmentCode")].asString();
    if (code.isEmpty())
        return result;
    const QString department = equipment[QStringLiteral("DepartmentCode")].asString();
    const QString location = equipment[QStringLiteral("LocationCode")].asString();

    // Cancelling the prompt stops before any rights check or database work.
    if (!prompts.confirm(text(key::AutomaticRequestswillbeRenewed))) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    rules::insertCheck(RightsArea::WorkOrders);

    // The plan rows are read before the transaction; their series depend only on the plan rows and
    // today.
    const std::vector<PlanRow> plans = readPlanRows(c, code, today);
    const QString title = text(key::Createdbysystem);
    const QString priority = text(key::Normal);
    const QString pending = text(key::Pending);

    try {
        db::Transaction transaction(c);
        // Renewals and number draws of other clients wait from here on.
        Statement(
            c, QStringLiteral("UPDATE dbo.NumberCounter SET MaintenancePreventiveReqID = "
                              "MaintenancePreventiveReqID WHERE %1 = (SELECT MIN(%1) FROM dbo.NumberCounter)")
                   .arg(schema::kSurrogateKey))
            .exec();
        // Read after the counter lock, so two renewals cannot both start from the same highest
        // number.
        const qint64 highest =
            Statement(
                c, QStringLiteral("SELECT COALESCE(MAX(RequestID), 0) FROM dbo.MaintenanceAutomaticRequest"))
                .scalar()
                .toLongLong();

        // "Active" in any language the program knows is active: a request
        // made active by a client in another language stays.
        const QStringList activeTexts = storedWordTexts(key::Active);
        // One placeholder per known spelling of the active status; the spellings are bound after
        // the equipment code, in the same order.
        QStringList marks;
        for (qsizetype i = 0; i < activeTexts.size(); ++i)
            marks << QStringLiteral("?");
        Statement remove(c, QStringLiteral("DELETE FROM dbo.MaintenanceAutomaticRequest "
                                           "WHERE EquipmentCode = ? AND Status NOT IN (%1)")
                                .arg(marks.join(QStringLiteral(", "))));
        remove.bind(FieldType::Text, code);
        for (const QString& text : activeTexts)
            remove.bind(FieldType::Text, text);
        // The number of deleted rows is reported as is; the kept rows still hold their old numbers
        // until renumbered below.
        result.deleted = remove.exec();

        // The equipment's requests that stay: the active ones and those
        // without a status.
        std::vector<Entry> entries;
        {
            QSqlQuery& q =
                Statement(c, QStringLiteral("SELECT RequestID, PredictedDate FROM "
                                            "dbo.MaintenanceAutomaticRequest WHERE EquipmentCode = ?"))
                    .bind(FieldType::Text, code)
                    .run();
            while (q.next()) {
                const int number = q.value(0).toInt();
                // A kept row ranks by its own number and remembers it so its row can be found
                // again for the renumbering.
                entries.push_back({readDate(c, q.value(1)), number, number, -1});
            }
            q.finish();
        }

        // The numbers the series take, skipped dates included.
        qint64 counter = highest;
        for (size_t p = 0; p < plans.size(); ++p) {
            counter += plans[p].series.skipped;
            for (const QDateTime& date : plans[p].series.dates)
                entries.push_back({date, ++counter, 0, int(p)});
        }
        // The final numbers run from counter + 1 to counter + entries, and each must fit an int;
        // the check comes before anything is renumbered or written.
        if (counter + qint64(entries.size()) > INT_MAX)
            throw db::DatabaseError(
                QStringLiteral("The preventive requests of %1 would need numbers beyond the largest one.")
                    .arg(code));
        // Stable, though entryBefore already breaks ties by order.
        std::stable_sort(entries.begin(), entries.end(), entryBefore);

        const qint64 total = qint64(entries.size());
        Statement renumber(c, QStringLiteral("UPDATE dbo.MaintenanceAutomaticRequest SET RequestID = ? "
                                             "WHERE RequestID = ?"));
        const QString insertText = QStringLiteral("INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, "
                                                  "RequestTitle, EquipmentCode, DepartmentCode, "
                                                  "LocationCode, MaintenancePlanCode, Priority, Status, "
                                                  "PredictedDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Final numbers start above every drawn number, and drawn numbers start above every old
        // one, so a renumbered row never takes a number another row still holds. Example: counter
        // 108 and 7 entries give 109 to 115.
        qint64 number = counter;
        qint64 done = 0;
        for (const Entry& e : entries) {
            ++number;
            if (e.plan < 0) {
                // The same prepared statement is rebound for every kept row.
                renumber.bind(FieldType::Integer, int(number)).bind(FieldType::Integer, e.oldNumber).exec();
                ++result.renumbered;
            } else {
                // A new request takes the equipment's department and location and the catalogue
                // texts read before the transaction; titles are cut to 150 characters, codes to
                // 15.
                Statement(c, insertText)
                    .bind(FieldType::Integer, int(number))
                    .bindText(title, 150)
                    .bindText(code, 15)
                    .bindText(department, 15)
                    .bindText(location, 15)
                    .bindText(plans[size_t(e.plan)].planCode, 15)
                    .bindText(priority, 20)
                    .bindText(pending, 20)
                    .bind(FieldType::DateTime, e.date)
                    .exec();
                ++result.written;
            }
            // A false from the progress callback stops the run; the exception leaves the
            // transaction scope without a commit.
            if (!prompts.progress(++done, total))
                throw StopRequested();
        }
        // With no entries the first and last numbers stay as constructed.
        if (!entries.empty()) {
            result.firstNumber = int(counter + 1);
            result.lastNumber = int(number);
        }
        // Without entries number equals counter, which is not below highest; the max keeps the
        // counter from moving below numbers already in use.
        raiseCounter(c, std::max(number, highest));
        transaction.commit();
    } catch (const StopRequested&) {
        // A stopped run reports no counts at all, only the stopped outcome, and the requests
        // dataset is not refreshed.
        result = RenewalResult();
        result.outcome = Outcome::Stopped;
        return result;
    }
    result.outcome = Outcome::Done;
    // Only after a commit does the list of requests show the renumbered and new rows.
    if (requests.isActive())
        requests.refresh();
    return result;
}

// --- work orders ------------------------------------------------------------------

CopiedRows copyPlanRows(TMaintenanceDataModule& dm) {
    // Copies the plan's checklist and spare-part rows into the work order's detail datasets, field
    // by field; the counts cover only rows that were posted.
    CopiedRows copied;
    struct Copy {
        const char* from;
        const char* to;
        std::initializer_list<const char*> fields;
        int* count;
    };
    const Copy copies[] = {
        {"MPChecklistTable", "WOChecklistTable", {"ItemNo", "OperationCode", "Duration"}, &copied.checklist},
        {"MPlanSparePartTable", "WOPartsTable", {"PartCode", "Quantity"}, &copied.parts},
    };
    // Checklist rows are copied before part rows; both source and target datasets are opened
    // first.
    for (const Copy& copy : copies) {
        db::DataSet& from = dm[QString::fromLatin1(copy.from)];
        db::DataSet& to = dm[QString::fromLatin1(copy.to)];
        from.open();
        to.open();
        for (from.first(); !from.eof(); from.next()) {
            try {
                // Each row is appended and posted on its own, so a refused row leaves out only
                // itself.
                to.append();
                for (const char* field : copy.fields)
                    to[QString::fromLatin1(field)].setValue(from[QString::fromLatin1(field)].value());
                to.post();
                // Incremented only after post returns, so a failed row is never counted.
                ++*copy.count;
            } catch (const std::exception&) {
                // The row is left out; a refusal has shown its message.
                // SilentAbort is a std::exception too.
                if (to.isEditing())
                    to.cancel();
            }
        }
    }
    return copied;
}

namespace {

// The request fields a work order is made from, read once before the transaction.
struct RequestValues {
    int id = 0;
    QString title, type, plan, equipment, department, location;
    QDateTime predicted;
};

// Fills the work order being inserted; the flag decides the title, the Automatic value, and
// whether plan code and scheduled date are set.
void writeWorkOrder(db::DataSet& wo, const RequestValues& r, bool fromMandatory) {
    auto set = [&wo](const char* field, const QVariant& value) {
        wo[QString::fromLatin1(field)].setValue(value);
    };
    set("WorkOrderTitle", fromMandatory ? r.title : text(key::AutomaticRequest));
    set("TypeCode", r.type);
    set("RequestNo", r.id);
    set("Automatic", fromMandatory);
    // Only preventive requests carry a plan code and a predicted date.
    if (!fromMandatory)
        set("MaintenancePlanCode", r.plan);
    set("EquipmentCode", r.equipment);
    set("DepartmentCode", r.department);
    set("LocationCode", r.location);
    if (!fromMandatory)
        set("ScheduledDate", r.predicted.isValid() ? QVariant(r.predicted) : QVariant());
    set("Priority", text(key::Normal));
    set("Status", text(key::Pending));
}

// Plan code and predicted date are read only for preventive requests; a null predicted date stays
// an invalid QDateTime.
RequestValues readRequest(db::DataSet& request, bool fromMandatory) {
    auto s = [&request](const char* field) { return request[QString::fromLatin1(field)].asString(); };
    RequestValues r;
    r.id = request[QStringLiteral("RequestID")].asInteger();
    r.title = s("RequestTitle");
    r.type = s("TypeCode");
    r.equipment = s("EquipmentCode");
    r.department = s("DepartmentCode");
    r.location = s("LocationCode");
    if (!fromMandatory) {
        r.plan = s("MaintenancePlanCode");
        const db::Field& predicted = request[QStringLiteral("PredictedDate")];
        if (!predicted.isNull())
            r.predicted = predicted.asDateTime();
    }
    return r;
}

// Inside the transaction under way: locks the request's row and, unless a
// work order is open for the request already, inserts and posts the work
// order made from it. When one is open already, the transaction is taken
// back, the user is told, and false is returned.
bool insertWorkOrder(db::Connection& c, db::Transaction& transaction, Prompts& prompts, db::DataSet& wo,
                     const RequestValues& r, bool fromMandatory, WorkOrderResult& result) {
    // The request table follows the request kind; the lock and the existence check use the same
    // number.
    const QString table = fromMandatory ? QStringLiteral("dbo.MaintenanceMandatoryRequest")
                                        : QStringLiteral("dbo.MaintenanceAutomaticRequest");
    // The lock comes before the check, so a second client waits here and then sees the first
    // client's work order.
    const bool exists = lockRequest(c, table, r.id);
    // An open work order wins over a vanished request: the user is told it is already open.
    if (workOrderExists(c, r.id, fromMandatory)) {
        transaction.rollback();
        prompts.inform(text(key::Workorderisalreadyopen));
        result.outcome = Outcome::AlreadyOpen;
        return false;
    }
    if (!exists)
        requestGone();
    // WorkOrderNo is read after post, once the stored row has its number.
    wo.open();
    wo.insert();
    writeWorkOrder(wo, r, fromMandatory);
    wo.post();
    result.workOrderNo = wo[QStringLiteral("WorkOrderNo")].asInteger();
    return true;
}

} // namespace

// Creates the work order from the current mandatory request and marks the request active, both in
// one transaction.
WorkOrderResult createWorkOrderFromMandatoryRequest(TMaintenanceDataModule& dm, Prompts& prompts) {
    WorkOrderResult result;
    db::Connection& c = connectionOf(dm);
    db::DataSet& request = dm[QStringLiteral("MandatoryTable")];
    db::DataSet& wo = dm[QStringLiteral("WOTable")];
    settle(dm, {"MandatoryTable", "WOChecklistTable", "WOPartsTable", "WOServicemanTable", "WOTable"});
    // No current request returns the default result without prompting.
    if (!hasCurrentRecord(request))
        return result;
    if (!prompts.confirm(text(key::Workorderwillbecreated))) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    rules::insertCheck(RightsArea::WorkOrders);
    // The request itself is edited below, so request edit rights are needed besides work order
    // insert rights.
    rules::editCheck(RightsArea::Requests);
    const RequestValues r = readRequest(request, true);

    db::Transaction transaction(c);
    // On an already open work order insertWorkOrder has rolled back and set the outcome; nothing
    // more is done.
    if (!insertWorkOrder(c, transaction, prompts, wo, r, true, result))
        return result;
    // The status uses the active text of the current language; the renewal treats every known
    // spelling as active.
    request.edit();
    request[QStringLiteral("Status")].setAsString(text(key::Active));
    request.post();
    transaction.commit();
    result.outcome = Outcome::Done;
    return result;
}

// Creates the work order from the current preventive request, copies the plan's checklist and
// parts into it when the plan is found, and deletes the request, all in one transaction.
WorkOrderResult createWorkOrderFromPreventiveRequest(TMaintenanceDataModule& dm, Prompts& prompts) {
    WorkOrderResult result;
    db::Connection& c = connectionOf(dm);
    db::DataSet& request = dm[QStringLiteral("AutomaticTable")];
    db::DataSet& wo = dm[QStringLiteral("WOTable")];
    db::DataSet& plans = dm[QStringLiteral("MPlanTable")];
    settle(dm, {"AutomaticTable", "WOChecklistTable", "WOPartsTable", "WOServicemanTable", "WOTable",
                "MPChecklistTable", "MPlanSparePartTable", "MPlanTable"});
    if (!hasCurrentRecord(request))
        return result;
    if (!prompts.confirm(text(key::Workorderwillbecreated2))) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    rules::insertCheck(RightsArea::WorkOrders);
    const RequestValues r = readRequest(request, false);
    plans.open();
    // A request without a plan code never looks the plan up; planFound then stays false and no
    // rows are copied.
    result.planFound = !r.plan.isEmpty() && plans.findKey({r.plan});
    // Description edit rights are checked only when the plan has part rows whose spare part
    // exists.
    if (result.planFound && rowsBookStock(c, QStringLiteral("MaintenancePlanSparePart"),
                                          QStringLiteral("PlanCode"), FieldType::Text, r.plan))
        rules::editCheck(RightsArea::Descriptions);

    {
        db::Transaction transaction(c);
        if (!insertWorkOrder(c, transaction, prompts, wo, r, false, result))
            return result;
        if (result.planFound) {
            const CopiedRows copied = copyPlanRows(dm);
            result.checklistRows = copied.checklist;
            result.partRows = copied.parts;
        }
        // The request is gone once its work order exists; the automatic list no longer offers it.
        Statement(c, QStringLiteral("DELETE FROM dbo.MaintenanceAutomaticRequest WHERE RequestID = ?"))
            .bind(FieldType::Integer, r.id)
            .exec();
        transaction.commit();
    }
    // The list without the request, on its first row.
    request.close();
    // Closing and reopening makes the list read without the deleted request.
    request.open();
    result.outcome = Outcome::Done;
    return result;
}

// --- applying a plan --------------------------------------------------------------

ApplyPlanResult applyPlanToWorkOrder(TMaintenanceDataModule& dm, Prompts& prompts) {
    // Replaces the work order's checklist and part rows with those of a chosen plan; the part
    // quantities booked before are given back to stock.
    ApplyPlanResult result;
    db::Connection& c = connectionOf(dm);
    db::DataSet& wo = dm[QStringLiteral("WOTable")];
    db::DataSet& plans = dm[QStringLiteral("MPlanTable")];
    // Only a work order being edited or inserted can take a plan; otherwise the default result
    // returns without prompting.
    if (!wo.isEditing())
        return result;
    // The prompt is offered the work order's current plan code; an empty answer cancels.
    const QString chosen = prompts.choosePlan(wo[QStringLiteral("MaintenancePlanCode")].asString());
    if (chosen.isEmpty()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    rules::insertCheck(RightsArea::WorkOrders);
    settle(dm, {"WOChecklistTable", "WOPartsTable", "MPChecklistTable", "MPlanSparePartTable", "MPlanTable"});
    plans.open();
    const bool planFound = plans.findKey({chosen});
    const int number = wo[QStringLiteral("WorkOrderNo")].asInteger();
    // Description edit rights are needed when existing part rows or the chosen plan's part rows
    // book stock.
    if (rowsBookStock(c, QStringLiteral("MaintenanceWorkorderPart"), QStringLiteral("WorkOrderNo"),
                      FieldType::Integer, number) ||
        (planFound && rowsBookStock(c, QStringLiteral("MaintenancePlanSparePart"), QStringLiteral("PlanCode"),
                                    FieldType::Text, chosen)))
        rules::editCheck(RightsArea::Descriptions);

    db::DataSet* checklist = dm.dataset(QStringLiteral("WOChecklistTable"));
    db::DataSet* parts = dm.dataset(QStringLiteral("WOPartsTable"));
    db::DataSet* spareParts = dm.dataset(QStringLiteral("SparePartTable"));
    // Kept so that a failure can put the plan code back.
    const QVariant previousCode = wo[QStringLiteral("MaintenancePlanCode")].value();
    try {
        db::Transaction transaction(c);
        wo[QStringLiteral("MaintenancePlanCode")].setAsString(chosen);
        if (wo.state() == db::DataSetState::Insert) {
            // Stored first: the rows below belong to a stored work order,
            // which stays open for editing.
            wo.post();
            wo.edit();
        }
        // The removed part rows give their quantities back.
        std::vector<std::pair<QString, double>> booked;
        {
            // Quantities are summed per part code; rows without a part code book nothing and are
            // left out.
            QSqlQuery& q = Statement(c, QStringLiteral("SELECT PartCode, COALESCE(SUM(Quantity), 0) FROM "
                                                       "dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = ? "
                                                       "AND PartCode IS NOT NULL GROUP BY PartCode"))
                               .bind(FieldType::Integer, number)
                               .run();
            while (q.next())
                booked.emplace_back(q.value(0).toString(), q.value(1).toDouble());
            q.finish();
        }
        result.removedPartRows =
            Statement(c, QStringLiteral("DELETE FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = ?"))
                .bind(FieldType::Integer, number)
                .exec();
        // A zero sum books nothing and is skipped.
        for (const auto& [partCode, quantity] : booked)
            if (quantity != 0.0)
                data::bookStock(dm.DeleteQuery(), partCode, quantity);
        result.removedChecklistRows =
            Statement(c,
                      QStringLiteral("DELETE FROM dbo.MaintenanceWorkorderChecklist WHERE WorkOrderNo = ?"))
                .bind(FieldType::Integer, number)
                .exec();
        // The detail datasets read again after the deletes; the spare parts only when stock was
        // booked back.
        rereadInTransaction(c, checklist);
        rereadInTransaction(c, parts);
        if (!booked.empty())
            rereadInTransaction(c, spareParts);
        // A chosen plan that is not found clears the rows and copies none.
        if (planFound) {
            const CopiedRows copied = copyPlanRows(dm);
            result.checklistRows = copied.checklist;
            result.partRows = copied.parts;
        }
        transaction.commit();
    } catch (...) {
        // A work order still open keeps its plan code as it was.
        if (wo.isEditing() && wo[QStringLiteral("MaintenancePlanCode")].value() != previousCode)
            wo[QStringLiteral("MaintenancePlanCode")].setValue(previousCode);
        throw;
    }
    // The chosen code is reported only after the commit.
    result.planCode = chosen;
    result.outcome = Outcome::Done;
    return result;
}

} // namespace kelmora::data::generation
