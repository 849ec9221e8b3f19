#pragma once

#include "platform/widgets/field_link.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariantList>

namespace kelmora::ui {

// Data-aware controls. Each shows one field of a data source's current
// record and writes what the user enters back into it:
//
//   auto* box = new DBEdit(groupBox);
//   box->setObjectName("DBEdit14");
//   box->bind(dm.dataSource("WODS"), "WorkOrderNo");
//
// The first key that would change the text of a browsing dataset's record
// starts an edit of the dataset; when the dataset's rules refuse (a
// message and the silent abort) the key is dropped and the control keeps
// its text. A control of a closed dataset, of a read-only dataset or
// field, or of a looked-up field never starts an edit. Pending text
// reaches the field on focus loss, on Enter and through flushControls();
// Esc drops it.

// What Esc and Enter do to a value that is not yet in the field.
enum class PendingKeys {
    None,       // neither (the list boxes write at once)
    Esc,        // Esc drops it (a multi-line box, where Enter is a new line)
    EscAndEnter // Esc drops it, Enter commits it
};

// What the controls share: the link to the field, bind(), and the handling
// of keys, input-method text, focus loss and the wheel that their event
// handlers hand on to it.
template <class QtBase> class BoundControl : public QtBase {
public:
    explicit BoundControl(QWidget* parent);

    void bind(db::DataSource* source, const QString& fieldName);
    FieldLink& link() { return *m_link; }
    // The control's own read-only setting (the field's and the dataset's
    // come on top).
    void setDataReadOnly(bool readOnly) { m_link->setReadOnly(readOnly); }

protected:
    // The first change of a value: the dataset must be editing, else the
    // change is dropped. True when it may go on.
    bool admitEdit();
    // A key that changes the value (`changesValue`) must first start the
    // edit; then Esc and Enter act as `pending` says. True when the key
    // was taken here (the base class must not see it).
    bool takeKey(QKeyEvent* event, bool changesValue, PendingKeys pending);
    // Committed input-method text starts the edit like a key.
    void boundInputMethodEvent(QInputMethodEvent* event);
    // Pending text reaches the field when the focus leaves.
    void boundFocusOutEvent(QFocusEvent* event);
    // The wheel changes the value of an editing dataset only.
    void boundWheelEvent(QWheelEvent* event);

    FieldLink* m_link;
    bool m_loading = false;
};

// Made once, in db_controls.cpp, for the bases below.
extern template class BoundControl<QLineEdit>;
extern template class BoundControl<QPlainTextEdit>;
extern template class BoundControl<QComboBox>;
extern template class BoundControl<QCheckBox>;
extern template class BoundControl<QDateEdit>;

// A one-line text box; setEchoMode(QLineEdit::Password) for a masked one.
class DBEdit : public BoundControl<QLineEdit> {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void userEdited();
};

// A multi-line text box.
class DBMemo : public BoundControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void userEdited();
};

// A drop-down list that accepts only its items. A stored value that is
// not one of them shows as an empty box and stays stored until the user
// chooses an item. The items are the caller's (the translator may replace
// their texts); choosing one writes its text into the field.
class DBComboBox : public BoundControl<QComboBox> {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void load();
    void chosen(int index);
};

