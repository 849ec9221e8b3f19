/*
 * Drives the equipment, maintenance-plan, location and list pages of the main window through its
 * buttons and actions against a seeded database, then checks both the widgets and the stored rows.
 * SetUp writes English settings, grants Insert/Delete on every area in the session, seeds the
 * reference rows and opens the window. Pick lists and date pickers are answered by scripted
 * handlers that pick and pickDate queue before the click that opens them. The list handler records
 * in openedOn which list class opened on which code. Browser engines are replaced by a fake. Each
 * test runs once per database engine through the instantiation at the end.
 */
#include "main/description_pages.h"
#include "main/equipment_page.h"
#include "main/maintenance_main.h"
#include "main/plan_page.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "dialogs/date_lookup.h"
#include "dialogs/lookup_dialog.h"
#include "dialogs/set_flexible_field_title.h"
#include "main/web_browser.h"
#include "platform/core/date_format.h"
#include "platform/db/dataset.h"
#include "platform/db/dialect.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/fake_browser_engine.h"
#include "tests/main/main_window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {
namespace {

using db::DataSetState;
using ui::ScriptedDialogs;

// The main window on a database with two pieces of equipment, two plans,
// departments, locations and the rest the pages look up; the record rules
// bound, every area at "Insert/Delete", pick lists scripted.
class EquipmentPlanPages : public MainWindowTest {
protected:
    // The base fixture provides the database and settings; when it skipped or failed there is
    // nothing to seed.
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // English settings keep captions and formats at their built-in values.
        writeSettings(QStringLiteral("English"));
        data::Session& s = data::session();
        // Full rights everywhere, so lookup buttons depend only on dataset state;
        // CalibrationButtonsDropTheirErrors later lowers equipment rights to Update.
        const QString all = QStringLiteral("Insert/Delete");
        s.AuthRequests = s.AuthWorkOrders = s.AuthEquipments = s.AuthMaintenancePlans = s.AuthDescriptions =
            all;
        // Seeded before the window opens, so its datasets open on these rows.
        seed();
        openMainWindow();
    }

