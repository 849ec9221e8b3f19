#pragma once

#include "platform/db/query.h"
#include "platform/report/report.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TEquipmentReportForm;
}
namespace kelmora::lang {
class LangComponent;
}

// The equipment report: never shown itself. Its three queries run on the
// data module's connection (MaintenanceDM). ShowButtonClick loads the
// template of the user's language, opens the queries for
// ReportEquipmentCode and shows the preview modally.
class TEquipmentReportForm : public QWidget {
    Q_OBJECT
public:
    explicit TEquipmentReportForm(QWidget* owner = nullptr,
                                  const kelmora::lang::LangComponent* mainTranslator = nullptr);
    ~TEquipmentReportForm() override;

    QString ReportEquipmentCode;

    std::unique_ptr<kelmora::db::Query> EquipmentQuery;
    std::unique_ptr<kelmora::db::Query> CalibrationQuery;
    std::unique_ptr<kelmora::db::Query> MaintenancePlanQuery;
    std::unique_ptr<kelmora::report::DbReportDataSet> EquipmentDataSet;
    std::unique_ptr<kelmora::report::DbReportDataSet> CalibrationDataSet;
    std::unique_ptr<kelmora::report::DbReportDataSet> MaintenancePlanDataSet;
    kelmora::report::Report frxReport1;

    // The translator whose language chooses the template: the main
    // window's, given when the form is made (none: English).
    const kelmora::lang::LangComponent* translator = nullptr;

    // Template, data, modal preview; returns when the preview is closed.
    // Throws DatabaseError when the data cannot be read (no preview then).
    void ShowButtonClick();

    void loadTemplate();
    void openQueries();

private:
    std::unique_ptr<Ui::TEquipmentReportForm> ui;
};

namespace kelmora::reports {
QStringList equipmentSql();
QStringList calibrationSql();
QStringList maintenancePlanSql();

// What the equipment page's Print button does.
void printEquipment(QWidget* owner, const lang::LangComponent* mainTranslator, const QString& equipmentCode);
} // namespace kelmora::reports
