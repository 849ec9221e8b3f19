#include "platform/widgets/dialogs_service.h"

#include "platform/lang/interface_texts.h"
#include "platform/widgets/desktop_alert.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace kelmora::ui {

namespace {

DialogsService* g_current = nullptr;

QtDialogs& realDialogs() {
    static QtDialogs service;
    return service;
}

} // namespace

DialogsService::~DialogsService() = default;

DialogsService& dialogs() {
    return g_current ? *g_current : realDialogs();
}

ScopedDialogs::ScopedDialogs(DialogsService& service)
    : m_previous(g_current) {
    g_current = &service;
}

ScopedDialogs::~ScopedDialogs() {
    // An error collected from signal handlers while this service was in
    // use is shown by it, not by the one that comes back.
    showPendingErrors();
    g_current = m_previous;
}

int titleBarWidth(const QString& title) {
    // Window managers draw titles larger than the dialog's own font, often
    // bold, beside up to three buttons.
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 6 / 5);
    constexpr int frameRoom = 3 * 32 + 2 * 16;
    return QFontMetrics(font).horizontalAdvance(title) + frameRoom;
}

void keepTitleWhole(QMessageBox& box) {
    const QString title = box.windowTitle().isEmpty() ? QApplication::applicationName() : box.windowTitle();
    // A message box makes itself as narrow as its text; the rows of its
    // layout get a spacer as wide as the title bar needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

namespace {
// Fixes the dialog's size as it is first shown, once every text of it (the
// language's too) is set, before the window manager sees the window.
class DesignedSize : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto& dialog = static_cast<QDialog&>(*watched);
            if (QLayout* layout = dialog.layout())
                layout->activate();
            const QSize designed = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
            dialog.setFixedSize(designed.expandedTo(dialog.minimumSizeHint())
                                    .expandedTo(QSize(titleBarWidth(dialog.windowTitle()), 0)));
            dialog.removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};
} // namespace

void keepDesignedSize(QDialog& dialog) {
    dialog.setSizeGripEnabled(false);
    dialog.installEventFilter(new DesignedSize(&dialog));
}

std::unique_ptr<QMessageBox> QtDialogs::makeBox(Box kind, QWidget* parent, const QString& text) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    QMessageBox::StandardButton escapeButton = QMessageBox::Ok;
    switch (kind) {
    case Box::Message:
        break;
    case Box::ConfirmYesNo:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::Yes;
        escapeButton = QMessageBox::No;
        break;
    case Box::ConfirmOkCancel:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        escapeButton = QMessageBox::Cancel;
        break;
    case Box::Error:
        icon = QMessageBox::Critical;
        break;
    }
    auto box = std::make_unique<QMessageBox>(icon, QApplication::applicationName(), text, buttons, parent);
    // The text comes from the catalogue or from an error: never rich text.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(defaultButton);
    box->setEscapeButton(escapeButton);
    // The buttons in the language in use.
    for (const auto& [button, id] :
         {std::pair{QMessageBox::Yes, "mbYes"}, std::pair{QMessageBox::No, "mbNo"},
          std::pair{QMessageBox::Ok, "mbOK"}, std::pair{QMessageBox::Cancel, "mbCancel"}})
        if (QAbstractButton* b = box->button(button))
            b->setText(lang::messageTexts().text(QString::fromLatin1(id)));
    keepTitleWhole(*box);
    return box;
}

void QtDialogs::message(QWidget* parent, const QString& text) {
    makeBox(Box::Message, parent, text)->exec();
}

bool QtDialogs::confirmYesNo(QWidget* parent, const QString& text) {
    return makeBox(Box::ConfirmYesNo, parent, text)->exec() == QMessageBox::Yes;
}

bool QtDialogs::confirmOkCancel(QWidget* parent, const QString& text) {
    return makeBox(Box::ConfirmOkCancel, parent, text)->exec() == QMessageBox::Ok;
}

void QtDialogs::error(QWidget* parent, const QString& text) {
    makeBox(Box::Error, parent, text)->exec();
}

int QtDialogs::showModal(QDialog& form) {
    return form.exec();
}

void QtDialogs::desktopAlert(const QString& title, const QString& text) {
    auto* alert = new DesktopAlert(title, text);
    alert->setVisibleTime(m_alertVisibleMs);
    alert->setFadeTime(m_alertFadeMs);
    alert->popUp();
}

void QtDialogs::setAlertTimes(int visibleMs, int fadeMs) {
    m_alertVisibleMs = visibleMs;
    m_alertFadeMs = fadeMs;
}

} // namespace kelmora::ui
