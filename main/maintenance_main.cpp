/*
 * Builds and runs the application's main window. The constructor fills the record pages, tabs the
 * dock panels and creates dataset actions per page group. It also connects the generation, help,
 * report, print, export and import buttons, and installs a guard that stores edits when a page is
 * left. Construction ends with FormCreate, which sets the date format, moves to the newest records
 * and hides pages whose rights are "None". The first non-spontaneous show runs FormShow. MainForm
 * points at the window while it lives, and the destructor undoes the hooks the constructor
 * installed.
 */
#include "main/maintenance_main.h"

#include "ui_maintenance_main.h"

#include "data/maintenance_dm.h"
#include "data/password.h"
#include "data/stored_words.h"
#include "i18n/catalogues.h"
#include "i18n/dev_express_multi_lang.h"
#include "i18n/message_keys.h"
#include "main/description_pages.h"
#include "main/equipment_page.h"
#include "main/export_buttons.h"
#include "main/generation_handlers.h"
#include "main/help.h"
#include "main/import_buttons.h"
#include "main/page_leave.h"
#include "main/plan_page.h"
#include "main/preventive_request_page.h"
#include "main/print_buttons.h"
#include "main/query_page.h"
#include "main/record_patterns.h"
#include "main/request_page.h"
#include "main/web_panel.h"
#include "main/work_order_page.h"
#include "platform/core/date_format.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "platform/widgets/ie_button.h"
#include "reports/equipment_rep_form.h"
#include "reports/maintenance_rep_form.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>

#include <QToolButton>
#include <algorithm>

// Set by the constructor and cleared by the destructor only if it still points at that window.
TMainForm* MainForm = nullptr;

