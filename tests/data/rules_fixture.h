#pragma once

// The data module with its record rules on a fresh database, a fake main
// window that records what the rules show and switch, and faults injected
// by database triggers.

#include "data/dataset_defs.h"
#include "data/main_form_link.h"
#include "data/maintenance_dm.h"
#include "data/password.h"
#include "data/record_rules.h"
#include "data/session.h"
#include "i18n/catalogues.h"
#include "platform/db/errors.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <memory>

namespace kelmora::test {

// The main window as the rules see it: the catalogue's texts (English
// unless changed), a log of messages and questions, scripted answers and
// the state of the lookup-button groups.
class FakeMainForm : public data::MainFormLink {
public:
    FakeMainForm() {
        for (const lang::KeyText& line : i18n::mainWindowMessages())
            texts.insert(line.key.toLower(), line.text);
    }
    QString text(const QString& key) const override { return texts.value(key.toLower()); }
    void showMessage(const QString& t) override { messages << t; }
    bool confirmWarning(const QString& t) override {
        questions << t;
        if (answers.empty())
            return true;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void setLookupButtonsEnabled(data::LookupButtonGroup group, bool on) override {
        enabled[group] = on;
        switches << data::lookupButtonGroupName(group) +
                        (on ? QStringLiteral(" on") : QStringLiteral(" off"));
    }
    bool isEnabled(data::LookupButtonGroup group) const {
        auto it = enabled.find(group);
        return it != enabled.end() && it->second;
    }
    // The German texts of the levels and areas.
    void switchToGerman() {
        const std::pair<const char*, const char*> german[] = {
            {"StrAccessdenied", "Zugriff verweigert!"},
            {"StrAuthNone", "Keine"},
            {"StrAuthReadonly", "Nur lesen"},
            {"StrAuthUpdate", "Aendern"},
            {"StrAuthInsert", "Einfuegen"},
            {"StrAuthInsertDelete", "Einfuegen/Loeschen"},
            {"StrAuthRequests", "Anforderungen"},
            {"StrAuthWorkOrders", "Arbeitsauftraege"},
            {"StrAuthEquipments", "Anlagen"},
            {"StrAuthMaintenancePlans", "Wartungsplaene"},
            {"StrAuthCalendar", "Kalender"},
            {"StrAuthDescriptions", "Beschreibungen"},
            {"StrThisrecordwillbedeleted", "Dieser Datensatz wird geloescht. Sind Sie sicher?"},
        };
        for (const auto& [key, value] : german)
            texts.insert(QString::fromLatin1(key).toLower(), QString::fromLatin1(value));
    }
    void clearLog() {
        messages.clear();
        questions.clear();
        switches.clear();
    }

    QHash<QString, QString> texts;
    QStringList messages;
    QStringList questions;
    std::deque<bool> answers; // Yes when empty
    std::map<data::LookupButtonGroup, bool> enabled;
    QStringList switches;
};

inline const QString kAccessDenied = QStringLiteral("Access denied!");
inline const QString kDeleteQuestion = QStringLiteral("This record will be deleted, are you sure?");

// Every level of the signed-in user set to one text.
inline void setAllLevels(const QString& level) {
    data::Session& s = data::session();
    for (QString* l : {&s.AuthRequests, &s.AuthWorkOrders, &s.AuthEquipments, &s.AuthMaintenancePlans,
                       &s.AuthCalendar, &s.AuthDescriptions})
        *l = level;
}

// The whole module with the rules bound, created as the program creates it
// (no main window yet), then the fake main window registered. The
// signed-in user is "Admin" with Insert/Delete everywhere. Rows a test
// needs before the module opens go into seed().
class RulesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
        QFile f(QDir(home.path()).filePath(QStringLiteral("localsettings.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SQLServer]\r\nloginName=" + database->user().toUtf8() + "\r\n");
        f.close();
        seed();
        data::setMainFormLink(nullptr);
        dm = std::make_unique<data::TMaintenanceDataModule>(data::maintenanceDatasetDefs(),
                                                            data::bindRecordRules);
        data::setMainFormLink(&form);
        data::session().CurrentUserName = QStringLiteral("Admin");
        setAllLevels(QStringLiteral("Insert/Delete"));
    }
    void TearDown() override {
        data::setMainFormLink(nullptr);
        dm.reset();
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }
    virtual void seed() {}

    db::DataSet& ds(const char* name) { return (*dm)[QString::fromLatin1(name)]; }
    int count(const QString& sql, const QVariantList& values = {}) {
        return execScalar(db, sql, values).toInt();
    }
    QVariant scalar(const QString& sql, const QVariantList& values = {}) {
        return execScalar(db, sql, values);
    }

    // Makes every `operation` (INSERT, UPDATE, DELETE) on the table fail
    // in the database until removeFaults().
    void ddl(const QString& sql) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    void injectFault(const QString& table, const QString& operation) {
        const QString trigger = QStringLiteral("fault_%1_%2").arg(table, operation).toLower();
        if (engine() == db::Engine::SQLite) {
            ddl(QStringLiteral("CREATE TRIGGER dbo.%1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, "
                               "'injected fault'); END")
                    .arg(trigger, operation, table));
        } else {
            ddl(QStringLiteral("CREATE OR REPLACE FUNCTION dbo.injected_fault() RETURNS trigger AS $$ "
                               "BEGIN RAISE EXCEPTION 'injected fault'; END $$ LANGUAGE plpgsql"));
            ddl(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON dbo.%3 FOR EACH ROW EXECUTE FUNCTION "
                               "dbo.injected_fault()")
                    .arg(trigger, operation, table));
        }
        m_faults.push_back({trigger, table});
    }
    void removeFaults() {
        for (const auto& [trigger, table] : m_faults) {
            if (engine() == db::Engine::SQLite)
                ddl(QStringLiteral("DROP TRIGGER dbo.%1").arg(trigger));
            else
                ddl(QStringLiteral("DROP TRIGGER %1 ON dbo.%2").arg(trigger, table));
        }
        m_faults.clear();
    }

    QTemporaryDir home;
    FakeMainForm form;
    std::unique_ptr<data::TMaintenanceDataModule> dm;

private:
    std::vector<std::pair<QString, QString>> m_faults;
};

// Runs an operation that a rule may refuse; true when it ended with the
// silent abort.
template <typename F> bool silentlyAborted(F&& operation) {
    try {
        operation();
    } catch (const db::SilentAbort&) {
        return true;
    }
    return false;
}

} // namespace kelmora::test
