#pragma once

#include "data/generation/generation.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace kelmora::mainwin {

// What the generations ask the user in the main window: OK/Cancel boxes
// and plain messages through the dialogs service, the maintenance-plan pick
// list, and a progress dialog while a long write runs.
class WindowPrompts : public data::generation::Prompts {
public:
    // `planPickList` opens the plan pick list on a code and returns the
    // chosen one (SelectMaintenancePlan unless a test gives another).
    explicit WindowPrompts(QWidget* parent, std::function<QString(const QString&)> planPickList = {});
    ~WindowPrompts() override;

    bool confirm(const QString& text) override;
    void inform(const QString& text) override;
    QString choosePlan(const QString& present) override;
    // Writes of at least kProgressFrom rows show a modal progress dialog
    // with a Cancel button (which stops the write and takes it back); the
    // events of the window are handled meanwhile.
    bool progress(qint64 done, qint64 total) override;

    static constexpr qint64 kProgressFrom = 200;
    // The dialog while it is shown (tests).
    QProgressDialog* progressDialog() const { return m_progress.get(); }

private:
    QWidget* m_parent;
    std::function<QString(const QString&)> m_planPickList;
    std::unique_ptr<QProgressDialog> m_progress;
    QElapsedTimer m_sinceEvents;
};

// The handlers of the generation buttons:
//  - IEButton66Click, "Requests" of the Equipments page: renews the
//    current equipment's preventive requests;
//  - IEButton133Click and IEButton72Click, "Create WO" of the Mandatory
//    and Preventive Requests pages: make a work order of the current
//    request, then show the "Work Orders" page (TabSheet3 made the first
//    page of PageControl1 and selected);
//  - IEButton24Click, the work order's "Maintenance Plan" "?": applies the
//    plan picked to the work order being edited.
// Each runs inside the error wrapper (the silent abort ends it quietly).
// A child of the form: it lives as long as the buttons it serves.
class GenerationHandlers : public QObject {
public:
    GenerationHandlers(QWidget* form, data::TMaintenanceDataModule& dm,
                       std::function<QString(const QString&)> planPickList = {});

    void IEButton66Click();
    void IEButton133Click();
    void IEButton72Click();
    void IEButton24Click();

    // Connects the buttons found under the form, enables the three toolbar
    // buttons (always enabled) and lets IEButton24 follow the work-order
    // lookup buttons. Returns the names of the buttons not found.
    QStringList connectButtons();

private:
    void showWorkOrders();

    QWidget* m_form;
    data::TMaintenanceDataModule& m_dm;
    std::function<QString(const QString&)> m_planPickList;
};

} // namespace kelmora::mainwin
