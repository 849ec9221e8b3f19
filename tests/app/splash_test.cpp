/*
 * Tests the sign-in dialog, TSplashForm, and the program's start-up sequence on every database
 * engine the instantiation macro provides. The SignIn fixture installs the test database as the
 * main alias, writes a localsettings.dat file with the database login, clears the session and the
 * sign-in hooks, and routes dialogs to a script. Tests drive the form by setting texts, sending
 * key events and clicking buttons. They then check the session's user name and six area levels,
 * the alerts, the stored password values, and the counts of password verifications and statements
 * run. The Startup fixture wraps the data module and main window steps with recorders, so
 * startUp's creation order and early exits can be checked.
 */
#include "app/splash.h"
#include "app/startup.h"
#include "data/database_alias.h"
#include "data/password.h"
#include "data/session.h"
#include "platform/db/errors.h"
#include "platform/widgets/ie_button.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kelmora::test {
namespace {

using ui::ScriptedDialogs;
using Kind = ui::ScriptedDialogs::Kind;

// Every refused attempt must produce exactly this title and text, compared as "title|text".
const QString kLoginError = QStringLiteral("Login Error");
const QString kNotValid = QStringLiteral("User name or password is not valid !");

// The sign-in dialog on a fresh database, with the program folder in a
// temporary directory and a scripted dialogs service.
class SignIn : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // When the engine is unavailable the base class skips, and nothing below may touch the
        // missing database.
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
        writeSettings();
        data::session().clear();
        // Resets the hooks so a wizard or authority hook from an earlier test cannot run here.
        signInHooks() = SignInHooks{};
        // Built last and held by pointer, so it exists only after the skip check, and TearDown can
        // drop it before the session is cleared.
        use = std::make_unique<ui::ScopedDialogs>(script);
    }
    void TearDown() override {
        use.reset();
        signInHooks() = SignInHooks{};
        data::session().clear();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }

    // localsettings.dat with the test database's login and `more` lines.
    void writeSettings(const QByteArray& more = {}) {
        writeFile("localsettings.dat",
                  "[SQLServer]\r\nloginName=" + database->user().toUtf8() + "\r\n" + more);
    }
    void writeFile(const char* name, const QByteArray& text) {
        // The name is joined to the home folder and no folders are created, so it must be a plain
        // file name.
        QFile f(QDir(home.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A user with the test password (stored hashed) and rights rows.
    void addUser(const QString& name, const std::vector<RightsRow>& rows = {}) {
        // Every added user shares the administrator's test password hash, so tests sign in with
        // adminPassword() whatever the user.
        insertUser(db, name, TestDatabase::adminPasswordHash());
        for (const RightsRow& row : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) VALUES (?, ?, ?)",
                 {name, row.first, row.second});
    }
    QString storedPassword(const QString& user) {
        return execScalar(db, "SELECT Password FROM dbo.User WHERE UserName = ?", {user}).toString();
    }

    // A dialog as the program shows it (FormShow has run).
    std::unique_ptr<TSplashForm> shownForm() {
        auto form = std::make_unique<TSplashForm>();
        form->show();
        return form;
    }
    static void type(TSplashForm& form, const QString& user, const QString& password) {
        form.UserEdit->setEditText(user);
        form.Edit2->setText(password);
    }
    // Sends press and release synchronously, so the form reacts before the next line without a
    // message loop.
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(widget, &up);
    }
    QStringList alerts() const {
        QStringList out;
        // Joins title and text with '|', matching the form of kLoginError + "|" + kNotValid in the
        // expectations.
        for (const ScriptedDialogs::Call& c : script.calls(Kind::Alert))
            out << c.title + QLatin1Char('|') + c.text;
        return out;
    }
    static QStringList levels() {
        const data::Session& s = data::session();
        // The same six areas, in the same order, as the expected lists in the cases.
        return {s.AuthRequests,         s.AuthWorkOrders, s.AuthEquipments,
                s.AuthMaintenancePlans, s.AuthCalendar,   s.AuthDescriptions};
    }

    QTemporaryDir home;
    ScriptedDialogs script;
    std::unique_ptr<ui::ScopedDialogs> use;
};

