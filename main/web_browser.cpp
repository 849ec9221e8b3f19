#include "main/web_browser.h"

#include <QDir>
#include <QDockWidget>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <utility>

namespace kelmora::web {

namespace {

BrowserEngineFactory& currentFactory() {
    static BrowserEngineFactory factory;
    return factory;
}

} // namespace

BrowserEngine::~BrowserEngine() = default;

QUrl browserUrl(const QString& address) {
    if (QDir::isAbsolutePath(address) && !address.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(address);
    return QUrl(address, QUrl::TolerantMode);
}

WebEngineBrowser::WebEngineBrowser(QObject* parent)
    : BrowserEngine(parent) {}

WebEngineBrowser::~WebEngineBrowser() {
    // The view belongs to the control once it is shown there; alone, it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

bool WebEngineBrowser::hasView() const {
    return !m_view.isNull();
}

QWidget* WebEngineBrowser::view() {
    if (m_viewMade)
        return m_view;
    m_viewMade = true;
    m_view = new QWebEngineView;
    connect(m_view, &QWebEngineView::loadProgress, this,
            [this](int percent) { emit progressChange(percent, 100); });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool) { emit documentComplete(); });
    if (!m_pending.isEmpty())
        m_view->load(browserUrl(std::exchange(m_pending, QString())));
    return m_view;
}

void WebEngineBrowser::navigate(const QString& address) {
    if (m_view)
        m_view->load(browserUrl(address));
    else if (!m_viewMade)
        m_pending = address;
}

void WebEngineBrowser::goBack() {
    if (!m_view || !m_view->history()->canGoBack())
        throw BrowserError("There is no earlier page.");
    m_view->back();
}

void WebEngineBrowser::goForward() {
    if (!m_view || !m_view->history()->canGoForward())
        throw BrowserError("There is no later page.");
    m_view->forward();
}

QString WebEngineBrowser::locationUrl() const {
    if (m_view)
        return m_view->url().toString();
    return m_pending.isEmpty() ? QString() : browserUrl(m_pending).toString();
}

std::unique_ptr<BrowserEngine> makeBrowserEngine() {
    if (const BrowserEngineFactory& factory = currentFactory())
        return factory();
    return std::make_unique<WebEngineBrowser>();
}

ScopedBrowserEngines::ScopedBrowserEngines(BrowserEngineFactory factory)
    : m_previous(std::exchange(currentFactory(), std::move(factory))) {}

ScopedBrowserEngines::~ScopedBrowserEngines() {
    currentFactory() = std::move(m_previous);
}

} // namespace kelmora::web

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::unique_ptr<kelmora::web::BrowserEngine> engine = kelmora::web::makeBrowserEngine();
    m_engine = engine.release();
    m_engine->setParent(this);
    connect(m_engine, &kelmora::web::BrowserEngine::progressChange, this, &TWebBrowser::ProgressChange);
    connect(m_engine, &kelmora::web::BrowserEngine::documentComplete, this, &TWebBrowser::DocumentComplete);
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_viewAsked)
        return;
    // A panel docked behind another's tab is "shown" but kept off the
    // screen; it comes on when its tab is chosen.
    if (!m_dockWatched) {
        m_dockWatched = true;
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* dock = qobject_cast<QDockWidget*>(w)) {
                connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
                    if (visible)
                        checkOnScreen();
                });
                break;
            }
        }
    }
    checkOnScreen();
}

void TWebBrowser::checkOnScreen() {
    if (m_viewAsked || m_checkPosted)
        return;
    m_checkPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_checkPosted = false;
        if (isVisible() && !visibleRegion().isEmpty())
            makeView();
    });
}

void TWebBrowser::makeView() {
    if (m_viewAsked || !m_engine)
        return;
    m_viewAsked = true;
    if (QWidget* view = m_engine->view()) {
        layout()->addWidget(view);
        view->show();
    }
}

void TWebBrowser::Navigate(const QString& address) {
    if (m_engine)
        m_engine->navigate(address);
}

void TWebBrowser::GoBack() {
    if (m_engine)
        m_engine->goBack();
}

void TWebBrowser::GoForward() {
    if (m_engine)
        m_engine->goForward();
}

QString TWebBrowser::LocationURL() const {
    return m_engine ? m_engine->locationUrl() : QString();
}
