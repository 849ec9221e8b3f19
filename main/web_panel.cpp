/*
 * Builds the Web Tool panel and the addresses it visits. WebPanelSettings::read resolves two
 * folders from localsettings.dat against the program folder, and the free functions join the IIS
 * root address with fixed site paths and pick the start page. WebPanel wires its buttons and
 * browser events to handlers that drive the embedded browser. setIisServer must come before
 * openStartPage and the request buttons, which all read m_iisServer. The progress bar shows during
 * a load and hides when the document completes, and the address bar then takes the browser's final
 * location.
 */
#include "main/web_panel.h"

#include "platform/core/ini_file.h"
#include "platform/core/program_folder.h"
#include "platform/widgets/guarded.h"
#include "ui_web_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace kelmora::web {

namespace {

const QString settingsSection = QStringLiteral("WebPanel");
// Each site path begins with a slash and is appended to the root as it stands, so a root stored
// with a trailing slash gives a doubled slash.
const QString sitePath = QStringLiteral("/VorsalMaintenance/default.aspx");
const QString newRequestPath =
    QStringLiteral("/VorsalMaintenance/MaintenanceMandatoryRequest/AddMaintenanceMandatoryRequestPage.aspx");
const QString requestListPath = QStringLiteral(
    "/VorsalMaintenance/MaintenanceMandatoryRequest/ShowMaintenanceMandatoryRequestTablePage.aspx");

// QDir::filePath keeps an absolute path and joins a relative one, so
// '/var/www/html/VorsalMaintenance' is unchanged while 'pages' lands in the program folder;
// cleanPath then removes '.', '..' and trailing slashes.
QString inProgramFolder(const QString& folder) {
    return QDir::cleanPath(QDir(programFolder()).filePath(folder));
}

} // namespace

WebPanelSettings WebPanelSettings::read() {
    const IniFile ini(programFile(QStringLiteral("localsettings.dat")));
    WebPanelSettings settings;
    // An absent LocalPagesFolder reads as empty and resolves to the program folder itself.
    settings.localPagesFolder =
        inProgramFolder(ini.readString(settingsSection, QStringLiteral("LocalPagesFolder"), QString()));
    settings.localSiteFolder = ini.readString(settingsSection, QStringLiteral("LocalSiteFolder"),
                                              QStringLiteral("/var/www/html/VorsalMaintenance"));
    // An explicitly empty LocalSiteFolder stays empty, because resolving it would give the program
    // folder, which exists and would make the Web Tool open the site.
    if (!settings.localSiteFolder.isEmpty())
        settings.localSiteFolder = inProgramFolder(settings.localSiteFolder);
    return settings;
}

bool WebPanelSettings::localSiteFolderExists() const {
    // Checks the disk on each call, so a folder created or removed after the settings were read is
    // seen.
    return !localSiteFolder.isEmpty() && QFileInfo(localSiteFolder).isDir();
}

QString WebPanelSettings::tasksPage() const {
    return QDir(localPagesFolder).filePath(QStringLiteral("tasks.html"));
}

QString WebPanelSettings::calendarPage() const {
    return QDir(localPagesFolder).filePath(QStringLiteral("calendar.html"));
}

QString localWebServer() {
    return QStringLiteral("http://localhost");
}

QString siteStartPage(const QString& iisServer) {
    return iisServer + sitePath;
}

QString newRequestPage(const QString& iisServer) {
    return iisServer + newRequestPath;
}

QString requestListPage(const QString& iisServer) {
    return iisServer + requestListPath;
}

QString webToolStartPage(const QString& iisServer, bool localSiteFolderExists) {
    if (!localSiteFolderExists && iisServer == localWebServer())
        return programFile(QStringLiteral("webtoolwarning.htm"));
    return siteStartPage(iisServer);
}

void openLocalPages(TWebBrowser& tasks, TWebBrowser& calendar, const WebPanelSettings& settings) {
    tasks.Navigate(settings.tasksPage());
    calendar.Navigate(settings.calendarPage());
}

} // namespace kelmora::web

using namespace kelmora;

