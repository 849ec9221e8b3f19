/*
 * These tests check that a table, a query and a memory copy of eight work orders sort, group and
 * total them alike, with one run per engine through KELMORA_INSTANTIATE_ENGINES. SetUp stores rows
 * with blanks and ties. Each test then sets a sort order, a row filter or both on the open
 * datasets and reads back key order in both directions, record positions, group rows or totals.
 * The query comes through orderQuery, ordered by WorkOrderNo and read three rows at a time, so
 * every walk crosses windows. One test records the connection's statements and asks the engine for
 * their plans, to check that an index supplies the order.
 */
#include "tests/platform/db/work_order_kinds.h"

#include "platform/core/date_format.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kelmora::test {
namespace {

using db::FieldType;
using db::SortField;
using db::SortOrder;
using db::Summary;
using db::SummaryKind;

// Equal values, blanks equal whatever their type.
bool sameValue(const QVariant& a, const QVariant& b) {
    // Blank against non-blank is unequal, and two blanks are equal whatever their types, so a null
    // text and a null number match.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // If either side is a date-time, both are compared as date-times; otherwise by text, so an
    // integer 3 and a string "3" match.
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    return a.toString() == b.toString();
}

// Midnight of day d in one fixed month, made through dates::naive so stored and expected values
// come from the same conversion.
QVariant day(int d) {
    return dates::naive(QDate(2024, 3, d), QTime(0, 0));
}

// Eight work orders with ties, blanks and equal values in every column a
// grid sorts or groups by.
class SortAndGroup : public WorkOrderKindsTest {
protected:
    void SetUp() override {
        WorkOrderKindsTest::SetUp();
        // A skipped engine or a failed base setup stops here, before any insert.
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Row {
            int no;
            QVariant priority, status, cost, date;
        };
        // A default QVariant is null, and it is stored as a blank cell.
        const QVariant null;
        const std::vector<Row> rows = {
            {1, "High", "Open", 10.0, day(5)}, {2, "Low", "Closed", 20.0, null},
            {3, null, "Open", 5.0, day(1)},    {4, "High", "Closed", null, day(7)},
            {5, "Low", "Open", 20.0, day(2)},  {6, "High", "Open", 7.5, null},
            {7, null, null, 1.0, day(9)},      {8, "Medium", "Closed", 3.0, day(5)},
        };
        // The dialect turns each date into the engine's stored form; a null date stays blank.
        const db::Dialect d(engine());
        // EquipmentCode is "EQ" plus the key modulo 3, e.g. row 4 gives EQ1 and row 3 gives EQ0.
        for (const Row& r : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, Priority, Status, TotalCost, "
                 "ServiceDate, "
                 "EquipmentCode) VALUES (?, ?, ?, ?, ?, ?)",
                 {r.no, r.priority, r.status, r.cost, d.toDatabase(FieldType::DateTime, r.date),
                  QStringLiteral("EQ%1").arg(r.no % 3)});
        // Only EQ1 has an equipment row, so a lookup finds a description for rows 1, 4 and 7
        // alone.
        exec(db, "INSERT INTO dbo.Equipment (EquipmentCode, Description) VALUES ('EQ1', 'Press')");
    }

