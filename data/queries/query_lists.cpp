/*
 * Holds the seven list queries as data and writes the statement of any of them from the filter
 * boxes' texts. build() fills a table of ListDef values once, and listDefs() and listDef() hand
 * out that shared table. listStatement() walks a list's filters in order: it skips empty boxes and
 * appends each used condition with its bound values, so the '?' marks and the values always line
 * up. prepareList() copies the finished statement and settings into a db::Query, and runList()
 * prepares and then opens it. A date box that cannot be read throws FilterError before the query
 * is changed.
 */
#include "data/queries/query_lists.h"

#include "data/stored_words.h"
#include "i18n/message_keys.h"
#include "platform/core/date_format.h"
#include "platform/db/query.h"

namespace kelmora::data::queries {

namespace {

using db::FieldDef;
using db::FieldType;

// Base of the field helpers below: the name is read as Latin-1 and size stays 0 unless given, as
// it is for every non-text field.
FieldDef field(const char* name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}
// Overloaded with the ListFilter text(box, condition) below; the second argument picks the
// overload, so text("RequestTitle", 150) makes a field and text("Edit6", "AND ...") makes a
// filter.
FieldDef text(const char* name, int size) {
    return field(name, FieldType::Text, size);
}
FieldDef integer(const char* name) {
    return field(name, FieldType::Integer);
}
// displayFormat is set only when a format is passed; otherwise FieldDef keeps its own default, as
// for RequestDate, which passes none.
FieldDef date(const char* name, const char* format = nullptr) {
    FieldDef f = field(name, FieldType::DateTime);
    if (format)
        f.displayFormat = QString::fromLatin1(format);
    return f;
}

// A filter whose box text is bound exactly as typed.
ListFilter text(const char* box, const char* condition) {
    return {QString::fromLatin1(box), QString::fromLatin1(condition), FilterValue::Text};
}
// A filter whose box text must parse as a date; listStatement() throws FilterError when it does
// not.
ListFilter day(const char* box, const char* condition) {
    return {QString::fromLatin1(box), QString::fromLatin1(condition), FilterValue::Date};
}
// A filter whose box text is widened to all its stored spellings by wordSpellings().
ListFilter word(const char* box, const char* condition) {
    return {QString::fromLatin1(box), QString::fromLatin1(condition), FilterValue::Word};
}

// The spellings a word of a fixed list is stored in: every text of the
// catalogue key it stands for, the word itself first; the word alone when
// it stands for none.
QStringList wordSpellings(const QString& word) {
    namespace key = i18n::key;
    // Only the Active, Pending and Normal keys are looked up; an empty key means the typed word is
    // none of them, so it is compared as typed.
    const QString k = storedWordKey(word, {key::Active, key::Pending, key::Normal});
    if (k.isEmpty())
        return {word};
    // The typed word goes first so its value is bound first; contains() drops repeats, so a
    // catalogue text equal to the typed word is not bound twice.
    QStringList spellings{word};
    for (const QString& text : storedWordTexts(k.toLatin1().constData()))
        if (!spellings.contains(text))
            spellings << text;
    return spellings;
}

// The statements of the three work-order lists share their filters but for
// the list's own box in front.
std::vector<ListFilter> workOrderFilters(const char* plan, const char* equipment, const char* department,
                                         const char* location, const char* type, const char* from,
                                         const char* to, const char* priority, const char* status) {
    // The returned order is the order the conditions and their values are appended, so callers
    // insert their extra boxes by index into this vector: index 5 is the from-date filter, index 0
    // the plan filter.
    return {text(plan, "AND Workorder.MaintenancePlanCode = ?"),
            text(equipment, "AND Workorder.EquipmentCode = ?"),
            text(department, "AND Workorder.DepartmentCode = ?"),
            text(location, "AND Workorder.LocationCode = ?"),
            text(type, "AND Workorder.TypeCode = ?"),
            day(from, "AND Workorder.ServiceDate >= ?"),
            day(to, "AND Workorder.ServiceDate <= ?"),
            word(priority, "AND  Workorder.Priority = ?"),
            word(status, "AND  Workorder.Status = ?")};
}

// Work orders without a service date come after every dated one, on both
// engines; rows of one date keep one order, so that a list read again from
// its start gives its rows in the same places.
const char* const kWorkOrderOrder =
    "ORDER BY Workorder.ServiceDate DESC NULLS LAST, Workorder.WorkOrderNo DESC";

// Each braced entry fills ListDef in member order: query, dataSource, lines, filters, orderBy,
// fields, keyField, resultOrder, rowKey. Every fixed statement ends with its WHERE line, so each
// filter condition, which begins with AND, can follow it directly.
std::vector<ListDef> build() {
    std::vector<ListDef> lists;

    // Requests are listed oldest first, with undated ones ahead of all dated ones; RequestID
    // breaks ties so that rows of one date keep one order.
    lists.push_back(
        {"RequestQuery",
         "RequestQS",
         {"SELECT Mandatoryrequest.RequestID, Mandatoryrequest.RequestDate,",
          " Mandatoryrequest.RequestTitle, Mandatoryrequest.EquipmentCode, Equipment.Description,",
          " Department.DepartmentName, Location.LocationName, Requesttype.TypeName, "
          "Mandatoryrequest.RequestBy,",
          " Mandatoryrequest.Priority, Requestby.FullName, Mandatoryrequest.Status",
          "FROM dbo.MaintenanceMandatoryRequest Mandatoryrequest",
          " LEFT OUTER JOIN dbo.MaintenanceRequestType Requesttype",
          "   ON  (Mandatoryrequest.TypeCode = Requesttype.TypeCode)",
          " LEFT OUTER JOIN dbo.Employee Requestby",
          "   ON  (Mandatoryrequest.RequestBy = Requestby.EmployeeNo)",
          " LEFT OUTER JOIN dbo.Equipment Equipment",
          "   ON  (Mandatoryrequest.EquipmentCode = Equipment.EquipmentCode)",
          " LEFT OUTER JOIN dbo.Department Department",
          "   ON  (Mandatoryrequest.DepartmentCode = Department.DepartmentNo)",
          " LEFT OUTER JOIN dbo.MaintenanceLocation Location",
          "   ON  (Mandatoryrequest.LocationCode = Location.LocationCode)",
          "WHERE ( Mandatoryrequest.RequestID>0 )"},
         {text("Edit6", "AND Mandatoryrequest.EquipmentCode = ?"),
          text("Edit3", "AND Mandatoryrequest.DepartmentCode = ?"),
          text("Edit1", "AND Mandatoryrequest.LocationCode = ?"),
          text("Edit12", "AND Mandatoryrequest.TypeCode = ?"),
          text("Edit7", "AND Mandatoryrequest.GroupCode = ?"),
          day("Edit4", "AND Mandatoryrequest.RequestDate >= ?"),
          day("Edit5", "AND Mandatoryrequest.RequestDate <= ?"),
          word("ComboBox1", "AND  Mandatoryrequest.Priority = ?"),
          word("ComboBox2", "AND  Mandatoryrequest.Status = ?")},
         "ORDER BY Mandatoryrequest.RequestDate ASC NULLS FIRST, Mandatoryrequest.RequestID",
         {integer("RequestID"), date("RequestDate"), text("RequestTitle", 150), text("EquipmentCode", 15),
          text("Description", 150), text("DepartmentName", 100), text("LocationName", 150),
          text("TypeName", 100), text("Priority", 20), text("Status", 20), text("RequestBy", 20),
          text("FullName", 80)},
         "RequestID",
         "RequestDate ASC NULLS FIRST, RequestID",
         {"RequestID"}});

    // PredictedDate is selected AS RequestDate, so orderBy names the table column while
    // resultOrder and the fields use the alias; both describe the same order.
    lists.push_back(
        {"AutoRequestQuery",
         "AutoRequestQS",
         {"SELECT Automaticrequest.RequestID, Automaticrequest.RequestTitle,",
          " Automaticrequest.EquipmentCode, Equipment.Description, Department.DepartmentName,",
          " Location.LocationName, Requesttype.TypeName, Automaticrequest.Priority, "
          "Automaticrequest.MaintenancePlanCode,",
          " Automaticrequest.Status, Automaticrequest.PredictedDate AS RequestDate",
          "FROM dbo.MaintenanceAutomaticRequest Automaticrequest",
          " LEFT OUTER JOIN dbo.MaintenanceRequestType Requesttype",
          "   ON  (Automaticrequest.TypeCode = Requesttype.TypeCode)",
          " LEFT OUTER JOIN dbo.Equipment Equipment",
          "   ON  (Automaticrequest.EquipmentCode = Equipment.EquipmentCode)",
          " LEFT OUTER JOIN dbo.Department Department",
          "   ON  (Automaticrequest.DepartmentCode = Department.DepartmentNo)",
          " LEFT OUTER JOIN dbo.MaintenanceLocation Location",
          "   ON  (Automaticrequest.LocationCode = Location.LocationCode)",
          "WHERE ( Automaticrequest.RequestID>0 )"},
         {text("Edit2", "AND Automaticrequest.MaintenancePlanCode = ?"),
          text("Edit6", "AND Automaticrequest.EquipmentCode = ?"),
          text("Edit3", "AND Automaticrequest.DepartmentCode = ?"),
          text("Edit1", "AND Automaticrequest.LocationCode = ?"),
          text("Edit12", "AND Automaticrequest.TypeCode = ?"),
          text("Edit7", "AND Automaticrequest.GroupCode = ?"),
          day("Edit4", "AND Automaticrequest.PredictedDate >= ?"),
          day("Edit5", "AND Automaticrequest.PredictedDate <= ?"),
          word("ComboBox1", "AND  Automaticrequest.Priority = ?"),
          word("ComboBox2", "AND  Automaticrequest.Status = ?")},
         "ORDER BY Automaticrequest.PredictedDate ASC NULLS FIRST, Automaticrequest.RequestID",
         {integer("RequestID"), text("RequestTitle", 150), date("RequestDate"), text("EquipmentCode", 15),
          text("Description", 150), text("DepartmentName", 100), text("LocationName", 150),
          text("TypeName", 100), text("MaintenancePlanCode", 15), text("Status", 20), text("Priority", 20)},
         "RequestID",
         "RequestDate ASC NULLS FIRST, RequestID",
         {"RequestID"}});

    // The order is kWorkOrderOrder; resultOrder repeats it with the result's column names for the
    // grid.
    lists.push_back(
        {"WOQuery",
         "WOQS",
         {"SELECT Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo,",
          "Workordertype.TypeName, Department.DepartmentName, Location.LocationName,",
          "Workorder.EquipmentCode, Equipment.Description, Maintenanceplan.PlanCode,",
          "Maintenanceplan.PlanName, Workorder.ScheduledDate, Workorder.ServiceDate, "
          "Workorder.DownTime,",
          "Workorder.UpTime, Workorder.TotalCost,", "Workorder.Priority, Workorder.Status",
          "FROM dbo.MaintenanceWorkorder Workorder",
          "   LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype",
          "   ON  (Workorder.TypeCode = Workordertype.TypeCode)",
          "   LEFT OUTER JOIN dbo.Equipment Equipment",
          "   ON  (Workorder.EquipmentCode = Equipment.EquipmentCode)",
          "   LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan",
          "   ON  (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)",
          "   LEFT OUTER JOIN dbo.Department Department",
          "   ON  (Workorder.DepartmentCode = Department.DepartmentNo)",
          "   LEFT OUTER JOIN dbo.MaintenanceLocation Location",
          "   ON  (Workorder.LocationCode = Location.LocationCode)", "WHERE ( Workorder.WorkOrderNo>0 )"},
         [] {
             // Inserting at begin() + 5 puts the group box after the five code boxes and before
             // the from-date box. With the shared vector (plan, equipment, department, location,
             // type, from, …), the group condition lands at index 5.
             auto f = workOrderFilters("Edit15", "Edit11", "Edit8", "Edit14", "Edit13", "Edit9", "Edit10",
                                       "ComboBox3", "ComboBox4");
             f.insert(f.begin() + 5, text("Edit16", "AND Workorder.GroupCode = ?"));
             return f;
         }(),
         kWorkOrderOrder,
         {integer("WorkOrderNo"), text("WorkOrderTitle", 150), integer("RequestNo"), text("TypeName", 100),
          text("DepartmentName", 100), text("LocationName", 150), text("EquipmentCode", 15),
          text("Description", 150), text("PlanCode", 15), text("PlanName", 150),
          date("ScheduledDate", "MM/DD/YY HH:MM"), date("ServiceDate", "MM/DD/YY HH:MM"),
          date("DownTime", "MM/DD/YY HH:MM"), date("UpTime", "MM/DD/YY HH:MM"),
          field("TotalCost", FieldType::Currency), text("Priority", 20), text("Status", 20)},
         "WorkOrderNo",
         "ServiceDate DESC NULLS LAST, WorkOrderNo DESC",
         {"WorkOrderNo"}});

    // One row per part line. The IS NOT NULL test drops work orders that have no parts, and the
    // NOT EXISTS keeps, of lines equal in work order, part, quantity and cost, only the one with
    // the lowest RowKey; IS NOT DISTINCT FROM makes two NULL quantities or costs count as equal.
    lists.push_back(
        {"WOPartQuery",
         "WOPartQS",
         {"SELECT Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo,",
          "Workordertype.TypeName, Department.DepartmentName, Workorder.EquipmentCode,",
          "Equipment.Description, Maintenanceplan.PlanCode, Maintenanceplan.PlanName,",
          "Workorder.ServiceDate, Workorder.DownTime, Workorder.UpTime, Workorder.TotalCost,",
          "Workorder.Priority, Workorder.Status, Workorderpart.PartCode, Workorderpart.Quantity,",
          "Workorderpart.Cost, Sparepart.PartName", "FROM dbo.MaintenanceWorkorder Workorder",
          "   LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype",
          "   ON  (Workorder.TypeCode = Workordertype.TypeCode)",
          "   LEFT OUTER JOIN dbo.Equipment Equipment",
          "   ON  (Workorder.EquipmentCode = Equipment.EquipmentCode)",
          "   LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan",
          "   ON  (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)",
          "   LEFT OUTER JOIN dbo.Department Department",
          "   ON  (Workorder.DepartmentCode = Department.DepartmentNo)",
          "   LEFT OUTER JOIN dbo.MaintenanceWorkorderPart Workorderpart",
          "   ON  (Workorder.WorkOrderNo = Workorderpart.WorkOrderNo)",
          "   LEFT OUTER JOIN dbo.MaintenanceSparePart Sparepart",
          "   ON  (Workorderpart.PartCode = Sparepart.PartCode)",
          "WHERE ( Workorderpart.PartCode is not null )",
          // Of lines alike in every column listed, the first one stands for them all.
          "AND NOT EXISTS (SELECT 1 FROM dbo.MaintenanceWorkorderPart Sameline",
          "   WHERE Sameline.WorkOrderNo = Workorderpart.WorkOrderNo AND Sameline.PartCode = "
          "Workorderpart.PartCode",
          "   AND Sameline.Quantity IS NOT DISTINCT FROM Workorderpart.Quantity",
          "   AND Sameline.Cost IS NOT DISTINCT FROM Workorderpart.Cost AND Sameline.RowKey < "
          "Workorderpart.RowKey)"},
         [] {
             // The part box goes to the front, so its condition and value come before all the
             // shared ones.
             auto f = workOrderFilters("Edit35", "Edit32", "Edit29", "Edit34", "Edit33", "Edit30", "Edit31",
                                       "ComboBox7", "ComboBox8");
             f.insert(f.begin(), text("Edit18", "AND Workorderpart.PartCode = ?"));
             return f;
         }(),
         QString::fromLatin1(kWorkOrderOrder) +
             QStringLiteral(", Workorderpart.PartCode, Workorderpart.Quantity, Workorderpart.Cost"),
         {integer("WorkOrderNo"), text("WorkOrderTitle", 150), integer("RequestNo"), text("TypeName", 100),
          text("DepartmentName", 100), text("EquipmentCode", 15), text("Description", 150),
          text("PlanCode", 15), text("PlanName", 150), date("ServiceDate"), date("UpTime"), date("DownTime"),
          field("TotalCost", FieldType::Currency), text("Priority", 20), text("Status", 20),
          text("PartCode", 25), field("Quantity", FieldType::Float), field("Cost", FieldType::Currency),
          text("PartName", 100)},
         "WorkOrderNo",
         "ServiceDate DESC NULLS LAST, WorkOrderNo DESC, PartCode, Quantity, Cost",
         {"WorkOrderNo", "PartCode", "Quantity", "Cost"}});

    // The same scheme as the part list, for checklist lines: one row per distinct operation,
    // duration and cost of a work order, with the lowest RowKey kept, and ordered by those columns
    // after the work-order order.
    lists.push_back(
        {"WOOperationQuery",
         "WOOperationQS",
         {"SELECT Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo, "
          "Workordertype.TypeName,",
          " Department.DepartmentName, Workorder.EquipmentCode, Equipment.Description, "
          "Maintenanceplan.PlanCode,",
          " Maintenanceplan.PlanName, Workorder.ServiceDate, Workorder.DownTime, Workorder.UpTime, "
          "Workorder.TotalCost,",
          " Workorder.Priority, Workorder.Status, Workorderchecklist.OperationCode, Operation.OperationName,",
          " Workorderchecklist.Duration, Workorderchecklist.Cost",
          "FROM dbo.MaintenanceWorkorder Workorder",
          "   LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype",
          "   ON  (Workorder.TypeCode = Workordertype.TypeCode)",
          "   LEFT OUTER JOIN dbo.Equipment Equipment",
          "   ON  (Workorder.EquipmentCode = Equipment.EquipmentCode)",
          "   LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan",
          "   ON  (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)",
          "   LEFT OUTER JOIN dbo.Department Department",
          "   ON  (Workorder.DepartmentCode = Department.DepartmentNo)",
          "   LEFT OUTER JOIN dbo.MaintenanceWorkorderChecklist Workorderchecklist",
          "   ON  (Workorder.WorkOrderNo = Workorderchecklist.WorkOrderNo)",
          "   LEFT OUTER JOIN dbo.MaintenanceOperation Operation",
          "   ON  (Workorderchecklist.OperationCode = Operation.OperationCode)",
          "WHERE ( Workorderchecklist.OperationCode is not null )",
          "AND NOT EXISTS (SELECT 1 FROM dbo.MaintenanceWorkorderChecklist Sameline",
          "   WHERE Sameline.WorkOrderNo = Workorderchecklist.WorkOrderNo",
          "   AND Sameline.OperationCode = Workorderchecklist.OperationCode",
          "   AND Sameline.Duration IS NOT DISTINCT FROM Workorderchecklist.Duration",
          "   AND Sameline.Cost IS NOT DISTINCT FROM Workorderchecklist.Cost",
          "   AND Sameline.RowKey < Workorderchecklist.RowKey)"},
         [] {
             auto f = workOrderFilters("Edit43", "Edit40", "Edit37", "Edit42", "Edit41", "Edit38", "Edit39",
                                       "ComboBox9", "ComboBox10");
             // The operation box goes first, ahead of the shared work-order filters.
             f.insert(f.begin(), text("Edit19", "AND Workorderchecklist.OperationCode = ?"));
             return f;
         }(),
         QString::fromLatin1(kWorkOrderOrder) +
             QStringLiteral(", Workorderchecklist.OperationCode, Workorderchecklist.Duration, "
                            "Workorderchecklist.Cost"),
         {integer("WorkOrderNo"), text("WorkOrderTitle", 150), integer("RequestNo"), text("TypeName", 100),
          text("DepartmentName", 100), text("EquipmentCode", 15), text("Description", 150),
          text("PlanCode", 15), text("PlanName", 150), date("ServiceDate"), date("DownTime"), date("UpTime"),
          field("TotalCost", FieldType::Float), text("Priority", 20), text("Status", 20),
          text("OperationCode", 20), text("OperationName", 150), field("Duration", FieldType::Float),
          field("Cost", FieldType::Float)},
         "WorkOrderNo",
         "ServiceDate DESC NULLS LAST, WorkOrderNo DESC, OperationCode, Duration, Cost",
         {"WorkOrderNo", "OperationCode", "Duration", "Cost"}});

    // The <> '' test leaves out equipment with an empty code and, as a comparison with NULL is
    // never true, equipment with no code at all.
    lists.push_back(
        {"EquipmentQuery",
         "EquipmentQS",
         {"SELECT Equipment.EquipmentCode, Equipment.Description, Equipmenttype.TypeName,",
          " Department.DepartmentName, Manufacturer.ManufacturerName, Location.LocationName,",
          " Equipment.Model, Equipment.ModelYear, Equipment.SerialNo, Equipment.PurchaseDate, "
          "Equipment.Status",
          "FROM dbo.Equipment Equipment", " LEFT OUTER JOIN dbo.EquipmentType Equipmenttype",
          "  ON  (Equipment.EquipmentTypeCode = Equipmenttype.TypeCode)",
          " LEFT OUTER JOIN dbo.Department Department",
          "  ON  (Equipment.DepartmentCode = Department.DepartmentNo)",
          " LEFT OUTER JOIN dbo.MaintenanceLocation Location",
          "  ON  (Equipment.LocationCode = Location.LocationCode)",
          " LEFT OUTER JOIN dbo.EquipmentManufacturer Manufacturer",
          "  ON  (Equipment.ManufaturerCode = Manufacturer.ManufacturerCode)",
          "WHERE ( Equipment.EquipmentCode <> '' )"},
         {text("Edit22", "AND Equipment.EquipmentCode = ?"),
          text("Edit17", "AND Equipment.DepartmentCode = ?"),
          text("Edit25", "AND Equipment.LocationCode = ?"),
          text("Edit24", "AND Equipment.EquipmentTypeCode = ?"),
          text("Edit27", "AND Equipment.GroupCode = ?"), word("ComboBox6", "AND  Equipment.Status = ?"),
          // The plan box keeps the equipment that has that plan.
          text("Edit26", "AND EXISTS (SELECT 1 FROM dbo.EquipmentMaintenancePlan Equipmentplan"
                         " WHERE Equipmentplan.EquipmentCode = Equipment.EquipmentCode"
                         " AND Equipmentplan.PlanCode = ?)")},
         "ORDER BY Equipment.EquipmentCode",
         {text("EquipmentCode", 15), text("Description", 150), text("TypeName", 100),
          text("DepartmentName", 100), text("ManufacturerName", 100), text("LocationName", 150),
          text("Model", 50), date("PurchaseDate"), field("ModelYear", FieldType::SmallInt),
          text("SerialNo", 50), text("Status", 15)},
         "EquipmentCode",
         "EquipmentCode",
         {"EquipmentCode"}});

    // Plans are listed once each: their checklist and spare-part tables appear only inside EXISTS,
    // never in the FROM list, so several matching rows do not repeat a plan.
    lists.push_back(
        {"MPlanQuery",
         "MPlanQS",
         {"SELECT Maintenanceplan.PlanCode, Maintenanceplan.PlanName, Equipmenttype.TypeName,",
          " Maintenanceplan.Duration, Maintenanceplan.ServicemanCount, Maintenanceplan.Period",
          "FROM dbo.MaintenancePlan Maintenanceplan", "  LEFT OUTER JOIN dbo.EquipmentType Equipmenttype",
          "   ON  (Maintenanceplan.EquipmentTypeCode = Equipmenttype.TypeCode)",
          "WHERE ( Maintenanceplan.PlanCode <> '' )"},
         {text("Edit20", "AND Maintenanceplan.EquipmentTypeCode = ?"),
          // The plan's checklist and spare-part rows only decide whether it is listed.
          text("Edit23", "AND EXISTS (SELECT 1 FROM dbo.MaintenancePlanChecklist Maintenanceplanchecklist"
                         " WHERE Maintenanceplanchecklist.PlanCode = Maintenanceplan.PlanCode"
                         " AND Maintenanceplanchecklist.OperationCode = ?)"),
          text("Edit21", "AND EXISTS (SELECT 1 FROM dbo.MaintenancePlanSparePart Maintenanceplansparepart"
                         " WHERE Maintenanceplansparepart.PlanCode = Maintenanceplan.PlanCode"
                         " AND Maintenanceplansparepart.PartCode = ?)")},
         "ORDER BY Maintenanceplan.PlanCode",
         {text("PlanCode", 15), text("PlanName", 150), text("TypeName", 100),
          field("Duration", FieldType::Float), field("ServicemanCount", FieldType::Float),
          field("Period", FieldType::Float)},
         "PlanCode",
         "PlanCode",
         {"PlanCode"}});
    // The vector's order is the order listDefs() reports, and so the order in which listDef()
    // searches.
    return lists;
}

} // namespace

// Built on the first call and kept for the life of the process; the local static's initialisation
// runs once even with concurrent first calls, and the pointers listDef() returns stay valid.
const std::vector<ListDef>& listDefs() {
    static const std::vector<ListDef> all = build();
    return all;
}

// Linear search with exact, case-sensitive QString equality on ListDef::query; the first match
// wins, and a name matching no list gives nullptr.
const ListDef* listDef(const QString& query) {
    for (const ListDef& l : listDefs())
        if (l.query == query)
            return &l;
    return nullptr;
}

// The message reads like `Edit4: "xyz" is not a date`; box and text are also kept separately for
// callers that point the user at the box.
FilterError::FilterError(const QString& box, const QString& text)
    : std::runtime_error(QStringLiteral("%1: \"%2\" is not a date").arg(box, text).toStdString())
    , m_box(box)
    , m_text(text) {}

// A box missing from texts gives an empty QString from QHash::value and is skipped like an empty
// box; a text of blanks only is not empty and is used.
ListStatement listStatement(const ListDef& list, const FilterTexts& texts) {
    ListStatement s;
    s.lines = list.lines;
    // Conditions and values are appended in filter order, and each used filter adds exactly as
    // many values as its line has '?' marks.
    for (const ListFilter& f : list.filters) {
        const QString value = texts.value(f.box);
        if (value.isEmpty())
            continue;
        if (f.value == FilterValue::Date) {
            // The date is checked before anything is bound; since s is local, a throw here returns
            // nothing partial.
            const QDate day = dates::textToDate(value);
            if (!day.isValid())
                throw FilterError(f.box, value);
            s.values << dates::naive(day);
        } else if (f.value == FilterValue::Word && f.condition.endsWith(QLatin1String(" = ?"))) {
            // "Status = ?" becomes "Status IN (?, ?)" for a word with more
            // than one spelling.
            const QStringList spellings = wordSpellings(value);
            // One '?' per spelling, with the values appended in the same order as the marks.
            QStringList marks;
            for (const QString& spelling : spellings) {
                s.values << spelling;
                marks << QStringLiteral("?");
            }
            // chopped(3) removes the trailing "= ?". With two spellings, "AND  Workorder.Status =
            // ?" becomes "AND  Workorder.Status IN (?, ?)". With one spelling, the condition stays
            // as written and binds one value.
            s.lines << (spellings.size() == 1 ? f.condition
                                              : f.condition.chopped(3) + QStringLiteral("IN (") +
                                                    marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
            // The line for this filter was already added above, so the shared append below must be
            // skipped.
            continue;
        } else {
            s.values << value;
        }
        // Text filters, and word filters whose condition does not end in " = ?", add their
        // condition as written with the one value bound above.
        s.lines << f.condition;
    }
    // ORDER BY must follow every condition, so it is appended last.
    s.lines << list.orderBy;
    return s;
}

// Opening comes only after the whole statement and all its values are in place.
void runList(db::Query& query, const ListDef& list, const FilterTexts& texts) {
    prepareList(query, list, texts);
    query.open();
}

void prepareList(db::Query& query, const ListDef& list, const FilterTexts& texts) {
    // Built before anything on the query is touched, so a FilterError leaves the query's statement
    // and settings as they were.
    const ListStatement s = listStatement(list, texts);
    // Cleared first so that no line of the previous statement is kept before the new lines are
    // added.
    query.sql().clear();
    for (const QString& line : s.lines)
        query.sql().add(line);
    for (const QVariant& v : s.values)
        query.addBindValue(v);
    // Settings from the list's definition: resultOrder gives the grid the order of the result's
    // columns, and rowKey names the fields that identify a row.
    query.setLongResultExpected(true);
    query.setResultOrder(list.resultOrder);
    query.setRowKey(list.rowKey);
}

} // namespace kelmora::data::queries
