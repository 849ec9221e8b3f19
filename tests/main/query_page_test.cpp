#include "main/query_page.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/queries/query_lists.h"
#include "data/session.h"
#include "dialogs/date_lookup.h"
#include "main/maintenance_main.h"
#include "platform/core/date_format.h"
#include "platform/db/query.h"
#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/fake_browser_engine.h"
#include "tests/main/main_window_fixture.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>

namespace kelmora::test {
namespace {

using querypages::TQueryPage;

// The main window on a fresh database with a few records of every kind the
// pages list; the dialogs are scripted and the browsers faked.
class QueryPage : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fill();
        openMainWindow(false);
        // The window took the format of the machine's locale; the dates
        // typed below are written month first.
        dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void fill() {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description, Status) VALUES ('EQ1', 'Press', "
                 "'Active'), ('EQ2', 'Pump', 'Inactive')");
        exec(
            db,
            "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('P1', 'Weekly'), ('P2', 'Yearly')");
        exec(db,
             "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, RequestTitle, EquipmentCode) VALUES "
             "(11, 'Leak', 'EQ1'), (12, 'Noise', 'EQ2')");
        exec(db,
             "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, EquipmentCode) VALUES "
             "(21, 'Weekly', 'EQ1')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, EquipmentCode) VALUES "
                 "(31, 'First', 'EQ1'), (32, 'Second', 'EQ2'), (33, 'Third', 'EQ1')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity) VALUES "
                 "(32, 'SP1', 1), (33, 'SP2', 1)");
        exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode) VALUES "
                 "(33, 1, 'OP1')");
    }

    template <class T> T* child(const QString& name) const { return form->findChild<T*>(name); }
    TQueryPage* page(const char* tab) const { return form->queryPages()->page(QString::fromLatin1(tab)); }
    void click(const char* button) const {
        auto* b = child<QAbstractButton>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        // A list with conditions is read on the background reader: until
        // its rows are there the grid shows "Filtering...".
        const auto filtering = [this] {
            const QList<ui::DBGrid*> grids = form->findChildren<ui::DBGrid*>();
            return std::any_of(grids.begin(), grids.end(),
                               [](const ui::DBGrid* g) { return g->isFiltering(); });
        };
        ASSERT_TRUE(QTest::qWaitFor([&filtering] { return !filtering(); }, 20000));
    }
    void type(const char* box, const QString& text) const {
        auto* e = child<QLineEdit>(QString::fromLatin1(box));
        ASSERT_NE(e, nullptr) << box;
        e->setText(text);
    }
    QString currentTab(const char* pageControl) const {
        auto* pc = child<QTabWidget>(QString::fromLatin1(pageControl));
        return pc && pc->currentWidget() ? pc->currentWidget()->objectName() : QString();
    }
    // Makes a row of the page's grid current and double-clicks it.
    void doubleClick(TQueryPage& p, int row) const {
        ui::DBGrid* grid = p.grid();
        if (row >= 0) {
            ASSERT_TRUE(grid->dataSetModel()->setCurrentRow(row));
        }
        emit grid->doubleClicked(grid->model()->index(std::max(row, 0), 0));
    }
    // The list the grid shows, with the keys of its rows.
    QStringList listed(TQueryPage& p, const char* keyField) const {
        QStringList keys;
        db::Query* q = p.shownList();
        if (!q || !q->isActive())
            return {QStringLiteral("closed")};
        for (q->first(); !q->eof(); q->next())
            keys << (*q)[QString::fromLatin1(keyField)].asString();
        return keys;
    }

    ui::ScriptedDialogs dialogs;
    ui::ScopedDialogs useDialogs{dialogs};
    web::ScopedBrowserEngines fakeBrowsers{[] { return std::make_unique<FakeBrowserEngine>(); }};
};

