#pragma once

#include "platform/db/alias.h"
#include "platform/db/dialect.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace kelmora::db {

// A statement of a field's distinct values (DataSet::distinctValues) with
// its values: the first column the value, the second how many rows of the
// dataset it looked at.
struct ValuesStatement {
    QString text;
    QList<QPair<QString, QVariant>> named; // ":name" -> value
    QVariantList positional;
};

// The distinct values read, ascending (texts regardless of letter case);
// `more`: as many rows as asked for were looked at, so more may follow.
struct DistinctValues {
    QVariantList values;
    bool more = false;
};

// Runs a values statement on an open connection and reads its rows.
// Throws DatabaseError.
DistinctValues readDistinctValues(QSqlDatabase& db, const Dialect& dialect, const ValuesStatement& statement,
                                  FieldType type, int rows, const QString& what);

// Rows of a statement as the driver reads them, with the result's column
// names: what a dataset takes over after reading them elsewhere.
struct RowsRead {
    QStringList columns;
    std::vector<QVariantList> rows;
};

// Runs a statement on an open connection and reads every row of it (the
// statement bounds them). Throws DatabaseError.
RowsRead readStatementRows(QSqlDatabase& db, const ValuesStatement& statement, const QString& what);

// A read of a field's distinct values made ready on the dataset's thread
// and run on another one, on a connection of its own to the same database:
// what a column's filter box offers, read while the box is already open.
struct ValuesRead {
    AliasConfig config;
    QString user;
    QString password;
    ValuesStatement statement;
    FieldType type = FieldType::Text;
    int rows = 0;
    QString what; // the dataset's name, for messages

    struct Result {
        DistinctValues read;
        QString error; // empty when the values were read
    };
    // Opens its connection, reads and closes it. Callable from any thread.
    Result run() const;
    // Reads on a connection already open (a background reader's).
    Result runOn(QSqlDatabase& db) const;
};

} // namespace kelmora::db
