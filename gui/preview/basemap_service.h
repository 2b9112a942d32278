#pragma once
// The basemaps of the preview.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class SettingsService;
class AnalyticsService;
class ErrorService;
class CloudService;

class BasemapService : public QObject {
    Q_OBJECT

public:
    explicit BasemapService(QObject* parent = nullptr);

private:
    SettingsService* settingsService_ = nullptr;
    AnalyticsService* analyticsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    CloudService* cloudService_ = nullptr;
};
