/*
 * Tests the user-rights dialog TAuthorityForm, once per database engine that
 * KELMORA_INSTANTIATE_ENGINES instantiates. The AuthorityDialog fixture seeds a fresh database and
 * points the program folder at a temporary directory whose local settings carry the login. It also
 * scripts every dialog the form would show. Its helpers drive the form as a user does, through key
 * events and button clicks, and read the User and MaintenanceAuthority tables directly to check
 * what was stored. The tests cover opening, default rights rows, inserting, renaming, password
 * changes, deleting, the protection of Admin, the sign-in path and translated captions.
 */
#include "app/authority.h"
#include "app/splash.h"
#include "data/database_alias.h"
#include "data/maintenance_dm.h"
#include "data/password.h"
#include "platform/db/connection.h"
#include "platform/widgets/dataset_actions.h"
#include "platform/widgets/dataset_grid.h"
#include "platform/widgets/db_controls.h"
#include "platform/widgets/form_translator.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/test_database.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>
#include <utility>
#include <vector>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;
using Kind = ui::ScriptedDialogs::Kind;
using Row = std::pair<QString, QString>; // area, level

// The six rows a user without rights rows gets. Tests compare rowsOf against this vector, and
// rowsOf sorts by RowKey, so this order is the order in which the rows are written.
const std::vector<Row> kDefaultRows = {{"Requests", "Read only"},   {"Work Orders", "Read only"},
                                       {"Equipments", "Read only"}, {"Maintenance Plans", "Read only"},
                                       {"Calendar", "Read only"},   {"Descriptions", "Read only"}};

// The user-rights dialog on a fresh database (seeded with "Admin" and its
// six rows), logging in through the local settings of a temporary program
// folder, with a scripted dialogs service.
class AuthorityDialog : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The base may skip an engine or fail its own setup; every step below needs its database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Makes the test database the one the main alias names, so connections the form opens by
        // that alias reach it.
        database->installAsMainAlias();
        // Points the program folder at the temporary directory, so the form reads the
        // localsettings.dat written next.
        qputenv("KELMORA_HOME", home.path().toUtf8());
        QFile f(QDir(home.path()).filePath(QStringLiteral("localsettings.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The login the form's connection reads: the test database's user, under the SQLServer
        // section.
        f.write("[SQLServer]\r\nloginName=" + database->user().toUtf8() + "\r\n");
        f.close();
        // From here on, messages, confirmations, errors and modal dialogs are recorded in script
        // and answered by it rather than shown.
        use = std::make_unique<ui::ScopedDialogs>(script);
    }
    void TearDown() override {
        use.reset();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }

    void addUser(const QString& name, const std::vector<Row>& rows = {}) {
        // The password is hashed as the program stores it, from a value known for each name: "pw-"
        // followed by the name.
        insertUser(db, name, kelmora::password::hash(QStringLiteral("pw-") + name));
        for (const Row& row : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) VALUES (?, ?, ?)",
                 {name, row.first, row.second});
    }
    // The rights rows of a user in the order they were written.
    std::vector<Row> rowsOf(const QString& name) {
        QSqlQuery q(db);
        q.prepare(
            "SELECT ScreenName, Authority FROM dbo.MaintenanceAuthority WHERE UserName = ? ORDER BY RowKey");
        q.addBindValue(name);
        EXPECT_TRUE(q.exec());
        std::vector<Row> rows;
        while (q.next())
            rows.emplace_back(q.value(0).toString(), q.value(1).toString());
        return rows;
    }
    int count(const char* table) {
        // The table name is put into the statement text rather than bound, because a table cannot
        // be a bound parameter; callers pass fixed names only.
        return execScalar(db, QStringLiteral("SELECT COUNT(*) FROM dbo.%1").arg(QLatin1String(table)))
            .toInt();
    }
    bool userExists(const QString& name) {
        return execScalar(db, "SELECT COUNT(*) FROM dbo.User WHERE UserName = ?", {name}).toInt() == 1;
    }
    QString storedPassword(const QString& name) {
        return execScalar(db, "SELECT Password FROM dbo.User WHERE UserName = ?", {name}).toString();
    }

    std::unique_ptr<TAuthorityForm> shownForm() {
        // Shown modelessly, so the test can drive the form and read the tables while it stays
        // open.
        auto form = std::make_unique<TAuthorityForm>();
        form->show();
        return form;
    }
    // Types into a box as the user does (replacing what it shows).
    static void type(QLineEdit* box, const QString& text) {
        // With everything selected, the first key replaces the whole text, so the box ends up
        // holding exactly the typed text. An empty text becomes a Delete on the selection.
        box->selectAll();
        if (text.isEmpty()) {
            key(box, Qt::Key_Delete);
            return;
        }
        for (const QChar c : text)
            key(box, Qt::Key_unknown, QString(c));
    }
    static void key(QWidget* widget, int k, const QString& text = {}) {
        // sendEvent delivers synchronously, so the form's key handlers have run by the time type
        // returns.
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &up);
    }
    static void moveTo(TAuthorityForm& form, const QString& user) {
        // Moving the current user makes the detail table follow to that user's rows; if the name
        // is not found, it is printed with the failure.
        ASSERT_TRUE(form.AuthorityTable->locate(QStringLiteral("UserName"), {user})) << user.toStdString();
    }
    // Insert, type the name and the password, post.
    static void postNewUser(TAuthorityForm& form, const QString& name, const QString& password) {
        // New puts the users table into Insert state. Save posts, and a refused post leaves the
        // table in Insert.
        form.dbSBtnNew1->click();
        type(form.DBEdit1, name);
        type(form.DBEdit23, password);
        form.dbSBtnSave3->click();
    }
    QStringList messages() const {
        QStringList out;
        // Only plain messages are gathered; confirmations and errors are recorded under other
        // kinds.
        for (const ScriptedDialogs::Call& c : script.calls(Kind::Message))
            out << c.text;
        return out;
    }

    QTemporaryDir home;
    ScriptedDialogs script;
    std::unique_ptr<ui::ScopedDialogs> use;
};