TEST_P(SignIn, ListsEveryUserAndStartsWithAdminAndTheConfiguredPassword) {
    addUser(QStringLiteral("Carla"));
    addUser(QStringLiteral("Bert"));
    {
        auto form = shownForm();
        QStringList items;
        for (int i = 0; i < form->UserEdit->count(); ++i)
            items << form->UserEdit->itemText(i);
        // Admin comes from the seeded database; the list is sorted by name.
        EXPECT_EQ(items, QStringList({"Admin", "Bert", "Carla"}));
        EXPECT_EQ(form->UserEdit->currentText(), "Admin");
        EXPECT_EQ(form->Edit2->text(), "") << "no built-in password";
        EXPECT_EQ(form->Edit2->echoMode(), QLineEdit::Password);
    }
    // A [SignIn] Password entry fills the password box of the next form shown.
    writeSettings("[SignIn]\r\nPassword=pre filled\r\n");
    auto form = shownForm();
    EXPECT_EQ(form->Edit2->text(), "pre filled");
    // Neither form raised any dialog.
    EXPECT_TRUE(script.calls().isEmpty());
}

TEST_P(SignIn, ShowsItsPictureAndButtonsWhereTheyAreDrawn) {
    auto form = shownForm();
    EXPECT_EQ(form->objectName(), "SplashForm");
    EXPECT_EQ(form->size(), QSize(344, 344));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The picture is 5 pixels taller than the 344 by 344 form.
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(344, 349)) << "the picture comes from the resources";
    EXPECT_EQ(form->UserEdit->geometry(), QRect(199, 231, 129, 21));
    EXPECT_EQ(form->Edit2->geometry(), QRect(199, 268, 130, 18));
    const std::vector<std::pair<TIEButton*, QPoint>> buttons = {{form->IEButton1, {235, 292}},
                                                                {form->IEButton2, {278, 292}}};
    for (const auto& [button, at] : buttons) {
        EXPECT_EQ(button->geometry(), QRect(at, QSize(41, 33)));
        EXPECT_EQ(button->glyph().size(), QSize(36, 18));
        EXPECT_EQ(button->numGlyphs(), 2);
        EXPECT_EQ(button->margin(), 3);
        EXPECT_EQ(button->transparentColor(), QColor(128, 128, 0));
        EXPECT_EQ(button->color(), QColor(105, 105, 182));
    }
    EXPECT_EQ(form->Label3->text(), "www.vorsal.example");
    EXPECT_EQ(form->TranslatorLabel->text(), "");
    // Only Label3 is left out of translation.
    EXPECT_EQ(form->smlFormLangRes1.ignoredControls(), QStringList({"Label3"}));
}

TEST_P(SignIn, TakesTheLoginFromTheSettingsRecord) {
    // The empty Password= key joins [SQLServer], while Language sits in its own section; both end
    // up in the single settings record.
    writeSettings("Password=\r\n[ProgramSettings]\r\nLanguage=English\r\n");
    // Not shown, so this checks what construction alone opens.
    auto form = std::make_unique<TSplashForm>();
    ASSERT_TRUE(form->MDatabase.isOpen());
    db::MemTable& settings = *form->LocalSettingsTable;
    EXPECT_EQ(settings.recordCount(), 1);
    EXPECT_EQ(settings["SQLUser"].asString(), database->user());
    EXPECT_EQ(settings["Language"].asString(), "English");
    EXPECT_EQ(form->MDatabase.param("USER NAME"), database->user());
    EXPECT_TRUE(form->AuthorityTable->isActive());
    EXPECT_TRUE(form->AuthorityDetailTable->isActive());
}

