#pragma once
// A task being edited whose inputs record what they are handed.

#include <QList>
#include <QUrl>

#include "sources/inputs/list/source_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace fakes {

class RecordingSourceService : public SourceService {
public:
    using SourceService::insertOpenedSource;
    using SourceService::SourceService;
    void parseAndStart(const QList<QUrl>& urls, bool appStart) override
    {
        handed.append(urls);
        startFlags.append(appStart);
    }
    QList<QList<QUrl>> handed;
    QList<bool> startFlags;
};

class RecordingSourcesTask : public Task {
public:
    explicit RecordingSourcesTask(QObject* parent = nullptr)
        : Task(parent), sources_(new RecordingSourceService(this)) {}
    SourceService* sources() const override { return sources_; }
    RecordingSourceService* recording() const { return sources_; }

private:
    RecordingSourceService* sources_;
};

// A task queue whose task being edited is set by the test (or none).
class EditedTaskService : public TasksService {
public:
    using TasksService::TasksService;
    Task* active() const override { return edited; }
    Task* edited = nullptr;
};

}  // namespace fakes
