/*
 * Tests the filter builder dialog against a grid over the fixture's three work orders, with each
 * test instantiated through KELMORA_INSTANTIATE_ENGINES. A test opens the dialog from the grid,
 * either with the filter bar's customize button or with customizeFilter. The callback given to
 * script.answerModal then drives the modal dialog by filling rows and clicking its named buttons,
 * and returns the dialog's result. Afterwards the test checks the grid's row filter, the titles it
 * shows and the error calls script recorded. SetUp replaces file dialogs with a lambda that
 * records each request in asked and returns answer, so saves and opens go to the temporary dir.
 */
#include "platform/core/date_format.h"
#include "platform/db/filter_tree.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/filter_builder_dialog.h"
#include "platform/widgets/filter_controls.h"
#include "tests/platform/widgets/bound_fixture.h"
#include "tests/platform/widgets/filter_box_steps.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace kelmora::test {
namespace {

using db::FilterJoin;
using db::FilterOperator;
using Kind = ui::ScriptedDialogs::Kind;

// The fixture's three work orders: "Order 1" (Normal, scheduled 3/1/2026
// 09:30), "Order 2" (Normal, automatic, no date), "Order 3" (Urgent, no
// date).
class FilterBuilder : public BoundTest {
protected:
    // These indexes follow the order of columns given to setColumns in makeGrid, and titles reads
    // model column Title, so reordering either list breaks the lookups.
    enum Column { No, Title, Priority, Scheduled, Automatic };

    void SetUp() override {
        BoundTest::SetUp();
        // Return before touching global state when the base setup skipped or failed, so nothing
        // needs undoing for a test that never runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Typed values and expected texts in the cases write dates month first, which relies on
        // this locale's date format.
        dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // The asker is held statically by the dialog class and the lambda captures this, so
        // TearDown must reset it before the fixture is destroyed.
        ui::FilterBuilderDialog::setFileAsker([this](QWidget*, bool save, const QString& caption,
                                                     const QString& filter, const QString& defaultName) {
            // Each request becomes four strings (mode, caption, filter, default name), the exact
            // shape the first test compares asked[0] against.
            asked << QStringList{save ? "save" : "open", caption, filter, defaultName};
            // Save and open both get the same answer, so setting it once before Save and Open
            // round-trips through one file.
            return answer;
        });
    }
    void TearDown() override {
        ui::FilterBuilderDialog::setFileAsker({});
        // Undoes the German texts ShowsTheTextsOfTheLanguageInUse installs, so later tests see the
        // built-in captions again.
        lang::gridTexts().restoreBuiltIn();
        BoundTest::TearDown();
    }

    // The table is opened before binding, and column filtering is turned on so each column offers
    // the filter box that pick opens.
    std::unique_ptr<ui::DBGrid> makeGrid() {
        db::Table& t = workOrders();
        t.open();
        auto grid = std::make_unique<ui::DBGrid>();
        grid->setDataSource(source("WODS", t));
        grid->setColumns({{"WorkOrderNo", "No", 40},
                          {"WorkOrderTitle", "Title", 100},
                          {"Priority", "Priority", 80},
                          {"ScheduledDate", "Scheduled", 110},
                          {"Automatic", "Automatic", 70}});
        grid->setColumnFiltering(true);
        grid->resize(560, 240);
        grid->show();
        return grid;
    }
    static QStringList titles(ui::DBGrid& grid) {
        ui::DataSetModel& m = *grid.dataSetModel();
        // fetchAll first so rows not yet fetched are also counted; titles come back in model row
        // order.
        m.fetchAll();
        QStringList out;
        for (int row = 0; row < m.rowCount(); ++row)
            out << m.data(m.index(row, Title)).toString();
        return out;
    }
    // Fills a condition row as a user does: field, operator, value typed.
    static void fill(ui::FilterBuilderDialog& d, QTreeWidgetItem* row, const char* field, FilterOperator op,
                     const QString& value = {}, const QString& second = {}) {
        d.setField(row, QString::fromLatin1(field));
        d.setOperator(row, op);
        // Fails with the field name when the chosen field does not offer op; as an ASSERT inside a
        // void helper it only leaves fill, and the calling test carries on.
        ASSERT_EQ(d.operatorBox(row)->currentData().toInt(), int(op)) << field;
        // Both value boxes are always written, so passing no second value empties the second box
        // rather than leaving an earlier entry in it.
        d.valueBox(row, 0)->setEditText(value);
        d.valueBox(row, 1)->setEditText(second);
    }
    // Null for any other modal dialog; every callback rejects such a dialog and returns at once.
    static ui::FilterBuilderDialog* builder(QDialog& d) { return dynamic_cast<ui::FilterBuilderDialog*>(&d); }

