/*
 * Builds the six description pages from their Designer forms and gives the record buttons those
 * pages use. fillDescriptionPages creates each form inside its group box, binds its controls to
 * the data module and warns about any control left unbound, under the label "Descriptions". Only
 * the spare-parts page also gets its print grid set up. descriptionPageButtons is a separate table
 * of button name, pattern, table, key field and pick-list function, which the shared record-button
 * code runs.
 */
#include "main/description_pages.h"

#include "ui_description_page_departments.h"
#include "ui_description_page_locations.h"
#include "ui_description_page_operations.h"
#include "ui_description_page_parts.h"
#include "ui_description_page_resources.h"
#include "ui_description_page_servicemen.h"

#include "data/maintenance_dm.h"
#include "main/lookup_functions.h"
#include "platform/widgets/dataset_grid.h"

namespace kelmora::mainwin {

namespace {

using records::lookupFunction;
using records::Pattern;

// The Form object is local: fillGroupBox builds its widgets under the group box. The contents
// widget that is returned is what later child lookups search.
template <class Form> QWidget* fill(QWidget* groupBox, data::TMaintenanceDataModule& dm) {
    Form form;
    QWidget* contents = records::fillGroupBox(groupBox, form);
    // Whatever bindControls returns is handed to warnUnbound under the "Descriptions" label, so
    // all six pages report under one name.
    records::warnUnbound("Descriptions", records::bindControls(contents, dm));
    return contents;
}

// The spare-part list that only the page's Print reads: every part, read
// only, whole rows.
void setUpPrintGrid(QWidget* contents, data::TMaintenanceDataModule& dm) {
    auto* grid = contents->findChild<ui::DBGrid*>(QStringLiteral("cxGrid1DBTableView1"));
    // A parts form without this grid is left as it is.
    if (!grid)
        return;
    // The grid shows SparePartDS, the same data source the parts page's controls are bound to
    // through the module.
    grid->setDataSource(dm.dataSource(QStringLiteral("SparePartDS")));
    grid->setShowTitles(true);
    grid->setRowIndicator(false);
    // The grid cannot be edited and selects whole rows, because it only serves as a print source.
    grid->setEditingEnabled(false);
    grid->setRowSelect(true);
    // Each entry is the field name, the column title and the column width.
    grid->setColumns({
        {QStringLiteral("PartCode"), QStringLiteral("Part Code"), 80},
        {QStringLiteral("PartName"), QStringLiteral("Spare Part Name"), 159},
        {QStringLiteral("ManufacturersPartCode"), QStringLiteral("Man.'s Part Code"), 108},
        {QStringLiteral("GroupCode"), QStringLiteral("Group Code"), 87},
        {QStringLiteral("Manufacturer"), QStringLiteral("Manufacturer"), 129},
        {QStringLiteral("Vendor"), QStringLiteral("Vendor"), 98},
        {QStringLiteral("ReorderPoint"), QStringLiteral("Reorder Point"), 65},
        {QStringLiteral("Maximum"), QStringLiteral("Maximum"), 69},
        {QStringLiteral("CurrentQuantity"), QStringLiteral("On hand"), 69},
        {QStringLiteral("Unit"), QStringLiteral("Unit of Meas."), 90},
        {QStringLiteral("Price"), QStringLiteral("Price"), 65},
        {QStringLiteral("Explanations"), QStringLiteral("Explanations"), 117},
    });
}

} // namespace

void fillDescriptionPages(const DescriptionGroupBoxes& boxes, data::TMaintenanceDataModule& dm) {
    // The parts page is filled first and its contents go straight to setUpPrintGrid. The other
    // pages' contents are not used again.
    setUpPrintGrid(fill<Ui::PartsPage>(boxes.parts, dm), dm);
    fill<Ui::ResourcesPage>(boxes.resources, dm);
    fill<Ui::ServicemenPage>(boxes.servicemen, dm);
    fill<Ui::LocationsPage>(boxes.locations, dm);
    fill<Ui::OperationsPage>(boxes.operations, dm);
    fill<Ui::DepartmentsPage>(boxes.departments, dm);
}

// IEButton82 is the only CodeLookup here: it writes the chosen department into LocationTable's
// DepartmentCode. The other buttons locate a record by its key. SelectDepartment serves both
// IEButton82 and TeThemeSpeedButton105.
std::vector<records::RecordButton> descriptionPageButtons() {
    return {
        {QStringLiteral("IEButton10"), Pattern::ListAndLocate, QStringLiteral("SparePartTable"),
         QStringLiteral("PartCode"), lookupFunction(&SelectSparePart)},
        {QStringLiteral("IEButton26"), Pattern::ListAndLocate, QStringLiteral("ServicemanTable"),
         QStringLiteral("EmployeeNo"), lookupFunction(&SelectServiceman)},
        {QStringLiteral("IEButton82"), Pattern::CodeLookup, QStringLiteral("LocationTable"),
         QStringLiteral("DepartmentCode"), lookupFunction(&SelectDepartment)},
        {QStringLiteral("IEButton53"), Pattern::ListAndLocate, QStringLiteral("LocationTable"),
         QStringLiteral("LocationCode"), lookupFunction(&SelectLocation)},
        {QStringLiteral("IEButton80"), Pattern::ListAndLocate, QStringLiteral("OperationTable"),
         QStringLiteral("OperationCode"), lookupFunction(&SelectOperation)},
        {QStringLiteral("TeThemeSpeedButton105"), Pattern::ListAndLocate, QStringLiteral("DepartmentTable"),
         QStringLiteral("DepartmentNo"), lookupFunction(&SelectDepartment)},
        {QStringLiteral("TeThemeSpeedButton128"), Pattern::ListAndLocate, QStringLiteral("AuthorityTable"),
         QStringLiteral("UserName"), lookupFunction(&SelectUser)},
    };
}

} // namespace kelmora::mainwin
