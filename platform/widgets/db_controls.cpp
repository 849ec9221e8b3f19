#include "platform/widgets/db_controls.h"

#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/core/text_width.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"
#include "platform/lang/language_switch.h"
#include "platform/widgets/guarded.h"

#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <utility>

namespace kelmora::ui {

namespace {

// Whether the key would change the text of a box.
bool editsText(const QKeyEvent* e, bool multiLine) {
    static const QKeySequence::StandardKey editing[] = {QKeySequence::Paste,
                                                        QKeySequence::Cut,
                                                        QKeySequence::Undo,
                                                        QKeySequence::Redo,
                                                        QKeySequence::DeleteEndOfWord,
                                                        QKeySequence::DeleteStartOfWord,
                                                        QKeySequence::DeleteEndOfLine,
                                                        QKeySequence::DeleteCompleteLine};
    for (auto k : editing) {
        if (e->matches(k))
            return true;
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return multiLine;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Whether the key would choose another entry of a closed drop-down.
bool changesChoice(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return !(e->modifiers() & Qt::AltModifier); // Alt+Down opens the list
    default:
        break;
    }
    return editsText(e, false);
}

bool isEnter(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// A change that came in without a key (paste from the context menu, a
// calendar click): start the edit now and keep the new value, or go back
// to the field's value when the edit is refused.
template <class Get, class Set> void admitUserChange(FieldLink& link, bool& loading, Get get, Set set) {
    if (loading)
        return;
    if (!link.isEditing()) {
        const auto wanted = get();
        if (!link.edit()) {
            link.reset();
            return;
        }
        loading = true;
        set(wanted);
        loading = false;
    }
    link.setModified(true);
}

} // namespace

// --- BoundControl ------------------------------------------------------------

template <class QtBase>
BoundControl<QtBase>::BoundControl(QWidget* parent)
    : QtBase(parent)
    , m_link(new FieldLink(this)) {}

template <class QtBase> void BoundControl<QtBase>::bind(db::DataSource* source, const QString& fieldName) {
    m_link->setDataField(fieldName);
    m_link->setDataSource(source);
}

template <class QtBase> bool BoundControl<QtBase>::admitEdit() {
    if (!m_link->canModify())
        return false;
    return m_link->isEditing() || m_link->edit();
}

template <class QtBase>
bool BoundControl<QtBase>::takeKey(QKeyEvent* event, bool changesValue, PendingKeys pending) {
    if (changesValue && !admitEdit()) {
        event->accept();
        return true;
    }
    if (pending == PendingKeys::None)
        return false;
    if (event->key() == Qt::Key_Escape && m_link->isModified()) {
        m_link->reset();
        event->accept();
        return true;
    }
    if (pending == PendingKeys::EscAndEnter && isEnter(event))
        m_link->commitGuarded();
    return false;
}

template <class QtBase> void BoundControl<QtBase>::boundInputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && !admitEdit()) {
        event->accept();
        return;
    }
    QtBase::inputMethodEvent(event);
}

template <class QtBase> void BoundControl<QtBase>::boundFocusOutEvent(QFocusEvent* event) {
    m_link->focusLeft(event->reason());
    QtBase::focusOutEvent(event);
}

template <class QtBase> void BoundControl<QtBase>::boundWheelEvent(QWheelEvent* event) {
    if (!m_link->isEditing() || !m_link->canModify()) {
        event->ignore();
        return;
    }
    QtBase::wheelEvent(event);
}

template class BoundControl<QLineEdit>;
template class BoundControl<QPlainTextEdit>;
template class BoundControl<QComboBox>;
template class BoundControl<QCheckBox>;
template class BoundControl<QDateEdit>;

// --- DBEdit ------------------------------------------------------------------

namespace {
// Keeps the first `width` characters of what a box holds (no limit at 0):
// QLineEdit's own limit counts UTF-16 units and may cut a character in two.
class CharacterWidthValidator : public QValidator {
public:
    CharacterWidthValidator(std::shared_ptr<const int> width, QObject* parent)
        : QValidator(parent)
        , m_width(std::move(width)) {}
    State validate(QString& input, int& pos) const override {
        if (*m_width > 0 && input.size() > *m_width) {
            input = text::leftCharacters(input, *m_width);
            pos = std::min(pos, int(input.size()));
        }
        return Acceptable;
    }

private:
    std::shared_ptr<const int> m_width;
};
} // namespace

DBEdit::DBEdit(QWidget* parent)
    : BoundControl(parent) {
    auto width = std::make_shared<int>(0);
    setValidator(new CharacterWidthValidator(width, this));
    m_link->load = [this, width] {
        m_loading = true;
        const db::Field* f = m_link->field();
        // A text field's width in characters; the box's own limit lets
        // through as many UTF-16 units as they may take.
        *width = f && f->type() == db::FieldType::Text ? f->size() : 0;
        // Setting the length sets the text again, which drops the selection
        // and moves the cursor: only when it changes, so that the key that
        // starts an edit still replaces what was selected.
        const int length = *width > 0 ? std::min(2 * *width, 32767) : 32767;
        if (length != maxLength())
            setMaxLength(length);
        // The same text keeps the cursor (an edit just started by a key).
        const QString shown = f ? f->asString() : QString();
        if (shown != text()) {
            setText(shown);
            setCursorPosition(0);
        }
        m_loading = false;
    };
    m_link->controlValue = [this] { return QVariant(text()); };
    m_link->applyReadOnly = [this](bool ro) { setReadOnly(ro); };
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
    m_link->reset();
}

void DBEdit::userEdited() {
    admitUserChange(
        *m_link, m_loading, [this] { return text(); }, [this](const QString& t) { setText(t); });
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (!takeKey(event, editsText(event, false), PendingKeys::EscAndEnter))
        QLineEdit::keyPressEvent(event);
}

void DBEdit::inputMethodEvent(QInputMethodEvent* event) {
    boundInputMethodEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    boundFocusOutEvent(event);
}

// --- DBMemo ------------------------------------------------------------------

DBMemo::DBMemo(QWidget* parent)
    : BoundControl(parent) {
    setTabChangesFocus(true);
    m_link->load = [this] {
        m_loading = true;
        const db::Field* f = m_link->field();
        const QString shown = f ? f->asString() : QString();
        if (shown != toPlainText())
            setPlainText(shown);
        m_loading = false;
    };
    m_link->controlValue = [this] { return QVariant(toPlainText()); };
    m_link->applyReadOnly = [this](bool ro) { setReadOnly(ro); };
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userEdited);
    m_link->reset();
}

