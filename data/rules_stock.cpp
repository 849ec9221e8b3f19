// Spare-part stock: a part row's quantity is booked against its spare part
// when the row is stored (the old quantity back to the old part, the new
// one taken from the new part) and given back when the row is deleted,
// each time in the row's own transaction and relative to the stored stock.

#include "data/maintenance_dm.h"
#include "data/rules_support.h"

namespace kelmora::data {

using namespace rules;

int bookStock(db::Query& q, const QString& partCode, double delta) {
    q.sql().clear();
    q.sql().add(QStringLiteral("UPDATE dbo.MaintenanceSparePart"));
    q.sql().add(QStringLiteral("SET CurrentQuantity = COALESCE(CurrentQuantity, 0) + :delta"));
    q.sql().add(QStringLiteral("WHERE PartCode = :code"));
    q.bindValue(QStringLiteral("delta"), delta);
    q.bindValue(QStringLiteral("code"), partCode);
    return q.execSQL();
}

bool TMaintenanceDataModule::sparePartExists(const QString& partCode) {
    if (partCode.isEmpty())
        return false;
    db::Query& q = DeleteQuery();
    q.sql().clear();
    q.sql().add(QStringLiteral("SELECT COUNT(*) FROM dbo.MaintenanceSparePart WHERE PartCode = :code"));
    q.bindValue(QStringLiteral("code"), partCode);
    q.open();
    const bool found = !q.isEmpty() && q.fields().front()->value().toLongLong() > 0;
    q.close();
    return found;
}

// Books and leaves the spare-part table on the booked part, showing the
// stored stock.
void TMaintenanceDataModule::bookStock(const QString& partCode, double delta) {
    db::DataSet* spare = dataset(QStringLiteral("SparePartTable"));
    if (partCode.isEmpty() || data::bookStock(DeleteQuery(), partCode, delta) == 0)
        return;
    if (spare && spare->isActive()) {
        // A rollback of the row's transaction shows the stored stock again.
        if (auto* table = dynamic_cast<db::Table*>(spare))
            MaintenanceDatabase.noteTableChanged(table->tableName(), spare);
        if (!spare->findKey({partCode}))
            spare->refresh();
    }
}

namespace {
// An edit of a spare part under way is ended before a booking, outside the
// row's transaction: a stock the user typed is stored first, and the
// relative booking then applies to it instead of being overwritten.
void endSparePartEdit(TMaintenanceDataModule& module) {
    if (db::DataSet* spare = module.dataset(QStringLiteral("SparePartTable")))
        spare->checkBrowseMode();
}
} // namespace

void TMaintenanceDataModule::WOPartsTableBeforePost(DS& row) {
    const bool editing = row.state() == db::DataSetState::Edit;
    const QString oldCode = editing ? row.oldValue(QStringLiteral("PartCode")).toString() : QString();
    const double oldQuantity = editing ? row.oldValue(QStringLiteral("Quantity")).toDouble() : 0.0;
    const QString newCode = row[QStringLiteral("PartCode")].asString();
    const double newQuantity = row[QStringLiteral("Quantity")].asFloat();
    // The booking edits the spare part: checked before the row changes.
    if (sparePartExists(oldCode) || sparePartExists(newCode))
        editCheck(RightsArea::Descriptions);
    endSparePartEdit(*this);
    row.addWriteStep([this, editing, oldCode, oldQuantity, newCode, newQuantity] {
        if (editing && oldCode == newCode) {
            bookStock(newCode, oldQuantity - newQuantity);
            return;
        }
        if (editing)
            bookStock(oldCode, oldQuantity);
        bookStock(newCode, -newQuantity);
    });
}

void TMaintenanceDataModule::WOPartsTableBeforeDelete(DS& row) {
    deleteGuard(RightsArea::WorkOrders);
    // The stored values of the row (an edit under way does not count).
    const QString code = row.oldValue(QStringLiteral("PartCode")).toString();
    const double quantity = row.oldValue(QStringLiteral("Quantity")).toDouble();
    if (!sparePartExists(code))
        return;
    editCheck(RightsArea::Descriptions);
    endSparePartEdit(*this);
    row.addWriteStep([this, code, quantity] { bookStock(code, quantity); });
}

} // namespace kelmora::data
