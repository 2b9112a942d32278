#pragma once
// Usage analytics. For now the operations the shell calls, each neutral: no
// event leaves the machine.

#include <QObject>
#include <QString>
#include <QVariantMap>

class AnalyticsService : public QObject {
    Q_OBJECT

public:
    explicit AnalyticsService(QObject* parent = nullptr);

    virtual void sendCustomEvent(const QString& eventName, const QVariantMap& params,
                                 const QString& taskId);
    virtual void sendScreen(const QString& label, const QString& taskId = QString());
    // "<width>x<height>" of the primary screen.
    virtual QString screenResolution() const;
};
