#pragma once
// The update checker.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class Namespace;
class SettingsService;
class TasksService;

class AutoUpdateService : public QObject {
    Q_OBJECT

public:
    explicit AutoUpdateService(QObject* parent = nullptr);
    Q_INVOKABLE virtual void checkForUpdates(bool silent);

private:
    Namespace* namespace_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    TasksService* tasksService_ = nullptr;
};
