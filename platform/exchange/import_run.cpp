#include "platform/exchange/import_run.h"

#include "platform/core/date_format.h"
#include "platform/core/text_width.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_info.h"

#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <memory>

namespace kelmora::exchange {

namespace {

QString typeName(db::FieldType type) {
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::SmallInt:
        return QStringLiteral("a whole number");
    case db::FieldType::Float:
        return QStringLiteral("a number");
    case db::FieldType::Currency:
        return QStringLiteral("an amount");
    case db::FieldType::DateTime:
        return QStringLiteral("a date");
    case db::FieldType::Boolean:
        return QStringLiteral("True or False");
    default:
        return QStringLiteral("a value of the field");
    }
}

QString shown(const QVariant& cell) {
    QString text = cell.toString();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(text);
}

// The dates a date field takes: years 1 to 9999, so that every stored
// date has the four-digit year that orders it on both engines.
const QDate kFirstDate(1, 1, 1);
const QDate kLastDate(9999, 12, 31);
// NUMERIC(19,4): amounts below 10^15.
constexpr double kAmountLimit = 1e15;

// A spreadsheet's day number: days since 30 December 1899, the fraction
// the time of day. Only for a day number between those of kFirstDate and
// kLastDate.
QDateTime fromDayNumber(double days) {
    const double whole = std::floor(days);
    const qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    return dates::naive(date).addMSecs(ms);
}

} // namespace

std::vector<ImportField> importFields(const db::DataSet& table, const FieldTitles& titles) {
    const std::optional<db::TableInfo> info = db::tableInfo(table.def().tableName);
    std::vector<ImportField> result;
    for (const auto& f : table.fields()) {
        if (f->isLookup() || f->readOnly() || f->def().autoIncrement)
            continue;
        ImportField field;
        field.name = f->name();
        field.displayName = titles.value(f->name(), f->name());
        field.type = f->type();
        field.size = f->type() == db::FieldType::Text ? f->size() : 0;
        field.required = f->required();
        if (info) {
            if (const db::TableInfo::Column* c = info->column(f->name()))
                field.required = field.required || c->notNull;
        }
        result.push_back(field);
    }
    return result;
}

Mapping mappingByName(const std::vector<ImportField>& fields, const QStringList& columns) {
    Mapping mapping;
    for (const ImportField& f : fields) {
        for (const QString& c : columns) {
            if (c.trimmed().compare(f.name, Qt::CaseInsensitive) == 0 ||
                c.trimmed().compare(f.displayName, Qt::CaseInsensitive) == 0) {
                mapping.push_back({f.name, c});
                break;
            }
        }
    }
    return mapping;
}

QString ImportProblem::message() const {
    if (row <= 0)
        return reason;
    QString where = QStringLiteral("Row %1").arg(row);
    if (!column.isEmpty())
        where += QStringLiteral(", column \"%1\"").arg(column);
    if (!field.isEmpty() && field != column)
        where += column.isEmpty() ? QStringLiteral(", field \"%1\"").arg(field)
                                  : QStringLiteral(" (field \"%1\")").arg(field);
    return where + QStringLiteral(": ") + reason;
}

