// Column filters on the query pages' grids and in the pick lists, and what
// prints and exports while a list is filtered.

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/session.h"
#include "dialogs/lookup_dialog.h"
#include "main/maintenance_main.h"
#include "main/query_page.h"
#include "platform/core/date_format.h"
#include "platform/db/query.h"
#include "platform/report/grid_print_preview.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/filter_controls.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/fake_browser_engine.h"
#include "tests/main/main_window_fixture.h"
#include "tests/platform/exchange/export_readers.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// The main window on a fresh database with 40 work orders: priorities
// "High", "Low" and none in turn, service dates on some days (some none),
// so that the list's order (service date descending, undated last, then
// number descending) differs from the numbers' order.
class GridFilterPages : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Returns early when the base SetUp skipped this engine or failed, since there is then no
        // database to fill.
        if (IsSkipped() || HasFatalFailure())
            return;
        const db::Dialect dialect(engine());
        // The 40 inserts run in one transaction and are committed before the window is made.
        db.transaction();
        // n % 3 gives 14 orders at "High" (1, 4, …, 40), 13 at "Low" (2, …, 38) and 13 with no
        // priority (3, …, 39), which are the counts the tests assert. The 8 orders with n
        // divisible by 5 get no service date. The others fall (n * 7) % 11 days after 1 January:
        // order 1 on day 7, order 2 on day 3, order 3 on day 10.
        for (int n = 1; n <= 40; ++n) {
            const QVariant priority = n % 3 == 0   ? QVariant()
                                      : n % 3 == 1 ? QVariant(QStringLiteral("High"))
                                                   : QVariant(QStringLiteral("Low"));
            const QVariant serviced =
                n % 5 == 0
                    ? QVariant()
                    : dialect.toDatabase(db::FieldType::DateTime,
                                         QDateTime(QDate(2026, 1, 1).addDays((n * 7) % 11), QTime(8, 0)));
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, Priority, ServiceDate) "
                 "VALUES (?, ?, ?, ?)",
                 {n, QStringLiteral("Order %1").arg(n), priority, serviced});
        }
        db.commit();
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Plant')");
        // false makes the data module without the record rules.
        openMainWindow(false);
        dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // The export wizard's file opener is replaced by one that opens nothing and returns true.
        // The one it replaced is kept, so TearDown can put it back and later tests do not inherit
        // this one.
        previousOpener = ui::ExportWizard::setFileOpener([](const QString&) { return true; });
    }
    void TearDown() override {
        ui::ExportWizard::setFileOpener(previousOpener);
        MainWindowTest::TearDown();
    }

    // The work-order page, run with a window of 8 rows: the list is longer
    // and is walked.
    ui::DBGrid* runWorkOrders() {
        // TabSheet7 is the work-order query page. A missing page is reported and gives nullptr,
        // which each test asserts against.
        querypages::TQueryPage* page = form->queryPages()->page(QStringLiteral("TabSheet7"));
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        // The window is set on WOQuery before the run. With 40 rows against 8, the list is longer
        // than one window, which is the case the filter has to keep its order in.
        dm->query(QStringLiteral("WOQuery"))->setWindowSize(8);
        EXPECT_TRUE(page->runQuery());
        return page->grid();
    }
    // Gives the index of the model column bound to `field`, compared exactly, or -1 when the grid
    // has no such column.
    static int columnOf(const ui::DBGrid& grid, const QString& field) {
        const auto& columns = grid.dataSetModel()->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].fieldName == field)
                return c;
        return -1;
    }
    // Each row's work-order number and priority, in the grid's order.
    static QList<QPair<int, QString>> shown(ui::DBGrid& grid) {
        ui::DataSetModel& m = *grid.dataSetModel();
        // fetchAll comes first, so the rows past the first window of 8 are read as well.
        m.fetchAll();
        const int priority = columnOf(grid, QStringLiteral("Priority"));
        QList<QPair<int, QString>> out;
        // Column 0 is read through EditRole as the work-order number, and the priority column as
        // its displayed text.
        for (int row = 0; row < m.rowCount(); ++row)
            out.append(
                {m.data(m.index(row, 0), Qt::EditRole).toInt(), m.data(m.index(row, priority)).toString()});
        return out;
    }
    // Opens the column's filter box, waits for its value list and picks the row whose text equals
    // `text` exactly.
    static void pick(ui::DBGrid& grid, int column, const QString& text) {
        ui::FilterBox* box = grid.openFilterBox(column);
        ASSERT_NE(box, nullptr);
        // The values are read on another thread.
        QElapsedTimer waited;
        waited.start();
        // Processes events in 20 ms slices until the box reports its values as shown, and gives up
        // after 20 seconds; the search below then finds nothing and the test fails.
        while (!box->valuesShown() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int row = 0; row < box->count(); ++row)
            if (box->text(row) == text) {
                box->pick(row);
                return;
            }
        FAIL() << text.toStdString() << " is not in the box";
    }
    // Looks up a toolbar button anywhere in the main window by object name, or gives nullptr when
    // no button has that name.
    QAbstractButton* button(const char* name) const {
        return form->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    // Holds the exported file and is removed with the fixture.
    QTemporaryDir out;
    ScriptedDialogs script;
    // Built after `script` and destroyed before it, since members are destroyed in reverse order;
    // while it lives, dialogs are answered and recorded by `script`.
    ui::ScopedDialogs use{script};
    // Every browser control gets a FakeBrowserEngine.
    web::ScopedBrowserEngines browsers{[] { return std::make_unique<FakeBrowserEngine>(); }};
    ui::ExportWizard::FileOpener previousOpener;
};

