/*
 * Builds the Maintenance Plans page from its designer form and binds its controls and two detail
 * grids, checklist and spare parts, to the data module. It also lists the page's lookup, add-row,
 * remove-row and list buttons as RecordButton rows, which records::runRecordButton carries out.
 * connectPlanPageButtons wires those rows and sends the add-row buttons through
 * preparePlanForDetailRows first, so that detail rows are added only under a plan that has a code
 * and is stored.
 */
#include "main/plan_page.h"

#include "ui_plan_page.h"

#include "data/maintenance_dm.h"
#include "main/equipment_page.h"
#include "main/lookup_functions.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>

namespace kelmora::mainwin {

namespace {

using records::lookupFunction;
using records::Pattern;

// The plan table, master of the checklist and spare-part tables; it is also named as the master in
// the add-row rows below.
const QString kPlan = QStringLiteral("MPlanTable");

} // namespace

QWidget* fillPlanPage(QWidget* groupBox, data::TMaintenanceDataModule& dm) {
    Ui::PlanPage form;
    QWidget* contents = records::fillGroupBox(groupBox, form);
    // Names that do not bind go to warnUnbound under the page's title, and the page is still
    // built.
    records::warnUnbound("Maintenance Plans", records::bindControls(contents, dm));

    ui::GridColumn operationName(QStringLiteral("OperationName"), QStringLiteral("Operation Name"), 220);
    // The name columns open as drop-downs; the code columns beside them are plain columns.
    operationName.dropDown = true;
    ui::GridColumn partName(QStringLiteral("PartName"), QStringLiteral("Part Name"), 220);
    partName.dropDown = true;
    // The unit is the part's: shown, never chosen (choosing a unit would
    // put whichever part has it into the row).
    ui::GridColumn unit(QStringLiteral("Unit"), QStringLiteral("Unit"), 70);
    unit.readOnly = true;
    // Each binding names the grid object, the data source it shows and its columns in display
    // order.
    const std::vector<records::GridBinding> grids = {
        {QStringLiteral("DBGrid5"),
         QStringLiteral("MPChecklistDS"),
         {ui::GridColumn(QStringLiteral("ItemNo"), QStringLiteral("No"), 40),
          ui::GridColumn(QStringLiteral("OperationCode"), QStringLiteral("Code"), 90), operationName,
          ui::GridColumn(QStringLiteral("Duration"), QStringLiteral("Duration"), 70)}},
        {QStringLiteral("DBGrid6"),
         QStringLiteral("MPlanSparePartDS"),
         {ui::GridColumn(QStringLiteral("PartCode"), QStringLiteral("Part Code"), 100), partName,
          ui::GridColumn(QStringLiteral("Quantity"), QStringLiteral("Quantity"), 70), unit}},
    };
    records::warnUnbound("Maintenance Plans", records::bindGrids(contents, dm, grids));
    return contents;
}

std::vector<records::RecordButton> planPageButtons() {
    const QString checklist = QStringLiteral("MPChecklistTable");
    const QString parts = QStringLiteral("MPlanSparePartTable");
    // Each row gives the button name, the pattern, the table, the field the lookup fills and the
    // lookup function; add rows also name the plan table as master. Remove rows carry only their
    // table.
    return {
        {QStringLiteral("IEButton46"), Pattern::CodeLookup, kPlan, QStringLiteral("EquipmentTypeCode"),
         lookupFunction(&SelectEquipmentType)},
        {QStringLiteral("IEButton9"), Pattern::AddNumberedDetailRow, checklist,
         QStringLiteral("OperationCode"), lookupFunction(&SelectOperation), kPlan},
        {QStringLiteral("IEButton125"), Pattern::RemoveDetailRow, checklist},
        {QStringLiteral("IEButton6"), Pattern::AddDetailRow, parts, QStringLiteral("PartCode"),
         lookupFunction(&SelectSparePart), kPlan},
        {QStringLiteral("IEButton7"), Pattern::RemoveDetailRow, parts},
        {QStringLiteral("IEButton43"), Pattern::ListAndLocate, kPlan, QStringLiteral("PlanCode"),
         lookupFunction(&SelectMaintenancePlan)},
    };
}

QStringList connectPlanPageButtons(QWidget* form, data::TMaintenanceDataModule& dm) {
    data::TMaintenanceDataModule* module = &dm;
    QStringList missing;
    for (const records::RecordButton& row : planPageButtons()) {
        // A button missing from the form is reported and skipped, so the buttons that are present
        // are still wired.
        auto* button = form->findChild<QAbstractButton*>(row.button);
        if (!button) {
            missing << row.button;
            continue;
        }
        const bool addsRow =
            row.pattern == Pattern::AddDetailRow || row.pattern == Pattern::AddNumberedDetailRow;
        // The module pointer and the row are captured by value because the lambda runs long after
        // this loop; `form` is the connection's context, so the connection ends with the form.
        ui::connectGuarded(button, &QAbstractButton::clicked, form, [module, row, addsRow] {
            // When preparation fails, for example a plan without a code, the click adds nothing.
            if (addsRow && !preparePlanForDetailRows(*module))
                return;
            records::runRecordButton(*module, row);
        });
    }
    return missing;
}

bool preparePlanForDetailRows(data::TMaintenanceDataModule& dm) {
    db::DataSet& plan = dm[kPlan];
    // A plan in browse mode needs no preparation here.
    if (!plan.isEditing())
        return true; // the add-row pattern decides
    // A plan being edited or inserted without a PlanCode gets no detail row.
    if (!masterHasCode(dm, kPlan, QStringLiteral("PlanCode")))
        return false;
    // A new plan is posted so that its detail rows refer to a stored row, then put back into edit
    // so the user goes on with the same record. If post throws, edit is not reached and no row is
    // added.
    if (plan.state() == db::DataSetState::Insert) {
        plan.post();
        plan.edit();
    }
    return true;
}

} // namespace kelmora::mainwin
