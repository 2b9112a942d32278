#pragma once
// The support report.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class Namespace;
class TasksService;
class CloudService;
class PageHistoryService;
class RenderService;
class ErrorService;

class ReportService : public QObject {
    Q_OBJECT

public:
    explicit ReportService(QObject* parent = nullptr);

private:
    Namespace* namespace_ = nullptr;
    TasksService* tasksService_ = nullptr;
    CloudService* cloudService_ = nullptr;
    PageHistoryService* pageHistoryService_ = nullptr;
    RenderService* renderService_ = nullptr;
    ErrorService* errorService_ = nullptr;
};
