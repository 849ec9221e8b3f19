#pragma once

#include "platform/db/dialect.h"

#include <QString>
#include <optional>
#include <vector>

namespace kelmora::db {

enum class Alignment { Default, Left, Center, Right };

// A looked-up field: not stored; its value is `resultField` of the row of
// the lookup dataset whose `lookupKeyFields` equal this row's `keyFields`
// (';'-separated when several). Empty when no row matches; never editable.
struct LookupDef {
    QString dataset;         // "EquipmentLookupTable"
    QString keyFields;       // field(s) of this dataset: "EquipmentCode"
    QString lookupKeyFields; // field(s) of the lookup dataset: "EquipmentCode"
    QString resultField;     // field of the lookup dataset: "Description"
};

// One field of a dataset, as declared.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;               // characters, for text fields (20 when 0)
    bool required = false;      // refuses to post while empty
    bool readOnly = false;      // cannot be assigned through the dataset
    bool autoIncrement = false; // assigned by the server (identity); read back after post
    int displayWidth = 0;       // 0: the size
    QString displayFormat;      // e.g. "mm/dd/yyyy" for dates
    Alignment alignment = Alignment::Default;
    std::optional<LookupDef> lookup;

    bool isLookup() const { return lookup.has_value(); }
};

enum class DatasetKind { Table, Query, Memory };

// One dataset as a data module declares it. The data module is a list of
// these; the dataset layer builds the live datasets from them.
struct DatasetDef {
    QString name; // "WOTable"
    DatasetKind kind = DatasetKind::Table;
    QString tableName;       // "dbo.MaintenanceWorkorder" (tables)
    QString indexFieldNames; // order (and FindKey key) when set, else the table's key
    QString masterSource;    // data source of the master: "WODS"
    QString masterFields;    // link field(s), same name in master and detail
    QString dataSource;      // name of this dataset's data source: "WOTable" -> "WODS"; empty when none
    bool readOnly = false;
    bool openAtCreation = true;    // false: declared closed
    bool refreshAfterPost = false; // re-read server-assigned values after post
    std::vector<FieldDef> fields;
};

} // namespace kelmora::db
