#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QDockWidget;
class QMainWindow;
class QTabWidget;
class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// Pending edits of a record page are not left behind unseen: when the user
// leaves the page (another page of its page control, another panel of the
// window) or closes the window, an open grid cell is handed to its row and
// the page's edited rows are stored, detail rows first, then the record
// (Post when changed, Cancel otherwise, with the record rules). A change
// that cannot be stored shows its error or refusal, and the user is
// brought back to the page.
class PageLeaveGuard : public QObject {
public:
    // Watches the page controls and panels of the window. `pageDataSource`
    // names the data source a record page edits (empty for other pages).
    PageLeaveGuard(QMainWindow* window, data::TMaintenanceDataModule& dm,
                   std::function<QString(const QWidget* page)> pageDataSource);

    // Stores the pending edits of a page; true when nothing is left
    // pending. Errors are shown (refusals showed their own message).
    bool settlePage(QWidget* page);
    // The same for every record page of the window (closing the window).
    bool settleAll();
    // Off while the window closes (settled by settleAll() already), on
    // again when it shows.
    void setWatching(bool on) { m_watching = on; }

private:
    struct Watched {
        QPointer<QTabWidget> pageControl;
        int current = -1;
    };
    void pageChanged(Watched& watched, int index);
    void panelHidden(QDockWidget* panel);

    QMainWindow* m_window;
    data::TMaintenanceDataModule& m_dm;
    std::function<QString(const QWidget*)> m_pageDataSource;
    std::vector<Watched> m_pageControls;
    bool m_reverting = false;
    bool m_watching = true;
};

} // namespace kelmora::mainwin
