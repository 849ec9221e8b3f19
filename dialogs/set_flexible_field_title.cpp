#include "dialogs/set_flexible_field_title.h"

#include "ui_set_flexible_field_title.h"

#include "data/maintenance_dm.h"
#include "platform/db/dataset.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/guarded.h"

#include <QScreen>

namespace kelmora::dialogs {

TSetFlexFieldTitleForm::TSetFlexFieldTitleForm(data::TMaintenanceDataModule& dataModule, QWidget* owner)
    : QDialog(owner)
    , m_dm(dataModule)
    , ui(std::make_unique<Ui::TSetFlexFieldTitleForm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(246, 218);
    db::DataSource* source = m_dm.dataSource(QStringLiteral("EqFlexFieldLabelDS"));
    for (int number = 1; number <= 8; ++number) {
        ui::DBEdit* edit = titleEdit(number);
        edit->bind(source, QStringLiteral("Field%1").arg(number));
        // Every key reaches the field at once: the equipment page shows the
        // title as it is typed, and a dialog closed by its close button
        // leaves the typed titles in the table, not in its freed boxes.
        connect(edit, &QLineEdit::textEdited, edit, [edit] {
            const int cursor = edit->cursorPosition();
            edit->link().commitGuarded();
            edit->setCursorPosition(cursor);
        });
    }
    ui::connectGuarded(ui->IEButton2, &QAbstractButton::clicked, this,
                       &TSetFlexFieldTitleForm::IEButton2Click);
    ui::connectGuarded(ui->IEButton3, &QAbstractButton::clicked, this,
                       &TSetFlexFieldTitleForm::IEButton3Click);
}

TSetFlexFieldTitleForm::~TSetFlexFieldTitleForm() = default;

ui::DBEdit* TSetFlexFieldTitleForm::titleEdit(int number) const {
    switch (number) {
    case 1:
        return ui->DBEdit69;
    case 2:
        return ui->DBEdit1;
    case 3:
        return ui->DBEdit2;
    case 4:
        return ui->DBEdit3;
    case 5:
        return ui->DBEdit4;
    case 6:
        return ui->DBEdit5;
    case 7:
        return ui->DBEdit6;
    case 8:
        return ui->DBEdit7;
    default:
        return nullptr;
    }
}

db::DataSet* TSetFlexFieldTitleForm::titles() const {
    return m_dm.dataset(QStringLiteral("EqFlexFieldLabelTable"));
}

void TSetFlexFieldTitleForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not on the owner.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TSetFlexFieldTitleForm::IEButton2Click() {
    if (db::DataSet* t = titles(); t && t->isActive())
        t->cancel();
    reject();
}

void TSetFlexFieldTitleForm::IEButton3Click() {
    // A new row (a database whose titles row is missing) is stored like an
    // edited one, so titles typed into it are not left pending.
    if (db::DataSet* t = titles(); t && t->isActive())
        t->post();
    accept();
}

} // namespace kelmora::dialogs
