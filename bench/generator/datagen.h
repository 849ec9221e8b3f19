#pragma once

#include "platform/db/dialect.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

class QSqlDatabase;

namespace kelmora::bench {

// What the data generator is asked to write.
struct DatagenOptions {
    // 1.0 = 1,000,000 work orders, 100,000 equipment, 300,000 preventive
    // requests; every other count follows proportionally, with a minimum
    // that keeps small scales meaningful.
    double scale = 0.01;
    // The work orders (with their detail lines and calendar events) alone
    // at another scale: 10 with scale 1 gives 10,000,000 work orders beside
    // the tables of scale 1. 0: as `scale`.
    double workOrderScale = 0;
    quint64 seed = 42;
    // The day the generated history ends ("today" of the data set). Fixed
    // by default so that one seed always gives the same database.
    QDate until = QDate(2026, 1, 1);
    // Rows written per transaction.
    int batchRows = 50000;
    // Passwords of the user "Admin" and of the generated users; they are
    // stored only as hashes.
    QString adminPassword;
    QString userPassword;
};

// How many rows of each kind a scale yields (the master rows; detail lines
// are drawn per master row and counted while they are written).
struct DatagenPlan {
    qint64 departments = 0;
    qint64 locations = 0;
    qint64 equipmentTypes = 0;
    qint64 manufacturers = 0;
    qint64 breakdownCodes = 0;
    qint64 employees = 0;
    qint64 servicemen = 0;
    qint64 operations = 0;
    qint64 spareParts = 0;
    qint64 plans = 0;
    qint64 equipment = 0;
    qint64 users = 0;
    qint64 mandatoryRequests = 0;
    qint64 preventiveRequests = 0;
    qint64 workOrders = 0;
};

DatagenPlan planFor(double scale, double workOrderScale = 0);

// Rows written per table, in the order the tables were filled.
struct TableCount {
    QString table;
    qint64 rows = 0;
};

struct DatagenResult {
    std::vector<TableCount> counts;
    qint64 totalRows = 0;
    int maxWorkOrderNo = 0;
    int maxPreventiveRequestID = 0;
    int maxMandatoryRequestID = 0;
};

using DatagenProgress = std::function<void(const QString& message)>;

// Creates the schema with its seed rows in the empty database behind `db`
// and fills it. On failure the message is in `error` and the database is
// left incomplete (it was empty before: throw it away).
bool generate(QSqlDatabase& db, const db::Dialect& dialect, const DatagenOptions& options,
              DatagenResult* result, QString* error, const DatagenProgress& progress = {});

} // namespace kelmora::bench
