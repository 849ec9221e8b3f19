#pragma once

#include "platform/db/dialect.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kelmora::db {

// What the dataset layer needs to know of a stored table: its columns and
// how one row is identified.
struct TableInfo {
    struct Column {
        QString name;
        FieldType type = FieldType::Text;
        int width = 0;
        bool notNull = false;
    };
    QString name; // qualified: "dbo.MaintenanceWorkorder"
    std::vector<Column> columns;
    QStringList primaryKey; // natural key columns, may be empty
    QString identity;       // column numbered by the server, may be empty

    const Column* column(const QString& name) const;
    // The columns that identify one row: the primary key, else the identity.
    QStringList rowKey() const {
        return primaryKey.isEmpty() && !identity.isEmpty() ? QStringList{identity} : primaryKey;
    }
};

using TableInfoSource = std::function<std::optional<TableInfo>(const QString& tableName)>;

// The table descriptions come from the program's schema; the data layer
// installs its source once (tests may install their own).
void setTableInfoSource(TableInfoSource source);
std::optional<TableInfo> tableInfo(const QString& tableName);

} // namespace kelmora::db
