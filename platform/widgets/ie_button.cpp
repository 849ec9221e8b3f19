/*
 * Paints a flat button whose look follows the pointer and the mouse buttons, and reports presses
 * of any mouse button. The enter, leave and mouse handlers set m_mouseInside and m_held, refresh
 * m_frameRect and schedule a repaint. paintEvent then fills the face, draws an outline, has
 * stateFrame() pick the frame that drawFrame() paints, and draws one image of the glyph strip and
 * the caption on top. The border width, margin and glyph count setters ignore out-of-range values
 * and repaint only on a change. setBorderWidth also moves the margin, so it must run before
 * setMargin when both are set.
 */
#include "platform/widgets/ie_button.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Half of a difference, truncated toward zero (also when it is negative).
int half(int difference) {
    // For a 25-pixel button and a 30-pixel caption, half(-5) is -2, so the caption starts two
    // pixels left of the edge.
    return difference / 2;
}

// One-pixel rings inward from the edges of `rect`: top and left edges in
// `topLeft`, bottom and right edges in `bottomRight`. The top-right and
// bottom-left corners take the bottom-right colour.
void frame3D(QPainter& painter, QRect rect, const QColor& topLeft, const QColor& bottomRight, int width) {
    // Each pass paints one ring and then shrinks the rectangle by a pixel on every side. The loop
    // also stops once the rectangle is empty: width 9 on a 6-pixel-high rectangle paints only
    // three rings.
    for (int ring = 0; ring < width && rect.width() > 0 && rect.height() > 0; ++ring) {
        const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
        painter.fillRect(QRect(QPoint(l, t), QPoint(r - 1, t)), topLeft);
        painter.fillRect(QRect(QPoint(l, t), QPoint(l, b - 1)), topLeft);
        painter.fillRect(QRect(QPoint(r, t), QPoint(r, b)), bottomRight);
        painter.fillRect(QRect(QPoint(l, b), QPoint(r, b)), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
}

} // namespace

TIEButton::TIEButton(QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Starting from a border width of 0, this sets the width to 1 and the margin to 3. The
    // setMargin(5) below must come after it, because setBorderWidth overwrites the margin.
    setBorderWidth(1);
    m_buttonLayout = blCaptionCenter;
    m_mouseInside = false;
    resize(25, 25);
    setMargin(5);
    // Assigned directly, without going through setNumGlyphs' checks and repaint.
    m_numGlyphs = 2;
}

TIEButton::~TIEButton() = default;

void TIEButton::setBorderWidth(int width) {
    if (width == m_borderWidth || width < 1 || width > 9)
        return;
    m_borderWidth = width;
    // m_borderWidth is stored first, so the new margin passes setMargin's check against it: width
    // 4 gives margin 6, which is more than 4 + 1.
    setMargin(width + 2);
    update();
}

void TIEButton::setButtonLayout(TButtonLayout layout) {
    if (layout == m_buttonLayout)
        return;
    m_buttonLayout = layout;
    update();
}

void TIEButton::setCaption(const QString& caption) {
    if (caption != m_caption)
        m_caption = caption;
    // This is recomputed even when the caption is unchanged, which lets setWidensToCaption apply
    // the rule to the current caption. For example, a 60-pixel caption with margin 5 asks for at
    // least 78 pixels.
    if (m_widensToCaption)
        setMinimumWidth(fontMetrics().horizontalAdvance(m_caption) + 2 * m_margin + 8);
    update();
}

void TIEButton::setWidensToCaption(bool widens) {
    m_widensToCaption = widens;
    setCaption(m_caption);
}

void TIEButton::setGlyph(const QPixmap& glyph) {
    // Shown from the next repaint on.
    m_glyph = glyph;
}

void TIEButton::setMargin(int margin) {
    // The margin must exceed the border width plus one: with border width 4, a margin of 5 is
    // refused and 6 is taken.
    if (margin == m_margin || margin <= m_borderWidth + 1 || margin < 3 || margin > 25)
        return;
    m_margin = margin;
    update();
}

void TIEButton::setNumGlyphs(int count) {
    if (count == m_numGlyphs || count < 1 || count > 3)
        return;
    m_numGlyphs = count;
    update();
}

void TIEButton::setTransparentColor(const QColor& color) {
    if (color == m_transparentColor)
        return;
    m_transparentColor = color;
    update();
}

QColor TIEButton::color() const {
    // An invalid m_color, as left by resetColor(), makes the face follow the palette's Window
    // colour.
    return m_color.isValid() ? m_color : palette().color(QPalette::Window);
}

void TIEButton::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TIEButton::resetColor() {
    setColor(QColor());
}

QSize TIEButton::sizeHint() const {
    // Fixed at 25 by 25, whatever the caption or glyph.
    return QSize(25, 25);
}

void TIEButton::updateFrameRect() {
    // The frame always covers the whole widget. It is refreshed before each paint, so a resize is
    // picked up.
    m_frameRect = rect();
}

TIEButton::Frame TIEButton::stateFrame() const {
    // A disabled button wins over a held one, and a held button wins over hover.
    if (!isEnabled())
        return Frame::None;
    if (m_held)
        return Frame::Sunken;
    return m_mouseInside ? Frame::Raised : Frame::Flat;
}

void TIEButton::drawFrame(QPainter& painter, Frame frame) const {
    const QPalette& pal = palette();
    switch (frame) {
    case Frame::None:
        break;
    case Frame::Flat:
        // Flat paints the rings in the face colour over the Button-coloured outline from
        // paintEvent, so the button looks frameless. None leaves that outline showing.
        frame3D(painter, m_frameRect, color(), color(), m_borderWidth);
        break;
    case Frame::Raised:
        frame3D(painter, m_frameRect, pal.color(QPalette::Light), pal.color(QPalette::Dark), m_borderWidth);
        break;
    case Frame::Sunken:
        frame3D(painter, m_frameRect, pal.color(QPalette::Dark), pal.color(QPalette::Light), m_borderWidth);
        break;
    }
}

void TIEButton::drawGlyph(QPainter& painter) const {
    if (m_glyph.isNull() || m_numGlyphs < 1)
        return;
    // Each image is the strip width divided by the image count, truncated: a 48-pixel strip of 3
    // gives 16-pixel images.
    const int w = m_glyph.width() / m_numGlyphs;
    const int h = m_glyph.height();
    if (w <= 0 || h <= 0)
        return;

    int x = half(width() - w);
    int y = half(height() - h);
    // The glyph goes against the edge opposite the caption, at m_margin from it, and stays centred
    // on the other axis.
    switch (m_buttonLayout) {
    case blCaptionCenter:
        break;
    case blCaptionLeft:
        x = width() - w - m_margin;
        break;
    case blCaptionRight:
        x = m_margin;
        break;
    case blCaptionTop:
        y = height() - h - m_margin;
        break;
    case blCaptionBottom:
        y = m_margin;
        break;
    }

    // Left and right edge (exclusive) of the image taken from the strip.
    int left = 0;
    int right = w;
    // An enabled button without the pointer takes the last image (strip 48, w 16 gives 32..48). A
    // disabled button with two or more images takes the second (16..32). Every other case,
    // including one-image strips, keeps the first (0..16).
    if (isEnabled() && !m_mouseInside) {
        left = m_glyph.width() - w;
        right = m_numGlyphs * w;
    } else if (!isEnabled() && m_numGlyphs >= 2) {
        left = w;
        right = 2 * w;
    }
    if (right <= left)
        return;

    // Converted to ARGB32 so that each scan line can be read as QRgb values below.
    QImage image =
        m_glyph.toImage().copy(QRect(left, 0, right - left, h)).convertToFormat(QImage::Format_ARGB32);
    // Only RGB is compared, so a pixel of the transparent colour matches whatever its alpha.
    // Matching pixels take the face colour, alpha included.
    const QRgb transparent = m_transparentColor.rgb() & RGB_MASK;
    const QRgb face = color().rgba();
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            if ((line[col] & RGB_MASK) == transparent)
                line[col] = face;
        }
    }
    painter.save();
    // Drawn into a w by h rectangle without smoothing, so the pixels stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(x, y, w, h), image);
    painter.restore();
}

