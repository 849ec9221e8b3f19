/*
 * Tests the dialog that sets the equipment flexible-field titles, opened from the main window's
 * equipment page by IEButton1 and worked through ScriptedDialogs. The fixture seeds two pieces of
 * equipment, sets the titles of fields 1 and 8, sets equipment rights and then opens the main
 * window. titles() is the data module's dataset the dialog edits, pageTitle reads the page's title
 * boxes, and stored reads the database column. Together they cover posting, cancelling, closing
 * with pending edits, the rights check, creating a missing titles row and a post refused by the
 * database.
 */
#include "dialogs/set_flexible_field_title.h"

#include "main/web_browser.h"
#include "platform/db/dataset.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/main/main_window_fixture.h"
#include "tests/main/no_browser.h"

#include <QAbstractButton>
#include <QLabel>

#include <memory>

namespace kelmora::test {
namespace {

using db::DataSetState;
using ui::ScriptedDialogs;

// The main window with its equipment page on a database of two pieces of
// equipment; the titles dialog is opened by the page's "Field Title" and
// worked by a script.
class FlexibleFieldTitles : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The settings are written before the window opens, so the dialog's captions are in
        // English.
        writeSettings(QStringLiteral("English"));
        // This level lets the tests edit titles; the rights tests lower it.
        data::session().AuthEquipments = QStringLiteral("Insert/Delete");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E1', 'Press')");
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E2', 'Lathe')");
        // Updates the titles row the database already holds; the later tests delete it to check
        // how it is created.
        exec(db, "UPDATE dbo.EquipmentFlexibleFieldLabel SET Field1 = 'Voltage', Field8 = 'Colour'");
        openMainWindow();
    }

    db::DataSet& titles() const { return (*dm)[QStringLiteral("EqFlexFieldLabelTable")]; }
    QString pageTitle(int number) const {
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("EqFlexTitle%1Edit").arg(number));
        // The placeholder never equals a real title, so a missing box fails the comparison
        // visibly.
        return edit ? edit->text() : QStringLiteral("<no such box>");
    }
    QString stored(int number) {
        // Reads the column from the single titles row.
        return execScalar(db,
                          QStringLiteral("SELECT Field%1 FROM dbo.EquipmentFlexibleFieldLabel").arg(number))
            .toString();
    }
    // Clicks "Field Title"; `script` works the dialog and returns its result.
    void openTitles(std::function<int(dialogs::TSetFlexFieldTitleForm&)> script) {
        // The answer must be queued before the click, because the click opens the modal dialog.
        // The check after the click confirms the dialog was actually shown.
        dialogs.answerModal(
            [script](QDialog& d) { return script(dynamic_cast<dialogs::TSetFlexFieldTitleForm&>(d)); });
        auto* button = form->findChild<QAbstractButton*>(QStringLiteral("IEButton1"));
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(dialogs.pendingAnswers(), 0);
    }
    static void clickIn(QDialog& d, const char* name) {
        auto* button = d.findChild<QAbstractButton*>(QString::fromLatin1(name));
        // The button name goes into the failure message so a missing button is identifiable.
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    ScriptedDialogs dialogs;
    ui::ScopedDialogs useDialogs{dialogs};
    web::ScopedBrowserEngines noBrowsers{[] { return std::make_unique<NoBrowser>(true); }};
};

TEST_P(FlexibleFieldTitles, DialogIsLaidOutInEnglishOnTheTitlesRow) {
    dialogs::TSetFlexFieldTitleForm d(*dm, form.get());
    EXPECT_EQ(d.objectName(), QStringLiteral("TSetFlexFieldTitleForm"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Flexible Field Titles"));
    EXPECT_EQ(d.size(), QSize(246, 218));
    // Title 1 is edited in DBEdit69; titles 2 to 8 are edited in DBEdit1 to DBEdit7.
    const char* edits[] = {"DBEdit69", "DBEdit1", "DBEdit2", "DBEdit3",
                           "DBEdit4",  "DBEdit5", "DBEdit6", "DBEdit7"};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        auto* edit = d.findChild<ui::DBEdit*>(QString::fromLatin1(edits[n - 1]));
        ASSERT_EQ(edit, d.titleEdit(n));
        EXPECT_EQ(edit->link().dataField(), QStringLiteral("Field%1").arg(n));
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("Label%1").arg(n))->text(),
                  QStringLiteral("Field %1").arg(n));
    }
    EXPECT_EQ(d.titleEdit(1)->text(), QStringLiteral("Voltage"));
    EXPECT_EQ(d.titleEdit(8)->text(), QStringLiteral("Colour"));
    // The button captions are read from the "caption" property, not from text().
    EXPECT_EQ(d.findChild<QAbstractButton*>(QStringLiteral("IEButton2"))->property("caption").toString(),
              QStringLiteral("Cancel"));
    EXPECT_EQ(d.findChild<QAbstractButton*>(QStringLiteral("IEButton3"))->property("caption").toString(),
              QStringLiteral("Post"));
}

