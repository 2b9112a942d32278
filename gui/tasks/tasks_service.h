#pragma once
// The task queue. For now a stand-in: newTask makes the task being edited;
// nothing is queued, pending or running.

#include <QList>
#include <QObject>

#include "tasks/task.h"

class TasksService : public QObject {
    Q_OBJECT
    Q_PROPERTY(Task* active READ active NOTIFY activeChanged)

public:
    // Flag bits of tasks().
    enum TaskSelection { QueuedNotStarted = 2, BeingEdited = 4 };

    explicit TasksService(QObject* parent = nullptr);

    // Set-up after every global service exists.
    virtual void initServices();
    // The task being edited, or null.
    virtual Task* active() const;
    // The task being processed, or null.
    virtual Task* running() const;
    // The tasks selected by the flag bits of TaskSelection.
    virtual QList<Task*> tasks(int flags) const;
    // At least one queued task has not started.
    virtual bool hasPendingTasks() const;
    // Asks the task being processed, if any, to stop.
    Q_INVOKABLE virtual void cancelProcessing(bool appQuit = false);
    // Makes a new task (workflow None) the task being edited.
    Q_INVOKABLE virtual void newTask();

signals:
    void activeChanged();

private:
    Task* active_ = nullptr;
};
