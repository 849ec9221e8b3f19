/*
 * Tests the main window's query-page export buttons against a database seeded with three work
 * orders. Each test connects the buttons, queues a scripted answer for the export wizard, clicks a
 * page's "Export" button and reads the written file back to check its rows, column titles and
 * order. The fixture routes every dialog through a ScriptedDialogs script so that modal, message
 * and confirm calls can be counted. It also replaces the wizard's file opener for the length of
 * each test, and each test runs once per database engine.
 */
#include "main/export_buttons.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/session.h"
#include "main/maintenance_main.h"
#include "main/query_page.h"
#include "platform/db/query.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/main_window_fixture.h"
#include "tests/platform/exchange/export_readers.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// The query pages' "Export" buttons on the main window over a fresh
// database; the wizard is scripted to write CSV.
class ExportButtons : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The first title holds a comma and double quotes, so the CSV writer must quote and escape
        // it. The third title holds non-ASCII letters, which must survive the file round trip.
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, TotalCost) VALUES "
                 "(31, 'First, \"urgent\"', 12.5), (32, 'Second', 0), (33, 'Üçüncü', 7)");
        openMainWindow(false);
        // From here on, dialogs go to `script`. TearDown drops this scope before the base fixture
        // tears the window down.
        use = std::make_unique<ui::ScopedDialogs>(script);
        // The replacement opener only returns true. The old opener is kept so that TearDown can
        // put it back.
        previousOpener = ui::ExportWizard::setFileOpener([](const QString&) { return true; });
    }
    void TearDown() override {
        // Undone in reverse order of SetUp: opener first, then the dialog scope, then the base
        // fixture.
        ui::ExportWizard::setFileOpener(previousOpener);
        use.reset();
        MainWindowTest::TearDown();
    }

    // Queues the wizard: CSV into `file`, then Export.
    void exportTo(const QString& file) {
        // The wizard runs modally inside the button's click, so its answer must be queued before
        // the click. The CSV row is found by its UserRole data rather than by position; if no row
        // matches, the wizard's current format stays selected.
        script.answerModal([file](QDialog& wizard) {
            auto* formats = wizard.findChild<QListWidget*>(QStringLiteral("formatList"));
            for (int i = 0; i < formats->count(); ++i)
                if (formats->item(i)->data(Qt::UserRole).toString() == QLatin1String("csv"))
                    formats->setCurrentRow(i);
            wizard.findChild<QLineEdit*>(QStringLiteral("fileEdit"))->setText(file);
            wizard.findChild<QAbstractButton*>(QStringLiteral("exportButton"))->click();
            // After the Export click this is the dialog's own result, handed back as the modal's
            // answer.
            return wizard.result();
        });
    }
    // Messages are looked up by key through the form. The returned list is expected to be empty
    // when every button is wired.
    QStringList connect() {
        return mainwin::connectExportButtons(form.get(),
                                             [this](const QString& key) { return form->message(key); });
    }
    QAbstractButton* button(const char* name) const {
        return form->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    QTemporaryDir out;
    ScriptedDialogs script;
    std::unique_ptr<ui::ScopedDialogs> use;
    ui::ExportWizard::FileOpener previousOpener;
};

TEST_P(ExportButtons, EveryQueryPageExportsItsWholeList) {
    EXPECT_EQ(connect(), QStringList());
    EXPECT_EQ(connect(), QStringList()) << "a second call changes nothing";
    for (const char* name :
         {"IEButton21", "IEButton38", "IEButton87", "IEButton100", "IEButton69", "IEButton59"}) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    }
    // The list must be run first, or there would be no rows to export.
    button("IEButton37")->click(); // the work-order page's "Query"
    const QString file = out.filePath(QStringLiteral("wo.csv"));
    exportTo(file);
    button("IEButton38")->click();
    // Calls are counted over the whole test, so this also proves the earlier clicks opened no
    // wizard.
    EXPECT_EQ(script.calls(ScriptedDialogs::Kind::Modal).size(), 1) << "one wizard per click";
    const Table rows = parseCsv(readText(file));
    // 4 rows: one header row plus the three seeded work orders.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].contains(QStringLiteral("TotalCost"), Qt::CaseInsensitive))
        << "also fields the grid hides, under their names";
    // The columns the grid shows are titled as it titles them.
    EXPECT_TRUE(rows[0].contains(QStringLiteral("WO #"))) << rows[0].join('|').toStdString();
    // A shown field appears only under its grid title, not also under its field name.
    EXPECT_FALSE(rows[0].contains(QStringLiteral("WorkOrderTitle"), Qt::CaseInsensitive));
    QStringList titles;
    // If the title were missing, indexOf gives -1 and value(-1) yields empty strings, so the
    // comparison fails instead of crashing.
    for (size_t i = 1; i < rows.size(); ++i)
        titles << rows[i].value(int(rows[0].indexOf(QStringLiteral("Work Order Title"))));
    // In the list's own order.
    QStringList listed;
    // First compared unsorted against the dataset's own order, then sorted to check the titles'
    // exact text after parsing.
    db::Query* list = dm->query(QStringLiteral("WOQuery"));
    for (list->first(); !list->eof(); list->next())
        listed << (*list)[QStringLiteral("WorkOrderTitle")].asString();
    EXPECT_EQ(titles, listed);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"First, \"urgent\"", "Second", "Üçüncü"}));
}

