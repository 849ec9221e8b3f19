/*
 * Runs every Google Test case of a console test program inside a QCoreApplication, with the local
 * time zone pinned and any configured reader program set first.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/core/time_zone.h"
#include "platform/exchange/reader_process.h"

int main(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
#ifdef KELMORA_READER_PROGRAM
    kelmora::exchange::setReaderProgram(QStringLiteral(KELMORA_READER_PROGRAM));
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