// Admin and bob make 2 users. Admin's 6 seeded rows and bob's 1 row make the 7 rows counted after
// the dialog closes, which shows that opening added no rows for a user who already has some.
TEST_P(AuthorityDialog, OpensModallyOnItsOwnConnectionWithTheUsersAndTheirRows) {
    addUser(QStringLiteral("bob"), {{"Requests", "Insert"}});
    bool inspected = false;
    // The callback answers the modal dialog while it is still open, inspecting it and then
    // accepting it.
    script.answerModal([&](QDialog& dialog) {
        auto& form = dynamic_cast<TAuthorityForm&>(dialog);
        inspected = true;
        EXPECT_EQ(form.objectName(), "AuthorityForm");
        EXPECT_EQ(form.windowTitle(), "Authority");
        EXPECT_EQ(form.connection().databaseName(), "MaintenanceDM");
        EXPECT_EQ(form.AuthorityTable->recordCount(), 2);
        EXPECT_EQ(form.AuthorityDetailTable->recordCount(), 6) << "Admin's seeded rows";
        moveTo(form, QStringLiteral("bob"));
        EXPECT_EQ(form.AuthorityDetailTable->recordCount(), 1);
        EXPECT_EQ(form.DBEdit1->text(), "bob");
        return int(QDialog::Accepted);
    });
    app::openAuthorityForm();
    EXPECT_TRUE(inspected);
    // No connection named MaintenanceDM is left after openAuthorityForm returns, so the connection
    // the dialog made went away with it.
    EXPECT_EQ(db::Connection::find(QStringLiteral("MaintenanceDM")), nullptr)
        << "its connection went with it";
    EXPECT_EQ(count("MaintenanceAuthority"), 7) << "users with rows get none";
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(AuthorityDialog, UsesTheDataModulesConnectionWhenThereIsOne) {
    // An open connection already carries the data module's name; the form is expected to use it
    // rather than make its own.
    db::Connection module(QStringLiteral("MaintenanceDM"), data::kMainAlias);
    module.setParam(QStringLiteral("USER NAME"), database->user());
    module.open();
    auto form = shownForm();
    EXPECT_EQ(&form->connection(), &module);
    postNewUser(*form, QStringLiteral("dora"), QStringLiteral("secret"));
    EXPECT_TRUE(userExists(QStringLiteral("dora")));
    EXPECT_EQ(rowsOf(QStringLiteral("dora")), kDefaultRows);
}

TEST_P(AuthorityDialog, MovingOntoAUserWithoutRowsWritesTheSixDefaultRowsOnly) {
    addUser(QStringLiteral("bob"));
    addUser(QStringLiteral("carol"), {{"Calendar", "Update"}});
    auto form = shownForm();
    // carol has one row, so moving onto her adds nothing. bob has none, so moving onto him writes
    // the six defaults.
    moveTo(*form, QStringLiteral("carol"));
    EXPECT_EQ(rowsOf(QStringLiteral("carol")), std::vector<Row>({{"Calendar", "Update"}}))
        << "one row: nothing added";
    moveTo(*form, QStringLiteral("bob"));
    EXPECT_EQ(rowsOf(QStringLiteral("bob")), kDefaultRows);
    EXPECT_EQ(form->AuthorityDetailTable->recordCount(), 6) << "the grid shows the rows written";
    // Moving away and back checks that defaults are written only while a user has no rows: the
    // second visit finds six rows and adds none.
    moveTo(*form, QStringLiteral("Admin"));
    moveTo(*form, QStringLiteral("bob"));
    EXPECT_EQ(rowsOf(QStringLiteral("bob")).size(), 6u) << "written once";
}

TEST_P(AuthorityDialog, ANewUserIsStoredWithItsSixRowsAndAHashedPassword) {
    auto form = shownForm();
    const int rowsBefore = count("MaintenanceAuthority");
    form->dbSBtnNew1->click();
    ASSERT_EQ(form->AuthorityTable->state(), db::DataSetState::Insert);
    // Rights rows are written only when the insert is posted, never when it begins.
    EXPECT_EQ(count("MaintenanceAuthority"), rowsBefore) << "beginning an insert writes nothing";
    // Only the seeded Admin exists at this point.
    EXPECT_EQ(count("User"), 1);
    // While inserting only Post and Cancel are offered.
    EXPECT_FALSE(form->dbSBtnNew1->isEnabled());
    EXPECT_FALSE(form->dbSBtnDelete1->isEnabled());
    EXPECT_FALSE(form->dbSBtnEdit3->isEnabled());
    EXPECT_TRUE(form->dbSBtnSave3->isEnabled());
    EXPECT_TRUE(form->dbSBtnCancel3->isEnabled());

    type(form->DBEdit1, QStringLiteral("smith"));
    type(form->DBEdit23, QStringLiteral("s3cret pass"));
    form->dbSBtnSave3->click();
    // Browse after the click means the post succeeded; if it did not, the joined messages show
    // why.
    ASSERT_EQ(form->AuthorityTable->state(), db::DataSetState::Browse) << messages().join('|').toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("smith")), kDefaultRows);
    const QString stored = storedPassword(QStringLiteral("smith"));
    EXPECT_TRUE(kelmora::password::isHash(stored)) << "never stored in the clear";
    EXPECT_TRUE(kelmora::password::verify(stored, QStringLiteral("s3cret pass")));
    // A password that differs only in letter case must not verify.
    EXPECT_FALSE(kelmora::password::verify(stored, QStringLiteral("S3cret pass")));
    // Posting fills UserNameKey from the name.
    EXPECT_EQ(execScalar(db, "SELECT UserNameKey FROM dbo.User WHERE UserName = 'smith'").toString(),
              "smith");
    EXPECT_TRUE(form->DBEdit23->text().isEmpty()) << "the typed password does not stay";
    EXPECT_EQ(form->AuthorityDetailTable->recordCount(), 6);
    EXPECT_TRUE(form->dbSBtnNew1->isEnabled());
    EXPECT_TRUE(script.calls().isEmpty());
}

