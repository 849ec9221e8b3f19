// The program's own dataset declarations, live: the data module as the
// program creates it (record rules bound, a main window registered, the
// user "Admin" signed in with Insert/Delete everywhere) on a fresh
// database of either engine.

#include "platform/core/date_format.h"
#include "tests/data/rules_fixture.h"

#include <QLocale>

#include <optional>

namespace kelmora::test {
namespace {

using db::DataSetState;

// Codes and names in every lookup table, two work orders, two pieces of
// equipment, two plans and a second user, each master with its own
// detail rows: the first with one row per detail, the second with two.
class MaintenanceDatasets : public RulesTest {
protected:
    // Lookup rows first: the equipment, plans and codes the masters and lookups below refer to,
    // with E1 carrying dates and E2 none.
    void seed() override {
        const char* const lookups[] = {
            "INSERT INTO dbo.Equipment (EquipmentCode, Description, WarrantyStartDate, WarrantyEndDate, "
            "PurchaseDate) VALUES ('E1', 'Press', '2025-03-04T00:00:00.000', '2027-12-31T00:00:00.000', "
            "'2024-01-09T00:00:00.000')",
            "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('E2', 'Drill')",
            "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Maintenance')",
            "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName) VALUES ('L1', 'Hall 2')",
            "INSERT INTO dbo.MaintenanceRequestType (TypeCode, TypeName) VALUES ('T1', 'Repair')",
            "INSERT INTO dbo.Employee (EmployeeNo, FullName) VALUES ('EMP1', 'Jane Roe')",
            "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo, EmployeeName) VALUES ('S1', 'Joe Fix')",
            "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName, Unit) VALUES ('P1', 'Bolt', "
            "'pieces of eight')",
            "INSERT INTO dbo.MaintenanceBreakdown (BreakdownCode, BreakdownName) VALUES ('B1', 'Leak')",
            "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('O1', 'Oil change')",
            "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('PL1', 'Monthly check')",
            "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName) VALUES ('PL2', 'Yearly check')",
            "INSERT INTO dbo.EquipmentManufacturer (ManufacturerCode, ManufacturerName) VALUES ('M1', "
            "'Acme')",
            "INSERT INTO dbo.EquipmentType (TypeCode, TypeName) VALUES ('ET1', 'Pump')",
            "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('W1', 'Corrective')",
            "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, EquipmentCode) VALUES ('Noise', "
            "'E1')",
            "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle) VALUES (7, 'Monthly')",
            "INSERT INTO dbo.User (UserName, UserNameKey) VALUES ('Bob', 'bob')",
        };
        // Plain SQL bypasses the data module, so no record rules run while seeding.
        for (const char* sql : lookups)
            exec(db, QString::fromLatin1(sql));
        // n runs 1 and 2: work order n, equipment "E"+n and plan "PL"+n each get n rows in every
        // detail table, so n = 2 gives two checklist items (1 and 2), two part lines and so on.
        for (int n = 1; n <= 2; ++n) {
            const QString code = QString::number(n);
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, EquipmentCode) VALUES (?, ?)",
                 {n, "E" + code});
            for (int i = 1; i <= n; ++i) {
                exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo) VALUES (?, ?)",
                     {n, i});
                exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (?, 'P1')",
                     {n});
                exec(db,
                     "INSERT INTO dbo.MaintenanceWorkorderServiceman (WorkOrderNo, EmployeeNo) VALUES (?, "
                     "'S1')",
                     {n});
                // Both equipment plan rows point at PL1 whatever n is; only the equipment code
                // follows n.
                exec(db,
                     "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode, "
                     "LastMaintenanceDate) VALUES (?, 'PL1', '2025-11-30T00:00:00.000')",
                     {"E" + code});
                exec(db,
                     "INSERT INTO dbo.EquipmentCalibration (EquipmentCode, CalibrationDate) VALUES (?, "
                     "'2025-02-01T00:00:00.000')",
                     {"E" + code});
                exec(db, "INSERT INTO dbo.EquipmentFlexible (EquipmentCode) VALUES (?)", {"E" + code});
                exec(db, "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo) VALUES (?, ?)",
                     {"PL" + code, i});
                exec(db, "INSERT INTO dbo.MaintenancePlanSparePart (PlanCode, PartCode) VALUES (?, 'P1')",
                     {"PL" + code});
            }
        }
        // Bob has rows of his own, so showing him writes no default rows.
        for (const char* area : {"Requests", "Work Orders"})
            exec(db,
                 "INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority) VALUES "
                 "('Bob', ?, 'Read only')",
                 {QString::fromLatin1(area)});
    }

    // Position on the row whose fields equal the values; fails the test
    // when there is none.
    void goTo(db::DataSet& set, const QString& fields, const QVariantList& values) {
        // ASSERT ends only this helper on failure; the calling test keeps running unless it checks
        // for a fatal failure.
        ASSERT_TRUE(set.locate(fields, values)) << set.name().toStdString();
    }
};

