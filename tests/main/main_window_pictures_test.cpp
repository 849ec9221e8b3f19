/*
 * Saves a picture of each dock panel of TMainForm for the documentation, rather than checking
 * behaviour. It builds a SQLite database with one request and one work order, a home folder with
 * English settings and three small local pages, and a session with every rights level at
 * Insert/Delete. It then shows the window, raises each panel in turn and writes a grab of the
 * whole window to the named folder. The window and its data module live in an inner block, so both
 * are gone before the session is cleared and KELMORA_HOME is unset.
 */
#include "main/maintenance_main.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/session.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace kelmora::test {
namespace {

// Pictures of the main window for the documentation: with
// KELMORA_MAIN_PICTURES naming a folder, and a real display (xvfb-run with
// QT_QPA_PLATFORM=xcb), the window signed in as "Admin" on a fresh database
// is shown with each of its eight panels in turn and saved as
// main-<panel>.png. Skipped otherwise.
TEST(MainWindowPictures, EachPanelOfTheAdministratorsWindow) {
    // Runs only when a folder is named and the platform is not "offscreen"; otherwise the test is
    // skipped.
    const QString folder = qEnvironmentVariable("KELMORA_MAIN_PICTURES");
    if (folder.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "set KELMORA_MAIN_PICTURES and run on a display";
    ASSERT_TRUE(QDir().mkpath(folder));

    // Always SQLite, whatever engines the other tests use; one row in each list gives the pictures
    // something to show.
    TestDatabase database(Engine::SQLite);
    database.installAsMainAlias();
    QSqlDatabase db = database.connect(QStringLiteral("pictures"));
    exec(
        db,
        QStringLiteral("INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, RequestTitle) VALUES (?, ?)"),
        {1, QStringLiteral("Leaking valve on line 2")});
    exec(db,
         QStringLiteral("INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)"),
         {1, QStringLiteral("Replace valve seal")});

    QTemporaryDir home;
    qputenv("KELMORA_HOME", home.path().toUtf8());
    QFile settings(QDir(home.path()).filePath(QStringLiteral("localsettings.dat")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[SQLServer]\r\nloginName=" + database.user().toUtf8() +
                   "\r\n[ProgramSettings]\r\nLanguage=English\r\n");
    settings.close();
    // Three local pages, each headed with its own file name, so the browser panels show readable
    // content.
    for (const char* page : {"tasks.html", "calendar.html", "webtoolwarning.htm"}) {
        QFile f(QDir(home.path()).filePath(QString::fromLatin1(page)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("<html><body style='font-family:sans-serif'><h2>") + page + "</h2></body></html>");
    }

    data::Session& session = data::session();
    session.clear();
    session.CurrentUserName = QStringLiteral("Admin");
    // Every area gets Insert/Delete, so no page is hidden.
    for (QString* level : {&session.AuthRequests, &session.AuthWorkOrders, &session.AuthEquipments,
                           &session.AuthMaintenancePlans, &session.AuthCalendar, &session.AuthDescriptions})
        *level = QStringLiteral("Insert/Delete");
    {
        // Declared before the form that uses it, so the form is destroyed first when the block
        // ends.
        data::TMaintenanceDataModule dm(data::maintenanceDatasetDefs());
        TMainForm form(dm);
        form.show();
        // Gives the shown window 1.5 s of event processing before the first grab.
        QTest::qWait(1500);
        const struct {
            const char* panel;
            const char* file;
        } panels[] = {{"dxDockPanel3", "requests"},     {"dxDockPanel4", "work-orders"},
                      {"dxDockPanel5", "equipments"},   {"dxDockPanel7", "maintenance-plan"},
                      {"dxDockPanel1", "calendar"},     {"dxDockPanel6", "tasks"},
                      {"dxDockPanel8", "descriptions"}, {"dxDockPanel2", "web-tool"}};
        for (const auto& p : panels) {
            auto* dock = form.findChild<QDockWidget*>(QString::fromLatin1(p.panel));
            ASSERT_NE(dock, nullptr);
            dock->raise();
            if (QLatin1String(p.panel) == QLatin1String("dxDockPanel8")) {
                // The descriptions panel on its Users page, as the
                // administrator sees it.
                auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl9"));
                // The last tab of PageControl9 is the Users page.
                pages->setCurrentIndex(pages->count() - 1);
            }
            // Waits 0.8 s after each raise before the grab.
            QTest::qWait(800);
            const QString path =
                QDir(folder).filePath(QStringLiteral("main-%1.png").arg(QString::fromLatin1(p.file)));
            // grab renders the whole window, so the picture has the window's size.
            const QImage picture = form.grab().toImage();
            ASSERT_TRUE(picture.save(path)) << qPrintable(path);
            EXPECT_EQ(picture.size(), form.size());
        }
    }
    session.clear();
    qunsetenv("KELMORA_HOME");
}

} // namespace
} // namespace kelmora::test