    // The gaps are part of the setup. E1 has no flexible row, E2 has no type and no plan rows, P2
    // has no checklist rows, and no equipment has a plan row. The tests rely on each of these.
    void seed() {
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Pressing')");
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D2', 'Turning')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName, DepartmentCode) "
                 "VALUES ('L1', 'Hall 1', 'D1')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName, DepartmentCode) "
                 "VALUES ('L2', 'Hall 2', 'D2')");
        exec(db, "INSERT INTO dbo.EquipmentType (TypeCode, TypeName) VALUES ('T1', 'Press')");
        exec(db, "INSERT INTO dbo.EquipmentManufacturer (ManufacturerCode, ManufacturerName) "
                 "VALUES ('M1', 'Maker')");
        exec(
            db,
            "INSERT INTO dbo.Equipment (EquipmentCode, Description, EquipmentTypeCode, GroupCode, Status, "
            "DepartmentCode, LocationCode, Model) VALUES ('E1', 'Press 1', 'T1', 'G1', 'Active', 'D1', 'L1', "
            "'PX-100')");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, DepartmentCode, LocationCode) "
                 "VALUES ('E2', 'Lathe', 'D2', 'L2')");
        // Only E2 gets a flexible row, so FlexibleValuesAreStoredWithTheEquipment can start from
        // E1 with none.
        exec(db, "INSERT INTO dbo.EquipmentFlexible (EquipmentCode, Field1) VALUES ('E2', 'on E2')");
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName, Period) VALUES ('P1', 'Monthly', 30)");
        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName, Period) VALUES ('P2', 'Weekly', 7)");
        // P1 gets checklist items 10 and 20, so the next item added to it is numbered 30.
        exec(db, "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode) VALUES ('P1', "
                 "10, 'O1')");
        exec(db, "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode) VALUES ('P1', "
                 "20, 'O1')");
        exec(db, "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('O1', 'Oil')");
        exec(
            db,
            "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Unit) VALUES ('S1', 'Filter', 'pcs')");
    }

    // A dataset of the data module, looked up by its name.
    db::DataSet& table(const char* name) const { return (*dm)[QString::fromLatin1(name)]; }
    // Searches the main form's descendants by object name; gives null when there is none, which
    // callers assert or rely on.
    template <class T = QWidget> T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // Asserts the button exists, so a renamed control fails with its name instead of crashing.
    void click(const char* button) {
        auto* b = child<QAbstractButton>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // Actions are searched under ActionList1 only.
    void trigger(const char* actionName) {
        auto* a = form->ActionList1->findChild<ui::DataSetAction*>(QString::fromLatin1(actionName));
        ASSERT_NE(a, nullptr) << actionName;
        a->trigger();
    }
    // Runs a scalar query and binds values to its ? markers in order.
    int count(const QString& sql, const QVariantList& values = {}) {
        return execScalar(db, sql, values).toInt();
    }

    // Answers the next pick list with `code` (empty: closed without a
    // choice) and notes the key it was opened on.
    void pick(const QString& code) {
        // The answer is queued and consumed by the next modal dialog. The dynamic_cast to a
        // reference throws if that dialog is not a lookup list. The recorded key is
        // class@InitialCode, so a list opened without a code gives, for example,
        // "TMaintenancePlanLookup@".
        dialogs.answerModal([this, code](QDialog& d) {
            auto& list = dynamic_cast<dialogs::TLookupDialog&>(d);
            openedOn << list.descriptor().className + QLatin1Char('@') + list.InitialCode;
            list.SelectedCode = code;
            // An empty code stands for a list closed without a choice, so the dialog reports
            // Rejected.
            return code.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
    }
    // Always accepts with the given date; the cast throws if the next modal dialog is not the date
    // picker.
    void pickDate(const QDateTime& picked) {
        dialogs.answerModal([picked](QDialog& d) {
            dynamic_cast<dialogs::TTarihLookUp&>(d).SelectedDate = picked;
            return int(QDialog::Accepted);
        });
    }
    // Every stored field of the current record, by name.
    static QVariantMap storedValues(const db::DataSet& d) {
        QVariantMap values;
        for (const auto& f : d.fields())
            if (!f->isLookup())
                values.insert(f->name(), f->value());
        return values;
    }

    // Queued answers and the record of every dialog shown; tests clear it before a step whose
    // dialogs they count.
    ScriptedDialogs dialogs;
    // Routes the program's dialogs to the scripted ones while the fixture lives. It is declared
    // after dialogs, so it is destroyed first.
    ui::ScopedDialogs useDialogs{dialogs};
    // Each browser the window creates gets a fake engine.
    web::ScopedBrowserEngines fakeBrowsers{[] { return std::make_unique<FakeBrowserEngine>(); }};
    // Filled by pick's handler; tests clear it or compare the whole list.
    QStringList openedOn;
};

TEST_P(EquipmentPlanPages, ControlsShowTheirFieldsAndButtonsStartAsDeclared) {
    // E1 is chosen so the edits show E1 and its looked-up names. The other pages show the first
    // row of their tables.
    ASSERT_TRUE(table("EquipmentTable").locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    const struct {
        const char* control;
        const char* text;
    } shown[] = {
        {"EqEquipmentCodeEdit", "E1"},
        {"EqDescriptionEdit", "Press 1"},
        {"EqTypeNameEdit", "Press"},
        {"EqDepartmentNameEdit", "Pressing"},
        {"EqLocationNameEdit", "Hall 1"},
        {"EqModelEdit", "PX-100"},
        {"PlanCodeEdit", "P1"},
        {"PlanNameEdit", "Monthly"},
        {"PlanPeriodEdit", "30"},
        {"PartCodeEdit", "S1"},
        {"PartUnitEdit", "pcs"},
        {"LocCodeEdit", "L1"},
        {"LocDepartmentNameEdit", "Pressing"},
        {"OpNameEdit", "Oil"},
        {"DeptNoEdit", "D1"},
    };
    for (const auto& s : shown) {
        auto* edit = child<QLineEdit>(s.control);
        ASSERT_NE(edit, nullptr) << s.control;
        EXPECT_EQ(edit->text(), QString::fromUtf8(s.text)) << s.control;
    }
    EXPECT_EQ(child<QComboBox>("DBComboBox7")->currentText(), QStringLiteral("Active"));
    // The read-only flag is a dynamic property of the control, read with property() rather than a
    // widget method.
    EXPECT_TRUE(child("DBEdit117")->property("dataReadOnly").toBool());
    // The print list of spare parts exists and is never shown.
    auto* printGrid = child<ui::DBGrid>("cxGrid1DBTableView1");
    ASSERT_NE(printGrid, nullptr);
    EXPECT_TRUE(child("cxGrid1")->isHidden());
    EXPECT_EQ(printGrid->dataSetModel()->columns().size(), 12);
    EXPECT_FALSE(printGrid->editingEnabled());

    // Every button of the pages' lookup groups is on the window, off while
    // browsing, on while editing.
    using G = data::LookupButtonGroup;
    // The button count equals the group's declared names, so every named button exists. All of
    // them are off while the datasets browse.
    for (G group : {G::EquipmentLookupButtons, G::PlanLookupButtons, G::LocationLookupButtons}) {
        const QList<QWidget*> buttons = form->lookupButtons(group);
        EXPECT_EQ(buttons.size(), data::lookupButtonNames(group).size())
            << qPrintable(data::lookupButtonGroupName(group));
        for (QWidget* b : buttons)
            EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    }
    // Editing the equipment turns on only its own group, which the loop checks.
    trigger("DataSetEditEquipment");
    for (QWidget* b : form->lookupButtons(G::EquipmentLookupButtons))
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->objectName());
    // Lists, "Field Title" and "Requests" are always on.
    for (const char* on : {"IEButton47", "IEButton43", "IEButton10", "IEButton26", "IEButton53", "IEButton80",
                           "TeThemeSpeedButton105", "TeThemeSpeedButton128", "IEButton1", "IEButton66"})
        EXPECT_TRUE(child(on)->isEnabled()) << on;
}

// Each button must change only its own field. The whole stored record is taken before the click
// and compared after it, with just that field replaced by the expected value.
TEST_P(EquipmentPlanPages, EquipmentLookupsAndDatesChangeOnlyTheirOwnField) {
    db::DataSet& equipment = table("EquipmentTable");
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    trigger("DataSetEditEquipment");
    ASSERT_EQ(equipment.state(), DataSetState::Edit);
    // A UTC time with seconds, so the stored value must round-trip exactly.
    const QDateTime picked(QDate(2026, 5, 4), QTime(13, 45, 10), Qt::UTC);
    const struct {
        const char* button;
        const char* field;
        QString chosen; // a code; empty: the list closed without a choice
        QVariant stored;
    } cases[] = {
        {"IEButton55", "DepartmentCode", QStringLiteral("D2"), QStringLiteral("D2")},
        {"IEButton54", "LocationCode", QString(), QVariant()},
        {"IEButton56", "EquipmentTypeCode", QString(), QVariant()},
        {"IEButton50", "ManufaturerCode", QStringLiteral("M1"), QStringLiteral("M1")},
        {"IEButton51", "WarrantyStartDate", QString(), picked},
        {"IEButton62", "WarrantyEndDate", QString(), picked},
        {"IEButton2", "PurchaseDate", QString(), picked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The kind of the expected value decides whether a date picker or a pick list is answered.
        const bool date = c.stored.typeId() == QMetaType::QDateTime;
        // Queued before the click, because the click opens the modal dialog at once.
        date ? pickDate(picked) : pick(c.chosen);
        // Snapshot taken before the click so other fields are compared against their earlier
        // values.
        QVariantMap expected = storedValues(equipment);
        click(c.button);
        expected[QString::fromLatin1(c.field)] = c.stored;
        const QVariantMap after = storedValues(equipment);
        // Nulls are checked with isNull, since a null stored value need not compare equal to an
        // invalid QVariant.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (it.value().isNull())
                EXPECT_TRUE(after.value(it.key()).isNull()) << qPrintable(it.key());
            else
                EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
    }
    // Every queued answer was used, so each click opened exactly one dialog.
    EXPECT_EQ(dialogs.pendingAnswers(), 0);
    // The lookups leave the equipment in edit mode; none of them posts it.
    EXPECT_EQ(equipment.state(), DataSetState::Edit);

    // On "Locations", a department list closed without a choice empties the
    // location's department.
    db::DataSet& locations = table("LocationTable");
    ASSERT_TRUE(locations.locate(QStringLiteral("LocationCode"), {QStringLiteral("L1")}));
    trigger("DataSetEditLocation");
    EXPECT_TRUE(child("IEButton82")->isEnabled());
    pick(QString());
    click("IEButton82");
    // A closed list empties DepartmentCode and leaves the location's other fields as they were.
    EXPECT_TRUE(locations[QStringLiteral("DepartmentCode")].isNull());
    EXPECT_EQ(locations[QStringLiteral("LocationName")].asString(), QStringLiteral("Hall 1"));
}

// Each pick adds a plan row for E1 that carries the chosen plan's Period (P1 gives 30, P2 gives 7)
// and no last maintenance date. An unknown code still adds a row with a null Period, and a closed
// list adds nothing.
TEST_P(EquipmentPlanPages, PlanRowStartsWithThePeriodOfThePlanChosen) {
    db::DataSet& equipment = table("EquipmentTable");
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    trigger("DataSetEditEquipment");
    const struct {
        QString chosen;
        QVariant period;
    } cases[] = {
        {QStringLiteral("P1"), 30.0},
        {QStringLiteral("P2"), 7.0},
        {QStringLiteral("P-unknown"), QVariant()}, // a plan the plan list does not hold
        {QString(), QVariant()},                   // the list closed without a choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.chosen));
        pick(c.chosen);
        click("IEButton123");
        // The closed-list case must not add a row with an empty or null plan code.
        if (c.chosen.isEmpty()) {
            // Closed without a choice (Escape): no row is added.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentMaintenancePlan WHERE "
                                           "EquipmentCode = 'E1' AND (PlanCode IS NULL OR PlanCode = '')")),
                      0);
            EXPECT_EQ(table("EquipmentMPlanTable").state(), DataSetState::Browse);
            continue;
        }
        // A null Period needs IS NULL, since "= ?" bound to null matches no row.
        const QString sql = c.period.isNull()
                                ? QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentMaintenancePlan WHERE "
                                                 "EquipmentCode = 'E1' AND PlanCode = ? AND Period IS NULL")
                                : QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentMaintenancePlan WHERE "
                                                 "EquipmentCode = 'E1' AND PlanCode = ? AND Period = ? AND "
                                                 "LastMaintenanceDate IS NULL");
        QVariantList values{c.chosen};
        if (!c.period.isNull())
            values << c.period;
        EXPECT_EQ(count(sql, values), 1);
        // The plan dataset returns to browsing after each add, so the row is posted.
        EXPECT_EQ(table("EquipmentMPlanTable").state(), DataSetState::Browse);
    }
    // The plan list opens on its first row every time.
    EXPECT_EQ(openedOn, QStringList(4, QStringLiteral("TMaintenancePlanLookup@")));

    // Removing from an equipment without plan rows does nothing.
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E2")}));
    trigger("DataSetEditEquipment");
    ASSERT_TRUE(table("EquipmentMPlanTable").isEmpty());
    // Clears earlier calls so the check below sees only this click's dialogs.
    dialogs.clear();
    click("IEButton124");
    EXPECT_TRUE(dialogs.calls().isEmpty());
    // Three rows, from P1, P2 and the unknown plan added to E1 above; nothing was removed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentMaintenancePlan")), 3);
}