QVariant importValue(const QVariant& cell, db::FieldType type, int size, const ValueFormat& values,
                     QString* whyNot) {
    whyNot->clear();
    if (cell.isNull())
        return QVariant();
    const bool isText = type == db::FieldType::Text || type == db::FieldType::Memo;
    const int id = cell.typeId();
    QVariant result;
    if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int ||
        id == QMetaType::ULongLong || id == QMetaType::UInt || id == QMetaType::Float) {
        const double number = cell.toDouble();
        if (!std::isfinite(number)) {
            *whyNot = QStringLiteral("%1 is no finite number").arg(shown(cell));
            return QVariant();
        }
        switch (type) {
        case db::FieldType::Text:
        case db::FieldType::Memo:
            result = id == QMetaType::Double || id == QMetaType::Float ? values.formatNumber(number, false)
                                                                       : cell.toString();
            break;
        case db::FieldType::Integer:
        case db::FieldType::SmallInt: {
            const double limit = type == db::FieldType::SmallInt ? 32767.0 : 2147483647.0;
            if (number != std::floor(number) || number > limit || number < -limit - 1.0) {
                *whyNot = QStringLiteral("%1 is not %2 the field can hold").arg(shown(cell), typeName(type));
                return QVariant();
            }
            result = qint64(number);
            break;
        }
        case db::FieldType::Float:
        case db::FieldType::Currency:
            result = number;
            break;
        case db::FieldType::DateTime: {
            const QDate base(1899, 12, 30);
            if (!(number >= double(base.daysTo(kFirstDate)) && number < double(base.daysTo(kLastDate) + 1))) {
                *whyNot = QStringLiteral("%1 is no day number of a date from %2 to %3")
                              .arg(shown(cell), values.formatDate(kFirstDate), values.formatDate(kLastDate));
                return QVariant();
            }
            result = fromDayNumber(number);
            break;
        }
        case db::FieldType::Boolean:
            result = number != 0.0;
            break;
        case db::FieldType::Blob:
            result = cell;
            break;
        }
    } else if (id == QMetaType::Bool) {
        if (isText)
            result = values.formatBoolean(cell.toBool());
        else if (type == db::FieldType::Boolean)
            result = cell.toBool();
        else if (type == db::FieldType::DateTime) {
            *whyNot = QStringLiteral("%1 is not %2").arg(shown(cell), typeName(type));
            return QVariant();
        } else
            result = cell.toBool() ? 1 : 0;
    } else if (id == QMetaType::QDateTime || id == QMetaType::QDate) {
        const QDateTime reading =
            id == QMetaType::QDate ? dates::naive(cell.toDate()) : dates::naive(cell.toDateTime());
        if (isText)
            result = values.formatDateTime(reading);
        else if (type == db::FieldType::DateTime)
            result = reading;
        else {
            *whyNot = QStringLiteral("%1 is not %2").arg(shown(cell), typeName(type));
            return QVariant();
        }
    } else {
        const QString text = cell.toString();
        if (text.isEmpty())
            return QVariant();
        if (isText) {
            result = text;
        } else {
            bool ok = false;
            result = values.parse(text, type, &ok);
            if (!ok) {
                *whyNot = QStringLiteral("%1 is not %2").arg(shown(cell), typeName(type));
                return QVariant();
            }
        }
    }
    if (type == db::FieldType::Float || type == db::FieldType::Currency) {
        const double number = result.toDouble();
        if (!std::isfinite(number)) {
            *whyNot = QStringLiteral("%1 is no finite number").arg(shown(cell));
            return QVariant();
        }
        if (type == db::FieldType::Currency && !(std::fabs(number) < kAmountLimit)) {
            *whyNot = QStringLiteral("%1 is more than an amount of the field can be").arg(shown(cell));
            return QVariant();
        }
    }
    if (type == db::FieldType::DateTime) {
        const QDateTime reading = result.toDateTime();
        if (!reading.isValid() || reading.date() < kFirstDate || reading.date() > kLastDate) {
            *whyNot = QStringLiteral("%1 is no date from %2 to %3")
                          .arg(shown(cell), values.formatDate(kFirstDate), values.formatDate(kLastDate));
            return QVariant();
        }
    }
    if (type == db::FieldType::Text && size > 0) {
        const QString text = result.toString();
        if (text.size() > size) {
            const qsizetype n = kelmora::text::characterCount(text);
            if (n > size) {
                *whyNot =
                    QStringLiteral("the text has %1 characters; the field holds at most %2").arg(n).arg(size);
                return QVariant();
            }
        }
    }
    if (isText && result.toString().isEmpty())
        return QVariant();
    return result;
}

ImportRun::ImportRun(db::DataSet& table, Mapping mapping, ValueFormat values, FieldTitles titles)
    : m_table(table)
    , m_mapping(std::move(mapping))
    , m_values(std::move(values))
    , m_titles(std::move(titles)) {}

// Rows are stored in blocks: one transaction per block, each row's post
// one step of it (no savepoint per row: on PostgreSQL each would cost two
// more round trips). The source values of the block's rows are kept; when
// a row is refused, the block is rolled back as a whole and its rows before
// the refused one are stored again, each in a savepoint of its own, and
// committed: the rows before the first problem stay. A block ends after
// this many rows or this long, so that other clients wait for it no longer
// than that.
//
// Where the table's post stores nothing but the row, the rows are handed
// over and stored several to a statement (on PostgreSQL a statement is a
// round trip to the server): at most this many wait to be stored, and
// none when the block ends. A statement the database refuses sends the
// block back to be stored again row by row, which finds the refused row.
namespace {
constexpr qint64 kBlockRows = 1000;
constexpr qint64 kBlockMs = 200;
constexpr size_t kHandedOverRows = 100;
} // namespace

class ImportBlocks {
public:
    using KeptRow = ImportSourceRow;

