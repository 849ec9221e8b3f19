#pragma once

#include "main/web_browser.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class WebPanel;
}

namespace kelmora::web {

// Where the web panels find their local pages. Read from the program
// folder's localsettings.dat, section [WebPanel]:
//   LocalPagesFolder  the folder of tasks.html and calendar.html
//                     (default: the program folder)
//   LocalSiteFolder   the intranet site's folder on this machine; when it
//                     exists the Web Tool opens the site even on the local
//                     web server (default: /var/www/html/VorsalMaintenance)
// A relative folder is taken from the program folder.
struct WebPanelSettings {
    QString localPagesFolder;
    QString localSiteFolder;

    static WebPanelSettings read();

    // Whether the intranet site's folder exists on this machine, now.
    bool localSiteFolderExists() const;
    QString tasksPage() const;
    QString calendarPage() const;
};

// The local web server's bare address: the http scheme and the loopback host.
QString localWebServer();

// The intranet site's pages under its root address, used as stored: no
// slash is added or removed.
QString siteStartPage(const QString& iisServer);
QString newRequestPage(const QString& iisServer);
QString requestListPage(const QString& iisServer);

// The page the Web Tool opens on: the site's start page when the site's
// folder exists here; otherwise, for the local web server's bare address
// (exactly), the warning page "webtoolwarning.htm" of the program folder;
// otherwise the site's start page.
QString webToolStartPage(const QString& iisServer, bool localSiteFolderExists);

// Opens the local pages in the Tasks and Calendar browsers, in this order.
void openLocalPages(TWebBrowser& tasks, TWebBrowser& calendar, const WebPanelSettings& settings);

} // namespace kelmora::web

// The "Web Tool" panel: a small browser on the intranet site, with an
// address bar, "GO", back and forward, the load progress and two buttons
// that open the site's request pages.
class WebPanel : public QWidget {
    Q_OBJECT
public:
    explicit WebPanel(QWidget* parent = nullptr);
    WebPanel(const kelmora::web::WebPanelSettings& settings, QWidget* parent = nullptr);
    ~WebPanel() override;

    // The intranet site's root address (the IISServer setting).
    void setIisServer(const QString& iisServer);
    const QString& iisServer() const { return m_iisServer; }

    // Opens the start page chosen by webToolStartPage().
    void openStartPage();

    TWebBrowser* browser() const;

    // Back, forward, "GO", "New Maint. Request", "Request List".
    void SpeedButton14Click();
    void SpeedButton1Click();
    void SpeedButton12Click();
    void cxButton4Click();
    void cxButton3Click();
    // The browser's events.
    void WebBrowser10ProgressChange(int progress, int progressMax);
    void WebBrowser10DocumentComplete();

private:
    std::unique_ptr<Ui::WebPanel> ui;
    kelmora::web::WebPanelSettings m_settings;
    QString m_iisServer;
};