TEST_P(EquipmentPlanPages, LastMaintenanceCellTakesTheProgramsDateFormatAndIso) {
    // The US English format M/d/yyyy becomes the program's date format for this test.
    dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    exec(
        db,
        "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, Period) VALUES ('E1', 'P1', 30)");
    db::DataSet& equipment = table("EquipmentTable");
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    table("EquipmentMPlanTable").refresh();
    trigger("DataSetEditEquipment");
    auto* grid = child<ui::DBGrid>("DBGrid10");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->dataSetModel()->rowCount(), 1);
    // Column 3 of the plan grid, whose stored value is LastMaintenanceDate.
    const QModelIndex cell = grid->dataSetModel()->index(0, 3);
    // Accepted are the program's format with one- or two-digit parts, ISO, and a trailing time. A
    // two-digit year, month 13 and dotted dates are refused.
    const struct {
        const char* typed;
        QDate stored; // null: refused with a message naming the format
    } cases[] = {
        {"11/1/2026", QDate(2026, 11, 1)},
        {"2026-11-02", QDate(2026, 11, 2)},
        {"11/03/2026", QDate(2026, 11, 3)},
        {"11/4/2026 9:30", QDate(2026, 11, 4)},
        {"11/1/26", QDate()},
        {"13/1/2026", QDate()},
        {"1.11.2026", QDate()},
    };
    // Holds the last accepted date; after a refusal the stored date must still be that one.
    QDate last;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.clear();
        grid->dataSetModel()->setData(cell, QString::fromLatin1(c.typed), Qt::EditRole);
        // Posts the edited row, or leaves it unchanged when the text was refused.
        table("EquipmentMPlanTable").checkBrowseMode();
        if (c.stored.isValid()) {
            EXPECT_TRUE(dialogs.calls().isEmpty());
            last = c.stored;
        } else {
            // A refusal shows one message naming both accepted formats.
            ASSERT_EQ(dialogs.calls().size(), 1);
            EXPECT_TRUE(dialogs.calls()[0].text.contains("M/d/yyyy"))
                << dialogs.calls()[0].text.toStdString();
            EXPECT_TRUE(dialogs.calls()[0].text.contains("yyyy-MM-dd"))
                << dialogs.calls()[0].text.toStdString();
        }
        // Reads the raw column and converts it through the engine's dialect, because engines store
        // date-times differently.
        const QDateTime stored =
            db::Dialect(engine())
                .fromDatabase(db::FieldType::DateTime,
                              execScalar(db, "SELECT LastMaintenanceDate FROM "
                                             "dbo.EquipmentMaintenancePlan WHERE EquipmentCode = 'E1'"))
                .toDateTime();
        EXPECT_EQ(stored.date(), last);
    }
    // The cell is edited as the text it shows, four-digit year included.
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), "11/4/2026 09:30");
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), "11/4/2026 09:30");
    // Puts the program's date format back for later tests.
    dates::setDateFormatFromLocale(QLocale::system());
}

