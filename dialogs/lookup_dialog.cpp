/*
 * Describes a set of lookup dialogs as data and builds one generic dialog from such a description.
 * buildDescriptors fills the table once, and lookupDialog finds a description by class name.
 * TLookupDialog opens its tables, lays out the grid and sets the window from that description.
 * List dialogs are read-only and pick a row by double-click; code-table dialogs are writable, take
 * Insert and Delete in the grid and pick through a Select button. The picked key lands in
 * SelectedID or SelectedCode, by the key's kind, and a positioned dialog starts on InitialID or
 * InitialCode.
 */
#include "dialogs/lookup_dialog.h"

#include "data/maintenance_dm.h"
#include "data/schema/schema.h"
#include "platform/db/connection.h"
#include "platform/db/data_source.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "platform/lang/language_switch.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/filter_controls.h"
#include "platform/widgets/guarded.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelmora::dialogs {

namespace {

using db::Alignment;

// Name of the connection the constructor looks up; when no connection has that name, it throws
// DatabaseError before any widget exists.
const QString kDatabaseName = QStringLiteral("MaintenanceDM");

// The code tables: two columns, "Select" below the grid.
LookupDialogDesc codeTable(const QString& className, const QString& caption, const QString& table,
                           const QString& dataset, LookupColumn code, LookupColumn name) {
    // A code table's key is its code column, and only that column's title is centred, since
    // LookupHeader reads centredHeader. The CodeTable kind keeps the table writable, because
    // openTables makes only List tables read-only.
    LookupDialogDesc d;
    d.className = className;
    d.caption = caption;
    d.kind = LookupKind::CodeTable;
    d.tableName = table;
    d.datasetName = dataset;
    d.keyField = code.field;
    code.centredHeader = true;
    d.columns = {code, name};
    // A fixed-size dialog, 357 by 376, with a Select button named Button1. That button is how a
    // code table picks, since only list viewports take the double-click pick.
    d.window = WindowKind::DialogBorder;
    d.size = QSize(357, 376);
    d.selectButton = QStringLiteral("Button1");
    return d;
}

LookupDialogDesc list(const QString& className, const QString& caption, const QString& table,
                      const QString& dataset, const QString& key, KeyKind keyKind, bool positioned,
                      QList<LookupColumn> columns, WindowKind window, QSize size, bool stayOnTop,
                      bool stretch) {
    // List dialogs start with column filtering, a group-by box and column grouping on; several
    // callers switch some of these off on the returned copy.
    LookupDialogDesc d;
    d.className = className;
    d.caption = caption;
    d.kind = LookupKind::List;
    d.tableName = table;
    d.datasetName = dataset;
    d.keyField = key;
    d.keyKind = keyKind;
    d.positioned = positioned;
    d.columns = std::move(columns);
    d.window = window;
    d.size = size;
    d.stayOnTop = stayOnTop;
    d.stretchColumns = stretch;
    d.columnFiltering = true;
    d.groupByBox = true;
    d.columnGrouping = true;
    return d;
}

// A column looked up in dbo.Equipment and shown under the given field name: mandatory requests and
// work orders call it EquipmentName, preventive requests call it EquipmentDescription, each with
// its own width.
LookupName equipmentName(const QString& field, int width) {
    return {field, width, "EquTable", "dbo.Equipment", "Description", "EquipmentCode", "EquipmentCode"};
}
// The dataset name can be changed because the location list opens it as DepartmentLookupTable,
// while the request and work-order lists use DepTable.
LookupName departmentName(int width, const QString& dataset = QStringLiteral("DepTable")) {
    return {"DepartmentName", width,          dataset,         "dbo.Department",
            "DepartmentName", "DepartmentNo", "DepartmentCode"};
}
LookupName locationName(int width) {
    return {"LocationName", width,          "LocTable",    "dbo.MaintenanceLocation",
            "LocationName", "LocationCode", "LocationCode"};
}
// Opened read-only beside the request and work-order lists, with every column the schema gives
// dbo.MaintenanceRequestBy; none of their columns here refers to it.
const ExtraTable kRequestByTable{"RequestByTable", "dbo.MaintenanceRequestBy"};

// Builds each descriptor once, in a fixed order. lookupDialog takes the first descriptor whose
// class name matches, so a repeated class name would only ever reach the first one.
std::vector<LookupDialogDesc> buildDescriptors() {
    constexpr auto Tool = WindowKind::ToolWindow;
    constexpr auto Sizeable = WindowKind::Sizeable;
    constexpr auto Right = Alignment::Right;
    std::vector<LookupDialogDesc> all;

    // List dialogs.
    all.push_back(list("TDepartmentLookup", "Department Lookup", "dbo.Department", "DeptTable",
                       "DepartmentNo", KeyKind::Text, false,
                       {{"Code", "DepartmentNo"}, {"Department Name", "DepartmentName"}}, Tool, {326, 398},
                       false, true));
    // The department list keeps column grouping but loses filtering and the group-by box.
    all.back().columnFiltering = false;
    all.back().groupByBox = false;

    auto location =
        list("TLocationLookup", "Location Lookup", "dbo.MaintenanceLocation", "LocTable", "LocationCode",
             KeyKind::Text, false,
             {{"Code", "LocationCode"}, {"Location Name", "LocationName"}, {"Department", "DepartmentName"}},
             Tool, {465, 444}, false, true);
    // Here the department name comes from a dataset of its own name and is 60 pixels wide.
    location.lookups = {departmentName(60, "DepartmentLookupTable")};
    all.push_back(location);

    // Positioned, with an integer key: FormShow moves to InitialID when the dialog shows.
    auto mandatory = list("TMandatoryRequestLookup", "Mandatory Request Lookup",
                          "dbo.MaintenanceMandatoryRequest", "ListTable", "RequestID", KeyKind::Integer, true,
                          {{"Request #", "RequestID"},
                           {"Request Date", "RequestDate"},
                           {"Request Title", "RequestTitle"},
                           {"Equipment Code", "EquipmentCode"},
                           {"Machine/Equipment Description", "EquipmentName"},
                           {"Priority", "Priority"},
                           {"Status", "Status"},
                           {"Request By", "RequestBy"},
                           {"Location", "LocationName"},
                           {"Department", "DepartmentName"}},
                          Sizeable, {803, 586}, true, false);
    mandatory.lookups = {equipmentName("EquipmentName", 150), departmentName(50), locationName(80)};
    mandatory.extraTables = {kRequestByTable};
    all.push_back(mandatory);

    // Preventive requests show PredictedDate and have no Request By column, yet they still open
    // the request-by table.
    auto automatic = list("TAutomaticRequestLookup", "Preventive Request Lookup",
                          "dbo.MaintenanceAutomaticRequest", "ListTable", "RequestID", KeyKind::Integer, true,
                          {{"Request #", "RequestID"},
                           {"Predicted Date", "PredictedDate"},
                           {"Request Title", "RequestTitle"},
                           {"Equipment Code", "EquipmentCode"},
                           {"Machine/Equipment Description", "EquipmentDescription"},
                           {"Priority", "Priority"},
                           {"Status", "Status"},
                           {"Location", "LocationName"},
                           {"Department", "DepartmentName"}},
                          Sizeable, {800, 586}, true, false);
    automatic.lookups = {equipmentName("EquipmentDescription", 70), departmentName(80), locationName(80)};
    automatic.extraTables = {kRequestByTable};
    all.push_back(automatic);

    all.push_back(list("TSparePartLookup", "Spare Part Lookup", "dbo.MaintenanceSparePart", "ListTable",
                       "PartCode", KeyKind::Text, true,
                       {{"Part Code", "PartCode"},
                        {"Spare Part Name", "PartName"},
                        {"Man.'s Part Code", "ManufacturersPartCode"},
                        {"On hand", "CurrentQuantity", 0, Right},
                        {"Price", "Price"},
                        {"Unit of Meas.", "Unit"},
                        {"Reorder Point", "ReorderPoint"},
                        {"Maximum", "Maximum"},
                        {"Group Code", "GroupCode"}},
                       Tool, {800, 442}, true, false));
    // The export button sits above the grid. Its wizard gets these fields in this order, which
    // differs from the grid's columns (GroupCode comes third).
    all.back().exportButton = QStringLiteral("IEButton100");
    all.back().exportFields = QStringList{"PartCode",        "PartName", "GroupCode", "ManufacturersPartCode",
                                          "CurrentQuantity", "Price",    "Unit",      "ReorderPoint",
                                          "Maximum"};

    all.push_back(list("TServicemanLookup", "Serviceman Lookup", "dbo.MaintenanceServiceman", "ListTable",
                       "EmployeeNo", KeyKind::Text, false,
                       {{"Employee No", "EmployeeNo"}, {"Employee Name", "EmployeeName"}},
                       WindowKind::DialogBorder, {357, 398}, false, true));
    // Like the user list, the serviceman list has all three grid options off; it is the only list
    // in a dialog border.
    all.back().columnFiltering = false;
    all.back().groupByBox = false;
    all.back().columnGrouping = false;

    all.push_back(list("TEquipmentLookup", "Machine/Equipment Lookup", "dbo.Equipment", "ListTable",
                       "EquipmentCode", KeyKind::Text, true,
                       {{"Equip. Code", "EquipmentCode"},
                        {"Equipment Description", "Description"},
                        {"Model", "Model"},
                        {"Serial No", "SerialNo"}},
                       Tool, {578, 443}, true, true));

    auto workOrder = list("TWorkOrderLookup", "Work Order Lookup", "dbo.MaintenanceWorkorder", "ListTable",
                          "WorkOrderNo", KeyKind::Integer, false,
                          {{"WO #", "WorkOrderNo"},
                           {"Service Date", "ServiceDate"},
                           {"Work Order Title", "WorkOrderTitle"},
                           {"Equipment Code", "EquipmentCode"},
                           {"Machine/Equipment Description", "EquipmentName"},
                           {"Priority", "Priority"},
                           {"Status", "Status"},
                           {"Location", "LocationName"},
                           {"Department", "DepartmentName"}},
                          Sizeable, {803, 586}, true, false);
    workOrder.lookups = {equipmentName("EquipmentName", 100), departmentName(50), locationName(80)};
    workOrder.extraTables = {kRequestByTable};
    all.push_back(workOrder);

    all.push_back(
        list("TOperationLookup", "Operation Lookup", "dbo.MaintenanceOperation", "ListTable", "OperationCode",
             KeyKind::Text, true,
             {{"Code", "OperationCode"}, {"Operation Name", "OperationName"}, {"Group Code", "GroupCode"}},
             Tool, {579, 441}, true, true));

    all.push_back(list("TMaintenancePlanLookup", "Maintenance Plan Lookup", "dbo.MaintenancePlan",
                       "ListTable", "PlanCode", KeyKind::Text, true,
                       {{"Plan Code", "PlanCode"},
                        {"Plan Name", "PlanName"},
                        {"Period", "Period", 0, Right},
                        {"Duration", "Duration", 0, Right}},
                       Tool, {464, 442}, true, true));

    // Unpositioned with a text key, so the list opens on whatever row the table starts on.
    auto user = list("TUserLookup", "Select a user", "dbo.User", "UserTable", "UserName", KeyKind::Text,
                     false, {{"User Name", "UserName", 142}, {"Role Description", "Role", 180}}, Tool,
                     {342, 416}, false, true);
    user.lookups = {{"Role", 100, "RolesTable", "dbo.Role", "RoleDescription", "RoleID", "RoleID"}};
    user.resizableColumns = false;
    user.columnFiltering = false;
    user.groupByBox = false;
    user.columnGrouping = false;
    // The grid, view and Select button take their own object names; the destructor finds the grid
    // by that grid name.
    user.gridName = QStringLiteral("DBGrid1");
    user.viewName = QStringLiteral("DBGrid1DBTableView1");
    user.selectButton = QStringLiteral("IEButton4");
    all.push_back(user);

    // Code-table dialogs.
    all.push_back(codeTable("TRequestTypeLookupForm", "Maintenance Request Type",
                            "dbo.MaintenanceRequestType", "MaintenanceRequestTypeTable", {"Code", "TypeCode"},
                            {"Type Description", "TypeName"}));
    all.push_back(codeTable("TBreakdownCodeLookupForm", "Breakdown Codes", "dbo.MaintenanceBreakdown",
                            "BreakdownCodeTable", {"Code", "BreakdownCode"},
                            {"Description", "BreakdownName"}));
    // Picks employees from dbo.Employee. Its dataset has the same name as the request lists' extra
    // table, but each dialog builds its own table objects.
    all.push_back(codeTable("TRequestByLookupForm", "Request By", "dbo.Employee", "RequestByTable",
                            {"Emp.No", "EmployeeNo"}, {"Employee Name", "FullName"}));
    all.push_back(codeTable("TEquipmentTypeLookupForm", "Equipment Type", "dbo.EquipmentType",
                            "EquipmentTypeTable", {"Code", "TypeCode"}, {"Type Description", "TypeName"}));
    // The dataset is named RequestTypeTable, so the data source becomes RequestTypeDS.
    all.push_back(codeTable("TWOTypeLookupForm", "Work Order Type", "dbo.MaintenanceWorkOrderType",
                            "RequestTypeTable", {"Code", "TypeCode"}, {"Type Description", "TypeName"}));
    auto manufacturer =
        codeTable("TManufacturerLookupForm", "Manufacturer", "dbo.EquipmentManufacturer", "ManufacturerTable",
                  {"Code", "ManufacturerCode"}, {"Manufacturer Name", "ManufacturerName"});
    // The manufacturer dialog is moved to (282, 217) once its window flags and size are set.
    manufacturer.designedPosition = true;
    manufacturer.position = QPoint(282, 217);
    all.push_back(manufacturer);
    return all;
}

QString bareName(const QString& qualified) {
    return qualified.startsWith(QStringLiteral("dbo."), Qt::CaseInsensitive) ? qualified.mid(4) : qualified;
}

// A field declared as the schema creates the column.
db::FieldDef schemaField(const QString& tableName, const QString& column) {
    // Declares a field from the schema's own column: its name spelling, type and width. A table or
    // column the schema lacks throws DatabaseError naming both, and that stops the dialog's
    // construction.
    const schema::TableDef* table = schema::table(bareName(tableName));
    const schema::ColumnDef* c = table ? table->column(column) : nullptr;
    if (!c)
        throw db::DatabaseError(QStringLiteral("Field '%1' not found in %2").arg(column, tableName));
    db::FieldDef f;
    f.name = c->name;
    f.type = c->type;
    f.size = c->width;
    return f;
}

// Keeps the first field of each name, compared without case; a later duplicate is dropped whole,
// with its alignment or lookup. The key field is added first, so it takes the place of a column of
// the same name.
void addField(std::vector<db::FieldDef>& fields, db::FieldDef f) {
    for (const auto& have : fields) {
        if (have.name.compare(f.name, Qt::CaseInsensitive) == 0)
            return;
    }
    fields.push_back(std::move(f));
}

db::DatasetDef tableDef(const QString& name, const QString& tableName, bool readOnly,
                        std::vector<db::FieldDef> fields) {
    db::DatasetDef def;
    def.name = name;
    def.kind = db::DatasetKind::Table;
    def.tableName = tableName;
    def.readOnly = readOnly;
    def.fields = std::move(fields);
    return def;
}

// Column titles, some of them centred.
class LookupHeader : public ui::FilterHeader {
public:
    // Remembers which descriptor columns have centred titles. These indices match the header
    // sections because buildWidgets sets the grid columns in descriptor order.
    LookupHeader(const QList<LookupColumn>& columns, ui::DBGrid* grid)
        : ui::FilterHeader(grid) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].centredHeader)
                m_centred.append(i);
        }
        // Titles do not react to clicks and are not highlighted along with the current cell.
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    // The filter header fills in the style first; only the remembered sections then have their
    // title centred.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        ui::FilterHeader::initStyleOptionForIndex(option, logicalIndex);
        if (m_centred.contains(logicalIndex))
            option->textAlignment = Qt::AlignCenter;
    }

