/*
 * Builds the equipment report from three queries on the shared MaintenanceDM connection: the
 * equipment row with its lookup names, its calibrations and its maintenance plans. Each query is
 * wrapped in a named report data set registered on frxReport1. The form is a holder and is never
 * shown itself. printEquipment makes one on the stack, sets ReportEquipmentCode and calls
 * ShowButtonClick. That call loads the template, reopens all three queries with the code bound to
 * :EC, and shows the preview modally through the dialogs service.
 */
#include "reports/equipment_rep_form.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/report/report_preview.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "reports/report_form_support.h"
#include "reports/report_template_choice.h"

#include "ui_equipment_rep_form.h"

using kelmora::db::FieldType;
using kelmora::reports::reportField;

namespace kelmora::reports {

// Every lookup is a LEFT OUTER JOIN, so an equipment row whose resource group, work center, type,
// manufacturer, department or location has no match still appears, with null names. For example, a
// LocationCode absent from MaintenanceLocation leaves LocationName null. The department is matched
// on DepartmentNo.
QStringList equipmentSql() {
    return {
        QStringLiteral("SELECT     dbo.Equipment.EquipmentCode, dbo.Equipment.Description, "
                       "dbo.Equipment.ResourceGroupCode, "),
        QStringLiteral("                      dbo.ProductionCapacityResourceGroup.ResourceGroupDescription, "
                       "dbo.Equipment.WorkCenterCode, dbo.ProductionWorkCenter.WorkCenterName, "),
        QStringLiteral("                      dbo.Equipment.Status, dbo.Equipment.EquipmentTypeCode, "
                       "dbo.EquipmentType.TypeName, dbo.Equipment.ManufaturerCode, "),
        QStringLiteral("                      dbo.EquipmentManufacturer.ManufacturerName, "
                       "dbo.Equipment.WarrantyStartDate, "
                       "dbo.Equipment.WarrantyEndDate, dbo.Equipment.WarrantyCost, "),
        QStringLiteral("                      dbo.Equipment.WarrantyCoverage, dbo.Equipment.Model, "
                       "dbo.Equipment.ModelYear, "
                       "dbo.Equipment.SerialNo, dbo.Equipment.PurchaseDate, "),
        QStringLiteral("                      dbo.Equipment.PurchaseAmount, dbo.Equipment.Vendor, "
                       "dbo.Equipment.ModelNotes, "
                       "dbo.Equipment.GeneralNotes, dbo.Equipment.DepartmentCode, "),
        QStringLiteral("                      dbo.Department.DepartmentName, dbo.Equipment.LocationCode, "
                       "dbo.MaintenanceLocation.LocationName"),
        QStringLiteral("FROM         dbo.Equipment LEFT OUTER JOIN"),
        QStringLiteral("                      dbo.MaintenanceLocation ON dbo.Equipment.LocationCode = "
                       "dbo.MaintenanceLocation.LocationCode LEFT OUTER JOIN"),
        QStringLiteral("                      dbo.Department ON dbo.Equipment.DepartmentCode = "
                       "dbo.Department.DepartmentNo "
                       "LEFT OUTER JOIN"),
        QStringLiteral("                      dbo.EquipmentManufacturer ON dbo.Equipment.ManufaturerCode = "
                       "dbo.EquipmentManufacturer.ManufacturerCode LEFT OUTER JOIN"),
        QStringLiteral("                      dbo.ProductionCapacityResourceGroup ON "),
        QStringLiteral("                      dbo.Equipment.ResourceGroupCode = "
                       "dbo.ProductionCapacityResourceGroup.ResourceGroupCode LEFT OUTER JOIN"),
        QStringLiteral("                      dbo.ProductionWorkCenter ON dbo.Equipment.WorkCenterCode = "
                       "dbo.ProductionWorkCenter.WorkCenterCode LEFT OUTER JOIN"),
        QStringLiteral("                      dbo.EquipmentType ON dbo.Equipment.EquipmentTypeCode = "
                       "dbo.EquipmentType.TypeCode"),
        QStringLiteral(" WHERE  Equipment.EquipmentCode=:EC"),
    };
}

// Reads the calibration table alone, with no join, filtered by the same :EC parameter as the other
// two queries.
QStringList calibrationSql() {
    return {
        QStringLiteral("SELECT     EquipmentCode, CalibrationDate, CalibrationTitle, CalibrationNo, "
                       "CalibrationBy, Notes"),
        QStringLiteral("FROM         dbo.EquipmentCalibration "),
        QStringLiteral("WHERE  EquipmentCode =:EC"),
    };
}

QStringList maintenancePlanSql() {
    // The inner join leaves out assignments whose plan no longer exists.
    return {
        QStringLiteral(
            "SELECT     dbo.EquipmentMaintenancePlan.EquipmentCode, dbo.EquipmentMaintenancePlan.PlanCode, "
            "dbo.EquipmentMaintenancePlan.Period, "),
        QStringLiteral("                      dbo.EquipmentMaintenancePlan.LastMaintenanceDate, "
                       "dbo.MaintenancePlan.PlanName"),
        QStringLiteral("FROM         dbo.EquipmentMaintenancePlan INNER JOIN"),
        QStringLiteral("                      dbo.MaintenancePlan ON dbo.EquipmentMaintenancePlan.PlanCode = "
                       "dbo.MaintenancePlan.PlanCode"),
        QStringLiteral("WHERE dbo.EquipmentMaintenancePlan.EquipmentCode=:EC"),
    };
}

// The form lives only for this call: ShowButtonClick returns once the preview is closed, and then
// the form and its queries are destroyed. ReportEquipmentCode must be set before ShowButtonClick,
// because openQueries binds it. The whole sequence runs inside ui::guarded with owner.
void printEquipment(QWidget* owner, const lang::LangComponent* mainTranslator, const QString& equipmentCode) {
    ui::guarded(owner, [&] {
        TEquipmentReportForm form(owner, mainTranslator);
        form.ReportEquipmentCode = equipmentCode;
        form.ShowButtonClick();
    });
}

} // namespace kelmora::reports