void TIEButton::drawCaption(QPainter& painter) const {
    if (m_caption.isEmpty())
        return;
    const QFontMetrics metrics(font());
    const int tw = metrics.horizontalAdvance(m_caption);
    const int th = metrics.height();

    // Placement mirrors drawGlyph: the caption goes against the chosen edge at m_margin from it,
    // centred on the other axis.
    int x = half(width() - tw);
    int y = half(height() - th);
    switch (m_buttonLayout) {
    case blCaptionCenter:
        break;
    case blCaptionLeft:
        x = m_margin;
        break;
    case blCaptionRight:
        x = width() - tw - m_margin;
        break;
    case blCaptionTop:
        y = m_margin;
        break;
    case blCaptionBottom:
        y = height() - th - m_margin;
        break;
    }

    painter.setFont(font());
    // drawText takes a baseline, so the top y is moved down by the ascent.
    const int baseline = y + metrics.ascent();
    if (isEnabled()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(x, baseline, m_caption);
    } else {
        // Disabled text is drawn twice: first a white copy one pixel down and right, then the
        // disabled colour over it, which gives an engraved look.
        painter.setPen(QColor(Qt::white));
        painter.drawText(x + 1, baseline + 1, m_caption);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(x, baseline, m_caption);
    }
}

void TIEButton::paintEvent(QPaintEvent*) {
    updateFrameRect();
    QPainter painter(this);
    // The whole control in the face colour with a one-pixel outline in the
    // button-face colour; the frame of the state paints over the outline.
    painter.fillRect(rect(), color());
    frame3D(painter, m_frameRect, palette().color(QPalette::Button), palette().color(QPalette::Button), 1);
    // Each step paints over the one before it: frame, then glyph, then caption.
    drawFrame(painter, stateFrame());
    drawGlyph(painter);
    drawCaption(painter);
}

