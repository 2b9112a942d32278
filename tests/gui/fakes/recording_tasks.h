/*
 * The queue service owns one log and passes its address through each task it makes to that task's
 * tiler. Calls on different tasks therefore land in a single list in the order they were made,
 * which lets a test check the order across tasks as well as within one.
 */
#pragma once
// Recording stand-ins of the task side: every call is appended to a shared
// log as "<task name>: <operation>[(argument)]".

#include <QList>
#include <QString>
#include <QStringList>

#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace fakes {

class RecordingTilerService : public TilerService {
public:
    RecordingTilerService(const QString& name, QStringList* log, QObject* parent)
        : TilerService(parent), name_(name), log_(log) {}

    void applyAppSettings() override { record(QStringLiteral("applyAppSettings")); }
    // The flag is not recorded, so a test cannot tell the two variants apart from the log.
    void loadAppSettings(bool) override { record(QStringLiteral("loadAppSettings")); }
    void settingsUnsetAppLevel() override { record(QStringLiteral("settingsUnsetAppLevel")); }
    void setResampling(int code) override { record(QStringLiteral("setResampling(%1)").arg(code)); }
    void setMBTilesCompatibility(bool flag) override
    {
        // The flag is written as a number: true on task A gives "A: setMBTilesCompatibility(1)".
        record(QStringLiteral("setMBTilesCompatibility(%1)").arg(flag));
    }
    void unsetOverviewsResampling() override { record(QStringLiteral("unsetOverviewsResampling")); }
    void unsetTilingScheme() override { record(QStringLiteral("unsetTilingScheme")); }
    void unsetSparseOutput() override { record(QStringLiteral("unsetSparseOutput")); }
    void unsetSrsSaveEpsg() override { record(QStringLiteral("unsetSrsSaveEpsg")); }
    void unsetWatermarkOpacity() override { record(QStringLiteral("unsetWatermarkOpacity")); }

private:
    void record(const QString& call) { log_->append(name_ + QStringLiteral(": ") + call); }

    QString name_;
    QStringList* log_;
};

class RecordingTask : public Task {
public:
    RecordingTask(const QString& name, QStringList* log, QObject* parent)
        : Task(parent), tiler_(new RecordingTilerService(name, log, this)) {}

    TilerService* tiler() const override { return tiler_; }

private:
    // A child of the task, deleted along with it.
    RecordingTilerService* tiler_;
};

// A queue with queued tasks that have not started and, optionally, a task
// being edited.
class RecordingTasksService : public TasksService {
public:
    explicit RecordingTasksService(QObject* parent = nullptr) : TasksService(parent) {}

    RecordingTask* addQueued(const QString& name)
    {
        // Parented to the service, which deletes any task still present when it is destroyed
        // itself.
        queued_.append(new RecordingTask(name, &log, this));
        return queued_.last();
    }
    void clearQueued()
    {
        // Pointers returned by `addQueued()` are invalid after this, while the entries their
        // tilers logged remain.
        qDeleteAll(queued_);
        queued_.clear();
    }
    RecordingTask* setEdited(const QString& name)
    {
        // A task set earlier is no longer reported as edited but lives on as a child of the
        // service.
        edited_ = new RecordingTask(name, &log, this);
        return edited_;
    }

    Task* active() const override { return edited_; }
    QList<Task*> tasks(int flags) const override
    {
        QList<Task*> selected;
        // Flags combine: with both bits set, queued tasks come first in the order added and the
        // edited one last. Other bits select nothing.
        if (flags & QueuedNotStarted) {
            for (RecordingTask* task : queued_) selected.append(task);
        }
        if ((flags & BeingEdited) && edited_) selected.append(edited_);
        return selected;
    }
    // The edited task alone does not count as pending.
    bool hasPendingTasks() const override { return !queued_.isEmpty(); }

    QStringList log;

private:
    QList<RecordingTask*> queued_;
    RecordingTask* edited_ = nullptr;
};

}  // namespace fakes
