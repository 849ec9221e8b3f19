/*
 * Tests the web panel against a fake browser engine: its address-bar controls, which start page it
 * opens, how engine progress reports drive the bar, what the GO, request and history buttons
 * navigate to, and how navigation errors reach the error dialog. The fixture points KELMORA_HOME
 * at a temporary folder, so program files and localsettings.dat resolve there. It also holds a
 * FakeBrowserEngines object; while that object lives, the browsers built get fake engines that
 * record their navigations. ScriptedDialogs, installed through ScopedDialogs, records every
 * dialog, so tests can require that none appeared or read the errors shown. Further tests cover
 * reading the panel settings, the order local pages open in, the QtWebEngine-backed engine that
 * holds addresses until its view is made, and how browserUrl turns typed text into a URL.
 */
#include "main/web_panel.h"

#include "platform/core/program_folder.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/fake_browser_engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using kelmora::ui::ScopedDialogs;
using kelmora::ui::ScriptedDialogs;
using kelmora::web::WebPanelSettings;

namespace {

const QString siteStart = QStringLiteral("/VorsalMaintenance/default.aspx");
const QString newRequest =
    QStringLiteral("/VorsalMaintenance/MaintenanceMandatoryRequest/AddMaintenanceMandatoryRequestPage.aspx");
const QString requestList = QStringLiteral(
    "/VorsalMaintenance/MaintenanceMandatoryRequest/ShowMaintenanceMandatoryRequestTablePage.aspx");

class WebPanelTest : public ::testing::Test {
protected:
    // KELMORA_HOME is set before any panel is built, so programFile paths fall under the temporary
    // home. Creating the site folder here makes localSiteFolder exist by default; the pages folder
    // is only named, never created.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("KELMORA_HOME", home.path().toUtf8());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("wwwroot/VorsalMaintenance")));
        settings.localPagesFolder = home.filePath(QStringLiteral("pages"));
        settings.localSiteFolder = home.filePath(QStringLiteral("wwwroot/VorsalMaintenance"));
    }
    // Unset so the temporary folder, removed with the fixture, is not seen by later tests.
    void TearDown() override { qunsetenv("KELMORA_HOME"); }

    std::unique_ptr<WebPanel> makePanel(const QString& iisServer = QStringLiteral("http://intranet")) {
        auto panel = std::make_unique<WebPanel>(settings);
        panel->setIisServer(iisServer);
        return panel;
    }
    // Null when the panel's browser has no fake engine behind it.
    static FakeBrowserEngine* engineOf(const WebPanel& panel) {
        return FakeBrowserEngines::of(panel.browser());
    }
    // Looks the child up by object name; a wrong name yields null, which most tests dereference at
    // once.
    template <class T> static T* get(const WebPanel& panel, const char* name) {
        return panel.findChild<T*>(QString::fromUtf8(name));
    }

    // Members are destroyed in reverse order, so ScopedDialogs goes before the script it
    // installed, and the temporary home outlives everything built from it.
    QTemporaryDir home;
    WebPanelSettings settings;
    FakeBrowserEngines engines;
    ScriptedDialogs script;
    ScopedDialogs useScript{script};
};

// Pins the object names the panel gives its controls and their texts; the back and forward buttons
// show only an icon.
TEST_F(WebPanelTest, DeclaresTheControlsOfTheAddressBar) {
    const auto panel = makePanel();
    ASSERT_NE(engineOf(*panel), nullptr);
    EXPECT_EQ(panel->browser()->objectName(), QStringLiteral("WebBrowser10"));
    EXPECT_EQ(get<QGroupBox>(*panel, "suiPanel5")->title(), QStringLiteral("URL"));
    EXPECT_EQ(get<QToolButton>(*panel, "SpeedButton12")->text(), QStringLiteral("GO"));
    EXPECT_EQ(get<QPushButton>(*panel, "cxButton4")->text(), QStringLiteral("New Maint. Request"));
    EXPECT_EQ(get<QPushButton>(*panel, "cxButton3")->text(), QStringLiteral("Request List"));
    EXPECT_EQ(get<QPushButton>(*panel, "cxButton4")->parent(), get<QWidget>(*panel, "Panel3"));
    for (const char* name : {"SpeedButton14", "SpeedButton1"}) {
        EXPECT_TRUE(get<QToolButton>(*panel, name)->text().isEmpty()) << name;
        EXPECT_FALSE(get<QToolButton>(*panel, name)->icon().isNull()) << name;
    }
    auto* bar = get<QProgressBar>(*panel, "ProgressBar4");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(get<QLineEdit>(*panel, "Edit28")->text(), QStringLiteral("http://localhost") + siteStart);
    // Nothing is opened before the start page is asked for.
    EXPECT_TRUE(engineOf(*panel)->navigations.isEmpty());
}

