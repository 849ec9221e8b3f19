#include "platform/core/date_format.h"
#include "platform/db/field.h"
#include "tests/platform/db/dataset_fixture.h"
#include "tests/support/time_zone_guard.h"

#include <QSqlQuery>

namespace kelmora::test {
namespace {

using db::Dialect;
using db::FieldType;

class NaiveDates : public DataSetTest {
protected:
    db::Table& workOrders() {
        return table("WOTable", QStringLiteral("dbo.MaintenanceWorkorder"),
                     {field("WorkOrderNo", FieldType::Integer), field("ScheduledDate", FieldType::DateTime),
                      field("ServiceDate", FieldType::DateTime)},
                     "WorkOrderNo");
    }
    std::unique_ptr<db::Query> query() {
        db::DatasetDef def;
        def.name = QStringLiteral("DateQuery");
        def.kind = db::DatasetKind::Query;
        return std::make_unique<db::Query>(def, conn.get());
    }
    // The column as the driver gives it, read back through the dialect.
    QDateTime stored(const char* column, int workOrder) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = ?")
                      .arg(QLatin1String(column)));
        q.addBindValue(workOrder);
        EXPECT_TRUE(q.exec() && q.next()) << column;
        const QVariant raw = q.value(0);
        EXPECT_FALSE(raw.isNull()) << column << " is stored";
        return Dialect(engine()).fromDatabase(FieldType::DateTime, raw).toDateTime();
    }
};

// A reading that the local clock skips is assigned (as the local date-time
// a caller makes of it, and as a naive one), stored, read back by a fresh
// dataset and shown, in the zone whose clock skips it.
TEST_P(NaiveDates, SkippedReadingsRoundTripThroughFieldAndDatabase) {
    int no = 0;
    for (const SkippedReading& r : kSkippedReadings) {
        SCOPED_TRACE(r.zone);
        ScopedTimeZone zone(r.zone);
        ASSERT_TRUE(localClockSkips(r.date, r.time)) << "the zone is in force";
        const QDateTime want = dates::naive(r.date, r.time);

        db::Table& t = workOrders();
        t.open();
        t.insert();
        t["WorkOrderNo"].setAsInteger(++no);
        t["ScheduledDate"].setAsDateTime(QDateTime(r.date, r.time)); // local, not valid
        t["ServiceDate"].setAsDateTime(want);
        EXPECT_EQ(t["ScheduledDate"].asDateTime(), want);
        t.post();
        t.close();

        EXPECT_EQ(stored("ScheduledDate", no), want);
        EXPECT_EQ(stored("ServiceDate", no), want);

        db::Table& fresh = workOrders();
        fresh.open();
        ASSERT_TRUE(fresh.findKey({no}));
        for (const char* name : {"ScheduledDate", "ServiceDate"}) {
            const db::Field& f = fresh[QString::fromLatin1(name)];
            EXPECT_FALSE(f.isNull()) << name;
            EXPECT_EQ(f.asDateTime(), want) << name;
            EXPECT_EQ(f.asDateTime().timeSpec(), Qt::UTC) << name;
            EXPECT_EQ(f.displayText(), dates::dateTimeToText(want)) << name;
        }
        // Hours added to a reading never jump over the skipped hour.
        EXPECT_EQ(fresh["ScheduledDate"].asDateTime().addSecs(3600).time(), r.time.addSecs(3600));
        fresh.close();
    }
}

// Midnight of a day the Santiago clock starts at 01:00, written by another
// client (SQLite holds it as text, PostgreSQL as a timestamp), reads there
// as that midnight through a table, a lookup and a query.
TEST_P(NaiveDates, StoredMidnightOfASkippedDayReads) {
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, ScheduledDate) VALUES (?, ?)",
         {5, QStringLiteral("2026-09-06 00:00:00.000")});
    ScopedTimeZone zone("America/Santiago");
    ASSERT_TRUE(localClockSkips(QDate(2026, 9, 6), QTime(0, 0)));
    const QDateTime midnight = dates::naive(QDate(2026, 9, 6));

    db::Table& t = workOrders();
    t.open();
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t["ScheduledDate"].asDateTime(), midnight);
    EXPECT_EQ(t["ScheduledDate"].asString(), "2026-09-06");
    EXPECT_EQ(t.lookup(QStringLiteral("WorkOrderNo"), {5}, QStringLiteral("ScheduledDate")).toDateTime(),
              midnight);

    auto q = query();
    q->sql().add(QStringLiteral("SELECT WorkOrderNo FROM dbo.MaintenanceWorkorder WHERE ScheduledDate = :d"));
    q->bindValue(QStringLiteral("d"), QDate(2026, 9, 6)); // the day's midnight, bound as a date
    q->open();
    EXPECT_FALSE(q->isEmpty()) << "a bound date matches the stored midnight";
}

