/*
 * Fills one database per engine with a few records of every kind, then runs the maintenance lists
 * through runList with the texts typed in their filter boxes. Each list is read twice: once whole
 * in a window of 1000 rows, and once walked two rows at a time. Both reads must give the same rows
 * in the same order. Further tests cover a current row that stays put through sorts and filters,
 * typed SQL that does nothing, date boxes that refuse bad text, fields bound by column name, and a
 * count that waits until the end of the list has been read.
 */
#include "data/dataset_defs.h"
#include "data/queries/query_lists.h"
#include "platform/core/date_format.h"
#include "tests/platform/db/dataset_fixture.h"

#include <QLocale>

namespace kelmora::test {
namespace {

using data::queries::FilterError;
using data::queries::FilterTexts;
using data::queries::ListDef;

// A few records of every kind the lists read, with the cases the filters
// must tell apart: near-miss texts, blank-only codes, quotes, many detail
// lines per record, undated work orders, requests of today.
class QueryLists : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        // A skipped engine or a failed base setup leaves no database, so filling is not tried.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The US English date format makes dateText produce texts such as "3/1/2026", the form the
        // cases type into date boxes.
        dates::setDateFormatFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Read once before fill, so the rows stamped today and the date texts built from today in
        // the cases agree.
        today = dates::now().date();
        fill();
    }

    // Turns a day and time into the value this engine stores for a DateTime field, with no time
    // zone attached; the default is midnight of the day.
    QVariant at(const QDate& day, int hour = 0, int minute = 0) const {
        return db::Dialect(engine()).toDatabase(db::FieldType::DateTime,
                                                dates::naive(day, QTime(hour, minute)));
    }
    // The day as a user would type it in a date box, in the format set up in SetUp.
    static QString dateText(const QDate& day) { return dates::dateToText(day); }

