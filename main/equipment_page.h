#pragma once

#include "main/record_patterns.h"

#include <vector>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The "Equipments" page: fills its group box with the equipment's fields
// and its inner pages (plans, warranty, model, calibrations, flexible
// values, notes) from main/equipment_page.ui, bound to EquipmentDS and its
// details. Returns the new contents.
//
// The flexible values edit the equipment's row of EqFlexTable directly:
// the first key typed into one starts that row (the data module stores a
// new equipment first), and the equipment itself goes into edit mode if it
// was not, so that the page's Post stores the values with the equipment
// (as a move to another equipment does).
QWidget* fillEquipmentPage(QWidget* groupBox, data::TMaintenanceDataModule& dm);

// The page's buttons that follow the shared patterns, toolbar "List"
// included.
std::vector<records::RecordButton> equipmentPageButtons();

// Connects every button of the page found under `form`: the table above,
// the calibration buttons and "Field Title". Returns the names not found.
QStringList connectEquipmentPageButtons(QWidget* form, data::TMaintenanceDataModule& dm);

// The calibration buttons. Adding appends a row, nothing more (the user
// types it into the grid); removing deletes the current row. Both drop
// every error (a refusal shows its own message) and cancel the calibration
// table then; removing from an empty list does nothing. Neither adds a row
// while the equipment has no code: it would be stored under an empty code
// and never be shown.
void addCalibrationRow(data::TMaintenanceDataModule& dm);
void removeCalibrationRow(data::TMaintenanceDataModule& dm);

// "Field Title": the flexible-field titles dialog, shown modally over
// `owner` and freed when it closes.
void editFlexibleFieldTitles(QWidget* owner, data::TMaintenanceDataModule& dm);

// Whether a master table may get a detail row: false while it is being
// edited or inserted without a code in `keyField` (what its controls hold
// is taken first), so that no row is stored under an empty code.
bool masterHasCode(data::TMaintenanceDataModule& dm, const QString& master, const QString& keyField);

} // namespace kelmora::mainwin
