#pragma once

#include "platform/widgets/export_wizard.h"

#include <QStringList>

#include <functional>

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

// What an export of the page writes as titles: the grid's column titles
// and, as the list's name, the title its print button prints (read from
// `catalogue` now, so it follows the language).
ui::ExportWizard::ListTitles exportTitles(const querypages::TQueryPage& page,
                                          const std::function<QString(const QString& key)>& catalogue);

// Connects the "Export" button of every query page on `form` (and enables
// it) to the export wizard. Connecting twice changes nothing. Returns the
// pages whose button is missing.
QStringList connectExportButtons(QWidget* form, std::function<QString(const QString& key)> catalogue);

} // namespace kelmora::mainwin
