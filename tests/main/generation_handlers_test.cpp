/*
 * Tests the handlers behind the buttons that create a work order, write automatic requests for
 * equipment, and apply a picked maintenance plan to a work order. GenerationButtons builds a bare
 * window with the four buttons, each marked not built, plus a two-page tab control. It lets
 * GenerationHandlers connect them and answers plan picking with a lambda that records its argument
 * and returns "P2". MainWindowGeneration checks the same buttons inside the full main window.
 * Dialog answers are queued on a ScriptedDialogs script before each click and its calls are
 * counted afterwards; each test runs once per database engine.
 */
#include "main/generation_handlers.h"

#include "main/maintenance_main.h"
#include "main/record_patterns.h"
#include "platform/core/date_format.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/ie_button.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/data/rules_fixture.h"
#include "tests/main/main_window_fixture.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// A window with the generation buttons as the main window has them
// (disabled, not built yet) and the "Work orders" page control.
class GenerationButtons : public RulesTest {
protected:
    // E1 carries plan P1 with period 1, which the renewal test expects to yield 365 requests. Plan
    // P2 has exactly one checklist item, the one row that applying it must copy.
    void seed() override {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, DepartmentCode, LocationCode) VALUES ('E1', "
                 "'D1', 'L1')");
        exec(db, "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, Period) VALUES ('E1', "
                 "'P1', 1)");
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, EquipmentCode, Status) "
                 "VALUES ('Noise', 'E1', 'Pending')");
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('P2', 'Weekly')");
        exec(db, "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode) VALUES ('P2', "
                 "10, 'OP')");
        // The first work order created is expected to get number 700, which the checklist query
        // below relies on.
        exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = 700");
    }
    void SetUp() override {
        RulesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto* layout = new QVBoxLayout(&window);
        // The buttons start as the main window has them before wiring: not built and disabled.
        // connectButtons is expected to clear that state.
        for (const char* name : {"IEButton66", "IEButton133", "IEButton72", "IEButton24"}) {
            auto* b = new TIEButton(&window);
            b->setObjectName(QString::fromLatin1(name));
            records::markNotBuilt(b);
            layout->addWidget(b);
        }
        // TabSheet21 comes first, so moving TabSheet3 to index 0 and selecting it is a visible
        // effect of creating a work order.
        pages = new QTabWidget(&window);
        pages->setObjectName(QStringLiteral("PageControl1"));
        for (const char* name : {"TabSheet21", "TabSheet3"}) {
            auto* page = new QWidget;
            page->setObjectName(QString::fromLatin1(name));
            pages->addTab(page, QString::fromLatin1(name));
        }
        layout->addWidget(pages);
        // The picker records the plan code it is shown and always picks P2.
        handlers = new mainwin::GenerationHandlers(&window, *dm, [this](const QString& present) {
            pickedOn << present;
            return QStringLiteral("P2");
        });
        // ASSERT stops the test when any button fails to wire, since every later click depends on
        // it.
        ASSERT_TRUE(handlers->connectButtons().isEmpty());
    }
    QAbstractButton* button(const char* name) {
        return window.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    QWidget window;
    QTabWidget* pages = nullptr;
    mainwin::GenerationHandlers* handlers = nullptr;
    QStringList pickedOn;
    ScriptedDialogs script;
    // Declared after `script`, so the scope is built after the script and destroyed before it.
    ui::ScopedDialogs use{script};
};

TEST_P(GenerationButtons, CreateWorkOrderShowsTheWorkOrdersPage) {
    for (const char* name : {"IEButton66", "IEButton133", "IEButton72"}) {
        EXPECT_TRUE(button(name)->isEnabled()) << name;
        EXPECT_FALSE(records::isNotBuilt(button(name))) << name;
    }
    // The plan button follows the work order's editing state.
    EXPECT_FALSE(button("IEButton24")->isEnabled());
    EXPECT_FALSE(records::isNotBuilt(button("IEButton24")));

    // Answers the "will be created" OK/Cancel prompt with OK.
    script.answer(true);
    button("IEButton133")->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE Automatic = ?", {true}), 1);
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_EQ(pages->currentIndex(), 0);
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::ConfirmOkCancel).size(), 1);
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::ConfirmOkCancel).front().text,
              QStringLiteral("Work order will be created"));

    // The first work order is still open, so this click only shows a message and creates no second
    // order.
    script.answer(true);
    button("IEButton133")->click();
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Message).size(), 1);
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Message).front().text,
              QStringLiteral("Work order is already open"));
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());

    // The plan picked replaces the work order's rows.
    ds("WOTable").edit();
    // The button is switched on by hand, as the main window does when the work order is edited.
    button("IEButton24")->setEnabled(true); // as the work-order lookup buttons are switched on
    button("IEButton24")->click();
    // The new work order has no plan yet, so the picker is shown an empty code.
    EXPECT_EQ(pickedOn, QStringList{QString()});
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderChecklist WHERE WorkOrderNo = 700"), 1);
    EXPECT_EQ(ds("WOTable")["MaintenancePlanCode"].asString(), QStringLiteral("P2"));
}

TEST_P(GenerationButtons, ALongRenewalShowsProgressAndCanBeStopped) {
    // Makes E1 the current equipment row for the renewal to run on.
    ASSERT_TRUE(ds("EquipmentTable").findKey({"E1"}));
    // A daily plan writes 365 requests. The events of the window are
    // handled while they are written: a timer stops the write.
    bool dialogSeen = false;
    // A zero-delay timer fires only once the event loop runs, which here happens during the write,
    // so it finds and cancels the open progress dialog.
    QTimer::singleShot(0, &window, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
                dialogSeen = true;
                progress->cancel();
            }
    });
    script.answer(true);
    button("IEButton66")->click();
    EXPECT_TRUE(dialogSeen);
    // A stopped write leaves no requests at all, not a partial count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest"), 0);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());

    // Unstopped, all of them are written and no dialog stays behind.
    script.answer(true);
    button("IEButton66")->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest"), 365);
    // Once the write finishes, no progress dialog may be left among the top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QProgressDialog*>(w), nullptr);
}

KELMORA_INSTANTIATE_ENGINES(GenerationButtons);

// The buttons in the program's main window.
class MainWindowGeneration : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        setAllLevels(QStringLiteral("Insert/Delete"));
        exec(
            db,
            "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, Status) VALUES ('Noise', 'Pending')");
        openMainWindow();
    }
    QAbstractButton* button(const char* name) const {
        return form->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    ScriptedDialogs script;
    ui::ScopedDialogs use{script};
};

TEST_P(MainWindowGeneration, ButtonsAreWired) {
    for (const char* name : {"IEButton66", "IEButton133", "IEButton72"}) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    }
    QAbstractButton* plan = button("IEButton24");
    ASSERT_NE(plan, nullptr);
    // The plan button stays disabled until the work order is edited.
    EXPECT_FALSE(plan->isEnabled());

    script.answer(true);
    button("IEButton133")->click();
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.MaintenanceWorkorder").toInt(), 1);
    auto* pages = form->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_EQ(pages->currentIndex(), 0);

    // The plan button goes on with the work order's edit.
    auto* edit = form->ActionList1->findChild<ui::DataSetAction*>(QStringLiteral("DataSetEditWO"));
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    EXPECT_TRUE(plan->isEnabled());
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
}

KELMORA_INSTANTIATE_ENGINES(MainWindowGeneration);

} // namespace
} // namespace kelmora::test
