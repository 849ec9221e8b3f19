/*
 * Checks, once per parameter that KELMORA_INSTANTIATE_ENGINES supplies, that the spare-part
 * lookup's Export button writes the whole spare-part table through the export wizard. SetUp seeds
 * three parts and replaces the wizard's file opener with a recorder. The test then opens the
 * lookup on the middle part, lets ScriptedDialogs drive the modal wizard to CSV and reads the
 * written file back.
 */
#include "data/database_alias.h"
#include "dialogs/lookup_dialog.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/widgets/export_wizard.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/platform/exchange/export_readers.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// The spare-part list's "Export" button hands the whole spare-part table to
// the export wizard, fields in the list's declared order.
class SparePartExport : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Stops here when the base fixture skipped this engine or already failed, since there is
        // then no usable database to seed.
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        connection = std::make_unique<db::Connection>(QStringLiteral("MaintenanceDM"), data::kMainAlias);
        connection->setParam(QStringLiteral("USER NAME"), database->user());
        connection->open();
        // All three rows share one name holding a comma and double quotes, so the CSV writer must
        // quote and escape that field; the price 12.5 is later expected as "$12.50".
        for (const char* code : {"BOLT-1", "GEAR-2", "OIL-3"})
            exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Price) VALUES (?, ?, ?)",
                 {QString::fromLatin1(code), QStringLiteral("Dişli çark, \"büyük\""), 12.5});
        // The opener only records each path and reports success, so nothing outside the test is
        // started; the previous opener is kept so TearDown can put it back.
        previousOpener = ui::ExportWizard::setFileOpener([this](const QString& path) {
            opened << path;
            return true;
        });
    }
    void TearDown() override {
        ui::ExportWizard::setFileOpener(previousOpener);
        // The connection is closed before the base fixture tears the database down.
        connection.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<db::Connection> connection;
    ui::ExportWizard::FileOpener previousOpener;
    QStringList opened;
};

TEST_P(SparePartExport, ExportButtonWritesEveryPartWhereverTheListStands) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("parts.csv"));
    dialogs::TLookupDialog form(dialogs::lookupDialog(QStringLiteral("TSparePartLookup")), nullptr, nullptr);
    // The list opens positioned on the middle part, so a wizard fed only the current row would
    // write one data line instead of three.
    form.InitialCode = QStringLiteral("GEAR-2");
    form.FormShow();
    auto* button = form.findChild<QAbstractButton*>(QStringLiteral("IEButton100"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Export"));

    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    // Runs when the wizard is shown modally: checks that html is preselected, switches to csv,
    // fills in the file, clicks export and hands back the wizard's result as the modal answer.
    script.answerModal([&](QDialog& wizard) {
        EXPECT_EQ(wizard.objectName(), QStringLiteral("SMEWizardDlg1"));
        auto* formats = wizard.findChild<QListWidget*>(QStringLiteral("formatList"));
        EXPECT_EQ(formats->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("html"));
        for (int i = 0; i < formats->count(); ++i)
            if (formats->item(i)->data(Qt::UserRole).toString() == QLatin1String("csv"))
                formats->setCurrentRow(i);
        wizard.findChild<QLineEdit*>(QStringLiteral("fileEdit"))->setText(file);
        wizard.findChild<QAbstractButton*>(QStringLiteral("exportButton"))->click();
        return wizard.result();
    });
    button->click();
    // Zero pending answers shows the wizard was really shown and answered.
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Error).isEmpty());

    const Table rows = parseCsv(readText(file));
    // Four lines: the header and the three seeded parts.
    ASSERT_EQ(rows.size(), 4u) << "all spare parts, not the one the list stands on";
    EXPECT_EQ(rows[0], (QStringList{"PartCode", "PartName", "GroupCode", "ManufacturersPartCode",
                                    "CurrentQuantity", "Price", "Unit", "ReorderPoint", "Maximum"}));
    EXPECT_EQ(rows[1].value(0), QStringLiteral("BOLT-1"));
    EXPECT_EQ(rows[3].value(0), QStringLiteral("OIL-3"));
    EXPECT_EQ(rows[2].value(1), QStringLiteral("Dişli çark, \"büyük\""));
    // Column 5 is Price; the stored 12.5 comes out as "$12.50".
    EXPECT_EQ(rows[2].value(5), QStringLiteral("$12.50"));
    EXPECT_EQ(opened, QStringList{file});
    // The button chooses nothing and leaves the list where it was.
    EXPECT_TRUE(form.SelectedCode.isEmpty());
    EXPECT_EQ(form.keyTable()[QStringLiteral("PartCode")].asString(), QStringLiteral("GEAR-2"));
}

KELMORA_INSTANTIATE_ENGINES(SparePartExport);

} // namespace
} // namespace kelmora::test