void DBMemo::userEdited() {
    admitUserChange(
        *m_link, m_loading, [this] { return toPlainText(); }, [this](const QString& t) { setPlainText(t); });
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (!takeKey(event, editsText(event, true), PendingKeys::Esc))
        QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::inputMethodEvent(QInputMethodEvent* event) {
    boundInputMethodEvent(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    boundFocusOutEvent(event);
}

// --- DBComboBox --------------------------------------------------------------

DBComboBox::DBComboBox(QWidget* parent)
    : BoundControl(parent) {
    setEditable(false);
    m_link->load = [this] { load(); };
    m_link->controlValue = [this] { return currentIndex() >= 0 ? QVariant(currentText()) : QVariant(); };
    connect(this, &QComboBox::activated, this, &DBComboBox::chosen);
    // Items added or translated after binding: show the value again.
    auto reload = [this] {
        if (!m_loading && !m_link->isModified())
            load();
    };
    connect(model(), &QAbstractItemModel::dataChanged, this, reload);
    connect(model(), &QAbstractItemModel::rowsInserted, this, reload);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, reload);
    m_link->reset();
}

void DBComboBox::load() {
    m_loading = true;
    const db::Field* f = m_link->field();
    // An empty or unknown stored value shows as an empty box.
    setCurrentIndex(f && !f->isNull() ? findText(f->asString(), Qt::MatchExactly | Qt::MatchCaseSensitive)
                                      : -1);
    m_loading = false;
}

void DBComboBox::chosen(int) {
    if (m_loading)
        return;
    if (!m_link->isEditing()) {
        m_link->reset();
        return;
    }
    m_link->setModified(true);
    if (!m_link->commitGuarded())
        m_link->reset();
}

void DBComboBox::showPopup() {
    if (!admitEdit())
        return;
    QComboBox::showPopup();
}

void DBComboBox::keyPressEvent(QKeyEvent* event) {
    if (!takeKey(event, changesChoice(event), PendingKeys::None))
        QComboBox::keyPressEvent(event);
}

void DBComboBox::wheelEvent(QWheelEvent* event) {
    boundWheelEvent(event);
}

// --- DBEditComboBox ----------------------------------------------------------

DBEditComboBox::DBEditComboBox(QWidget* parent)
    : BoundControl(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_link->load = [this] {
        m_loading = true;
        const db::Field* f = m_link->field();
        const QString shown = f ? f->asString() : QString();
        if (shown != currentText())
            setEditText(shown);
        m_loading = false;
    };
    m_link->controlValue = [this] { return QVariant(currentText()); };
    m_link->applyReadOnly = [this](bool ro) { lineEdit()->setReadOnly(ro); };
    connect(lineEdit(), &QLineEdit::textEdited, this, &DBEditComboBox::userEdited);
    connect(this, &QComboBox::activated, this, &DBEditComboBox::chosen);
    m_link->reset();
}

void DBEditComboBox::userEdited() {
    admitUserChange(
        *m_link, m_loading, [this] { return currentText(); }, [this](const QString& t) { setEditText(t); });
}

void DBEditComboBox::chosen(int) {
    if (m_loading)
        return;
    if (!m_link->isEditing()) {
        m_link->reset();
        return;
    }
    m_link->setModified(true);
    m_link->commitGuarded();
}

void DBEditComboBox::showPopup() {
    if (!admitEdit())
        return;
    QComboBox::showPopup();
}

void DBEditComboBox::keyPressEvent(QKeyEvent* event) {
    if (!takeKey(event, changesChoice(event), PendingKeys::EscAndEnter))
        QComboBox::keyPressEvent(event);
}

void DBEditComboBox::wheelEvent(QWheelEvent* event) {
    boundWheelEvent(event);
}

void DBEditComboBox::focusOutEvent(QFocusEvent* event) {
    boundFocusOutEvent(event);
}

// --- DBLookupComboBox --------------------------------------------------------

int LookupItems::indexOfKey(const QVariant& key) const {
    if (key.isNull())
        return -1;
    const QString k = key.toString();
    for (int i = 0; i < keys.size(); ++i) {
        if (!keys[i].isNull() && keys[i].toString() == k)
            return i;
    }
    return -1;
}

LookupItems readLookupItems(db::DataSet* list, const QString& keyField, const QString& listField) {
    LookupItems items;
    if (!list || !list->isActive() || list->isEmpty())
        return items;
    for (const QVariantList& row : list->rows(1, list->recordCount(), {keyField, listField})) {
        items.keys << row.value(0);
        items.texts << row.value(1).toString();
    }
    return items;
}

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : BoundControl(parent) {
    setEditable(false);
    m_link->load = [this] { loadValue(); };
    m_link->setWrittenFields([this] { return writtenFields(); });
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::chosen);
}

