/*
 * Builds the work order report the same way as the equipment report, but on a connection the form
 * owns, MaintenanceDatabase. At connect time its login comes from the data module's connection, or
 * from the local settings file when there is no data module. The connection is opened in the
 * constructor. Three queries filtered by :DC read the work order with its lookup names, its parts
 * and its checklist operations. printWorkOrder sets ReportWorkOrderNo and calls ShowButtonClick,
 * and the destructor releases the queries before it closes the connection.
 */
#include "reports/maintenance_rep_form.h"

#include "data/maintenance_dm.h"
#include "platform/report/report_preview.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "reports/report_form_support.h"
#include "reports/report_template_choice.h"

#include "ui_maintenance_rep_form.h"

using kelmora::db::FieldType;
using kelmora::reports::reportField;

namespace kelmora::reports {

// All lookups are left outer joins on the work order, so a work order with no matching type,
// equipment, plan, department or location still gives its row, with null names. The plan is
// matched through MaintenancePlanCode.
QStringList maintenanceEventsSql() {
    return {
        QStringLiteral(
            "SELECT  Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo, "
            "Workordertype.TypeName, Department.DepartmentName, Location.LocationName, "
            "Workorder.EquipmentCode, Equipment.Description, Maintenanceplan.PlanCode, "
            "Maintenanceplan.PlanName, Workorder.ScheduledDate, Workorder.ServiceDate, Workorder.DownTime, "
            "Workorder.UpTime, Workorder.TotalCost, Workorder.Priority, Workorder.Status, "
            "Workorder.Instructions, Workorder.ResultNotes"),
        QStringLiteral(" FROM dbo.MaintenanceWorkorder Workorder"),
        QStringLiteral("  LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype"),
        QStringLiteral("    ON  (Workorder.TypeCode = Workordertype.TypeCode)  "),
        QStringLiteral("  LEFT OUTER JOIN dbo.Equipment Equipment"),
        QStringLiteral("    ON  (Workorder.EquipmentCode = Equipment.EquipmentCode)  "),
        QStringLiteral("  LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan"),
        QStringLiteral("    ON  (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)  "),
        QStringLiteral("  LEFT OUTER JOIN dbo.Department Department"),
        QStringLiteral("   ON  (Workorder.DepartmentCode = Department.DepartmentNo)  "),
        QStringLiteral("  LEFT OUTER JOIN dbo.MaintenanceLocation Location"),
        QStringLiteral("   ON  (Workorder.LocationCode = Location.LocationCode)  "),
        QStringLiteral("WHERE  Workorder.WorkOrderNo =:DC"),
    };
}

// The left join keeps a part line whose code is missing from the spare parts table; its PartName
// is then null.
QStringList maintenancePartsSql() {
    // DISTINCT: two equal lines of the same part print once.
    return {
        QStringLiteral("SELECT DISTINCT Workorderpart.PartCode, Workorderpart.Quantity, Workorderpart.Cost, "
                       "Sparepart.PartName, Workorderpart.WorkOrderNo"),
        QStringLiteral(" FROM dbo.MaintenanceWorkorderPart Workorderpart"),
        QStringLiteral("    LEFT OUTER JOIN dbo.MaintenanceSparePart Sparepart"),
        QStringLiteral("    ON  (Workorderpart.PartCode = Sparepart.PartCode)  "),
        QStringLiteral("WHERE  Workorderpart.WorkOrderNo =:DC"),
    };
}

// One row per checklist line of the work order. There is no ORDER BY, so ItemNo is returned but
// does not set the row order.
QStringList maintenanceOperationSql() {
    return {
        QStringLiteral(
            "SELECT  Workorderchecklist.OperationCode, Operation.OperationName, Workorderchecklist.Duration, "
            "Workorderchecklist.Cost, Workorderchecklist.WorkOrderNo, Workorderchecklist.ItemNo, "
            "Workorderchecklist.Note"),
        QStringLiteral(" FROM dbo.MaintenanceWorkorderChecklist Workorderchecklist"),
        QStringLiteral("    LEFT OUTER JOIN dbo.MaintenanceOperation Operation"),
        QStringLiteral("   ON  (Workorderchecklist.OperationCode = Operation.OperationCode)  "),
        QStringLiteral("WHERE Workorderchecklist.WorkOrderNo=:DC"),
    };
}

// ReportWorkOrderNo must be set before ShowButtonClick, because openQueries binds it to :DC. The
// form, its queries and its connection go away when this call returns, after the preview is
// closed.
void printWorkOrder(QWidget* owner, const lang::LangComponent* mainTranslator, int workOrderNo) {
    ui::guarded(owner, [&] {
        TMaintenanceReportForm form(owner, mainTranslator);
        form.ReportWorkOrderNo = workOrderNo;
        form.ShowButtonClick();
    });
}

} // namespace kelmora::reports

