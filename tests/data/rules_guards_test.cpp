/*
 * Checks the record rules' guards and delete cascades on the maintenance data module. Each test
 * drives a dataset through insert, edit or delete under chosen session levels or scripted answers
 * of the fake main window. It then compares that window's message and question logs, the dataset
 * state, and row counts read over the test's own connection. RecordGuards seeds two servicemen and
 * one department; Cascades seeds two masters per master table with their detail rows. Faults come
 * from injected triggers, which each test removes with removeFaults() before it injects the next
 * one.
 */
#include "tests/data/rules_fixture.h"

namespace kelmora::test {
namespace {

class RecordGuards : public RulesTest {
protected:
    // Rows written here exist before the module opens, so its datasets see them on their first
    // read; having two servicemen leaves one row after an allowed delete.
    void seed() override {
        exec(db, "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo, EmployeeName) VALUES ('S1', 'Ann')");
        exec(db, "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo, EmployeeName) VALUES ('S2', 'Bob')");
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Press shop')");
    }
    int servicemen() { return count("SELECT COUNT(*) FROM dbo.MaintenanceServiceman"); }
};

// ServicemanTable follows AuthDescriptions. An empty level and a lower-case "insert/delete" refuse
// all three operations, just like "None".
TEST_P(RecordGuards, EachLevelAllowsItsOperationsAndNothingElse) {
    enum Op { Insert, Edit, Delete };
    struct Case {
        const char* level;
        bool insert, edit, remove;
    };
    const Case cases[] = {
        {"None", false, false, false},
        {"Read only", false, false, false},
        {"", false, false, false},
        {"Update", false, true, false},
        {"Insert", true, true, false},
        {"Insert/Delete", true, true, true},
        {"insert/delete", false, false, false}, // letter case counts
    };
    db::DataSet& men = ds("ServicemanTable");
    // Numbers both the keys of inserted servicemen (N1, N2, ...) and the replacement rows (R...),
    // so no two keys clash anywhere in the loop.
    int added = 0;
    for (const Case& c : cases) {
        data::session().AuthDescriptions = QString::fromLatin1(c.level);
        for (Op op : {Insert, Edit, Delete}) {
            const std::string where = std::string(c.level) + " / op " + std::to_string(op);
            form.clearLog();
            // Each operation starts from the first stored row, in Browse.
            men.first();
            const int before = servicemen();
            bool allowed = false;
            const bool aborted = silentlyAborted([&] {
                switch (op) {
                case Insert:
                    men.insert();
                    men["EmployeeNo"].setAsString(QStringLiteral("N%1").arg(++added));
                    men.post();
                    break;
                case Edit:
                    men.edit();
                    men["EmployeeName"].setAsString(QStringLiteral("Changed"));
                    men.post();
                    break;
                case Delete:
                    men.deleteRecord();
                    break;
                }
            });
            allowed = !aborted;
            // For example, level "Update" with op Edit picks c.edit, which is true, so the post
            // must go through with no message and an unchanged count.
            const bool expected = op == Insert ? c.insert : op == Edit ? c.edit : c.remove;
            EXPECT_EQ(allowed, expected) << where;
            // Whether the operation was allowed or refused, the dataset must end in Browse and
            // never stay in insertion or editing.
            EXPECT_EQ(men.state(), db::DataSetState::Browse) << where;
            EXPECT_EQ(form.messages, expected ? QStringList() : QStringList{kAccessDenied}) << where;
            // The delete asks first, whatever the level.
            EXPECT_EQ(form.questions, op == Delete ? QStringList{kDeleteQuestion} : QStringList()) << where;
            // The row count changes only when the operation is allowed: +1 for an insert, -1 for a
            // delete, 0 for an edit.
            const int change = op == Insert ? 1 : op == Delete ? -1 : 0;
            EXPECT_EQ(servicemen(), before + (expected ? change : 0)) << where;
            if (op == Delete && expected) // keep two rows to work on
                exec(db, "INSERT INTO dbo.MaintenanceServiceman (EmployeeNo) VALUES (?)",
                     {QStringLiteral("R%1").arg(++added)});
            // Refresh so the dataset sees the rows that changed over the test's own connection.
            men.refresh();
        }
    }
}

// With No answered, even the "None" level shows no "Access denied!", because the question comes
// before the level check. The delete ends silently, both rows are kept and the cursor stays on S1.
TEST_P(RecordGuards, AnsweringNoStopsSilentlyWhateverTheLevel) {
    db::DataSet& men = ds("ServicemanTable");
    for (const char* level : {"Insert/Delete", "None"}) {
        data::session().AuthDescriptions = QString::fromLatin1(level);
        form.clearLog();
        form.answers = {false};
        EXPECT_TRUE(silentlyAborted([&] { men.deleteRecord(); })) << level;
        EXPECT_EQ(form.questions.size(), 1) << level;
        EXPECT_TRUE(form.messages.isEmpty()) << level;
        EXPECT_EQ(servicemen(), 2) << level;
        EXPECT_EQ(men["EmployeeNo"].asString(), QStringLiteral("S1")) << level;
    }
}

// Level names and messages are read through form.text() when the rule runs, so switching to German
// after the module was built takes effect at once. "Aendern" is the German update level and allows
// the edit.
TEST_P(RecordGuards, TextsAreReadInTheLanguageActiveAtTheCheck) {
    db::DataSet& men = ds("ServicemanTable");
    form.switchToGerman();
    // A level stored in another language than the one in use and the
    // English one is not known without that language's file.
    setAllLevels(QStringLiteral("Aggiorna"));
    EXPECT_TRUE(silentlyAborted([&] { men.edit(); }));
    EXPECT_EQ(form.messages, QStringList{QStringLiteral("Zugriff verweigert!")});
    form.clearLog();
    setAllLevels(QStringLiteral("Aendern"));
    men.edit();
    EXPECT_EQ(men.state(), db::DataSetState::Edit);
    men.cancel();
    form.answers = {true};
    // The yes answer lets the delete reach the level check, which refuses the update level, so the
    // call still ends silently; the question appears in German.
    EXPECT_TRUE(silentlyAborted([&] { men.deleteRecord(); }));
    EXPECT_EQ(form.questions,
              QStringList{QStringLiteral("Dieser Datensatz wird geloescht. Sind Sie sicher?")});
}

// With no main window linked, edit and delete both end silently and nothing is written.
TEST_P(RecordGuards, WithoutAMainWindowNothingChanges) {
    data::setMainFormLink(nullptr);
    db::DataSet& men = ds("ServicemanTable");
    EXPECT_TRUE(silentlyAborted([&] { men.edit(); }));
    EXPECT_TRUE(silentlyAborted([&] { men.deleteRecord(); }));
    EXPECT_EQ(servicemen(), 2);
    data::setMainFormLink(&form);
}

// Each case grants Insert/Delete everywhere and then lowers only its own area to Read only, so a
// refusal can come from that area alone.
TEST_P(RecordGuards, OtherGuardedTablesFollowTheirArea) {
    struct Case {
        const char* dataset;
        QString data::Session::*area;
        bool insertChecked;
        bool deleteGuarded; // the unguarded delete is not tried
    };
    const Case cases[] = {
        {"DepartmentTable", &data::Session::AuthDescriptions, true, true},
        {"EqFlexFieldLabelTable", &data::Session::AuthEquipments, true, false},
        {"ClndResourcesTable", &data::Session::AuthDescriptions, true, true},
    };
    for (const Case& c : cases) {
        db::DataSet& d = ds(c.dataset);
        setAllLevels(QStringLiteral("Insert/Delete"));
        data::session().*c.area = QStringLiteral("Read only");
        form.clearLog();
        if (!d.isEmpty()) {
            EXPECT_TRUE(silentlyAborted([&] { d.edit(); })) << c.dataset;
            EXPECT_EQ(form.messages, QStringList{kAccessDenied}) << c.dataset;
        }
        form.clearLog();
        // All three cases expect the insert to be refused; cancel brings the dataset back to
        // Browse either way.
        const bool insertRefused = silentlyAborted([&] { d.insert(); });
        EXPECT_EQ(insertRefused, c.insertChecked) << c.dataset;
        d.cancel();
        if (c.deleteGuarded && !d.isEmpty()) {
            form.clearLog();
            form.answers = {true};
            EXPECT_TRUE(silentlyAborted([&] { d.deleteRecord(); })) << c.dataset;
            EXPECT_EQ(form.questions.size(), 1) << c.dataset;
        }
    }
    // No delete went through: the seeded department and the single label row of the fresh database
    // both remain.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.Department"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.EquipmentFlexibleFieldLabel"), 1);
}

// --- cascades ---------------------------------------------------------------------

class Cascades : public RulesTest {
protected:
    // Each master has two rows in every detail table. A delete of "P'" must leave every "P'1" row,
    // so the cascade has to match the whole key, quote included.
    void seed() override {
        // Two masters each, the second's code starting like the first's
        // and holding a quote.
        for (const char* code : {"P'1", "P'"}) {
            exec(db, "INSERT INTO dbo.Equipment (EquipmentCode) VALUES (?)", {code});
            exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode) VALUES (?)", {code});
            for (int i = 0; i < 2; ++i) {
                exec(db, "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode) VALUES (?, 'M')",
                     {code});
                exec(db,
                     "INSERT INTO dbo.EquipmentCalibration (EquipmentCode, CalibrationDate) VALUES (?, "
                     "'2024-01-01T00:00:00.000')",
                     {code});
                exec(db, "INSERT INTO dbo.EquipmentFlexible (EquipmentCode) VALUES (?)", {code});
                exec(db, "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo) VALUES (?, ?)",
                     {code, i});
                exec(db, "INSERT INTO dbo.MaintenancePlanSparePart (PlanCode, PartCode) VALUES (?, 'X')",
                     {code});
            }
        }
        for (int no : {7, 8}) {
            exec(db, "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo) VALUES (?)", {no});
            exec(db, "INSERT INTO dbo.MaintenanceClndEvents (EventID) VALUES (?)", {QString::number(no)});
            for (int i = 0; i < 3; ++i) {
                exec(db, "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo) VALUES (?, ?)",
                     {no, i});
                exec(db, "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode) VALUES (?, 'X')",
                     {no});
                exec(db, "INSERT INTO dbo.MaintenanceWorkorderServiceman (WorkOrderNo) VALUES (?)", {no});
            }
        }
        for (int i = 0; i < 2; ++i)
            exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestTitle) VALUES ('r')");
        // Request IDs are generated by the database, so the breakdown rows are filled by SELECT,
        // which gives each request one B row and one C row.
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequestBreakdown (RequestID, BreakdownCode) "
                 "SELECT RequestID, 'B' FROM dbo.MaintenanceMandatoryRequest");
        exec(db, "INSERT INTO dbo.MaintenanceMandatoryRequestBreakdown (RequestID, BreakdownCode) "
                 "SELECT RequestID, 'C' FROM dbo.MaintenanceMandatoryRequest");
    }
    // keyColumn names the key in the master table and in every detail table; key is the master to
    // delete, and otherKey is the master whose rows must stay.
    struct Master {
        const char* dataset;
        const char* table;
        const char* keyColumn;
        QVariant key;
        QVariant otherKey;
        QStringList details;
    };
    // Request IDs are read at call time because the database generated them; the lower one is the
    // one deleted.
    std::vector<Master> masters() {
        const QVariant firstRequest = scalar("SELECT MIN(RequestID) FROM dbo.MaintenanceMandatoryRequest");
        const QVariant lastRequest = scalar("SELECT MAX(RequestID) FROM dbo.MaintenanceMandatoryRequest");
        return {
            {"MandatoryTable",
             "MaintenanceMandatoryRequest",
             "RequestID",
             firstRequest,
             lastRequest,
             {"MaintenanceMandatoryRequestBreakdown"}},
            {"WOTable",
             "MaintenanceWorkorder",
             "WorkOrderNo",
             7,
             8,
             {"MaintenanceWorkorderChecklist", "MaintenanceWorkorderPart", "MaintenanceWorkorderServiceman"}},
            {"EquipmentTable",
             "Equipment",
             "EquipmentCode",
             "P'",
             "P'1",
             {"EquipmentMaintenancePlan", "EquipmentCalibration", "EquipmentFlexible"}},
            {"MPlanTable",
             "MaintenancePlan",
             "PlanCode",
             "P'",
             "P'1",
             {"MaintenancePlanChecklist", "MaintenancePlanSparePart"}},
        };
    }
    // The key is bound as a value, so quoted codes need no escaping; the table and column come
    // from the test's own lists.
    int rowsOf(const QString& table, const char* column, const QVariant& key) {
        return count(QStringLiteral("SELECT COUNT(*) FROM dbo.%1 WHERE %2 = ?").arg(table, column), {key});
    }
};

