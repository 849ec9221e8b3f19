/*
 * Runs the data module's generation routines from the main window's buttons. Each click builds a
 * new WindowPrompts, which answers the routine's confirmations, messages, plan choice and progress
 * calls through the dialogs service and a progress dialog. After the two "Create WO" handlers make
 * a work order, the Work Orders page is brought to the front. connectButtons finds the four
 * buttons, marks them built, enables three of them and attaches the handlers.
 */
#include "main/generation_handlers.h"

#include "main/lookup_functions.h"
#include "main/record_patterns.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QTabBar>
#include <QTabWidget>

namespace kelmora::mainwin {

namespace gen = data::generation;

WindowPrompts::WindowPrompts(QWidget* parent, std::function<QString(const QString&)> planPickList)
    : m_parent(parent)
    , m_planPickList(std::move(planPickList)) {}

WindowPrompts::~WindowPrompts() = default;

bool WindowPrompts::confirm(const QString& text) {
    return ui::dialogs().confirmOkCancel(m_parent, text);
}

void WindowPrompts::inform(const QString& text) {
    ui::dialogs().message(m_parent, text);
}

QString WindowPrompts::choosePlan(const QString& present) {
    // An empty m_planPickList falls back to SelectMaintenancePlan.
    return m_planPickList ? m_planPickList(present) : SelectMaintenancePlan(present);
}

bool WindowPrompts::progress(qint64 done, qint64 total) {
    // Small writes skip the dialog: with a total of 150 nothing is created, and such a write
    // cannot be cancelled.
    if (total < kProgressFrom)
        return true;
    if (!m_progress) {
        // The dialog is created on the first call of a large write and kept in m_progress until
        // that write finishes.
        m_progress = std::make_unique<QProgressDialog>(m_parent);
        m_progress->setWindowTitle(QApplication::applicationDisplayName());
        m_progress->setWindowModality(Qt::ApplicationModal);
        // Auto-reset and auto-close are off, so reaching the maximum neither resets nor hides the
        // dialog; it is freed below instead.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        m_progress->setMinimumDuration(300);
        // The range 0 to 1000 gives steps of one per mille, whatever the total is.
        m_progress->setRange(0, 1000);
        m_progress->setValue(0);
    }
    // Example: 250 done of 400 gives 250*1000/400 = 625. The multiplication is done in qint64
    // before the division, so large row counts do not overflow int.
    const int value = int(done * 1000 / total);
    if (value != m_progress->value())
        m_progress->setValue(value);
    // The window's events are handled every few milliseconds, also before
    // the dialog shows: the program stays responsive, and while the dialog
    // is up only it takes input.
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= 30) {
        QApplication::processEvents();
        m_sinceEvents.start();
    }
    // A cancel returns false before the reset below, so the dialog stays until the WindowPrompts
    // is destroyed.
    if (m_progress->wasCanceled())
        return false;
    // Reaching the total frees the dialog; a following write creates a new one.
    if (done >= total)
        m_progress.reset();
    return true;
}

GenerationHandlers::GenerationHandlers(QWidget* form, data::TMaintenanceDataModule& dm,
                                       std::function<QString(const QString&)> planPickList)
    : QObject(form)
    , m_form(form)
    , m_dm(dm)
    , m_planPickList(std::move(planPickList)) {}

void GenerationHandlers::IEButton66Click() {
    // The prompts live for one click only, so no progress dialog outlives its generation.
    WindowPrompts prompts(m_form, m_planPickList);
    gen::renewPreventiveRequests(m_dm, prompts);
}

void GenerationHandlers::IEButton133Click() {
    WindowPrompts prompts(m_form, m_planPickList);
    if (gen::createWorkOrderFromMandatoryRequest(m_dm, prompts).outcome == gen::Outcome::Done)
        showWorkOrders();
}

void GenerationHandlers::IEButton72Click() {
    WindowPrompts prompts(m_form, m_planPickList);
    if (gen::createWorkOrderFromPreventiveRequest(m_dm, prompts).outcome == gen::Outcome::Done)
        showWorkOrders();
}

void GenerationHandlers::IEButton24Click() {
    WindowPrompts prompts(m_form, m_planPickList);
    gen::applyPlanToWorkOrder(m_dm, prompts);
}

void GenerationHandlers::showWorkOrders() {
    auto* pages = m_form->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* workOrders = m_form->findChild<QWidget*>(QStringLiteral("TabSheet3"));
    if (!pages || !workOrders)
        return;
    const int at = pages->indexOf(workOrders);
    // The Work Orders tab is moved to position 0 when it is elsewhere, then position 0 is
    // selected. When it is already first, only the selection happens.
    if (at > 0)
        pages->tabBar()->moveTab(at, 0);
    pages->setCurrentIndex(0);
}

QStringList GenerationHandlers::connectButtons() {
    struct Wiring {
        const char* name;
        void (GenerationHandlers::*handler)();
        bool alwaysEnabled;
    };
    const Wiring wirings[] = {
        {"IEButton66", &GenerationHandlers::IEButton66Click, true},
        {"IEButton133", &GenerationHandlers::IEButton133Click, true},
        {"IEButton72", &GenerationHandlers::IEButton72Click, true},
        // One of the work-order lookup buttons: on while the work order is
        // inserted or edited.
        {"IEButton24", &GenerationHandlers::IEButton24Click, false},
    };
    QStringList missing;
    for (const Wiring& w : wirings) {
        auto* button = m_form->findChild<QAbstractButton*>(QString::fromLatin1(w.name));
        if (!button) {
            missing << QString::fromLatin1(w.name);
            continue;
        }
        records::markBuilt(button);
        // IEButton24 keeps whatever enabled state it has, so other code can switch it together
        // with the work-order lookup buttons.
        if (w.alwaysEnabled)
            button->setEnabled(true);
        // Each button calls its handler through the member-function pointer captured by value from
        // its wiring row.
        ui::connectGuarded(button, &QAbstractButton::clicked, m_form,
                           [this, h = w.handler] { (this->*h)(); });
    }
    return missing;
}

} // namespace kelmora::mainwin