WebPanel::WebPanel(QWidget* parent)
    : WebPanel(web::WebPanelSettings::read(), parent) {}

WebPanel::WebPanel(const web::WebPanelSettings& settings, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::WebPanel>())
    , m_settings(settings) {
    ui->setupUi(this);
    ui->SpeedButton14->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    ui->SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    ui->Edit28->setText(web::siteStartPage(web::localWebServer()));
    ui->ProgressBar4->setVisible(false);

    kelmora::ui::connectGuarded(ui->SpeedButton14, &QAbstractButton::clicked, this,
                                &WebPanel::SpeedButton14Click);
    kelmora::ui::connectGuarded(ui->SpeedButton1, &QAbstractButton::clicked, this,
                                &WebPanel::SpeedButton1Click);
    kelmora::ui::connectGuarded(ui->SpeedButton12, &QAbstractButton::clicked, this,
                                &WebPanel::SpeedButton12Click);
    kelmora::ui::connectGuarded(ui->cxButton4, &QAbstractButton::clicked, this, &WebPanel::cxButton4Click);
    kelmora::ui::connectGuarded(ui->cxButton3, &QAbstractButton::clicked, this, &WebPanel::cxButton3Click);
    kelmora::ui::connectGuarded(ui->WebBrowser10, &TWebBrowser::ProgressChange, this,
                                &WebPanel::WebBrowser10ProgressChange);
    kelmora::ui::connectGuarded(ui->WebBrowser10, &TWebBrowser::DocumentComplete, this,
                                &WebPanel::WebBrowser10DocumentComplete);
}

// Defined here, where Ui::WebPanel is complete, because unique_ptr needs the complete type to
// destroy it.
WebPanel::~WebPanel() = default;

void WebPanel::setIisServer(const QString& iisServer) {
    m_iisServer = iisServer;
}

// With no root set, the empty string is not the local server, so the browser is sent to the bare
// site path.
void WebPanel::openStartPage() {
    ui->WebBrowser10->Navigate(web::webToolStartPage(m_iisServer, m_settings.localSiteFolderExists()));
}

TWebBrowser* WebPanel::browser() const {
    return ui->WebBrowser10;
}

void WebPanel::SpeedButton14Click() {
    try {
        ui->WebBrowser10->GoBack();
    } catch (...) {
        // No earlier page: nothing to do, nothing to say.
    }
}

void WebPanel::SpeedButton1Click() {
    try {
        ui->WebBrowser10->GoForward();
    } catch (...) {
        // No later page: nothing to do, nothing to say.
    }
}

// Navigates to the address bar's text exactly as typed, with no check or completion.
void WebPanel::SpeedButton12Click() {
    ui->WebBrowser10->Navigate(ui->Edit28->text());
}

void WebPanel::cxButton4Click() {
    ui->WebBrowser10->Navigate(web::newRequestPage(m_iisServer));
}

void WebPanel::cxButton3Click() {
    ui->WebBrowser10->Navigate(web::requestListPage(m_iisServer));
}

void WebPanel::WebBrowser10ProgressChange(int progress, int progressMax) {
    // A zero maximum would divide by zero below, so such events are ignored and the bar keeps its
    // state.
    if (progressMax == 0)
        return;
    // Progress -1 and values above the maximum are skipped; for example, 50 of 200 shows 25.
    if (progress != -1 && progress <= progressMax) {
        ui->ProgressBar4->setVisible(true);
        // Wide enough for any pair of ints; a position outside the bar's
        // range is held at its end, as the bar control does.
        const qint64 percent = qint64(progress) * 100 / progressMax;
        ui->ProgressBar4->setValue(int(qBound(qint64(0), percent, qint64(100))));
    }
}

// Resets and hides the bar, then shows the browser's final location, so a redirect or a followed
// link displays the page actually loaded.
void WebPanel::WebBrowser10DocumentComplete() {
    ui->ProgressBar4->setValue(0);
    ui->ProgressBar4->setVisible(false);
    ui->Edit28->setText(ui->WebBrowser10->LocationURL());
}