TEST_F(WebPanelTest, StartPageChoice) {
    const QString warning = kelmora::programFile(QStringLiteral("webtoolwarning.htm"));
    const struct {
        const char* iisServer;
        bool siteFolder;
        QString expected;
    } cases[] = {
        {"http://localhost", true, QStringLiteral("http://localhost") + siteStart},
        {"http://localhost", false, warning},
        {"http://localhost/", false, QStringLiteral("http://localhost/") + siteStart},
        {"http://localhost:8080", false, QStringLiteral("http://localhost:8080") + siteStart},
        {"HTTP://LOCALHOST", false, QStringLiteral("HTTP://LOCALHOST") + siteStart},
        {"http://127.0.0.1", false, QStringLiteral("http://127.0.0.1") + siteStart},
        {"http://intranet", false, QStringLiteral("http://intranet") + siteStart},
        {"http://intranet", true, QStringLiteral("http://intranet") + siteStart},
        {"", false, siteStart},
    };
    // settings is changed before each panel is made, so each case's panel sees its own folder
    // choice.
    for (const auto& c : cases) {
        if (!c.siteFolder)
            settings.localSiteFolder = home.filePath(QStringLiteral("no-such-folder"));
        else
            settings.localSiteFolder = home.filePath(QStringLiteral("wwwroot/VorsalMaintenance"));
        const auto panel = makePanel(QString::fromUtf8(c.iisServer));
        panel->openStartPage();
        EXPECT_EQ(engineOf(*panel)->navigations, QStringList{c.expected})
            << c.iisServer << (c.siteFolder ? " with" : " without") << " the site folder";
    }
    // The warning page resolves under the temporary home, showing that programFile follows
    // KELMORA_HOME.
    EXPECT_TRUE(warning.startsWith(home.path()));
}

TEST_F(WebPanelTest, SiteFolderThatIsAFileOrUnsetDoesNotCount) {
    QFile file(home.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QString& folder : {file.fileName(), QString()}) {
        settings.localSiteFolder = folder;
        EXPECT_FALSE(settings.localSiteFolderExists()) << folder.toStdString();
        const auto panel = makePanel(QStringLiteral("http://localhost"));
        panel->openStartPage();
        EXPECT_EQ(engineOf(*panel)->navigations,
                  QStringList{kelmora::programFile(QStringLiteral("webtoolwarning.htm"))});
    }
}