TEST_P(MaintenanceDatasets, CreationOpensEveryDatasetDeclaredOpenAndNothingElse) {
    // Every dataset that creation must leave closed; the test below also fails if any dataset left
    // closed is missing from this list.
    const QStringList staysClosed = {"CalendarNoteTable", "CalenderQuery",  "RequestQuery",
                                     "AutoRequestQuery",  "WOQuery",        "WOPartQuery",
                                     "WOOperationQuery",  "EquipmentQuery", "MPlanQuery",
                                     "ReqTempQuery",      "DeleteQuery"};
    int open = 0;
    for (const db::DatasetDef& def : data::maintenanceDatasetDefs()) {
        db::DataSet* set = dm->dataset(def.name);
        ASSERT_NE(set, nullptr) << def.name.toStdString();
        // The local settings are declared closed and opened by connecting.
        const bool expectOpen = def.openAtCreation || def.name == "LocalSettingsTable";
        EXPECT_EQ(set->isActive(), expectOpen) << def.name.toStdString();
        // Checks the list both ways: a listed dataset must be closed and an unlisted one open.
        EXPECT_EQ(staysClosed.contains(def.name), !expectOpen) << def.name.toStdString();
        open += expectOpen;
        if (!def.dataSource.isEmpty()) {
            ASSERT_NE(dm->dataSource(def.dataSource), nullptr) << def.dataSource.toStdString();
            // A dataset that declares a data source must be the one that source points to.
            EXPECT_EQ(dm->dataSource(def.dataSource)->dataSet(), set) << def.dataSource.toStdString();
        }
    }
    // A lower bound on the number of open datasets, not an exact count.
    EXPECT_GE(open, 40);
    // Opening the module wrote nothing: no default rights rows for Bob,
    // who is not the current user, no number drawn.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority WHERE UserName = 'Bob'"), 2);
    // The rights master starts on the signed-in user's row.
    EXPECT_EQ(ds("AuthorityTable")["UserName"].asString(), "Admin");
    EXPECT_EQ(ds("WOTable")["WorkOrderNo"].asInteger(), 1);
    // Work order 1, the first row, has exactly one part line.
    EXPECT_EQ(ds("WOPartsTable").recordCount(), 1) << "details follow their master from the start";
}

TEST_P(MaintenanceDatasets, ServerNumbersAreReadBackAfterPost) {
    db::DataSet& requests = ds("MandatoryTable");
    std::optional<bool> numberedWhenNew;
    // Records whether RequestID already had a value when the new record was created, before any
    // post.
    requests.onNewRecord = [&](db::DataSet& d) { numberedWhenNew = !d["RequestID"].isNull(); };
    // The after-insert rule posts the new request at once, so the number
    // shows as soon as insert() returns.
    requests.insert();
    // nullopt here would mean the handler never ran; false means it ran and saw an empty number.
    EXPECT_EQ(numberedWhenNew, std::optional<bool>(false)) << "no number before the post";
    const int first = requests["RequestID"].asInteger();
    // The number read back is the highest in the table, above the seeded 'Noise' request.
    EXPECT_EQ(first, count("SELECT MAX(RequestID) FROM dbo.MaintenanceMandatoryRequest"));
    requests["RequestTitle"].setAsString("Second look");
    requests.post();
    EXPECT_EQ(requests["RequestID"].asInteger(), first) << "an edit keeps the number";
    requests.insert();
    // A second new request is posted at once as well and draws a higher number.
    EXPECT_GT(requests["RequestID"].asInteger(), first);
    requests.cancel();

    db::DataSet& resources = ds("ClndResourcesTable");
    for (const char* caption : {"Crew A", "Crew B"}) {
        resources.insert();
        // Each resource is empty of a number until its post; after it, the value equals what the
        // database assigned for that caption.
        EXPECT_TRUE(resources["ResourceID"].isNull());
        resources["Caption"].setAsString(caption);
        resources.post();
        EXPECT_FALSE(resources["ResourceID"].isNull()) << caption;
        EXPECT_EQ(resources["ResourceID"].asInteger(),
                  scalar("SELECT ResourceID FROM dbo.MaintenanceClndResources WHERE Caption = ?", {caption})
                      .toInt())
            << caption;
    }
}

