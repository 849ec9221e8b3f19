/*
 * Checks the error guards for UI code. guarded runs a body and turns an exception into at most one
 * error dialog, and connectGuarded wraps signal handlers the same way. connectDataSignal holds
 * errors from a data source's signal handlers until the event loop runs, then shows one dialog for
 * the whole burst. A ScriptedDialogs installed through ScopedDialogs records dialogs instead of
 * showing them, so tests count calls by kind, text and parent. db::silentAbort ends a body or
 * handler without a dialog, and a non-widget receiver's error goes to its widget ancestor.
 */
#include "platform/widgets/guarded.h"

#include "platform/db/data_source.h"
#include "platform/db/errors.h"
#include "platform/widgets/scripted_dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using kelmora::ui::ScopedDialogs;
using kelmora::ui::ScriptedDialogs;
namespace ui = kelmora::ui;
namespace db = kelmora::db;

namespace {

// One row of the table test: what the body does, whether guarded reports that it completed, how
// many error dialogs appear and, optionally, their exact text.
struct ThrowCase {
    const char* name;
    std::function<void()> body;
    bool completes;
    int errorDialogs;
    QString shownText; // checked when one dialog is expected and this is not empty
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ThrowCase& c, std::ostream* os) {
    *os << c.name;
}

class Guarded : public ::testing::TestWithParam<ThrowCase> {
protected:
    // Declared before use, so the scripted service exists while the scope refers to it and is
    // destroyed only after the scope ends.
    ScriptedDialogs script;
    ScopedDialogs use{script};
};

TEST_P(Guarded, DropsTheSilentAbortAndReportsOtherErrorsOnce) {
    const ThrowCase& c = GetParam();
    QWidget context;
    int ranTo = 0;
    // ranTo rises only when the body returns normally, which shows whether code after a throw ran.
    const bool completed = ui::guarded(&context, [&] {
        c.body();
        ++ranTo;
    });
    EXPECT_EQ(completed, c.completes);
    EXPECT_EQ(ranTo, c.completes ? 1 : 0);
    const auto errors = script.calls(ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), c.errorDialogs);
    // The total of all calls equals the error count, so no dialog of another kind was shown.
    EXPECT_EQ(script.calls().size(), c.errorDialogs); // nothing else was shown
    if (c.errorDialogs == 1) {
        EXPECT_EQ(errors[0].parent, &context);
        EXPECT_FALSE(errors[0].text.isEmpty());
        if (!c.shownText.isEmpty()) {
            EXPECT_EQ(errors[0].text, c.shownText);
        }
    }
}

// Covers a clean run, a silent abort with no dialog, a standard and a database error shown with
// their messages as is (including non-ASCII text), and a thrown int, which still gets one dialog
// with some text.
INSTANTIATE_TEST_SUITE_P(
    Table, Guarded,
    ::testing::Values(ThrowCase{"NoError", [] {}, true, 0, {}},
                      ThrowCase{"SilentAbort", [] { db::silentAbort(); }, false, 0, {}},
                      ThrowCase{"RuntimeError", [] { throw std::runtime_error("Table is read-only"); }, false,
                                1, QStringLiteral("Table is read-only")},
                      ThrowCase{"DatabaseError",
                                [] { throw db::DatabaseError(QStringLiteral("Sütun bulunamadı: Ünvan")); },
                                false, 1, QStringLiteral("Sütun bulunamadı: Ünvan")},
                      ThrowCase{"NotAnException", [] { throw 42; }, false, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A receiver with handlers of its own.
class Form : public QWidget {
public:
    int clicks = 0;
    bool lastChecked = false;
    void buttonClick() { ++clicks; }
    // Records the state before throwing, so the test can see the handler ran even though it
    // failed.
    void buttonToggled(bool checked) {
        lastChecked = checked;
        throw std::runtime_error("toggle refused");
    }
};

TEST(ConnectGuarded, RunsMembersAndCallablesWithTheArgumentsTheyTake) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    Form form;
    auto* button = new QPushButton(&form);
    button->setCheckable(true);
    auto* edit = new QLineEdit(&form);
    QString seen;
    // clicked carries a bool that buttonClick does not take, and the extra argument is dropped.
    ui::connectGuarded(button, &QAbstractButton::clicked, &form, &Form::buttonClick); // drops the bool
    ui::connectGuarded(button, &QAbstractButton::toggled, &form, &Form::buttonToggled);
    ui::connectGuarded(edit, &QLineEdit::textChanged, &form, [&](const QString& text) { seen = text; });

    // On a checkable button, click toggles it to checked, firing toggled(true) and clicked. The
    // toggled handler's throw becomes the one error dialog, with the form as its parent.
    button->click();
    edit->setText(QStringLiteral("WO-17"));

    EXPECT_EQ(form.clicks, 1);
    EXPECT_TRUE(form.lastChecked);
    EXPECT_EQ(seen, QStringLiteral("WO-17"));
    const auto errors = script.calls(ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, QStringLiteral("toggle refused"));
    EXPECT_EQ(errors[0].parent, &form);
}

TEST(ConnectGuarded, TheEventLoopGoesOnAfterAnError) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    QWidget form;
    QObject helper(&form); // not a widget: errors go to its widget ancestor
    QTimer failing;
    failing.setSingleShot(true);
    int failures = 0;
    int aborts = 0;
    // Both timers fire at 0 ms inside the loop, so their handlers throw from within the event
    // loop.
    ui::connectGuarded(&failing, &QTimer::timeout, &helper, [&] {
        ++failures;
        throw db::DatabaseError(QStringLiteral("connection lost"));
    });
    QTimer aborting;
    aborting.setSingleShot(true);
    ui::connectGuarded(&aborting, &QTimer::timeout, &helper, [&] {
        ++aborts;
        db::silentAbort();
    });

    QEventLoop loop;
    bool laterEventRan = false;
    failing.start(0);
    aborting.start(0);
    // The loop exits with 7 only if it kept running after both failures. The 5 s timer ends a
    // stuck loop with -1 instead.
    QTimer::singleShot(20, &loop, [&] {
        laterEventRan = true;
        loop.exit(7);
    });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(-1); }); // never hang
    EXPECT_EQ(loop.exec(), 7);

    EXPECT_TRUE(laterEventRan);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(aborts, 1);
    const auto errors = script.calls(ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, QStringLiteral("connection lost"));
    // helper is not a widget, so the dialog goes to form, its parent.
    EXPECT_EQ(errors[0].parent, &form);
}

