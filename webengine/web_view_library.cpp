// The web engine's part of the program: a library loaded when the first web
// view is made (see main/web_view_api.h).

#include "main/web_view_api.h"

#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

QWebEngineView* asView(QWidget* w) {
    return static_cast<QWebEngineView*>(w);
}
const QWebEngineView* asView(const QWidget* w) {
    return static_cast<const QWebEngineView*>(w);
}

const kelmora::web::WebViewApi kApi = {
    kelmora::web::kWebViewApiVersion,
    []() -> QWidget* { return new QWebEngineView; },
    [](QWidget* view, const QUrl& url) { asView(view)->load(url); },
    [](const QWidget* view) { return asView(view)->history()->canGoBack(); },
    [](const QWidget* view) { return asView(view)->history()->canGoForward(); },
    [](QWidget* view) { asView(view)->back(); },
    [](QWidget* view) { asView(view)->forward(); },
    [](const QWidget* view) { return asView(view)->url(); },
};

} // namespace

extern "C" Q_DECL_EXPORT const kelmora::web::WebViewApi* kelmora_web_view_api() {
    return &kApi;
}
