#pragma once

#include <QString>

namespace kelmora::data {

// The signed-in user and the user's level per rights area: empty at the
// start, written by the sign-in, emptied at the end of the run.
struct Session {
    QString AuthRequests;
    QString AuthWorkOrders;
    QString AuthEquipments;
    QString AuthMaintenancePlans;
    QString AuthCalendar;
    QString AuthDescriptions;
    QString CurrentUserName;
    QString CurrentUserPassword;

    // Empties every member (the password's characters are overwritten
    // first).
    void clear();
};

// The one session of the run.
Session& session();

} // namespace kelmora::data