    explicit ImportBlocks(db::DataSet& table)
        : m_connection(table.connection()) {}
    ~ImportBlocks() {
        // Left by an exception: the rows stored so far stay.
        commit();
    }
    bool active() const { return m_connection != nullptr; }
    bool inBlock() const { return m_block != nullptr; }
    // Whether the next row's beginRow() commits the block under way.
    bool due() const { return m_block && (m_rows >= kBlockRows || m_time.elapsed() >= kBlockMs); }
    // Before a row's post; false when the block before could not be
    // committed (see failed()).
    bool beginRow(qint64 rowNo) {
        if (!m_connection)
            return true;
        if (due() && !commit())
            return false;
        if (!m_block) {
            m_block = std::make_unique<db::Transaction>(*m_connection);
            m_firstRow = rowNo;
            m_rows = 0;
            m_kept.clear();
            m_time.start();
        }
        return true;
    }
    // After a row's post that stored it.
    void rowStored(qint64 rowNo, const QVariantList& values) {
        ++m_rows;
        m_kept.push_back({rowNo, values});
    }
    // Rolls the block under way back; returns its rows stored so far, to
    // be stored again.
    std::vector<KeptRow> undo() {
        std::vector<KeptRow> kept = std::move(m_kept);
        m_kept.clear();
        const std::unique_ptr<db::Transaction> block = std::move(m_block);
        m_rows = 0;
        try {
            if (block)
                block->rollback();
        } catch (const db::DatabaseError&) {
            // The transaction is gone either way (a lost connection drops
            // it); storing the rows again says what became of them.
        }
        return kept;
    }
    // Commits the block under way. False when the database refused it:
    // its rows are not stored (failed() tells which and why).
    bool commit() {
        if (!m_block)
            return true;
        const std::unique_ptr<db::Transaction> block = std::move(m_block);
        m_kept.clear();
        try {
            block->commit();
            return true;
        } catch (const db::DatabaseError& e) {
            m_lostRows = m_rows;
            m_failure = ImportProblem{
                m_firstRow, QString(), QString(),
                QStringLiteral("the database did not store the rows from this one on (%1)").arg(e.message())};
            return false;
        }
    }
    // The rows of the block the database refused, and where it began.
    qint64 lostRows() const { return m_lostRows; }
    const ImportProblem& failure() const { return m_failure; }

private:
    db::Connection* m_connection;
    std::unique_ptr<db::Transaction> m_block;
    qint64 m_firstRow = 0;
    qint64 m_rows = 0;
    std::vector<KeptRow> m_kept;
    QElapsedTimer m_time;
    qint64 m_lostRows = 0;
    ImportProblem m_failure;
};

ImportOutcome ImportRun::run(ImportSource& source) {
    ImportBlocks blocks(m_table);
    m_blocks = &blocks;
    m_rowTable = dynamic_cast<db::Table*>(&m_table);
    m_handedOver.clear();
    m_anyHandedOver = false;
    ImportOutcome outcome;
    try {
        outcome = runRows(source);
    } catch (...) {
        // The rows before the error stay: those handed over are stored
        // before the block is committed.
        try {
            ImportOutcome ignored;
            flushRows(ignored);
        } catch (...) {
            // The first error goes on.
        }
        m_blocks = nullptr;
        throw;
    }
    // The rows before the end or the first problem stay. A row handed
    // over and refused now came before the problem that ended the run.
    if (!flushRows(outcome))
        outcome.cancelled = false;
    m_blocks = nullptr;
    if (!blocks.commit()) {
        outcome.imported -= blocks.lostRows();
        outcome.cancelled = false;
        outcome.problem = blocks.failure();
    }
    if (m_anyHandedOver) {
        // The table shows the rows stored without it.
        try {
            m_table.refresh();
        } catch (const db::DatabaseError&) {
            // The rows are stored; the table reads them when it moves on.
        }
    }
    return outcome;
}

ImportOutcome ImportRun::runRows(ImportSource& source) {
    ImportOutcome outcome;
    if (!begin(source.columns(), outcome))
        return outcome;
    QVariantList row;
    for (;;) {
        // Reading.
        try {
            if (!source.next(row)) {
                m_table.cancel();
                return outcome;
            }
        } catch (const ReadCancelled&) {
            m_table.cancel();
            outcome.cancelled = true;
            return outcome;
        } catch (const ExchangeError& e) {
            ++m_rowNo;
            return stop(outcome, nullptr, QString(), e.message());
        }
        ++m_rowNo;
        // Writing.
        if (!storeRow(row, outcome))
            return outcome;
        if (onProgress && !onProgress(outcome.imported, source.progress())) {
            outcome.cancelled = true;
            return outcome;
        }
        try {
            m_table.insert();
        } catch (const db::SilentAbort&) {
            outcome.problem = ImportProblem{m_rowNo + 1, QString(), QString(),
                                            QStringLiteral("the record rules refused a new row")};
            return outcome;
        }
    }
}

