/*
 * Checks the rules on the user table and its rights rows. Posting a new user writes six Read only
 * rights rows in the current language, renaming moves them to the new name, and deleting removes
 * exactly that user's rows. Scrolling onto a user who has no rows writes the defaults. Names are
 * compared without regard to letter case through the UserNameKey column, which the tests show
 * holding the lower-case name. The fixture seeds jones without rights rows, and the similar names
 * o'brien and o'brienx with one Update row each.
 */
#include "tests/data/rules_fixture.h"

namespace kelmora::test {
namespace {

class RightsRows : public RulesTest {
protected:
    // jones has no rights rows so the fill-in on scrolling can be tested. The quoted names share a
    // prefix, so a match on part of a name would touch the other user's row.
    void seed() override {
        insertUser(db, "jones", "pw"); // no rights rows
        insertUser(db, "o'brien", "pw");
        exec(db, "INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) "
                 "VALUES ('o''brien', 'Requests', 'Update')");
        insertUser(db, "o'brienx", "pw");
        exec(db, "INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) "
                 "VALUES ('o''brienx', 'Requests', 'Update')");
    }
    // Lists each row as Screen=Authority in RowKey order, so the six defaults compare in the order
    // defaultRows lists them.
    QStringList rowsOf(const QString& user) {
        QSqlQuery q(db);
        q.prepare(
            "SELECT ScreenName, Authority FROM dbo.MaintenanceAuthority WHERE UserName = ? ORDER BY RowKey");
        q.addBindValue(user);
        EXPECT_TRUE(q.exec());
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + "=" + q.value(1).toString();
        return out;
    }
    // The insert call ends with the silent abort of the scroll rule; the
    // new row stays in insertion.
    void beginUser() {
        db::DataSet& users = ds("AuthorityTable");
        EXPECT_TRUE(silentlyAborted([&] { users.insert(); }));
        EXPECT_EQ(users.state(), db::DataSetState::Insert);
    }
    // Adds a complete new user: begin, set the name, set a hashed password, post.
    void addUser(const QString& name) {
        db::DataSet& users = ds("AuthorityTable");
        beginUser();
        users["UserName"].setAsString(name);
        users["Password"].setAsString(password::hash("pw"));
        users.post();
    }
    // The tests show this key as the lower-case name, kept across a change of letter case (obrien
    // for OBrien).
    QString keyOf(const QString& name) {
        return scalar("SELECT UserNameKey FROM dbo.User WHERE UserName = ?", {name}).toString();
    }
    const QStringList defaultRows = {"Requests=Read only",   "Work Orders=Read only",
                                     "Equipments=Read only", "Maintenance Plans=Read only",
                                     "Calendar=Read only",   "Descriptions=Read only"};
};

// Before the post no rows exist for smith; the post writes the six defaults, and the detail
// dataset shows them.
TEST_P(RightsRows, ANewUserGetsSixReadOnlyRowsWithTheUser) {
    db::DataSet& users = ds("AuthorityTable");
    beginUser();
    // Nothing is written while the user is only in insertion.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority WHERE UserName = 'smith'"), 0);
    users["UserName"].setAsString("smith");
    users["Password"].setAsString("hash");
    users.post();
    EXPECT_EQ(rowsOf("smith"), defaultRows);
    EXPECT_EQ(keyOf("smith"), "smith");
    EXPECT_EQ(ds("MMAuthorityDetailTable").recordCount(), 6) << "the page shows them";

    // An edit (new password) writes nothing.
    users.edit();
    users["Password"].setAsString("x");
    users.post();
    EXPECT_EQ(rowsOf("smith").size(), 6);
}

// A duplicate name, an empty name and a name taken in another letter case each make the post
// throw, with any exception counting. Each leaves the typed name in insertion. The test then puts
// a fault in the user row itself. No rights row is written in any of these cases.
TEST_P(RightsRows, AFailedUserPostWritesNoRows) {
    const int before = count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority");
    db::DataSet& users = ds("AuthorityTable");
    struct Case {
        const char* name;
        QString userName;
    };
    const Case cases[] = {{"duplicate", "jones"}, {"empty", ""}, {"duplicate in other case", "JONES"}};
    for (const Case& c : cases) {
        beginUser();
        users["UserName"].setAsString(c.userName);
        users["Password"].setAsString("hash");
        EXPECT_ANY_THROW(users.post()) << c.name;
        EXPECT_EQ(users.state(), db::DataSetState::Insert) << c.name;
        EXPECT_EQ(users["UserName"].asString(), c.userName) << c.name;
        users.cancel();
    }
    // A fault in the user row itself.
    injectFault("User", "INSERT");
    beginUser();
    users["UserName"].setAsString("fresh");
    users["Password"].setAsString("hash");
    EXPECT_THROW(users.post(), db::DatabaseError);
    users.cancel();
    removeFaults();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'fresh'"), 0);
}

// The failing rights rows are dropped without failing the post; the user row stays, and the detail
// dataset is back in Browse.
TEST_P(RightsRows, ARightsRowThatFailsIsDroppedAndTheUserStored) {
    // Every insert of a rights row fails: the user is still stored.
    injectFault("MaintenanceAuthority", "INSERT");
    addUser("lee");
    removeFaults();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'lee'"), 1);
    EXPECT_TRUE(rowsOf("lee").isEmpty());
    EXPECT_EQ(ds("MMAuthorityDetailTable").state(), db::DataSetState::Browse);
}

// The key stays obrien through both renames, and the single Update row follows the user each time.
TEST_P(RightsRows, ARenamedUserKeepsItsRows) {
    db::DataSet& users = ds("AuthorityTable");
    db::DataSet& rights = ds("MMAuthorityDetailTable");
    // A new name, then only the letter case changed; the similar name
    // o'brienx keeps its own row.
    const std::pair<QString, QString> renames[] = {{"o'brien", "obrien"}, {"obrien", "OBrien"}};
    for (const auto& [oldName, newName] : renames) {
        SCOPED_TRACE(newName.toStdString());
        ASSERT_TRUE(users.locate("UserName", {oldName}));
        users.edit();
        users["UserName"].setAsString(newName);
        users.post();
        EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = ?", {newName}), 1);
        EXPECT_EQ(keyOf(newName), "obrien");
        EXPECT_EQ(rowsOf(newName), QStringList{"Requests=Update"});
        EXPECT_TRUE(rowsOf(oldName).isEmpty());
        EXPECT_EQ(rights.recordCount(), 1) << "the page shows them";
        EXPECT_EQ(rights["UserName"].asString(), newName);
    }
    EXPECT_EQ(rowsOf("o'brienx"), QStringList{"Requests=Update"});
}

// O'BRIENX is taken by o'brienx in another letter case. The post ends silently with a message and
// stays in Edit; after the cancel, the name, both users' rows and the counts are unchanged.
TEST_P(RightsRows, ARenameOntoAnotherUsersNameChangesNothing) {
    db::DataSet& users = ds("AuthorityTable");
    ASSERT_TRUE(users.locate("UserName", {"o'brien"}));
    users.edit();
    users["UserName"].setAsString("O'BRIENX");
    EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
    EXPECT_EQ(form.messages, QStringList{"The user \"O'BRIENX\" already exists."});
    EXPECT_EQ(users.state(), db::DataSetState::Edit);
    users.cancel();
    EXPECT_EQ(users["UserName"].asString(), QStringLiteral("o'brien"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'o''brien'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'O''BRIENX'"), 0);
    EXPECT_EQ(rowsOf("o'brien"), QStringList{"Requests=Update"});
    EXPECT_EQ(rowsOf("o'brienx"), QStringList{"Requests=Update"});
    EXPECT_TRUE(rowsOf("O'BRIENX").isEmpty());
}

// No password is set yet, so the 26-character name shows that the length check runs before the
// password check. The dataset stays in insertion so the name can be shortened.
TEST_P(RightsRows, NamesLongerThanTheRightsRowsAreRefused) {
    db::DataSet& users = ds("AuthorityTable");
    beginUser();
    users["UserName"].setAsString(QString(26, QLatin1Char('a')));
    EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
    EXPECT_EQ(form.messages, QStringList{QStringLiteral("A user name can have at most 25 characters.")});
    EXPECT_EQ(users.state(), db::DataSetState::Insert);
    users["UserName"].setAsString(QString(25, QLatin1Char('a')));
    users["Password"].setAsString("hash");
    users.post();
    EXPECT_EQ(rowsOf(QString(25, QLatin1Char('a'))).size(), 6);
}

// Counted in characters, as the columns count them: 25 emoji (50 UTF-16
// units) fit, and the rights rows carry the whole name.
TEST_P(RightsRows, NameWidthsCountCharacters) {
    db::DataSet& users = ds("AuthorityTable");
    const QString wrench = QStringLiteral("\U0001F527");
    QString name;
    for (int i = 0; i < 25; ++i)
        name += wrench;
    beginUser();
    users["Password"].setAsString("hash");
    // 26 emoji, one character over the limit, are refused with the same message as 26 letters.
    users["UserName"].setAsString(name + wrench);
    EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
    EXPECT_EQ(form.messages, QStringList{QStringLiteral("A user name can have at most 25 characters.")});
    users["UserName"].setAsString(name);
    users.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = ?", {name}), 1);
    EXPECT_EQ(rowsOf(name).size(), 6);
}

TEST_P(RightsRows, ShowingAUserWithoutRowsWritesThemOnce) {
    // At creation there was no main window: nothing was written for jones.
    EXPECT_TRUE(rowsOf("jones").isEmpty());
    db::DataSet& users = ds("AuthorityTable");
    ASSERT_TRUE(users.locate("UserName", {"jones"}));
    // Locating jones is enough to write the six default rows.
    EXPECT_EQ(rowsOf("jones"), defaultRows);
    // A user with a single row is left as it is.
    ASSERT_TRUE(users.locate("UserName", {"o'brien"}));
    EXPECT_EQ(rowsOf("o'brien"), QStringList{"Requests=Update"});

    // Beginning a new user ends the insert call silently and writes nothing;
    // cancelling moves back to a stored user.
    const int before = count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority");
    EXPECT_TRUE(silentlyAborted([&] { users.insert(); }));
    EXPECT_EQ(users.state(), db::DataSetState::Insert);
    users.cancel();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority"), before);
}

// The screen names and the level come from the catalogue texts at the time of the post.
TEST_P(RightsRows, GermanTextsAreWritten) {
    form.switchToGerman();
    addUser("mueller");
    EXPECT_EQ(rowsOf("mueller"),
              (QStringList{"Anforderungen=Nur lesen", "Arbeitsauftraege=Nur lesen", "Anlagen=Nur lesen",
                           "Wartungsplaene=Nur lesen", "Kalender=Nur lesen", "Beschreibungen=Nur lesen"}));
}

TEST_P(RightsRows, DeletingUsers) {
    db::DataSet& users = ds("AuthorityTable");
    // "Admin": asked, then nothing, without a message.
    ASSERT_TRUE(users.locate("UserName", {"Admin"}));
    EXPECT_TRUE(silentlyAborted([&] { users.deleteRecord(); }));
    EXPECT_EQ(form.questions, QStringList{kDeleteQuestion});
    EXPECT_TRUE(form.messages.isEmpty());
    EXPECT_EQ(rowsOf("Admin").size(), 6);

    // No: the user and its rows stay.
    ASSERT_TRUE(users.locate("UserName", {"o'brien"}));
    form.answers = {false};
    EXPECT_TRUE(silentlyAborted([&] { users.deleteRecord(); }));
    EXPECT_EQ(rowsOf("o'brien").size(), 1);

    // A name with a quote deletes exactly its own rows.
    ASSERT_TRUE(users.locate("UserName", {"o'brien"}));
    // This time the empty answer queue answers yes.
    users.deleteRecord();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'o''brien'"), 0);
    EXPECT_TRUE(rowsOf("o'brien").isEmpty());
    // o'brienx keeps its one row, so the delete matched the whole quoted name.
    EXPECT_EQ(rowsOf("o'brienx").size(), 1);

    // A failing user delete keeps the rows.
    ASSERT_TRUE(users.locate("UserName", {"o'brienx"}));
    injectFault("User", "DELETE");
    // The DatabaseError reaches the caller; the rights rows stay, and the dataset stays on
    // o'brienx.
    EXPECT_THROW(users.deleteRecord(), db::DatabaseError);
    removeFaults();
    EXPECT_EQ(rowsOf("o'brienx").size(), 1);
    EXPECT_EQ(users["UserName"].asString(), QStringLiteral("o'brienx"));
}

// Only the exact name "Admin" is protected. With both tables changed to "admin" over SQL, and the
// dataset refreshed to see the change, the delete goes through and removes the user and its rows.
TEST_P(RightsRows, TheLowerCaseAdminCanBeDeleted) {
    exec(db, "UPDATE dbo.User SET UserName = 'admin' WHERE UserName = 'Admin'");
    exec(db, "UPDATE dbo.MaintenanceAuthority SET UserName = 'admin' WHERE UserName = 'Admin'");
    db::DataSet& users = ds("AuthorityTable");
    users.refresh();
    ASSERT_TRUE(users.locate("UserName", {"admin"}));
    users.deleteRecord();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'admin'"), 0);
    EXPECT_TRUE(rowsOf("admin").isEmpty());
}

// With the current user "jones" or "ADMIN", all six operations on users and rights are refused,
// each with "Access denied!". The same name in lower case, "admin", may then edit a rights row.
TEST_P(RightsRows, OnlyTheAdministratorChangesUsersAndRights) {
    db::DataSet& users = ds("AuthorityTable");
    db::DataSet& rights = ds("MMAuthorityDetailTable");
    ASSERT_TRUE(users.locate("UserName", {"o'brien"}));
    for (const char* user : {"jones", "ADMIN"}) {
        data::session().CurrentUserName = QString::fromLatin1(user);
        form.clearLog();
        EXPECT_TRUE(silentlyAborted([&] { users.edit(); })) << user;
        EXPECT_TRUE(silentlyAborted([&] { users.insert(); })) << user;
        EXPECT_TRUE(silentlyAborted([&] { users.deleteRecord(); })) << user;
        EXPECT_TRUE(silentlyAborted([&] { rights.edit(); })) << user;
        EXPECT_TRUE(silentlyAborted([&] { rights.insert(); })) << user;
        EXPECT_TRUE(silentlyAborted([&] { rights.deleteRecord(); })) << user;
        EXPECT_EQ(form.messages.size(), 6) << user;
        EXPECT_TRUE(form.messages.filter(kAccessDenied).size() == 6) << user;
    }
    EXPECT_EQ(rowsOf("o'brien"), QStringList{"Requests=Update"});
    data::session().CurrentUserName = QStringLiteral("admin");
    rights.edit();
    rights["Authority"].setAsString("Insert");
    rights.post();
    EXPECT_EQ(rowsOf("o'brien"), QStringList{"Requests=Insert"});
}

// The missing password is refused with a message before anything is written, and the dataset stays
// in insertion.
TEST_P(RightsRows, ANewUserNeedsAPasswordAndKeepsOne) {
    db::DataSet& users = ds("AuthorityTable");
    beginUser();
    users["UserName"].setAsString("nopass");
    EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
    EXPECT_EQ(form.messages, QStringList{"A new user needs a password."});
    EXPECT_EQ(users.state(), db::DataSetState::Insert);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'nopass'"), 0);
    EXPECT_TRUE(rowsOf("nopass").isEmpty());
    users.cancel();

    // A stored password cannot be emptied; a stored user without one (from
    // before) can still be edited otherwise.
    form.clearLog();
    ASSERT_TRUE(users.locate("UserName", {"jones"}));
    users.edit();
    // Clearing a stored password is refused with the same message.
    users["Password"].clear();
    EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
    EXPECT_EQ(form.messages, QStringList{"A new user needs a password."});
    users.cancel();
    // A user whose password is already NULL may still be renamed, and the key follows the new name
    // in lower case.
    exec(db, "UPDATE dbo.User SET Password = NULL WHERE UserName = 'jones'");
    users.refresh();
    ASSERT_TRUE(users.locate("UserName", {"jones"}));
    users.edit();
    users["UserName"].setAsString("Jonas");
    users.post();
    EXPECT_EQ(keyOf("Jonas"), "jonas");
}

// Any new name is refused, including changes of letter case only; each cancel restores the row
// before the next try.
TEST_P(RightsRows, TheAdministratorIsNeitherRenamedNorDeleted) {
    db::DataSet& users = ds("AuthorityTable");
    for (const char* newName : {"Boss", "ADMIN", "admin"}) {
        form.clearLog();
        ASSERT_TRUE(users.locate("UserName", {"Admin"}));
        users.edit();
        users["UserName"].setAsString(newName);
        EXPECT_TRUE(silentlyAborted([&] { users.post(); })) << newName;
        // The message names the stored user, not the new name.
        EXPECT_EQ(form.messages, QStringList{"The user \"Admin\" cannot be renamed."});
        users.cancel();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserName = 'Admin'"), 1);
    EXPECT_EQ(rowsOf("Admin").size(), 6);
    // Its password can still be changed.
    ASSERT_TRUE(users.locate("UserName", {"Admin"}));
    users.edit();
    users["Password"].setAsString("new hash");
    users.post();
    EXPECT_EQ(scalar("SELECT Password FROM dbo.User WHERE UserName = 'Admin'").toString(), "new hash");
}

// Unicode names give the same answers on both engines.
TEST_P(RightsRows, NamesAreTakenRegardlessOfCaseBeyondAscii) {
    addUser(QStringLiteral("\u00D1and\u00FA"));
    addUser(QStringLiteral("Stra\u00DFe"));
    EXPECT_EQ(keyOf(QStringLiteral("\u00D1and\u00FA")), QStringLiteral("\u00F1and\u00FA"));
    db::DataSet& users = ds("AuthorityTable");
    const struct {
        QString name;
        bool taken;
    } cases[] = {
        {QStringLiteral("\u00F1AND\u00DA"), true}, {QStringLiteral("N\u0303andu\u0301"), true},
        {QStringLiteral("STRASSE"), true},         {QStringLiteral("Nandu"), false},
        {QStringLiteral("Strasse2"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        form.clearLog();
        beginUser();
        users["UserName"].setAsString(c.name);
        users["Password"].setAsString("hash");
        if (c.taken) {
            EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
            EXPECT_EQ(form.messages,
                      QStringList{QStringLiteral("The user \"%1\" already exists.").arg(c.name)});
            users.cancel();
        } else {
            users.post();
            EXPECT_TRUE(form.messages.isEmpty());
        }
    }
    // The four users present at the start (Admin and the three seeded), plus the two added and the
    // two new names, make 8.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User"), 8);
}

// A user added by another client after this one read the users.
TEST_P(RightsRows, ANameAnotherClientTookMeanwhileIsRefusedClearly) {
    // The other connection inserts Carla after the dataset has read the users, so the refusal
    // shows that the check consults the database, not only the loaded rows.
    db::DataSet& users = ds("AuthorityTable");
    QSqlDatabase other = database->connect("other-client");
    insertUser(other, QStringLiteral("Carla"), "hash");
    beginUser();
    users["UserName"].setAsString("CARLA");
    users["Password"].setAsString("hash");
    EXPECT_TRUE(silentlyAborted([&] { users.post(); }));
    EXPECT_EQ(form.messages, QStringList{"The user \"CARLA\" already exists."});
    users.cancel();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.User WHERE UserNameKey = 'carla'"), 1);
    EXPECT_TRUE(rowsOf("CARLA").isEmpty());
    // The handle is closed and dropped before removeDatabase, which expects no QSqlDatabase to be
    // still using the connection.
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-client");
}

KELMORA_INSTANTIATE_ENGINES(RightsRows);

} // namespace
} // namespace kelmora::test
