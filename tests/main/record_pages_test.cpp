/*
 * Tests the three record pages of the main window: mandatory requests, automatic requests and work
 * orders. They work through the lookup buttons, the add-row and remove-row buttons and the
 * data-set actions. The RecordPages fixture sets the session's access levels, seeds coded rows and
 * scripts every dialog, so a test queues an answer with chooseCode, chooseID or chooseDate before
 * it clicks a button. The test then checks the data-set fields, the stored SQL rows and the calls
 * the script recorded. Free helpers read what a widget shows, whether a bound control can change
 * its field and the texts of a grid column.
 */
#include "data/dataset_defs.h"
#include "data/main_form_link.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "dialogs/date_lookup.h"
#include "dialogs/lookup_dialog.h"
#include "main/maintenance_main.h"
#include "main/record_patterns.h"
#include "main/work_order_page.h"
#include "platform/core/date_format.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/fake_browser_engine.h"
#include "tests/main/main_window_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {
namespace {

using Kind = ui::ScriptedDialogs::Kind;

// The main window on a fresh database with a few coded rows, the dialogs
// scripted: every list and the date picker answer from the test.
class RecordPages : public MainWindowTest {
protected:
    // Seeding and the date format run only when the base set-up neither skipped the test nor
    // failed fatally, so no row is written when there is no usable database.
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both requests and work orders start at the full level; the refusal test calls setLevels
        // again, before it opens the window.
        setLevels("Insert/Delete", "Insert/Delete");
        // The program's date format at its start, whatever tests ran before.
        dates::setDateFormatFromLocale(QLocale::system());
        // Seeding comes last, once the session levels and the date format are in place.
        seed();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // The date format is reset again after the window is torn down, so a test that switched
        // locales, as the picker test does, cannot change how the next test's dates are written.
        dates::setDateFormatFromLocale(QLocale::system());
    }

    // Only the request and work-order levels vary between tests; equipments, maintenance plans and
    // descriptions get "Insert/Delete" on every call.
    void setLevels(const char* requests, const char* workOrders) {
        data::Session& s = data::session();
        s.AuthRequests = QString::fromUtf8(requests);
        s.AuthWorkOrders = QString::fromUtf8(workOrders);
        s.AuthEquipments = s.AuthMaintenancePlans = s.AuthDescriptions = QStringLiteral("Insert/Delete");
    }

