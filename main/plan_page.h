#pragma once

#include "main/record_patterns.h"

#include <vector>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The "Maintenance Plans" page: fills its group box with the plan's fields
// and its inner pages (instructions, checklist, spare parts) from
// main/plan_page.ui, bound to MPlanDS and its details. Returns the new
// contents.
QWidget* fillPlanPage(QWidget* groupBox, data::TMaintenanceDataModule& dm);

// The page's buttons, toolbar "List" included.
std::vector<records::RecordButton> planPageButtons();

// Connects the buttons of the table found under `form`. The checklist and
// spare-part rows are kept under the plan's code, so their add-row buttons
// first make sure the plan has one (preparePlanForDetailRows). Returns the
// names not found.
QStringList connectPlanPageButtons(QWidget* form, data::TMaintenanceDataModule& dm);

// Before a detail row is added to a plan being edited or inserted: false
// (add nothing) while the plan has no code; a new plan with a code is
// stored first and edited on, as a new equipment is stored before its
// first detail row. True otherwise.
bool preparePlanForDetailRows(data::TMaintenanceDataModule& dm);

} // namespace kelmora::mainwin
