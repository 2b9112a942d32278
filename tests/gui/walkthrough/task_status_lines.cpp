/*
 * Listens to the task model and prints a row's name and status when it is inserted or its status
 * role changes, with context as the receiver that bounds both connections.
 */
#include "walkthrough/task_status_lines.h"

#include <iostream>

#include "tasks/tasks_service.h"

namespace {

void printTaskStatus(TasksService* tasks, int row)
{
    const QModelIndex at = tasks->index(row);
    std::cout << "status: " << at.data(Qt::DisplayRole).toString().toStdString() << ": "
              << at.data(TasksService::StatusRole).toString().toStdString() << std::endl;
}

}  // namespace

void printTaskStatuses(TasksService* tasks, QObject* context)
{
    QObject::connect(tasks, &QAbstractItemModel::rowsInserted, context,
                     [tasks](const QModelIndex&, int first, int) { printTaskStatus(tasks, first); });
    QObject::connect(tasks, &QAbstractItemModel::dataChanged, context,
                     [tasks](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                         // Changes to other roles would only repeat the status already printed, so
                         // they are passed over.
                         if (roles.contains(TasksService::StatusRole)) printTaskStatus(tasks, topLeft.row());
                     });
}