    void seed() {
        // The codes below are the ones the tests refer to by name; each lookup case expects the
        // name seeded here, e.g. 'D2' shows as "Production".
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Maintenance')");
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D2', 'Production')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName) VALUES ('L1', 'Hall 1')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName) VALUES ('L2', 'Hall 2')");
        // The three equipments differ in the codes they carry: E-FULL has a department and a
        // location, E-NODEPT has only a location, and E-BARE has neither. The equipment lookup
        // test needs these three cases.
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, DepartmentCode, LocationCode) "
                 "VALUES ('E-FULL', 'Press', 'D1', 'L1')");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, LocationCode) "
                 "VALUES ('E-NODEPT', 'Lathe', 'L2')");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E-BARE', 'Crane')");
        exec(db, "INSERT INTO dbo.MaintenanceRequestType (TypeCode, TypeName) VALUES ('RT1', 'Breakdown')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('WT1', 'Repair')");
        // The stock starts at 10 so the booking test can expect 10 - 3 = 7 after a quantity of 3
        // is posted, and 10 again after the part is removed.
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, CurrentQuantity) "
                 "VALUES ('P1', 'Seal', 10)");
        exec(db, "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('OP1', 'Oil')");
        exec(db, "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo, EmployeeName) VALUES ('S1', 'Ann')");
        exec(db, "INSERT INTO dbo.MaintenanceBreakdown (BreakdownCode, BreakdownName) VALUES ('B1', 'Leak')");
        // The counter is set so a work order inserted on the page gets number 1000, which
        // WorkOrderMadeOnThePage checks.
        exec(db, "UPDATE dbo.NumberCounter SET MaintenanceWorkOrderID = 1000");
    }

    // Looks a data set up by name; every table name the tests pass must exist there.
    db::DataSet& ds(const char* name) const { return (*dm)[QString::fromLatin1(name)]; }
    // Searches the form's children by object name and yields null when none matches, so callers
    // assert before they use the result.
    template <class T> T* child(const QString& name) const { return form->findChild<T*>(name); }
    QAbstractButton* button(const QString& name) const { return child<QAbstractButton>(name); }
    void trigger(const char* action) const {
        // Actions are looked up under ActionList1 only, by object name such as "DataSetEditWO".
        auto* a = form->ActionList1->findChild<ui::DataSetAction*>(QString::fromLatin1(action));
        // A failed ASSERT here returns from this helper only; the calling test goes on and reports
        // the failure.
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // Clicks the button as the user can: only when it is enabled.
    void click(const char* name) const {
        QAbstractButton* b = button(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        // Qt ignores click() on a disabled button, so without this check a disabled button would
        // pass silently and the later expectations would fail for a less clear reason.
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }

    // The next list answers `code` (an empty one: closed without a
    // choice); the key it was opened on is kept in `openedOn`.
    void chooseCode(const QString& code) {
        // Queues one answer for the next modal dialog. The reference cast throws std::bad_cast if
        // that dialog is not a TLookupDialog. The key the list was opened on is appended before
        // the choice is written.
        script.answerModal([this, code](QDialog& d) {
            auto& list = dynamic_cast<dialogs::TLookupDialog&>(d);
            openedOn << QVariant(list.InitialCode);
            list.SelectedCode = code;
            // An empty code means the list was closed: the dialog reports Rejected and
            // SelectedCode is left empty.
            return code.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
    }
    // Same as chooseCode for numeric lists. An id of 0 is the closed case, so no test can accept
    // the id 0.
    void chooseID(int id) {
        script.answerModal([this, id](QDialog& d) {
            auto& list = dynamic_cast<dialogs::TLookupDialog&>(d);
            openedOn << QVariant(list.InitialID);
            // SelectedID is set even on rejection, so the page sees 0; the request-number test
            // relies on this and expects 0 in the field.
            list.SelectedID = id;
            return id == 0 ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
    }
    // The date picker is always accepted and records nothing in openedOn; a test that needs a
    // closed picker cannot use this helper.
    void chooseDate(const QDateTime& picked) {
        script.answerModal([picked](QDialog& d) {
            dynamic_cast<dialogs::TTarihLookUp&>(d).SelectedDate = picked;
            return int(QDialog::Accepted);
        });
    }

    int count(const char* sql, const QVariantList& values = {}) {
        // Reads the first column of the first row as an int. Besides COUNT(*) it reads stock
        // quantities and the minimum resource id.
        return execScalar(db, QString::fromLatin1(sql), values).toInt();
    }
    // Only dialogs of this kind were shown.
    void expectOnly(Kind kind) const {
        // Passes when no dialog was shown at all; each call of another kind fails with the
        // dialog's text attached.
        for (const ui::ScriptedDialogs::Call& call : script.calls())
            EXPECT_EQ(int(call.kind), int(kind)) << call.text.toStdString();
    }
    // Nothing was shown: no message, question, error or list.
    void expectNothingShown() const {
        EXPECT_TRUE(script.calls().isEmpty())
            << script.calls().size()
            << " dialogs shown, first: " << script.calls().value(0).text.toStdString();
    }

    // Records every dialog call by kind and holds the queued answers; tests clear it to count the
    // calls of one case.
    ui::ScriptedDialogs script;
    // Declared after script, so C++ builds it after the script and destroys it first, while the
    // script it was given still exists.
    ui::ScopedDialogs useScript{script};
    // The factory makes a new FakeBrowserEngine on each call.
    web::ScopedBrowserEngines fakeBrowsers{[] { return std::make_unique<FakeBrowserEngine>(); }};
    // The initial keys the lookup lists were opened on, in order; tests clear it before each case
    // they check.
    QVariantList openedOn;
};

// The cast order matters only for widgets that derive from more than one of these classes. Any
// other widget yields its class name in angle brackets, so a failed comparison shows which kind of
// widget was found.
QString shownText(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* date = qobject_cast<QDateEdit*>(w))
        return date->text();
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    return QStringLiteral("<%1>").arg(QString::fromLatin1(w->metaObject()->className()));
}

// Whether typing into the bound control can change its field.
bool controlCanModify(QWidget* w) {
    // Each bound control kind exposes its data link; the answer comes from the link, not from the
    // widget's read-only flag.
    if (auto* c = qobject_cast<ui::DBEdit*>(w))
        return c->link().canModify();
    if (auto* c = qobject_cast<ui::DBMemo*>(w))
        return c->link().canModify();
    if (auto* c = qobject_cast<ui::DBComboBox*>(w))
        return c->link().canModify();
    if (auto* c = qobject_cast<ui::DBEditComboBox*>(w))
        return c->link().canModify();
    if (auto* c = qobject_cast<ui::DBLookupComboBox*>(w))
        return c->link().canModify();
    if (auto* c = qobject_cast<ui::DBDateEdit*>(w))
        return c->link().canModify();
    // An unknown widget fails the test and returns false, so the caller's comparison also reports
    // the control by name.
    ADD_FAILURE() << "not a bound control: " << w->objectName().toStdString();
    return false;
}

TEST_P(RecordPages, ControlsShowTheirFieldsAndTheNamedBoxesAreReadOnly) {
    // One row for each page, using codes from seed(), so every name box has a value to look up.
    exec(db,
         "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, RequestTitle, TypeCode, EquipmentCode, "
         "DepartmentCode, LocationCode, Priority, Status, RequestDetail) "
         "VALUES (5, 'Leaking press', 'RT1', 'E-FULL', 'D1', 'L1', 'High', 'Pending', 'Oil on the floor')");
    // The predicted date is passed as text; DBEdit10 must show it in the program's own date
    // format.
    exec(db,
         "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, EquipmentCode, Status, "
         "PredictedDate) VALUES (8, 'Monthly check', 'E-NODEPT', 'Active', ?)",
         {QStringLiteral("2027-02-03 00:00:00.000")});
    exec(db, "INSERT INTO dbo.MaintenanceClndResources (Caption) VALUES ('Team A')");
    // ResourceID is generated by the database, so the work order refers to whatever id the row
    // got.
    const int resource = count("SELECT MIN(ResourceID) FROM dbo.MaintenanceClndResources");
    // DepartmentCode 'D2' differs from E-FULL's 'D1'. WODepartmentName must show "Production", so
    // the name follows the work order's own code and not the equipment's.
    exec(db,
         "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, TypeCode, EquipmentCode, "
         "DepartmentCode, ScheduledStartTime, ResourceID, ResultNotes) "
         "VALUES (1001, 'Fix press', 'WT1', 'E-FULL', 'D2', '7:15 AM', ?, 'Seal changed')",
         {resource});
    openMainWindow();

    // Boxes of looked-up names, and those named read-only, cannot be typed into.
    const struct {
        const char* control;
        const char* shows;
        bool editable;
    } cases[] = {
        {"DBEdit126", "5", false},
        {"MandatoryRequestTitle", "Leaking press", true},
        {"MandatoryTypeName", "Breakdown", false},
        {"DBComboBox4", "High", true},
        {"DBComboBox1", "Pending", true},
        {"MandatoryEquipmentCode", "E-FULL", true},
        {"MandatoryEquipmentName", "Press", false},
        {"MandatoryDepartmentName", "Maintenance", false},
        {"MandatoryLocationName", "Hall 1", false},
        {"MandatoryRequestDetail", "Oil on the floor", true},
        {"DBEdit7", "8", false},
        {"DBEdit83", "E-NODEPT", false},
        {"PreventiveEquipmentName", "Lathe", false},
        {"DBComboBox3", "Active", false},
        {"DBEdit10", "", false}, // the date as the program writes it
        {"DBEdit14", "1001", false},
        {"WOWorkOrderTitle", "Fix press", true},
        {"WOTypeName", "Repair", false},
        {"WOEquipmentName", "Press", false},
        {"WODepartmentName", "Production", false},
        {"DBComboBox9", "7:15 AM", true},
        {"DBLookupComboBox1", "Team A", true},
        {"WOResultNotes", "Seal changed", true},
    };
    // Each case checks both the shown text and whether the control's link can modify its field.
    for (const auto& c : cases) {
        auto* w = child<QWidget>(QString::fromLatin1(c.control));
        ASSERT_NE(w, nullptr) << c.control;
        // The expected date text is built at run time with the format set in SetUp, so the case
        // does not depend on the machine's locale.
        const QString shows = QByteArray(c.control) == "DBEdit10" ? dates::dateToText(QDate(2027, 2, 3))
                                                                  : QString::fromUtf8(c.shows);
        EXPECT_EQ(shownText(w), shows) << c.control;
        EXPECT_EQ(controlCanModify(w), c.editable) << c.control;
    }
    // The fixed item lists of the two combo boxes are checked by their size only.
    EXPECT_EQ(child<QComboBox>(QStringLiteral("DBComboBox9"))->count(), 70);
    EXPECT_EQ(child<QComboBox>(QStringLiteral("DBComboBox5"))->count(), 3);
}

TEST_P(RecordPages, PartsGridShowsItsRowsWithAnEmptyReadOnlyUnitColumn) {
    // The part row refers to seeded part P1, whose name "Seal" comes from the spare-part table.
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (1001, 'Fix')");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity, Cost) "
             "VALUES (1001, 'P1', 2, 4.5)");
    openMainWindow();
    auto* grid = child<ui::DBGrid>(QStringLiteral("DBGrid2"));
    ASSERT_NE(grid, nullptr);
    ui::DataSetModel* model = grid->dataSetModel();
    ASSERT_EQ(model->rowCount(), 1);
    QStringList titles;
    // Headers are read in column order; Unit is the fourth of five columns.
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Part Code", "Part Name", "Quantity", "Unit", "Cost"}));
    // The row is read although one column names a field the rows lack.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("P1"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("Seal"));
    EXPECT_EQ(model->index(0, 2).data().toDouble(), 2.0);
    EXPECT_EQ(model->index(0, 4).data().toDouble(), 4.5);
    // The Unit column names a field the rows lack: it shows no value and cannot be edited, while
    // Quantity stays editable.
    EXPECT_FALSE(model->index(0, 3).data().isValid());
    EXPECT_FALSE(model->flags(model->index(0, 3)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    // Reading a column without a field raises no dialog of any kind.
    expectNothingShown();
}

TEST_P(RecordPages, EquipmentLookupSetsDepartmentAndLocationAsEachRecordKindDoes) {
    // E-OLD is not a seeded equipment, so the codes on the record cannot have come from a lookup
    // of it.
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, EquipmentCode, DepartmentCode, "
             "LocationCode) VALUES (1, 'E-OLD', 'D2', 'L2')");
    exec(db,
         "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, EquipmentCode, DepartmentCode, LocationCode) "
         "VALUES (1001, 'E-OLD', 'D2', 'L2')");
    openMainWindow();
    const struct {
        const char* table;
        const char* button;
        const char* chosen;
        const char* equipment;
        const char* department;
        const char* location;
    } cases[] = {
        // A request takes the equipment's codes, empty ones included.
        {"MandatoryTable", "IEButton126", "E-FULL", "E-FULL", "D1", "L1"},
        {"MandatoryTable", "IEButton126", "E-NODEPT", "E-NODEPT", "", "L2"},
        {"MandatoryTable", "IEButton126", "", "", "", ""},
        // A work order keeps its own where the equipment has none.
        {"WOTable", "IEButton20", "E-FULL", "E-FULL", "D1", "L1"},
        {"WOTable", "IEButton20", "E-NODEPT", "E-NODEPT", "D2", "L2"},
        {"WOTable", "IEButton20", "E-BARE", "E-BARE", "D2", "L2"},
        {"WOTable", "IEButton20", "", "", "D2", "L2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.chosen);
        db::DataSet& t = ds(c.table);
        // Cancel drops what the previous case wrote before the record is edited again; setting all
        // three codes then gives every case the same starting values.
        t.cancel();
        t.edit();
        t["DepartmentCode"].setAsString("D2");
        t["LocationCode"].setAsString("L2");
        t["EquipmentCode"].setAsString("E-OLD");
        openedOn.clear();
        chooseCode(QString::fromLatin1(c.chosen));
        click(c.button);
        // Every case opens the list once, on E-OLD, the equipment the record held before the
        // click.
        EXPECT_EQ(openedOn, QVariantList{QStringLiteral("E-OLD")}) << "opened on the present equipment";
        // For a request, choosing E-NODEPT empties the department and closing the list empties all
        // three codes. For a work order, D2 and L2 stay wherever the equipment has no value, and
        // closing the list empties only the equipment code.
        EXPECT_EQ(t["EquipmentCode"].asString(), QString::fromLatin1(c.equipment));
        EXPECT_EQ(t["DepartmentCode"].asString(), QString::fromLatin1(c.department));
        EXPECT_EQ(t["LocationCode"].asString(), QString::fromLatin1(c.location));
    }
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
    // No answer is left in the queue, so each click opened exactly one list.
    EXPECT_EQ(script.pendingAnswers(), 0);
}

TEST_P(RecordPages, CodeAndNumberLookupsStoreWhatTheListReturns) {
    // 'OLD' matches no request type, so the type name shown after the lookup can only come from
    // the chosen code.
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, TypeCode) VALUES (4, 'OLD')");
    exec(db, "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID) VALUES (9)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, RequestNo) VALUES (1001, 3)");
    openMainWindow();
    ds("AutomaticTable").refresh();
    ds("MandatoryTable").edit();
    ds("WOTable").edit();

    chooseCode(QStringLiteral("RT1"));
    click("IEButton13");
    EXPECT_EQ(ds("MandatoryTable")["TypeCode"].asString(), QStringLiteral("RT1"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("MandatoryTypeName"))->text(), QStringLiteral("Breakdown"));
    // Closing the type list sets TypeCode to null instead of keeping "RT1".
    chooseCode(QString());
    click("IEButton13");
    EXPECT_TRUE(ds("MandatoryTable")["TypeCode"].isNull()) << "closing the list empties the field";

    chooseCode(QStringLiteral("S1"));
    click("IEButton5");
    EXPECT_EQ(ds("MandatoryTable")["RequestBy"].asString(), QStringLiteral("S1"));

    chooseCode(QStringLiteral("WT1"));
    click("IEButton28");
    EXPECT_EQ(ds("WOTable")["TypeCode"].asString(), QStringLiteral("WT1"));

    // The request number: the list opens on the present one.
    openedOn.clear();
    // The work order was inserted with RequestNo 3, so the first list opens on 3 and the second on
    // 4, the number chosen just before.
    chooseID(4);
    click("IEButton25");
    EXPECT_EQ(ds("WOTable")["RequestNo"].asInteger(), 4);
    // Closing the request-number list writes 0 and not null, unlike the type list above.
    chooseID(0);
    click("IEButton25");
    EXPECT_FALSE(ds("WOTable")["RequestNo"].isNull());
    EXPECT_EQ(ds("WOTable")["RequestNo"].asInteger(), 0);
    EXPECT_EQ(openedOn, (QVariantList{3, 4}));

    // The automatic request is put into edit only now, so its lookup is tried after the other
    // pages' records were changed.
    ds("AutomaticTable").edit();
    chooseCode(QStringLiteral("RT1"));
    click("IEButton8");
    EXPECT_EQ(ds("AutomaticTable")["TypeCode"].asString(), QStringLiteral("RT1"));
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(RecordPages, DatesThroughThePickerKeepTheirDayInEveryCentury) {
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID) VALUES (1)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
    openMainWindow();
    // A short date format of two-digit years ("M/d/yy").
    dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ds("MandatoryTable").edit();
    ds("WOTable").edit();

    // The request date is stored as returned, time of day included.
    const QDateTime picked = dates::naive(QDate(2031, 3, 5), QTime(14, 20, 7));
    chooseDate(picked);
    click("IEButton128");
    EXPECT_EQ(ds("MandatoryTable")["RequestDate"].asDateTime(), picked);

    // The work-order dates keep the day, at midnight, in any century.
    const struct {
        const char* button;
        const char* field;
    } buttons[] = {{"IEButton23", "ScheduledDate"},
                   {"IEButton65", "ServiceDate"},
                   {"IEButton85", "DownTime"},
                   {"IEButton89", "UpTime"}};
    // With two-digit years, these four days fall in three centuries, and 2068-02-29 is a leap day.
    // Each one must survive being written and read back as text.
    for (QDate day : {QDate(2031, 3, 5), QDate(1999, 12, 31), QDate(2068, 2, 29), QDate(1930, 1, 1)}) {
        for (const auto& b : buttons) {
            chooseDate(dates::naive(day, QTime(23, 59)));
            click(b.button);
            EXPECT_EQ(ds("WOTable")[b.field].asDateTime(), dates::naive(day))
                << b.button << " " << day.year();
        }
    }
    // After post and refresh, the last day written, 1930-01-01, is read from the database and not
    // only from the edit buffer.
    ds("WOTable").post();
    ds("WOTable").refresh();
    EXPECT_EQ(ds("WOTable")["DownTime"].asDateTime(), dates::naive(QDate(1930, 1, 1)));

    // A day whose text cannot be read back: a clear message, the field as it was.
    ds("WOTable").edit();
    // A five-digit year cannot be read back from its text, so exactly one error is expected.
    chooseDate(dates::naive(QDate(12031, 3, 5)));
    click("IEButton23");
    const QList<ui::ScriptedDialogs::Call> errors = script.calls(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().text.contains(QStringLiteral("3/5/12031")))
        << errors.front().text.toStdString();
    EXPECT_TRUE(errors.front().text.contains(QStringLiteral("not a valid date")));
    // ScheduledDate keeps 1930-01-01 from the last pass of the loop, so the failed pick did not
    // overwrite it.
    EXPECT_EQ(ds("WOTable")["ScheduledDate"].asDateTime(), dates::naive(QDate(1930, 1, 1)));
}

TEST_P(RecordPages, ListMovesToTheRecordChosenAndStaysWithoutAChoice) {
    // IDs are inserted out of order; the cases list which row each page shows at the start.
    for (int id : {3, 11, 7})
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID) VALUES (?)", {id});
    for (int id : {21, 24, 22})
        exec(db, "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID) VALUES (?)", {id});
    for (int no : {1002, 1010, 1005})
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (?)", {no});
    openMainWindow();
    // The automatic page is moved to its last row, 24, before the checks.
    ds("AutomaticTable").last();
    const struct {
        const char* button;
        const char* table;
        const char* key;
        int shown;
        int chosen;
        int openedOn;
    } cases[] = {
        {"IEButton71", "MandatoryTable", "RequestID", 11, 7, 11},
        {"IEButton84", "AutomaticTable", "RequestID", 24, 22, 24},
        {"IEButton30", "WOTable", "WorkOrderNo", 1010, 1005, 0}, // the list opens at its top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        db::DataSet& t = ds(c.table);
        // The starting row is asserted, so openedOn can be checked against it.
        ASSERT_EQ(t[c.key].asInteger(), c.shown);
        openedOn.clear();
        chooseID(c.chosen);
        click(c.button);
        EXPECT_EQ(t[c.key].asInteger(), c.chosen);
        chooseID(0);
        click(c.button);
        // A list closed without a choice leaves the page on the record it moved to.
        EXPECT_EQ(t[c.key].asInteger(), c.chosen) << "closed without a choice: stays";
        // The request lists open first on the shown id and then on the chosen one, e.g. {11, 7}.
        // The work-order list opens on 0 both times.
        EXPECT_EQ(openedOn, (QVariantList{c.openedOn, c.openedOn == 0 ? 0 : c.chosen}));
    }
    // An edit under way is not ended by a list closed without a choice.
    ds("WOTable").edit();
    ds("WOTable")["WorkOrderTitle"].setAsString("typed");
    chooseID(0);
    click("IEButton30");
    EXPECT_EQ(ds("WOTable").state(), db::DataSetState::Edit);
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

// The new item number is the ItemNo of the last row in the list plus ten, not the largest number
// plus ten. With {50, 15} the result is 25, and an empty list starts at 10.
TEST_P(RecordPages, ChecklistRowsAreNumberedTenAboveTheLastRow) {
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
    const struct {
        QList<int> existing; // in the order added; the last is last in the list
        int expected;
    } cases[] = {{{10, 20, 30}, 40}, {{}, 10}, {{10, 15}, 25}, {{50, 15}, 25}};
    openMainWindow();
    db::DataSet& wo = ds("WOTable");
    db::DataSet& checklist = ds("WOChecklistTable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case replaces the checklist rows in SQL; both data sets are refreshed so the page
        // reads the new rows.
        exec(db, "DELETE FROM dbo.MaintenanceWorkorderChecklist");
        for (int no : c.existing)
            exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo) VALUES (1001, ?)",
                 {no});
        wo.refresh();
        checklist.refresh();
        // The work order must be in edit, because the add-row buttons do nothing while the record
        // is browsed.
        wo.edit();
        openedOn.clear();
        chooseCode(QStringLiteral("OP1"));
        click("IEButton114");
        EXPECT_EQ(openedOn, QVariantList{QString()}) << "the operation list opens at its top";
        // The new row is already posted, so it is back in Browse and the SQL count finds it once.
        EXPECT_EQ(checklist.state(), db::DataSetState::Browse);
        EXPECT_EQ(checklist["ItemNo"].asInteger(), c.expected);
        EXPECT_EQ(checklist["OperationCode"].asString(), QStringLiteral("OP1"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderChecklist WHERE ItemNo = ? "
                        "AND OperationCode = 'OP1' AND WorkOrderNo = 1001",
                        {c.expected}),
                  1);
        // Cancel ends the work order's edit before the next case refreshes the data sets.
        wo.cancel();
    }
    expectOnly(Kind::Modal);
}

TEST_P(RecordPages, AddRowWithoutTheInsertLevelShowsOneRefusalAndLeavesNoRow) {
    // "Update" on both pages allows editing the master, so only the insert check of the add-row
    // buttons is under test.
    setLevels("Update", "Update");
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID) VALUES (1)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
    openMainWindow();
    const struct {
        const char* master;
        const char* button;
        const char* detail;
    } cases[] = {{"MandatoryTable", "IEButton120", "RequestBreakdownTable"},
                 {"WOTable", "IEButton114", "WOChecklistTable"},
                 {"WOTable", "IEButton116", "WOPartsTable"},
                 {"WOTable", "IEButton118", "WOServicemanTable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The script is cleared so each case's single message can be counted on its own.
        script.clear();
        ds(c.master).edit();
        click(c.button);
        const QList<ui::ScriptedDialogs::Call> messages = script.calls(Kind::Message);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.front().text, QStringLiteral("Access denied!"));
        // The refusal is the only dialog: no list opened and no error followed it.
        EXPECT_EQ(script.calls().size(), 1) << "no list, no error";
        EXPECT_EQ(ds(c.detail).state(), db::DataSetState::Browse);
        EXPECT_TRUE(ds(c.detail).isEmpty());
        EXPECT_EQ(ds(c.master).state(), db::DataSetState::Edit) << "the master goes on being edited";
        ds(c.master).cancel();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequestBreakdown"), 0);
}

TEST_P(RecordPages, AddRowDoesNothingWhileTheMasterIsBrowsed) {
    // Reached only with the button enabled by hand: the groups keep add-row
    // buttons disabled while the record is browsed.
    for (bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord);
        // The first pass has one work order and the second none; in both, the record is only
        // browsed.
        exec(db, "DELETE FROM dbo.MaintenanceWorkorder");
        if (withRecord)
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
        openMainWindow();
        script.clear();
        for (const char* name : {"IEButton114", "IEButton116", "IEButton118"}) {
            // The buttons are enabled by hand to reach code the page keeps disabled while
            // browsing.
            button(QString::fromLatin1(name))->setEnabled(true);
            click(name);
        }
        expectNothingShown();
        EXPECT_EQ(ds("WOTable").state(), db::DataSetState::Browse);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderChecklist"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderServiceman"), 0);
        // Both are reset before the next pass opens the window again.
        form.reset();
        dm.reset();
    }
}