TEST_P(GridFilterPages, AFilteredLongListKeepsItsOrderAndItsFilterWhenRunAgain) {
    ui::DBGrid* grid = runWorkOrders();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->columnFiltering());
    const int priority = columnOf(*grid, QStringLiteral("Priority"));
    ASSERT_GE(priority, 0);
    // The unfiltered list in its own order; every comparison below is made against it.
    const QList<QPair<int, QString>> all = shown(*grid);
    ASSERT_EQ(all.size(), 40);
    QList<QPair<int, QString>> high;
    // Collects the "High" rows in list order, 14 of them as SetUp makes.
    for (const auto& row : all)
        if (row.second == QLatin1String("High"))
            high.append(row);
    ASSERT_EQ(high.size(), 14);

    pick(*grid, priority, QStringLiteral("High"));
    // The lists must be equal, so the filtered rows keep the list's order and not the numbers'
    // order.
    EXPECT_EQ(shown(*grid), high);
    EXPECT_FALSE(grid->filterBar()->isHidden());
    EXPECT_EQ(grid->filterText(), "Priority equals 'High'");

    // "Query" again: the same filter, the same rows.
    button("IEButton37")->click();
    EXPECT_EQ(shown(*grid), high);
    EXPECT_EQ(grid->filterText(), "Priority equals 'High'");

    // Blanks, on the walked list too.
    pick(*grid, priority, QStringLiteral("(Blanks)"));
    // A pick on the same column replaces the earlier value: 13 rows come back, whereas blank rows
    // that were also "High" would be none.
    const QList<QPair<int, QString>> blanks = shown(*grid);
    ASSERT_EQ(blanks.size(), 13);
    // Each blank row must sit earlier in `all` than the next one.
    for (int i = 0; i + 1 < blanks.size(); ++i)
        EXPECT_LT(all.indexOf(blanks[i]), all.indexOf(blanks[i + 1])) << "in the list's order";
    // No error dialog was recorded during the whole run.
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
}

