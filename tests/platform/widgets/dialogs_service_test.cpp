/*
 * Tests the dialog helpers: message boxes built by QtDialogs::makeBox, the confirmations' answers,
 * button texts taken from the language texts, keepDesignedSize, and the self-closing DesktopAlert.
 * The ApplicationTitle fixture swaps the application name in for one test, so a box's window title
 * can be checked against a known value. Confirmations are modal and block inside their own event
 * loop, so those tests queue QTimer callbacks before the call, and the callbacks press a button on
 * the open box. The alert tests give alerts short times and wait on a local event loop until the
 * alert destroys itself.
 */
#include "platform/widgets/dialogs_service.h"
#include "tests/platform/widgets/settle.h"

#include "platform/lang/interface_texts.h"
#include "platform/widgets/desktop_alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace ui = kelmora::ui;

using kelmora::test::settle;

namespace {

// Sets the application title for one test.
class ApplicationTitle : public ::testing::Test {
protected:
    // Saves the name before overwriting it, so TearDown can put it back and later tests see the
    // name they started with.
    void SetUp() override {
        m_saved = QApplication::applicationName();
        QApplication::setApplicationName(QStringLiteral("Vorsal Kelmora"));
    }
    void TearDown() override { QApplication::setApplicationName(m_saved); }

private:
    // The application name in place before SetUp, restored by TearDown.
    QString m_saved;
};

// One table row: which kind of box to build, and the icon, button set, default button and escape
// button it must end up with.
struct BoxCase {
    const char* name;
    ui::QtDialogs::Box kind;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
};

// GoogleTest calls this to print a parameter, so failure messages show the row's name instead of
// raw struct bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsBox : public ApplicationTitle, public ::testing::WithParamInterface<BoxCase> {};

// The text holds markup, and the box must keep it as-is with PlainText format, so the tags are
// shown and not rendered.
TEST_P(QtDialogsBox, HasTheApplicationTitleIconAndButtons) {
    const BoxCase& c = GetParam();
    QWidget parent;
    auto box = ui::QtDialogs::makeBox(c.kind, &parent, QStringLiteral("<b>Access denied!</b>"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Vorsal Kelmora"));
    EXPECT_EQ(box->text(), QStringLiteral("<b>Access denied!</b>"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
    EXPECT_EQ(box->escapeButton(), box->button(c.escapeButton));
    EXPECT_EQ(box->parentWidget(), &parent);
    // A short message does not make the box narrower than its title needs.
    box->show();
    // titleBarWidth must exceed the title's own text advance by more than 100 pixels, so the width
    // check needs more than room for the letters alone.
    EXPECT_GE(box->width(), ui::titleBarWidth(QStringLiteral("Vorsal Kelmora")));
    EXPECT_GT(ui::titleBarWidth(QStringLiteral("Vorsal Kelmora")),
              box->fontMetrics().horizontalAdvance(QStringLiteral("Vorsal Kelmora")) + 100);
    box->hide();
}

// The lambda names each instance after its row, for example
// Table/QtDialogsBox.HasTheApplicationTitleIconAndButtons/YesNo.
INSTANTIATE_TEST_SUITE_P(
    Table, QtDialogsBox,
    ::testing::Values(BoxCase{"Message", ui::QtDialogs::Box::Message, QMessageBox::NoIcon, QMessageBox::Ok,
                              QMessageBox::Ok, QMessageBox::Ok},
                      BoxCase{"YesNo", ui::QtDialogs::Box::ConfirmYesNo, QMessageBox::Warning,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
                      BoxCase{"OkCancel", ui::QtDialogs::Box::ConfirmOkCancel, QMessageBox::Question,
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel},
                      BoxCase{"Error", ui::QtDialogs::Box::Error, QMessageBox::Critical, QMessageBox::Ok,
                              QMessageBox::Ok, QMessageBox::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

// The real confirmations, answered by a timer the moment they open.
struct AnswerCase {
    const char* name;
    bool okCancel;
    QMessageBox::StandardButton press; // NoButton: close with Escape
    // The bool the confirm call must return after the press.
    bool expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDialogsAnswer : public ApplicationTitle, public ::testing::WithParamInterface<AnswerCase> {};

// Returns the first visible message box among the top-level windows, or nullptr while none is
// showing; hidden boxes are skipped.
QMessageBox* openBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST_P(QtDialogsAnswer, MapsTheButtonToTheAnswer) {
    const AnswerCase& c = GetParam();
    bool found = false;
    // The lambda captures itself by reference, so it can reschedule itself every 10 ms until the
    // box appears. The modal call's own event loop runs these timers.
    std::function<void()> answer = [&] {
        QMessageBox* box = openBox();
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        // Set only when a box was found and answered here, so the test can tell this answer apart
        // from the guard's rejection.
        found = true;
        // Rows with NoButton call reject(), which closes the box the way Escape does.
        if (c.press == QMessageBox::NoButton)
            box->reject();
        else
            box->button(c.press)->click();
    };
    // Queued before the call, because the confirm call does not return until its box closes.
    QTimer::singleShot(0, answer);
    QTimer guard; // a box that never shows must not hang the run
    guard.setSingleShot(true);
    // After 5 s, rejects any box still open so the confirm call returns; found then stays false
    // and the test fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QMessageBox* box = openBox())
            box->reject();
    });
    guard.start(5000);

    ui::QtDialogs dialogs;
    const bool result = c.okCancel
                            ? dialogs.confirmOkCancel(nullptr, QStringLiteral("Work order will be created"))
                            : dialogs.confirmYesNo(nullptr, QStringLiteral("Delete?"));
    EXPECT_TRUE(found);
    EXPECT_EQ(result, c.expected);
}

// Both Escape rows expect false, like the explicit No and Cancel rows.
INSTANTIATE_TEST_SUITE_P(Table, QtDialogsAnswer,
                         ::testing::Values(AnswerCase{"Yes", false, QMessageBox::Yes, true},
                                           AnswerCase{"No", false, QMessageBox::No, false},
                                           AnswerCase{"YesNoEscape", false, QMessageBox::NoButton, false},
                                           AnswerCase{"Ok", true, QMessageBox::Ok, true},
                                           AnswerCase{"Cancel", true, QMessageBox::Cancel, false},
                                           AnswerCase{"OkCancelEscape", true, QMessageBox::NoButton, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Desktop alert -----------------------------------------------------

// Runs the event loop until `alert` is gone; false when it outlives `limitMs`.
bool waitGone(const QPointer<QWidget>& alert, int limitMs) {
    // A null pointer means the alert is already destroyed, so the wait succeeds without running a
    // loop.
    if (!alert)
        return true;
    QEventLoop loop;
    // The loop quits on destruction or on the time limit, whichever comes first. The QPointer is
    // cleared on destruction, so isNull tells which of the two ended it.
    QObject::connect(alert, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return alert.isNull();
}

// The boxes' buttons take their texts from the language in use (English
// until a language file gives others).
TEST(QtDialogsButtons, ButtonTextsFollowTheLanguage) {
    // The destructor brings back the built-in texts even when an ASSERT ends the test early, so
    // later tests get English buttons.
    struct Restore {
        ~Restore() { kelmora::lang::messageTexts().restoreBuiltIn(); }
    } restore;
    const struct {
        ui::QtDialogs::Box kind;
        QMessageBox::StandardButton button;
        const char* id;
        const char* english;
    } cases[] = {
        {ui::QtDialogs::Box::ConfirmYesNo, QMessageBox::Yes, "mbYes", "&Yes"},
        {ui::QtDialogs::Box::ConfirmYesNo, QMessageBox::No, "mbNo", "&No"},
        {ui::QtDialogs::Box::ConfirmOkCancel, QMessageBox::Ok, "mbOK", "OK"},
        {ui::QtDialogs::Box::ConfirmOkCancel, QMessageBox::Cancel, "mbCancel", "Cancel"},
        {ui::QtDialogs::Box::Error, QMessageBox::Ok, "mbOK", "OK"},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a text set by an earlier row cannot leak in; mbOK is used by two
        // rows.
        kelmora::lang::messageTexts().restoreBuiltIn();
        auto english = ui::QtDialogs::makeBox(c.kind, nullptr, QStringLiteral("?"));
        ASSERT_NE(english->button(c.button), nullptr) << c.id;
        EXPECT_EQ(english->button(c.button)->text(), QString::fromLatin1(c.english)) << c.id;
        // For row mbYes this sets "&Ja-mbYes". The next box built must show it, so texts are read
        // each time a box is made.
        kelmora::lang::messageTexts().set(QString::fromLatin1(c.id), QStringLiteral("&Ja-") + c.id);
        auto translated = ui::QtDialogs::makeBox(c.kind, nullptr, QStringLiteral("?"));
        EXPECT_EQ(translated->button(c.button)->text(), QStringLiteral("&Ja-") + c.id);
    }
}

// A dialog kept at one size: no resize handle from the window manager, the
// designed size kept, grown where texts set before it shows need more.
TEST(KeepDesignedSize, FixesTheSizeAsTheDialogFirstShows) {
    QDialog designed;
    auto* layout = new QVBoxLayout(&designed);
    auto* label = new QLabel(QStringLiteral("Short"), &designed);
    layout->addWidget(label);
    designed.resize(400, 300);
    ui::keepDesignedSize(designed);
    // Right after keepDesignedSize the size is still free; it is fixed only at show.
    EXPECT_NE(designed.minimumSize(), designed.maximumSize()) << "fixed only when shown";
    // Set after the call, before the dialog shows: counted.
    label->setText(QString(60, QLatin1Char('W')));
    designed.setWindowTitle(QStringLiteral("A title longer than the dialog would be by its contents alone"));
    designed.show();
    EXPECT_EQ(designed.minimumSize(), designed.maximumSize());
    EXPECT_FALSE(designed.isSizeGripEnabled());
    // The height stays at the designed 300, while the width may grow past 400 to fit the label and
    // the title bar.
    EXPECT_EQ(designed.height(), 300);
    EXPECT_GE(designed.width(), label->sizeHint().width());
    EXPECT_GE(designed.width(), ui::titleBarWidth(designed.windowTitle()));

    // A dialog without a designed size: its size hint.
    QInputDialog input;
    input.setLabelText(QStringLiteral("Password:"));
    input.setWindowTitle(QStringLiteral("P"));
    ui::keepDesignedSize(input);
    input.show();
    EXPECT_EQ(input.minimumSize(), input.maximumSize());
    EXPECT_EQ(input.height(), input.sizeHint().height());
    EXPECT_LT(input.width(), 640) << "not the default size of a window never sized";
}

TEST(DesktopAlert, IsAFramelessOnTopWindowThatNeverTakesTheFocus) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    edit->setFocus();
    // Processes pending events so activation and focus take effect before they are recorded.
    settle();
    QWidget* activeBefore = QApplication::activeWindow();
    QWidget* focusBefore = QApplication::focusWidget();
    ASSERT_EQ(activeBefore, &window);
    ASSERT_EQ(focusBefore, edit);

    QPointer<QWidget> alert = new ui::DesktopAlert(QStringLiteral("Login Error"),
                                                   QStringLiteral("User name or password is not valid !"));
    const Qt::WindowFlags flags = alert->windowFlags();
    // The window type is a bit field inside the flags, so it is masked out before comparing with
    // ToolTip.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(alert->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(alert->focusPolicy(), Qt::NoFocus);

    // The QPointer holds a QWidget, so a cast is needed for the alert's own setters. The short
    // times let the alert go away within the wait below.
    static_cast<ui::DesktopAlert*>(alert.data())->setVisibleTime(200);
    static_cast<ui::DesktopAlert*>(alert.data())->setFadeTime(30);
    static_cast<ui::DesktopAlert*>(alert.data())->popUp();
    settle();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(alert->isActiveWindow());
    EXPECT_EQ(QApplication::activeWindow(), activeBefore);
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // Bottom right corner of the screen, whole.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame lies wholly inside the available area, and its top-left corner is past the area's
    // center on both axes, so the alert sits in the bottom-right quarter.
    EXPECT_TRUE(area.contains(alert->frameGeometry()));
    EXPECT_GT(alert->x(), area.center().x());
    EXPECT_GT(alert->y(), area.center().y());

    // Focus is checked again after the alert is destroyed, so closing it must not move focus
    // either.
    EXPECT_TRUE(waitGone(alert, 5000));
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST(DesktopAlert, ShowsTheTextsPlainAndClosesItselfAfterItsTime) {
    auto* alert = new ui::DesktopAlert(QStringLiteral("Login Error"), QStringLiteral("<i>not valid</i>"));
    QPointer<QWidget> watch = alert;
    EXPECT_EQ(alert->title(), QStringLiteral("Login Error"));
    EXPECT_EQ(alert->text(), QStringLiteral("<i>not valid</i>"));
    // Every label must be plain, so the markup in the text shows literally.
    for (QLabel* label : alert->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    alert->setVisibleTime(50);
    alert->setFadeTime(50);
    QElapsedTimer clock;
    clock.start();
    alert->popUp();
    settle();
    EXPECT_TRUE(watch); // still there right after showing
    EXPECT_TRUE(waitGone(watch, 5000));
    // 50 ms visible plus 50 ms fade makes 100 ms; the check asks for at least 90 to allow for
    // timer slack.
    EXPECT_GE(clock.elapsed(), 90); // stayed for its visible time and faded
}

TEST(DesktopAlert, TheRealServiceShowsOneAndReturnsAtOnce) {
    ui::QtDialogs dialogs;
    // Short alert times, so the alert shown below goes away quickly.
    dialogs.setAlertTimes(30, 0);
    dialogs.desktopAlert(QStringLiteral("Login Error"),
                         QStringLiteral("User name or password is not valid !"));
    QPointer<QWidget> shown;
    // desktopAlert returns without blocking, so the alert is looked up among the visible top-level
    // windows; if several are visible, the last one found is kept.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<ui::DesktopAlert*>(w); alert && alert->isVisible())
            shown = alert;
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(static_cast<ui::DesktopAlert*>(shown.data())->title(), QStringLiteral("Login Error"));
    EXPECT_TRUE(waitGone(shown, 5000));
}

} // namespace
