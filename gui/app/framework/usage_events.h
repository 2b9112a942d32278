#pragma once
// Sending usage events, as every service below the support side does it: a
// screen reached or a notable action. The registry holds the one service
// that sends them; callers look this interface up there and send nothing
// while it is missing.

#include <QObject>
#include <QString>
#include <QVariantMap>

class UsageEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Event "engine-<label>".
    virtual void sendScreen(const QString& label, const QString& taskId = QString()) = 0;
    // Event "engine-<eventName>" with the caller's parameters.
    virtual void sendCustomEvent(const QString& eventName, const QVariantMap& params,
                                 const QString& taskId = QString()) = 0;
};