// Every page stands in its tab with the boxes its list reads, its buttons
// and its grid; the '?' buttons each sit beside a box of their own page.
TEST_P(QueryPage, PagesAreBuiltFromTheirDescriptions) {
    ASSERT_EQ(form->queryPages()->pages().size(), 6);
    std::set<QString> buttonNames;
    for (const querypages::QueryPageDef& def : querypages::queryPageDefs()) {
        TQueryPage* p = page(def.tab.toLatin1().constData());
        ASSERT_NE(p, nullptr) << def.tab.toStdString();
        EXPECT_EQ(p->parentWidget(), child<QWidget>(def.tab));
        EXPECT_TRUE(p->findChild<QAbstractButton*>(def.queryButton)->isEnabled());
        EXPECT_NE(p->findChild<QAbstractButton*>(def.printButton), nullptr);
        EXPECT_NE(p->findChild<QAbstractButton*>(def.exportButton), nullptr);
        EXPECT_EQ(p->grid()->objectName(), def.grid);
        EXPECT_EQ(p->grid()->model()->columnCount(), def.columns.size());
        EXPECT_FALSE(p->grid()->editingEnabled());
        for (const QString& list : def.lists) {
            const data::queries::ListDef* l = data::queries::listDef(list);
            ASSERT_NE(l, nullptr) << list.toStdString();
            for (const data::queries::ListFilter& f : l->filters)
                EXPECT_TRUE(p->findChild<QLineEdit*>(f.box) || p->findChild<QComboBox*>(f.box))
                    << def.tab.toStdString() << " lacks " << f.box.toStdString();
        }
    }
    for (const querypages::FilterButton& f : querypages::filterButtons()) {
        EXPECT_TRUE(buttonNames.insert(f.button).second) << f.button.toStdString();
        auto* button = child<QAbstractButton>(f.button);
        auto* box = child<QLineEdit>(f.box);
        ASSERT_TRUE(button && box) << f.button.toStdString();
        EXPECT_EQ(button->parentWidget(), box->parentWidget()) << f.button.toStdString();
    }
    EXPECT_EQ(buttonNames.size(), 38u);
    // The drop-downs with an empty item offer it; the others do not.
    EXPECT_EQ(child<QComboBox>("ComboBox4")->findText(QString()), 4);
    EXPECT_EQ(child<QComboBox>("ComboBox7")->findText(QString()), 3);
    EXPECT_EQ(child<QComboBox>("ComboBox3")->findText(QString()), -1);
}

// At the main window's first size (825 by 701, its smallest in use) every
// filter box, its '?' button and the Query button of every query page are
// in sight, whole; also with the longer texts of another language.
TEST_P(QueryPage, EveryFilterBoxAndTheQueryButtonShowAtTheWindowsSize) {
    form->resize(825, 701);
    form->show();
    for (const bool longer : {false, true}) {
        if (longer) {
            // Captions half as long again, as German ones are.
            for (QLabel* label : form->findChildren<QLabel*>())
                if (label->objectName().endsWith(QLatin1String("Label")) && !label->text().isEmpty())
                    label->setText(label->text() + QString(label->text().size() / 2, QLatin1Char('w')));
            for (const querypages::QueryPageDef& def : querypages::queryPageDefs())
                for (const QString& name : {def.queryButton, def.printButton, def.exportButton})
                    if (auto* b = child<QAbstractButton>(name))
                        b->setProperty("caption", b->property("caption").toString() + QStringLiteral("eren"));
        }
        for (const querypages::QueryPageDef& def : querypages::queryPageDefs()) {
            TQueryPage* p = page(def.tab.toLatin1().constData());
            ASSERT_NE(p, nullptr);
            for (QWidget* w = p; w && w->parentWidget(); w = w->parentWidget()) {
                if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
                    if (tabs->indexOf(w) >= 0)
                        tabs->setCurrentWidget(w);
                if (auto* dock = qobject_cast<QDockWidget*>(w->parentWidget()))
                    dock->raise();
            }
            // Laid out again level by level: label, its cell, the band.
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
            ASSERT_TRUE(p->isVisible()) << def.tab.toStdString();
            QList<QWidget*> shown;
            for (const querypages::BandBox& b : def.band)
                shown << p->findChild<QWidget*>(b.name);
            for (const querypages::FilterButton& f : querypages::filterButtons())
                if (p->findChild<QWidget*>(f.button))
                    shown << p->findChild<QWidget*>(f.button);
            shown << p->findChild<QWidget*>(def.queryButton);
            for (QWidget* w : shown) {
                ASSERT_NE(w, nullptr) << def.tab.toStdString();
                EXPECT_TRUE(w->isVisible()) << def.tab.toStdString() << " " << w->objectName().toStdString();
                EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect())
                    << def.tab.toStdString() << " " << w->objectName().toStdString()
                    << (longer ? " (longer)" : "");
                // Not behind the grid: the grid starts below the band.
                EXPECT_LE(w->mapTo(p, QPoint(0, w->height())).y(), p->grid()->mapTo(p, QPoint(0, 0)).y())
                    << def.tab.toStdString() << " " << w->objectName().toStdString();
            }
            // Labels whole too.
            for (QLabel* label : p->findChildren<QLabel*>()) {
                if (label->isVisible() && label->objectName().endsWith(QLatin1String("Label"))) {
                    EXPECT_GE(label->width(), label->sizeHint().width())
                        << def.tab.toStdString() << " " << label->objectName().toStdString();
                }
            }
        }
    }
}

