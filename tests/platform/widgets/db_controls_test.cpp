#include "platform/widgets/db_controls.h"

#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/guarded.h"
#include "tests/platform/widgets/bound_fixture.h"
#include "tests/support/time_zone_guard.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace kelmora::test {
namespace {

using db::DataSetState;
using Kind = ui::ScriptedDialogs::Kind;

class BoundControls : public BoundTest {};

TEST_P(BoundControls, ControlsFollowTheDatasetsValueStateAndReadOnly) {
    db::Table& t = workOrders();
    t.open();
    db::DataSource* wods = source("WODS", t);
    ui::DBEdit title;
    title.bind(wods, "WorkOrderTitle");
    ui::DBEdit typeName; // a looked-up field
    typeName.bind(wods, "TypeName");
    ui::DBMemo notes;
    notes.bind(wods, "Instructions");
    ui::DBCheckBox automatic;
    automatic.bind(wods, "Automatic");
    ui::DBDateEdit date;
    date.bind(wods, "ScheduledDate");
    ui::DBComboBox priority;
    priority.addItems({"Low", "Normal", "High"});
    priority.bind(wods, "Priority");

    struct Expect {
        QString title, typeName, notes;
        bool automatic;
        QDate date;
        int priority;
    };
    const Expect rows[] = {
        {"Order 1", "Repair", "Line one\nline 1", false, QDate(2026, 3, 1), 1},
        {"Order 2", "Inspection", "Line one\nline 2", true, QDate(), 1},
        {"Order 3", "Inspection", "Line one\nline 3", false, QDate(), -1}, // "Urgent" is no item
    };
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.title.toStdString());
        EXPECT_EQ(title.text(), e.title);
        EXPECT_EQ(typeName.text(), e.typeName);
        EXPECT_EQ(notes.toPlainText(), e.notes);
        EXPECT_EQ(automatic.isChecked(), e.automatic);
        EXPECT_EQ(date.shownDate(), e.date);
        EXPECT_EQ(priority.currentIndex(), e.priority);
        EXPECT_FALSE(title.isReadOnly());
        EXPECT_TRUE(typeName.isReadOnly());
        t.next();
    }

    // A value assigned through the dataset shows at once.
    t.first();
    t.edit();
    t["WorkOrderTitle"].setValue("Changed");
    t["TypeCode"].setValue("T3");
    EXPECT_EQ(title.text(), "Changed");
    EXPECT_EQ(typeName.text(), "Overhaul");
    t.cancel();
    EXPECT_EQ(title.text(), "Order 1");

    // Closed: empty and read-only; the control's own setting also counts.
    t.close();
    EXPECT_EQ(title.text(), "");
    EXPECT_TRUE(title.isReadOnly());
    EXPECT_FALSE(automatic.isChecked());
    t.open();
    EXPECT_EQ(title.text(), "Order 1");
    EXPECT_FALSE(title.isReadOnly());
    title.setDataReadOnly(true);
    EXPECT_TRUE(title.isReadOnly());
}

TEST_P(BoundControls, ReadOnlyDatasetMakesEveryControlReadOnly) {
    db::Table& t = workOrders(true);
    t.open();
    db::DataSource* wods = source("WODS", t);
    ui::DBEdit title;
    title.bind(wods, "WorkOrderTitle");
    ui::DBEdit number; // a read-only field
    number.bind(wods, "WorkOrderNo");
    EXPECT_TRUE(title.isReadOnly());
    EXPECT_TRUE(number.isReadOnly());
    EXPECT_FALSE(title.link().canModify());
}

// One control kind: how to make it, a key (or click) that would change it,
// and what it shows.
struct ControlCase {
    const char* name;
    std::function<QWidget*(db::DataSource*)> make;
    std::function<void(QWidget*)> act;
    std::function<QString(QWidget*)> shown;
    QString field;
};

