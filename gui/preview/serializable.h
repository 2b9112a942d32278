#pragma once
// The base of the program's JSON record classes: each converts itself to and
// from a variant map (a JSON object as Qt reads it).

#include <QObject>
#include <QVariantMap>

class Serializable {
public:
    virtual ~Serializable() = default;
    virtual QVariantMap toVariant() const = 0;
    virtual void fromVariant(const QVariantMap& map) = 0;
};

Q_DECLARE_INTERFACE(Serializable, "velmora.Serializable")
