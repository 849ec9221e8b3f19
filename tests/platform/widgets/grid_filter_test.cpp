/*
 * Tests the grid's column filtering over the fixture's three work orders. It covers the header
 * filter buttons and section sizes, value picks in the filter box, the custom filter dialog, the
 * filter bar's on/off and clear controls, and interface texts replaced by key. makeGrid opens the
 * table and shows a six-column grid. It also attaches a ModelCheck that is kept until TearDown, so
 * the item-model rules are checked throughout each test. The dialog is modal, so its answers are
 * queued with script.answerModal before the dialog opens; script.calls records the modal and error
 * dialogs shown. Two grid-free tests check how typed values are read and how a filter is described
 * as text.
 */
#include "platform/core/date_format.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/dialogs_service.h"
#include "platform/widgets/filter_controls.h"
#include "platform/widgets/filter_dialog.h"
#include "platform/widgets/filter_text.h"
#include "tests/platform/widgets/bound_fixture.h"
#include "tests/platform/widgets/filter_box_steps.h"
#include "tests/platform/widgets/model_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include <functional>

namespace kelmora::test {
namespace {

using db::FilterOperator;
using Kind = ui::ScriptedDialogs::Kind;

// The fixture's three work orders: "Order 1" (Normal, scheduled 3/1/2026
// 09:30, type Repair), "Order 2" (Normal, automatic, no date), "Order 3"
// (Urgent, no date).
class GridFilter : public BoundTest {
protected:
    // Indices in the order makeGrid sets the columns: No is 0 and Automatic is 5, so loops from No
    // to Automatic cover all six columns.
    enum Column { No, Title, Priority, Scheduled, Type, Automatic };

