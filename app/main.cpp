#include "app/startup.h"
#include "platform/core/time_zone.h"

#include <QApplication>

// The program takes no command-line arguments of its own; the application
// object sees argv for Qt's options.
int main(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
    // The web engine, loaded with the first web view, shares OpenGL contexts
    // with the application: asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    return kelmora::app::runProgram(application);
}
