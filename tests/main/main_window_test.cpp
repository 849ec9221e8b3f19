/*
 * Checks TMainForm on a fresh database of each engine: the docked panels and page controls, the
 * action list, pages hidden for an exact "None", tables opened on their highest keys, the
 * administrator-only user parts, password hashing and user rules, every data-aware binding,
 * language switching at first show, and the web pages it opens. The MainWindow fixture writes
 * localsettings.dat into a temporary KELMORA_HOME and signs in "Admin". A test sets levels or
 * writes language files, then calls createWindow() or showWindow(). Browsers are made as
 * RecordingEngine objects that log every address to one shared list, and ScriptedDialogs records
 * each dialog call.
 */
#include "main/maintenance_main.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/password.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "main/web_browser.h"
#include "main/web_panel.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/field_link.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/test_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace kelmora::test {
namespace {

// Records every address a browser control is sent to.
QStringList& navigations() {
    // A function-local static, so every RecordingEngine of every test writes to the same list;
    // SetUp clears it before each test.
    static QStringList log;
    return log;
}

// Its view is an empty widget named "browserView", made when first asked for.
class RecordingEngine : public web::BrowserEngine {
public:
    // Deletes the view here only while it has no parent. Once a browser control has taken it, the
    // parent owns it, and if the parent deletes it first the QPointer is already null.
    ~RecordingEngine() override {
        if (m_view && !m_view->parent())
            delete m_view;
    }
    // Makes the view on the first call only; tests tell whether a browser has asked for its view
    // by looking for the "browserView" child.
    QWidget* view() override {
        if (!m_view) {
            m_view = new QWidget;
            m_view->setObjectName(QStringLiteral("browserView"));
        }
        return m_view;
    }
    // Logs the address and keeps it as the current location; nothing is loaded.
    void navigate(const QString& address) override {
        navigations().push_back(address);
        m_location = address;
    }
    // Both directions always throw web::BrowserError; the engine keeps no history.
    void goBack() override { throw web::BrowserError("no earlier page"); }
    void goForward() override { throw web::BrowserError("no later page"); }
    QString locationUrl() const override { return m_location; }

private:
    QString m_location;
    QPointer<QWidget> m_view;
};

// Rights texts for the five areas, in the order setLevels copies them into the session.
struct Levels {
    const char* requests;
    const char* workOrders;
    const char* equipments;
    const char* plans;
    const char* descriptions;
};

// The data module of the run on a fresh database, a program folder of its
// own with localsettings.dat, the browsers faked and the dialogs scripted.
class MainWindow : public EngineTest {
protected:
    // Works like MainWindowTest, but the settings also name a local pages folder "pages" and a
    // site folder that does not exist, and the shared address log is cleared.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
        writeSettings(QStringLiteral("English"));
        navigations().clear();
        data::session().clear();
        data::session().CurrentUserName = QStringLiteral("Admin");
    }
    // The window goes before the data module it was built on; the session and environment are
    // reset so that no test inherits another's sign-in.
    void TearDown() override {
        form.reset();
        dm.reset();
        data::session().clear();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }

