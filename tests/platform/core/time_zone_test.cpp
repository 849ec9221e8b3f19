#include "platform/core/time_zone.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <time.h>

namespace {

// Restores TZ as it was when the test began.
class TzGuard {
public:
    TzGuard()
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ")) {}
    ~TzGuard() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

TEST(PinLocalTimeZone, PinsTheSystemZoneOnlyWhenNoneIsSet) {
    TzGuard guard;
    qunsetenv("TZ");
    tzset();
    const QDateTime probe(QDate(2026, 7, 1), QTime(12, 0));
    const int offsetBefore = probe.offsetFromUtc();
    kelmora::pinLocalTimeZone();
    if (QFileInfo::exists("/etc/localtime"))
        EXPECT_EQ(qgetenv("TZ"), ":/etc/localtime");
    else
        EXPECT_FALSE(qEnvironmentVariableIsSet("TZ"));
    // The zone itself is the same: only where it is read from changed.
    EXPECT_EQ(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc(), offsetBefore);

    qputenv("TZ", "Europe/Berlin");
    tzset();
    kelmora::pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), "Europe/Berlin");
}

} // namespace
