#include "main/export_buttons.h"

#include "data/maintenance_dm.h"
#include "main/query_page.h"
#include "main/record_patterns.h"
#include "platform/db/query.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>
#include <QCheckBox>

namespace kelmora::mainwin {

db::Query* listToExport(const querypages::TQueryPage& page, data::TMaintenanceDataModule& dm) {
    const querypages::QueryPageDef& def = page.def();
    QString name = def.lists.value(0);
    if (def.lists.size() > 1 && !def.chooser.isEmpty()) {
        const auto* chooser = page.findChild<QCheckBox*>(def.chooser);
        if (chooser && chooser->isChecked())
            name = def.lists.value(1);
    }
    return dm.query(name);
}

QStringList connectExportButtons(QWidget* form, data::TMaintenanceDataModule& dm) {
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
        ui::connectGuarded(button, &QAbstractButton::clicked, page, [page, &dm] {
            if (db::Query* list = listToExport(*page, dm))
                ui::runExportWizard(*list, page->window());
        });
    }
    return missing;
}

} // namespace kelmora::mainwin
