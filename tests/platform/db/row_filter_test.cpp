/*
 * Checks row filters on work orders and spare parts. Each operator must let through the same rows
 * whether a table, a query or a memory copy evaluates it, and the engine must fold letter case
 * exactly as Dialect::foldCase does. Filters must also work with paged windows, counts, searches,
 * master-detail links, pending edits and distinct value lists. RowFilters seeds nine awkward work
 * orders in SetUp, and FilteredQuery seeds 1200 spare parts walked through a 50-row window.
 * FoldedSpellings checks Dialect::foldedSpellings against foldCase without a database.
 */
#include "tests/platform/db/work_order_kinds.h"

#include "data/queries/query_lists.h"
#include "platform/core/date_format.h"
#include "platform/db/data_source.h"

#include <QSqlError>
#include <QSqlQuery>

#include <thread>

namespace kelmora::test {
namespace {

using db::FieldFilter;
using db::FieldType;
using db::FilterCondition;
using db::FilterOperator;
using db::RowFilter;

// Builds a date-time without time zone through dates::naive; omitted time parts are zero, so
// at(2024, 3, 5) is midnight starting that day.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return dates::naive(QDate(y, m, d), QTime(h, min, s, ms));
}

// The field type is always Text, even for number, flag and date fields, yet the cases below still
// expect numeric, flag and whole-day comparisons. The trailing false matches the "and" case; the
// "or" case passes true.
FieldFilter one(const QString& field, FilterOperator op, const QVariant& value = {}) {
    return FieldFilter{field, FieldType::Text, {{op, value}}, false};
}

// Nine work orders whose titles, priorities, costs, flags and dates hold
// what filters trip over: wildcards and the escape character in the text,
// a backslash, quotes, Turkish and Cyrillic letters in both cases, NULL
// next to an empty text, dates at the edges of a day.
class RowFilters : public WorkOrderKindsTest {
protected:
    void SetUp() override {
        WorkOrderKindsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Row {
            int no;
            QVariant title, priority, automatic, cost, date, resource;
        };
        const QVariant null;
        // Row 9 has no title, row 4 no priority and row 5 an empty one, so every blank case must
        // list both 4 and 5. Row 3 at 23:59:59.999 ends 4 March and row 2 at midnight starts 5
        // March, which tests whole-day bounds from both sides.
        const std::vector<Row> rows = {
            {1, "Pump 50% check", "High", true, 10.5, at(2024, 3, 5, 14, 30), 12},
            {2, "pump_a 500 hours", "high", false, 20.0, at(2024, 3, 5), 21},
            {3, "Valve a\\b", "Low", false, 0.0, at(2024, 3, 4, 23, 59, 59, 999), 3},
            {4, QString::fromUtf8("İSTANBUL depot"), null, true, null, at(2024, 3, 6), null},
            {5, "istanbul yard", "", null, 5.25, null, null},
            {6, QString::fromUtf8("МОСКВА plant"), "Medium", null, 100.0, at(2024, 3, 1), null},
            {7, QString::fromUtf8("москва office"), "Low", null, null, null, null},
            {8, "O'Brien's 100% pump!", "Low", null, 20.0, at(2024, 4, 1, 8), null},
            {9, null, "High", null, 0.1, at(2023, 12, 31, 23), null},
        };
        const db::Dialect d(engine());
        for (const Row& r : rows)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, WorkOrderTitle, Priority, Automatic, "
                 "TotalCost, ServiceDate, ResourceID) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {r.no, r.title, r.priority,
                  r.automatic.isNull() ? QVariant() : QVariant(r.automatic.toBool()), r.cost,
                  d.toDatabase(FieldType::DateTime, r.date), r.resource});
    }

    static std::vector<db::FieldDef> fields() {
        return {field("WorkOrderNo", FieldType::Integer), field("WorkOrderTitle", FieldType::Text, 150),
                field("Priority", FieldType::Text, 20),   field("Automatic", FieldType::Boolean),
                field("TotalCost", FieldType::Currency),  field("ServiceDate", FieldType::DateTime),
                field("ResourceID", FieldType::SmallInt)};
    }
    // The base fixture takes its work order fields from this override, the seven columns listed in
    // fields().
    std::vector<db::FieldDef> orderFields() const override { return fields(); }
};

