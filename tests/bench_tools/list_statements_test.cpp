/*
 * Checks that each list statement built by listStatement from a ListDef and a set of filled boxes
 * returns exactly the rows, in exactly the order, of a plain statement that joins every table and
 * de-duplicates. The fixture runs once per engine, SQLite and PostgreSQL. SetUp first fills a
 * fresh database through bench::generate, then adds rows that repeat in every listed column, so
 * the plain statement's DISTINCT has duplicates to fold. The first test builds the reference by
 * appending each filled box's condition and the list's ORDER BY to the plain statement, then
 * compares both results row by row as text. The second test checks that those repeated rows exist
 * and collapse.
 */
#include "bench/generator/datagen.h"
#include "data/queries/query_lists.h"
#include "tests/support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

using namespace kelmora;
using kelmora::test::exec;
using kelmora::test::execScalar;

namespace {

// The lists' statements in their plain form: every table joined, DISTINCT
// over every column listed. The program's statements are written so that
// the server can read them in their order without joining, sorting and
// de-duplicating the whole list first; they must give exactly these rows,
// in this order.
struct PlainList {
    // Name passed to listDef to find the program's definition of the same list; the test also
    // shows it through SCOPED_TRACE.
    const char* query;
    const char* statement; // up to and with its WHERE line
    // Boxes whose condition names a joined table of the plain statement.
    std::vector<std::pair<const char*, const char*>> conditions;
};

// Built once, on the first call, as a function-local static and returned by reference; the first
// test walks all seven entries in order.
const std::vector<PlainList>& plainLists() {
    static const std::vector<PlainList> lists = {
        {"RequestQuery",
         R"(SELECT DISTINCT Mandatoryrequest.RequestID, Mandatoryrequest.RequestDate,
 Mandatoryrequest.RequestTitle, Mandatoryrequest.EquipmentCode, Equipment.Description,
 Department.DepartmentName, Location.LocationName, Requesttype.TypeName, Mandatoryrequest.RequestBy,
 Mandatoryrequest.Priority, Requestby.FullName, Mandatoryrequest.Status
FROM dbo.MaintenanceMandatoryRequest Mandatoryrequest
 LEFT OUTER JOIN dbo.MaintenanceRequestType Requesttype ON (Mandatoryrequest.TypeCode = Requesttype.TypeCode)
 LEFT OUTER JOIN dbo.MaintenanceMandatoryRequestBreakdown Mandatoryrequestbreakdown
   ON (Mandatoryrequest.RequestID = Mandatoryrequestbreakdown.RequestID)
 LEFT OUTER JOIN dbo.Employee Requestby ON (Mandatoryrequest.RequestBy = Requestby.EmployeeNo)
 LEFT OUTER JOIN dbo.Equipment Equipment ON (Mandatoryrequest.EquipmentCode = Equipment.EquipmentCode)
 LEFT OUTER JOIN dbo.Department Department ON (Mandatoryrequest.DepartmentCode = Department.DepartmentNo)
 LEFT OUTER JOIN dbo.MaintenanceLocation Location ON (Mandatoryrequest.LocationCode = Location.LocationCode)
WHERE ( Mandatoryrequest.RequestID>0 ))",
         {}},
        {"AutoRequestQuery",
         R"(SELECT DISTINCT Automaticrequest.RequestID, Automaticrequest.RequestTitle,
 Automaticrequest.EquipmentCode, Equipment.Description, Department.DepartmentName,
 Location.LocationName, Requesttype.TypeName, Automaticrequest.Priority, Automaticrequest.MaintenancePlanCode,
 Automaticrequest.Status, Automaticrequest.PredictedDate AS RequestDate
FROM dbo.MaintenanceAutomaticRequest Automaticrequest
 LEFT OUTER JOIN dbo.MaintenanceRequestType Requesttype ON (Automaticrequest.TypeCode = Requesttype.TypeCode)
 LEFT OUTER JOIN dbo.MaintenanceRequestBy Requestby ON (Automaticrequest.RequestBy = Requestby.EmployeeNo)
 LEFT OUTER JOIN dbo.Equipment Equipment ON (Automaticrequest.EquipmentCode = Equipment.EquipmentCode)
 LEFT OUTER JOIN dbo.Department Department ON (Automaticrequest.DepartmentCode = Department.DepartmentNo)
 LEFT OUTER JOIN dbo.MaintenanceLocation Location ON (Automaticrequest.LocationCode = Location.LocationCode)
WHERE ( Automaticrequest.RequestID>0 ))",
         {}},
        {"WOQuery",
         R"(SELECT DISTINCT Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo,
Workordertype.TypeName, Department.DepartmentName, Location.LocationName,
Workorder.EquipmentCode, Equipment.Description, Maintenanceplan.PlanCode,
Maintenanceplan.PlanName, Workorder.ScheduledDate, Workorder.ServiceDate, Workorder.DownTime,
Workorder.UpTime, Workorder.TotalCost, Workorder.Priority, Workorder.Status
FROM dbo.MaintenanceWorkorder Workorder
   LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype ON (Workorder.TypeCode = Workordertype.TypeCode)
   LEFT OUTER JOIN dbo.Equipment Equipment ON (Workorder.EquipmentCode = Equipment.EquipmentCode)
   LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan ON (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)
   LEFT OUTER JOIN dbo.Department Department ON (Workorder.DepartmentCode = Department.DepartmentNo)
   LEFT OUTER JOIN dbo.MaintenanceLocation Location ON (Workorder.LocationCode = Location.LocationCode)
WHERE ( Workorder.WorkOrderNo>0 ))",
         {}},
        {"WOPartQuery",
         R"(SELECT DISTINCT Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo,
Workordertype.TypeName, Department.DepartmentName, Workorder.EquipmentCode,
Equipment.Description, Maintenanceplan.PlanCode, Maintenanceplan.PlanName,
Workorder.ServiceDate, Workorder.DownTime, Workorder.UpTime, Workorder.TotalCost,
Workorder.Priority, Workorder.Status, Workorderpart.PartCode, Workorderpart.Quantity,
Workorderpart.Cost, Sparepart.PartName
FROM dbo.MaintenanceWorkorder Workorder
   LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype ON (Workorder.TypeCode = Workordertype.TypeCode)
   LEFT OUTER JOIN dbo.Equipment Equipment ON (Workorder.EquipmentCode = Equipment.EquipmentCode)
   LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan ON (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)
   LEFT OUTER JOIN dbo.Department Department ON (Workorder.DepartmentCode = Department.DepartmentNo)
   LEFT OUTER JOIN dbo.MaintenanceWorkorderPart Workorderpart ON (Workorder.WorkOrderNo = Workorderpart.WorkOrderNo)
   LEFT OUTER JOIN dbo.MaintenanceSparePart Sparepart ON (Workorderpart.PartCode = Sparepart.PartCode)
WHERE ( Workorderpart.PartCode is not null ))",
         {}},
        {"WOOperationQuery",
         R"(SELECT DISTINCT Workorder.WorkOrderNo, Workorder.WorkOrderTitle, Workorder.RequestNo, Workordertype.TypeName,
 Department.DepartmentName, Workorder.EquipmentCode, Equipment.Description, Maintenanceplan.PlanCode,
 Maintenanceplan.PlanName, Workorder.ServiceDate, Workorder.DownTime, Workorder.UpTime, Workorder.TotalCost,
 Workorder.Priority, Workorder.Status, Workorderchecklist.OperationCode, Operation.OperationName,
 Workorderchecklist.Duration, Workorderchecklist.Cost
FROM dbo.MaintenanceWorkorder Workorder
   LEFT OUTER JOIN dbo.MaintenanceWorkOrderType Workordertype ON (Workorder.TypeCode = Workordertype.TypeCode)
   LEFT OUTER JOIN dbo.Equipment Equipment ON (Workorder.EquipmentCode = Equipment.EquipmentCode)
   LEFT OUTER JOIN dbo.MaintenancePlan Maintenanceplan ON (Workorder.MaintenancePlanCode = Maintenanceplan.PlanCode)
   LEFT OUTER JOIN dbo.Department Department ON (Workorder.DepartmentCode = Department.DepartmentNo)
   LEFT OUTER JOIN dbo.MaintenanceWorkorderChecklist Workorderchecklist
   ON (Workorder.WorkOrderNo = Workorderchecklist.WorkOrderNo)
   LEFT OUTER JOIN dbo.MaintenanceOperation Operation ON (Workorderchecklist.OperationCode = Operation.OperationCode)
WHERE ( Workorderchecklist.OperationCode is not null ))",
         {}},
        {"EquipmentQuery",
         R"(SELECT Equipment.EquipmentCode, Equipment.Description, Equipmenttype.TypeName,
 Department.DepartmentName, Manufacturer.ManufacturerName, Location.LocationName,
 Equipment.Model, Equipment.ModelYear, Equipment.SerialNo, Equipment.PurchaseDate, Equipment.Status
FROM dbo.Equipment Equipment
 LEFT OUTER JOIN dbo.EquipmentType Equipmenttype ON (Equipment.EquipmentTypeCode = Equipmenttype.TypeCode)
 LEFT OUTER JOIN dbo.Department Department ON (Equipment.DepartmentCode = Department.DepartmentNo)
 LEFT OUTER JOIN dbo.MaintenanceLocation Location ON (Equipment.LocationCode = Location.LocationCode)
 LEFT OUTER JOIN dbo.EquipmentManufacturer Manufacturer ON (Equipment.ManufaturerCode = Manufacturer.ManufacturerCode)
WHERE ( Equipment.EquipmentCode <> '' ))",
         {}},
        {"MPlanQuery",
         R"(SELECT DISTINCT Maintenanceplan.PlanCode, Maintenanceplan.PlanName, Equipmenttype.TypeName,
 Maintenanceplan.Duration, Maintenanceplan.ServicemanCount, Maintenanceplan.Period
FROM dbo.MaintenancePlan Maintenanceplan
  LEFT OUTER JOIN dbo.EquipmentType Equipmenttype ON (Maintenanceplan.EquipmentTypeCode = Equipmenttype.TypeCode)
  LEFT OUTER JOIN dbo.MaintenancePlanChecklist Maintenanceplanchecklist
   ON (Maintenanceplan.PlanCode = Maintenanceplanchecklist.PlanCode)
  LEFT OUTER JOIN dbo.MaintenancePlanSparePart Maintenanceplansparepart
   ON (Maintenanceplan.PlanCode = Maintenanceplansparepart.PlanCode)
WHERE ( Maintenanceplan.PlanCode <> '' ))",
         {{"Edit23", "AND Maintenanceplanchecklist.OperationCode = ?"},
          {"Edit21", "AND Maintenanceplansparepart.PartCode = ?"}}},
    };
    return lists;
}

