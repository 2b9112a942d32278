#pragma once
// The georeferencer page's service (web channel id "georeferencer").
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include "app/framework/js_injectable.h"

class Namespace;
class CloudService;
class ErrorService;
class SettingsService;
class Source;

class GeoreferencerService : public JSInjectable {
    Q_OBJECT

public:
    explicit GeoreferencerService(QObject* parent = nullptr);

    // The row of the source's saved georeference, -1 without one.
    Q_INVOKABLE int getAutosaveIndex(Source*) { return -1; }
    Q_INVOKABLE void setSource(Source*) {}
    Q_INVOKABLE void loadAutosave(int) {}

private:
    Namespace* namespace_ = nullptr;
    CloudService* cloudService_ = nullptr;
    ErrorService* errorService_ = nullptr;
    SettingsService* settingsService_ = nullptr;
};