// P1 holds items 10 and 20, so the new item is 30, ten after the highest.
TEST_P(EquipmentPlanPages, ChecklistRowsAreNumberedTenAfterTheLastRow) {
    db::DataSet& plans = table("MPlanTable");
    ASSERT_TRUE(plans.locate(QStringLiteral("PlanCode"), {QStringLiteral("P1")}));
    trigger("DataSetEditMPlan");
    EXPECT_TRUE(child("IEButton9")->isEnabled());
    pick(QStringLiteral("O1"));
    click("IEButton9");
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenancePlanChecklist WHERE PlanCode = 'P1' AND "
                             "ItemNo = 30 AND OperationCode = 'O1'")),
        1);
    // An empty checklist starts at 10; the operation list opens on its
    // first row.
    trigger("DataSetPostMPlan");
    ASSERT_TRUE(plans.locate(QStringLiteral("PlanCode"), {QStringLiteral("P2")}));
    trigger("DataSetEditMPlan");
    pick(QStringLiteral("O1"));
    click("IEButton9");
    // P2 then has a single row, so the scalar query returns its ItemNo, which must be 10.
    EXPECT_EQ(count(QStringLiteral("SELECT ItemNo FROM dbo.MaintenancePlanChecklist WHERE PlanCode = 'P2'")),
              10);
    // Both picks opened the operation list with an empty initial code.
    EXPECT_EQ(openedOn, QStringList(2, QStringLiteral("TOperationLookup@")));
}