    QString answer;
    QList<QStringList> asked;
    QTemporaryDir dir;
};

// The expected single row is traced as follows. Normal leaves Orders 1 and 2. Order 1 has a
// scheduled date, so "not (Scheduled is blank)" holds. Order 2 ends in 2 and has no date, so it
// drops out.
TEST_P(FilterBuilder, BuildsSavesReopensAndAppliesTheSameFilter) {
    auto grid = makeGrid();
    // A column pick sets a filter, which makes the filter bar and its customize button appear.
    pick(*grid, Priority, "Normal");
    ui::FilterBar* bar = grid->filterBar();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->customizeButton()->text(), "Customize...");

    const QString path = dir.filePath("normal orders.flt");
    std::optional<db::FilterNode> built;
    QStringList whileOpen;
    // Runs inside the modal dialog opened by the click below; results are stored in captured
    // locals and checked once the click returns.
    script.answerModal([&](QDialog& d) {
        ui::FilterBuilderDialog* b = builder(d);
        if (!b)
            return int(QDialog::Rejected);
        // It opens on the grid's filter.
        EXPECT_EQ(b->filterText(), "Priority equals 'Normal'");
        QTreeWidgetItem* root = b->rootItem();
        EXPECT_EQ(root->childCount(), 1);
        // Priority equals Normal and (Title ends with 3 or not (Scheduled is blank)).
        QTreeWidgetItem* either = b->addGroup(root);
        b->setJoin(either, FilterJoin::Or);
        fill(*b, either->child(0), "WorkOrderTitle", FilterOperator::EndsWith, "3");
        QTreeWidgetItem* inner = b->addGroup(either);
        b->setJoin(inner, FilterJoin::NotOr);
        fill(*b, inner->child(0), "ScheduledDate", FilterOperator::IsNull);
        // A row added and removed again leaves nothing behind.
        QTreeWidgetItem* spare = b->addCondition(root);
        b->tree()->setCurrentItem(spare);
        b->findChild<QPushButton*>("RemoveRowButton")->click();
        EXPECT_EQ(root->childCount(), 2);
        const QString text = "Priority equals 'Normal' and (Title ends with '3' or not (Scheduled is blank))";
        EXPECT_EQ(b->filterText(), text);

        answer = path;
        b->findChild<QPushButton*>("SaveButton")->click();
        // The tree is captured before Clear All so that, after reopening the saved file, the
        // rebuilt tree can be compared with it.
        built = b->readTree(false);
        b->findChild<QPushButton*>("ClearAllButton")->click();
        EXPECT_EQ(b->rootItem()->childCount(), 0);
        EXPECT_EQ(b->filterText(), "<Filter is Empty>");
        b->findChild<QPushButton*>("OpenButton")->click();
        EXPECT_EQ(b->filterText(), text);
        EXPECT_EQ(b->readTree(false), built);

        // Apply filters the grid while the dialog stays open.
        b->findChild<QPushButton*>("ApplyButton")->click();
        // This filter is read on the background reader, so rows are awaited before titles are
        // taken while the dialog is still open.
        waitForRows(*grid);
        whileOpen = titles(*grid);
        b->findChild<QPushButton*>("OkButton")->click();
        return b->result();
    });
    bar->customizeButton()->click();
    waitForRows(*grid);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(whileOpen, QStringList{"Order 1"});
    EXPECT_EQ(titles(*grid), QStringList{"Order 1"});
    EXPECT_EQ(grid->filterText(),
              "Priority equals 'Normal' and (Title ends with '3' or not (Scheduled is blank))");
    // The Priority column still counts as filtered because the built tree keeps its Priority
    // condition.
    EXPECT_TRUE(grid->isColumnFiltered(Priority));
    // Exactly two requests: one for Save and one for Open; Clear All and Apply ask for no file.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0],
              QStringList({"save", "Save the active filter to file", "Filters (*.flt)", "untitled.flt"}));
    EXPECT_EQ(asked[1][0], "open");
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());

    // The file opened in another builder on the same fields gives the very filter in force.
    ui::FilterBuilderDialog again({{"WorkOrderTitle", "Title", db::FieldType::Text},
                                   {"Priority", "Priority", db::FieldType::Text},
                                   {"ScheduledDate", "Scheduled", db::FieldType::DateTime}},
                                  db::RowFilter());
    // This builder has only three fields and no starting filter, yet the file yields the same
    // tree, and accepting it gives a RowFilter equal to the one in force on the grid.
    ASSERT_TRUE(again.openFrom(path));
    EXPECT_EQ(again.readTree(false), built);
    again.accept();
    EXPECT_EQ(again.filter(), grid->dataSetModel()->dataSet()->rowFilter());
}

