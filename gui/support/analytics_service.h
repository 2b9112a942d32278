#pragma once
// Usage analytics. For now a stand-in: it logs each call and no event
// leaves the machine.

#include <QObject>
#include <QString>
#include <QVariantMap>

class AnalyticsService : public QObject {
    Q_OBJECT

public:
    explicit AnalyticsService(QObject* parent = nullptr);

    Q_INVOKABLE virtual void sendCustomEvent(const QString& eventName, const QVariantMap& params,
                                 const QString& taskId);
    Q_INVOKABLE virtual void sendScreen(const QString& label, const QString& taskId = QString());
    // "<width>x<height>" of the primary screen.
    Q_INVOKABLE virtual QString screenResolution() const;
};
