#pragma once

#include <QDateTime>
#include <QLayout>
#include <QList>
#include <QString>
#include <QVariant>

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace kelmora::data {
class TMaintenanceDataModule;
}
namespace kelmora::db {
class DataSet;
}
namespace kelmora::ui {
struct GridColumn;
}

// The buttons of the record pages (requests, work orders, equipment, plans,
// descriptions) follow a handful of patterns. Each pattern is written once
// here; a page describes its buttons as a table of RecordButton rows and
// connectRecordButtons() serves the whole table with one handler:
//
//   const std::vector<records::RecordButton> buttons = {
//       {"IEButton13", records::Pattern::CodeLookup, "MandatoryTable", "TypeCode",
//        records::lookupFunction(&SelectRequestType)},
//       {"IEButton121", records::Pattern::RemoveDetailRow, "RequestBreakdownTable"},
//   };
//   records::connectRecordButtons(mainForm, dataModule, buttons);
//
// The click of a button runs inside the error wrapper (ui::guarded): the
// silent abort ends it quietly, any other error is shown once in the
// default error dialog. The add-row patterns catch their own errors.
//
// Controls of a page are bound from the page's Designer form: every
// data-aware control (platform/widgets/db_controls.h) that carries the
// dynamic properties `dataSource` and `dataField` is bound by bindControls().
// Grids get their columns from a table of GridBinding rows (bindGrids()).
namespace kelmora::records {

// A lookup function of the main window (main/lookup_functions.h) in one
// shape: it gets the record's present value (the pattern decides which; an
// empty value where the list opens on its first row) and returns what was
// chosen: a text code, a number, or a date-time. A list closed without a
// choice returns an empty text or 0.
using Lookup = std::function<QVariant(const QVariant& present)>;

// Adapters from the lookup functions' own signatures. Functions without a
// starting point ignore the present value.
Lookup lookupFunction(QString (*select)());
Lookup lookupFunction(QString (*select)(const QString& present));
Lookup lookupFunction(int (*select)());
Lookup lookupFunction(int (*select)(int present));
Lookup lookupFunction(QDateTime (*select)());

enum class Pattern {
    // Calls the lookup with the field's present value and stores the text
    // returned, unchanged: an empty text (no choice) clears the field.
    CodeLookup,
    // The same into an integer field: no choice stores 0.
    NumberLookup,
    // `field` is the equipment code of a request: the code chosen is stored
    // and the request's DepartmentCode and LocationCode become those of
    // that equipment, empty ones included; both are emptied when no
    // equipment has the code (or no equipment was chosen).
    EquipmentForRequest,
    // The same for a work order, which keeps its own DepartmentCode and
    // LocationCode where the equipment has none, or when no equipment has
    // the code.
    EquipmentForWorkOrder,
    // The date-time the picker returns, time of day included.
    DateAsReturned,
    // The picked day as the program writes it and reads it back (the
    // program's date format, four-digit years), at midnight. A text that
    // cannot be read back raises an error naming it; the field keeps its
    // value.
    DateThroughText,
    // `dataset` is a detail table, `master` its master table. Does nothing
    // unless the master is being edited or inserted (and ends silently when
    // the master has no record at all). A new master record is first
    // stored (as by Post, its errors shown) and edited again, so that the
    // row gets its key. Then appends a row, stores the code chosen into
    // `field`, runs `fillRow`, and posts the row; a list closed without a
    // choice (empty text or 0) cancels the row. Any error from the append
    // on (a rights refusal, which showed its own message, a lookup or
    // database error) cancels the row and is not shown.
    AddDetailRow,
    // AddDetailRow whose rows are numbered in `numberField`: the last row of
    // the list plus 10, 10 for the first row.
    AddNumberedDetailRow,
    // Deletes the current row of `dataset` (the data module asks and checks).
    // An empty list: does nothing and shows nothing.
    RemoveDetailRow,
    // Calls the lookup with the present value of the key `field` and moves
    // `dataset` to the record chosen. No choice (empty text or 0), or a key
    // no record has, leaves the page on its record, edits included.
    ListAndLocate,
};

// One button of a page and what its click does.
struct RecordButton {
    RecordButton(QString buttonName, Pattern buttonPattern, QString datasetName,
                 QString fieldName = QString(), Lookup lookupFn = Lookup(), QString masterName = QString())
        : button(std::move(buttonName))
        , pattern(buttonPattern)
        , dataset(std::move(datasetName))
        , field(std::move(fieldName))
        , lookup(std::move(lookupFn))
        , master(std::move(masterName)) {}

    QString button; // objectName of the button ("IEButton13")
    Pattern pattern;
    QString dataset;                                // the table written, searched, or whose rows are added
    QString field;                                  // the field filled, or the key searched
    Lookup lookup;                                  // not used by RemoveDetailRow
    QString master;                                 // the master table (add-row patterns)
    QString numberField = QStringLiteral("ItemNo"); // AddNumberedDetailRow
    // Add-row patterns: runs on the new row after the code is stored and
    // before it is posted (copying a value that goes with the code).
    std::function<void(data::TMaintenanceDataModule&, db::DataSet& row)> fillRow;
};

// What one click runs (the handler behind every button of a table). Errors
// reach the caller, except those the add-row patterns drop.
void runRecordButton(data::TMaintenanceDataModule& dm, const RecordButton& button);

// Connects the clicked signal of every button of the table found among
// `form`'s descendants to runRecordButton() inside the error wrapper
// (errors are shown parented to `form`). Returns the names of the buttons
// not found.
QStringList connectRecordButtons(QWidget* form, data::TMaintenanceDataModule& dm,
                                 const std::vector<RecordButton>& table);

// Binds every data-aware control under `root` that carries the dynamic
// properties `dataSource` (a data source of the module, "WODS") and
// `dataField` ("WorkOrderTitle"). A control may also carry
// `dataReadOnly` = true. A DBLookupComboBox with a list of its own names
// it in `listSource`, `listKeyField` and `listField`. Returns the names of
// the controls whose data source (or list) the module lacks.
QStringList bindControls(QWidget* root, data::TMaintenanceDataModule& dm);

// A grid of a page: its objectName, data source and columns.
struct GridBinding {
    QString grid;
    QString dataSource;
    QList<ui::GridColumn> columns;
};
// Sets up every grid of the table found under `root`: data source,
// titles, no row indicator, editing in place, the columns. Returns the
// names not found.
QStringList bindGrids(QWidget* root, data::TMaintenanceDataModule& dm, const std::vector<GridBinding>& table);

// Puts a page's Designer form (a Ui:: class) into the page's group box: a
// new widget set up by the form, added to the group box's layout. Returns
// the new widget.
template <class Form> QWidget* fillGroupBox(QWidget* groupBox, Form& form) {
    auto* contents = new QWidget(groupBox);
    form.setupUi(contents);
    groupBox->layout()->addWidget(contents);
    return contents;
}
// Warns (once, on the console) about controls, grids or buttons of a page
// that the binding functions above could not find or bind.
void warnUnbound(const char* page, const QStringList& names);

// Buttons whose feature is not built yet stay disabled, also when they
// belong to a lookup-button group that the data module switches on. Such a
// button carries the dynamic property `notBuilt` = true, set in its .ui
// file or by markNotBuilt(); the main window's group switch never enables
// it. Whoever wires the button's handler removes the property from the
// .ui file (and its `enabled` = false) or calls markBuilt() when
// connecting it.
inline constexpr char NotBuiltProperty[] = "notBuilt";
void markNotBuilt(QWidget* button);
void markBuilt(QWidget* button);
bool isNotBuilt(const QWidget* button);

} // namespace kelmora::records