TEST(ConnectGuarded, QueuedHandlersAreGuardedToo) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    QWidget form;
    auto* button = new QPushButton(&form);
    ui::connectGuarded(
        button, &QAbstractButton::clicked, &form, [] { throw std::logic_error("queued failure"); },
        Qt::QueuedConnection);
    // The queued connection defers the handler to the event loop, so nothing runs or shows during
    // the click.
    button->click();
    EXPECT_TRUE(script.calls().isEmpty()); // not run yet
    // sendPostedEvents delivers the queued call, and processEvents then runs anything that call
    // posted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_EQ(script.calls()[0].text, QStringLiteral("queued failure"));
}

// Handlers of a dataset's signals: an error is shown once the operation
// that sent the signals is over, one dialog for the operation, and never
// reaches the sender or the handlers after it.
TEST(ConnectDataSignal, ErrorsAreShownOnceAfterTheSignalsAndReachNoOne) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    db::DataSource source(QStringLiteral("WODS"));
    QWidget first, second, third;
    QObject helper(&third); // not a widget: errors go to its widget ancestor
    int secondRan = 0;
    QString field;
    // Both first and second handle scrolled. second still runs after first throws, once for each
    // of the two emits.
    ui::connectDataSignal(&source, &db::DataSource::scrolled, &first,
                          [] { throw db::DatabaseError(QStringLiteral("no such table: WOType")); });
    ui::connectDataSignal(&source, &db::DataSource::scrolled, &second, [&] {
        ++secondRan;
        throw db::DatabaseError(QStringLiteral("no such table: WOType"));
    });
    ui::connectDataSignal(&source, &db::DataSource::fieldChanged, &helper, [&](const QString& name) {
        field = name;
        throw std::runtime_error("field refused");
    });
    // A silent abort on stateChanged adds no error to the burst.
    ui::connectDataSignal(&source, &db::DataSource::stateChanged, &first, [] { db::silentAbort(); });

    EXPECT_NO_THROW({
        emit source.stateChanged();
        emit source.scrolled();
        emit source.scrolled();
        emit source.fieldChanged(QStringLiteral("TypeCode"));
    });
    EXPECT_EQ(secondRan, 2);
    EXPECT_EQ(field, QStringLiteral("TypeCode"));
    EXPECT_TRUE(script.calls().isEmpty()) << "nothing is shown while the signals run";

    // The held errors are shown once the event loop runs: one dialog, for the earliest error of
    // the burst, from first's handler.
    QCoreApplication::processEvents();
    ASSERT_EQ(script.calls().size(), 1); // the first error stands for the others
    EXPECT_EQ(script.calls()[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(script.calls()[0].text, QStringLiteral("no such table: WOType"));
    EXPECT_EQ(script.calls()[0].parent, &first);

    // The next operation shows its own error.
    emit source.fieldChanged(QStringLiteral("Priority"));
    QCoreApplication::processEvents();
    ASSERT_EQ(script.calls().size(), 2);
    EXPECT_EQ(script.calls()[1].text, QStringLiteral("field refused"));
    // helper sits under third, so third is the parent.
    EXPECT_EQ(script.calls()[1].parent, &third);
}

TEST(ConnectDataSignal, AnErrorShownAtOnceStandsForThoseOfTheHandlers) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    db::DataSource source(QStringLiteral("WODS"));
    QWidget form;
    ui::connectDataSignal(&source, &db::DataSource::dataChanged, &form,
                          [] { throw db::DatabaseError(QStringLiteral("connection lost")); });
    // The operation fails after its signals, and the caller's guard shows
    // its error.
    ui::guarded(&form, [&] {
        emit source.dataChanged();
        throw db::DatabaseError(QStringLiteral("connection lost: the post was undone"));
    });
    // The handler's held error is dropped, because the guard already showed the operation's own
    // error.
    QCoreApplication::processEvents();
    ASSERT_EQ(script.calls().size(), 1);
    EXPECT_EQ(script.calls()[0].text, QStringLiteral("connection lost: the post was undone"));
}

TEST(ConnectDataSignal, ErrorsStillWaitingGoToTheServiceTheyCameUnder) {
    ScriptedDialogs outer;
    ScopedDialogs useOuter(outer);
    db::DataSource source(QStringLiteral("WODS"));
    QWidget form;
    ui::connectDataSignal(&source, &db::DataSource::recordChanged, &form,
                          [] { throw std::runtime_error("late"); });
    ScriptedDialogs inner;
    {
        ScopedDialogs useInner(inner);
        // The handler's error is held while inner is installed.
        emit source.recordChanged();
    }
    // It is shown after inner's scope ended, yet through inner, the service in force when the
    // error was raised.
    QCoreApplication::processEvents();
    EXPECT_EQ(inner.calls(ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_TRUE(outer.calls().isEmpty());
}

} // namespace
