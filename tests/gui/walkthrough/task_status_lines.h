#pragma once
// Prints "status: TASK: STATUS" for every task the queue adds and every
// status change after, for as long as `context` lives.

class QObject;
class TasksService;

void printTaskStatuses(TasksService* tasks, QObject* context);