TEST_P(GridFilterPages, PrintAndExportSeeTheFilteredRows) {
    ui::DBGrid* grid = runWorkOrders();
    ASSERT_NE(grid, nullptr);
    // 13 orders are "Low"; their numbers in grid order are what the print and the export must
    // match.
    pick(*grid, columnOf(*grid, QStringLiteral("Priority")), QStringLiteral("Low"));
    QStringList numbers;
    for (const auto& row : shown(*grid))
        numbers << QString::number(row.first);
    ASSERT_EQ(numbers.size(), 13);

    int printed = -1;
    // Answers the print preview by reading all its pages and adding up the text entries of each
    // known page, then returns Rejected to close it without printing. The total has to equal the
    // 13 filtered rows.
    script.answerModal([&printed](QDialog& dialog) {
        auto& preview = dynamic_cast<report::GridPrintPreview&>(dialog);
        preview.pages().readAll();
        printed = 0;
        for (int page = 0; page < preview.pages().knownPages(); ++page)
            printed += int(preview.pages().pageTexts(page).size());
        return int(QDialog::Rejected);
    });
    // The answer runs inside this click, so `printed` is already set when the click returns.
    button("IEButton36")->click();
    EXPECT_EQ(printed, 13);

    const QString file = out.filePath(QStringLiteral("low.csv"));
    // Drives the export wizard through its children: the format row whose user data is "csv", the
    // file box, and the export button. The wizard's own result is returned as the dialog's result.
    script.answerModal([file](QDialog& wizard) {
        auto* formats = wizard.findChild<QListWidget*>(QStringLiteral("formatList"));
        for (int i = 0; i < formats->count(); ++i)
            if (formats->item(i)->data(Qt::UserRole).toString() == QLatin1String("csv"))
                formats->setCurrentRow(i);
        wizard.findChild<QLineEdit*>(QStringLiteral("fileEdit"))->setText(file);
        wizard.findChild<QAbstractButton*>(QStringLiteral("exportButton"))->click();
        return wizard.result();
    });
    // IEButton38 opens the export wizard that was answered above.
    button("IEButton38")->click();
    const Table rows = parseCsv(readText(file));
    // One header row plus the 13 filtered rows.
    ASSERT_EQ(rows.size(), 14u);
    // The number's column under the title the grid shows for it.
    const int number = int(rows[0].indexOf(QStringLiteral("WO #")));
    ASSERT_GE(number, 0);
    QStringList exported;
    // Row 0 is the header, so data starts at 1; the exported numbers must match the grid's numbers
    // in value and in order.
    for (size_t i = 1; i < rows.size(); ++i)
        exported << rows[i].value(number);
    EXPECT_EQ(exported, numbers);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
}

TEST_P(GridFilterPages, PickListsFilterWhereTheOldListsDid) {
    const QStringList unfiltered{"TDepartmentLookup", "TServicemanLookup", "TUserLookup"};
    // Every lookup dialog is made in turn; only list dialogs outside the three names above may
    // filter.
    for (const auto& d : dialogs::lookupDialogs()) {
        SCOPED_TRACE(d.className.toStdString());
        dialogs::TLookupDialog dialog(d, form.get(), &form->smlFormLangRes1);
        const bool filtering = d.kind == dialogs::LookupKind::List && !unfiltered.contains(d.className);
        ui::DBGrid* grid = dialog.view();
        EXPECT_EQ(grid->columnFiltering(), filtering);
        ASSERT_NE(grid->filterHeader(), nullptr); // the dialog's own header keeps the buttons
        EXPECT_EQ(grid->canFilterColumn(0), filtering);
        // A box opens only where filtering is on; any box that opened is closed before its dialog
        // is destroyed at the end of the iteration.
        EXPECT_EQ(grid->openFilterBox(0) != nullptr, filtering);
        if (grid->filterBox())
            grid->filterBox()->close();
    }

    // In the work-order list a value picked shows its rows and the bar.
    dialogs::TLookupDialog list(dialogs::lookupDialog(QStringLiteral("TWorkOrderLookup")), form.get(),
                                &form->smlFormLangRes1);
    ui::DBGrid* grid = list.view();
    const int priority = columnOf(*grid, QStringLiteral("Priority"));
    ASSERT_GE(priority, 0);
    pick(*grid, priority, QStringLiteral("Low"));
    // fetchAll makes rowCount cover the whole filtered list: the 13 "Low" orders.
    grid->dataSetModel()->fetchAll();
    EXPECT_EQ(grid->dataSetModel()->rowCount(), 13);
    EXPECT_FALSE(grid->filterBar()->isHidden());
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
}

// Runs each TEST_P above once for every engine.
KELMORA_INSTANTIATE_ENGINES(GridFilterPages);

} // namespace
} // namespace kelmora::test
