/*
 * Sets TZ to /etc/localtime when TZ is unset and the file exists, then calls tzset to load it.
 */
#include "platform/core/time_zone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <time.h>

namespace kelmora {

void pinLocalTimeZone() {
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    if (!QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace kelmora