private:
    QList<int> m_centred;
};

} // namespace

// Built on the first call and shared for the rest of the run.
const std::vector<LookupDialogDesc>& lookupDialogs() {
    static const std::vector<LookupDialogDesc> all = buildDescriptors();
    return all;
}

// Linear search by class name. An unknown name throws std::out_of_range carrying that name, rather
// than returning a fallback.
const LookupDialogDesc& lookupDialog(const QString& className) {
    for (const auto& d : lookupDialogs()) {
        if (d.className == className)
            return d;
    }
    throw std::out_of_range("unknown lookup dialog: " + className.toStdString());
}

// --- TLookupDialog ------------------------------------------------------------

TLookupDialog::TLookupDialog(const LookupDialogDesc& desc, QWidget* owner,
                             const lang::LangComponent* mainTranslator)
    : QDialog(owner)
    , smlFormLangRes1(this)
    , m_desc(desc)
    , m_mainTranslator(mainTranslator) {
    // The object name is the descriptor's class name, the same name lookupDialog searches by.
    setObjectName(desc.className);
    setWindowTitle(desc.caption);
    db::Connection* connection = db::Connection::find(kDatabaseName);
    if (!connection)
        throw db::DatabaseError(QStringLiteral("Unknown database: %1").arg(kDatabaseName));
    // Tables come before widgets because buildWidgets hands the key table to the data source;
    // window flags and size are set once the layout exists.
    openTables(*connection);
    buildWidgets();
    applyWindowKind();
}