DBLookupComboBox::Target DBLookupComboBox::target() const {
    Target t;
    if (m_listSource) {
        t.list = m_listSource->dataSet();
        t.listKey = m_keyField;
        t.listText = m_listField;
        t.ownFields = m_link->dataField();
        return t;
    }
    const db::Field* f = m_link->field();
    if (f && f->isLookup()) {
        const db::LookupDef& l = *f->def().lookup;
        t.list = f->dataSet().lookupDataSet(l.dataset);
        t.listKey = l.lookupKeyFields;
        t.listText = l.resultField;
        t.ownFields = l.keyFields;
    }
    return t;
}

QStringList DBLookupComboBox::writtenFields() const {
    const Target t = target();
    // One key: the lists of the forms set one code each.
    const QStringList own = db::DataSet::fieldNames(t.ownFields);
    return own.size() == 1 && t.list ? own : QStringList();
}

void DBLookupComboBox::bind(db::DataSource* source, const QString& fieldName) {
    m_link->setDataField(fieldName);
    m_link->setDataSource(source);
    dropItems();
}

void DBLookupComboBox::setListSource(db::DataSource* list, const QString& keyField,
                                     const QString& listField) {
    for (const auto& c : m_listConnections)
        disconnect(c);
    m_listConnections.clear();
    m_listSource = list;
    m_keyField = keyField;
    m_listField = listField;
    if (list) {
        // A move in the list changes nothing here; a change of its rows is
        // read when the items are next needed. From the list's signals an
        // error is shown once, after the list's dataset has told everyone.
        m_listConnections << connectDataSignal(list, &db::DataSource::dataChanged, this,
                                               [this] { listChanged(); });
    }
    dropItems();
}

