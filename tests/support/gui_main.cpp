#include <QApplication>
#include <gtest/gtest.h>

#include "platform/core/time_zone.h"
#include "platform/exchange/reader_process.h"

int main(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
#ifdef KELMORA_READER_PROGRAM
    kelmora::exchange::setReaderProgram(QStringLiteral(KELMORA_READER_PROGRAM));
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine, loaded with the first web view, shares OpenGL contexts
    // with the application: asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
