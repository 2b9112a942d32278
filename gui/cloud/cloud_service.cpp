#include "cloud/cloud_service.h"

#include <QTimer>

#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"

CloudService::CloudService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    namespace_ = registry->get<Namespace>();
    settingsService_ = registry->get<SettingsService>();
    errorService_ = registry->get<ErrorService>();
    const QString key = testHostingKey();
    if (key.isEmpty()) return;
    anonymous_ = false;
    hostingKey_ = key;
    QTimer::singleShot(0, this, [this] { emit hostingKeyChanged(hostingKey_); });
}

QString CloudService::testHostingKey() const
{
    if (!settingsService_ || !settingsService_->runningAutotest()) return {};
    return qEnvironmentVariable("VELMORA_TEST_HOSTING_KEY");
}

void CloudService::setHostingKey(const QString& hostingKey)
{
    if (hostingKey_ == hostingKey) return;
    hostingKey_ = hostingKey;
    emit hostingKeyChanged(hostingKey_);
}

void CloudService::login(const QString& token)
{
    qInfo().nospace() << "stand-in CloudService::login(token of " << token.size() << " characters)";
}

void CloudService::setAnonymousState()
{
    setHostingKey(QString());
    setAnonymous(true);
}

void CloudService::setAnonymous(bool anonymous)
{
    if (anonymous_ == anonymous) return;
    anonymous_ = anonymous;
    emit anonymousChanged(anonymous_);
}