TEquipmentReportForm::TEquipmentReportForm(QWidget* owner, const kelmora::lang::LangComponent* mainTranslator)
    : QWidget(owner)
    , translator(mainTranslator)
    , ui(std::make_unique<Ui::TEquipmentReportForm>()) {
    // The owner is the parent, but the Window flag makes the form a top-level window rather than a
    // child drawn inside the owner.
    setWindowFlag(Qt::Window, true);
    ui->setupUi(this);
    // The button goes through ui::guarded as well, like printEquipment.
    connect(ui->ShowButton, &QPushButton::clicked, this,
            [this] { kelmora::ui::guarded(this, [this] { ShowButtonClick(); }); });

    // The data module's connection.
    kelmora::db::Connection* connection = kelmora::db::Connection::find(QStringLiteral("MaintenanceDM"));
    using kelmora::reports::makeReportQuery;
    // Each field list matches its SELECT one for one, by name and in order; this one has 27
    // fields. Keep the two lists in step when a column is added or moved. All three queries get
    // the same connection pointer from the lookup by name.
    EquipmentQuery = makeReportQuery(QStringLiteral("EquipmentQuery"),
                                     {reportField("EquipmentCode", FieldType::Text, 15),
                                      reportField("Description", FieldType::Text, 150),
                                      reportField("ResourceGroupCode", FieldType::Text, 20),
                                      reportField("ResourceGroupDescription", FieldType::Text, 100),
                                      reportField("WorkCenterCode", FieldType::Text, 20),
                                      reportField("WorkCenterName", FieldType::Text, 100),
                                      reportField("Status", FieldType::Text, 15),
                                      reportField("EquipmentTypeCode", FieldType::Text, 10),
                                      reportField("TypeName", FieldType::Text, 100),
                                      reportField("ManufaturerCode", FieldType::Text, 10),
                                      reportField("ManufacturerName", FieldType::Text, 100),
                                      reportField("WarrantyStartDate", FieldType::DateTime),
                                      reportField("WarrantyEndDate", FieldType::DateTime),
                                      reportField("WarrantyCost", FieldType::Currency),
                                      reportField("WarrantyCoverage", FieldType::Memo),
                                      reportField("Model", FieldType::Text, 50),
                                      reportField("ModelYear", FieldType::SmallInt),
                                      reportField("SerialNo", FieldType::Text, 50),
                                      reportField("PurchaseDate", FieldType::DateTime),
                                      reportField("PurchaseAmount", FieldType::Currency),
                                      reportField("Vendor", FieldType::Text, 50),
                                      reportField("ModelNotes", FieldType::Memo),
                                      reportField("GeneralNotes", FieldType::Memo),
                                      reportField("DepartmentCode", FieldType::Text, 10),
                                      reportField("DepartmentName", FieldType::Text, 100),
                                      reportField("LocationCode", FieldType::Text, 10),
                                      reportField("LocationName", FieldType::Text, 150)},
                                     kelmora::reports::equipmentSql(), connection);
    // Six fields, in the order of calibrationSql's six columns.
    CalibrationQuery = makeReportQuery(QStringLiteral("CalibrationQuery"),
                                       {reportField("EquipmentCode", FieldType::Text, 15),
                                        reportField("CalibrationDate", FieldType::DateTime),
                                        reportField("CalibrationTitle", FieldType::Text, 150),
                                        reportField("CalibrationNo", FieldType::Text, 15),
                                        reportField("CalibrationBy", FieldType::Text, 80),
                                        reportField("Notes", FieldType::Memo)},
                                       kelmora::reports::calibrationSql(), connection);
    // Five fields in the plan query's column order; Period is read as Float.
    MaintenancePlanQuery = makeReportQuery(
        QStringLiteral("MaintenancePlanQuery"),
        {reportField("EquipmentCode", FieldType::Text, 15), reportField("PlanCode", FieldType::Text, 15),
         reportField("Period", FieldType::Float), reportField("LastMaintenanceDate", FieldType::DateTime),
         reportField("PlanName", FieldType::Text, 150)},
        kelmora::reports::maintenancePlanSql(), connection);

    using kelmora::report::DbReportDataSet;
    // Each data set is built on its query by reference. The queries are declared before the data
    // sets in the class, so they are destroyed after them.
    EquipmentDataSet = std::make_unique<DbReportDataSet>(QStringLiteral("EquipmentDataSet"), *EquipmentQuery);
    CalibrationDataSet =
        std::make_unique<DbReportDataSet>(QStringLiteral("CalibrationDataSet"), *CalibrationQuery);
    MaintenancePlanDataSet =
        std::make_unique<DbReportDataSet>(QStringLiteral("MaintenancePlanDataSet"), *MaintenancePlanQuery);
    // frxReport1 keeps raw pointers to the data sets. It is declared after them, so it is
    // destroyed first and never holds a dangling pointer.
    frxReport1.addDataSet(EquipmentDataSet.get());
    frxReport1.addDataSet(CalibrationDataSet.get());
    frxReport1.addDataSet(MaintenancePlanDataSet.get());
    // The flags combine by bitwise or: this report offers PDF and RTF export.
    frxReport1.exportFormats = kelmora::report::ExportPdf | kelmora::report::ExportRtf;
}

