/*
 * Reads the tables and columns that a live SQLite or PostgreSQL database actually holds in schema
 * dbo and turns each engine's type names into the logical names that logicalName gives for
 * db::FieldType. Tests compare the resulting LiveSchema maps, so both engines' reports must land
 * on the same strings. A type that neither mapping knows comes back as "?" plus the engine's own
 * name, so that a comparison fails and shows it.
 */
#include "tests/support/live_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace kelmora::test {

namespace {

// Maps what the engine reports back to the logical type.
LiveColumn fromSqlite(const QString& declared) {
    // Upper-casing lets "varchar(40)" and "VARCHAR(40)" both match; the map lookup below is still
    // exact, so "NUMERIC(19, 4)" with a space would not match.
    const QString d = declared.toUpper();
    // The width is the text between "VARCHAR(" and the first ')': "VARCHAR(40)" gives mid(8, 11 -
    // 8) = "40", so width 40.
    if (d.startsWith("VARCHAR("))
        return {"text", d.mid(8, d.indexOf(')') - 8).toInt()};
    static const std::map<QString, QString> names = {{"INTEGER", "integer"},    {"SMALLINT", "smallint"},
                                                     {"DOUBLE", "float"},       {"NUMERIC(19,4)", "currency"},
                                                     {"TIMESTAMP", "datetime"}, {"BOOLEAN", "boolean"},
                                                     {"TEXT", "memo"},          {"BLOB", "blob"}};
    auto it = names.find(d);
    return {it == names.end() ? "?" + d : it->second, 0};
}

// A null length, precision or scale from information_schema reaches here as 0 after toInt.
LiveColumn fromPostgres(const QString& type, int length, int precision, int scale) {
    if (type == "character varying")
        return {"text", length};
    // Only numeric(19,4) counts as currency; any other numeric falls through to "?numeric".
    if (type == "numeric" && precision == 19 && scale == 4)
        return {"currency", 0};
    static const std::map<QString, QString> names = {{"integer", "integer"},
                                                     {"smallint", "smallint"},
                                                     {"double precision", "float"},
                                                     {"timestamp without time zone", "datetime"},
                                                     {"boolean", "boolean"},
                                                     {"text", "memo"},
                                                     {"bytea", "blob"}};
    auto it = names.find(type);
    return {it == names.end() ? "?" + type : it->second, 0};
}

} // namespace

// An enum value outside the cases leaves the switch and yields an empty string, which matches no
// LiveColumn type.
QString logicalName(db::FieldType t) {
    switch (t) {
    case db::FieldType::Integer:
        return "integer";
    case db::FieldType::SmallInt:
        return "smallint";
    case db::FieldType::Float:
        return "float";
    case db::FieldType::Currency:
        return "currency";
    case db::FieldType::DateTime:
        return "datetime";
    case db::FieldType::Boolean:
        return "boolean";
    case db::FieldType::Memo:
        return "memo";
    case db::FieldType::Text:
        return "text";
    case db::FieldType::Blob:
        return "blob";
    }
    return {};
}

// A failed query fails the test through EXPECT_TRUE but still returns whatever was read, possibly
// an empty map.
LiveSchema readLiveSchema(QSqlDatabase& db, db::Engine engine) {
    LiveSchema out;
    QSqlQuery q(db);
    if (engine == db::Engine::SQLite) {
        EXPECT_TRUE(
            q.exec("SELECT name FROM dbo.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        q.finish();
        for (const QString& t : names) {
            EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA dbo.table_info(%1)").arg(t)));
            while (q.next())
                out[t.toLower()][q.value(1).toString().toLower()] = fromSqlite(q.value(2).toString());
            q.finish();
        }
    } else {
        EXPECT_TRUE(
            q.exec("SELECT table_name, column_name, data_type, character_maximum_length, numeric_precision, "
                   "numeric_scale FROM information_schema.columns WHERE table_schema = 'dbo'"))
            << q.lastError().text().toStdString();
        while (q.next())
            out[q.value(0).toString().toLower()][q.value(1).toString().toLower()] = fromPostgres(
                q.value(2).toString(), q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt());
        q.finish();
    }
    return out;
}

} // namespace kelmora::test