std::vector<ControlCase> controlCases() {
    auto typeX = [](QWidget* w) { typeKey(w, Qt::Key_X, "X"); };
    return {
        {"edit",
         [](db::DataSource* s) {
             auto* w = new ui::DBEdit;
             w->bind(s, "WorkOrderTitle");
             return w;
         },
         typeX, [](QWidget* w) { return static_cast<ui::DBEdit*>(w)->text(); }, "WorkOrderTitle"},
        {"password",
         [](db::DataSource* s) {
             auto* w = new ui::DBEdit;
             w->setEchoMode(QLineEdit::Password);
             w->bind(s, "WorkOrderTitle");
             return w;
         },
         typeX, [](QWidget* w) { return static_cast<ui::DBEdit*>(w)->text(); }, "WorkOrderTitle"},
        {"memo",
         [](db::DataSource* s) {
             auto* w = new ui::DBMemo;
             w->bind(s, "Instructions");
             return w;
         },
         typeX, [](QWidget* w) { return static_cast<ui::DBMemo*>(w)->toPlainText(); }, "Instructions"},
        {"editCombo",
         [](db::DataSource* s) {
             auto* w = new ui::DBEditComboBox;
             w->addItems({"6:30 AM", "6:45 AM", "7:00 AM"});
             w->bind(s, "ScheduledStartTime");
             return w;
         },
         typeX, [](QWidget* w) { return static_cast<ui::DBEditComboBox*>(w)->currentText(); },
         "ScheduledStartTime"},
        {"fixedList",
         [](db::DataSource* s) {
             auto* w = new ui::DBComboBox;
             w->addItems({"Low", "Normal", "High"});
             w->bind(s, "Priority");
             return w;
         },
         [](QWidget* w) { typeKey(w, Qt::Key_Down); },
         [](QWidget* w) { return static_cast<ui::DBComboBox*>(w)->currentText(); }, "Priority"},
        {"checkBox",
         [](db::DataSource* s) {
             auto* w = new ui::DBCheckBox;
             w->bind(s, "Automatic");
             return w;
         },
         [](QWidget* w) { static_cast<ui::DBCheckBox*>(w)->click(); },
         [](QWidget* w) { return QString::number(static_cast<ui::DBCheckBox*>(w)->isChecked()); },
         "Automatic"},
        {"date",
         [](db::DataSource* s) {
             auto* w = new ui::DBDateEdit;
             w->bind(s, "ScheduledDate");
             return w;
         },
         [](QWidget* w) { typeKey(w, Qt::Key_Up); },
         [](QWidget* w) { return static_cast<ui::DBDateEdit*>(w)->shownDate().toString(Qt::ISODate); },
         "ScheduledDate"},
    };
}

TEST_P(BoundControls, FirstKeyStartsAnEditAndTheValueReachesTheField) {
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(c.name);
        db::Table& t = workOrders();
        t.open();
        std::unique_ptr<QWidget> w(c.make(source("WODS", t)));
        const QString before = c.shown(w.get());
        const QString fieldBefore = t[c.field].asString();
        c.act(w.get());
        EXPECT_EQ(t.state(), DataSetState::Edit);
        const QString after = c.shown(w.get());
        EXPECT_NE(after, before);
        // Pending in the control: a post, whoever calls it, takes it.
        t.post();
        EXPECT_EQ(c.shown(w.get()), after);
        EXPECT_NE(t[c.field].asString(), fieldBefore);
        if (QString(c.name) != "checkBox" && QString(c.name) != "date") {
            EXPECT_EQ(stored(c.field, 1).toString(), after);
        }
        EXPECT_TRUE(script.calls(Kind::Error).isEmpty())
            << script.calls(Kind::Error).value(0).text.toStdString();
        w.reset();
        sets.clear();
    }
}

TEST_P(BoundControls, MovingAwayStoresTextStillPendingInAControl) {
    db::Table& t = workOrders();
    t.open();
    ui::DBEdit title;
    title.bind(source("WODS", t), "WorkOrderTitle");
    const QString before = title.text();
    typeKey(&title, Qt::Key_X, "X"); // starts the edit; the text stays in the box
    ASSERT_EQ(t.state(), DataSetState::Edit);
    ASSERT_TRUE(title.link().isModified());
    const QString typed = title.text();
    EXPECT_NE(typed, before);
    t.next(); // ends the edit: the typed text is posted with it
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(stored("WorkOrderTitle", 1).toString(), typed);
}

