#pragma once

#include "main/web_browser.h"

#include <QPointer>
#include <QStringList>

#include <memory>

// A browser engine without a page: records what it is asked to do and
// keeps a history like a browser's; its view is an empty widget made when
// it is first asked for. Tests raise its events by hand.
class FakeBrowserEngine : public kelmora::web::BrowserEngine {
    Q_OBJECT
public:
    using BrowserEngine::BrowserEngine;
    ~FakeBrowserEngine() override {
        if (madeView && !madeView->parent())
            delete madeView;
    }

    QWidget* view() override {
        ++viewRequests;
        if (!madeView)
            madeView = new QWidget;
        return madeView;
    }

    void navigate(const QString& address) override {
        if (log)
            log->push_back(objectName() + QLatin1Char(':') + address);
        navigations.push_back(address);
        if (failNavigation)
            throw kelmora::web::BrowserError("The address cannot be opened.");
        history = history.mid(0, current + 1);
        history.push_back(address);
        current = int(history.size()) - 1;
    }
    void goBack() override {
        if (current <= 0)
            throw kelmora::web::BrowserError("There is no earlier page.");
        --current;
    }
    void goForward() override {
        if (current + 1 >= history.size())
            throw kelmora::web::BrowserError("There is no later page.");
        ++current;
    }
    QString locationUrl() const override { return location.isEmpty() ? page() : location; }

    // The page the history stands on.
    QString page() const { return current >= 0 ? history.at(current) : QString(); }

    void reportProgress(int progress, int progressMax) { emit progressChange(progress, progressMax); }
    // The page has loaded; the browser ended on `at` (after redirections).
    void complete(const QString& at) {
        location = at;
        emit documentComplete();
    }

    QStringList navigations;
    QStringList history;
    int current = -1;
    QString location;
    bool failNavigation = false;
    int viewRequests = 0;
    QPointer<QWidget> madeView;
    QStringList* log = nullptr; // shared by several engines, to see the order
};

// Installs fake engines for every browser control created in its lifetime.
struct FakeBrowserEngines {
    kelmora::web::ScopedBrowserEngines scope{[] { return std::make_unique<FakeBrowserEngine>(); }};

    static FakeBrowserEngine* of(TWebBrowser* browser) {
        return qobject_cast<FakeBrowserEngine*>(browser->engine());
    }
};