TEST_P(MaintenanceDatasets, RequiredFieldsRefuseToPost) {
    struct Case {
        const char* dataset;
        const char* field;
        const char* table;
        // A field set to "x" so that the row counts as changed and the post reaches the
        // required-field check.
        const char* other;     // a field assigned so that the row is modified; may be null
        bool emptyAfterInsert; // false: a rule fills it, the test empties it
    };
    // Each case names the required field, the table whose row count must not change and whether a
    // rule fills the field at insert.
    const Case cases[] = {
        {"RequestBreakdownTable", "BreakdownCode", "MaintenanceMandatoryRequestBreakdown", nullptr, true},
        {"WOChecklistTable", "ItemNo", "MaintenanceWorkorderChecklist", "OperationCode", true},
        {"MPChecklistTable", "ItemNo", "MaintenancePlanChecklist", "OperationCode", true},
        // The numbering rules give both a number at insert.
        {"WOTable", "WorkOrderNo", "MaintenanceWorkorder", "WorkOrderTitle", false},
        {"AutomaticTable", "RequestID", "MaintenanceAutomaticRequest", "RequestTitle", false},
        {"EquipmentCalibrationTable", "CalibrationDate", "EquipmentCalibration", "CalibrationTitle", true},
        {"DepartmentTable", "DepartmentNo", "Department", "DepartmentName", true},
        {"AuthorityTable", "UserName", "User", "Password", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataset);
        db::DataSet& set = ds(c.dataset);
        const QString countRows = QStringLiteral("SELECT COUNT(*) FROM dbo.%1").arg(QLatin1String(c.table));
        // Row count before the attempt; a refused post must leave it unchanged.
        const int before = count(countRows);
        // Showing a new user ends silently (its rows come with its post);
        // the insert is under way all the same.
        silentlyAborted([&] { set.insert(); });
        ASSERT_EQ(set.state(), DataSetState::Insert);
        EXPECT_EQ(set[c.field].isNull(), c.emptyAfterInsert);
        // Cleared even when it is already empty, so the numbering rules' values for WOTable and
        // AutomaticTable are removed too.
        set[c.field].clear();
        if (c.other)
            set[c.other].setAsString("x");
        try {
            set.post();
            ADD_FAILURE() << "posted without " << c.field;
        } catch (const db::DatabaseError& e) {
            // The refusal message must name the missing field.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.field))) << e.message().toStdString();
        }
        // The refused row stays in Insert, so it can be corrected or cancelled.
        EXPECT_EQ(set.state(), DataSetState::Insert);
        EXPECT_EQ(count(countRows), before);
        set.cancel();
    }
    // 8 is Admin's six rights rows plus Bob's two; a refused new user adds none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority"), 8)
        << "no rights rows for a refused user";
}

