#include "main/web_browser.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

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
    : BrowserEngine(parent)
    , m_view(new QWebEngineView) {
    connect(m_view, &QWebEngineView::loadProgress, this,
            [this](int percent) { emit progressChange(percent, 100); });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool) { emit documentComplete(); });
}

WebEngineBrowser::~WebEngineBrowser() {
    // The view belongs to the control once it is shown there; alone, it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* WebEngineBrowser::view() {
    return m_view;
}

void WebEngineBrowser::navigate(const QString& address) {
    if (m_view)
        m_view->load(browserUrl(address));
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
    return m_view ? m_view->url().toString() : QString();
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
    if (QWidget* view = m_engine->view())
        layout->addWidget(view);
    connect(m_engine, &kelmora::web::BrowserEngine::progressChange, this, &TWebBrowser::ProgressChange);
    connect(m_engine, &kelmora::web::BrowserEngine::documentComplete, this, &TWebBrowser::DocumentComplete);
}

TWebBrowser::~TWebBrowser() = default;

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
