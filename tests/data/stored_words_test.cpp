/*
 * Checks that access levels and status words stored in the database are understood whichever
 * language wrote them, as long as the program has that language's constants file. StoredWords
 * seeds one equipment row, writes the German constants file into the home folder when a case needs
 * it, and switches the form between German and the English main-window messages. allowed() reduces
 * the level check to a three-letter pattern. The tests cover the level check itself, editing under
 * rights stored in English, two clients on separate connections, and the status filters of the
 * query pages, each once per engine.
 */
#include "data/database_alias.h"
#include "data/generation/generation.h"
#include "data/queries/query_lists.h"
#include "data/rules_support.h"
#include "data/stored_words.h"
#include "i18n/message_keys.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "tests/data/rules_fixture.h"

namespace kelmora::test {
namespace {

namespace gen = data::generation;
namespace key = i18n::key;

// The German constants file a client in German has in its program folder.
const QByteArray kGermanFile = "[MainForm]\r\n"
                               "StrAuthNone=Keine\r\n"
                               "StrAuthReadonly=Nur lesen\r\n"
                               "StrAuthUpdate=Aendern\r\n"
                               "StrAuthInsert=Einfuegen\r\n"
                               "StrAuthInsertDelete=Einfuegen/Loeschen\r\n"
                               "StrAuthRequests=Anforderungen\r\n"
                               "StrAuthWorkOrders=Arbeitsauftraege\r\n"
                               "StrAuthEquipments=Anlagen\r\n"
                               "StrAuthMaintenancePlans=Wartungsplaene\r\n"
                               "StrAuthCalendar=Kalender\r\n"
                               "StrAuthDescriptions=Beschreibungen\r\n"
                               "StrActive=Aktiv\r\n"
                               "StrPending=Ausstehend\r\n";

// Prompt stub for the generation code: it confirms every question, records each message it is
// told, and chooses no plan.
class AcceptAll : public gen::Prompts {
public:
    bool confirm(const QString&) override { return true; }
    void inform(const QString& text) override { messages << text; }
    QString choosePlan(const QString&) override { return {}; }
    QStringList messages;
};

class StoredWords : public RulesTest {
protected:
    // E1 is the equipment that the editing and renewal tests look up.
    void seed() override {
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E1', 'Press')");
    }
    // Writes into the test's home folder, where the cases below place or remove the language file.
    void writeFile(const char* name, const QByteArray& text) {
        QFile f(QDir(home.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The English counterpart of form.switchToGerman(): the form's texts are replaced with the
    // main-window messages, keyed in lower case.
    void switchToEnglish() {
        form.texts.clear();
        for (const lang::KeyText& line : i18n::mainWindowMessages())
            form.texts.insert(line.key.toLower(), line.text);
    }
    // What the level lets the user do in an area: "I" insert, "E" edit,
    // "D" delete, "-" for each refused.
    static QString allowed(const QString& level) {
        // The three checks pass the sets of levels the program accepts for each action: insert
        // needs Insert or Insert/Delete, edit also accepts Update, and delete needs Insert/Delete.
        // For example, "Einfuegen" with the German file present gives "IE-".
        setAllLevels(level);
        using data::rules::levelAllows;
        const auto area = data::RightsArea::Requests;
        QString out;
        out += QLatin1Char(levelAllows(area, {key::AuthInsert, key::AuthInsertDelete}) ? 'I' : '-');
        out += QLatin1Char(
            levelAllows(area, {key::AuthUpdate, key::AuthInsert, key::AuthInsertDelete}) ? 'E' : '-');
        out += QLatin1Char(levelAllows(area, {key::AuthInsertDelete}) ? 'D' : '-');
        return out;
    }
};

// A level is recognised when it equals the English word or the word in the German file, whichever
// language is in use, and only while that file exists.
TEST_P(StoredWords, LevelsAreKnownInTheLanguageInUseInEnglishAndInEveryLanguageFile) {
    struct Case {
        const char* level;
        bool german; // the language in use
        bool withFile;
        const char* expected;
    };
    const Case cases[] = {
        {"Insert/Delete", false, true, "IED"},
        {"Insert/Delete", true, true, "IED"},
        {"Insert/Delete", true, false, "IED"},
        {"Einfuegen/Loeschen", true, true, "IED"},
        {"Einfuegen", false, true, "IE-"},
        {"Aendern", false, true, "-E-"},
        {"Update", true, true, "-E-"},
        {"Nur lesen", false, true, "---"},
        {"Keine", false, true, "---"},
        // Only a language whose file the program has is known.
        {"Einfuegen", false, false, "---"},
        {"Inserisci", true, true, "---"},
        // Still exact: letter case and blanks count.
        {"insert/delete", true, true, "---"},
        {"Einfuegen ", false, true, "---"},
        {"", false, true, "---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.german ? " in German" : " in English") +
                     (c.withFile ? "" : " without the file"));
        // The file is removed first so that a case without the file cannot see one written by an
        // earlier case.
        QFile::remove(QDir(home.path()).filePath("Kelmora.Constants.German"));
        if (c.withFile)
            writeFile("Kelmora.Constants.German", kGermanFile);
        if (c.german)
            form.switchToGerman();
        else
            switchToEnglish();
        EXPECT_EQ(allowed(QString::fromUtf8(c.level)), QString::fromLatin1(c.expected));
    }
}

// Rights stored in English must still allow editing while the program runs in German. A post with
// no message and the new description in the table show that the check passed.
TEST_P(StoredWords, AnAdministratorInGermanChangesRecordsWithRightsStoredInEnglish) {
    writeFile("Kelmora.Constants.German", kGermanFile);
    form.switchToGerman();
    setAllLevels(QStringLiteral("Insert/Delete"));
    db::DataSet& equipment = ds("EquipmentTable");
    ASSERT_TRUE(equipment.findKey({"E1"}));
    equipment.edit();
    equipment["Description"].setAsString("Press 2");
    equipment.post();
    EXPECT_TRUE(form.messages.isEmpty()) << form.messages.join(", ").toStdString();
    EXPECT_EQ(scalar("SELECT Description FROM dbo.Equipment WHERE EquipmentCode = 'E1'").toString(),
              "Press 2");
}

// Two clients on one database, one in English and one in German, each on
// its own connection: what one stores in its language, the other reads as
// meant. The data module is the client under test; the other client writes
// through its own connection with the statements the program uses.
TEST_P(StoredWords, TwoClientsInDifferentLanguagesWorkTogether) {
    // Each direction creates a fresh numbered user, so rows written in the first pass do not
    // collide with the second.
    writeFile("Kelmora.Constants.German", kGermanFile);
    struct Direction {
        const char* name;
        bool moduleInGerman;
        data::RightsRowTexts otherRows;
        const char* otherInsertDelete;
        const char* otherActive;
        const char* otherPending;
    };
    const Direction directions[] = {
        {"module in German, other client in English",
         true,
         {{"Requests", "Work Orders", "Equipments", "Maintenance Plans", "Calendar", "Descriptions"},
          "Read only"},
         "Insert/Delete",
         "Active",
         "Pending"},
        {"module in English, other client in German",
         false,
         {{"Anforderungen", "Arbeitsauftraege", "Anlagen", "Wartungsplaene", "Kalender", "Beschreibungen"},
          "Nur lesen"},
         "Einfuegen/Loeschen",
         "Aktiv",
         "Ausstehend"},
    };
    // A second connection on the same alias and user, with a query of its own, stands for the
    // other client. The module sees its writes only through the database.
    db::Connection other(QStringLiteral("OtherLanguageClient"), data::kMainAlias);
    other.setParam("USER NAME", database->user());
    db::DatasetDef def;
    def.name = "OtherQuery";
    def.kind = db::DatasetKind::Query;
    db::Query otherQuery(def, &other);
    other.open();

    int n = 0;
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.name);
        if (d.moduleInGerman)
            form.switchToGerman();
        else
            switchToEnglish();
        form.clearLog();
        const QString user = QStringLiteral("kurt%1").arg(++n);

        // The other client adds a user with its default rows and lets it
        // insert and delete requests.
        insertUser(db, user, TestDatabase::adminPasswordHash());
        // writeDefaultRightsRows writes the six area rows in the other client's words. The update
        // then raises only the first area to that language's Insert/Delete, and exactly one row
        // must change.
        data::writeDefaultRightsRows(otherQuery, user, d.otherRows);
        otherQuery.sql().clear();
        otherQuery.sql().add("UPDATE dbo.MaintenanceAuthority SET Authority = :level");
        otherQuery.sql().add("WHERE UserName = :user AND ScreenName = :area");
        otherQuery.bindValue("level", QString::fromUtf8(d.otherInsertDelete));
        otherQuery.bindValue("user", user);
        otherQuery.bindValue("area", d.otherRows.areas.front());
        EXPECT_EQ(otherQuery.execSQL(), 1);

        // This client shows the user: its rows are there, none is added.
        db::DataSet& users = ds("AuthorityTable");
        // refresh is needed because the rows came through the other connection.
        users.refresh();
        ASSERT_TRUE(users.locate("UserName", {user}));
        EXPECT_EQ(ds("MMAuthorityDetailTable").recordCount(), 6);

        // Signed in as that user here, with the levels as stored.
        data::Session& s = data::session();
        // The session levels are set straight from the stored texts. Requests allow insert and
        // delete. Work orders hold the other language's read-only word, so update is refused, and
        // inserting a work order is aborted with only the access-denied message.
        s.CurrentUserName = user;
        s.AuthRequests = QString::fromUtf8(d.otherInsertDelete);
        s.AuthWorkOrders = d.otherRows.level;
        EXPECT_TRUE(data::rules::levelAllows(data::RightsArea::Requests, {key::AuthInsertDelete}));
        EXPECT_FALSE(data::rules::levelAllows(data::RightsArea::WorkOrders, {key::AuthUpdate}));
        EXPECT_TRUE(silentlyAborted([&] { ds("WOTable").insert(); }));
        EXPECT_EQ(form.messages, QStringList{form.text("StrAccessdenied")});

        // The other client made one request of E1 active and left one
        // pending; a renewal here keeps the active one only.
        exec(db, "DELETE FROM dbo.MaintenanceAutomaticRequest");
        // The table is emptied first so that IDs 1 and 2 do not clash with the rows of the
        // previous direction.
        for (const auto& [id, status] : {std::pair{1, d.otherActive}, std::pair{2, d.otherPending}}) {
            otherQuery.sql().clear();
            otherQuery.sql().add(
                "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, EquipmentCode, Status)");
            otherQuery.sql().add("VALUES (:id, 'E1', :status)");
            otherQuery.bindValue("id", id);
            otherQuery.bindValue("status", QString::fromUtf8(status));
            otherQuery.execSQL();
        }
        // Work-order rights go back to Insert/Delete after the read-only level set above, so the
        // renewal runs with full rights.
        s.AuthWorkOrders = QStringLiteral("Insert/Delete");
        ASSERT_TRUE(ds("EquipmentTable").findKey({"E1"}));
        AcceptAll prompts;
        // Exactly one deletion, with the active row kept, shows that the renewal told apart both
        // status words written in the other language.
        const gen::RenewalResult renewed = gen::renewPreventiveRequests(*dm, prompts, QDate(2026, 3, 20));
        EXPECT_EQ(renewed.deleted, 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE EquipmentCode = 'E1'"),
                  1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAutomaticRequest WHERE Status = ?",
                        {QString::fromUtf8(d.otherActive)}),
                  1);
        // Signs back in as Admin with full rights before the next direction.
        data::session().CurrentUserName = QStringLiteral("Admin");
        setAllLevels(QStringLiteral("Insert/Delete"));
    }
    other.close();
}

// The query pages' Status and Priority boxes hold the English words; a row
// stored in another language whose file the program has is listed too.
TEST_P(StoredWords, FixedListFiltersFindWordsStoredInEveryKnownLanguage) {
    // Rows 6 and 7 differ from a German word only by a trailing blank or by letter case. The cases
    // expect neither row to be listed, while the German words themselves are found only while the
    // file exists, in either language in use.
    const char* rows[][2] = {{"1", "Active"},    {"2", "Aktiv"},  {"3", "Pending"}, {"4", "Ausstehend"},
                             {"5", "Completed"}, {"6", "Aktiv "}, {"7", "aktiv"}};
    for (const auto& [id, status] : rows)
        exec(db,
             "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, EquipmentCode, Status) VALUES (?, "
             "'E1', ?)",
             {QString::fromLatin1(id).toInt(), QString::fromLatin1(status)});
    const data::queries::ListDef* list = data::queries::listDef(QStringLiteral("AutoRequestQuery"));
    ASSERT_NE(list, nullptr);
    db::Query* query = dm->query(QStringLiteral("AutoRequestQuery"));
    ASSERT_NE(query, nullptr);
    // Runs the list with ComboBox2 set to the given English word and returns the matching
    // RequestIDs in listed order, for example "1,2" for Active with the file present.
    const auto listed = [&](const char* status) {
        data::queries::runList(*query, *list, {{QStringLiteral("ComboBox2"), QString::fromLatin1(status)}});
        QStringList ids;
        for (query->first(); !query->eof(); query->next())
            ids << (*query)["RequestID"].asString();
        return ids.join(QLatin1Char(','));
    };
    struct Case {
        bool withFile;
        bool german; // the language in use
        const char* status;
        const char* expected;
    };
    const Case cases[] = {
        {true, false, "Active", "1,2"}, {true, false, "Pending", "3,4"}, {true, true, "Active", "1,2"},
        {true, true, "Pending", "3,4"}, {true, false, "Completed", "5"}, {false, false, "Active", "1"},
        {false, false, "Pending", "3"},
    };
    // Each case rewrites or removes the file and switches language before listing, so no state
    // carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.german ? " in German" : " in English") +
                     (c.withFile ? "" : " without the file"));
        QFile::remove(QDir(home.path()).filePath("Kelmora.Constants.German"));
        if (c.withFile)
            writeFile("Kelmora.Constants.German", kGermanFile);
        if (c.german)
            form.switchToGerman();
        else
            switchToEnglish();
        EXPECT_EQ(listed(c.status), QString::fromLatin1(c.expected));
    }
}

KELMORA_INSTANTIATE_ENGINES(StoredWords);

} // namespace
} // namespace kelmora::test
