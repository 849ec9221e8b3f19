#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TSetFlexFieldTitleForm;
}
namespace kelmora::data {
class TMaintenanceDataModule;
}
namespace kelmora::db {
class DataSet;
}
namespace kelmora::ui {
class DBEdit;
}

namespace kelmora::dialogs {

// The titles of the equipment's first eight flexible values: eight boxes
// on the single row of the data module's titles table
// (EqFlexFieldLabelTable), which the equipment page shows too, so a title
// typed here shows there at once. The first key typed puts the table into
// edit mode through the data module's rules (the Equipments edit check);
// on a database without the titles row it inserts the row, under the same
// check.
// "Post" stores what was typed, "Cancel" drops it; closing the window any
// other way leaves the table as it is, typed titles still pending, until
// it is next posted or cancelled. The texts are English in every language.
class TSetFlexFieldTitleForm : public QDialog {
    Q_OBJECT
public:
    TSetFlexFieldTitleForm(data::TMaintenanceDataModule& dataModule, QWidget* owner);
    ~TSetFlexFieldTitleForm() override;

    // The box of a title, 1 to 8.
    ui::DBEdit* titleEdit(int number) const;

    // "Cancel": drops the typed titles, then closes.
    void IEButton2Click();
    // "Post": stores the typed titles, then closes. A failed write is
    // shown; the dialog stays open with the titles still pending.
    void IEButton3Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::DataSet* titles() const;

    data::TMaintenanceDataModule& m_dm;
    std::unique_ptr<Ui::TSetFlexFieldTitleForm> ui;
};

} // namespace kelmora::dialogs