// Each case picks an entry in a column box, keeps the row filter that produces, clears it, builds
// the matching condition by hand, and expects an identical filter. (Blanks) maps to IsNull and
// (NonBlanks) to IsNotNull. The blanks case lists Orders 2 and 3 because only Order 1 has a
// scheduled date.
TEST_P(FilterBuilder, MakesTheFilterTheColumnBoxMakes) {
    struct Case {
        int column;
        const char* entry;
        const char* field;
        FilterOperator op;
        const char* value;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {Priority, "Urgent", "Priority", FilterOperator::Equal, "Urgent", {"Order 3"}},
        {Scheduled, "(Blanks)", "ScheduledDate", FilterOperator::IsNull, "", {"Order 2", "Order 3"}},
        {Scheduled, "(NonBlanks)", "ScheduledDate", FilterOperator::IsNotNull, "", {"Order 1"}},
        {Scheduled, "3/1/2026 09:30", "ScheduledDate", FilterOperator::Equal, "3/1/2026 09:30", {"Order 1"}},
        {Automatic, "True", "Automatic", FilterOperator::Equal, "True", {"Order 2"}},
    };
    auto grid = makeGrid();
    db::DataSet* ds = grid->dataSetModel()->dataSet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Cleared before each pick so the box starts without the previous case's condition
        // combined in.
        grid->clearFilter();
        pick(*grid, c.column, c.entry);
        const db::RowFilter byBox = ds->rowFilter();
        ASSERT_FALSE(byBox.isEmpty());
        grid->clearFilter();
        script.answerModal([&](QDialog& d) {
            ui::FilterBuilderDialog* b = builder(d);
            if (!b)
                return int(QDialog::Rejected);
            // The dialog opens empty because the filter was cleared just before it opened.
            EXPECT_EQ(b->rootItem()->childCount(), 0);
            QTreeWidgetItem* row = b->addCondition();
            fill(*b, row, c.field, c.op, QString::fromUtf8(c.value));
            b->findChild<QPushButton*>("OkButton")->click();
            return b->result();
        });
        grid->customizeFilter();
        EXPECT_EQ(ds->rowFilter(), byBox);
        EXPECT_TRUE(grid->isColumnFiltered(c.column));
        EXPECT_EQ(titles(*grid), c.rows);
    }
}

