/*
 * Browser engines and the web-browser control. TWebBrowser takes its engine from
 * makeBrowserEngine(), which uses the factory a ScopedBrowserEngines installed or, by default, a
 * WebEngineBrowser. On its first show, the control posts a check. Once the event loop has placed
 * it and part of it is visible, it asks the engine for its view. The first view() of the process
 * loads the web-engine library and keeps the result in a static shared by every engine. Addresses
 * opened before the view exists are held and loaded when it is made.
 */
#include "main/web_browser.h"

#include "main/web_view_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace kelmora::web {

namespace {

// A function-local static; an empty function means the default engine.
BrowserEngineFactory& currentFactory() {
    static BrowserEngineFactory factory;
    return factory;
}

// The web engine's library, loaded once per process when the first view is
// made: next to the program, in lib/kelmora beside its folder (installed),
// or where the build put it.
struct WebViewLibrary {
    const WebViewApi* api = nullptr;
    QString error;
};

// With `load` false, only the result of an earlier attempt is read. With true, the load is tried
// at most once per process: `tried` stays set after a failure, so every later view shows the same
// error text.
const WebViewLibrary& webViewLibrary(bool load) {
    static WebViewLibrary library;
    static bool tried = false;
    if (!load || tried)
        return library;
    tried = true;
    const QString dir = QCoreApplication::applicationDirPath();
    // The places are tried in order: the program's folder, then ../lib/kelmora, then the build
    // folder when one is compiled in. The first usable file wins.
    QStringList places = {dir, QDir(dir).filePath(QStringLiteral("../lib/kelmora"))};
#ifdef KELMORA_WEBENGINE_BUILD_DIR
    places << QStringLiteral(KELMORA_WEBENGINE_BUILD_DIR);
#endif
    QStringList errors;
    for (const QString& place : places) {
        const QString file = QDir(place).filePath(QStringLiteral("libkelmora_webengine.so"));
        // A missing file adds no error, so the "not found" text appears only when no place has the
        // file.
        if (!QFile::exists(file))
            continue;
        QLibrary lib(file);
        using ApiFunction = const WebViewApi* (*)();
        const auto function = reinterpret_cast<ApiFunction>(lib.resolve(kWebViewApiFunction));
        if (!function) {
            errors << lib.errorString();
            continue;
        }
        const WebViewApi* api = function();
        // A null table, or one of another API version, is rejected, and the next place is tried.
        if (!api || api->version != kWebViewApiVersion) {
            errors << QStringLiteral("%1 is of another version of the program").arg(file);
            continue;
        }
        library.api = api; // the library stays loaded for the process
        return library;
    }
    // The error holds one line per place whose file failed.
    library.error = errors.isEmpty()
                        ? QStringLiteral("The web browser's library (libkelmora_webengine.so) was not found.")
                        : errors.join(QLatin1Char('\n'));
    return library;
}

} // namespace

BrowserEngine::~BrowserEngine() = default;

