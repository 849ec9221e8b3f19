#pragma once

#include "platform/db/dialect.h"

#include <QSqlDatabase>
#include <QString>

#include <map>

namespace kelmora::test {

// A column as the engine reports it, in logical terms.
struct LiveColumn {
    QString type;  // logical type name: "integer", "text", "memo"...; "?..." when unknown
    int width = 0; // characters, for text columns
    bool operator==(const LiveColumn&) const = default;
};
// Table -> column -> type, all names in lower case (without the schema).
using LiveSchema = std::map<QString, std::map<QString, LiveColumn>>;

// The logical type name of a field or column type, as LiveColumn::type.
QString logicalName(db::FieldType type);

// Reads every table and column of schema dbo from the live database.
LiveSchema readLiveSchema(QSqlDatabase& db, db::Engine engine);

} // namespace kelmora::test