// The empty answer queue answers the question with yes. After the delete, the master and its
// detail rows for key are gone, while otherKey's counts are exactly as before.
TEST_P(Cascades, DeletingAMasterRemovesExactlyItsDetailRows) {
    for (const Master& m : masters()) {
        db::DataSet& d = ds(m.dataset);
        ASSERT_TRUE(d.locate(m.keyColumn, {m.key})) << m.dataset;
        std::vector<int> otherRows;
        for (const QString& t : m.details) {
            // Each detail table must hold rows for the key beforehand, or a zero afterwards would
            // prove nothing.
            EXPECT_GT(rowsOf(t, m.keyColumn, m.key), 0) << m.dataset;
            otherRows.push_back(rowsOf(t, m.keyColumn, m.otherKey));
        }
        d.deleteRecord();
        EXPECT_EQ(rowsOf(m.table, m.keyColumn, m.key), 0) << m.dataset;
        EXPECT_EQ(rowsOf(m.table, m.keyColumn, m.otherKey), 1) << m.dataset;
        for (qsizetype i = 0; i < m.details.size(); ++i) {
            EXPECT_EQ(rowsOf(m.details[i], m.keyColumn, m.key), 0) << m.dataset;
            EXPECT_EQ(rowsOf(m.details[i], m.keyColumn, m.otherKey), otherRows[size_t(i)]) << m.dataset;
        }
    }
    // A deleted work order keeps its calendar event.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceClndEvents WHERE EventID = '7'"), 1);
}