TEST_P(BoundControls, TheKeyThatStartsTheEditReplacesTheSelection) {
    db::Table& t = workOrders();
    t.open();
    ui::DBEdit title;
    title.bind(source("WODS", t), "WorkOrderTitle");
    ASSERT_EQ(title.text(), "Order 1");
    struct Case {
        const char* name;
        std::function<void()> select;
        QString expected;
    };
    const Case cases[] = {
        {"all selected", [&] { title.selectAll(); }, "New"},
        {"a part selected", [&] { title.setSelection(0, 5); }, "New 1"},
        {"cursor inside", [&] { title.setCursorPosition(5); }, "OrderNew 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(t.state(), DataSetState::Browse);
        c.select();
        for (const QChar ch : QStringLiteral("New"))
            typeKey(&title, Qt::Key_unknown, QString(ch)); // the first key starts the edit
        EXPECT_EQ(t.state(), DataSetState::Edit);
        EXPECT_EQ(title.text(), c.expected);
        t.post();
        EXPECT_EQ(stored("WorkOrderTitle", 1).toString(), c.expected);
        EXPECT_EQ(title.text(), c.expected);
        // Back to the text the next case starts from.
        t.edit();
        t["WorkOrderTitle"].setAsString("Order 1");
        t.post();
    }
}

TEST_P(BoundControls, RefusedEditKeepsTheControlAndDropsTheKey) {
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(c.name);
        script.clear();
        db::Table& t = workOrders();
        int refusals = 0;
        t.beforeEdit = refuseEdit(&refusals);
        t.open();
        std::unique_ptr<QWidget> w(c.make(source("WODS", t)));
        const QString before = c.shown(w.get());
        c.act(w.get());
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(t.state(), DataSetState::Browse);
        EXPECT_EQ(c.shown(w.get()), before);
        EXPECT_EQ(script.calls(Kind::Message).size(), 1); // the rule's own message
        EXPECT_TRUE(script.calls(Kind::Error).isEmpty()); // the silent abort shows nothing
        w.reset();
        sets.clear();
    }
}

TEST_P(BoundControls, ReadOnlyControlsNeverStartAnEdit) {
    struct Case {
        const char* name;
        const char* field;
        bool readOnlySet;
        bool controlReadOnly;
    };
    const Case cases[] = {
        {"read-only field", "WorkOrderNo", false, false},
        {"looked-up field", "TypeName", false, false},
        {"read-only dataset", "WorkOrderTitle", true, false},
        {"read-only control", "WorkOrderTitle", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Table& t = workOrders(c.readOnlySet);
        int edits = 0;
        t.beforeEdit = [&edits](db::DataSet&) { ++edits; };
        t.open();
        ui::DBEdit box;
        box.bind(source("WODS", t), c.field);
        box.setDataReadOnly(c.controlReadOnly);
        const QString before = box.text();
        typeKey(&box, Qt::Key_X, "X");
        typeKey(&box, Qt::Key_Backspace);
        EXPECT_EQ(edits, 0);
        EXPECT_EQ(t.state(), DataSetState::Browse);
        EXPECT_EQ(box.text(), before);
        sets.clear();
    }
}

TEST_P(BoundControls, EscDropsPendingTextAndEnterWritesIt) {
    db::Table& t = workOrders();
    t.open();
    ui::DBEdit title;
    title.bind(source("WODS", t), "WorkOrderTitle");
    typeKey(&title, Qt::Key_End);
    typeKey(&title, Qt::Key_A, "a");
    EXPECT_EQ(title.text(), "Order 1a");
    typeKey(&title, Qt::Key_Escape);
    EXPECT_EQ(title.text(), "Order 1");
    EXPECT_EQ(t["WorkOrderTitle"].asString(), "Order 1");
    typeKey(&title, Qt::Key_End);
    typeKey(&title, Qt::Key_B, "b");
    typeKey(&title, Qt::Key_Return);
    EXPECT_EQ(t["WorkOrderTitle"].asString(), "Order 1b");
    // Moving posts the assigned field.
    t.next();
    EXPECT_EQ(stored("WorkOrderTitle", 1).toString(), "Order 1b");
    EXPECT_EQ(title.text(), "Order 2");
}

// A typed value the field cannot take is refused with the grid texts'
// validation message and the reason; it stays in the box until Escape.
TEST_P(BoundControls, RefusedValueNamesTheValidationTextAndStaysPending) {
    struct Restore {
        ~Restore() { lang::gridTexts().restoreBuiltIn(); }
    } restore;
    db::Table& t = workOrders();
    t.open();
    ui::DBEdit resource;
    resource.bind(source("WODS", t), "ResourceID");
    const struct {
        const char* text; // set first; null: the built-in one
        const char* shown;
    } cases[] = {
        {nullptr, "Invalid input value. Use escape key to abandon changes"},
        {"Eingabewert ist ungültig. Drücken Sie Esc, um die Änderungen zu verwerfen",
         "Eingabewert ist ungültig. Drücken Sie Esc, um die Änderungen zu verwerfen"},
    };
    for (const auto& c : cases) {
        lang::gridTexts().restoreBuiltIn();
        if (c.text)
            lang::gridTexts().set("cxSEditValidateErrorText", QString::fromUtf8(c.text));
        script.clear();
        typeKey(&resource, Qt::Key_End);
        typeKey(&resource, Qt::Key_X, "x");
        typeKey(&resource, Qt::Key_Return);
        const auto errors = script.calls(Kind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].text.startsWith(QString::fromUtf8(c.shown) + QLatin1Char('\n')))
            << errors[0].text.toStdString();
        EXPECT_TRUE(errors[0].text.contains(QLatin1String("1x"))) << "names the value";
        EXPECT_EQ(resource.text(), "1x");
        EXPECT_TRUE(resource.link().isModified());
        typeKey(&resource, Qt::Key_Escape);
        EXPECT_EQ(resource.text(), "1");
        EXPECT_EQ(t["ResourceID"].asInteger(), 1);
    }
}