TEST_P(SignIn, UnreachableDatabaseRunsTheWizardAndOpensAgainAfterIt) {
    db::AliasConfig broken = database->alias();
    // SQLite points below folders that do not exist; other engines name a database that does not
    // exist.
    if (engine() == Engine::SQLite)
        broken.database = home.filePath("no/such/folder/kelmora.db");
    else
        broken.database = QStringLiteral("kt_no_such_database");
    db::setAliasOverride(data::kMainAlias, broken);

    // A wizard that repairs nothing: the tables cannot open, which the
    // default error dialog reports; signing in then reports again.
    int wizardRuns = 0;
    // Replaces the real wizard with a counter that repairs nothing.
    signInHooks().runConnectionWizard = [&] { ++wizardRuns; };
    {
        auto form = shownForm();
        EXPECT_EQ(wizardRuns, 1);
        EXPECT_FALSE(form->AuthorityTable->isActive());
        EXPECT_GE(script.calls(Kind::Error).size(), 1);
        const qsizetype errors = script.calls(Kind::Error).size();
        type(*form, "Admin", TestDatabase::adminPassword());
        form->IEButton1->click();
        EXPECT_FALSE(form->signedIn());
        // The failed sign-in adds exactly one error on top of those raised while opening.
        EXPECT_EQ(script.calls(Kind::Error).size(), errors + 1);
        EXPECT_TRUE(alerts().isEmpty());
    }

    // A wizard that repairs: the user table's opening connects again.
    script.clear();
    signInHooks().runConnectionWizard = [&] {
        ++wizardRuns;
        // Reinstalling the alias is the repair, so the retry after the wizard connects.
        database->installAsMainAlias();
    };
    auto form = shownForm();
    EXPECT_EQ(wizardRuns, 2);
    EXPECT_TRUE(form->AuthorityTable->isActive());
    EXPECT_EQ(form->LocalSettingsTable->recordCount(), 2) << "one settings record per connection attempt";
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
    type(*form, "Admin", TestDatabase::adminPassword());
    form->IEButton1->click();
    EXPECT_TRUE(form->signedIn());
}

// The levels the rights rows of a user give, by the catalogue texts of the
// language in use.
struct LevelCase {
    // Names the case in the trace output.
    const char* what;
    const char* language; // nullptr: English
    // Rights rows as area name and level pairs, stored for the user in this order.
    std::vector<RightsRow> rows;
    QStringList expected; // Requests, Work Orders, Equipments, Plans, Calendar, Descriptions
};

