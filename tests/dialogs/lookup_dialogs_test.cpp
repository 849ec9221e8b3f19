/*
 * Tests the table of lookup-dialog descriptors, the dialogs built from it on a real database, the
 * date picker, and how the main window's language file translates dialog captions. The descriptor
 * test fetches each kExpected row by class name and compares it field by field with
 * lookupDialog(), so the two must change together. The database tests install the test database as
 * the main alias, open a connection named MaintenanceDM on it and install a ScriptedDialogs. Each
 * Select* call under test then shows its dialog modally, and the script queued by onShow works the
 * dialog before the call returns. The date-picker test pins time with FixedClock. The language
 * fixture builds a full data module and main window so that dialogs pick up the window's
 * translator.
 */
#include "data/database_alias.h"
#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/session.h"
#include "dialogs/date_lookup.h"
#include "dialogs/lookup_dialog.h"
#include "main/lookup_functions.h"
#include "main/maintenance_main.h"
#include "main/web_browser.h"
#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/no_browser.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kelmora::test {
namespace {

using dialogs::KeyKind;
using dialogs::LookupKind;
using dialogs::TLookupDialog;
using ui::ScriptedDialogs;

// --- the descriptor table ------------------------------------------------------

struct Expected {
    // The name passed to lookupDialog() to fetch the descriptor under test, and the trace label
    // when a row fails.
    const char* className;
    const char* caption;
    const char* table;
    const char* keyField;
    KeyKind keyKind;
    LookupKind kind;
    // Compared with the descriptor's positioned flag; it is true for some list dialogs and false
    // for every code table.
    bool positioned;
    // Order matters: headersOf joins the descriptor's columns in their declared order, so swapping
    // two columns fails the comparison.
    const char* headers; // "title=field;..."
};

// One row per descriptor, 17 in all, which is the count the first test asserts against
// lookupDialogs(). The row order is free because each row is looked up by class name.
const Expected kExpected[] = {
    {"TDepartmentLookup", "Department Lookup", "dbo.Department", "DepartmentNo", KeyKind::Text,
     LookupKind::List, false, "Code=DepartmentNo;Department Name=DepartmentName"},
    {"TLocationLookup", "Location Lookup", "dbo.MaintenanceLocation", "LocationCode", KeyKind::Text,
     LookupKind::List, false, "Code=LocationCode;Location Name=LocationName;Department=DepartmentName"},
    {"TMandatoryRequestLookup", "Mandatory Request Lookup", "dbo.MaintenanceMandatoryRequest", "RequestID",
     KeyKind::Integer, LookupKind::List, true,
     "Request #=RequestID;Request Date=RequestDate;Request Title=RequestTitle;Equipment Code=EquipmentCode;"
     "Machine/Equipment Description=EquipmentName;Priority=Priority;Status=Status;Request By=RequestBy;"
     "Location=LocationName;Department=DepartmentName"},
    {"TAutomaticRequestLookup", "Preventive Request Lookup", "dbo.MaintenanceAutomaticRequest", "RequestID",
     KeyKind::Integer, LookupKind::List, true,
     "Request #=RequestID;Predicted Date=PredictedDate;Request Title=RequestTitle;Equipment "
     "Code=EquipmentCode;"
     "Machine/Equipment "
     "Description=EquipmentDescription;Priority=Priority;Status=Status;Location=LocationName;"
     "Department=DepartmentName"},
    {"TSparePartLookup", "Spare Part Lookup", "dbo.MaintenanceSparePart", "PartCode", KeyKind::Text,
     LookupKind::List, true,
     "Part Code=PartCode;Spare Part Name=PartName;Man.'s Part Code=ManufacturersPartCode;On "
     "hand=CurrentQuantity;"
     "Price=Price;Unit of Meas.=Unit;Reorder Point=ReorderPoint;Maximum=Maximum;Group Code=GroupCode"},
    {"TServicemanLookup", "Serviceman Lookup", "dbo.MaintenanceServiceman", "EmployeeNo", KeyKind::Text,
     LookupKind::List, false, "Employee No=EmployeeNo;Employee Name=EmployeeName"},
    {"TEquipmentLookup", "Machine/Equipment Lookup", "dbo.Equipment", "EquipmentCode", KeyKind::Text,
     LookupKind::List, true,
     "Equip. Code=EquipmentCode;Equipment Description=Description;Model=Model;Serial No=SerialNo"},
    {"TWorkOrderLookup", "Work Order Lookup", "dbo.MaintenanceWorkorder", "WorkOrderNo", KeyKind::Integer,
     LookupKind::List, false,
     "WO #=WorkOrderNo;Service Date=ServiceDate;Work Order Title=WorkOrderTitle;Equipment Code=EquipmentCode;"
     "Machine/Equipment Description=EquipmentName;Priority=Priority;Status=Status;Location=LocationName;"
     "Department=DepartmentName"},
    {"TOperationLookup", "Operation Lookup", "dbo.MaintenanceOperation", "OperationCode", KeyKind::Text,
     LookupKind::List, true, "Code=OperationCode;Operation Name=OperationName;Group Code=GroupCode"},
    {"TMaintenancePlanLookup", "Maintenance Plan Lookup", "dbo.MaintenancePlan", "PlanCode", KeyKind::Text,
     LookupKind::List, true, "Plan Code=PlanCode;Plan Name=PlanName;Period=Period;Duration=Duration"},
    {"TUserLookup", "Select a user", "dbo.User", "UserName", KeyKind::Text, LookupKind::List, false,
     "User Name=UserName;Role Description=Role"},
    {"TRequestTypeLookupForm", "Maintenance Request Type", "dbo.MaintenanceRequestType", "TypeCode",
     KeyKind::Text, LookupKind::CodeTable, false, "Code=TypeCode;Type Description=TypeName"},
    {"TBreakdownCodeLookupForm", "Breakdown Codes", "dbo.MaintenanceBreakdown", "BreakdownCode",
     KeyKind::Text, LookupKind::CodeTable, false, "Code=BreakdownCode;Description=BreakdownName"},
    {"TRequestByLookupForm", "Request By", "dbo.Employee", "EmployeeNo", KeyKind::Text, LookupKind::CodeTable,
     false, "Emp.No=EmployeeNo;Employee Name=FullName"},
    {"TEquipmentTypeLookupForm", "Equipment Type", "dbo.EquipmentType", "TypeCode", KeyKind::Text,
     LookupKind::CodeTable, false, "Code=TypeCode;Type Description=TypeName"},
    {"TWOTypeLookupForm", "Work Order Type", "dbo.MaintenanceWorkOrderType", "TypeCode", KeyKind::Text,
     LookupKind::CodeTable, false, "Code=TypeCode;Type Description=TypeName"},
    {"TManufacturerLookupForm", "Manufacturer", "dbo.EquipmentManufacturer", "ManufacturerCode",
     KeyKind::Text, LookupKind::CodeTable, false, "Code=ManufacturerCode;Manufacturer Name=ManufacturerName"},
};

// Flattens the columns into the same "title=field;..." form as Expected::headers. For example, the
// department dialog yields "Code=DepartmentNo;Department Name=DepartmentName", so a renamed, added
// or reordered column shows up as a single string mismatch.
QString headersOf(const dialogs::LookupDialogDesc& d) {
    QStringList parts;
    for (const auto& c : d.columns)
        parts << c.title + "=" + c.field;
    return parts.join(';');
}

TEST(LookupDialogTable, HoldsTheSeventeenDialogsAsDeclared) {
    // ASSERT rather than EXPECT: a missing or extra descriptor stops the test before the per-row
    // loop, which would otherwise report confusing failures.
    ASSERT_EQ(dialogs::lookupDialogs().size(), std::size(kExpected));
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.className);
        const auto& d = dialogs::lookupDialog(e.className);
        EXPECT_EQ(d.caption, e.caption);
        EXPECT_EQ(d.tableName, e.table);
        EXPECT_EQ(d.keyField, e.keyField);
        EXPECT_EQ(d.keyKind, e.keyKind);
        EXPECT_EQ(d.kind, e.kind);
        EXPECT_EQ(d.positioned, e.positioned);
        EXPECT_EQ(headersOf(d), e.headers);
        // TUserLookup is the only dialog whose grid and view are named DBGrid1 and whose select
        // button is IEButton4. The other list dialogs have no select button (an empty name), and
        // the code tables use Button1.
        const bool user = d.className == "TUserLookup";
        EXPECT_EQ(d.gridName, user ? "DBGrid1" : "cxGrid1");
        EXPECT_EQ(d.viewName, user ? "DBGrid1DBTableView1" : "cxGrid1DBTableView1");
        EXPECT_EQ(d.selectButton, user ? "IEButton4" : e.kind == LookupKind::CodeTable ? "Button1" : "");
        if (e.kind == LookupKind::CodeTable) {
            // All code tables share one fixed size and a centred first header, while that column's
            // cell alignment stays Default.
            EXPECT_EQ(d.size, QSize(357, 376));
            EXPECT_TRUE(d.columns[0].centredHeader);
            EXPECT_EQ(d.columns[0].alignment, db::Alignment::Default) << "only the title is centred";
        }
    }
    // An unknown class name must throw rather than return an empty descriptor.
    EXPECT_THROW(dialogs::lookupDialog("TNoSuchLookup"), std::out_of_range);
    // The looked-up names of the request and work-order lists.
    const auto& automatic = dialogs::lookupDialog("TAutomaticRequestLookup");
    // The preventive list carries three name lookups. Entry 1 maps the request's DepartmentCode to
    // the department's DepartmentNo, and the empty-name test later depends on that mapping.
    ASSERT_EQ(automatic.lookups.size(), 3);
    EXPECT_EQ(automatic.lookups[1].keyField, "DepartmentCode");
    EXPECT_EQ(automatic.lookups[1].lookupKey, "DepartmentNo");
    EXPECT_EQ(dialogs::lookupDialog("TManufacturerLookupForm").position, QPoint(282, 217));
}

