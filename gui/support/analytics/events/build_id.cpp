/*
 * Joins two compile-time stamps with a dot, so the id can't change while the program runs.
 */
#include "support/analytics/events/build_id.h"

#include "support/analytics/events/build_id_stamps.h"

namespace analytics {

QString buildId()
{
    return QStringLiteral("%1.%2").arg(QLatin1String(VELMORA_EVENTS_BRANCH),
                                       QLatin1String(VELMORA_EVENTS_REVISION));
}

}  // namespace analytics