TEST_P(SignIn, RightsRowsSetTheAreaLevels) {
    // A constants file that gives other names for the Requests and Calendar areas only.
    writeFile("Kelmora.Constants.Turkish",
              "[SplashForm]\r\nStrAuthRequests=Talepler\r\nStrAuthCalendar=Takvim\r\n");
    const QString all = QStringLiteral("Insert/Delete");
    const QString ro = QStringLiteral("Read only");
    const std::vector<LevelCase> cases = {
        {"no rows", nullptr, {}, {"", "", "", "", "", ""}},
        {"one row per area",
         nullptr,
         {{"Requests", ro},
          {"Work Orders", all},
          {"Equipments", "None"},
          {"Maintenance Plans", ro},
          {"Calendar", all},
          {"Descriptions", ro}},
         {ro, all, "None", ro, all, ro}},
        {"unknown area and other letter case ignored",
         nullptr,
         {{"Spare Parts", all}, {"requests", all}, {"Requests ", all}, {"Calendar", ro}},
         {"", "", "", "", ro, ""}},
        {"the later row of one area wins",
         nullptr,
         {{"Requests", ro}, {"Requests", all}},
         {all, "", "", "", "", ""}},
        // Rows keep the language they were written in: the names of a
        // language whose file the program has count in any language.
        {"another language's names count with its file",
         nullptr,
         {{"Talepler", all}, {"Takvim", ro}},
         {all, "", "", "", ro, ""}},
        {"a language without a file is not known",
         nullptr,
         {{"Anforderungen", all}, {"Kalender", ro}},
         {"", "", "", "", "", ""}},
        {"the active language's names count",
         "Turkish",
         {{"Requests", ro}, {"Talepler", all}, {"Takvim", ro}, {"Work Orders", ro}},
         {all, ro, "", "", ro, ""}},
        {"English names count in another language",
         "Turkish",
         {{"Equipments", all}, {"Calendar", all}},
         {"", "", all, "", all, ""}},
    };
    int n = 0;
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new user per case (User1, User2 and so on), so rows from earlier cases never mix in.
        const QString user = QStringLiteral("User%1").arg(++n);
        addUser(user, c.rows);
        // Writes the language line only when the case names one; otherwise the settings hold just
        // the login.
        writeSettings(c.language ? QByteArray("[ProgramSettings]\r\nLanguage=") + c.language + "\r\n"
                                 : QByteArray());
        data::session().clear();
        auto form = shownForm();
        type(*form, user, TestDatabase::adminPassword());
        form->IEButton1->click();
        ASSERT_TRUE(form->signedIn());
        // For "unknown area and other letter case ignored": neither "Spare Parts", "requests" nor
        // "Requests " matches, so only Calendar gets "Read only", at index 4.
        EXPECT_EQ(levels(), c.expected);
        EXPECT_EQ(data::session().CurrentUserName, user);
    }
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_P(SignIn, SignInWritesTheSessionAndKeepsNoPassword) {
    auto form = shownForm();
    type(*form, "Admin", TestDatabase::adminPassword());
    // Return in the password box signs in.
    press(form->Edit2, Qt::Key_Return);
    ASSERT_TRUE(form->signedIn());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    const data::Session& s = data::session();
    EXPECT_EQ(s.CurrentUserName, "Admin");
    // Neither the session nor the box keeps the password after signing in.
    EXPECT_EQ(s.CurrentUserPassword, "");
    EXPECT_EQ(form->Edit2->text(), "");
    EXPECT_EQ(levels(), QStringList(6, QStringLiteral("Insert/Delete"))) << "the seeded rights of Admin";
    EXPECT_TRUE(form->MDatabase.isOpen()) << "the connection stays open for the run";
}

struct RefusalCase {
    const char* what;
    const char* user;
    const char* password;
};

TEST_P(SignIn, WrongLoginShowsTheAlertAndChangesNothing) {
    const QString pw = TestDatabase::adminPassword();
    const std::vector<RefusalCase> cases = {
        {"password in other letter case", "Admin", "ADMIN-TEST-PW"},
        {"password with a trailing blank", "Admin", "admin-test-pw "},
        {"empty password", "Admin", ""},
        {"unknown user", "Nobody", "admin-test-pw"},
        {"a user name that only begins like one", "Adm", "admin-test-pw"},
        {"empty user name", "", "admin-test-pw"},
    };
    // The case literals are written around this exact value.
    ASSERT_EQ(pw, QStringLiteral("admin-test-pw"));
    auto form = shownForm();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        script.clear();
        type(*form, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        press(form->Edit2, Qt::Key_Return);
        // The script is cleared for every case, so this is exactly one alert per attempt.
        EXPECT_EQ(alerts(), QStringList({kLoginError + "|" + kNotValid}));
        EXPECT_FALSE(form->signedIn());
        EXPECT_TRUE(form->isVisible());
        // A refused attempt leaves both entries as they were typed.
        EXPECT_EQ(form->UserEdit->currentText(), QString::fromUtf8(c.user));
        EXPECT_EQ(form->Edit2->text(), QString::fromUtf8(c.password));
        EXPECT_EQ(levels(), QStringList(6, QString()));
        EXPECT_EQ(data::session().CurrentUserName, "");
    }
    // Failed attempts leave the stored hash in place.
    EXPECT_TRUE(password::isHash(storedPassword("Admin")));
}

