/*
 * Checks that nested filter trees give the same rows on a database table, a query and an in-memory
 * copy. It also checks the day ranges that period operators cover, how a tree splits into column
 * filters and a leftover tree and comes back, and how filter files are saved, loaded and refused.
 * The fixture adds fourteen work orders after the base fixture's SetUp. The tests then use helpers
 * called unqualified (table, orderQuery, memoryCopy, numbers, engine, exec), so the fixture's
 * SetUp must run before any of them.
 */
#include "tests/platform/db/work_order_kinds.h"

#include "platform/core/date_format.h"
#include "platform/db/errors.h"
#include "platform/db/filter_tree.h"

#include <QFile>
#include <QTemporaryDir>

namespace kelmora::test {
namespace {

using db::FieldFilter;
using db::FieldType;
using db::FilterJoin;
using db::FilterNode;
using db::FilterOperator;
using db::RowFilter;

// The time parts default to midnight, so at(day) is the first instant of that day. It is used both
// for inserted rows and for condition values.
QDateTime at(const QDate& day, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return dates::naive(day, QTime(h, min, s, ms));
}

// With no value given, the condition carries an invalid QVariant. Operators such as IsNull and the
// periods take no value.
FilterNode cond(const char* field, FieldType type, FilterOperator op, const QVariant& value = {}) {
    return FilterNode::makeCondition(QString::fromLatin1(field), type, op, value);
}
FilterNode group(FilterJoin join, std::vector<FilterNode> children) {
    return FilterNode::makeGroup(join, std::move(children));
}
// Each shorthand gives its field the same type as fields() declares, so conditions match the field
// list that the sets are opened with.
FilterNode priority(FilterOperator op, const QVariant& value = {}) {
    return cond("Priority", FieldType::Text, op, value);
}
FilterNode cost(FilterOperator op, const QVariant& value = {}) {
    return cond("TotalCost", FieldType::Currency, op, value);
}
FilterNode serviceDate(FilterOperator op, const QVariant& value = {}) {
    return cond("ServiceDate", FieldType::DateTime, op, value);
}
FilterNode automatic(bool on) {
    return cond("Automatic", FieldType::Boolean, FilterOperator::Equal, on);
}
// Between and InList take their values as one QVariantList. Between needs exactly two ends.
QVariant list(std::initializer_list<QVariant> values) {
    return QVariantList(values);
}
// A QDate rather than a date and time. The between-days case shows that such a range covers the
// whole of each end day.
QVariant day(int y, int m, int d) {
    return QDate(y, m, d);
}

// Work orders 1-9 hold texts in several cases, NULL next to empty texts,
// costs and dates at the edges of days; 10-14 have service dates around
// today (10 today, 11 late yesterday, 12 tomorrow at midnight, 13 in the
// middle of next year, 14 in the middle of last year).
class FilterTrees : public WorkOrderKindsTest {
protected:
    void SetUp() override {
        WorkOrderKindsTest::SetUp();
        // Without this early return, rows would be inserted into a database the base fixture could
        // not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every column is a QVariant, so a default QVariant can stand for SQL NULL and an empty
        // QString for an empty text.
        struct Row {
            int no;
            QVariant title, priority, automatic, cost, date;
        };
        const QVariant null;
        // Rows 10-14 are placed around the current day. The expected sets in the tree test are
        // worked out from the same date.
        const QDate today = dates::now().date();
        const std::vector<Row> rows = {
            {1, "Pump 50% check", "High", true, 10.5, at(QDate(2024, 3, 5), 14, 30)},
            {2, "pump_a 500 hours", "high", false, 20.0, at(QDate(2024, 3, 5))},
            {3, "Valve a\\b", "Low", false, 0.0, at(QDate(2024, 3, 4), 23, 59, 59, 999)},
            {4, QString::fromUtf8("İSTANBUL depot"), null, true, null, at(QDate(2024, 3, 6))},
            {5, "istanbul yard", "", null, 5.25, null},
            {6, QString::fromUtf8("МОСКВА plant"), "Medium", null, 100.0, at(QDate(2024, 3, 1))},
            {7, QString::fromUtf8("москва office"), "Low", null, null, null},
            {8, "O'Brien's 100% pump!", "Low", null, 20.0, at(QDate(2024, 4, 1), 8)},
            {9, null, "High", null, 0.1, at(QDate(2023, 12, 31), 23)},
            {10, "today", null, null, null, at(today, 10)},
            {11, "yesterday", null, null, null, at(today.addDays(-1), 23, 59, 59)},
            {12, "tomorrow", null, null, null, at(today.addDays(1))},
            {13, "next year", null, null, null, at(QDate(today.year() + 1, 7, 1))},
            {14, "last year", null, null, null, at(QDate(today.year() - 1, 7, 1))},
        };
        // Dates go through the engine's dialect, so each engine stores ServiceDate in its own
        // form.
        const db::Dialect d(engine());
        // A NULL Automatic stays a typeless QVariant. Any other value is passed as a bool.
        for (const Row& r : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, Priority, Automatic, "
                 "TotalCost, ServiceDate) VALUES (?, ?, ?, ?, ?, ?)",
                 {r.no, r.title, r.priority,
                  r.automatic.isNull() ? QVariant() : QVariant(r.automatic.toBool()), r.cost,
                  d.toDatabase(FieldType::DateTime, r.date)});
    }

