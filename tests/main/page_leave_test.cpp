/*
 * Tests that leaving a page of the main window stores the edit pending on it. A rights level
 * picked in a grid cell is written to the database whether the user switches page, raises another
 * dock panel or closes the window. A department that cannot be posted keeps the user on its page,
 * and closing then asks through the scripted dialogs. The fixture grants all six rights before the
 * window opens, and fake browser engines stand in for web views. Every dialog goes through the
 * script, so an unexpected one shows up in its calls.
 */
#include "main/maintenance_main.h"
#include "platform/db/dataset.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/fake_browser_engine.h"
#include "tests/main/main_window_fixture.h"

#include <QComboBox>
#include <QDockWidget>
#include <QTabWidget>

namespace kelmora::test {
namespace {

using Kind = ui::ScriptedDialogs::Kind;

// The Users page and the Departments page of the shown window, "Admin"
// signed in.
class PageLeave : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A skipped engine or a failed base setup leaves no database, so nothing below may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The administrator's six rights rows, as the database holds them.
        ASSERT_EQ(
            execScalar(db, "SELECT COUNT(*) FROM dbo.MaintenanceAuthority WHERE UserName = 'Admin'").toInt(),
            6);
        // The session's levels are set before the window opens at the end of this setup.
        data::Session& s = data::session();
        for (QString* level : {&s.AuthRequests, &s.AuthWorkOrders, &s.AuthEquipments, &s.AuthMaintenancePlans,
                               &s.AuthCalendar, &s.AuthDescriptions})
            *level = QStringLiteral("Insert/Delete");
        // With one department already stored, the count checked after closing with Yes starts at
        // 1.
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Maintenance')");
        openMainWindow();
        form->show();
    }

    // Returns null when no child has the name; the helpers below use the result without a check.
    template <class T> T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    db::DataSet& ds(const char* name) const { return (*dm)[QString::fromLatin1(name)]; }
    QTabWidget* descriptions() const { return child<QTabWidget>("PageControl9"); }
    void showPage(const char* page) const {
        // The panel is raised first, then its tab is selected, so the page is the one shown.
        child<QDockWidget>("dxDockPanel8")->raise();
        descriptions()->setCurrentWidget(child<QWidget>(page));
    }
    // Reads the table directly, not the dataset, so only what was actually posted counts; a
    // missing row gives an empty string.
    QString storedLevel(const char* area) {
        return execScalar(db,
                          "SELECT Authority FROM dbo.MaintenanceAuthority WHERE UserName = 'Admin' AND "
                          "ScreenName = ?",
                          {area})
            .toString();
    }
    // Picks a level in the Authority cell of the area's row and leaves the
    // cell's editor open, as a user who clicks elsewhere next.
    void pickLevel(const char* area, const QString& level) {
        auto* grid = child<ui::DBGrid>("DBGrid11");
        ASSERT_NE(grid, nullptr);
        ui::DataSetModel* model = grid->dataSetModel();
        // The last row whose first column holds the area wins; row stays -1 if none does, and the
        // assert names the area.
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == QLatin1String(area))
                row = r;
        ASSERT_GE(row, 0) << area;
        // Column 1 is the Authority cell next to the area name in column 0.
        const QModelIndex cell = model->index(row, 1);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* box = qobject_cast<QComboBox*>(grid->indexWidget(cell));
        ASSERT_NE(box, nullptr);
        // findText gives -1 for an unknown level, which clears the box; the check below catches
        // that.
        box->setCurrentIndex(box->findText(level));
        ASSERT_EQ(box->currentText(), level);
    }

    // Declared before useScript, which routes every dialog to it for the fixture's lifetime.
    ui::ScriptedDialogs script;
    ui::ScopedDialogs useScript{script};
    web::ScopedBrowserEngines fakeBrowsers{[] { return std::make_unique<FakeBrowserEngine>(); }};
};

TEST_P(PageLeave, ARightsLevelPickedIsStoredWhenTheUserLeavesThePage) {
    enum class Leave { OtherPage, OtherPanel, CloseWindow };
    const struct {
        const char* how;
        Leave leave;
    } ways[] = {
        {"another page of the panel", Leave::OtherPage},
        {"another panel of the window", Leave::OtherPanel},
        {"closing the window", Leave::CloseWindow},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Every area is reset to Read only in each round, so each way of leaving starts from the
        // same rows; the refresh lets the grid show them.
        exec(db, "UPDATE dbo.MaintenanceAuthority SET Authority = 'Read only'");
        ds("MMAuthorityDetailTable").refresh();
        // The CloseWindow round hides the window, so it is shown again before the next round.
        form->show();
        showPage("TabSheet28");
        pickLevel("Work Orders", QStringLiteral("Update"));
        switch (way.leave) {
        case Leave::OtherPage:
            descriptions()->setCurrentWidget(child<QWidget>("TabSheet9"));
            break;
        case Leave::OtherPanel:
            child<QDockWidget>("dxDockPanel4")->raise();
            break;
        case Leave::CloseWindow:
            EXPECT_TRUE(form->close());
            break;
        }
        // Only the picked area changes, and Browse means the edit was posted rather than dropped.
        EXPECT_EQ(storedLevel("Work Orders"), "Update");
        EXPECT_EQ(storedLevel("Requests"), "Read only");
        EXPECT_EQ(ds("MMAuthorityDetailTable").state(), db::DataSetState::Browse);
    }
    // No dialog is expected in any round; value(0) yields an empty text when the list is empty.
    EXPECT_TRUE(script.calls().isEmpty()) << script.calls().value(0).text.toStdString();
}

TEST_P(PageLeave, ARecordThatCannotBeStoredKeepsTheUserOnItsPage) {
    showPage("TabSheet9");
    db::DataSet& departments = ds("DepartmentTable");
    // A department without DepartmentNo cannot be posted, so leaving must fail.
    departments.insert();
    departments["DepartmentName"].setAsString("Without a number");

    // Another page: the error is shown and the Departments page comes back.
    descriptions()->setCurrentWidget(child<QWidget>("TabSheet27"));
    EXPECT_EQ(script.calls(Kind::Error).size(), 1);
    EXPECT_EQ(descriptions()->currentWidget(), child<QWidget>("TabSheet9"));
    EXPECT_EQ(departments.state(), db::DataSetState::Insert);

    // Closing: asked whether to close without the record; No keeps the
    // window open, Yes closes it and stores nothing.
    script.clear();
    // The queued answer No is used by the next confirmation asked.
    script.answer(false);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(script.calls(Kind::ConfirmYesNo).size(), 1);
    // The question is the catalogue's, to be translated like every other.
    EXPECT_EQ(script.calls(Kind::ConfirmYesNo)[0].text,
              form->message(QStringLiteral("StrCloseWithoutChanges")));
    EXPECT_EQ(
        script.calls(Kind::ConfirmYesNo)[0].text,
        QStringLiteral("The changes on this page could not be stored. Close the program without them?"));
    // With Yes the window closes, and the department count stays at the single D1 row.
    script.answer(true);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.Department").toInt(), 1);

    // Once the number is given, leaving stores the department.
    form->show();
    showPage("TabSheet9");
    departments["DepartmentNo"].setAsString("D2");
    descriptions()->setCurrentWidget(child<QWidget>("TabSheet27"));
    EXPECT_EQ(departments.state(), db::DataSetState::Browse);
    EXPECT_EQ(
        execScalar(db, "SELECT DepartmentName FROM dbo.Department WHERE DepartmentNo = 'D2'").toString(),
        "Without a number");
}

KELMORA_INSTANTIATE_ENGINES(PageLeave);

} // namespace
} // namespace kelmora::test
