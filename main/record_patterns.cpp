/*
 * Runs the record pages' buttons from tables whose rows name a pattern, a dataset, a field and a
 * lookup. runRecordButton sends a row to its pattern's handler, which reads the field, calls the
 * lookup and writes the result back. connectRecordButtons wires rows to the buttons found by
 * object name. bindControls and bindGrids attach data-aware widgets and grids to the module's data
 * sources, using widget properties or a table. Each connect or bind function returns the names it
 * could not match, and warnUnbound reports them.
 */
#include "main/record_patterns.h"

#include "data/maintenance_dm.h"
#include "platform/core/date_format.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/guarded.h"

#include <QAbstractButton>
#include <QWidget>

namespace kelmora::records {

// Each overload adapts a plain pick function to a Lookup that receives the field's present value
// as a QVariant: the parameterless ones ignore it, the others get it through toString or toInt (a
// null value gives an empty string or 0).
Lookup lookupFunction(QString (*select)()) {
    return [select](const QVariant&) { return QVariant(select()); };
}

Lookup lookupFunction(QString (*select)(const QString& present)) {
    return [select](const QVariant& present) { return QVariant(select(present.toString())); };
}

Lookup lookupFunction(int (*select)()) {
    return [select](const QVariant&) { return QVariant(select()); };
}

Lookup lookupFunction(int (*select)(int present)) {
    return [select](const QVariant& present) { return QVariant(select(present.toInt())); };
}

Lookup lookupFunction(QDateTime (*select)()) {
    return [select](const QVariant&) { return QVariant(select()); };
}

namespace {

// Every pattern calls its lookup through here, so a row without one fails with a DatabaseError
// naming its button instead of calling an empty std::function.
QVariant callLookup(const RecordButton& b, const QVariant& present) {
    if (!b.lookup)
        throw db::DatabaseError(QStringLiteral("%1: no lookup function").arg(b.button));
    return b.lookup(present);
}

// The lookup is started at the field's present value, and whatever it returns is stored as is, so
// an empty result empties the field.
void codeLookup(data::TMaintenanceDataModule& dm, const RecordButton& b) {
    db::Field& field = dm[b.dataset].fieldByName(b.field);
    const QString chosen = callLookup(b, field.value()).toString();
    field.setAsString(chosen);
}

// A result that is not a number converts to 0, and that 0 is stored.
void numberLookup(data::TMaintenanceDataModule& dm, const RecordButton& b) {
    db::Field& field = dm[b.dataset].fieldByName(b.field);
    const int chosen = callLookup(b, field.value()).toInt();
    field.setAsInteger(chosen);
}

// Stores the equipment chosen, then sets the record's department and
// location from it: `keepOwn` keeps the record's codes where the equipment
// has none (or no equipment has the code).
void equipmentLookup(data::TMaintenanceDataModule& dm, const RecordButton& b, bool keepOwn) {
    db::DataSet& record = dm[b.dataset];
    db::Field& code = record.fieldByName(b.field);
    code.setAsString(callLookup(b, code.value()).toString());
    const QString stored = code.asString();

    db::DataSet& equipment = dm[QStringLiteral("EquipmentLookupTable")];
    // The equipment table is searched only for a non-empty code. For example, with keepOwn and
    // found equipment holding department "D1" and no location, the record gets D1 and keeps its
    // own location; without keepOwn, both are overwritten and the location is emptied.
    const bool found = !stored.isEmpty() && equipment.locate(QStringLiteral("EquipmentCode"), {stored});
    const QString department =
        found ? equipment.fieldByName(QStringLiteral("DepartmentCode")).asString() : QString();
    const QString location =
        found ? equipment.fieldByName(QStringLiteral("LocationCode")).asString() : QString();
    db::Field& ownDepartment = record.fieldByName(QStringLiteral("DepartmentCode"));
    db::Field& ownLocation = record.fieldByName(QStringLiteral("LocationCode"));
    if (!keepOwn || !department.isEmpty())
        ownDepartment.setAsString(department);
    if (!keepOwn || !location.isEmpty())
        ownLocation.setAsString(location);
}

void dateAsReturned(data::TMaintenanceDataModule& dm, const RecordButton& b) {
    db::Field& field = dm[b.dataset].fieldByName(b.field);
    // The lookup is called with a null present value, so the pick list does not start at the
    // field's date.
    const QDateTime picked = callLookup(b, QVariant()).toDateTime();
    field.setAsDateTime(dates::naive(picked));
}

void dateThroughText(data::TMaintenanceDataModule& dm, const RecordButton& b) {
    db::Field& field = dm[b.dataset].fieldByName(b.field);
    const QDateTime picked = callLookup(b, QVariant()).toDateTime();
    // Only the date part is kept: it is written as text in the program's format and read back, so
    // a date that the format cannot carry is refused with a message naming the text and the
    // format.
    const QString text = dates::dateToText(picked.date());
    const QDate readBack = dates::textToDate(text);
    if (!readBack.isValid())
        throw db::DatabaseError(
            QStringLiteral("'%1' is not a valid date in the format %2").arg(text, dates::dateFormat()));
    field.setAsDateTime(dates::naive(readBack));
}

// Null, an Int of 0 and an empty text all count as no choice; any other type is judged by its
// string form.
bool noChoice(const QVariant& chosen) {
    if (chosen.isNull())
        return true;
    if (chosen.typeId() == QMetaType::Int)
        return chosen.toInt() == 0;
    return chosen.toString().isEmpty();
}

// The next number of a numbered list: its last row's number plus 10, 10
// for an empty list. Leaves the list on its last row.
int nextItemNumber(db::DataSet& detail, const QString& numberField) {
    // Moving to the last row first makes the number read be the last one; for example, a last row
    // numbered 30 gives 40.
    detail.last();
    if (detail.isEmpty())
        return 10;
    return detail.fieldByName(numberField).asInteger() + 10;
}

void addDetailRow(data::TMaintenanceDataModule& dm, const RecordButton& b, bool numbered) {
    db::DataSet& master = dm[b.master];
    db::DataSet& detail = dm[b.dataset];
    const bool inserting = master.state() == db::DataSetState::Insert;
    // This check precedes the editing test: a master that is neither inserting nor holding any
    // record aborts silently, while a browsed master with records just returns without adding.
    if (!inserting && master.recordCount() < 1)
        db::silentAbort();
    if (!master.isEditing())
        return;
    if (inserting) {
        // A detail row holds its master's key, which a new master record
        // may not have yet (an identity) and whose rows the detail does not
        // show until it is stored: the new record is stored first, by the
        // record rules as for Post, and goes on being edited.
        master.post();
        master.edit();
    }
    // The number is taken before append, because nextItemNumber reads the current row and after
    // append that would be the new, empty row.
    const int number = numbered ? nextItemNumber(detail, b.numberField) : 0;
    try {
        detail.append();
        if (numbered)
            detail.fieldByName(b.numberField).setAsInteger(number);
        db::Field& code = detail.fieldByName(b.field);
        // The lookup gets an empty start key rather than the code field's value.
        const QVariant chosen = callLookup(b, QString());
        if (noChoice(chosen)) {
            // The list closed without a choice: no row is added.
            detail.cancel();
            return;
        }
        code.setAsString(chosen.toString());
        // The optional fillRow can set the row's other columns from the module before the row is
        // posted.
        if (b.fillRow)
            b.fillRow(dm, detail);
        detail.post();
    } catch (...) {
        // A refusal showed its own message; nothing else is shown. The row
        // must not stay half made.
        try {
            detail.cancel();
        } catch (...) {
        }
    }
}

void removeDetailRow(data::TMaintenanceDataModule& dm, const RecordButton& b) {
    db::DataSet& detail = dm[b.dataset];
    // An empty detail is left alone unless a row is being inserted; deleteRecord is still called
    // in that case.
    if (detail.isEmpty() && detail.state() != db::DataSetState::Insert)
        return;
    detail.deleteRecord();
}

void listAndLocate(data::TMaintenanceDataModule& dm, const RecordButton& b) {
    db::DataSet& table = dm[b.dataset];
    const QVariant chosen = callLookup(b, table.fieldByName(b.field).value());
    if (noChoice(chosen))
        return;
    // The result of locate is not checked; when nothing is found, the table's position depends on
    // locate.
    table.locate(b.field, {chosen});
}

} // namespace

void runRecordButton(data::TMaintenanceDataModule& dm, const RecordButton& button) {
    // Each case returns at once; a pattern value without a case does nothing.
    switch (button.pattern) {
    case Pattern::CodeLookup:
        codeLookup(dm, button);
        return;
    case Pattern::NumberLookup:
        numberLookup(dm, button);
        return;
    case Pattern::EquipmentForRequest:
        equipmentLookup(dm, button, false);
        return;
    case Pattern::EquipmentForWorkOrder:
        equipmentLookup(dm, button, true);
        return;
    case Pattern::DateAsReturned:
        dateAsReturned(dm, button);
        return;
    case Pattern::DateThroughText:
        dateThroughText(dm, button);
        return;
    case Pattern::AddDetailRow:
        addDetailRow(dm, button, false);
        return;
    case Pattern::AddNumberedDetailRow:
        addDetailRow(dm, button, true);
        return;
    case Pattern::RemoveDetailRow:
        removeDetailRow(dm, button);
        return;
    case Pattern::ListAndLocate:
        listAndLocate(dm, button);
        return;
    }
}

QStringList connectRecordButtons(QWidget* form, data::TMaintenanceDataModule& dm,
                                 const std::vector<RecordButton>& table) {
    QStringList missing;
    for (const RecordButton& row : table) {
        // findChild searches all descendants of the form, not just its direct children.
        auto* button = form->findChild<QAbstractButton*>(row.button);
        if (!button) {
            missing << row.button;
            continue;
        }
        // The lambda holds a pointer to the module and its own copy of the row, so the table may
        // go away after connecting, but the module must outlive the buttons.
        data::TMaintenanceDataModule* module = &dm;
        ui::connectGuarded(button, &QAbstractButton::clicked, form,
                           [module, row] { runRecordButton(*module, row); });
    }
    return missing;
}

namespace {

template <class Control> bool bindAs(QWidget* w, db::DataSource* source, const QString& field) {
    auto* control = qobject_cast<Control*>(w);
    if (!control)
        return false;
    control->bind(source, field);
    // The dynamic property dataReadOnly, when true, makes the bound control read-only; its absence
    // leaves the control's default.
    if (w->property("dataReadOnly").toBool())
        control->setDataReadOnly(true);
    return true;
}

} // namespace

QStringList bindControls(QWidget* root, data::TMaintenanceDataModule& dm) {
    QStringList missing;
    // Only widgets carrying both dataSource and dataField properties are bound; others are skipped
    // without being reported, while an unknown source name is reported by the widget's object
    // name.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString sourceName = w->property("dataSource").toString();
        const QString field = w->property("dataField").toString();
        if (sourceName.isEmpty() || field.isEmpty())
            continue;
        db::DataSource* source = dm.dataSource(sourceName);
        if (!source) {
            missing << w->objectName();
            continue;
        }
        // The lookup combo is tried first because it also takes a list source; the static_cast is
        // sound only because bindAs just succeeded on it. Without a listSource property, it is
        // bound to its field alone.
        if (bindAs<ui::DBLookupComboBox>(w, source, field)) {
            const QString listName = w->property("listSource").toString();
            if (listName.isEmpty())
                continue;
            db::DataSource* list = dm.dataSource(listName);
            if (!list) {
                missing << w->objectName();
                continue;
            }
            static_cast<ui::DBLookupComboBox*>(w)->setListSource(list, w->property("listKeyField").toString(),
                                                                 w->property("listField").toString());
            continue;
        }
        // The || chain stops at the first control type the widget casts to; a widget of none of
        // these types stays unbound and is not reported.
        bindAs<ui::DBEdit>(w, source, field) || bindAs<ui::DBMemo>(w, source, field) ||
            bindAs<ui::DBComboBox>(w, source, field) || bindAs<ui::DBEditComboBox>(w, source, field) ||
            bindAs<ui::DBCheckBox>(w, source, field) || bindAs<ui::DBDateEdit>(w, source, field);
    }
    return missing;
}

