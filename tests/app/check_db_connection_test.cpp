#include "app/check_db_connection.h"

#include "data/password.h"
#include "platform/widgets/scripted_dialogs.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using kelmora::ui::ScriptedDialogs;
using Kind = kelmora::ui::ScriptedDialogs::Kind;

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program folder and the alias lead into a temporary folder; the
// dialogs answer from a script.
class ConnectionWizard : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldHome = qgetenv("KELMORA_HOME");
        qputenv("KELMORA_HOME", home.path().toUtf8());
    }
    void TearDown() override {
        qputenv("KELMORA_HOME", m_oldHome);
        kelmora::db::clearAliasOverrides();
    }

    void useSQLite(const QString& file) {
        kelmora::db::AliasConfig alias;
        alias.driver = QStringLiteral("QSQLITE");
        alias.database = file;
        kelmora::db::setAliasOverride(kelmora::db::kMainAlias, alias);
    }
    // Queues what the user types into the next masked box.
    void type(const QString& text, const char* box) {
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
        bool shown = false;
        QString title, heading, script, button;
        bool closedByButton = false;
    };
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
            form->setResult(42);
            form->Button1->click();
            seen.closedByButton = !form->isVisible() && form->result() == QDialog::Rejected;
            return form->result();
        });
    }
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
    kelmora::ui::ScopedDialogs use{script};

private:
    QByteArray m_oldHome;
};

TEST_F(ConnectionWizard, ReachableDatabaseMeansNothingHappens) {
    kelmora::test::TestDatabase database(kelmora::db::Engine::SQLite);
    database.installAsMainAlias();
    {
        TDBConnectionForm wizard;
        EXPECT_EQ(DBConnectionForm, &wizard);
        EXPECT_TRUE(wizard.ConnectionDB.isOpen());
        EXPECT_TRUE(wizard.setupResult().script.isEmpty());
        EXPECT_TRUE(wizard.ScriptMemo->toPlainText().isEmpty());
    }
    EXPECT_EQ(DBConnectionForm, nullptr);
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
        const QString file = home.filePath(QStringLiteral("db%1/kelmora.db").arg(++run));
        useSQLite(file);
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
            EXPECT_FALSE(wizard.setupResult().script.join('\n').contains(c.chosen));
        }
        EXPECT_EQ(script.pendingAnswers(), 0);
        EXPECT_EQ(script.calls(Kind::Message).size(), c.messages);
        EXPECT_EQ(script.calls(Kind::Modal).size(), c.typed.size()); // the wizard itself never showed
        EXPECT_TRUE(script.calls(Kind::Error).isEmpty());
        const QString hash = adminHash(file);
        EXPECT_TRUE(kelmora::password::isHash(hash));
        EXPECT_TRUE(kelmora::password::verify(hash, c.chosen));
    }
}

TEST_F(ConnectionWizard, ShowsItselfOnlyWhenTheSecondAttemptFails) {
    // A file that is no database is left alone, so both attempts fail.
    const QString broken = home.filePath("broken/kelmora.db");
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
    EXPECT_EQ(readFile(broken), before);
    EXPECT_EQ(script.calls(Kind::Modal).size(), 1);

    // Declining the password: nothing created, the wizard says why.
    script.clear();
    const QString missing = home.filePath("declined/kelmora.db");
    useSQLite(missing);
    script.answerModal(int(QDialog::Rejected));
    Shown declined;
    expectWizard(declined);
    { TDBConnectionForm wizard; }
    EXPECT_EQ(script.pendingAnswers(), 0);
    EXPECT_TRUE(declined.shown);
    EXPECT_TRUE(declined.script.contains("No administrator password was given"));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("declined")));
}

TEST_F(ConnectionWizard, PostgresTablesAndRoleMadeWithTheLoginOfTheLocalSettingsTable) {
    QString why;
    if (!kelmora::test::TestDatabase::postgresAvailable(&why)) {
        if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
            GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
        FAIL() << why.toStdString();
    }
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
            EXPECT_FALSE(shown.contains("x'y"));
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
        QSqlDatabase c = kelmora::db::openConnection(server, "drop-role", "postgres", QString(), &error);
        QSqlQuery q(c);
        EXPECT_TRUE(q.exec("DROP ROLE " + role));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase("drop-role");
}

} // namespace