// "Query" runs the list the "Preventive" box chooses and the grid shows it;
// the other list keeps its last result, and ticking the box alone changes
// nothing until the next run.
TEST_P(QueryPage, TheRequestPageShowsTheListOfItsLastRun) {
    TQueryPage& p = *page("TabSheet2");
    EXPECT_EQ(listed(p, "RequestID"), QStringList{"closed"});
    type("Edit6", "EQ1");
    click("IEButton19");
    EXPECT_EQ(listed(p, "RequestID"), QStringList{"11"});
    EXPECT_EQ(p.grid()->dataSetModel()->rowCount(), 1);

    child<QCheckBox>("CheckBox1")->setChecked(true);
    EXPECT_EQ(p.shownList()->name(), "RequestQuery");
    type("Edit6", QString());
    click("IEButton19");
    EXPECT_EQ(p.shownList()->name(), "AutoRequestQuery");
    EXPECT_EQ(p.grid()->dataSetModel()->dataSet(), dm->dataset("AutoRequestQuery"));
    EXPECT_EQ(listed(p, "RequestID"), QStringList{"21"});
    db::Query* mandatory = dm->query("RequestQuery");
    EXPECT_TRUE(mandatory->isActive());
    EXPECT_EQ(mandatory->recordCount(), 1);
}

// An empty drop-down item adds no condition; a combined filter narrows.
TEST_P(QueryPage, TheWorkOrderPageReadsItsBoxes) {
    TQueryPage& p = *page("TabSheet7");
    auto* status = child<QComboBox>("ComboBox4");
    status->setCurrentIndex(status->findText(QString()));
    click("IEButton37");
    EXPECT_EQ(listed(p, "WorkOrderNo"), (QStringList{"33", "32", "31"}));
    type("Edit11", "EQ1");
    status->setEditText(QStringLiteral("Pending"));
    click("IEButton37");
    EXPECT_EQ(listed(p, "WorkOrderNo"), QStringList{});
    status->setEditText(QString());
    click("IEButton37");
    EXPECT_EQ(listed(p, "WorkOrderNo"), (QStringList{"33", "31"}));
}

// A run with conditions is read in the background; Cancel leaves the list
// as the run before showed it, and the next run reads anew.
TEST_P(QueryPage, ACancelledRunLeavesTheListAsItWas) {
    TQueryPage& p = *page("TabSheet7");
    click("IEButton37");
    ASSERT_EQ(listed(p, "WorkOrderNo"), (QStringList{"33", "32", "31"}));
    type("Edit11", "EQ1");
    child<QAbstractButton>("IEButton37")->click();
    ASSERT_TRUE(p.grid()->isFiltering());
    EXPECT_TRUE(dm->query("WOQuery")->isBusy());
    p.grid()->filteringPanel()->findChild<QAbstractButton*>("FilteringCancel")->click();
    EXPECT_FALSE(p.grid()->isFiltering());
    EXPECT_FALSE(dm->query("WOQuery")->isBusy());
    // Whatever the reader had read meanwhile is dropped.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(listed(p, "WorkOrderNo"), (QStringList{"33", "32", "31"}));
    click("IEButton37");
    EXPECT_EQ(listed(p, "WorkOrderNo"), (QStringList{"33", "31"}));
    EXPECT_TRUE(dialogs.calls(ui::ScriptedDialogs::Kind::Error).isEmpty());
}