// --- dialogs on a database -------------------------------------------------------

class LookupDialogs : public EngineTest {
protected:
    // Returns early when the engine is skipped or setup already failed, so no database work runs
    // without a database. The main alias must be installed before the connection, because the
    // connection opens on kMainAlias.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        connection = std::make_unique<db::Connection>(QStringLiteral("MaintenanceDM"), data::kMainAlias);
        connection->setParam(QStringLiteral("USER NAME"), database->user());
        connection->open();
        // Installs the script as the dialog handler for the rest of the test; every modal dialog
        // and message goes through it.
        use = std::make_unique<ui::ScopedDialogs>(script);
    }
    void TearDown() override {
        // Tears down in reverse order: the dialog handler is removed first, then the connection is
        // closed, and only then does the engine fixture drop the database.
        use.reset();
        connection.reset();
        EngineTest::TearDown();
    }

    // Queues a script that shows the dialog (FormShow runs), then acts on it.
    void onShow(std::function<void(TLookupDialog&)> act) {
        // Showing the form makes FormShow run, which loads the grid and positions it, before act
        // works the dialog. The returned Rejected does not decide the key: the choosing test still
        // expects D2 back, so the key comes from what the dialog recorded.
        script.answerModal([act = std::move(act)](QDialog& form) {
            auto* lookup = qobject_cast<TLookupDialog*>(&form);
            EXPECT_NE(lookup, nullptr);
            // A form of the wrong class fails the expectation above and is answered without
            // acting, so the Select* call still returns.
            if (!lookup)
                return int(QDialog::Rejected);
            lookup->show();
            act(*lookup);
            lookup->close();
            return int(QDialog::Rejected);
        });
    }
    // The double-click lands at (5, 5) inside the viewport. The tests set the current row first
    // and expect that row to be chosen, so the point only needs to fall inside the grid.
    static void doubleClick(TLookupDialog& form) {
        QWidget* viewport = form.view()->viewport();
        QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
    }
    // Sends the key to the grid view, which is how the code-table tests trigger Insert and Delete.
    static void key(TLookupDialog& form, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(form.view(), &press);
    }
    // Reads the display text the grid shows; an unmatched lookup or a NULL value reads as an empty
    // string.
    static QString cell(TLookupDialog& form, int row, int column) {
        auto* m = form.view()->model();
        return m->data(m->index(row, column)).toString();
    }

    ScriptedDialogs script;
    std::unique_ptr<ui::ScopedDialogs> use;
    std::unique_ptr<db::Connection> connection;
};