TEST_P(FlexibleFieldTitles, PostedTitleShowsOnEveryEquipment) {
    db::DataSet& equipment = (*dm)[QStringLiteral("EquipmentTable")];
    ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QStringLiteral("E1")}));
    EXPECT_EQ(pageTitle(1), QStringLiteral("Voltage"));
    openTitles([this](dialogs::TSetFlexFieldTitleForm& d) {
        d.titleEdit(2)->setFocus();
        typeText(d.titleEdit(2), QStringLiteral("Pressure"));
        // Shown on the page while it is typed.
        EXPECT_EQ(pageTitle(2), QStringLiteral("Pressure"));
        // A title holds 20 characters.
        typeText(d.titleEdit(3), QStringLiteral("Maximum rated torque at"));
        clickIn(d, "IEButton3");
        return d.result();
    });
    // After Post the titles dataset is back in Browse.
    EXPECT_EQ(titles().state(), DataSetState::Browse);
    EXPECT_EQ(stored(2), QStringLiteral("Pressure"));
    EXPECT_EQ(stored(3), QStringLiteral("Maximum rated torque"));
    // The titles are one shared row, not one per equipment, so every equipment shows the same
    // titles.
    for (const char* code : {"E2", "E1"}) {
        ASSERT_TRUE(equipment.locate(QStringLiteral("EquipmentCode"), {QString::fromLatin1(code)}));
        EXPECT_EQ(pageTitle(2), QStringLiteral("Pressure")) << code;
        EXPECT_EQ(pageTitle(1), QStringLiteral("Voltage")) << code;
    }
}

TEST_P(FlexibleFieldTitles, CloseButtonKeepsTypedTitlesUntilTheNextPostOrCancel) {
    openTitles([](dialogs::TSetFlexFieldTitleForm& d) {
        typeText(d.titleEdit(1), QStringLiteral("!"));
        d.close(); // the window's close button
        return d.result();
    });
    // Closing leaves the dataset in Edit: the page shows the typed title while the database keeps
    // the old one.
    EXPECT_EQ(titles().state(), DataSetState::Edit);
    EXPECT_EQ(pageTitle(1), QStringLiteral("Voltage!"));
    EXPECT_EQ(stored(1), QStringLiteral("Voltage"));

    // The next showing starts from what was typed; Cancel drops it.
    openTitles([](dialogs::TSetFlexFieldTitleForm& d) {
        EXPECT_EQ(d.titleEdit(1)->text(), QStringLiteral("Voltage!"));
        clickIn(d, "IEButton2");
        return d.result();
    });
    EXPECT_EQ(titles().state(), DataSetState::Browse);
    EXPECT_EQ(pageTitle(1), QStringLiteral("Voltage"));
    EXPECT_EQ(stored(1), QStringLiteral("Voltage"));

    // Post with nothing typed writes nothing and closes.
    openTitles([](dialogs::TSetFlexFieldTitleForm& d) {
        clickIn(d, "IEButton3");
        // Post with no pending change still accepts the dialog.
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        return d.result();
    });
    EXPECT_EQ(titles().state(), DataSetState::Browse);
}

