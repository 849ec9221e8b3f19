#pragma once

#include "main/record_patterns.h"

#include <vector>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}

namespace kelmora::mainwin {

// The description pages' group boxes, filled from their Designer forms
// (main/description_page_*.ui) and bound to their data sources: spare
// parts (with the never-shown print grid cxGrid1), resources, service
// men, locations, operations and departments.
struct DescriptionGroupBoxes {
    QWidget* parts;
    QWidget* resources;
    QWidget* servicemen;
    QWidget* locations;
    QWidget* operations;
    QWidget* departments;
};
void fillDescriptionPages(const DescriptionGroupBoxes& boxes, data::TMaintenanceDataModule& dm);

// The description pages' buttons and the Users page's "List". The lists of
// spare parts and operations open on the record shown; those of service
// men, locations, departments and users on their first row.
std::vector<records::RecordButton> descriptionPageButtons();

} // namespace kelmora::mainwin
