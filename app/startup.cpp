/*
 * Sets up the application object, connects the sign-in dialog's hooks and runs the start-up as far
 * as the message loop. programSteps supplies three factories: the sign-in dialog, the data module
 * and the main window. startUp calls them in that order and stops after the sign-in unless the
 * user signed in. StartedProgram owns whatever was created, so it outlives startUp. runProgram
 * calls prepareApplication and installSignInHooks before startUp, and enters the loop only when a
 * main window exists; creation errors become exit code 1 instead of escaping.
 */
#include "app/startup.h"

#include "app/authority.h"
#include "app/check_db_connection.h"
#include "app/create_main_window.h"
#include "app/screenshot_tour.h"
#include "data/dataset_defs.h"
#include "data/record_rules.h"
#include "platform/core/ini_file.h"
#include "platform/core/program_folder.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include <QApplication>
#include <QFont>
#include <QTimer>
#include <QVariant>

namespace kelmora::app {

void prepareApplication() {
    // No display name is set: the window system would append it to every
    // window title that does not end with it ("Vorsal Kelmora 3.6 —
    // Vorsal Kelmora"). Message boxes take the application name as title.
    QApplication::setApplicationName(QStringLiteral("Vorsal Kelmora"));
    // applicationHelpFile reads this property back, so this call must run before anything asks for
    // the help file.
    qApp->setProperty(kHelpFileProperty, QStringLiteral("KELMORA.HLP"));
    // The forms are drawn in Tahoma; where it is missing, a sans font of
    // similar width stands in.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QString applicationHelpFile() {
    // Before the QApplication exists qApp is null, and the result is an empty string.
    return qApp ? qApp->property(kHelpFileProperty).toString() : QString();
}

void installSignInHooks() {
    // The hooks are shared state read by the sign-in dialog, so they must be set before startUp
    // creates and shows it.
    signInHooks().runConnectionWizard = [] {
        // All of the wizard's work happens while it is constructed.
        TDBConnectionForm wizard(nullptr);
    };
    signInHooks().openAuthorityForm = [] { kelmora::app::openAuthorityForm(); };
}

// Each factory builds a new object on every call and hands ownership to the caller; tests
// overwrite single members of the returned struct.
StartupSteps programSteps() {
    StartupSteps steps;
    steps.createSignIn = [] { return std::make_unique<TSplashForm>(); };
    steps.createDataModule = [] {
        // The data module gets the dataset definitions plus bindRecordRules, which it is given to
        // bind the record rules to the module.
        return std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(),
                                                              &data::bindRecordRules);
    };
    steps.createMainWindow = [] { return createMainWindow(); };
    return steps;
}

QString refusedSettingsFiles() {
    QStringList errors;
    // The files are checked in this fixed order, so their errors appear in the same order, one per
    // line.
    for (const QString& name : {QStringLiteral("localsettings.dat"), QStringLiteral("aliases.ini")}) {
        const IniFile ini(programFile(name));
        if (ini.refused())
            errors << ini.error();
    }
    // When no file was refused the list is empty and the join gives an empty string, which startUp
    // takes as no error.
    return errors.join(QLatin1Char('\n'));
}

StartedProgram startUp(const StartupSteps& steps) {
    StartedProgram started;
    // This check runs before the try block, so a refused file stops the program before any form is
    // created.
    if (const QString refused = refusedSettingsFiles(); !refused.isEmpty()) {
        ui::reportError(nullptr, refused);
        started.exitCode = 1;
        return started;
    }
    try {
        started.signIn = steps.createSignIn();
        ui::dialogs().showModal(*started.signIn);
        // If the user quits the sign-in, no main window exists and exitCode stays 0, so runProgram
        // returns 0 without a loop.
        if (!started.signIn->signedIn())
            return started;
        started.dataModule = steps.createDataModule();
        started.mainWindow = steps.createMainWindow();
    } catch (const std::exception& error) {
        // Frees in the reverse order of creation; signIn is kept, and runs() is false because
        // mainWindow is now null.
        started.mainWindow.reset();
        started.dataModule.reset();
        // Errors of type db::SilentAbort set the exit code without showing a dialog.
        if (!dynamic_cast<const db::SilentAbort*>(&error))
            ui::reportError(nullptr, ui::errorText(error));
        started.exitCode = 1;
    } catch (...) {
        started.mainWindow.reset();
        started.dataModule.reset();
        ui::reportError(nullptr, QString());
        started.exitCode = 1;
    }
    return started;
}

namespace {

// Saves a picture of the sign-in dialog once it shows, then quits it.
void screenshotOnShow(TSplashForm& form, const QString& path) {
    // Because the timer is bound to form as its context, it is dropped if form is destroyed first,
    // so the reference capture cannot outlive it.
    QTimer::singleShot(500, &form, [&form, path] {
        if (!form.grab().save(path))
            qWarning("kelmora: the picture could not be saved to %s", qPrintable(path));
        form.IEButton2Click();
    });
}

} // namespace

int runProgram(QApplication& application) {
    prepareApplication();
    installSignInHooks();
    StartupSteps steps = programSteps();
    const QString screenshot = qEnvironmentVariable("KELMORA_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        // Only the sign-in factory is replaced; the data module and main window still come from
        // programSteps.
        steps.createSignIn = [screenshot] {
            auto form = std::make_unique<TSplashForm>();
            screenshotOnShow(*form, screenshot);
            return form;
        };
    }
    StartedProgram started = startUp(steps);
    if (!started.runs())
        return started.exitCode;
    // The tour is started only here, after startUp has produced a main window.
    if (const QString tour = qEnvironmentVariable("KELMORA_SCREENSHOT_TOUR"); !tour.isEmpty())
        startScreenshotTour(*started.mainWindow, tour);
    return application.exec();
}

} // namespace kelmora::app
