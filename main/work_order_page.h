#pragma once

#include "main/record_patterns.h"

#include <vector>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The "Work Orders" page: fills its group box with the work order's fields,
// its instructions, checklist, parts, service men and result notes
// (main/work_order_page.ui), bound to WODS and its detail data sources.
// Returns the new contents.
QWidget* fillWorkOrderPage(QWidget* groupBox, data::TMaintenanceDataModule& dm);
// The page's buttons, toolbar "List" included. The "Maintenance Plan" "?"
// button (IEButton24) is not among them: applying a plan is connected by
// the generation handlers (main/generation_handlers.h).
std::vector<records::RecordButton> workOrderPageButtons();

} // namespace kelmora::mainwin
