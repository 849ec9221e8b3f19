#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kelmora::web {

// Raised by a browser engine when an operation cannot be done, as going
// back with no earlier page in the history.
class BrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the program needs of a web browser: open an address given as text,
// go back and forward in the history, tell the present address, and report
// the load progress and the end of a load. The engine draws into view().
class BrowserEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BrowserEngine() override;

    // The widget showing the page; null for an engine without a display.
    // The browser control asks for it when it is first shown, so an engine
    // may make it then (the web engine costs its memory from the first view
    // on).
    virtual QWidget* view() = 0;
    // Opens the address. The load runs in the background and is reported
    // through progressChange() and documentComplete(); an address opened
    // before the view exists is loaded when it is made.
    virtual void navigate(const QString& address) = 0;
    // Throw BrowserError when the history has no earlier (later) page.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // The address of the page on show, after any redirection.
    virtual QString locationUrl() const = 0;

signals:
    // `progress` of `progressMax` done; -1 when the engine cannot tell.
    void progressChange(int progress, int progressMax);
    // The page has loaded (or failed to: the engine then shows its own page).
    void documentComplete();
};

// The URL an address typed or built as text stands for: an absolute local
// path (as the local pages are given) is the file's URL; any other text is
// taken as a URL exactly as written, without completion.
QUrl browserUrl(const QString& address);

// The engine on QtWebEngine. Progress is reported in percent (maximum 100).
// The web view is made by the first view(): until then the engine holds the
// last address opened, tells it as its location and has no history. The
// web engine lives in a library of its own (kelmora_webengine), loaded by
// the first view() of the process: until a web view is shown, none of the
// web engine's libraries is in the process. When the library cannot be
// loaded, the view is a text saying why.
class WebEngineBrowser : public BrowserEngine {
    Q_OBJECT
public:
    explicit WebEngineBrowser(QObject* parent = nullptr);
    ~WebEngineBrowser() override;

    QWidget* view() override;
    void navigate(const QString& address) override;
    void goBack() override;
    void goForward() override;
    QString locationUrl() const override;

    // Whether the web view has been made.
    bool hasView() const;

    // Whether the web engine's library has been loaded into the process;
    // the reason when it could not be (empty otherwise).
    static bool engineLoaded();
    static QString engineLoadError();

private slots:
    void viewProgress(int percent);
    void viewFinished(bool ok);

private:
    QPointer<QWidget> m_view;
    bool m_viewMade = false;
    bool m_engineView = false; // m_view is the web engine's (not the error text)
    QString m_pending;         // opened before the view existed
};

// Makes the engine of every browser control created from now on.
using BrowserEngineFactory = std::function<std::unique_ptr<BrowserEngine>()>;

// The factory in use: WebEngineBrowser unless a ScopedBrowserEngines
// installed another (tests install an engine without a display).
std::unique_ptr<BrowserEngine> makeBrowserEngine();

class ScopedBrowserEngines {
public:
    explicit ScopedBrowserEngines(BrowserEngineFactory factory);
    ~ScopedBrowserEngines();
    ScopedBrowserEngines(const ScopedBrowserEngines&) = delete;
    ScopedBrowserEngines& operator=(const ScopedBrowserEngines&) = delete;

private:
    BrowserEngineFactory m_previous;
};

} // namespace kelmora::web

// The web-browser control: a widget that holds one browser engine, filling
// the control with the engine's view, and passes its operations and events
// through. The view is asked for when the control first appears on the
// screen (shown, with a part not clipped away; a panel docked behind
// another's tab counts as not on the screen until its tab is chosen): a
// browser on a page the user never opens never makes one. In Designer
// forms: promote a QWidget to TWebBrowser, header "main/web_browser.h".
class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    // Takes its engine from kelmora::web::makeBrowserEngine().
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    kelmora::web::BrowserEngine* engine() const { return m_engine; }

    void Navigate(const QString& address);
    void GoBack();
    void GoForward();
    QString LocationURL() const;

    // Asks the engine for its view now and fills the control with it.
    void makeView();

signals:
    void ProgressChange(int progress, int progressMax);
    void DocumentComplete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Makes the view once the event loop has placed the control, if it is
    // on the screen then.
    void checkOnScreen();

    QPointer<kelmora::web::BrowserEngine> m_engine;
    bool m_viewAsked = false;
    bool m_checkPosted = false;
    bool m_dockWatched = false;
};