namespace kelmora::mainwin {

QStringList priorityItems() {
    return {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")};
}

QStringList statusItems() {
    return {QStringLiteral("Pending"), QStringLiteral("Active"), QStringLiteral("Completed"),
            QStringLiteral("Cancelled")};
}

QStringList equipmentStatusItems() {
    return {QStringLiteral("Active"), QStringLiteral("Inactive")};
}

QStringList scheduledTimeItems() {
    QStringList items;
    // Runs from 6:30 to 23:45 in quarter-hour steps, giving 70 entries. For example 6:30 gives
    // "6:30 AM", 12:00 gives "12:00 PM" and 23:45 gives "11:45 PM".
    for (QTime t(6, 30); t.isValid() && t <= QTime(23, 45); t = t.addSecs(15 * 60)) {
        // Hours 0 and 12 both show as 12.
        const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        items << QStringLiteral("%1:%2 %3")
                     .arg(hour12)
                     .arg(t.minute(), 2, 10, QLatin1Char('0'))
                     .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
        // addSecs wraps past midnight, so the step after 23:45 is 00:00, which still passes the
        // loop test. Without this break the loop would never end.
        if (t == QTime(23, 45))
            break;
    }
    return items;
}

QStringList datasetActionVerbs() {
    return {QStringLiteral("First"),  QStringLiteral("Prior"),  QStringLiteral("Next"),
            QStringLiteral("Last"),   QStringLiteral("Insert"), QStringLiteral("Delete"),
            QStringLiteral("Edit"),   QStringLiteral("Post"),   QStringLiteral("Cancel"),
            QStringLiteral("Refresh")};
}

// Each group holds the action group name, the data source name and the page objectName.
// createActions and the page-leave lookup in the constructor both read this table.
const std::vector<ActionGroup>& actionGroups() {
    static const std::vector<ActionGroup> groups = {
        {QStringLiteral("Requests"), QStringLiteral("MandatoryDS"), QStringLiteral("TabSheet23")},
        {QStringLiteral("PreventiveReq"), QStringLiteral("AutomaticDS"), QStringLiteral("TabSheet24")},
        {QStringLiteral("WO"), QStringLiteral("WODS"), QStringLiteral("TabSheet3")},
        {QStringLiteral("Equipment"), QStringLiteral("EquipmentDS"), QStringLiteral("TabSheet13")},
        {QStringLiteral("MPlan"), QStringLiteral("MPlanDS"), QStringLiteral("TabSheet4")},
        {QStringLiteral("Parts"), QStringLiteral("SparePartDS"), QStringLiteral("TabSheet25")},
        {QStringLiteral("Resources"), QStringLiteral("ClndResourcesDS"), QStringLiteral("TabSheet21")},
        {QStringLiteral("Employee"), QStringLiteral("ServicemanDS"), QStringLiteral("TabSheet26")},
        {QStringLiteral("Location"), QStringLiteral("LocationDS"), QStringLiteral("TabSheet27")},
        {QStringLiteral("Operation"), QStringLiteral("OperationDS"), QStringLiteral("TabSheet29")},
        {QStringLiteral("Department"), QStringLiteral("DepartmentDS"), QStringLiteral("TabSheet9")},
        {QStringLiteral("Users"), QStringLiteral("AuthorityDS"), QStringLiteral("TabSheet28")},
    };
    return groups;
}

// Each area holds a name, the pages it hides and the Session member holding its rights level.
// hidePagesOfNoneAreas reads that member through the pointer.
const std::vector<HiddenArea>& hiddenAreas() {
    static const std::vector<HiddenArea> areas = {
        {QStringLiteral("AuthRequests"),
         {QStringLiteral("TabSheet23"), QStringLiteral("TabSheet24"), QStringLiteral("TabSheet2")},
         &Session::AuthRequests},
        {QStringLiteral("AuthWorkOrders"),
         {QStringLiteral("TabSheet3"), QStringLiteral("TabSheet7"), QStringLiteral("TabSheet31"),
          QStringLiteral("TabSheet33")},
         &Session::AuthWorkOrders},
        {QStringLiteral("AuthEquipments"),
         {QStringLiteral("TabSheet13"), QStringLiteral("TabSheet20")},
         &Session::AuthEquipments},
        {QStringLiteral("AuthMaintenancePlans"),
         {QStringLiteral("TabSheet4"), QStringLiteral("TabSheet15")},
         &Session::AuthMaintenancePlans},
        {QStringLiteral("AuthDescriptions"),
         {QStringLiteral("TabSheet25"), QStringLiteral("TabSheet26"), QStringLiteral("TabSheet27"),
          QStringLiteral("TabSheet29")},
         &Session::AuthDescriptions},
    };
    return areas;
}

bool isAdministrator(const QString& userName) {
    // Only these two exact spellings count; "ADMIN" does not.
    return userName == QLatin1String("Admin") || userName == QLatin1String("admin");
}

QStringList rightsLevelKeys() {
    namespace key = i18n::key;
    // The order here is the order of the rights pick list.
    return {QLatin1String(key::AuthNone), QLatin1String(key::AuthReadonly), QLatin1String(key::AuthInsert),
            QLatin1String(key::AuthUpdate), QLatin1String(key::AuthInsertDelete)};
}

namespace {

QStackedWidget* pagesOf(QTabWidget* pageControl) {
    // The tab widget's page area is its unnamed direct QStackedWidget child. Hiding that child
    // blanks the content under the tabs.
    return pageControl->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void hidePage(QTabWidget* pageControl, QWidget* page) {
    const int index = pageControl->indexOf(page);
    // Does nothing for a page that is not a tab of this control, or whose tab is already hidden.
    if (index < 0 || !pageControl->isTabVisible(index))
        return;
    const bool wasShown = pageControl->currentIndex() == index;
    pageControl->setTabVisible(index, false);
    // Hiding a tab other than the current one needs no switch.
    if (!wasShown)
        return;
    int next = -1;
    // Prefers the nearest visible tab to the right, then to the left. For example, with tab 1
    // current and tab 2 already hidden, hiding tab 1 shows tab 3, or tab 0 if tab 3 is hidden too.
    for (int i = index + 1; i < pageControl->count() && next < 0; ++i)
        if (pageControl->isTabVisible(i))
            next = i;
    for (int i = index - 1; i >= 0 && next < 0; --i)
        if (pageControl->isTabVisible(i))
            next = i;
    // When no tab is left visible, the page area is hidden so that no stale page shows.
    if (QStackedWidget* pages = pagesOf(pageControl))
        pages->setVisible(next >= 0);
    if (next >= 0)
        pageControl->setCurrentIndex(next);
}

// Returns null when the current tab is hidden or hidePage has hidden the page area. Callers use
// that null to mean no page is on screen.
QWidget* shownPage(QTabWidget* pageControl) {
    const int index = pageControl->currentIndex();
    if (index < 0 || !pageControl->isTabVisible(index))
        return nullptr;
    const QStackedWidget* pages = pagesOf(pageControl);
    if (pages && pages->isHidden())
        return nullptr;
    return pageControl->widget(index);
}

} // namespace kelmora::mainwin

using namespace kelmora;

namespace {

// The rights grid: the screen name, and the level picked from a list.
QList<ui::GridColumn> rightsGridColumns(const QStringList& levels) {
    ui::GridColumn screen{QStringLiteral("ScreenName"), QStringLiteral("Function/Screen Name"), 260};
    ui::GridColumn level{QStringLiteral("Authority"), QStringLiteral("Authority"), 140};
    // Only the level column offers a pick list. It starts empty and is refilled in
    // fillAuthorityPickList.
    level.pickList = levels;
    return {screen, level};
}

} // namespace

// Dereferences the global data module, so that module must exist before the window is built.
TMainForm::TMainForm(QWidget* parent)
    : TMainForm(*data::MaintenanceDataModule, parent) {}

TMainForm::TMainForm(data::TMaintenanceDataModule& dataModule, QWidget* parent)
    : QMainWindow(parent)
    , MsgLangRes(i18n::makeMainWindowCatalogue())
    , smlFormLangRes1(this, {}, QStringLiteral("English.Lang"))
    , ActionList1(new QObject(this))
    , m_dm(dataModule)
    , ui(std::make_unique<Ui::TMainForm>()) {
    // Must come first: everything below finds widgets by objectName.
    ui->setupUi(this);
    // Taken before the pages are filled, because filling can grow the window. placeOnScreen
    // measures the growth against this size.
    const QSize formSize = size();
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // Set before the pages and handlers are wired, so code run from them that reads MainForm sees
    // this window.
    MainForm = this;
    data::setMainFormLink(this);
    // Built here and used later by switchLanguage, when the window is first shown.
    languageHooks = i18n::componentTextHooks(MsgLangRes);
    fillRequestAndWorkOrderPages();
    fillEquipmentPlanAndDescriptionPages();
    setUpDocking();
    createActions();
    // "Requests", the two "Create WO" and the work order's plan button.
    if (const QStringList missing = (new mainwin::GenerationHandlers(this, m_dm))->connectButtons();
        !missing.isEmpty())
        qWarning("kelmora: generation: buttons not found: %s",
                 qPrintable(missing.join(QStringLiteral(", "))));
    bindUsersPage();
    m_queryPages = new querypages::QueryPages(this, m_dm);
    help::connectHelpButtons(this, smlFormLangRes1);
    // The two report buttons.
    const std::pair<const char*, void (TMainForm::*)()> reportButtons[] = {
        {"IEButton31", &TMainForm::IEButton31Click}, {"IEButton48", &TMainForm::IEButton48Click}};
    // Each found button is marked built, enabled and connected to its member handler on this
    // window. A missing button is only logged.
    for (const auto& [name, handler] : reportButtons) {
        if (auto* button = findChild<QAbstractButton*>(QLatin1String(name))) {
            records::markBuilt(button);
            button->setEnabled(true);
            ui::connectGuarded(button, &QAbstractButton::clicked, this, handler);
        } else {
            qWarning("kelmora: report button %s not found", name);
        }
    }
    // The Print buttons of the query pages and the spare-part toolbar.
    records::warnUnbound(
        "Print", mainwin::connectPrintButtons(this, [this](const QString& key) { return message(key); }));
    // The Export buttons of the query pages.
    records::warnUnbound(
        "Export", mainwin::connectExportButtons(this, [this](const QString& key) { return message(key); }));
    // Edits left on a record page are stored when the user leaves it.
    m_pageLeave = new mainwin::PageLeaveGuard(this, m_dm, [](const QWidget* page) {
        // Maps a page to its data source name through actionGroups. A page not in that table
        // yields an empty name.
        for (const mainwin::ActionGroup& group : mainwin::actionGroups())
            if (group.page == page->objectName())
                return group.dataSource;
        return QString();
    });
    // Runs after all wiring. placeOnScreen follows so that it sees the final size.
    FormCreate();
    placeOnScreen(formSize);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // If some page's edits could not be settled, the user is asked. Answering no ignores the
    // event, which keeps the window open.
    if (m_pageLeave && !m_pageLeave->settleAll() &&
        !ui::dialogs().confirmYesNo(this, message(QString::fromLatin1(i18n::key::CloseWithoutChanges)))) {
        event->ignore();
        return;
    }
    // Watching stops before the window closes. showEvent turns it back on.
    if (m_pageLeave)
        m_pageLeave->setWatching(false);
    QMainWindow::closeEvent(event);
}

TMainForm::~TMainForm() {
    // The installed beforePost lambda captures this, so the previous hook is put back before the
    // window goes.
    if (db::DataSet* users = m_dm.dataset(QStringLiteral("AuthorityTable")))
        users->beforePost = m_previousUsersBeforePost;
    if (data::mainFormLink() == this)
        data::setMainFormLink(nullptr);
    if (MainForm == this)
        MainForm = nullptr;
}

WebPanel* TMainForm::webPanel() const {
    return ui->WebPanel1;
}

TWebBrowser* TMainForm::tasksBrowser() const {
    return ui->TasksWebbrowser;
}

TWebBrowser* TMainForm::calendarBrowser() const {
    return ui->CalendarWebBrowser;
}

void TMainForm::setUpDocking() {
    // One tab container filling the window; the panels in their order.
    const QList<QDockWidget*> panels = {ui->dxDockPanel3, ui->dxDockPanel4, ui->dxDockPanel5,
                                        ui->dxDockPanel7, ui->dxDockPanel1, ui->dxDockPanel6,
                                        ui->dxDockPanel8, ui->dxDockPanel2};
    // All panels are tabified into the first one, so they share a single tab container.
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    for (int i = 1; i < panels.size(); ++i)
        tabifyDockWidget(panels.first(), panels[i]);
    // The fixed panels show no caption bar of their own: the tab says it.
    // The empty bar has an empty layout, so that its size hint is 0 by 0
    // (a bare widget's is invalid, and a panel whose content may be 0 high
    // would then be given a negative minimum height).
    for (QDockWidget* panel : panels)
        if (panel != ui->dxDockPanel2) {
            // dxDockPanel2 keeps its own caption bar.
            auto* bar = new QWidget(panel);
            new QHBoxLayout(bar);
            bar->layout()->setContentsMargins(0, 0, 0, 0);
            panel->setTitleBarWidget(bar);
        }
    // Makes dxDockPanel4 the tab shown at start.
    ui->dxDockPanel4->raise();
    // The flat buttons are as wide as their captions.
    for (TIEButton* button : findChildren<TIEButton*>()) {
        // For example, a caption 60 px wide with a margin of 4 gives 60 + 8 + 8 = 76. The minimum
        // only grows, never shrinks.
        const int width =
            button->fontMetrics().horizontalAdvance(button->caption()) + 2 * button->margin() + 8;
        button->setMinimumWidth(std::max(button->minimumWidth(), width));
    }
}

void TMainForm::placeOnScreen(QSize formSize) {
    // Centred on the screen. The pages' contents may have grown the window
    // beyond the size of its form: what it grew is kept within the screen.
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Each side becomes min(current, max(form, available)). With a form width of 1000 and an
    // available width of 1280, a current 1400 becomes 1280 and a current 900 stays 900. A form
    // wider than the screen keeps its own width.
    resize(std::min(width(), std::max(formSize.width(), available.width())),
           std::min(height(), std::max(formSize.height(), available.height())));
    // Centres the widget's own size, without its frame, on the available area.
    QRect frame(QPoint(), size());
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

void TMainForm::createActions() {
    for (const mainwin::ActionGroup& group : mainwin::actionGroups()) {
        // Each action's button is the tool button named after the action plus "Button". An action
        // without such a button stays unattached.
        const QList<ui::DataSetAction*> actions =
            ui::createDatasetActions(ActionList1, m_dm.dataSource(group.dataSource), group.group);
        for (ui::DataSetAction* action : actions) {
            action->setText(ui::DataSetAction::verbName(action->verb()));
            if (auto* button = findChild<QToolButton*>(action->objectName() + QStringLiteral("Button")))
                button->setDefaultAction(action);
        }
    }
}

void TMainForm::fillRequestAndWorkOrderPages() {
    mainwin::fillRequestPage(ui->GroupBoxRequests, m_dm);
    mainwin::fillPreventiveRequestPage(ui->GroupBoxPreventiveReq, m_dm);
    mainwin::fillWorkOrderPage(ui->GroupBoxWO, m_dm);
    std::vector<records::RecordButton> buttons = mainwin::requestPageButtons();
    // Joins the three pages' buttons, so one call connects and reports them all.
    for (const auto& more : {mainwin::preventiveRequestPageButtons(), mainwin::workOrderPageButtons()})
        buttons.insert(buttons.end(), more.begin(), more.end());
    records::warnUnbound("record pages", records::connectRecordButtons(this, m_dm, buttons));
}

void TMainForm::fillEquipmentPlanAndDescriptionPages() {
    mainwin::fillEquipmentPage(ui->GroupBoxEquipment, m_dm);
    records::warnUnbound("Equipments", mainwin::connectEquipmentPageButtons(this, m_dm));
    mainwin::fillPlanPage(ui->GroupBoxMPlan, m_dm);
    records::warnUnbound("Maintenance Plans", mainwin::connectPlanPageButtons(this, m_dm));
    mainwin::fillDescriptionPages({ui->GroupBoxParts, ui->GroupBoxResources, ui->GroupBoxEmployee,
                                   ui->GroupBoxLocation, ui->GroupBoxOperation, ui->GroupBoxDepartment},
                                  m_dm);
    records::warnUnbound("Descriptions",
                         records::connectRecordButtons(this, m_dm, mainwin::descriptionPageButtons()));
    // The Import buttons are wired here, together with the description pages.
    records::warnUnbound("Import", mainwin::connectImportButtons(this, m_dm));
}

void TMainForm::bindUsersPage() {
    // Hidden until applyAdministratorGate shows them for an administrator.
    ui->GroupBox13->setVisible(false);
    ui->TeThemeToolBar11->setVisible(false);
    ui->DBEdit79->bind(m_dm.dataSource(QStringLiteral("AuthorityDS")), QStringLiteral("UserName"));
    ui->DBGrid11->setDataSource(m_dm.dataSource(QStringLiteral("MMAuthorityDetailDS")));
    ui->DBGrid11->setShowTitles(true);
    ui->DBGrid11->setRowIndicator(false);
    ui->DBGrid11->setEditingEnabled(true);
    // Starts with an empty pick list, because the level texts need the language, which is set only
    // when the window is first shown.
    ui->DBGrid11->setColumns(rightsGridColumns({}));

    // The password box never shows what is stored: a new password is typed
    // into it, and an empty box leaves the stored one as it is.
    connect(ui->DBEdit77, &QLineEdit::textEdited, this,
            [this] { ui::guarded(this, [this] { passwordEdited(); }); });
    if (db::DataSource* source = m_dm.dataSource(QStringLiteral("AuthorityDS"))) {
        // Clears the box on a state change or a scroll unless the row is being edited. A typed
        // password thus survives the editing of the row, and moving to another row empties the
        // box.
        const auto clear = [this] {
            db::DataSet* users = m_dm.dataset(QStringLiteral("AuthorityTable"));
            if (!users || !users->isEditing())
                ui->DBEdit77->clear();
        };
        ui::connectDataSignal(source, &db::DataSource::stateChanged, ui->DBEdit77, clear);
        ui::connectDataSignal(source, &db::DataSource::scrolled, ui->DBEdit77, clear);
    }
    if (db::DataSet* users = m_dm.dataset(QStringLiteral("AuthorityTable"))) {
        // Kept both for chaining and for the destructor to restore.
        m_previousUsersBeforePost = users->beforePost;
        // The typed password is in the row before the data module's rules
        // check the row (a new user needs one).
        users->beforePost = [this, previous = m_previousUsersBeforePost](db::DataSet& dataSet) {
            // Written first, so the previous rules already see the new hash.
            writePasswordHash(dataSet);
            if (previous)
                previous(dataSet);
        };
    }
}

void TMainForm::passwordEdited() {
    db::DataSet* users = m_dm.dataset(QStringLiteral("AuthorityTable"));
    if (!users || !users->isActive())
        return;
    // Putting the row into edit can fire stateChanged, which clears the box. The typed text is
    // saved first and then put back.
    if (!users->isEditing()) {
        const QString typed = ui->DBEdit77->text();
        users->edit(); // the rules may refuse; the box then keeps nothing
        ui->DBEdit77->setText(typed);
    }
}

void TMainForm::writePasswordHash(db::DataSet& users) {
    const QString typed = ui->DBEdit77->text();
    // An empty box leaves the stored hash unchanged.
    if (typed.isEmpty())
        return;
    users.fieldByName(QStringLiteral("Password")).setAsString(password::hash(typed));
}

void TMainForm::FormCreate() {
    dates::setDateFormatFromLocale(QLocale::system());
    // The request and work-order pages open on the newest records. Hiding
    // the pages below does not depend on this succeeding.
    ui::guarded(this, [this] {
        // Wrapped in guarded, so a failure here does not stop the hiding below.
        m_dm[QStringLiteral("MandatoryTable")].last();
        m_dm[QStringLiteral("WOTable")].last();
    });
    hidePagesOfNoneAreas();
}

void TMainForm::hidePagesOfNoneAreas() {
    namespace key = i18n::key;
    const data::Session& session = data::session();
    for (const mainwin::HiddenArea& area : mainwin::hiddenAreas()) {
        // "None" in the language the level was written in.
        const QString level =
            data::storedWordKey(session.*area.level, {key::AuthNone, key::AuthReadonly, key::AuthUpdate,
                                                      key::AuthInsert, key::AuthInsertDelete});
        if (level != QLatin1String(key::AuthNone))
            continue;
        for (const QString& name : area.pages) {
            auto* page = findChild<QWidget*>(name);
            // A tab page's parent is the tab widget's stacked area, and that area's parent is the
            // tab widget. A page placed elsewhere is skipped.
            auto* pageControl =
                page ? qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()) : nullptr;
            if (pageControl)
                mainwin::hidePage(pageControl, page);
        }
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Watching resumes on every show, including the shows after a close was refused.
    if (m_pageLeave)
        m_pageLeave->setWatching(true);
    // FormShow runs once, and not on shows sent by the window system.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    ui::guarded(this, [this] { FormShow(); });
}

void TMainForm::FormShow() {
    web::openLocalPages(*ui->TasksWebbrowser, *ui->CalendarWebBrowser, web::WebPanelSettings::read());
    fillAuthorityPickList();
    applyAdministratorGate();
    switchLanguage();
    openWebPanelStartPage();
}

void TMainForm::fillAuthorityPickList() {
    // Appends; FormShow runs only once, so the list is filled only once.
    for (const QString& key : mainwin::rightsLevelKeys())
        m_authorityPickList << message(key);
    ui->DBGrid11->setColumns(rightsGridColumns(m_authorityPickList));
}

void TMainForm::applyAdministratorGate() {
    if (mainwin::isAdministrator(data::session().CurrentUserName)) {
        ui->TeThemeToolBar11->setVisible(true);
        ui->GroupBox13->setVisible(true);
        return;
    }
    // Anyone else cannot reach the users and their rights at all, also
    // not through a shortcut or code that triggers the actions.
    for (const QString& verb : mainwin::datasetActionVerbs()) {
        // For example, "DataSetFirstUsers". With no data source the action disables itself.
        auto* action = ActionList1->findChild<ui::DataSetAction*>(QStringLiteral("DataSet") + verb +
                                                                  QStringLiteral("Users"));
        if (action) {
            action->setDataSource(nullptr);
            action->updateEnabled();
        }
    }
}

void TMainForm::switchLanguage() {
    const QString language = m_dm.LocalSettingsTable().fieldByName(QStringLiteral("Language")).asString();
    // If the window is gone when a message comes, the dialog gets a null parent.
    QPointer<TMainForm> self(this);
    lang::switchMainWindowLanguage(language, smlFormLangRes1, MsgLangRes, languageHooks,
                                   [self](const QString& text) { ui::dialogs().message(self, text); });
}

void TMainForm::openWebPanelStartPage() {
    const db::DataSet& settings = m_dm[QStringLiteral("SettingsTable")];
    ui->WebPanel1->setIisServer(settings.fieldByName(QStringLiteral("IISServer")).asString());
    ui->WebPanel1->openStartPage();
}

QString TMainForm::text(const QString& key) const {
    return MsgLangRes.getMsg(key);
}

void TMainForm::showMessage(const QString& text) {
    ui::dialogs().message(this, text);
}

bool TMainForm::confirmWarning(const QString& text) {
    return ui::dialogs().confirmYesNo(this, text);
}

QList<QWidget*> TMainForm::lookupButtons(data::LookupButtonGroup group) const {
    // A group's buttons are found by name the first time it is switched
    // (the rules switch it on every edit and post), never again: the record
    // pages make their buttons with the window. A button that goes leaves
    // its group.
    auto found = m_lookupButtons.find(int(group));
    // The lookup by name happens only on the first call for a group. Every later call reads the
    // cached list.
    if (found == m_lookupButtons.end()) {
        QList<QPointer<QWidget>> named;
        for (const QString& name : data::lookupButtonNames(group))
            if (auto* button = findChild<QWidget*>(name))
                named.append(button);
        found = m_lookupButtons.insert(int(group), named);
    }
    const QList<QPointer<QWidget>>& cached = found.value();
    QList<QWidget*> buttons;
    // A destroyed button's QPointer is null, so that button is dropped.
    for (const QPointer<QWidget>& button : cached)
        if (button)
            buttons.append(button);
    return buttons;
}

void TMainForm::setLookupButtonsEnabled(data::LookupButtonGroup group, bool enabled) {
    // A button whose feature is not built yet stays disabled.
    for (QWidget* button : lookupButtons(group))
        button->setEnabled(enabled && !records::isNotBuilt(button));
}

void TMainForm::IEButton31Click() {
    const db::DataSet& workOrders = m_dm[QStringLiteral("WOTable")];
    // Number 0 when the work order table is closed or empty.
    const int number = workOrders.isActive() && !workOrders.isEmpty()
                           ? workOrders.fieldByName(QStringLiteral("WorkOrderNo")).asInteger()
                           : 0;
    reports::printWorkOrder(this, &smlFormLangRes1, number);
}

void TMainForm::IEButton48Click() {
    const db::DataSet& equipment = m_dm[QStringLiteral("EquipmentTable")];
    // An empty code when the equipment table is closed or empty.
    const QString code = equipment.isActive() && !equipment.isEmpty()
                             ? equipment.fieldByName(QStringLiteral("EquipmentCode")).asString()
                             : QString();
    reports::printEquipment(this, &smlFormLangRes1, code);
}
