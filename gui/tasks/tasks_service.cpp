#include "tasks/tasks_service.h"

#include <QDebug>

#include "tasks/task.h"

TasksService::TasksService(QObject* parent) : QObject(parent) {}

void TasksService::initServices() { qInfo() << "stand-in TasksService::initServices()"; }

Task* TasksService::running() const { return nullptr; }

Task* TasksService::active() const { return active_; }

QList<Task*> TasksService::tasks(int flags) const
{
    if ((flags & BeingEdited) && active_) return {active_};
    return {};
}

bool TasksService::hasPendingTasks() const { return false; }

void TasksService::cancelProcessing(bool appQuit)
{
    qInfo().nospace() << "stand-in TasksService::cancelProcessing(" << appQuit << ")";
}

void TasksService::newTask()
{
    qInfo() << "stand-in TasksService::newTask()";
    delete active_;
    active_ = new Task(this);
    emit activeChanged();
}