void DBLookupComboBox::dropItems() {
    m_items = {};
    m_itemsRead = false;
    m_itemsStale = false;
    loadValue();
}

void DBLookupComboBox::listChanged() {
    // The items read are kept until they are needed again; the current
    // value's text is looked up as stored now.
    const int index = m_itemsRead ? currentIndex() : -1;
    m_itemsStale = m_itemsRead;
    if (index >= 0 && index < m_items.keys.size()) {
        const QVariant text = valueText();
        if (text.isNull()) {
            dropItems(); // no longer in the list
            return;
        }
        m_items.texts[index] = text.toString();
        setItemText(index, text.toString());
    }
    loadValue();
}

const db::Field* DBLookupComboBox::keyField(const Target& t) const {
    const db::Field* f = m_link->field();
    const QStringList own = db::DataSet::fieldNames(t.ownFields);
    return f && own.size() == 1 ? f->dataSet().findField(own.first()) : nullptr;
}

QVariant DBLookupComboBox::valueText() const {
    const Target t = target();
    const db::Field* key = keyField(t);
    if (!key || key->isNull() || !t.list || !t.list->isActive())
        return {};
    // A looked-up field has it already.
    const db::Field* f = m_link->field();
    if (f->isLookup())
        return f->value();
    ShownText& shown = m_shownText;
    const quint64 rowsStamp = key->dataSet().changeStamp();
    const quint64 listStamp = t.list->changeStamp();
    if (!shown.valid || shown.key != key->value() || shown.rowsStamp != rowsStamp ||
        shown.listStamp != listStamp) {
        shown.valid = false; // until the lookup has answered
        const QVariant text = t.list->lookup(t.listKey, {key->value()}, t.listText);
        shown = {key->value(), rowsStamp, listStamp, text, true};
    }
    return shown.text;
}

void DBLookupComboBox::readItemsOnce() {
    if (!m_itemsRead || m_itemsStale)
        reloadList();
}

void DBLookupComboBox::reloadList() {
    const Target t = target();
    if (guarded(this, [&] { m_items = readLookupItems(t.list, t.listKey, t.listText); })) {
        m_itemsRead = true;
        m_itemsStale = false;
    }
    m_loading = true;
    clear();
    addItems(m_items.texts);
    m_loading = false;
    loadValue();
}

void DBLookupComboBox::loadValue() {
    if (m_itemsRead) {
        const db::Field* key = keyField(target());
        const int index = key ? m_items.indexOfKey(key->value()) : -1;
        if (index >= 0 || !m_itemsStale || !key || key->isNull()) {
            m_loading = true;
            setCurrentIndex(index);
            m_loading = false;
            return;
        }
        // Not in the list as it was read, which has changed since.
        m_items = {};
        m_itemsRead = m_itemsStale = false;
    }
    // The list not read: the text of the value alone, looked up by its key.
    const QVariant text = valueText();
    if (text.isNull() ? count() == 0 : count() == 1 && currentIndex() == 0 && itemText(0) == text.toString())
        return; // shown already
    m_loading = true;
    if (text.isNull()) {
        clear();
    } else if (count() == 1) {
        setItemText(0, text.toString()); // the one item of the value before
        setCurrentIndex(0);
    } else {
        clear();
        addItem(text.toString());
        setCurrentIndex(0);
    }
    m_loading = false;
}

