#include "tasks/task.h"

#include "tasks/tiler_service.h"

Task::Task(QObject* parent) : QObject(parent), tiler_(new TilerService(this)) {}

int Task::workflow() const { return None; }

TilerService* Task::tiler() const { return tiler_; }
