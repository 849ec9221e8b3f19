/*
 * Tests a dialog service that answers questions from a queue filled beforehand and records every
 * call it gets. While a ScopedDialogs lives, that service is what ui::dialogs() returns. Answers
 * are used in the order given, whatever kind of question asks for them. A question or modal form
 * with no answer left throws std::logic_error, and inside ui::guarded it becomes a recorded Error
 * call. Nested scopes put back the service that was current before them.
 */
#include "platform/widgets/scripted_dialogs.h"

#include "platform/widgets/guarded.h"

#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <stdexcept>

using kelmora::ui::ScopedDialogs;
using kelmora::ui::ScriptedDialogs;
namespace ui = kelmora::ui;

namespace {

using Kind = ScriptedDialogs::Kind;

// Three answers serve the three questions: yes/no takes true, and the two OK/Cancel questions take
// false, then true. The message and the alert use no answer, so none is left at the end.
TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryCall) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    script.answer(true);
    script.answer(false);
    script.answer(true);
    QWidget parent;

    EXPECT_TRUE(
        ui::dialogs().confirmYesNo(&parent, QStringLiteral("This record will be deleted, are you sure?")));
    ui::dialogs().message(&parent, QStringLiteral("Access denied!"));
    EXPECT_FALSE(ui::dialogs().confirmOkCancel(nullptr, QStringLiteral("Work order will be created")));
    EXPECT_TRUE(ui::dialogs().confirmOkCancel(nullptr, QStringLiteral("Work order will be created")));
    ui::dialogs().desktopAlert(QStringLiteral("Login Error"),
                               QStringLiteral("User name or password is not valid !"));

    // calls() keeps all five calls in call order, questions and notices alike; calls(kind) keeps
    // only those of one kind.
    ASSERT_EQ(script.calls().size(), 5);
    EXPECT_EQ(script.calls()[0].kind, Kind::ConfirmYesNo);
    EXPECT_EQ(script.calls()[0].parent, &parent);
    EXPECT_EQ(script.calls()[1].kind, Kind::Message);
    EXPECT_EQ(script.calls()[1].text, QStringLiteral("Access denied!"));
    EXPECT_EQ(script.calls(Kind::ConfirmOkCancel).size(), 2);
    const auto alerts = script.calls(Kind::Alert);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Login Error"));
    EXPECT_EQ(alerts[0].text, QStringLiteral("User name or password is not valid !"));
    EXPECT_EQ(script.pendingAnswers(), 0);
}

TEST(ScriptedDialogs, AQuestionWithoutAnAnswerIsAnError) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    // Nothing was queued, so both the question and the modal form throw.
    EXPECT_THROW(ui::dialogs().confirmYesNo(nullptr, QStringLiteral("Sure?")), std::logic_error);
    QDialog form;
    EXPECT_THROW(ui::dialogs().showModal(form), std::logic_error);

    // Inside a handler the missing answer shows up as a reported error.
    script.clear();
    // guarded catches the throw and reports it through ui::dialogs(). It therefore lands in
    // calls() as an Error whose text names the OK/Cancel kind.
    ui::guarded(nullptr, [] { ui::dialogs().confirmOkCancel(nullptr, QStringLiteral("Sure?")); });
    ASSERT_EQ(script.calls(Kind::Error).size(), 1);
    EXPECT_TRUE(script.calls(Kind::Error)[0].text.contains(QStringLiteral("OK/Cancel")));
}

TEST(ScriptedDialogs, ModalFormsRunTheirScript) {
    ScriptedDialogs script;
    ScopedDialogs use(script);
    QDialog form;
    form.setObjectName(QStringLiteral("TTarihLookUp"));
    form.setWindowTitle(QStringLiteral("Date"));
    auto* edit = new QLineEdit(&form);
    // A callable answer runs against the form being shown. Its return value becomes both
    // showModal's result and the form's result(). The second answer is a plain code.
    script.answerModal([edit](QDialog&) {
        edit->setText(QStringLiteral("2026-12-14"));
        return int(QDialog::Accepted);
    });
    script.answerModal(int(QDialog::Rejected));

    EXPECT_EQ(ui::dialogs().showModal(form), QDialog::Accepted);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("2026-12-14"));
    EXPECT_EQ(ui::dialogs().showModal(form), QDialog::Rejected);

    const auto modals = script.calls(Kind::Modal);
    ASSERT_EQ(modals.size(), 2);
    // A modal call records the form's object name as text and its window title as title.
    EXPECT_EQ(modals[0].text, QStringLiteral("TTarihLookUp"));
    EXPECT_EQ(modals[0].title, QStringLiteral("Date"));
    EXPECT_FALSE(form.isVisible());
}

TEST(ScriptedDialogs, ScopesNestAndRestore) {
    ScriptedDialogs outer;
    ScriptedDialogs inner;
    // Outside any scope this is the QtDialogs service, as the last check confirms.
    ui::DialogsService* before = &ui::dialogs();
    {
        ScopedDialogs useOuter(outer);
        {
            ScopedDialogs useInner(inner);
            EXPECT_EQ(&ui::dialogs(), &inner);
        }
        EXPECT_EQ(&ui::dialogs(), &outer);
    }
    EXPECT_EQ(&ui::dialogs(), before);
    EXPECT_NE(dynamic_cast<ui::QtDialogs*>(before), nullptr);
}

} // namespace
