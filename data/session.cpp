/*
 * Keeps the one session of the run as a function-local static, and clear overwrites the password's
 * characters before emptying every member.
 */
#include "data/session.h"

namespace kelmora::data {

void Session::clear() {
    CurrentUserPassword.fill(QLatin1Char('\0'));
    for (QString* s : {&AuthRequests, &AuthWorkOrders, &AuthEquipments, &AuthMaintenancePlans, &AuthCalendar,
                       &AuthDescriptions, &CurrentUserName, &CurrentUserPassword})
        s->clear();
}

Session& session() {
    static Session s;
    return s;
}

} // namespace kelmora::data
