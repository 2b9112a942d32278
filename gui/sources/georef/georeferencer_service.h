#pragma once
// The georeferencer page's service (web channel id "georeferencer").
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include "app/framework/js_injectable.h"

class Namespace;
class CloudService;
class ErrorService;
class SettingsService;

class GeoreferencerService : public JSInjectable {
    Q_OBJECT

public:
    explicit GeoreferencerService(QObject* parent = nullptr);

private:
    Namespace* namespace_ = nullptr;
    CloudService* cloudService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    SettingsService* settingsService_ = nullptr;
};