TLookupDialog::~TLookupDialog() {
    // The grid and the data source go before the tables they show.
    delete findChild<QWidget*>(m_desc.gridName, Qt::FindDirectChildrenOnly);
    delete m_source;
    // The key table goes before the lookup tables, which its lookup fields reach through the
    // resolver.
    m_keyTable.reset();
    m_lookupTables.clear();
}

void TLookupDialog::openTables(db::Connection& connection) {
    data::installSchemaTableInfo();
    // Only list dialogs get a read-only main table; a code table stays writable for Insert and
    // Delete in editKey.
    const bool readOnly = m_desc.kind == LookupKind::List;

    // Each looked-up column gets a read-only table of just two schema fields, its key and the text
    // it shows.
    for (const auto& name : m_desc.lookups) {
        m_lookupTables.push_back(
            std::make_unique<db::Table>(tableDef(name.datasetName, name.tableName, true,
                                                 {schemaField(name.tableName, name.lookupKey),
                                                  schemaField(name.tableName, name.resultField)}),
                                        &connection));
    }
    // Extra tables take every column the schema lists; a table the schema does not know opens with
    // no fields.
    for (const auto& extra : m_desc.extraTables) {
        std::vector<db::FieldDef> fields;
        if (const schema::TableDef* t = schema::table(bareName(extra.tableName))) {
            for (const auto& c : t->columns)
                fields.push_back(schemaField(extra.tableName, c.name));
        }
        m_lookupTables.push_back(std::make_unique<db::Table>(
            tableDef(extra.datasetName, extra.tableName, true, fields), &connection));
    }

    // Main table fields come in this order: the key, the key fields of each lookup in this table,
    // then one field per column. For the work-order list: WorkOrderNo, the three lookups' key
    // fields, then WorkOrderNo again (dropped by addField), ServiceDate and the rest.
    std::vector<db::FieldDef> fields;
    addField(fields, schemaField(m_desc.tableName, m_desc.keyField));
    for (const auto& name : m_desc.lookups)
        addField(fields, schemaField(m_desc.tableName, name.keyField));
    for (const auto& column : m_desc.columns) {
        // A column whose field names a lookup becomes a lookup field, sized by the lookup's width;
        // when two lookups name the same field, the last one wins.
        const LookupName* looked = nullptr;
        for (const auto& name : m_desc.lookups) {
            if (name.field == column.field)
                looked = &name;
        }
        if (looked) {
            db::FieldDef f;
            f.name = looked->field;
            f.size = looked->width;
            f.lookup =
                db::LookupDef{looked->datasetName, looked->keyField, looked->lookupKey, looked->resultField};
            addField(fields, f);
        } else {
            // Any other column is the schema's field with the column's alignment, such as On hand,
            // right-aligned, in the spare-part list.
            db::FieldDef f = schemaField(m_desc.tableName, column.field);
            f.alignment = column.alignment;
            addField(fields, f);
        }
    }
    m_keyTable = std::make_unique<db::Table>(tableDef(m_desc.datasetName, m_desc.tableName, readOnly, fields),
                                             &connection);
    // A lookup field finds its table by dataset name among this dialog's lookup and extra tables;
    // an unknown name gives nullptr.
    m_keyTable->setLookupResolver([this](const QString& name) -> db::DataSet* {
        for (const auto& t : m_lookupTables) {
            if (t->name() == name)
                return t.get();
        }
        return nullptr;
    });

    // Lookup tables open first, so they are already open when the key table and its lookup fields
    // open.
    for (const auto& t : m_lookupTables)
        t->open();
    m_keyTable->open();
}

