#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kelmora::mainwin {

// The "Print" buttons and the component printer's link each one previews.
struct PrintButton {
    const char* button; // "IEButton18"
    const char* link;   // "dxComponentPrinter1Link1"
};
inline constexpr PrintButton kPrintButtons[] = {
    {"IEButton18", "dxComponentPrinter1Link1"},           // Request Query
    {"IEButton36", "dxComponentPrinter1Link2"},           // Work Order Query
    {"IEButton83", "dxComponentPrinter1Link3"},           // Parts Query
    {"IEButton96", "dxComponentPrinter1Link4"},           // Operations Query
    {"IEButton67", "dxComponentPrinter1Link5"},           // Equipment Query
    {"IEButton57", "dxComponentPrinter1Link6"},           // Plan Query
    {"TeThemeSpeedButton73", "dxComponentPrinter1Link7"}, // Spare Parts and Materials
};

// Connects every print button the form has (and enables it) to the
// preview of its link's grid, titled from `catalogue` at each click.
// Returns the buttons or grids the form lacks.
QStringList connectPrintButtons(QWidget* form, std::function<QString(const QString& key)> catalogue);

// One print button's click: the preview of the link's grid on `form`.
void printLink(QWidget* form, const QString& linkName,
               const std::function<QString(const QString& key)>& catalogue);

} // namespace kelmora::mainwin
