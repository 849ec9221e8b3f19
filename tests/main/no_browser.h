#pragma once

#include "main/web_browser.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kelmora::test {

// A browser engine that never shows a page (the main window's panels need
// one). It remembers the address it was sent to; with a view, an empty
// widget stands where the page would show. Without signals of its own, so
// that test programs of other folders can use it without generated code
// (FakeBrowserEngine, in this folder, records navigation and raises events).
class NoBrowser : public web::BrowserEngine {
public:
    explicit NoBrowser(bool withView = false)
        : m_withView(withView) {}
    ~NoBrowser() override { delete m_view; }
    QWidget* view() override {
        if (m_withView && !m_view)
            m_view = new QWidget;
        return m_view;
    }
    void navigate(const QString& address) override { m_location = address; }
    void goBack() override {}
    void goForward() override {}
    QString locationUrl() const override { return m_location; }

private:
    bool m_withView;
    QPointer<QWidget> m_view;
    QString m_location;
};

} // namespace kelmora::test
