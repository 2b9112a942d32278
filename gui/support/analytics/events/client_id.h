#pragma once
// The installation's analytics client id, shared by every program of the
// product through the per-user settings store.

#include <functional>

#include <QSettings>
#include <QString>

namespace analytics {

// The settings key of the client id.
inline const QString clientIdKey = QStringLiteral("AnalyticsCID_v2");

// The id stored under `clientIdKey` in `store`; when missing, `newId()` is
// stored there at once (and synced) and returned.
QString clientId(QSettings& store, const std::function<QString()>& newId);

}  // namespace analytics
