/*
 * Implements the test dialogs service. Each call first appends a Call to m_calls. Confirmations
 * and modal forms then take the front of their own queue, so answers are used in the order they
 * were queued. Messages, errors and alerts are only recorded. Yes/No and OK/Cancel questions share
 * one queue of booleans, so a queued true answers whichever of the two comes next.
 */
#include "platform/widgets/scripted_dialogs.h"

#include <QDialog>

#include <stdexcept>
#include <string>

namespace kelmora::ui {

void ScriptedDialogs::answer(bool yes) {
    m_answers.push_back(yes);
}

void ScriptedDialogs::answerModal(int result) {
    // The fixed result is wrapped in a script that leaves the form untouched, so both overloads
    // feed the same m_forms queue in one order.
    m_forms.push_back([result](QDialog&) { return result; });
}

void ScriptedDialogs::answerModal(FormScript script) {
    m_forms.push_back(std::move(script));
}

QList<ScriptedDialogs::Call> ScriptedDialogs::calls(Kind kind) const {
    QList<Call> result;
    for (const Call& call : m_calls) {
        if (call.kind == kind)
            result.append(call);
    }
    return result;
}

// Drops the recorded calls and both queues, so pendingAnswers() is zero afterwards.
void ScriptedDialogs::clear() {
    m_calls.clear();
    m_answers.clear();
    m_forms.clear();
}

// Callers record their Call before asking here, so when this throws, calls() still shows the
// question that went unanswered.
bool ScriptedDialogs::nextAnswer(const char* what) {
    if (m_answers.empty())
        throw std::logic_error(std::string("no scripted answer for ") + what);
    const bool yes = m_answers.front();
    m_answers.pop_front();
    return yes;
}

void ScriptedDialogs::message(QWidget* parent, const QString& text) {
    m_calls.append({Kind::Message, QString(), text, parent});
}

bool ScriptedDialogs::confirmYesNo(QWidget* parent, const QString& text) {
    m_calls.append({Kind::ConfirmYesNo, QString(), text, parent});
    return nextAnswer("a Yes/No confirmation");
}

bool ScriptedDialogs::confirmOkCancel(QWidget* parent, const QString& text) {
    m_calls.append({Kind::ConfirmOkCancel, QString(), text, parent});
    return nextAnswer("an OK/Cancel confirmation");
}

void ScriptedDialogs::error(QWidget* parent, const QString& text) {
    m_calls.append({Kind::Error, QString(), text, parent});
}

int ScriptedDialogs::showModal(QDialog& form) {
    m_calls.append({Kind::Modal, form.windowTitle(), form.objectName(), &form});
    if (m_forms.empty())
        throw std::logic_error("no scripted result for the modal form " + form.objectName().toStdString());
    // The script is removed before it runs, so a script that itself shows a modal form draws the
    // next queued entry, not itself.
    FormScript script = std::move(m_forms.front());
    m_forms.pop_front();
    const int result = script(form);
    // Stored on the form too, so form.result() matches the value returned.
    form.setResult(result);
    return result;
}

void ScriptedDialogs::desktopAlert(const QString& title, const QString& text) {
    m_calls.append({Kind::Alert, title, text, nullptr});
}

} // namespace kelmora::ui
