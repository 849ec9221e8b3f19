/*
 * Tests the database connection wizard, TDBConnectionForm, whose constructor checks the main alias
 * and, when it cannot connect, creates a missing database after asking twice for an administrator
 * password, then connects a second time. The wizard shows itself, with an error script, only when
 * that second attempt fails. The fixture points the program's home variable at a temporary folder
 * and installs scripted dialogs, so each queued answer handles one modal dialog in the order the
 * wizard opens them. Each test then checks that no answers are left over, counts the message,
 * modal and error calls, and inspects the files and password hashes left behind. The PostgreSQL
 * cases need a reachable server and drop the role they create.
 */
#include "app/check_db_connection.h"

#include "data/database_alias.h"
#include "data/maintenance_dm.h"
#include "data/password.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/scram_check.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using kelmora::ui::ScriptedDialogs;
using Kind = kelmora::ui::ScriptedDialogs::Kind;

void writeFile(const QString& path, const QByteArray& content) {
    // Creates any missing parent folders first, so tests can place files deep in nested paths.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // WriteOnly truncates, so an existing file is replaced rather than appended to.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program folder and the alias lead into a temporary folder; the
// dialogs answer from a script.
class ConnectionWizard : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is kept so TearDown can restore it; the wizard looks for its settings
        // below this folder.
        m_oldHome = qgetenv("KELMORA_HOME");
        qputenv("KELMORA_HOME", home.path().toUtf8());
    }
    void TearDown() override {
        qputenv("KELMORA_HOME", m_oldHome);
        // Drops the alias overrides that useSQLite set, so the next test starts from the default
        // alias.
        kelmora::db::clearAliasOverrides();
    }

    // The file need not exist; a missing file is the case in which the wizard creates the
    // database.
    void useSQLite(const QString& file) {
        kelmora::db::AliasConfig alias;
        alias.driver = QStringLiteral("QSQLITE");
        alias.database = file;
        kelmora::db::setAliasOverride(kelmora::data::kMainAlias, alias);
    }
    // Queues what the user types into the next masked box.
    void type(const QString& text, const char* box) {
        // The text is captured by value because the answer runs later, when the wizard opens its
        // prompt. A wrong box name or a box without password echo fails the test. A dialog that is
        // not an input dialog is rejected, so the wizard never receives the text.
        script.answerModal([text, box](QDialog& d) {
            EXPECT_EQ(d.objectName(), QString::fromLatin1(box));
            auto* input = qobject_cast<QInputDialog*>(&d);
            EXPECT_NE(input, nullptr);
            if (!input)
                return int(QDialog::Rejected);
            EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
            input->setTextValue(text);
            return int(QDialog::Accepted);
        });
    }
    // Queues the wizard's own showing; `seen` receives what it showed.
    struct Shown {
        // Stays false when the wizard never reached its own modal showing.
        bool shown = false;
        QString title, heading, script, button;
        // True only when the button both hid the form and turned the result into Rejected.
        bool closedByButton = false;
    };
    // `seen` is captured by reference, so it must outlive the wizard constructed after this call.
    void expectWizard(Shown& seen) {
        script.answerModal([&seen](QDialog& d) {
            auto* form = qobject_cast<TDBConnectionForm*>(&d);
            EXPECT_NE(form, nullptr);
            if (!form)
                return int(QDialog::Rejected);
            seen.shown = true;
            seen.title = form->windowTitle();
            seen.heading = form->Label4->text();
            seen.script = form->ScriptMemo->toPlainText();
            seen.button = form->Button1->text();
            // As on the screen: shown, then closed by "CLOSE".
            form->show();
            // Setting 42 first means that a Rejected result afterwards can only come from the
            // button click.
            form->setResult(42);
            form->Button1->click();
            seen.closedByButton = !form->isVisible() && form->result() == QDialog::Rejected;
            // The wizard receives the outcome the button produced.
            return form->result();
        });
    }
    // Reads the stored password over a separate connection named "look". The inner scope destroys
    // the query and the database handle before removeDatabase, so Qt finds the connection no
    // longer in use. The result is empty when there is no Admin row.
    QString adminHash(const QString& file) {
        QString hash;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            c.setDatabaseName(file);
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec("SELECT Password FROM User WHERE UserName = 'Admin'"));
            if (q.next())
                hash = q.value(0).toString();
            q.finish();
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return hash;
    }

    QTemporaryDir home;
    ScriptedDialogs script;
    // Members are built in declaration order, so script exists before it is handed to this guard,
    // and the guard is destroyed first.
    kelmora::ui::ScopedDialogs use{script};