TEST_P(RowFilters, EveryOperatorGivesTheSameRowsInTablesQueriesAndMemory) {
    struct Case {
        const char* what;
        std::vector<FieldFilter> filter;
        QList<int> expected;
    };
    const auto dayOf = [](int y, int m, int d) { return QVariant(QDate(y, m, d)); };
    const QString title = QStringLiteral("WorkOrderTitle");
    const QString priority = QStringLiteral("Priority");
    const QString cost = QStringLiteral("TotalCost");
    const QString date = QStringLiteral("ServiceDate");
    // Text compares folded, in code point order. For example, Less than P keeps istanbul yard,
    // İSTANBUL depot (which folds to istanbul) and O'Brien's, while the pump titles begin with p
    // and Cyrillic letters lie above Latin. A day on ServiceDate spans the whole day, so LessEqual
    // 5 March adds rows 1 (14:30) and 2 (midnight) to 3, 6 and 9.
    const std::vector<Case> cases = {
        // Text, regardless of letter case; wildcards of the literal
        // operators are characters.
        {"contains", {one(title, FilterOperator::Contains, "PUMP")}, {1, 2, 8}},
        {"contains a percent sign", {one(title, FilterOperator::Contains, "50%")}, {1}},
        {"contains an underscore", {one(title, FilterOperator::Contains, "_a")}, {2}},
        {"contains a backslash", {one(title, FilterOperator::Contains, "a\\b")}, {3}},
        {"contains a quote and the escape character",
         {one(title, FilterOperator::Contains, "'s 100% pump!")},
         {8}},
        {"begins with", {one(title, FilterOperator::BeginsWith, "pump")}, {1, 2}},
        {"ends with", {one(title, FilterOperator::EndsWith, "HOURS")}, {2}},
        {"does not contain lists blanks",
         {one(title, FilterOperator::DoesNotContain, "pump")},
         {3, 4, 5, 6, 7, 9}},
        {"does not begin with", {one(title, FilterOperator::DoesNotBeginWith, "P")}, {3, 4, 5, 6, 7, 8, 9}},
        {"does not end with", {one(title, FilterOperator::DoesNotEndWith, "!")}, {1, 2, 3, 4, 5, 6, 7, 9}},
        {"like with the user's wildcards", {one(title, FilterOperator::Like, "p%p%")}, {1, 2}},
        {"like: underscore is one character", {one(title, FilterOperator::Like, "valve a_b")}, {3}},
        {"like: a backslash is a character", {one(title, FilterOperator::Like, "valve a\\b")}, {3}},
        {"not like lists blanks", {one(title, FilterOperator::NotLike, "%pump%")}, {3, 4, 5, 6, 7, 9}},
        {"Turkish dotted capital I", {one(title, FilterOperator::Equal, "istanbul depot")}, {4}},
        {"Turkish dotless i", {one(title, FilterOperator::Contains, QString::fromUtf8("ıSTANBUL"))}, {4, 5}},
        {"Cyrillic", {one(title, FilterOperator::Contains, QString::fromUtf8("Москва"))}, {6, 7}},
        {"Cyrillic equal", {one(title, FilterOperator::Equal, QString::fromUtf8("москва PLANT"))}, {6}},
        {"text before, in code point order", {one(title, FilterOperator::Less, "P")}, {4, 5, 8}},
        {"text from v on", {one(title, FilterOperator::GreaterEqual, "v")}, {3, 6, 7}},
        {"blank title", {one(title, FilterOperator::IsNull)}, {9}},
        {"equal", {one(priority, FilterOperator::Equal, "HIGH")}, {1, 2, 9}},
        {"not equal lists NULL and empty",
         {one(priority, FilterOperator::NotEqual, "High")},
         {3, 4, 5, 6, 7, 8}},
        {"blanks are NULL and empty", {one(priority, FilterOperator::IsNull)}, {4, 5}},
        {"non blanks", {one(priority, FilterOperator::IsNotNull)}, {1, 2, 3, 6, 7, 8, 9}},
        {"equal to nothing is blank", {one(priority, FilterOperator::Equal, "")}, {4, 5}},
        {"a condition without a value is left out",
         {one(priority, FilterOperator::Contains, "")},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Numbers.
        {"number equal", {one(cost, FilterOperator::Equal, 20)}, {2, 8}},
        {"number equal to a fraction", {one(cost, FilterOperator::Equal, 0.1)}, {9}},
        {"number not equal lists NULL", {one(cost, FilterOperator::NotEqual, 20)}, {1, 3, 4, 5, 6, 7, 9}},
        {"number greater", {one(cost, FilterOperator::Greater, 10.5)}, {2, 6, 8}},
        {"number at most, from text", {one(cost, FilterOperator::LessEqual, "0.1")}, {3, 9}},
        {"number as text", {one("ResourceID", FilterOperator::Contains, "1")}, {1, 2}},
        // Flags.
        {"flag set", {one("Automatic", FilterOperator::Equal, true)}, {1, 4}},
        {"flag clear", {one("Automatic", FilterOperator::Equal, false)}, {2, 3}},
        {"flag not set lists NULL",
         {one("Automatic", FilterOperator::NotEqual, true)},
         {2, 3, 5, 6, 7, 8, 9}},
        // A date is a whole day on a date-time column.
        {"within the day", {one(date, FilterOperator::Equal, dayOf(2024, 3, 5))}, {1, 2}},
        {"the day as text", {one(date, FilterOperator::Equal, "2024-03-05")}, {1, 2}},
        {"not within the day",
         {one(date, FilterOperator::NotEqual, dayOf(2024, 3, 5))},
         {3, 4, 5, 6, 7, 8, 9}},
        {"before the day", {one(date, FilterOperator::Less, dayOf(2024, 3, 5))}, {3, 6, 9}},
        {"up to the day's end", {one(date, FilterOperator::LessEqual, dayOf(2024, 3, 5))}, {1, 2, 3, 6, 9}},
        {"after the day", {one(date, FilterOperator::Greater, dayOf(2024, 3, 5))}, {4, 8}},
        {"from the day on", {one(date, FilterOperator::GreaterEqual, dayOf(2024, 3, 5))}, {1, 2, 4, 8}},
        {"a date-time is exact", {one(date, FilterOperator::Equal, at(2024, 3, 5, 14, 30))}, {1}},
        {"from a date-time on", {one(date, FilterOperator::GreaterEqual, at(2024, 3, 5, 14, 30))}, {1, 4, 8}},
        {"no date", {one(date, FilterOperator::IsNull)}, {5, 7}},
        // Two conditions of a field; two fields.
        {"or",
         {FieldFilter{priority,
                      FieldType::Text,
                      {{FilterOperator::Equal, "low"}, {FilterOperator::IsNull, {}}},
                      true}},
         {3, 4, 5, 7, 8}},
        {"and",
         {FieldFilter{title,
                      FieldType::Text,
                      {{FilterOperator::Contains, "pump"}, {FilterOperator::DoesNotContain, "hours"}},
                      false}},
         {1, 8}},
        {"two fields",
         {one(priority, FilterOperator::Equal, "high"), one("Automatic", FilterOperator::Equal, true)},
         {1}},
    };
    db::Table& t = orders();
    db::Query& q = orderQuery();
    db::MemTable& m = memoryCopy();
    t.open();
    q.open();
    // The memory copy must hold all nine rows before the cases run, or its counts would be checked
    // against a partial set.
    ASSERT_EQ(m.recordCount(), 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowFilter f = filterOf(c.filter);
        for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &q, &m}) {
            SCOPED_TRACE(set->name().toStdString());
            // setRowFilter replaces the set's filter, so each case starts from all nine rows.
            // recordCount must agree with the rows actually walked.
            set->setRowFilter(f);
            EXPECT_EQ(numbers(*set), c.expected);
            EXPECT_EQ(set->recordCount(), c.expected.size());
        }
    }
}