TEST_P(AuthorityDialog, ARefusedNewUserLeavesNoUserAndNoRows) {
    addUser(QStringLiteral("bob"), {{"Requests", "Insert"}});
    // Accented capitals check that the duplicate test ignores letter case beyond ASCII as well,
    // for example "ÑAND Ú" against "ñandú".
    addUser(QStringLiteral("\u00D1and\u00FA"));
    const struct {
        QString name;
        QString password;
        QString message;
    } cases[] = {
        {"ADMIN", "pw", "The user \"ADMIN\" already exists."},
        {"Bob", "pw", "The user \"Bob\" already exists."},
        {"\u00F1AND\u00DA", "pw", "The user \"\u00F1AND\u00DA\" already exists."},
        {"", "pw", "A user name is required."},
        {"   ", "pw", "A user name is required."},
        {QString(26, 'x'), "pw", "A user name can have at most 25 characters."},
        {"nopass", "", "A new user needs a password."},
    };
    auto form = shownForm();
    // Each refused case shows exactly one message, keeps the table in Insert and writes no user or
    // row; Cancel then returns to Browse for the next case. Blank names are refused like empty
    // ones, and 26 characters is one more than the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        script.clear();
        const int users = count("User");
        const int rows = count("MaintenanceAuthority");
        postNewUser(*form, c.name, c.password);
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_EQ(form->AuthorityTable->state(), db::DataSetState::Insert) << "still being typed";
        EXPECT_EQ(count("User"), users);
        EXPECT_EQ(count("MaintenanceAuthority"), rows);
        form->dbSBtnCancel3->click();
        EXPECT_EQ(form->AuthorityTable->state(), db::DataSetState::Browse);
    }
    // 25 characters fit, counted as characters: 25 emoji are 50 UTF-16 units.
    script.clear();
    // 25 plain characters, the longest name allowed, are accepted and get their six rows.
    postNewUser(*form, QString(25, 'y'), QStringLiteral("pw"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(rowsOf(QString(25, 'y')).size(), 6u);
    const QString wrench = QStringLiteral("\U0001F527");
    QString wrenches;
    form->dbSBtnNew1->click();
    form->DBEdit1->selectAll();
    for (int i = 0; i < 25; ++i) {
        // The wrench lies outside the Basic Multilingual Plane and is two UTF-16 units long, so 25
        // of them are 25 characters but 50 units, and the name must still pass the length check.
        key(form->DBEdit1, Qt::Key_unknown, wrench); // one key, one character
        wrenches += wrench;
    }
    type(form->DBEdit23, QStringLiteral("pw"));
    form->dbSBtnSave3->click();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(rowsOf(wrenches).size(), 6u);
}

TEST_P(AuthorityDialog, AFailureWhileWritingTheRowsTakesTheUserBackToo) {
    auto form = shownForm();
    // The rights table gone: the rows cannot be written.
    QSqlQuery alter(db);
    // With the rights table renamed, writing the default rows fails after the user row is
    // inserted, so the test shows that the user insert is undone as well.
    ASSERT_TRUE(alter.exec("ALTER TABLE dbo.MaintenanceAuthority RENAME TO MaintenanceAuthorityGone"));
    postNewUser(*form, QStringLiteral("smith"), QStringLiteral("pw"));
    EXPECT_FALSE(script.calls(Kind::Error).isEmpty()) << "the error is shown";
    EXPECT_EQ(form->AuthorityTable->state(), db::DataSetState::Insert);
    EXPECT_FALSE(userExists(QStringLiteral("smith")));
    // The form stays in Insert with the name still typed, so the user can try again.
    EXPECT_EQ(form->DBEdit1->text(), "smith") << "what was typed stays";
}

TEST_P(AuthorityDialog, ARenamedUserKeepsItsRowsAndItsPassword) {
    // The rows include an area and a level outside the defaults, to show that a rename moves rows
    // as they are rather than rewriting them.
    const std::vector<Row> rows = {{"Requests", "Insert"}, {"Calendar", "None"}, {"Custom", "anything"}};
    addUser(QStringLiteral("bob"), rows);
    const QString hash = storedPassword(QStringLiteral("bob"));
    auto form = shownForm();
    // A new name, then only the letter case changed; the first key typed
    // over the selected name starts the edit.
    const std::pair<QString, QString> renames[] = {{"bob", "robert"}, {"robert", "Robert"}};
    for (const auto& [oldName, newName] : renames) {
        SCOPED_TRACE(newName.toStdString());
        moveTo(*form, oldName);
        type(form->DBEdit1, newName);
        form->dbSBtnSave3->click();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        ASSERT_TRUE(userExists(newName))
            << execScalar(db, "SELECT MAX(UserName) FROM dbo.User").toString().toStdString();
        EXPECT_FALSE(userExists(oldName));
        EXPECT_EQ(rowsOf(newName), rows);
        EXPECT_TRUE(rowsOf(oldName).empty());
        // The password box stayed empty during the rename, so the stored hash must be untouched.
        EXPECT_EQ(storedPassword(newName), hash) << "an empty password box leaves the password";
        EXPECT_EQ(form->AuthorityDetailTable->recordCount(), 3);
    }
    // Renaming onto another user's name is refused and changes nothing.
    form->dbSBtnEdit3->click();
    type(form->DBEdit1, QStringLiteral("admin"));
    form->dbSBtnSave3->click();
    // "admin" clashes with "Admin" because names are compared regardless of case.
    EXPECT_EQ(messages(), QStringList{"The user \"admin\" already exists."});
    form->dbSBtnCancel3->click();
    EXPECT_EQ(rowsOf(QStringLiteral("Robert")), rows);
    EXPECT_EQ(rowsOf(QStringLiteral("Admin")).size(), 6u);
}

TEST_P(AuthorityDialog, ANewPasswordIsStoredAsAHashAndNeverShown) {
    addUser(QStringLiteral("bob"), {{"Requests", "Insert"}});
    const QString oldHash = storedPassword(QStringLiteral("bob"));
    auto form = shownForm();
    moveTo(*form, QStringLiteral("bob"));

    // No widget of the dialog shows the stored password.
    const auto shown = [&] {
        QStringList texts;
        for (QLineEdit* box : form->findChildren<QLineEdit*>())
            texts << box->displayText();
        for (ui::DBGrid* grid : {form->DBGrid1, form->DBGrid2}) {
            QAbstractItemModel* m = grid->model();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole})
                        texts << m->data(m->index(r, c), role).toString();
            for (int c = 0; c < m->columnCount(); ++c)
                texts << m->headerData(c, Qt::Horizontal).toString();
        }
        return texts.join('\n');
    };
    EXPECT_FALSE(shown().contains(oldHash));
    // No text shows the name of the hash scheme either.
    EXPECT_FALSE(shown().contains(QStringLiteral("argon2")));
    EXPECT_FALSE(shown().contains(QStringLiteral("Password"))) << "no password column";
    EXPECT_EQ(form->DBEdit23->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form->DBEdit23->text().isEmpty());

    // Typing a password begins the edit; posting stores its hash.
    type(form->DBEdit23, QStringLiteral("new-pw"));
    EXPECT_EQ(form->AuthorityTable->state(), db::DataSetState::Edit);
    EXPECT_FALSE(shown().contains(QStringLiteral("new-pw")));
    form->dbSBtnSave3->click();
    const QString newHash = storedPassword(QStringLiteral("bob"));
    EXPECT_NE(newHash, oldHash);
    EXPECT_TRUE(kelmora::password::verify(newHash, QStringLiteral("new-pw")));
    EXPECT_TRUE(form->DBEdit23->text().isEmpty());
    EXPECT_FALSE(shown().contains(newHash));
    EXPECT_EQ(rowsOf(QStringLiteral("bob")).size(), 1u) << "editing a user writes no rows";

    // A password typed and cancelled changes nothing.
    type(form->DBEdit23, QStringLiteral("other"));
    form->dbSBtnCancel3->click();
    EXPECT_TRUE(form->DBEdit23->text().isEmpty());
    EXPECT_EQ(storedPassword(QStringLiteral("bob")), newHash);
}