    static std::vector<db::FieldDef> fields() {
        return {field("WorkOrderNo", FieldType::Integer),  field("Priority", FieldType::Text, 20),
                field("Status", FieldType::Text, 20),      field("TotalCost", FieldType::Currency),
                field("ServiceDate", FieldType::DateTime), field("EquipmentCode", FieldType::Text, 15)};
    }
    // The base fixture builds its work-order datasets from these six fields.
    std::vector<db::FieldDef> orderFields() const override { return fields(); }
    // The query's result is walked, not held whole.
    db::Query& orderQuery() {
        // Every call sets the order and window again, so a later call undoes changes made earlier
        // in a test.
        db::Query& q = WorkOrderKindsTest::orderQuery();
        q.setResultOrder("WorkOrderNo");
        // Three rows per window: eight rows span three windows, so moves must read beyond the rows
        // held.
        q.setWindowSize(3);
        return q;
    }
    static QList<int> backwards(db::DataSet& set) {
        QList<int> out;
        // Walks from the last row back until bof and prepends each key, so the result lists rows
        // in forward order and must equal the forward list.
        for (set.last(); !set.bof(); set.prior())
            out.prepend(set["WorkOrderNo"].asInteger());
        return out;
    }
    // The same three kinds in a fixed order; the query is configured through orderQuery.
    std::vector<db::DataSet*> allKinds() { return {&orders(), &orderQuery(), &memoryCopy()}; }
};

// Ties follow the list's own order in the direction of the last sort
// column on a table (its key) and a memory table (its rows); a query's ties
// keep its statement's order.
TEST_P(SortAndGroup, EveryKindSortsWithBlanksFirstAscendingAndItsOwnOrderLast) {
    struct Case {
        const char* what;
        SortOrder order;
        QList<int> expected;
        QList<int> queryExpected; // empty: as expected
    };
    // Worked example, Priority descending: Medium 8, then Low 5, 2 and High 6, 4, 1 with ties in
    // descending key order, then the blanks 7, 3. The query's statement orders by key ascending,
    // so its ties give 8, 2, 5, 1, 4, 6, 3, 7. A field named twice keeps only its first mention,
    // Status descending.
    const std::vector<Case> cases = {
        {"text ascending, blanks first", {{"Priority", false}}, {3, 7, 1, 4, 6, 2, 5, 8}, {}},
        {"text descending, blanks last, ties descending",
         {{"Priority", true}},
         {8, 5, 2, 6, 4, 1, 7, 3},
         {8, 2, 5, 1, 4, 6, 3, 7}},
        {"money descending", {{"TotalCost", true}}, {5, 2, 1, 6, 3, 8, 7, 4}, {2, 5, 1, 6, 3, 8, 7, 4}},
        {"date ascending", {{"ServiceDate", false}}, {2, 6, 3, 5, 1, 8, 4, 7}, {}},
        {"two columns in opposite directions, ties as the last",
         {{"Status", false}, {"Priority", true}},
         {7, 8, 2, 4, 5, 6, 1, 3},
         {7, 8, 2, 4, 5, 1, 6, 3}},
        {"two columns in opposite directions, the last ascending",
         {{"Status", true}, {"Priority", false}},
         {3, 1, 6, 5, 4, 2, 8, 7},
         {}},
        {"the key itself descending", {{"WorkOrderNo", true}}, {8, 7, 6, 5, 4, 3, 2, 1}, {}},
        {"a field named twice counts once",
         {{"Status", true}, {"status", false}},
         {6, 5, 3, 1, 8, 4, 2, 7},
         {1, 3, 5, 6, 2, 4, 8, 7}},
        {"no sort: the dataset's own order", {}, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
    };
    // Kept by reference so the loop can tell which set should use queryExpected.
    db::Query& query = orderQuery();
    std::vector<db::DataSet*> sets = {&orders(), &query, &memoryCopy()};
    // Opened once; each case then re-sorts an open dataset, starting from whatever order the
    // previous case left.
    for (db::DataSet* set : sets)
        set->open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (db::DataSet* set : sets) {
            SCOPED_TRACE(set->name().toStdString());
            const QList<int>& expected =
                set == &query && !c.queryExpected.isEmpty() ? c.queryExpected : c.expected;
            // Setting an empty order returns to the dataset's own order.
            set->setSortOrder(c.order);
            EXPECT_EQ(numbers(*set), expected);
            EXPECT_EQ(backwards(*set), expected);
        }
    }
}

TEST_P(SortAndGroup, ATableKeepsItsCurrentRecordAndReadsByKeyInTheNewOrder) {
    db::Table& t = orders();
    t.open();
    // findKey seeks by the table's key, WorkOrderNo.
    ASSERT_TRUE(t.findKey({5}));
    t.setSortOrder({{"Priority", true}});
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 5); // still current
    t.next();
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 2); // its neighbour in the new order: 8, 5, 2, 6, 4, 1, 7, 3
    const QVariantList mark = t.bookmark();
    // Rows after the bookmark exclude the marked row: 6, 4, 1 follow 2 in the order 8, 5, 2, 6, 4,
    // 1, 7, 3.
    const db::DataSet::RowBlock after = t.rowsAfter(mark, 3, {"WorkOrderNo"});
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.values[0][0].toInt(), 6);
    EXPECT_EQ(after.values[2][0].toInt(), 1);
    // Rows before it come in forward order, 8 then 5, not nearest first.
    const db::DataSet::RowBlock before = t.rowsBefore(mark, 2, {"WorkOrderNo"});
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(before.values[0][0].toInt(), 8);
    EXPECT_EQ(before.values[1][0].toInt(), 5);

    // A filtered table sorts its own rows.
    t.setRowFilter([] {
        db::RowFilter f;
        // The lowercase "open" still selects the four rows stored as "Open" (1, 3, 5, 6).
        f.set(db::FieldFilter{"Status", FieldType::Text, {{db::FilterOperator::Equal, "open"}}, false});
        return f;
    }());
    t.setSortOrder({{"TotalCost", false}});
    // Open rows by ascending cost: 3 (5), 6 (7.5), 1 (10), 5 (20).
    EXPECT_EQ(numbers(t), (QList<int>{3, 6, 1, 5}));
    // The count covers only the rows that pass the filter.
    EXPECT_EQ(t.recordCount(), 4);
}

