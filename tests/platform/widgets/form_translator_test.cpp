/*
 * Tests FormTranslator. It applies a language file to a form, using the section named after the
 * form's object name and keys built from control names (Caption, Items, Tabs). It then writes the
 * file back, adding missing keys with the form's design-time texts. Each test builds a form,
 * constructs a translator with an ignore list and a file name, and calls activate. It then checks
 * both the widgets and the file, through the write, read and path helpers of ProgramFolderTest.
 */
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/form_translator.h"
#include "tests/support/program_folder_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using kelmora::widgets::FormTranslator;

namespace {

// Creates the widget as a child of parent, names it and adds it to parent's layout, so parent must
// already have a layout.
template <typename T> T* named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    parent->layout()->addWidget(widget);
    return widget;
}

// A small dialog with one control of each translated kind and a few that
// are not translated.
struct TestForm {
    // The object name AboutBox selects the [AboutBox] section. Label1 and Label2 are kept out of
    // translation and out of the written file by aboutIgnores. The tree, the line edit and the
    // unnamed label get no keys, as the created file shows.
    TestForm() {
        form.setObjectName(QStringLiteral("AboutBox"));
        form.setWindowTitle(QStringLiteral("About"));
        new QVBoxLayout(&form);
        named<QLabel>(&form, "Label1")->setText(QStringLiteral("Kelmora"));
        named<QLabel>(&form, "Label2")->setText(QStringLiteral("Version 3.6"));
        named<QLabel>(&form, "Label4")->setText(QStringLiteral("Copyright"));
        // Left without text, so a created file holds an empty value under this key.
        named<QLabel>(&form, "TranslatorLabel");
        named<QPushButton>(&form, "OKButton")->setText(QStringLiteral("OK"));
        auto* box = named<QGroupBox>(&form, "GroupBox1");
        box->setTitle(QStringLiteral("Options"));
        box->setLayout(new QVBoxLayout);
        named<QCheckBox>(box, "CheckBox1")->setText(QStringLiteral("Active"));
        auto* pages = named<QTabWidget>(&form, "PageControl1");
        // The pages start without a parent; addTab reparents them into the tab widget, so
        // findChild from the form reaches them, and their tab captions are keyed by page name.
        auto* page1 = new QWidget;
        page1->setObjectName(QStringLiteral("TabSheet1"));
        auto* page2 = new QWidget;
        page2->setObjectName(QStringLiteral("TabSheet2"));
        pages->addTab(page1, QStringLiteral("General"));
        pages->addTab(page2, QStringLiteral("Details"));
        named<QComboBox>(&form, "ComboBox1")
            ->addItems({QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")});
        named<QListWidget>(&form, "ListBox1")->addItems({QStringLiteral("A"), QStringLiteral("B")});
        auto* tabBar = named<QTabBar>(&form, "TabControl1");
        tabBar->addTab(QStringLiteral("One"));
        tabBar->addTab(QStringLiteral("Two"));
        // The action and the menu are children of the form but not in its layout, and they are
        // still translated.
        auto* action = new QAction(QStringLiteral("Open"), &form);
        action->setObjectName(QStringLiteral("Action1"));
        auto* menu = new QMenu(QStringLiteral("File"), &form);
        menu->setObjectName(QStringLiteral("Menu1"));
        auto* tree = named<QTreeWidget>(&form, "TreeView1");
        tree->setHeaderLabel(QStringLiteral("Name"));
        new QTreeWidgetItem(tree, {QStringLiteral("Tree item")});
        named<QLineEdit>(&form, "Edit1")->setText(QStringLiteral("Admin"));
        // Has no object name, so no key can address it.
        auto* unnamed = new QLabel(QStringLiteral("unnamed"), &form);
        form.layout()->addWidget(unnamed);
    }

    // findChild searches the whole tree below the form and returns null when no child of type T
    // has that name.
    template <typename T> T* get(const char* name) const {
        return form.findChild<T*>(QString::fromUtf8(name));
    }

    QStringList comboItems() const {
        QStringList items;
        for (int i = 0; i < get<QComboBox>("ComboBox1")->count(); ++i)
            items.push_back(get<QComboBox>("ComboBox1")->itemText(i));
        return items;
    }

    QWidget form;
};

class FormTranslatorTest : public kelmora::test::ProgramFolderTest {
protected:
    // File name used for the German language file the tests write and read through the fixture.
    const QString german = QStringLiteral("Kelmora.Forms.German");
    const QStringList aboutIgnores = kelmora::widgets::aboutBoxIgnoredControls();
    // The sample file covers several cases. A comment line comes first. The group box key is in
    // lower case. CheckBox1 has an empty value. A key names no control. Fewer list items and more
    // tab names are given than the form holds. A second section is meant for another form.
    const QByteArray germanCaptions = "; Kelmora - deutsche Beschriftungen\n"
                                      "[AboutBox]\n"
                                      "AboutBox.Caption=\xC3\x9C"
                                      "ber\n"
                                      "Label1.Caption=nicht \xC3\xBC"
                                      "bersetzen\n"
                                      "Label4.Caption=Urheberrecht\n"
                                      "TranslatorLabel.Caption=\xC3\x9C"
                                      "bersetzt von Anna\n"
                                      "OKButton.Caption=&OK\n"
                                      "groupbox1.caption=Optionen\n"
                                      "CheckBox1.Caption=\n"
                                      "TabSheet1.Caption=Allgemein\n"
                                      "ComboBox1.Items=Niedrig\\nNormal\\nHoch\n"
                                      "ListBox1.Items=Eins\n"
                                      "TabControl1.Tabs=Erste\\nZweite\\nDritte\n"
                                      "Action1.Caption=\xC3\x96"
                                      "ffnen\n"
                                      "Menu1.Caption=Datei\n"
                                      "Unknown.Caption=nur in der Datei\n"
                                      "\n"
                                      "[MainForm]\n"
                                      "TabSheet2.Caption=nicht f\xC3\xBCr diesen Dialog\n";
};

TEST_F(FormTranslatorTest, GermanFileTranslatesTheCaptions) {
    write(german, germanCaptions);
    TestForm t;
    FormTranslator translator(&t.form, aboutIgnores, german);
    EXPECT_TRUE(translator.activate().written());

    const struct {
        const char* what;
        QString actual;
        QString expected;
    } cases[] = {
        {"window title", t.form.windowTitle(), QStringLiteral("\u00DCber")},
        {"ignored label", t.get<QLabel>("Label1")->text(), QStringLiteral("Kelmora")},
        {"ignored label missing in the file", t.get<QLabel>("Label2")->text(), QStringLiteral("Version 3.6")},
        {"label", t.get<QLabel>("Label4")->text(), QStringLiteral("Urheberrecht")},
        {"label empty in the form", t.get<QLabel>("TranslatorLabel")->text(),
         QStringLiteral("\u00DCbersetzt von Anna")},
        {"button", t.get<QPushButton>("OKButton")->text(), QStringLiteral("&OK")},
        {"group box, key in other case", t.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("Optionen")},
        {"empty text in the file", t.get<QCheckBox>("CheckBox1")->text(), QStringLiteral("Active")},
        {"tab page", t.get<QTabWidget>("PageControl1")->tabText(0), QStringLiteral("Allgemein")},
        {"tab page missing in the file", t.get<QTabWidget>("PageControl1")->tabText(1),
         QStringLiteral("Details")},
        {"combo items", t.comboItems().join(QLatin1Char('|')), QStringLiteral("Niedrig|Normal|Hoch")},
        {"list item", t.get<QListWidget>("ListBox1")->item(0)->text(), QStringLiteral("Eins")},
        {"list item beyond the file's", t.get<QListWidget>("ListBox1")->item(1)->text(), QStringLiteral("B")},
        {"tab bar", t.get<QTabBar>("TabControl1")->tabText(1), QStringLiteral("Zweite")},
        {"action", t.form.findChild<QAction*>(QStringLiteral("Action1"))->text(),
         QStringLiteral("\u00D6ffnen")},
        {"menu", t.get<QMenu>("Menu1")->title(), QStringLiteral("Datei")},
        {"tree item", t.get<QTreeWidget>("TreeView1")->topLevelItem(0)->text(0), QStringLiteral("Tree item")},
        {"edit text", t.get<QLineEdit>("Edit1")->text(), QStringLiteral("Admin")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // The file names three tabs, but the bar keeps its two; only existing tabs are renamed.
    EXPECT_EQ(t.get<QTabBar>("TabControl1")->count(), 2);

    // The gaps are filled in the form's section; everything else stays.
    QByteArray expected = germanCaptions;
    expected.replace("CheckBox1.Caption=\n", "CheckBox1.Caption=Active\n");
    expected.replace("Unknown.Caption=nur in der Datei\n",
                     "Unknown.Caption=nur in der Datei\nTabSheet2.Caption=Details\n");
    EXPECT_EQ(QString::fromUtf8(read(german)).toStdString(), QString::fromUtf8(expected).toStdString());
}

// A caption is shown as written, also when it looks like markup: no
// heading, no image loaded from a file, in the label and in the tooltip a
// tool button takes from its action.
TEST_F(FormTranslatorTest, MarkupInTheFileIsShownAsPlainText) {
    // The markup holds a heading, an image reference and an ampersand, to show that none of them
    // is interpreted.
    const QString markup = QStringLiteral("<h1>Big</h1><img src='file:///etc/hostname'> & more");
    write(german, "[AboutBox]\nLabel4.Caption=" + markup.toUtf8() + "\nTranslatorLabel.Caption=" +
                      markup.toUtf8() + "\nAction1.Caption=" + markup.toUtf8() + "\n");
    TestForm t;
    auto* label = t.get<QLabel>("Label4");
    label->setTextFormat(Qt::RichText); // even a label designed for rich text
    FormTranslator translator(&t.form, aboutIgnores, german);
    translator.activate();
    for (const char* name : {"Label4", "TranslatorLabel"}) {
        EXPECT_EQ(t.get<QLabel>(name)->textFormat(), Qt::PlainText) << name;
        EXPECT_EQ(t.get<QLabel>(name)->text(), markup) << name;
    }
    auto* action = t.form.findChild<QAction*>(QStringLiteral("Action1"));
    EXPECT_EQ(action->text(), markup);
    // What a tooltip shows is the text of its rich-text rendering.
    QTextDocument shown;
    shown.setHtml(action->toolTip());
    // Rendering the tooltip as HTML gives back the literal markup, which means the tooltip escapes
    // it instead of embedding tags.
    EXPECT_EQ(shown.toPlainText().trimmed(), action->iconText()); // its text without the mnemonic '&'
    EXPECT_TRUE(
        shown.toPlainText().startsWith(QStringLiteral("<h1>Big</h1><img src='file:///etc/hostname'>")));
    EXPECT_FALSE(action->toolTip().contains(QStringLiteral("<img")));
    EXPECT_EQ(t.get<QLabel>("Label1")->textFormat(), Qt::AutoText) << "ignored controls are untouched";
}

// With no file present, activate creates one. It has a single [AboutBox] section with every
// translatable key in the form's child order, and the ignored labels are left out. The window
// title keeps its design text.
TEST_F(FormTranslatorTest, MissingFileIsCreatedWithTheDesignTimeCaptions) {
    TestForm t;
    FormTranslator translator(&t.form, aboutIgnores, german);
    EXPECT_TRUE(translator.activate().written());
    EXPECT_EQ(t.form.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(read(german).toStdString(), "[AboutBox]\n"
                                          "AboutBox.Caption=About\n"
                                          "Label4.Caption=Copyright\n"
                                          "TranslatorLabel.Caption=\n"
                                          "OKButton.Caption=OK\n"
                                          "GroupBox1.Caption=Options\n"
                                          "CheckBox1.Caption=Active\n"
                                          "TabSheet1.Caption=General\n"
                                          "TabSheet2.Caption=Details\n"
                                          "ComboBox1.Items=Low\\nNormal\\nHigh\n"
                                          "ListBox1.Items=A\\nB\n"
                                          "TabControl1.Tabs=One\\nTwo\n"
                                          "Action1.Caption=Open\n"
                                          "Menu1.Caption=File\n");
}

// Flat buttons drawing a caption of their own and the column titles of the
// data grids are translated too, and a file without them gets their
// English texts (never an empty text).
TEST_F(FormTranslatorTest, FlatButtonCaptionsAndGridColumnTitles) {
    QWidget form;
    form.setObjectName(QStringLiteral("MainForm"));
    form.setWindowTitle(QStringLiteral("Vorsal Kelmora 3.6"));
    new QVBoxLayout(&form);
    // A flat button keeps its caption in the dynamic property caption, which is what gets written
    // and translated.
    auto* query = named<QPushButton>(&form, "IEButton37");
    query->setProperty("caption", QStringLiteral("Query"));
    auto* grid = named<kelmora::ui::DBGrid>(&form, "DBGrid9");
    // The Status column has an empty title, so the written file falls back to its field name
    // Status; no key is left with an empty value.
    grid->setColumns({{"WorkOrderNo", "WO #", 58}, {"Status", "", 73}});

    FormTranslator english(&form, {}, german);
    EXPECT_TRUE(english.activate().written());
    const std::string written = read(german).toStdString();
    for (const char* line : {"IEButton37.Caption=Query\n", "DBGrid9.WorkOrderNo.Caption=WO #\n",
                             "DBGrid9.Status.Caption=Status\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    EXPECT_EQ(written.find("=\n"), std::string::npos) << "no key without its text:\n" << written;

    write(german, "[MainForm]\n"
                  "IEButton37.Caption=Abfrage\n"
                  "DBGrid9.WorkOrderNo.Caption=AA-Nr.\n"
                  "DBGrid9.Status.Caption=Zustand\n");
    // A second translator on the same form reads the edited file and changes the grid's header
    // data, while the column keeps its design width of 58.
    FormTranslator translator(&form, {}, german);
    translator.activate();
    EXPECT_EQ(query->property("caption").toString(), QStringLiteral("Abfrage"));
    auto* model = grid->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("AA-Nr."));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Zustand"));
    EXPECT_EQ(grid->dataSetModel()->columns().value(0).width, 58) << "the column keeps its width";
}

TEST_F(FormTranslatorTest, ReloadWithAnotherFileStartsFromTheDesignTimeTexts) {
    write(german, germanCaptions);
    write(QStringLiteral("Kelmora.Forms.French"), "[AboutBox]\nLabel4.Caption=Droits d'auteur\n");
    TestForm t;
    FormTranslator translator(&t.form, aboutIgnores, german);
    translator.activate();
    ASSERT_EQ(t.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("Optionen"));

    // Changing the file applies it at once without another activate. Texts the French file lacks
    // return to their design values, such as Options and the English combo items, rather than
    // keeping the German ones.
    translator.setLangFileName(QStringLiteral("Kelmora.Forms.French"));
    EXPECT_EQ(t.get<QLabel>("Label4")->text(), QStringLiteral("Droits d'auteur"));
    EXPECT_EQ(t.get<QGroupBox>("GroupBox1")->title(), QStringLiteral("Options"));
    EXPECT_EQ(t.comboItems().join(QLatin1Char('|')), QStringLiteral("Low|Normal|High"));
}

TEST_F(FormTranslatorTest, ReadOnlyFileTranslatesAndReportsThePath) {
    write(german, germanCaptions);
    QFile::setPermissions(path(german), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    TestForm t;
    FormTranslator translator(&t.form, aboutIgnores, german);
    // A file that cannot be written is still applied; activate reports its path in unwritablePath
    // and leaves the bytes unchanged.
    EXPECT_EQ(translator.activate().unwritablePath, path(german));
    EXPECT_EQ(t.get<QLabel>("Label4")->text(), QStringLiteral("Urheberrecht"));
    EXPECT_EQ(read(german), germanCaptions);
    QFile::setPermissions(path(german), QFile::ReadOwner | QFile::WriteOwner);
}

// A follower takes the main translator's file name, and is active only when the main translator
// is. While the main one is off, the follower stays English and no English.Lang file is created.
// After the main one is activated on the German file, a new follower translates the dialog. The
// main form's title is unchanged because its section has only a TabSheet2 key.
TEST_F(FormTranslatorTest, FollowersStayEnglishWhileTheMainTranslatorIsOff) {
    write(german, germanCaptions);
    QWidget mainForm;
    mainForm.setObjectName(QStringLiteral("MainForm"));
    mainForm.setWindowTitle(QStringLiteral("Vorsal Kelmora 3.6"));
    FormTranslator mainTranslator(&mainForm, {}, QStringLiteral("English.Lang"));
    QStringList messages;
    const auto sink = [&](const QString& m) { messages.push_back(m); };

    {
        TestForm dialog;
        FormTranslator translator(&dialog.form, aboutIgnores);
        kelmora::lang::followMainTranslator(mainTranslator, translator, sink);
        EXPECT_EQ(translator.langFileName(), QStringLiteral("English.Lang"));
        EXPECT_FALSE(translator.isActive());
        EXPECT_EQ(dialog.form.windowTitle(), QStringLiteral("About"));
        EXPECT_EQ(dialog.get<QLabel>("Label4")->text(), QStringLiteral("Copyright"));
        EXPECT_EQ(read(QStringLiteral("English.Lang")), "<missing>");
    }

    mainTranslator.setLangFileName(german);
    mainTranslator.activate();
    EXPECT_EQ(mainForm.windowTitle(), QStringLiteral("Vorsal Kelmora 3.6"));
    {
        TestForm dialog;
        FormTranslator translator(&dialog.form, aboutIgnores);
        kelmora::lang::followMainTranslator(mainTranslator, translator, sink);
        EXPECT_TRUE(translator.isActive());
        EXPECT_EQ(dialog.form.windowTitle(), QStringLiteral("\u00DCber"));
        EXPECT_EQ(dialog.get<QLabel>("Label1")->text(), QStringLiteral("Kelmora"));
    }
    // Neither following step passed a message to the sink.
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