// A run without results says so over the grid, in the grid texts'
// language; a list with rows shows nothing over it.
TEST_P(QueryPage, AnEmptyResultShowsTheGridTextOverTheGrid) {
    struct Restore {
        ~Restore() { lang::gridTexts().restoreBuiltIn(); }
    } restore;
    TQueryPage& p = *page("TabSheet7");
    type("Edit11", "EQ1");
    click("IEButton37");
    ASSERT_EQ(listed(p, "WorkOrderNo"), (QStringList{"33", "31"}));
    EXPECT_EQ(p.grid()->noDataText(), QString());

    type("Edit11", "NONE");
    click("IEButton37");
    ASSERT_EQ(listed(p, "WorkOrderNo"), QStringList{});
    EXPECT_EQ(p.grid()->noDataText(), "<No data to display>");
    lang::gridTexts().set("scxGridNoDataInfoText", QString::fromUtf8("<Keine Daten vorhanden>"));
    EXPECT_EQ(p.grid()->noDataText(), QString::fromUtf8("<Keine Daten vorhanden>"));
}

// A box that holds no date is named in a message; the list and the grid
// stay as they were.
TEST_P(QueryPage, ABoxWithoutADateIsNamedAndTheListStays) {
    TQueryPage& p = *page("TabSheet2");
    click("IEButton19");
    ASSERT_EQ(listed(p, "RequestID"), (QStringList{"11", "12"}));
    child<QCheckBox>("CheckBox1")->setChecked(true);
    type("Edit5", QStringLiteral("12/32/2026"));
    click("IEButton19");
    const auto messages = dialogs.calls(ui::ScriptedDialogs::Kind::Message);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Request Date, to")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("12/32/2026")));
    EXPECT_TRUE(dialogs.calls(ui::ScriptedDialogs::Kind::Error).isEmpty());
    EXPECT_EQ(p.shownList()->name(), "RequestQuery");
    EXPECT_EQ(listed(p, "RequestID"), (QStringList{"11", "12"}));
}

// Each '?' button writes what its pick list returns into its own box,
// replacing what was there; a list closed without a choice empties it.
TEST_P(QueryPage, FilterButtonsFillTheirBoxes) {
    querypages::Picker asked{};
    QString answer;
    form->queryPages()->setPicker([&](querypages::Picker picker) {
        asked = picker;
        return answer;
    });
    for (const querypages::FilterButton& f : querypages::filterButtons()) {
        type(f.box.toLatin1().constData(), QStringLiteral("old"));
        answer = QStringLiteral("chosen ") + f.button;
        click(f.button.toLatin1().constData());
        EXPECT_EQ(asked, f.picker) << f.button.toStdString();
        EXPECT_EQ(child<QLineEdit>(f.box)->text(), answer) << f.button.toStdString();
        answer.clear();
        click(f.button.toLatin1().constData());
        EXPECT_EQ(child<QLineEdit>(f.box)->text(), QString()) << f.button.toStdString();
    }
}

// The date buttons write the picked day in the program's date format,
// which the list then reads back.
TEST_P(QueryPage, TheDateButtonWritesThePickedDay) {
    dialogs.answerModal([](QDialog& form) {
        auto& picker = dynamic_cast<dialogs::TTarihLookUp&>(form);
        picker.SelectedDate = dates::naive(QDate(2026, 3, 7), QTime(15, 20));
        return int(QDialog::Accepted);
    });
    click("IEButton34");
    EXPECT_EQ(child<QLineEdit>("Edit9")->text(), dates::dateToText(QDate(2026, 3, 7)));
    click("IEButton37");
    EXPECT_TRUE(dialogs.calls(ui::ScriptedDialogs::Kind::Message).isEmpty());
    EXPECT_TRUE(dm->query("WOQuery")->isActive());
}