void DBLookupComboBox::chosen(int index) {
    if (m_loading)
        return;
    const QStringList own = writtenFields();
    db::DataSet* ds = m_link->dataSet();
    if (!m_link->isEditing() || own.isEmpty() || !m_itemsRead || index < 0 || index >= m_items.keys.size()) {
        m_link->reset();
        return;
    }
    const QVariant key = m_items.keys[index];
    if (!guarded(this, [&] { ds->fieldByName(own.first()).setValue(key); }))
        m_link->reset();
}

void DBLookupComboBox::showPopup() {
    if (!admitEdit())
        return;
    reloadList();
    QComboBox::showPopup();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event) {
    const bool choosing = changesChoice(event);
    if (takeKey(event, choosing, PendingKeys::None))
        return;
    // Moving through the items needs them.
    if (choosing)
        readItemsOnce();
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent* event) {
    if (m_link->isEditing() && m_link->canModify())
        readItemsOnce();
    boundWheelEvent(event);
}

// --- DBCheckBox --------------------------------------------------------------

DBCheckBox::DBCheckBox(QWidget* parent)
    : BoundControl(parent) {
    m_link->load = [this] {
        m_loading = true;
        const db::Field* f = m_link->field();
        setChecked(f && f->asBoolean());
        m_loading = false;
    };
    m_link->controlValue = [this] { return QVariant(isChecked()); };
    m_link->reset();
}

void DBCheckBox::nextCheckState() {
    if (!admitEdit())
        return;
    QCheckBox::nextCheckState();
    m_link->setModified(true);
    if (!m_link->commitGuarded())
        m_link->reset();
}

// --- DBDateEdit --------------------------------------------------------------

namespace {
// The date an empty box holds; shown as a blank.
const QDate kEmptyDate(100, 1, 1);

// The parts of a shown date: its runs of letters and digits, each with
// where it starts and how long it is ("31 Dez. 2025": 31, Dez, 2025).
QList<std::pair<int, int>> dateParts(const QString& text) {
    QList<std::pair<int, int>> parts;
    for (int i = 0; i < text.size(); ++i) {
        if (!text[i].isLetterOrNumber())
            continue;
        const int start = i;
        while (i < text.size() && text[i].isLetterOrNumber())
            ++i;
        parts.append({start, i - start});
    }
    return parts;
}

// The date one part of it stepped: the part's letter in the date format
// ('d' a day, 'M' a month, 'y' a year) and how many steps.
QDate stepDatePart(const QDate& date, QChar part, int steps) {
    if (part == QLatin1Char('M'))
        return date.addMonths(steps);
    if (part == QLatin1Char('y'))
        return date.addYears(steps);
    return date.addDays(steps);
}

// The month calendar of a date box's popup, with a "Today" and a "Clear"
// button under the days. Either one picks its date as a click on a day
// would: the popup closes and the box takes the date (the empty one for
// "Clear"), through the same checks as any other change.
class DatePopupCalendar : public QCalendarWidget {
public:
    explicit DatePopupCalendar(QWidget* parent)
        : QCalendarWidget(parent)
        , m_today(new QPushButton)
        , m_clear(new QPushButton)
        , m_buttons(new QHBoxLayout) {
        m_today->setObjectName(QStringLiteral("TodayButton"));
        m_clear->setObjectName(QStringLiteral("ClearButton"));
        m_buttons->setContentsMargins(4, 2, 4, 4);
        m_buttons->addStretch();
        m_buttons->addWidget(m_today);
        m_buttons->addWidget(m_clear);
        m_buttons->addStretch();
        if (auto* column = qobject_cast<QBoxLayout*>(layout()))
            column->addLayout(m_buttons);
        connect(m_today, &QAbstractButton::clicked, this, [this] { pick(clock::today()); });
        connect(m_clear, &QAbstractButton::clicked, this, [this] { pick(kEmptyDate); });
    }

