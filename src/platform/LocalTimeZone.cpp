/*
 * Points TZ at the zone file and loads it once via tzset; a TZ already set wins.
 */
#include "platform/LocalTimeZone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tqc {

void readLocalTimeZoneOnce() {
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}

} // namespace tqc