TMaintenanceReportForm::TMaintenanceReportForm(QWidget* owner,
                                               const kelmora::lang::LangComponent* mainTranslator)
    : QWidget(owner)
    , translator(mainTranslator)
    , ui(std::make_unique<Ui::TMaintenanceReportForm>()) {
    // A top-level window even though it is parented to owner, as in the equipment form.
    setWindowFlag(Qt::Window, true);
    ui->setupUi(this);
    connect(ui->ShowButton, &QPushButton::clicked, this,
            [this] { kelmora::ui::guarded(this, [this] { ShowButtonClick(); }); });

    // Starting values for the login. When a data module exists, the hook below replaces both
    // parameters with those of the module's connection.
    MaintenanceDatabase.setParam(QStringLiteral("USER NAME"), QStringLiteral("vorsal"));
    MaintenanceDatabase.setParam(QStringLiteral("Password"), QString());
    // Installed before the open() at the end of the constructor, so that first open already passes
    // through it.
    MaintenanceDatabase.beforeConnect = [this](kelmora::db::Connection& c) {
        MaintenanceDatabaseBeforeConnect(c);
    };

    using kelmora::reports::makeReportQuery;
    // Nineteen fields, one per selected column and in the same order; TotalCost is read as Float.
    _MaintenanceEventsQuery = makeReportQuery(
        QStringLiteral("_MaintenanceEventsQuery"),
        {reportField("WorkOrderNo", FieldType::Integer), reportField("WorkOrderTitle", FieldType::Text, 150),
         reportField("RequestNo", FieldType::Integer), reportField("TypeName", FieldType::Text, 100),
         reportField("DepartmentName", FieldType::Text, 100),
         reportField("LocationName", FieldType::Text, 150), reportField("EquipmentCode", FieldType::Text, 15),
         reportField("Description", FieldType::Text, 150), reportField("PlanCode", FieldType::Text, 15),
         reportField("PlanName", FieldType::Text, 150), reportField("ScheduledDate", FieldType::DateTime),
         reportField("ServiceDate", FieldType::DateTime), reportField("DownTime", FieldType::DateTime),
         reportField("UpTime", FieldType::DateTime), reportField("TotalCost", FieldType::Float),
         reportField("Priority", FieldType::Text, 20), reportField("Status", FieldType::Text, 20),
         reportField("Instructions", FieldType::Memo), reportField("ResultNotes", FieldType::Memo)},
        kelmora::reports::maintenanceEventsSql(), &MaintenanceDatabase);
    // Five fields in the column order of maintenancePartsSql.
    _MaintenancePartsQuery = makeReportQuery(
        QStringLiteral("_MaintenancePartsQuery"),
        {reportField("PartCode", FieldType::Text, 25), reportField("Quantity", FieldType::Float),
         reportField("Cost", FieldType::Float), reportField("PartName", FieldType::Text, 100),
         reportField("WorkOrderNo", FieldType::Integer)},
        kelmora::reports::maintenancePartsSql(), &MaintenanceDatabase);
    // Seven fields in the column order of maintenanceOperationSql.
    _MaintenanceOperationQuery = makeReportQuery(
        QStringLiteral("_MaintenanceOperationQuery"),
        {reportField("OperationCode", FieldType::Text, 20),
         reportField("OperationName", FieldType::Text, 150), reportField("Duration", FieldType::Float),
         reportField("Cost", FieldType::Float), reportField("WorkOrderNo", FieldType::Integer),
         reportField("ItemNo", FieldType::SmallInt), reportField("Note", FieldType::Memo)},
        kelmora::reports::maintenanceOperationSql(), &MaintenanceDatabase);

    using kelmora::report::DbReportDataSet;
    // Each data set refers to its query, so the queries have to exist for as long as the report
    // may read the data sets.
    _MaintenanceEventsDataSet = std::make_unique<DbReportDataSet>(QStringLiteral("_MaintenanceEventsDataSet"),
                                                                  *_MaintenanceEventsQuery);
    _MaintenancePartsDataSet = std::make_unique<DbReportDataSet>(QStringLiteral("_MaintenancePartsDataSet"),
                                                                 *_MaintenancePartsQuery);
    _MaintenanceOperationDataSet = std::make_unique<DbReportDataSet>(
        QStringLiteral("_MaintenanceOperationDataSet"), *_MaintenanceOperationQuery);
    frxReport1.addDataSet(_MaintenanceEventsDataSet.get());
    frxReport1.addDataSet(_MaintenancePartsDataSet.get());
    frxReport1.addDataSet(_MaintenanceOperationDataSet.get());
    // Unlike the equipment report, XLSX export is offered as well.
    frxReport1.exportFormats =
        kelmora::report::ExportPdf | kelmora::report::ExportRtf | kelmora::report::ExportXlsx;

    // Connected while the form is created, as the form declares it.
    MaintenanceDatabase.open();
}

