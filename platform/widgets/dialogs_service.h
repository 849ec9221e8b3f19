#pragma once

#include <QString>

#include <memory>

class QDialog;
class QMessageBox;
class QWidget;

namespace kelmora::ui {

// The questions and messages the forms put to the user. Forms and rules
// reach them through dialogs(); tests replace the service with a scripted
// one (ScriptedDialogs) so that no test ever waits on a real modal window.
class DialogsService {
public:
    virtual ~DialogsService();

    // A plain message box with an OK button, titled with the application title.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // A confirmation box with a warning icon and the buttons Yes and No.
    // True only when the user pressed Yes (closing the box answers No).
    virtual bool confirmYesNo(QWidget* parent, const QString& text) = 0;
    // A confirmation box with the buttons OK and Cancel. True only for OK.
    virtual bool confirmOkCancel(QWidget* parent, const QString& text) = 0;
    // The application's default error dialog.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Shows a form modally and returns its result (QDialog::Accepted,
    // QDialog::Rejected or the value given to done()).
    virtual int showModal(QDialog& form) = 0;
    // The desktop alert: a pop-up in a corner of the screen that never takes
    // the focus and fades out by itself. Returns at once.
    virtual void desktopAlert(const QString& title, const QString& text) = 0;
};

// The service in use: the real one unless a test installed another.
DialogsService& dialogs();

// Installs `service` for the lifetime of this object (tests), then puts the
// previous one back. Scopes nest. An error still waiting to be shown
// (reportErrorLater) goes to `service` when the scope ends.
class ScopedDialogs {
public:
    explicit ScopedDialogs(DialogsService& service);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    DialogsService* m_previous;
};

// The width a window's title bar needs to show `title` whole, with room for
// the window manager's buttons.
int titleBarWidth(const QString& title);
// Makes a message box at least as wide as its title bar needs (a short
// message would otherwise cut the title). Call it once the box's texts,
// icon and buttons are set: setting them anew rebuilds the box's layout.
void keepTitleWhole(QMessageBox& box);
// Keeps a dialog at one size: the size it was designed with (or its size
// hint when it has none), grown where its contents need more. The window
// manager then offers no resizing and draws no resize handle along the
// dialog's bottom edge. The size is taken as the dialog is first shown.
void keepDesignedSize(QDialog& dialog);

// The real service on QMessageBox, QDialog and DesktopAlert.
class QtDialogs : public DialogsService {
public:
    enum class Box { Message, ConfirmYesNo, ConfirmOkCancel, Error };

    void message(QWidget* parent, const QString& text) override;
    bool confirmYesNo(QWidget* parent, const QString& text) override;
    bool confirmOkCancel(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    int showModal(QDialog& form) override;
    void desktopAlert(const QString& title, const QString& text) override;

    // The box each call shows, built but not shown: title (the application
    // title), icon, buttons and default button.
    static std::unique_ptr<QMessageBox> makeBox(Box kind, QWidget* parent, const QString& text);

    // How long the desktop alert stays and how long it fades (milliseconds).
    void setAlertTimes(int visibleMs, int fadeMs);

private:
    int m_alertVisibleMs = 4000;
    int m_alertFadeMs = 800;
};

} // namespace kelmora::ui
