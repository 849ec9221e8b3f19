/*
 * Checks the data module's start-up: reading localsettings.dat from the folder that KELMORA_HOME
 * names, passing the login into the connection, opening the declared datasets in order, adding a
 * settings record on every connection, running the scratch query, and clearing the module pointer
 * and the session on destruction. SetUp points KELMORA_HOME at a fresh temporary folder and
 * TearDown unsets it, so no test sees another's settings file. Each test writes its file before
 * creating a module or reopening the connection, because the settings are read on connecting. A
 * module built from the small defs() keeps these checks independent of the program's full
 * declarations.
 */
#include "data/database_alias.h"
#include "data/maintenance_dm.h"
#include "data/session.h"
#include "platform/db/errors.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kelmora::test {
namespace {

using db::FieldType;

// The data module on a fresh database, with the program folder in a
// temporary directory that holds (or lacks) localsettings.dat.
class DataModule : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // When the engine is unavailable or the base setup failed there is no database to alias,
        // so the rest of the setup is skipped.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The module and the test's own Connection both connect through the main alias, so it must
        // point at the test database before either is built.
        database->installAsMainAlias();
        qputenv("KELMORA_HOME", home.path().toUtf8());
    }
    void TearDown() override {
        qunsetenv("KELMORA_HOME");
        EngineTest::TearDown();
    }
    void writeSettings(const QString& folder, const QByteArray& text) {
        QFile f(QDir(folder).filePath("localsettings.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The login the test database takes (PostgreSQL needs its own user).
    QByteArray loginSection() const {
        // CRLF line ends as a Windows-written file would have; the user is the test database's
        // own, so PostgreSQL accepts the connection.
        return "[SQLServer]\r\nloginName=" + database->user().toUtf8() + "\r\n";
    }
    static db::FieldDef field(const char* name, FieldType type, int size = 0) {
        db::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.size = size;
        return f;
    }
    // A small module: a lookup table, a master with a detail, a table
    // declared closed and a query.
    static std::vector<db::DatasetDef> defs() {
        // Five datasets: d[0] is a master with a looked-up field, d[1] is its detail, d[2] is the
        // read-only lookup, d[3] is a table declared closed and d[4] is a query declared closed.
        std::vector<db::DatasetDef> d(5);
        d[0].name = "WOTable";
        d[0].tableName = "dbo.MaintenanceWorkorder";
        d[0].dataSource = "WODS";
        d[0].fields = {field("WorkOrderNo", FieldType::Integer), field("EquipmentCode", FieldType::Text, 15)};
        db::FieldDef name = field("EquipmentName", FieldType::Text, 100);
        // EquipmentName is filled from EquipmentLookupTable's Description on the row whose
        // EquipmentCode equals this row's EquipmentCode.
        name.lookup = db::LookupDef{"EquipmentLookupTable", "EquipmentCode", "EquipmentCode", "Description"};
        d[0].fields.push_back(name);
        d[1].name = "WOPartsTable";
        d[1].tableName = "dbo.MaintenanceWorkorderPart";
        d[1].indexFieldNames = "WorkOrderNo";
        // Linked through WOTable's data source WODS: only parts whose WorkOrderNo matches the
        // current work order are shown.
        d[1].masterSource = "WODS";
        d[1].masterFields = "WorkOrderNo";
        d[1].dataSource = "WOPartsDS";
        d[1].fields = {field("WorkOrderNo", FieldType::Integer), field("PartCode", FieldType::Text, 25)};
        d[2].name = "EquipmentLookupTable";
        d[2].tableName = "dbo.Equipment";
        d[2].readOnly = true;
        d[2].fields = {field("EquipmentCode", FieldType::Text, 15),
                       field("Description", FieldType::Text, 150)};
        d[3].name = "CalendarNoteTable";
        d[3].tableName = "dbo.CalendarNote";
        d[3].dataSource = "CalendarNoteDS";
        d[3].openAtCreation = false;
        d[4].name = "CalenderQuery";
        d[4].kind = db::DatasetKind::Query;
        d[4].openAtCreation = false;
        return d;
    }
    QTemporaryDir home;
};

TEST_P(DataModule, SettingsFileGivesTheLogin) {
    QTemporaryDir elsewhere;
    struct Case {
        const char* name;
        QByteArray file; // empty: no file in the program folder
        QString user, password, language;
    };
    // The user name the module falls back to when the file gives none.
    const QString defaultUser = "vorsal";
    const std::vector<Case> cases = {
        {"no file", {}, defaultUser, "", "English"},
        {"only the language", "[ProgramSettings]\r\nLanguage=German\r\n", defaultUser, "", "German"},
        {"password with separators", "[sqlserver]\nLOGINNAME=kelmora\npassword=a,b;c=d\\e\n", "kelmora",
         "a,b;c=d\\e", "English"},
    };
    for (const Case& c : cases) {
        // The file is removed first so that the "no file" case does not see a file left by an
        // earlier case.
        QFile::remove(home.filePath("localsettings.dat"));
        if (!c.file.isEmpty())
            writeSettings(home.path(), c.file);
        // A file in the current folder is never read.
        writeSettings(elsewhere.path(),
                      "[ProgramSettings]\nLanguage=Turkish\n[SQLServer]\nloginName=wrong\n");
        const QString cwd = QDir::currentPath();
        // The module is created from inside elsewhere, whose file gives Turkish and "wrong"; none
        // of the expected values come from it.
        QDir::setCurrent(elsewhere.path());
        std::unique_ptr<data::TMaintenanceDataModule> dm;
        try {
            dm = std::make_unique<data::TMaintenanceDataModule>(defs());
        } catch (const db::DatabaseError&) {
            // PostgreSQL refuses the unknown login; the settings were read.
            EXPECT_EQ(engine(), db::Engine::PostgreSQL) << c.name;
        }
        // The working folder is restored before any continue, so later cases and tests run from
        // the original folder.
        QDir::setCurrent(cwd);
        if (!dm)
            continue;
        db::MemTable& s = dm->LocalSettingsTable();
        EXPECT_EQ(s.recordCount(), 1) << c.name;
        EXPECT_EQ(s["SQLUser"].asString(), c.user) << c.name;
        EXPECT_EQ(s["SQLPassword"].asString(), c.password) << c.name;
        EXPECT_EQ(s["Language"].asString(), c.language) << c.name;
        EXPECT_EQ(dm->MaintenanceDatabase.param("USER NAME"), c.user) << c.name;
        EXPECT_EQ(dm->MaintenanceDatabase.param("password"), c.password) << c.name;
        // Exactly one "vorsal" line when the default user applies and none otherwise, so the
        // file's user replaces the declared line instead of being added next to it.
        EXPECT_EQ(dm->MaintenanceDatabase.params().filter("vorsal", Qt::CaseSensitive).size(),
                  c.user == defaultUser ? 1 : 0)
            << "the declared user name line is replaced: " << c.name;
    }
}

TEST_P(DataModule, CreationOpensWhatIsDeclaredOpenAndEachConnectionAddsARecord) {
    writeSettings(home.path(), loginSection());
    exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E1', 'Press')");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, EquipmentCode) VALUES (1, 'E1')");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (1, 'A')");
    exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (2, 'B')");
    QStringList opened;
    auto dm = std::make_unique<data::TMaintenanceDataModule>(defs(), [&](data::TMaintenanceDataModule& m) {
        for (const auto& set : m.datasets())
            set->afterOpen = [&](db::DataSet& d) { opened << d.name(); };
    });
    EXPECT_EQ(data::MaintenanceDataModule, dm.get());
    // The closed CalendarNoteTable and CalenderQuery never open; the lookup opens before WOTable
    // so that EquipmentName can be filled on the first row.
    EXPECT_EQ(opened, (QStringList{"LocalSettingsTable", "EquipmentLookupTable", "WOTable", "WOPartsTable"}))
        << "the settings on connecting, lookups before the table that needs them, masters before details";
    EXPECT_FALSE((*dm)["CalendarNoteTable"].isActive());
    EXPECT_FALSE((*dm)["CalenderQuery"].isActive());
    EXPECT_FALSE(dm->DeleteQuery().isActive());
    EXPECT_EQ((*dm)["WOTable"]["EquipmentName"].asString(), "Press");
    // Work order 1 has part A; part B belongs to work order 2 and is filtered out by the master
    // link.
    EXPECT_EQ((*dm)["WOPartsTable"].recordCount(), 1);
    ASSERT_NE(dm->dataSource("WODS"), nullptr);
    EXPECT_EQ(dm->dataSource("WODS")->dataSet(), dm->dataset("WOTable"));
    EXPECT_EQ(db::Connection::find("MaintenanceDM"), &dm->MaintenanceDatabase);
    EXPECT_EQ(dm->LocalSettingsTable().recordCount(), 1);

    // A further connection adds a record, which becomes the current one.
    writeSettings(home.path(), loginSection() + "[ProgramSettings]\r\nLanguage=French\r\n");
    dm->MaintenanceDatabase.close();
    dm->MaintenanceDatabase.open();
    EXPECT_EQ(dm->LocalSettingsTable().recordCount(), 2);
    EXPECT_EQ(dm->LocalSettingsTable()["Language"].asString(), "French");

    // The scratch query, with a bound value.
    db::Query& q = dm->DeleteQuery();
    q.sql().clear();
    q.sql().add("DELETE FROM dbo.MaintenanceWorkorderPart");
    q.sql().add("WHERE WorkOrderNo = :wo");
    q.bindValue("wo", 2);
    // Only the one part of work order 2 matches the bound value, so the affected-row count is 1.
    EXPECT_EQ(q.execSQL(), 1);

    // Session values are set so that their clearing on destruction can be observed.
    data::session().CurrentUserName = "Admin";
    data::session().AuthRequests = "Insert/Delete";
    dm.reset();
    EXPECT_EQ(data::MaintenanceDataModule, nullptr);
    EXPECT_TRUE(data::session().CurrentUserName.isEmpty());
    EXPECT_TRUE(data::session().AuthRequests.isEmpty());
    EXPECT_EQ(db::Connection::find("MaintenanceDM"), nullptr);
}

TEST_P(DataModule, LoginReachesTheConnectionWholeAndAnOversizedFileIsRefused) {
    // Longer than the record's 30-character fields.
    const QString password = QStringLiteral("a-forty-character-password;with=signs\\12");
    ASSERT_EQ(password.size(), 40);
    writeSettings(home.path(), loginSection() + "Password=" + password.toUtf8() + "\r\n");
    {
        data::TMaintenanceDataModule dm(defs());
        EXPECT_TRUE(dm.MaintenanceDatabase.isOpen());
        EXPECT_EQ(dm.MaintenanceDatabase.param("Password"), password);
        EXPECT_EQ(dm.MaintenanceDatabase.param("USER NAME"), database->user());
        // The settings record keeps only the first 30 characters, while the connection above
        // received all 40.
        EXPECT_EQ(dm.LocalSettingsTable()["SQLPassword"].asString(), password.left(30));
    }

    // About a megabyte of semicolons after a valid login section; the file is refused as a whole,
    // before its login is used.
    writeSettings(home.path(), loginSection() + QByteArray(1024 * 1024, ';'));
    db::MemTable settings(data::localSettingsDef());
    db::Connection connection(QStringLiteral("OversizedSettingsDB"), data::kMainAlias);
    try {
        data::readLocalSettings(settings, connection);
        ADD_FAILURE() << "the oversized settings file was read";
    } catch (const db::DatabaseError& e) {
        // The error names the full path of the refused file.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(home.filePath("localsettings.dat"))) << e.what();
    }
    EXPECT_FALSE(settings.isActive() && settings.recordCount() > 0);
    // Nothing from the refused file reaches the connection: its user name stays empty.
    EXPECT_TRUE(connection.param("USER NAME").isEmpty());
}

KELMORA_INSTANTIATE_ENGINES(DataModule);

} // namespace
} // namespace kelmora::test