    // The month's six weeks and the buttons' row under them: the calendar's
    // own size leaves no room for the row, which then covered the last
    // weeks of the month.
    QSize sizeHint() const override {
        QSize size = QCalendarWidget::sizeHint();
        size.rheight() += m_buttons->sizeHint().height();
        return size;
    }
    QSize minimumSizeHint() const override {
        QSize size = QCalendarWidget::minimumSizeHint();
        size.rheight() += m_buttons->minimumSize().height();
        return size;
    }

protected:
    void showEvent(QShowEvent* event) override {
        m_today->setText(lang::gridTexts().text(QStringLiteral("cxSDatePopupToday")));
        m_clear->setText(lang::gridTexts().text(QStringLiteral("cxSDatePopupClear")));
        setLocale(lang::interfaceLocale()); // month and day names of the language
        QCalendarWidget::showEvent(event);
    }

private:
    void pick(const QDate& date) {
        setSelectedDate(date);
        emit clicked(date);
    }

    QPushButton* m_today;
    QPushButton* m_clear;
    QHBoxLayout* m_buttons; // under the weeks
};
} // namespace

DBDateEdit::DBDateEdit(QWidget* parent)
    : BoundControl(parent) {
    // The box holds naive readings: no day lacks its midnight.
    setTimeSpec(Qt::UTC);
    setMinimumDate(kEmptyDate);
    setSpecialValueText(QStringLiteral(" "));
    setDisplayFormat(dates::dateFormat());
    setCalendarPopup(true);
    // A typed date is read when it is complete (Enter, focus loss), not at
    // every key; the cursor moves freely instead of jumping from part to
    // part of the date.
    setKeyboardTracking(false);
    QObject::disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, nullptr, nullptr);
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] { updateMicroFocus(); });
    m_link->load = [this] {
        m_loading = true;
        const db::Field* f = m_link->field();
        const QDate shown = f && !f->isNull() ? f->asDateTime().date() : kEmptyDate;
        if (shown != date()) {
            setDate(shown); // shows its text
        } else {
            // The same date again leaves a typed text in place: show the value.
            const QString text = shown == kEmptyDate ? specialValueText() : textFromDateTime(dateTime());
            if (lineEdit()->text() != text)
                lineEdit()->setText(text);
        }
        m_loading = false;
    };
    m_link->controlValue = [this]() -> QVariant {
        const QString typed = lineEdit()->text().trimmed();
        if (typed.isEmpty())
            return QVariant();
        const QDate d = dates::textToDate(typed);
        if (!d.isValid())
            return typed; // the field refuses it, naming the format
        const db::Field* f = m_link->field();
        const QTime time = f && !f->isNull() ? f->asDateTime().time() : QTime(0, 0);
        return dates::naive(d, time);
    };
    m_link->applyReadOnly = [this](bool ro) { setReadOnly(ro); };
    connect(this, &QDateEdit::dateChanged, this, &DBDateEdit::userEdited);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        admitUserChange(
            *m_link, m_loading, [this] { return lineEdit()->text(); },
            [this](const QString& t) { lineEdit()->setText(t); });
    });
    m_link->reset();
}

QValidator::State DBDateEdit::validate(QString& input, int&) const {
    // The field's own value being shown is a date (or the blank).
    if (m_loading)
        return QValidator::Acceptable;
    // Anything short enough may become a date while it is typed.
    constexpr qsizetype kLongestDate = 40;
    if (input.size() > kLongestDate)
        return QValidator::Invalid;
    const QString typed = input.trimmed();
    return typed.isEmpty() || dates::textToDate(typed).isValid() ? QValidator::Acceptable
                                                                 : QValidator::Intermediate;
}

void DBDateEdit::fixup(QString&) const {
    // A text that is no date stays as typed, for the message and the
    // correction.
}

QDateTime DBDateEdit::dateTimeFromText(const QString& text) const {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return QDateTime(kEmptyDate, QTime(0, 0), Qt::UTC);
    const QDate d = dates::textToDate(typed);
    return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : dateTime();
}

QString DBDateEdit::textFromDateTime(const QDateTime& value) const {
    return value.date() == kEmptyDate ? QString() : dates::dateToText(value.date());
}

