#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace kelmora::clock {

// The local wall clock: every reading of "now" and "today" goes through
// here, so that a test can hold the clock at a moment of its choosing.
QDateTime localNow();
QDate today();
QTime timeOfDay();

// Holds the clock at `wallClock` (a local reading) while it lives. For
// tests: cases that compare with today's date stay right across midnight.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& wallClock);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace kelmora::clock
