/*
 * Tests TIEButton, a button that draws its own frame, caption and one image picked from a glyph
 * strip. Each test sets a palette of distinct colours, so pixels grabbed from the widget tell the
 * face, outline, light and dark edges and text apart. Helpers find the bounding box of a colour's
 * pixels and send enter, leave and mouse events straight to the button. Tables cover the setters'
 * ranges and repaint rules, glyph and caption placement by layout, which strip image each state
 * shows, and the frame for the normal, hot, pressed and disabled states.
 */
#include "platform/widgets/ie_button.h"
#include "tests/platform/widgets/settle.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kelmora::test::settle;

namespace {

// Colours distinct enough to tell every part of the drawing apart.
const QColor kFace(200, 200, 200);       // Window: the button's colour
const QColor kButtonFace(212, 208, 200); // Button: the outline
const QColor kHighlight(255, 255, 250);  // Light
const QColor kShadow(100, 100, 100);     // Dark
const QColor kGrayText(128, 120, 110);   // disabled WindowText
const QColor kText(10, 20, 160);         // WindowText

// Every colour group gets the same colours except disabled WindowText, so greyed text can be told
// from enabled text by colour.
QPalette testPalette() {
    QPalette pal;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, kFace);
        pal.setColor(group, QPalette::Button, kButtonFace);
        pal.setColor(group, QPalette::Light, kHighlight);
        pal.setColor(group, QPalette::Dark, kShadow);
        pal.setColor(group, QPalette::WindowText, group == QPalette::Disabled ? kGrayText : kText);
    }
    return pal;
}

QColor pixel(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// The bounding box of the pixels of `color`.
QRect inkOf(const QImage& image, const QColor& color) {
    // The box starts null and each match grows it by union, so a colour that is absent gives a
    // null rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) == color)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// A glyph strip whose every column has a colour of its own, so a grabbed
// pixel tells which source column was drawn.
QColor columnColor(int column) {
    // Red rises by 6 per column: column 0 is 20 and column 36 is 236, so strips of up to 40
    // columns stay distinct.
    return QColor(20 + column * 6, 50, 90);
}

QPixmap columnStrip(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            image.setPixelColor(x, y, columnColor(x));
    }
    return QPixmap::fromImage(image);
}

QPixmap solid(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return QPixmap::fromImage(image);
}

void enter(TIEButton& button) {
    // Local, window and screen positions are all (5, 5).
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &event);
}

void leave(TIEButton& button) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &event);
}

void mouse(TIEButton& button, QEvent::Type type, QPoint pos, Qt::MouseButton which = Qt::LeftButton) {
    // A release reports no buttons held, while a press or double click holds the button that acts.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(which);
    QMouseEvent event(type, QPointF(pos), button.mapToGlobal(QPointF(pos)), which, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &event);
}

std::unique_ptr<TIEButton> makeButton(int width = 40, int height = 30) {
    auto button = std::make_unique<TIEButton>();
    button->setPalette(testPalette());
    button->resize(width, height);
    return button;
}

// Counts the paint events a shown widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returns false, so the paint still reaches the button.
        return false;
    }
};

// Counts the emissions of a signal.
struct Counter {
    int count = 0;
    template <class Signal> Counter(TIEButton* button, Signal signal) {
        // The button is the connection's context, so the connection ends with the button.
        QObject::connect(button, signal, button, [this] { ++count; });
    }
};

} // namespace