private:
    QByteArray m_oldHome;
};

TEST_F(ConnectionWizard, ReachableDatabaseMeansNothingHappens) {
    kelmora::test::TestDatabase database(kelmora::db::Engine::SQLite);
    database.installAsMainAlias();
    {
        TDBConnectionForm wizard;
        // While it exists, the wizard is registered in the global DBConnectionForm, and its
        // destructor clears it again.
        EXPECT_EQ(DBConnectionForm, &wizard);
        EXPECT_TRUE(wizard.ConnectionDB.isOpen());
        EXPECT_TRUE(wizard.setupResult().script.isEmpty());
        EXPECT_TRUE(wizard.ScriptMemo->toPlainText().isEmpty());
    }
    EXPECT_EQ(DBConnectionForm, nullptr);
    // A reachable database needs no dialog at all.
    EXPECT_TRUE(script.calls().isEmpty());
}

TEST_F(ConnectionWizard, FirstStartCreatesTheDatabaseWithThePasswordChosen) {
    struct Case {
        const char* name;
        QStringList typed; // pairs of first and second entry
        int messages;      // "must not be empty" / "differ" boxes
        QString chosen;
    };
    const Case cases[] = {
        {"typed the same twice", {"S3cret'\\pw", "S3cret'\\pw"}, 0, "S3cret'\\pw"},
        {"differing, then the same", {"one", "two", "three", "three"}, 1, "three"},
        {"empty, then the same", {"", "four", "four"}, 1, "four"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        // Each case gets its own folder (db1, db2, db3), so a database created by one case cannot
        // make the next one reachable.
        const QString file = home.filePath(QStringLiteral("db%1/kelmora.db").arg(++run));
        useSQLite(file);
        // Traced for "differing, then the same": one, then two (mismatch, one message), then three
        // and three, which gives four prompts. For "empty, then the same": the empty entry is
        // followed by no confirmation prompt, then four and four, which gives three prompts and
        // one message.
        for (int i = 0; i < c.typed.size();) {
            type(c.typed[i], "AdminPasswordDialog");
            if (c.typed[i++].isEmpty())
                continue;
            type(c.typed[i++], "ConfirmPasswordDialog");
        }
        {
            TDBConnectionForm wizard;
            EXPECT_TRUE(wizard.ConnectionDB.isOpen()); // the second attempt worked
            EXPECT_TRUE(wizard.setupResult().changed);
            // The script shown in the memo must never contain the chosen password in plain text.
            EXPECT_FALSE(wizard.setupResult().script.join('\n').contains(c.chosen));
        }
        EXPECT_EQ(script.pendingAnswers(), 0);
        EXPECT_EQ(script.calls(Kind::Message).size(), c.messages);
        EXPECT_EQ(script.calls(Kind::Modal).size(), c.typed.size()); // the wizard itself never showed
        EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
        const QString hash = adminHash(file);
        EXPECT_TRUE(kelmora::password::isHash(hash));
        // The first case mixes a quote and a backslash, so the hash must verify against the exact
        // characters typed.
        EXPECT_TRUE(kelmora::password::verify(hash, c.chosen));
    }
}

TEST_F(ConnectionWizard, ShowsItselfOnlyWhenTheSecondAttemptFails) {
    // A file that is no database is left alone, so both attempts fail.
    const QString broken = home.filePath("broken/kelmora.db");
    // 1500 bytes of text that SQLite cannot open as a database.
    writeFile(broken, QByteArray("not a database\n").repeated(100));
    const QByteArray before = readFile(broken);
    useSQLite(broken);
    Shown seen;
    expectWizard(seen);
    {
        TDBConnectionForm wizard;
        EXPECT_FALSE(wizard.ConnectionDB.isOpen());
    }
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Database Connection Wizard");
    EXPECT_EQ(seen.heading, "Database Connection Error");
    EXPECT_EQ(seen.button, "CLOSE");
    EXPECT_TRUE(seen.closedByButton);
    EXPECT_TRUE(seen.script.contains(broken));
    EXPECT_TRUE(seen.script.contains("left unchanged"));
    // The wizard must not overwrite or repair the file: it stays byte for byte the same.
    EXPECT_EQ(readFile(broken), before);
    EXPECT_EQ(script.calls(Kind::Modal).size(), 1);

    // Declining the password: nothing created, the wizard says why.
    script.clear();
    const QString missing = home.filePath("declined/kelmora.db");
    useSQLite(missing);
    // Rejects the administrator password prompt, so nothing is created and the wizard then shows
    // itself.
    script.answerModal(int(QDialog::Rejected));
    Shown declined;
    expectWizard(declined);
    { TDBConnectionForm wizard; }
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_TRUE(declined.shown);
    EXPECT_TRUE(declined.script.contains("No administrator password was given"));
    // Not even the folder of the database is created.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("declined")));
}

// How far a window's centre lies from the screen's.
int offCentre(const QWidget& w) {
    // Manhattan distance between the window frame's centre and the centre of the primary screen's
    // available area; 0 means exactly centred.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    return (w.frameGeometry().center() - centre).manhattanLength();
}

TEST_F(ConnectionWizard, PromptsOpenCentredAndLongErrorsWrap) {
    // A database deep in folders with long names: the wizard's error names it.
    const QString file =
        home.filePath(QStringLiteral("a-folder-with-a-rather-long-name/and-another-one-below-it/"
                                     "and-a-third-one-for-good-measure/kelmora.db"));
    useSQLite(file);
    int promptOffCentre = -1;
    script.answerModal([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "AdminPasswordDialog");
        d.show(); // placed as on the screen
        promptOffCentre = offCentre(d);
        // Equal minimum and maximum size means the prompt cannot be resized.
        EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "one size: no resize handle";
        d.hide();
        return int(QDialog::Rejected); // declined: nothing is created, the wizard says why
    });
    int wizardOffCentre = -1;
    int wrappedLines = 0;
    int scrollWidth = -1;
    script.answerModal([&](QDialog& d) {
        auto& form = dynamic_cast<TDBConnectionForm&>(d);
        form.show();
        wizardOffCentre = offCentre(form);
        // A horizontal scrollbar maximum of 0 means no line needs sideways scrolling.
        scrollWidth = form.ScriptMemo->horizontalScrollBar()->maximum();
        for (QTextBlock b = form.ScriptMemo->document()->begin(); b.isValid(); b = b.next())
            wrappedLines += b.layout()->lineCount() - 1;
        form.Button1->click();
        return form.result();
    });
    { TDBConnectionForm wizard; }
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_GE(promptOffCentre, 0);
    // A tolerance of up to 4 pixels allows for rounding when centring.
    EXPECT_LE(promptOffCentre, 4);
    EXPECT_GE(wizardOffCentre, 0);
    EXPECT_LE(wizardOffCentre, 4);
    EXPECT_EQ(scrollWidth, 0);
    EXPECT_GT(wrappedLines, 0);
}

