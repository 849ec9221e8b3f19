#pragma once

#include "platform/db/dataset_def.h"
#include "platform/widgets/form_translator.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPushButton;
class QAbstractButton;

namespace kelmora::db {
class Connection;
class DataSource;
class Table;
} // namespace kelmora::db
namespace kelmora::lang {
class LangComponent;
}
namespace kelmora::ui {
class DBGrid;
}

namespace kelmora::dialogs {

// List dialogs show their table read-only and choose on a double-click;
// code-table dialogs edit their two-column table in place and choose with
// "Select".
enum class LookupKind { List, CodeTable };
// How the chosen key is read: into SelectedCode or into SelectedID.
enum class KeyKind { Text, Integer };
enum class WindowKind {
    ToolWindow,   // small caption, close button, fixed size
    DialogBorder, // fixed size
    Sizeable      // close and maximise buttons, size given as the outer size
};

// One column of a lookup grid: header text and the field shown.
struct LookupColumn {
    QString title;
    QString field;
    int width = 0;                                    // at least this wide (0: the view's default)
    db::Alignment alignment = db::Alignment::Default; // of the cells
    bool centredHeader = false;
};

// A looked-up name: `field` of the key table shows `resultField` of the row
// of `tableName` (opened as `datasetName`) whose `lookupKey` equals the key
// table's `keyField`.
struct LookupName {
    QString field;
    int width = 0;
    QString datasetName;
    QString tableName;
    QString resultField;
    QString lookupKey;
    QString keyField;
};

// A table the dialog opens alongside its key table without showing it.
struct ExtraTable {
    QString datasetName;
    QString tableName;
};

// Everything one pick-list dialog is made of.
struct LookupDialogDesc {
    QString className; // also the form's objectName
    QString caption;
    LookupKind kind = LookupKind::List;
    QString tableName;   // "dbo.Department"
    QString datasetName; // "DeptTable"
    QString keyField;    // read into the result member
    KeyKind keyKind = KeyKind::Text;
    bool positioned = false; // FormShow positions on InitialCode / InitialID
    QList<LookupColumn> columns;
    QList<LookupName> lookups;
    QList<ExtraTable> extraTables;
    WindowKind window = WindowKind::DialogBorder;
    QSize size; // client area (outer for sizeable windows)
    bool stayOnTop = false;
    bool stretchColumns = false;   // columns fill the window's width
    bool columnFiltering = false;  // the columns' filter buttons and the filter bar
    bool groupByBox = false;       // the group-by box above the columns
    bool columnGrouping = false;   // the user may group the list by its columns
    bool resizableColumns = true;  // the user may resize columns
    bool designedPosition = false; // shown at `position`, else centred on the owner
    QPoint position;
    // Grid names: the user list has "DBGrid1" / "DBGrid1DBTableView1".
    QString gridName = QStringLiteral("cxGrid1");
    QString viewName = QStringLiteral("cxGrid1DBTableView1");
    // The choose button: "Button1" in code tables, "IEButton4" in the user
    // list, none in the other lists.
    QString selectButton;
    // The "Export" button in a panel at the top right ("IEButton100" of the
    // spare-part list; none elsewhere) and the order of the fields it
    // exports.
    QString exportButton;
    QStringList exportFields;
};

// The seventeen lookup dialogs.
const std::vector<LookupDialogDesc>& lookupDialogs();
// The dialog of that class name; throws std::out_of_range for an unknown one.
const LookupDialogDesc& lookupDialog(const QString& className);

// A pick-list dialog built from its descriptor. Creating it opens its
// tables on the data module's connection ("MaintenanceDM"); a table that
// cannot be opened makes the constructor throw. Show it modally; after it
// closed, SelectedCode / SelectedID hold the key chosen (empty / 0 when
// nothing was chosen). With the main window's translator given, every
// showing follows its language; without one the dialog stays English.
class TLookupDialog : public QDialog {
    Q_OBJECT
public:
    TLookupDialog(const LookupDialogDesc& desc, QWidget* owner, const lang::LangComponent* mainTranslator);
    ~TLookupDialog() override;

    QString SelectedCode;
    int SelectedID = 0;
    QString InitialCode;
    int InitialID = 0;

    widgets::FormTranslator smlFormLangRes1;

    const LookupDialogDesc& descriptor() const { return m_desc; }
    db::Table& keyTable() const { return *m_keyTable; }
    ui::DBGrid* view() const { return m_view; }
    QAbstractButton* selectButton() const { return m_select; }

    // OnShow: follows the main window's language, then positions on the
    // initial key where the dialog has one.
    void FormShow();
    // Choosing: the key of the current row into the result member, then close.
    void choose();
    // The "Export" button: the whole key table through the export wizard;
    // chooses nothing.
    void exportList();
    QAbstractButton* exportButton() const { return m_export; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openTables(db::Connection& connection);
    void buildWidgets();
    void applyWindowKind();
    bool editKey(int key);

    const LookupDialogDesc m_desc;
    const lang::LangComponent* m_mainTranslator;
    std::vector<std::unique_ptr<db::Table>> m_lookupTables;
    std::unique_ptr<db::Table> m_keyTable;
    db::DataSource* m_source = nullptr;
    ui::DBGrid* m_view = nullptr;
    QAbstractButton* m_select = nullptr;
    QAbstractButton* m_export = nullptr;
};

} // namespace kelmora::dialogs
