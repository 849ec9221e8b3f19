#pragma once

#include "platform/db/dialect.h"
#include "platform/exchange/import_source.h"
#include "platform/exchange/value_format.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kelmora::db {
class DataSet;
class Field;
class Table;
} // namespace kelmora::db

namespace kelmora::exchange {

// A field of the table that an import can fill: stored, writable and not
// numbered by the server.
struct ImportField {
    QString name;        // "PartCode"
    QString displayName; // "Part Code"
    db::FieldType type = db::FieldType::Text;
    int size = 0;          // characters of a text field, 0 for any length
    bool required = false; // refuses an empty value
};

// The names fields are shown under, by field name ("PartCode" -> "Part
// Code"); a field without one is shown under its own name.
using FieldTitles = QHash<QString, QString>;

// The fields of a table that an import can fill, in the table's order.
std::vector<ImportField> importFields(const db::DataSet& table, const FieldTitles& titles = {});

class ImportBlocks;

// A source row stored in the block under way, kept to be stored again.
struct ImportSourceRow {
    qint64 rowNo = 0;
    QVariantList values;
};

// One target field and the source column it takes its value from.
struct FieldMapping {
    QString field;
    QString column;
    bool operator==(const FieldMapping&) const = default;
};
using Mapping = std::vector<FieldMapping>;

// Pairs every field with the source column of the same name or display
// name (letter case aside); fields without one stay unmapped.
Mapping mappingByName(const std::vector<ImportField>& fields, const QStringList& columns);

// Where and why an import stopped.
struct ImportProblem {
    qint64 row = 0; // the source row, from 1 (header row not counted); 0: before the first row
    QString column; // the source column; empty when the problem is not one value's
    QString field;  // the field's display name; empty when none
    QString reason;
    QString message() const;
};

struct ImportOutcome {
    qint64 imported = 0;
    bool refused = false;   // the user may not insert into the table: nothing was read
    bool cancelled = false; // stopped by the user; the rows before stay
    std::optional<ImportProblem> problem;
};

// Reads the source row by row into the table: every row is one insert and
// one post of the table, so that the table's record rules (rights,
// editing state) run for it and each row is stored on its own: rows are
// written in blocks of one transaction; a refused row undoes its block,
// whose rows before it are stored again and committed. The first
// insert runs before the first row is read: a user whose rights refuse it
// gets the refusal once and nothing is read. The import stops at the first
// row that cannot be stored, with the rows before it kept: an empty
// required field, a value that is not of its field's type, a text longer
// than its field (never cut), a key already stored, or the database
// refusing the row. Nothing the rules ask is asked of the user here.
class ImportRun {
public:
    // The fields are named in problems by their titles.
    ImportRun(db::DataSet& table, Mapping mapping, ValueFormat values = ValueFormat(),
              FieldTitles titles = {});

    // Called after every stored row with the rows stored and the source's
    // progress (0 to 1, negative when unknown); returning false cancels.
    std::function<bool(qint64 rows, double progress)> onProgress;

    // Throws ExchangeError when the mapping names a field the table lacks
    // or a column the source lacks (before anything is read). A source
    // that throws ReadCancelled ends the run as cancelled.
    ImportOutcome run(ImportSource& source);

private:
    ImportOutcome runRows(ImportSource& source);
    // The writing side: resolves the mapping against the source's columns
    // and starts the first insert (false: the rules refused it).
    bool begin(const QStringList& columns, ImportOutcome& outcome);
    // Stores one row read (the insert under way, posted); false with the
    // problem set when the row cannot be stored.
    bool storeRow(const QVariantList& row, ImportOutcome& outcome);
    // Sets the fields of the insert under way from a source row; false
    // with the problem set when a value cannot be taken.
    bool fillRow(const QVariantList& row, ImportOutcome& outcome);
    // Stores the rows of a block rolled back (see ImportBlocks) again.
    void storeAgain(const std::vector<ImportSourceRow>& rows, ImportOutcome& outcome);
    // Stores the rows handed over and not yet stored; when the database
    // refuses one, the block's rows are stored again one by one, which
    // finds the refused row (false, with its problem set).
    bool flushRows(ImportOutcome& outcome);
    // The key values of the record under way, and the problem of a row
    // the database refused with `message` (a duplicate key named as such).
    QVariantList keyValues() const;
    ImportProblem refusedRow(const QVariantList& keyValues, const QString& message);
    ImportOutcome& stop(ImportOutcome& outcome, const ImportField* field, const QString& column,
                        const QString& reason);
    QString columnOf(const ImportField& field) const;

    struct Target {
        const ImportField* field;
        db::Field* dataField;
        int column;
    };

    db::DataSet& m_table;
    Mapping m_mapping;
    ValueFormat m_values;
    FieldTitles m_titles;
    std::vector<ImportField> m_fields;
    QStringList m_columns;
    std::vector<Target> m_targets;
    QStringList m_keys;
    qint64 m_rowNo = 0;
    ImportBlocks* m_blocks = nullptr; // the blocks of the run under way
    // The table's rows are stored several to a statement when it is a
    // table whose posts store only the row (see DataSet::takeNewRecord).
    db::Table* m_rowTable = nullptr;
    std::vector<QVariantList> m_handedOver; // taken, not yet stored
    bool m_anyHandedOver = false;
};

// The value of a source cell for a field of the type, or why it is none:
// texts are read in the value formats, numbers from spreadsheets are taken
// as they are (a number in a date field is a spreadsheet's day number).
// A text longer than `size` characters is refused, never cut.
QVariant importValue(const QVariant& cell, db::FieldType type, int size, const ValueFormat& values,
                     QString* whyNot);

} // namespace kelmora::exchange