// The parameter picks the engine, so every test below runs once on SQLite and once on PostgreSQL
// against its own freshly filled database.
class ListStatements : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        QString why;
        // Without a reachable PostgreSQL server the test is skipped only when KELMORA_TEST_NO_PG
        // is exactly "1"; in every other case it fails with the reason postgresAvailable gave.
        if (GetParam() == db::Engine::PostgreSQL && !test::TestDatabase::postgresAvailable(&why)) {
            if (qEnvironmentVariable("KELMORA_TEST_NO_PG") == QLatin1String("1"))
                GTEST_SKIP() << "PostgreSQL tests switched off by KELMORA_TEST_NO_PG=1";
            FAIL() << why.toStdString();
        }
        database = std::make_unique<test::TestDatabase>(GetParam(), /*withSchema=*/false);
        // The connection name gets a random UUID suffix, so connections from different tests never
        // share a Qt connection name and TearDown removes exactly this one.
        name = QStringLiteral("lists-") + QUuid::createUuid().toString(QUuid::Id128);
        db = database->connect(name);
        ASSERT_TRUE(db.isOpen());
        bench::DatagenOptions options;
        // A scale of 0.001 keeps the generated data small enough to run every list under every
        // filling on both engines.
        options.scale = 0.001;
        options.adminPassword = QStringLiteral("a-test-pw");
        options.userPassword = QStringLiteral("u-test-pw");
        QString error;
        ASSERT_TRUE(bench::generate(db, db::Dialect(GetParam()), options, nullptr, &error))
            << error.toStdString();
        // Has to run after generate, because it takes the smallest work order, part, operation and
        // request keys from the generated rows.
        addLinesThatRepeat();
    }
    void TearDown() override {
        // The handle is released first; QSqlDatabase::removeDatabase warns while a copy of the
        // connection is still held.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        database.reset();
    }

    // Lines of one work order alike in every column the lists show (also
    // alike in having no quantity or cost), lines that differ only in their
    // note, a line without a part, a request with several breakdown codes, a
    // work order without a service date among those of its day's numbers.
    void addLinesThatRepeat() {
        // Every added line belongs to this work order, the one with the smallest number.
        const int wo =
            execScalar(db, QStringLiteral("SELECT MIN(WorkOrderNo) FROM dbo.MaintenanceWorkorder")).toInt();
        const QString part =
            execScalar(db, QStringLiteral("SELECT MIN(PartCode) FROM dbo.MaintenanceSparePart")).toString();
        const QString operation =
            execScalar(db, QStringLiteral("SELECT MIN(OperationCode) FROM dbo.MaintenanceOperation"))
                .toString();
        // The seven lines reduce to three distinct visible rows. "a", "b" and the no-note line
        // share quantity 2.5 and cost 10.0; "c" and "d" share NULL quantity and cost; "e" differs
        // only by cost 11.0. So "b", the no-note line and "d" are the three repeats. Line "f" has
        // no part and is removed by the parts list's "is not null" condition.
        for (const QVariantList& line : std::vector<QVariantList>{{wo, part, 2.5, 10.0, "a"},
                                                                  {wo, part, 2.5, 10.0, "b"},
                                                                  {wo, part, 2.5, 10.0, QVariant()},
                                                                  {wo, part, QVariant(), QVariant(), "c"},
                                                                  {wo, part, QVariant(), QVariant(), "d"},
                                                                  {wo, part, 2.5, 11.0, "e"},
                                                                  {wo, QVariant(), 1.0, 1.0, "f"}}) {
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity, Cost, Note) "
                 "VALUES (?, ?, ?, ?, ?)",
                 line);
            // The checklist gets the same seven lines, with the operation code in place of the
            // part code and a NULL code where the part was NULL. WOOperationQuery therefore meets
            // the same pattern of repeats as WOPartQuery.
            QVariantList op = line;
            op[1] = line[1].isNull() ? QVariant() : QVariant(operation);
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, OperationCode, Duration, Cost, "
                 "Note) VALUES (?, ?, ?, ?, ?)",
                 op);
        }
        const int request =
            execScalar(db, QStringLiteral("SELECT MIN(RequestID) FROM dbo.MaintenanceMandatoryRequest"))
                .toInt();
        // Three breakdown rows make RequestQuery's breakdown join yield three rows for this
        // request. None of the breakdown columns is selected, so these rows are identical in every
        // column shown.
        for (const char* code : {"X1", "X2", "X3"})
            exec(db,
                 "INSERT INTO dbo.MaintenanceMandatoryRequestBreakdown (RequestID, BreakdownCode) VALUES (?, "
                 "?)",
                 {request, code});
        // Clears the service date of this work order and of the next number, so rows with a NULL
        // in a shown date column are compared too. If no work order has that next number, only one
        // row changes.
        exec(db, "UPDATE dbo.MaintenanceWorkorder SET ServiceDate = NULL WHERE WorkOrderNo IN (?, ?)",
             {wo, wo + 1});
    }

    // Every row of a statement, each value as text, in the order read.
    std::vector<QStringList> rows(const QString& sql, const QVariantList& values) {
        QSqlQuery q(db);
        // The result is read only once, front to back, so Qt need not keep the rows it has already
        // passed.
        q.setForwardOnly(true);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // can only be used in functions returning void. On failure, whatever rows could be read
        // are still returned.
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        // Values are bound by position, in the order their ? marks appear in the statement.
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        std::vector<QStringList> out;
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
            out.push_back(row);
        }
        return out;
    }

    // Text of the first column of the first row; used to fetch values that exist in the data for
    // filling boxes.
    QString first(const char* sql) { return execScalar(db, QString::fromLatin1(sql)).toString(); }

    std::unique_ptr<test::TestDatabase> database;
    QSqlDatabase db;
    QString name;
};

