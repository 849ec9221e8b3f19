#pragma once

#include "data/main_form_link.h"
#include "data/session.h"
#include "platform/lang/language_switch.h"
#include "platform/lang/msg_lang_res.h"
#include "platform/widgets/form_translator.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTabWidget;
class WebPanel;
class TWebBrowser;

namespace Ui {
class TMainForm;
}

namespace kelmora::data {
class TMaintenanceDataModule;
}
namespace kelmora::db {
class DataSet;
}
namespace kelmora::ui {
class DataSetAction;
}
namespace kelmora::querypages {
class QueryPages;
}

namespace kelmora::mainwin {

class PageLeaveGuard;

using kelmora::data::Session;

// The item lists of the record pages' drop-down boxes, in English (the
// translator replaces them like captions).
QStringList priorityItems();        // "Low", "Normal", "High"
QStringList statusItems();          // "Pending", "Active", "Completed", "Cancelled"
QStringList equipmentStatusItems(); // "Active", "Inactive"
// The 70 scheduled times, one per quarter hour from "6:30 AM" to "11:45 PM".
QStringList scheduledTimeItems();

// The verbs of the dataset actions, in toolbar order.
QStringList datasetActionVerbs();

// A group of ten dataset actions: its name, its data source and the page
// whose toolbar holds them.
struct ActionGroup {
    QString group;
    QString dataSource;
    QString page;
};
const std::vector<ActionGroup>& actionGroups();

// A rights area whose pages are hidden from a user whose level for it is
// the built-in "None".
struct HiddenArea {
    QString levelName;       // "AuthRequests", ...
    QStringList pages;       // objectNames of the pages hidden
    QString Session::*level; // the signed-in user's level for the area
};
const std::vector<HiddenArea>& hiddenAreas();

// Whether the user sees the Users page's box and toolbar: exactly "Admin"
// or exactly "admin".
bool isAdministrator(const QString& userName);

// The catalogue keys of the rights levels, in the order of the rights
// grid's pick list.
QStringList rightsLevelKeys();

// Hides a page's tab. When the page on show is hidden, the page now at
// the same position among the remaining ones is shown, else the last
// remaining one; when none remains the page control shows no page.
void hidePage(QTabWidget* pageControl, QWidget* page);
// The page the page control shows; null when it shows none.
QWidget* shownPage(QTabWidget* pageControl);

} // namespace kelmora::mainwin

// The main window: the docked workspace with the record pages, the query
// pages and the web panels. Created once after the data module, while the
// tables are open; closing it ends the program.
class TMainForm : public QMainWindow, public kelmora::data::MainFormLink {
    Q_OBJECT
public:
    // On the data module of the run (MaintenanceDataModule).
    explicit TMainForm(QWidget* parent = nullptr);
    explicit TMainForm(kelmora::data::TMaintenanceDataModule& dataModule, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The message catalogue and the form translator of the window; other
    // forms and the data module read them.
    kelmora::lang::MsgLangRes MsgLangRes;
    kelmora::widgets::FormTranslator smlFormLangRes1;
    // The steps of the language switch that belong to the grid and the
    // report engine (set before the window is shown).
    kelmora::lang::MainWindowLanguageHooks languageHooks;

    // Holds the 120 dataset actions.
    QObject* ActionList1;

    // Creation: runs from the constructor.
    void FormCreate();
    // The first showing: runs from the first show event.
    void FormShow();

    // "Print" of the work-order page: the report of the current work order
    // (number 0 when there is none), shown modally.
    void IEButton31Click();
    // "Print" of the equipment page: the report of the current equipment.
    void IEButton48Click();

    // The rights grid's pick list of levels.
    const QStringList& authorityPickList() const { return m_authorityPickList; }

    // What the data module's rules reach: the catalogue's texts, the
    // message and question boxes, and the lookup-button groups.
    QString text(const QString& key) const override;
    void showMessage(const QString& text) override;
    bool confirmWarning(const QString& text) override;
    void setLookupButtonsEnabled(kelmora::data::LookupButtonGroup group, bool enabled) override;
    // The buttons of a group the window holds, in the group's order.
    QList<QWidget*> lookupButtons(kelmora::data::LookupButtonGroup group) const;

    // The catalogue's text for a key.
    QString message(const QString& key) const { return MsgLangRes.getMsg(key); }

    kelmora::data::TMaintenanceDataModule& dataModule() const { return m_dm; }
    WebPanel* webPanel() const;
    // The six query pages, their '?' buttons and record jumps.
    kelmora::querypages::QueryPages* queryPages() const { return m_queryPages; }

protected:
    void showEvent(QShowEvent* event) override;
    // Pending edits of the record pages are stored first; when one cannot
    // be, the user is asked whether to close without it.
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpDocking();
    void placeOnScreen(QSize formSize);
    void createActions();
    void fillRequestAndWorkOrderPages();
    void fillEquipmentPlanAndDescriptionPages();
    void bindUsersPage();
    void hidePagesOfNoneAreas();
    void fillAuthorityPickList();
    void applyAdministratorGate();
    void switchLanguage();
    void openWebPanelStartPage();
    void passwordEdited();
    void writePasswordHash(kelmora::db::DataSet& users);

    kelmora::data::TMaintenanceDataModule& m_dm;
    std::unique_ptr<Ui::TMainForm> ui;
    QStringList m_authorityPickList;
    mutable QHash<int, QList<QPointer<QWidget>>> m_lookupButtons;
    std::function<void(kelmora::db::DataSet&)> m_previousUsersBeforePost;
    bool m_shown = false;
    kelmora::querypages::QueryPages* m_queryPages = nullptr;
    kelmora::mainwin::PageLeaveGuard* m_pageLeave = nullptr;
};

// The one main window of the run, set while it exists.
extern TMainForm* MainForm;