TEST_F(ConnectionWizard, UnwritableHomeIsSaidBeforeAnyPassword) {
    // The default database lives in the user's data folder; here that
    // folder lies below a plain file, so it can never be made.
    writeFile(home.filePath("not-a-folder"), "x");
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // The data folder is set below a plain file, so the default SQLite path cannot be created.
    qputenv("XDG_DATA_HOME", home.filePath("not-a-folder/share").toUtf8());
    // The guard restores or unsets the variable even if a later ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] {
        if (oldDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldDataHome);
    });
    // No alias override is set here, so the wizard uses this default file.
    ASSERT_TRUE(kelmora::db::defaultSqliteFile().startsWith(home.filePath("not-a-folder/")));
    Shown seen;
    expectWizard(seen);
    {
        TDBConnectionForm wizard;
        EXPECT_FALSE(wizard.ConnectionDB.isOpen());
    }
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_EQ(script.calls(Kind::Modal).size(), 1); // the wizard only: no password was asked
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.script.contains("cannot be created")) << seen.script.toStdString();
    EXPECT_TRUE(seen.script.contains(home.filePath("not-a-folder"))) << seen.script.toStdString();
}

TEST_F(ConnectionWizard, OversizedSettingsAreSaidAndNothingIsTried) {
    const QString table = home.filePath("pf/Vorsal/LocalSettings.DB");
    // ProgramFilesDir tells the wizard where to look for the installation's LocalSettings.DB
    // table, in a fixed subfolder.
    writeFile(home.filePath("localsettings.dat"),
              QStringLiteral("[ConnectionWizard]\nProgramFilesDir=%1\n").arg(home.filePath("pf")).toUtf8());
    // A header followed by 1,048,576 semicolons, which together exceed one megabyte.
    writeFile(table, "[LocalSettings]\nSQLUser=big\n" + QByteArray(1024 * 1024, ';'));
    const QString file = home.filePath("db/kelmora.db");
    useSQLite(file);
    Shown seen;
    expectWizard(seen);
    {
        TDBConnectionForm wizard;
        EXPECT_FALSE(wizard.ConnectionDB.isOpen());
    }
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_EQ(script.calls(Kind::Modal).size(), 1); // no password asked
    EXPECT_TRUE(seen.script.contains(table)) << seen.script.toStdString();
    EXPECT_TRUE(seen.script.contains("1 MB"));
    // The size check happens before any attempt, so the database folder is never made.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("db")));
}