TEST_P(ExportButtons, RequestPageExportsTheListItsGridShows) {
    connect();
    querypages::TQueryPage* page = form->queryPages()->page(QStringLiteral("TabSheet2"));
    ASSERT_NE(page, nullptr);
    // The page definition names the check box that chooses between its first and second list.
    auto* preventive = page->findChild<QCheckBox*>(page->def().chooser);
    ASSERT_NE(preventive, nullptr);
    // Before any run, the first list is the one to export.
    EXPECT_EQ(mainwin::listToExport(*page)->name(), page->def().lists.value(0));

    // Ticked but not run: the grid still shows the mandatory list, never
    // run, so a message says so and the file holds its titles only.
    preventive->setChecked(true);
    EXPECT_EQ(mainwin::listToExport(*page)->name(), page->def().lists.value(0));
    const QString file = out.filePath(QStringLiteral("mandatory.csv"));
    exportTo(file);
    // No list has run here, so the export raises one message and writes a header-only file (1
    // row).
    button("IEButton21")->click();
    ASSERT_EQ(script.calls(ScriptedDialogs::Kind::Message).size(), 1);
    Table rows = parseCsv(readText(file));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].contains(QStringLiteral("RequestBy"), Qt::CaseInsensitive));
    EXPECT_FALSE(rows[0].contains(QStringLiteral("MaintenancePlanCode"), Qt::CaseInsensitive));

    // Run with the box ticked: now the preventive list is shown and exported,
    // and unticking the box afterwards does not change that.
    ASSERT_TRUE(page->runQuery());
    preventive->setChecked(false);
    EXPECT_EQ(mainwin::listToExport(*page)->name(), page->def().lists.value(1));
    const QString second = out.filePath(QStringLiteral("preventive.csv"));
    exportTo(second);
    button("IEButton21")->click();
    rows = parseCsv(readText(second));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].contains(QStringLiteral("MaintenancePlanCode"), Qt::CaseInsensitive));
}

// An HTML page is titled by the list's name (the title its print button
// prints, in the language of the catalogue), never by the schema's name.
TEST_P(ExportButtons, HtmlTakesTheListsNameAndColumnTitles) {
    connect();
    const struct {
        const char* query;
        const char* exportButton;
        const char* page;
        const char* title;
        const char* column;
    } cases[] = {
        {"IEButton37", "IEButton38", "TabSheet7", "Maintenance Work Orders", "Work Order Title"},
        {"IEButton19", "IEButton21", "TabSheet2", "Maintenance Requests", "Request Title"},
    };
    for (const auto& c : cases) {
        // Runs the page's list so the HTML has rows beneath the header.
        button(c.query)->click();
        const QString file = out.filePath(QStringLiteral("%1.html").arg(QLatin1String(c.page)));
        // Unlike exportTo, no format row is picked; only the file name, ending in .html, is set.
        script.answerModal([file](QDialog& wizard) {
            wizard.findChild<QLineEdit*>(QStringLiteral("fileEdit"))->setText(file);
            wizard.findChild<QAbstractButton*>(QStringLiteral("exportButton"))->click();
            return wizard.result();
        });
        button(c.exportButton)->click();
        const QString html = readText(file);
        EXPECT_TRUE(html.contains(QStringLiteral("<title>%1</title>").arg(QLatin1String(c.title))))
            << c.page << "\n"
            << html.left(300).toStdString();
        // The schema name must not leak in as the page title.
        EXPECT_FALSE(html.contains(QLatin1String("<title>dbo</title>"))) << c.page;
        EXPECT_TRUE(html.contains(QStringLiteral("<th>%1</th>").arg(QLatin1String(c.column)))) << c.page;
        querypages::TQueryPage* page = form->queryPages()->page(QLatin1String(c.page));
        // A catalogue function that answers "Liste" for every key shows that the title is read
        // through the function passed at call time.
        EXPECT_EQ(mainwin::exportTitles(*page, [](const QString&) { return QStringLiteral("Liste"); }).list,
                  QStringLiteral("Liste"))
            << "read from the catalogue at the click";
    }
}

// Runs every test above once for each supported database engine.
KELMORA_INSTANTIATE_ENGINES(ExportButtons);

} // namespace
} // namespace kelmora::test
