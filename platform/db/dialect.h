#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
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
    // Whether a statement with its own ORDER BY, read as a table and only
    // filtered and limited around it ("SELECT ... FROM (<statement>) AS t
    // WHERE ... LIMIT n"), gives its rows in its own order without an ORDER
    // BY around it. PostgreSQL never merges a subquery that sorts into the
    // query around it: the subquery's rows come sorted, and a filter and a
    // limit keep their order. An ORDER BY around it would make the server
    // plan the subquery for all its rows (a whole list joined and sorted
    // before the first row) instead of the first ones. SQLite may leave out
    // the ORDER BY of a subquery it merges.
    bool keepsOrderOfWrappedStatement() const { return isPostgreSQL(); }
    // Settings for a read of a list's first rows (a few thousand at most),
    // each a statement run inside the read's own transaction: on PostgreSQL
    // the planner may start parallel workers for a limited read of a long
    // list, whose start costs more than the share of rows they read (tens
    // of milliseconds on some hosts, for a read of a few). None on SQLite.
    QStringList firstRowsReadSettings() const;
    // Whether reads of one step share a read transaction (see ReadGroup):
    // on SQLite each statement outside a transaction takes and gives back
    // the database's read lock (in WAL mode, locks on its shared index
    // file: two system calls and more a statement), which costs a short
    // read as much as the read itself. PostgreSQL's statements pay no such
    // price, and a transaction of their own would add two round trips.
    bool groupsReads() const { return isSQLite(); }

    // DDL type of a column of the given logical type and width.
    QString columnType(FieldType type, int width) const;
    // DDL of an integer key column numbered by the server.
    QString identityColumn(const QString& name) const;

    // The value to bind for a value of the type. A date-time (a naive
    // reading, a QDate, or text in one of the forms parseDateTime() reads)
    // is bound as its reading in one canonical text form on both engines:
    // on SQLite text order is then time order, and on PostgreSQL a bound
    // QDateTime would be shifted to UTC. A null date is NULL; a value that
    // is no date raises DatabaseError, never becomes NULL.
    QVariant toDatabase(FieldType type, const QVariant& value) const;
    // The value read back from the server, converted to the logical type;
    // date-times as naive readings (kelmora::dates::naive), whatever the
    // local clock does on that day.
    QVariant fromDatabase(FieldType type, const QVariant& value) const;

    // "yyyy-MM-dd HH:mm:ss.zzz" of the value's reading; empty for a null
    // date.
    static QString canonicalDateTime(const QDateTime& value);
    // The naive reading a date-time text stands for; a null QDateTime when
    // the text is not one.
    static QDateTime parseDateTime(const QString& text);

    // Makes a freshly opened connection ready for the program's
    // statements: the `dbo.` names resolve, waits on locks instead of
    // failing at once. `sqliteFile` is the database file on SQLite.
    bool prepareConnection(QSqlDatabase& db, const QString& sqliteFile, QString* error) const;

    // CREATE INDEX for a table of schema dbo; `columns` is the column list
    // as written between the parentheses.
    QString createIndex(const QString& index, const QString& table, const QString& columns,
                        bool unique) const;
    // A condition that a stored column still holds the value read from it
    // (one placeholder for the value, bound through toDatabase()): what an
    // update or delete matches so that a row changed meanwhile is not
    // touched. Dates compare as points in time on SQLite, whose text
    // forms differ ("T" or blank, with or without milliseconds).
    QString sameAsRead(const QString& column, FieldType type) const;

    // --- row filters (see RowFilter)
    // The form in which texts are compared without regard to letter case,
    // the same on both engines and in memory: the lower case of the root
    // locale (ICU), with the Turkish dotted and dotless i taken as i ("İ",
    // "I", "ı" and "i" are one letter) and the final sigma as sigma. Null
    // stays null.
    static QString foldCase(const QString& text);
    // The SQL of a text expression in that form, compared character by
    // character (code point order) on both engines.
    QString foldedText(const QString& expression) const;
    // A condition on a stored text column that every row passes whose folded
    // text equals `folded` (or, with `prefix`, begins with it), written so
    // that the engine answers it from the column's plain index: the column
    // is one of the texts that fold to `folded` (or lies in the ranges of the
    // texts that fold to its first letters). Put before the exact comparison,
    // it narrows the rows that comparison reads. Appends its values; empty
    // text when the engine needs none (PostgreSQL compares through an index
    // of the folded form itself).
    QString foldedCandidates(const QString& column, const QString& folded, bool prefix,
                             QVariantList& values) const;
    // The texts whose folded form is `folded` (with `prefix`: whose folded
    // form begins with it): every such text equals one of `exact` (when
    // the whole of `folded` was spelled out) or begins with one of
    // `starts`. At most `limit` texts.
    struct FoldedSpellings {
        QStringList exact;
        QStringList starts;
    };
    static FoldedSpellings foldedSpellings(const QString& folded, bool prefix, int limit);
    // The SQL of an integer expression as its decimal text.
    QString integerText(const QString& expression) const;
    // A column and a bound value of the type as a filter compares them:
    // dates as points in time (SQLite stores text whose forms differ),
    // numbers at double precision on PostgreSQL (as sameAsRead). The
    // parameter has one placeholder, bound through toDatabase().
    QString filterOperand(const QString& expression, FieldType type) const;
    QString filterParameter(FieldType type) const;
    // ORDER BY terms that list values of the type ascending: texts by
    // their folded form, then exactly, in code point order on both engines.
    QString listingOrder(const QString& expression, FieldType type) const;
    // Whether an ORDER BY term without NULLS FIRST/LAST puts blanks first:
    // SQLite takes NULL as the least value, PostgreSQL as the greatest.
    bool nullsFirstByDefault(bool descending) const { return isSQLite() ? !descending : descending; }
    // Makes the functions the filters use known to an SQLite connection
    // (prepareConnection does it; a connection attached to an empty file
    // gets them here). No effect on PostgreSQL.
    void ensureFunctions(QSqlDatabase& db) const;
    // A name as a quoted identifier.
    static QString quoteIdentifier(const QString& name);

private:
    Engine m_engine;
};

} // namespace kelmora::db