// The dialogs service of the tests, with what a real message box does to
// the window under it: the box takes the activation (the focused control
// loses the focus to another window) and gives it back when closed.
class ActivatingDialogs : public ui::ScriptedDialogs {
public:
    void error(QWidget* parent, const QString& text) override {
        ScriptedDialogs::error(parent, text);
        if (QWidget* focused = QApplication::focusWidget()) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(focused, &out);
            QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(focused, &in);
        }
    }
};

// Two boxes holding values their fields refuse: one message, whether the
// post finds them or the user leaves the first box for the second; the
// focus is then in the first refused box, with its text selected, and the
// correction typed next goes into it.
TEST_P(BoundControls, TwoRefusedBoxesGiveOneMessageAndTheFocusGoesToTheFirst) {
    ActivatingDialogs dialogs;
    ui::ScopedDialogs use(dialogs);
    db::Table& t = workOrders();
    t.open();
    db::DataSource* wods = source("WODS", t);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* resource = new ui::DBEdit(&window);
    resource->bind(wods, "ResourceID");
    auto* date = new ui::DBEdit(&window);
    date->bind(wods, "ScheduledDate");
    layout->addWidget(resource);
    layout->addWidget(date);
    window.show();
    QApplication::setActiveWindow(&window);
    const struct {
        const char* how;
        std::function<void()> leave;
    } cases[] = {
        {"post", [&] { ui::guarded(nullptr, [&] { t.post(); }); }},
        {"tab to the second box", [&] { date->setFocus(Qt::TabFocusReason); }},
    };
    for (const auto& c : cases) {
        resource->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), resource) << c.how;
        typeKey(resource, Qt::Key_End);
        typeKey(resource, Qt::Key_X, "x");
        typeKey(date, Qt::Key_End);
        typeKey(date, Qt::Key_X, "x");
        ASSERT_TRUE(resource->link().isModified()) << c.how;
        ASSERT_TRUE(date->link().isModified()) << c.how;
        dialogs.clear();
        c.leave();
        QApplication::processEvents();
        EXPECT_EQ(dialogs.calls(Kind::Error).size(), 1) << c.how;
        EXPECT_EQ(QApplication::focusWidget(), resource) << c.how;
        EXPECT_EQ(resource->selectedText(), resource->text()) << c.how;
        EXPECT_EQ(t.state(), DataSetState::Edit) << c.how;
        // The correction goes into the first box and is taken.
        typeKey(QApplication::focusWidget(), Qt::Key_3, "3");
        EXPECT_EQ(resource->text(), "3") << c.how;
        ASSERT_TRUE(resource->link().commitGuarded()) << c.how;
        EXPECT_EQ(t["ResourceID"].asInteger(), 3) << c.how;
        typeKey(date, Qt::Key_Escape);
        t.cancel();
    }
}

TEST_P(BoundControls, FieldCutsPendingTextToItsSize) {
    db::Table& t = workOrders();
    t.open();
    ui::DBEdit time;
    time.bind(source("WODS", t), "ScheduledStartTime");
    t.edit();
    time.setText("12:45 PM and more");
    time.link().setModified(true);
    ui::flushControls(&t);
    EXPECT_EQ(t["ScheduledStartTime"].asString(), "12:45 PM a");
    EXPECT_EQ(time.text(), "12:45 PM a");
}

// The box counts its width in characters as the field and the column do:
// a title of emoji typed one by one keeps 150 of them, whole, and is
// stored unbroken.
TEST_P(BoundControls, BoxWidthCountsCharacters) {
    db::Table& t = workOrders();
    t.open();
    db::DataSource* wods = source("WODS", t);
    ui::DBEdit title;
    title.bind(wods, "WorkOrderTitle");
    const QString wrench = QStringLiteral("\U0001F527");
    title.selectAll();
    for (int i = 0; i < 151; ++i)
        typeKey(&title, Qt::Key_unknown, wrench);
    QString want;
    for (int i = 0; i < 150; ++i)
        want += wrench;
    EXPECT_EQ(title.text(), want);
    typeKey(&title, Qt::Key_A, "a");
    EXPECT_EQ(title.text(), want) << "a full box takes no more";
    ui::flushControls(&t);
    t.post();
    EXPECT_EQ(stored("WorkOrderTitle", 1).toString(), want);

    ui::DBEdit time; // ASCII: ten characters, as before
    time.bind(wods, "ScheduledStartTime");
    typeKey(&time, Qt::Key_End);
    for (const char* key : {" ", "a", "b", "c", "d"})
        typeKey(&time, Qt::Key_unknown, QString::fromLatin1(key));
    EXPECT_EQ(time.text(), "7:00 AM ab");
}

