#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/core/time_zone.h"

int main(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