void TIEButton::enterEvent(QEnterEvent* event) {
    // Hover is tracked even while the button is disabled. Only an enabled button clears m_held, so
    // pressing, leaving and coming back shows a raised frame, not a sunken one.
    m_mouseInside = true;
    if (isEnabled()) {
        m_held = false;
        updateFrameRect();
        update();
    }
    QAbstractButton::enterEvent(event);
}

void TIEButton::leaveEvent(QEvent* event) {
    m_mouseInside = false;
    if (isEnabled()) {
        m_held = false;
        updateFrameRect();
        update();
    }
    QAbstractButton::leaveEvent(event);
}

void TIEButton::mousePressEvent(QMouseEvent* event) {
    if (isEnabled()) {
        updateFrameRect();
        m_held = true;
        update();
    }
    // mouseDown is emitted for every mouse button. Only the left button goes on to
    // QAbstractButton, so only it can produce clicked(); other buttons are accepted here and do
    // not reach the parent.
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        QAbstractButton::mousePressEvent(event);
    else
        event->accept();
}

void TIEButton::mouseReleaseEvent(QMouseEvent* event) {
    if (isEnabled()) {
        updateFrameRect();
        m_held = false;
        update();
    }
    // mouseUp pairs with mouseDown for any button. The left release is what QAbstractButton turns
    // into clicked().
    emit mouseUp(event->button(), event->modifiers(), event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->accept();
}

void TIEButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click reports doubleClicked() but no
    // second click.
    if (isEnabled()) {
        updateFrameRect();
        m_held = true;
        update();
    }
    emit doubleClicked();
    // mouseDown is still emitted, so the release that follows has a matching press.
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    event->accept();
}