TEST_P(RowFilters, TheEngineFoldsTextsAsTheProgramDoes) {
    // Letters whose lower case depends on context, locale or the library:
    // what the engine computes must be what the program compares with.
    const QStringList texts = {
        QString::fromUtf8("İSTANBUL Istanbul ıstanbul"),
        QString::fromUtf8("ΣΟΦΟΣ σοφος ΟΔΟΣ."),
        QString::fromUtf8("МОСКВА Ёлка ҐАНОК"),
        QString::fromUtf8("Straße ẞ ǅ ǈ"),
        QString::fromUtf8("ＡＢＣ Ⅻ Ǆ"),
        QString::fromUtf8("İ i̇̇ Ω K Å"),
        QString::fromUtf8("ԱՐԱՄ ႠႡ 🙂 x"),
    };
    const db::Dialect d(engine());
    d.ensureFunctions(db);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The engine's foldedText expression, applied to each text, must equal foldCase. Otherwise
        // a filter run in SQL could pick different rows than comparisons made in the program.
        EXPECT_EQ(execScalar(db, QStringLiteral("SELECT ") + d.foldedText("CAST(? AS VARCHAR(100))"), {text})
                      .toString(),
                  db::Dialect::foldCase(text));
    }
}

TEST_P(RowFilters, ValuesThatCannotBeComparedAreRefusedWithNothingChanged) {
    db::Table& t = orders();
    t.open();
    // Priority equal Low passes rows 3, 7 and 8. Each refused filter below must throw
    // DatabaseError and leave that filter and those rows in place: text on a currency field,
    // contains on a date, and an unknown field.
    t.setRowFilter(filterOf({one("Priority", FilterOperator::Equal, "Low")}));
    const RowFilter before = t.rowFilter();
    const std::vector<RowFilter> refused = {
        filterOf({one("TotalCost", FilterOperator::Equal, "abc")}),
        filterOf({one("ServiceDate", FilterOperator::Contains, "2024")}),
        filterOf({one("NoSuchField", FilterOperator::Equal, 1)}),
    };
    for (const RowFilter& f : refused) {
        EXPECT_THROW(t.setRowFilter(f), db::DatabaseError);
        EXPECT_TRUE(t.rowFilter() == before);
        EXPECT_EQ(numbers(t), (QList<int>{3, 7, 8}));
    }
}