TEST_P(SignIn, OnlyEscAndEnterInThePasswordBoxAct) {
    auto form = shownForm();
    type(*form, "Admin", TestDatabase::adminPassword());
    const int items = form->UserEdit->count();
    QWidget* userBox = form->UserEdit->lineEdit();
    // In the user box, Return, Enter and Esc all do nothing.
    press(userBox, Qt::Key_Return);
    press(userBox, Qt::Key_Enter);
    press(userBox, Qt::Key_Escape);
    EXPECT_FALSE(form->signedIn());
    EXPECT_FALSE(form->quitRequested());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->UserEdit->count(), items) << "Enter adds no item";
    EXPECT_EQ(form->UserEdit->currentText(), "Admin");
    EXPECT_TRUE(script.calls().isEmpty());

    // The text argument is what makes the box insert a character.
    press(form->Edit2, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(form->Edit2->text(), TestDatabase::adminPassword() + "x") << "other keys edit the box";
    // Esc in the password box requests quitting and rejects the dialog.
    press(form->Edit2, Qt::Key_Escape);
    EXPECT_TRUE(form->quitRequested());
    EXPECT_FALSE(form->signedIn());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(data::session().CurrentUserName, "");
}

TEST_P(SignIn, LegacyPlainPasswordIsReplacedByItsHash) {
    // Stores an old-style password as plain text.
    exec(db, "UPDATE dbo.User SET Password = ? WHERE UserName = ?", {"Plain4", "Admin"});
    auto form = shownForm();
    // Differs only in letter case, and is refused.
    type(*form, "Admin", "plain4");
    form->IEButton1->click();
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_EQ(storedPassword("Admin"), "Plain4") << "a refused attempt changes nothing";

    type(*form, "Admin", "Plain4");
    form->IEButton1->click();
    ASSERT_TRUE(form->signedIn());
    const QString stored = storedPassword("Admin");
    EXPECT_TRUE(password::isHash(stored));
    EXPECT_TRUE(password::verify(stored, "Plain4"));
    EXPECT_FALSE(password::verify(stored, "plain4"));
    EXPECT_EQ(levels(), QStringList(6, QStringLiteral("Insert/Delete"))) << "the rights rows still belong";

    // The next sign-in takes the hash.
    form.reset();
    data::session().clear();
    auto again = shownForm();
    type(*again, "Admin", "Plain4");
    again->IEButton1->click();
    EXPECT_TRUE(again->signedIn());
    EXPECT_EQ(storedPassword("Admin"), stored);
}

struct GateCase {
    const char* what;
    const char* user;
    const char* password;
    bool opens;
};