    static std::vector<db::FieldDef> fields() {
        return {field("WorkOrderNo", FieldType::Integer), field("WorkOrderTitle", FieldType::Text, 150),
                field("Priority", FieldType::Text, 20),   field("Automatic", FieldType::Boolean),
                field("TotalCost", FieldType::Currency),  field("ServiceDate", FieldType::DateTime)};
    }
    // The query and the memory copy use the same field list as the table, so a tree is checked
    // against identical fields on all three sets.
    std::vector<db::FieldDef> orderFields() const override { return fields(); }
};

// Example, "or across fields": Equal "low" matches Low in rows 3, 7 and 8 regardless of case, and
// Automatic true matches rows 1 and 4, giving {1,3,4,7,8}. Under NotAnd, rows whose Priority or
// cost is NULL still pass; row 4 has a NULL Priority and passes "not and". For "between texts",
// HIGH..low takes High/high and Low but not Medium, since m sorts after l.
TEST_P(FilterTrees, TreesGiveTheSameRowsInTablesQueriesAndMemory) {
    struct Case {
        const char* what;
        FilterNode tree;
        QList<int> expected;
    };
    using Op = FilterOperator;
    const QDate today = dates::now().date();
    // The periods, looked at among the rows dated around today only.
    auto nearToday = [](FilterNode c) {
        return group(FilterJoin::And, {cond("WorkOrderNo", FieldType::Integer, Op::GreaterEqual, 10), c});
    };
    // Row 12 is tomorrow at midnight. When today is December 31, tomorrow lies in the next year,
    // so row 12 joins row 13.
    QList<int> nextYear{13};
    if (today.addDays(1).year() > today.year())
        nextYear.prepend(12);
    // Row 11 is yesterday at 23:59:59. It belongs to last year only when today is January 1; on
    // any other day the year is unchanged and it is removed.
    QList<int> lastYear{11, 14};
    if (today.addDays(-1).year() == today.year())
        lastYear.removeOne(11);
    // "between days": 2024-03-04 to 2024-03-05 takes row 3 (03-04 23:59:59.999), row 1 and row 2
    // (03-05 midnight), but not row 4 at 03-06 midnight. "condition without a value" drops Less
    // "", which leaves the NotAnd group empty, so all fourteen rows pass.
    const std::vector<Case> cases = {
        {"or across fields",
         group(FilterJoin::Or, {priority(Op::Equal, "low"), automatic(true)}),
         {1, 3, 4, 7, 8}},
        {"not and passes rows without a value",
         group(FilterJoin::NotAnd, {priority(Op::Equal, "high"), automatic(true)}),
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"not or",
         group(FilterJoin::NotOr, {priority(Op::Equal, "HIGH"), priority(Op::Equal, "low")}),
         {4, 5, 6, 10, 11, 12, 13, 14}},
        {"not of a comparison keeps NULL costs",
         group(FilterJoin::NotAnd, {cost(Op::Greater, 5)}),
         {3, 4, 7, 9, 10, 11, 12, 13, 14}},
        {"nested groups",
         group(FilterJoin::And, {cond("WorkOrderTitle", FieldType::Text, Op::Contains, "PUMP"),
                                 group(FilterJoin::Or, {priority(Op::Equal, "low"),
                                                        group(FilterJoin::NotAnd, {automatic(true)})})}),
         {2, 8}},
        {"between numbers, both ends in",
         group(FilterJoin::And, {cost(Op::Between, list({5.25, 20}))}),
         {1, 2, 5, 8}},
        {"not between lists blanks",
         group(FilterJoin::And, {cost(Op::NotBetween, list({5.25, 20}))}),
         {3, 4, 6, 7, 9, 10, 11, 12, 13, 14}},
        {"between days takes whole days",
         group(FilterJoin::And, {serviceDate(Op::Between, list({day(2024, 3, 4), day(2024, 3, 5)}))}),
         {1, 2, 3}},
        {"between texts regardless of case",
         group(FilterJoin::And, {priority(Op::Between, list({"HIGH", "low"}))}),
         {1, 2, 3, 7, 8, 9}},
        {"in list", group(FilterJoin::And, {priority(Op::InList, list({"high", "MEDIUM"}))}), {1, 2, 6, 9}},
        {"not in list lists blanks",
         group(FilterJoin::And, {priority(Op::NotInList, list({"high", "low"}))}),
         {4, 5, 6, 10, 11, 12, 13, 14}},
        {"in list of days",
         group(FilterJoin::And, {serviceDate(Op::InList, list({day(2024, 3, 5), day(2024, 3, 6)}))}),
         {1, 2, 4}},
        {"empty group is left out",
         group(FilterJoin::And, {group(FilterJoin::NotOr, {}), priority(Op::Equal, "medium")}),
         {6}},
        {"condition without a value is left out",
         group(FilterJoin::NotAnd, {priority(Op::Less, "")}),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"today", nearToday(serviceDate(Op::Today)), {10}},
        {"yesterday up to its last second", nearToday(serviceDate(Op::Yesterday)), {11}},
        {"tomorrow from its midnight", nearToday(serviceDate(Op::Tomorrow)), {12}},
        {"next year", nearToday(serviceDate(Op::NextYear)), nextYear},
        {"last year", nearToday(serviceDate(Op::LastYear)), lastYear},
        {"not today", nearToday(group(FilterJoin::NotAnd, {serviceDate(Op::Today)})), {11, 12, 13, 14}},
    };
    // A page size of 3 against fourteen rows makes the table's results larger than one page.
    db::Table& t = table("WOTable", "dbo.MaintenanceWorkorder", fields());
    t.setPageSize(3);
    db::Query& q = orderQuery();
    db::MemTable& m = memoryCopy();
    t.open();
    q.open();
    // The memory copy must already hold all fourteen rows, or its filtered results could not match
    // the table's.
    ASSERT_EQ(m.recordCount(), 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowFilter f;
        f.setTree(c.tree);
        for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &q, &m}) {
            SCOPED_TRACE(set->name().toStdString());
            // Each call replaces the previous case's filter, so the cases do not pile up on one
            // set.
            set->setRowFilter(f);
            EXPECT_EQ(numbers(*set), c.expected);
        }
    }
}

