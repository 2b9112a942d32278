#pragma once
// Usage analytics: every screen the user opens and every notable action
// becomes one event posted to the measurement collector
// ("services/measurement" + "/mp/collect"). Nothing is posted while the
// measurement address is empty or while automatic tests run; whatever
// the network answers is dropped unread. Also tags outbound links with
// their campaign query items.

#include <QString>
#include <QVariantMap>

#include "app/framework/usage_events.h"

class Namespace;
class QNetworkAccessManager;
class SettingsService;
class TasksService;

class AnalyticsService : public UsageEvents {
    Q_OBJECT

public:
    explicit AnalyticsService(QObject* parent = nullptr);

    // The link with the campaign items utm_source, utm_medium, utm_campaign,
    // utm_id, utm_content and utm_term appended after its own query items,
    // fully percent-encoded.
    QString tagLink(const QString& link, const QString& medium, const QString& content) const;
    // "<width>x<height>" of the primary screen.
    Q_INVOKABLE virtual QString screenResolution() const;
    QString userAgent() const { return userAgent_; }

public slots:
    // Event "engine-<label>" with the common parameters.
    void sendScreen(const QString& label, const QString& taskId = QString()) override;
    // Event "engine-<eventName>": the caller's parameters extended by the
    // common ones, which win over keys of the same name.
    void sendCustomEvent(const QString& eventName, const QVariantMap& params,
                         const QString& taskId = QString()) override;

private slots:
    void handleResponse();

private:
    void send(const QString& label, QVariantMap params, const QString& taskId);
    void addCommonParams(QVariantMap& params) const;
    QString workflowName() const;
    QString taskIdOrActive(const QString& taskId) const;
    void post(const QByteArray& body);
    void updateUserAgent();

    Namespace* namespace_ = nullptr;
    SettingsService* settings_ = nullptr;
    TasksService* tasks_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QString batchId_;
    QString osText_;
    QString locale_;
    QString applicationName_;
    QString applicationVersion_;
    QString userAgent_;
};