void TLookupDialog::buildWidgets() {
    // The data source is named after the dataset without its last five characters, plus DS:
    // ListTable gives ListDS and UserTable gives UserDS.
    m_source =
        new db::DataSource(m_desc.datasetName.chopped(5) + QStringLiteral("DS"), m_keyTable.get(), this);

    auto* layout = new QVBoxLayout(this);
    // Only a descriptor with an export button name gets the Export row, placed above the grid at
    // its right.
    if (!m_desc.exportButton.isEmpty()) {
        auto* panel = new QHBoxLayout;
        panel->addStretch(1);
        auto* button = new QToolButton(this);
        button->setObjectName(m_desc.exportButton);
        button->setText(QStringLiteral("Export"));
        button->setAutoRaise(true);
        panel->addWidget(button);
        layout->addLayout(panel);
        m_export = button;
        ui::connectGuarded(button, &QAbstractButton::clicked, this, &TLookupDialog::exportList);
    }
    // The grid sits in a frame named after gridName; the destructor finds that frame by name among
    // the direct children.
    auto* gridFrame = new QWidget(this);
    gridFrame->setObjectName(m_desc.gridName);
    auto* gridLayout = new QVBoxLayout(gridFrame);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new ui::DBGrid(gridFrame);
    m_view->setObjectName(m_desc.viewName);
    m_view->setShowNoDataText(true); // an empty list says so, in the grid texts' language
    gridLayout->addWidget(m_view);
    layout->addWidget(gridFrame, 1);

    QList<ui::GridColumn> columns;
    for (const auto& c : m_desc.columns)
        columns.append(ui::GridColumn(c.field, c.title, c.width));
    m_view->setHorizontalHeader(new LookupHeader(m_desc.columns, m_view));
    m_view->setDataSource(m_source);
    m_view->setColumns(columns);
    m_view->setColumnFiltering(m_desc.columnFiltering);
    m_view->setGroupByBoxVisible(m_desc.groupByBox);
    m_view->setColumnGrouping(m_desc.columnGrouping);

    // With stretchColumns the sections share the width; otherwise they become fixed when the
    // columns are not resizable. The next block sets Fixed again for non-resizable columns. For
    // the user list, which has both flags, Fixed wins: 142 and 180 pixels, with the last section
    // stretched to fill.
    QHeaderView* header = m_view->horizontalHeader();
    if (m_desc.stretchColumns)
        header->setSectionResizeMode(QHeaderView::Stretch);
    else if (!m_desc.resizableColumns)
        header->setSectionResizeMode(QHeaderView::Fixed);
    if (!m_desc.resizableColumns) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setStretchLastSection(true);
        for (int i = 0; i < m_desc.columns.size(); ++i)
            header->resizeSection(i, m_desc.columns[i].width);
    }

    // A list picks on a double-click caught on the grid's viewport. Code tables filter the view's
    // key presses instead, for Insert and Delete.
    if (m_desc.kind == LookupKind::List) {
        m_view->setEditingEnabled(false);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view->setRowSelect(true);
        m_view->setShowGrid(false); // rows only separated by their highlight
        m_view->viewport()->installEventFilter(this);
    } else {
        m_view->installEventFilter(this);
    }

    // A Select button below the grid picks the current row; code tables and the user list have
    // one.
    if (!m_desc.selectButton.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* button = new QPushButton(QStringLiteral("Select"), this);
        button->setObjectName(m_desc.selectButton);
        row->addWidget(button);
        layout->addLayout(row);
        m_select = button;
        ui::connectGuarded(button, &QAbstractButton::clicked, this, &TLookupDialog::choose);
    }
}