TEST_F(ConnectionWizard, PostgresTablesAndRoleMadeWithTheLoginOfTheLocalSettingsTable) {
    QString why;
    // Without a server the test skips only when the switch is set to 1; otherwise it fails with
    // the reason.
    if (!kelmora::test::TestDatabase::postgresAvailable(&why)) {
        if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
            GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
        FAIL() << why.toStdString();
    }
    // Eight hex digits from a fresh UUID give each run its own role name, so repeated runs do not
    // collide.
    const QString role = QStringLiteral("kw_wizard_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    {
        kelmora::test::TestDatabase database(kelmora::db::Engine::PostgreSQL, false);
        database.installAsMainAlias();
        writeFile(home.filePath("localsettings.dat"),
                  QStringLiteral("[ConnectionWizard]\nProgramFilesDir=%1\nAdminUser=postgres\n")
                      .arg(home.filePath("pf"))
                      .toUtf8());
        writeFile(home.filePath("pf/Vorsal/LocalSettings.DB"),
                  QStringLiteral("[LocalSettings]\nSQLUser=%1\nSQLPassword=x'y\\z\n").arg(role).toUtf8());
        type("pg-admin-pw", "AdminPasswordDialog");
        type("pg-admin-pw", "ConfirmPasswordDialog");
        {
            TDBConnectionForm wizard;
            EXPECT_TRUE(wizard.ConnectionDB.isOpen()) << wizard.setupResult().error.toStdString();
            EXPECT_EQ(wizard.ConnectionDB.param("USER NAME"), role);
            ASSERT_TRUE(wizard.LocalSettingsTable.has_value());
            EXPECT_EQ(wizard.LocalSettingsTable->source, home.filePath("pf/Vorsal/LocalSettings.DB"));
            const QString shown = wizard.ScriptMemo->toPlainText();
            EXPECT_TRUE(shown.contains("CREATE ROLE " + role));
            // The shown script must not reveal the role's password.
            EXPECT_FALSE(shown.contains("x'y"));
            // The query runs only on an open connection, so a failed open reports one failure
            // instead of two.
            if (wizard.ConnectionDB.isOpen()) {
                EXPECT_EQ(kelmora::test::execScalar(wizard.ConnectionDB.database(), "SELECT current_user")
                              .toString(),
                          role);
            }
        }
        EXPECT_EQ(script.pendingAnswers(), 0);
        EXPECT_EQ(script.calls(Kind::Modal).size(), 2);
    }
    // The role outlives its database: drop it.
    {
        kelmora::db::AliasConfig server;
        server.driver = QStringLiteral("QPSQL");
        server.host = qEnvironmentVariable("KELMORA_TEST_PG_HOST");
        server.port = qEnvironmentVariableIntValue("KELMORA_TEST_PG_PORT");
        server.database = QStringLiteral("postgres");
        QString error;
        // Connects to the server's postgres database as the superuser, because roles belong to the
        // whole server rather than to the test database.
        QSqlDatabase c = kelmora::db::openConnection(server, "drop-role", "postgres", QString(), &error);
        QSqlQuery q(c);
        EXPECT_TRUE(q.exec("DROP ROLE " + role));
        q.finish();
        c.close();
    }
    // Called after the scope so the handle and the query are already destroyed.
    QSqlDatabase::removeDatabase("drop-role");
}

