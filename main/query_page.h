#pragma once

#include "platform/widgets/dataset_grid.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QTabWidget;

namespace kelmora::data {
class TMaintenanceDataModule;
}
namespace kelmora::db {
class Query;
}

// The six query pages of the main window. Each is described as data (its
// filter band, its list queries, its buttons and its grid) and built by one
// page class; the filter '?' buttons and the double-click record jumps are
// tables served by one handler each.
namespace kelmora::querypages {

enum class BoxKind { Text, Combo, Check };

// One control of a filter band, in the order it is laid out.
struct BandBox {
    QString label; // caption shown before it; empty: beside the box before it
    QString name;  // objectName
    BoxKind kind = BoxKind::Text;
    QStringList items; // drop-down items ("" for an empty item)
    QString what;      // how a message names the box ("Request Date, from")
};

struct QueryPageDef {
    QString tab;         // the page: "TabSheet7"
    QString pageControl; // its page control: "PageControl1"
    QString caption;     // "Work Order Query"
    // The lists the page runs: one, or for the request page the mandatory
    // list and the preventive one, chosen by `chooser` when "Query" runs.
    QStringList lists;
    QString chooser;
    std::vector<BandBox> band;
    int bandHeight = 87;
    QString queryButton, printButton, exportButton;
    QString grid, view; // "DBGrid9", "DBGrid9DBTableView1"
    QList<ui::GridColumn> columns;
};
const std::vector<QueryPageDef>& queryPageDefs();

// The pick lists a '?' button opens.
enum class Picker {
    Equipment,
    Department,
    Location,
    RequestType,
    MaintenancePlan,
    Date,
    WorkOrderType,
    SparePart,
    Operation,
    EquipmentType
};
// Opens the pick list and returns the text for the box: the code chosen,
// or the date in the program's date format; empty when nothing was chosen.
using PickerFunction = std::function<QString(Picker)>;
// The main window's lookup functions; the code pickers get an empty start key.
QString pickWithLookupFunctions(Picker picker);

struct FilterButton {
    QString button; // "IEButton17"
    QString box;    // "Edit6"
    Picker picker;
};
const std::vector<FilterButton>& filterButtons();

// Double-click on a list row: the record of `keyField` is looked up in
// `table` and the record page `tab` is shown.
struct RecordJump {
    QString list;     // "WOPartQuery"
    QString keyField; // "WorkOrderNo"
    bool integerKey;
    QString table; // "WOTable"
    QString tab;   // "TabSheet3"
};
const std::vector<RecordJump>& recordJumps();

// One query page: the filter band, the buttons and the grid, built from
// its description inside its tab sheet.
class TQueryPage : public QWidget {
    Q_OBJECT
public:
    TQueryPage(const QueryPageDef& def, data::TMaintenanceDataModule& dm, QWidget* parent);

    const QueryPageDef& def() const { return m_def; }
    // The "Query" button: writes and opens the list the band chooses.
    // False when a box held what its condition cannot compare (the box is
    // named in a message and the list stays as it was) or the list failed.
    bool runQuery();
    // The list the grid shows: the one of the last run (the first list
    // before any run). Export and the record jump read it.
    db::Query* shownList() const;
    ui::DBGrid* grid() const { return m_grid; }
    // The texts of the filter boxes by name (check boxes excluded).
    QHash<QString, QString> filterTexts() const;

signals:
    // A row of the grid was double-clicked.
    void rowActivated(TQueryPage* page);

private:
    void buildBand();
    QString chosenList() const;

    QueryPageDef m_def;
    data::TMaintenanceDataModule& m_dm;
    QString m_shown;
    ui::DBGrid* m_grid = nullptr;
    QPointer<QCheckBox> m_chooser;
};

// The six pages in the main window's tab sheets, the '?' buttons and the
// record jumps. Owned by the main window.
class QueryPages : public QObject {
    Q_OBJECT
public:
    QueryPages(QWidget* mainWindow, data::TMaintenanceDataModule& dm,
               PickerFunction picker = &pickWithLookupFunctions);

    // The page in a tab sheet ("TabSheet7"); null for another name.
    TQueryPage* page(const QString& tab) const;
    const QList<TQueryPage*>& pages() const { return m_pages; }

    // A filter '?' button's click: its pick list fills its box (an empty
    // choice empties it).
    void pickFilter(const QString& button);
    // The pick lists the '?' buttons open (tests give their own).
    void setPicker(PickerFunction picker) { m_picker = std::move(picker); }
    // The record jump of a page: the current row of the list the grid shows
    // names the record; the record table is searched for it (an edit under
    // way there is ended first) and the record page is shown, found or not.
    void jumpToRecord(TQueryPage& page);

private:
    QWidget* m_window;
    data::TMaintenanceDataModule& m_dm;
    PickerFunction m_picker;
    QList<TQueryPage*> m_pages;
};

} // namespace kelmora::querypages