TEST_P(ListStatements, EveryListGivesThePlainStatementsRowsInItsOrder) {
    // Boxes filled with values the data holds, alone and together.
    const QString equipment = first("SELECT MIN(EquipmentCode) FROM dbo.MaintenanceWorkorder");
    const QString plan = first("SELECT MIN(MaintenancePlanCode) FROM dbo.MaintenanceWorkorder");
    const QString part = first("SELECT MIN(PartCode) FROM dbo.MaintenanceWorkorderPart");
    const QString operation = first("SELECT MIN(OperationCode) FROM dbo.MaintenanceWorkorderChecklist");
    const QString planOperation = first("SELECT MIN(OperationCode) FROM dbo.MaintenancePlanChecklist");
    const QString planPart = first("SELECT MIN(PartCode) FROM dbo.MaintenancePlanSparePart");
    const QString type = first("SELECT MIN(EquipmentTypeCode) FROM dbo.MaintenancePlan");
    // Eight fillings. The empty one gives each list unfiltered. The others fill boxes singly and
    // in combination. The last pairs a real part with a plan code that matches nothing, so some
    // lists come back empty. Boxes that a list has no filter for are ignored, because only the
    // list's own filters are read below.
    const std::vector<data::queries::FilterTexts> fillings = {
        {},
        {{"Edit6", equipment}, {"Edit11", equipment}, {"Edit32", equipment}, {"Edit40", equipment}},
        {{"Edit2", plan}, {"Edit15", plan}, {"Edit35", plan}, {"Edit43", plan}},
        {{"Edit18", part}, {"Edit19", operation}, {"ComboBox1", "High"}, {"ComboBox3", "High"}},
        {{"Edit23", planOperation}},
        {{"Edit21", planPart}},
        {{"Edit23", planOperation}, {"Edit21", planPart}, {"Edit20", type}},
        {{"Edit18", part}, {"Edit35", QStringLiteral("no such plan")}},
    };
    for (const PlainList& plain : plainLists()) {
        SCOPED_TRACE(plain.query);
        const data::queries::ListDef* list = data::queries::listDef(QString::fromLatin1(plain.query));
        ASSERT_NE(list, nullptr);
        for (const data::queries::FilterTexts& texts : fillings) {
            SCOPED_TRACE(QStringList(texts.keys()).join(QLatin1Char(',')).toStdString());
            const data::queries::ListStatement program = data::queries::listStatement(*list, texts);
            QString reference = QString::fromLatin1(plain.statement);
            QVariantList values;
            // Conditions are appended in the order of the list's filters, and values are bound in
            // that same order.
            for (const data::queries::ListFilter& f : list->filters) {
                const QString text = texts.value(f.box);
                // An empty box adds neither a condition nor a value. The reference follows this
                // rule, so the program's statement must follow it too.
                if (text.isEmpty())
                    continue;
                QString condition = f.condition;
                for (const auto& [box, plainCondition] : plain.conditions)
                    if (f.box == QLatin1String(box))
                        condition = QString::fromLatin1(plainCondition);
                // Each condition goes on its own line after the WHERE line, which already ends the
                // plain statement.
                reference += QLatin1Char('\n') + condition;
                values << text;
            }
            // Both statements end with the same ORDER BY, so any difference in row order comes
            // from the program's statement itself.
            reference += QLatin1Char('\n') + list->orderBy;
            const std::vector<QStringList> expected = rows(reference, values);
            const std::vector<QStringList> got = rows(program.lines.join(QLatin1Char('\n')), program.values);
            // Sizes are compared first, which keeps the index loop in range. The loop then stops
            // at the first differing row and reports its index.
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << "row " << i;
        }
    }
}

