// Users and their rights rows: six default rows for a new user (stored
// with the user) and for a user shown without rows, the rows follow a
// renamed user and go with a deleted one, and the administrator-only rule.
// The statements on the rights rows are shared with the user-rights dialog.

#include "data/maintenance_dm.h"
#include "data/record_rules.h"
#include "data/rules_support.h"
#include "data/session.h"
#include "i18n/message_keys.h"
#include "platform/core/case_fold.h"
#include "platform/core/text_width.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/lang/placeholders.h"

namespace kelmora::data {

bool userNameTooLong(const QString& name) {
    return text::characterCount(name) > kMaxUserNameLength;
}

using namespace rules;

void writeDefaultRightsRows(db::Query& q, const QString& userName, const RightsRowTexts& texts,
                            bool dropFailedRows) {
    db::Connection* connection = q.connection();
    if (!connection)
        throw db::DatabaseError(QStringLiteral("%1: no database").arg(q.name()));
    db::Transaction transaction(*connection);
    for (const QString& area : texts.areas) {
        q.sql().clear();
        q.sql().add(QStringLiteral("INSERT INTO dbo.MaintenanceAuthority (UserName, ScreenName, Authority)"));
        q.sql().add(QStringLiteral("VALUES (:user, :area, :level)"));
        q.bindValue(QStringLiteral("user"), userName);
        q.bindValue(QStringLiteral("area"), area);
        q.bindValue(QStringLiteral("level"), texts.level);
        if (!dropFailedRows) {
            q.execSQL();
            continue;
        }
        // A row that fails is dropped: in a level of its own, so that
        // the others and the user are still stored.
        db::Transaction row(*connection);
        try {
            q.execSQL();
            row.commit();
        } catch (const db::DatabaseError&) {
            row.rollback();
        }
    }
    transaction.commit();
}

void setUserNameKey(db::DataSet& users) {
    users[kUserNameKey].setAsString(caseFoldKey(users[QStringLiteral("UserName")].asString()));
}

bool userNameTaken(db::Query& q, const QString& name, const QString& exceptName) {
    q.close();
    q.sql().clear();
    q.sql().add(QStringLiteral("SELECT UserName FROM dbo.User WHERE UserNameKey = :key"));
    q.bindValue(QStringLiteral("key"), caseFoldKey(name));
    q.open();
    bool taken = false;
    for (q.first(); !q.eof(); q.next())
        taken = taken || q.fields().front()->asString() != exceptName;
    q.close();
    return taken;
}

int renameRightsRows(db::Query& q, const QString& oldName, const QString& newName) {
    q.sql().clear();
    q.sql().add(QStringLiteral("UPDATE dbo.MaintenanceAuthority SET UserName = :newName"));
    q.sql().add(QStringLiteral("WHERE UserName = :oldName"));
    q.bindValue(QStringLiteral("newName"), newName);
    q.bindValue(QStringLiteral("oldName"), oldName);
    return q.execSQL();
}

int deleteRightsRows(db::Query& q, const QString& userName) {
    q.sql().clear();
    q.sql().add(QStringLiteral("DELETE FROM dbo.MaintenanceAuthority "));
    q.sql().add(QStringLiteral("WHERE UserName = :name"));
    q.bindValue(QStringLiteral("name"), userName);
    return q.execSQL();
}

namespace {

const char* const kAreaKeys[] = {i18n::key::AuthRequests,   i18n::key::AuthWorkOrders,
                                 i18n::key::AuthEquipments, i18n::key::AuthMaintenancePlans,
                                 i18n::key::AuthCalendar,   i18n::key::AuthDescriptions};

} // namespace

// The six default rows, "Read only" for every area, in the texts of the
// language active now. A row that cannot be stored is left out; any other
// error reaches the caller.
void TMaintenanceDataModule::writeDefaultRights(const QString& userName) {
    RightsRowTexts texts;
    for (const char* area : kAreaKeys)
        texts.areas << text(area);
    texts.level = text(i18n::key::AuthReadonly);
    writeDefaultRightsRows(DeleteQuery(), userName, texts, true);
}

void TMaintenanceDataModule::AuthorityTableBeforeInsert(DS&) {
    requireAdministrator();
}

void TMaintenanceDataModule::AuthorityTableBeforeEdit(DS&) {
    requireAdministrator();
}

// The questions come first, then the writes: a name too long for the rights
// rows, a renamed administrator, a name another user has regardless of
// letter case and a user without a password are refused before anything is
// written (the unique index on the name key still refuses a user that
// another client added meanwhile).
void TMaintenanceDataModule::AuthorityTableBeforePost(DS& users) {
    const QString name = users[QStringLiteral("UserName")].asString();
    if (userNameTooLong(name))
        refuseWith(text(i18n::key::UserNameTooLong));
    const bool inserting = users.state() == db::DataSetState::Insert;
    const QString storedName = inserting ? QString() : users.oldValue(QStringLiteral("UserName")).toString();
    if (!inserting && storedName == kAdministratorUser && name != storedName)
        refuseWith(text(i18n::key::AdminCannotBeRenamed));
    if ((inserting || name != storedName) && userNameTaken(DeleteQuery(), name, storedName))
        refuseWith(lang::substitutePlaceholders(text(i18n::key::UserExists), {name}));
    // A user without a password would sign in with nothing typed.
    const QString password = users[QStringLiteral("Password")].asString();
    const bool passwordChanged = password != users.oldValue(QStringLiteral("Password")).toString();
    if (password.isEmpty() && (inserting || passwordChanged))
        refuseWith(text(i18n::key::NewUserNeedsPassword));
    setUserNameKey(users);
    if (inserting) {
        // Written right after the user row, in the same transaction: a user
        // that is not stored gets no rows.
        users.addWriteStep([this, name] { writeDefaultRights(name); }, db::WriteStage::AfterRow);
        return;
    }
    // A renamed user takes its rows along, once the new name is stored (a
    // name taken by another user is refused before any row moves).
    if (name != storedName)
        users.addWriteStep([this, storedName, name] { renameRightsRows(DeleteQuery(), storedName, name); },
                           db::WriteStage::AfterRow);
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
        writeDefaultRights(users[QStringLiteral("UserName")].asString());
    } catch (...) {
        // Ends the writing silently; the transaction took back what was
        // written.
    }
    try {
        rights->refresh();
    } catch (...) {
    }
}

void TMaintenanceDataModule::AuthorityTableBeforeDelete(DS& users) {
    confirmDelete();
    requireAdministrator();
    const QString name = users[QStringLiteral("UserName")].asString();
    if (name == kAdministratorUser)
        db::silentAbort();
    users.addWriteStep([this, name] { deleteRightsRows(DeleteQuery(), name); });
}

void TMaintenanceDataModule::MMAuthorityDetailTableBeforeInsert(DS&) {
    requireAdministrator();
}

void TMaintenanceDataModule::MMAuthorityDetailTableBeforeEdit(DS&) {
    requireAdministrator();
}

void TMaintenanceDataModule::MMAuthorityDetailTableBeforeDelete(DS&) {
    requireAdministrator();
}

} // namespace kelmora::data
