#pragma once

#include "main/record_patterns.h"

#include <vector>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The "Preventive Requests" page: fills its group box with the planned
// request's fields and explanations (main/preventive_request_page.ui),
// bound to AutomaticDS. Returns the new contents.
QWidget* fillPreventiveRequestPage(QWidget* groupBox, data::TMaintenanceDataModule& dm);
// The page's buttons, toolbar "List" included.
std::vector<records::RecordButton> preventiveRequestPageButtons();

} // namespace kelmora::mainwin