TEST_P(ListStatements, RowsThatRepeatInEveryColumnListedShowOnce) {
    // What the comparison above rests on: the data has such rows.
    const int wo =
        execScalar(db, QStringLiteral("SELECT MIN(WorkOrderNo) FROM dbo.MaintenanceWorkorder")).toInt();
    const data::queries::ListDef* parts = data::queries::listDef(QStringLiteral("WOPartQuery"));
    ASSERT_NE(parts, nullptr);
    // No box is filled, so every work order line with a part takes part.
    const data::queries::ListStatement s = data::queries::listStatement(*parts, {});
    int shown = 0;
    for (const QStringList& row : rows(s.lines.join(QLatin1Char('\n')), s.values))
        shown += row.front().toInt() == wo ? 1 : 0;
    // One row per kind of line; the three repeated lines added above fold into others.
    const int generated =
        execScalar(db,
                   QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT PartCode, Quantity, Cost "
                                  "FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = ? AND "
                                  "PartCode IS NOT NULL) AS d"),
                   {wo})
            .toInt();
    EXPECT_EQ(shown, generated);
    // The raw line count must exceed the shown count by at least three. Those three are the
    // repeats "b", the no-note line and "d" folded away in the list, which shows that the first
    // test really met duplicates.
    EXPECT_GE(execScalar(db,
                         QStringLiteral(
                             "SELECT COUNT(*) FROM dbo.MaintenanceWorkorderPart WHERE WorkOrderNo = ? AND "
                             "PartCode IS NOT NULL"),
                         {wo})
                  .toInt(),
              shown + 3);
}

// Test names carry the engine name from db::engineName, so the results show which engine a failure
// came from.
INSTANTIATE_TEST_SUITE_P(Engines, ListStatements,
                         ::testing::Values(db::Engine::SQLite, db::Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<db::Engine>& info) {
                             return db::engineName(info.param).toStdString();
                         });

} // namespace
