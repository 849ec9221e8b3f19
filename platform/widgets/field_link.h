#pragma once

#include "platform/db/data_source.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace kelmora::db {
class DataSet;
class DataSource;
class Field;
} // namespace kelmora::db

namespace kelmora::ui {

// The link of one data-aware control to a field of a data source: it
// follows the data source's signals and tells the control when to show
// the field again, starts an edit of the dataset when the user begins to
// type, and writes the control's pending value into the field.
//
// A control shows the field's value; what the user types stays in the
// control ("modified") until the control loses the focus, Enter is
// pressed, or the dataset posts or ends its edit (it asks for the
// pending values first, through flushControls()).
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QWidget* control);
    ~FieldLink() override;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return m_source; }
    void setDataField(const QString& name);
    const QString& dataField() const { return m_fieldName; }

    // The dataset of the data source; null when there is none.
    db::DataSet* dataSet() const;
    // The bound field; null while the dataset is closed or lacks it.
    db::Field* field() const;
    // The dataset is editing or inserting a record.
    bool isEditing() const;

    // The control's own read-only setting.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }
    // Whether the user may change the value: the dataset is open and can
    // be modified, the field (and every key field a looked-up field sets)
    // is writable, and the control is not read-only.
    bool canModify() const;
    // The fields the control writes (default: the bound field). A lookup
    // drop-down on a looked-up field writes its key fields instead.
    void setWrittenFields(std::function<QStringList()> fields) { m_writtenFields = std::move(fields); }

    // Puts a browsing dataset into edit mode, as the first key typed does.
    // The edit runs inside guarded(): a refusal shows its message (none for
    // the silent abort) and returns false. True when the dataset is
    // editing afterwards.
    bool edit();

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Writes the pending value (controlValue) into the field when the
    // control is modified and the dataset editing. Throws what the field
    // throws; the value stays pending then.
    void commit();
    // commit() inside guarded(); false when it failed.
    bool commitGuarded();
    // Called when the focus leaves the control (not for the focus going
    // to another window, a message box or a popup, which comes back to
    // the control): writes a pending value; when the field refuses it, the
    // one message is shown and the focus comes back to the control, with
    // its text selected for the correction. Leaving a control while the
    // focus is being brought back to a refused one writes nothing.
    void focusLeft(Qt::FocusReason reason);
    // Puts the focus back into the control, with its text selected; the
    // controls it passes on the way write nothing meanwhile.
    void takeBackFocus();
    // Shows the field's value again, dropping what is pending.
    void reset();

    // Set by the control.
    std::function<void()> load;              // show the field's value (or empty)
    std::function<QVariant()> controlValue;  // the value to write
    std::function<void(bool)> applyReadOnly; // canModify() changed

    QWidget* control() const { return m_control; }

private:
    void connectSource();
    void sourceChanged();
    void fieldChanged(const QString& name);

    QWidget* m_control;
    QPointer<db::DataSource> m_source;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_modified = false;
    std::function<QStringList()> m_writtenFields;
    QList<QMetaObject::Connection> m_connections;
};

// Writes the pending values of every control bound to the dataset into
// its fields. The dataset calls it at the start of every post and end of
// an edit (DataSet::setPendingValuesFlusher), whoever started them.
// Throws the first error (a value the field refuses); the remaining
// controls keep their values pending.
void flushControls(db::DataSet* dataSet);

} // namespace kelmora::ui
