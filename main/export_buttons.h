#pragma once

#include <QStringList>

class QWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}
namespace kelmora::db {
class Query;
}
namespace kelmora::querypages {
class TQueryPage;
}

namespace kelmora::mainwin {

// The list a query page's "Export" button hands to the export wizard: the
// one the page's chooser names at the moment of the click (the request
// page: preventive when "Preventive" is ticked, mandatory otherwise),
// whether or not it was the one last run.
db::Query* listToExport(const querypages::TQueryPage& page, data::TMaintenanceDataModule& dm);

// Connects the "Export" button of every query page on `form` (and enables
// it) to the export wizard. Connecting twice changes nothing. Returns the
// pages whose button is missing.
QStringList connectExportButtons(QWidget* form, data::TMaintenanceDataModule& dm);

} // namespace kelmora::mainwin