TEST_P(AuthorityDialog, DeleteAsksThenRemovesTheUserWithItsRows) {
    const std::vector<Row> rows = {{"Requests", "Insert"}, {"Calendar", "None"}, {"Descriptions", "Update"}};
    addUser(QStringLiteral("bob"), rows);
    const std::vector<Row> adminRows = rowsOf(QStringLiteral("Admin"));
    auto form = shownForm();
    moveTo(*form, QStringLiteral("bob"));

    // The next confirmation is answered with Cancel, so nothing may be deleted.
    script.answer(false); // Cancel
    form->dbSBtnDelete1->click();
    ASSERT_EQ(script.calls(Kind::ConfirmOkCancel).size(), 1);
    EXPECT_EQ(script.calls(Kind::ConfirmOkCancel).front().text, "Delete record?");
    EXPECT_TRUE(userExists(QStringLiteral("bob")));
    EXPECT_EQ(rowsOf(QStringLiteral("bob")), rows);

    script.answer(true); // OK
    form->dbSBtnDelete1->click();
    EXPECT_FALSE(userExists(QStringLiteral("bob")));
    EXPECT_TRUE(rowsOf(QStringLiteral("bob")).empty());
    EXPECT_EQ(rowsOf(QStringLiteral("Admin")), adminRows);
    EXPECT_EQ(form->AuthorityTable->recordCount(), 1);
    EXPECT_EQ(script.calls(Kind::Error).size(), 0);
}

