#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace kelmora::lang {
class LangComponent;
}

namespace kelmora::help {

// The topic every Help button of the main window opens.
QString overviewTopic();

// The application's help file: "Kelmora.Help.html" in the program folder.
QString helpFileName();

// Opens a URL on the desktop. The real opener is QDesktopServices.
using UrlOpener = std::function<bool(const QUrl&)>;

// Installs `opener` for the lifetime of this object (tests), then puts the
// previous one back.
class ScopedUrlOpener {
public:
    explicit ScopedUrlOpener(UrlOpener opener);
    ~ScopedUrlOpener();
    ScopedUrlOpener(const ScopedUrlOpener&) = delete;
    ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

private:
    UrlOpener m_previous;
};

// Opens the topic of the help file in the desktop's viewer: the file's URL
// with the topic as its fragment. A missing help file opens nothing and
// shows nothing; what the viewer then does is its own affair.
void helpJump(const QString& topic);

// The Help buttons of the main window that open the overview topic, by
// objectName: "Mandatory Requests", "Departments", "Users" ...
QStringList requestHelpButtons();
// ... and "Maintenance Plans", "Spare Parts and Materials", "Servicemen",
// "Locations", "Operations".
QStringList descriptionHelpButtons();

// The main window's handlers of those buttons and of the About button.
void IEButton73Click();
void IEButton45Click();
void IEButton170Click(QWidget* mainForm, const lang::LangComponent& mainTranslator);

// Connects the Help buttons and the About button ("IEButton170") found
// among the main window's children. Buttons the window does not have are
// skipped. The translator must outlive the window.
void connectHelpButtons(QWidget* mainForm, const lang::LangComponent& mainTranslator);

} // namespace kelmora::help
