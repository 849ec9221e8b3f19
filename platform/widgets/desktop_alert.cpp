/*
 * Shows a small frameless tooltip-style window with a bold title label above a word-wrapped
 * plain-text label, placed in the bottom-right corner of the primary screen's free area. popUp()
 * sizes it, shows it partly transparent and starts a single-shot timer. When the timer fires,
 * startFade() either closes the window at once or animates windowOpacity down to zero and closes
 * it when the animation finishes. Because the widget deletes itself on close, its child labels,
 * timer and animation go with it. The visible time is read by popUp(), so it must be set before
 * that call.
 */
#include "platform/widgets/desktop_alert.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmora::ui {

namespace {

// Slightly see-through while shown.
constexpr double kShownOpacity = 0.9;
// Gap in pixels between the alert and the edges of the screen's available area.
constexpr int kScreenMargin = 8;

} // namespace

DesktopAlert::DesktopAlert(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    , m_title(new QLabel(title, this))
    , m_text(new QLabel(text, this))
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("DesktopAlert"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The alert owns itself: once shown and closed it is deleted, so a caller that created it with
    // new must not delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);

    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setObjectName(QStringLiteral("AlertTitle"));
    m_text->setObjectName(QStringLiteral("AlertText"));
    m_text->setWordWrap(true);
    // Plain text, so angle brackets or entities in the message show literally.
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);
    for (QLabel* label : {m_title, m_text}) {
        label->setFocusPolicy(Qt::NoFocus);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setForegroundRole(QPalette::ToolTipText);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    setMinimumWidth(220);
    setMaximumWidth(360);

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DesktopAlert::startFade);
}

QString DesktopAlert::title() const {
    return m_title->text();
}

QString DesktopAlert::text() const {
    return m_text->text();
}

void DesktopAlert::setVisibleTime(int ms) {
    // Negative times become zero; a zero visible time makes the timer fire as soon as the event
    // loop runs.
    m_visibleMs = qMax(0, ms);
}

void DesktopAlert::setFadeTime(int ms) {
    m_fadeMs = qMax(0, ms);
}

void DesktopAlert::popUp() {
    adjustSize();
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. For example, with an area 1920 wide
        // (right() = 1919) and an alert 300 wide, x = 1919 - 300 - 8 + 1 = 1612, so the alert ends
        // at 1911 and leaves exactly 8 free pixels.
        move(area.right() - width() - kScreenMargin + 1, area.bottom() - height() - kScreenMargin + 1);
    }
    setWindowOpacity(kShownOpacity);
    show();
    m_timer->start(m_visibleMs);
}

void DesktopAlert::startFade() {
    // A zero fade time skips the animation.
    if (m_fadeMs == 0) {
        close();
        return;
    }
    // Parented to the widget, so the animation is deleted along with it on close.
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(m_fadeMs);
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &QWidget::close);
    m_fade->start();
}

} // namespace kelmora::ui