TEST_P(RowFilters, TableWindowsCountsAndSearchesFollowTheFilter) {
    db::Table& t = orders();
    t.open();
    // Not equal high drops rows 1, 2 and 9, which hold both spellings of high. moveTo(4) counts
    // only the six passing rows, so it reaches order 6 (after 3, 4 and 5).
    t.setRowFilter(filterOf({one("Priority", FilterOperator::NotEqual, "high")}));
    const QList<int> passing = {3, 4, 5, 6, 7, 8};
    // Windows of two rows, both ways.
    EXPECT_EQ(numbers(t), passing);
    QList<int> back;
    for (t.last(); !t.bof(); t.prior())
        back.prepend(t["WorkOrderNo"].asInteger());
    EXPECT_EQ(back, passing);
    EXPECT_EQ(t.recordCount(), 6);
    EXPECT_TRUE(t.moveTo(4));
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 6);
    EXPECT_EQ(t.recNo(), 4);
    // Rows that do not pass are not found.
    EXPECT_FALSE(t.locate("WorkOrderNo", {1}));
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 6);
    EXPECT_TRUE(t.locate("WorkOrderNo", {7}));
    EXPECT_EQ(t.recNo(), 5);
    EXPECT_TRUE(t.findKey({5}));
    const QVariantList five = t.bookmark();
    t.first();
    EXPECT_TRUE(t.gotoBookmark(five));
    // The empty filter shows every row again.
    t.setRowFilter({});
    EXPECT_EQ(t.recordCount(), 9);
}

TEST_P(RowFilters, ADetailIsFilteredWithinItsMastersRows) {
    // Orders 1 and 2 get four lines each, costing 10 to 40 by item number.
    for (int no : {1, 2})
        for (int item = 1; item <= 4; ++item)
            exec(db,
                 "INSERT INTO dbo.MaintenanceWorkorderChecklist (WorkOrderNo, ItemNo, OperationCode, Cost) "
                 "VALUES (?, ?, ?, ?)",
                 {no, item, QStringLiteral("OP%1").arg(item), item * 10.0});
    db::Table& master = orders();
    db::Table& detail = table("Lines", "dbo.MaintenanceWorkorderChecklist", {}, "WorkOrderNo;ItemNo");
    detail.setPageSize(2);
    // The detail shows only the lines of the master's current order, read two rows at a time.
    detail.setMaster(&master, "WorkOrderNo");
    master.open();
    detail.open();
    // Cost above 15 drops item 1 of each order. items encodes order * 10 + item, so order 1 yields
    // 12, 13 and 14.
    detail.setRowFilter(filterOf({one("Cost", FilterOperator::Greater, 15)}));
    auto items = [&] {
        QList<int> out;
        for (detail.first(); !detail.eof(); detail.next())
            out << detail["WorkOrderNo"].asInteger() * 10 + detail["ItemNo"].asInteger();
        return out;
    };
    EXPECT_EQ(items(), (QList<int>{12, 13, 14}));
    EXPECT_EQ(detail.recordCount(), 3);
    master.next();
    EXPECT_EQ(items(), (QList<int>{22, 23, 24}));
    // Order 2's passing lines are OP2 to OP4, cut to the limit of two.
    EXPECT_EQ(detail.distinctValues("OperationCode", 2), (QVariantList{"OP2", "OP3"}));
    master.next();
    // Order 3 has no lines, so the detail is empty.
    EXPECT_TRUE(detail.isEmpty());
}

