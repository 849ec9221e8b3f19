/*
 * Checks the maintenance dataset definitions against the declared schema, against a live database
 * for each engine, and against rules that hold across the whole list. Each test walks `defs()` in
 * creation order, which matters where a lookup or a detail must point at an earlier dataset. The
 * helpers find fields without regard to case and keep lookup fields apart from stored ones.
 * Failures name the offending item as "Dataset" or "Dataset.Field" through `where`. Several tests
 * compare exact name sets, so adding or renaming a dataset or field means updating the expected
 * sets here.
 */
#include "data/dataset_defs.h"
#include "data/schema/schema.h"
#include "tests/support/live_schema.h"
#include "tests/support/test_database.h"

#include <map>
#include <set>

namespace kelmora::test {
namespace {

using db::DatasetDef;
using db::DatasetKind;
using db::FieldDef;
using db::FieldType;

const std::vector<DatasetDef>& defs() {
    return data::maintenanceDatasetDefs();
}

// Builds the "Dataset" or "Dataset.Field" label used both in failure messages and as the members
// of the `Names` sets compared below.
std::string where(const DatasetDef& d, const QString& field = {}) {
    return (field.isEmpty() ? d.name : d.name + "." + field).toStdString();
}

// Returns the first field whose name matches without regard to case, or nullptr; the pointer aims
// into the definition list itself.
const FieldDef* findField(const DatasetDef& d, const QString& name) {
    for (const FieldDef& f : d.fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Like `findField`, but a looked-up field counts as absent, since it has no column behind it to
// serve as a key, index or link.
const FieldDef* storedField(const DatasetDef& d, const QString& name) {
    const FieldDef* f = findField(d, name);
    return f && !f->isLookup() ? f : nullptr;
}

// Position in the creation order, or -1.
int positionOf(const QString& name) {
    // Linear scan that compares names with their case intact, so a name differing only in case
    // gives -1.
    for (size_t i = 0; i < defs().size(); ++i)
        if (defs()[i].name == name)
            return int(i);
    return -1;
}

// Names as std::string, so that a failed comparison prints them.
using Names = std::set<std::string>;

// Takes a plain function pointer, so callers pass capture-less lambdas, which convert to it.
Names namesWhere(bool (*pred)(const DatasetDef&)) {
    Names out;
    for (const DatasetDef& d : defs())
        if (pred(d))
            out.insert(d.name.toStdString());
    return out;
}

// A declared field fits a column when the column holds every value the
// field can hold.
bool fits(const FieldDef& f, const LiveColumn& c) {
    // Same logical type: only text needs a width check, with an unsized text field taken as
    // holding 20 characters. A different type fits only as a widening, smallint into integer or
    // text into memo. Every other combination is refused.
    const QString declared = logicalName(f.type);
    if (declared == c.type)
        return f.type != FieldType::Text || c.width >= (f.size > 0 ? f.size : 20);
    return (f.type == FieldType::SmallInt && c.type == "integer") ||
           (f.type == FieldType::Text && c.type == "memo");
}

// The lookup datasets: second datasets on a table, feeding looked-up fields.
const std::set<QString> kLookupDatasets = {
    "PartLookupTable",      "ServicemanLookupTable", "LocationLookupTable",     "DepartmentLookupTable",
    "OperationLookupTable", "EquipmentLookupTable",  "RequestTypeLookupTable",  "RequestByLookupTable",
    "WOTypeLookupTable",    "MPLookupTable",         "ManufacturerLookupTable", "EquipmentTypeLookupTable",
    "BreakDownLooupTable"};

// Parameterized over database engines; `db` and `engine()` come from `EngineTest`.
class DatasetDefsLiveTest : public EngineTest {};

TEST_P(DatasetDefsLiveTest, StoredFieldsFitTheirColumns) {
    // The live schema is keyed by lowercased table names without the schema prefix, and each
    // table's columns are keyed by lowercased names.
    const LiveSchema live = readLiveSchema(db, engine());
    int checked = 0;
    for (const DatasetDef& d : defs()) {
        if (d.kind != DatasetKind::Table)
            continue;
        // The four characters of "dbo." are stripped below, so any other prefix would look up the
        // wrong table.
        ASSERT_TRUE(d.tableName.startsWith("dbo.")) << where(d);
        auto table = live.find(d.tableName.mid(4).toLower());
        ASSERT_NE(table, live.end()) << where(d) << " on missing table " << d.tableName.toStdString();
        for (const FieldDef& f : d.fields) {
            if (f.isLookup())
                continue;
            auto column = table->second.find(f.name.toLower());
            // A missing column is recorded but does not stop the loop, so one run reports every
            // absent column. A missing table aborts the test through the assertion above.
            if (column == table->second.end()) {
                ADD_FAILURE() << where(d, f.name) << ": no such column in " << d.tableName.toStdString();
                continue;
            }
            EXPECT_TRUE(fits(f, column->second))
                << where(d, f.name) << " declared " << logicalName(f.type).toStdString() << " of " << f.size
                << ", column is " << column->second.type.toStdString() << " of " << column->second.width;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200); // every table dataset was looked at, not skipped
}

// Creates an instance of the live test for each engine that the macro supplies.
KELMORA_INSTANTIATE_ENGINES(DatasetDefsLiveTest);

TEST(DatasetDefs, FitsRefusesNarrowOrForeignColumns) {
    // The comparison the live test relies on.
    FieldDef title;
    // `title` never sets a type, so these checks rely on a default `FieldDef` being a text field.
    // A width of 150 fits and 149 does not.
    title.name = "RequestTitle";
    title.size = 150;
    EXPECT_TRUE(fits(title, {"text", 150}));
    EXPECT_TRUE(fits(title, {"memo", 0}));
    EXPECT_FALSE(fits(title, {"text", 149}));
    EXPECT_FALSE(fits(title, {"integer", 0}));
    FieldDef unsized; // a text field without a size holds 20
    // With no size the field needs 20 characters, and 10 is too narrow.
    EXPECT_FALSE(fits(unsized, {"text", 10}));
    FieldDef small;
    small.type = FieldType::SmallInt;
    EXPECT_TRUE(fits(small, {"integer", 0}));
    FieldDef whole;
    whole.type = FieldType::Integer;
    // Integer into smallint would narrow, and integer into float is a different type, so neither
    // fits.
    EXPECT_FALSE(fits(whole, {"smallint", 0}));
    EXPECT_FALSE(fits(whole, {"float", 0}));
}

// A table's stored fields are described by its columns alone: each names a
// column of its table and has that column's type and width.
TEST(DatasetDefs, StoredFieldsTakeTheirColumnsTypeAndWidth) {
    int checked = 0;
    for (const DatasetDef& d : defs()) {
        if (d.kind != DatasetKind::Table)
            continue;
        // Unlike the live test, this looks the full "dbo."-prefixed name up in the declared
        // schema.
        const schema::TableDef* table = schema::table(d.tableName);
        ASSERT_NE(table, nullptr) << where(d) << " on " << d.tableName.toStdString();
        for (const FieldDef& f : d.fields) {
            if (f.isLookup())
                continue;
            const schema::ColumnDef* c = table->column(f.name);
            ASSERT_NE(c, nullptr) << where(d, f.name);
            EXPECT_EQ(f.type, c->type) << where(d, f.name);
            // Only text carries a size. For example, WorkOrderTitle on a text column of width 150
            // must declare 150, while a currency or date field must declare 0.
            EXPECT_EQ(f.size, c->type == FieldType::Text ? c->width : 0) << where(d, f.name);
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
    // The ones a reader may look for first.
    const DatasetDef* orders = data::maintenanceDatasetDef("WOTable");
    ASSERT_NE(orders, nullptr);
    const FieldDef* title = findField(*orders, "WorkOrderTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->type, FieldType::Text);
    EXPECT_EQ(title->size, 150);
    const FieldDef* cost = findField(*orders, "TotalCost");
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->type, FieldType::Currency);
}

TEST(DatasetDefs, NamesAreUnique) {
    std::set<QString> datasets, sources;
    for (const DatasetDef& d : defs()) {
        EXPECT_FALSE(d.name.isEmpty());
        // `insert(...).second` is false when the lowercased name is already present, which catches
        // names that differ only in case.
        EXPECT_TRUE(datasets.insert(d.name.toLower()).second) << "dataset twice: " << where(d);
        // Many datasets have no data source, so empty names are skipped rather than counted as
        // duplicates.
        if (!d.dataSource.isEmpty()) {
            EXPECT_TRUE(sources.insert(d.dataSource.toLower()).second) << "data source twice: " << where(d);
        }
        // Field names are matched without regard to case (PostgreSQL folds them).
        std::set<QString> fields;
        for (const FieldDef& f : d.fields)
            EXPECT_TRUE(fields.insert(f.name.toLower()).second) << "field twice: " << where(d, f.name);
    }
    // Spot-checks that the set was actually filled with lowercased names.
    EXPECT_TRUE(datasets.count("breakdownloouptable"));
    EXPECT_TRUE(sources.count("settingssource"));
}

TEST(DatasetDefs, FoundByExactName) {
    for (const DatasetDef& d : defs())
        EXPECT_EQ(data::maintenanceDatasetDef(d.name), &d);
    // A near-miss of the declared BreakDownLooupTable finds nothing, and the empty name finds
    // nothing too.
    EXPECT_EQ(data::maintenanceDatasetDef("BreakDownLookupTable"), nullptr);
    EXPECT_EQ(data::maintenanceDatasetDef(""), nullptr);
}

TEST(DatasetDefs, LookupsReadEarlierLookupDatasets) {
    Names used;
    for (size_t i = 0; i < defs().size(); ++i) {
        const DatasetDef& d = defs()[i];
        for (const FieldDef& f : d.fields) {
            if (!f.isLookup())
                continue;
            const db::LookupDef& l = *f.lookup;
            used.insert(l.dataset.toStdString());
            EXPECT_TRUE(kLookupDatasets.count(l.dataset))
                << where(d, f.name) << " looks into " << l.dataset.toStdString();
            const int at = positionOf(l.dataset);
            ASSERT_GE(at, 0) << where(d, f.name) << ": undeclared " << l.dataset.toStdString();
            // The lookup dataset must come before the dataset that reads from it, because datasets
            // are created in list order.
            EXPECT_LT(at, int(i)) << where(d, f.name) << ": " << l.dataset.toStdString()
                                  << " is created later";
            const DatasetDef& target = defs()[at];

            // Keys pair up by position across the two ';'-separated lists. For example, "A;B"
            // against "X;Y" compares A with X and B with Y. An empty list splits into one empty
            // name, which then has to match a stored field.
            const QStringList keys = l.keyFields.split(';'), lookupKeys = l.lookupKeyFields.split(';');
            ASSERT_EQ(keys.size(), lookupKeys.size()) << where(d, f.name);
            for (qsizetype k = 0; k < keys.size(); ++k) {
                const FieldDef* own = storedField(d, keys[k]);
                const FieldDef* theirs = storedField(target, lookupKeys[k]);
                ASSERT_NE(own, nullptr) << where(d, f.name) << ": key " << keys[k].toStdString();
                ASSERT_NE(theirs, nullptr)
                    << where(d, f.name) << ": lookup key " << lookupKeys[k].toStdString();
                EXPECT_EQ(own->type, theirs->type) << where(d, f.name);
            }
            const FieldDef* result = storedField(target, l.resultField);
            ASSERT_NE(result, nullptr) << where(d, f.name) << ": result " << l.resultField.toStdString();
            // Both the looked-up result and the field showing it are text, and the showing field
            // keeps its own positive size rather than inheriting one.
            EXPECT_EQ(result->type, FieldType::Text) << where(d, f.name);
            EXPECT_EQ(f.type, FieldType::Text) << where(d, f.name);
            EXPECT_GT(f.size, 0) << where(d, f.name) << " keeps a width of its own";
        }
    }
    Names all;
    for (const QString& name : kLookupDatasets)
        all.insert(name.toStdString());
    // Exact equality also fails when a lookup dataset in the set is never used by any field.
    EXPECT_EQ(used, all); // each lookup dataset serves a field
}

TEST(DatasetDefs, LookupDatasetsHaveNoDataSource) {
    for (const QString& name : kLookupDatasets) {
        const DatasetDef* d = data::maintenanceDatasetDef(name);
        ASSERT_NE(d, nullptr) << name.toStdString();
        // Every lookup dataset must be a table that opens at creation and stands alone, with no
        // source and no master.
        EXPECT_EQ(d->kind, DatasetKind::Table) << where(*d);
        EXPECT_TRUE(d->dataSource.isEmpty()) << where(*d);
        EXPECT_TRUE(d->masterSource.isEmpty()) << where(*d);
        EXPECT_TRUE(d->openAtCreation) << where(*d);
    }
}

TEST(DatasetDefs, DetailsFollowEarlierMasters) {
    int details = 0;
    for (size_t i = 0; i < defs().size(); ++i) {
        const DatasetDef& d = defs()[i];
        if (d.masterSource.isEmpty()) {
            EXPECT_TRUE(d.masterFields.isEmpty()) << where(d);
            continue;
        }
        ++details;
        const DatasetDef* master = nullptr;
        // Only earlier datasets are searched. Without a `break`, the last match wins, but data
        // sources are unique by `NamesAreUnique`.
        for (size_t m = 0; m < i; ++m)
            if (defs()[m].dataSource == d.masterSource)
                master = &defs()[m];
        ASSERT_NE(master, nullptr) << where(d) << ": master source " << d.masterSource.toStdString()
                                   << " belongs to no earlier dataset";
        // A detail must open and close together with its master.
        EXPECT_EQ(master->openAtCreation, d.openAtCreation) << where(d);
        ASSERT_FALSE(d.masterFields.isEmpty()) << where(d);
        // Each link field must exist under the same name, as a stored field of the same type, on
        // both the detail and the master.
        for (const QString& link : d.masterFields.split(';')) {
            const FieldDef* own = storedField(d, link);
            const FieldDef* theirs = storedField(*master, link);
            ASSERT_NE(own, nullptr) << where(d, link);
            ASSERT_NE(theirs, nullptr) << where(*master, link);
            EXPECT_EQ(own->type, theirs->type) << where(d, link);
        }
        // The detail range is read through its index: it must lead with the link.
        EXPECT_TRUE(d.indexFieldNames.startsWith(d.masterFields, Qt::CaseInsensitive)) << where(d);
    }
    // The count pins the number of master/detail pairs, so adding or removing one means updating
    // it.
    EXPECT_EQ(details, 10);
}

TEST(DatasetDefs, OrderAndKeysNameDeclaredFields) {
    for (const DatasetDef& d : defs()) {
        if (d.indexFieldNames.isEmpty())
            continue;
        // Every name in the ';'-separated index list must be a stored field, because an index
        // cannot use a looked-up value.
        for (const QString& name : d.indexFieldNames.split(';'))
            EXPECT_NE(storedField(d, name), nullptr) << where(d, name);
    }
}

TEST(DatasetDefs, ReadOnlyAndClosedDatasetsAreExactlyTheNamedOnes) {
    // The twelve lookup tables other than OperationLookupTable, plus SettingsTable;
    // OperationLookupTable stays writable.
    const Names readOnly = {"PartLookupTable",
                            "ServicemanLookupTable",
                            "LocationLookupTable",
                            "DepartmentLookupTable",
                            "EquipmentLookupTable",
                            "RequestTypeLookupTable",
                            "RequestByLookupTable",
                            "WOTypeLookupTable",
                            "MPLookupTable",
                            "ManufacturerLookupTable",
                            "EquipmentTypeLookupTable",
                            "BreakDownLooupTable",
                            "SettingsTable"};
    EXPECT_EQ(namesWhere([](const DatasetDef& d) { return d.readOnly; }), readOnly);

    // Closed after the module is created; the local settings are opened by
    // the connection's before-connect step instead.
    const Names closed = {"CalendarNoteTable", "CalenderQuery", "RequestQuery",     "AutoRequestQuery",
                          "WOQuery",           "WOPartQuery",   "WOOperationQuery", "EquipmentQuery",
                          "MPlanQuery",        "ReqTempQuery",  "DeleteQuery",      "LocalSettingsTable"};
    EXPECT_EQ(namesWhere([](const DatasetDef& d) { return !d.openAtCreation; }), closed);

    // LocalSettingsTable is the only in-memory dataset.
    EXPECT_EQ(namesWhere([](const DatasetDef& d) { return d.kind == DatasetKind::Memory; }),
              Names{"LocalSettingsTable"});
    // Every query is closed; only tables name a table.
    for (const DatasetDef& d : defs()) {
        if (d.kind == DatasetKind::Query) {
            EXPECT_FALSE(d.openAtCreation) << where(d);
        }
        // A dataset names a table exactly when its kind is Table.
        EXPECT_EQ(d.kind == DatasetKind::Table, !d.tableName.isEmpty()) << where(d);
    }
}

TEST(DatasetDefs, DataSourcesAreNamedAfterTheirDatasets) {
    // A table's source ends in DS, a query's in QS; these are the exceptions.
    const std::map<QString, QString> irregular = {{"SettingsTable", "SettingsSource"},
                                                  {"CalenderQuery", "CalenderQDS"}};
    const std::set<QString> without = {"AutoNumberTable", "tblResources", "ReqTempQuery", "DeleteQuery",
                                       "LocalSettingsTable"};
    for (const DatasetDef& d : defs()) {
        // Lookup datasets and the listed exceptions must have no data source at all.
        if (kLookupDatasets.count(d.name) || without.count(d.name)) {
            EXPECT_TRUE(d.dataSource.isEmpty()) << where(d);
            continue;
        }
        QString expected;
        // For example, "WOTable" expects "WODS" and "WOQuery" expects "WOQS", since `chopped(5)`
        // drops the five-letter suffix. A name ending in neither expects the empty string, so it
        // must have no source.
        if (auto it = irregular.find(d.name); it != irregular.end())
            expected = it->second;
        else if (d.name.endsWith("Table"))
            expected = d.name.chopped(5) + "DS";
        else if (d.name.endsWith("Query"))
            expected = d.name.chopped(5) + "QS";
        EXPECT_EQ(d.dataSource, expected) << where(d);
    }
}

TEST(DatasetDefs, ServerNumberedFieldsAreIdentityColumns) {
    int numbered = 0;
    for (const DatasetDef& d : defs()) {
        if (d.kind != DatasetKind::Table)
            continue;
        const schema::TableDef* t = schema::table(d.tableName);
        ASSERT_NE(t, nullptr) << where(d);
        for (const FieldDef& f : d.fields) {
            // Every field is checked, lookup ones included. A field is auto-increment exactly when
            // its name matches the table's identity column, ignoring case.
            const bool isIdentity = f.name.compare(t->identity, Qt::CaseInsensitive) == 0;
            EXPECT_EQ(f.autoIncrement, isIdentity) << where(d, f.name);
            if (f.autoIncrement) {
                ++numbered;
                EXPECT_EQ(f.type, FieldType::Integer) << where(d, f.name);
                EXPECT_FALSE(f.required) << where(d, f.name) << ": the server fills it";
                // A dataset that stores rows shows the number it was given.
                if (!d.readOnly && !f.readOnly) {
                    // Writable datasets must re-read the row after posting so the number the
                    // server assigned becomes visible.
                    EXPECT_TRUE(d.refreshAfterPost) << where(d, f.name);
                }
            }
        }
    }
    // Three numbered fields are expected, because two datasets on the calendar resources table
    // both carry its identity.
    EXPECT_EQ(numbered, 3); // requests, calendar resources twice
}

TEST(DatasetDefs, WritableTablesDeclareEveryColumnThatMustBeFilled) {
    // A NOT NULL column that a dataset cannot fill would make every insert
    // through it fail at the server.
    for (const DatasetDef& d : defs()) {
        if (d.kind != DatasetKind::Table || d.readOnly)
            continue;
        const schema::TableDef* t = schema::table(d.tableName);
        ASSERT_NE(t, nullptr) << where(d);
        for (const schema::ColumnDef& c : t->columns) {
            // The identity column is skipped because the server fills it. Every other NOT NULL
            // column must be a stored field of the dataset.
            if (c.notNull && c.name != t->identity) {
                EXPECT_NE(storedField(d, c.name), nullptr) << where(d, c.name);
            }
        }
    }
}

TEST(DatasetDefs, DatesShownMonthFirstAreTheEquipmentDates) {
    const Names expected = {"EquipmentTable.WarrantyStartDate", "EquipmentTable.WarrantyEndDate",
                            "EquipmentTable.PurchaseDate", "EquipmentMPlanTable.LastMaintenanceDate",
                            "EquipmentCalibrationTable.CalibrationDate"};
    // The work-order list shows its dates with the time of day.
    const Names withTime = {"WOQuery.ScheduledDate", "WOQuery.ServiceDate", "WOQuery.DownTime",
                            "WOQuery.UpTime"};
    Names found, foundWithTime;
    for (const DatasetDef& d : defs())
        for (const FieldDef& f : d.fields)
            if (!f.displayFormat.isEmpty()) {
                // A format is either exactly the timed one or, failing that, must equal
                // "mm/dd/yyyy"; no third form is accepted.
                const bool timed = f.displayFormat == "MM/DD/YY HH:MM";
                (timed ? foundWithTime : found).insert(where(d, f.name));
                if (!timed) {
                    EXPECT_EQ(f.displayFormat, "mm/dd/yyyy") << where(d, f.name);
                }
                EXPECT_EQ(f.type, FieldType::DateTime) << where(d, f.name);
            }
    // Exact sets, so any date field that gains or loses a format must be listed here.
    EXPECT_EQ(found, expected);
    EXPECT_EQ(foundWithTime, withTime);
}

TEST(DatasetDefs, RequiredFieldsAreStoredAndWritable) {
    Names found;
    for (const DatasetDef& d : defs())
        for (const FieldDef& f : d.fields)
            if (f.required) {
                found.insert(where(d, f.name));
                // A required field must be something the user can fill: stored, writable and not
                // numbered by the server.
                EXPECT_FALSE(f.isLookup() || f.readOnly || f.autoIncrement) << where(d, f.name);
            }
    const Names expected = {"DepartmentLookupTable.DepartmentNo",
                            "RequestBreakdownTable.BreakdownCode",
                            "AutomaticTable.RequestID",
                            "WOTable.WorkOrderNo",
                            "WOChecklistTable.ItemNo",
                            "EquipmentCalibrationTable.CalibrationDate",
                            "MPChecklistTable.ItemNo",
                            "DepartmentTable.DepartmentNo",
                            "AuthorityTable.UserName",
                            "ClndEventsTable.EventID",
                            "CalendarNoteTable.CalendarDate"};
    EXPECT_EQ(found, expected);
}

TEST(DatasetDefs, PasswordFieldHoldsAWholeHash) {
    const DatasetDef* users = data::maintenanceDatasetDef("AuthorityTable");
    ASSERT_NE(users, nullptr);
    const FieldDef* password = storedField(*users, "Password");
    ASSERT_NE(password, nullptr);
    // An Argon2id hash in libsodium's string form is about 97 characters.
    EXPECT_GE(password->size, 128);
    // The field width must match the declared column, so the dataset never truncates a hash that
    // the column could hold.
    EXPECT_EQ(password->size, schema::table("User")->column("Password")->width);
}

} // namespace
} // namespace kelmora::test
