/*
 * Collects the parameters of a usage event, wraps them in a JSON body and posts it. Both public
 * senders go through send, which adds the common parameters, and post, which picks the endpoint.
 * Session id, system text, locale and application name are read once at construction, whereas
 * settings and tasks are asked again for each event. tagLink is separate: it only rewrites an
 * address and sends nothing.
 */
#include "support/analytics_service.h"

#include <QGuiApplication>
#include <QLocale>
#include <QNetworkReply>
#include <QScreen>
#include <QUrlQuery>

#include "app/identity/namespace.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/network/verified_network_access.h"
#include "render/platform/platform.h"
#include "support/analytics/events/build_id.h"
#include "support/analytics/events/event_body.h"
#include "support/analytics/events/event_post.h"
#include "support/analytics/events/locale_form.h"
#include "support/analytics/events/user_agent.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace {

// Used for both utm_campaign and utm_id; its spaces and bar leave tagLink percent-encoded.
const QString campaign = QStringLiteral("2021-12 | Desktop");

}  // namespace

AnalyticsService::AnalyticsService(QObject* parent)
    : UsageEvents(parent), network_(new VerifiedNetworkAccess(this))
{
    // Looked up without a warning: test doubles derive from this class and
    // are made before these services; without them nothing is posted.
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->find<Namespace>();
    settings_ = registry->find<SettingsService>();
    tasks_ = registry->find<TasksService>();
    // Supplies default names when no Namespace is registered, so the fields below are filled
    // either way.
    const Namespace identity;
    const Namespace& names = namespace_ ? *namespace_ : identity;
    batchId_ = names.sessionId();
    osText_ = QString::fromStdString(operatingSystemName());
    locale_ = analytics::localeForm(QLocale::system());
    applicationName_ = names.applicationName();
    applicationVersion_ = names.applicationVersion();
    // Has to come last, since it combines the four text fields set above.
    updateUserAgent();
}

QString AnalyticsService::tagLink(const QString& link, const QString& medium, const QString& content) const
{
    QUrl url(link);
    // Starts from the link's existing items, because setQuery below replaces the whole query.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("utm_source"), QStringLiteral("product"));
    query.addQueryItem(QStringLiteral("utm_medium"), medium);
    query.addQueryItem(QStringLiteral("utm_campaign"), campaign);
    query.addQueryItem(QStringLiteral("utm_id"), campaign);
    query.addQueryItem(QStringLiteral("utm_content"), content);
    query.addQueryItem(QStringLiteral("utm_term"), QStringLiteral("desktop_v%1").arg(applicationVersion_));
    url.setQuery(query);
    return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
}

QString AnalyticsService::screenResolution() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the default QSize is -1 by -1, so the result reads "-1x-1".
    const QSize size = screen ? screen->size() : QSize();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

void AnalyticsService::sendScreen(const QString& label, const QString& taskId)
{
    send(label, {}, taskId);
}

void AnalyticsService::sendCustomEvent(const QString& eventName, const QVariantMap& params,
                                       const QString& taskId)
{
    send(eventName, params, taskId);
}

// Takes params by value, so the additions never reach the caller's map.
void AnalyticsService::send(const QString& label, QVariantMap params, const QString& taskId)
{
    if (settings_ && settings_->runningAutotest()) return;
    // insert overwrites an existing key, so these calls must follow the caller's parameters for
    // the common values to win. The same holds for page_title and task_id below.
    addCommonParams(params);
    params.insert(QStringLiteral("page_title"), label);
    params.insert(QStringLiteral("task_id"), taskIdOrActive(taskId));
    const QString clientId = settings_ ? settings_->analyticsClientID() : QString();
    post(analytics::eventBody(clientId, label, params));
}

void AnalyticsService::addCommonParams(QVariantMap& params) const
{
    params.insert(QStringLiteral("aiid"), analytics::buildId());
    params.insert(QStringLiteral("batch_id"), batchId_);
    params.insert(QStringLiteral("workflow"), workflowName());
    params.insert(QStringLiteral("beta_tester"), settings_ && settings_->betaTester());
}

// Prefers the active task and falls back to the running one, unlike taskIdOrActive, which looks
// only at the active task. An event sent while a task runs and none is active can therefore carry
// a workflow name together with the task id "none".
QString AnalyticsService::workflowName() const
{
    const Task* task = tasks_ ? tasks_->active() : nullptr;
    if (!task && tasks_) task = tasks_->running();
    return task ? task->workflowAnalyticsName() : QStringLiteral("none");
}

QString AnalyticsService::taskIdOrActive(const QString& taskId) const
{
    if (!taskId.isEmpty()) return taskId;
    const Task* active = tasks_ ? tasks_->active() : nullptr;
    return active ? active->id() : QStringLiteral("none");
}

void AnalyticsService::post(const QByteArray& body)
{
    const QUrl endpoint = analytics::collectUrl(settings_ ? settings_->measurementService() : QUrl());
    // An unset measurement address ends here, after the body was built but before any request is
    // made.
    if (endpoint.isEmpty()) return;
    QNetworkReply* reply = analytics::postEvent(*network_, endpoint, body, userAgent_);
    // Connecting after the post loses nothing, as the reply reports its end later through the
    // event loop.
    connect(reply, &QNetworkReply::finished, this, &AnalyticsService::handleResponse);
}

void AnalyticsService::handleResponse()
{
    // sender() is set only while a signal is being delivered, so this slot must be reached through
    // the connection made in post. A direct call would yield null, which releaseReply ignores.
    analytics::releaseReply(qobject_cast<QNetworkReply*>(sender()));
}

void AnalyticsService::updateUserAgent()
{
    userAgent_ = analytics::userAgent(osText_, locale_, applicationName_, applicationVersion_);
}