// What is no date raises on assignment and on binding; it is never
// written as NULL. A null date bound to a statement is NULL.
TEST_P(NaiveDates, InvalidConversionRaises) {
    const Dialect d(engine());
    for (const QVariant& bad :
         {QVariant(QStringLiteral("2026-02-30")), QVariant(QStringLiteral("not a date")), QVariant(42),
          QVariant(QDateTime(QDate(2026, 2, 30), QTime(10, 0)))}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_THROW(d.toDatabase(FieldType::DateTime, bad), db::DatabaseError);
        EXPECT_THROW(db::convertValue(FieldType::DateTime, 0, bad), db::DatabaseError);
    }
    EXPECT_TRUE(d.toDatabase(FieldType::DateTime, QDateTime()).isNull());
    EXPECT_TRUE(d.toDatabase(FieldType::DateTime, QDate()).isNull());

    db::Table& t = workOrders();
    t.open();
    t.insert();
    t["WorkOrderNo"].setAsInteger(9);
    t["ServiceDate"].setAsString(QStringLiteral("2026-03-29 02:30"));
    EXPECT_THROW(t["ServiceDate"].setAsString(QStringLiteral("2026-13-01")), db::DatabaseError);
    t.post();
    EXPECT_EQ(stored("ServiceDate", 9), dates::naive(QDate(2026, 3, 29), QTime(2, 30)))
        << "the refused assignment left the value";

    auto q = query();
    q->sql().add(
        QStringLiteral("UPDATE dbo.MaintenanceWorkorder SET ServiceDate = :d WHERE WorkOrderNo = 9"));
    q->bindValue(QStringLiteral("d"), QDateTime(QDate(2026, 2, 30), QTime(1, 0)));
    EXPECT_THROW(q->execSQL(), db::DatabaseError);
    EXPECT_FALSE(
        execScalar(db, "SELECT ServiceDate FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 9").isNull());
}

KELMORA_INSTANTIATE_ENGINES(NaiveDates);

// The text forms the engines and drivers give back, read without the
// local clock; anything else is no date.
TEST(ParseDateTime, FormsOfTheEnginesAndNothingElse) {
    ScopedTimeZone zone("Europe/Berlin");
    const QDate day(2026, 3, 29);
    struct Case {
        const char* text;
        QDateTime want; // null: not a date
    };
    const Case cases[] = {
        {"2026-03-29 02:30:15.250", dates::naive(day, QTime(2, 30, 15, 250))},
        {"2026-03-29 02:30:15", dates::naive(day, QTime(2, 30, 15))},
        {"2026-03-29T02:30:15.250", dates::naive(day, QTime(2, 30, 15, 250))},
        {"2026-03-29T02:30:15.250Z", dates::naive(day, QTime(2, 30, 15, 250))},
        {"2026-03-29 02:30:15.5", dates::naive(day, QTime(2, 30, 15, 500))},
        {"2026-03-29 02:30:15.123456", dates::naive(day, QTime(2, 30, 15, 123))},
        {"2026-03-29 02:30", dates::naive(day, QTime(2, 30))},
        {" 2026-03-29 ", dates::naive(day)},
        {"2026-02-30", QDateTime()},
        {"2026-03-29 24:00:00", QDateTime()},
        {"2026-03-29 02:30:15.", QDateTime()},
        {"2026-03-29 02:30:15.2x", QDateTime()},
        {"2026-03-29 02:3", QDateTime()},
        {"2026-03-29+02:30", QDateTime()},
        {"29.03.2026", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case& c : cases) {
        const QDateTime got = Dialect::parseDateTime(QString::fromLatin1(c.text));
        EXPECT_EQ(got.isValid(), c.want.isValid()) << c.text;
        if (c.want.isValid()) {
            EXPECT_EQ(got, c.want) << c.text;
            EXPECT_EQ(Dialect::canonicalDateTime(got), Dialect::canonicalDateTime(c.want)) << c.text;
        }
    }
    // The canonical text of a local reading the clock skips is its reading.
    EXPECT_EQ(Dialect::canonicalDateTime(QDateTime(day, QTime(2, 30))), "2026-03-29 02:30:00.000");
}

} // namespace
} // namespace kelmora::test