// "/srv/page.html" becomes a file URL. "//host/x" counts as absolute to QDir but is kept as a URL
// text, parsed tolerantly.
QUrl browserUrl(const QString& address) {
    if (QDir::isAbsolutePath(address) && !address.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(address);
    return QUrl(address, QUrl::TolerantMode);
}

WebEngineBrowser::WebEngineBrowser(QObject* parent)
    : BrowserEngine(parent) {}

// Because m_view is a QPointer, a view already deleted by its control reads as null here.
WebEngineBrowser::~WebEngineBrowser() {
    // The view belongs to the control once it is shown there; alone, it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

bool WebEngineBrowser::hasView() const {
    return !m_view.isNull();
}

// Reads without loading, so asking never pulls the library into the process.
bool WebEngineBrowser::engineLoaded() {
    return webViewLibrary(false).api != nullptr;
}

QString WebEngineBrowser::engineLoadError() {
    return webViewLibrary(false).error;
}

QWidget* WebEngineBrowser::view() {
    if (m_viewMade)
        return m_view;
    // Set first, so later calls return the same widget (null once it is deleted) and never load
    // again.
    m_viewMade = true;
    const WebViewLibrary& library = webViewLibrary(true);
    if (!library.api) {
        // The error label leaves m_engineView false, so navigation, history and location treat the
        // engine as having no web view.
        auto* label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setText(library.error);
        m_view = label;
        return m_view;
    }
    m_engineView = true;
    m_view = library.api->create();
    // By name: the view's class is the library's.
    connect(m_view, SIGNAL(loadProgress(int)), this, SLOT(viewProgress(int)));
    connect(m_view, SIGNAL(loadFinished(bool)), this, SLOT(viewFinished(bool)));
    if (!m_pending.isEmpty())
        library.api->load(m_view, browserUrl(std::exchange(m_pending, QString())));
    return m_view;
}

void WebEngineBrowser::viewProgress(int percent) {
    emit progressChange(percent, 100);
}

void WebEngineBrowser::viewFinished(bool) {
    emit documentComplete();
}

// There are three cases. With a web view, the address loads now. Before the view is asked for,
// only the last address is kept. With an error label or a deleted view, the address is dropped.
void WebEngineBrowser::navigate(const QString& address) {
    if (m_view && m_engineView)
        webViewLibrary(false).api->load(m_view, browserUrl(address));
    else if (!m_viewMade)
        m_pending = address;
}

void WebEngineBrowser::goBack() {
    // Without a web view (not made yet, or the error label) there is no history, so both
    // directions throw.
    if (!m_view || !m_engineView || !webViewLibrary(false).api->canGoBack(m_view))
        throw BrowserError("There is no earlier page.");
    webViewLibrary(false).api->back(m_view);
}

void WebEngineBrowser::goForward() {
    if (!m_view || !m_engineView || !webViewLibrary(false).api->canGoForward(m_view))
        throw BrowserError("There is no later page.");
    webViewLibrary(false).api->forward(m_view);
}

QString WebEngineBrowser::locationUrl() const {
    if (m_view && m_engineView)
        return webViewLibrary(false).api->url(m_view).toString();
    // Before a view exists, the held address is told as browserUrl() would load it; the text is
    // empty when nothing was opened.
    return m_pending.isEmpty() ? QString() : browserUrl(m_pending).toString();
}

std::unique_ptr<BrowserEngine> makeBrowserEngine() {
    if (const BrowserEngineFactory& factory = currentFactory())
        return factory();
    return std::make_unique<WebEngineBrowser>();
}

// Installs the new factory and keeps the one it replaces; the destructor puts that back, so nested
// scopes unwind in reverse order.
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
    // Ownership passes from the unique_ptr to the control as Qt parent. m_engine turns null if the
    // engine is deleted first, which every forwarding method checks.
    m_engine = engine.release();
    m_engine->setParent(this);
    connect(m_engine, &kelmora::web::BrowserEngine::progressChange, this, &TWebBrowser::ProgressChange);
    connect(m_engine, &kelmora::web::BrowserEngine::documentComplete, this, &TWebBrowser::DocumentComplete);
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once the view has been asked for, shows do nothing more.
    if (m_viewAsked)
        return;
    // A panel docked behind another's tab is "shown" but kept off the
    // screen; it comes on when its tab is chosen.
    if (!m_dockWatched) {
        // Looked up once; only the nearest QDockWidget ancestor is watched.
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
    // At most one check is queued: shows and dock signals arriving while one is pending add
    // nothing.
    if (m_viewAsked || m_checkPosted)
        return;
    m_checkPosted = true;
    // The zero-delay timer runs after the event loop has placed the control. A hidden or fully
    // clipped control waits for the next show or dock visibility change.
    QTimer::singleShot(0, this, [this] {
        m_checkPosted = false;
        if (isVisible() && !visibleRegion().isEmpty())
            makeView();
    });
}

void TWebBrowser::makeView() {
    if (m_viewAsked || !m_engine)
        return;
    // Set before asking, so an engine whose view is null is not asked again.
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
    // A BrowserError from the engine reaches the caller.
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
