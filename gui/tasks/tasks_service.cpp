#include "tasks/tasks_service.h"

TasksService::TasksService(QObject* parent) : QObject(parent) {}

void TasksService::initServices() {}

Task* TasksService::active() const { return nullptr; }

QList<Task*> TasksService::tasks(int) const { return {}; }

bool TasksService::hasPendingTasks() const { return false; }

void TasksService::cancelProcessing(bool) {}
