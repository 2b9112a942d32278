#pragma once
// Publishing of tile sets to cloud storage.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class SettingsService;
class AnalyticsService;
class TasksService;
class LinkService;
class ErrorService;
class CloudService;

class CloudPushService : public QObject {
    Q_OBJECT

public:
    explicit CloudPushService(QObject* parent = nullptr);

private:
    SettingsService* settingsService_ = nullptr;
    AnalyticsService* analyticsService_ = nullptr;
    TasksService* tasksService_ = nullptr;
    LinkService* linkService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    CloudService* cloudService_ = nullptr;
};
