#include "platform/widgets/guarded.h"

#include "platform/widgets/dialogs_service.h"

#include <QCoreApplication>
#include <QWidget>
#include <QtGlobal>

namespace kelmora::ui {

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
        const QString shown =
            text.isEmpty() ? QCoreApplication::translate("kelmora::ui", "An unexpected error occurred.")
                           : text;
        dialogs().error(context, shown);
    } catch (...) {
        // The error dialog itself failed; the program goes on all the same.
        qCritical("kelmora: an error could not be shown");
    }
}

} // namespace kelmora::ui
