// Users and their rights rows: six default rows for a new user (stored
// with the user) and for a user shown without rows, the delete of a
// user's rows with the user, and the administrator-only rule.

#include "data/maintenance_dm.h"
#include "data/rules_support.h"
#include "data/session.h"
#include "i18n/message_keys.h"
#include "platform/db/errors.h"

namespace kelmora::data {

using namespace rules;

namespace {

const char* const kAreaKeys[] = {i18n::key::AuthRequests,   i18n::key::AuthWorkOrders,
                                 i18n::key::AuthEquipments, i18n::key::AuthMaintenancePlans,
                                 i18n::key::AuthCalendar,   i18n::key::AuthDescriptions};

// Marks the rules' own writes of rights rows while they run.
class Flag {
public:
    explicit Flag(bool& flag)
        : m_flag(flag)
        , m_was(flag) {
        m_flag = true;
    }
    ~Flag() { m_flag = m_was; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

// The six default rows, "Read only" for every area, in the texts of the
// language active now. A row whose post fails is cancelled and dropped
// when `dropFailedRows`; any other error ends the writing (the row begun
// is cancelled) and reaches the caller.
void TMaintenanceDataModule::writeDefaultRights(const QString& userName, bool dropFailedRows) {
    db::DataSet& rights = (*this)[QStringLiteral("MMAuthorityDetailTable")];
    const Flag writing(m_writingDefaultRights);
    const QString readOnly = text(i18n::key::AuthReadonly);
    for (const char* area : kAreaKeys) {
        try {
            rights.insert();
            rights[QStringLiteral("UserName")].setAsString(userName);
            rights[QStringLiteral("ScreenName")].setAsString(text(area));
            rights[QStringLiteral("Authority")].setAsString(readOnly);
        } catch (...) {
            try {
                rights.cancel();
            } catch (...) {
            }
            throw;
        }
        try {
            rights.post();
        } catch (...) {
            try {
                rights.cancel();
            } catch (...) {
            }
            if (!dropFailedRows)
                throw;
        }
    }
}

void TMaintenanceDataModule::AuthorityTableBeforeInsert(DS&) {
    requireAdministrator();
}

void TMaintenanceDataModule::AuthorityTableBeforeEdit(DS&) {
    requireAdministrator();
}

void TMaintenanceDataModule::AuthorityTableBeforePost(DS& users) {
    const QString name = users[QStringLiteral("UserName")].asString();
    if (name.size() > kMaxUserNameLength)
        refuseWith(text(i18n::key::UserNameTooLong));
    if (users.state() != db::DataSetState::Insert)
        return; // an edited user keeps the rows it has
    // Written right after the user row, in the same transaction: a user
    // that is not stored gets no rows.
    users.addWriteStep([this, name] { writeDefaultRights(name, true); }, db::WriteStage::AfterRow);
}

void TMaintenanceDataModule::AuthorityTableAfterScroll(DS& users) {
    if (users.state() == db::DataSetState::Insert)
        db::silentAbort(); // the new user gets its rows when posted
    db::DataSet* rights = dataset(QStringLiteral("MMAuthorityDetailTable"));
    // Without a main window (while the module is created) there are no
    // texts to write.
    if (!mainFormLink() || !rights || !rights->isActive() || !rights->isEmpty() || users.isEmpty())
        return;
    try {
        db::Transaction transaction(MaintenanceDatabase);
        writeDefaultRights(users[QStringLiteral("UserName")].asString(), true);
        transaction.commit();
    } catch (...) {
        // Ends the writing silently; the transaction took back what was
        // written.
    }
}

void TMaintenanceDataModule::AuthorityTableBeforeDelete(DS& users) {
    confirmDelete();
    requireAdministrator();
    const QString name = users[QStringLiteral("UserName")].asString();
    if (name == QLatin1String("Admin"))
        db::silentAbort();
    users.addWriteStep([this, name] {
        db::Query& q = DeleteQuery();
        q.sql().clear();
        q.sql().add(QStringLiteral("DELETE FROM dbo.MaintenanceAuthority "));
        q.sql().add(QStringLiteral("WHERE UserName = :name"));
        q.bindValue(QStringLiteral("name"), name);
        q.execSQL();
    });
}

void TMaintenanceDataModule::MMAuthorityDetailTableBeforeInsert(DS&) {
    if (!m_writingDefaultRights)
        requireAdministrator();
}

void TMaintenanceDataModule::MMAuthorityDetailTableBeforeEdit(DS&) {
    if (!m_writingDefaultRights)
        requireAdministrator();
}

void TMaintenanceDataModule::MMAuthorityDetailTableBeforeDelete(DS&) {
    if (!m_writingDefaultRights)
        requireAdministrator();
}

} // namespace kelmora::data