// Each case builds one condition in the dialog, then compares the text the builder shows and the
// grid's rows.
TEST_P(FilterBuilder, RangesListsAndPeriodsFilterTheGrid) {
    struct Case {
        const char* what;
        const char* field;
        FilterOperator op;
        const char* value;
        const char* second;
        QStringList rows;
        const char* text;
    };
    // Between includes both ends (2 and 3 give Orders 2 and 3). For the days, Order 1's scheduled
    // time on the end day still counts as inside, and the undated orders are listed. In a list,
    // semicolons split values, quotes keep a semicolon inside one value, and 'order 1' matching
    // Order 1 shows the comparison ignores case. This year depends on the clock, since only Order
    // 1 has a date.
    const std::vector<Case> cases = {
        {"between numbers",
         "WorkOrderNo",
         FilterOperator::Between,
         "2",
         "3",
         {"Order 2", "Order 3"},
         "No between 2 and 3"},
        {"not between days lists blanks",
         "ScheduledDate",
         FilterOperator::NotBetween,
         "2/28/2026",
         "3/1/2026",
         {"Order 2", "Order 3"},
         "Scheduled not between 2/28/2026 and 3/1/2026"},
        {"in a list with a quoted value",
         "WorkOrderTitle",
         FilterOperator::InList,
         "order 1; \"Order;3\"; Order 2",
         "",
         {"Order 1", "Order 2"},
         "Title in ('order 1', 'Order;3', 'Order 2')"},
        {"not in a list",
         "Priority",
         FilterOperator::NotInList,
         "urgent",
         "",
         {"Order 1", "Order 2"},
         "Priority not in ('urgent')"},
        {"this year", "ScheduledDate", FilterOperator::ThisYear, "", "",
         dates::now().date().year() == 2026 ? QStringList{"Order 1"} : QStringList{},
         "Scheduled is this year"},
    };
    auto grid = makeGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        script.answerModal([&](QDialog& d) {
            ui::FilterBuilderDialog* b = builder(d);
            if (!b)
                return int(QDialog::Rejected);
            // The dialog opens on the previous case's filter, so it is cleared before the single
            // condition is added.
            b->clearAll();
            fill(*b, b->addCondition(), c.field, c.op, QString::fromUtf8(c.value),
                 QString::fromUtf8(c.second));
            shown = b->filterText();
            b->findChild<QPushButton*>("OkButton")->click();
            return b->result();
        });
        grid->customizeFilter();
        EXPECT_EQ(shown, QString::fromUtf8(c.text));
        EXPECT_EQ(titles(*grid), c.rows);
    }
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());

    // A filter opened in the builder shows each condition with the value boxes its operator takes.
    struct Shown {
        FilterOperator op;
        QVariant value;
        bool second;
        const char* first;
    };
    // A dialog built straight from a RowFilter fills its value boxes from the condition. Between
    // splits the two-value list over both boxes. InList joins its values with "; " into the first
    // box. Equal hides the second box.
    for (const Shown& c : std::vector<Shown>{
             {FilterOperator::Between, QVariantList{2, 3}, true, "2"},
             {FilterOperator::InList, QVariantList{1, 3}, false, "1; 3"},
             {FilterOperator::Equal, 2, false, "2"},
         }) {
        db::RowFilter f;
        f.setTree(db::FilterNode::makeCondition("WorkOrderNo", db::FieldType::Integer, c.op, c.value));
        ui::FilterBuilderDialog b({{"WorkOrderNo", "No", db::FieldType::Integer}}, f);
        QTreeWidgetItem* row = b.rootItem()->child(0);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(b.valueBox(row, 0)->isHidden());
        EXPECT_EQ(b.valueBox(row, 0)->currentText(), c.first);
        EXPECT_EQ(b.valueBox(row, 1)->isHidden(), !c.second);
        if (c.second) {
            EXPECT_EQ(b.valueBox(row, 1)->currentText(), "3");
        }
    }
}

// Returning Rejected leaves the grid's filter as it was; the results are asserted once
// customizeFilter returns.
TEST_P(FilterBuilder, ReadsTheValueListsOffTheWindowsThreadAndKeepsBoxWidthsWithoutAValue) {
    auto grid = makeGrid();
    pick(*grid, Priority, "Normal");
    QStringList before, after;
    int fieldWidth = 0, blankFieldWidth = 0, operatorWidth = 0, blankOperatorWidth = 0;
    script.answerModal([&](QDialog& d) {
        ui::FilterBuilderDialog* b = builder(d);
        if (!b)
            return int(QDialog::Rejected);
        QTreeWidgetItem* row = b->rootItem()->child(0);
        // The dialog is there before the values: they are read on a
        // thread of their own and come through the event loop.
        auto items = [](QComboBox* box) {
            QStringList out;
            for (int i = 0; i < box->count(); ++i)
                out << box->itemText(i);
            return out;
        };
        before = items(b->valueBox(row, 0));
        // qWaitFor spins the event loop, which is how the value list read on the other thread
        // reaches the box.
        EXPECT_TRUE(QTest::qWaitFor([&] { return b->valueBox(row, 0)->count() > 0; }, 20000));
        after = items(b->valueBox(row, 0));
        EXPECT_EQ(b->valueBox(row, 0)->currentText(), "Normal"); // the value of the filter stays

        // A condition without a value keeps its boxes as wide as one with.
        QTreeWidgetItem* blank = b->addCondition(b->rootItem());
        fill(*b, blank, "Priority", FilterOperator::IsNull);
        // The dialog is sized, shown and given one pass of events so the boxes have their laid-out
        // widths before they are measured.
        b->resize(700, 300);
        b->show();
        QCoreApplication::processEvents();
        fieldWidth = b->fieldBox(row)->width();
        blankFieldWidth = b->fieldBox(blank)->width();
        operatorWidth = b->operatorBox(row)->width();
        blankOperatorWidth = b->operatorBox(blank)->width();
        return int(QDialog::Rejected);
    });
    grid->customizeFilter();
    EXPECT_TRUE(before.isEmpty());
    // The value list holds the Priority column's distinct values, and the condition's own value
    // survives the list being filled.
    EXPECT_EQ(after, (QStringList{"Normal", "Urgent"}));
    EXPECT_GT(fieldWidth, 0);
    EXPECT_EQ(blankFieldWidth, fieldWidth);
    EXPECT_EQ(blankOperatorWidth, operatorWidth);
}