TEST_P(LookupDialogs, EveryDialogOpensWithItsGridColumnsAndEditingKind) {
    for (const auto& d : dialogs::lookupDialogs()) {
        SCOPED_TRACE(d.className.toStdString());
        // Built directly, without the script, so the dialog's layout can be checked without
        // showing it.
        TLookupDialog form(d, nullptr, nullptr);
        EXPECT_EQ(form.objectName(), d.className);
        EXPECT_EQ(form.windowTitle(), d.caption);
        ASSERT_NE(form.findChild<QWidget*>(d.gridName), nullptr);
        // The view named viewName must be the very object view() returns, not merely a widget of
        // the same name.
        ASSERT_EQ(form.findChild<ui::DBGrid*>(d.viewName), form.view());
        auto* model = form.view()->model();
        ASSERT_EQ(model->columnCount(), d.columns.size());
        for (int i = 0; i < d.columns.size(); ++i) {
            EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), d.columns[i].title);
            // Alignment is stored on the key table's field, not on the view, so it is read from
            // keyTable().
            EXPECT_EQ(form.keyTable().fieldByName(d.columns[i].field).alignment(), d.columns[i].alignment);
        }
        // Sizeable windows skip the size check. Every other window must show the descriptor's size
        // and be fixed, with its minimum size equal to its maximum.
        if (d.window != dialogs::WindowKind::Sizeable) {
            EXPECT_EQ(form.size(), d.size);
            EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
        }
        EXPECT_EQ(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), d.stayOnTop);
        EXPECT_TRUE(form.keyTable().isActive());
        const bool codeTable = d.kind == LookupKind::CodeTable;
        // Only code tables allow the table to be modified and the grid to be edited; list dialogs
        // are read-only.
        EXPECT_EQ(form.keyTable().canModify(), codeTable);
        EXPECT_EQ(form.view()->editingEnabled(), codeTable);
        if (d.selectButton.isEmpty()) {
            EXPECT_EQ(form.selectButton(), nullptr);
        } else {
            ASSERT_NE(form.selectButton(), nullptr);
            EXPECT_EQ(form.selectButton()->objectName(), d.selectButton);
            EXPECT_EQ(form.selectButton()->text(), "Select");
        }
        // Both results start empty and zero, which is also what the Select* functions return when
        // nothing is chosen.
        EXPECT_TRUE(form.SelectedCode.isEmpty());
        EXPECT_EQ(form.SelectedID, 0);
    }
}

