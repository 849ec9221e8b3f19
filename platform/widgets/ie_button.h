#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QRect>

// The program's flat button: a glyph (one image of a strip of up to three)
// and an optional caption; no frame while the mouse pointer is away, a
// raised frame while it is over the button, a sunken frame while a mouse
// button is held on it. It never takes the keyboard focus. A click is
// reported by clicked().
//
// In Designer forms: promote a QWidget to TIEButton, header "platform/widgets/ie_button.h",
// and set the properties below as dynamic properties.
class TIEButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(TButtonLayout buttonLayout READ buttonLayout WRITE setButtonLayout)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QPixmap glyph READ glyph WRITE setGlyph)
    Q_PROPERTY(int margin READ margin WRITE setMargin)
    Q_PROPERTY(int numGlyphs READ numGlyphs WRITE setNumGlyphs)
    Q_PROPERTY(QColor transparentColor READ transparentColor WRITE setTransparentColor)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor)

public:
    // Where the caption goes; the glyph goes to the opposite side.
    enum TButtonLayout { blCaptionCenter, blCaptionLeft, blCaptionRight, blCaptionTop, blCaptionBottom };
    Q_ENUM(TButtonLayout)

    explicit TIEButton(QWidget* parent = nullptr);
    ~TIEButton() override;

    // Thickness of the 3D frame, 1 to 9. A new width also sets the margin
    // to the width plus 2. Other values are ignored.
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);

    TButtonLayout buttonLayout() const { return m_buttonLayout; }
    void setButtonLayout(TButtonLayout layout);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Whether the button keeps itself at least as wide as its caption needs
    // (buttons in layouts, whose caption a language may lengthen). Off by
    // default: a button of a form has the size the form gives it.
    void setWidensToCaption(bool widens);

    // The strip of numGlyphs() images side by side: the first shown while
    // the pointer is over the button, the second while disabled, the last
    // otherwise. Setting it does not repaint the button.
    QPixmap glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);

    // Distance of caption and glyph from the edge they are placed against,
    // 3 to 25 and more than borderWidth() + 1. Other values are ignored.
    int margin() const { return m_margin; }
    void setMargin(int margin);

    // Number of images in the glyph strip, 1 to 3. Other values are ignored.
    int numGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int count);

    // Glyph pixels of this colour are drawn in the button's colour.
    QColor transparentColor() const { return m_transparentColor; }
    void setTransparentColor(const QColor& color);

    // The face colour: the parent's window colour until one is set.
    QColor color() const;
    void setColor(const QColor& color);
    void resetColor();

    // True while the mouse pointer is over the button (enabled or not).
    bool mouseInside() const { return m_mouseInside; }

    QSize sizeHint() const override;

signals:
    // Any mouse button pressed or released on the button.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    enum class Frame { None, Flat, Raised, Sunken };

    void updateFrameRect();
    void drawFrame(QPainter& painter, Frame frame) const;
    void drawGlyph(QPainter& painter) const;
    void drawCaption(QPainter& painter) const;
    Frame stateFrame() const;

    int m_borderWidth = 0;
    TButtonLayout m_buttonLayout = blCaptionCenter;
    QString m_caption;
    bool m_widensToCaption = false;
    QPixmap m_glyph;
    int m_margin = 0;
    int m_numGlyphs = 0;
    QColor m_transparentColor = QColor(Qt::black);
    QColor m_color; // invalid: follow the palette
    QRect m_frameRect;
    bool m_mouseInside = false;
    bool m_held = false; // a mouse button went down on the enabled button
};