// A work-order list sorted or grouped by its status, priority or equipment
// reads its windows and groups along an index in either direction: no
// statement of the sort or the grouping sorts rows itself (with sorting made dear on PostgreSQL, so that the
// planner takes the index even for a few rows).
TEST_P(SortAndGroup, SortsByIndexedWorkOrderColumnsWalkAnIndexEitherWay) {
    const bool lite = engine() == db::Engine::SQLite;
    QSqlQuery q(db);
    if (!lite) {
        ASSERT_TRUE(q.exec("SET enable_sort = off")) << q.lastError().text().toStdString();
    }
    // Integers stay bare, blanks become NULL, and everything else is quoted with inner quotes
    // doubled, so O'Brien becomes 'O''Brien'.
    auto literal = [](const QVariant& v) {
        if (v.isNull())
            return QStringLiteral("NULL");
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return v.toString();
        return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    };
    // The plan of a statement with its values written in.
    auto plan = [&](QString text, const QVariantList& values) {
        // Each value replaces the next remaining "?" from left to right, in bind order.
        for (const QVariant& v : values)
            text.replace(text.indexOf(QLatin1Char('?')), 1, literal(v));
        // SQLite answers EXPLAIN QUERY PLAN with its detail text in column 3; the other engine's
        // EXPLAIN gives plan lines in column 0.
        EXPECT_TRUE(
            q.exec((lite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + text))
            << text.toStdString() << ": " << q.lastError().text().toStdString();
        QString out;
        while (q.next())
            out += q.value(lite ? 3 : 0).toString() + QLatin1Char('\n');
        // Releases the plan's result so the same QSqlQuery can run the next EXPLAIN.
        q.finish();
        return out;
    };
    db::Table& t = orders();
    t.open();
    ASSERT_TRUE(t.findKey({5}));
    QList<std::pair<QString, QVariantList>> sent;
    // Captures every statement the connection runs, with its bound values, while the loops below
    // run.
    conn->statementObserver = [&](const QString& text, const QVariantList& values) {
        sent.append({text, values});
    };
    for (const char* field : {"Status", "Priority", "EquipmentCode"})
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(field) + (descending ? " descending" : " ascending"));
            sent.clear();
            t.setSortOrder({{field, descending}});
            // Stepping forward and then back makes the table read rows on both sides of the
            // current record in the new order.
            t.next();
            t.prior();
            // Grouping by the same field adds its grouping statement to the statements checked.
            EXPECT_FALSE(t.groups({field}, {}).empty());
            int ordered = 0;
            for (const auto& [text, values] : sent) {
                // Only ordered statements can need a sort step.
                if (!text.contains(QLatin1String("ORDER BY")))
                    continue;
                ++ordered;
                const QString how = plan(text, values);
                // SQLite reports "TEMP B-TREE" when it sorts rows itself; the other engine's plan
                // shows a "Sort" node.
                EXPECT_FALSE(how.contains(lite ? QLatin1String("TEMP B-TREE") : QLatin1String("Sort")))
                    << text.toStdString() << "\n"
                    << how.toStdString();
            }
            // At least one ordered statement must have been sent, so the plan check cannot pass
            // with nothing checked.
            EXPECT_GT(ordered, 0);
            // After the re-sort, the moves and the grouping, the table still stands on record 5.
            EXPECT_EQ(t["WorkOrderNo"].asInteger(), 5);
        }
    // The observer captures the local list by reference, so it is cleared before that list goes
    // away.
    conn->statementObserver = nullptr;
}