TEST_P(SignIn, AuthorityOpensOnlyForTheAdministratorWithThePassword) {
    addUser(QStringLiteral("Bert"));
    int opened = 0;
    // Counts openings instead of showing the authority form.
    signInHooks().openAuthorityForm = [&] { ++opened; };
    auto attempt = [&](TSplashForm& form, const GateCase& c) {
        SCOPED_TRACE(c.what);
        script.clear();
        const int before = opened;
        type(form, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        // Ctrl+A in the password box runs the administrator check.
        press(form.Edit2, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(opened - before, c.opens ? 1 : 0);
        EXPECT_EQ(alerts(), c.opens ? QStringList() : QStringList({kLoginError + "|" + kNotValid}));
        EXPECT_FALSE(form.Edit2->hasSelectedText()) << "Ctrl+A is no select-all here";
        EXPECT_FALSE(form.signedIn());
        EXPECT_EQ(data::session().CurrentUserName, "");
    };
    const std::vector<GateCase> cases = {
        {"Admin", "Admin", "admin-test-pw", true},
        {"another user with the right password", "Bert", "admin-test-pw", false},
        {"Admin with a wrong password", "Admin", "wrong", false},
        {"unknown user", "Nobody", "admin-test-pw", false},
    };
    {
        auto form = shownForm();
        for (const GateCase& c : cases)
            attempt(*form, c);
        // The pop-up item does the same.
        type(*form, "Admin", TestDatabase::adminPassword());
        form->Author1->trigger();
        // One opening from the first case and one from the action.
        EXPECT_EQ(opened, 2);
        EXPECT_EQ(form->Author1->text(), "Authority");
        EXPECT_EQ(form->Author1->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    }
    // The administrator spelt "admin" (user names are unique regardless of
    // letter case, so it replaces "Admin"): found whatever the case typed,
    // the administrator when typed as one of the two spellings.
    exec(db, "UPDATE dbo.User SET UserName = ? WHERE UserName = ?", {"admin", "Admin"});
    auto form = shownForm();
    attempt(*form, {"admin", "admin", "admin-test-pw", true});
    attempt(*form, {"Admin after the rename", "Admin", "admin-test-pw", true});
    attempt(*form, {"ADMIN", "ADMIN", "admin-test-pw", false});
}

// The name is found regardless of letter case (also beyond ASCII); the
// session keeps it as typed and the rights rows are the stored user's.
TEST_P(SignIn, FindsTheUserRegardlessOfLetterCaseAndKeepsTheTypedName) {
    addUser(QStringLiteral("Carla"), {{"Requests", "Update"}});
    // Stored with precomposed accented letters.
    addUser(QStringLiteral("\u00D1and\u00FA"), {{"Calendar", "Insert"}});
    addUser(QStringLiteral("Stra\u00DFe"), {{"Descriptions", "None"}});
    const struct {
        const char* typed;
        QStringList levels;
    } cases[] = {
        {"CARLA", {"Update", "", "", "", "", ""}},
        {"carla", {"Update", "", "", "", "", ""}},
        {"\u00F1AND\u00DA", {"", "", "", "", "Insert", ""}},
        {"N\u0303andu\u0301", {"", "", "", "", "Insert", ""}},
        {"STRASSE", {"", "", "", "", "", "None"}},
        {"ADMIN", QStringList(6, QStringLiteral("Insert/Delete"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        data::session().clear();
        auto form = shownForm();
        type(*form, QString::fromUtf8(c.typed), TestDatabase::adminPassword());
        form->IEButton1->click();
        ASSERT_TRUE(form->signedIn());
        // The session keeps the name as typed, not as stored.
        EXPECT_EQ(data::session().CurrentUserName, QString::fromUtf8(c.typed));
        EXPECT_EQ(levels(), c.levels);
    }
    EXPECT_TRUE(alerts().isEmpty());
}

// Only the two exact spellings make the administrator: "ADMIN" typed for
// Admin is an ordinary user, and a user stored as "ADMIN" typed "admin"
// is recorded as stored.
TEST_P(SignIn, TheAdministratorIsOnlyTheExactSpelling) {
    int opened = 0;
    signInHooks().openAuthorityForm = [&] { ++opened; };
    {
        auto form = shownForm();
        // ADMIN typed for the stored Admin is not the administrator, so the authority check
        // refuses it.
        type(*form, "ADMIN", TestDatabase::adminPassword());
        form->Author1->trigger();
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(alerts().size(), 1);
    }
    exec(db, "UPDATE dbo.User SET UserName = ? WHERE UserName = ?", {"ADMIN", "Admin"});
    script.clear();
    auto form = shownForm();
    type(*form, "admin", TestDatabase::adminPassword());
    form->Author1->trigger();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(alerts().size(), 1);
    form->IEButton1->click();
    ASSERT_TRUE(form->signedIn());
    // Unlike an ordinary user, this name is recorded as stored, not as typed.
    EXPECT_EQ(data::session().CurrentUserName, "ADMIN");
}

TEST_P(SignIn, AUserWithoutAStoredPasswordNeverSignsIn) {
    // One user with an empty stored password and one inserted without any password.
    insertUser(db, QStringLiteral("empty"), QString(""));
    insertUser(db, QStringLiteral("null"));
    auto form = shownForm();
    for (const char* user : {"empty", "null"})
        for (const char* typed : {"", "x"}) {
            SCOPED_TRACE(std::string(user) + " / " + typed);
            script.clear();
            type(*form, QString::fromLatin1(user), QString::fromLatin1(typed));
            form->IEButton1->click();
            EXPECT_FALSE(form->signedIn());
            EXPECT_EQ(alerts(), QStringList({kLoginError + "|" + kNotValid}));
        }
}

// Whatever is stored (a hash, an old plain password of any length, nothing,
// no user at all), an attempt costs one Argon2id verification.
TEST_P(SignIn, EveryAttemptSpendsOnePasswordVerification) {
    insertUser(db, QStringLiteral("plain"), QStringLiteral("Plain4"));
    insertUser(db, QStringLiteral("nothing"), QString(""));
    auto form = shownForm();
    const std::pair<const char*, const char*> attempts[] = {
        {"Admin", "wrong"}, {"plain", "x"}, {"plain", "Plain4-longer"}, {"nothing", ""},
        {"Nobody", "x"},    {"", "x"},      {"plain", "Plain4"},
    };
    for (const auto& [user, typed] : attempts) {
        SCOPED_TRACE(std::string(user) + " / " + typed);
        // The counter difference must be exactly one for every attempt, including an unknown or
        // empty user name.
        const quint64 before = password::verificationsRun();
        type(*form, QString::fromLatin1(user), QString::fromLatin1(typed));
        form->IEButton1->click();
        EXPECT_EQ(password::verificationsRun() - before, 1u);
    }
    EXPECT_TRUE(form->signedIn()) << "the last attempt was right";
}

// Filling the list and signing in read a fixed number of statements,
// however many users there are (the rights rows are read once, for the
// user who signs in).
TEST_P(SignIn, ReadsTheUsersAndRightsInStatementsThatDoNotGrowWithTheUsers) {
    // Users accumulate across calls: the second call adds 40 more on top of the first 2. Each user
    // gets two rights rows, so a per-user read would make the count grow.
    const auto statements = [&](int users) {
        for (int i = 0; i < users; ++i) {
            const QString name = QStringLiteral("user%1-%2").arg(users).arg(i);
            addUser(name, {{"Requests", "Update"}, {"Calendar", "None"}});
        }
        data::session().clear();
        // Built without showing, so the count starts after the constructor and covers filling the
        // list and signing in.
        auto form = std::make_unique<TSplashForm>();
        const qint64 before = form->MDatabase.statementsRun();
        form->show();
        type(*form, QStringLiteral("user%1-0").arg(users), TestDatabase::adminPassword());
        form->IEButton1->click();
        EXPECT_TRUE(form->signedIn());
        EXPECT_EQ(data::session().AuthRequests, "Update");
        return form->MDatabase.statementsRun() - before;
    };
    const qint64 few = statements(2);
    const qint64 many = statements(40);
    EXPECT_GT(few, 0);
    // 2 and 42 extra users must cost the same number of statements.
    EXPECT_EQ(many, few);
}

// The start-up sequence, driven without a message loop.
class Startup : public SignIn {
protected:
    void SetUp() override {
        SignIn::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Starts from the real steps and then replaces only the two below.
        steps = app::programSteps();
        const auto dataModule = steps.createDataModule;
        // Records the step, then runs the real data module creation.
        steps.createDataModule = [this, dataModule] {
            created << "data module";
            return dataModule();
        };
        // A plain widget keeps the real main window out of the test.
        steps.createMainWindow = [this] {
            created << "main window";
            return std::make_unique<QWidget>();
        };
    }
    app::StartupSteps steps;
    QStringList created;
};

TEST_P(Startup, QuittingCreatesNothingMore) {
    const std::vector<std::pair<const char*, std::function<void(TSplashForm&)>>> quits = {
        {"quit button", [](TSplashForm& f) { f.IEButton2->click(); }},
        {"Esc in the password box", [](TSplashForm& f) { press(f.Edit2, Qt::Key_Escape); }},
        {"window closed", [](TSplashForm& f) { f.close(); }},
    };
    for (const auto& [what, quit] : quits) {
        SCOPED_TRACE(what);
        auto how = quit;
        // `how` is copied into the answer, which runs when startUp shows the sign-in modally.
        script.answerModal([how](QDialog& d) {
            auto& form = dynamic_cast<TSplashForm&>(d);
            form.show();
            how(form);
            return form.result();
        });
        app::StartedProgram started = app::startUp(steps);
        EXPECT_FALSE(started.runs());
        // Quitting is a normal end, with exit code 0.
        EXPECT_EQ(started.exitCode, 0);
        EXPECT_TRUE(created.isEmpty());
        // No connection under that name was registered.
        EXPECT_EQ(db::Connection::find(QStringLiteral("MaintenanceDM")), nullptr);
        EXPECT_EQ(data::session().CurrentUserName, "");
        EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
    }
}

TEST_P(Startup, SignInThenDataModuleThenMainWindow) {
    script.answerModal([](QDialog& d) {
        auto& form = dynamic_cast<TSplashForm&>(d);
        form.show();
        type(form, "Admin", TestDatabase::adminPassword());
        form.IEButton1->click();
        return form.result();
    });
    app::StartedProgram started = app::startUp(steps);
    ASSERT_TRUE(started.runs());
    // The data module is created before the main window, and only after signing in.
    EXPECT_EQ(created, QStringList({"data module", "main window"}));
    ASSERT_NE(started.dataModule, nullptr);
    EXPECT_TRUE(started.dataModule->MaintenanceDatabase.isOpen());
    EXPECT_EQ(data::session().CurrentUserName, "Admin");
    // The sign-in dialog is kept, with its connection open, in the started program.
    EXPECT_TRUE(started.signIn->MDatabase.isOpen());
    EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
}

TEST_P(Startup, DataModuleErrorIsReportedAndEndsTheProgram) {
    steps.createDataModule = [this]() -> std::unique_ptr<data::TMaintenanceDataModule> {
        created << "data module";
        // Records the step, then fails as a database error would.
        throw db::DatabaseError(QStringLiteral("the tables cannot be opened"));
    };
    script.answerModal([](QDialog& d) {
        auto& form = dynamic_cast<TSplashForm&>(d);
        type(form, "Admin", TestDatabase::adminPassword());
        form.IEButton1->click();
        return form.result();
    });
    app::StartedProgram started = app::startUp(steps);
    EXPECT_FALSE(started.runs());
    // The error ends the program with exit code 1, before the main window is created.
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(created, QStringList({"data module"}));
    const auto errors = script.calls(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    // The error dialog shows the exception's message unchanged.
    EXPECT_EQ(errors[0].text, "the tables cannot be opened");
}

TEST(StartupApplication, TitleAndHelpFile) {
    // Saved so the name can be restored after the rename check.
    const QString name = QApplication::applicationName();
    app::prepareApplication();
    EXPECT_EQ(QApplication::applicationName(), "Vorsal Kelmora");
    EXPECT_EQ(app::applicationHelpFile(), "KELMORA.HLP");
    // No display name of its own (it follows the application name): the
    // window system would append one to every window title.
    QApplication::setApplicationName(QStringLiteral("Renamed"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Renamed");
    QApplication::setApplicationName(name);
}

// Runs each parameterized fixture once for every engine the macro lists.
KELMORA_INSTANTIATE_ENGINES(SignIn);
KELMORA_INSTANTIATE_ENGINES(Startup);

} // namespace
} // namespace kelmora::test
