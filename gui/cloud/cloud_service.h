#pragma once
// The cloud account client.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class Namespace;
class SettingsService;
class ErrorService;

class CloudService : public QObject {
    Q_OBJECT

public:
    explicit CloudService(QObject* parent = nullptr);

private:
    Namespace* namespace_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
};