// The column filter "Priority equal high" matches rows 1, 2 and 9 regardless of case. The tree
// then keeps row 1 (automatic) and row 2 (cost 20). Row 9 has cost 0.1 and a NULL Automatic, so it
// fails the tree. Both filters must hold.
TEST_P(FilterTrees, ColumnFiltersAndATreeMustBothPass) {
    RowFilter f;
    f.set(FieldFilter{"Priority", FieldType::Text, {{FilterOperator::Equal, "high"}}, false});
    f.setTree(group(FilterJoin::Or, {automatic(true), cost(FilterOperator::Greater, 15)}));
    db::Table& t = table("WOTable", "dbo.MaintenanceWorkorder", fields());
    db::MemTable& m = memoryCopy();
    t.open();
    for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &m}) {
        set->setRowFilter(f);
        EXPECT_EQ(numbers(*set), QList<int>({1, 2})) << set->name().toStdString();
    }
}

// Each faulty condition sits beside a valid one inside an Or group, so the fault must be found
// below the root. After each throw, the filter set earlier must still be in force and must still
// give only row 6 (Medium).
TEST_P(FilterTrees, FaultyTreesAreRefusedAndTheFilterStays) {
    struct Case {
        const char* what;
        FilterNode tree;
    };
    const std::vector<Case> cases = {
        {"a period on a text field", priority(FilterOperator::Today)},
        {"a range with one end", cost(FilterOperator::Between, list({5}))},
        {"a field the list does not have", cond("NoSuchField", FieldType::Text, FilterOperator::Equal, "x")},
        {"a value of another type", cost(FilterOperator::Equal, "twelve")},
    };
    db::Table& t = table("WOTable", "dbo.MaintenanceWorkorder", fields());
    t.open();
    RowFilter kept;
    kept.setTree(group(FilterJoin::And, {priority(FilterOperator::Equal, "medium")}));
    t.setRowFilter(kept);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowFilter f;
        f.setTree(group(FilterJoin::Or, {automatic(true), c.tree}));
        EXPECT_THROW(t.setRowFilter(f), db::DatabaseError);
        EXPECT_EQ(t.rowFilter(), kept);
        EXPECT_EQ(numbers(t), QList<int>({6}));
    }
}