TEST_P(EquipmentPlanPages, PlanDetailRowsWaitForThePlanCodeAndAStoredPlan) {
    db::DataSet& plans = table("MPlanTable");
    trigger("DataSetInsertMPlan");
    ASSERT_EQ(plans.state(), DataSetState::Insert);
    // Without a code nothing is asked and nothing is added.
    click("IEButton9");
    click("IEButton6");
    EXPECT_TRUE(dialogs.calls().isEmpty());
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenancePlanChecklist WHERE PlanCode IS NULL")), 0);
    EXPECT_EQ(plans.state(), DataSetState::Insert);

    // A code typed (still in its box): the new plan is stored first and
    // stays in edit mode; the part row lands under its code and shows.
    auto* code = child<ui::DBEdit>("PlanCodeEdit");
    // The text is typed but not yet posted. The button must store the plan under this code before
    // adding the part row.
    typeText(code, QStringLiteral("P9"));
    pick(QStringLiteral("S1"));
    click("IEButton6");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenancePlan WHERE PlanCode = 'P9'")), 1);
    // After storing, the plan goes back into edit mode and the detail button stays on.
    EXPECT_EQ(plans.state(), DataSetState::Edit);
    EXPECT_TRUE(child("IEButton6")->isEnabled());
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenancePlanSparePart WHERE PlanCode = 'P9' AND "
                             "PartCode = 'S1'")),
        1);
    EXPECT_EQ(table("MPlanSparePartTable").recordCount(), 1);
    // The part row shows in the detail dataset with the unit looked up from the spare-part table.
    EXPECT_EQ(table("MPlanSparePartTable")[QStringLiteral("Unit")].asString(), QStringLiteral("pcs"));
}

