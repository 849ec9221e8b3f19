#pragma once

#include "platform/db/row_filter.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class FilterBuilderDialog;
}

namespace kelmora::ui {

// A field the filter builder offers: its name, its column's title, its type.
struct FilterBuilderField {
    QString name;
    QString caption;
    db::FieldType type = db::FieldType::Text;
};

// The filter builder of a grid ("Customize..." on its filter bar): the
// whole filter as a tree of conditions and groups, each group joined by
// AND, OR, NOT AND or NOT OR. Rows are added to the group of the current
// row, removed, or all cleared; the filter is shown as text while it is
// built; it can be saved to a filter file and opened from one. OK and
// Apply make the row filter the column filter boxes make (db::rowFilterOf):
// a tree the boxes could have built is the very filter they build. Values
// are typed as the grid shows them (a list separated by ';'); one that
// cannot be read is reported and the dialog stays open. Every text comes
// from the grid texts when the dialog is made.
//
//   FilterBuilderDialog dialog(fields, dataSet.rowFilter(), grid);
//   dialog.setApplyHandler([&](const db::RowFilter& f) { return applyFilter(f); });
//   if (ui::dialogs().showModal(dialog) == QDialog::Accepted)
//       applyFilter(dialog.filter());
class FilterBuilderDialog : public QDialog {
    Q_OBJECT
public:
    FilterBuilderDialog(std::vector<FilterBuilderField> fields, const db::RowFilter& current,
                        QWidget* parent = nullptr);
    ~FilterBuilderDialog() override;

    // Asks for the values a field's value boxes offer, once per field, when
    // a row first shows it; they come with showValues(), at once or when
    // read (on another thread: the dialog answers meanwhile, and values
    // typed count as usual).
    void setValuesRequester(std::function<void(const QString& field)> request);
    void showValues(const QString& field, const QVariantList& values);
    // The same with values read at once.
    void setValuesProvider(std::function<QVariantList(const QString& field)> provider);
    // What Apply does with the filter; false keeps the dialog as it is.
    void setApplyHandler(std::function<bool(const db::RowFilter& filter)> handler);

    // The filter accepted with OK.
    const db::RowFilter& filter() const { return m_filter; }

    // The rows, for scripts and tests.
    QTreeWidget* tree() const;
    QTreeWidgetItem* rootItem() const;
    // A new condition (or group) at the end of `group`; with none, of the
    // current row's group.
    QTreeWidgetItem* addCondition(QTreeWidgetItem* group = nullptr);
    QTreeWidgetItem* addGroup(QTreeWidgetItem* group = nullptr);
    // Removes the row (not the root) with everything in it.
    void removeRow(QTreeWidgetItem* item);
    void clearAll();
    bool isGroup(const QTreeWidgetItem* item) const;
    // The controls of a row: a group's join; a condition's field, operator
    // and value boxes (0: the value or list, 1: the end of a range).
    QComboBox* joinBox(QTreeWidgetItem* group) const;
    QComboBox* fieldBox(QTreeWidgetItem* condition) const;
    QComboBox* operatorBox(QTreeWidgetItem* condition) const;
    QComboBox* valueBox(QTreeWidgetItem* condition, int index) const;
    void setJoin(QTreeWidgetItem* group, db::FilterJoin join);
    void setField(QTreeWidgetItem* condition, const QString& field);
    void setOperator(QTreeWidgetItem* condition, db::FilterOperator op);

    // The rows as a tree; nothing when a value cannot be read (then, with
    // `report`, the message is shown and the value box takes the focus;
    // without it, such a condition is left out).
    std::optional<db::FilterNode> readTree(bool report);
    // Replaces the rows by the tree.
    void setTree(const db::FilterNode& root);
    // The filter as the text under the rows shows it.
    QString filterText() const;

    // What the file buttons do once a file is chosen; errors are shown.
    bool saveTo(const QString& path);
    bool openFrom(const QString& path);

    // How the dialog asks for a file (tests replace it): the chosen path,
    // empty when cancelled.
    using FileAsker = std::function<QString(QWidget* parent, bool save, const QString& caption,
                                            const QString& filter, const QString& defaultName)>;
    static void setFileAsker(FileAsker asker);

    void accept() override;

private:
    QTreeWidgetItem* addGroupRow(QTreeWidgetItem* parent, db::FilterJoin join);
    QTreeWidgetItem* addConditionRow(QTreeWidgetItem* parent, const db::FilterNode& condition);
    void addNode(QTreeWidgetItem* parent, const db::FilterNode& node);
    QTreeWidgetItem* targetGroup(QTreeWidgetItem* given) const;
    void fieldChanged(QTreeWidgetItem* condition);
    void operatorChanged(QTreeWidgetItem* condition);
    void fillValues(QTreeWidgetItem* condition);
    std::optional<db::FilterNode> readItem(QTreeWidgetItem* item, bool report, bool* failed);
    const FilterBuilderField* findField(const QString& name) const;
    void updateText();
    void updateButtons();
    void askOpen();
    void askSave();
    void apply();

    std::unique_ptr<Ui::FilterBuilderDialog> ui;
    std::vector<FilterBuilderField> m_fields;
    std::function<void(const QString&)> m_requestValues;
    QHash<QString, QStringList> m_valueTexts; // per field, once they came
    QSet<QString> m_valuesAsked;
    std::function<bool(const db::RowFilter&)> m_apply;
    db::RowFilter m_filter;
    QTreeWidgetItem* m_root = nullptr;
    bool m_building = false;
};

} // namespace kelmora::ui
