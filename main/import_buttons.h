#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The toolbar "Import" buttons and the table each one imports into.
struct ImportButton {
    const char* button;  // "TeThemeSpeedButton45"
    const char* dataset; // "SparePartTable"
};
inline constexpr ImportButton kImportButtons[] = {
    {"TeThemeSpeedButton45", "SparePartTable"}, // Spare Parts and Materials
    {"TeThemeSpeedButton44", "EquipmentTable"}, // Equipments
};

// Each button opens the import wizard modally on its table. Returns the
// buttons the form lacks.
QStringList connectImportButtons(QWidget* form, data::TMaintenanceDataModule& dm);

// The import wizard on the table, shown modally.
void runImportWizard(QWidget* form, data::TMaintenanceDataModule& dm, const QString& dataset);

} // namespace kelmora::mainwin
