/*
 * Builds the Work Orders page from its designer form and describes its record buttons.
 * fillWorkOrderPage fills the given group box with the form and loads the choices of four combo
 * boxes. It then binds the plain controls and the three detail grids to the data module, passing
 * each binding's result to warnUnbound under the page title. workOrderPageButtons returns one
 * entry per button, naming its pattern, table, field and lookup.
 */
#include "main/work_order_page.h"

#include "ui_work_order_page.h"

#include "main/lookup_functions.h"
#include "main/maintenance_main.h"
#include "platform/widgets/dataset_grid.h"

namespace kelmora::mainwin {

using records::lookupFunction;
using records::Pattern;

namespace {

// Builds one grid column from Latin-1 field and title names; only each grid's name column passes
// true for dropDown.
ui::GridColumn column(const char* field, const char* title, int width, bool dropDown = false) {
    ui::GridColumn c(QString::fromLatin1(field), QString::fromLatin1(title), width);
    c.dropDown = dropDown;
    return c;
}

// Each entry names the grid widget, its data source and its columns in display order: checklist on
// DBGrid1, parts on DBGrid2, service men on DBGrid3. The unit column is built first so that
// readOnly can be set before it joins the parts columns.
std::vector<records::GridBinding> workOrderGrids() {
    // The parts' "Unit" column names a field the part rows do not have: it
    // stays empty and cannot be edited.
    ui::GridColumn unit = column("Originator", "Unit", 60);
    unit.readOnly = true;
    return {
        {QStringLiteral("DBGrid1"),
         QStringLiteral("WOChecklistDS"),
         {column("ItemNo", "No", 40), column("OperationCode", "Code", 90),
          column("OperationName", "Operation Name", 220, true), column("Duration", "Duration", 70),
          column("Cost", "Cost", 80)}},
        {QStringLiteral("DBGrid2"),
         QStringLiteral("WOPartsDS"),
         {column("PartCode", "Part Code", 100), column("PartName", "Part Name", 220, true),
          column("Quantity", "Quantity", 70), unit, column("Cost", "Cost", 80)}},
        {QStringLiteral("DBGrid3"),
         QStringLiteral("WOServicemanDS"),
         {column("EmployeeNo", "Employee No", 100), column("EmployeeName", "Employee Name", 200, true),
          column("Notes", "Notes", 260)}},
    };
}

} // namespace

QWidget* fillWorkOrderPage(QWidget* groupBox, data::TMaintenanceDataModule& dm) {
    // The uic-generated form struct only holds widget pointers and is dropped on return; callers
    // reach the controls through the returned contents widget.
    Ui::WorkOrderPage form;
    QWidget* contents = records::fillGroupBox(groupBox, form);
    form.DBComboBox5->addItems(priorityItems());
    form.DBComboBox6->addItems(statusItems());
    // Both scheduled-time combo boxes get the same list of choices.
    form.DBComboBox9->addItems(scheduledTimeItems());
    form.DBComboBox10->addItems(scheduledTimeItems());
    records::warnUnbound("Work Orders", records::bindControls(contents, dm));
    records::warnUnbound("Work Orders", records::bindGrids(contents, dm, workOrderGrids()));
    return contents;
}

std::vector<records::RecordButton> workOrderPageButtons() {
    const QString table = QStringLiteral("WOTable");
    const QString checklist = QStringLiteral("WOChecklistTable");
    const QString parts = QStringLiteral("WOPartsTable");
    const QString servicemen = QStringLiteral("WOServicemanTable");
    // One date lookup is shared by the four date buttons, each applying it to its own field.
    const records::Lookup date = lookupFunction(&SelectDate);
    // Entry order is button name, pattern, table, field and lookup, with WOTable last for the
    // add-row buttons; remove-row buttons name only their detail table. The checklist's add button
    // uses AddNumberedDetailRow, while parts and service men use AddDetailRow.
    return {
        {QStringLiteral("IEButton25"), Pattern::NumberLookup, table, QStringLiteral("RequestNo"),
         lookupFunction(&SelectMandatoryRequest)},
        {QStringLiteral("IEButton28"), Pattern::CodeLookup, table, QStringLiteral("TypeCode"),
         lookupFunction(&SelectWOType)},
        {QStringLiteral("IEButton20"), Pattern::EquipmentForWorkOrder, table, QStringLiteral("EquipmentCode"),
         lookupFunction(&SelectEquipment)},
        {QStringLiteral("IEButton23"), Pattern::DateThroughText, table, QStringLiteral("ScheduledDate"),
         date},
        {QStringLiteral("IEButton65"), Pattern::DateThroughText, table, QStringLiteral("ServiceDate"), date},
        {QStringLiteral("IEButton85"), Pattern::DateThroughText, table, QStringLiteral("DownTime"), date},
        {QStringLiteral("IEButton89"), Pattern::DateThroughText, table, QStringLiteral("UpTime"), date},
        {QStringLiteral("IEButton114"), Pattern::AddNumberedDetailRow, checklist,
         QStringLiteral("OperationCode"), lookupFunction(&SelectOperation), table},
        {QStringLiteral("IEButton115"), Pattern::RemoveDetailRow, checklist},
        {QStringLiteral("IEButton116"), Pattern::AddDetailRow, parts, QStringLiteral("PartCode"),
         lookupFunction(&SelectSparePart), table},
        {QStringLiteral("IEButton117"), Pattern::RemoveDetailRow, parts},
        {QStringLiteral("IEButton118"), Pattern::AddDetailRow, servicemen, QStringLiteral("EmployeeNo"),
         lookupFunction(&SelectServiceman), table},
        {QStringLiteral("IEButton119"), Pattern::RemoveDetailRow, servicemen},
        {QStringLiteral("IEButton30"), Pattern::ListAndLocate, table, QStringLiteral("WorkOrderNo"),
         lookupFunction(&SelectWorkOrder)},
    };
}

} // namespace kelmora::mainwin
