/*
 * Builds usage events from values gathered once at construction, posts them and keeps track of
 * which posts are still being written out. sendEvent() puts its reply into unsent_; the end of the
 * upload or the end of the reply, whichever comes first, takes it out. When the set runs empty, or
 * the time limit passes, callWhenSent() runs the callback left by whenPostsSent().
 */
#include "upload/analytics_client.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>
#include <QVariantMap>

#include <utility>

#include "app/identity/app_identity.h"
#include "app/settings/settings_store.h"
#include "cloud/network/verified_network_access.h"
#include "render/platform/platform.h"
#include "support/analytics/events/build_id.h"
#include "support/analytics/events/client_id.h"
#include "support/analytics/events/event_body.h"
#include "support/analytics/events/event_post.h"
#include "support/analytics/events/locale_form.h"
#include "support/analytics/events/user_agent.h"
#include "upload/upload_namespace.h"

AnalyticsClient::AnalyticsClient(QObject* parent)
    : QObject(parent),
      network_(new VerifiedNetworkAccess(this)),
      namespace_(new UploadNamespace(this)),
      batchId_(namespace_->sessionId()),
      systemName_(QStringLiteral("Linux")),
      osText_(QString::fromStdString(operatingSystemName())),
      locale_(analytics::localeForm(QLocale::system())),
      applicationName_(QCoreApplication::applicationName()),
      applicationVersion_(QCoreApplication::applicationVersion())
{
    // The user agent is built from the full system text, so it has to come before the line that
    // replaces osText_ by its cleaned form.
    userAgent_ = analytics::userAgent(osText_, locale_, applicationName_, applicationVersion_);
    osText_ = analytics::cleanedOsText(osText_);
}

void AnalyticsClient::sendEvent(QString event_name)
{
    const QUrl endpoint = analytics::collectUrl(measurementService_);
    // Leaves before clientID() opens the settings store, so no client id is looked up when there
    // is no collector.
    if (endpoint.isEmpty()) return;
    const QVariantMap params{
        {QStringLiteral("aiid"), analytics::buildId()},
        {QStringLiteral("system_name"), systemName_},
        {QStringLiteral("system_version"), osText_},
        {QStringLiteral("batch_id"), batchId_},
        {QStringLiteral("user_agent"), userAgent_},
        {QStringLiteral("language"), locale_},
        {QStringLiteral("app_name"), applicationName_},
        {QStringLiteral("app_version"), applicationVersion_},
        {QStringLiteral("page_title"), event_name},
    };
    const QByteArray body = analytics::eventBody(clientID(), event_name, params);
    QNetworkReply* reply = analytics::postEvent(*network_, endpoint, body, userAgent_);
    unsent_.insert(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
        if (sent == total) markSent(reply);
    });
    // Also covers a post that fails before its body is written: handleResponse() takes it out of
    // the set, or the program's end would wait for the full limit.
    connect(reply, &QNetworkReply::finished, this, &AnalyticsClient::handleResponse);
}

void AnalyticsClient::whenPostsSent(std::function<void()> done, int limitMs)
{
    whenSent_ = std::move(done);
    if (unsent_.isEmpty()) return callWhenSent();
    QTimer::singleShot(limitMs, this, &AnalyticsClient::callWhenSent);
}

void AnalyticsClient::markSent(QNetworkReply* reply)
{
    // Can be reached twice for one reply; removing an absent entry does nothing.
    unsent_.remove(reply);
    if (unsent_.isEmpty()) callWhenSent();
}

void AnalyticsClient::callWhenSent()
{
    // Emptied before the call, so a timer that fires later finds nothing and the callback runs
    // once.
    if (auto done = std::exchange(whenSent_, nullptr)) done();
}

QString AnalyticsClient::clientID()
{
    // The graphical program's store, kept 0600 like everything it holds.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                    identity::productName);
    protectSettingsFile(store.fileName());
    return analytics::clientId(store, [this] { return namespace_->machineId(); });
}

void AnalyticsClient::handleResponse()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    markSent(reply);
    analytics::releaseReply(reply);
}
