#include "platform/db/values_read.h"

#include "platform/db/errors.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kelmora::db {

DistinctValues readDistinctValues(QSqlDatabase& db, const Dialect& dialect, const ValuesStatement& statement,
                                  FieldType type, int rows, const QString& what) {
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
    DistinctValues out;
    while (q.next()) {
        out.values << dialect.fromDatabase(type, q.value(0));
        out.more = out.more || q.value(1).toLongLong() >= rows;
    }
    q.finish();
    return out;
}

ValuesRead::Result ValuesRead::run() const {
    static QAtomicInt serial;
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
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace kelmora::db