bool ImportRun::begin(const QStringList& columns, ImportOutcome& outcome) {
    m_fields = importFields(m_table, m_titles);
    m_columns = columns;
    m_targets.clear();
    m_rowNo = 0;

    // The mapping, resolved before anything is read.
    for (const FieldMapping& m : m_mapping) {
        if (m.column.isEmpty())
            continue;
        const ImportField* field = nullptr;
        for (const ImportField& f : m_fields) {
            if (f.name.compare(m.field, Qt::CaseInsensitive) == 0)
                field = &f;
        }
        if (!field)
            throw ExchangeError(
                QStringLiteral("The table has no field \"%1\" that can be imported.").arg(m.field));
        const qsizetype column = m_columns.indexOf(m.column);
        if (column < 0)
            throw ExchangeError(QStringLiteral("The source has no column \"%1\".").arg(m.column));
        m_targets.push_back({field, &m_table.fieldByName(field->name), int(column)});
    }

    const std::optional<db::TableInfo> info = db::tableInfo(m_table.def().tableName);
    m_keys = info ? info->rowKey() : QStringList();

    m_table.open();
    // The insert check runs here, before the first row is read.
    try {
        m_table.insert();
    } catch (const db::SilentAbort&) {
        outcome.refused = true;
        return false;
    }
    return true;
}

QString ImportRun::columnOf(const ImportField& f) const {
    for (const Target& t : m_targets) {
        if (t.field == &f)
            return m_columns[t.column];
    }
    return QString();
}

ImportOutcome& ImportRun::stop(ImportOutcome& outcome, const ImportField* field, const QString& column,
                               const QString& reason) {
    m_table.cancel();
    outcome.problem = ImportProblem{m_rowNo, column, field ? field->displayName : QString(), reason};
    return outcome;
}

bool ImportRun::fillRow(const QVariantList& row, ImportOutcome& outcome) {
    for (const Target& t : m_targets) {
        QString whyNot;
        const QVariant value = importValue(row[t.column], t.field->type, t.field->size, m_values, &whyNot);
        if (!whyNot.isEmpty()) {
            stop(outcome, t.field, m_columns[t.column], whyNot);
            return false;
        }
        try {
            t.dataField->setValue(value);
        } catch (const db::DatabaseError& e) {
            stop(outcome, t.field, m_columns[t.column],
                 QStringLiteral("%1 does not fit the field: %2").arg(shown(row[t.column]), e.message()));
            return false;
        }
    }
    for (const ImportField& f : m_fields) {
        if (f.required && m_table.fieldByName(f.name).isNull()) {
            stop(outcome, &f, columnOf(f), QStringLiteral("the field is required and the value is empty"));
            return false;
        }
    }
    return true;
}

bool ImportRun::storeRow(const QVariantList& row, ImportOutcome& outcome) {
    if (!fillRow(row, outcome))
        return false;
    const QVariantList keys = keyValues();
    // The rows handed over are stored before their block is committed.
    if (m_blocks && m_blocks->due() && !flushRows(outcome)) {
        m_table.cancel();
        return false;
    }
    if (m_blocks && !m_blocks->beginRow(m_rowNo)) {
        m_table.cancel();
        outcome.imported -= m_blocks->lostRows();
        outcome.problem = m_blocks->failure();
        return false;
    }
    const bool inBlock = m_blocks && m_blocks->inBlock();
    std::optional<ImportProblem> problem;
    bool refusedByServer = false;
    QVariantList handedOver;
    bool taken = false;
    try {
        if (inBlock && m_rowTable)
            taken = m_rowTable->takeNewRecord(handedOver);
        if (!taken) {
            if (inBlock)
                m_table.postInCallersTransaction();
            else
                m_table.post();
        }
    } catch (const db::SilentAbort&) {
        problem =
            ImportProblem{m_rowNo, QString(), QString(), QStringLiteral("the record rules refused the row")};
    } catch (const db::DatabaseError& e) {
        refusedByServer = true;
        problem = ImportProblem{m_rowNo, QString(), QString(),
                                QStringLiteral("the database did not store the row (%1)").arg(e.message())};
    } catch (...) {
        // Anything else ends the run: the row's writes so far go back with
        // its block, whose rows before it are stored again.
        if (inBlock) {
            try {
                m_table.cancel();
                m_handedOver.clear(); // among the block's rows, stored again
                const std::vector<ImportSourceRow> kept = m_blocks->undo();
                if (!kept.empty())
                    storeAgain(kept, outcome);
            } catch (...) {
                // The first error goes on.
            }
        }
        throw;
    }
    if (!problem) {
        if (m_blocks)
            m_blocks->rowStored(m_rowNo, row);
        ++outcome.imported;
        if (taken) {
            m_handedOver.push_back(std::move(handedOver));
            m_anyHandedOver = true;
            if (m_handedOver.size() >= kHandedOverRows && !flushRows(outcome))
                return false;
        }
        return true;
    }
    m_table.cancel();
    // The block goes back as a whole and its rows before this one are
    // stored again (first: a key this row repeats may be among them). A
    // row refused there is the first problem.
    if (inBlock) {
        m_handedOver.clear(); // among the block's rows, stored again
        const std::vector<ImportSourceRow> kept = m_blocks->undo();
        if (!kept.empty()) {
            storeAgain(kept, outcome);
            if (outcome.problem)
                return false;
        }
    }
    if (refusedByServer)
        problem = refusedRow(keys, problem->reason);
    outcome.problem = problem;
    return false;
}