// The second date cannot be read, since it has no month 13. The first OK therefore shows one
// "Invalid value" error and leaves the dialog unaccepted. After the value is corrected, the second
// OK accepts, and the range keeps only Order 1.
TEST_P(FilterBuilder, AValueThatCannotBeReadKeepsTheDialogOpen) {
    auto grid = makeGrid();
    bool refused = false;
    script.answerModal([&](QDialog& d) {
        ui::FilterBuilderDialog* b = builder(d);
        if (!b)
            return int(QDialog::Rejected);
        QTreeWidgetItem* row = b->addCondition();
        fill(*b, row, "ScheduledDate", FilterOperator::Between, "3/1/2026", "13/45/2026");
        b->findChild<QPushButton*>("OkButton")->click();
        refused = b->result() != QDialog::Accepted;
        b->valueBox(row, 1)->setEditText("3/31/2026");
        b->findChild<QPushButton*>("OkButton")->click();
        return b->result();
    });
    grid->customizeFilter();
    EXPECT_TRUE(refused);
    const auto errors = script.calls(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, "Invalid value");
    EXPECT_EQ(titles(*grid), QStringList{"Order 1"});
}

TEST_P(FilterBuilder, AFaultyFileIsNamedWithItsLineAndChangesNothing) {
    auto grid = makeGrid();
    const QString path = dir.filePath("faulty.flt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<filter version=\"1\">\n<group join=\"and\">\n"
               "<condition field=\"Colour\" operator=\"equal\"><value>Red</value></condition>\n"
               "</group>\n</filter>\n");
    file.close();
    answer = path;
    QString before, after;
    script.answerModal([&](QDialog& d) {
        ui::FilterBuilderDialog* b = builder(d);
        if (!b)
            return int(QDialog::Rejected);
        fill(*b, b->addCondition(), "Priority", FilterOperator::Equal, "Urgent");
        before = b->filterText();
        b->findChild<QPushButton*>("OpenButton")->click();
        after = b->filterText();
        return int(QDialog::Rejected);
    });
    grid->customizeFilter();
    EXPECT_EQ(after, before);
    const auto errors = script.calls(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].text.startsWith("Can't build filter from source\n"))
        << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.contains(path + " (line 3): the list has no field \"Colour\""))
        << errors[0].text.toStdString();
}