TEST_P(AuthorityDialog, AdminIsNeverDeletedButLowerCaseAdminIs) {
    const std::vector<Row> adminRows = rowsOf(QStringLiteral("Admin"));
    ASSERT_EQ(adminRows.size(), 6u);
    {
        auto form = shownForm();
        moveTo(*form, QStringLiteral("Admin"));
        script.answer(true);
        form->dbSBtnDelete1->click();
        // Only the confirmation was recorded: deleting Admin is refused without any message.
        EXPECT_EQ(script.calls().size(), 1) << "the question only; no message";
        EXPECT_TRUE(userExists(QStringLiteral("Admin")));
        EXPECT_EQ(rowsOf(QStringLiteral("Admin")), adminRows);
    }
    // Names are unique regardless of case, so "admin" exists only without "Admin".
    exec(db, "UPDATE dbo.User SET UserName = 'admin' WHERE UserName = 'Admin'");
    exec(db, "UPDATE dbo.MaintenanceAuthority SET UserName = 'admin' WHERE UserName = 'Admin'");
    addUser(QStringLiteral("bob"), {{"Requests", "Insert"}});
    auto form = shownForm();
    moveTo(*form, QStringLiteral("admin"));
    script.clear();
    script.answer(true);
    form->dbSBtnDelete1->click();
    EXPECT_FALSE(userExists(QStringLiteral("admin")));
    EXPECT_TRUE(rowsOf(QStringLiteral("admin")).empty());
    EXPECT_EQ(rowsOf(QStringLiteral("bob")).size(), 1u);
}

