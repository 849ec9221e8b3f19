#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorsal Kelmora"));
    QLabel window(QStringLiteral("Vorsal Kelmora"));
    window.setWindowTitle(QStringLiteral("Vorsal Kelmora"));
    window.resize(400, 200);
    window.show();
    return app.exec();
}
