#include "tasks/settings_connection.h"

#include "app/settings/settings_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"

namespace {

QList<Task*> queuedAndEdited(const TasksService& tasks)
{
    return tasks.tasks(TasksService::QueuedNotStarted | TasksService::BeingEdited);
}

// The task being edited, and the queued ones when the user agrees.
QList<Task*> tasksToUpdate(SettingsService& settings, const TasksService& tasks)
{
    QList<Task*> selected;
    if (tasks.hasPendingTasks() && settings.confirmApplyToQueuedTasks())
        selected += tasks.tasks(TasksService::QueuedNotStarted);
    selected += tasks.tasks(TasksService::BeingEdited);
    return selected;
}

// Every task takes the reset settings; the edited one also drops its own
// task defaults.
void applyReset(const SettingsService& settings, const TasksService& tasks)
{
    for (Task* task : queuedAndEdited(tasks)) task->tiler()->applyAppSettings();
    for (Task* task : tasks.tasks(TasksService::BeingEdited)) {
        TilerService* tiler = task->tiler();
        tiler->setResampling(settings.resampling());
        tiler->unsetOverviewsResampling();
        tiler->unsetTilingScheme();
        tiler->unsetSparseOutput();
        tiler->setMBTilesCompatibility(settings.MBTilesCompatibility());
        tiler->unsetSrsSaveEpsg();
    }
}

}  // namespace

void connectSettingsToTasks(SettingsService& settings, TasksService& tasks)
{
    SettingsService* from = &settings;
    TasksService* to = &tasks;
    QObject::connect(from, &SettingsService::appSettingsSaved, to, [from, to] {
        for (Task* task : tasksToUpdate(*from, *to)) task->tiler()->applyAppSettings();
    }, Qt::DirectConnection);
    QObject::connect(from, &SettingsService::resettingDefaults, to, [to] {
        for (Task* task : queuedAndEdited(*to)) task->tiler()->settingsUnsetAppLevel();
    }, Qt::DirectConnection);
    QObject::connect(from, &SettingsService::defaultsReset, to, [from, to] { applyReset(*from, *to); },
                     Qt::DirectConnection);
    // The watermark configured at start-up is read after the tasks were
    // made: they take it as a new task would.
    QObject::connect(from, &SettingsService::configuredWatermarkLoaded, to, [to] {
        for (Task* task : queuedAndEdited(*to)) task->tiler()->loadAppSettings(false);
    }, Qt::DirectConnection);
    QObject::connect(from, &SettingsService::watermarkOpacityUnset, to, [to] {
        for (Task* task : queuedAndEdited(*to)) task->tiler()->unsetWatermarkOpacity();
    }, Qt::DirectConnection);
}