TEST_P(LookupDialogs, ChoosingReturnsTheFocusedRowsKeyOfEitherKind) {
    // Three departments, work orders with gaps in their numbers (7, 9, 12) so that the row index
    // and the key differ, and two request types.
    for (const char* code : {"D1", "D2", "D3"})
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES (?, ?)",
             {code, QString("Dept ") + code});
    for (int no : {7, 9, 12})
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (?, ?)",
             {no, QString("WO %1").arg(no)});
    exec(db,
         "INSERT INTO dbo.MaintenanceRequestType (TypeCode, TypeName) VALUES ('T1', 'One'), ('T2', 'Two')");

    onShow([](TLookupDialog& f) {
        // Focuses row 1 on the name column: the dialog still returns the key column, so the
        // expected result is "D2" and not "Dept D2".
        f.view()->setCurrentIndex(f.view()->model()->index(1, 1));
        doubleClick(f);
        EXPECT_FALSE(f.isVisible()) << "choosing closes the dialog";
    });
    EXPECT_EQ(SelectDepartment(), "D2");

    onShow([](TLookupDialog& f) {
        // Row 2 holds work order 12; this checks the integer-key path through SelectedID.
        f.view()->setCurrentIndex(f.view()->model()->index(2, 0));
        doubleClick(f);
    });
    EXPECT_EQ(SelectWorkOrder(), 12);

    onShow([](TLookupDialog& f) {
        f.view()->setCurrentIndex(f.view()->model()->index(1, 0));
        // Code tables choose through the Select button instead of a double-click.
        f.selectButton()->click();
    });
    EXPECT_EQ(SelectRequestType(), "T2");

    // Closed by the window's close button: nothing chosen.
    onShow([](TLookupDialog&) {});
    EXPECT_EQ(SelectDepartment(), "");
    onShow([](TLookupDialog&) {});
    EXPECT_EQ(SelectWorkOrder(), 0);
    // Every queued answer was consumed and no error was shown along the way.
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
}

