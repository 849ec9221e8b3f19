/*
 * Edits a row filter as a tree of QTreeWidget rows, each carrying a row widget: group rows hold a
 * join box, and condition rows hold field, operator and two editable value boxes, told apart by
 * the kKindRole data of column 0. setTree builds rows from a db::FilterNode through addNode,
 * addGroupRow and addConditionRow, and readTree walks them back into a node. While reading, an
 * unreadable value is either reported or its condition is dropped. Every edit ends in updateText,
 * which rereads the tree quietly and shows its text; this is skipped while m_building is set
 * during row construction. Value suggestions are asked once per field and cached, and OK, Apply
 * and Save each need a reported read to succeed.
 */
#include "platform/widgets/filter_builder_dialog.h"

#include "platform/db/filter_tree.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/filter_text.h"

#include "ui_filter_builder_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace kelmora::ui {

namespace {

// Stored under kKindRole in column 0 of each item; an item without that data reads as 0 through
// toInt(), so isGroup never takes it for a group.
enum RowKind { GroupRow = 1, ConditionRow = 2 };
constexpr int kKindRole = Qt::UserRole + 1;

using lang::gridText;

// A function-local static shared by every dialog, so setFileAsker replaces it for all of them; the
// open dialog gets no default name, the save dialog gets defaultName.
FilterBuilderDialog::FileAsker& fileAsker() {
    static FilterBuilderDialog::FileAsker asker = [](QWidget* parent, bool save, const QString& caption,
                                                     const QString& filter, const QString& defaultName) {
        return save ? QFileDialog::getSaveFileName(parent, caption, defaultName, filter)
                    : QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    };
    return asker;
}

// Editable with NoInsert, so typed text stays in the edit field and is never added to the
// suggestion list; the placeholder shows while the text is empty.
QComboBox* makeValueBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(12);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->lineEdit()->setPlaceholderText(gridText("cxSFilterControlNullString"));
    return box;
}

// Turns a condition value into a list: a list stays as it is, a null or invalid value gives an
// empty list, any other value one element. For example, a range value [1, 5] gives two items and
// an Equal value 3 gives [3].
QVariantList valuesOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    return value.isNull() || !value.isValid() ? QVariantList{} : QVariantList{value};
}

} // namespace

// Every later file request, from any dialog, goes through the new asker.
void FilterBuilderDialog::setFileAsker(FileAsker asker) {
    fileAsker() = std::move(asker);
}