void TLookupDialog::exportList() {
    ui::runExportWizard(*m_keyTable, this, m_desc.exportFields);
}

void TLookupDialog::applyWindowKind() {
    // The base flags give a dialog with only a title and a close button. A tool window swaps
    // Dialog for Tool, and a sizeable one adds a maximize button.
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (m_desc.window == WindowKind::ToolWindow)
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    else if (m_desc.window == WindowKind::Sizeable)
        flags |= Qt::WindowMaximizeButtonHint;
    if (m_desc.stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // Only sizeable dialogs can be resized by the user and start at the descriptor's size; all
    // others are held at that size.
    if (m_desc.window == WindowKind::Sizeable)
        resize(m_desc.size);
    else
        setFixedSize(m_desc.size);
    if (m_desc.designedPosition)
        move(m_desc.position);
}

void TLookupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui::guarded(this, [this] { FormShow(); });
}

// Every showing follows the translator again. Only positioned dialogs then move the key table to
// the caller's InitialID or InitialCode, chosen by key kind.
void TLookupDialog::FormShow() {
    if (m_mainTranslator)
        lang::followMainTranslator(*m_mainTranslator, smlFormLangRes1, widgets::messageBoxSink(this));
    if (!m_desc.positioned)
        return;
    if (m_desc.keyKind == KeyKind::Integer)
        m_keyTable->findKey({InitialID});
    else
        m_keyTable->findKey({InitialCode});
}