TEST_P(FlexibleFieldTitles, TitlesPassTheEquipmentsEditCheck) {
    data::session().AuthEquipments = QStringLiteral("Read only");
    openTitles([](dialogs::TSetFlexFieldTitleForm& d) {
        // With read-only rights the typing is ignored, and Post shows a single "Access denied!"
        // message.
        typeText(d.titleEdit(1), QStringLiteral("x"));
        EXPECT_EQ(d.titleEdit(1)->text(), QStringLiteral("Voltage"));
        clickIn(d, "IEButton3");
        return d.result();
    });
    const QList<ScriptedDialogs::Call> refusals = dialogs.calls(ScriptedDialogs::Kind::Message);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals.first().text, QStringLiteral("Access denied!"));
    EXPECT_EQ(titles().state(), DataSetState::Browse);
    EXPECT_EQ(stored(1), QStringLiteral("Voltage"));
}

TEST_P(FlexibleFieldTitles, MissingTitlesRowIsMadeOnlyWithTheEquipmentsEditLevel) {
    struct Case {
        const char* level;
        bool made;
    };
    const Case cases[] = {{"Read only", false}, {"Update", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The window is destroyed before the data module it uses. The titles row is deleted and
        // rights are set before reopening, so the new module loads an empty table.
        form.reset();
        dm.reset();
        exec(db, "DELETE FROM dbo.EquipmentFlexibleFieldLabel");
        data::session().AuthEquipments = QString::fromLatin1(c.level);
        openMainWindow();
        // Clears the calls recorded by earlier cases, so the message count below covers only this
        // case.
        dialogs.clear();
        ASSERT_TRUE(titles().isEmpty());
        openTitles([&c](dialogs::TSetFlexFieldTitleForm& d) {
            typeText(d.titleEdit(4), QStringLiteral("R"));
            // With read-only rights no row is made, so the box stays empty; with Update rights the
            // typing lands in a new row.
            EXPECT_EQ(d.titleEdit(4)->text(), c.made ? QStringLiteral("R") : QString());
            clickIn(d, "IEButton3");
            return d.result();
        });
        const QList<ScriptedDialogs::Call> messages = dialogs.calls(ScriptedDialogs::Kind::Message);
        EXPECT_EQ(titles().state(), DataSetState::Browse);
        EXPECT_EQ(execScalar(db, "SELECT COUNT(*) FROM dbo.EquipmentFlexibleFieldLabel").toInt(),
                  c.made ? 1 : 0);
        if (c.made) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(stored(4), QStringLiteral("R"));
            EXPECT_EQ(pageTitle(4), QStringLiteral("R"));
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.first().text, QStringLiteral("Access denied!"));
            EXPECT_EQ(pageTitle(4), QString());
        }
    }
}

TEST_P(FlexibleFieldTitles, FailedPostKeepsTheDialogOpenAndTheTitlesPending) {
    openTitles([this](dialogs::TSetFlexFieldTitleForm& d) {
        typeText(d.titleEdit(1), QStringLiteral("2"));
        // Another client changes the row meanwhile: this one is refused.
        {
            // A second connection changes the row between the edit and the post, so the post is
            // refused.
            QSqlDatabase other = database->connect(QStringLiteral("other-client"));
            exec(other, "UPDATE dbo.EquipmentFlexibleFieldLabel SET Field1 = 'Amps'");
            other.close();
        }
        // The connection is removed only after its handle has gone out of scope, since Qt expects
        // no open handles on removal.
        QSqlDatabase::removeDatabase(QStringLiteral("other-client"));
        clickIn(d, "IEButton3");
        // After the refusal the dialog stays open with result 0, and the typed text is kept
        // pending.
        EXPECT_EQ(d.result(), 0) << "the dialog stays open";
        EXPECT_EQ(titles().state(), DataSetState::Edit);
        EXPECT_EQ(d.titleEdit(1)->text(), QStringLiteral("Voltage2"));
        // Cancel then shows the stored titles.
        clickIn(d, "IEButton2");
        return d.result();
    });
    EXPECT_EQ(dialogs.calls(ScriptedDialogs::Kind::Error).size(), 1);
    EXPECT_EQ(titles().state(), DataSetState::Browse);
    // Refresh reloads the row, so the page shows the other client's value.
    titles().refresh();
    EXPECT_EQ(pageTitle(1), QStringLiteral("Amps"));
}

// The TEST_P cases above run only through this instantiation.
KELMORA_INSTANTIATE_ENGINES(FlexibleFieldTitles);

} // namespace
} // namespace kelmora::test
