#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <time.h>

namespace kelmora::test {

// Runs the local clock in another zone (an IANA name such as
// "Europe/Berlin") until the guard goes, then restores TZ as it was. Local
// date-times follow TZ at once: Qt converts local time through the C
// library, which reads TZ again after tzset().
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// Whether the local clock skips this reading (a daylight-saving change):
// tells a test that the zone it set is really in force.
inline bool localClockSkips(const QDate& date, const QTime& time) {
    return !QDateTime(date, time).isValid();
}

// The zones and readings the date tests run in: readings that the local
// clock of the zone skips.
struct SkippedReading {
    const char* zone;
    QDate date;
    QTime time;
};
inline const SkippedReading kSkippedReadings[] = {
    {"Europe/Berlin", QDate(2026, 3, 29), QTime(2, 30)},  // summer time starts at 02:00
    {"America/Santiago", QDate(2026, 9, 6), QTime(0, 0)}, // the day starts at 01:00
};

} // namespace kelmora::test
