/*
 * Connects each toolbar Import button listed in kImportButtons to an import wizard on that
 * button's table. A button the form lacks is collected and returned rather than connected.
 */
#include "main/import_buttons.h"

#include "data/import_titles.h"
#include "data/maintenance_dm.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/guarded.h"
#include "platform/widgets/import_wizard.h"

#include <QAbstractButton>

namespace kelmora::mainwin {

QStringList connectImportButtons(QWidget* form, data::TMaintenanceDataModule& dm) {
    // A pointer, so the lambda captures the module by address.
    data::TMaintenanceDataModule* module = &dm;
    QStringList missing;
    for (const ImportButton& row : kImportButtons) {
        auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(row.button));
        if (!button) {
            missing << QString::fromLatin1(row.button);
            continue;
        }
        // Converted once per button and copied into the lambda.
        const QString dataset = QString::fromLatin1(row.dataset);
        ui::connectGuarded(button, &QAbstractButton::clicked, form,
                           [form, module, dataset] { runImportWizard(form, *module, dataset); });
    }
    return missing;
}

void runImportWizard(QWidget* form, data::TMaintenanceDataModule& dm, const QString& dataset) {
    // The table is looked up at click time. The wizard lives on the stack until the modal dialog
    // closes.
    ui::ImportWizard wizard(dm[dataset], data::importFieldTitles(dataset), form);
    ui::dialogs().showModal(wizard);
}

} // namespace kelmora::mainwin