TEquipmentReportForm::~TEquipmentReportForm() = default;

// chooseTemplate picks the Equipment template for the translator's language. Any text that
// loadReportTemplate reports is shown as a message over parentWidget(), because this form itself
// is never on screen.
void TEquipmentReportForm::loadTemplate() {
    kelmora::reports::loadReportTemplate(
        frxReport1, QStringLiteral("Equipment"),
        kelmora::reports::chooseTemplate(QStringLiteral("Equipment"), translator),
        [this](const QString& text) { kelmora::ui::dialogs().message(parentWidget(), text); });
}

// Checking EquipmentQuery alone is enough because all three queries share one connection. The
// throw comes before any query is reopened.
void TEquipmentReportForm::openQueries() {
    if (!EquipmentQuery->connection())
        throw kelmora::db::DatabaseError(
            QStringLiteral("EquipmentQuery: the database MaintenanceDM is not connected"));
    // Binds ReportEquipmentCode to :EC and reopens each query. For example, code P-7 yields that
    // equipment's row, its calibrations and its plan assignments.
    for (kelmora::db::Query* q : {EquipmentQuery.get(), CalibrationQuery.get(), MaintenancePlanQuery.get()})
        kelmora::reports::reopenWith(*q, QStringLiteral("EC"), ReportEquipmentCode);
}

// The order decides what a failure leaves behind: a template or database error throws before the
// preview is built, so no preview appears.
void TEquipmentReportForm::ShowButtonClick() {
    loadTemplate();
    openQueries();
    kelmora::report::ReportPreview preview(frxReport1, parentWidget());
    // Going through dialogs() lets a ScriptedDialogs test record the preview and answer it without
    // a window.
    kelmora::ui::dialogs().showModal(preview);
}