TEST_P(EquipmentPlanPages, CalibrationButtonsDropTheirErrors) {
    db::DataSet& equipment = table("EquipmentTable");
    db::DataSet& calibrations = table("EquipmentCalibrationTable");
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    trigger("DataSetEditEquipment");
    // An empty list: nothing asked, nothing shown.
    ASSERT_TRUE(calibrations.isEmpty());
    // Removing from an empty list asks nothing and shows nothing.
    click("IEButton52");
    EXPECT_TRUE(dialogs.calls().isEmpty());

    // A stored row: "No" keeps it, silently; "Yes" removes it.
    exec(db,
         "INSERT INTO dbo.EquipmentCalibration (EquipmentCode, CalibrationDate, CalibrationTitle) "
         "VALUES ('E1', ?, 'Scale')",
         {db::Dialect(engine()).toDatabase(db::FieldType::DateTime,
                                           QDateTime(QDate(2026, 1, 5), QTime(), Qt::UTC))});
    calibrations.refresh();
    ASSERT_EQ(calibrations.recordCount(), 1);
    // The next confirmation is answered No: the row stays and no error is shown.
    dialogs.answer(false);
    click("IEButton52");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentCalibration")), 1);
    EXPECT_EQ(calibrations.state(), DataSetState::Browse);
    EXPECT_TRUE(dialogs.calls(ScriptedDialogs::Kind::Error).isEmpty());
    // Answered Yes: the row is deleted.
    dialogs.answer(true);
    click("IEButton52");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentCalibration")), 0);

    // A user who may only update: adding is refused once and leaves no row.
    trigger("DataSetPostEquipment");
    // With Update only, adding a calibration shows one message, raises no error and starts no row.
    data::session().AuthEquipments = QStringLiteral("Update");
    trigger("DataSetEditEquipment");
    dialogs.clear();
    click("IEButton4");
    EXPECT_EQ(dialogs.calls(ScriptedDialogs::Kind::Message).size(), 1);
    EXPECT_TRUE(dialogs.calls(ScriptedDialogs::Kind::Error).isEmpty());
    EXPECT_EQ(calibrations.state(), DataSetState::Browse);
}

// Adding a calibration to an unsaved equipment first posts the equipment, which leaves it
// browsing. It then starts the calibration row under the new code, with no dialog.
TEST_P(EquipmentPlanPages, CalibrationAddedToANewEquipmentStoresTheEquipmentFirst) {
    db::DataSet& equipment = table("EquipmentTable");
    trigger("DataSetInsertEquipment");
    ASSERT_EQ(equipment.state(), DataSetState::Insert);
    EXPECT_TRUE(child("IEButton4")->isEnabled());
    typeText(child<QLineEdit>("EqEquipmentCodeEdit"), QStringLiteral("E9"));
    click("IEButton4");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.Equipment WHERE EquipmentCode = 'E9'")), 1);
    EXPECT_EQ(equipment.state(), DataSetState::Browse);
    db::DataSet& calibrations = table("EquipmentCalibrationTable");
    EXPECT_EQ(calibrations.state(), DataSetState::Insert);
    EXPECT_EQ(calibrations[QStringLiteral("EquipmentCode")].asString(), QStringLiteral("E9"));
    // The equipment is browsing again, so its lookup buttons are off.
    for (QWidget* b : form->lookupButtons(data::LookupButtonGroup::EquipmentLookupButtons))
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST_P(EquipmentPlanPages, FlexibleValuesAreStoredWithTheEquipment) {
    db::DataSet& equipment = table("EquipmentTable");
    db::DataSet& flexible = table("EqFlexTable");
    auto* value1 = child<ui::DBEdit>("EqFlexValue1Edit");

    // Typed into an equipment without a flexible row while browsing: the
    // row starts, the equipment follows into edit mode, and moving on
    // stores the value, which shows again on the way back.
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    // E1 has no flexible row in the seed, so typing must start one.
    ASSERT_TRUE(flexible.isEmpty());
    typeText(value1, QStringLiteral("abc"));
    EXPECT_EQ(flexible.state(), DataSetState::Insert);
    EXPECT_EQ(equipment.state(), DataSetState::Edit);
    // Moving to E2 posts E1's value, and E2's own seeded value shows.
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E2")}));
    EXPECT_EQ(value1->text(), QStringLiteral("on E2"));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentFlexible WHERE EquipmentCode = 'E1' AND "
                             "Field1 = 'abc'")),
        1);
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    EXPECT_EQ(value1->text(), QStringLiteral("abc"));

    // Typed into a new equipment: the data module stores the equipment
    // first; the page's Post then stores the value with it.
    trigger("DataSetInsertEquipment");
    typeText(child<QLineEdit>("EqEquipmentCodeEdit"), QStringLiteral("E8"));
    typeText(child<QLineEdit>("EqFlexValue3Edit"), QStringLiteral("xyz"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dbo.Equipment WHERE EquipmentCode = 'E8'")), 1);
    EXPECT_EQ(equipment.state(), DataSetState::Edit);
    EXPECT_EQ(flexible.state(), DataSetState::Insert);
    trigger("DataSetPostEquipment");
    EXPECT_EQ(flexible.state(), DataSetState::Browse);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM dbo.EquipmentFlexible WHERE EquipmentCode = 'E8' AND "
                             "Field3 = 'xyz'")),
        1);
    // No step above may raise an error dialog.
    EXPECT_TRUE(dialogs.calls(ScriptedDialogs::Kind::Error).isEmpty());
}