TEST_P(BoundControls, FixedListKeepsAnUnknownStoredValue) {
    db::Table& t = workOrders();
    t.open();
    t.last(); // Priority "Urgent", no item of the list
    db::DataSource* wods = source("WODS", t);
    ui::DBComboBox priority;
    priority.addItems({"Low", "Normal", "High"});
    priority.bind(wods, "Priority");
    ui::DBEdit title;
    title.bind(wods, "WorkOrderTitle");
    EXPECT_EQ(priority.currentIndex(), -1);
    EXPECT_EQ(priority.currentText(), "");

    // Another box edits the record; the list box writes nothing.
    typeKey(&title, Qt::Key_Z, "Z");
    ui::flushControls(&t);
    t.post();
    EXPECT_EQ(stored("Priority", 3).toString(), "Urgent");
    EXPECT_EQ(priority.currentIndex(), -1);

    // Items translated while shown: still empty for the unknown value, and
    // a known value shows the translated item.
    priority.setItemText(1, "Normal-x");
    EXPECT_EQ(priority.currentIndex(), -1);

    // Choosing an item writes it.
    typeKey(&priority, Qt::Key_Down);
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(t["Priority"].asString(), "Low");
    t.post();
    EXPECT_EQ(stored("Priority", 3).toString(), "Low");
}

TEST_P(BoundControls, EditComboTakesTypedTextWithoutAddingIt) {
    db::Table& t = workOrders();
    t.open();
    ui::DBEditComboBox time;
    time.addItems({"6:30 AM", "6:45 AM"});
    time.bind(source("WODS", t), "ScheduledStartTime");
    EXPECT_EQ(time.currentText(), "7:00 AM"); // not an item, shown all the same
    EXPECT_EQ(time.insertPolicy(), QComboBox::NoInsert);
    for (int i = 0; i < 7; ++i)
        typeKey(&time, Qt::Key_Backspace);
    for (const QChar ch : QString("9:05 AM"))
        typeKey(&time, 0, ch);
    typeKey(&time, Qt::Key_Return);
    EXPECT_EQ(t["ScheduledStartTime"].asString(), "9:05 AM");
    EXPECT_EQ(time.count(), 2);
}

TEST_P(BoundControls, LookupDropDownSetsTheKey) {
    db::Table& res = resources();
    db::Table& t = workOrders();
    res.open();
    t.open();
    db::DataSource* wods = source("WODS", t);

    // On a key field with a list of its own.
    ui::DBLookupComboBox resource;
    resource.setListSource(source("ClndResourcesDS", res), "ResourceID", "Caption");
    resource.bind(wods, "ResourceID");
    EXPECT_EQ(resource.currentText(), "Crew 1");

    // On a looked-up field: the list is its lookup dataset.
    ui::DBLookupComboBox type;
    type.bind(wods, "TypeName");
    EXPECT_EQ(type.currentText(), "Repair");

    typeKey(&resource, Qt::Key_End); // reads the list to move through it
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(resource.count(), 3);
    EXPECT_EQ(t["ResourceID"].asInteger(), 3);
    type.showPopup();
    type.hidePopup();
    ASSERT_EQ(type.count(), 3);
    type.setCurrentIndex(2);
    emit type.activated(2);
    EXPECT_EQ(t["TypeCode"].asString(), "T3");
    EXPECT_EQ(t["TypeName"].asString(), "Overhaul");
    t.post();
    EXPECT_EQ(stored("ResourceID", 1).toInt(), 3);
    EXPECT_EQ(stored("TypeCode", 1).toString(), "T3");

    // Following the record.
    t.next();
    EXPECT_EQ(resource.currentText(), "Crew 2");
    EXPECT_EQ(type.currentText(), "Inspection");
}