TEST_P(RecordPages, AddRowClosedWithoutAChoiceAddsNoRow) {
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID) VALUES (1)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
    openMainWindow();
    ds("WOTable").edit();
    // Each add-row list is closed without a choice; neither the detail grids nor SQL get a row,
    // and the master stays in edit.
    for (const char* add : {"IEButton114", "IEButton116", "IEButton118"}) {
        SCOPED_TRACE(add);
        chooseCode(QString());
        click(add);
    }
    for (const char* table : {"WOChecklistTable", "WOPartsTable", "WOServicemanTable"}) {
        EXPECT_EQ(ds(table).state(), db::DataSetState::Browse) << table;
        EXPECT_TRUE(ds(table).isEmpty()) << table;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderChecklist"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderServiceman"), 0);
    EXPECT_EQ(ds("WOTable").state(), db::DataSetState::Edit);
    ds("MandatoryTable").edit();
    chooseCode(QString());
    click("IEButton120");
    EXPECT_EQ(ds("RequestBreakdownTable").state(), db::DataSetState::Browse);
    EXPECT_TRUE(ds("RequestBreakdownTable").isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequestBreakdown"), 0);
    // Only the lists were shown: no message, error or question.
    expectOnly(Kind::Modal);
}

// The texts a grid shows in a column, row by row.
QStringList gridColumn(ui::DBGrid* grid, int column) {
    QStringList texts;
    ui::DataSetModel* model = grid->dataSetModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

TEST_P(RecordPages, DetailGridsKeepShowingTheirRowsAfterAddWhileTheRecordIsEdited) {
    exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, CurrentQuantity) VALUES ('P2', "
             "'Belt', 5)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle) VALUES (1001, 'Seals')");
    exec(db,
         "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity) VALUES (1001, 'P2', 1)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode) "
             "VALUES (1001, 10, 'OP1')");
    openMainWindow();
    ASSERT_EQ(ds("WOTable")["WorkOrderNo"].asInteger(), 1001);
    // The work order is put into edit through its action, as the user does, and not by calling
    // edit on the data set.
    trigger("DataSetEditWO");
    chooseCode(QStringLiteral("P1"));
    // P1 is added after the stored P2, and OP1 after item 10, so it gets item 20.
    click("IEButton116");
    chooseCode(QStringLiteral("OP1"));
    click("IEButton114");
    EXPECT_EQ(ds("WOTable").state(), db::DataSetState::Edit);
    auto* parts = child<ui::DBGrid>(QStringLiteral("DBGrid2"));
    auto* checklist = child<ui::DBGrid>(QStringLiteral("DBGrid1"));
    // The rows in the table's order: the new one after the one stored.
    EXPECT_EQ(gridColumn(parts, 0), (QStringList{"P2", "P1"}));
    EXPECT_EQ(gridColumn(parts, 1), (QStringList{"Belt", "Seal"}));
    EXPECT_EQ(gridColumn(checklist, 0), (QStringList{"10", "20"}));
    EXPECT_EQ(gridColumn(checklist, 2), (QStringList{"Oil", "Oil"}));
    // The row Remove would delete is the one shown as current.
    EXPECT_EQ(parts->currentIndex().row(),
              gridColumn(parts, 0).indexOf(ds("WOPartsTable")["PartCode"].asString()));
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(RecordPages, RemoveRowDeletesTheCurrentRowAndDoesNothingOnAnEmptyGrid) {
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID) VALUES (1)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderServiceman (WorkOrderNo, EmployeeNo) VALUES (1001, 'S1')");
    openMainWindow();
    ds("MandatoryTable").edit();
    ds("WOTable").edit();
    // The remove buttons of three empty grids run with no row to delete and show no dialog, not
    // even a question.
    for (const char* empty : {"IEButton121", "IEButton115", "IEButton117"})
        click(empty);
    expectNothingShown();

    // A "No" keeps the row, a "Yes" deletes it.
    script.answer(false);
    click("IEButton119");
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderServiceman"), 1);
    script.answer(true);
    click("IEButton119");
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderServiceman"), 0);
    EXPECT_EQ(script.calls(Kind::ConfirmYesNo).size(), 2);
    expectOnly(Kind::ConfirmYesNo);
}

