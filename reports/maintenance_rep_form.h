#pragma once

#include "data/database_alias.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/report/report.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TMaintenanceReportForm;
}
namespace kelmora::lang {
class LangComponent;
}

// The work-order report: never shown itself. It holds its own connection
// (the data module's login), the three queries of one work order, the
// report datasets the templates name, and the report. ShowButtonClick
// loads the template of the user's language, opens the queries for
// ReportWorkOrderNo and shows the preview modally.
class TMaintenanceReportForm : public QWidget {
    Q_OBJECT
public:
    // Connects MaintenanceDatabase; throws DatabaseError when it cannot.
    explicit TMaintenanceReportForm(QWidget* owner = nullptr,
                                    const kelmora::lang::LangComponent* mainTranslator = nullptr);
    ~TMaintenanceReportForm() override;

    int ReportWorkOrderNo = 0;

    kelmora::db::Connection MaintenanceDatabase{QStringLiteral("Kelmora for SQL Server"),
                                                kelmora::data::kMainAlias};
    std::unique_ptr<kelmora::db::Query> _MaintenanceEventsQuery;
    std::unique_ptr<kelmora::db::Query> _MaintenancePartsQuery;
    std::unique_ptr<kelmora::db::Query> _MaintenanceOperationQuery;
    std::unique_ptr<kelmora::report::DbReportDataSet> _MaintenanceEventsDataSet;
    std::unique_ptr<kelmora::report::DbReportDataSet> _MaintenancePartsDataSet;
    std::unique_ptr<kelmora::report::DbReportDataSet> _MaintenanceOperationDataSet;
    kelmora::report::Report frxReport1;

    // The translator whose language chooses the template: the main
    // window's, given when the form is made (none: English).
    const kelmora::lang::LangComponent* translator = nullptr;

    // Before each connection: the login of the data module's settings as
    // it last read them.
    void MaintenanceDatabaseBeforeConnect(kelmora::db::Connection& sender);

    // Template, data, modal preview; returns when the preview is closed.
    // Throws DatabaseError when the data cannot be read (no preview then).
    void ShowButtonClick();

    // The steps of ShowButtonClick before the preview.
    void loadTemplate();
    void openQueries();

private:
    std::unique_ptr<Ui::TMaintenanceReportForm> ui;
};

namespace kelmora::reports {
// The statements of the three queries, line by line.
QStringList maintenanceEventsSql();
QStringList maintenancePartsSql();
QStringList maintenanceOperationSql();

// What the work-order page's Print button does: the report of the work
// order, errors in the default error dialog.
void printWorkOrder(QWidget* owner, const lang::LangComponent* mainTranslator, int workOrderNo);
} // namespace kelmora::reports
