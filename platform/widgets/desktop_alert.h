#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace kelmora::ui {

// A small pop-up with a title and a text in the bottom right corner of the
// screen. It is frameless, stays on top, never takes the focus and lets
// mouse clicks through; after the visible time it fades out, closes and
// deletes itself.
class DesktopAlert : public QWidget {
    Q_OBJECT

public:
    DesktopAlert(const QString& title, const QString& text, QWidget* parent = nullptr);

    QString title() const;
    QString text() const;

    // Times in milliseconds; set them before popUp().
    void setVisibleTime(int ms);
    void setFadeTime(int ms);
    int visibleTime() const { return m_visibleMs; }
    int fadeTime() const { return m_fadeMs; }

    // Places the alert in the corner of the primary screen and shows it
    // without activating it; the countdown starts now.
    void popUp();

private:
    void startFade();

    QLabel* m_title;
    QLabel* m_text;
    QTimer* m_timer;
    QPropertyAnimation* m_fade = nullptr;
    int m_visibleMs = 4000;
    int m_fadeMs = 800;
};

} // namespace kelmora::ui