// A drop-down whose box also takes typed text; the list only offers
// values (typed text is never added to it).
class DBEditComboBox : public BoundControl<QComboBox> {
    Q_OBJECT
public:
    explicit DBEditComboBox(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void userEdited();
    void chosen(int index);
};

// The rows of a lookup list: the key of each row and the text shown.
struct LookupItems {
    QVariantList keys;
    QStringList texts;
    int indexOfKey(const QVariant& key) const;
};
// Reads keyField and listField of every row of the dataset (without
// moving it); empty when the dataset is closed.
LookupItems readLookupItems(db::DataSet* list, const QString& keyField, const QString& listField);

// A drop-down of the rows of another dataset that sets a key. Either
//   - bound to a key field with a list of its own:
//       box->bind(wods, "ResourceID");
//       box->setListSource(clndResourcesDS, "ResourceID", "Caption");
//   - or bound to a looked-up field ("OperationName"): the list is the
//     field's lookup dataset and choosing a row sets the field's key.
// The list's rows are read when they are needed: when the list drops down
// (every time, so that it shows what the list holds then), or when a key or
// the wheel moves through the items and they were not read, or the list's
// rows changed since. Until the first read the box shows the current
// value's text alone, looked up by its key. A move of the bound record
// reads no list; when the list's rows change, the items read are kept
// until needed and only the current value's text is looked up again (as
// is a value that the items read lack).
class DBLookupComboBox : public BoundControl<QComboBox> {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void bind(db::DataSource* source, const QString& fieldName);
    void setListSource(db::DataSource* list, const QString& keyField, const QString& listField);
    // The list as last read (empty until it is read); whether it is read.
    const LookupItems& items() const { return m_items; }
    bool itemsRead() const { return m_itemsRead; }
    // Reads the list now.
    void reloadList();

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Target {
        db::DataSet* list = nullptr;
        QString listKey;   // key field(s) of the list
        QString listText;  // shown field of the list
        QString ownFields; // field(s) of the bound dataset that are set
    };
    Target target() const;
    // The bound dataset's field that holds the key; null when none (or
    // several).
    const db::Field* keyField(const Target& t) const;
    QStringList writtenFields() const;
    // Forgets the items (another list, or another field bound).
    void dropItems();
    // The list's rows changed.
    void listChanged();
    // The current value's text in the list as stored now; null when none.
    QVariant valueText() const;
    void readItemsOnce();
    void loadValue();
    void chosen(int index);

    QPointer<db::DataSource> m_listSource;
    QString m_keyField;
    QString m_listField;
    QList<QMetaObject::Connection> m_listConnections;
    LookupItems m_items;
    bool m_itemsRead = false;
    bool m_itemsStale = false; // the list's rows changed since they were read
    // The text last looked up for the value, kept while neither the record's
    // rows nor the list change (a record is loaded more than once as it is
    // reached).
    struct ShownText {
        QVariant key;
        quint64 rowsStamp = 0;
        quint64 listStamp = 0;
        QVariant text;
        bool valid = false;
    };
    mutable ShownText m_shownText;
};

// A check box on a flag field (empty reads unchecked).
class DBCheckBox : public BoundControl<QCheckBox> {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};

// A date box on a date-time field, in the program's date format
// (kelmora::dates::dateFormat()). A date is typed whole, as in a grid's
// date cell: in the program's format (one-digit day and month too) or as
// yyyy-MM-dd; it reaches the field on Enter or when the focus leaves, and
// a text that is no date is refused with the message that names the
// format (the text stays in the box for the correction). The arrow keys
// and the wheel step the box's current part of the date (the first one
// unless set with setCurrentSection), starting from a date typed and not
// yet stored. An empty field
// shows an empty box; clearing the box (Delete on a selected text) empties
// the field. The time of day the field holds is kept when only the date
// changes. Its calendar popup has a "Today" and a "Clear" button (grid
// texts "cxSDatePopupToday", "cxSDatePopupClear").
class DBDateEdit : public BoundControl<QDateEdit> {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget* parent = nullptr);
    // The date shown; a null QDate when the box is empty. A date being
    // typed is shown once it reached the field.
    QDate shownDate() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    QDateTime dateTimeFromText(const QString& text) const override;
    QString textFromDateTime(const QDateTime& value) const override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The popup's calendar is made when it first opens (a press on the
    // box's arrow): a calendar the box holds follows every date the box
    // shows, a cost on each record moved to for a popup most never open.
    void makeCalendar();
    void userEdited();
    // Puts back a typed text that the field refused.
    void keepRefusedText(const QString& typed);

    bool m_calendarMade = false;
};

} // namespace kelmora::ui