    // The pages folder is relative to the home folder; the web-page test expects
    // home/pages/tasks.html and calendar.html.
    void writeSettings(const QString& language) {
        writeFile(QStringLiteral("localsettings.dat"),
                  "[SQLServer]\r\nloginName=" + database->user().toUtf8() +
                      "\r\n[ProgramSettings]\r\nLanguage=" + language.toUtf8() +
                      "\r\n[WebPanel]\r\nLocalPagesFolder=pages\r\nLocalSiteFolder=no-such-site\r\n");
    }
    void writeFile(const QString& name, const QByteArray& text) {
        QFile f(QDir(home.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    void createModule() {
        dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs());
    }
    // The old window is destroyed before the new one is built, so two windows never exist at once.
    // The tests expect MainForm and data::mainFormLink() to name the one current window, and the
    // link to be null after a reset.
    TMainForm& createWindow() {
        if (!dm)
            createModule();
        form.reset();
        form = std::make_unique<TMainForm>(*dm);
        return *form;
    }
    // Reuses the current window when there is one, so a call after createWindow() shows that
    // window instead of making another.
    TMainForm& showWindow() {
        TMainForm& f = form ? *form : createWindow();
        f.show();
        return f;
    }

    // Copies the strings exactly as given, without trimming or case changes; the cases with "
    // None" and "none" depend on that.
    void setLevels(const Levels& l) {
        data::Session& s = data::session();
        s.AuthRequests = QString::fromUtf8(l.requests);
        s.AuthWorkOrders = QString::fromUtf8(l.workOrders);
        s.AuthEquipments = QString::fromUtf8(l.equipments);
        s.AuthMaintenancePlans = QString::fromUtf8(l.plans);
        s.AuthDescriptions = QString::fromUtf8(l.descriptions);
    }

    template <class T> T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QTabWidget* pageControl(const char* name) const { return child<QTabWidget>(name); }
    // A tab page's parent is the QTabWidget's internal stack, whose parent is the QTabWidget
    // itself. Hidden pages stay in the control with their tab made invisible, so isTabVisible is
    // what tells whether a page is shown.
    bool tabShown(const QString& page) const {
        auto* w = form->findChild<QWidget*>(page);
        auto* pc = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
        return pc->isTabVisible(pc->indexOf(w));
    }
    // Gives the name of the page the control shows, or "-" when shownPage finds none because every
    // page is hidden.
    QString shown(const char* pageControlName) const {
        QWidget* page = mainwin::shownPage(pageControl(pageControlName));
        return page ? page->objectName() : QStringLiteral("-");
    }
    // Looks up actions among ActionList1's descendants by object name.
    ui::DataSetAction* action(const QString& name) const {
        return form->ActionList1->findChild<ui::DataSetAction*>(name);
    }

    QTemporaryDir home;
    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs useDialogs{dialogs};
    web::ScopedBrowserEngines fakeBrowsers{[] { return std::make_unique<RecordingEngine>(); }};
    std::unique_ptr<data::TMaintenanceDataModule> dm;
    std::unique_ptr<TMainForm> form;
};

TEST_P(MainWindow, WindowPanelsAndPagesAreLaidOutAsDeclared) {
    TMainForm& f = showWindow();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Vorsal Kelmora 3.6"));
    EXPECT_EQ(f.size(), QSize(825, 701));
    // The global MainForm points at the window once it is made.
    EXPECT_EQ(MainForm, &f);

    const struct {
        const char* panel;
        const char* caption;
    } panels[] = {{"dxDockPanel3", "Requests"},     {"dxDockPanel4", "Work orders"},
                  {"dxDockPanel5", "Equipments"},   {"dxDockPanel7", "Maintenance Plan"},
                  {"dxDockPanel1", "Calendar"},     {"dxDockPanel6", "Tasks"},
                  {"dxDockPanel8", "Descriptions"}, {"dxDockPanel2", "Web Tool"}};
    // One tab container: every panel is tabbed with the first.
    auto* first = child<QDockWidget>("dxDockPanel3");
    ASSERT_NE(first, nullptr);
    // Seven other panels are tabbed with the first, so all eight share one tab container.
    EXPECT_EQ(f.tabifiedDockWidgets(first).size(), 7);
    QStringList expectedTabs;
    for (const auto& p : panels) {
        auto* dock = child<QDockWidget>(p.panel);
        ASSERT_NE(dock, nullptr) << p.panel;
        EXPECT_EQ(dock->windowTitle(), QString::fromLatin1(p.caption));
        EXPECT_EQ(f.dockWidgetArea(dock), f.dockWidgetArea(first)) << p.panel;
        expectedTabs << QString::fromLatin1(p.caption);
        // Only the Web Tool may float or move; every other panel has no features.
        if (QLatin1String(p.panel) == QLatin1String("dxDockPanel2"))
            EXPECT_EQ(dock->features(), QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable);
        else
            EXPECT_EQ(dock->features(), QDockWidget::NoDockWidgetFeatures) << p.panel;
    }
    // The dock tab bar lists the panels in order and opens on "Work orders".
    QTabBar* dockTabs = nullptr;
    // The dock tab bar is found as the window's direct-child QTabBar that has eight tabs, one per
    // panel.
    for (QTabBar* bar : f.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->count() == 8)
            dockTabs = bar;
    ASSERT_NE(dockTabs, nullptr);
    QStringList tabs;
    for (int i = 0; i < dockTabs->count(); ++i)
        tabs << dockTabs->tabText(i);
    EXPECT_EQ(tabs, expectedTabs);
    EXPECT_EQ(dockTabs->tabText(dockTabs->currentIndex()), QStringLiteral("Work orders"));

    // The Web Tool floats out and docks back into the same container.
    auto* webTool = child<QDockWidget>("dxDockPanel2");
    // Floats the Web Tool and docks it back, after which it is again in the first panel's tab
    // group.
    webTool->setFloating(true);
    EXPECT_TRUE(webTool->isFloating());
    webTool->setFloating(false);
    EXPECT_FALSE(webTool->isFloating());
    EXPECT_TRUE(f.tabifiedDockWidgets(first).contains(webTool));

    const struct {
        const char* control;
        QStringList pages;
        QStringList captions;
    } controls[] = {
        {"PageControl8",
         {"TabSheet23", "TabSheet24", "TabSheet2"},
         {"Mandatory Requests", "Preventive Requests", "Request Query"}},
        {"PageControl1",
         {"TabSheet3", "TabSheet7", "TabSheet31", "TabSheet33"},
         {"Work Orders", "Work Order Query", "Parts Query", "Operations Query"}},
        {"PageControl5", {"TabSheet13", "TabSheet20"}, {"Equipments", "Equipment Query"}},
        {"PageControl3", {"TabSheet4", "TabSheet15"}, {"Maintenance Plans", "Plan Query"}},
        {"PageControl9",
         {"TabSheet25", "TabSheet21", "TabSheet26", "TabSheet27", "TabSheet29", "TabSheet9", "TabSheet28"},
         {"Spare Parts and Materials", "Resources", "Servicemen", "Locations", "Operations", "Departments",
          "Users"}},
    };
    // Each page control lists its pages and captions in the declared order and opens on index 0.
    for (const auto& c : controls) {
        QTabWidget* pc = pageControl(c.control);
        ASSERT_NE(pc, nullptr) << c.control;
        QStringList names, captions;
        for (int i = 0; i < pc->count(); ++i) {
            names << pc->widget(i)->objectName();
            captions << pc->tabText(i);
        }
        EXPECT_EQ(names, c.pages) << c.control;
        EXPECT_EQ(captions, c.captions) << c.control;
        EXPECT_EQ(pc->currentIndex(), 0) << c.control;
    }
    EXPECT_NE(child<TWebBrowser>("CalendarWebBrowser"), nullptr);
    EXPECT_NE(child<TWebBrowser>("TasksWebbrowser"), nullptr);
    EXPECT_NE(child<TWebBrowser>("WebBrowser10"), nullptr);
}

TEST_P(MainWindow, ActionListHoldsTenActionsPerGroupOnTheirDataSourcesAndToolbars) {
    TMainForm& f = createWindow();
    EXPECT_EQ(f.ActionList1->objectName(), QStringLiteral("ActionList1"));
    const QList<ui::DataSetAction*> all = f.ActionList1->findChildren<ui::DataSetAction*>();
    // 120 actions in all: every group times every verb.
    EXPECT_EQ(all.size(), 120);
    for (const mainwin::ActionGroup& group : mainwin::actionGroups()) {
        QWidget* page = f.findChild<QWidget*>(group.page);
        ASSERT_NE(page, nullptr) << qPrintable(group.page);
        QStringList buttonOrder;
        // Action names are "DataSet" + verb + group, for example "DataSetRefreshWO". Each action
        // has its group's data source and the verb as its text, and a toolbar button on the
        // group's page, named after the action plus "Button", triggers it by default.
        for (const QString& verb : mainwin::datasetActionVerbs()) {
            const QString name = QStringLiteral("DataSet") + verb + group.group;
            ui::DataSetAction* a = action(name);
            ASSERT_NE(a, nullptr) << qPrintable(name);
            EXPECT_EQ(a->dataSource(), dm->dataSource(group.dataSource)) << qPrintable(name);
            EXPECT_EQ(a->text(), verb);
            auto* button = page->findChild<QToolButton*>(name + QStringLiteral("Button"));
            ASSERT_NE(button, nullptr) << qPrintable(name);
            EXPECT_EQ(button->defaultAction(), a);
        }
    }
    // The actions work on their datasets: Last on the work orders of an
    // empty table leaves it open and browsing.
    action(QStringLiteral("DataSetRefreshWO"))->trigger();
    // After the refresh, the empty WOTable is still active.
    EXPECT_TRUE((*dm)[QStringLiteral("WOTable")].isActive());
}

TEST_P(MainWindow, PagesOfAreasAtNoneAreHiddenAtCreation) {
    const struct Case {
        const char* label;
        Levels levels;
        QStringList hidden;
        // The page each page control shows afterwards, "-" for none.
        const char* shown8;
        const char* shown1;
        const char* shown5;
        const char* shown3;
        const char* shown9;
    } cases[] = {
        {"nothing at None",
         {"Insert/Delete", "Update", "Read only", "Insert", "Read only"},
         {},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
        {"requests",
         {"None", "Update", "Update", "Update", "Update"},
         {"TabSheet23", "TabSheet24", "TabSheet2"},
         "-",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
        {"work orders",
         {"Update", "None", "Update", "Update", "Update"},
         {"TabSheet3", "TabSheet7", "TabSheet31", "TabSheet33"},
         "TabSheet23",
         "-",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
        {"equipments",
         {"Update", "Update", "None", "Update", "Update"},
         {"TabSheet13", "TabSheet20"},
         "TabSheet23",
         "TabSheet3",
         "-",
         "TabSheet4",
         "TabSheet25"},
        {"plans",
         {"Update", "Update", "Update", "None", "Update"},
         {"TabSheet4", "TabSheet15"},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "-",
         "TabSheet25"},
        // Resources, Departments and Users stay; the first remaining shows.
        {"descriptions",
         {"Update", "Update", "Update", "Update", "None"},
         {"TabSheet25", "TabSheet26", "TabSheet27", "TabSheet29"},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet21"},
        {"every area",
         {"None", "None", "None", "None", "None"},
         {"TabSheet23", "TabSheet24", "TabSheet2", "TabSheet3", "TabSheet7", "TabSheet31", "TabSheet33",
          "TabSheet13", "TabSheet20", "TabSheet4", "TabSheet15", "TabSheet25", "TabSheet26", "TabSheet27",
          "TabSheet29"},
         "-",
         "-",
         "-",
         "-",
         "TabSheet21"},
        // Only the exact built-in text counts.
        {"lower case",
         {"none", "none", "none", "none", "none"},
         {},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
        {"leading blank",
         {" None", " None", " None", " None", " None"},
         {},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
        {"translated",
         {"Keine", "Brak", "Ninguno", "Hiçbiri", "Aucun"},
         {},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
        {"empty (no rights rows)",
         {"", "", "", "", ""},
         {},
         "TabSheet23",
         "TabSheet3",
         "TabSheet13",
         "TabSheet4",
         "TabSheet25"},
    };
    // The pages any area can hide, plus TabSheet21, TabSheet9 and TabSheet28, which stay shown in
    // every case; every one of them is checked in every case.
    QStringList allPages;
    for (const mainwin::HiddenArea& area : mainwin::hiddenAreas())
        allPages << area.pages;
    allPages << QStringLiteral("TabSheet21") << QStringLiteral("TabSheet9") << QStringLiteral("TabSheet28");

    // Builds a new window for each case. Only the exact text "None" hides an area's pages, so
    // lower case, a leading blank, translations without a language file, and empty levels hide
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setLevels(c.levels);
        TMainForm& f = createWindow();
        f.show();
        for (const QString& page : allPages)
            EXPECT_EQ(tabShown(page), !c.hidden.contains(page)) << qPrintable(page);
        // In the descriptions case PageControl9 loses TabSheet25 at index 0, and TabSheet21, the
        // page now at that position, is shown.
        EXPECT_EQ(shown("PageControl8"), QLatin1String(c.shown8));
        EXPECT_EQ(shown("PageControl1"), QLatin1String(c.shown1));
        EXPECT_EQ(shown("PageControl5"), QLatin1String(c.shown5));
        EXPECT_EQ(shown("PageControl3"), QLatin1String(c.shown3));
        EXPECT_EQ(shown("PageControl9"), QLatin1String(c.shown9));
        // The panels all stay.
        for (const char* panel : {"dxDockPanel3", "dxDockPanel4", "dxDockPanel5", "dxDockPanel7",
                                  "dxDockPanel1", "dxDockPanel6", "dxDockPanel8", "dxDockPanel2"})
            EXPECT_FALSE(child<QDockWidget>(panel)->isHidden()) << panel;
    }
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST_P(MainWindow, NoneWrittenInALanguageWhoseFileThereIsHidesToo) {
    // Levels written by a client in German: "Keine" is None there; a
    // language without a file here is not known.
    writeFile(QStringLiteral("Kelmora.Constants.German"),
              "[MainForm]\r\nStrAuthNone=Keine\r\nStrAuthReadonly=Nur lesen\r\n");
    // The settings language stays English, yet "Keine" hides: the None text is also read from the
    // German constants file in the folder. "Nur lesen" is not None, "Brak" has no file here, and
    // "Keine " with its trailing blank is not exact. So work orders, equipments and descriptions
    // stay, while requests ("Keine") and plans ("None") are hidden.
    setLevels({"Keine", "Nur lesen", "Brak", "None", "Keine "});
    createWindow().show();
    for (const char* page : {"TabSheet23", "TabSheet24", "TabSheet2", "TabSheet4", "TabSheet15"})
        EXPECT_FALSE(tabShown(QString::fromLatin1(page))) << page;
    for (const char* page : {"TabSheet3", "TabSheet13", "TabSheet25"})
        EXPECT_TRUE(tabShown(QString::fromLatin1(page))) << page;
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST(HidePage, ShowsThePageAtTheSamePositionOrTheLastOne) {
    QTabWidget pc;
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i)
        pc.addTab(pages[i] = new QWidget, QString::number(i));
    // Shown so that the final isVisible checks mean something; a widget that was never shown is
    // never visible.
    pc.show();
    pc.setCurrentIndex(1);
    // Hiding the current page at index 1 moves to the page now at that position, pages[2].
    mainwin::hidePage(&pc, pages[1]);
    EXPECT_EQ(mainwin::shownPage(&pc), pages[2]);
    mainwin::hidePage(&pc, pages[0]); // not on show: nothing moves
    EXPECT_EQ(mainwin::shownPage(&pc), pages[2]);
    mainwin::hidePage(&pc, pages[3]);
    EXPECT_EQ(mainwin::shownPage(&pc), pages[2]);
    mainwin::hidePage(&pc, pages[2]); // the last one
    // No page is left to show, so shownPage gives nullptr.
    EXPECT_EQ(mainwin::shownPage(&pc), nullptr);
    for (QWidget* page : pages)
        EXPECT_FALSE(page->isVisible());
}

TEST_P(MainWindow, TablesOpenOnTheirNewestRecords) {
    // Keys are inserted out of order, so the highest key (11, 1010) is neither the first nor the
    // last row inserted (3 and 7, 1002 and 1005).
    for (int id : {3, 11, 7})
        exec(db,
             QStringLiteral(
                 "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, RequestTitle) VALUES (?, ?)"),
             {id, QStringLiteral("r%1").arg(id)});
    for (int no : {1002, 1010, 1005})
        exec(db,
             QStringLiteral(
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)"),
             {no, QStringLiteral("w%1").arg(no)});
    createWindow();
    // Making the window leaves each table on its highest key.
    EXPECT_EQ((*dm)[QStringLiteral("MandatoryTable")][QStringLiteral("RequestID")].asInteger(), 11);
    EXPECT_EQ((*dm)[QStringLiteral("WOTable")][QStringLiteral("WorkOrderNo")].asInteger(), 1010);
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST_P(MainWindow, PagesAreHiddenEvenWhenMovingToTheLastRecordsFails) {
    setLevels({"None", "None", "Update", "Update", "Update"});
    // The module is made first so that its table can be closed; createWindow() then reuses it.
    createModule();
    (*dm)[QStringLiteral("MandatoryTable")].close(); // last() on a closed table fails
    createWindow();
    // The failed move is reported as exactly one error dialog, yet the pages of both None areas
    // are still hidden.
    ASSERT_EQ(dialogs.calls(ui::ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_FALSE(tabShown(QStringLiteral("TabSheet23")));
    EXPECT_FALSE(tabShown(QStringLiteral("TabSheet3")));
    EXPECT_TRUE(tabShown(QStringLiteral("TabSheet13")));
}

TEST_P(MainWindow, UsersPartsAreShownToTheAdministratorOnly) {
    const struct {
        const char* user;
        bool admin;
    } cases[] = {{"Admin", true}, {"admin", true}, {"ADMIN", false}, {"Bob", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        data::session().CurrentUserName = QString::fromLatin1(c.user);
        createWindow();
        auto* box = child<QWidget>("GroupBox13");
        auto* toolbar = child<QWidget>("TeThemeToolBar11");
        EXPECT_TRUE(box->isHidden()); // declared invisible until shown
        showWindow();
        // Showing the window reveals the box and the toolbar for the administrator only.
        EXPECT_EQ(!box->isHidden(), c.admin);
        EXPECT_EQ(!toolbar->isHidden(), c.admin);
        // The page itself always stays.
        EXPECT_TRUE(tabShown(QStringLiteral("TabSheet28")));

        // For the administrator the Users actions are enabled; for anyone else every one of them
        // is disabled.
        ui::DataSetAction* insert = action(QStringLiteral("DataSetInsertUsers"));
        EXPECT_EQ(insert->isEnabled(), c.admin);
        EXPECT_EQ(action(QStringLiteral("DataSetRefreshUsers"))->isEnabled(), c.admin);
        if (!c.admin) {
            for (const QString& verb : mainwin::datasetActionVerbs())
                EXPECT_FALSE(action(QStringLiteral("DataSet") + verb + QStringLiteral("Users"))->isEnabled());
            // Triggered anyway, it does nothing; a move of the table does
            // not enable it again.
            insert->trigger();
            // The disabled Insert left the table browsing, and a refresh of the table does not
            // enable it again.
            db::DataSet& users = (*dm)[QStringLiteral("AuthorityTable")];
            EXPECT_EQ(users.state(), db::DataSetState::Browse);
            users.refresh();
            EXPECT_FALSE(insert->isEnabled());
        }
        // The other groups are not touched.
        EXPECT_TRUE(action(QStringLiteral("DataSetRefreshWO"))->isEnabled());
    }
}

TEST_P(MainWindow, PasswordBoxNeverShowsTheStoredValueAndStoresAHash) {
    TMainForm& f = showWindow();
    auto* box = child<QLineEdit>("DBEdit77");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    db::DataSet& users = (*dm)[QStringLiteral("AuthorityTable")];
    // The fresh database's user row for Admin is current, yet the box starts empty.
    ASSERT_EQ(users[QStringLiteral("UserName")].asString(), QStringLiteral("Admin"));
    EXPECT_TRUE(box->text().isEmpty());

    // Typing a new password starts an edit; the post stores its hash.
    box->setFocus();
    // setText alone does not emit textEdited, which Qt keeps for user edits, so the signal is sent
    // by hand as typing would send it.
    box->setText(QStringLiteral("n3w-secret"));
    emit box->textEdited(box->text());
    EXPECT_EQ(users.state(), db::DataSetState::Edit);
    // The post leaves the table browsing and clears the box; the database then holds a hash that
    // verifies against the typed text.
    action(QStringLiteral("DataSetPostUsers"))->trigger();
    EXPECT_EQ(users.state(), db::DataSetState::Browse);
    EXPECT_TRUE(box->text().isEmpty());
    const QString stored = execScalar(db, QStringLiteral("SELECT Password FROM dbo.User WHERE UserName = ?"),
                                      {QStringLiteral("Admin")})
                               .toString();
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_TRUE(password::verify(stored, QStringLiteral("n3w-secret")));

    // An empty box leaves the stored password as it is.
    users.edit();
    // Only the name is set, to its own value, while the box stays empty.
    users[QStringLiteral("UserName")].setAsString(QStringLiteral("Admin"));
    action(QStringLiteral("DataSetPostUsers"))->trigger();
    EXPECT_EQ(execScalar(db, QStringLiteral("SELECT Password FROM dbo.User WHERE UserName = ?"),
                         {QStringLiteral("Admin")})
                  .toString(),
              stored);
    EXPECT_TRUE(dialogs.calls().isEmpty());
    (void)f;
}

// The Users page with the data module's rules, as the program runs it: a
// new user needs a password, and a name another user has (regardless of
// letter case) is refused with the message the rights dialog gives, not
// with the server's error.
TEST_P(MainWindow, UsersPageRefusesANewUserWithoutPasswordOrWithATakenName) {
    // Built with bindRecordRules, as the program runs; showWindow() then keeps this module instead
    // of making one without rules.
    dm =
        std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(), data::bindRecordRules);
    showWindow();
    auto* box = child<QLineEdit>("DBEdit77");
    db::DataSet& users = (*dm)[QStringLiteral("AuthorityTable")];
    // Inserts a user, puts the password into the box with setText only, and posts. The accepted
    // case at the end shows that the box's text is read at post time even without a textEdited
    // signal.
    const auto postNew = [&](const QString& name, const QString& typedPassword) {
        dialogs.clear();
        action(QStringLiteral("DataSetInsertUsers"))->trigger();
        EXPECT_EQ(users.state(), db::DataSetState::Insert);
        users[QStringLiteral("UserName")].setAsString(name);
        box->setText(typedPassword);
        action(QStringLiteral("DataSetPostUsers"))->trigger();
    };
    // Texts of the Message dialogs recorded since postNew last cleared the script.
    const auto messages = [&] {
        QStringList out;
        for (const ui::ScriptedDialogs::Call& c : dialogs.calls(ui::ScriptedDialogs::Kind::Message))
            out << c.text;
        return out;
    };
    const struct {
        const char* name;
        const char* password;
        const char* message;
    } refused[] = {
        {"Bob", "", "A new user needs a password."},
        {"ADMIN", "pw", "The user \"ADMIN\" already exists."},
        {"admin", "pw", "The user \"admin\" already exists."},
    };
    // Each refusal leaves exactly one message and no error, with the record still in Insert;
    // cancelling it leaves the table with its one user.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        postNew(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(dialogs.calls(ui::ScriptedDialogs::Kind::Error).isEmpty());
        EXPECT_EQ(users.state(), db::DataSetState::Insert);
        action(QStringLiteral("DataSetCancelUsers"))->trigger();
    }
    // Only the Admin row remains after the three refusals.
    EXPECT_EQ(execScalar(db, QStringLiteral("SELECT COUNT(*) FROM dbo.User")).toInt(), 1);

    // A new name with a password posts with no dialog at all; the row is then found by UserNameKey
    // 'bob', the name in lower case.
    postNew(QStringLiteral("Bob"), QStringLiteral("b0b-pw"));
    EXPECT_TRUE(dialogs.calls().isEmpty());
    EXPECT_EQ(users.state(), db::DataSetState::Browse);
    EXPECT_TRUE(password::verify(
        execScalar(db, QStringLiteral("SELECT Password FROM dbo.User WHERE UserNameKey = 'bob'")).toString(),
        QStringLiteral("b0b-pw")));
}

// Qt's layout warnings (a panel given a negative minimum size) while the
// window is made, shown and each panel brought to the front.
TEST_P(MainWindow, ShowingEveryPanelPrintsNoLayoutWarnings) {
    // Static because a QtMessageHandler is a plain function pointer: the lambda may not capture,
    // so it reaches the list as a static.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    TMainForm& f = showWindow();
    for (QDockWidget* panel : f.findChildren<QDockWidget*>()) {
        panel->raise();
        QCoreApplication::processEvents();
    }
    // Shrunk to 400 by 300, so the panels must lay out in less room than the window's own size.
    f.resize(400, 300);
    QCoreApplication::processEvents();
    // The previous handler is put back before the check, so later output goes where it went
    // before.
    qInstallMessageHandler(previous);
    // Only warnings containing "Negative" fail the test; all recorded warnings are printed with
    // the failure.
    EXPECT_TRUE(warnings.filter(QStringLiteral("Negative")).isEmpty()) << warnings.join('\n').toStdString();
}

// Whether the dataset declares the field (a stored or a looked-up one).
bool declares(const db::DataSet* set, const QString& field) {
    // Null gives false. Declared fields are matched without regard to case; failing that,
    // findField looks among the dataset's own fields.
    if (!set)
        return false;
    for (const db::FieldDef& f : set->def().fields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return set->findField(field) != nullptr;
}

// Every page and panel opened in turn: each control that names a data
// source and field is bound to a dataset that has the field (a drop-down
// list's source too), every grid shows a dataset that has each of its
// columns' fields, and nothing was reported as left unbound or not found.
TEST_P(MainWindow, EveryPageOpensWithEachControlAndGridColumnBound) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Only warnings that start with "kelmora:" are kept.
            if (type == QtWarningMsg && text.startsWith(QLatin1String("kelmora:")))
                warnings << text;
        });
    TMainForm& f = showWindow();
    int pages = 0;
    for (QDockWidget* panel : f.findChildren<QDockWidget*>()) {
        panel->raise();
        QCoreApplication::processEvents();
        // Makes every visible tab of every page control on the raised panel current in turn;
        // hidden tabs are skipped.
        for (QTabWidget* pc : panel->findChildren<QTabWidget*>()) {
            for (int i = 0; i < pc->count(); ++i) {
                if (!pc->isTabVisible(i))
                    continue;
                pc->setCurrentIndex(i);
                QCoreApplication::processEvents();
                ++pages;
            }
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_GE(pages, 20); // every page of the five page controls and more
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    int controls = 0;
    // Finds data-aware controls by their "dataSource" and "dataField" properties. A control that
    // names both must carry a FieldLink as a direct child, bound to the module's source of that
    // name and to the same field, on a dataset that declares that field.
    for (QWidget* w : f.findChildren<QWidget*>()) {
        const QString sourceName = w->property("dataSource").toString();
        const QString field = w->property("dataField").toString();
        if (sourceName.isEmpty() || field.isEmpty())
            continue;
        const std::string where = (w->objectName() + " on " + sourceName + "." + field).toStdString();
        auto* link = w->findChild<ui::FieldLink*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(link, nullptr) << where << ": no data-aware control";
        EXPECT_NE(link->dataSource(), nullptr) << where;
        EXPECT_EQ(link->dataSource(), dm->dataSource(sourceName)) << where;
        EXPECT_EQ(link->dataField(), field) << where;
        EXPECT_TRUE(declares(link->dataSet(), field)) << where;
        const QString listName = w->property("listSource").toString();
        // A drop-down list names its own source, which must exist and declare both the key field
        // and the shown field.
        if (!listName.isEmpty()) {
            db::DataSource* list = dm->dataSource(listName);
            ASSERT_NE(list, nullptr) << where << ": list " << listName.toStdString();
            EXPECT_TRUE(declares(list->dataSet(), w->property("listKeyField").toString())) << where;
            EXPECT_TRUE(declares(list->dataSet(), w->property("listField").toString())) << where;
        }
        ++controls;
    }
    EXPECT_GE(controls, 100);

    int columns = 0;
    for (ui::DBGrid* grid : f.findChildren<ui::DBGrid*>()) {
        const ui::DataSetModel& m = *grid->dataSetModel();
        // Grids with no columns are skipped; every other grid needs a dataset that declares each
        // column's field.
        if (m.columns().isEmpty())
            continue;
        const std::string name = grid->objectName().toStdString();
        ASSERT_NE(m.dataSet(), nullptr) << name << ": no dataset";
        for (const ui::GridColumn& c : m.columns()) {
            ++columns;
            // The work order's parts grid has a "Unit" column on a field the
            // part rows do not have: it stays empty, as the page is made.
            if (m.dataSet()->def().name == QLatin1String("WOPartsTable") && c.fieldName == "Originator") {
                EXPECT_TRUE(c.readOnly);
                continue;
            }
            EXPECT_TRUE(declares(m.dataSet(), c.fieldName)) << name << "." << c.fieldName.toStdString();
        }
    }
    EXPECT_GE(columns, 100);
}

TEST_P(MainWindow, RightsPickListHoldsTheEnglishLevelsInEveryLanguage) {
    const QStringList english = {QStringLiteral("None"), QStringLiteral("Read only"),
                                 QStringLiteral("Insert"), QStringLiteral("Update"),
                                 QStringLiteral("Insert/Delete")};
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        // Settings and the German constants file are written before form and module are reset, so
        // both are built again from them.
        writeSettings(QString::fromLatin1(language));
        writeFile(
            QStringLiteral("Kelmora.Constants.German"),
            "[MainForm]\r\nStrAuthNone=Keine\r\nStrAuthReadonly=Nur lesen\r\nStrAuthInsert=Einfuegen\r\n");
        form.reset();
        dm.reset();
        TMainForm& f = showWindow();
        // In every language the pick list keeps the English level names, although in German the
        // translated None text is loaded as a message.
        EXPECT_EQ(f.authorityPickList(), english);
        auto* grid = f.findChild<ui::DBGrid*>(QStringLiteral("DBGrid11"));
        ASSERT_NE(grid, nullptr);
        const QList<ui::GridColumn>& columns = grid->dataSetModel()->columns();
        ASSERT_EQ(columns.size(), 2);
        EXPECT_EQ(columns[0].fieldName, QStringLiteral("ScreenName"));
        EXPECT_EQ(columns[0].title, QStringLiteral("Function/Screen Name"));
        EXPECT_TRUE(columns[0].pickList.isEmpty());
        EXPECT_EQ(columns[1].fieldName, QStringLiteral("Authority"));
        EXPECT_EQ(columns[1].pickList, english);
        EXPECT_EQ(grid->dataSetModel()->dataSource(), dm->dataSource(QStringLiteral("MMAuthorityDetailDS")));
        if (QLatin1String(language) == QLatin1String("German")) {
            EXPECT_EQ(f.message(QStringLiteral("StrAuthNone")), QStringLiteral("Keine"));
        }
    }
}

TEST_P(MainWindow, LanguageSwitchAtShowing) {
    const struct {
        const char* language;
        bool switched;
        bool hooks;
    } cases[] = {
        {"English", false, false}, {"english", true, false}, {"Polish", true, false}, {"German", true, true}};
    // Only the exact name "English" keeps the built-in texts; "english" counts as another language
    // and switches, and only German also runs the report and grid hooks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QString language = QString::fromLatin1(c.language);
        writeSettings(language);
        // Writes a forms file for the language whose caption names that language, so a switch
        // shows in the window title.
        writeFile(QStringLiteral("Kelmora.Forms.") + language,
                  "[MainForm]\r\nMainForm.Caption=Kelmora " + language.toUtf8() + "\r\n");
        form.reset();
        dm.reset();
        TMainForm& f = createWindow();
        QStringList hookLog;
        // Hooks are set after the window is made and before it is shown, since the switch happens
        // at the first show.
        f.languageHooks.applyReportEngineTexts = [&](const QString& l) {
            hookLog << QStringLiteral("report ") + l;
        };
        f.languageHooks.applyGridTexts = [&] { hookLog << QStringLiteral("grid"); };
        EXPECT_FALSE(f.smlFormLangRes1.isActive()); // nothing is switched before showing
        f.show();
        EXPECT_EQ(f.smlFormLangRes1.isActive(), c.switched);
        EXPECT_EQ(f.MsgLangRes.isActive(), c.switched);
        if (c.switched) {
            EXPECT_EQ(f.smlFormLangRes1.langFileName(), QStringLiteral("Kelmora.Forms.") + language);
            EXPECT_EQ(f.MsgLangRes.langFileName(), QStringLiteral("Kelmora.Constants.") + language);
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Kelmora ") + language);
        } else {
            EXPECT_EQ(f.smlFormLangRes1.langFileName(), QStringLiteral("English.Lang"));
            EXPECT_EQ(f.MsgLangRes.langFileName(), QStringLiteral("Kelmora.Constants.English"));
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Vorsal Kelmora 3.6"));
        }
        const QStringList expectedHooks =
            c.hooks ? QStringList{QStringLiteral("report German"), QStringLiteral("grid")} : QStringList{};
        EXPECT_EQ(hookLog, expectedHooks);
        // Showing again switches nothing more.
        f.hide();
        f.show();
        // A second show leaves the hook log as it was.
        EXPECT_EQ(hookLog.size(), c.hooks ? 2 : 0);
        form.reset();
    }
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST_P(MainWindow, ShowingOpensTheLocalPagesThenTheStartPage) {
    exec(db, QStringLiteral("UPDATE dbo.GeneralSettings SET IISServer = ?"),
         {QStringLiteral("http://intranet")});
    // Showing navigates first to the two local pages under home/pages, then to the start page
    // under the IISServer address.
    showWindow();
    const QString pages = QDir::cleanPath(QDir(home.path()).filePath(QStringLiteral("pages")));
    EXPECT_EQ(navigations(), (QStringList{QDir(pages).filePath(QStringLiteral("tasks.html")),
                                          QDir(pages).filePath(QStringLiteral("calendar.html")),
                                          QStringLiteral("http://intranet/VorsalMaintenance/default.aspx")}));
    EXPECT_EQ(form->webPanel()->iisServer(), QStringLiteral("http://intranet"));
}

TEST_P(MainWindow, BrowserViewsAreMadeWhenTheirPanelIsFirstShown) {
    TMainForm& f = showWindow();
    // Signed in, on the "Work orders" panel: every page is asked for, no
    // browser has made its view.
    EXPECT_EQ(navigations().size(), 3);
    // A browser has made its view when a "browserView" widget is among its descendants, which
    // RecordingEngine creates only on the first view() call.
    const auto hasView = [&](const char* browser) {
        return child<TWebBrowser>(browser)->findChild<QWidget*>(QStringLiteral("browserView")) != nullptr;
    };
    // The panels behind other tabs count as shown, but off the screen.
    QCoreApplication::processEvents();
    // isVisible is true for all three while none of them has a view, so a view waits for its panel
    // being raised rather than for Qt visibility.
    for (const char* b : {"TasksWebbrowser", "CalendarWebBrowser", "WebBrowser10"}) {
        EXPECT_TRUE(child<TWebBrowser>(b)->isVisible()) << b;
        EXPECT_FALSE(hasView(b)) << b;
    }

    child<QDockWidget>("dxDockPanel6")->raise(); // Tasks
    QCoreApplication::processEvents();
    // Raising Tasks makes the tasks browser's view and no other.
    EXPECT_TRUE(hasView("TasksWebbrowser"));
    EXPECT_FALSE(hasView("CalendarWebBrowser"));
    EXPECT_FALSE(hasView("WebBrowser10"));

    child<QDockWidget>("dxDockPanel2")->raise(); // Web Tool
    QCoreApplication::processEvents();
    EXPECT_TRUE(hasView("WebBrowser10"));
    EXPECT_FALSE(hasView("CalendarWebBrowser"));
    child<QDockWidget>("dxDockPanel6")->raise(); // back: the view it made
    QCoreApplication::processEvents();
    EXPECT_EQ(
        child<TWebBrowser>("TasksWebbrowser")->findChildren<QWidget*>(QStringLiteral("browserView")).size(),
        1);
    // The web panel's browser is the Web Tool's WebBrowser10.
    EXPECT_EQ(f.webPanel()->browser(), child<TWebBrowser>("WebBrowser10"));
}

TEST_P(MainWindow, DataModuleRulesReachTheWindowThroughItsLink) {
    TMainForm& f = createWindow();
    // Making the window registers it as the data module's link.
    ASSERT_EQ(data::mainFormLink(), &f);
    data::MainFormLink& link = f;
    EXPECT_EQ(link.text(QStringLiteral("StrAccessdenied")), QStringLiteral("Access denied!"));
    // Text keys are matched regardless of case.
    EXPECT_EQ(link.text(QStringLiteral("strauthnone")), QStringLiteral("None"));

    // Answers the next confirmation with No, so confirmWarning returns false.
    dialogs.answer(false);
    EXPECT_FALSE(link.confirmWarning(QStringLiteral("Delete?")));
    link.showMessage(QStringLiteral("Hello"));
    // Two calls: the Yes/No confirmation, then the message, parented to the window.
    ASSERT_EQ(dialogs.calls().size(), 2);
    EXPECT_EQ(dialogs.calls()[0].kind, ui::ScriptedDialogs::Kind::ConfirmYesNo);
    EXPECT_EQ(dialogs.calls()[1].text, QStringLiteral("Hello"));
    EXPECT_EQ(dialogs.calls()[1].parent, &f);

    // The buttons of a group are found by their names, as the record
    // pages create them; other groups stay as they are.
    using data::LookupButtonGroup;
    const QStringList names = data::lookupButtonNames(LookupButtonGroup::PlanLookupButtons);
    QList<QWidget*> buttons;
    // The group's buttons are made after the window under their names, all disabled, along with
    // one button of the location group.
    for (const QString& name : names) {
        auto* b = new QToolButton(&f);
        b->setObjectName(name);
        b->setEnabled(false);
        buttons << b;
    }
    auto* other = new QToolButton(&f);
    other->setObjectName(data::lookupButtonNames(LookupButtonGroup::LocationLookupButtons).first());
    other->setEnabled(false);
    link.setLookupButtonsEnabled(LookupButtonGroup::PlanLookupButtons, true);
    // The group lists exactly the named buttons, in name order, and all of them are enabled, while
    // the location button is untouched.
    EXPECT_EQ(f.lookupButtons(LookupButtonGroup::PlanLookupButtons), buttons);
    for (QWidget* b : buttons)
        EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    delete buttons.takeLast(); // a button that goes leaves its group
    link.setLookupButtonsEnabled(LookupButtonGroup::PlanLookupButtons, false);
    // The deleted button dropped out of the group; the remaining buttons are disabled.
    EXPECT_EQ(f.lookupButtons(LookupButtonGroup::PlanLookupButtons), buttons);
    for (QWidget* b : buttons)
        EXPECT_FALSE(b->isEnabled());

    form.reset();
    // Destroying the window clears the link.
    EXPECT_EQ(data::mainFormLink(), nullptr);
}

TEST_P(MainWindow, LookupButtonGroupsAreFoundOnceNotOnEverySwitch) {
    TMainForm& f = createWindow();
    data::MainFormLink& link = f;
    using data::LookupButtonGroup;
    const QStringList names = data::lookupButtonNames(LookupButtonGroup::WorkOrderLookupButtons);
    // The work-order page holds the group's buttons; one goes before the
    // group is first switched.
    delete f.findChild<QWidget*>(names.last());
    // The first switch looks the group up; with the last button deleted, it finds one fewer than
    // the names.
    link.setLookupButtonsEnabled(LookupButtonGroup::WorkOrderLookupButtons, true);
    const QList<QWidget*> found = f.lookupButtons(LookupButtonGroup::WorkOrderLookupButtons);
    ASSERT_EQ(found.size(), names.size() - 1);
    QWidget* first = found.first();
    EXPECT_EQ(first->objectName(), names.first());

    // Later switches do not look for the missing one again: a widget that
    // takes its name afterwards stays out of the group.
    auto* late = new QToolButton(&f);
    late->setObjectName(names.last());
    // Three switches that end on false: the first button found is disabled, while `late`, never in
    // the group, keeps the enabled state every new widget starts with.
    for (bool on : {false, true, false})
        link.setLookupButtonsEnabled(LookupButtonGroup::WorkOrderLookupButtons, on);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(late->isEnabled());
    // The group is still the list found at the first switch.
    EXPECT_EQ(f.lookupButtons(LookupButtonGroup::WorkOrderLookupButtons), found);
}

// Runs every TEST_P of MainWindow once per engine; the plain TESTs below need no database.
KELMORA_INSTANTIATE_ENGINES(MainWindow);

TEST(FixedLists, ScheduledTimesRunByQuarterHoursFromHalfPastSixToQuarterToMidnight) {
    const QStringList times = mainwin::scheduledTimeItems();
    // Quarter hours from 6:30 AM to 11:45 PM: 17 h 15 min is 69 steps, so 70 items; 6:30 to 11:45
    // AM is 21 steps, so 22 AM items.
    ASSERT_EQ(times.size(), 70);
    EXPECT_EQ(times.first(), QStringLiteral("6:30 AM"));
    EXPECT_EQ(times[1], QStringLiteral("6:45 AM"));
    EXPECT_EQ(times[3], QStringLiteral("7:15 AM"));
    EXPECT_EQ(times.last(), QStringLiteral("11:45 PM"));
    // Noon sits at index 22, right after 11:45 AM, and four steps later comes 1:00 PM, written
    // without a leading zero.
    const qsizetype noon = times.indexOf(QStringLiteral("12:00 PM"));
    ASSERT_GT(noon, 0);
    EXPECT_EQ(times[noon - 1], QStringLiteral("11:45 AM"));
    EXPECT_EQ(times[noon + 4], QStringLiteral("1:00 PM"));
    EXPECT_EQ(times.indexOf(QStringLiteral("12:00 AM")), -1);
    EXPECT_EQ(times.filter(QStringLiteral("AM")).size(), 22);
    // No time appears twice.
    QStringList unique = times;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

// The fixed drop-down lists, in their display order.
TEST(FixedLists, ItemsInOrder) {
    EXPECT_EQ(mainwin::priorityItems(), (QStringList{"Low", "Normal", "High"}));
    EXPECT_EQ(mainwin::statusItems(), (QStringList{"Pending", "Active", "Completed", "Cancelled"}));
    EXPECT_EQ(mainwin::equipmentStatusItems(), (QStringList{"Active", "Inactive"}));
}

} // namespace
} // namespace kelmora::test
