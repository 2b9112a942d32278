/*
 * Builds the JSON of one event from nested variant maps. QVariantMap keeps its keys sorted, which
 * fixes the member order whatever the order of insertion, and the events array holds exactly one
 * entry per body.
 */
#include "support/analytics/events/event_body.h"

#include <QJsonDocument>
#include <QVariantList>

namespace analytics {

QString eventName(const QString& label)
{
    return QStringLiteral("engine-") + label;
}

QByteArray eventBody(const QString& clientId, const QString& label, const QVariantMap& params)
{
    const QVariantMap event{{QStringLiteral("name"), eventName(label)},
                            {QStringLiteral("params"), params}};
    const QVariantMap body{{QStringLiteral("client_id"), clientId},
                           {QStringLiteral("events"), QVariantList{event}}};
    return QJsonDocument::fromVariant(body).toJson(QJsonDocument::Indented);
}

}  // namespace analytics
