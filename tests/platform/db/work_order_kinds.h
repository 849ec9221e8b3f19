#pragma once

#include "tests/platform/db/dataset_fixture.h"

#include "platform/db/filter_tree.h"

#include <optional>

namespace kelmora::test {

// A row filter of these column conditions and, if given, a tree of the
// filter builder.
inline db::RowFilter filterOf(std::vector<db::FieldFilter> columns,
                              std::optional<db::FilterNode> tree = std::nullopt) {
    db::RowFilter f;
    for (db::FieldFilter& c : columns)
        f.set(std::move(c));
    if (tree)
        f.setTree(std::move(*tree));
    return f;
}

// The work orders a test writes, read through the three kinds of dataset
// that filter, sort and group alike: the table, a query over it and an
// in-memory copy, each with the fields the test names.
class WorkOrderKindsTest : public DataSetTest {
protected:
    virtual std::vector<db::FieldDef> orderFields() const = 0;

    // The table, read two rows to a window.
    db::Table& orders() {
        db::Table& t = table("WOTable", "dbo.MaintenanceWorkorder", orderFields());
        t.setPageSize(2);
        return t;
    }
    // All work orders by number; not yet opened.
    db::Query& orderQuery() {
        db::DatasetDef d;
        d.name = QStringLiteral("WOQuery");
        d.kind = db::DatasetKind::Query;
        d.fields = orderFields();
        auto q = std::make_unique<db::Query>(d, conn.get());
        q->setSql("SELECT * FROM dbo.MaintenanceWorkorder ORDER BY WorkOrderNo");
        db::Query& ref = *q;
        sets[d.name] = std::move(q);
        return ref;
    }
    // The table's rows copied into an open in-memory table.
    db::MemTable& memoryCopy() {
        db::DatasetDef d;
        d.name = QStringLiteral("WOMemory");
        d.kind = db::DatasetKind::Memory;
        d.fields = orderFields();
        auto m = std::make_unique<db::MemTable>(d);
        m->open();
        db::Table& source = table("WOSource", "dbo.MaintenanceWorkorder", orderFields());
        source.open();
        for (; !source.eof(); source.next()) {
            m->append();
            for (const auto& f : source.fields())
                (*m)[f->name()].setValue(f->value());
            m->post();
        }
        db::MemTable& ref = *m;
        sets[d.name] = std::move(m);
        return ref;
    }

    // The work orders a dataset shows, walked from its first row.
    static QList<int> numbers(db::DataSet& set) {
        QList<int> out;
        for (set.first(); !set.eof(); set.next())
            out << set["WorkOrderNo"].asInteger();
        return out;
    }
};

} // namespace kelmora::test