// Whichever step fails, the master's own delete or the last detail table, the DatabaseError
// reaches the caller and none of the earlier deletes remain.
TEST_P(Cascades, AFailingMasterDeleteOrCascadeLeavesEverything) {
    for (const Master& m : masters()) {
        // A fault in the master's own delete, then in the last cascade.
        for (const QString& faulty : {QString::fromLatin1(m.table), m.details.back()}) {
            injectFault(faulty, "DELETE");
            db::DataSet& d = ds(m.dataset);
            ASSERT_TRUE(d.locate(m.keyColumn, {m.key})) << m.dataset;
            EXPECT_THROW(d.deleteRecord(), db::DatabaseError) << m.dataset << " " << faulty.toStdString();
            // Only one fault is active at a time, because the next pass injects its own.
            removeFaults();
            EXPECT_EQ(rowsOf(m.table, m.keyColumn, m.key), 1) << m.dataset;
            for (const QString& t : m.details)
                EXPECT_GT(rowsOf(t, m.keyColumn, m.key), 0) << m.dataset << " " << t.toStdString();
            // The dataset stays on the row.
            EXPECT_EQ(d.state(), db::DataSetState::Browse) << m.dataset;
            EXPECT_EQ(d[m.keyColumn].value(), m.key) << m.dataset;
        }
    }
}