QStringList bindGrids(QWidget* root, data::TMaintenanceDataModule& dm,
                      const std::vector<GridBinding>& table) {
    QStringList missing;
    for (const GridBinding& row : table) {
        auto* grid = root->findChild<ui::DBGrid*>(row.grid);
        if (!grid) {
            missing << row.grid;
            continue;
        }
        // Only a grid missing from the form is reported; the data source name is looked up as
        // given.
        grid->setDataSource(dm.dataSource(row.dataSource));
        grid->setShowTitles(true);
        grid->setRowIndicator(false);
        grid->setEditingEnabled(true);
        grid->setColumns(row.columns);
    }
    return missing;
}

void warnUnbound(const char* page, const QStringList& names) {
    // An empty list prints nothing.
    if (!names.isEmpty())
        qWarning("kelmora: %s: not bound: %s", page, qPrintable(names.join(QStringLiteral(", "))));
}

void markNotBuilt(QWidget* button) {
    // The property and the disabling go together; isNotBuilt reads only the property.
    button->setProperty(NotBuiltProperty, true);
    button->setEnabled(false);
}

void markBuilt(QWidget* button) {
    // Setting an invalid QVariant removes the dynamic property, but the button is not enabled
    // again here.
    button->setProperty(NotBuiltProperty, QVariant());
}

bool isNotBuilt(const QWidget* button) {
    return button->property(NotBuiltProperty).toBool();
}

} // namespace kelmora::records
