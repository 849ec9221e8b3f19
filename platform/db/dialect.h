#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <ostream>

class QSqlDatabase;

namespace kelmora::db {

// Logical column and field types. The database and the dataset layer both
// speak these; the dialect maps them to each engine.
enum class FieldType {
    Integer,  // 32 bits
    SmallInt, // 16 bits
    Float,    // double precision
    Currency,
    DateTime,
    Boolean,
    Memo, // text of any length
    Text, // text of at most N characters
    Blob,
};

enum class Engine { SQLite, PostgreSQL };

QString engineName(Engine engine);
// Lets test frameworks print an engine by name.
void PrintTo(Engine engine, std::ostream* os);

// Everything that differs between the two database engines lives here.
// The rest of the program writes the same statements for both.
class Dialect {
public:
    explicit Dialect(Engine engine)
        : m_engine(engine) {}

    static Dialect forDriver(const QString& qtDriverName);
    static QString qtDriverName(Engine engine);

    Engine engine() const { return m_engine; }
    bool isSQLite() const { return m_engine == Engine::SQLite; }
    bool isPostgreSQL() const { return m_engine == Engine::PostgreSQL; }

    // DDL type of a column of the given logical type and width.
    QString columnType(FieldType type, int width) const;
    // DDL of an integer key column numbered by the server.
    QString identityColumn(const QString& name) const;

    // The value to bind for a date-time: one canonical text form on SQLite
    // (so that text order is time order), a naive text literal on
    // PostgreSQL (binding a QDateTime there would shift it to UTC).
    QVariant toDatabase(FieldType type, const QVariant& value) const;
    // The value read back from the server, converted to the logical type.
    QVariant fromDatabase(FieldType type, const QVariant& value) const;

    static QString canonicalDateTime(const QDateTime& value);
    static QDateTime parseDateTime(const QString& text);

    // Makes a freshly opened connection ready for the program's
    // statements: the `dbo.` names resolve, waits on locks instead of
    // failing at once. `sqliteFile` is the database file on SQLite.
    bool prepareConnection(QSqlDatabase& db, const QString& sqliteFile, QString* error) const;

    // CREATE INDEX for a table of schema dbo; `columns` is the column list
    // as written between the parentheses.
    QString createIndex(const QString& index, const QString& table, const QString& columns,
                        bool unique) const;
    // Case-insensitive unique index on a column (user names).
    QString uniqueNoCaseIndex(const QString& index, const QString& table, const QString& column) const;

private:
    Engine m_engine;
};

} // namespace kelmora::db
