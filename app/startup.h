#pragma once

#include "app/splash.h"
#include "data/maintenance_dm.h"

#include <QWidget>

#include <functional>
#include <memory>

class QApplication;

namespace kelmora::app {

// The application property that holds the help file's name.
inline constexpr char kHelpFileProperty[] = "helpFile";

// Sets what the program main sets on the application object before any
// form exists: the title "Vorsal Kelmora" (task bar, message boxes) and
// the help file "KELMORA.HLP" (the property kHelpFileProperty); and a
// stand-in for the forms' font Tahoma where it is not installed.
void prepareApplication();
// The help file the program main named.
QString applicationHelpFile();

// Points the sign-in dialog at the connection wizard (and, once it exists,
// at the user-rights dialog).
void installSignInHooks();

// The three creations of the start-up. The program's own ones come from
// programSteps(); tests replace single steps.
struct StartupSteps {
    std::function<std::unique_ptr<TSplashForm>()> createSignIn;
    std::function<std::unique_ptr<data::TMaintenanceDataModule>()> createDataModule;
    std::function<std::unique_ptr<QWidget>()> createMainWindow;
};
StartupSteps programSteps();

// What lives for the whole run, in creation order (destroyed in reverse).
struct StartedProgram {
    std::unique_ptr<TSplashForm> signIn;
    std::unique_ptr<data::TMaintenanceDataModule> dataModule;
    std::unique_ptr<QWidget> mainWindow;
    // The program's exit code when no main window was created.
    int exitCode = 0;

    bool runs() const { return mainWindow != nullptr; }
};

// The errors of the settings files read before the sign-in
// (localsettings.dat and aliases.ini in the program folder) that were
// refused for their size, one line each; empty when none was.
QString refusedSettingsFiles();

// The start-up up to the message loop: a settings file refused for its
// size is reported in the default error dialog and ends the program (exit
// code 1) before anything is created. Otherwise creates the sign-in dialog
// and shows it modally (through the dialogs service); only after a
// successful sign-in creates the data module and then the main window. Quitting the
// sign-in creates nothing more (exit code 0). An error while the data
// module or the main window is created is shown in the default error
// dialog, what was created is freed again, and the exit code is 1.
// Never throws.
StartedProgram startUp(const StartupSteps& steps);

// The program main after the application object: prepareApplication(),
// the hooks, startUp(programSteps()), then the message loop when a main
// window exists.
//
// With the environment variable KELMORA_SCREENSHOT set to a file name the
// program saves a picture of the sign-in dialog to that file once it is
// shown, then quits (for the documentation).
int runProgram(QApplication& application);

} // namespace kelmora::app
