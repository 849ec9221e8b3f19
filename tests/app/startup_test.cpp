/*
 * Tests that startUp refuses a settings file larger than 1 MB before any form is made, and lets
 * files within the limit through to the sign-in. The fixture replaces the three creation steps
 * with lambdas that record their name in created. It also routes dialogs through a scripted
 * object, so the error text shown can be read back. Each pass removes both files and clears the
 * script first, so only the one file under test can trigger the refusal.
 */
#include "app/startup.h"

#include "platform/db/errors.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/program_folder_fixture.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using Kind = ui::ScriptedDialogs::Kind;

class StartupSettings : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Reaching the sign-in is all these tests need: it ends the start quietly.
        steps.createSignIn = [this]() -> std::unique_ptr<TSplashForm> {
            created << "sign-in";
            db::silentAbort();
        };
        steps.createDataModule = [this]() -> std::unique_ptr<data::TMaintenanceDataModule> {
            created << "data module";
            return nullptr;
        };
        steps.createMainWindow = [this]() -> std::unique_ptr<QWidget> {
            created << "main window";
            return nullptr;
        };
    }

    app::StartupSteps steps;
    QStringList created;
    ui::ScriptedDialogs script;
    // Declared after script because it takes script at construction; members are built in
    // declaration order and destroyed in reverse, so use goes away before script does.
    ui::ScopedDialogs use{script};
};

TEST_F(StartupSettings, OversizedSettingsFileEndsTheStartBeforeTheSignIn) {
    // A valid header followed by 1024 * 1024 semicolons, so the file is the header's length past 1
    // MiB.
    const QByteArray oversized = "[SQLServer]\nloginName=vorsal\n" + QByteArray(1024 * 1024, ';');
    for (const QString& name : {QStringLiteral("localsettings.dat"), QStringLiteral("aliases.ini")}) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(path("localsettings.dat"));
        QFile::remove(path("aliases.ini"));
        script.clear();
        write(name, oversized);
        const app::StartedProgram started = app::startUp(steps);
        EXPECT_FALSE(started.runs());
        EXPECT_EQ(started.exitCode, 1);
        // No creation step may run, not even the sign-in.
        EXPECT_TRUE(created.isEmpty());
        const auto errors = script.calls(Kind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].text.contains(path(name))) << errors[0].text.toStdString();
        EXPECT_TRUE(errors[0].text.contains("1 MB"));
    }
    // Files within the limit pass on to the sign-in.
    script.clear();
    // Header plus 1000 * 1000 semicolons is about 1,000,026 bytes, under 1,048,576, so it must be
    // accepted.
    write("aliases.ini", "[TavrinSQL]\nDriver=QSQLITE\n" + QByteArray(1000 * 1000, ';'));
    write("localsettings.dat", "[SQLServer]\nloginName=vorsal\n");
    // Checks the refusal list directly before running the start.
    EXPECT_TRUE(app::refusedSettingsFiles().isEmpty());
    app::startUp(steps);
    // Only the sign-in appears because its step aborts the start before the data module or main
    // window are made.
    EXPECT_EQ(created, QStringList{"sign-in"});
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

} // namespace
} // namespace kelmora::test