TEST_F(ConnectionWizard, FortyCharacterPasswordSignsInAfterTheWizard) {
    QString why;
    if (!kelmora::test::TestDatabase::postgresAvailable(&why)) {
        if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
            GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
        FAIL() << why.toStdString();
    }
    const QString role = QStringLiteral("kw_long_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString password = QStringLiteral("forty-characters-long-password-012345678");
    // The 40 characters are checked against the length the later verifier comparison relies on.
    ASSERT_EQ(password.size(), 40);
    {
        kelmora::test::TestDatabase database(kelmora::db::Engine::PostgreSQL, false);
        database.installAsMainAlias();
        // The program's own login (no installation table): what the sign-in
        // and the data module log in with.
        writeFile(
            home.filePath("localsettings.dat"),
            QStringLiteral("[SQLServer]\nloginName=%1\nPassword=%2\n[ConnectionWizard]\nProgramFilesDir=%3\n"
                           "AdminUser=postgres\n")
                .arg(role, password, home.filePath("pf"))
                .toUtf8());
        type("pg-admin-pw", "AdminPasswordDialog");
        type("pg-admin-pw", "ConfirmPasswordDialog");
        {
            TDBConnectionForm wizard;
            EXPECT_TRUE(wizard.ConnectionDB.isOpen()) << wizard.setupResult().error.toStdString();
        }
        // The sign-in's connection after the wizard: the whole password
        // reaches it, and the role's verifier lets exactly that one in.
        kelmora::db::MemTable settings(kelmora::data::localSettingsDef());
        kelmora::db::Connection signIn(QStringLiteral("MDM"), kelmora::data::kMainAlias);
        // Runs before the connection opens, filling the settings table from which the login is
        // taken.
        signIn.beforeConnect = [&](kelmora::db::Connection& c) {
            kelmora::data::readLocalSettings(settings, c);
        };
        signIn.open();
        // The full 40 characters reach the connection parameters.
        EXPECT_EQ(signIn.param("Password"), password);
        EXPECT_EQ(kelmora::test::execScalar(signIn.database(), "SELECT current_user").toString(), role);
        QSqlDatabase su = database.connect("verifier");
        EXPECT_TRUE(kelmora::test::scramVerifierMatches(kelmora::test::storedRoleSecret(su, role), password));
        EXPECT_FALSE(kelmora::test::scramVerifierMatches(kelmora::test::storedRoleSecret(su, role),
                                                         password.left(30)));
        su.close();
        // Dropping the last handle lets removeDatabase find the connection unused.
        su = QSqlDatabase();
        QSqlDatabase::removeDatabase("verifier");
        signIn.close();
    }
    {
        kelmora::db::AliasConfig server;
        server.driver = QStringLiteral("QPSQL");
        server.host = qEnvironmentVariable("KELMORA_TEST_PG_HOST");
        server.port = qEnvironmentVariableIntValue("KELMORA_TEST_PG_PORT");
        server.database = QStringLiteral("postgres");
        QString error;
        QSqlDatabase c = kelmora::db::openConnection(server, "drop-role", "postgres", QString(), &error);
        QSqlQuery q(c);
        EXPECT_TRUE(q.exec("DROP ROLE " + role));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase("drop-role");
}

} // namespace
