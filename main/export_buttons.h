#pragma once

#include <QStringList>

class QWidget;

namespace kelmora::db {
class Query;
}
namespace kelmora::querypages {
class TQueryPage;
}

namespace kelmora::mainwin {

// The list a query page's "Export" button hands to the export wizard: the
// one its grid shows (on the request page the list of the last run, even
// when "Preventive" was changed since; the first list before any run).
db::Query* listToExport(const querypages::TQueryPage& page);

// Connects the "Export" button of every query page on `form` (and enables
// it) to the export wizard. Connecting twice changes nothing. Returns the
// pages whose button is missing.
QStringList connectExportButtons(QWidget* form);

} // namespace kelmora::mainwin
