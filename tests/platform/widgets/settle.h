#pragma once

#include <QCoreApplication>

namespace kelmora::test {

// Delivers what is posted and what that posts in turn (a few rounds).
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace kelmora::test