// Rule the cases pin: a report with progress -1, progress above its maximum, or a maximum of 0
// changes nothing. Any other report shows the bar at progress*100/max, truncated, with values
// below 0 held at 0; so -5 shows 0 while -1 is ignored. Example: 1 of 3 gives 100/3 = 33. A report
// of 2000000000 of 2000000000 must still give 100, so the computation must not overflow int.
TEST_F(WebPanelTest, ProgressRule) {
    // The bar starts either hidden at 0 or shown at 40 (after an earlier report).
    const struct {
        bool shownAt40;
        int progress;
        int progressMax;
        bool visible;
        int value;
    } cases[] = {
        {false, 50, 200, true, 25},
        {false, 0, 100, true, 0},
        {false, 100, 100, true, 100},
        {false, 1, 3, true, 33},                    // integer division
        {false, 9999, 10000, true, 99},             // never rounded up
        {false, 2000000000, 2000000000, true, 100}, // no overflow on the way
        {false, -5, 100, true, 0},                  // held at the end of the range
        {false, -1, 100, false, 0},
        {true, -1, 100, true, 40},
        {false, 101, 100, false, 0},
        {true, 101, 100, true, 40},
        {false, 0, 0, false, 0},
        {true, 0, 0, true, 40},
        {true, 10, 0, true, 40},
        {true, 60, 100, true, 60},
    };
    for (const auto& c : cases) {
        const auto panel = makePanel();
        auto* bar = get<QProgressBar>(*panel, "ProgressBar4");
        // The earlier 40-of-100 report turns an ignored report into a visible, unchanged 40, which
        // can be told apart from the hidden start.
        if (c.shownAt40)
            engineOf(*panel)->reportProgress(40, 100);
        engineOf(*panel)->reportProgress(c.progress, c.progressMax);
        EXPECT_EQ(!bar->isHidden(), c.visible) << c.progress << " of " << c.progressMax;
        EXPECT_EQ(bar->value(), c.value) << c.progress << " of " << c.progressMax;
    }
    // No progress report, however odd, raises a dialog.
    EXPECT_TRUE(script.calls().isEmpty());
}

// Completion hides the bar, resets its value to 0 and writes the engine's final address into the
// address box, replacing what was typed.
TEST_F(WebPanelTest, DocumentCompleteHidesTheBarAndShowsWhereTheBrowserEnded) {
    const auto panel = makePanel();
    auto* bar = get<QProgressBar>(*panel, "ProgressBar4");
    auto* address = get<QLineEdit>(*panel, "Edit28");
    address->setText(QStringLiteral("http://intranet/old"));
    // Starts a load from the typed address before the progress report arrives.
    get<QToolButton>(*panel, "SpeedButton12")->click();
    engineOf(*panel)->reportProgress(30, 100);
    ASSERT_FALSE(bar->isHidden());

    engineOf(*panel)->complete(QStringLiteral("http://intranet/new/"));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(address->text(), QStringLiteral("http://intranet/new/"));

    // The next load shows the bar again from its new position.
    engineOf(*panel)->reportProgress(10, 100);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->value(), 10);
}

// The typed text reaches the engine with its blanks and without a scheme, and the box keeps it
// unchanged. Return and Enter in the box start no navigation.
TEST_F(WebPanelTest, GoOpensTheAddressExactlyAsTypedAndEnterDoesNothing) {
    const auto panel = makePanel();
    auto* address = get<QLineEdit>(*panel, "Edit28");
    const QString typed = QStringLiteral(" www.example.org/a b ");
    address->setText(typed);

    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(address, &press);
    }
    EXPECT_TRUE(engineOf(*panel)->navigations.isEmpty());

    get<QToolButton>(*panel, "SpeedButton12")->click();
    EXPECT_EQ(engineOf(*panel)->navigations, QStringList{typed});
    EXPECT_EQ(address->text(), typed);
}

// The request buttons join the server root and the page path by plain concatenation, so a trailing
// slash gives a double slash. They do so even when the start page was the local warning page.
TEST_F(WebPanelTest, SiteButtonsOpenTheRequestPagesWhateverTheStartPage) {
    for (const QString& server : {QStringLiteral("http://intranet"), QStringLiteral("http://intranet/"),
                                  QStringLiteral("http://localhost")}) {
        settings.localSiteFolder.clear(); // "http://localhost" starts on the warning page
        const auto panel = makePanel(server);
        panel->openStartPage();
        get<QPushButton>(*panel, "cxButton4")->click();
        get<QPushButton>(*panel, "cxButton3")->click();
        // mid(1) drops the start-page navigation, so only the two button clicks are compared.
        const QStringList opened = engineOf(*panel)->navigations.mid(1);
        EXPECT_EQ(opened, (QStringList{server + newRequest, server + requestList})) << server.toStdString();
    }
    // The root address is used as it is at the click.
    const auto panel = makePanel();
    panel->setIisServer(QStringLiteral("http://other:81"));
    get<QPushButton>(*panel, "cxButton3")->click();
    // No start page was opened here, so the click is the only navigation.
    EXPECT_EQ(engineOf(*panel)->navigations, QStringList{QStringLiteral("http://other:81") + requestList});
    EXPECT_TRUE(script.calls().isEmpty());
}