TEST_P(BoundControls, LookupDropDownReadsItsListOnlyWhenItDropsDown) {
    db::Table& res = resources();
    res.setPageSize(2); // reading the whole list reads past the rows held
    db::Table& t = workOrders();
    res.open();
    t.open();
    db::DataSource* wods = source("WODS", t);
    ui::DBLookupComboBox resource;
    resource.setListSource(source("ClndResourcesDS", res), "ResourceID", "Caption");
    resource.bind(wods, "ResourceID");
    ui::DBLookupComboBox type;
    type.bind(wods, "TypeName");
    const qint64 fetched = res.rowsFetched();

    // The value's text alone; moves of the record or of the list read no
    // list.
    t.next();
    res.next();
    t.next();
    res.prior();
    t.first();
    EXPECT_EQ(resource.currentText(), "Crew 1");
    EXPECT_EQ(type.currentText(), "Repair");
    EXPECT_FALSE(resource.itemsRead());
    EXPECT_FALSE(type.itemsRead());
    EXPECT_EQ(resource.count(), 1);
    EXPECT_EQ(res.rowsFetched(), fetched);
    // The list's rows change before it was read: the value's text is looked
    // up again, not kept from before.
    exec(db, "UPDATE dbo.MaintenanceClndResources SET Caption = 'Crew One' WHERE ResourceID = 1");
    res.refresh();
    EXPECT_EQ(resource.currentText(), "Crew One");

    // Dropped down: the whole list, then moves use it.
    resource.showPopup();
    resource.hidePopup();
    t.cancel();
    EXPECT_TRUE(resource.itemsRead());
    EXPECT_EQ(resource.count(), 3);
    const qint64 read = res.rowsFetched();
    EXPECT_GT(read, fetched);
    t.next();
    EXPECT_EQ(resource.currentText(), "Crew 2");
    EXPECT_EQ(res.rowsFetched(), read);

    // The list's rows change: the shown text follows, the items are read
    // again when the list next drops down.
    exec(db, "UPDATE dbo.MaintenanceClndResources SET Caption = 'Crew Two' WHERE ResourceID = 2");
    exec(db, "UPDATE dbo.MaintenanceClndResources SET Caption = 'Crew Three' WHERE ResourceID = 3");
    res.refresh();
    EXPECT_EQ(resource.currentText(), "Crew Two");
    EXPECT_EQ(resource.count(), 3);
    resource.showPopup();
    resource.hidePopup();
    EXPECT_EQ(resource.itemText(2), "Crew Three");
}

TEST_P(BoundControls, DateBoxKeepsTheTimeAndEmptiesTheField) {
    db::Table& t = workOrders();
    t.open();
    ui::DBDateEdit date;
    date.bind(source("WODS", t), "ScheduledDate");
    typeKey(&date, Qt::Key_Up); // one step of the current section
    ui::flushControls(&t);
    EXPECT_EQ(t["ScheduledDate"].asDateTime().time(), QTime(9, 30));
    EXPECT_NE(t["ScheduledDate"].asDateTime().date(), QDate(2026, 3, 1));
    t.cancel();
    date.selectAll();
    typeKey(&date, Qt::Key_Delete);
    EXPECT_FALSE(date.shownDate().isValid());
    ui::flushControls(&t);
    EXPECT_TRUE(t["ScheduledDate"].isNull());
}