TEST_P(MaintenanceDatasets, LookedUpFieldsShowTheNameOrNothing) {
    struct Case {
        const char* dataset;
        const char* key;
        const char* hit;
        const char* lookup;
        const char* name;
    };
    // Each case pairs a key field and a code that exists with the looked-up field and the name it
    // must show.
    const Case cases[] = {
        {"MandatoryTable", "EquipmentCode", "E1", "EquipmentName", "Press"},
        {"MandatoryTable", "DepartmentCode", "D1", "DepartmentName", "Maintenance"},
        {"MandatoryTable", "LocationCode", "L1", "LocationName", "Hall 2"},
        {"MandatoryTable", "TypeCode", "T1", "TypeName", "Repair"},
        {"MandatoryTable", "RequestBy", "EMP1", "RequestByName", "Jane Roe"},
        {"AutomaticTable", "MaintenancePlanCode", "PL1", "PlanName", "Monthly check"},
        {"WOTable", "TypeCode", "W1", "TypeName", "Corrective"},
        {"WOTable", "MaintenancePlanCode", "PL2", "MaintenancePlanName", "Yearly check"},
        {"RequestBreakdownTable", "BreakdownCode", "B1", "BreakdownName", "Leak"},
        {"WOChecklistTable", "OperationCode", "O1", "OperationName", "Oil change"},
        {"WOPartsTable", "PartCode", "P1", "PartName", "Bolt"},
        {"WOServicemanTable", "EmployeeNo", "S1", "EmployeeName", "Joe Fix"},
        {"EquipmentTable", "ManufaturerCode", "M1", "ManufacturerName", "Acme"},
        {"EquipmentTable", "EquipmentTypeCode", "ET1", "EquipmentTypeName", "Pump"},
        {"MPlanTable", "EquipmentTypeCode", "ET1", "EquipmentTypeName", "Pump"},
        {"EquipmentMPlanTable", "PlanCode", "PL2", "PlanName", "Yearly check"},
        {"LocationTable", "DepartmentCode", "D1", "DepartmentName", "Maintenance"},
    };
    // A breakdown row to edit.
    db::DataSet& breakdowns = ds("RequestBreakdownTable");
    // RequestBreakdownTable starts empty, so one row is posted to give the loop a row to edit.
    breakdowns.insert();
    breakdowns["BreakdownCode"].setAsString("B1");
    breakdowns.post();

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dataset) + "." + c.lookup);
        db::DataSet& set = ds(c.dataset);
        ASSERT_FALSE(set.isEmpty());
        set.edit();
        // The key is set to empty, to a missing code, to the existing code and to a missing code
        // again, so the name must appear only for the hit and clear again afterwards.
        for (const char* key : {"", "NO-SUCH", c.hit, "NO-SUCH"}) {
            set[c.key].setAsString(key);
            // key == c.hit compares pointers; it is true only for the element taken from c.hit.
            EXPECT_EQ(set[c.lookup].asString(), key == c.hit ? QString::fromLatin1(c.name) : QString())
                << key;
        }
        // Writing to a looked-up field raises DatabaseError, and the key's value decides the name.
        EXPECT_THROW(set[c.lookup].setAsString("typed"), db::DatabaseError)
            << "looked-up fields are not editable";
        // The row is left on the existing code, so after the post the name is read again from the
        // stored row.
        set[c.key].setAsString(c.hit);
        set.post();
        EXPECT_EQ(set[c.lookup].asString(), c.name) << "after the post";
    }

    // A spare part's unit (15 characters) shows in a plan's spare-part
    // line through a field of width 20.
    db::Field& unit = ds("MPlanSparePartTable")["Unit"];
    // The unit string "pieces of eight" is 15 characters, within the field's 20.
    EXPECT_EQ(unit.size(), 20);
    EXPECT_EQ(unit.displayWidth(), 20);
    EXPECT_EQ(unit.asString(), "pieces of eight");
    EXPECT_EQ(ds("MPlanSparePartTable")["PartName"].asString(), "Bolt");
}

TEST_P(MaintenanceDatasets, LongTextsKeepTheirFirstCharacters) {
    struct Case {
        const char* dataset;
        const char* field;
        int width;
    };
    const Case cases[] = {
        {"MandatoryTable", "RequestTitle", 150}, {"WOTable", "WorkOrderTitle", 150},
        {"EquipmentTable", "Description", 150},  {"EquipmentTable", "DepartmentCode", 10},
        {"WOServicemanTable", "Notes", 150},
    };
    QString text;
    // 200 characters cycling a to z, so any prefix differs from a prefix of another length; for
    // width 10 it is "abcdefghij".
    for (int i = 0; i < 200; ++i)
        text += QChar(u'a' + i % 26);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dataset) + "." + c.field);
        db::DataSet& set = ds(c.dataset);
        set.edit();
        // One character too many: 151 for a 150-wide field, of which only the first 150 are kept.
        set[c.field].setAsString(text.left(c.width + 1));
        EXPECT_EQ(set[c.field].asString(), text.left(c.width));
        set[c.field].setAsString(text.left(c.width));
        EXPECT_EQ(set[c.field].asString(), text.left(c.width)) << "exactly the width fits";
        set.post();
        // Refresh reads the row back from the database, so the last check covers the stored value,
        // not only the buffer.
        set.refresh();
        EXPECT_EQ(set[c.field].asString(), text.left(c.width)) << "as stored";
    }
}

