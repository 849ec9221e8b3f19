#pragma once

#include "main/record_patterns.h"

#include <vector>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The "Mandatory Requests" page: fills its group box with the request's
// fields, its details and its breakdown codes (main/request_page.ui), bound
// to MandatoryDS and RequestBreakdownDS. Returns the new contents.
QWidget* fillRequestPage(QWidget* groupBox, data::TMaintenanceDataModule& dm);
// The page's buttons, toolbar "List" included.
std::vector<records::RecordButton> requestPageButtons();

} // namespace kelmora::mainwin
