#include "app/create_main_window.h"

#include "data/session.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmora::app {

// Until the main window joins the program, a plain window names the
// signed-in user.
std::unique_ptr<QWidget> createMainWindow() {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("MainForm"));
    window->setWindowTitle(QApplication::applicationName());
    auto* layout = new QVBoxLayout(window.get());
    auto* text = new QLabel(window.get());
    text->setTextFormat(Qt::PlainText);
    text->setText(QStringLiteral("Vorsal Kelmora\nSigned in: %1").arg(data::session().CurrentUserName));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    window->resize(480, 240);
    window->show();
    return window;
}

} // namespace kelmora::app