TEST_P(RowFilters, SettingAFilterPostsAnEditAndReadsFromTheFirstRow) {
    db::Table& t = orders();
    t.open();
    db::DataSource source(QStringLiteral("WODS"), &t);
    int changed = 0;
    QObject::connect(&source, &db::DataSource::dataChanged, [&changed] { ++changed; });
    // Order 5 has an empty priority; as Urgent it becomes the only row that begins with u.
    t.moveTo(5);
    t.edit();
    t["Priority"].setAsString("Urgent");
    // Setting the filter first posts the pending edit, so the database already counts one Urgent
    // row and the state is Browse. It then reads from the first passing row.
    t.setRowFilter(filterOf({one("Priority", FilterOperator::BeginsWith, "u")}));
    EXPECT_EQ(t.state(), db::DataSetState::Browse);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE Priority = 'Urgent'"), 1);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 5);
    EXPECT_EQ(changed, 2) << "the post's, then the filter's";
    // The same filter again reads nothing.
    qint64 statements = conn->statementsRun();
    // This is the same filter with the field named in lower case. It counts as unchanged, so no
    // statement runs and no second dataChanged arrives.
    t.setRowFilter(filterOf({one("priority", FilterOperator::BeginsWith, "u")}));
    EXPECT_EQ(conn->statementsRun(), statements);
    EXPECT_EQ(changed, 2);
}

TEST_P(RowFilters, ARowWrittenSoThatItNoLongerPassesStaysUntilTheNextRead) {
    db::Table& t = orders();
    t.open();
    t.setRowFilter(filterOf({one("Priority", FilterOperator::Equal, "low")}));
    ASSERT_EQ(numbers(t), (QList<int>{3, 7, 8}));
    t.locate("WorkOrderNo", {7});
    t.edit();
    t["Priority"].setAsString("High");
    // After posting, order 7 no longer matches low, yet it stays current because held rows are not
    // filtered again until the next read.
    t.post();
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 7);
    EXPECT_EQ(t["Priority"].asString(), "High");
    t.insert();
    t["WorkOrderNo"].setAsInteger(10);
    t["Priority"].setAsString("Medium");
    t.post();
    EXPECT_EQ(t["WorkOrderNo"].asInteger(), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dbo.MaintenanceWorkorder WHERE WorkOrderNo IN (7, 10)"), 2);
    // Refresh rereads under the filter. Order 7 is now High and the new order 10 is Medium, so
    // only 3 and 8 remain.
    t.refresh();
    EXPECT_EQ(numbers(t), (QList<int>{3, 8}));
}

TEST_P(RowFilters, DistinctValuesFollowTheOtherFieldsFilters) {
    db::Table& t = orders();
    db::Query& q = orderQuery();
    t.open();
    q.open();
    for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &q}) {
        SCOPED_TRACE(set->name().toStdString());
        set->setRowFilter({});
        // Ascending regardless of case (then exactly), blanks left out, at
        // most the limit.
        EXPECT_EQ(set->distinctValues("Priority", 10), (QVariantList{"High", "high", "Low", "Medium"}));
        EXPECT_EQ(set->distinctValues("Priority", 2), (QVariantList{"High", "high"}));
        // Folded, pump 50% check precedes pump_a because a space sorts before an underscore.
        // İSTANBUL folds to istanbul, so depot precedes yard, and Cyrillic follows Latin. Row 9's
        // NULL title is absent.
        EXPECT_EQ(set->distinctValues("WorkOrderTitle", 10),
                  (QVariantList{QString::fromUtf8("İSTANBUL depot"), "istanbul yard", "O'Brien's 100% pump!",
                                "Pump 50% check", "pump_a 500 hours", "Valve a\\b",
                                QString::fromUtf8("москва office"), QString::fromUtf8("МОСКВА plant")}));
        // A field's own filter does not narrow its values; the others' do.
        set->setRowFilter(filterOf({one("Priority", FilterOperator::Equal, "Low"),
                                    one("TotalCost", FilterOperator::GreaterEqual, 20)}));
        // Priority's own filter is set aside, but cost of at least 20 keeps rows 2, 6 and 8,
        // giving high, Medium and Low.
        EXPECT_EQ(set->distinctValues("Priority", 10), (QVariantList{"high", "Low", "Medium"}));
        // TotalCost's own filter is set aside, but priority Low keeps rows 3, 7 and 8: costs 0,
        // NULL and 20, with the NULL left out.
        EXPECT_EQ(set->distinctValues("TotalCost", 10), (QVariantList{0.0, 20.0}));
        // ServiceDate is narrowed by both other filters, and only order 8 passes them.
        EXPECT_EQ(set->distinctValues("ServiceDate", 10), (QVariantList{at(2024, 4, 1, 8)}));
    }
}

