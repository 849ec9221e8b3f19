#pragma once

#include "platform/db/dataset_def.h"
#include "platform/db/query.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kelmora::db {
class Connection;
}

namespace kelmora::reports {

// A field of a report query, as the columns it selects are stored.
db::FieldDef reportField(const QString& name, db::FieldType type, int size = 0);

// A read-only query with its fields declared, its statement set line by line.
std::unique_ptr<db::Query> makeReportQuery(const QString& name, const std::vector<db::FieldDef>& fields,
                                           const QStringList& lines, db::Connection* connection);

// Closes the query, binds its one parameter and opens it.
void reopenWith(db::Query& query, const QString& parameter, const QVariant& value);

} // namespace kelmora::reports
