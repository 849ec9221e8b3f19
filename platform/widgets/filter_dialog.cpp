/*
 * Builds the custom filter dialog for one column and turns its two operator and value rows into a
 * db::FieldFilter. The constructor labels the controls from the grid texts. It fills both operator
 * boxes with an empty entry followed by the operators filterOperatorsFor gives for the type, and
 * it offers the column's values in both value boxes. fill then loads the current filter, and each
 * operator change enables or disables its row's value box. accept reads every row back, and it
 * replaces m_filter and closes only when every row reads.
 */
#include "platform/widgets/filter_dialog.h"

#include "platform/lang/interface_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/filter_text.h"

#include "ui_filter_dialog.h"

#include <QLineEdit>

#include <algorithm>

namespace kelmora::ui {

using lang::gridText;

FilterDialog::FilterDialog(const QString& field, const QString& caption, db::FieldType type,
                           const db::FieldFilter* current, const QVariantList& values, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FilterDialog>())
    , m_type(type)
    , m_operators(filterOperatorsFor(type)) {
    // setupUi must run first: every ui widget used below is created here.
    ui->setupUi(this);
    // accept copies the field name from here, so it has to be set before the dialog can be
    // accepted.
    m_filter.field = field;
    m_filter.type = type;
    setWindowTitle(gridText("cxSFilterDialogCaption"));
    ui->RowsLabel->setText(gridText("cxSFilterDialogRows"));
    ui->ColumnLabel->setText(caption);
    QFont bold = ui->ColumnLabel->font();
    bold.setBold(true);
    ui->ColumnLabel->setFont(bold);
    ui->AndButton->setText(gridText("cxSFilterDialogOperationAnd"));
    ui->OrButton->setText(gridText("cxSFilterDialogOperationOr"));
    const QString use = gridText("cxSFilterDialogUse");
    // The hint labels read as "<use> _ <single character>" and "<use> % <characters series>",
    // naming the two pattern wildcards.
    ui->SingleCharacterLabel->setText(use + QStringLiteral(" _ ") +
                                      gridText("cxSFilterDialogSingleCharacter"));
    ui->CharactersSeriesLabel->setText(use + QStringLiteral(" % ") +
                                       gridText("cxSFilterDialogCharactersSeries"));
    ui->OkButton->setText(gridText("cxSFilterControlDialogActionOkCaption"));
    ui->CancelButton->setText(gridText("cxSFilterControlDialogActionCancelCaption"));

    // Values whose text is empty are not offered, since an empty value box already has its own
    // meaning in accept.
    QStringList valueTexts;
    for (const QVariant& v : values) {
        const QString text = filterValueText(type, v);
        if (!text.isEmpty())
            valueTexts << text;
    }
    for (int row = 0; row < 2; ++row) {
        QComboBox* ops = operatorBox(row);
        // This entry carries no data; accept and operatorChanged recognise "no condition" by that
        // invalid data, and setOperator falls back to index 0.
        ops->addItem(QString()); // no condition
        // The operator is stored as int data, so findData and currentData map entries back to
        // FilterOperator.
        for (db::FilterOperator op : m_operators)
            ops->addItem(filterOperatorText(op), int(op));
        valueBox(row)->addItems(valueTexts);
        // No value is chosen at first, so a row does not start on the first offered value.
        valueBox(row)->setCurrentIndex(-1);
        // The signal is connected only after the items are added, so filling the box does not call
        // operatorChanged.
        connect(ops, &QComboBox::currentIndexChanged, this, [this, row] { operatorChanged(row); });
    }
    fill(current);
    // At least 420 pixels wide, keeping a larger designed minimum if there is one.
    setMinimumWidth(std::max(minimumWidth(), 420));
    keepDesignedSize(*this);
}

// Defined here, where Ui::FilterDialog is a complete type, as the unique_ptr member needs for its
// deletion.
FilterDialog::~FilterDialog() = default;

QComboBox* FilterDialog::operatorBox(int row) const {
    return row == 0 ? ui->Operator1 : ui->Operator2;
}

QComboBox* FilterDialog::valueBox(int row) const {
    return row == 0 ? ui->Value1 : ui->Value2;
}

void FilterDialog::setOperator(int row, std::optional<db::FilterOperator> op) {
    QComboBox* box = operatorBox(row);
    // An operator the box does not offer for this type makes findData return -1, which max turns
    // into 0, the "no condition" entry.
    box->setCurrentIndex(op ? std::max(0, box->findData(int(*op))) : 0);
}

void FilterDialog::setOrJoined(bool orJoined) {
    (orJoined ? ui->OrButton : ui->AndButton)->setChecked(true);
}

void FilterDialog::fill(const db::FieldFilter* current) {
    // The first row starts on "equals"; the second stays empty.
    setOperator(0, db::FilterOperator::Equal);
    setOperator(1, std::nullopt);
    if (!current)
        return;
    setOrJoined(current->orJoined);
    // Only the first two conditions fit the two rows; any further ones are not shown.
    for (int row = 0; row < 2 && row < int(current->conditions.size()); ++row) {
        const db::FilterCondition& c = current->conditions[size_t(row)];
        setOperator(row, c.op);
        // Shown as the grid shows the value, so OK reads it back through readFilterValue as typed
        // text.
        valueBox(row)->setEditText(filterValueText(m_type, c.value));
    }
}

void FilterDialog::operatorChanged(int row) {
    const QVariant op = operatorBox(row)->currentData();
    // The empty entry (invalid data) and operators that take no value, such as IsNull, both
    // disable the value box.
    valueBox(row)->setEnabled(op.isValid() && filterOperatorTakesValue(db::FilterOperator(op.toInt())));
}

void FilterDialog::accept() {
    // Built in a local so that a value that fails to read leaves m_filter as it was.
    db::FieldFilter filter;
    filter.field = m_filter.field;
    filter.type = m_type;
    filter.orJoined = ui->OrButton->isChecked();
    for (int row = 0; row < 2; ++row) {
        const QVariant chosen = operatorBox(row)->currentData();
        if (!chosen.isValid())
            continue;
        db::FilterCondition c;
        c.op = db::FilterOperator(chosen.toInt());
        // Operators that take no value keep c.value unset.
        if (filterOperatorTakesValue(c.op)) {
            const QString text = valueBox(row)->currentText();
            if (text.isEmpty()) {
                // Nothing to compare with: "equals" nothing asks for blanks,
                // "does not equal" for the rest; other comparisons are left out.
                if (c.op == db::FilterOperator::Equal)
                    c.op = db::FilterOperator::IsNull;
                else if (c.op == db::FilterOperator::NotEqual)
                    c.op = db::FilterOperator::IsNotNull;
                else
                    continue;
            } else {
                const std::optional<QVariant> value = readFilterValue(m_type, text);
                // A failed read stops the whole accept: the error is shown, the text is selected
                // for correction, and the dialog stays open.
                if (!value) {
                    dialogs().error(this, gridText("cxSFilterDialogInvalidValue"));
                    valueBox(row)->setFocus();
                    if (QLineEdit* edit = valueBox(row)->lineEdit())
                        edit->selectAll();
                    return;
                }
                c.value = *value;
            }
        }
        filter.conditions.push_back(c);
    }
    // Both rows empty gives a filter with no conditions, which is still accepted.
    m_filter = std::move(filter);
    QDialog::accept();
}

} // namespace kelmora::ui
