/*
 * Connects each query page's Export button to the export wizard, handing it the list the page
 * shows and the titles to write. Column titles come from the grid. The list's name comes from the
 * print link that targets the same grid, or from the page caption when no title is found. The
 * grid's output grouping is passed along so that a grouped list is exported in its groups.
 */
#include "main/export_buttons.h"

#include "main/print_buttons.h"
#include "main/print_links.h"
#include "main/query_page.h"
#include "main/record_patterns.h"
#include "platform/db/query.h"
#include "platform/report/component_printer.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>

namespace kelmora::mainwin {

db::Query* listToExport(const querypages::TQueryPage& page) {
    return page.shownList();
}

ui::ExportWizard::ListTitles exportTitles(const querypages::TQueryPage& page,
                                          const std::function<QString(const QString& key)>& catalogue) {
    ui::ExportWizard::ListTitles titles;
    // For each field the first column with a title wins; columns with an empty title add no entry.
    for (const ui::GridColumn& c : page.grid()->dataSetModel()->columns())
        if (!c.title.isEmpty() && !titles.columns.contains(c.fieldName))
            titles.columns.insert(c.fieldName, c.title);
    // The list's name is the title its print button prints.
    for (const PrintButton& row : kPrintButtons) {
        const report::GridPrintLink* link = findPrintLink(QString::fromLatin1(row.link));
        // Every print button is checked; if several links target this grid, the last match's title
        // is kept.
        if (link && link->grid == page.def().grid)
            titles.list = report::printTitle(*link, catalogue);
    }
    if (titles.list.isEmpty())
        titles.list = page.def().caption;
    // A grouped list is exported in its groups.
    titles.grouping = page.grid()->dataSetModel()->outputGrouping();
    return titles;
}

QStringList connectExportButtons(QWidget* form, std::function<QString(const QString& key)> catalogue) {
    QStringList missing;
    for (querypages::TQueryPage* page : form->findChildren<querypages::TQueryPage*>()) {
        auto* button = page->findChild<QAbstractButton*>(page->def().exportButton);
        if (!button) {
            missing << page->def().tab;
            continue;
        }
        // The kelmoraExport property marks a button already connected, so a second call skips it
        // and no second click handler is added.
        if (button->property("kelmoraExport").toBool())
            continue;
        button->setProperty("kelmoraExport", true);
        records::markBuilt(button);
        button->setEnabled(true);
        ui::connectGuarded(button, &QAbstractButton::clicked, page, [page, catalogue] {
            // A page with no shown list does nothing on click.
            if (db::Query* list = listToExport(*page))
                ui::runExportWizard(*list, page->window(), {}, exportTitles(*page, catalogue));
        });
    }
    return missing;
}

} // namespace kelmora::mainwin
