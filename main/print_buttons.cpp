/*
 * Connects each print button in kPrintButtons to a preview of the grid that its component-printer
 * link names. A button whose link or grid is missing stays unconnected and is returned by name. At
 * each click the link is looked up again by name, and the catalogue is passed on for the title.
 */
#include "main/print_buttons.h"

#include "main/print_links.h"
#include "main/record_patterns.h"
#include "platform/report/component_printer.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>

namespace kelmora::mainwin {

namespace {

// The grid a link prints: a view named after the grid, or its table view
// (the never-shown spare-part grid).
ui::DBGrid* printedGrid(QWidget* form, const report::GridPrintLink& link) {
    // Tries a grid named exactly as in the link first, then that name plus "DBTableView1"; link
    // grid "cxGrid1", for example, also finds "cxGrid1DBTableView1".
    if (auto* grid = form->findChild<ui::DBGrid*>(link.grid))
        return grid;
    return form->findChild<ui::DBGrid*>(link.grid + QStringLiteral("DBTableView1"));
}

} // namespace

QStringList connectPrintButtons(QWidget* form, std::function<QString(const QString& key)> catalogue) {
    QStringList missing;
    for (const PrintButton& row : kPrintButtons) {
        const QString name = QString::fromLatin1(row.button);
        const QString linkName = QString::fromLatin1(row.link);
        auto* button = form->findChild<QAbstractButton*>(name);
        const report::GridPrintLink* link = findPrintLink(linkName);
        if (!button || !link || !printedGrid(form, *link)) {
            missing << name;
            continue;
        }
        // Only buttons that pass every check are marked built and enabled; the others keep their
        // state.
        records::markBuilt(button);
        button->setEnabled(true);
        ui::connectGuarded(button, &QAbstractButton::clicked, form,
                           [form, linkName, catalogue] { printLink(form, linkName, catalogue); });
    }
    return missing;
}

void printLink(QWidget* form, const QString& linkName,
               const std::function<QString(const QString& key)>& catalogue) {
    const report::GridPrintLink* link = findPrintLink(linkName);
    // Both lookups are repeated at click time, so a click whose grid can no longer be found does
    // nothing.
    ui::DBGrid* grid = link ? printedGrid(form, *link) : nullptr;
    if (!grid)
        return;
    report::previewGrid(form, *link, *grid, catalogue);
}

} // namespace kelmora::mainwin
