/*
 * Builds the "Mandatory Requests" page. fillRequestPage() sets up the Designer form inside the
 * group box, gives the two combo boxes their item lists, binds the data-aware controls and the
 * breakdown grid, and reports to the console whatever could not be bound. requestPageButtons()
 * describes the page's buttons as a table for connectRecordButtons(). Every button works on
 * MandatoryTable except the two breakdown buttons, which add and remove rows of
 * RequestBreakdownTable with MandatoryTable as its master.
 */
#include "main/request_page.h"

#include "ui_request_page.h"

#include "main/lookup_functions.h"
#include "main/maintenance_main.h"
#include "platform/widgets/dataset_grid.h"

namespace kelmora::mainwin {

using records::lookupFunction;
using records::Pattern;

QWidget* fillRequestPage(QWidget* groupBox, data::TMaintenanceDataModule& dm) {
    Ui::MandatoryRequestPage form;
    QWidget* contents = records::fillGroupBox(groupBox, form);
    form.DBComboBox4->addItems(priorityItems());
    form.DBComboBox1->addItems(statusItems());
    records::warnUnbound("Mandatory Requests", records::bindControls(contents, dm));

    // The description column edits through a drop-down; the code column before it is plain.
    ui::GridColumn name(QStringLiteral("BreakdownName"), QStringLiteral("Breakdown Description"), 260);
    name.dropDown = true;
    const std::vector<records::GridBinding> grids = {
        {QStringLiteral("DBGrid20"),
         QStringLiteral("RequestBreakdownDS"),
         {ui::GridColumn(QStringLiteral("BreakdownCode"), QStringLiteral("Breakdown Code"), 110), name}},
    };
    // Missing grids are reported under the same page name as missing controls.
    records::warnUnbound("Mandatory Requests", records::bindGrids(contents, dm, grids));
    return contents;
}

std::vector<records::RecordButton> requestPageButtons() {
    const QString table = QStringLiteral("MandatoryTable");
    // The add-row entry passes MandatoryTable as its sixth value, the master. The remove-row entry
    // needs no field or lookup.
    const QString breakdowns = QStringLiteral("RequestBreakdownTable");
    return {
        {QStringLiteral("IEButton13"), Pattern::CodeLookup, table, QStringLiteral("TypeCode"),
         lookupFunction(&SelectRequestType)},
        {QStringLiteral("IEButton126"), Pattern::EquipmentForRequest, table, QStringLiteral("EquipmentCode"),
         lookupFunction(&SelectEquipment)},
        {QStringLiteral("IEButton5"), Pattern::CodeLookup, table, QStringLiteral("RequestBy"),
         lookupFunction(&SelectRequestBy)},
        {QStringLiteral("IEButton128"), Pattern::DateAsReturned, table, QStringLiteral("RequestDate"),
         lookupFunction(&SelectDate)},
        {QStringLiteral("IEButton120"), Pattern::AddDetailRow, breakdowns, QStringLiteral("BreakdownCode"),
         lookupFunction(&SelectBreakdownCode), table},
        {QStringLiteral("IEButton121"), Pattern::RemoveDetailRow, breakdowns},
        {QStringLiteral("IEButton71"), Pattern::ListAndLocate, table, QStringLiteral("RequestID"),
         lookupFunction(&SelectMandatoryRequest)},
    };
}

} // namespace kelmora::mainwin