TEST_P(AuthorityDialog, AdminIsNeverRenamed) {
    auto form = shownForm();
    // Both a new name and a change of letter case only are refused for Admin.
    for (const QString& newName : {QStringLiteral("Boss"), QStringLiteral("admin")}) {
        SCOPED_TRACE(newName.toStdString());
        script.clear();
        moveTo(*form, QStringLiteral("Admin"));
        type(form->DBEdit1, newName);
        form->dbSBtnSave3->click();
        EXPECT_EQ(messages(), QStringList{"The user \"Admin\" cannot be renamed."});
        // A refused rename keeps the table in Edit with the typed name.
        EXPECT_EQ(form->AuthorityTable->state(), db::DataSetState::Edit) << "still being typed";
        form->dbSBtnCancel3->click();
    }
    EXPECT_TRUE(userExists(QStringLiteral("Admin")));
    EXPECT_EQ(rowsOf(QStringLiteral("Admin")).size(), 6u);
    // A new password for the administrator is taken.
    moveTo(*form, QStringLiteral("Admin"));
    type(form->DBEdit23, QStringLiteral("new admin pw"));
    script.clear();
    form->dbSBtnSave3->click();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(
        kelmora::password::verify(storedPassword(QStringLiteral("Admin")), QStringLiteral("new admin pw")));
}