// A date is typed whole, as in a grid's date cell: in the program's format
// (one-digit day and month too) or ISO; Enter stores it with the field's
// time of day. A text that is no date is refused with the message that
// names the format, stays in the box, and the field keeps its date.
TEST_P(BoundControls, DateBoxTakesAWholeDateInTheProgramsFormatOrIso) {
    struct Case {
        const char* locale;
        const char* typed;
        QDate stored; // null: refused
    };
    const Case cases[] = {
        {"en_US", "11/1/2026", QDate(2026, 11, 1)},
        {"en_US", "12/31/2025", QDate(2025, 12, 31)},
        {"en_US", "2026-02-03", QDate(2026, 2, 3)},
        {"de_DE", "31.12.2025", QDate(2025, 12, 31)},
        {"de_DE", "1.2.2026", QDate(2026, 2, 1)},
        {"de_DE", "2026-11-01", QDate(2026, 11, 1)},
        {"en_US", "11/1/26", QDate()},
        {"en_US", "2/30/2026", QDate()},
        {"de_DE", "12/31/2025", QDate()},
        {"en_US", "soon", QDate()},
    };
    const QDate before(2026, 3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        dates::setDateFormatFromLocale(QLocale(QString::fromLatin1(c.locale)));
        script.clear();
        db::Table& t = workOrders();
        t.open();
        ui::DBDateEdit date;
        date.bind(source("WODS", t), "ScheduledDate");
        ASSERT_EQ(date.shownDate(), before);
        auto* line = date.findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        const QString typed = QString::fromLatin1(c.typed);
        for (const QChar ch : typed)
            typeKey(&date, Qt::Key_unknown, QString(ch));
        EXPECT_EQ(t.state(), DataSetState::Edit);
        EXPECT_EQ(line->text(), typed) << "typed as into a line";
        typeKey(&date, Qt::Key_Return);
        if (c.stored.isValid()) {
            EXPECT_TRUE(script.calls(Kind::Error).isEmpty())
                << script.calls(Kind::Error).value(0).text.toStdString();
            EXPECT_EQ(t["ScheduledDate"].asDateTime(), dates::naive(c.stored, QTime(9, 30)));
            EXPECT_EQ(date.shownDate(), c.stored);
            EXPECT_EQ(line->text(), dates::dateToText(c.stored));
            t.post();
            EXPECT_EQ(db::Dialect(engine())
                          .fromDatabase(db::FieldType::DateTime, stored("ScheduledDate", 1))
                          .toDateTime(),
                      dates::naive(c.stored, QTime(9, 30)));
            exec(db, "UPDATE dbo.MaintenanceWorkorder SET ScheduledDate = ? WHERE WorkOrderNo = 1",
                 {db::Dialect(engine()).toDatabase(db::FieldType::DateTime,
                                                   dates::naive(before, QTime(9, 30)))});
        } else {
            ASSERT_EQ(script.calls(Kind::Error).size(), 1);
            EXPECT_TRUE(script.calls(Kind::Error)[0].text.endsWith(dates::invalidDateMessage(typed)))
                << script.calls(Kind::Error)[0].text.toStdString();
            EXPECT_EQ(t["ScheduledDate"].asDateTime(), dates::naive(before, QTime(9, 30)));
            EXPECT_EQ(line->text(), typed);
            EXPECT_TRUE(date.link().isModified());
            // Escape gives the field's date back.
            typeKey(&date, Qt::Key_Escape);
            EXPECT_EQ(line->text(), dates::dateToText(before));
            t.cancel();
        }
        sets.clear();
    }
    dates::setDateFormatFromLocale(QLocale::system());
}

// The arrow keys step the part of the date the cursor is in, as a calendar
// counts (a day back from the 1st of March is the 28th of February); the
// stepped part stays selected.
TEST_P(BoundControls, DateBoxStepsThePartTheCursorIsIn) {
    struct Case {
        const char* locale;
        int cursor;
        Qt::Key key;
        QDate shown;
        const char* selected;
    };
    // The stored date is the 1st of March 2026: "3/1/2026", "1 Mar 2026".
    const Case cases[] = {
        {"en_US", 0, Qt::Key_Up, QDate(2026, 4, 1), "4"},
        {"en_US", 2, Qt::Key_Up, QDate(2026, 3, 2), "2"},
        {"en_US", 3, Qt::Key_Down, QDate(2026, 2, 28), "28"},
        {"en_US", 8, Qt::Key_Up, QDate(2027, 3, 1), "2027"},
        {"C", 0, Qt::Key_Down, QDate(2026, 2, 28), "28"},
        {"C", 3, Qt::Key_Down, QDate(2026, 2, 1), "Feb"},
        {"C", 7, Qt::Key_Up, QDate(2027, 3, 1), "2027"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " at " + std::to_string(c.cursor));
        dates::setDateFormatFromLocale(QLocale(QString::fromLatin1(c.locale)));
        db::Table& t = workOrders();
        t.open();
        ui::DBDateEdit date;
        date.bind(source("WODS", t), "ScheduledDate");
        ASSERT_EQ(date.shownDate(), QDate(2026, 3, 1));
        auto* line = date.findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->setCursorPosition(c.cursor);
        typeKey(&date, c.key);
        EXPECT_EQ(date.shownDate(), c.shown) << line->text().toStdString();
        EXPECT_EQ(line->selectedText(), QString::fromLatin1(c.selected));
        ui::flushControls(&t);
        EXPECT_EQ(t["ScheduledDate"].asDateTime(), dates::naive(c.shown, QTime(9, 30)));
        t.cancel();
        sets.clear();
    }
    dates::setDateFormatFromLocale(QLocale::system());
}