TEST_P(MaintenanceDatasets, DetailsFollowTheirMaster) {
    struct Case {
        const char* master;
        const char* link;
        QVariant first, second;
        std::vector<const char*> details;
        int firstRows, secondRows;
    };
    // firstRows and secondRows follow the seed: one detail row for the first master and two for
    // the second; Admin has six rights rows and Bob two.
    const Case cases[] = {
        {"WOTable", "WorkOrderNo", 1, 2, {"WOChecklistTable", "WOPartsTable", "WOServicemanTable"}, 1, 2},
        {"EquipmentTable",
         "EquipmentCode",
         "E1",
         "E2",
         {"EquipmentMPlanTable", "EquipmentCalibrationTable", "EqFlexTable"},
         1,
         2},
        {"MPlanTable", "PlanCode", "PL1", "PL2", {"MPChecklistTable", "MPlanSparePartTable"}, 1, 2},
        {"AuthorityTable", "UserName", "Admin", "Bob", {"MMAuthorityDetailTable"}, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master);
        db::DataSet& master = ds(c.master);
        // Visits first, second, then first again, so each detail must follow the master on every
        // move, including a return.
        for (const auto& [key, rows] : {std::pair{c.first, c.firstRows}, std::pair{c.second, c.secondRows},
                                        std::pair{c.first, c.firstRows}}) {
            goTo(master, c.link, {key});
            for (const char* name : c.details) {
                db::DataSet& detail = ds(name);
                EXPECT_EQ(detail.recordCount(), rows) << name << " of " << key.toString().toStdString();
                // Fetches only the link column of every detail row; each must equal the master's
                // key.
                for (const QVariantList& row : detail.rows(1, detail.recordCount(), {c.link}))
                    EXPECT_EQ(row.value(0).toString(), key.toString()) << name;
            }
        }
        // A new detail row takes the master's link value.
        goTo(master, c.link, {c.second});
        // Only the first detail of each master is tried for a new row.
        db::DataSet& detail = ds(c.details.front());
        detail.insert();
        EXPECT_EQ(detail[c.link].value().toString(), c.second.toString());
        detail.cancel();
    }
    // Showing Bob as master created no default rights rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceAuthority WHERE UserName = 'Bob'"), 2)
        << "a user shown with rows of his own gets no default rows";
}

