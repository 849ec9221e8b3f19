#pragma once

// What the program asks of its web-engine library (kelmora_webengine, a
// library of its own loaded when the first web view is made, so that the
// program starts without the web engine's libraries). Only Qt's own types
// cross: the view is a QWidget, whose signals loadProgress(int) and
// loadFinished(bool) the program connects to by name.

class QUrl;
class QWidget;

namespace kelmora::web {

struct WebViewApi {
    // The layout of this structure; the program refuses a library of
    // another.
    int version;
    QWidget* (*create)();
    void (*load)(QWidget* view, const QUrl& url);
    bool (*canGoBack)(const QWidget* view);
    bool (*canGoForward)(const QWidget* view);
    void (*back)(QWidget* view);
    void (*forward)(QWidget* view);
    QUrl (*url)(const QWidget* view);
};

inline constexpr int kWebViewApiVersion = 1;
// The name of the library's function that returns its WebViewApi.
inline constexpr char kWebViewApiFunction[] = "kelmora_web_view_api";

} // namespace kelmora::web
