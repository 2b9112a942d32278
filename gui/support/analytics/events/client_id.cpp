/*
 * Returns the stored client id, calling the generator only if the key is absent; an empty stored
 * value counts as present.
 */
#include "support/analytics/events/client_id.h"

namespace analytics {

QString clientId(QSettings& store, const std::function<QString()>& newId)
{
    if (store.contains(clientIdKey)) return store.value(clientIdKey).toString();
    const QString id = newId();
    store.setValue(clientIdKey, id);
    store.sync();
    return id;
}

}  // namespace analytics
