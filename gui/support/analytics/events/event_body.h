#pragma once
// The body of one usage event as the collector takes it:
// {"client_id": ..., "events": [{"name": "engine-<label>", "params": {...}}]}
// in indented JSON, members of every object in ascending key order.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace analytics {

// "engine-" followed by the label exactly as given.
QString eventName(const QString& label);

QByteArray eventBody(const QString& clientId, const QString& label, const QVariantMap& params);

}  // namespace analytics