// The rows are built last, after every control is labelled and connected, from the tree
// db::filterTree makes of the current row filter.
FilterBuilderDialog::FilterBuilderDialog(std::vector<FilterBuilderField> fields, const db::RowFilter& current,
                                         QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FilterBuilderDialog>())
    , m_fields(std::move(fields)) {
    ui->setupUi(this);
    setWindowTitle(gridText("cxSFilterControlDialogCaption"));
    ui->FooterLabel->setText(gridText("cxSFilterFooterAddCondition"));
    ui->AddConditionButton->setText(gridText("cxSFilterAddCondition"));
    ui->AddGroupButton->setText(gridText("cxSFilterAddGroup"));
    ui->RemoveRowButton->setText(gridText("cxSFilterRemoveRow"));
    ui->ClearAllButton->setText(gridText("cxSFilterClearAll"));
    ui->OpenButton->setText(gridText("cxSFilterControlDialogActionOpenCaption"));
    ui->SaveButton->setText(gridText("cxSFilterControlDialogActionSaveCaption"));
    ui->OkButton->setText(gridText("cxSFilterControlDialogActionOkCaption"));
    ui->CancelButton->setText(gridText("cxSFilterControlDialogActionCancelCaption"));
    ui->ApplyButton->setText(gridText("cxSFilterControlDialogActionApplyCaption"));
    // Apply stays disabled until setApplyHandler gives a non-empty handler.
    ui->ApplyButton->setEnabled(false);

    connect(ui->AddConditionButton, &QPushButton::clicked, this, [this] { addCondition(); });
    connect(ui->AddGroupButton, &QPushButton::clicked, this, [this] { addGroup(); });
    connect(ui->RemoveRowButton, &QPushButton::clicked, this,
            [this] { removeRow(ui->FilterTree->currentItem()); });
    connect(ui->ClearAllButton, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(ui->OpenButton, &QPushButton::clicked, this, [this] { askOpen(); });
    connect(ui->SaveButton, &QPushButton::clicked, this, [this] { askSave(); });
    connect(ui->OkButton, &QPushButton::clicked, this, &FilterBuilderDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &FilterBuilderDialog::reject);
    connect(ui->ApplyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(ui->FilterTree, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });

    setTree(db::filterTree(current));
}

FilterBuilderDialog::~FilterBuilderDialog() = default;

// Clears the cached texts and the asked set so every field is asked again under the new requester.
// Refilling each condition row then sends the requests for the fields the rows now show.
void FilterBuilderDialog::setValuesRequester(std::function<void(const QString& field)> request) {
    m_requestValues = std::move(request);
    m_valueTexts.clear();
    m_valuesAsked.clear();
    for (QTreeWidgetItemIterator it(ui->FilterTree); *it; ++it)
        if (!isGroup(*it))
            fillValues(*it);
}

// Wraps a provider into a requester that answers at once through showValues. Because the answer
// arrives inside fillValues, that call finds the texts cached and returns. A null provider clears
// the requester.
void FilterBuilderDialog::setValuesProvider(std::function<QVariantList(const QString& field)> provider) {
    if (!provider) {
        setValuesRequester({});
        return;
    }
    setValuesRequester(
        [this, provider = std::move(provider)](const QString& field) { showValues(field, provider(field)); });
}

// Values for a field the dialog does not know are ignored. The others become display texts, and
// empty texts are dropped.
void FilterBuilderDialog::showValues(const QString& field, const QVariantList& values) {
    const FilterBuilderField* f = findField(field);
    if (!f)
        return;
    QStringList texts;
    for (const QVariant& v : values) {
        const QString text = filterValueText(f->type, v);
        if (!text.isEmpty())
            texts << text;
    }
    // Cached under the field's own name, since findField matches case-insensitively; only rows
    // that now show that field are refilled.
    m_valueTexts.insert(f->name, texts);
    for (QTreeWidgetItemIterator it(ui->FilterTree); *it; ++it)
        if (!isGroup(*it) && fieldBox(*it)->currentData().toString() == f->name)
            fillValues(*it);
}

void FilterBuilderDialog::setApplyHandler(std::function<bool(const db::RowFilter& filter)> handler) {
    m_apply = std::move(handler);
    ui->ApplyButton->setEnabled(bool(m_apply));
}

QTreeWidget* FilterBuilderDialog::tree() const {
    return ui->FilterTree;
}

QTreeWidgetItem* FilterBuilderDialog::rootItem() const {
    return m_root;
}

// A null item is not a group.
bool FilterBuilderDialog::isGroup(const QTreeWidgetItem* item) const {
    return item && item->data(0, kKindRole).toInt() == GroupRow;
}

// Case-insensitive linear search returning the first match; the pointer refers to the element
// inside m_fields.
const FilterBuilderField* FilterBuilderDialog::findField(const QString& name) const {
    for (const FilterBuilderField& f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// --- rows --------------------------------------------------------------------

QTreeWidgetItem* FilterBuilderDialog::addGroupRow(QTreeWidgetItem* parent, db::FilterJoin join) {
    // Only the root has no parent: it becomes a top-level item and gets the bold root label. The
    // size hint is copied from the row widget so the item is as tall as its controls.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->FilterTree);
    item->setData(0, kKindRole, int(GroupRow));
    auto* row = new QWidget(ui->FilterTree);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 1, 2, 1);
    if (!parent) {
        auto* rootLabel = new QLabel(gridText("cxSFilterRootButtonCaption"), row);
        rootLabel->setObjectName(QStringLiteral("RootLabel"));
        rootLabel->setTextFormat(Qt::PlainText);
        QFont bold = rootLabel->font();
        bold.setBold(true);
        rootLabel->setFont(bold);
        layout->addWidget(rootLabel);
    }
    auto* joinBox = new QComboBox(row);
    joinBox->setObjectName(QStringLiteral("JoinBox"));
    for (db::FilterJoin j :
         {db::FilterJoin::And, db::FilterJoin::Or, db::FilterJoin::NotAnd, db::FilterJoin::NotOr})
        joinBox->addItem(filterJoinText(j), int(j));
    // findData gives -1 for a join not among the four, and max(0, ...) then falls back to the
    // first entry, And.
    joinBox->setCurrentIndex(std::max(0, joinBox->findData(int(join))));
    layout->addWidget(joinBox);
    auto* caption = new QLabel(gridText("cxSFilterGroupCaption"), row);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    layout->addStretch(1);
    // A new join changes the filter text.
    connect(joinBox, &QComboBox::currentIndexChanged, this, [this] { updateText(); });
    ui->FilterTree->setItemWidget(item, 0, row);
    item->setSizeHint(0, row->sizeHint());
    item->setExpanded(true);
    return item;
}

// A field the filter names but m_fields lacks is appended with its name as caption and the
// condition's type, so the condition can be shown and read back unchanged.
QTreeWidgetItem* FilterBuilderDialog::addConditionRow(QTreeWidgetItem* parent,
                                                      const db::FilterNode& condition) {
    auto* item = new QTreeWidgetItem(parent);
    item->setData(0, kKindRole, int(ConditionRow));
    auto* row = new QWidget(ui->FilterTree);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 1, 2, 1);
    auto* fieldBox = new QComboBox(row);
    fieldBox->setObjectName(QStringLiteral("FieldBox"));
    for (const FilterBuilderField& f : m_fields)
        fieldBox->addItem(f.caption.isEmpty() ? f.name : f.caption, f.name);
    if (!condition.field.isEmpty() && !findField(condition.field)) {
        // A field of the filter that the grid shows no column for.
        m_fields.push_back({condition.field, condition.field, condition.type});
        fieldBox->addItem(condition.field, condition.field);
    }
    auto* operatorBox = new QComboBox(row);
    operatorBox->setObjectName(QStringLiteral("OperatorBox"));
    auto* value1 = makeValueBox(row, QStringLiteral("ValueBox1"));
    auto* andLabel = new QLabel(gridText("cxSFilterAndCaption"), row);
    andLabel->setObjectName(QStringLiteral("AndLabel"));
    andLabel->setTextFormat(Qt::PlainText);
    auto* value2 = makeValueBox(row, QStringLiteral("ValueBox2"));
    layout->addWidget(fieldBox);
    layout->addWidget(operatorBox);
    layout->addWidget(value1, 1);
    layout->addWidget(andLabel);
    layout->addWidget(value2, 1);
    // Takes the room of the value boxes when the operator has none, so the
    // field and operator boxes keep their widths.
    layout->addStretch(0);
    ui->FilterTree->setItemWidget(item, 0, row);

    // The controls are set with m_building on, so the partial rows do not trigger text updates;
    // the old flag is restored so a surrounding setTree keeps its own.
    const bool wasBuilding = m_building;
    m_building = true;
    if (!condition.field.isEmpty())
        fieldBox->setCurrentIndex(std::max(0, fieldBox->findData(findField(condition.field)->name)));
    // fieldChanged fills the operators for the field, and setOperator then picks the condition's
    // operator if the type offers it.
    fieldChanged(item);
    setOperator(item, condition.condition.op);
    operatorChanged(item); // the value boxes the operator takes
    const FilterBuilderField* field = findField(fieldBox->currentData().toString());
    const db::FieldType type = field ? field->type : db::FieldType::Text;
    const QVariantList values = valuesOf(condition.condition.value);
    const int count = filterOperatorValueCount(condition.condition.op);
    // A count of -1 means a list of values: all of them go, joined, into the first box. Otherwise
    // the first box takes the value or range start and the second the range end.
    if (count == -1) {
        QStringList texts;
        for (const QVariant& v : values)
            texts << filterValueText(type, v);
        value1->setEditText(joinFilterList(texts));
    } else {
        value1->setEditText(values.size() > 0 ? filterValueText(type, values[0]) : QString());
        value2->setEditText(values.size() > 1 ? filterValueText(type, values[1]) : QString());
    }
    m_building = wasBuilding;

    // Connected only after the initial values are set, since the explicit calls above already did
    // that work.
    connect(fieldBox, &QComboBox::currentIndexChanged, this, [this, item] { fieldChanged(item); });
    connect(operatorBox, &QComboBox::currentIndexChanged, this, [this, item] { operatorChanged(item); });
    connect(value1, &QComboBox::editTextChanged, this, [this] { updateText(); });
    connect(value2, &QComboBox::editTextChanged, this, [this] { updateText(); });
    item->setSizeHint(0, row->sizeHint());
    return item;
}

// Recurses through the node: a group row is made first and its children are added under it in
// order.
void FilterBuilderDialog::addNode(QTreeWidgetItem* parent, const db::FilterNode& node) {
    if (!node.group) {
        addConditionRow(parent, node);
        return;
    }
    QTreeWidgetItem* group = addGroupRow(parent, node.join);
    for (const db::FilterNode& child : node.children)
        addNode(group, child);
}

// Resolves where a new row goes: the given item, or else the current one; a group is used as it
// is, a condition gives its parent group, and with neither the root is used. For example, with a
// condition inside subgroup G current, the new row goes to G.
QTreeWidgetItem* FilterBuilderDialog::targetGroup(QTreeWidgetItem* given) const {
    QTreeWidgetItem* item = given ? given : ui->FilterTree->currentItem();
    if (!item)
        return m_root;
    if (isGroup(item))
        return item;
    return item->parent() ? item->parent() : m_root;
}

// A new condition uses the first field and Equal, or an empty field of type Text when there are no
// fields; it becomes the current row.
QTreeWidgetItem* FilterBuilderDialog::addCondition(QTreeWidgetItem* group) {
    QTreeWidgetItem* parent = targetGroup(group);
    db::FilterNode node = db::FilterNode::makeCondition(
        m_fields.empty() ? QString() : m_fields.front().name,
        m_fields.empty() ? db::FieldType::Text : m_fields.front().type, db::FilterOperator::Equal);
    QTreeWidgetItem* item = addConditionRow(parent, node);
    parent->setExpanded(true);
    ui->FilterTree->setCurrentItem(item);
    updateText();
    return item;
}

// A new group joins with And and starts with one condition; the group itself is made current after
// addCondition made that condition current.
QTreeWidgetItem* FilterBuilderDialog::addGroup(QTreeWidgetItem* group) {
    QTreeWidgetItem* parent = targetGroup(group);
    QTreeWidgetItem* item = addGroupRow(parent, db::FilterJoin::And);
    parent->setExpanded(true);
    addCondition(item);
    ui->FilterTree->setCurrentItem(item);
    return item;
}

// The root can never be removed. Deleting an item deletes its children, so a group goes with
// everything in it.
void FilterBuilderDialog::removeRow(QTreeWidgetItem* item) {
    if (!item || item == m_root)
        return;
    delete item;
    updateButtons();
    updateText();
}

// Leaves only an empty And root.
void FilterBuilderDialog::clearAll() {
    setTree(db::FilterNode::makeGroup(db::FilterJoin::And));
}

// Clears the old rows and builds the new ones under m_building, so the text is computed once at
// the end. A root that is a single condition is wrapped in an And group, since the top row must be
// a group.
void FilterBuilderDialog::setTree(const db::FilterNode& root) {
    const bool wasBuilding = m_building;
    m_building = true;
    ui->FilterTree->clear();
    const db::FilterNode group = root.group ? root : db::FilterNode::makeGroup(db::FilterJoin::And, {root});
    m_root = addGroupRow(nullptr, group.join);
    for (const db::FilterNode& child : group.children)
        addNode(m_root, child);
    ui->FilterTree->expandAll();
    ui->FilterTree->setCurrentItem(m_root);
    m_building = wasBuilding;
    updateButtons();
    updateText();
}

// The row controls are found by object name inside the row widget. A null item, an item without a
// widget, or a row of the other kind gives null.
QComboBox* FilterBuilderDialog::joinBox(QTreeWidgetItem* group) const {
    QWidget* row = group ? ui->FilterTree->itemWidget(group, 0) : nullptr;
    return row ? row->findChild<QComboBox*>(QStringLiteral("JoinBox")) : nullptr;
}

QComboBox* FilterBuilderDialog::fieldBox(QTreeWidgetItem* condition) const {
    QWidget* row = condition ? ui->FilterTree->itemWidget(condition, 0) : nullptr;
    return row ? row->findChild<QComboBox*>(QStringLiteral("FieldBox")) : nullptr;
}

QComboBox* FilterBuilderDialog::operatorBox(QTreeWidgetItem* condition) const {
    QWidget* row = condition ? ui->FilterTree->itemWidget(condition, 0) : nullptr;
    return row ? row->findChild<QComboBox*>(QStringLiteral("OperatorBox")) : nullptr;
}

QComboBox* FilterBuilderDialog::valueBox(QTreeWidgetItem* condition, int index) const {
    QWidget* row = condition ? ui->FilterTree->itemWidget(condition, 0) : nullptr;
    return row ? row->findChild<QComboBox*>(index == 0 ? QStringLiteral("ValueBox1")
                                                       : QStringLiteral("ValueBox2"))
               : nullptr;
}

// An unknown join falls back to the first entry, as in addGroupRow.
void FilterBuilderDialog::setJoin(QTreeWidgetItem* group, db::FilterJoin join) {
    if (QComboBox* box = joinBox(group))
        box->setCurrentIndex(std::max(0, box->findData(int(join))));
}

// An unknown field leaves the row unchanged. Otherwise the index change fires fieldChanged through
// the connection made in addConditionRow.
void FilterBuilderDialog::setField(QTreeWidgetItem* condition, const QString& field) {
    QComboBox* box = fieldBox(condition);
    const FilterBuilderField* f = findField(field);
    if (box && f)
        box->setCurrentIndex(std::max(0, box->findData(f->name)));
}

// Unlike setJoin, an operator the field's type does not offer leaves the box as it is.
void FilterBuilderDialog::setOperator(QTreeWidgetItem* condition, db::FilterOperator op) {
    if (QComboBox* box = operatorBox(condition)) {
        const int index = box->findData(int(op));
        if (index >= 0)
            box->setCurrentIndex(index);
    }
}

// Rebuilds the operator list for the field's type. The previous operator is kept if the new type
// offers it, and otherwise the first one is chosen. Signals are blocked so operatorChanged runs
// only once, explicitly, after the values are refilled. An unknown field leaves the list empty,
// and operatorChanged then hides every value box.
void FilterBuilderDialog::fieldChanged(QTreeWidgetItem* condition) {
    QComboBox* ops = operatorBox(condition);
    const FilterBuilderField* field = findField(fieldBox(condition)->currentData().toString());
    const QVariant previous = ops->currentData();
    {
        const QSignalBlocker quiet(ops);
        ops->clear();
        if (field)
            for (db::FilterOperator op : filterBuilderOperatorsFor(field->type))
                ops->addItem(filterOperatorText(op), int(op));
        const int keep = previous.isValid() ? ops->findData(previous) : -1;
        ops->setCurrentIndex(std::max(0, keep));
    }
    fillValues(condition);
    operatorChanged(condition);
}

// The operator's value count decides the boxes: 0 (or no operator) hides all of them, 1 or -1
// shows only the first, and 2 shows both with the and label between.
void FilterBuilderDialog::operatorChanged(QTreeWidgetItem* condition) {
    const QVariant op = operatorBox(condition)->currentData();
    const int count = op.isValid() ? filterOperatorValueCount(db::FilterOperator(op.toInt())) : 0;
    QWidget* row = ui->FilterTree->itemWidget(condition, 0);
    valueBox(condition, 0)->setVisible(count != 0);
    row->findChild<QLabel*>(QStringLiteral("AndLabel"))->setVisible(count == 2);
    valueBox(condition, 1)->setVisible(count == 2);
    updateText();
}

// Suggestions come from the cache, or the field is asked for once. When the answer came during the
// request, showValues has already refilled this row, so the rest is skipped. Otherwise the boxes
// get the cached texts, or none.
void FilterBuilderDialog::fillValues(QTreeWidgetItem* condition) {
    const FilterBuilderField* field = findField(fieldBox(condition)->currentData().toString());
    QStringList texts;
    if (field) {
        const auto cached = m_valueTexts.constFind(field->name);
        if (cached != m_valueTexts.constEnd()) {
            texts = *cached;
        } else if (m_requestValues && !m_valuesAsked.contains(field->name)) {
            // Asked once; the boxes are filled again when the values come
            // (which may be right now).
            m_valuesAsked.insert(field->name);
            m_requestValues(field->name);
            if (m_valueTexts.contains(field->name))
                return;
        }
    }
    // clear() would wipe the typed text, so it is saved and put back. Index -1 keeps any
    // suggestion from being chosen, and blocked signals keep updateText from running for each box.
    for (int i = 0; i < 2; ++i) {
        QComboBox* box = valueBox(condition, i);
        const QString typed = box->currentText();
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(texts);
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    }
}

// --- reading the rows ----------------------------------------------------------

std::optional<db::FilterNode> FilterBuilderDialog::readItem(QTreeWidgetItem* item, bool report,
                                                            bool* failed) {
    // A group reads its children in order and stops at the first failure. A child that yields
    // nothing (an unknown field, no operator, or an unreadable value when not reporting) is left
    // out, so a group may end up empty.
    if (isGroup(item)) {
        db::FilterNode group =
            db::FilterNode::makeGroup(db::FilterJoin(joinBox(item)->currentData().toInt()));
        for (int i = 0; i < item->childCount(); ++i) {
            std::optional<db::FilterNode> child = readItem(item->child(i), report, failed);
            if (*failed)
                return std::nullopt;
            if (child)
                group.children.push_back(std::move(*child));
        }
        return group;
    }
    const FilterBuilderField* field = findField(fieldBox(item)->currentData().toString());
    const QVariant opData = operatorBox(item)->currentData();
    if (!field || !opData.isValid())
        return std::nullopt;
    const auto op = db::FilterOperator(opData.toInt());
    const int count = filterOperatorValueCount(op);
    // A value that cannot be read: reported (the dialog stays), or left out.
    auto refuse = [&](int box) -> std::optional<db::FilterNode> {
        if (!report)
            return std::nullopt;
        *failed = true;
        // With report, the message is shown and the offending box is focused with its text
        // selected, so the user can correct it at once.
        dialogs().error(this, gridText("cxSFilterDialogInvalidValue"));
        ui->FilterTree->setCurrentItem(item);
        valueBox(item, box)->setFocus();
        valueBox(item, box)->lineEdit()->selectAll();
        return std::nullopt;
    };
    QVariant value;
    if (count == 1) {
        const QString text = valueBox(item, 0)->currentText();
        // An empty box for a one-value operator is not refused: the condition keeps a null value.
        if (!text.isEmpty()) {
            const std::optional<QVariant> v = readFilterValue(field->type, text);
            if (!v)
                return refuse(0);
            value = *v;
        }
    } else if (count == 2) {
        QVariantList ends;
        for (int box = 0; box < 2; ++box) {
            const std::optional<QVariant> v =
                readFilterValue(field->type, valueBox(item, box)->currentText());
            // Both range ends are required; a blank end is refused even if readFilterValue accepts
            // it.
            if (!v || valueBox(item, box)->currentText().trimmed().isEmpty())
                return refuse(box);
            ends << *v;
        }
        value = ends;
    } else if (count == -1) {
        QVariantList list;
        for (const QString& text : splitFilterList(valueBox(item, 0)->currentText())) {
            const std::optional<QVariant> v = readFilterValue(field->type, text);
            if (!v)
                return refuse(0);
            list << *v;
        }
        // A list operator needs at least one item, so an empty or all-blank list is refused.
        if (list.isEmpty())
            return refuse(0);
        value = list;
    }
    return db::FilterNode::makeCondition(field->name, field->type, op, value);
}

// The failed flag tells a refused value apart from a dropped condition: both give nothing from
// readItem, but only a refusal stops the read.
std::optional<db::FilterNode> FilterBuilderDialog::readTree(bool report) {
    bool failed = false;
    std::optional<db::FilterNode> root = readItem(m_root, report, &failed);
    if (failed)
        return std::nullopt;
    return root;
}

QString FilterBuilderDialog::filterText() const {
    return ui->FilterTextLabel->text();
}

// Reads without reporting, so unreadable conditions are simply left out of the text and no message
// appears while typing. Field names are shown by their captions where they have one.
void FilterBuilderDialog::updateText() {
    if (m_building)
        return;
    const std::optional<db::FilterNode> root = readTree(false);
    QString text;
    if (root)
        text = filterNodeText(*root, [this](const QString& name) {
            const FilterBuilderField* f = findField(name);
            return f && !f->caption.isEmpty() ? f->caption : name;
        });
    ui->FilterTextLabel->setText(text.isEmpty() ? gridText("scxGridFilterIsEmpty") : text);
}

// Remove stays disabled for the root and when no row is current.
void FilterBuilderDialog::updateButtons() {
    QTreeWidgetItem* current = ui->FilterTree->currentItem();
    ui->RemoveRowButton->setEnabled(current && current != m_root);
}

// --- files and buttons ---------------------------------------------------------

bool FilterBuilderDialog::saveTo(const QString& path) {
    // The reported read comes first, so an unreadable value shows its message and nothing is
    // written; an error thrown while saving is shown and gives false.
    const std::optional<db::FilterNode> root = readTree(true);
    if (!root)
        return false;
    try {
        db::saveFilterFile(*root, path);
        return true;
    } catch (const std::exception& e) {
        dialogs().error(this, QString::fromStdString(e.what()));
    }
    return false;
}

bool FilterBuilderDialog::openFrom(const QString& path) {
    try {
        // The loader gets each name's type from the dialog's fields; unknown names give nothing.
        // setTree is reached only after a load succeeds, so on an error the rows stay as they
        // were.
        const db::FilterNode root = db::loadFilterFile(path, [this](const QString& name) {
            const FilterBuilderField* f = findField(name);
            return f ? std::optional<db::FieldType>(f->type) : std::nullopt;
        });
        setTree(root);
        return true;
    } catch (const std::exception& e) {
        dialogs().error(this, gridText("cxSFilterErrorBuilding") + QLatin1Char('\n') +
                                  QString::fromStdString(e.what()));
    }
    return false;
}

void FilterBuilderDialog::askOpen() {
    const QString path =
        fileAsker()(this, false, gridText("cxSFilterControlDialogOpenDialogCaption"),
                    lang::qtFileFilter(gridText("cxSFilterControlDialogFileFilter")), QString());
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty())
        openFrom(path);
}

void FilterBuilderDialog::askSave() {
    // The rows are checked before the file dialog opens, so an unreadable value is reported
    // without asking for a path; saveTo reads them again.
    if (!readTree(true))
        return;
    QString path = fileAsker()(this, true, gridText("cxSFilterControlDialogSaveDialogCaption"),
                               lang::qtFileFilter(gridText("cxSFilterControlDialogFileFilter")),
                               gridText("cxSFilterControlDialogNewFile"));
    if (path.isEmpty())
        return;
    // A name without a suffix gets the filter file extension from the grid texts.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + gridText("cxSFilterControlDialogFileExt");
    saveTo(path);
}

void FilterBuilderDialog::apply() {
    if (!m_apply)
        return;
    // With an unreadable value, the message is shown and the handler is not called.
    if (const std::optional<db::FilterNode> root = readTree(true))
        m_apply(db::rowFilterOf(*root));
}

void FilterBuilderDialog::accept() {
    // On an unreadable value the dialog stays open; m_filter is set before QDialog::accept, so
    // filter() holds it once the dialog returns.
    const std::optional<db::FilterNode> root = readTree(true);
    if (!root)
        return;
    m_filter = db::rowFilterOf(*root);
    QDialog::accept();
}

} // namespace kelmora::ui