// Column 1 offers the five levels in a drop-down, yet setData accepts any text in both columns,
// and posting stores it as Admin's first row.
TEST_P(AuthorityDialog, TheRightsGridTakesAnyTextAndOffersTheLevels) {
    auto form = shownForm();
    ui::DataSetModel* model = form->DBGrid2->dataSetModel();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Screen Name");
    EXPECT_EQ(model->dropDownItems(1).texts,
              QStringList({"None", "Read only", "Insert", "Update", "Insert/Delete"}));
    ASSERT_TRUE(model->setData(model->index(0, 0), QStringLiteral("Somewhere")));
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("Whatever")));
    form->AuthorityDetailTable->post();
    EXPECT_EQ(rowsOf(QStringLiteral("Admin")).front(), Row("Somewhere", "Whatever"));
}

TEST_P(AuthorityDialog, OpenedFromTheSignInScreenItWritesBesideTheSignInsConnection) {
    // The hooks are cleared so that no earlier test's hooks remain, and the dialog is routed to
    // the application's own opener.
    signInHooks() = SignInHooks{};
    signInHooks().openAuthorityForm = [] { app::openAuthorityForm(); };
    script.answerModal([&](QDialog& dialog) {
        auto& form = dynamic_cast<TAuthorityForm&>(dialog);
        postNewUser(form, QStringLiteral("smith"), QStringLiteral("pw"));
        return int(QDialog::Accepted);
    });
    {
        // The sign-in form is destroyed at the end of this scope, before the hooks are reset and
        // the tables are checked.
        TSplashForm signIn;
        signIn.show();
        signIn.UserEdit->setEditText(QStringLiteral("Admin"));
        signIn.Edit2->setText(TestDatabase::adminPassword());
        // Admin's name and password are entered first; Author1 then opens the rights dialog
        // through the hook, on the sign-in's behalf.
        signIn.Author1->trigger();
        // No pending answer means the modal callback ran, so the dialog was opened and the user
        // posted.
        EXPECT_EQ(script.pendingAnswers(), 0) << "the dialog was shown";
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
    }
    signInHooks() = SignInHooks{};
    EXPECT_TRUE(userExists(QStringLiteral("smith")));
    EXPECT_EQ(rowsOf(QStringLiteral("smith")), kDefaultRows);
}

TEST_P(AuthorityDialog, CaptionsFollowTheMainTranslatorOnlyWhenOneIsOn) {
    {
        auto form = shownForm();
        // With no main translator given, the form's translator is off, and the captions are the
        // English ones.
        EXPECT_FALSE(form->translator().isActive());
        EXPECT_EQ(form->Button1->text(), "Close");
        EXPECT_EQ(form->dbSBtnNew1->text(), "Insert");
    }
    // A forms file for an invented language in the program folder, with the AuthorityForm section
    // mapping object.Caption keys to texts.
    QFile file(QDir(home.path()).filePath(QStringLiteral("Kelmora.Forms.Testish")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[AuthorityForm]\nAuthorityForm.Caption=Rechten\nButton1.Caption=Sluiten\n"
               "dbSBtnNew1.Caption=Nieuw\n");
    file.close();
    QWidget mainForm;
    mainForm.setObjectName(QStringLiteral("MainForm"));
    widgets::FormTranslator mainTranslator(&mainForm, {}, QStringLiteral("Kelmora.Forms.Testish"));
    // Made while the main translator is still off, so its captions stay English.
    TAuthorityForm englishStill(nullptr, &mainTranslator);
    englishStill.show();
    EXPECT_EQ(englishStill.Button1->text(), "Close") << "the main translator is off";
    // Every check below depends on the main translator being on.
    ASSERT_TRUE(mainTranslator.activate().written());
    TAuthorityForm form(nullptr, &mainTranslator);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Rechten");
    EXPECT_EQ(form.Button1->text(), "Sluiten");
    EXPECT_EQ(form.dbSBtnNew1->text(), "Nieuw");
    EXPECT_EQ(form.dbSBtnSave3->text(), "Post") << "missing texts stay English";
}

// Runs every test of the fixture once for each engine the macro lists.
KELMORA_INSTANTIATE_ENGINES(AuthorityDialog);

} // namespace
} // namespace kelmora::test