// A double-click shows the record page of the row's record, sibling of the
// query page, with its table on that record.
TEST_P(QueryPage, TheJumpOpensTheRecordOfTheRowClicked) {
    const struct {
        const char* tab;
        const char* queryButton;
        int row;
        const char* pageControl;
        const char* recordTab;
        const char* table;
        const char* keyField;
        const char* key;
    } cases[] = {
        {"TabSheet2", "IEButton19", 1, "PageControl8", "TabSheet23", "MandatoryTable", "RequestID", "12"},
        {"TabSheet7", "IEButton37", 1, "PageControl1", "TabSheet3", "WOTable", "WorkOrderNo", "32"},
        {"TabSheet31", "IEButton86", 1, "PageControl1", "TabSheet3", "WOTable", "WorkOrderNo", "32"},
        {"TabSheet33", "IEButton97", 0, "PageControl1", "TabSheet3", "WOTable", "WorkOrderNo", "33"},
        {"TabSheet20", "IEButton68", 1, "PageControl5", "TabSheet13", "EquipmentTable", "EquipmentCode",
         "EQ2"},
        {"TabSheet15", "IEButton58", 1, "PageControl3", "TabSheet4", "MPlanTable", "PlanCode", "P2"},
    };
    for (const auto& c : cases) {
        TQueryPage& p = *page(c.tab);
        child<QTabWidget>(c.pageControl)->setCurrentWidget(child<QWidget>(c.tab));
        click(c.queryButton);
        doubleClick(p, c.row);
        EXPECT_EQ(currentTab(c.pageControl), c.recordTab) << c.tab;
        EXPECT_EQ((*dm->dataset(c.table))[c.keyField].asString(), c.key) << c.tab;
    }
}

// The request page's jump follows the list the grid shows, not the box
// ticked since the last run.
TEST_P(QueryPage, TheRequestJumpFollowsTheListShown) {
    TQueryPage& p = *page("TabSheet2");
    click("IEButton19");
    child<QCheckBox>("CheckBox1")->setChecked(true);
    doubleClick(p, 1);
    EXPECT_EQ(currentTab("PageControl8"), "TabSheet23");
    EXPECT_EQ((*dm->dataset("MandatoryTable"))["RequestID"].asInteger(), 12);

    click("IEButton19");
    doubleClick(p, 0);
    EXPECT_EQ(currentTab("PageControl8"), "TabSheet24");
    EXPECT_EQ((*dm->dataset("AutomaticTable"))["RequestID"].asInteger(), 21);
}

// A record gone since the run, or a list never run, leaves the table where
// it was and shows the record page all the same; a record being edited
// there is posted before the table moves.
TEST_P(QueryPage, TheJumpWithoutARecordAndWithAnEditUnderWay) {
    db::DataSet& workOrders = *dm->dataset("WOTable");
    ASSERT_TRUE(workOrders.findKey({31}));
    TQueryPage& p = *page("TabSheet7");
    doubleClick(p, -1); // never run
    EXPECT_EQ(currentTab("PageControl1"), "TabSheet3");
    EXPECT_EQ(workOrders["WorkOrderNo"].asInteger(), 31);

    child<QTabWidget>("PageControl1")->setCurrentWidget(child<QWidget>("TabSheet7"));
    click("IEButton37");
    exec(db, "DELETE FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 33");
    doubleClick(p, 0); // 33, deleted since
    EXPECT_EQ(currentTab("PageControl1"), "TabSheet3");
    EXPECT_EQ(workOrders["WorkOrderNo"].asInteger(), 31);

    workOrders.edit();
    workOrders["WorkOrderTitle"].setAsString(QStringLiteral("Changed"));
    doubleClick(p, 1); // 32
    EXPECT_EQ(workOrders.state(), db::DataSetState::Browse);
    EXPECT_EQ(workOrders["WorkOrderNo"].asInteger(), 32);
    EXPECT_EQ(execScalar(db, "SELECT WorkOrderTitle FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 31"),
              QVariant(QStringLiteral("Changed")));
}

KELMORA_INSTANTIATE_ENGINES(QueryPage);

} // namespace
} // namespace kelmora::test
