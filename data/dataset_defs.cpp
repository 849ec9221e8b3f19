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

FieldDef field(const QString& name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}
FieldDef text(const QString& name, int size) {
    return field(name, FieldType::Text, size);
}
FieldDef integer(const QString& name) {
    return field(name, FieldType::Integer);
}
FieldDef smallint(const QString& name) {
    return field(name, FieldType::SmallInt);
}
FieldDef flt(const QString& name) {
    return field(name, FieldType::Float);
}
FieldDef money(const QString& name) {
    return field(name, FieldType::Currency);
}
FieldDef date(const QString& name) {
    return field(name, FieldType::DateTime);
}
FieldDef flag(const QString& name) {
    return field(name, FieldType::Boolean);
}
FieldDef memo(const QString& name) {
    return field(name, FieldType::Memo);
}
FieldDef blob(const QString& name) {
    return field(name, FieldType::Blob);
}

FieldDef required(FieldDef f) {
    f.required = true;
    return f;
}
// Numbered by the server when the row is stored; read back after post.
FieldDef identity(FieldDef f) {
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
FieldDef displayWidth(FieldDef f, int width) {
    f.displayWidth = width;
    return f;
}
// Dates shown month first whatever the user's locale.
FieldDef monthFirst(FieldDef f) {
    f.displayFormat = QStringLiteral("mm/dd/yyyy");
    return f;
}

// A looked-up text field of width `size`: `result` of the row of `dataset`
// whose `lookupKey` equals this row's `key`.
FieldDef lookup(const QString& name, int size, const QString& result, const QString& dataset,
                const QString& lookupKey, const QString& key) {
    FieldDef f = text(name, size);
    f.lookup = LookupDef{dataset, key, lookupKey, result};
    return f;
}

// A run of numbered text fields: Field1 ... FieldN.
std::vector<FieldDef> numbered(const QString& prefix, int count, int size) {
    std::vector<FieldDef> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(text(prefix + QString::number(i), size));
    return out;
}

std::vector<FieldDef> operator+(std::vector<FieldDef> a, const std::vector<FieldDef>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The width of a column as the schema creates it.
int columnWidth(const QString& table, const QString& column) {
    const schema::TableDef* t = schema::table(table);
    const schema::ColumnDef* c = t ? t->column(column) : nullptr;
    return c ? c->width : 0;
}

// Dataset helper: settings read like the paragraph above each field list.
class Declare {
public:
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
    Declare& index(const QString& fieldNames) {
        m_def.indexFieldNames = fieldNames;
        return *this;
    }
    Declare& detailOf(const QString& masterSource, const QString& linkFields) {
        m_def.masterSource = masterSource;
        m_def.masterFields = linkFields;
        return *this;
    }
    Declare& readOnly() {
        m_def.readOnly = true;
        return *this;
    }
    Declare& closed() {
        m_def.openAtCreation = false;
        return *this;
    }
    Declare& refreshAfterPost() {
        m_def.refreshAfterPost = true;
        return *this;
    }
    DatasetDef fields(std::vector<FieldDef> list) {
        m_def.fields = std::move(list);
        return m_def;
    }
    operator DatasetDef() const { return m_def; }

private:
    DatasetDef m_def;
};

Declare table(const QString& name, const QString& tableName) {
    return Declare(DatasetKind::Table, name).on(tableName);
}
// Lookup tables feed looked-up fields only: no data source, read-only.
Declare lookupTable(const QString& name, const QString& tableName) {
    return table(name, tableName).readOnly();
}
// Queries of the module are closed until their statement is written.
Declare query(const QString& name) {
    return Declare(DatasetKind::Query, name).closed();
}

std::vector<FieldDef> calendarResourceFields(bool identityReadOnly) {
    FieldDef id = centred(identity(integer("ResourceID")));
    if (identityReadOnly)
        id = readOnly(id);
    return {id,
            text("Caption", 32),
            integer("TitleColor"),
            smallint("ImageIndex"),
            memo("TimeBlockLinks"),
            flag("ReadOnly"),
            integer("ConflictingAppt"),
            integer("ApptBufferTime"),
            text("ResourceDateFormat", 25),
            flag("Visible")};
}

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
                    .fields({text("PartCode", 25), text("PartName", 100), text("GroupCode", 15),
                             money("Price"), text("Unit", 15)}));
    d.push_back(lookupTable("ServicemanLookupTable", "dbo.MaintenanceServiceman")
                    .fields({text("EmployeeNo", 20), text("EmployeeName", 80), money("Cost")}));
    d.push_back(
        lookupTable("LocationLookupTable", "dbo.MaintenanceLocation")
            .fields({text("LocationCode", 15), text("LocationName", 150), text("DepartmentCode", 10)}));
    d.push_back(lookupTable("DepartmentLookupTable", "dbo.Department")
                    .fields({required(text("DepartmentNo", 10)), text("DepartmentName", 100)}));
    // Declared writable, though nothing writes through it.
    d.push_back(table("OperationLookupTable", "dbo.MaintenanceOperation")
                    .fields({text("OperationCode", 20), text("OperationName", 150), text("GroupCode", 10)}));
    d.push_back(lookupTable("EquipmentLookupTable", "dbo.Equipment")
                    .fields({text("EquipmentCode", 15), text("Description", 150), text("DepartmentCode", 10),
                             text("LocationCode", 10)}));
    d.push_back(lookupTable("RequestTypeLookupTable", "dbo.MaintenanceRequestType")
                    .fields({text("TypeCode", 10), text("TypeName", 100)}));
    d.push_back(lookupTable("RequestByLookupTable", "dbo.Employee")
                    .fields({text("EmployeeNo", 20), text("FullName", 80)}));
    d.push_back(lookupTable("WOTypeLookupTable", "dbo.MaintenanceWorkOrderType")
                    .fields({text("TypeCode", 10), text("TypeName", 100)}));
    d.push_back(lookupTable("MPLookupTable", "dbo.MaintenancePlan")
                    .fields({text("PlanCode", 15), text("PlanName", 150), flt("Duration"), flt("Period")}));
    d.push_back(lookupTable("ManufacturerLookupTable", "dbo.EquipmentManufacturer")
                    .fields({text("ManufacturerCode", 10), text("ManufacturerName", 100)}));
    d.push_back(lookupTable("EquipmentTypeLookupTable", "dbo.EquipmentType")
                    .fields({text("TypeCode", 10), text("TypeName", 100)}));
    d.push_back(lookupTable("BreakDownLooupTable", "dbo.MaintenanceBreakdown")
                    .fields({text("BreakdownCode", 10), text("BreakdownName", 100)}));

    // Requests and work orders.
    d.push_back(
        table("MandatoryTable", "dbo.MaintenanceMandatoryRequest")
            .source("MandatoryDS")
            .index("RequestID")
            .refreshAfterPost()
            .fields({
                centred(identity(integer("RequestID"))),
                text("RequestTitle", 150),
                text("TypeCode", 10),
                text("GroupCode", 20),
                text("EquipmentCode", 15),
                displayWidth(text("DepartmentCode", 10), 10),
                text("LocationCode", 15),
                text("RequestBy", 20),
                text("Priority", 20),
                text("Status", 20),
                memo("RequestDetail"),
                lookup("DepartmentName", 60, "DepartmentName", "DepartmentLookupTable", "DepartmentNo",
                       "DepartmentCode"),
                lookup("LocationName", 80, "LocationName", "LocationLookupTable", "LocationCode",
                       "LocationCode"),
                lookup("EquipmentName", 80, "Description", "EquipmentLookupTable", "EquipmentCode",
                       "EquipmentCode"),
                lookup("TypeName", 50, "TypeName", "RequestTypeLookupTable", "TypeCode", "TypeCode"),
                lookup("RequestByName", 80, "FullName", "RequestByLookupTable", "EmployeeNo", "RequestBy"),
                date("RequestDate"),
            }));
    d.push_back(table("RequestBreakdownTable", "dbo.MaintenanceMandatoryRequestBreakdown")
                    .source("RequestBreakdownDS")
                    .index("RequestID")
                    .detailOf("MandatoryDS", "RequestID")
                    .fields({
                        integer("RequestID"),
                        required(text("BreakdownCode", 10)),
                        lookup("BreakdownName", 150, "BreakdownName", "BreakDownLooupTable", "BreakdownCode",
                               "BreakdownCode"),
                    }));
    d.push_back(
        table("AutomaticTable", "dbo.MaintenanceAutomaticRequest")
            .source("AutomaticDS")
            .fields({
                centred(required(integer("RequestID"))),
                text("RequestTitle", 150),
                text("TypeCode", 10),
                text("MaintenancePlanCode", 15),
                text("GroupCode", 20),
                text("EquipmentCode", 15),
                text("DepartmentCode", 15),
                text("LocationCode", 15),
                text("RequestBy", 20),
                text("Priority", 20),
                memo("Explanations"),
                text("Status", 20),
                lookup("EquipmentName", 100, "Description", "EquipmentLookupTable", "EquipmentCode",
                       "EquipmentCode"),
                lookup("DepartmentName", 100, "DepartmentName", "DepartmentLookupTable", "DepartmentNo",
                       "DepartmentCode"),
                lookup("LocationName", 100, "LocationName", "LocationLookupTable", "LocationCode",
                       "LocationCode"),
                lookup("PlanName", 80, "PlanName", "MPLookupTable", "PlanCode", "MaintenancePlanCode"),
                lookup("TypeName", 50, "TypeName", "RequestTypeLookupTable", "TypeCode", "TypeCode"),
                date("PredictedDate"),
            }));
    d.push_back(table("WOTable", "dbo.MaintenanceWorkorder")
                    .source("WODS")
                    .fields({
                        centred(required(integer("WorkOrderNo"))),
                        text("WorkOrderTitle", 150),
                        flag("Automatic"),
                        text("TypeCode", 10),
                        leftAligned(integer("RequestNo")),
                        text("MaintenancePlanCode", 15),
                        text("GroupCode", 10),
                        text("EquipmentCode", 15),
                        text("DepartmentCode", 15),
                        text("LocationCode", 15),
                        text("Priority", 20),
                        text("Status", 20),
                        memo("Instructions"),
                        lookup("DepartmentName", 50, "DepartmentName", "DepartmentLookupTable",
                               "DepartmentNo", "DepartmentCode"),
                        lookup("LocationName", 50, "LocationName", "LocationLookupTable", "LocationCode",
                               "LocationCode"),
                        lookup("EquipmentName", 100, "Description", "EquipmentLookupTable", "EquipmentCode",
                               "EquipmentCode"),
                        lookup("TypeName", 50, "TypeName", "WOTypeLookupTable", "TypeCode", "TypeCode"),
                        lookup("MaintenancePlanName", 100, "PlanName", "MPLookupTable", "PlanCode",
                               "MaintenancePlanCode"),
                        money("TotalCost"),
                        memo("ResultNotes"),
                        date("ScheduledDate"),
                        text("ScheduledStartTime", 10),
                        text("ScheduledEndTime", 10),
                        date("ServiceDate"),
                        date("DownTime"),
                        date("UpTime"),
                        smallint("ResourceID"),
                    }));
    d.push_back(table("WOChecklistTable", "dbo.MaintenanceWorkorderChecklist")
                    .source("WOChecklistDS")
                    .index("WorkOrderNo")
                    .detailOf("WODS", "WorkOrderNo")
                    .fields({
                        integer("WorkOrderNo"),
                        required(smallint("ItemNo")),
                        text("OperationCode", 20),
                        lookup("OperationName", 100, "OperationName", "OperationLookupTable", "OperationCode",
                               "OperationCode"),
                        flt("Duration"),
                        money("Cost"),
                        memo("Note"),
                    }));
    d.push_back(table("WOPartsTable", "dbo.MaintenanceWorkorderPart")
                    .source("WOPartsDS")
                    .index("WorkOrderNo")
                    .detailOf("WODS", "WorkOrderNo")
                    .fields({
                        integer("WorkOrderNo"),
                        text("PartCode", 25),
                        lookup("PartName", 100, "PartName", "PartLookupTable", "PartCode", "PartCode"),
                        flt("Quantity"),
                        money("Cost"),
                        memo("Note"),
                    }));
    d.push_back(table("WOServicemanTable", "dbo.MaintenanceWorkorderServiceman")
                    .source("WOServicemanDS")
                    .index("WorkOrderNo")
                    .detailOf("WODS", "WorkOrderNo")
                    .fields({
                        integer("WorkOrderNo"),
                        text("EmployeeNo", 20),
                        lookup("EmployeeName", 80, "EmployeeName", "ServicemanLookupTable", "EmployeeNo",
                               "EmployeeNo"),
                        text("Notes", 150),
                    }));

    // Equipment.
    d.push_back(table("EquipmentTable", "dbo.Equipment")
                    .source("EquipmentDS")
                    .fields({
                        text("EquipmentCode", 15),
                        text("Description", 150),
                        text("EquipmentTypeCode", 10),
                        text("GroupCode", 10),
                        text("Status", 15),
                        text("ManufaturerCode", 10),
                        text("DepartmentCode", 10),
                        text("LocationCode", 10),
                        money("WarrantyCost"),
                        memo("WarrantyCoverage"),
                        text("Model", 50),
                        smallint("ModelYear"),
                        text("SerialNo", 50),
                        money("PurchaseAmount"),
                        text("Vendor", 50),
                        memo("ModelNotes"),
                        memo("GeneralNotes"),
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
                        monthFirst(date("WarrantyStartDate")),
                        monthFirst(date("WarrantyEndDate")),
                        monthFirst(date("PurchaseDate")),
                    }));
    d.push_back(table("EquipmentMPlanTable", "dbo.EquipmentMaintenancePlan")
                    .source("EquipmentMPlanDS")
                    .index("EquipmentCode")
                    .detailOf("EquipmentDS", "EquipmentCode")
                    .fields({
                        text("EquipmentCode", 15),
                        text("PlanCode", 15),
                        lookup("PlanName", 150, "PlanName", "MPLookupTable", "PlanCode", "PlanCode"),
                        flt("Period"),
                        monthFirst(date("LastMaintenanceDate")),
                    }));
    d.push_back(table("EquipmentCalibrationTable", "dbo.EquipmentCalibration")
                    .source("EquipmentCalibrationDS")
                    .index("EquipmentCode")
                    .detailOf("EquipmentDS", "EquipmentCode")
                    .fields({
                        text("EquipmentCode", 15),
                        monthFirst(required(date("CalibrationDate"))),
                        text("CalibrationTitle", 150),
                        text("CalibrationNo", 15),
                        text("CalibrationBy", 80),
                        memo("Notes"),
                    }));
    d.push_back(table("EqFlexTable", "dbo.EquipmentFlexible")
                    .source("EqFlexDS")
                    .index("EquipmentCode")
                    .detailOf("EquipmentDS", "EquipmentCode")
                    .fields(std::vector<FieldDef>{displayWidth(text("EquipmentCode", 15), 15)} +
                            numbered("Field", 8, 80)));
    d.push_back(table("EqFlexFieldLabelTable", "dbo.EquipmentFlexibleFieldLabel")
                    .source("EqFlexFieldLabelDS")
                    .fields(numbered("Field", 10, 20)));

    // Maintenance plans.
    d.push_back(table("MPlanTable", "dbo.MaintenancePlan")
                    .source("MPlanDS")
                    .fields({
                        text("PlanCode", 15),
                        text("PlanName", 150),
                        text("EquipmentTypeCode", 10),
                        flt("Duration"),
                        flt("ServicemanCount"),
                        flt("Period"),
                        memo("Explanations"),
                        memo("Instructions"),
                        lookup("EquipmentTypeName", 60, "TypeName", "EquipmentTypeLookupTable", "TypeCode",
                               "EquipmentTypeCode"),
                    }));
    d.push_back(table("MPChecklistTable", "dbo.MaintenancePlanChecklist")
                    .source("MPChecklistDS")
                    .index("PlanCode")
                    .detailOf("MPlanDS", "PlanCode")
                    .fields({
                        text("PlanCode", 15),
                        required(smallint("ItemNo")),
                        text("OperationCode", 20),
                        lookup("OperationName", 100, "OperationName", "OperationLookupTable", "OperationCode",
                               "OperationCode"),
                        flt("Duration"),
                    }));
    d.push_back(table("MPlanSparePartTable", "dbo.MaintenancePlanSparePart")
                    .source("MPlanSparePartDS")
                    .index("PlanCode")
                    .detailOf("MPlanDS", "PlanCode")
                    .fields({
                        text("PlanCode", 15),
                        text("PartCode", 25),
                        flt("Quantity"),
                        lookup("PartName", 100, "PartName", "PartLookupTable", "PartCode", "PartCode"),
                        lookup("Unit", 20, "Unit", "PartLookupTable", "PartCode", "PartCode"),
                    }));

    // Descriptions.
    d.push_back(table("SparePartTable", "dbo.MaintenanceSparePart")
                    .source("SparePartDS")
                    .fields({
                        text("PartCode", 25),
                        text("PartName", 100),
                        text("GroupCode", 15),
                        memo("Explanations"),
                        text("Manufacturer", 50),
                        text("ManufacturersPartCode", 25),
                        text("Vendor", 50),
                        money("Price"),
                        text("Unit", 15),
                        flt("ReorderPoint"),
                        flt("Maximum"),
                        flt("CurrentQuantity"),
                    }));
    d.push_back(
        table("ServicemanTable", "dbo.MaintenanceServiceman")
            .source("ServicemanDS")
            .fields({text("EmployeeNo", 20), text("EmployeeName", 80), memo("Notes"), money("Cost")}));
    d.push_back(table("LocationTable", "dbo.MaintenanceLocation")
                    .source("LocationDS")
                    .fields({
                        text("LocationCode", 15),
                        text("LocationName", 150),
                        memo("Notes"),
                        text("DepartmentCode", 10),
                        lookup("DepartmentName", 80, "DepartmentName", "DepartmentLookupTable",
                               "DepartmentNo", "DepartmentCode"),
                    }));
    d.push_back(table("OperationTable", "dbo.MaintenanceOperation")
                    .source("OperationDS")
                    .fields({
                        text("OperationCode", 20),
                        text("OperationName", 150),
                        text("GroupCode", 10),
                        memo("Notes"),
                        flt("Duration"),
                        smallint("ServicemanCount"),
                        text("WorkInstructions", 150),
                    }));
    d.push_back(
        table("DepartmentTable", "dbo.Department")
            .source("DepartmentDS")
            .fields({required(text("DepartmentNo", 10)), text("DepartmentName", 100), memo("Explanations")}));

    // Users and rights. The password column holds a hash, so the field is
    // as wide as the column. The name key (the case-folded user name) is
    // set by the rules from the name; no control shows it.
    d.push_back(table("AuthorityTable", "dbo.User")
                    .source("AuthorityDS")
                    .refreshAfterPost()
                    .fields({required(text("UserName", 60)),
                             text("Password", columnWidth("User", "Password")), memo("UserNameKey")}));
    d.push_back(
        table("MMAuthorityDetailTable", "dbo.MaintenanceAuthority")
            .source("MMAuthorityDetailDS")
            .index("UserName")
            .detailOf("AuthorityDS", "UserName")
            .refreshAfterPost()
            .fields({text("UserName", 25), text("ScreenName", 50), text("Authority", 50), blob("Visible")}));

    // Record counter: drawn from, no data source.
    d.push_back(table("AutoNumberTable", "dbo.NumberCounter")
                    .fields({integer("MaintenanceMandatoryReqID"), integer("MaintenancePreventiveReqID"),
                             integer("MaintenanceWorkOrderID")}));

    // Calendar.
    d.push_back(table("ClndResourcesTable", "dbo.MaintenanceClndResources")
                    .source("ClndResourcesDS")
                    .refreshAfterPost()
                    .fields(calendarResourceFields(false)));
    d.push_back(table("tblResources", "dbo.MaintenanceClndResources")
                    .index("Caption")
                    .fields(calendarResourceFields(true)));
    d.push_back(table("ClndEventsTable", "dbo.MaintenanceClndEvents")
                    .source("ClndEventsDS")
                    .fields({
                        required(text("EventID", 36)),
                        smallint("ResourceID"),
                        text("Subject", 75),
                        text("Location", 75),
                        date("StartDate"),
                        text("StartTime", 10),
                        date("EndDate"),
                        text("EndTime", 10),
                        date("DueDate"),
                        flag("Private"),
                        text("CreatedBy", 15),
                        date("CreatedOn"),
                        text("OwnedBy", 50),
                        flt("PercentComplete"),
                        text("Status", 20),
                        text("EventTypeName", 32),
                        text("Contact", 25),
                        flt("BackColor"),
                        flt("FontColor"),
                        text("FontStyle", 10),
                        smallint("FontSize"),
                        text("Priority", 15),
                        memo("Notes"),
                        flt("IconIndex"),
                        flt("EventKind"),
                        text("AlarmFileName", 50),
                        flag("AlarmSet"),
                        flag("Done"),
                        memo("AlarmMsg"),
                        flt("AlarmLeadIndex"),
                        flag("Reminder"),
                        text("ReminderTime", 8),
                        date("ReminderDate"),
                        text("ShowTimeAs", 15),
                        integer("CategoryIndex"),
                        flag("AllDay"),
                        text("RecurrenceID", 36),
                        memo("ExceptionFields"),
                        text("ShareID", 36),
                        memo("Attachments"),
                        text("EventCode", 25),
                        flag("Exclusive"),
                    }));
    // Declared, and nothing opens it.
    d.push_back(table("CalendarNoteTable", "dbo.CalendarNote")
                    .source("CalendarNoteDS")
                    .closed()
                    .fields({required(date("CalendarDate")), memo("CalendarNote")}));

    // Settings, written outside the program.
    d.push_back(table("SettingsTable", "dbo.GeneralSettings")
                    .source("SettingsSource")
                    .readOnly()
                    .fields({
                        text("ConnectionString", 255),
                        smallint("RevisionNumberFormat"),
                        smallint("NoticeFolderDay"),
                        flag("NoticeActive"),
                        text("EmailNoticeHeader1", 255),
                        text("EmailNoticeHeader2", 255),
                        memo("EmailNoticeMessage"),
                        flag("SendFile"),
                        flag("EmailDisplay"),
                        text("IntranetPage", 200),
                        flag("ShowIntranetPage"),
                        text("IISServer", 80),
                    }));

    // Queries: closed; each page or rule writes the whole statement before
    // opening one.
    // The query pages' lists hold the fields their pages fix.
    for (const queries::ListDef& list : queries::listDefs())
        d.push_back(query(list.query).source(list.dataSource).fields(list.fields));
    d.push_back(query("ReqTempQuery"));
    d.push_back(query("CalenderQuery").source("CalenderQDS"));
    d.push_back(query("DeleteQuery"));
    return d;
}

} // namespace

const std::vector<db::DatasetDef>& maintenanceDatasetDefs() {
    static const std::vector<db::DatasetDef> all = build();
    return all;
}

const db::DatasetDef* maintenanceDatasetDef(const QString& name) {
    for (const db::DatasetDef& d : maintenanceDatasetDefs())
        if (d.name == name)
            return &d;
    return nullptr;
}

db::DatasetDef userTableDef(const QString& dataSource, int userNameWidth) {
    db::DatasetDef d = *maintenanceDatasetDef(QStringLiteral("AuthorityTable"));
    d.dataSource = dataSource;
    for (db::FieldDef& f : d.fields)
        if (f.name == QLatin1String("UserName"))
            f.size = userNameWidth;
    return d;
}

db::DatasetDef rightsRowsDef(const QString& dataSource, const QString& masterSource) {
    db::DatasetDef d = *maintenanceDatasetDef(QStringLiteral("MMAuthorityDetailTable"));
    d.name = QStringLiteral("AuthorityDetailTable");
    d.dataSource = dataSource;
    d.masterSource = masterSource;
    return d;
}

} // namespace kelmora::data
