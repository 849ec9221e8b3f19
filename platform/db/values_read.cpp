/*
 * Runs a prepared statement with its named and positional values and turns the result into either
 * a list of distinct values or plain rows with their column names. executed prepares, binds and
 * runs the statement reading forward only, and raises DatabaseError on any failure. ValuesRead
 * runs the distinct read on a connection it is given or on one of its own, and returns any
 * exception as error text.
 */
#include "platform/db/values_read.h"

#include "platform/db/errors.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kelmora::db {

namespace {
// The statement prepared with its values and run, read forward only.
QSqlQuery executed(QSqlDatabase& db, const ValuesStatement& statement, const QString& what) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement.text))
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    for (const auto& p : statement.named)
        q.bindValue(p.first, p.second);
    for (const QVariant& v : statement.positional)
        q.addBindValue(v);
    if (!q.exec())
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    return q;
}
} // namespace

DistinctValues readDistinctValues(QSqlDatabase& db, const Dialect& dialect, const ValuesStatement& statement,
                                  FieldType type, int rows, const QString& what) {
    // The read's settings hold for its own transaction only. One that did
    // not reach its COMMIT (a failed or cancelled read) is undone by the
    // background reader whose connection it is, or ends with a connection
    // of the read's own.
    const QStringList settings = dialect.firstRowsReadSettings();
    const auto command = [&](const QString& text) {
        QSqlQuery c(db);
        if (!c.exec(text))
            throw DatabaseError(QStringLiteral("%1: %2").arg(what, c.lastError().text()));
    };
    // BEGIN is sent only when the dialect has settings, so those settings apply inside that
    // transaction; without settings the read runs as the connection stands.
    if (!settings.isEmpty()) {
        command(QStringLiteral("BEGIN"));
        for (const QString& setting : settings)
            command(setting);
    }
    DistinctValues out;
    {
        // The query lives in its own scope so it is destroyed before COMMIT is sent on the same
        // connection.
        QSqlQuery q = executed(db, statement, what);
        while (q.next()) {
            out.values << dialect.fromDatabase(type, q.value(0));
            // Once any row's second column reaches `rows`, `more` stays true: with rows 20, a
            // value of 20 or above sets it.
            out.more = out.more || q.value(1).toLongLong() >= rows;
        }
        // A read stopped on the way (interrupted) is no list of values.
        if (q.lastError().isValid())
            throw DatabaseError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    }
    // Reached only when the read did not throw.
    if (!settings.isEmpty())
        command(QStringLiteral("COMMIT"));
    return out;
}

RowsRead readStatementRows(QSqlDatabase& db, const ValuesStatement& statement, const QString& what) {
    QSqlQuery q = executed(db, statement, what);
    RowsRead out;
    const QSqlRecord record = q.record();
    const int n = record.count();
    for (int c = 0; c < n; ++c)
        out.columns << record.fieldName(c);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row << q.value(c);
        out.rows.push_back(std::move(row));
    }
    if (q.lastError().isValid())
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    q.finish();
    return out;
}

ValuesRead::Result ValuesRead::runOn(QSqlDatabase& db) const {
    Result result;
    try {
        // The caller's connection is used as it is and stays open.
        result.read = readDistinctValues(db, Dialect::forDriver(config.driver), statement, type, rows, what);
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

ValuesRead::Result ValuesRead::run() const {
    static QAtomicInt serial;
    // The counter starts at 0, so the first run's connection is kelmora-values-1, and each later
    // run gets a new name.
    const QString name = QStringLiteral("kelmora-values-%1").arg(serial.fetchAndAddRelaxed(1) + 1);
    Result result;
    {
        QString error;
        QSqlDatabase db = openConnection(config, name, user, password, &error);
        if (!db.isOpen()) {
            result.error = error;
        } else {
            try {
                result.read =
                    readDistinctValues(db, Dialect::forDriver(config.driver), statement, type, rows, what);
            } catch (const std::exception& e) {
                result.error = QString::fromUtf8(e.what());
            }
            db.close();
        }
    }
    // Called after the scope closes, so no QSqlDatabase handle to this connection is still alive
    // when its name is removed.
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace kelmora::db
