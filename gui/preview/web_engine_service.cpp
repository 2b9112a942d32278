/*
 * Signs the user in from a web session: setProfile connects the profile's cookie store to
 * cookieAdded. Each cookie has to pass the name test and then the site test before its value
 * reaches the cloud service. Without the cloud or the settings service no cookie signs in, and no
 * error is raised.
 */
#include "preview/web_engine_service.h"

#include <QWebEngineCookieStore>

#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"

WebEngineService::WebEngineService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    cloudService_ = registry->get<CloudService>();
    settingsService_ = registry->get<SettingsService>();
}

void WebEngineService::setProfile(QQuickWebEngineProfile* profile)
{
    if (profile == profile_) return;
    profile_ = profile;
    // A connection made for an earlier profile stays while that profile lives.
    if (profile_ && profile_->cookieStore())
        connect(profile_->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, &WebEngineService::cookieAdded);
    emit profileChanged(profile_);
}

void WebEngineService::cookieAdded(const QNetworkCookie& cookie)
{
    if (cookie.name() != QByteArrayLiteral("session_token")) return;
    if (!cloudService_ || !isFromCloudSite(cookie)) return;
    cloudService_->login(QString::fromUtf8(cookie.value()));
}

bool WebEngineService::isFromCloudSite(const QNetworkCookie& cookie) const
{
    const QUrl site = settingsService_ ? settingsService_->cloudSite() : QUrl();
    if (site.isEmpty()) return false;
    QString domain = cookie.domain();
    // A cookie meant for subdomains too can carry a leading dot, and with it would not equal the
    // bare host. A cookie of a subdomain itself still fails the comparison.
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    if (domain.compare(site.host(), Qt::CaseInsensitive) != 0) return false;
    return cookie.isSecure() || site.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}
