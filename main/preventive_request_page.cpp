/*
 * Fills the Preventive Requests page from its designer form and binds its controls to the data
 * module; the priority and status boxes get their items first. The page's buttons are a
 * request-type lookup and the toolbar list, both on AutomaticTable.
 */
#include "main/preventive_request_page.h"

#include "ui_preventive_request_page.h"

#include "main/lookup_functions.h"
#include "main/maintenance_main.h"

namespace kelmora::mainwin {

using records::lookupFunction;
using records::Pattern;

QWidget* fillPreventiveRequestPage(QWidget* groupBox, data::TMaintenanceDataModule& dm) {
    Ui::PreventiveRequestPage form;
    QWidget* contents = records::fillGroupBox(groupBox, form);
    // The items go in before bindControls runs, so the combos already hold their lists when they
    // are bound.
    form.DBComboBox2->addItems(priorityItems());
    form.DBComboBox3->addItems(statusItems());
    records::warnUnbound("Preventive Requests", records::bindControls(contents, dm));
    return contents;
}

std::vector<records::RecordButton> preventiveRequestPageButtons() {
    const QString table = QStringLiteral("AutomaticTable");
    // RequestID is the field the list button locates by; TypeCode is the field the lookup fills.
    return {
        {QStringLiteral("IEButton8"), Pattern::CodeLookup, table, QStringLiteral("TypeCode"),
         lookupFunction(&SelectRequestType)},
        {QStringLiteral("IEButton84"), Pattern::ListAndLocate, table, QStringLiteral("RequestID"),
         lookupFunction(&SelectAutomaticRequest)},
    };
}

} // namespace kelmora::mainwin
