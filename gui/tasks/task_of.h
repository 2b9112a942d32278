#pragma once
// The task a per-task object belongs to: the object itself or its nearest
// ancestor that is a Task; null for an object outside any task.

class QObject;
class Task;

Task* owningTask(const QObject* object);