TEST_P(RowFilters, DistinctValuesComeFromTheFirstRowsInTheDatasetsOrder) {
    db::Table& t = orders();
    db::Query& q = orderQuery();
    t.open();
    q.open();
    struct Case {
        const char* what;
        RowFilter filter;
        int rows;
        QVariantList values;
        bool more;
    };
    const std::vector<Case> cases = {
        // Work orders 1-3 in number order: "High", "high", "Low".
        {"the first three rows", {}, 3, {"High", "high", "Low"}, true},
        // Blank rows (4 and 5) are not counted: rows 1, 2, 3 and 6.
        {"blanks not counted", {}, 4, {"High", "high", "Low", "Medium"}, true},
        {"every row", {}, 9, {"High", "high", "Low", "Medium"}, false},
        {"more rows than the table", {}, 100, {"High", "high", "Low", "Medium"}, false},
        // Rows that pass the other fields' filter: 2, 6 and 8.
        {"counted among the rows that pass the others",
         filterOf({one("TotalCost", FilterOperator::GreaterEqual, 20)}),
         2,
         {"high", "Medium"},
         true},
    };
    for (db::DataSet* set : std::initializer_list<db::DataSet*>{&t, &q}) {
        SCOPED_TRACE(set->name().toStdString());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            set->setRowFilter(c.filter);
            // more starts as the opposite of the expected answer, so the check proves
            // distinctValues wrote it.
            bool more = !c.more;
            EXPECT_EQ(set->distinctValues("Priority", 10, c.rows, &more), c.values);
            EXPECT_EQ(more, c.more);
            // The same read on a connection of its own, on another thread.
            const std::optional<db::ValuesRead> read = set->distinctValuesRead("Priority", 10, c.rows);
            ASSERT_TRUE(read.has_value());
            db::ValuesRead::Result result;
            std::thread worker([&] { result = read->run(); });
            worker.join();
            EXPECT_EQ(result.error, QString());
            EXPECT_EQ(result.read.values, c.values);
            EXPECT_EQ(result.read.more, c.more);
        }
    }
}

