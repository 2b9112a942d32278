#pragma once
// The maps published to the cloud account.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class TasksService;

class CloudPushMaps : public QObject {
    Q_OBJECT

public:
    explicit CloudPushMaps(QObject* parent = nullptr);

private:
    TasksService* tasksService_ = nullptr;
};
