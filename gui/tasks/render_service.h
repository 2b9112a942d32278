#pragma once
// Runs the renders of the task queue.
// For now a stand-in: it finds the services it works with and logs each
// call, doing nothing else.

#include <QObject>

class AnalyticsService;
class ErrorService;

class RenderService : public QObject {
    Q_OBJECT

public:
    explicit RenderService(QObject* parent = nullptr);

private:
    AnalyticsService* analyticsService_ = nullptr;
    ErrorService* errorService_ = nullptr;
};