// The calendar popup's "Today" and "Clear" buttons show the grid texts of
// the moment it opens and set the date as a click on a day would: today
// with the field's time of day kept, or the empty field.
TEST_P(BoundControls, DatePopupTodayAndClearButtons) {
    struct Restore {
        ~Restore() { lang::gridTexts().restoreBuiltIn(); }
    } restore;
    // Today is a day of its own, not the day of the data below.
    const QDate day(2026, 11, 3);
    const clock::FixedClock fixed(QDateTime(day, QTime(23, 59, 59)));
    db::Table& t = workOrders();
    t.open();
    ui::DBDateEdit date;
    date.bind(source("WODS", t), "ScheduledDate");
    date.resize(160, 26);
    date.show();
    // A press on the box's arrow opens the popup, with the box's own
    // calendar (made at the first opening).
    QCalendarWidget* calendar = nullptr;
    QPushButton* today = nullptr;
    QPushButton* clear = nullptr;
    const auto openPopup = [&] {
        const QPointF arrow(date.width() - 6, date.height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, arrow, date.mapToGlobal(arrow), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&date, &press);
        calendar = date.calendarWidget();
        ASSERT_TRUE(calendar && calendar->isVisible());
        today = calendar->findChild<QPushButton*>("TodayButton");
        clear = calendar->findChild<QPushButton*>("ClearButton");
        ASSERT_TRUE(today && clear);
    };

    openPopup();
    ASSERT_FALSE(HasFatalFailure());
    // The month's six weeks show whole above the buttons, none of them
    // squeezed to the least height a row may have.
    const auto* weeks = calendar->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_NE(weeks, nullptr);
    const QAbstractItemModel* days = weeks->model();
    const QRect lastDay = weeks->visualRect(days->index(days->rowCount() - 1, days->columnCount() - 1));
    EXPECT_LE(lastDay.bottom(), weeks->viewport()->height());
    EXPECT_LE(weeks->mapTo(calendar, QPoint(0, lastDay.bottom())).y(), today->mapTo(calendar, QPoint()).y());
    EXPECT_GT(weeks->rowHeight(days->rowCount() - 1), weeks->verticalHeader()->minimumSectionSize());
    EXPECT_EQ(today->text(), "Today");
    EXPECT_EQ(clear->text(), "Clear");
    today->click();
    EXPECT_FALSE(calendar->isVisible()) << "the popup closes";
    EXPECT_EQ(date.shownDate(), day);
    ui::flushControls(&t);
    EXPECT_EQ(t["ScheduledDate"].asDateTime(), dates::naive(day, QTime(9, 30)));

    lang::gridTexts().set("cxSDatePopupToday", "Heute");
    lang::gridTexts().set("cxSDatePopupClear", QString::fromUtf8("Löschen"));
    openPopup();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(today->text(), "Heute");
    EXPECT_EQ(clear->text(), QString::fromUtf8("Löschen"));
    clear->click();
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_FALSE(date.shownDate().isValid());
    ui::flushControls(&t);
    EXPECT_TRUE(t["ScheduledDate"].isNull());
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

// A field holding a reading on the day before a daylight-saving change, its
// box moved on to the day the local clock skips the reading: the reading
// on that day is stored, read back and shown.
TEST_P(BoundControls, DateBoxTakesReadingsTheLocalClockSkips) {
    db::Table& t = workOrders();
    t.open();
    ui::DBDateEdit date;
    date.bind(source("WODS", t), "ScheduledDate");
    const db::Dialect dialect(engine());
    for (const SkippedReading& r : kSkippedReadings) {
        SCOPED_TRACE(r.zone);
        ScopedTimeZone zone(r.zone);
        ASSERT_TRUE(localClockSkips(r.date, r.time)) << "the zone is in force";
        exec(db, "UPDATE dbo.MaintenanceWorkorder SET ScheduledDate = ? WHERE WorkOrderNo = 1",
             {dialect.toDatabase(db::FieldType::DateTime, dates::naive(r.date.addDays(-1), r.time))});
        t.refresh();
        ASSERT_EQ(t["WorkOrderNo"].asInteger(), 1);
        ASSERT_EQ(date.shownDate(), r.date.addDays(-1));

        date.setCurrentSection(QDateTimeEdit::DaySection);
        typeKey(&date, Qt::Key_Up);
        ASSERT_EQ(date.shownDate(), r.date);
        ui::flushControls(&t);
        t.post();
        const QDateTime want = dates::naive(r.date, r.time);
        EXPECT_EQ(t["ScheduledDate"].asDateTime(), want);
        EXPECT_EQ(dialect.fromDatabase(db::FieldType::DateTime, stored("ScheduledDate", 1)).toDateTime(),
                  want);
        t.refresh();
        EXPECT_EQ(t["ScheduledDate"].asDateTime(), want);
        EXPECT_EQ(date.shownDate(), r.date);
    }
}

KELMORA_INSTANTIATE_ENGINES(BoundControls);

} // namespace
} // namespace kelmora::test