    void fill() {
        exec(db, "INSERT INTO dbo.Department (DepartmentNo, DepartmentName) VALUES ('D1', 'Assembly'), "
                 "('D2', 'Paint')");
        exec(db, "INSERT INTO dbo.MaintenanceLocation (LocationCode, LocationName) VALUES ('L1', 'Hall 1'), "
                 "('L2', 'Hall 2')");
        exec(db, "INSERT INTO dbo.MaintenanceRequestType (TypeCode, TypeName) VALUES ('RT1', 'Fault')");
        exec(db, "INSERT INTO dbo.MaintenanceWorkOrderType (TypeCode, TypeName) VALUES ('WT1', 'Repair'), "
                 "('WT2', 'Service')");
        exec(db,
             "INSERT INTO dbo.EquipmentType (TypeCode, TypeName) VALUES ('ET1', 'Press'), ('ET2', 'Pump')");
        exec(db, "INSERT INTO dbo.Employee (EmployeeNo, FullName) VALUES ('E1', 'Ann Smith')");
        exec(db, "INSERT INTO dbo.MaintenanceBreakdown (BreakdownCode, BreakdownName) VALUES ('B1', 'Leak'), "
                 "('B2', 'Noise'), ('B3', 'Heat')");
        exec(db, "INSERT INTO dbo.MaintenanceSparePart (PartCode, PartName) VALUES ('SP1', 'Seal'), "
                 "('SP2', 'Bolt')");
        exec(db,
             "INSERT INTO dbo.MaintenanceOperation (OperationCode, OperationName) VALUES ('OP1', 'Clean'), "
             "('OP2', 'Oil'), ('OP3', 'Check'), ('OP4', 'Tighten'), ('OP5', 'Test')");

        // EQ2 has a group of two blanks, one code holds a quote and another holds non-ASCII
        // letters; the filters must match each of them literally.
        const char* equipment =
            "INSERT INTO dbo.Equipment (EquipmentCode, Description, EquipmentTypeCode, "
            "GroupCode, Status, DepartmentCode, LocationCode) VALUES (?, ?, ?, ?, ?, ?, ?)";
        exec(db, equipment, {"EQ1", "Press 1", "ET1", "G1", "Active", "D1", "L1"});
        exec(db, equipment, {"EQ2", "Pump 2", "ET2", "  ", "Inactive", "D2", "L2"});
        exec(db, equipment, {"O'Brien", "Quoted", "ET1", "G1", "Active", "D1", "L2"});
        exec(db, equipment, {"Ünï✓", "Unicode", "ET2", "G2", "Active", "D2", "L1"});

        exec(db, "INSERT INTO dbo.MaintenancePlan (PlanCode, PlanName, EquipmentTypeCode) VALUES "
                 "('P1', 'Weekly', 'ET1'), ('P2', 'Yearly', 'ET2')");
        // P1 gets five checklist lines, OP1 to OP5, and P2 gets only OP2, so a plan list that
        // joins its lines must still show each plan once.
        for (int i = 1; i <= 5; ++i)
            exec(
                db,
                "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode) VALUES (?, ?, ?)",
                {"P1", i, QStringLiteral("OP%1").arg(i)});
        exec(db, "INSERT INTO dbo.MaintenancePlanChecklist (PlanCode, ItemNo, OperationCode) VALUES "
                 "('P2', 1, 'OP2')");
        exec(db, "INSERT INTO dbo.MaintenancePlanSparePart (PlanCode, PartCode) VALUES ('P1', 'SP1'), "
                 "('P1', 'SP2'), ('P2', 'SP2')");
        exec(db, "INSERT INTO dbo.EquipmentMaintenancePlan (EquipmentCode, PlanCode) VALUES ('EQ1', 'P1'), "
                 "('O''Brien', 'P1'), ('EQ2', 'P2')");

        const char* mandatory = "INSERT INTO dbo.MaintenanceMandatoryRequest (RequestID, RequestTitle, "
                                "EquipmentCode, DepartmentCode, LocationCode, TypeCode, GroupCode, Priority, "
                                "Status, RequestBy, RequestDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // Request 1 gets three breakdown rows further down, so a join on breakdowns would repeat
        // it unless the list removes duplicates.
        exec(db, mandatory,
             {1, "Leaks", "EQ1", "D1", "L1", "RT1", "G1", "Normal", "Pending", "E1",
              at(QDate(2026, 3, 1), 10)});
        exec(db, mandatory,
             {2, "Noisy", "EQ2", "D2", "L2", "RT1", "  ", "High", "Active", "E1", at(QDate(2026, 3, 5))});
        // Priority "Nor" is the first letters of "Normal"; the priority cases show that each text
        // matches only itself.
        exec(db, mandatory,
             {3, "Today late", "O'Brien", "D1", "L2", "RT1", "G1", "Nor", "Pending", "E1", at(today, 9, 30)});
        // Dated yesterday at 23:59 despite its title. With Edit4 set to yesterday and Edit5 set to
        // today, the upper bound works out to today's midnight, so this row (23:59) is in and
        // request 3 (today 9:30) is out.
        exec(db, mandatory,
             {4, "Today", "EQ1", "D1", "L1", "RT1", "G1", "Low", "Pending", "E1",
              at(today.addDays(-1), 23, 59)});
        // Request 0 appears in no expected result of any case.
        exec(
            db, mandatory,
            {0, "Not listed", "EQ1", "D1", "L1", "RT1", "G1", "Low", "Pending", "E1", at(QDate(2026, 1, 1))});
        for (const char* code : {"B1", "B2", "B3"})
            exec(db,
                 "INSERT INTO dbo.MaintenanceMandatoryRequestBreakdown (RequestID, BreakdownCode) "
                 "VALUES (1, ?)",
                 {code});

        const char* automatic = "INSERT INTO dbo.MaintenanceAutomaticRequest (RequestID, RequestTitle, "
                                "EquipmentCode, MaintenancePlanCode, DepartmentCode, Priority, Status, "
                                "PredictedDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        // Request 2's predicted date is earlier, so it comes first in the unfiltered list.
        exec(db, automatic, {1, "Weekly EQ1", "EQ1", "P1", "D1", "Normal", "Pending", at(QDate(2026, 5, 1))});
        exec(db, automatic, {2, "Yearly EQ2", "EQ2", "P2", "D2", "Low", "Pending", at(QDate(2026, 4, 1))});

        const char* workOrder =
            "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, "
            "EquipmentCode, MaintenancePlanCode, DepartmentCode, LocationCode, TypeCode, "
            "GroupCode, Priority, Status, ServiceDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?)";
        // Orders 2 and 5 have no service date and sort after every dated order. Order 4, dated
        // today at 11:00, is the latest one.
        exec(db, workOrder,
             {1, "Three parts", "EQ1", "P1", "D1", "L1", "WT1", "G1", "Normal", "Completed",
              at(QDate(2026, 2, 1), 8)});
        exec(db, workOrder,
             {2, "Undated", "EQ2", "P2", "D2", "L2", "WT2", "  ", "High", "Pending", QVariant()});
        exec(db, workOrder,
             {3, "Quoted", "O'Brien", "P1", "D1", "L2", "WT1", "G1", "Nor", "Active", at(QDate(2026, 3, 1))});
        exec(db, workOrder,
             {4, "Today late", "EQ1", "P1", "D1", "L1", "WT2", "G1", "Low", "Active", at(today, 11)});
        exec(db, workOrder,
             {5, "Undated too", "EQ1", QVariant(), "D1", "L1", "WT1", "G1", "Low", "Pending", QVariant()});
        const char* part = "INSERT INTO dbo.MaintenanceWorkorderPart (WorkOrderNo, PartCode, Quantity, Cost) "
                           "VALUES (?, ?, ?, ?)";
        // Order 1 gets SP1 at two different quantities plus SP2. Order 2 gets no parts, so it
        // drops out of the part list.
        exec(db, part, {1, "SP1", 1.0, 5.0});
        exec(db, part, {1, "SP2", 4.0, 1.0});
        exec(db, part, {1, "SP1", 2.0, 10.0});
        exec(db, part, {1, "SP1", 2.0, 10.0}); // the same line twice shows once
        exec(db, part, {3, "SP2", 1.0, 1.0});
        const char* check =
            "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode, "
            "Duration, Cost) VALUES (?, ?, ?, ?, ?)";
        // Order 2 is undated, so its checklist line comes last in the operation list.
        exec(db, check, {1, 1, "OP1", 1.0, 2.0});
        exec(db, check, {1, 2, "OP2", 1.0, 2.0});
        exec(db, check, {2, 1, "OP1", 0.5, 1.0});
    }

