#pragma once

#include <QString>
#include <QStringList>

namespace kelmora::db {
class DataSet;
class Query;
} // namespace kelmora::db

namespace kelmora::data {

class TMaintenanceDataModule;

// Binds every record rule of the data module to its dataset's event (the
// module's binder: pass it to the module when the program creates it) and
// makes the writes of the module's stored tables atomic: a post or delete,
// the steps its rules store with it and its after-event form one
// transaction. Datasets the module lacks are skipped.
void bindRecordRules(TMaintenanceDataModule& module);

// The six rights areas; the signed-in user's level for each is a text of
// the session (data/session.h).
enum class RightsArea { Requests, WorkOrders, Equipments, MaintenancePlans, Calendar, Descriptions };
QString rightsLevel(RightsArea area);

// The counter columns of dbo.NumberCounter that the rules draw from.
enum class CounterColumn { WorkOrder, PreventiveRequest };

// Draws the next number: one statement that raises the counter column by
// one and returns the value it held (an empty column counts as 0), so two
// clients never draw the same number. Without a counter row, one is added
// with 1 in the column and 0 is returned. Runs inside the transaction
// under way on the query's connection, if any.
int drawNumber(db::Query& query, CounterColumn column);

// Changes the stock of a spare part by `delta` relative to the stored
// value (an empty stock counts as 0); returns the rows changed, 0 when no
// spare part has the code.
int bookStock(db::Query& query, const QString& partCode, double delta);

// The longest user name the rights rows can carry; longer ones are refused
// when a user is posted.
inline constexpr int kMaxUserNameLength = 25;
// Whether a user name is longer than that, counted in characters as the
// columns count them (an emoji is one character).
bool userNameTooLong(const QString& name);

// The user who can be neither deleted nor renamed (exact spelling): the
// one who reaches the users and their rights.
inline const QString kAdministratorUser = QStringLiteral("Admin");

// The user table's column that holds the case-folded user name
// (kelmora::caseFoldKey); its unique index makes user names unique
// regardless of letter case. Every write of a user name sets it.
inline const QString kUserNameKey = QStringLiteral("UserNameKey");
// Sets the name key of the user row being posted from its user name.
void setUserNameKey(db::DataSet& users);
// True when a stored user other than `exceptName` (exact spelling) has a
// name equal to `name` regardless of letter case. Reads through `query`
// (its statement is replaced).
bool userNameTaken(db::Query& query, const QString& name, const QString& exceptName);

// The texts of a user's default rights rows: the area names, one row each
// in this order, and the level every row gets.
struct RightsRowTexts {
    QStringList areas;
    QString level;
};

// Writes a user's default rights rows through `query` (its statement is
// replaced), in one transaction or inside the one under way on the query's
// connection. Every value is bound. With `dropFailedRows` a row whose
// insert fails is left out and the others are still written; without it
// the first failure takes back the rows written and reaches the caller.
void writeDefaultRightsRows(db::Query& query, const QString& userName, const RightsRowTexts& texts,
                            bool dropFailedRows = false);
// Moves a user's rights rows to a new user name; returns the rows moved.
int renameRightsRows(db::Query& query, const QString& oldName, const QString& newName);
// Deletes exactly the rights rows of a user; returns the rows deleted.
int deleteRightsRows(db::Query& query, const QString& userName);

} // namespace kelmora::data