// A refusal by the level and a declined question both stop the delete before any detail row goes,
// so all three part rows stay.
TEST_P(Cascades, ARefusedOrDeclinedDeleteRunsNoCascade) {
    db::DataSet& wo = ds("WOTable");
    ASSERT_TRUE(wo.locate("WorkOrderNo", {7}));
    data::session().AuthWorkOrders = QStringLiteral("Update");
    EXPECT_TRUE(silentlyAborted([&] { wo.deleteRecord(); }));
    data::session().AuthWorkOrders = QStringLiteral("Insert/Delete");
    form.answers = {false};
    EXPECT_TRUE(silentlyAborted([&] { wo.deleteRecord(); }));
    EXPECT_EQ(rowsOf("MaintenanceWorkorderPart", "WorkOrderNo", 7), 3);
    EXPECT_EQ(rowsOf("MaintenanceWorkorder", "WorkOrderNo", 7), 1);
}

// Inserting a calibration while the equipment is in insertion posts the equipment first, turns its
// lookup buttons off and gives the new calibration row the equipment's code.
TEST_P(Cascades, ADetailRowDuringAnEquipmentInsertStoresTheEquipmentFirst) {
    db::DataSet& equipment = ds("EquipmentTable");
    db::DataSet& calibration = ds("EquipmentCalibrationTable");
    equipment.insert();
    EXPECT_TRUE(form.isEnabled(data::LookupButtonGroup::EquipmentLookupButtons));
    equipment["EquipmentCode"].setAsString("NEW-1");
    calibration.insert();
    EXPECT_EQ(equipment.state(), db::DataSetState::Browse);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.Equipment WHERE EquipmentCode = 'NEW-1'"), 1);
    EXPECT_FALSE(form.isEnabled(data::LookupButtonGroup::EquipmentLookupButtons));
    EXPECT_EQ(calibration["EquipmentCode"].asString(), QStringLiteral("NEW-1"));
    calibration["CalibrationDate"].setAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    calibration.post();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.EquipmentCalibration WHERE EquipmentCode = 'NEW-1'"), 1);

    // An equipment being edited is not posted; a refused insert posts nothing.
    equipment.edit();
    equipment["Description"].setAsString("Press");
    calibration.insert();
    EXPECT_EQ(equipment.state(), db::DataSetState::Edit);
    calibration.cancel();
    equipment.cancel();
    equipment.insert();
    equipment["EquipmentCode"].setAsString("NEW-2");
    // EqFlexTable follows AuthEquipments. Its insert is refused before the equipment would be
    // posted, so NEW-2 stays in insertion and is not stored.
    data::session().AuthEquipments = QStringLiteral("Update");
    EXPECT_TRUE(silentlyAborted([&] { ds("EqFlexTable").insert(); }));
    EXPECT_EQ(equipment.state(), db::DataSetState::Insert);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.Equipment WHERE EquipmentCode = 'NEW-2'"), 0);
}

KELMORA_INSTANTIATE_ENGINES(RecordGuards);
KELMORA_INSTANTIATE_ENGINES(Cascades);

} // namespace
} // namespace kelmora::test