// A default button is 25 by 25, with border 1, margin 5, two glyphs and black as its transparent
// colour, and it takes no focus.
TEST(IEButton, StartsWithItsDefaults) {
    TIEButton button;
    EXPECT_EQ(button.borderWidth(), 1);
    EXPECT_EQ(button.margin(), 5);
    EXPECT_EQ(button.numGlyphs(), 2);
    EXPECT_EQ(button.buttonLayout(), TIEButton::blCaptionCenter);
    EXPECT_TRUE(button.caption().isEmpty());
    EXPECT_TRUE(button.glyph().isNull());
    EXPECT_EQ(button.transparentColor(), QColor(Qt::black));
    EXPECT_EQ(button.size(), QSize(25, 25));
    EXPECT_FALSE(button.mouseInside());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

// ---- Setter rules -------------------------------------------------------

struct SetterCase {
    const char* name;
    // prepare runs before the button is shown, so its repaints are not counted; act runs after
    // counting starts.
    std::function<void(TIEButton&)> prepare;
    std::function<void(TIEButton&)> act;
    int borderWidth;
    int margin;
    int numGlyphs;
    bool repaints;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name;
}

class IEButtonSetter : public ::testing::TestWithParam<SetterCase> {};

TEST_P(IEButtonSetter, StoresAndRepaintsAsItsRuleSays) {
    const SetterCase& c = GetParam();
    auto button = makeButton();
    if (c.prepare)
        c.prepare(*button);
    button->show();
    // settle lets the first paints finish before the counter is installed.
    settle();
    PaintCounter counter;
    button->installEventFilter(&counter);

    c.act(*button);
    settle();

    EXPECT_EQ(button->borderWidth(), c.borderWidth);
    EXPECT_EQ(button->margin(), c.margin);
    EXPECT_EQ(button->numGlyphs(), c.numGlyphs);
    EXPECT_EQ(counter.paints > 0, c.repaints);
}

// The rules these rows trace: border width runs from 1 to 9, and each change sets the margin to
// border + 2 (4 gives 6, 9 gives 11, back to 1 gives 3). The margin must be at least border + 2
// and at most 25, and there can be one to three glyphs. An unchanged value is ignored, except the
// caption, which repaints anyway. A new glyph does not repaint by itself.
const SetterCase kSetterCases[] = {
    {"BorderWidth4SetsMargin6", nullptr, [](TIEButton& b) { b.setBorderWidth(4); }, 4, 6, 2, true},
    {"BorderWidth9IsTheLargest", nullptr, [](TIEButton& b) { b.setBorderWidth(9); }, 9, 11, 2, true},
    {"BorderWidth10Ignored", nullptr, [](TIEButton& b) { b.setBorderWidth(10); }, 1, 5, 2, false},
    {"BorderWidth0Ignored", nullptr, [](TIEButton& b) { b.setBorderWidth(0); }, 1, 5, 2, false},
    {"BorderWidthSameIgnoredKeepsMargin", nullptr, [](TIEButton& b) { b.setBorderWidth(1); }, 1, 5, 2, false},
    {"BorderWidthBackTo1SetsMargin3", [](TIEButton& b) { b.setBorderWidth(4); },
     [](TIEButton& b) { b.setBorderWidth(1); }, 1, 3, 2, true},
    {"Margin2WithBorder1Ignored", nullptr, [](TIEButton& b) { b.setMargin(2); }, 1, 5, 2, false},
    {"Margin3WithBorder1Accepted", nullptr, [](TIEButton& b) { b.setMargin(3); }, 1, 3, 2, true},
    {"MarginSameIgnored", nullptr, [](TIEButton& b) { b.setMargin(5); }, 1, 5, 2, false},
    {"MarginNotAboveBorderPlus1Ignored", [](TIEButton& b) { b.setBorderWidth(4); },
     [](TIEButton& b) { b.setMargin(5); }, 4, 6, 2, false},
    {"Margin25Accepted", nullptr, [](TIEButton& b) { b.setMargin(25); }, 1, 25, 2, true},
    {"Margin26OutOfRangeIgnored", nullptr, [](TIEButton& b) { b.setMargin(26); }, 1, 5, 2, false},
    {"NumGlyphs0Ignored", nullptr, [](TIEButton& b) { b.setNumGlyphs(0); }, 1, 5, 2, false},
    {"NumGlyphs4Ignored", nullptr, [](TIEButton& b) { b.setNumGlyphs(4); }, 1, 5, 2, false},
    {"NumGlyphsSameIgnored", nullptr, [](TIEButton& b) { b.setNumGlyphs(2); }, 1, 5, 2, false},
    {"NumGlyphs3Accepted", nullptr, [](TIEButton& b) { b.setNumGlyphs(3); }, 1, 5, 3, true},
    {"NumGlyphs1Accepted", nullptr, [](TIEButton& b) { b.setNumGlyphs(1); }, 1, 5, 1, true},
    {"NewCaptionRepaints", nullptr, [](TIEButton& b) { b.setCaption(QStringLiteral("Quit")); }, 1, 5, 2,
     true},
    {"SameCaptionRepaintsAllTheSame", [](TIEButton& b) { b.setCaption(QStringLiteral("Quit")); },
     [](TIEButton& b) { b.setCaption(QStringLiteral("Quit")); }, 1, 5, 2, true},
    {"NewLayoutRepaints", nullptr, [](TIEButton& b) { b.setButtonLayout(TIEButton::blCaptionTop); }, 1, 5, 2,
     true},
    {"SameLayoutIgnored", nullptr, [](TIEButton& b) { b.setButtonLayout(TIEButton::blCaptionCenter); }, 1, 5,
     2, false},
    {"NewTransparentColorRepaints", nullptr, [](TIEButton& b) { b.setTransparentColor(Qt::magenta); }, 1, 5,
     2, true},
    {"SameTransparentColorIgnored", nullptr, [](TIEButton& b) { b.setTransparentColor(Qt::black); }, 1, 5, 2,
     false},
    {"GlyphDoesNotRepaint", nullptr, [](TIEButton& b) { b.setGlyph(solid(20, 10, Qt::red)); }, 1, 5, 2,
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, IEButtonSetter, ::testing::ValuesIn(kSetterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IEButton, GlyphIsCopiedAndShownAtTheNextRepaint) {
    auto button = makeButton();
    QPixmap strip = solid(20, 10, Qt::red);
    button->setGlyph(strip);
    strip.fill(Qt::green); // the caller's bitmap changes; the button keeps its copy
    EXPECT_EQ(QColor(button->glyph().toImage().pixel(0, 0)), QColor(Qt::red));
    const QImage shot = button->grab().toImage();
    // The 20 by 10 strip holds two images of 10 by 10, centred at (15, 10) in the 40 by 30 button,
    // so (20, 15) falls inside.
    EXPECT_EQ(pixel(shot, 20, 15), QColor(Qt::red));
}

// ---- Geometry -------------------------------------------------------------

struct LayoutCase {
    TIEButton::TButtonLayout layout;
    QPoint glyphAt; // 40 x 30 button, margin 5, images of 8 x 6
};

class IEButtonLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(IEButtonLayout, PlacesTheGlyphOppositeTheCaption) {
    auto button = makeButton(40, 30);
    button->setGlyph(solid(16, 6, Qt::red));
    button->setButtonLayout(GetParam().layout);
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(inkOf(shot, Qt::red), QRect(GetParam().glyphAt, QSize(8, 6)));
}

// Centred, the image sits at ((40 - 8) / 2, (30 - 6) / 2) = (16, 12). Caption left puts it at the
// right margin, 40 - 5 - 8 = 27, and caption right puts it at x 5. Caption top puts it at the
// bottom margin, 30 - 5 - 6 = 19, and caption bottom at y 5.
INSTANTIATE_TEST_SUITE_P(Table, IEButtonLayout,
                         ::testing::Values(LayoutCase{TIEButton::blCaptionCenter, {16, 12}},
                                           LayoutCase{TIEButton::blCaptionLeft, {27, 12}},
                                           LayoutCase{TIEButton::blCaptionRight, {5, 12}},
                                           LayoutCase{TIEButton::blCaptionTop, {16, 19}},
                                           LayoutCase{TIEButton::blCaptionBottom, {16, 5}}));

TEST(IEButton, OddDifferencesAreHalvedDownward) {
    auto button = makeButton(41, 31);
    button->setGlyph(solid(16, 6, Qt::red)); // images of 8 x 6
    // (41 - 8) / 2 = 16.5 and (31 - 6) / 2 = 12.5 both round down, giving the same place as in the
    // 40 by 30 button.
    EXPECT_EQ(inkOf(button->grab().toImage(), Qt::red), QRect(16, 12, 8, 6));
}

// Without antialiasing every text pixel is exactly the text colour, so inkOf finds all of it.
QFont crispFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

class IEButtonCaption : public ::testing::TestWithParam<TIEButton::TButtonLayout> {};

// The caption's ink lies inside the text cell the layout puts it in, and
// reaches the side the cell is anchored to.
TEST_P(IEButtonCaption, PlacesTheCaptionByLayout) {
    auto button = makeButton(120, 60);
    button->setFont(crispFont());
    button->setMargin(7);
    button->setCaption(QStringLiteral("Sign in"));
    button->setButtonLayout(GetParam());
    const QFontMetrics metrics(button->font());
    const int tw = metrics.horizontalAdvance(button->caption());
    const int th = metrics.height();
    // The cell starts centred and is moved to the margin of 7 on the side the layout names.
    QPoint cell((120 - tw) / 2, (60 - th) / 2);
    switch (GetParam()) {
    case TIEButton::blCaptionLeft:
        cell.setX(7);
        break;
    case TIEButton::blCaptionRight:
        cell.setX(120 - tw - 7);
        break;
    case TIEButton::blCaptionTop:
        cell.setY(7);
        break;
    case TIEButton::blCaptionBottom:
        cell.setY(60 - th - 7);
        break;
    case TIEButton::blCaptionCenter:
        break;
    }
    const QRect ink = inkOf(button->grab().toImage(), kText);
    ASSERT_FALSE(ink.isNull());
    // The ink must lie in the cell and come within 2 pixels of both its left and right edges.
    EXPECT_TRUE(QRect(cell, QSize(tw, th)).contains(ink)) << ink.x() << "," << ink.y();
    EXPECT_LE(ink.left() - cell.x(), 2);
    EXPECT_LE(cell.x() + tw - 1 - ink.right(), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, IEButtonCaption,
                         ::testing::Values(TIEButton::blCaptionCenter, TIEButton::blCaptionLeft,
                                           TIEButton::blCaptionRight, TIEButton::blCaptionTop,
                                           TIEButton::blCaptionBottom));

TEST(IEButton, CaptionWiderThanTheButtonIsClippedOnBothSides) {
    auto button = makeButton(30, 25);
    button->setFont(crispFont());
    button->setCaption(QStringLiteral("WWWWWWWWWW"));
    // Checks the premise: the text is more than twice as wide as the button.
    ASSERT_GT(QFontMetrics(button->font()).horizontalAdvance(button->caption()), 60);
    // Centred at a negative x: ink on the first and the last columns alike.
    const QRect ink = inkOf(button->grab().toImage(), kText);
    EXPECT_LE(ink.left(), 1);
    EXPECT_GE(ink.right(), 28);
}

// ---- Glyph strip ---------------------------------------------------------

struct StripCase {
    const char* name;
    int stripWidth;
    int numGlyphs;
    bool enabled;
    bool hot;
    int firstColumn; // source column shown at the image's left edge
    int lastColumn;  // source column shown at the image's right edge
};

void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

class IEButtonStrip : public ::testing::TestWithParam<StripCase> {};

TEST_P(IEButtonStrip, ShowsTheImageOfItsState) {
    const StripCase& c = GetParam();
    auto button = makeButton(60, 30);
    button->setNumGlyphs(c.numGlyphs);
    button->setGlyph(columnStrip(c.stripWidth, 10));
    button->setEnabled(c.enabled);
    if (c.hot)
        enter(*button);
    // Integer division gives each image's width, for example 36 / 2 = 18 and 10 / 3 = 3, and the
    // image is centred at (60 - w) / 2.
    const int w = c.stripWidth / c.numGlyphs;
    const int x = (60 - w) / 2;
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(pixel(shot, x, 15), columnColor(c.firstColumn));
    EXPECT_EQ(pixel(shot, x + w - 1, 15), columnColor(c.lastColumn));
    // The column just past the image shows the face, so exactly w columns were drawn.
    EXPECT_EQ(pixel(shot, x + w, 15), kFace);
}

// The last image is the normal one and the first is the hot one. With three images, the middle one
// is the disabled one, and it stays even when hot. With two images, disabled shows the normal one,
// and a single image shows in every state.
INSTANTIATE_TEST_SUITE_P(Table, IEButtonStrip,
                         ::testing::Values(StripCase{"TwoOf36Normal", 36, 2, true, false, 18, 35},
                                           StripCase{"TwoOf36Hot", 36, 2, true, true, 0, 17},
                                           StripCase{"TwoOf36Disabled", 36, 2, false, false, 18, 35},
                                           StripCase{"ThreeNormal", 30, 3, true, false, 20, 29},
                                           StripCase{"ThreeHot", 30, 3, true, true, 0, 9},
                                           StripCase{"ThreeDisabled", 30, 3, false, false, 10, 19},
                                           StripCase{"ThreeDisabledHot", 30, 3, false, true, 10, 19},
                                           StripCase{"OneDisabled", 12, 1, false, false, 0, 11},
                                           StripCase{"OneNormal", 12, 1, true, false, 0, 11},
                                           // w is 3: columns 7 and 8 stretched over three
                                           StripCase{"TenWideThreeNormal", 10, 3, true, false, 7, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Frames --------------------------------------------------------------

struct FramePixels {
    QColor left, top, right, bottom, topRight, bottomLeft, inside;
};

// For the given ring, counted from 0, samples the middle of each edge, the top-right and
// bottom-left corners, and one point inside at x 6.
FramePixels frameAt(const QImage& shot, int ring) {
    const int w = shot.width(), h = shot.height();
    return {pixel(shot, ring, h / 2),
            pixel(shot, w / 2, ring),
            pixel(shot, w - 1 - ring, h / 2),
            pixel(shot, w / 2, h - 1 - ring),
            pixel(shot, w - 1 - ring, ring),
            pixel(shot, ring, h - 1 - ring),
            pixel(shot, 6, h / 2)};
}

TEST(IEButton, NormalIsFlatAndHotIsRaised) {
    auto button = makeButton();
    button->setBorderWidth(2);
    // Border width 2 gives two rings, and flat drawing leaves even ring 0 in the face colour.
    FramePixels flat = frameAt(button->grab().toImage(), 0);
    EXPECT_EQ(flat.left, kFace);
    EXPECT_EQ(flat.bottom, kFace);
    EXPECT_EQ(flat.topRight, kFace);

    enter(*button);
    EXPECT_TRUE(button->mouseInside());
    const QImage hot = button->grab().toImage();
    for (int ring : {0, 1}) {
        FramePixels f = frameAt(hot, ring);
        EXPECT_EQ(f.left, kHighlight) << ring;
        EXPECT_EQ(f.top, kHighlight) << ring;
        EXPECT_EQ(f.right, kShadow) << ring;
        EXPECT_EQ(f.bottom, kShadow) << ring;
        // Both off corners take the dark colour, so the dark edges are drawn over the light ones
        // there.
        EXPECT_EQ(f.topRight, kShadow) << ring;
        EXPECT_EQ(f.bottomLeft, kShadow) << ring;
    }
    EXPECT_EQ(pixel(hot, 2, 15), kFace); // only BorderWidth rings

    leave(*button);
    EXPECT_FALSE(button->mouseInside());
    EXPECT_EQ(frameAt(button->grab().toImage(), 0).left, kFace);
}

TEST(IEButton, PressIsSunkenUntilTheRelease) {
    auto button = makeButton();
    Counter clicks(button.get(), &QAbstractButton::clicked);
    enter(*button);
    // Pressing swaps the edges to dark left and top, light right and bottom, and clicked waits for
    // the release.
    mouse(*button, QEvent::MouseButtonPress, {10, 10});
    FramePixels sunken = frameAt(button->grab().toImage(), 0);
    EXPECT_EQ(sunken.left, kShadow);
    EXPECT_EQ(sunken.top, kShadow);
    EXPECT_EQ(sunken.right, kHighlight);
    EXPECT_EQ(sunken.bottom, kHighlight);
    EXPECT_EQ(clicks.count, 0);

    mouse(*button, QEvent::MouseButtonRelease, {10, 10});
    // After the release the pointer is still inside, so the frame is raised again.
    EXPECT_EQ(frameAt(button->grab().toImage(), 0).left, kHighlight);
    EXPECT_EQ(clicks.count, 1);
}

TEST(IEButton, ReleaseOutsideGivesNoClickAndAFlatFrame) {
    auto button = makeButton();
    Counter clicks(button.get(), &QAbstractButton::clicked);
    enter(*button);
    mouse(*button, QEvent::MouseButtonPress, {10, 10});
    leave(*button);
    // The pointer left before a release far outside, so there is no click and the frame goes flat,
    // not raised.
    mouse(*button, QEvent::MouseButtonRelease, {100, 100});
    EXPECT_EQ(clicks.count, 0);
    EXPECT_EQ(frameAt(button->grab().toImage(), 0).left, kFace);
}

TEST(IEButton, AnyMouseButtonSinksButOnlyTheLeftClicks) {
    auto button = makeButton();
    Counter clicks(button.get(), &QAbstractButton::clicked);
    QList<Qt::MouseButton> downs, ups;
    QObject::connect(button.get(), &TIEButton::mouseDown,
                     [&](Qt::MouseButton which, Qt::KeyboardModifiers, QPoint) { downs.append(which); });
    QObject::connect(button.get(), &TIEButton::mouseUp,
                     [&](Qt::MouseButton which, Qt::KeyboardModifiers, QPoint) { ups.append(which); });
    enter(*button);
    mouse(*button, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
    // A right press sinks the frame too, and mouseDown and mouseUp report which button it was, but
    // clicked counts only the left button.
    EXPECT_EQ(frameAt(button->grab().toImage(), 0).left, kShadow);
    mouse(*button, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton);
    EXPECT_EQ(frameAt(button->grab().toImage(), 0).left, kHighlight);
    EXPECT_EQ(clicks.count, 0);
    EXPECT_EQ(downs, QList<Qt::MouseButton>{Qt::RightButton});
    EXPECT_EQ(ups, QList<Qt::MouseButton>{Qt::RightButton});
}

TEST(IEButton, DoubleClickReportsItselfAndOneClick) {
    auto button = makeButton();
    Counter clicks(button.get(), &QAbstractButton::clicked);
    Counter doubles(button.get(), &TIEButton::doubleClicked);
    enter(*button);
    mouse(*button, QEvent::MouseButtonPress, {10, 10});
    mouse(*button, QEvent::MouseButtonRelease, {10, 10});
    // A double click comes as press, release, double click, release, and the button emits one
    // clicked and one doubleClicked.
    mouse(*button, QEvent::MouseButtonDblClick, {10, 10});
    mouse(*button, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(doubles.count, 1);
}

TEST(IEButton, DisabledHasNoFrameButTheOutline) {
    auto button = makeButton();
    // Border width 3 shows that disabled draws a single ring: ring 0 in the Button colour, with
    // ring 1 already the face.
    button->setBorderWidth(3);
    button->setEnabled(false);
    enter(*button);
    EXPECT_TRUE(button->mouseInside()); // tracked also while disabled
    const QImage shot = button->grab().toImage();
    FramePixels outline = frameAt(shot, 0);
    EXPECT_EQ(outline.left, kButtonFace);
    EXPECT_EQ(outline.top, kButtonFace);
    EXPECT_EQ(outline.right, kButtonFace);
    EXPECT_EQ(outline.bottom, kButtonFace);
    EXPECT_EQ(frameAt(shot, 1).left, kFace);

    // Enabled again with the pointer still over it: hot at once.
    button->setEnabled(true);
    EXPECT_EQ(frameAt(button->grab().toImage(), 2).left, kHighlight);
}

TEST(IEButton, DisabledCaptionIsGreyOverAWhiteShadow) {
    auto button = makeButton(120, 40);
    button->setFont(crispFont());
    button->setCaption(QStringLiteral("Quit"));
    const QRect enabledInk = inkOf(button->grab().toImage(), kText);
    button->setEnabled(false);
    const QImage shot = button->grab().toImage();
    EXPECT_TRUE(inkOf(shot, kText).isNull());
    const QRect grey = inkOf(shot, kGrayText);
    const QRect white = inkOf(shot, Qt::white);
    // The grey text sits where the enabled text was, and the white copy lies one pixel to the
    // right and below.
    EXPECT_EQ(grey, enabledInk);
    // The shadow's right and bottom edges stick out one pixel past the grey.
    EXPECT_EQ(white.right(), grey.right() + 1);
    EXPECT_EQ(white.bottom(), grey.bottom() + 1);
}

TEST(IEButton, TransparentColourIsDrawnInTheFaceColour) {
    // One image of two columns: column 0 magenta, column 1 black.
    QImage image(4, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        image.setPixelColor(0, y, Qt::magenta);
        image.setPixelColor(1, y, Qt::black);
        image.setPixelColor(2, y, Qt::magenta);
        image.setPixelColor(3, y, Qt::black);
    }
    auto button = makeButton(40, 30);
    button->setGlyph(QPixmap::fromImage(image));
    // Each image is 2 columns wide, centred at (40 - 2) / 2 = 19. With two images the normal state
    // shows the second one, columns 2 and 3, which are again magenta then black.
    const int x = (40 - 2) / 2;

    // Black is transparent by default.
    QImage shot = button->grab().toImage();
    EXPECT_EQ(pixel(shot, x, 15), QColor(Qt::magenta));
    EXPECT_EQ(pixel(shot, x + 1, 15), kFace);

    button->setTransparentColor(Qt::magenta);
    shot = button->grab().toImage();
    EXPECT_EQ(pixel(shot, x, 15), kFace);
    EXPECT_EQ(pixel(shot, x + 1, 15), QColor(Qt::black));

    // A colour of its own for the face: the transparent pixels follow it.
    button->setColor(QColor(0, 128, 0));
    shot = button->grab().toImage();
    EXPECT_EQ(pixel(shot, x, 15), QColor(0, 128, 0));
    // (20, 3) is plain face near the top edge, so it shows that the whole face takes the new
    // colour.
    EXPECT_EQ(pixel(shot, 20, 3), QColor(0, 128, 0));
}

// Designer forms set the promoted button's properties by name.
TEST(IEButton, PropertiesByNameGoThroughTheSetters) {
    TIEButton button;
    EXPECT_TRUE(button.setProperty("borderWidth", 4));
    EXPECT_TRUE(button.setProperty("buttonLayout", QStringLiteral("blCaptionTop")));
    EXPECT_TRUE(button.setProperty("caption", QStringLiteral("Sign in")));
    // 5 is out of range, so the setter ignores it and the return value is not checked.
    button.setProperty("numGlyphs", 5);
    EXPECT_EQ(button.borderWidth(), 4);
    // The margin follows border width 4 by the setter rule: 4 + 2 = 6.
    EXPECT_EQ(button.margin(), 6);
    EXPECT_EQ(button.buttonLayout(), TIEButton::blCaptionTop);
    EXPECT_EQ(button.caption(), QStringLiteral("Sign in"));
    EXPECT_EQ(button.numGlyphs(), 2);
    EXPECT_EQ(button.property("transparentColor").value<QColor>(), QColor(Qt::black));
}