// Clicks at either end of the history, or with no history, leave the page where it was. Any error
// from these moves is dropped: no dialog is recorded.
TEST_F(WebPanelTest, BackAndForwardDropTheirErrors) {
    const auto panel = makePanel();
    FakeBrowserEngine* engine = engineOf(*panel);
    auto* back = get<QToolButton>(*panel, "SpeedButton14");
    auto* forward = get<QToolButton>(*panel, "SpeedButton1");

    back->click(); // empty history
    forward->click();
    // Navigating the engine directly builds a two-page history without going through the panel.
    engine->navigate(QStringLiteral("http://a"));
    engine->navigate(QStringLiteral("http://b"));
    forward->click(); // at the last page
    EXPECT_EQ(engine->page(), QStringLiteral("http://b"));
    back->click();
    EXPECT_EQ(engine->page(), QStringLiteral("http://a"));
    back->click(); // at the first page
    EXPECT_EQ(engine->page(), QStringLiteral("http://a"));
    forward->click();
    EXPECT_EQ(engine->page(), QStringLiteral("http://b"));

    EXPECT_TRUE(script.calls().isEmpty());
}

// With failNavigation set, each of the two failing navigations yields its own error dialog; only
// the first text is pinned.
TEST_F(WebPanelTest, NavigationErrorReachesTheErrorDialog) {
    const auto panel = makePanel();
    engineOf(*panel)->failNavigation = true;
    get<QToolButton>(*panel, "SpeedButton12")->click();
    get<QPushButton>(*panel, "cxButton4")->click();
    const auto errors = script.calls(ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].text, QStringLiteral("The address cannot be opened."));
}

