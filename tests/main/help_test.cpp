/*
 * Checks that the help and About buttons work once help::connectHelpButtons has wired a form's
 * descendants, without opening any real viewer or dialog. HelpTest builds a bare form named
 * "MainForm" whose tool buttons carry the names the help code lists, and points KELMORA_HOME at a
 * temporary folder. A ScopedUrlOpener records every URL the help code asks to open, and
 * ScriptedDialogs answers and records each dialog. Each test clicks buttons or calls
 * help::helpJump, then checks the recorded URLs and dialog calls: the overview link when the help
 * file exists, and nothing at all when it is missing or is a folder.
 */
#include "main/help.h"

#include "dialogs/about.h"
#include "platform/widgets/form_translator.h"
#include "platform/widgets/scripted_dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using kelmora::ui::ScopedDialogs;
using kelmora::ui::ScriptedDialogs;

namespace {

class HelpTest : public ::testing::Test {
protected:
    // KELMORA_HOME is set before the buttons are connected; the expected URL in the first test
    // shows that the help file is looked for in that folder.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("KELMORA_HOME", home.path().toUtf8());
        form.setObjectName(QStringLiteral("MainForm"));
        auto* layout = new QVBoxLayout(&form);
        // The Help buttons sit on the pages' toolbars, deep in the window.
        auto* page = new QWidget(&form);
        layout->addWidget(page);
        auto* pageLayout = new QVBoxLayout(page);
        // Each button sits one level down inside `page`, so connectHelpButtons has to search all
        // of the form's descendants, not only its direct children.
        for (const QString& name : buttonNames()) {
            auto* button = new QToolButton(page);
            button->setObjectName(name);
            pageLayout->addWidget(button);
        }
        kelmora::help::connectHelpButtons(&form, translator);
    }
    void TearDown() override { qunsetenv("KELMORA_HOME"); }

    // The help buttons of both lists, plus IEButton170 for the About box and IEButton72, a Help
    // button with no action.
    static QStringList buttonNames() {
        return kelmora::help::requestHelpButtons() + kelmora::help::descriptionHelpButtons() +
               QStringList{QStringLiteral("IEButton170"), QStringLiteral("IEButton72")};
    }
    QAbstractButton* button(const QString& name) const { return form.findChild<QAbstractButton*>(name); }
    void writeHelpFile() const {
        QFile f(home.filePath(kelmora::help::helpFileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><h1 id=\"Hlp_Overview\">Overview</h1></body></html>");
    }

    QTemporaryDir home;
    QWidget form;
    // Declared after `form`, which it is given, so it is built after the form and destroyed before
    // it.
    kelmora::widgets::FormTranslator translator{&form, {}, QStringLiteral("English.Lang")};
    QList<QUrl> opened;
    // Every URL the help code opens is recorded instead of opened and reported back as opened;
    // `opened` is declared first, so it outlives the lambda that writes to it.
    kelmora::help::ScopedUrlOpener opener{[this](const QUrl& url) {
        opened.push_back(url);
        return true;
    }};
    ScriptedDialogs script;
    ScopedDialogs useScript{script};
};

TEST_F(HelpTest, EveryHelpButtonOpensTheOverviewTopic) {
    writeHelpFile();
    // The expected link is the help file in the home folder, with the overview topic's anchor as
    // its fragment.
    QUrl expected = QUrl::fromLocalFile(home.filePath(kelmora::help::helpFileName()));
    expected.setFragment(QStringLiteral("Hlp_Overview"));
    const QStringList helpButtons =
        kelmora::help::requestHelpButtons() + kelmora::help::descriptionHelpButtons();
    ASSERT_EQ(helpButtons.size(), 8);
    for (const QString& name : helpButtons) {
        opened.clear();
        button(name)->click();
        EXPECT_EQ(opened, QList<QUrl>{expected}) << name.toStdString();
    }
    // A Help button without an action opens nothing.
    opened.clear();
    button(QStringLiteral("IEButton72"))->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(script.calls().isEmpty());
}

TEST_F(HelpTest, MissingHelpFileOpensNothingAndSaysNothing) {
    // No writeHelpFile here, so the folder holds no help file; both names are among the help
    // buttons made in SetUp.
    button(QStringLiteral("IEButton73"))->click();
    button(QStringLiteral("TeThemeSpeedButton122"))->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(script.calls().isEmpty());

    // A folder of that name is no help file either.
    ASSERT_TRUE(QDir(home.path()).mkdir(kelmora::help::helpFileName()));
    // helpJump is called directly to try the overview topic while a directory sits at the help
    // file's path.
    kelmora::help::helpJump(kelmora::help::overviewTopic());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpTest, AboutButtonShowsTheAboutBoxModallyOverTheMainWindowAndFreesIt) {
    QPointer<QDialog> shown;
    script.answerModal([&](QDialog& box) {
        shown = &box;
        EXPECT_NE(qobject_cast<TAboutBox*>(&box), nullptr);
        EXPECT_EQ(box.parentWidget(), &form);
        return int(QDialog::Accepted);
    });
    button(QStringLiteral("IEButton170"))->click();
    const auto modal = script.calls(ScriptedDialogs::Kind::Modal);
    ASSERT_EQ(modal.size(), 1);
    EXPECT_EQ(modal[0].text, QStringLiteral("AboutBox"));
    EXPECT_EQ(modal[0].title, QStringLiteral("About"));
    // The QPointer is null once the modal call returns, so the box was deleted and not just
    // hidden, and no TAboutBox is left under the form.
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(form.findChildren<TAboutBox*>().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
