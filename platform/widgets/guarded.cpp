#include "platform/widgets/guarded.h"

#include "platform/widgets/dialogs_service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace kelmora::ui {

namespace {

struct PendingError {
    QPointer<QWidget> context;
    QString text;
};

// The error reportErrorLater() keeps until it is shown (GUI thread).
std::optional<PendingError>& pendingError() {
    static std::optional<PendingError> pending;
    return pending;
}

bool g_showPosted = false;

QString shownText(const QString& text) {
    return text.isEmpty() ? QCoreApplication::translate("kelmora::ui", "An unexpected error occurred.")
                          : text;
}

void showNow(QWidget* context, const QString& text) noexcept {
    try {
        dialogs().error(context, text);
    } catch (...) {
        // The error dialog itself failed; the program goes on all the same.
        qCritical("kelmora: an error could not be shown");
    }
}

} // namespace

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QWidget* contextWidget(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
    }
    return nullptr;
}

void reportError(QWidget* context, const QString& text) noexcept {
    try {
        // An error shown now stands for what signal handlers collected.
        pendingError().reset();
        showNow(context, shownText(text));
    } catch (...) {
        qCritical("kelmora: an error could not be shown");
    }
}

void reportErrorLater(QWidget* context, const QString& text) noexcept {
    try {
        if (pendingError())
            return; // the operation's first error is the one shown
        pendingError() = PendingError{context, shownText(text)};
        if (g_showPosted)
            return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            showPendingErrors();
            return;
        }
        g_showPosted = true;
        QMetaObject::invokeMethod(
            app, [] { showPendingErrors(); }, Qt::QueuedConnection);
    } catch (...) {
        qCritical("kelmora: an error could not be shown");
    }
}

void showPendingErrors() noexcept {
    g_showPosted = false;
    // Taken first: the dialog's own event loop may collect a new error.
    const std::optional<PendingError> pending = std::exchange(pendingError(), std::nullopt);
    if (pending)
        showNow(pending->context, pending->text);
}

} // namespace kelmora::ui
