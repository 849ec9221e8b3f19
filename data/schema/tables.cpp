/*
 * Declares the program's whole schema as data. Small helpers build column and index definitions,
 * and buildTables lists every table with its columns, key choice and indexes. tables() builds that
 * list once and keeps it for the life of the program. createStatements and addListIndexes read it,
 * and the push_back order is the order in which tables are created. table() and TableDef::column()
 * look up entries by name without regard to letter case.
 */
#include "data/schema/schema.h"

namespace kelmora::schema {

namespace {

// A text column of the given width in characters; the width is handed to the dialect's column
// type.
ColumnDef txt(const char* name, int width, bool notNull = false) {
    return {QString::fromLatin1(name), FieldType::Text, width, notNull};
}
// A non-text column: its width stays 0, which is what columnType receives for these types.
ColumnDef col(const char* name, FieldType type, bool notNull = false) {
    return {QString::fromLatin1(name), type, 0, notNull};
}
ColumnDef integer(const char* name, bool notNull = false) {
    return col(name, FieldType::Integer, notNull);
}
// These wrappers fix the type. Only integer, date and memo can mark a column NOT NULL; smallint,
// flt, money, flag and blob columns are always nullable.
ColumnDef smallint(const char* name) {
    return col(name, FieldType::SmallInt);
}
ColumnDef flt(const char* name) {
    return col(name, FieldType::Float);
}
ColumnDef money(const char* name) {
    return col(name, FieldType::Currency);
}
ColumnDef date(const char* name, bool notNull = false) {
    return col(name, FieldType::DateTime, notNull);
}
ColumnDef flag(const char* name) {
    return col(name, FieldType::Boolean);
}
ColumnDef memo(const char* name, bool notNull = false) {
    return col(name, FieldType::Memo, notNull);
}
ColumnDef blob(const char* name) {
    return col(name, FieldType::Blob);
}

// A non-unique, non-folded index. Its columns are the raw text between the parentheses, so one
// entry may list several columns and NULLS FIRST.
IndexDef idx(const char* name, const char* columns) {
    return {QString::fromLatin1(name), QString::fromLatin1(columns)};
}
// The letter-case-free form of a text column, for the text filters.
IndexDef folded(const char* name, const char* column) {
    // Like idx with folded set. Such an index exists only on PostgreSQL and names a single column,
    // which indexStatement passes to the dialect's folded form.
    IndexDef i = idx(name, column);
    i.folded = true;
    return i;
}

// Each entry is name, columns, primary key, identity column and indexes, in the order TableDef
// declares them. A table whose key and identity are both empty gets the hidden RowKey column.
std::vector<TableDef> buildTables() {
    std::vector<TableDef> t;

    // Requests and work orders.
    t.push_back(
        {"MaintenanceMandatoryRequest",
         {integer("RequestID", true), txt("RequestTitle", 150), txt("TypeCode", 10), txt("GroupCode", 20),
          txt("EquipmentCode", 15), txt("DepartmentCode", 10), txt("LocationCode", 15), txt("RequestBy", 20),
          txt("Priority", 20), txt("Status", 20), memo("RequestDetail"), date("RequestDate")},
         {},
         "RequestID",
         {idx("IX_MandReq_Equipment", "EquipmentCode"), idx("IX_MandReq_Department", "DepartmentCode"),
          idx("IX_MandReq_Location", "LocationCode"), idx("IX_MandReq_Type", "TypeCode"),
          idx("IX_MandReq_Group", "GroupCode"),
          // The request list's order: it is read from this index without sorting.
          idx("IX_MandReq_DateID", "RequestDate NULLS FIRST, RequestID"),
          folded("IX_MandReq_EquipmentFolded", "EquipmentCode"), idx("IX_MandReq_Status", "Status"),
          idx("IX_MandReq_Priority", "Priority")}});
    // It has no key of its own, so RowKey is added; the index on RequestID is not unique, so one
    // request can hold several breakdown codes.
    t.push_back({"MaintenanceMandatoryRequestBreakdown",
                 {integer("RequestID"), txt("BreakdownCode", 10, true)},
                 {},
                 {},
                 {idx("IX_MandReqBreakdown_Request", "RequestID")}});
    // RequestID is a primary key here and not an identity as in the mandatory requests, so the
    // server does not number these rows and every insert must supply the value.
    t.push_back({"MaintenanceAutomaticRequest",
                 {integer("RequestID", true), txt("RequestTitle", 150), txt("TypeCode", 10),
                  txt("MaintenancePlanCode", 15), txt("GroupCode", 20), txt("EquipmentCode", 15),
                  txt("DepartmentCode", 15), txt("LocationCode", 15), txt("RequestBy", 20),
                  txt("Priority", 20), memo("Explanations"), txt("Status", 20), date("PredictedDate")},
                 {"RequestID"},
                 {},
                 {idx("IX_AutoReq_Plan", "MaintenancePlanCode"), idx("IX_AutoReq_Equipment", "EquipmentCode"),
                  idx("IX_AutoReq_EquipmentPlan", "EquipmentCode, MaintenancePlanCode, Status"),
                  idx("IX_AutoReq_Department", "DepartmentCode"), idx("IX_AutoReq_Location", "LocationCode"),
                  idx("IX_AutoReq_Type", "TypeCode"), idx("IX_AutoReq_Group", "GroupCode"),
                  idx("IX_AutoReq_DateID", "PredictedDate NULLS FIRST, RequestID"),
                  folded("IX_AutoReq_EquipmentFolded", "EquipmentCode"),
                  folded("IX_AutoReq_PlanFolded", "MaintenancePlanCode"), idx("IX_AutoReq_Status", "Status"),
                  idx("IX_AutoReq_Priority", "Priority")}});
    // WorkOrderNo is the primary key and is not numbered by the server; writeCalendarEvent turns
    // it into the event's EventID. The NULLS FIRST indexes place empty values first, as SQLite
    // does by default in ascending order, so walking the index gives one order on both engines.
    t.push_back(
        {"MaintenanceWorkorder",
         {integer("WorkOrderNo", true),
          txt("WorkOrderTitle", 150),
          flag("Automatic"),
          txt("TypeCode", 10),
          integer("RequestNo"),
          txt("MaintenancePlanCode", 15),
          txt("GroupCode", 10),
          txt("EquipmentCode", 15),
          txt("DepartmentCode", 15),
          txt("LocationCode", 15),
          txt("Priority", 20),
          txt("Status", 20),
          memo("Instructions"),
          money("TotalCost"),
          memo("ResultNotes"),
          date("ScheduledDate"),
          txt("ScheduledStartTime", 10),
          txt("ScheduledEndTime", 10),
          date("ServiceDate"),
          date("DownTime"),
          date("UpTime"),
          smallint("ResourceID")},
         {"WorkOrderNo"},
         {},
         {idx("IX_WO_Request", "RequestNo, Automatic"), idx("IX_WO_Plan", "MaintenancePlanCode"),
          idx("IX_WO_Department", "DepartmentCode"), idx("IX_WO_Location", "LocationCode"),
          idx("IX_WO_Type", "TypeCode"), idx("IX_WO_Group", "GroupCode"),
          idx("IX_WO_ScheduledDate", "ScheduledDate"),
          // The work-order lists' order, read backwards.
          idx("IX_WO_ServiceDateNo", "ServiceDate NULLS FIRST, WorkOrderNo"),
          folded("IX_WO_EquipmentFolded", "EquipmentCode"), folded("IX_WO_PlanFolded", "MaintenancePlanCode"),
          // A grid sorted or grouped by one of these columns: its order, the
          // key last, walked forwards or backwards.
          idx("IX_WO_EquipmentNo", "EquipmentCode NULLS FIRST, WorkOrderNo"),
          idx("IX_WO_StatusNo", "Status NULLS FIRST, WorkOrderNo"),
          idx("IX_WO_PriorityNo", "Priority NULLS FIRST, WorkOrderNo")}});
    // The lines have no key, and RowKey tells two equal lines apart. IX_WOChecklist_Line starts
    // with WorkOrderNo, so it also serves reads of one work order's lines.
    t.push_back({"MaintenanceWorkorderChecklist",
                 {integer("WorkOrderNo"), smallint("ItemNo"), txt("OperationCode", 20), flt("Duration"),
                  money("Cost"), memo("Note")},
                 {},
                 {},
                 // A work order's lines in the order of the operation-line list, which can then be read in
                 // the work orders' order without sorting the whole list.
                 {idx("IX_WOChecklist_Line", "WorkOrderNo, OperationCode, Duration, Cost"),
                  idx("IX_WOChecklist_Operation", "OperationCode"),
                  folded("IX_WOChecklist_OperationFolded", "OperationCode")}});
    // Quantity is what the part-row rules book against MaintenanceSparePart.CurrentQuantity,
    // matched by PartCode. The plain and folded PartCode indexes serve reads and filters by part.
    t.push_back({"MaintenanceWorkorderPart",
                 {integer("WorkOrderNo"), txt("PartCode", 25), flt("Quantity"), money("Cost"), memo("Note")},
                 {},
                 {},
                 // As for the checklist: the part-line list's order within a work order.
                 {idx("IX_WOPart_Line", "WorkOrderNo, PartCode, Quantity, Cost"),
                  idx("IX_WOPart_Part", "PartCode"), folded("IX_WOPart_PartFolded", "PartCode")}});
    // It is keyed by RowKey like the other detail lines, with one index for each side of the link.
    t.push_back({"MaintenanceWorkorderServiceman",
                 {integer("WorkOrderNo"), txt("EmployeeNo", 20), txt("Notes", 150)},
                 {},
                 {},
                 {idx("IX_WOServiceman_WO", "WorkOrderNo"), idx("IX_WOServiceman_Employee", "EmployeeNo")}});

    // Equipment.
    t.push_back(
        {"Equipment",
         {txt("EquipmentCode", 15, true),
          txt("Description", 150),
          txt("EquipmentTypeCode", 10),
          txt("GroupCode", 10),
          txt("Status", 15),
          txt("ManufaturerCode", 10), // spelt so since the first databases, which hold it
          txt("DepartmentCode", 10),
          txt("LocationCode", 10),
          money("WarrantyCost"),
          memo("WarrantyCoverage"),
          txt("Model", 50),
          smallint("ModelYear"),
          txt("SerialNo", 50),
          money("PurchaseAmount"),
          txt("Vendor", 50),
          memo("ModelNotes"),
          memo("GeneralNotes"),
          date("WarrantyStartDate"),
          date("WarrantyEndDate"),
          date("PurchaseDate"),
          txt("ResourceGroupCode", 20),
          txt("WorkCenterCode", 20)},
         {"EquipmentCode"},
         {},
         {idx("IX_Equipment_Type", "EquipmentTypeCode"), idx("IX_Equipment_Department", "DepartmentCode"),
          idx("IX_Equipment_Location", "LocationCode"), idx("IX_Equipment_Manufacturer", "ManufaturerCode"),
          idx("IX_Equipment_Group", "GroupCode"), idx("IX_Equipment_Status", "Status"),
          folded("IX_Equipment_CodeFolded", "EquipmentCode")}});
    // There is no key. Work-order posting updates LastMaintenanceDate by EquipmentCode and
    // PlanCode, the two columns of IX_EqPlan_Equipment, and every row that matches both gets the
    // date.
    t.push_back({"EquipmentMaintenancePlan",
                 {txt("EquipmentCode", 15), txt("PlanCode", 15), flt("Period"), date("LastMaintenanceDate")},
                 {},
                 {},
                 {idx("IX_EqPlan_Equipment", "EquipmentCode, PlanCode"), idx("IX_EqPlan_Plan", "PlanCode")}});
    // CalibrationDate is required, and the table has no key, so RowKey is added.
    t.push_back({"EquipmentCalibration",
                 {txt("EquipmentCode", 15), date("CalibrationDate", true), txt("CalibrationTitle", 150),
                  txt("CalibrationNo", 15), txt("CalibrationBy", 80), memo("Notes")},
                 {},
                 {},
                 {idx("IX_EqCalibration_Equipment", "EquipmentCode")}});
    {
        // The loop appends eight text columns, Field1 to Field8, each 80 characters wide, after
        // EquipmentCode; the loop bound alone sets how many there are.
        TableDef flex{"EquipmentFlexible", {txt("EquipmentCode", 15)}, {}, {}, {}};
        for (int i = 1; i <= 8; ++i)
            flex.columns.push_back({QStringLiteral("Field%1").arg(i), FieldType::Text, 80, false});
        flex.indexes.push_back(idx("IX_EqFlexible_Equipment", "EquipmentCode"));
        t.push_back(flex);
        // Ten title columns, Field1 to Field10, each 20 characters wide, and no key column, so
        // only RowKey identifies a row; createDatabase seeds one row.
        TableDef labels{"EquipmentFlexibleFieldLabel", {}, {}, {}, {}};
        for (int i = 1; i <= 10; ++i)
            labels.columns.push_back({QStringLiteral("Field%1").arg(i), FieldType::Text, 20, false});
        t.push_back(labels);
    }

    // Maintenance plans.
    t.push_back(
        {"MaintenancePlan",
         {txt("PlanCode", 15, true), txt("PlanName", 150), txt("EquipmentTypeCode", 10), flt("Duration"),
          flt("ServicemanCount"), flt("Period"), memo("Explanations"), memo("Instructions")},
         {"PlanCode"},
         {},
         {idx("IX_Plan_EquipmentType", "EquipmentTypeCode")}});
    // Plan detail lines keyed by RowKey and read by PlanCode, like the spare-part lines below.
    t.push_back({"MaintenancePlanChecklist",
                 {txt("PlanCode", 15), smallint("ItemNo"), txt("OperationCode", 20), flt("Duration")},
                 {},
                 {},
                 {idx("IX_PlanChecklist_Plan", "PlanCode")}});
    t.push_back({"MaintenancePlanSparePart",
                 {txt("PlanCode", 15), txt("PartCode", 25), flt("Quantity")},
                 {},
                 {},
                 {idx("IX_PlanSparePart_Plan", "PlanCode")}});

    // Descriptions.
    t.push_back(
        {"MaintenanceSparePart",
         {txt("PartCode", 25, true), txt("PartName", 100), txt("GroupCode", 15), memo("Explanations"),
          txt("Manufacturer", 50), txt("ManufacturersPartCode", 25), txt("Vendor", 50), money("Price"),
          txt("Unit", 15), flt("ReorderPoint"), flt("Maximum"), flt("CurrentQuantity")},
         {"PartCode"},
         {},
         {}});
    // The description tables use natural keys: the code itself is the NOT NULL primary key, with
    // no identity column.
    t.push_back({"MaintenanceServiceman",
                 {txt("EmployeeNo", 20, true), txt("EmployeeName", 80), memo("Notes"), money("Cost")},
                 {"EmployeeNo"},
                 {},
                 {}});
    // Only DepartmentCode gets an index; LocationCode is already covered as the primary key.
    t.push_back(
        {"MaintenanceLocation",
         {txt("LocationCode", 15, true), txt("LocationName", 150), memo("Notes"), txt("DepartmentCode", 10)},
         {"LocationCode"},
         {},
         {idx("IX_Location_Department", "DepartmentCode")}});
    t.push_back({"MaintenanceOperation",
                 {txt("OperationCode", 20, true), txt("OperationName", 150), txt("GroupCode", 10),
                  memo("Notes"), flt("Duration"), smallint("ServicemanCount"), txt("WorkInstructions", 150)},
                 {"OperationCode"},
                 {},
                 {}});
    t.push_back({"Department",
                 {txt("DepartmentNo", 10, true), txt("DepartmentName", 100), memo("Explanations")},
                 {"DepartmentNo"},
                 {},
                 {}});

    // Code tables, edited in their pick lists.
    t.push_back(
        {"MaintenanceRequestType", {txt("TypeCode", 10, true), txt("TypeName", 100)}, {"TypeCode"}, {}, {}});
    // The code tables share one shape: a NOT NULL code as the primary key and a name, with no
    // further index.
    t.push_back({"MaintenanceWorkOrderType",
                 {txt("TypeCode", 10, true), txt("TypeName", 100)},
                 {"TypeCode"},
                 {},
                 {}});
    t.push_back({"EquipmentType", {txt("TypeCode", 10, true), txt("TypeName", 100)}, {"TypeCode"}, {}, {}});
    t.push_back({"EquipmentManufacturer",
                 {txt("ManufacturerCode", 10, true), txt("ManufacturerName", 100)},
                 {"ManufacturerCode"},
                 {},
                 {}});
    t.push_back({"MaintenanceBreakdown",
                 {txt("BreakdownCode", 10, true), txt("BreakdownName", 100)},
                 {"BreakdownCode"},
                 {},
                 {}});
    t.push_back({"Employee", {txt("EmployeeNo", 20, true), txt("FullName", 80)}, {"EmployeeNo"}, {}, {}});
    t.push_back({"MaintenanceRequestBy",
                 {txt("EmployeeNo", 20, true), txt("EmployeeName", 80)},
                 {"EmployeeNo"},
                 {},
                 {}});

    // Users and rights. The password column holds an Argon2id hash. The
    // name key is the user name case-folded by the program
    // (kelmora::caseFoldKey): its unique index makes user names unique
    // regardless of letter case in the same way on both engines.
    t.push_back({"Role", {integer("RoleID", true), txt("RoleDescription", 50)}, {}, "RoleID", {}});
    // UserNameKey is a NOT NULL memo. Its unique index is written out in full because idx cannot
    // set unique. upgradeDatabase adds the same column and creates an index of the same name on
    // older databases.
    t.push_back(
        {"User",
         {txt("UserName", 60, true), txt("Password", 255), integer("RoleID"), memo("UserNameKey", true)},
         {"UserName"},
         {},
         {{QStringLiteral("UX_User_NameKey"), QStringLiteral("UserNameKey"), true}}});
    // This table has no key and holds one row per user and screen. createDatabase seeds one row
    // with Insert/Delete for each screen name for Admin.
    t.push_back({"MaintenanceAuthority",
                 {txt("UserName", 25), txt("ScreenName", 50), txt("Authority", 50), blob("Visible")},
                 {},
                 {},
                 {idx("IX_Authority_User", "UserName")}});

    // Counters, calendar, settings.
    t.push_back({"NumberCounter",
                 {integer("MaintenanceMandatoryReqID"), integer("MaintenancePreventiveReqID"),
                  integer("MaintenanceWorkOrderID")},
                 {},
                 {},
                 {}});
    // ResourceID is an identity numbered by the server; calendar events copy a work order's
    // ResourceID.
    t.push_back(
        {"MaintenanceClndResources",
         {integer("ResourceID", true), txt("Caption", 32), integer("TitleColor"), smallint("ImageIndex"),
          memo("TimeBlockLinks"), flag("ReadOnly"), integer("ConflictingAppt"), integer("ApptBufferTime"),
          txt("ResourceDateFormat", 25), flag("Visible")},
         {},
         "ResourceID",
         {idx("IX_ClndResources_Caption", "Caption")}});
    // EventID is text of up to 36 characters and serves as the primary key. Work-order events use
    // the work-order number as their id, so writeCalendarEvent finds and edits the same event on
    // each post. Subject holds 75 characters, which limits the equipment and plan names written
    // into it.
    t.push_back({"MaintenanceClndEvents",
                 {txt("EventID", 36, true),
                  smallint("ResourceID"),
                  txt("Subject", 75),
                  txt("Location", 75),
                  date("StartDate"),
                  txt("StartTime", 10),
                  date("EndDate"),
                  txt("EndTime", 10),
                  date("DueDate"),
                  flag("Private"),
                  txt("CreatedBy", 15),
                  date("CreatedOn"),
                  txt("OwnedBy", 50),
                  flt("PercentComplete"),
                  txt("Status", 20),
                  txt("EventTypeName", 32),
                  txt("Contact", 25),
                  flt("BackColor"),
                  flt("FontColor"),
                  txt("FontStyle", 10),
                  smallint("FontSize"),
                  txt("Priority", 15),
                  memo("Notes"),
                  flt("IconIndex"),
                  flt("EventKind"),
                  txt("AlarmFileName", 50),
                  flag("AlarmSet"),
                  flag("Done"),
                  memo("AlarmMsg"),
                  flt("AlarmLeadIndex"),
                  flag("Reminder"),
                  txt("ReminderTime", 8),
                  date("ReminderDate"),
                  txt("ShowTimeAs", 15),
                  integer("CategoryIndex"),
                  flag("AllDay"),
                  txt("RecurrenceID", 36),
                  memo("ExceptionFields"),
                  txt("ShareID", 36),
                  memo("Attachments"),
                  txt("EventCode", 25),
                  flag("Exclusive")},
                 {"EventID"},
                 {},
                 {}});
    // CalendarDate is required but is not a key, so rows are told apart by RowKey.
    t.push_back({"CalendarNote", {date("CalendarDate", true), memo("CalendarNote")}, {}, {}, {}});
    // A settings table without a key; createDatabase seeds one row with IISServer set.
    t.push_back({"GeneralSettings",
                 {txt("ConnectionString", 255), smallint("RevisionNumberFormat"), smallint("NoticeFolderDay"),
                  flag("NoticeActive"), txt("EmailNoticeHeader1", 255), txt("EmailNoticeHeader2", 255),
                  memo("EmailNoticeMessage"), flag("SendFile"), flag("EmailDisplay"),
                  txt("IntranetPage", 200), flag("ShowIntranetPage"), txt("IISServer", 80)},
                 {},
                 {},
                 {}});

    // Tables of the production system that shares the database; the
    // equipment report reads them.
    t.push_back({"ProductionCapacityResourceGroup",
                 {txt("ResourceGroupCode", 20, true), txt("ResourceGroupDescription", 100)},
                 {"ResourceGroupCode"},
                 {},
                 {}});
    // Natural-keyed like the code tables; Equipment stores codes from these tables in its
    // ResourceGroupCode and WorkCenterCode columns.
    t.push_back({"ProductionWorkCenter",
                 {txt("WorkCenterCode", 20, true), txt("WorkCenterName", 100)},
                 {"WorkCenterCode"},
                 {},
                 {}});
    // tables() keeps the only copy of this result, and every lookup reads that copy.
    return t;
}

} // namespace

// A linear search by column name without regard to letter case; null when no column matches. The
// pointer stays valid because the catalogue never changes after tables() builds it.
const ColumnDef* TableDef::column(const QString& name) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Built on the first call only. The language runs that initialization once even with concurrent
// callers, and every pointer returned by table() or column() points into this vector.
const std::vector<TableDef>& tables() {
    static const std::vector<TableDef> all = buildTables();
    return all;
}

// Accepts a name with or without the schema, in any letter case; for example, "DBO.user" becomes
// "user" and matches User. It returns null when no table matches, and addListIndexes then has
// nothing to create.
const TableDef* table(const QString& name) {
    QString bare = name;
    if (bare.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive))
        bare = bare.mid(4);
    for (const TableDef& t : tables())
        if (t.name.compare(bare, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace kelmora::schema
