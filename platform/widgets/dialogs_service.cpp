#include "platform/widgets/dialogs_service.h"

#include "platform/widgets/desktop_alert.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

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
    g_current = m_previous;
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
