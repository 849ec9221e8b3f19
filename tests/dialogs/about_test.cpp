/*
 * Tests the About box: its declared layout and captions, and how it takes its language from the
 * main window's FormTranslator. KELMORA_HOME points the program's home at a temporary folder, so
 * each test can write its own language file. showAbout answers the modal call through
 * ScriptedDialogs and reads the labels while the box is on show. In English the box stays
 * untranslated and no file is written; another language is read from the main window's file on
 * each showing, and texts missing from it are written back in English.
 */
#include "dialogs/about.h"

#include "platform/widgets/form_translator.h"
#include "platform/widgets/scripted_dialogs.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using kelmora::ui::ScopedDialogs;
using kelmora::ui::ScriptedDialogs;
using kelmora::widgets::FormTranslator;

namespace {

// Captions read from the box, in the order showAbout fills them.
struct Texts {
    QString title, productName, version, label1, label2, translatorLabel, ok;
};

class AboutBoxTest : public ::testing::Test {
protected:
    // The main form's object name matches the [MainForm] section of the test language files.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("KELMORA_HOME", home.path().toUtf8());
        mainForm.setObjectName(QStringLiteral("MainForm"));
    }
    // Unset so that later tests do not inherit a folder that is deleted with this fixture.
    void TearDown() override { qunsetenv("KELMORA_HOME"); }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Shows the box the way the About button does and reads its texts
    // while it is on show.
    Texts showAbout(const FormTranslator& mainTranslator, std::function<void(TAboutBox&)> inspect = {}) {
        Texts texts;
        // The script stands in for the modal loop. The callback shows the box, reads the captions,
        // runs the optional inspect and returns Accepted as the result. texts is captured by
        // reference, so it holds the values read during the call once showModal returns.
        script.answerModal([&](QDialog& dialog) {
            dialog.show();
            auto& box = static_cast<TAboutBox&>(dialog);
            const auto text = [&](const char* name) {
                return box.findChild<QLabel*>(QString::fromUtf8(name))->text();
            };
            texts = {box.windowTitle(),
                     text("ProductName"),
                     text("Version"),
                     text("Label1"),
                     text("Label2"),
                     text("TranslatorLabel"),
                     box.findChild<QPushButton*>(QStringLiteral("OKButton"))->text()};
            if (inspect)
                inspect(box);
            return int(QDialog::Accepted);
        });
        // The box is created after the script is armed, so the showModal call below is answered by
        // the script.
        TAboutBox box(mainTranslator, &mainForm);
        kelmora::ui::dialogs().showModal(box);
        return texts;
    }

    QTemporaryDir home;
    QWidget mainForm;
    ScriptedDialogs script;
    // Declared after script, so it is built after the object it refers to and destroyed before it.
    ScopedDialogs useScript{script};
};

TEST_F(AboutBoxTest, DeclaredForm) {
    FormTranslator mainTranslator(&mainForm, {}, QStringLiteral("English.Lang"));
    TAboutBox box(mainTranslator, &mainForm);
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    // The sizes and positions are the declared pixel values. Clicking OK, the default button, must
    // give the Accepted result.
    EXPECT_EQ(box.size(), QSize(298, 202));
    EXPECT_EQ(box.parentWidget(), &mainForm);
    EXPECT_EQ(box.findChild<QFrame*>(QStringLiteral("Panel1"))->geometry(), QRect(8, 8, 281, 153));
    auto* name = box.findChild<QLabel*>(QStringLiteral("ProductName"));
    EXPECT_EQ(name->geometry(), QRect(8, 16, 265, 16));
    EXPECT_TRUE(name->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(name->font().pixelSize(), 13);
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("TranslatorLabel"))->geometry().topLeft(),
              QPoint(8, 131));
    EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("TranslatorLabel"))->text().isEmpty());
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    EXPECT_EQ(ok->geometry(), QRect(111, 170, 75, 25));
    EXPECT_TRUE(ok->isDefault());
    ok->click();
    EXPECT_EQ(box.result(), int(QDialog::Accepted));
}

