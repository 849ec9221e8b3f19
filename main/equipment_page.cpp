/*
 * Builds the Equipments page and wires its buttons to the data module. fillEquipmentPage fills the
 * group box from the form and binds the controls and the plan and calibration grids. It also
 * watches EqFlexDS state changes so that the equipment follows an edit of its flexible row.
 * equipmentPageButtons lists the buttons that follow shared patterns. connectEquipmentPageButtons
 * attaches those and three buttons with their own handlers, and returns the names it did not find.
 * masterHasCode is the shared guard that keeps detail rows from being added under an empty
 * equipment code.
 */
#include "main/equipment_page.h"

#include "ui_equipment_page.h"

#include "data/maintenance_dm.h"
#include "dialogs/set_flexible_field_title.h"
#include "main/lookup_functions.h"
#include "main/maintenance_main.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/field_link.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>

namespace kelmora::mainwin {

namespace {

using records::lookupFunction;
using records::Pattern;

// kEquipment is the master table checked by every detail-row guard in this file; kCalibrations is
// touched only by the two calibration buttons.
const QString kEquipment = QStringLiteral("EquipmentTable");
const QString kCalibrations = QStringLiteral("EquipmentCalibrationTable");

// A plan row starts with the plan's period; a plan the list of plans does
// not hold (none chosen) leaves it empty.
void copyPlanPeriod(data::TMaintenanceDataModule& dm, db::DataSet& row) {
    const QString plan = row.fieldByName(QStringLiteral("PlanCode")).asString();
    // An empty plan code returns before any lookup, so Period is not touched.
    if (plan.isEmpty())
        return;
    // The plan is found in MPLookupTable by PlanCode; a null result means no plan matched.
    const QVariant period = dm[QStringLiteral("MPLookupTable")].lookup(QStringLiteral("PlanCode"), {plan},
                                                                       QStringLiteral("Period"));
    if (!period.isNull())
        row.fieldByName(QStringLiteral("Period")).setAsFloat(period.toDouble());
}

// Typing a flexible value starts the flexible row. The equipment follows
// into edit mode, so that its Post (or Cancel, or a move) settles the row:
// also after the data module stored a new equipment first, which leaves it
// browsing.
void followFlexibleEdit(data::TMaintenanceDataModule& dm) {
    db::DataSet& flexible = dm[QStringLiteral("EqFlexTable")];
    db::DataSet& equipment = dm[kEquipment];
    // Edit is entered only while the equipment is browsing and has a row. An empty equipment
    // table, or one already inserting or editing, is left alone, so repeated state changes do not
    // call edit again.
    if (flexible.isEditing() && equipment.state() == db::DataSetState::Browse && !equipment.isEmpty())
        equipment.edit();
}

} // namespace

QWidget* fillEquipmentPage(QWidget* groupBox, data::TMaintenanceDataModule& dm) {
    Ui::EquipmentPage form;
    QWidget* contents = records::fillGroupBox(groupBox, form);
    form.DBComboBox7->addItems(equipmentStatusItems());
    records::warnUnbound("Equipments", records::bindControls(contents, dm));

    ui::GridColumn planName(QStringLiteral("PlanName"), QStringLiteral("Maintenance Plan Name"), 220);
    // Only the plan-name column gets a drop-down; the other columns are plain cells.
    planName.dropDown = true;
    const std::vector<records::GridBinding> grids = {
        {QStringLiteral("DBGrid10"),
         QStringLiteral("EquipmentMPlanDS"),
         {ui::GridColumn(QStringLiteral("PlanCode"), QStringLiteral("Plan Code"), 90), planName,
          ui::GridColumn(QStringLiteral("Period"), QStringLiteral("Period"), 60),
          ui::GridColumn(QStringLiteral("LastMaintenanceDate"), QStringLiteral("Last Maint."), 90)}},
        {QStringLiteral("DBGrid7"),
         QStringLiteral("EquipmentCalibrationDS"),
         {ui::GridColumn(QStringLiteral("CalibrationDate"), QStringLiteral("Date"), 80),
          ui::GridColumn(QStringLiteral("CalibrationTitle"), QStringLiteral("Calibration Title"), 200),
          ui::GridColumn(QStringLiteral("CalibrationNo"), QStringLiteral("Calibration #"), 90),
          ui::GridColumn(QStringLiteral("CalibrationBy"), QStringLiteral("Calibration by"), 140)}},
    };
    // Grid problems are reported under the same "Equipments" label as the controls.
    records::warnUnbound("Equipments", records::bindGrids(contents, dm, grids));

    // Without an EqFlexDS data source no watcher is installed, and typing a flexible value does
    // not put the equipment into edit mode.
    if (db::DataSource* flexible = dm.dataSource(QStringLiteral("EqFlexDS"))) {
        // The lambda captures a pointer to the module, because it is called later from the signal.
        data::TMaintenanceDataModule* module = &dm;
        ui::connectDataSignal(flexible, &db::DataSource::stateChanged, contents,
                              [module] { followFlexibleEdit(*module); });
    }
    return contents;
}

std::vector<records::RecordButton> equipmentPageButtons() {
    const QString plans = QStringLiteral("EquipmentMPlanTable");
    // planRow is built on its own because it needs two extra settings: kEquipment as the master
    // for AddDetailRow, and the fillRow hook.
    records::RecordButton planRow{QStringLiteral("IEButton123"),
                                  Pattern::AddDetailRow,
                                  plans,
                                  QStringLiteral("PlanCode"),
                                  lookupFunction(&SelectMaintenancePlan),
                                  kEquipment};
    // copyPlanPeriod reads PlanCode from the row it is given and copies that plan's Period into
    // the same row.
    planRow.fillRow = &copyPlanPeriod;
    // IEButton51, IEButton62 and IEButton2 all use DateAsReturned with SelectDate, one for each
    // date field. IEButton124 needs only the table, because removing a row picks no value.
    return {
        {QStringLiteral("IEButton56"), Pattern::CodeLookup, kEquipment, QStringLiteral("EquipmentTypeCode"),
         lookupFunction(&SelectEquipmentType)},
        {QStringLiteral("IEButton50"), Pattern::CodeLookup, kEquipment, QStringLiteral("ManufaturerCode"),
         lookupFunction(&SelectManufacturer)},
        {QStringLiteral("IEButton55"), Pattern::CodeLookup, kEquipment, QStringLiteral("DepartmentCode"),
         lookupFunction(&SelectDepartment)},
        {QStringLiteral("IEButton54"), Pattern::CodeLookup, kEquipment, QStringLiteral("LocationCode"),
         lookupFunction(&SelectLocation)},
        {QStringLiteral("IEButton51"), Pattern::DateAsReturned, kEquipment,
         QStringLiteral("WarrantyStartDate"), lookupFunction(&SelectDate)},
        {QStringLiteral("IEButton62"), Pattern::DateAsReturned, kEquipment, QStringLiteral("WarrantyEndDate"),
         lookupFunction(&SelectDate)},
        {QStringLiteral("IEButton2"), Pattern::DateAsReturned, kEquipment, QStringLiteral("PurchaseDate"),
         lookupFunction(&SelectDate)},
        planRow,
        {QStringLiteral("IEButton124"), Pattern::RemoveDetailRow, plans},
        {QStringLiteral("IEButton47"), Pattern::ListAndLocate, kEquipment, QStringLiteral("EquipmentCode"),
         lookupFunction(&SelectEquipment)},
    };
}

QStringList connectEquipmentPageButtons(QWidget* form, data::TMaintenanceDataModule& dm) {
    data::TMaintenanceDataModule* module = &dm;
    QStringList missing;
    // Each row is copied by value into its lambda, so every connected button keeps its own
    // description.
    for (const records::RecordButton& row : equipmentPageButtons()) {
        auto* button = form->findChild<QAbstractButton*>(row.button);
        if (!button) {
            missing << row.button;
            continue;
        }
        // This is worked out once, outside the lambda: only the AddDetailRow button is gated by
        // masterHasCode, and every other row runs at once.
        const bool addsRow = row.pattern == Pattern::AddDetailRow;
        ui::connectGuarded(button, &QAbstractButton::clicked, form, [module, row, addsRow] {
            // A plan row asked for while the equipment has no code is refused without a message,
            // and no row is added.
            if (addsRow && !masterHasCode(*module, kEquipment, QStringLiteral("EquipmentCode")))
                return;
            records::runRecordButton(*module, row);
        });
    }
    // The buttons with their own handlers hold plain function pointers; captureless lambdas
    // convert to these, so no std::function is needed.
    const struct {
        const char* button;
        void (*run)(QWidget* form, data::TMaintenanceDataModule& dm);
    } own[] = {
        {"IEButton4", [](QWidget*, data::TMaintenanceDataModule& m) { addCalibrationRow(m); }},
        {"IEButton52", [](QWidget*, data::TMaintenanceDataModule& m) { removeCalibrationRow(m); }},
        {"IEButton1", [](QWidget* f, data::TMaintenanceDataModule& m) { editFlexibleFieldTitles(f, m); }},
    };
    for (const auto& row : own) {
        auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(row.button));
        if (!button) {
            missing << QString::fromLatin1(row.button);
            continue;
        }
        // The click passes the form itself, which editFlexibleFieldTitles uses as the dialog's
        // owner.
        ui::connectGuarded(button, &QAbstractButton::clicked, form,
                           [form, module, run = row.run] { run(form, *module); });
    }
    return missing;
}

