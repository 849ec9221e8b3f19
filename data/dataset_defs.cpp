/*
 * Builds, once, the fixed list of dataset definitions of the maintenance module, and lets callers
 * find one by name or take an altered copy of the user and rights datasets. Small helpers make
 * FieldDef values, and wrapper functions change one setting of a copy each, so they nest. A
 * Declare builder gathers a DatasetDef's settings by chained calls; when its field list is given,
 * every stored field takes its type and width from the schema's table, and a field that names no
 * column stops the process. build() pushes the datasets in a fixed order, and
 * maintenanceDatasetDefs keeps its result in a function-local static, so all schema checks run at
 * the first call.
 */
#include "data/dataset_defs.h"

#include "data/queries/query_lists.h"
#include "data/schema/schema.h"

namespace kelmora::data {

namespace {

using db::Alignment;
using db::DatasetDef;
using db::DatasetKind;
using db::FieldDef;
using db::FieldType;
using db::LookupDef;

// Field helpers: one line per field, read like the field lists.

// A stored field of a table's dataset: its type and width are those of the
// table's column of that name (data/schema/tables.cpp), filled in when the
// dataset's field list is declared.
constexpr int kColumnSize = -1;
// The size kColumnSize is the mark that Declare::fields looks for; until then the field keeps
// FieldDef's default type. A column() field that never passes through fields() therefore never
// gets its column's type or width.
FieldDef column(const QString& name) {
    FieldDef f;
    f.name = name;
    f.size = kColumnSize;
    return f;
}

// The fields of the in-memory settings record, which has no table.
FieldDef field(const QString& name, FieldType type, int size = 0) {
    // Types that pass no size (smallint, flag) keep size 0, as takeColumn gives every non-text
    // column.
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}
FieldDef text(const QString& name, int size) {
    return field(name, FieldType::Text, size);
}
FieldDef smallint(const QString& name) {
    return field(name, FieldType::SmallInt);
}
FieldDef flag(const QString& name) {
    return field(name, FieldType::Boolean);
}

// This and the wrappers below take the field by value and return the changed copy, so they nest in
// any order: centred(identity(column("RequestID"))) sets autoIncrement, then alignment. None of
// them touches size, so the column mark survives and fields() still resolves the field.
FieldDef required(FieldDef f) {
    f.required = true;
    return f;
}
// Numbered by the server when the row is stored; read back after post.
FieldDef identity(FieldDef f) {
    // Only MandatoryTable and the two calendar resource lists use this; other key fields in
    // build() are marked required instead, so their value must be set before the row is posted.
    f.autoIncrement = true;
    return f;
}
FieldDef readOnly(FieldDef f) {
    f.readOnly = true;
    return f;
}
FieldDef centred(FieldDef f) {
    f.alignment = Alignment::Center;
    return f;
}
FieldDef leftAligned(FieldDef f) {
    f.alignment = Alignment::Left;
    return f;
}
// Sets how wide the field is shown, not its size, so displayWidth(column("DepartmentCode"), 10)
// still takes its stored width from the schema.
FieldDef displayWidth(FieldDef f, int width) {
    f.displayWidth = width;
    return f;
}
// Dates shown month first whatever the user's locale.
FieldDef monthFirst(FieldDef f) {
    // The format string is stored as given; how it is applied is left to whoever reads
    // displayFormat.
    f.displayFormat = QStringLiteral("mm/dd/yyyy");
    return f;
}

// A looked-up text field of width `size`: `result` of the row of `dataset`
// whose `lookupKey` equals this row's `key`.
FieldDef lookup(const QString& name, int size, const QString& result, const QString& dataset,
                const QString& lookupKey, const QString& key) {
    // The arguments go into LookupDef in a different order from the parameters: dataset, this
    // row's key, the looked-up key, then the result. Example: lookup("DepartmentName", 60,
    // "DepartmentName", "DepartmentLookupTable", "DepartmentNo", "DepartmentCode") shows the
    // DepartmentName of the DepartmentLookupTable row whose DepartmentNo equals this row's
    // DepartmentCode. text() gives a size of 60, not the column mark, so fields() leaves this
    // field alone.
    FieldDef f = text(name, size);
    f.lookup = LookupDef{dataset, key, lookupKey, result};
    return f;
}

// A run of numbered stored fields: Field1 ... FieldN.
std::vector<FieldDef> numbered(const QString& prefix, int count) {
    // Example: numbered("Field", 3) gives Field1, Field2, Field3; a count of zero or less gives an
    // empty list. Each is a column() field, so each must be a column of the dataset's table.
    std::vector<FieldDef> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(column(prefix + QString::number(i)));
    return out;
}

// Appends b after a, keeping both orders; used to put a single key field before a numbered run.
std::vector<FieldDef> operator+(std::vector<FieldDef> a, const std::vector<FieldDef>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Dataset helper: settings read like the paragraph above each field list.
class Declare {
public:
    // Every setting not given by a chained call keeps DatasetDef's default. Each setter returns
    // *this, so calls chain in any order before fields(), except that on() must come first when
    // stored fields are listed.
    Declare(DatasetKind kind, const QString& name) {
        m_def.kind = kind;
        m_def.name = name;
    }
    Declare& on(const QString& tableName) {
        m_def.tableName = tableName;
        return *this;
    }
    Declare& source(const QString& dataSource) {
        m_def.dataSource = dataSource;
        return *this;
    }
    // The index is kept as the text given; build() only ever passes one field name.
    Declare& index(const QString& fieldNames) {
        m_def.indexFieldNames = fieldNames;
        return *this;
    }
    // The link fields are used as given for both the master's and this dataset's side; build()
    // always uses a field name found in both.
    Declare& detailOf(const QString& masterSource, const QString& linkFields) {
        m_def.masterSource = masterSource;
        m_def.masterFields = linkFields;
        return *this;
    }
    Declare& readOnly() {
        m_def.readOnly = true;
        return *this;
    }
    // Used for the settings record, every query and CalendarNoteTable; all other datasets keep the
    // default.
    Declare& closed() {
        m_def.openAtCreation = false;
        return *this;
    }
    Declare& refreshAfterPost() {
        m_def.refreshAfterPost = true;
        return *this;
    }
    // Ends the chain: stores the list, resolves each field still holding the column mark and
    // returns a copy, so the Declare can be thrown away. Fields made by field(), text() or
    // lookup() keep their own type and size.
    DatasetDef fields(std::vector<FieldDef> list) {
        m_def.fields = std::move(list);
        for (FieldDef& f : m_def.fields)
            if (f.size == kColumnSize)
                takeColumn(f);
        return m_def;
    }
    // Lets a Declare with no field list be pushed as it stands, as the three closing queries are;
    // nothing is resolved then.
    operator DatasetDef() const { return m_def; }

private:
    // A stored field takes its column's type and width. A field that names
    // no column of the table is a fault of this list, found at the first
    // start (and by the tests).
    void takeColumn(FieldDef& f) const {
        // The table is found by m_def.tableName, so a dataset without one (the in-memory settings
        // record) must list no column() field, or this lookup fails and qFatal ends the process.
        const schema::TableDef* t = schema::table(m_def.tableName);
        const schema::ColumnDef* c = t ? t->column(f.name) : nullptr;
        if (!c)
            qFatal("dataset %s: field %s is no column of %s", qPrintable(m_def.name), qPrintable(f.name),
                   qPrintable(m_def.tableName));
        f.type = c->type;
        // Only text columns carry a width into size; every other type gets 0. Example: a Text
        // column of width 80 gives size 80, a date column gives 0.
        f.size = c->type == FieldType::Text ? c->width : 0;
    }

    DatasetDef m_def;
};

// Sets the kind and the table together, so on() is always called before fields() for table
// datasets.
Declare table(const QString& name, const QString& tableName) {
    return Declare(DatasetKind::Table, name).on(tableName);
}
// Lookup tables feed looked-up fields only: no data source, read-only.
Declare lookupTable(const QString& name, const QString& tableName) {
    // Wraps table(), so a lookup table is a Table-kind dataset that is read-only and has no
    // source().
    return table(name, tableName).readOnly();
}
// Queries of the module are closed until their statement is written.
Declare query(const QString& name) {
    // Queries get no table, so a query given a column() field would stop the process in
    // takeColumn; their field lists come from the query pages' lists instead.
    return Declare(DatasetKind::Query, name).closed();
}

// Both datasets on dbo.MaintenanceClndResources share this list, so their fields stay the same;
// they differ only in whether the identity field is read-only. Example: ClndResourcesTable passes
// false, tblResources passes true.
std::vector<FieldDef> calendarResourceFields(bool identityReadOnly) {
    FieldDef id = centred(identity(column("ResourceID")));
    if (identityReadOnly)
        id = readOnly(id);
    return {id,
            column("Caption"),
            column("TitleColor"),
            column("ImageIndex"),
            column("TimeBlockLinks"),
            column("ReadOnly"),
            column("ConflictingAppt"),
            column("ApptBufferTime"),
            column("ResourceDateFormat"),
            column("Visible")};
}

// The order of the pushes is the order of the returned list, and maintenanceDatasetDef returns the
// first dataset of a given name, so a name pushed twice would hide the later one.
std::vector<DatasetDef> build() {
    std::vector<DatasetDef> d;

    // Local settings: an in-memory record, opened and filled by the
    // connection's before-connect step, not by the module's creation.
    d.push_back(
        Declare(DatasetKind::Memory, "LocalSettingsTable")
            .closed()
            .fields({displayWidth(text("SQLUser", 30), 30), displayWidth(text("SQLPassword", 30), 20),
                     text("Language", 50), smallint("StartupCategory"), text("DefaultWebPage", 255),
                     text("DefaultFileFolder", 255), flag("AutoPreviewPanel"), flag("OutlookPanelVisible"),
                     flag("RestoreFromDBBeforeOpen"), flag("DetailDocumentTypes")}));

    // Lookup tables, first, so that they are open before the fields that
    // look into them.
    d.push_back(lookupTable("PartLookupTable", "dbo.MaintenanceSparePart")
                    .fields({column("PartCode"), column("PartName"), column("GroupCode"), column("Price"),
                             column("Unit")}));
    // Supplies EmployeeName to WOServicemanTable by EmployeeNo.
    d.push_back(lookupTable("ServicemanLookupTable", "dbo.MaintenanceServiceman")
                    .fields({column("EmployeeNo"), column("EmployeeName"), column("Cost")}));
    // Supplies LocationName by LocationCode to requests, work orders, equipment and locations.
    d.push_back(lookupTable("LocationLookupTable", "dbo.MaintenanceLocation")
                    .fields({column("LocationCode"), column("LocationName"), column("DepartmentCode")}));
    // DepartmentNo is required here and in DepartmentTable; other datasets match their
    // DepartmentCode against it.
    d.push_back(lookupTable("DepartmentLookupTable", "dbo.Department")
                    .fields({required(column("DepartmentNo")), column("DepartmentName")}));
    // Declared writable, though nothing writes through it.
    d.push_back(table("OperationLookupTable", "dbo.MaintenanceOperation")
                    .fields({column("OperationCode"), column("OperationName"), column("GroupCode")}));
    // Description is shown under the name EquipmentName by the datasets that look into this table,
    // EquipmentTable included.
    d.push_back(lookupTable("EquipmentLookupTable", "dbo.Equipment")
                    .fields({column("EquipmentCode"), column("Description"), column("DepartmentCode"),
                             column("LocationCode")}));
    // Used only by the request datasets; work orders look up their type in WOTypeLookupTable
    // instead.
    d.push_back(lookupTable("RequestTypeLookupTable", "dbo.MaintenanceRequestType")
                    .fields({column("TypeCode"), column("TypeName")}));
    // Maps an employee number to FullName for MandatoryTable's RequestBy field.
    d.push_back(lookupTable("RequestByLookupTable", "dbo.Employee")
                    .fields({column("EmployeeNo"), column("FullName")}));
    d.push_back(lookupTable("WOTypeLookupTable", "dbo.MaintenanceWorkOrderType")
                    .fields({column("TypeCode"), column("TypeName")}));
    // Duration and Period are listed though the lookups in build() only read PlanName.
    d.push_back(lookupTable("MPLookupTable", "dbo.MaintenancePlan")
                    .fields({column("PlanCode"), column("PlanName"), column("Duration"), column("Period")}));
    d.push_back(lookupTable("ManufacturerLookupTable", "dbo.EquipmentManufacturer")
                    .fields({column("ManufacturerCode"), column("ManufacturerName")}));
    d.push_back(lookupTable("EquipmentTypeLookupTable", "dbo.EquipmentType")
                    .fields({column("TypeCode"), column("TypeName")}));
    // Lookup fields find this dataset by this exact name string, as RequestBreakdownTable's
    // BreakdownName field does, so the two must stay spelled alike.
    d.push_back(lookupTable("BreakDownLooupTable", "dbo.MaintenanceBreakdown")
                    .fields({column("BreakdownCode"), column("BreakdownName")}));

    // Requests and work orders.
    d.push_back(
        table("MandatoryTable", "dbo.MaintenanceMandatoryRequest")
            .source("MandatoryDS")
            .index("RequestID")
            .refreshAfterPost()
            .fields({
                centred(identity(column("RequestID"))),
                column("RequestTitle"),
                column("TypeCode"),
                column("GroupCode"),
                column("EquipmentCode"),
                displayWidth(column("DepartmentCode"), 10),
                column("LocationCode"),
                column("RequestBy"),
                column("Priority"),
                column("Status"),
                column("RequestDetail"),
                lookup("DepartmentName", 60, "DepartmentName", "DepartmentLookupTable", "DepartmentNo",
                       "DepartmentCode"),
                lookup("LocationName", 80, "LocationName", "LocationLookupTable", "LocationCode",
                       "LocationCode"),
                lookup("EquipmentName", 80, "Description", "EquipmentLookupTable", "EquipmentCode",
                       "EquipmentCode"),
                lookup("TypeName", 50, "TypeName", "RequestTypeLookupTable", "TypeCode", "TypeCode"),
                lookup("RequestByName", 80, "FullName", "RequestByLookupTable", "EmployeeNo", "RequestBy"),
                column("RequestDate"),
            }));
    // Follows MandatoryDS: its rows are those whose RequestID matches the current request, and its
    // own index is on the same field.
    d.push_back(table("RequestBreakdownTable", "dbo.MaintenanceMandatoryRequestBreakdown")
                    .source("RequestBreakdownDS")
                    .index("RequestID")
                    .detailOf("MandatoryDS", "RequestID")
                    .fields({
                        column("RequestID"),
                        required(column("BreakdownCode")),
                        lookup("BreakdownName", 150, "BreakdownName", "BreakDownLooupTable", "BreakdownCode",
                               "BreakdownCode"),
                    }));
    // RequestID is required but not numbered by the server, so a new row needs its number set
    // before it is posted.
    d.push_back(
        table("AutomaticTable", "dbo.MaintenanceAutomaticRequest")
            .source("AutomaticDS")
            .fields({
                centred(required(column("RequestID"))),
                column("RequestTitle"),
                column("TypeCode"),
                column("MaintenancePlanCode"),
                column("GroupCode"),
                column("EquipmentCode"),
                column("DepartmentCode"),
                column("LocationCode"),
                column("RequestBy"),
                column("Priority"),
                column("Explanations"),
                column("Status"),
                lookup("EquipmentName", 100, "Description", "EquipmentLookupTable", "EquipmentCode",
                       "EquipmentCode"),
                lookup("DepartmentName", 100, "DepartmentName", "DepartmentLookupTable", "DepartmentNo",
                       "DepartmentCode"),
                lookup("LocationName", 100, "LocationName", "LocationLookupTable", "LocationCode",
                       "LocationCode"),
                lookup("PlanName", 80, "PlanName", "MPLookupTable", "PlanCode", "MaintenancePlanCode"),
                lookup("TypeName", 50, "TypeName", "RequestTypeLookupTable", "TypeCode", "TypeCode"),
                column("PredictedDate"),
            }));
    // WorkOrderNo is the key that all three work-order detail datasets link on; it is required and
    // not numbered by the server.
    d.push_back(table("WOTable", "dbo.MaintenanceWorkorder")
                    .source("WODS")
                    .fields({
                        centred(required(column("WorkOrderNo"))),
                        column("WorkOrderTitle"),
                        column("Automatic"),
                        column("TypeCode"),
                        leftAligned(column("RequestNo")),
                        column("MaintenancePlanCode"),
                        column("GroupCode"),
                        column("EquipmentCode"),
                        column("DepartmentCode"),
                        column("LocationCode"),
                        column("Priority"),
                        column("Status"),
                        column("Instructions"),
                        lookup("DepartmentName", 50, "DepartmentName", "DepartmentLookupTable",
                               "DepartmentNo", "DepartmentCode"),
                        lookup("LocationName", 50, "LocationName", "LocationLookupTable", "LocationCode",
                               "LocationCode"),
                        lookup("EquipmentName", 100, "Description", "EquipmentLookupTable", "EquipmentCode",
                               "EquipmentCode"),
                        lookup("TypeName", 50, "TypeName", "WOTypeLookupTable", "TypeCode", "TypeCode"),
                        lookup("MaintenancePlanName", 100, "PlanName", "MPLookupTable", "PlanCode",
                               "MaintenancePlanCode"),
                        column("TotalCost"),
                        column("ResultNotes"),
                        column("ScheduledDate"),
                        column("ScheduledStartTime"),
                        column("ScheduledEndTime"),
                        column("ServiceDate"),
                        column("DownTime"),
                        column("UpTime"),
                        column("ResourceID"),
                    }));
    // Detail of WODS on WorkOrderNo; ItemNo is required, so each checklist row needs one before it
    // is posted.
    d.push_back(table("WOChecklistTable", "dbo.MaintenanceWorkorderChecklist")
                    .source("WOChecklistDS")
                    .index("WorkOrderNo")
                    .detailOf("WODS", "WorkOrderNo")
                    .fields({
                        column("WorkOrderNo"),
                        required(column("ItemNo")),
                        column("OperationCode"),
                        lookup("OperationName", 100, "OperationName", "OperationLookupTable", "OperationCode",
                               "OperationCode"),
                        column("Duration"),
                        column("Cost"),
                        column("Note"),
                    }));
    // Detail of WODS on WorkOrderNo, with the part's name looked up by PartCode.
    d.push_back(table("WOPartsTable", "dbo.MaintenanceWorkorderPart")
                    .source("WOPartsDS")
                    .index("WorkOrderNo")
                    .detailOf("WODS", "WorkOrderNo")
                    .fields({
                        column("WorkOrderNo"),
                        column("PartCode"),
                        lookup("PartName", 100, "PartName", "PartLookupTable", "PartCode", "PartCode"),
                        column("Quantity"),
                        column("Cost"),
                        column("Note"),
                    }));
    // Detail of WODS on WorkOrderNo; the serviceman's name comes from ServicemanLookupTable.
    d.push_back(table("WOServicemanTable", "dbo.MaintenanceWorkorderServiceman")
                    .source("WOServicemanDS")
                    .index("WorkOrderNo")
                    .detailOf("WODS", "WorkOrderNo")
                    .fields({
                        column("WorkOrderNo"),
                        column("EmployeeNo"),
                        lookup("EmployeeName", 80, "EmployeeName", "ServicemanLookupTable", "EmployeeNo",
                               "EmployeeNo"),
                        column("Notes"),
                    }));

    // Equipment.
    d.push_back(table("EquipmentTable", "dbo.Equipment")
                    .source("EquipmentDS")
                    .fields({
                        column("EquipmentCode"),
                        column("Description"),
                        column("EquipmentTypeCode"),
                        column("GroupCode"),
                        column("Status"),
                        column("ManufaturerCode"),
                        column("DepartmentCode"),
                        column("LocationCode"),
                        column("WarrantyCost"),
                        column("WarrantyCoverage"),
                        column("Model"),
                        column("ModelYear"),
                        column("SerialNo"),
                        column("PurchaseAmount"),
                        column("Vendor"),
                        column("ModelNotes"),
                        column("GeneralNotes"),
                        lookup("EquipmentName", 80, "Description", "EquipmentLookupTable", "EquipmentCode",
                               "EquipmentCode"),
                        lookup("DepartmentName", 60, "DepartmentName", "DepartmentLookupTable",
                               "DepartmentNo", "DepartmentCode"),
                        lookup("LocationName", 60, "LocationName", "LocationLookupTable", "LocationCode",
                               "LocationCode"),
                        lookup("ManufacturerName", 60, "ManufacturerName", "ManufacturerLookupTable",
                               "ManufacturerCode", "ManufaturerCode"),
                        lookup("EquipmentTypeName", 50, "TypeName", "EquipmentTypeLookupTable", "TypeCode",
                               "EquipmentTypeCode"),
                        monthFirst(column("WarrantyStartDate")),
                        monthFirst(column("WarrantyEndDate")),
                        monthFirst(column("PurchaseDate")),
                    }));
    // Detail of EquipmentDS on EquipmentCode, with the plan name taken from MPLookupTable.
    d.push_back(table("EquipmentMPlanTable", "dbo.EquipmentMaintenancePlan")
                    .source("EquipmentMPlanDS")
                    .index("EquipmentCode")
                    .detailOf("EquipmentDS", "EquipmentCode")
                    .fields({
                        column("EquipmentCode"),
                        column("PlanCode"),
                        lookup("PlanName", 150, "PlanName", "MPLookupTable", "PlanCode", "PlanCode"),
                        column("Period"),
                        monthFirst(column("LastMaintenanceDate")),
                    }));
    // CalibrationDate is required and shown month first; the row links to the equipment by
    // EquipmentCode.
    d.push_back(table("EquipmentCalibrationTable", "dbo.EquipmentCalibration")
                    .source("EquipmentCalibrationDS")
                    .index("EquipmentCode")
                    .detailOf("EquipmentDS", "EquipmentCode")
                    .fields({
                        column("EquipmentCode"),
                        monthFirst(required(column("CalibrationDate"))),
                        column("CalibrationTitle"),
                        column("CalibrationNo"),
                        column("CalibrationBy"),
                        column("Notes"),
                    }));
    // Holds EquipmentCode, shown 15 wide, then Field1 to Field8, each resolved from
    // dbo.EquipmentFlexible's columns.
    d.push_back(
        table("EqFlexTable", "dbo.EquipmentFlexible")
            .source("EqFlexDS")
            .index("EquipmentCode")
            .detailOf("EquipmentDS", "EquipmentCode")
            .fields(std::vector<FieldDef>{displayWidth(column("EquipmentCode"), 15)} + numbered("Field", 8)));
    // Field1 to Field10, with no index and no master, so its rows are not tied to a piece of
    // equipment.
    d.push_back(table("EqFlexFieldLabelTable", "dbo.EquipmentFlexibleFieldLabel")
                    .source("EqFlexFieldLabelDS")
                    .fields(numbered("Field", 10)));

    // Maintenance plans.
    d.push_back(table("MPlanTable", "dbo.MaintenancePlan")
                    .source("MPlanDS")
                    .fields({
                        column("PlanCode"),
                        column("PlanName"),
                        column("EquipmentTypeCode"),
                        column("Duration"),
                        column("ServicemanCount"),
                        column("Period"),
                        column("Explanations"),
                        column("Instructions"),
                        lookup("EquipmentTypeName", 60, "TypeName", "EquipmentTypeLookupTable", "TypeCode",
                               "EquipmentTypeCode"),
                    }));
    // Detail of MPlanDS on PlanCode; ItemNo is required as in the work-order checklist.
    d.push_back(table("MPChecklistTable", "dbo.MaintenancePlanChecklist")
                    .source("MPChecklistDS")
                    .index("PlanCode")
                    .detailOf("MPlanDS", "PlanCode")
                    .fields({
                        column("PlanCode"),
                        required(column("ItemNo")),
                        column("OperationCode"),
                        lookup("OperationName", 100, "OperationName", "OperationLookupTable", "OperationCode",
                               "OperationCode"),
                        column("Duration"),
                    }));
    // Two looked-up fields share the key PartCode and take different results, name and unit, from
    // the same PartLookupTable row.
    d.push_back(table("MPlanSparePartTable", "dbo.MaintenancePlanSparePart")
                    .source("MPlanSparePartDS")
                    .index("PlanCode")
                    .detailOf("MPlanDS", "PlanCode")
                    .fields({
                        column("PlanCode"),
                        column("PartCode"),
                        column("Quantity"),
                        lookup("PartName", 100, "PartName", "PartLookupTable", "PartCode", "PartCode"),
                        lookup("Unit", 20, "Unit", "PartLookupTable", "PartCode", "PartCode"),
                    }));

    // Descriptions.
    d.push_back(table("SparePartTable", "dbo.MaintenanceSparePart")
                    .source("SparePartDS")
                    .fields({
                        column("PartCode"),
                        column("PartName"),
                        column("GroupCode"),
                        column("Explanations"),
                        column("Manufacturer"),
                        column("ManufacturersPartCode"),
                        column("Vendor"),
                        column("Price"),
                        column("Unit"),
                        column("ReorderPoint"),
                        column("Maximum"),
                        column("CurrentQuantity"),
                    }));
    // Writable counterpart of ServicemanLookupTable on the same table, adding Notes.
    d.push_back(table("ServicemanTable", "dbo.MaintenanceServiceman")
                    .source("ServicemanDS")
                    .fields({column("EmployeeNo"), column("EmployeeName"), column("Notes"), column("Cost")}));
    // Writable counterpart of LocationLookupTable, showing the department's name by
    // DepartmentCode.
    d.push_back(table("LocationTable", "dbo.MaintenanceLocation")
                    .source("LocationDS")
                    .fields({
                        column("LocationCode"),
                        column("LocationName"),
                        column("Notes"),
                        column("DepartmentCode"),
                        lookup("DepartmentName", 80, "DepartmentName", "DepartmentLookupTable",
                               "DepartmentNo", "DepartmentCode"),
                    }));
    // Shares its table with OperationLookupTable; both are writable.
    d.push_back(table("OperationTable", "dbo.MaintenanceOperation")
                    .source("OperationDS")
                    .fields({
                        column("OperationCode"),
                        column("OperationName"),
                        column("GroupCode"),
                        column("Notes"),
                        column("Duration"),
                        column("ServicemanCount"),
                        column("WorkInstructions"),
                    }));
    // Writable counterpart of DepartmentLookupTable, with the same required DepartmentNo.
    d.push_back(
        table("DepartmentTable", "dbo.Department")
            .source("DepartmentDS")
            .fields({required(column("DepartmentNo")), column("DepartmentName"), column("Explanations")}));

    // Users and rights. The password column holds a hash, so the field is
    // as wide as the column. The name key (the case-folded user name) is
    // set by the rules from the name; no control shows it.
    d.push_back(table("AuthorityTable", "dbo.User")
                    .source("AuthorityDS")
                    .refreshAfterPost()
                    .fields({required(column("UserName")), column("Password"), column("UserNameKey")}));
    // Rights rows follow AuthorityDS on UserName and are refreshed after each post; rightsRowsDef
    // copies this definition for other pages.
    d.push_back(
        table("MMAuthorityDetailTable", "dbo.MaintenanceAuthority")
            .source("MMAuthorityDetailDS")
            .index("UserName")
            .detailOf("AuthorityDS", "UserName")
            .refreshAfterPost()
            .fields({column("UserName"), column("ScreenName"), column("Authority"), column("Visible")}));

    // Record counter: drawn from, no data source.
    d.push_back(table("AutoNumberTable", "dbo.NumberCounter")
                    .fields({column("MaintenanceMandatoryReqID"), column("MaintenancePreventiveReqID"),
                             column("MaintenanceWorkOrderID")}));

    // Calendar.
    d.push_back(table("ClndResourcesTable", "dbo.MaintenanceClndResources")
                    .source("ClndResourcesDS")
                    .refreshAfterPost()
                    .fields(calendarResourceFields(false)));
    // A second dataset on the calendar resources table: no data source, ordered by Caption, with
    // its identity field read-only.
    d.push_back(table("tblResources", "dbo.MaintenanceClndResources")
                    .index("Caption")
                    .fields(calendarResourceFields(true)));
    // EventID is required and not numbered by the server, unlike ResourceID in the resources
    // datasets.
    d.push_back(table("ClndEventsTable", "dbo.MaintenanceClndEvents")
                    .source("ClndEventsDS")
                    .fields({
                        required(column("EventID")),
                        column("ResourceID"),
                        column("Subject"),
                        column("Location"),
                        column("StartDate"),
                        column("StartTime"),
                        column("EndDate"),
                        column("EndTime"),
                        column("DueDate"),
                        column("Private"),
                        column("CreatedBy"),
                        column("CreatedOn"),
                        column("OwnedBy"),
                        column("PercentComplete"),
                        column("Status"),
                        column("EventTypeName"),
                        column("Contact"),
                        column("BackColor"),
                        column("FontColor"),
                        column("FontStyle"),
                        column("FontSize"),
                        column("Priority"),
                        column("Notes"),
                        column("IconIndex"),
                        column("EventKind"),
                        column("AlarmFileName"),
                        column("AlarmSet"),
                        column("Done"),
                        column("AlarmMsg"),
                        column("AlarmLeadIndex"),
                        column("Reminder"),
                        column("ReminderTime"),
                        column("ReminderDate"),
                        column("ShowTimeAs"),
                        column("CategoryIndex"),
                        column("AllDay"),
                        column("RecurrenceID"),
                        column("ExceptionFields"),
                        column("ShareID"),
                        column("Attachments"),
                        column("EventCode"),
                        column("Exclusive"),
                    }));
    // Declared, and nothing opens it.
    d.push_back(table("CalendarNoteTable", "dbo.CalendarNote")
                    .source("CalendarNoteDS")
                    .closed()
                    .fields({required(column("CalendarDate")), column("CalendarNote")}));

    // Settings, written outside the program.
    d.push_back(table("SettingsTable", "dbo.GeneralSettings")
                    .source("SettingsSource")
                    .readOnly()
                    .fields({
                        column("ConnectionString"),
                        column("RevisionNumberFormat"),
                        column("NoticeFolderDay"),
                        column("NoticeActive"),
                        column("EmailNoticeHeader1"),
                        column("EmailNoticeHeader2"),
                        column("EmailNoticeMessage"),
                        column("SendFile"),
                        column("EmailDisplay"),
                        column("IntranetPage"),
                        column("ShowIntranetPage"),
                        column("IISServer"),
                    }));

    // Queries: closed; each page or rule writes the whole statement before
    // opening one.
    // The query pages' lists hold the fields their pages fix.
    for (const queries::ListDef& list : queries::listDefs())
        d.push_back(query(list.query).source(list.dataSource).fields(list.fields));
    // No fields() call here, so these queries pass through the Declare conversion with an empty
    // field list; only CalenderQuery is bound to a data source.
    d.push_back(query("ReqTempQuery"));
    d.push_back(query("CalenderQuery").source("CalenderQDS"));
    d.push_back(query("DeleteQuery"));
    return d;
}

} // namespace

// The static is built on the first call only (C++ makes that first initialisation thread-safe), so
// any qFatal from a field list happens then; the returned reference stays valid for the rest of
// the program.
const std::vector<db::DatasetDef>& maintenanceDatasetDefs() {
    static const std::vector<db::DatasetDef> all = build();
    return all;
}

// Linear search by exact name; the pointer points into the static list and stays valid. An unknown
// name gives nullptr.
const db::DatasetDef* maintenanceDatasetDef(const QString& name) {
    for (const db::DatasetDef& d : maintenanceDatasetDefs())
        if (d.name == name)
            return &d;
    return nullptr;
}

db::DatasetDef userTableDef(const QString& dataSource, int userNameWidth) {
    // A copy of AuthorityTable, keeping its name, table, required UserName and refresh after post;
    // only the data source and UserName's size change. Example: userNameWidth 40 makes UserName 40
    // wide while Password and UserNameKey keep their schema widths.
    db::DatasetDef d = *maintenanceDatasetDef(QStringLiteral("AuthorityTable"));
    d.dataSource = dataSource;
    for (db::FieldDef& f : d.fields)
        if (f.name == QLatin1String("UserName"))
            f.size = userNameWidth;
    return d;
}

db::DatasetDef rightsRowsDef(const QString& dataSource, const QString& masterSource) {
    // A copy of MMAuthorityDetailTable under another name and sources; its link and index stay on
    // UserName, so the new master must hold a UserName field.
    db::DatasetDef d = *maintenanceDatasetDef(QStringLiteral("MMAuthorityDetailTable"));
    d.name = QStringLiteral("AuthorityDetailTable");
    d.dataSource = dataSource;
    d.masterSource = masterSource;
    return d;
}

} // namespace kelmora::data