TEST_F(AboutBoxTest, EnglishKeepsTheDeclaredCaptions) {
    FormTranslator mainTranslator(&mainForm, {}, QStringLiteral("English.Lang"));
    bool active = true;
    QString fileName;
    const Texts texts = showAbout(mainTranslator, [&](TAboutBox& box) {
        active = box.translator().isActive();
        fileName = box.translator().langFileName();
    });
    // With English the box's translator stays inactive, yet it still carries the main translator's
    // file name.
    EXPECT_FALSE(active);
    EXPECT_EQ(fileName, QStringLiteral("English.Lang"));
    EXPECT_EQ(texts.title, QStringLiteral("About"));
    EXPECT_EQ(texts.productName, QStringLiteral("Vorsal Kelmora"));
    EXPECT_EQ(texts.version, QStringLiteral("Software  Version 3.6"));
    EXPECT_FALSE(texts.label1.isEmpty());
    EXPECT_TRUE(texts.label2.contains(QLatin1Char('@')));
    EXPECT_TRUE(texts.translatorLabel.isEmpty());
    EXPECT_EQ(texts.ok, QStringLiteral("OK"));
    // Nothing is read or written in English.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("English.Lang"))));
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Message).isEmpty());
}

TEST_F(AboutBoxTest, OtherLanguageTakesTheMainWindowsFile) {
    const QString file = QStringLiteral("Kelmora.Forms.Testish");
    write(file, "[MainForm]\n"
                "MainForm.Caption=Hoofdvenster\n"
                "[AboutBox]\n"
                "AboutBox.Caption=Over\n"
                "ProductName.Caption=Vorsal Kelmora (t)\n"
                "Version.Caption=Programma  versie 3.6\n"
                "Label1.Caption=niet vertalen\n"
                "Label2.Caption=niet vertalen\n"
                "TranslatorLabel.Caption=Vertaald door Anna\n"
                "OKButton.Caption=Goed\n");
    FormTranslator mainTranslator(&mainForm, {}, file);
    // The main translator must have written the file before the box is shown, or the test would
    // check nothing.
    ASSERT_TRUE(mainTranslator.activate().written());

    bool active = false;
    const Texts texts =
        showAbout(mainTranslator, [&](TAboutBox& box) { active = box.translator().isActive(); });
    EXPECT_TRUE(active);
    EXPECT_EQ(texts.title, QStringLiteral("Over"));
    EXPECT_EQ(texts.productName, QStringLiteral("Vorsal Kelmora (t)"));
    EXPECT_EQ(texts.version, QStringLiteral("Programma  versie 3.6"));
    EXPECT_EQ(texts.translatorLabel, QStringLiteral("Vertaald door Anna"));
    EXPECT_EQ(texts.ok, QStringLiteral("Goed"));
    // Label1 and Label2 keep their fixed texts even though the file gives other captions for them.
    EXPECT_EQ(texts.label1, QStringLiteral("www.vorsal.example"));
    EXPECT_EQ(texts.label2, QStringLiteral("support@vorsal.example"));
    EXPECT_TRUE(script.calls(ScriptedDialogs::Kind::Message).isEmpty());

    // Each showing reads the file again.
    write(file, "[AboutBox]\nAboutBox.Caption=Over ons\n");
    // The file is rewritten between showings, and the new title shows it was read again rather
    // than kept from the first showing.
    EXPECT_EQ(showAbout(mainTranslator).title, QStringLiteral("Over ons"));
}

TEST_F(AboutBoxTest, LanguageFileWithoutTheBoxsTextsIsCompletedInEnglish) {
    const QString file = QStringLiteral("Kelmora.Forms.Testish");
    // The file holds only the OK caption. The other texts stay English and are added to the file,
    // except Label1 and Label2, which are never written.
    write(file, "[AboutBox]\nOKButton.Caption=Goed\n");
    FormTranslator mainTranslator(&mainForm, {}, file);
    ASSERT_TRUE(mainTranslator.activate().written());

    const Texts texts = showAbout(mainTranslator);
    EXPECT_EQ(texts.ok, QStringLiteral("Goed"));
    EXPECT_EQ(texts.title, QStringLiteral("About"));
    EXPECT_TRUE(texts.translatorLabel.isEmpty());
    QFile f(home.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_TRUE(content.contains("AboutBox.Caption=About\n"));
    EXPECT_TRUE(content.contains("Version.Caption=Software  Version 3.6\n"));
    EXPECT_FALSE(content.contains("Label1.Caption"));
    EXPECT_FALSE(content.contains("Label2.Caption"));
}

} // namespace