bool masterHasCode(data::TMaintenanceDataModule& dm, const QString& master, const QString& keyField) {
    db::DataSet& table = dm[master];
    // While the master is being edited or inserted, what its controls hold is written to the row
    // first. A code that has been typed but not posted therefore counts.
    if (table.isEditing())
        ui::flushControls(&table);
    // Example: a new equipment with EquipmentCode still blank gives false; after "P-1" is typed
    // into the code control it gives true, with nothing posted.
    return !table.fieldByName(keyField).asString().isEmpty();
}

void addCalibrationRow(data::TMaintenanceDataModule& dm) {
    db::DataSet& calibrations = dm[kCalibrations];
    // An exception from the check or from append cancels the calibration table. The inner try
    // stops an exception from cancel itself, so nothing escapes the click handler.
    try {
        if (masterHasCode(dm, kEquipment, QStringLiteral("EquipmentCode")))
            calibrations.append();
    } catch (...) {
        try {
            calibrations.cancel();
        } catch (...) {
        }
    }
}

void removeCalibrationRow(data::TMaintenanceDataModule& dm) {
    db::DataSet& calibrations = dm[kCalibrations];
    try {
        // Removing reuses the shared RemoveDetailRow pattern on the calibration table under
        // IEButton52's name, with the same cancel-on-error handling as adding.
        records::runRecordButton(dm, {QStringLiteral("IEButton52"), Pattern::RemoveDetailRow, kCalibrations});
    } catch (...) {
        try {
            calibrations.cancel();
        } catch (...) {
        }
    }
}

void editFlexibleFieldTitles(QWidget* owner, data::TMaintenanceDataModule& dm) {
    // The form is a local object, so it is destroyed when showModal returns.
    dialogs::TSetFlexFieldTitleForm form(dm, owner);
    ui::dialogs().showModal(form);
}

} // namespace kelmora::mainwin