// A query that knows its rows' key keeps the record the user stood on
// through a sort, a filter and a refresh, found by key; the rows from it on
// are read from there, not from the start of the result.
TEST_P(SortAndGroup, AQueryWithARowKeyKeepsItsCurrentRecordWhileItIsInTheList) {
    struct Case {
        const char* what;
        SortOrder order;
        int standOn;
        int recNo;       // its place in the new order
        int prior, next; // its neighbours there (0: none)
    };
    // Orders as in the table of the first test.
    const std::vector<Case> cases = {
        {"text descending", {{"Priority", true}}, 5, 3, 2, 1},
        {"two columns in opposite directions", {{"Status", false}, {"Priority", true}}, 5, 5, 4, 1},
        {"blank amount, last descending", {{"TotalCost", true}}, 4, 8, 7, 0},
        {"blank date, first ascending", {{"ServiceDate", false}}, 6, 2, 2, 3},
        {"the key descending", {{"WorkOrderNo", true}}, 1, 8, 2, 0},
        {"back to the query's own order", {}, 7, 7, 6, 8},
        {"again, on a row read at the start", {{"Priority", true}}, 8, 1, 0, 2},
    };
    // Each read mode gets a fresh query from orderQuery, so the window and the result order are
    // set again.
    for (const bool longList : {false, true}) {
        SCOPED_TRACE(longList ? "read as a long list" : "read in windows");
        db::Query& q = orderQuery();
        // With a row key, the query finds its record again by WorkOrderNo after a change of order,
        // filter or refresh.
        q.setRowKey({"WorkOrderNo"});
        q.setLongResultExpected(longList);
        q.open();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Every case starts from its own record, and the cases re-sort one after another from
            // the previous order.
            ASSERT_TRUE(q.locate("WorkOrderNo", {c.standOn}));
            q.setSortOrder(c.order);
            EXPECT_EQ(q["WorkOrderNo"].asInteger(), c.standOn);
            EXPECT_EQ(q.recNo(), c.recNo);
            // Moving to the record's new place never leaves more than the three-row window held.
            EXPECT_LE(q.rowsHeld(), q.windowSize());
            // bof stays false after a re-sort, even in the last case, where the record lands at
            // place 1.
            EXPECT_FALSE(q.bof());
            if (c.next) {
                // Next and then prior return to the record, so the check of the previous row
                // starts from it.
                q.next();
                EXPECT_EQ(q["WorkOrderNo"].asInteger(), c.next);
                q.prior();
            }
            if (c.prior) {
                q.prior();
                EXPECT_EQ(q["WorkOrderNo"].asInteger(), c.prior);
            }
        }

        // Filtered: the record stays while it passes, else the list starts
        // at its first row.
        q.setSortOrder({{"TotalCost", false}});
        ASSERT_TRUE(q.locate("WorkOrderNo", {1}));
        auto status = [](const char* value) {
            db::RowFilter f;
            f.set(db::FieldFilter{"Status", FieldType::Text, {{db::FilterOperator::Equal, value}}, false});
            return f;
        };
        q.setRowFilter(status("open"));
        EXPECT_EQ(q["WorkOrderNo"].asInteger(), 1);
        EXPECT_EQ(q.recNo(), 3); // 3, 6, 1, 5
        q.setRowFilter(status("closed"));
        // Record 1 is not closed; the closed rows by ascending cost are 4 (blank), 8 (3), 2 (20).
        EXPECT_EQ(q["WorkOrderNo"].asInteger(), 4); // 1 is gone: the first of 4, 8, 2
        EXPECT_EQ(q.recNo(), 1);
        // The list restarts at its first row, as after first(), so bof is set.
        EXPECT_TRUE(q.bof());

        // Refreshed after the record's amount changed: it moves with it.
        ASSERT_TRUE(q.locate("WorkOrderNo", {8}));
        // Raises record 8's cost from 3 to 30, which moves it after 2 (20) in ascending cost.
        exec(db, "UPDATE dbo.MaintenanceWorkorder SET TotalCost = 30 WHERE WorkOrderNo = 8");
        q.refresh();
        EXPECT_EQ(q["WorkOrderNo"].asInteger(), 8);
        EXPECT_EQ(q.recNo(), 3); // 4 (blank), 2, 8
        EXPECT_EQ(q.recordCount(), 3);
        // No longer in the list: it starts at its first row.
        exec(db, "UPDATE dbo.MaintenanceWorkorder SET Status = 'Open' WHERE WorkOrderNo = 8");
        // Record 8 is now open and leaves the closed list, so the query falls back to its first
        // row, 4.
        q.refresh();
        EXPECT_EQ(q["WorkOrderNo"].asInteger(), 4);
        EXPECT_EQ(q.recordCount(), 2);
        // Restores record 8's original status and cost so the second read mode starts from the
        // same rows.
        exec(db,
             "UPDATE dbo.MaintenanceWorkorder SET Status = 'Closed', TotalCost = 3 WHERE WorkOrderNo = 8");
        // Closed, with filter and order cleared, so the next pass opens the query from its
        // defaults.
        q.close();
        q.setRowFilter({});
        q.setSortOrder({});
    }
}

