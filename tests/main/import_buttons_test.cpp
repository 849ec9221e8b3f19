// The two toolbar "Import" buttons open the import wizard on their tables.

#include "main/import_buttons.h"
#include "main/maintenance_main.h"

#include "data/dataset_defs.h"
#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "platform/db/dataset.h"
#include "platform/widgets/import_wizard.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/main_window_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

// The main window in English, signed in with Insert/Delete on equipments and descriptions.
class ImportButtons : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeSettings(QStringLiteral("English"));
        data::Session& s = data::session();
        // Both levels are set before the window is made, and the test then expects both import
        // buttons to be enabled.
        s.AuthEquipments = s.AuthDescriptions = QStringLiteral("Insert/Delete");
        openMainWindow();
    }
};

TEST_P(ImportButtons, EachButtonOpensTheWizardOnItsTable) {
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    // A field of each table and the name the wizard shows it under.
    const QHash<QString, std::pair<QString, QString>> titled{
        {QStringLiteral("SparePartTable"), {QStringLiteral("PartCode"), QStringLiteral("Part Code")}},
        {QStringLiteral("EquipmentTable"),
         {QStringLiteral("EquipmentCode"), QStringLiteral("Equipment Code")}},
    };
    // For each row of kImportButtons: finds its toolbar button, clicks it, and lets the modal
    // answer record the wizard's table and its field titles.
    for (const mainwin::ImportButton& row : mainwin::kImportButtons) {
        SCOPED_TRACE(row.button);
        auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        QString table;
        exchange::FieldTitles titles;
        // Dialogs that are not an import wizard are rejected without being recorded, so `table`
        // stays empty and the checks below fail.
        script.answerModal([&](QDialog& dialog) {
            if (auto* wizard = qobject_cast<ui::ImportWizard*>(&dialog)) {
                table = wizard->table().name();
                titles = wizard->titles();
            }
            return int(QDialog::Rejected);
        });
        button->click();
        EXPECT_EQ(table, QString::fromLatin1(row.dataset));
        ASSERT_TRUE(titled.contains(table));
        // The wizard must title a known field as listed above, for example PartCode as "Part
        // Code".
        EXPECT_EQ(titles.value(titled[table].first), titled[table].second);
    }
    const auto shown = script.calls(ScriptedDialogs::Kind::Modal);
    // One modal per click, two in all; the first is the wizard, identified by its object name.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("SMIWizardDlg1"));
    // Every scripted answer was used.
    EXPECT_EQ(script.pendingAnswers(), 0);
}

KELMORA_INSTANTIATE_ENGINES(ImportButtons);

} // namespace
} // namespace kelmora::test
