#include "main/export_buttons.h"

#include "main/query_page.h"
#include "main/record_patterns.h"
#include "platform/db/query.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>

namespace kelmora::mainwin {

db::Query* listToExport(const querypages::TQueryPage& page) {
    return page.shownList();
}

QStringList connectExportButtons(QWidget* form) {
    QStringList missing;
    for (querypages::TQueryPage* page : form->findChildren<querypages::TQueryPage*>()) {
        auto* button = page->findChild<QAbstractButton*>(page->def().exportButton);
        if (!button) {
            missing << page->def().tab;
            continue;
        }
        if (button->property("kelmoraExport").toBool())
            continue;
        button->setProperty("kelmoraExport", true);
        records::markBuilt(button);
        button->setEnabled(true);
        ui::connectGuarded(button, &QAbstractButton::clicked, page, [page] {
            if (db::Query* list = listToExport(*page))
                ui::runExportWizard(*list, page->window());
        });
    }
    return missing;
}

} // namespace kelmora::mainwin
