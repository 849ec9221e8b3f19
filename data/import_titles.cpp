/*
 * Maps a dataset name to the titles the import shows for its fields, taken from one fixed table of
 * dataset, field and title triples. A linear scan keeps only the rows whose dataset matches, so
 * each call rebuilds the map from scratch.
 */
#include "data/import_titles.h"

namespace kelmora::data {

namespace {

// The three texts are Latin-1 literals; lookup and conversion go through QLatin1String and
// fromLatin1, so any new entry must stay within Latin-1.
struct DisplayName {
    const char* dataset;
    const char* field;
    const char* display;
};

// The names the record pages and the spare-part list show.
constexpr DisplayName kDisplayNames[] = {
    {"SparePartTable", "PartCode", "Part Code"},
    {"SparePartTable", "PartName", "Spare Part Name"},
    {"SparePartTable", "ManufacturersPartCode", "Man.'s Part Code"},
    {"SparePartTable", "GroupCode", "Group Code"},
    {"SparePartTable", "ReorderPoint", "Reorder Point"},
    {"SparePartTable", "CurrentQuantity", "On hand"},
    {"SparePartTable", "Unit", "Unit of Meas."},
    {"EquipmentTable", "EquipmentCode", "Equipment Code"},
    {"EquipmentTable", "EquipmentTypeCode", "Equipment Type Code"},
    {"EquipmentTable", "GroupCode", "Group Code"},
    {"EquipmentTable", "ManufaturerCode", "Manufacturer Code"},
    {"EquipmentTable", "DepartmentCode", "Department Code"},
    {"EquipmentTable", "LocationCode", "Location Code"},
    {"EquipmentTable", "WarrantyCost", "Warranty Cost"},
    {"EquipmentTable", "WarrantyCoverage", "Warranty Coverage"},
    {"EquipmentTable", "ModelYear", "Model Year"},
    {"EquipmentTable", "SerialNo", "Serial No."},
    {"EquipmentTable", "PurchaseAmount", "Purchase Amount"},
    {"EquipmentTable", "ModelNotes", "Model Notes"},
    {"EquipmentTable", "GeneralNotes", "General Notes"},
    {"EquipmentTable", "WarrantyStartDate", "Warranty Start Date"},
    {"EquipmentTable", "WarrantyEndDate", "Warranty End Date"},
    {"EquipmentTable", "PurchaseDate", "Purchase Date"},
};

} // namespace

// Scans every entry of the table; a dataset with no entries, such as "WOTable", gets an empty map,
// and its fields keep their own names.
exchange::FieldTitles importFieldTitles(const QString& datasetName) {
    exchange::FieldTitles titles;
    for (const DisplayName& d : kDisplayNames) {
        // An exact, case-sensitive match: "sparepartTable" finds nothing.
        if (datasetName == QLatin1String(d.dataset))
            titles.insert(QString::fromLatin1(d.field), QString::fromLatin1(d.display));
    }
    return titles;
}

} // namespace kelmora::data