TEST_P(LookupDialogs, ADoubleClickOnAnEmptyListChoosesNothing) {
    // On an empty table there is no focused row, so choosing returns the empty value rather than
    // failing.
    onShow([](TLookupDialog& f) { doubleClick(f); });
    EXPECT_EQ(SelectServiceman(), "");
    onShow([](TLookupDialog& f) { doubleClick(f); });
    // An initial ID of 5 that matches nothing still yields 0.
    EXPECT_EQ(SelectAutomaticRequest(5), 0);
    onShow([](TLookupDialog& f) { f.selectButton()->click(); });
    EXPECT_EQ(SelectManufacturer(), "");
}

TEST_P(LookupDialogs, OpensOnTheInitialKeyOrStaysOnTheFirstRow) {
    for (const char* code : {"E1", "E2", "E3"})
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES (?, ?)", {code, "x"});
    for (int id : {3, 8, 11})
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, RequestTitle) VALUES (?, ?)",
             {id, "r"});

    struct Case {
        QString code;
        int id;
        int row; // where the list shows
    };
    // Known keys move the list to their row: E2 or 8 to row 1, E3 or 11 to row 2. An unknown key
    // and an empty or zero key both leave it on row 0.
    const Case cases[] = {{"E2", 8, 1}, {"E3", 11, 2}, {"NOPE", 99, 0}, {"", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Starts at -1 so that a dialog which never ran fails the row check.
        int shown = -1;
        onShow([&](TLookupDialog& f) {
            shown = f.view()->currentIndex().row();
            doubleClick(f);
        });
        // The expected code follows from the row: row 1 gives "E2".
        EXPECT_EQ(SelectEquipment(c.code), QString("E%1").arg(c.row + 1));
        EXPECT_EQ(shown, c.row);
        onShow([&](TLookupDialog& f) {
            shown = f.view()->currentIndex().row();
            doubleClick(f);
        });
        const int ids[] = {3, 8, 11};
        // The IDs are indexed by row: row 2 gives 11.
        EXPECT_EQ(SelectMandatoryRequest(c.id), ids[c.row]);
        EXPECT_EQ(shown, c.row);
    }
}

TEST_P(LookupDialogs, ARowWithoutMatchingNameShowsAnEmptyCellAndCanBeChosen) {
    exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Assembly')");
    exec(db,
         "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName, DepartmentCode) VALUES (?, ?, ?)",
         {"L1", "Hall", "D1"});
    // L2 points at a department code with no department row, so its Department cell has nothing to
    // show.
    exec(db,
         "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName, DepartmentCode) VALUES (?, ?, ?)",
         {"L2", "Yard", "GONE"});
    // The request's department D1 exists but its location L9 does not, so exactly one of its two
    // looked-up names is empty.
    exec(
        db,
        "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, DepartmentCode, LocationCode) "
        "VALUES (?, ?, ?, ?)",
        {4, "r", "D1", "L9"});

    onShow([&](TLookupDialog& f) {
        // Column 2 is Department in the location dialog's header order.
        EXPECT_EQ(cell(f, 0, 2), "Assembly");
        EXPECT_EQ(cell(f, 1, 2), "");
        f.view()->setCurrentIndex(f.view()->model()->index(1, 0));
        doubleClick(f);
    });
    EXPECT_EQ(SelectLocation(), "L2");

    // The preventive list names the department of the request's code.
    onShow([&](TLookupDialog& f) {
        // In the preventive list's header order, column 8 is Department and column 7 is Location.
        EXPECT_EQ(cell(f, 0, 8), "Assembly");
        EXPECT_EQ(cell(f, 0, 7), "") << "no location L9";
        doubleClick(f);
    });
    // An initial ID of 0 matches nothing, so the list stays on row 0, which holds request 4.
    EXPECT_EQ(SelectAutomaticRequest(0), 4);
}