    // Builds a query from the dataset definition of that name, on the fixture's connection. The
    // query is kept in sets under the name plus the window size. A later call with the same name
    // and window replaces and destroys the earlier query, so a reference taken before must not be
    // used after that call.
    db::Query& list(const QString& name, int window = 1000) {
        const db::DatasetDef* def = data::maintenanceDatasetDef(name);
        EXPECT_NE(def, nullptr) << name.toStdString();
        auto q = std::make_unique<db::Query>(*def, conn.get());
        q->setWindowSize(window);
        db::Query& ref = *q;
        sets[name + QString::number(window)] = std::move(q);
        return ref;
    }

    // The rows of a list, each as the text of the given fields joined by
    // '|', from first to last.
    static QStringList rows(db::Query& q, const QStringList& fields) {
        QStringList out;
        // Walks from the first row to eof, so every row is read whatever the window size.
        for (q.first(); !q.eof(); q.next()) {
            QStringList values;
            for (const QString& f : fields)
                values << q[f].displayText();
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    // Runs the list with the texts, once read whole and once walked in a
    // window of two rows, and checks both give `expected`.
    void expectRows(const QString& name, const FilterTexts& texts, const QStringList& fields,
                    const QStringList& expected, const std::string& what) {
        const ListDef* def = data::queries::listDef(name);
        ASSERT_NE(def, nullptr);
        // A window of 1000 holds every row at once. A window of 2 makes the query fetch the list
        // in pieces, which sorting and windowing must not change.
        for (int window : {1000, 2}) {
            db::Query& q = list(name, window);
            data::queries::runList(q, *def, texts);
            EXPECT_EQ(rows(q, fields), expected)
                << name.toStdString() << ": " << what << ", window " << window;
            // The count must also equal the number of rows walked, in both windows.
            EXPECT_EQ(q.recordCount(), expected.size()) << what;
        }
    }

    QDate today;
};

// texts maps a box name to what is typed in it; expected holds the rows in list order.
struct Case {
    const char* what;
    FilterTexts texts;
    QStringList expected;
};

TEST_P(QueryLists, MandatoryRequests) {
    const QString yesterday = dateText(today.addDays(-1));
    const Case cases[] = {
        {"no filter: oldest first, listed once whatever its breakdown codes", {}, {"1", "2", "4", "3"}},
        {"equipment", {{"Edit6", "EQ1"}}, {"1", "4"}},
        {"quote in a code matches literally", {{"Edit6", "O'Brien"}}, {"3"}},
        {"department and location", {{"Edit3", "D1"}, {"Edit1", "L2"}}, {"3"}},
        {"type", {{"Edit12", "RT1"}}, {"1", "2", "4", "3"}},
        {"group of blanks compares the blanks", {{"Edit7", "  "}}, {"2"}},
        {"a single blank matches nothing", {{"Edit7", " "}}, {}},
        {"priority exact", {{"ComboBox1", "Normal"}}, {"1"}},
        {"first letters of a priority match only themselves", {{"ComboBox1", "Nor"}}, {"3"}},
        {"status", {{"ComboBox2", "Active"}}, {"2"}},
        {"plan box is not read for mandatory requests", {{"Edit2", "P1"}}, {"1", "2", "4", "3"}},
        {"date bounds", {{"Edit4", "3/1/2026"}, {"Edit5", "3/5/2026"}}, {"1", "2"}},
        {"latest date today leaves out today after midnight",
         {{"Edit4", yesterday}, {"Edit5", dateText(today)}},
         {"4"}},
        {"combined", {{"Edit6", "EQ1"}, {"ComboBox2", "Pending"}, {"Edit4", "3/2/2026"}}, {"4"}},
    };
    // Only RequestID is compared, so a row is named by its ID.
    for (const Case& c : cases)
        expectRows("RequestQuery", c.texts, {"RequestID"}, c.expected, c.what);
}

// The list shows each request's predicted date in its RequestDate field, as "4/1/2026" for request
// 2 shows. "Norm" matching nothing shows the priority box needs the whole value.
TEST_P(QueryLists, PreventiveRequests) {
    const Case cases[] = {
        {"no filter: earliest predicted date first", {}, {"2|Yearly EQ2|4/1/2026", "1|Weekly EQ1|5/1/2026"}},
        {"plan", {{"Edit2", "P1"}}, {"1|Weekly EQ1|5/1/2026"}},
        {"priority exact", {{"ComboBox1", "Normal"}}, {"1|Weekly EQ1|5/1/2026"}},
        {"priority prefix", {{"ComboBox1", "Norm"}}, {}},
        {"predicted date bounds", {{"Edit4", "4/1/2026"}, {"Edit5", "4/30/2026"}}, {"2|Yearly EQ2|4/1/2026"}},
        {"equipment and department", {{"Edit6", "EQ2"}, {"Edit3", "D2"}}, {"2|Yearly EQ2|4/1/2026"}},
    };
    for (const Case& c : cases)
        expectRows("AutoRequestQuery", c.texts, {"RequestID", "RequestTitle", "RequestDate"}, c.expected,
                   c.what);
}

// With Edit10 set to today, order 4 (today 11:00) falls after the bound. The undated orders 5 and
// 2 are left out as well, since a missing date satisfies no bound.
TEST_P(QueryLists, WorkOrders) {
    const Case cases[] = {
        {"no filter: latest service first, undated last", {}, {"4", "3", "1", "5", "2"}},
        {"plan", {{"Edit15", "P1"}}, {"4", "3", "1"}},
        {"equipment with a quote", {{"Edit11", "O'Brien"}}, {"3"}},
        {"department, location, type", {{"Edit8", "D1"}, {"Edit14", "L1"}, {"Edit13", "WT1"}}, {"1", "5"}},
        {"group of blanks", {{"Edit16", "  "}}, {"2"}},
        {"priority exact", {{"ComboBox3", "Normal"}}, {"1"}},
        {"status", {{"ComboBox4", "Active"}}, {"4", "3"}},
        {"service date from", {{"Edit9", "3/1/2026"}}, {"4", "3"}},
        {"latest date today leaves out today after midnight", {{"Edit10", dateText(today)}}, {"3", "1"}},
    };
    for (const Case& c : cases)
        expectRows("WOQuery", c.texts, {"WorkOrderNo"}, c.expected, c.what);
}

// Order 3 (serviced 3/1) comes before order 1 (2/1), following the work order sort. Within order 1
// the lines run by part, then quantity. The duplicate SP1 line at quantity 2 shows once.
TEST_P(QueryLists, PartLines) {
    const Case cases[] = {
        {"every distinct part line; orders without parts left out",
         {},
         {"3|SP2|1|Bolt", "1|SP1|1|Seal", "1|SP1|2|Seal", "1|SP2|4|Bolt"}},
        {"part", {{"Edit18", "SP2"}}, {"3|SP2|1|Bolt", "1|SP2|4|Bolt"}},
        {"part and equipment", {{"Edit18", "SP2"}, {"Edit32", "EQ1"}}, {"1|SP2|4|Bolt"}},
        {"priority", {{"ComboBox7", "Nor"}}, {"3|SP2|1|Bolt"}},
    };
    for (const Case& c : cases)
        expectRows("WOPartQuery", c.texts, {"WorkOrderNo", "PartCode", "Quantity", "PartName"}, c.expected,
                   c.what);
}

// A part line stays the current row through a sort, a second sort column
// and a filter while it is in the list: found by the line's key (order,
// part, quantity, cost), also where the list is walked.
TEST_P(QueryLists, ALineStaysCurrentThroughSortsAndFiltersByItsKey) {
    const ListDef* def = data::queries::listDef("WOPartQuery");
    ASSERT_NE(def, nullptr);
    const QStringList fields = {"WorkOrderNo", "PartCode", "Quantity"};
    // The current row as order|part|quantity, used to follow one line through the steps below.
    auto current = [&](db::Query& q) {
        QStringList values;
        for (const QString& f : fields)
            values << q[f].displayText();
        return values.join(QLatin1Char('|'));
    };
    for (int window : {1000, 2}) {
        SCOPED_TRACE(window);
        db::Query& q = list("WOPartQuery", window);
        data::queries::runList(q, *def, {});
        // 3|SP2|1, 1|SP1|1, 1|SP1|2, 1|SP2|4
        ASSERT_TRUE(q.moveTo(2));
        ASSERT_EQ(current(q), "1|SP1|1");
        // true sorts this column descending. The line moves from row 2 to row 4, and the query
        // follows it there by its key.
        q.setSortOrder({{"Quantity", true}}); // 1|SP2|4, 1|SP1|2, 3|SP2|1, 1|SP1|1
        EXPECT_EQ(current(q), "1|SP1|1");
        EXPECT_EQ(q.recNo(), 4);
        // PartCode ascending, then Quantity descending: the line is now second.
        q.setSortOrder({{"PartCode", false}, {"Quantity", true}}); // 1|SP1|2, 1|SP1|1, 1|SP2|4, 3|SP2|1
        EXPECT_EQ(current(q), "1|SP1|1");
        EXPECT_EQ(q.recNo(), 2);
        q.next();
        EXPECT_EQ(current(q), "1|SP2|4");
        // A refresh reads the list again and keeps the line current by its key, at row 3.
        q.refresh();
        EXPECT_EQ(current(q), "1|SP2|4");
        EXPECT_EQ(q.recNo(), 3);
        // Another part only: the line is gone, the list starts at its first row.
        q.setRowFilter([] {
            db::RowFilter f;
            f.set(db::FieldFilter{
                "PartCode", db::FieldType::Text, {{db::FilterOperator::Equal, "SP1"}}, false});
            return f;
        }());
        // The filter keeps the last sort, so the SP1 lines run by quantity descending and 1|SP1|2
        // is first.
        EXPECT_EQ(current(q), "1|SP1|2");
        EXPECT_EQ(q.recNo(), 1);
    }
}

TEST_P(QueryLists, OperationLines) {
    const Case cases[] = {
        {"every checklist line, undated orders last", {}, {"1|OP1|Clean", "1|OP2|Oil", "2|OP1|Clean"}},
        {"operation", {{"Edit19", "OP1"}}, {"1|OP1|Clean", "2|OP1|Clean"}},
        {"operation and status", {{"Edit19", "OP1"}, {"ComboBox10", "Pending"}}, {"2|OP1|Clean"}},
    };
    for (const Case& c : cases)
        expectRows("WOOperationQuery", c.texts, {"WorkOrderNo", "OperationCode", "OperationName"}, c.expected,
                   c.what);
}

// "Active" must not match "Inactive". The plan box selects equipment through its plan links, and
// the only equipment with P2 is EQ2, which is inactive, so the last case is empty.
TEST_P(QueryLists, Equipment) {
    const Case cases[] = {
        {"no filter: by code", {}, {"EQ1", "EQ2", "O'Brien", "Ünï✓"}},
        {"status Active, not Inactive", {{"ComboBox6", "Active"}}, {"EQ1", "O'Brien", "Ünï✓"}},
        {"unicode code", {{"Edit22", "Ünï✓"}}, {"Ünï✓"}},
        {"type and department", {{"Edit24", "ET1"}, {"Edit17", "D1"}}, {"EQ1", "O'Brien"}},
        {"location", {{"Edit25", "L2"}}, {"EQ2", "O'Brien"}},
        {"group of blanks", {{"Edit27", "  "}}, {"EQ2"}},
        {"plan: equipment that has the plan", {{"Edit26", "P1"}}, {"EQ1", "O'Brien"}},
        {"plan and status", {{"Edit26", "P2"}, {"ComboBox6", "Active"}}, {}},
    };
    for (const Case& c : cases)
        expectRows("EquipmentQuery", c.texts, {"EquipmentCode"}, c.expected, c.what);
}

// OP2 is on both plans, while OP5 and SP1 are only on P1. Each plan shows once however many of its
// lines match.
TEST_P(QueryLists, Plans) {
    const Case cases[] = {
        {"no filter: each plan once whatever its lines", {}, {"P1", "P2"}},
        {"operation", {{"Edit23", "OP2"}}, {"P1", "P2"}},
        {"operation only one plan has", {{"Edit23", "OP5"}}, {"P1"}},
        {"spare part", {{"Edit21", "SP1"}}, {"P1"}},
        {"operation and part", {{"Edit23", "OP2"}, {"Edit21", "SP2"}}, {"P1", "P2"}},
        {"equipment type", {{"Edit20", "ET2"}}, {"P2"}},
    };
    for (const Case& c : cases)
        expectRows("MPlanQuery", c.texts, {"PlanCode"}, c.expected, c.what);
}

// Whatever a box holds is compared as a value: quotes, statement
// separators, comments and unicode match nothing here and break nothing.
TEST_P(QueryLists, TypedSqlIsInertInEveryBox) {
    // The first text would widen a WHERE clause if it were pasted in, and the second would end the
    // statement and delete rows.
    const QString hostile[] = {"x' OR '1'='1' -- ", "'; DELETE FROM dbo.Equipment; -- Ñandú ✓ 😀"};
    for (const ListDef& def : data::queries::listDefs()) {
        for (const data::queries::ListFilter& f : def.filters) {
            // Date boxes refuse such text with a FilterError, which the next test covers.
            if (f.value == data::queries::FilterValue::Date)
                continue;
            // Same name and default window for every filter, so each call replaces the previous
            // query.
            db::Query& q = list(def.query);
            for (const QString& text : hostile) {
                data::queries::runList(q, def, {{f.box, text}});
                EXPECT_TRUE(q.isEmpty())
                    << def.query.toStdString() << " " << f.box.toStdString() << " " << text.toStdString();
            }
        }
    }
    // All four equipment rows are still there after every box has been tried.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.Equipment"), 4);
}

// A date box that holds no date is named, and the list stays as it was.
TEST_P(QueryLists, ABoxWithoutADateLeavesTheListAsItWas) {
    for (const ListDef& def : data::queries::listDefs()) {
        for (const data::queries::ListFilter& f : def.filters) {
            if (f.value != data::queries::FilterValue::Date)
                continue;
            db::Query& q = list(def.query);
            // Run with no texts first, to record the row count the bad date text must leave
            // unchanged.
            data::queries::runList(q, def, {});
            const int before = q.recordCount();
            for (const QString& text :
                 {QStringLiteral("2026-13-45"), QStringLiteral("  "), QStringLiteral("1/1/2026'; --")}) {
                try {
                    data::queries::runList(q, def, {{f.box, text}});
                    ADD_FAILURE() << f.box.toStdString() << " took " << text.toStdString();
                } catch (const FilterError& e) {
                    // The error names the box and the exact text typed, so the caller can point at
                    // the box.
                    EXPECT_EQ(e.box(), f.box);
                    EXPECT_EQ(e.text(), text);
                }
                // A refused filter leaves the earlier result open with its row count.
                EXPECT_TRUE(q.isActive()) << def.query.toStdString();
                EXPECT_EQ(q.recordCount(), before) << def.query.toStdString();
            }
        }
    }
}

// The lists read each field from the result column of its name; a result
// without one of them is not opened.
TEST_P(QueryLists, FieldsComeFromTheColumnsOfTheirName) {
    db::Query& q = list("WOQuery");
    // The result has only Status, WorkOrderNo and a column named RequestNo, so the other fields of
    // the list have no column. Opening fails and leaves the query closed.
    q.sql()
        << "SELECT Status, WorkOrderNo, 7 AS RequestNo FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo = 3";
    EXPECT_THROW(q.open(), db::DatabaseError);
    EXPECT_FALSE(q.isActive());

    db::Query& p = list("MPlanQuery");
    // Columns come in a different order from the fields, and TypeName is a constant; each field
    // still reads the column of its own name.
    p.sql() << "SELECT Period, ServicemanCount, Duration, 'T' AS TypeName, PlanName, PlanCode"
            << "FROM dbo.MaintenancePlan WHERE PlanCode = 'P2'";
    p.open();
    EXPECT_EQ(p["PlanCode"].asString(), "P2");
    EXPECT_EQ(p["PlanName"].asString(), "Yearly");
    EXPECT_EQ(p["TypeName"].asString(), "T");
}

// A list is read once from its first row (on PostgreSQL its first rows
// with a LIMIT, the rest by a walk after them), and not counted before its
// end has been read: what is known so far is told instead.
TEST_P(QueryLists, AListIsReadOnceAndCountedWhenItsEndIsRead) {
    db::Query& q = list("WOQuery", 2);
    data::queries::runList(q, *data::queries::listDef("WOQuery"), {});
    // The window-of-two read runs the statement once.
    EXPECT_EQ(q.executions(), 1);
    int seen = 0;
    // -1 means the end has not been read yet; seen gets the rows read so far, which are fewer than
    // all 5.
    EXPECT_EQ(q.knownRecordCount(&seen), -1);
    EXPECT_LT(seen, 5);
    QStringList keys;
    for (; !q.eof(); q.next())
        keys << q["WorkOrderNo"].asString();
    EXPECT_EQ(keys, (QStringList{"4", "3", "1", "5", "2"}));
    EXPECT_EQ(q.knownRecordCount(&seen), 5);
    EXPECT_EQ(seen, 5);
    // Reading to the end took one execution on SQLite and two on the other engines. The query
    // never held more than the window of 2 rows.
    EXPECT_EQ(q.executions(), engine() == db::Engine::SQLite ? 1 : 2);
    EXPECT_LE(q.rowsHeld(), 2);

    // Counted before its end was read: the walk starts for the count.
    data::queries::runList(q, *data::queries::listDef("WOQuery"), {});
    EXPECT_EQ(q.recordCount(), 5);
    EXPECT_EQ(q["WorkOrderNo"].asInteger(), 4);
}

// Runs every test of the fixture once per database engine.
KELMORA_INSTANTIATE_ENGINES(QueryLists);

} // namespace
} // namespace kelmora::test