// Runs the FilterTrees tests once for each engine the macro instantiates.
KELMORA_INSTANTIATE_ENGINES(FilterTrees);

// filterPeriod returns the first day and the day after the last. For Wednesday 2026-12-16,
// ThisWeek is 14-21 when weeks start on Monday and 13-20 when they start on Sunday. On Sunday
// 2026-12-13 with a Monday start, that Sunday ends the week of 7-14. Tomorrow from 2028-02-28
// lands on the leap day.
TEST(FilterPeriods, DaysOfEachPeriod) {
    struct Case {
        FilterOperator op;
        QDate today;
        Qt::DayOfWeek firstDay;
        QDate from, to; // the day after the last
    };
    using Op = FilterOperator;
    const QDate wed(2026, 12, 16); // a Wednesday
    const std::vector<Case> cases = {
        {Op::Yesterday, QDate(2026, 1, 1), Qt::Monday, QDate(2025, 12, 31), QDate(2026, 1, 1)},
        {Op::Today, wed, Qt::Monday, wed, wed.addDays(1)},
        {Op::Tomorrow, QDate(2028, 2, 28), Qt::Monday, QDate(2028, 2, 29), QDate(2028, 3, 1)},
        {Op::ThisWeek, wed, Qt::Monday, QDate(2026, 12, 14), QDate(2026, 12, 21)},
        {Op::ThisWeek, wed, Qt::Sunday, QDate(2026, 12, 13), QDate(2026, 12, 20)},
        {Op::ThisWeek, QDate(2026, 12, 13), Qt::Monday, QDate(2026, 12, 7), QDate(2026, 12, 14)},
        {Op::LastWeek, QDate(2026, 1, 2), Qt::Monday, QDate(2025, 12, 22), QDate(2025, 12, 29)},
        {Op::NextWeek, wed, Qt::Saturday, QDate(2026, 12, 19), QDate(2026, 12, 26)},
        {Op::LastMonth, QDate(2026, 3, 31), Qt::Monday, QDate(2026, 2, 1), QDate(2026, 3, 1)},
        {Op::ThisMonth, QDate(2026, 2, 10), Qt::Monday, QDate(2026, 2, 1), QDate(2026, 3, 1)},
        {Op::NextMonth, QDate(2026, 12, 31), Qt::Monday, QDate(2027, 1, 1), QDate(2027, 2, 1)},
        {Op::LastYear, wed, Qt::Monday, QDate(2025, 1, 1), QDate(2026, 1, 1)},
        {Op::ThisYear, wed, Qt::Monday, QDate(2026, 1, 1), QDate(2027, 1, 1)},
        {Op::NextYear, QDate(2026, 12, 31), Qt::Monday, QDate(2027, 1, 1), QDate(2028, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(db::filterOperatorName(c.op).toStdString() + " " + c.today.toString().toStdString());
        const auto days = db::filterPeriod(c.op, c.today, c.firstDay);
        ASSERT_TRUE(days.has_value());
        EXPECT_EQ(days->first, c.from);
        EXPECT_EQ(days->second, c.to);
    }
    // An operator that names no period gives no range.
    EXPECT_FALSE(db::filterPeriod(Op::Equal, wed, Qt::Monday).has_value());
}

// --- trees and column filters -------------------------------------------------

FieldFilter fieldFilter(const char* field, FieldType type, std::vector<db::FilterCondition> conditions,
                        bool orJoined = false) {
    // With orJoined left false, the conditions on one field form a plain list. The or-group case
    // sets it to true for an Or group on a single field.
    return FieldFilter{QString::fromLatin1(field), type, std::move(conditions), orJoined};
}

// rowFilterOf turns each direct child of an And root that is one condition, or an Or group on one
// field, into a column filter. A second condition on the same field, a NotAnd group, a group over
// two fields and a nested group all stay in the leftover tree. An Or root stays whole as the tree.
// Empty groups are dropped, and a tree with nothing left gives a default RowFilter.
TEST(FilterTreeShapes, TreesTheColumnBoxesCouldBuildBecomeTheirFilter) {
    using Op = FilterOperator;
    struct Case {
        const char* what;
        FilterNode tree;
        RowFilter expected;
    };
    const FilterNode title1 = cond("WorkOrderTitle", FieldType::Text, Op::Contains, "pump");
    const FilterNode title2 = cond("WorkOrderTitle", FieldType::Text, Op::Contains, "valve");
    const FilterNode notAutomatic = group(FilterJoin::NotAnd, {automatic(true)});
    const std::vector<Case> cases = {
        {"one condition", group(FilterJoin::And, {priority(Op::Equal, "High")}),
         filterOf({fieldFilter("Priority", FieldType::Text, {{Op::Equal, "High"}})})},
        {"a field's or-group and another field",
         group(FilterJoin::And, {priority(Op::IsNull), group(FilterJoin::Or, {title1, title2})}),
         filterOf({fieldFilter("Priority", FieldType::Text, {{Op::IsNull, {}}}),
                   fieldFilter("WorkOrderTitle", FieldType::Text,
                               {{Op::Contains, "pump"}, {Op::Contains, "valve"}}, true)})},
        {"empty groups are dropped",
         group(FilterJoin::And, {group(FilterJoin::NotOr, {group(FilterJoin::And, {})}), automatic(true)}),
         filterOf({fieldFilter("Automatic", FieldType::Boolean, {{Op::Equal, true}})})},
        {"a field twice: the second stays in the tree",
         group(FilterJoin::And, {priority(Op::Equal, "High"), priority(Op::Equal, "Low")}),
         filterOf({fieldFilter("Priority", FieldType::Text, {{Op::Equal, "High"}})},
                  group(FilterJoin::And, {priority(Op::Equal, "Low")}))},
        {"an or root", group(FilterJoin::Or, {priority(Op::Equal, "High"), automatic(true)}),
         filterOf({}, group(FilterJoin::Or, {priority(Op::Equal, "High"), automatic(true)}))},
        {"a not group beside a column", group(FilterJoin::And, {notAutomatic, title1}),
         filterOf({fieldFilter("WorkOrderTitle", FieldType::Text, {{Op::Contains, "pump"}})}, notAutomatic)},
        {"a group of two fields", group(FilterJoin::And, {group(FilterJoin::Or, {title1, automatic(true)})}),
         filterOf({}, group(FilterJoin::Or, {title1, automatic(true)}))},
        {"a group within a group",
         group(FilterJoin::And, {group(FilterJoin::Or, {group(FilterJoin::And, {title1}), title2})}),
         filterOf({}, group(FilterJoin::Or, {group(FilterJoin::And, {title1}), title2}))},
        {"nothing left", group(FilterJoin::NotAnd, {group(FilterJoin::Or, {})}), RowFilter()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowFilter built = db::rowFilterOf(c.tree);
        EXPECT_EQ(built, c.expected);
        // The builder shows the filter as a tree that comes back the same.
        EXPECT_EQ(db::rowFilterOf(db::filterTree(built)), built);
    }
}

// filterTree puts the column filters first, as conditions under an And root, and adds the existing
// tree as the last child. rowFilterOf then splits this back into the same filter.
TEST(FilterTreeShapes, ColumnFiltersWithATreeShowAsOneTree) {
    RowFilter f;
    f.set(fieldFilter("Priority", FieldType::Text, {{FilterOperator::Equal, "High"}}));
    f.setTree(group(FilterJoin::Or, {automatic(true), cost(FilterOperator::Less, 3)}));
    const FilterNode shown = db::filterTree(f);
    EXPECT_EQ(shown, group(FilterJoin::And, {priority(FilterOperator::Equal, "High"), f.tree()}));
    EXPECT_EQ(db::rowFilterOf(shown), f);
}

// --- filter files ----------------------------------------------------------------

std::optional<FieldType> knownField(const QString& name) {
    // The field lookup the file reader is given. An unknown name yields nullopt, which the reader
    // reports as "no field". ResourceID supplies a SmallInt field for the file tests only.
    static const QHash<QString, FieldType> types = {
        {"Priority", FieldType::Text},        {"WorkOrderNo", FieldType::Integer},
        {"ResourceID", FieldType::SmallInt},  {"TotalCost", FieldType::Currency},
        {"ServiceDate", FieldType::DateTime}, {"Automatic", FieldType::Boolean},
    };
    const auto it = types.constFind(name);
    return it == types.constEnd() ? std::nullopt : std::optional<FieldType>(*it);
}

// The tree covers XML markup characters and quotes, Cyrillic and dotted capital I, separators, an
// empty value, list items with semicolons and surrounding spaces, the Integer maximum, Contains on
// a SmallInt, a date, a date and time, a period, false, IsNotNull and an empty group. Saving and
// loading must give back an equal tree.
TEST(FilterFiles, EveryKindOfValueComesBack) {
    using Op = FilterOperator;
    const FilterNode tree =
        group(FilterJoin::NotOr,
              {priority(Op::Equal, QString::fromUtf8("<O'Brien & \"Söhne\"> Москва İ ; ")),
               priority(Op::Equal, {}), priority(Op::InList, list({"High", "a;b", "  spaced  "})),
               cond("WorkOrderNo", FieldType::Integer, Op::Between, list({-5, 2147483647})),
               cond("ResourceID", FieldType::SmallInt, Op::Contains, "12"), cost(Op::GreaterEqual, 0.1),
               group(FilterJoin::And, {serviceDate(Op::Less, day(2026, 3, 29)),
                                       serviceDate(Op::Equal, at(QDate(2026, 3, 29), 2, 30, 5)),
                                       serviceDate(Op::ThisWeek), automatic(false), priority(Op::IsNotNull)}),
               group(FilterJoin::Or, {})});
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.flt");
    db::saveFilterFile(tree, path);
    EXPECT_EQ(db::loadFilterFile(path, knownField), tree);
}

TEST(FilterFiles, FaultyFilesNameFileLineAndFault) {
    struct Case {
        const char* what;
        QByteArray text;
        int line;
        const char* reason;
    };
    const QByteArray head = "<?xml version=\"1.0\"?>\n<filter version=\"1\">\n<group join=\"and\">\n";
    const QByteArray tail = "</group>\n</filter>\n";
    auto body = [&](const char* lines) { return head + lines + tail; };
    QByteArray deep = head;
    for (int i = 0; i < 20; ++i)
        deep += "<group join=\"or\">\n";
    QByteArray manyValues = head + "<condition field=\"Priority\" operator=\"inList\">\n";
    // The loop runs to the limit inclusive, which writes exactly one value more than
    // kFilterFileMaxValues.
    for (int i = 0; i <= db::kFilterFileMaxValues; ++i)
        manyValues += "<value>x</value>\n";
    const std::vector<Case> cases = {
        {"not XML", "this is no filter", 1, "Start tag expected"},
        {"another element", "<report/>", 1, "holds no filter"},
        {"another version", "<filter version=\"2\"><group join=\"and\"/></filter>", 1, "version 2"},
        {"unknown field",
         body("<condition field=\"Colour\" operator=\"equal\"><value>Red</value></condition>\n"), 4,
         "no field \"Colour\""},
        {"unknown operator", body("<condition field=\"Priority\" operator=\"near\"/>\n"), 4,
         "unknown operator"},
        {"unknown join", "<filter version=\"1\">\n<group join=\"xor\"/></filter>", 2, "unknown join"},
        {"unknown attribute", body("<condition field=\"Priority\" operator=\"blank\" colour=\"red\"/>\n"), 4,
         "no attribute \"colour\""},
        {"not a number",
         body("<condition field=\"TotalCost\" operator=\"equal\"><value>12,5</value></condition>\n"), 4,
         "\"12,5\" is no value"},
        {"not a finite number",
         body("<condition field=\"TotalCost\" operator=\"equal\">\n<value>nan</value></condition>\n"), 5,
         "\"nan\" is no value"},
        {"a small number too large",
         body("<condition field=\"ResourceID\" operator=\"equal\"><value>40000</value></condition>\n"), 4,
         "is no value"},
        {"no such day",
         body("<condition field=\"ServiceDate\" operator=\"equal\"><value>2026-02-30</value></condition>\n"),
         4, "is no value"},
        {"a period on a text", body("<condition field=\"Priority\" operator=\"today\"/>\n"), 4, "dates only"},
        {"a pattern on a date", body("<condition field=\"ServiceDate\" operator=\"contains\"/>\n"), 4,
         "texts only"},
        {"a range with one end",
         body("<condition field=\"TotalCost\" operator=\"between\">\n<value>1</value>\n</condition>\n"), 4,
         "does not take 1 values"},
        {"two values for equal",
         body("<condition field=\"Priority\" "
              "operator=\"equal\"><value>a</value><value>b</value></condition>\n"),
         4, "does not take 2 values"},
        {"groups too deep", deep, 19, "nested deeper than 16"},
        {"too many values", manyValues, 1005, "more than 1000 values"},
        {"a document type", "<!DOCTYPE filter [<!ENTITY a \"aaaa\">]>\n<filter version=\"1\"/>", 1,
         "document type"},
        {"two roots", "<filter version=\"1\"><group join=\"and\"/><group join=\"or\"/></filter>", 1,
         "one group"},
        {"broken XML", body("<condition field=\"Priority\" operator=\"blank\">\n"), 5, "mismatch"},
        {"too large", QByteArray(db::kFilterFileMaxBytes + 1, ' '), 0, "larger than 256 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            db::readFilterFile(c.text, QStringLiteral("/tmp/orders.flt"), knownField);
            ADD_FAILURE() << "read";
        } catch (const db::FilterFileError& e) {
            EXPECT_EQ(e.file(), QStringLiteral("/tmp/orders.flt"));
            EXPECT_EQ(e.line(), c.line) << e.reason().toStdString();
            EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.reason().toStdString();
            // what() must also name the file, so a message built only from the exception still
            // tells the user which file failed.
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QLatin1String("/tmp/orders.flt")));
        }
    }
}

TEST(FilterFiles, AMissingFileIsNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.flt");
    try {
        db::loadFilterFile(path, knownField);
        ADD_FAILURE() << "read";
    } catch (const db::FilterFileError& e) {
        EXPECT_EQ(e.file(), path);
        EXPECT_EQ(e.line(), 0);
    }
}

} // namespace
} // namespace kelmora::test
