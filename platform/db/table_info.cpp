/*
 * Holds one description source for the whole process, set by setTableInfoSource and asked by
 * tableInfo; column names match regardless of case.
 */
#include "platform/db/table_info.h"

namespace kelmora::db {

namespace {
TableInfoSource& source() {
    static TableInfoSource s;
    return s;
}
} // namespace

const TableInfo::Column* TableInfo::column(const QString& n) const {
    for (const Column& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

void setTableInfoSource(TableInfoSource s) {
    source() = std::move(s);
}

std::optional<TableInfo> tableInfo(const QString& tableName) {
    // With no source installed, no table is described.
    if (!source())
        return std::nullopt;
    return source()(tableName);
}

} // namespace kelmora::db