TEST_P(MaintenanceDatasets, DatesShowInTheProgramsFormatWithFourDigitYears) {
    // The equipment's dates were declared month first: they follow the
    // program's one format like every other date.
    dates::setDateFormatFromLocale(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* dataset;
        const char* field;
        const char* shown;
    };
    const Case cases[] = {
        {"EquipmentTable", "WarrantyStartDate", "04.03.2025"},
        {"EquipmentTable", "WarrantyEndDate", "31.12.2027"},
        {"EquipmentTable", "PurchaseDate", "09.01.2024"},
        {"EquipmentMPlanTable", "LastMaintenanceDate", "30.11.2025"},
        {"EquipmentCalibrationTable", "CalibrationDate", "01.02.2025"},
    };
    // The detail dates below come from E1's plan and calibration rows, so the master is placed on
    // E1 first.
    goTo(ds("EquipmentTable"), "EquipmentCode", {"E1"});
    for (const Case& c : cases)
        EXPECT_EQ(ds(c.dataset)[c.field].displayText(), c.shown) << c.field;

    // Other dates follow the locale; an empty date shows nothing.
    db::DataSet& requests = ds("MandatoryTable");
    requests.edit();
    // A date set in code, not stored, shows the same way; cancel leaves the request unchanged.
    requests["RequestDate"].setAsDateTime(QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
    EXPECT_EQ(requests["RequestDate"].displayText(), "04.03.2025");
    requests.cancel();
    goTo(ds("EquipmentTable"), "EquipmentCode", {"E2"});
    // E2 was seeded with no purchase date.
    EXPECT_EQ(ds("EquipmentTable")["PurchaseDate"].displayText(), "");
    // The locale is restored so later tests see the system format; a failed goTo above ends only
    // that helper, so this line still runs.
    dates::setDateFormatFromLocale(QLocale::system());
}

TEST_P(MaintenanceDatasets, LookupsSeeANewEquipmentAtOnce) {
    // A request for equipment E9, which does not yet exist; refresh brings it into MandatoryTable.
    exec(db,
         "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle, EquipmentCode) VALUES ('Hum', 'E9')");
    db::DataSet& requests = ds("MandatoryTable");
    requests.refresh();
    goTo(requests, "EquipmentCode", {"E9"});
    goTo(ds("WOTable"), "WorkOrderNo", {2});
    ds("WOTable").edit();
    ds("WOTable")["EquipmentCode"].setAsString("E9");
    ds("WOTable").post();
    // With no E9 in Equipment both the request and work order 2 show an empty name.
    EXPECT_EQ(requests["EquipmentName"].asString(), "");
    EXPECT_EQ(ds("WOTable")["EquipmentName"].asString(), "");

    db::DataSet& equipment = ds("EquipmentTable");
    equipment.insert();
    equipment["EquipmentCode"].setAsString("E9");
    equipment["Description"].setAsString("Lathe");
    equipment.post();
    // Posting the new equipment updates both lookups at once, without a refresh.
    EXPECT_EQ(requests["EquipmentName"].asString(), "Lathe");
    EXPECT_EQ(ds("WOTable")["EquipmentName"].asString(), "Lathe");
    EXPECT_EQ(equipment["EquipmentName"].asString(), "Lathe") << "the equipment shows its own description";

    equipment.edit();
    equipment["Description"].setAsString("Lathe, big");
    equipment.post();
    EXPECT_EQ(equipment["EquipmentName"].asString(), "Lathe, big");
    // An edited description reaches the request's lookup as well.
    EXPECT_EQ(requests["EquipmentName"].asString(), "Lathe, big");

    equipment.deleteRecord(); // the fake window answers Yes
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.Equipment WHERE EquipmentCode = 'E9'"), 0);
    // After the delete both lookups go back to empty.
    EXPECT_EQ(requests["EquipmentName"].asString(), "");
    EXPECT_EQ(ds("WOTable")["EquipmentName"].asString(), "");
}

TEST_P(MaintenanceDatasets, ReadOnlyDatasetsCannotBeChanged) {
    QStringList readOnly;
    // Only read-only tables are collected; read-only queries are skipped.
    for (const db::DatasetDef& def : data::maintenanceDatasetDefs())
        if (def.readOnly && def.kind == db::DatasetKind::Table)
            readOnly << def.name;
    // These five must be among the read-only tables.
    for (const char* name : {"SettingsTable", "PartLookupTable", "EquipmentLookupTable",
                             "BreakDownLooupTable", "DepartmentLookupTable"})
        EXPECT_TRUE(readOnly.contains(QLatin1String(name))) << name;

    for (const QString& name : readOnly) {
        SCOPED_TRACE(name.toStdString());
        db::DataSet& set = (*dm)[name];
        ASSERT_TRUE(set.isActive());
        // A non-empty set gives the edit, delete and setValue checks a current row.
        ASSERT_FALSE(set.isEmpty()) << "seeded";
        const QVariant firstValue = set.fields().front()->value();
        // Each change is refused with DatabaseError, and the set stays in Browse with its first
        // field's value unchanged.
        EXPECT_THROW(set.edit(), db::DatabaseError);
        EXPECT_THROW(set.insert(), db::DatabaseError);
        EXPECT_THROW(set.deleteRecord(), db::DatabaseError);
        EXPECT_THROW(set.fields().front()->setValue("x"), db::DatabaseError);
        EXPECT_EQ(set.state(), DataSetState::Browse);
        EXPECT_EQ(set.fields().front()->value(), firstValue);
    }
    // The single seeded settings row is still the only one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.GeneralSettings"), 1);
}

// Runs every test above once per database engine.
KELMORA_INSTANTIATE_ENGINES(MaintenanceDatasets);

} // namespace
} // namespace kelmora::test
