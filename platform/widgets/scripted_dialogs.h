#pragma once

#include "platform/widgets/dialogs_service.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>

namespace kelmora::ui {

// A dialogs service for tests: questions take their answers from a queue,
// forms "shown modally" are handed to a scripted function, and every call
// is recorded. A question or form without a queued answer throws
// std::logic_error, so a missing script shows up in the test.
//
//   ScriptedDialogs script;
//   ScopedDialogs use(script);
//   script.answer(true);                       // the next Yes/No or OK/Cancel
//   ... run the handler ...
//   EXPECT_EQ(script.calls(ScriptedDialogs::Kind::ConfirmYesNo).size(), 1);
class ScriptedDialogs : public DialogsService {
public:
    enum class Kind { Message, ConfirmYesNo, ConfirmOkCancel, Error, Modal, Alert };

    struct Call {
        Kind kind;
        QString title;   // alerts: the alert title; modal forms: the window title
        QString text;    // message or question text; modal forms: the form's objectName
        QWidget* parent; // the parent given (null for alerts; the form for modal forms)
    };

    using FormScript = std::function<int(QDialog&)>;

    // Queues the answer to the next confirmation (Yes or OK = true).
    void answer(bool yes);
    // Queues the result of the next modal form; the function may fill the
    // form's fields before it returns the result.
    void answerModal(int result);
    void answerModal(FormScript script);

    const QList<Call>& calls() const { return m_calls; }
    QList<Call> calls(Kind kind) const;
    void clear();
    // Answers queued but never asked for.
    int pendingAnswers() const { return int(m_answers.size() + m_forms.size()); }

    void message(QWidget* parent, const QString& text) override;
    bool confirmYesNo(QWidget* parent, const QString& text) override;
    bool confirmOkCancel(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    int showModal(QDialog& form) override;
    void desktopAlert(const QString& title, const QString& text) override;

private:
    bool nextAnswer(const char* what);

    QList<Call> m_calls;
    std::deque<bool> m_answers;
    std::deque<FormScript> m_forms;
};

} // namespace kelmora::ui
