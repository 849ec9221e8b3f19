// The record rules that run at every save, repeated many times:
//
// - one number draw (drawNumber) on a query of the program's connection,
//   10,000 times, against the engine's command-line client running the
//   same UPDATE ... RETURNING 10,000 times from one script;
// - one stock booking (bookStock), 10,000 times, the same way;
// - a work-order post through the data module with its rules bound (number
//   drawn at insert, the row stored, its calendar event written, the plan
//   row's last date set, one transaction), 1,000 times, against the
//   client running the statements such a post needs: time per post.
//
// Every draw and booking commits on its own on both sides. The bookings
// alternate +1 and -1, so the stock ends where it started.

#include "bench/harness/bench_harness.h"
#include "bench/harness/bench_main_form.h"
#include "data/dataset_defs.h"
#include "data/main_form_link.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "i18n/catalogues.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

const QString kCounter = QStringLiteral("MaintenanceWorkOrderID");

// A value of our own (read from the database) as a literal of the
// client's script; quotes doubled.
QString literal(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The client's script runs with the synchronous level the program sets on
// its connection (the journal mode is kept in the file).
QStringList clientPrelude(const BenchConfig& config) {
    if (config.engine == db::Engine::SQLite)
        return {QStringLiteral("PRAGMA dbo.synchronous=NORMAL")};
    return {};
}

QVariant scalar(QSqlDatabase& sql, const QString& statement) {
    QSqlQuery q(sql);
    if (!q.exec(statement) || !q.next())
        throw std::runtime_error((statement + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.value(0);
}

qint64 counterValue(QSqlDatabase& sql) {
    return scalar(sql, QStringLiteral("SELECT COALESCE(%1, 0) FROM dbo.NumberCounter ORDER BY RowKey LIMIT 1")
                           .arg(kCounter))
        .toLongLong();
}

// The statement drawNumber runs, as the client runs it.
QString drawStatement() {
    return QStringLiteral("UPDATE dbo.NumberCounter SET %1 = COALESCE(%1, 0) + 1 WHERE RowKey = (SELECT "
                          "MIN(RowKey) FROM dbo.NumberCounter) RETURNING %1 - 1 AS DrawnNumber")
        .arg(kCounter);
}

void benchDraws(const BenchConfig& config, db::Connection& connection, QSqlDatabase& check, int times) {
    db::DatasetDef def;
    def.name = QStringLiteral("DrawQuery");
    def.kind = db::DatasetKind::Query;
    db::Query query(def, &connection);

    QStringList statements = clientPrelude(config);
    for (int i = 0; i < times; ++i)
        statements << drawStatement();
    ClientRun client(config, statements);
    const Comparison c = compareMs(
        config,
        [&] {
            const qint64 before = counterValue(check);
            int expected = int(before);
            for (int i = 0; i < times; ++i) {
                if (data::drawNumber(query, data::CounterColumn::WorkOrder) != expected++)
                    throw std::runtime_error("a draw returned a number out of turn");
            }
            if (counterValue(check) != before + times)
                throw std::runtime_error("the counter did not rise by the number of draws");
        },
        client);
    report(config, QStringLiteral("rules: number draw x%1").arg(times), c.program, c.reference);
}

void benchBookings(const BenchConfig& config, db::Connection& connection, QSqlDatabase& check, int times) {
    const QString part =
        scalar(check, QStringLiteral("SELECT MIN(PartCode) FROM dbo.MaintenanceSparePart")).toString();
    if (part.isEmpty())
        throw std::runtime_error("the database has no spare part");
    const QString stockSql =
        QStringLiteral(
            "SELECT COALESCE(CurrentQuantity, 0) FROM dbo.MaintenanceSparePart WHERE PartCode = %1")
            .arg(literal(part));
    db::DatasetDef def;
    def.name = QStringLiteral("StockQuery");
    def.kind = db::DatasetKind::Query;
    db::Query query(def, &connection);

    QStringList statements = clientPrelude(config);
    for (int i = 0; i < times; ++i)
        statements << QStringLiteral("UPDATE dbo.MaintenanceSparePart SET CurrentQuantity = "
                                     "COALESCE(CurrentQuantity, 0) + %1 WHERE PartCode = %2")
                          .arg(i % 2 == 0 ? 1 : -1)
                          .arg(literal(part));
    const double before = scalar(check, stockSql).toDouble();
    ClientRun client(config, statements);
    const Comparison c = compareMs(
        config,
        [&] {
            for (int i = 0; i < times; ++i) {
                if (data::bookStock(query, part, i % 2 == 0 ? 1.0 : -1.0) != 1)
                    throw std::runtime_error("a booking changed no row");
            }
        },
        client);
    // An even number of alternating bookings per run (the program's and the
    // client's alike): back where it began.
    if (scalar(check, stockSql).toDouble() != before)
        throw std::runtime_error("the stock is not where the bookings left it");
    report(config, QStringLiteral("rules: stock booking x%1").arg(times), c.program, c.reference);
}

struct PostTarget {
    QString equipment;
    QString plan;
    QString location;
};

PostTarget postTarget(QSqlDatabase& sql) {
    PostTarget t;
    QSqlQuery q(sql);
    if (!q.exec(QStringLiteral("SELECT EquipmentCode, PlanCode FROM dbo.EquipmentMaintenancePlan WHERE "
                               "PlanCode IS NOT NULL ORDER BY EquipmentCode, PlanCode LIMIT 1")) ||
        !q.next())
        throw std::runtime_error("the database has no equipment plan row");
    t.equipment = q.value(0).toString();
    t.plan = q.value(1).toString();
    t.location =
        scalar(sql, QStringLiteral("SELECT MIN(LocationCode) FROM dbo.MaintenanceLocation")).toString();
    return t;
}

// What one post needs of the database, for the client: the number drawn,
// the row stored, the three names looked up, the event looked for and
// stored, the plan row's date set; the numbers come from the counter
// itself, so the script can run again.
QStringList postStatements(const PostTarget& t) {
    const QString drawn =
        QStringLiteral("(SELECT %1 - 1 FROM dbo.NumberCounter WHERE RowKey = (SELECT MIN(RowKey) FROM "
                       "dbo.NumberCounter))")
            .arg(kCounter);
    const QString eventId = QStringLiteral("CAST(%1 AS VARCHAR(36))").arg(drawn);
    const QString scheduled = literal(QStringLiteral("2026-02-10T00:00:00.000"));
    const QString ends = literal(QStringLiteral("2026-02-10T02:00:00.000"));
    const QString served = literal(QStringLiteral("2026-02-11T00:00:00.000"));
    return {
        drawStatement(),
        QStringLiteral("BEGIN"),
        QStringLiteral(
            "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, EquipmentCode, MaintenancePlanCode, "
            "LocationCode, ScheduledDate, ScheduledStartTime, ServiceDate, ResultNotes) VALUES "
            "(%1, %2, %3, %4, %5, '6:30 AM', %6, 'Checked and cleaned')")
            .arg(drawn, literal(t.equipment), literal(t.plan), literal(t.location), scheduled, served),
        QStringLiteral("SELECT Description FROM dbo.Equipment WHERE EquipmentCode = %1")
            .arg(literal(t.equipment)),
        QStringLiteral("SELECT PlanName FROM dbo.MaintenancePlan WHERE PlanCode = %1").arg(literal(t.plan)),
        QStringLiteral("SELECT LocationName FROM dbo.MaintenanceLocation WHERE LocationCode = %1")
            .arg(literal(t.location)),
        QStringLiteral("SELECT * FROM dbo.MaintenanceClndEvents WHERE EventID = %1").arg(eventId),
        QStringLiteral(
            "INSERT INTO dbo.MaintenanceClndEvents (EventID, ResourceID, Subject, Location, StartDate, "
            "EndDate, "
            "StartTime, EndTime, CreatedOn, PercentComplete, Private, Status, Notes, Contact, BackColor, "
            "FontColor, FontStyle, FontSize, Priority, Done, IconIndex, AlarmMsg, EventKind, EventTypeName, "
            "AlarmLeadIndex, Reminder, CategoryIndex, ShowTimeAs, AllDay, Exclusive) VALUES (%1, 0, "
            "(SELECT SUBSTR(e.Description || ' ' || p.PlanName, 1, 75) FROM dbo.Equipment e, "
            "dbo.MaintenancePlan p WHERE e.EquipmentCode = %2 AND p.PlanCode = %3), (SELECT LocationName "
            "FROM dbo.MaintenanceLocation WHERE LocationCode = %4), %5, %6, '6:30 AM', '', %7, 0, FALSE, "
            "'', 'Checked and cleaned', '', 16777215, -16777208, '', 8, 'Normal', FALSE, -1, '', 0, "
            "'Appt', 0, FALSE, 0, 'Busy', FALSE, FALSE)")
            .arg(eventId, literal(t.equipment), literal(t.plan), literal(t.location), scheduled, ends,
                 served),
        QStringLiteral("UPDATE dbo.EquipmentMaintenancePlan SET LastMaintenanceDate = %1 WHERE EquipmentCode "
                       "= %2 AND PlanCode = %3")
            .arg(served, literal(t.equipment), literal(t.plan)),
        QStringLiteral("COMMIT"),
    };
}

void benchPosts(const BenchConfig& config, QSqlDatabase& check, int times) {
    const PostTarget target = postTarget(check);

    // The module logs in with the program folder's local settings.
    QTemporaryDir home;
    if (!home.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    useProgramFolder(home.path(), config);
    data::setMainFormLink(nullptr);
    auto dm =
        std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(), data::bindRecordRules);
    BenchMainForm form;
    data::setMainFormLink(&form);
    data::Session& s = data::session();
    s.CurrentUserName = QStringLiteral("Admin");
    for (QString* level : {&s.AuthRequests, &s.AuthWorkOrders, &s.AuthEquipments, &s.AuthMaintenancePlans,
                           &s.AuthCalendar, &s.AuthDescriptions})
        *level = QStringLiteral("Insert/Delete");

    db::DataSet& wo = (*dm)[QStringLiteral("WOTable")];
    const QDateTime scheduled(QDate(2026, 2, 10), QTime(0, 0));
    const QDateTime served(QDate(2026, 2, 11), QTime(0, 0));
    const auto eventsOf = [&] {
        return scalar(check, QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceClndEvents")).toLongLong();
    };
    QStringList statements = clientPrelude(config);
    for (int i = 0; i < times; ++i)
        statements << postStatements(target);
    const auto posts = [&] {
        const qint64 eventsBefore = eventsOf();
        for (int i = 0; i < times; ++i) {
            wo.insert();
            wo[QStringLiteral("EquipmentCode")].setAsString(target.equipment);
            wo[QStringLiteral("MaintenancePlanCode")].setAsString(target.plan);
            wo[QStringLiteral("LocationCode")].setAsString(target.location);
            wo[QStringLiteral("ScheduledDate")].setAsDateTime(scheduled);
            wo[QStringLiteral("ScheduledStartTime")].setAsString(QStringLiteral("6:30 AM"));
            wo[QStringLiteral("ServiceDate")].setAsDateTime(served);
            wo[QStringLiteral("ResultNotes")].setAsString(QStringLiteral("Checked and cleaned"));
            wo.post();
        }
        if (!form.messages.isEmpty())
            throw std::runtime_error(("a rule refused the post: " + form.messages.front()).toStdString());
        if (eventsOf() != eventsBefore + times)
            throw std::runtime_error("not every post wrote its calendar event");
    };
    ClientRun client(config, statements);
    const Comparison c = compareMs(config, posts, client);
    const qint64 rssKb = peakRssKb();
    // The statements of one post (transaction statements included),
    // against those of the floor below.
    qint64 sent = 0;
    {
        StatementRecorder recorder(config, dm->MaintenanceDatabase);
        wo.insert();
        wo[QStringLiteral("EquipmentCode")].setAsString(target.equipment);
        wo[QStringLiteral("MaintenancePlanCode")].setAsString(target.plan);
        wo[QStringLiteral("LocationCode")].setAsString(target.location);
        wo[QStringLiteral("ServiceDate")].setAsDateTime(served);
        wo.post();
        sent = recorder.statements().size();
        std::fprintf(stderr, "  one work-order post sends:\n");
        for (const QString& s : recorder.statements())
            std::fprintf(stderr, "    %s\n", qPrintable(s.left(110)));
    }
    data::setMainFormLink(nullptr);
    dm.reset();
    qunsetenv("KELMORA_HOME");

    report(config, QStringLiteral("rules: work-order post (per post, of %1)").arg(times), c.program / times,
           c.reference / times);
    report(config, QStringLiteral("rules: statements per work-order post"), double(sent),
           double(postStatements(target).size()), QStringLiteral("statements"));
    std::fprintf(stderr, "  peak memory with the data module: %lld kB\n", static_cast<long long>(rssKb));
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(
        argc, argv, QStringLiteral("Record rules repeated: number draws, stock bookings, work-order posts."),
        [](const BenchConfig& config) {
            const int draws = config.quick ? 1000 : 10000;
            const int posts = config.quick ? 100 : 1000;
            data::installSchemaTableInfo();
            db::setAliasOverride(QStringLiteral("BenchAlias"), config.alias());
            QSqlDatabase check = openDatabase(config, QStringLiteral("bench-rules-check"));
            {
                db::Connection connection(QStringLiteral("BenchRules"), QStringLiteral("BenchAlias"));
                connection.setParam(QStringLiteral("USER NAME"), config.user);
                connection.open();
                benchDraws(config, connection, check, draws);
                benchBookings(config, connection, check, draws);
                connection.close();
            }
            benchPosts(config, check, posts);
            check = QSqlDatabase();
            closeDatabase(QStringLiteral("bench-rules-check"));
        });
}