TEST_P(SortAndGroup, FieldsThatCannotBeSortedAreRefusedWithNothingChanged) {
    std::vector<db::FieldDef> withName = fields();
    // EquipmentName takes its value from EquTable through a lookup; sorting or grouping by it must
    // throw.
    withName.push_back(
        lookupField("EquipmentName", "EquTable", "EquipmentCode", "EquipmentCode", "Description"));
    // The lookup's source table is opened before the table that uses it.
    table("EquTable", "dbo.Equipment").open();
    db::Table& t = table("WOLooked", "dbo.MaintenanceWorkorder", withName);
    t.open();
    t.setSortOrder({{"Priority", false}});
    for (const QString& field : {QStringLiteral("EquipmentName"), QStringLiteral("NoSuchField")}) {
        SCOPED_TRACE(field.toStdString());
        // The refused order is not applied in part: the earlier Priority ascending order stays.
        EXPECT_THROW(t.setSortOrder({{"Status", false}, {field, false}}), db::DatabaseError);
        EXPECT_EQ(t.sortOrder(), (SortOrder{{"Priority", false}}));
        // Under Priority ascending the blank priorities come first, with 3 before 7.
        EXPECT_EQ(numbers(t).first(), 3);
        EXPECT_THROW(t.groups({field}, {}), db::DatabaseError);
    }
    // Summing a text column throws.
    EXPECT_THROW(t.totals({{"Status", SummaryKind::Sum}}), db::DatabaseError); // no sum of texts
}

