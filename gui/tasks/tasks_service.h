#pragma once
// The task queue. For now the operations the shell calls, each neutral: no
// task, nothing pending, nothing to stop.

#include <QList>
#include <QObject>

class Task;

class TasksService : public QObject {
    Q_OBJECT

public:
    // Flag bits of tasks().
    enum TaskSelection { QueuedNotStarted = 2, BeingEdited = 4 };

    explicit TasksService(QObject* parent = nullptr);

    // Set-up after every global service exists.
    virtual void initServices();
    // The task being edited, or null.
    virtual Task* active() const;
    // The tasks selected by the flag bits of TaskSelection.
    virtual QList<Task*> tasks(int flags) const;
    // At least one queued task has not started.
    virtual bool hasPendingTasks() const;
    // Asks the task being processed, if any, to stop.
    virtual void cancelProcessing(bool appQuit = false);
};