TEST(FoldedSpellings, EveryTextThatFoldsToTheValueIsAmongThem) {
    struct Case {
        const char* what;
        QString folded;
        bool prefix;
        QStringList texts;  // each folds to `folded` (or begins so)
        QStringList others; // none does
    };
    const std::vector<Case> cases = {
        {"letters and digits", "eq07", false, {"EQ07", "eQ07", "Eq07", "eq07"}, {"EQ08", "EQ07 "}},
        {"the Kelvin sign is a k", "k1", false, {QString::fromUtf8("\u212A1"), "K1", "k1"}, {}},
        {"Turkish i in all its forms",
         "ist",
         false,
         {QString::fromUtf8("İST"), QString::fromUtf8("ıst"), "Ist", QStringLiteral("I\u0307st"),
          QStringLiteral("i\u0307St")},
         {"ost"}},
        {"final sigma",
         QString::fromUtf8("σοσ"),
         false,
         {QString::fromUtf8("ΣΟΣ"), QString::fromUtf8("σος"), QString::fromUtf8("ΣΟς")},
         {}},
        {"begins with", "pu", true, {"PUMP", "pump", "Pu"}, {"PV", "opu"}},
        {"too many spellings: the first letters",
         "abcdefghij",
         false,
         {"ABCDEFGHIJ", "abcdefghij", "aBcDeFgHiJ"},
         {"abcdefghijk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const db::Dialect::FoldedSpellings s = db::Dialect::foldedSpellings(c.folded, c.prefix, 64);
        // Whole spellings and beginnings together stay within the limit of 64. Ten letters have
        // 1024 case spellings, more than the limit, which is why that case expects only first
        // letters.
        EXPECT_LE(s.exact.size() + s.starts.size(), 64);
        const auto among = [&s](const QString& text) {
            if (s.exact.contains(text))
                return true;
            for (const QString& start : s.starts)
                if (text.startsWith(start))
                    return true;
            return false;
        };
        for (const QString& text : c.texts) {
            // This checks the case table itself: each listed text must really fold to the value,
            // or begin with it in a prefix case.
            ASSERT_TRUE(c.prefix ? db::Dialect::foldCase(text).startsWith(c.folded)
                                 : db::Dialect::foldCase(text) == c.folded)
                << text.toStdString();
            EXPECT_TRUE(among(text)) << text.toStdString();
        }
        // Whole spellings leave out what folds otherwise; beginnings cannot.
        if (!s.exact.isEmpty()) {
            for (const QString& text : c.others)
                EXPECT_FALSE(among(text)) << text.toStdString();
        }
    }
}

// A long result walked through a small window, filtered in SQL.
class FilteredQuery : public DataSetTest {
protected:
    static constexpr int kRows = 1200;

    void SetUp() override {
        DataSetTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Codes run P00000 to P01199, zero-padded so text order is number order. Every third part
        // is a Bolt and the rest are Nuts, and quantity is i mod 7, from 0 to 6.
        insertRows("dbo.MaintenanceSparePart", {"PartCode", "PartName", "CurrentQuantity"}, kRows, [](int i) {
            return QVariantList{QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')),
                                i % 3 == 0 ? QStringLiteral("Bolt %1").arg(i)
                                           : QStringLiteral("Nut %1").arg(i),
                                double(i % 7)};
        });
    }

    // Stores the new query in the fixture's sets under PartQuery, in place of any earlier one of
    // that name. The 50-row window is what rowsHeld is later bounded by.
    db::Query& query(const QString& sql) {
        db::DatasetDef d;
        d.name = QStringLiteral("PartQuery");
        d.kind = db::DatasetKind::Query;
        d.fields = {field("PartCode", FieldType::Text, 25), field("PartName", FieldType::Text, 100),
                    field("CurrentQuantity", FieldType::Float)};
        auto q = std::make_unique<db::Query>(d, conn.get());
        q->setWindowSize(50);
        q->setSql(sql);
        db::Query& ref = *q;
        sets[d.name] = std::move(q);
        return ref;
    }
    // The codes the filter lets through, in descending order of code.
    static QStringList expected(int below) {
        QStringList out;
        // i mod 3 of 0 mirrors the Bolt filter, i mod 7 of at least 1 mirrors the SQL's
        // CurrentQuantity >= 1, and below is the filter's quantity bound. For example, i = 3
        // passes with below 5, while i = 21 fails with quantity 0.
        for (int i = kRows - 1; i >= 0; --i)
            if (i % 3 == 0 && i % 7 < below && i % 7 >= 1)
                out << QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
        return out;
    }
    static QStringList walk(db::Query& q) {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q["PartCode"].asString();
        return out;
    }
};

TEST_P(FilteredQuery, AWalkedResultKeepsItsOrderWithNamedAndPositionalValues) {
    struct Case {
        const char* what;
        QString sql;
        std::function<void(db::Query&)> bind;
        QString resultOrder;
        bool longList;
    };
    // The positional case with an empty result order relies on the statement's own ORDER BY for
    // descending codes.
    const std::vector<Case> cases = {
        {"named, result order",
         "SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart p\n"
         "WHERE p.CurrentQuantity >= :low ORDER BY p.PartCode DESC",
         [](db::Query& q) { q.bindValue("low", 1); }, "PartCode DESC", false},
        {"positional, inner order only",
         "SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart p\n"
         "WHERE p.CurrentQuantity >= ? ORDER BY p.PartCode DESC",
         [](db::Query& q) { q.addBindValue(1); }, "", false},
        {"a long list, named",
         "SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart p\n"
         "WHERE p.CurrentQuantity >= :low ORDER BY p.PartCode DESC",
         [](db::Query& q) { q.bindValue("low", 1); }, "PartCode DESC", true},
        {"a long list, positional",
         "SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart p\n"
         "WHERE p.CurrentQuantity >= ? ORDER BY p.PartCode DESC",
         [](db::Query& q) { q.addBindValue(1); }, "PartCode DESC", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::Query& q = query(c.sql);
        c.bind(q);
        q.setResultOrder(c.resultOrder);
        q.setLongResultExpected(c.longList);
        q.setRowFilter(filterOf({one("PartName", FilterOperator::BeginsWith, "bolt"),
                                 one("CurrentQuantity", FilterOperator::Less, 5)}));
        q.open();
        const QStringList want = expected(5);
        // Per 21 consecutive i, four pass (3, 9, 15, 18), giving 57 * 4 = 228 codes, far beyond
        // the 50-row window.
        ASSERT_GT(want.size(), 100) << "longer than the window";
        // Right after open the result has not been read to its end, yet recordCount already gives
        // the full filtered count.
        EXPECT_FALSE(q.endRead());
        EXPECT_EQ(q.recordCount(), want.size());
        EXPECT_EQ(walk(q), want);
        EXPECT_LE(q.rowsHeld(), 50);
        // Back again from the end, and a second filter on the open query.
        q.last();
        EXPECT_EQ(q["PartCode"].asString(), want.last());
        q.setRowFilter(filterOf({one("PartName", FilterOperator::BeginsWith, "bolt"),
                                 one("CurrentQuantity", FilterOperator::Less, 3)}));
        EXPECT_EQ(walk(q), expected(3));
        // CurrentQuantity's own filter is set aside, so under the bolt filter and the SQL's >= 1
        // its values are 1 to 6, cut to five.
        EXPECT_EQ(q.distinctValues("CurrentQuantity", 5), (QVariantList{1.0, 2.0, 3.0, 4.0, 5.0}));
        QStringList names;
        // PartName's own filter is set aside, so quantities 1 and 2 of bolts and nuts alike
        // remain. Sorted, their first two names are expected.
        for (int i = 0; i < kRows; ++i)
            if (i % 7 == 1 || i % 7 == 2)
                names << (i % 3 == 0 ? QStringLiteral("Bolt %1").arg(i) : QStringLiteral("Nut %1").arg(i));
        names.sort();
        EXPECT_EQ(q.distinctValues("PartName", 2), (QVariantList{names[0], names[1]}));
        q.close();
    }
}

TEST_P(FilteredQuery, AStatementThatDoesNotOnlyReadCannotBeFiltered) {
    // The trailing semicolon makes the text more than a single read, so no field of it can be
    // filtered.
    db::Query& q = query("SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart;");
    EXPECT_FALSE(q.canFilterField("PartCode"));
    EXPECT_THROW(q.setRowFilter(filterOf({one("PartCode", FilterOperator::Equal, "P00001")})),
                 db::DatabaseError);
    EXPECT_TRUE(q.rowFilter().isEmpty());
    // A filter set before the text changed to such a statement is not
    // dropped without a word.
    q.setSql("SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart");
    q.setRowFilter(filterOf({one("PartCode", FilterOperator::Equal, "P00001")}));
    // The filter set on the plain statement survives setSql, so opening the semicolon form throws
    // instead of silently dropping it.
    q.setSql("SELECT PartCode, PartName, CurrentQuantity FROM dbo.MaintenanceSparePart;");
    EXPECT_THROW(q.open(), db::DatabaseError);
}

TEST_P(FilteredQuery, AListRunAgainKeepsTheGridsFilterAndItsOrder) {
    // Six orders on EQ1: odd numbers are High and even ones Low, serviced on 1 to 6 January,
    // except order 3, which has no date.
    for (int no = 1; no <= 6; ++no)
        exec(db,
             "INSERT INTO dbo.MaintenanceWorkorder (WorkOrderNo, EquipmentCode, Priority, ServiceDate) "
             "VALUES (?, ?, ?, ?)",
             {no, "EQ1", no % 2 ? "High" : "Low",
              no == 3 ? QVariant() : db::Dialect(engine()).toDatabase(FieldType::DateTime, at(2024, 1, no))});
    const data::queries::ListDef* list = data::queries::listDef("WOQuery");
    ASSERT_NE(list, nullptr);
    db::DatasetDef d;
    d.name = list->query;
    d.kind = db::DatasetKind::Query;
    d.fields = list->fields;
    db::Query q(d, conn.get());
    auto numbersShown = [&] {
        QList<int> out;
        for (q.first(); !q.eof(); q.next())
            out << q["WorkOrderNo"].asInteger();
        return out;
    };
    data::queries::runList(q, *list, {});
    // runList has opened the list's query; the filter set afterwards passes orders 1, 3 and 5.
    q.setRowFilter(filterOf({one("Priority", FilterOperator::Equal, "high")}));
    // Newest service first, the undated one last.
    EXPECT_EQ(numbersShown(), (QList<int>{5, 1, 3}));
    // Running the list again with a parameter must keep the grid's filter and the list's result
    // order.
    data::queries::runList(q, *list, {{QStringLiteral("Edit11"), QStringLiteral("EQ1")}});
    EXPECT_FALSE(q.rowFilter().isEmpty());
    EXPECT_EQ(numbersShown(), (QList<int>{5, 1, 3}));
    EXPECT_EQ(q.resultOrder(), list->resultOrder);
}

KELMORA_INSTANTIATE_ENGINES(RowFilters);
KELMORA_INSTANTIATE_ENGINES(FilteredQuery);

} // namespace
} // namespace kelmora::test
