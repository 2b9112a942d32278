#include "cloud/cloud_push_service.h"

#include <QDebug>
#include <QTimer>

#include "app/messages/error_service.h"
#include "app/registry/service_manager.h"
#include "app/settings/settings_service.h"
#include "cloud/cloud_service.h"
#include "support/analytics_service.h"
#include "support/link_service.h"
#include "tasks/tasks_service.h"

CloudPushService::CloudPushService(QObject* parent) : QObject(parent)
{
    const ServiceManager* registry = ServiceManager::instance();
    settingsService_ = registry->get<SettingsService>();
    analyticsService_ = registry->get<AnalyticsService>();
    tasksService_ = registry->get<TasksService>();
    linkService_ = registry->get<LinkService>();
    errorService_ = registry->get<ErrorService>();
    cloudService_ = registry->get<CloudService>();
}

QString CloudPushService::cloudTypeName(int cloud) const
{
    switch (cloud) {
    case CloudVelmora: return QStringLiteral("Velmora Cloud");
    case CloudAmazon: return QStringLiteral("Amazon S3");
    case CloudGoogle: return QStringLiteral("Google Cloud services");
    case CloudAzure: return QStringLiteral("Microsoft Azure");
    default: return QString();
    }
}

void CloudPushService::setTilesetTitle(const QString& title) { tilesetTitle_ = title; }
void CloudPushService::setOutputFile(const QString& path) { outputFile_ = path; }

void CloudPushService::startUploadVelmora()
{
    qInfo() << "stand-in CloudPushService::startUploadVelmora()";
    failLater();
}

void CloudPushService::startUpload()
{
    qInfo() << "stand-in CloudPushService::startUpload()";
    failLater();
}

void CloudPushService::cancelUpload() { qInfo() << "stand-in CloudPushService::cancelUpload()"; }

void CloudPushService::resetUpload()
{
    setErrorMsg(QString());
    browserUrl_.clear();
    browserUrlBase_.clear();
    emit progressValueChanged(0.0);
    emit progressToChanged(0.0);
}

void CloudPushService::setErrorMsg(const QString& message)
{
    if (message == errorMsg_) return;
    errorMsg_ = message;
    emit errorMsgChanged(message);
}

void CloudPushService::failLater()
{
    QTimer::singleShot(0, this, [this] {
        setErrorMsg(tr("Uploads are not available in this version."));
        if (tasksService_) tasksService_->onUploadingFailed();
    });
}
