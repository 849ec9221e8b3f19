#pragma once

#include "platform/db/row_filter.h"

#include <QDialog>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace Ui {
class FilterDialog;
}

namespace kelmora::ui {

// The custom filter of one grid column: two conditions, each an operator
// and a value, joined by "and" or "or". It opens filled with the column's
// filter; the value boxes offer the column's values as the grid shows them
// and take any text, read as the column's type when OK is pressed. A value
// that cannot be read is reported and the dialog stays open. A condition
// without an operator is left out; "equals" or "does not equal" with an
// empty value means blanks or non-blanks. Every text comes from the grid
// texts when the dialog is made.
//
//   FilterDialog dialog(field, "Priority", db::FieldType::Text, current, values, grid);
//   if (ui::dialogs().showModal(dialog) == QDialog::Accepted)
//       filter.set(dialog.filter());
class FilterDialog : public QDialog {
    Q_OBJECT
public:
    FilterDialog(const QString& field, const QString& caption, db::FieldType type,
                 const db::FieldFilter* current, const QVariantList& values, QWidget* parent = nullptr);
    ~FilterDialog() override;

    // The filter accepted: no conditions when both rows were left empty.
    const db::FieldFilter& filter() const { return m_filter; }

    // The two rows' controls, and the join, for scripts and tests.
    QComboBox* operatorBox(int row) const;
    QComboBox* valueBox(int row) const;
    // Chooses the operator of a row (nothing: no condition).
    void setOperator(int row, std::optional<db::FilterOperator> op);
    void setOrJoined(bool orJoined);

    void accept() override;

private:
    void fill(const db::FieldFilter* current);
    void operatorChanged(int row);

    std::unique_ptr<Ui::FilterDialog> ui;
    db::FieldType m_type;
    std::vector<db::FilterOperator> m_operators;
    db::FieldFilter m_filter;
};

} // namespace kelmora::ui
