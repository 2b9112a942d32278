/*
 * Climbs the parent links, testing the object itself first; null ends the climb.
 */
#include "tasks/task_of.h"

#include "tasks/task.h"

Task* owningTask(const QObject* object)
{
    for (QObject* at = const_cast<QObject*>(object); at; at = at->parent()) {
        if (auto* task = qobject_cast<Task*>(at)) return task;
    }
    return nullptr;
}
