#pragma once

#include "platform/core/date_format.h"
#include "platform/db/query.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace kelmora::test {

// A small list with the values exports get wrong: quotes, delimiters, line
// breaks, tabs, markup characters, Turkish and Cyrillic text, empty values,
// dates with and without a time of day, amounts, flags, large numbers.
inline db::DatasetDef exportFixtureDef() {
    db::DatasetDef def;
    def.name = QStringLiteral("ExportList");
    def.kind = db::DatasetKind::Memory;
    const auto field = [](const char* name, db::FieldType type, int size = 0) {
        db::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.size = size;
        return f;
    };
    def.fields = {
        field("PartCode", db::FieldType::Text, 20),    field("PartName", db::FieldType::Text, 60),
        field("Notes", db::FieldType::Memo),           field("Quantity", db::FieldType::Integer),
        field("Weight", db::FieldType::Float),         field("Price", db::FieldType::Currency),
        field("ServiceDate", db::FieldType::DateTime), field("Done", db::FieldType::Boolean),
    };
    return def;
}

// The rows, field by field in the order above.
inline std::vector<QVariantList> exportFixtureRows() {
    using dates::naive;
    return {
        {QStringLiteral("A-1"), QStringLiteral("He said \"hi\", then; left"),
         QStringLiteral("line one\nline two\tand a tab"), 42, 1234567.25, 1234.5, naive(QDate(2025, 3, 7)),
         true},
        {QStringLiteral("B<&>"), QStringLiteral("Çağrı Ğüşİı ÖÇ"), QStringLiteral("Привет, мир <b>&amp;</b>"),
         -7, 1e15, 0.0125, naive(QDate(2025, 12, 31), QTime(9, 5, 7)), false},
        {QStringLiteral("C-3"), QVariant(), QVariant(), 2147483647, 0.0, 0.0, QVariant(), QVariant()},
    };
}

inline std::unique_ptr<db::MemTable> makeExportFixture() {
    auto table = std::make_unique<db::MemTable>(exportFixtureDef());
    table->open();
    const db::DatasetDef def = exportFixtureDef();
    for (const QVariantList& row : exportFixtureRows()) {
        table->append();
        for (int i = 0; i < row.size(); ++i)
            if (!row[i].isNull())
                (*table)[def.fields[size_t(i)].name].setValue(row[i]);
        table->post();
    }
    table->first();
    return table;
}

} // namespace kelmora::test