// The German texts are installed by id before any grid or dialog is made. german looks a text up
// by id and returns an empty string for an id not in the list.
TEST_P(FilterBuilder, ShowsTheTextsOfTheLanguageInUse) {
    struct Text {
        const char* id;
        const char* german;
    };
    const std::vector<Text> texts = {
        {"cxSFilterControlDialogCaption", "Filter erstellen"},
        {"cxSFilterAddCondition", "&Bedingung hinzufügen"},
        {"cxSFilterAddGroup", "&Gruppe hinzufügen"},
        {"cxSFilterRemoveRow", "Zeile &entfernen"},
        {"cxSFilterClearAll", "&Alles löschen"},
        {"cxSFilterControlDialogActionOpenCaption", "Ö&ffnen..."},
        {"cxSFilterControlDialogActionSaveCaption", "&Speichern unter..."},
        {"cxSFilterControlDialogActionApplyCaption", "&Übernehmen"},
        {"cxSFilterControlDialogActionCancelCaption", "Abbrechen"},
        {"cxSFilterFooterAddCondition", "Schaltfläche drücken, um eine neue Bedingung hinzuzufügen"},
        {"cxSFilterRootButtonCaption", "Filter"},
        {"cxSFilterGroupCaption", "gilt für folgende Bedingungen"},
        {"cxSFilterBoolOperatorNotOr", "NICHT ODER"},
        {"cxSFilterOperatorBetween", "zwischen"},
        {"cxSFilterOperatorThisWeek", "ist diese Woche"},
        {"cxSFilterOperatorIsNull", "ist leer"},
        {"cxSFilterAndCaption", "und"},
        {"cxSFilterNotCaption", "nicht"},
        {"cxSFilterControlNullString", "<leer>"},
        {"scxGridFilterCustomizeButtonCaption", "Anpassen..."},
    };
    for (const Text& t : texts)
        lang::gridTexts().set(QString::fromLatin1(t.id), QString::fromUtf8(t.german));
    auto german = [&](const char* id) {
        for (const Text& t : texts)
            if (qstrcmp(t.id, id) == 0)
                return QString::fromUtf8(t.german);
        return QString();
    };
    auto grid = makeGrid();
    pick(*grid, Priority, "Urgent");
    EXPECT_EQ(grid->filterBar()->customizeButton()->text(), german("scxGridFilterCustomizeButtonCaption"));

    ui::FilterBuilderDialog b({{"ScheduledDate", "Geplant", db::FieldType::DateTime}}, db::RowFilter());
    const std::vector<std::pair<QString, const char*>> buttons = {
        {"AddConditionButton", "cxSFilterAddCondition"},
        {"AddGroupButton", "cxSFilterAddGroup"},
        {"RemoveRowButton", "cxSFilterRemoveRow"},
        {"ClearAllButton", "cxSFilterClearAll"},
        {"OpenButton", "cxSFilterControlDialogActionOpenCaption"},
        {"SaveButton", "cxSFilterControlDialogActionSaveCaption"},
        {"ApplyButton", "cxSFilterControlDialogActionApplyCaption"},
        {"CancelButton", "cxSFilterControlDialogActionCancelCaption"},
    };
    EXPECT_EQ(b.windowTitle(), german("cxSFilterControlDialogCaption"));
    for (const auto& [name, id] : buttons)
        EXPECT_EQ(b.findChild<QPushButton*>(name)->text(), german(id)) << name.toStdString();
    EXPECT_EQ(b.findChild<QLabel*>("FooterLabel")->text(), german("cxSFilterFooterAddCondition"));
    QWidget* rootRow = b.tree()->itemWidget(b.rootItem(), 0);
    EXPECT_EQ(rootRow->findChild<QLabel*>("RootLabel")->text(), german("cxSFilterRootButtonCaption"));
    // Index 3 of the join box is the NotOr entry.
    EXPECT_EQ(b.joinBox(b.rootItem())->itemText(3), german("cxSFilterBoolOperatorNotOr"));

    QTreeWidgetItem* inner = b.addGroup();
    b.setJoin(inner, FilterJoin::NotOr);
    QTreeWidgetItem* row = inner->child(0);
    QStringList operators;
    for (int i = 0; i < b.operatorBox(row)->count(); ++i)
        operators << b.operatorBox(row)->itemText(i);
    for (const char* id :
         {"cxSFilterOperatorBetween", "cxSFilterOperatorThisWeek", "cxSFilterOperatorIsNull"})
        EXPECT_TRUE(operators.contains(german(id))) << id;
    EXPECT_EQ(b.valueBox(row, 0)->lineEdit()->placeholderText(), german("cxSFilterControlNullString"));
    fill(b, row, "ScheduledDate", FilterOperator::Between, "3/1/2026", "3/31/2026");
    // The field shows its caption Geplant rather than its field name, the NotOr group is shown as
    // "nicht (...)", and the range joins its two values with the German text for "and".
    EXPECT_EQ(b.filterText(), QString::fromUtf8("nicht (Geplant zwischen 3/1/2026 und 3/31/2026)"));
}

KELMORA_INSTANTIATE_ENGINES(FilterBuilder);

} // namespace
} // namespace kelmora::test
