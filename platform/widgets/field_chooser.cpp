/*
 * Lists the columns hidden in a DBGrid's horizontal header, titled by the model's header data, in
 * a tool window beside the grid. Each item keeps its model column number under Qt::UserRole, and a
 * double-click hands that number to the grid's restoreColumn(). The list and the captions are
 * filled when the window is built and again on each refresh() call.
 */
#include "platform/widgets/field_chooser.h"

#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"

#include "ui_field_chooser.h"

#include <QHeaderView>

namespace kelmora::ui {

// The grid is the parent, so the window goes when the grid goes; WA_DeleteOnClose also deletes it
// when it is closed.
FieldChooser::FieldChooser(DBGrid* grid)
    : QDialog(grid, Qt::Tool)
    , m_ui(std::make_unique<Ui::FieldChooser>())
    , m_grid(grid) {
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The column comes from the item's UserRole data, not from its row in the list, so the row
    // order has no effect on which column is restored.
    connect(m_ui->ColumnList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { m_grid->restoreColumn(item->data(Qt::UserRole).toInt()); });
    refresh();
}

FieldChooser::~FieldChooser() = default;

QListWidget* FieldChooser::columnList() const {
    return m_ui->ColumnList;
}

QTabWidget* FieldChooser::pages() const {
    return m_ui->PageControl;
}

void FieldChooser::refresh() {
    // The captions come from the grid texts on each call, so a refresh also shows them in a newly
    // chosen language.
    setWindowTitle(lang::gridTexts().text(QStringLiteral("scxGridCustomizationFormCaption")));
    m_ui->PageControl->setTabText(
        0, lang::gridTexts().text(QStringLiteral("scxGridCustomizationFormColumnsPageCaption")));
    m_ui->ColumnList->clear();
    const QHeaderView* header = m_grid->horizontalHeader();
    const QAbstractItemModel* model = header->model();
    // With no model the loop never runs and the list stays empty. Shown sections are skipped, so
    // only hidden columns appear, in model column order.
    for (int c = 0; model && c < model->columnCount(); ++c) {
        if (!header->isSectionHidden(c))
            continue;
        auto* item = new QListWidgetItem(model->headerData(c, Qt::Horizontal).toString(), m_ui->ColumnList);
        item->setData(Qt::UserRole, c);
    }
}

} // namespace kelmora::ui
