#pragma once

#include "platform/db/dialect.h"

#include <QString>
#include <QStringList>
#include <vector>

class QSqlDatabase;

namespace kelmora::schema {

using db::FieldType;

struct ColumnDef {
    QString name;
    FieldType type;
    int width = 0; // characters, for text columns
    bool notNull = false;
};

struct IndexDef {
    QString name;
    QString columns; // as written between the parentheses
    bool unique = false;
    // An index of the one column's letter-case-free form (Dialect::foldedText), which the text
    // filters' comparisons use. PostgreSQL only: it computes that form with its own functions,
    // so any client keeps the index up to date; SQLite would need the program's function for
    // it, and its filters narrow through the column's plain index instead.
    bool folded = false;
};

// One table of schema dbo. A table either has a natural primary key, an
// identity column numbered by the server, or, where the program's rules
// give it none (detail lines, rights rows...), the hidden surrogate key
// column `RowKey` so that one row can be changed or deleted alone.
struct TableDef {
    QString name; // without the schema: "MaintenanceWorkorder"
    std::vector<ColumnDef> columns;
    QStringList primaryKey; // empty when the table has a surrogate key
    QString identity;       // column numbered by the server, or empty
    std::vector<IndexDef> indexes;

    bool hasSurrogateKey() const { return primaryKey.isEmpty() && identity.isEmpty(); }
    const ColumnDef* column(const QString& name) const;
    QString qualifiedName() const { return QStringLiteral("dbo.") + name; }
};

// The name of the hidden key column of tables without a key of their own.
inline const QString kSurrogateKey = QStringLiteral("RowKey");

const std::vector<TableDef>& tables();
const TableDef* table(const QString& name);

// The statement that creates an index of the table on the engine; empty when
// the engine has no such index (a folded index on SQLite).
QString indexStatement(const TableDef& table, const IndexDef& index, const db::Dialect& dialect);

// The statements that create the schema on the engine, in order.
QStringList createStatements(const db::Dialect& dialect);

struct SeedOptions {
    // Argon2id hash of the administrator's first password.
    QString adminPasswordHash;
};

// Creates every table with its indexes and writes the rows the program
// expects to exist (counter, flexible-field titles, general settings,
// the user "Admin" with full rights), all in one transaction.
// Returns false with the server's message when a statement fails; the
// database is then left as it was.
bool createDatabase(QSqlDatabase& db, const db::Dialect& dialect, const SeedOptions& seed, QString* error);

// Brings a database made by an earlier version of the program up to this
// schema, in one transaction: the user table gets its case-folded name key,
// filled from the stored names, and the unique index on it; the part and
// checklist lines get the indexes that the line lists read in order (in a
// transaction of their own, and left out when the login may not make
// them: they only make reading faster). Does nothing when the database is
// up to date. Returns false with a message when it
// cannot (two stored names equal regardless of letter case; on PostgreSQL a
// login that does not own the table); the database is then left as it was.
// A database without the program's tables is left alone (true).
bool upgradeDatabase(QSqlDatabase& db, const db::Dialect& dialect, QString* error);

// True when the schema's tables exist (the user table is looked for).
bool schemaExists(QSqlDatabase& db, const db::Dialect& dialect);

} // namespace kelmora::schema
