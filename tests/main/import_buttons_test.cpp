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
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;

class ImportButtons : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
        QFile settings(QDir(home.path()).filePath(QStringLiteral("localsettings.dat")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[SQLServer]\r\nloginName=" + database->user().toUtf8() +
                       "\r\n[ProgramSettings]\r\nLanguage=English\r\n");
        settings.close();
        data::Session& s = data::session();
        s.clear();
        s.CurrentUserName = QStringLiteral("Admin");
        s.AuthEquipments = s.AuthDescriptions = QStringLiteral("Insert/Delete");
        dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(),
                                                            &data::bindRecordRules);
        form = std::make_unique<TMainForm>(*dm);
    }
    void TearDown() override {
        form.reset();
        dm.reset();
        data::session().clear();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }

    QTemporaryDir home;
    std::unique_ptr<data::TMaintenanceDataModule> dm;
    std::unique_ptr<TMainForm> form;
};

TEST_P(ImportButtons, EachButtonOpensTheWizardOnItsTable) {
    ScriptedDialogs script;
    ui::ScopedDialogs use(script);
    for (const mainwin::ImportButton& row : mainwin::kImportButtons) {
        SCOPED_TRACE(row.button);
        auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        QString table;
        script.answerModal([&](QDialog& dialog) {
            if (auto* wizard = qobject_cast<ui::ImportWizard*>(&dialog))
                table = wizard->table().name();
            return int(QDialog::Rejected);
        });
        button->click();
        EXPECT_EQ(table, QString::fromLatin1(row.dataset));
    }
    const auto shown = script.calls(ScriptedDialogs::Kind::Modal);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("SMIWizardDlg1"));
    EXPECT_EQ(script.pendingAnswers(), 0);
}

KELMORA_INSTANTIATE_ENGINES(ImportButtons);

} // namespace
} // namespace kelmora::test