void TLookupDialog::choose() {
    // A cell still open for typing hands its text to the field first.
    if (QWidget* editor = m_view->indexWidget(m_view->currentIndex()))
        emit m_view->itemDelegate()->commitData(editor);
    // The key is read from the key table's current record. An Integer key goes to SelectedID and
    // any other to SelectedCode, leaving the other member untouched.
    const db::Field& key = m_keyTable->fieldByName(m_desc.keyField);
    if (m_desc.keyKind == KeyKind::Integer)
        SelectedID = key.asInteger();
    else
        SelectedCode = key.asString();
    close();
}

bool TLookupDialog::editKey(int key) {
    // The new-item row and the grid's deletion (with its confirmation).
    if (key == Qt::Key_Insert) {
        // Insert starts a new record in the writable key table, and the key press is consumed.
        m_keyTable->insert();
        return true;
    }
    // Delete acts only on a non-empty table with no cell editor open, so Delete inside a cell
    // being typed still edits its text. The key is consumed even when the user answers No.
    if (key == Qt::Key_Delete && !m_keyTable->isEmpty() && !m_view->indexWidget(m_view->currentIndex())) {
        if (ui::dialogs().confirmYesNo(this, QStringLiteral("Delete record?")))
            m_keyTable->deleteRecord();
        return true;
    }
    // Any other key returns false and goes on to the grid.
    return false;
}

bool TLookupDialog::eventFilter(QObject* watched, QEvent* event) {
    // A double-click on the list viewport picks the row and is consumed, so the grid never sees
    // it.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ui::guarded(this, [this] { choose(); });
        return true;
    }
    if (m_view && watched == m_view && event->type() == QEvent::KeyPress) {
        // handled stays false unless editKey runs and returns true; a false result lets the key
        // press go on to the grid.
        bool handled = false;
        ui::guarded(this, [&] { handled = editKey(static_cast<QKeyEvent*>(event)->key()); });
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kelmora::dialogs
