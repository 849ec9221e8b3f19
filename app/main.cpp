#include "app/startup.h"

#include <QApplication>

// The program takes no command-line arguments of its own; the application
// object sees argv for Qt's options.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return kelmora::app::runProgram(application);
}
