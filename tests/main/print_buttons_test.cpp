// The "Print" buttons of the query pages and the spare-part toolbar preview
// their grids through the component printer.

#include "main/maintenance_main.h"
#include "main/print_buttons.h"
#include "main/web_browser.h"
#include "tests/main/no_browser.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "platform/db/dataset.h"
#include "platform/report/grid_print_preview.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/main_window_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// What a preview showed: its title, the rows of its first page, its page
// count and whether it said the list was not run.
struct Shown {
    // Title of the preview's pages.
    QString title;
    // Cell texts of the first page, one list per row.
    QList<QStringList> rows;
    // Page count text, read after every row has been read.
    QString pageCount;
    bool notRun = false;
    // Text of the preview's MessageL label.
    QString message;
};

class PrintButtons : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // English settings make the titles come from the English catalogue.
        writeSettings(QStringLiteral("English"));
        data::Session& s = data::session();
        s.AuthDescriptions = QStringLiteral("Insert/Delete");
        // A part with non-Latin letters checks that the preview keeps them as stored.
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Manufacturer) VALUES (?, ?, ?)",
             {QStringLiteral("GEAR-2"), QStringLiteral("Dişli çark"), QStringLiteral("Завод")});
        // Inserted after GEAR-2, so the expected order BOLT-1, GEAR-2, OIL-3 comes from sorting,
        // not from insertion.
        for (const char* code : {"OIL-3", "BOLT-1"})
            exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES (?, ?)",
                 {QString::fromLatin1(code), QStringLiteral("x")});
        openMainWindow();
    }

    // Clicks the button and reads the preview it shows.
    Shown click(const char* name) {
        Shown shown;
        auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(name));
        // A missing button fails the test and yields an empty Shown.
        EXPECT_NE(button, nullptr) << name;
        if (!button)
            return shown;
        EXPECT_TRUE(button->isEnabled()) << name;
        // The handler reads the preview when it opens modally, then rejects it, so nothing is
        // printed.
        script.answerModal([&](QDialog& dialog) {
            auto& preview = dynamic_cast<report::GridPrintPreview&>(dialog);
            shown.title = preview.pages().title();
            // The first page is taken before readAll; readAll makes the page count final.
            shown.rows = preview.pages().pageTexts(0);
            shown.notRun = preview.pages().isNotRun();
            preview.pages().readAll();
            shown.pageCount = preview.pages().pageCountText();
            shown.message = preview.findChild<QLabel*>(QStringLiteral("MessageL"))->text();
            return int(QDialog::Rejected);
        });
        button->click();
        // No pending answer left means the preview really opened and used the handler.
        EXPECT_EQ(script.pendingAnswers(), 0);
        EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());
        return shown;
    }

    ScriptedDialogs script;
    ui::ScopedDialogs use{script};
    // NoBrowser keeps browser panels out of the way without signals.
    web::ScopedBrowserEngines browsers{[] { return std::make_unique<NoBrowser>(); }};
};

TEST_P(PrintButtons, SparePartPrintShowsEveryPartWhereverThePageStands) {
    db::DataSet& parts = (*dm)[QStringLiteral("SparePartTable")];
    // The dataset is moved to OIL-3 so the test can show that printing lists every part and leaves
    // this record current.
    ASSERT_TRUE(parts.findKey({QStringLiteral("OIL-3")}));
    const QVariantList where = parts.bookmark();

    const Shown shown = click("TeThemeSpeedButton73");
    EXPECT_EQ(shown.title, QStringLiteral("Spare Parts"));
    EXPECT_FALSE(shown.notRun);
    ASSERT_EQ(shown.rows.size(), 3);
    EXPECT_EQ(shown.rows[0].value(0), QStringLiteral("BOLT-1"));
    EXPECT_EQ(shown.rows[1].value(0), QStringLiteral("GEAR-2"));
    EXPECT_EQ(shown.rows[1].value(1), QStringLiteral("Dişli çark"));
    // Column 4 holds the manufacturer.
    EXPECT_EQ(shown.rows[1].value(4), QStringLiteral("Завод"));
    EXPECT_EQ(shown.rows[2].value(0), QStringLiteral("OIL-3"));
    EXPECT_EQ(shown.pageCount, QStringLiteral("1"));
    EXPECT_TRUE(parts.sameRecord(parts.bookmark(), where)) << "printing leaves the page's record";
}

TEST_P(PrintButtons, QueryListPrintsUnderItsCatalogueTitleAndSaysWhenNotRun) {
    // Before any run the work-order list reports itself as not run and shows no rows.
    const Shown before = click("IEButton36");
    EXPECT_TRUE(before.notRun);
    EXPECT_TRUE(before.rows.isEmpty());
    EXPECT_TRUE(before.message.contains(QStringLiteral("not been run"))) << before.message.toStdString();
    EXPECT_EQ(before.title, form->message(QStringLiteral("StrMaintenanceWorkOrders")));

    // The preventive list, run on the Request Query page, prints under the
    // requests' title.
    auto* preventive = form->findChild<QAbstractButton*>(QStringLiteral("CheckBox1"));
    ASSERT_NE(preventive, nullptr);
    preventive->setChecked(true);
    form->findChild<QAbstractButton*>(QStringLiteral("IEButton19"))->click();
    ASSERT_TRUE((*dm)[QStringLiteral("AutoRequestQuery")].isActive());
    const Shown after = click("IEButton18");
    EXPECT_FALSE(after.notRun);
    EXPECT_TRUE(after.message.isEmpty());
    EXPECT_EQ(after.title, QStringLiteral("Maintenance Requests"));
    EXPECT_EQ(after.pageCount, QStringLiteral("1"));
}

TEST_P(PrintButtons, TitlesFollowTheLanguageSwitchedAtShowing) {
    // The German file defines only StrMaintenanceWorkOrders, so Spare Parts stays English.
    writeSettings(QStringLiteral("German"));
    writeFile(QStringLiteral("Kelmora.Constants.German"),
              "[MainForm]\r\nStrMaintenanceWorkOrders=Wartungsauftr\xC3\xA4ge\r\n");
    // The window is released before the data module, then both are made again so the new settings
    // are read.
    form.reset();
    dm.reset();
    openMainWindow();
    // The language switch happens only when the window is shown.
    EXPECT_EQ(click("IEButton36").title, QStringLiteral("Maintenance Work Orders"))
        << "not switched before showing";
    form->show();
    EXPECT_EQ(click("IEButton36").title, QStringLiteral("Wartungsauftr\u00e4ge"));
    EXPECT_EQ(click("TeThemeSpeedButton73").title, QStringLiteral("Spare Parts"));
}

// Runs every test once per database engine.
KELMORA_INSTANTIATE_ENGINES(PrintButtons);

} // namespace
} // namespace kelmora::test