    // The base setup may skip the test or fail. Only when it does neither is the US English date
    // format set, which expected texts such as "3/1/2026 09:30" depend on.
    void SetUp() override {
        BoundTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Restoring the built-in grid texts keeps the replacements made in TextsFollowTheLanguage from
    // reaching later tests.
    void TearDown() override {
        checks.clear();
        lang::gridTexts().restoreBuiltIn();
        BoundTest::TearDown();
    }

    // A shown grid on the work orders with filtering on.
    std::unique_ptr<ui::DBGrid> makeGrid(bool filtering = true) {
        // The table is opened before the grid binds to it, so the model starts with rows.
        db::Table& t = workOrders();
        t.open();
        auto grid = std::make_unique<ui::DBGrid>();
        grid->setDataSource(source("WODS", t));
        grid->setColumns({{"WorkOrderNo", "No", 40},
                          {"WorkOrderTitle", "Title", 100},
                          {"Priority", "Priority", 80},
                          {"ScheduledDate", "Scheduled", 110},
                          {"TypeName", "Type", 80},
                          {"Automatic", "Automatic", 70}});
        grid->setColumnFiltering(filtering);
        grid->resize(560, 240);
        grid->show();
        // The check watches the grid's model and is kept in checks until TearDown.
        checks.push_back(std::make_unique<ModelCheck>(grid->dataSetModel()));
        return grid;
    }
    // The titles of the rows the grid shows, in order.
    static QStringList titles(ui::DBGrid& grid) {
        ui::DataSetModel& m = *grid.dataSetModel();
        // fetchAll comes first so that rowCount covers every row, not just the rows fetched so
        // far.
        m.fetchAll();
        QStringList out;
        for (int row = 0; row < m.rowCount(); ++row)
            out << m.data(m.index(row, Title)).toString();
        return out;
    }
    static bool barShown(const ui::DBGrid& grid) { return !grid.filterBar()->isHidden(); }
    static QString barText(const ui::DBGrid& grid) { return grid.filterBar()->textLabel()->text(); }
    // The custom filter dialog, scripted: `fill` sets it up, then OK is
    // pressed (once more if the first press was refused and `retry` fixes it).
    void scriptDialog(std::function<void(ui::FilterDialog&)> fill,
                      std::function<void(ui::FilterDialog&)> retry = nullptr) {
        // The callback answers the next modal dialog. Any dialog that is not a FilterDialog is
        // rejected at once.
        script.answerModal([fill, retry](QDialog& d) {
            auto* dialog = dynamic_cast<ui::FilterDialog*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            fill(*dialog);
            dialog->findChild<QPushButton*>("OkButton")->click();
            // A refused OK leaves the dialog open and not Accepted, so retry can correct the input
            // and press OK again. Without a retry, the refused result is returned as it is.
            if (dialog->result() != QDialog::Accepted && retry) {
                retry(*dialog);
                dialog->findChild<QPushButton*>("OkButton")->click();
            }
            return dialog->result();
        });
    }
    static void press(QWidget* w, QPoint at) {
        // sendEvent delivers the press synchronously, and the header acts on the press alone, so
        // no release is sent.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Filtering keeps the item-model rules in every grid made.
    std::vector<std::unique_ptr<ModelCheck>> checks;
};

TEST_P(GridFilter, ButtonsOnlyOnFilterableColumnsAndOnlyWithFilteringOn) {
    auto grid = makeGrid(false);
    ui::FilterHeader* header = grid->filterHeader();
    ASSERT_NE(header, nullptr);
    for (int c = No; c <= Automatic; ++c) {
        // With filtering off, no column can filter and no column has a button area.
        EXPECT_FALSE(grid->canFilterColumn(c)) << c;
        EXPECT_TRUE(header->buttonRect(c).isEmpty()) << c;
    }
    EXPECT_EQ(grid->openFilterBox(Priority), nullptr);

    grid->setColumnFiltering(true);
    for (int c = No; c <= Automatic; ++c) {
        const bool filterable = c != Type; // a looked-up name is not a column of the table
        EXPECT_EQ(grid->canFilterColumn(c), filterable) << c;
        EXPECT_EQ(header->buttonRect(c).isEmpty(), !filterable) << c;
    }
    EXPECT_EQ(grid->openFilterBox(Type), nullptr);

    // A click beside the button is a header click; on the button it opens the box.
    const QRect button = header->buttonRect(Priority);
    // The x position is 3 pixels inside the section's left edge, which is left of the button, at
    // the button's height. This press must count as a plain header click.
    press(header->viewport(), QPoint(header->sectionViewportPosition(Priority) + 3, button.center().y()));
    EXPECT_EQ(grid->filterBox(), nullptr);
    press(header->viewport(), button.center());
    ASSERT_NE(grid->filterBox(), nullptr);
    EXPECT_EQ(grid->filterBox()->column(), int(Priority));
    EXPECT_TRUE(grid->filterBox()->isVisible());
    // Escape closes it without a choice.
    typeKey(grid->filterBox()->list(), Qt::Key_Escape);
    EXPECT_FALSE(grid->filterBox()->isVisible());
    EXPECT_FALSE(grid->filterBar()->isVisible());

    // Nothing to filter on a closed dataset.
    grid->dataSetModel()->dataSet()->close();
    EXPECT_FALSE(grid->canFilterColumn(Priority));
}

// A section's size follows its title, its button and the header's font,
// however often the rows are reset (each reset measures the titles again).
TEST_P(GridFilter, SectionSizeFollowsTitleButtonAndFont) {
    auto grid = makeGrid(false);
    ui::FilterHeader* header = grid->filterHeader();
    const int plain = header->sectionSizeHint(Priority);
    grid->setColumnFiltering(true);
    const int withButton = header->sectionSizeHint(Priority);
    // The button widens the section's hint by exactly buttonWidth().
    EXPECT_EQ(withButton, plain + ui::FilterHeader::buttonWidth());
    // A refresh resets the rows; the hint must still include the button width afterwards.
    grid->dataSetModel()->dataSet()->refresh();
    EXPECT_EQ(header->sectionSizeHint(Priority), withButton);

    grid->setColumnTitle("Priority", "Priority of the work order");
    EXPECT_GT(header->sectionSizeHint(Priority), withButton);
    grid->setColumnTitle("Priority", "Priority");
    EXPECT_EQ(header->sectionSizeHint(Priority), withButton);

    QFont big = header->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    header->setFont(big);
    EXPECT_GT(header->sectionSizeHint(Priority), withButton);
}

TEST_P(GridFilter, AValuePickedShowsItsRowsMarksTheButtonAndShowsTheBar) {
    auto grid = makeGrid();
    ui::FilterHeader* header = grid->filterHeader();
    const QRect button = header->buttonRect(Priority);
    // Only the button's area is grabbed. A filtered column draws its button differently, and this
    // image is the reference for that.
    const QImage unmarked = header->grab().toImage().copy(button);
    EXPECT_FALSE(barShown(*grid));

    ui::FilterBox* box = grid->openFilterBox(Priority);
    ASSERT_NE(box, nullptr);
    // Four fixed entries come first, then the column's distinct values, so "Normal" is at 4 and
    // "Urgent" at 5.
    EXPECT_EQ(entries(*box),
              QStringList({"(All)", "(Custom...)", "(Blanks)", "(NonBlanks)", "Normal", "Urgent"}));
    EXPECT_EQ(box->currentRow(), 0); // "(All)": no filter yet
    // Index 5 is "Urgent", which only Order 3 has.
    box->pick(5);
    EXPECT_EQ(titles(*grid), QStringList{"Order 3"});
    EXPECT_TRUE(grid->isColumnFiltered(Priority));
    EXPECT_FALSE(grid->isColumnFiltered(Title));
    EXPECT_NE(header->grab().toImage().copy(button), unmarked);
    ASSERT_TRUE(barShown(*grid));
    // Text values are quoted in the bar; dates and flags are not, as later tests show.
    EXPECT_EQ(barText(*grid), "Priority equals 'Urgent'");
    EXPECT_TRUE(grid->filterBar()->activeBox()->isChecked());
    // The bar sits under the rows and the scroll bar, inside the frame.
    const QRect bar = grid->filterBar()->geometry();
    EXPECT_GT(bar.top(), grid->viewport()->geometry().bottom());
    EXPECT_LE(bar.bottom(), grid->height() - grid->frameWidth());
    // Whether the scroll bar shows depends on the columns fitting the 560-pixel width, so this
    // check runs only when it does.
    if (grid->horizontalScrollBar()->isVisible()) {
        EXPECT_GT(bar.top(), grid->horizontalScrollBar()->parentWidget()->geometry().bottom());
    }

    // The box opens on the value in force; a second column adds to the filter.
    box = grid->openFilterBox(Priority);
    ASSERT_NE(box, nullptr);
    // The box's current row is read only after its values are in, so it can point at the value in
    // force.
    waitForValues(*box);
    EXPECT_EQ(box->text(box->currentRow()), "Urgent");
    box->close();
    pick(*grid, Priority, "Normal");
    pick(*grid, Title, "Order 2");
    EXPECT_EQ(titles(*grid), QStringList{"Order 2"});
    // Filters on different columns are joined with "and", in the order they were picked.
    EXPECT_EQ(barText(*grid), "Priority equals 'Normal' and Title equals 'Order 2'");

    // "(All)" takes one column's filter away, then the last one with its bar.
    pick(*grid, Priority, "(All)");
    EXPECT_EQ(titles(*grid), QStringList{"Order 2"});
    EXPECT_EQ(barText(*grid), "Title equals 'Order 2'");
    pick(*grid, Title, "(All)");
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 2", "Order 3"}));
    EXPECT_FALSE(barShown(*grid));
    // With no filter left, the button goes back to its unmarked image.
    EXPECT_EQ(header->grab().toImage().copy(button), unmarked);
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(GridFilter, BlanksNonBlanksDatesAndFlags) {
    auto grid = makeGrid();
    // A naive date-time carries no zone; in the US format set in SetUp it reads "3/1/2026 09:30".
    const QString scheduled = dates::dateTimeToText(dates::naive(QDate(2026, 3, 1), QTime(9, 30)));
    ASSERT_EQ(scheduled, "3/1/2026 09:30");

    ui::FilterBox* box = grid->openFilterBox(Scheduled);
    ASSERT_NE(box, nullptr);
    // mid(4) skips the fixed entries. Only Order 1 has a date, so exactly one value is listed.
    EXPECT_EQ(entries(*box).mid(4), QStringList{scheduled}); // no entry for the missing dates
    // Index 2 is the "(Blanks)" entry.
    box->pick(2);                                            // (Blanks)
    EXPECT_EQ(titles(*grid), QStringList({"Order 2", "Order 3"}));
    EXPECT_EQ(barText(*grid), "Scheduled is blank");

    pick(*grid, Scheduled, "(NonBlanks)");
    EXPECT_EQ(titles(*grid), QStringList{"Order 1"});
    EXPECT_EQ(barText(*grid), "Scheduled is not blank");
    pick(*grid, Scheduled, scheduled);
    EXPECT_EQ(titles(*grid), QStringList{"Order 1"});
    EXPECT_EQ(barText(*grid), "Scheduled equals " + scheduled);

    pick(*grid, Scheduled, "(All)");
    box = grid->openFilterBox(Automatic);
    ASSERT_NE(box, nullptr);
    // Only Order 2 is automatic, so index 5, "True", leaves it alone.
    EXPECT_EQ(entries(*box).mid(4), QStringList({"False", "True"}));
    box->pick(5);
    EXPECT_EQ(titles(*grid), QStringList{"Order 2"});
    EXPECT_EQ(barText(*grid), "Automatic equals True");
}

TEST_P(GridFilter, CustomDialogWithTwoConditionsOrJoined) {
    auto grid = makeGrid();
    // The answer is queued before the box opens, because picking "(Custom...)" shows the dialog
    // modally.
    scriptDialog([](ui::FilterDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Custom Filter");
        EXPECT_EQ(d.findChild<QLabel*>("RowsLabel")->text(), "Show rows where:");
        EXPECT_EQ(d.findChild<QLabel*>("ColumnLabel")->text(), "Title");
        EXPECT_EQ(d.findChild<QLabel*>("SingleCharacterLabel")->text(),
                  "Use _ to represent any single character");
        // The first operator row starts on "equals" and the second on the empty "no condition"
        // entry.
        EXPECT_EQ(d.operatorBox(0)->count(), 17); // no condition, then the sixteen comparisons
        EXPECT_EQ(d.operatorBox(0)->currentText(), "equals");
        EXPECT_EQ(d.operatorBox(1)->currentText(), "");
        EXPECT_EQ(d.valueBox(0)->count(), 3); // the titles to choose from
        d.setOperator(0, FilterOperator::Contains);
        d.valueBox(0)->setEditText("1");
        d.setOrJoined(true);
        d.setOperator(1, FilterOperator::EndsWith);
        d.valueBox(1)->setEditText("3");
    });
    ui::FilterBox* box = grid->openFilterBox(Title);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->text(1), "(Custom...)");
    box->pick(1);
    // Exactly one Modal call proves that the second pick did not open another dialog.
    box->pick(1); // a click that also activates the entry: still one choice
    ASSERT_EQ(script.calls(Kind::Modal).size(), 1);
    waitForRows(*grid);
    // "1" is in Order 1 and Order 3 ends with "3"; Order 2 meets neither condition, so it is
    // dropped.
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 3"}));
    EXPECT_EQ(barText(*grid), "Title contains '1' or Title ends with '3'");

    // It opens with the filter in force; Cancel keeps it.
    script.answerModal([](QDialog& dialog) {
        auto& d = dynamic_cast<ui::FilterDialog&>(dialog);
        EXPECT_EQ(d.operatorBox(0)->currentData().toInt(), int(FilterOperator::Contains));
        EXPECT_EQ(d.valueBox(0)->currentText(), "1");
        EXPECT_EQ(d.operatorBox(1)->currentData().toInt(), int(FilterOperator::EndsWith));
        EXPECT_EQ(d.valueBox(1)->currentText(), "3");
        EXPECT_TRUE(d.findChild<QRadioButton*>("OrButton")->isChecked());
        d.findChild<QPushButton*>("CancelButton")->click();
        return d.result();
    });
    // customFilter opens the dialog for the column directly, without the box.
    grid->customFilter(Title);
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 3"}));
    // The box marks a custom filter as such.
    box = grid->openFilterBox(Title);
    ASSERT_NE(box, nullptr);
    // Row 1, "(Custom...)", is current because the filter in force is not one picked value.
    EXPECT_EQ(box->currentRow(), 1);
    box->close();

    // "like" takes the user's wildcards; "and" needs both.
    scriptDialog([](ui::FilterDialog& d) {
        d.setOperator(0, FilterOperator::Like);
        // The lower-case pattern still matches all three titles, since "like" matches
        // case-insensitively here and _ stands for one character. The "and" with "not equal 'Order
        // 2'" then drops Order 2.
        d.valueBox(0)->setEditText("order _");
        d.setOrJoined(false);
        d.setOperator(1, FilterOperator::NotEqual);
        d.valueBox(1)->setEditText("Order 2");
    });
    grid->customFilter(Title);
    waitForRows(*grid);
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 3"}));
    EXPECT_EQ(barText(*grid), "Title like 'order _' and Title does not equal 'Order 2'");
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
    // No queued answer is left unused.
    EXPECT_EQ(script.pendingAnswers(), 0);
}

TEST_P(GridFilter, AValueThatIsNoDateIsRefusedAndTheDialogStays) {
    auto grid = makeGrid();
    bool refusedStayedOpen = false;
    // The first value names month 13, so OK is refused with an error. The retry records that the
    // dialog did not close and types a valid day.
    scriptDialog(
        [](ui::FilterDialog& d) {
            d.setOperator(0, FilterOperator::GreaterEqual);
            d.valueBox(0)->setEditText("13/45/2026");
        },
        [&refusedStayedOpen](ui::FilterDialog& d) {
            refusedStayedOpen = d.result() != QDialog::Accepted;
            d.valueBox(0)->setEditText("2/28/2026");
        });
    grid->customFilter(Scheduled);
    EXPECT_TRUE(refusedStayedOpen);
    ASSERT_EQ(script.calls(Kind::Error).size(), 1);
    EXPECT_EQ(script.calls(Kind::Error).front().text, "Invalid value");
    // Order 1, on 3/1/2026, is the only order on or after 2/28/2026; the orders without a date are
    // not included.
    EXPECT_EQ(titles(*grid), QStringList{"Order 1"});
    EXPECT_EQ(barText(*grid), "Scheduled is greater than or equal to 2/28/2026");

    // A refused dialog that is then cancelled leaves the filter as it was.
    script.answerModal([](QDialog& dialog) {
        auto& d = dynamic_cast<ui::FilterDialog&>(dialog);
        d.setOperator(0, FilterOperator::Less);
        d.valueBox(0)->setEditText("soon");
        d.findChild<QPushButton*>("OkButton")->click();
        return d.result();
    });
    grid->customFilter(Scheduled);
    EXPECT_EQ(script.calls(Kind::Error).size(), 2);
    EXPECT_EQ(barText(*grid), "Scheduled is greater than or equal to 2/28/2026");
}

TEST_P(GridFilter, TheBarSwitchesTheFilterOffAndOnAndClearsIt) {
    auto grid = makeGrid();
    pick(*grid, Priority, "Normal");
    ASSERT_EQ(titles(*grid), QStringList({"Order 1", "Order 2"}));
    QCheckBox* active = grid->filterBar()->activeBox();

    // Switching off empties the dataset's row filter but keeps the conditions shown in the bar, so
    // they can be switched on again.
    active->click(); // off: every row, the bar stays with the filter kept
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 2", "Order 3"}));
    EXPECT_TRUE(barShown(*grid));
    EXPECT_FALSE(active->isChecked());
    EXPECT_EQ(barText(*grid), "Priority equals 'Normal'");
    EXPECT_FALSE(grid->isColumnFiltered(Priority));
    EXPECT_TRUE(grid->dataSetModel()->dataSet()->rowFilter().isEmpty());

    active->click(); // on again
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 2"}));
    EXPECT_TRUE(active->isChecked());

    // A column picked while the filter is off adds to the filter kept, in force.
    active->click();
    pick(*grid, Automatic, "False");
    EXPECT_EQ(titles(*grid), QStringList{"Order 1"});
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(barText(*grid), "Priority equals 'Normal' and Automatic equals False");

    grid->filterBar()->clearButton()->click();
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 2", "Order 3"}));
    EXPECT_FALSE(barShown(*grid));
    EXPECT_TRUE(grid->dataSetModel()->dataSet()->rowFilter().isEmpty());

    // Clearing a filter that is switched off forgets it.
    pick(*grid, Priority, "Urgent");
    active->click();
    grid->filterBar()->clearButton()->click();
    EXPECT_FALSE(barShown(*grid));
    active->click();
    EXPECT_EQ(titles(*grid), QStringList({"Order 1", "Order 2", "Order 3"}));
}

TEST_P(GridFilter, TextsFollowTheLanguage) {
    auto grid = makeGrid();
    lang::InterfaceTexts& texts = lang::gridTexts();
    // Texts are replaced by key here; TearDown restores the built-in ones.
    texts.set("cxSFilterBoxAllCaption", "(Alle)");
    texts.set("cxSFilterBoxCustomCaption", "(Benutzerdefiniert...)");
    texts.set("cxSFilterBoxBlanksCaption", "(Leere)");
    texts.set("cxSFilterBoxNonBlanksCaption", "(Nicht leere)");
    texts.set("cxSFilterDialogCaption", "Benutzerdefinierter Filter");
    texts.set("cxSFilterOperatorEqual", "ist gleich");
    texts.set("cxSFilterOperatorIsNull", "ist leer");
    texts.set("cxSFilterAndCaption", "und");
    texts.set("cxSFilterControlDialogActionCancelCaption", "Abbrechen");
    texts.set("cxSTextFalse", "Falsch");

    ui::FilterBox* box = grid->openFilterBox(Priority);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(entries(*box).mid(0, 4),
              QStringList({"(Alle)", "(Benutzerdefiniert...)", "(Leere)", "(Nicht leere)"}));
    box->close();

    script.answerModal([](QDialog& dialog) {
        auto& d = dynamic_cast<ui::FilterDialog&>(dialog);
        EXPECT_EQ(d.windowTitle(), "Benutzerdefinierter Filter");
        EXPECT_EQ(d.operatorBox(0)->itemText(1), "ist gleich");
        EXPECT_EQ(d.findChild<QPushButton*>("CancelButton")->text(), "Abbrechen");
        // The dialog is shown so its layout gives it a size; the min and max sizes match, so it
        // cannot be resized.
        d.show(); // one size, wide enough for the longer title
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        EXPECT_GE(d.width(), ui::titleBarWidth(d.windowTitle()));
        d.hide();
        return int(QDialog::Rejected);
    });
    pick(*grid, Priority, "(Benutzerdefiniert...)");
    EXPECT_EQ(script.calls(Kind::Modal).size(), 1);

    // The entry is picked by its translated text; "Falsch" still sets a false Boolean condition.
    pick(*grid, Priority, "Normal");
    pick(*grid, Automatic, "Falsch");
    pick(*grid, Scheduled, "(Leere)");
    EXPECT_EQ(barText(*grid),
              "Priority ist gleich 'Normal' und Automatic ist gleich Falsch und Scheduled ist leer");
    EXPECT_TRUE(titles(*grid).isEmpty()); // the one normal, not automatic order has a date

    // A text changed while the bar shows reaches it with the next change of the filter.
    texts.set("cxSFilterAndCaption", "UND");
    pick(*grid, Scheduled, "(Alle)");
    EXPECT_EQ(barText(*grid), "Priority ist gleich 'Normal' UND Automatic ist gleich Falsch");
}

// Values typed into the custom filter dialog, read as their column's type.
TEST(GridFilterValues, TypedValuesAreReadAsTheColumnType) {
    // Dates typed here are read in the US format set on this line.
    dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    using db::FieldType;
    struct Case {
        FieldType type;
        QString text;
        QVariant expected; // invalid: refused
    };
    const Case cases[] = {
        {FieldType::Text, " a%b ", QString(" a%b ")}, // as typed, blanks and wildcards included
        {FieldType::Integer, " 42 ", 42},
        {FieldType::Integer, "4.5", {}},
        {FieldType::Integer, "3000000000", {}},
        {FieldType::SmallInt, "-32768", -32768},
        {FieldType::SmallInt, "70000", {}},
        {FieldType::Float, "2.5", 2.5},
        {FieldType::Currency, "ten", {}},
        {FieldType::DateTime, "2/28/2026", QDate(2026, 2, 28)}, // a day: the filter takes it whole
        {FieldType::DateTime, "3/1/2026 09:30", dates::naive(QDate(2026, 3, 1), QTime(9, 30))},
        {FieldType::DateTime, "2/30/2026", {}},
        {FieldType::DateTime, "3/1/2026 25:00", {}},
        {FieldType::Boolean, "true", true},
        {FieldType::Boolean, "0", false},
        {FieldType::Boolean, "yes", {}},
        {FieldType::Blob, "x", {}},
    };
    for (const Case& c : cases) {
        const std::optional<QVariant> read = ui::readFilterValue(c.type, c.text);
        SCOPED_TRACE(c.text.toStdString());
        // A valid expected value means the text must be read; an invalid one means it must be
        // refused.
        ASSERT_EQ(read.has_value(), c.expected.isValid());
        if (read) {
            EXPECT_EQ(*read, c.expected);
            // Only date-time results are checked here. The day-only case gives a QDate and skips
            // this check.
            if (read->metaType().id() == QMetaType::QDateTime) {
                EXPECT_EQ(read->toDateTime().timeSpec(), Qt::UTC); // naive, as the fields hold dates
            }
        }
    }
}

TEST(GridFilterValues, TheFilterTextNamesColumnsAndBracketsAColumnsAlternatives) {
    dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    using db::FieldType;
    db::RowFilter filter;
    // With the last member true, this column's two conditions are joined by "or", as the expected
    // text below shows.
    filter.set({"Priority",
                FieldType::Text,
                {{FilterOperator::Equal, QString("High")}, {FilterOperator::Equal, QString("Low")}},
                true});
    filter.set(
        {"ServiceDate", FieldType::DateTime, {{FilterOperator::Greater, dates::naive(QDate(2024, 1, 1))}}});
    // Maps field names to titles; only ServiceDate gets a different title.
    const auto caption = [](const QString& f) { return f == "ServiceDate" ? QString("Service Date") : f; };
    // The or-joined conditions are bracketed because an "and" joins them to another column.
    EXPECT_EQ(ui::filterText(filter, caption),
              "(Priority equals 'High' or Priority equals 'Low') and Service Date is greater than 1/1/2024");

    // Alone, a column's alternatives need no brackets; a missing value reads "blank".
    filter.remove("ServiceDate");
    EXPECT_EQ(ui::filterText(filter, caption), "Priority equals 'High' or Priority equals 'Low'");
    db::RowFilter blank;
    // A null value is written as "blank" in the text.
    blank.set({"Title", FieldType::Text, {{FilterOperator::NotEqual, QVariant()}}});
    blank.set({"Qty", FieldType::Integer, {{FilterOperator::LessEqual, 5}}});
    EXPECT_EQ(ui::filterText(blank, caption),
              "Title does not equal blank and Qty is less than or equal to 5");
    // An empty filter is described by an empty string.
    EXPECT_EQ(ui::filterText(db::RowFilter(), caption), "");
}

KELMORA_INSTANTIATE_ENGINES(GridFilter);

} // namespace
} // namespace kelmora::test