TEST_P(LookupDialogs, ListsAreReadOnly) {
    exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Assembly')");
    onShow([&](TLookupDialog& f) {
        auto* m = f.view()->model();
        // List grids refuse edits at every layer: the cell flags, setData, and the dataset's
        // edit(), which throws.
        EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
        EXPECT_FALSE(m->setData(m->index(0, 1), "Changed"));
        EXPECT_THROW(f.keyTable().edit(), db::DatabaseError);
    });
    EXPECT_EQ(SelectDepartment(), "");
    // The database still holds the original name, so nothing was posted.
    EXPECT_EQ(execScalar(db, "SELECT DepartmentName FROM dbo.Department").toString(), "Assembly");
}

TEST_P(LookupDialogs, ACodeTableStoresANewCodeTypedIntoTheGrid) {
    exec(db, "INSERT INTO dbo.EquipmentType (TypeCode, TypeName) VALUES ('A', 'Alpha'), ('M', 'Mike')");
    onShow([&](TLookupDialog& f) {
        // Insert opens a new row in the code table; its position comes from the dataset model's
        // current row, not from the view.
        key(f, Qt::Key_Insert);
        auto* m = f.view()->model();
        const int row = f.view()->dataSetModel()->currentRow();
        ASSERT_GE(row, 0);
        EXPECT_TRUE(m->setData(m->index(row, 0), "PUMP"));
        EXPECT_TRUE(m->setData(m->index(row, 1), "Pumps"));
        // Leaving the row stores it.
        f.view()->setCurrentIndex(m->index(row == 0 ? 1 : 0, 0));
        EXPECT_FALSE(f.keyTable().isEditing());
        // findKey confirms that the posted row can be found by its key before it is chosen.
        ASSERT_TRUE(f.keyTable().findKey({QString("PUMP")}));
        f.selectButton()->click();
    });
    EXPECT_EQ(SelectEquipmentType(), "PUMP");
    EXPECT_EQ(execScalar(db, "SELECT TypeName FROM dbo.EquipmentType WHERE TypeCode = 'PUMP'").toString(),
              "Pumps");

    // Chosen while still being typed: the code as typed, the row left unsaved.
    onShow([&](TLookupDialog& f) {
        key(f, Qt::Key_Insert);
        auto* m = f.view()->model();
        // The typed row is chosen before it is posted, so "VALVE" is returned while the count
        // stays at 3 (A, M and PUMP).
        EXPECT_TRUE(m->setData(m->index(f.view()->dataSetModel()->currentRow(), 0), "VALVE"));
        f.selectButton()->click();
    });
    EXPECT_EQ(SelectEquipmentType(), "VALVE");
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.EquipmentType").toInt(), 3);

    // Deleting asks first, then deletes at once.
    script.answer(false);
    script.answer(true);
    onShow([&](TLookupDialog& f) {
        key(f, Qt::Key_Delete);
        EXPECT_EQ(f.keyTable().recordCount(), 3);
        key(f, Qt::Key_Delete);
        EXPECT_EQ(f.keyTable().recordCount(), 2);
    });
    // Nothing was chosen, so the result is empty even though a row was deleted.
    EXPECT_EQ(SelectEquipmentType(), "");
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::ConfirmYesNo).size(), 2);
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.EquipmentType WHERE TypeCode = 'A'").toInt(), 0);
}

TEST_P(LookupDialogs, ACodeRefusedByTheDatabaseIsReportedAndTheDialogStaysOpen) {
    exec(db, "INSERT INTO dbo.MaintenanceBreakdown (BreakdownCode, BreakdownName) VALUES ('B1', 'Leak')");
    onShow([&](TLookupDialog& f) {
        key(f, Qt::Key_Insert);
        auto* m = f.view()->model();
        const int row = f.view()->dataSetModel()->currentRow();
        // B1 duplicates the existing code, so posting it on leaving the row is refused by the
        // database.
        EXPECT_TRUE(m->setData(m->index(row, 0), "B1"));
        f.view()->setCurrentIndex(m->index(row == 0 ? 1 : 0, 1));
        // The refusal is shown as exactly one error, and the dialog stays open instead of closing
        // or failing.
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Error).size(), 1);
    });
    EXPECT_EQ(SelectBreakdownCode(), "");
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.MaintenanceBreakdown").toInt(), 1);
}

