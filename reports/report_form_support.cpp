/*
 * Builds the read-only queries the report forms read and reopens them for a new parameter value.
 * Fields made by reportField feed makeReportQuery, and reopenWith is how a built query gets its
 * rows.
 */
#include "reports/report_form_support.h"

namespace kelmora::reports {

db::FieldDef reportField(const QString& name, db::FieldType type, int size) {
    db::FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.readOnly = true;
    return f;
}

std::unique_ptr<db::Query> makeReportQuery(const QString& name, const std::vector<db::FieldDef>& fields,
                                           const QStringList& lines, db::Connection* connection) {
    db::DatasetDef def;
    def.name = name;
    def.kind = db::DatasetKind::Query;
    def.readOnly = true;
    // Not opened here: the statement lines are added only after construction, so the query is
    // first opened by reopenWith once its parameter is bound.
    def.openAtCreation = false;
    def.fields = fields;
    auto query = std::make_unique<db::Query>(def, connection);
    for (const QString& line : lines)
        query->sql().add(line);
    return query;
}

void reopenWith(db::Query& query, const QString& parameter, const QVariant& value) {
    // Closing first lets a query already open for one value be read again for another.
    query.close();
    query.bindValue(parameter, value);
    query.open();
}

} // namespace kelmora::reports