// Lists whose page shows a record open on that record's key, the others with an empty key. A
// closed list leaves the page's record as it was, and a choice moves the page to that record.
TEST_P(EquipmentPlanPages, ListsOpenOnTheRecordShownOrOnTheirFirstRowAndLocate) {
    exec(db, "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo, EmployeeName) VALUES ('W1', 'Ann')");
    exec(db, "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo, EmployeeName) VALUES ('W2', 'Bob')");
    // Each table is refreshed after the direct insert so the page sees the new rows.
    table("ServicemanTable").refresh();
    exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES ('S2', 'Belt')");
    table("SparePartTable").refresh();
    exec(db, "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('O2', 'Grease')");
    table("OperationTable").refresh();
    insertUser(db, QStringLiteral("zoe"), QStringLiteral("x"));
    table("AuthorityTable").refresh();
    // The equipment and plan pages are placed on their first rows, E1 and P1, which the expected
    // opening keys assume.
    table("EquipmentTable").first();
    table("MPlanTable").first();
    const struct {
        const char* button;
        const char* table;
        const char* key;
        const char* chosen;
        const char* openedOn;
    } cases[] = {
        {"IEButton47", "EquipmentTable", "EquipmentCode", "E2", "TEquipmentLookup@E1"},
        {"IEButton43", "MPlanTable", "PlanCode", "P2", "TMaintenancePlanLookup@P1"},
        {"IEButton10", "SparePartTable", "PartCode", "S2", "TSparePartLookup@S1"},
        {"IEButton80", "OperationTable", "OperationCode", "O2", "TOperationLookup@O1"},
        {"IEButton26", "ServicemanTable", "EmployeeNo", "W2", "TServicemanLookup@"},
        {"IEButton53", "LocationTable", "LocationCode", "L2", "TLocationLookup@"},
        {"TeThemeSpeedButton105", "DepartmentTable", "DepartmentNo", "D2", "TDepartmentLookup@"},
        {"TeThemeSpeedButton128", "AuthorityTable", "UserName", "zoe", "TUserLookup@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared so value(0) below is this button's first opening.
        openedOn.clear();
        db::DataSet& t = table(c.table);
        // Each case starts on the table's first row, so before is known.
        t.first();
        const QString before = t[QString::fromLatin1(c.key)].asString();
        // Closed without a choice: the page stays on its record.
        pick(QString());
        click(c.button);
        EXPECT_EQ(t[QString::fromLatin1(c.key)].asString(), before);
        pick(QString::fromLatin1(c.chosen));
        click(c.button);
        EXPECT_EQ(t[QString::fromLatin1(c.key)].asString(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(openedOn.value(0), QString::fromLatin1(c.openedOn));
    }
}

// Runs every test of the fixture once for each database engine.
KELMORA_INSTANTIATE_ENGINES(EquipmentPlanPages);

} // namespace
} // namespace kelmora::test