TEST_P(LookupDialogs, WithoutTheDataModulesConnectionNoDialogIsMade) {
    // Closing the connection makes the Select call throw before any modal dialog is created.
    connection.reset();
    EXPECT_THROW(SelectDepartment(), db::DatabaseError);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Modal).isEmpty());
}

// The spare-part list shows its prices with the same decimals, so that
// they line up ("4.25", "7.90", "12.00").
TEST_P(LookupDialogs, SparePartPricesShowTwoDecimals) {
    // The NULL price must show as an empty cell rather than 0.00.
    exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Price) VALUES "
             "('P-1', 'Bearing', 4.25), ('P-2', 'V-belt', 7.9), ('P-3', 'Oil', 12), ('P-4', 'Seal', NULL)");
    QStringList prices;
    onShow([&prices](TLookupDialog& f) {
        // Finds the Price column by its header title, so reordering columns does not break the
        // check.
        int column = -1;
        for (int c = 0; c < f.view()->model()->columnCount(); ++c)
            if (f.view()->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Price"))
                column = c;
        ASSERT_GE(column, 0);
        for (int row = 0; row < 4; ++row)
            prices << cell(f, row, column);
    });
    // The result is not checked; only the prices captured while the dialog was shown matter.
    SelectSparePart(QString());
    EXPECT_EQ(prices, (QStringList{"4.25", "7.90", "12.00", ""}));
}

// The TEST_P cases above run only through this instantiation.
KELMORA_INSTANTIATE_ENGINES(LookupDialogs);

// --- the date picker -----------------------------------------------------------

