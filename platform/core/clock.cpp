/*
 * Holds one process-wide override of the wall clock behind a mutex; an invalid fixedReading means
 * the real clock is read.
 */
#include "platform/core/clock.h"

#include <mutex>

namespace kelmora::clock {

namespace {

std::mutex fixedMutex;
QDateTime fixedReading; // invalid: the real clock

} // namespace

QDateTime localNow() {
    {
        const std::lock_guard<std::mutex> lock(fixedMutex);
        if (fixedReading.isValid())
            return fixedReading;
    }
    return QDateTime::currentDateTime();
}

QDate today() {
    return localNow().date();
}

QTime timeOfDay() {
    return localNow().time();
}

FixedClock::FixedClock(const QDateTime& wallClock) {
    const std::lock_guard<std::mutex> lock(fixedMutex);
    fixedReading = wallClock;
}

FixedClock::~FixedClock() {
    const std::lock_guard<std::mutex> lock(fixedMutex);
    // Resetting rather than restoring means FixedClocks do not nest: ending any one returns all
    // readers to the real clock.
    fixedReading = QDateTime();
}

} // namespace kelmora::clock