QVariantList ImportRun::keyValues() const {
    QVariantList values;
    for (const QString& k : m_keys) {
        const db::Field* f = m_table.findField(k);
        values << (f ? f->value() : QVariant());
    }
    return values;
}

ImportProblem ImportRun::refusedRow(const QVariantList& keyValues, const QString& message) {
    bool duplicate = false;
    if (!m_keys.isEmpty() && keyValues.size() == m_keys.size()) {
        try {
            duplicate = !m_table.lookup(m_keys.join(QLatin1Char(';')), keyValues, m_keys.front()).isNull();
        } catch (const db::DatabaseError&) {
        }
    }
    if (!duplicate)
        return ImportProblem{m_rowNo, QString(), QString(), message};
    const ImportField* keyField = nullptr;
    for (const ImportField& f : m_fields) {
        if (f.name.compare(m_keys.front(), Qt::CaseInsensitive) == 0)
            keyField = &f;
    }
    QStringList shownKeys;
    for (const QVariant& v : keyValues)
        shownKeys << v.toString();
    return ImportProblem{m_rowNo, keyField ? columnOf(*keyField) : QString(),
                         keyField ? keyField->displayName : QString(),
                         QStringLiteral("duplicate key: a record with the key \"%1\" is already stored")
                             .arg(shownKeys.join(QStringLiteral(", ")))};
}

bool ImportRun::flushRows(ImportOutcome& outcome) {
    if (m_handedOver.empty()) // rows are handed over only to a table, in a block
        return true;
    const std::vector<QVariantList> rows = std::move(m_handedOver);
    m_handedOver.clear();
    try {
        m_rowTable->insertRows(rows);
        return true;
    } catch (const db::DatabaseError&) {
    }
    // Which row was refused, and why, shows when the block's rows are
    // stored again one by one.
    const qint64 rowNo = m_rowNo;
    const std::vector<ImportSourceRow> kept = m_blocks->undo();
    if (!kept.empty())
        storeAgain(kept, outcome);
    m_rowNo = rowNo;
    return !outcome.problem;
}

void ImportRun::storeAgain(const std::vector<ImportSourceRow>& rows, ImportOutcome& outcome) {
    outcome.imported -= qint64(rows.size());
    const qint64 failedRow = m_rowNo;
    qint64 stored = 0;
    db::Transaction block(*m_table.connection());
    for (const ImportSourceRow& r : rows) {
        // Each in a savepoint of its own: these rows were stored once, and
        // one refused now (another client's row since) stops here.
        m_rowNo = r.rowNo;
        ImportOutcome again;
        QVariantList keys;
        try {
            m_table.insert();
            if (fillRow(r.values, again)) {
                keys = keyValues();
                m_table.post();
                ++stored;
                continue;
            }
        } catch (const db::SilentAbort&) {
            again.problem = ImportProblem{m_rowNo, QString(), QString(),
                                          QStringLiteral("the record rules refused the row")};
        } catch (const db::DatabaseError& e) {
            m_table.cancel();
            again.problem =
                refusedRow(keys, QStringLiteral("the database did not store the row (%1)").arg(e.message()));
        }
        m_table.cancel();
        outcome.problem = again.problem;
        break;
    }
    try {
        block.commit();
        outcome.imported += stored;
    } catch (const db::DatabaseError& e) {
        outcome.problem = ImportProblem{
            rows.front().rowNo, QString(), QString(),
            QStringLiteral("the database did not store the rows from this one on (%1)").arg(e.message())};
    }
    m_rowNo = failedRow;
}

} // namespace kelmora::exchange