TEST(DatePicker, ReturnsTheDayShownWhenItClosesWithTheTimeItWasMade) {
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    // The clock stands a second before midnight: the picker's day and time
    // are those of the moment it was made, whatever the clock does after.
    const QDateTime made(QDate(2026, 11, 3), QTime(23, 59, 59));
    // The clock is pinned one second before midnight.
    auto fixed = std::make_unique<clock::FixedClock>(made);
    const QDate today = made.date();
    const QDate yesterday = today.addDays(-1);
    // A day different from today and yesterday, so that choosing it is distinguishable.
    const QDate someDay(2026, 2, 27);

    // Each close writes the calendar's day: close button, Escape, Enter or a
    // double-click on a day (both reach the calendar's activation).
    using Closer = std::function<void(dialogs::TTarihLookUp&)>;
    struct Case {
        const char* what;
        Closer act;
        QDate expected;
    };
    const Case cases[] = {
        {"closed untouched", [](dialogs::TTarihLookUp& f) { f.close(); }, today},
        {"Escape", [](dialogs::TTarihLookUp& f) { f.reject(); }, today},
        {"another day chosen",
         [&](dialogs::TTarihLookUp& f) {
             // Sends Enter to the calendar's inner table view, which activates the selected date
             // just as a double-click on a day would.
             f.calendar()->setSelectedDate(someDay);
             auto* view = f.calendar()->findChild<QTableView*>();
             ASSERT_NE(view, nullptr);
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(view, &enter);
             EXPECT_FALSE(f.isVisible()) << "choosing a day closes the picker";
         },
         someDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old clock is destroyed before the new one is made, so only one FixedClock exists at
        // a time. Each case starts at the creation moment.
        fixed.reset();
        fixed = std::make_unique<clock::FixedClock>(made);
        script.answerModal([&](QDialog& form) {
            auto& picker = dynamic_cast<dialogs::TTarihLookUp&>(form);
            EXPECT_EQ(picker.windowTitle(), "Select Date...");
            EXPECT_EQ(picker.calendar()->objectName(), "Calendar1");
            // Set to yesterday before showing: showing moves the calendar back to today, which the
            // next line checks.
            picker.calendar()->setSelectedDate(yesterday); // shown again later: starts on today
            picker.show();
            EXPECT_EQ(picker.calendar()->selectedDate(), today);
            // Midnight passes while the picker is open.
            fixed.reset();
            // Moves the clock two seconds on, past midnight. The expected date and time still come
            // from the moment the picker was made.
            fixed = std::make_unique<clock::FixedClock>(made.addSecs(2));
            c.act(picker);
            return int(QDialog::Rejected);
        });
        // The returned date is the one the calendar showed at close, and the time is always the
        // creation time, even after Escape.
        const QDateTime got = SelectDate();
        EXPECT_EQ(got.date(), c.expected);
        EXPECT_EQ(got.time(), made.time()) << "the time of day is the picker's creation time";
    }
}

// --- the language of the main window -------------------------------------------

// The data module and the main window of the run (not shown), so that the
// dialogs follow the window's translator.
class LookupDialogLanguage : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        // Points the program's home at a temporary directory, so the settings file and language
        // files written by write() are the ones read.
        qputenv("KELMORA_HOME", home.path().toUtf8());
        // Settings in CRLF INI form: the database login name, and English as the starting
        // language.
        write("localsettings.dat", "[SQLServer]\r\nloginName=" + database->user().toUtf8() +
                                       "\r\n[ProgramSettings]\r\nLanguage=English\r\n");
        // The session is cleared and a user is set before the data module and the main window are
        // built from it, in that order.
        data::session().clear();
        data::session().CurrentUserName = QStringLiteral("Admin");
        dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs());
        window = std::make_unique<TMainForm>(*dm);
    }
    void TearDown() override {
        // The window is destroyed before the data module it was built on; then the session and the
        // environment are restored.
        window.reset();
        dm.reset();
        data::session().clear();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }
    void write(const QString& name, const QByteArray& text) {
        QFile f(QDir(home.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The captions a dialog shows while it is open.
    std::pair<QString, QString> shownCaptions() {
        // Captures the window title and the Button1 text while the dialog is shown. If there is no
        // Button1, the second value is an empty string.
        std::pair<QString, QString> seen;
        script.answerModal([&](QDialog& form) {
            form.show();
            auto* button = form.findChild<QAbstractButton*>(QStringLiteral("Button1"));
            seen = {form.windowTitle(), button ? button->text() : QString()};
            form.close();
            return int(QDialog::Rejected);
        });
        // Closed without choosing, so the call returns "".
        EXPECT_EQ(SelectManufacturer(), "");
        return seen;
    }

    QTemporaryDir home;
    ScriptedDialogs script;
    ui::ScopedDialogs use{script};
    // Supplies NoBrowser instances so the main window never creates a real browser.
    web::ScopedBrowserEngines browsers{[] { return std::make_unique<NoBrowser>(); }};
    std::unique_ptr<data::TMaintenanceDataModule> dm;
    std::unique_ptr<TMainForm> window;
};

TEST_P(LookupDialogLanguage, DialogsKeepEnglishOrTakeTheMainWindowsLanguageFile) {
    // The global MainForm must point at this fixture's window, since the dialogs take their
    // language from it.
    ASSERT_EQ(MainForm, window.get());
    EXPECT_EQ(shownCaptions(), std::make_pair(QString("Manufacturer"), QString("Select")));

    // A language file with a section per form class and Caption keys per component.
    write("Kelmora.Forms.German", "[TManufacturerLookupForm]\n"
                                  "TManufacturerLookupForm.Caption=Hersteller\n"
                                  "Button1.Caption=Ausw\xC3\xA4hlen\n");
    // Setting the file name alone is not enough; activate() loads it, and only dialogs shown
    // afterwards pick up the new captions.
    window->smlFormLangRes1.setLangFileName(QStringLiteral("Kelmora.Forms.German"));
    window->smlFormLangRes1.activate();
    EXPECT_EQ(shownCaptions(), std::make_pair(QString("Hersteller"), QString("Ausw\u00E4hlen")));
    // The switch must produce no error or message dialogs.
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Message).isEmpty());
}

KELMORA_INSTANTIATE_ENGINES(LookupDialogLanguage);

} // namespace
} // namespace kelmora::test