TEST_P(RecordPages, LookupButtonsFollowEditPostAndCancelAndUnbuiltButtonsStayDisabled) {
    // Only the title is given, so the request gets whatever id the database assigns.
    exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle) VALUES ('r')");
    exec(db, "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID) VALUES (2)");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (1001)");
    openMainWindow();
    // A button of the group whose feature is not built yet.
    QAbstractButton* unbuilt = button(QStringLiteral("IEButton28"));
    // IEButton28 is marked as not built, so it must stay disabled in edit while the other
    // work-order buttons are enabled.
    records::markNotBuilt(unbuilt);
    using data::LookupButtonGroup;
    const struct {
        LookupButtonGroup group;
        const char* actions;
        int count;
    } groups[] = {{LookupButtonGroup::RequestLookupButtons, "Requests", 6},
                  {LookupButtonGroup::PreventiveRequestLookupButtons, "PreventiveReq", 1},
                  {LookupButtonGroup::WorkOrderLookupButtons, "WO", 14}};
    // Names are collected in the group's own order, so they can be compared directly with the
    // wired list.
    auto enabledOf = [this](LookupButtonGroup group) {
        QStringList on;
        for (const QString& name : data::lookupButtonNames(group)) {
            QAbstractButton* b = button(name);
            EXPECT_NE(b, nullptr) << name.toStdString();
            if (b && b->isEnabled())
                on << name;
        }
        return on;
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.actions);
        const QStringList names = data::lookupButtonNames(g.group);
        ASSERT_EQ(names.size(), g.count);
        QStringList wired;
        // Wired buttons are the group's names minus those marked as not built; these are the ones
        // Edit and Insert must enable.
        for (const QString& name : names)
            if (!records::isNotBuilt(button(name)))
                wired << name;
        const std::string group(g.actions);
        EXPECT_TRUE(enabledOf(g.group).isEmpty());
        // Action names are the prefix plus the group's suffix, e.g. "DataSetEditWO". Edit and
        // Insert enable the wired buttons; Post and Cancel disable all of them.
        trigger(("DataSetEdit" + group).c_str());
        EXPECT_EQ(enabledOf(g.group), wired);
        trigger(("DataSetPost" + group).c_str());
        EXPECT_TRUE(enabledOf(g.group).isEmpty());
        trigger(("DataSetEdit" + group).c_str());
        trigger(("DataSetCancel" + group).c_str());
        EXPECT_TRUE(enabledOf(g.group).isEmpty());
        trigger(("DataSetInsert" + group).c_str());
        EXPECT_EQ(enabledOf(g.group), wired);
        trigger(("DataSetCancel" + group).c_str());
        EXPECT_TRUE(enabledOf(g.group).isEmpty());
    }
    trigger("DataSetEditWO");
    EXPECT_FALSE(unbuilt->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("IEButton25"))->isEnabled());
    trigger("DataSetCancelWO");

    // Buttons without an action stay disabled, as does every button whose
    // feature is not built yet; "List" is always on.
    for (const char* name :
         {"RequestsPrintButton", "PreventiveReqPrintButton", "PreventiveReqHelpButton", "WOHelpButton"})
        EXPECT_FALSE(button(QString::fromLatin1(name))->isEnabled()) << name;
    // Across the whole form, every button marked as not built is disabled in browse.
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
        if (records::isNotBuilt(b)) {
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        }
    }
    // The list buttons of the three pages stay enabled while the records are browsed.
    for (const char* name : {"IEButton71", "IEButton84", "IEButton30"})
        EXPECT_TRUE(button(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(RecordPages, WorkOrderMadeOnThePageGetsItsNumberEventAndStockBookings) {
    openMainWindow();
    trigger("DataSetInsertWO");
    db::DataSet& wo = ds("WOTable");
    // The number comes from the counter set to 1000 in seed().
    EXPECT_EQ(wo["WorkOrderNo"].asInteger(), 1000);
    wo["WorkOrderTitle"].setAsString("Replace seal");
    chooseCode(QStringLiteral("E-FULL"));
    // E-FULL fills department D1 and location L1, which the stored row is checked for below.
    click("IEButton20");
    chooseDate(dates::naive(QDate(2027, 4, 9), QTime(15, 0)));
    click("IEButton23");

    // A part added to the new work order: the work order is stored first,
    // and the part row belongs to it.
    chooseCode(QStringLiteral("P1"));
    // The part is added while the work order is still new: the work order is stored first, so it
    // is in Edit and no longer in Insert, and the part row carries number 1000.
    click("IEButton116");
    EXPECT_EQ(wo.state(), db::DataSetState::Edit);
    db::DataSet& parts = ds("WOPartsTable");
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_EQ(parts["WorkOrderNo"].asInteger(), 1000);
    parts.edit();
    parts["Quantity"].setAsFloat(3);
    parts.post();
    // Posting a quantity of 3 books it against the stock: 10 - 3 = 7.
    EXPECT_EQ(count("SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = 'P1'"), 7);
    trigger("DataSetPostWO");
    EXPECT_EQ(wo.state(), db::DataSetState::Browse);

    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 1000 AND "
                    "EquipmentCode = 'E-FULL' AND DepartmentCode = 'D1' AND LocationCode = 'L1'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = 1000"), 1);
    db::DataSet& events = ds("ClndEventsTable");
    events.refresh();
    // The calendar event is keyed by the work-order number as text. It starts at midnight of the
    // scheduled day, although 15:00 was picked, and its subject starts with the equipment's
    // description.
    ASSERT_TRUE(events.findKey({QStringLiteral("1000")}));
    EXPECT_EQ(events["StartDate"].asDateTime(), dates::naive(QDate(2027, 4, 9)));
    EXPECT_EQ(events["Subject"].asString().left(5), QStringLiteral("Press"));

    // Removing the part gives the stock back.
    trigger("DataSetEditWO");
    // The confirmation is answered "Yes"; removing the part returns the 3 to stock, back to 10.
    script.answer(true);
    click("IEButton117");
    EXPECT_EQ(count("SELECT CurrentQuantity FROM dbo.MaintenanceSparePart WHERE PartCode = 'P1'"), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart"), 0);
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
    // Neither an error nor a message was shown along the way.
    EXPECT_TRUE(script.calls(Kind::Message).isEmpty());
}

TEST_P(RecordPages, RequestBreakdownAddedToANewRequestBelongsToIt) {
    openMainWindow();
    trigger("DataSetInsertRequests");
    ds("MandatoryTable")["RequestTitle"].setAsString("Noise");
    chooseCode(QStringLiteral("B1"));
    // Adding a breakdown to an unsaved request stores the request first: it has an id above 0 and
    // remains in Edit.
    click("IEButton120");
    db::DataSet& request = ds("MandatoryTable");
    EXPECT_EQ(request.state(), db::DataSetState::Edit);
    const int id = request["RequestID"].asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceMandatoryRequestBreakdown WHERE RequestID = ? "
                    "AND BreakdownCode = 'B1'",
                    {id}),
              1);
    // The new detail row shows the breakdown name looked up from its code.
    EXPECT_EQ(ds("RequestBreakdownTable")["BreakdownName"].asString(), QStringLiteral("Leak"));
    expectOnly(Kind::Modal);
}

} // namespace

// Supplies the parameters for RecordPages; a parameterized test without an instantiation is not
// run by googletest.
KELMORA_INSTANTIATE_ENGINES(RecordPages);

} // namespace kelmora::test