// The queries are released first, while the connection they were made on is still open, and only
// then is the connection closed.
TMaintenanceReportForm::~TMaintenanceReportForm() {
    _MaintenanceEventsQuery.reset();
    _MaintenancePartsQuery.reset();
    _MaintenanceOperationQuery.reset();
    MaintenanceDatabase.close();
}

void TMaintenanceReportForm::MaintenanceDatabaseBeforeConnect(kelmora::db::Connection& sender) {
    using kelmora::data::MaintenanceDataModule;
    // When the data module exists, only its connection is consulted and the settings file is not
    // read.
    if (MaintenanceDataModule) {
        // The login as the data module last read it from the settings (the
        // whole texts, which its settings record keeps only in part).
        const kelmora::db::Connection& main = MaintenanceDataModule->MaintenanceDatabase;
        sender.setParam(QStringLiteral("USER NAME"), main.param(QStringLiteral("USER NAME")));
        sender.setParam(QStringLiteral("Password"), main.param(QStringLiteral("Password")));
        return;
    }
    // Without a data module the settings file is read here.
    kelmora::db::MemTable settings(kelmora::data::localSettingsDef());
    // The settings table is built from localSettingsDef, lives only for this call, and is passed
    // with the connection being connected to readLocalSettings.
    kelmora::data::readLocalSettings(settings, sender);
}

// Loads the MaintenanceEvent template for the translator's language; any text reported while
// loading is shown over parentWidget().
void TMaintenanceReportForm::loadTemplate() {
    kelmora::reports::loadReportTemplate(
        frxReport1, QStringLiteral("MaintenanceEvent"),
        kelmora::reports::chooseTemplate(QStringLiteral("MaintenanceEvent"), translator),
        [this](const QString& text) { kelmora::ui::dialogs().message(parentWidget(), text); });
}

// The connection is opened here as well as in the constructor, before the queries are reopened.
// Each query then gets ReportWorkOrderNo bound to :DC; for example, work order 42 yields its
// header row, its part lines and its checklist lines.
void TMaintenanceReportForm::openQueries() {
    MaintenanceDatabase.open();
    for (kelmora::db::Query* q :
         {_MaintenanceEventsQuery.get(), _MaintenancePartsQuery.get(), _MaintenanceOperationQuery.get()})
        kelmora::reports::reopenWith(*q, QStringLiteral("DC"), ReportWorkOrderNo);
}

// Same order as the equipment report: template, then data, then the modal preview, which is never
// built when an earlier step throws.
void TMaintenanceReportForm::ShowButtonClick() {
    loadTemplate();
    openQueries();
    kelmora::report::ReportPreview preview(frxReport1, parentWidget());
    kelmora::ui::dialogs().showModal(preview);
}
