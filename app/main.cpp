#include "app/startup.h"
#include "platform/core/time_zone.h"

#include <QApplication>

// The program takes no command-line arguments of its own; the application
// object sees argv for Qt's options.
int main(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
    QApplication application(argc, argv);
    return kelmora::app::runProgram(application);
}
