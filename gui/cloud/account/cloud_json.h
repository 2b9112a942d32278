#pragma once
// JSON bodies of the cloud requests and answers, as variant maps (members go
// out in ascending key order, as indented text).

#include <QByteArray>
#include <QJsonDocument>
#include <QVariantMap>

namespace cloudjson {

inline QByteArray body(const QVariantMap& object)
{
    return QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented);
}

// The answer's top-level object; empty when it is not a JSON object.
inline QVariantMap object(const QByteArray& answer) { return QJsonDocument::fromJson(answer).toVariant().toMap(); }

}  // namespace cloudjson