QAbstractSpinBox::StepEnabled DBDateEdit::stepEnabled() const {
    // Each part steps whatever the box's own reading of the shown text
    // (month names of the language in use among them); stepBy keeps the
    // date within its range.
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

QDate DBDateEdit::shownDate() const {
    return date() == kEmptyDate ? QDate() : date();
}

void DBDateEdit::userEdited() {
    admitUserChange(
        *m_link, m_loading, [this] { return date(); }, [this](const QDate& d) { setDate(d); });
}

void DBDateEdit::stepBy(int steps) {
    if (!admitEdit())
        return;
    if (!shownDate().isValid()) {
        setDate(clock::today()); // stepping an empty box starts from today
        return;
    }
    // The part of the date the cursor is in (or just after) steps; the box
    // itself does not follow the cursor, since the date is typed whole.
    const QString text = lineEdit()->text();
    const QList<std::pair<int, int>> parts = dateParts(text);
    const QList<std::pair<int, int>> formatParts = dateParts(displayFormat());
    if (parts.isEmpty() || parts.size() != formatParts.size()) {
        QDateEdit::stepBy(steps);
        return;
    }
    const int cursor = lineEdit()->cursorPosition();
    qsizetype index = 0;
    while (index + 1 < parts.size() && parts[index + 1].first <= cursor)
        ++index;
    const QChar part = displayFormat().at(formatParts[index].first);
    const QDate stepped = stepDatePart(date(), part, steps);
    if (stepped < minimumDate().addDays(1) || stepped > maximumDate())
        return;
    setDate(stepped);
    // The stepped part stays selected, for the next step.
    const QList<std::pair<int, int>> now = dateParts(lineEdit()->text());
    if (index < now.size())
        lineEdit()->setSelection(now[index].first, now[index].second);
}

void DBDateEdit::makeCalendar() {
    if (m_calendarMade)
        return;
    setCalendarWidget(new DatePopupCalendar(this));
    m_calendarMade = true;
}

void DBDateEdit::mousePressEvent(QMouseEvent* event) {
    makeCalendar();
    QDateEdit::mousePressEvent(event);
}

void DBDateEdit::keyPressEvent(QKeyEvent* event) {
    const bool stepKey = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                         event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    const bool editing = editsText(event, false);
    const QString typed = lineEdit()->text();
    if (takeKey(event, editing || stepKey, PendingKeys::EscAndEnter))
        return;
    if (isEnter(event) && m_link->isModified()) {
        // The field refused the text (Enter wrote it otherwise).
        QDateEdit::keyPressEvent(event);
        keepRefusedText(typed);
        return;
    }
    const bool clears = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (clears && !lineEdit()->text().isEmpty() && lineEdit()->selectedText() == lineEdit()->text()) {
        setDate(kEmptyDate); // the whole date deleted: the field becomes empty
        lineEdit()->setText(specialValueText());
        m_link->setModified(true);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (stepKey && m_link->isModified()) {
        // Stepping starts from the date typed so far, when it is one.
        const QDate typed = dates::textToDate(lineEdit()->text());
        if (typed.isValid())
            setDate(typed);
    }
    if (editing) {
        // Typed as into a line: the date box's own handling would jump from
        // part to part of the date.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DBDateEdit::keepRefusedText(const QString& typed) {
    // A refused text stays for the correction; the box would put its last
    // date back.
    if (lineEdit()->text() != typed) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(typed);
    }
}

void DBDateEdit::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    // Reached by the keyboard: the whole date selected, to be typed over.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason)
        lineEdit()->selectAll();
}

bool DBDateEdit::focusNextPrevChild(bool next) {
    // Tab leaves the box: the date is typed whole, not part by part.
    return QAbstractSpinBox::focusNextPrevChild(next);
}

void DBDateEdit::wheelEvent(QWheelEvent* event) {
    boundWheelEvent(event);
}

void DBDateEdit::focusOutEvent(QFocusEvent* event) {
    const QString typed = lineEdit()->text();
    const bool writes = m_link->isModified() && event->reason() != Qt::ActiveWindowFocusReason &&
                        event->reason() != Qt::PopupFocusReason;
    boundFocusOutEvent(event);
    // Still pending after the write: refused (or waiting while the focus
    // goes back to another refused box).
    if (writes && m_link->isModified())
        keepRefusedText(typed);
}

} // namespace kelmora::ui