TEST_P(SortAndGroup, GroupsCountAndSummarizeInTheEngineAlikeInEveryKind) {
    struct Group {
        QVariantList values;
        qint64 count;
        QVariantList summaries;
    };
    struct Case {
        const char* what;
        QStringList fields;
        QVariantList parent;
        QList<Summary> summaries;
        db::RowFilter filter;
        SortOrder order;
        std::vector<Group> expected;
    };
    const QVariant null;
    db::RowFilter high;
    // "HIGH" selects the High rows 1, 4 and 6 whatever their case.
    high.set(db::FieldFilter{"Priority", FieldType::Text, {{db::FilterOperator::Equal, "HIGH"}}, false});
    const QList<Summary> money = {{"TotalCost", SummaryKind::Sum},
                                  {"TotalCost", SummaryKind::Max},
                                  {"ServiceDate", SummaryKind::Min},
                                  {"TotalCost", SummaryKind::Count},
                                  {"TotalCost", SummaryKind::Average}};
    // Worked example, Closed rows 2, 4, 8: the sum is 20 + 3 = 23 and the count is 3 although row
    // 4's cost is blank, while the average 11.5 divides 23 by the two costs present. The earliest
    // date is day 5, since row 2 has none and row 4 has day 7.
    const std::vector<Case> cases = {
        {"by status, blanks first",
         {"Status"},
         {},
         {},
         {},
         {},
         {{{null}, 1, {}}, {{"Closed"}, 3, {}}, {{"Open"}, 4, {}}}},
        {"by status with summaries",
         {"Status"},
         {},
         money,
         {},
         {{"Status", false}},
         {{{null}, 1, {1.0, 1.0, day(9), 1, 1.0}},
          {{"Closed"}, 3, {23.0, 20.0, day(5), 3, 11.5}},
          {{"Open"}, 4, {42.5, 20.0, day(1), 4, 10.625}}}},
        {"by status, sorted descending",
         {"Status"},
         {},
         {},
         {},
         {{"Status", true}},
         {{{"Open"}, 4, {}}, {{"Closed"}, 3, {}}, {{null}, 1, {}}}},
        {"nested: priorities within the open ones",
         {"Status", "Priority"},
         {"Open"},
         {{"TotalCost", SummaryKind::Sum}},
         {},
         {},
         {{{"Open", null}, 1, {5.0}}, {{"Open", "High"}, 2, {17.5}}, {{"Open", "Low"}, 1, {20.0}}}},
        {"nested within the blank group",
         {"Status", "Priority"},
         {null},
         {},
         {},
         {},
         {{{null, null}, 1, {}}}},
        {"over the filtered rows only",
         {"Status"},
         {},
         {{"TotalCost", SummaryKind::Sum}},
         high,
         {},
         {{{"Closed"}, 1, {null}}, {{"Open"}, 2, {17.5}}}},
        {"by a date",
         {"ServiceDate"},
         {},
         {},
         high,
         {},
         {{{null}, 1, {}}, {{day(5)}, 1, {}}, {{day(7)}, 1, {}}}},
    };
    std::vector<db::DataSet*> sets = allKinds();
    for (db::DataSet* set : sets)
        set->open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (db::DataSet* set : sets) {
            SCOPED_TRACE(set->name().toStdString());
            // Every case sets both filter and order, so nothing carries over from the previous
            // case.
            set->setRowFilter(c.filter);
            set->setSortOrder(c.order);
            // The parent values choose the enclosing group for nested levels, e.g. only the open
            // rows when grouping by priority within "Open".
            const std::vector<db::GroupRow> groups = set->groups(c.fields, c.parent, c.summaries);
            ASSERT_EQ(groups.size(), c.expected.size());
            for (size_t i = 0; i < groups.size(); ++i) {
                SCOPED_TRACE(i);
                ASSERT_EQ(groups[i].values.size(), c.expected[i].values.size());
                for (qsizetype v = 0; v < groups[i].values.size(); ++v)
                    EXPECT_TRUE(sameValue(groups[i].values[v], c.expected[i].values[v]))
                        << v << " " << groups[i].values[v].toString().toStdString();
                EXPECT_EQ(groups[i].count, c.expected[i].count);
                ASSERT_EQ(groups[i].summaries.size(), c.expected[i].summaries.size());
                for (qsizetype s = 0; s < groups[i].summaries.size(); ++s) {
                    const QVariant& got = groups[i].summaries[s];
                    const QVariant& want = c.expected[i].summaries[s];
                    EXPECT_EQ(got.isNull(), want.isNull()) << s;
                    // Dates are compared as date-times and all other summaries as doubles, so a
                    // count of 3 matches 3.0.
                    if (want.typeId() == QMetaType::QDateTime)
                        EXPECT_EQ(got.toDateTime(), want.toDateTime()) << s;
                    else
                        EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble()) << s;
                }
            }
            // The groups follow one another in the dataset's own order:
            // each one's rows are the next `count` rows.
            if (!c.order.isEmpty() && c.order.first().field == c.fields[0]) {
                set->first();
                for (const db::GroupRow& g : groups)
                    for (qint64 r = 0; r < g.count; ++r, set->next())
                        EXPECT_TRUE(sameValue((*set)[c.fields[0]].value(), g.values[0])) << r;
                EXPECT_TRUE(set->eof() || set->isEmpty());
            }
        }
    }
}