// Settings are read from localsettings.dat in the program folder named by KELMORA_HOME, here the
// temporary home.
class WebPanelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("KELMORA_HOME", home.path().toUtf8());
    }
    void TearDown() override { qunsetenv("KELMORA_HOME"); }
    // Each call overwrites the file, which is closed when f leaves scope, before read() runs.
    void writeSettings(const QByteArray& text) {
        QFile f(home.filePath(QStringLiteral("localsettings.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // cleanPath removes doubled and trailing separators, so expected paths compare with the
    // cleaned paths read() returns.
    QString inHome(const QString& name) const { return QDir::cleanPath(home.filePath(name)); }

    QTemporaryDir home;
};

// Without a WebPanel section, the pages folder is the program folder itself and the site folder
// takes a fixed default.
TEST_F(WebPanelSettingsTest, DefaultsWithoutTheSection) {
    writeSettings("[ProgramSettings]\r\nLanguage=English\r\n");
    const WebPanelSettings s = WebPanelSettings::read();
    EXPECT_EQ(s.localPagesFolder, QDir::cleanPath(home.path()));
    EXPECT_EQ(s.localSiteFolder, QStringLiteral("/var/www/html/VorsalMaintenance"));
    EXPECT_EQ(s.tasksPage(), inHome(QStringLiteral("tasks.html")));
    EXPECT_EQ(s.calendarPage(), inHome(QStringLiteral("calendar.html")));
}

// Section and key names match in any case, and blanks around '=' are trimmed. CRLF and LF lines
// both work. A relative folder is joined to the program folder and an absolute one is kept, with
// no doubled separator from a trailing slash.
TEST_F(WebPanelSettingsTest, FoldersFromTheFileRelativeToTheProgramFolder) {
    writeSettings(
        "[webpanel]\r\nlocalpagesfolder = pages\r\nLocalSiteFolder=/srv/www/Vorsal Maintenance\r\n");
    WebPanelSettings s = WebPanelSettings::read();
    EXPECT_EQ(s.tasksPage(), inHome(QStringLiteral("pages/tasks.html")));
    EXPECT_EQ(s.calendarPage(), inHome(QStringLiteral("pages/calendar.html")));
    EXPECT_EQ(s.localSiteFolder, QStringLiteral("/srv/www/Vorsal Maintenance"));

    writeSettings("[WebPanel]\nLocalPagesFolder=/opt/pages/\nLocalSiteFolder=site\n");
    // "site" resolves to home/site, which must exist for localSiteFolderExists to be true.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("site")));
    s = WebPanelSettings::read();
    EXPECT_EQ(s.tasksPage(), QStringLiteral("/opt/pages/tasks.html"));
    EXPECT_TRUE(s.localSiteFolderExists());

    // An empty value means no site folder.
    writeSettings("[WebPanel]\nLocalSiteFolder=\n");
    EXPECT_FALSE(WebPanelSettings::read().localSiteFolderExists());
}

// The two fake engines share one log that records "objectName:address" for each navigation, so the
// order across both browsers can be checked: the tasks page must come first.
TEST_F(WebPanelSettingsTest, LocalPagesOpenTasksThenCalendar) {
    FakeBrowserEngines engines;
    TWebBrowser tasks;
    TWebBrowser calendar;
    QStringList log;
    FakeBrowserEngines::of(&tasks)->setObjectName(QStringLiteral("tasks"));
    FakeBrowserEngines::of(&calendar)->setObjectName(QStringLiteral("calendar"));
    FakeBrowserEngines::of(&tasks)->log = &log;
    FakeBrowserEngines::of(&calendar)->log = &log;
    WebPanelSettings s;
    // The folder need not exist, since the pages are only navigated to.
    s.localPagesFolder = QStringLiteral("/opt/kelmora/pages");
    kelmora::web::openLocalPages(tasks, calendar, s);
    EXPECT_EQ(log, (QStringList{QStringLiteral("tasks:/opt/kelmora/pages/tasks.html"),
                                QStringLiteral("calendar:/opt/kelmora/pages/calendar.html")}));
}

// A panel placed in an unshown window asks for its start page at once but makes no browser view
// until it is first shown. The view is then made once, inside the browser widget, and kept across
// hide and show.
TEST_F(WebPanelTest, TheBrowserViewIsMadeWhenThePanelIsFirstShown) {
    QWidget window;
    // Released because the window becomes the panel's parent and deletes it; the unique_ptr would
    // otherwise delete it a second time.
    auto* panel = makePanel().release();
    panel->setParent(&window);
    panel->openStartPage();
    FakeBrowserEngine* engine = engineOf(*panel);
    EXPECT_EQ(engine->viewRequests, 0);
    EXPECT_EQ(engine->navigations.size(), 1); // the page is asked for all the same

    window.show();
    QCoreApplication::processEvents(); // placed on the screen
    EXPECT_EQ(engine->viewRequests, 1);
    ASSERT_NE(engine->madeView, nullptr);
    EXPECT_EQ(engine->madeView->parentWidget(), panel->browser());
    EXPECT_TRUE(engine->madeView->isVisible());

    // Hidden and shown again: the same view.
    panel->hide();
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->viewRequests, 1);
}

// The real engine on QtWebEngine: nothing of the web engine is made before
// the view is asked for.
TEST(WebEngineBrowserTest, HoldsTheAddressUntilItsViewIsMade) {
    // Before its view exists, the engine keeps only the last address given and reports it as the
    // location. It has no history, so both moves throw BrowserError.
    kelmora::web::WebEngineBrowser engine;
    engine.navigate(QStringLiteral("/opt/kelmora/pages/tasks.html"));
    engine.navigate(QStringLiteral("http://intranet/VorsalMaintenance/default.aspx"));
    EXPECT_FALSE(engine.hasView());
    EXPECT_EQ(engine.locationUrl(), QStringLiteral("http://intranet/VorsalMaintenance/default.aspx"));
    EXPECT_THROW(engine.goBack(), kelmora::web::BrowserError);
    EXPECT_THROW(engine.goForward(), kelmora::web::BrowserError);

    {
        // Built with no FakeBrowserEngines alive, this browser gets the real engine, and a local
        // path comes back from LocationURL as a file URL.
        TWebBrowser browser; // never shown
        browser.Navigate(QStringLiteral("/opt/kelmora/pages/calendar.html"));
        auto* real = qobject_cast<kelmora::web::WebEngineBrowser*>(browser.engine());
        ASSERT_NE(real, nullptr);
        EXPECT_FALSE(real->hasView());
        EXPECT_EQ(browser.LocationURL(), QStringLiteral("file:///opt/kelmora/pages/calendar.html"));
    }
    // No QWebEngineView may exist anywhere in the application after these calls.
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_EQ(w->inherits("QWebEngineView"), false);
}

// The web engine lives in a library of its own: none of it is in the
// process before the first view is made; then pages load through it.
TEST(WebEngineBrowserTest, LoadsTheWebEngineWithTheFirstViewAndShowsPages) {
    // Reads /proc/self/maps, the Linux list of files mapped into the process, looking for the web
    // engine core library.
    const auto webEngineMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    };
    // Checked only while no view has loaded the engine, since an earlier test in the same process
    // may already have loaded it.
    if (!kelmora::web::WebEngineBrowser::engineLoaded()) {
        EXPECT_FALSE(webEngineMapped()) << "the web engine is in the process before any view";
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.html"));
    const QString second = dir.filePath(QStringLiteral("second.html"));
    for (const QString& page : {first, second}) {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body>page</body></html>");
    }

    kelmora::web::WebEngineBrowser engine;
    // complete counts documentComplete signals. loaded processes events for up to 30000 ms until
    // the count reaches the given number of loads.
    int complete = 0;
    QObject::connect(&engine, &kelmora::web::BrowserEngine::documentComplete, [&complete] { ++complete; });
    const auto loaded = [&complete](int loads) {
        return QTest::qWaitFor([&complete, loads] { return complete >= loads; }, 30000);
    };
    engine.navigate(first);
    // view() makes the view and loads the engine; if the result is not a QWebEngineView,
    // engineLoadError tells why.
    QWidget* view = engine.view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->inherits("QWebEngineView"))
        << kelmora::web::WebEngineBrowser::engineLoadError().toStdString();
    EXPECT_TRUE(kelmora::web::WebEngineBrowser::engineLoaded());
    EXPECT_TRUE(webEngineMapped());
    view->resize(320, 200);
    view->show();
    ASSERT_TRUE(loaded(1)) << "the page held until the view was made did not load";
    EXPECT_EQ(engine.locationUrl(), QUrl::fromLocalFile(first).toString());

    engine.navigate(second);
    ASSERT_TRUE(loaded(2));
    EXPECT_EQ(engine.locationUrl(), QUrl::fromLocalFile(second).toString());
    // At the newest page there is nothing forward, so the move throws; the back move after it is
    // the third load.
    EXPECT_THROW(engine.goForward(), kelmora::web::BrowserError);
    engine.goBack();
    ASSERT_TRUE(loaded(3));
    EXPECT_EQ(engine.locationUrl(), QUrl::fromLocalFile(first).toString());
    delete view;
}

// Absolute local paths become file URLs, whose string form keeps the blank unescaped. Any other
// text, even without a scheme or with a doubled slash, is kept as written.
TEST(BrowserUrlTest, LocalPathsBecomeFileUrlsOtherTextStaysAsWritten) {
    const struct {
        const char* address;
        const char* url;
    } cases[] = {
        {"/opt/kelmora/tasks.html", "file:///opt/kelmora/tasks.html"},
        {"/opt/kel mora/webtoolwarning.htm", "file:///opt/kel mora/webtoolwarning.htm"},
        {"http://localhost//VorsalMaintenance/default.aspx",
         "http://localhost//VorsalMaintenance/default.aspx"},
        {"www.example.org", "www.example.org"}, // no scheme is added
        {"file:///tmp/a.html", "file:///tmp/a.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelmora::web::browserUrl(QString::fromUtf8(c.address)).toString(), QString::fromUtf8(c.url))
            << c.address;
    EXPECT_TRUE(kelmora::web::browserUrl(QStringLiteral("www.example.org")).scheme().isEmpty());
}

} // namespace