TEST_P(SortAndGroup, TotalsCoverTheFilteredRowsAndSayNothingOfAnEmptyList) {
    struct Case {
        const char* what;
        db::RowFilter filter;
        QVariantList expected; // sum, min, max, count, average of the cost; latest date
    };
    db::RowFilter none;
    // No priority is "urgent", so this filter leaves no rows.
    none.set(db::FieldFilter{"Priority", FieldType::Text, {{db::FilterOperator::Equal, "urgent"}}, false});
    db::RowFilter low;
    low.set(db::FieldFilter{"Priority", FieldType::Text, {{db::FilterOperator::Equal, "low"}}, false});
    // Every row: costs sum to 66.5, the count of priorities counts all 8 rows including the two
    // blanks, and the average 9.5 is 66.5 over the seven costs present. Low rows 2 and 5 give 40
    // and the latest date day 2, since row 2 has no date.
    const std::vector<Case> cases = {
        {"every row", {}, {66.5, 1.0, 20.0, 8, 9.5, day(9)}},
        {"filtered", low, {40.0, 20.0, 20.0, 2, 20.0, day(2)}},
        {"no rows: counts are 0, the rest blank",
         none,
         {QVariant(), QVariant(), QVariant(), 0, QVariant(), QVariant()}},
    };
    const QList<Summary> asked = {{"TotalCost", SummaryKind::Sum},     {"TotalCost", SummaryKind::Min},
                                  {"TotalCost", SummaryKind::Max},     {"Priority", SummaryKind::Count},
                                  {"TotalCost", SummaryKind::Average}, {"ServiceDate", SummaryKind::Max}};
    std::vector<db::DataSet*> sets = allKinds();
    for (db::DataSet* set : sets)
        set->open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (db::DataSet* set : sets) {
            SCOPED_TRACE(set->name().toStdString());
            set->setRowFilter(c.filter);
            const QVariantList got = set->totals(asked);
            ASSERT_EQ(got.size(), c.expected.size());
            for (qsizetype i = 0; i < got.size(); ++i) {
                // Blankness is checked first; a blank result turns into 0 as a double, which alone
                // would also match the expected count of 0.
                EXPECT_EQ(got[i].isNull(), c.expected[i].isNull()) << i;
                if (c.expected[i].typeId() == QMetaType::QDateTime)
                    EXPECT_EQ(got[i].toDateTime(), c.expected[i].toDateTime()) << i;
                else
                    EXPECT_DOUBLE_EQ(got[i].toDouble(), c.expected[i].toDouble()) << i;
            }
        }
    }
}

// Runs every test above once for each configured engine.
KELMORA_INSTANTIATE_ENGINES(SortAndGroup);

} // namespace
} // namespace kelmora::test
