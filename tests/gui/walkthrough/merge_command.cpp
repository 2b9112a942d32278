// merge OUT IN...: chooses merging on the start page, adds each IN in its
// own round of the add dialog in the given order, goes on to the Merge
// Settings page, answers its output dialog with OUT, queues the task and
// waits for it; prints "status: NAME: STATUS" whenever the task's row
// appears or changes status, and the merge list's rows once they are in.

#include <iostream>

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/registry/service_manager.h"
#include "fakes/recording_file_chooser.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/task_status_lines.h"

namespace {

constexpr int mergeTimeoutMs = 1800000;

bool isVisible(PageDriver& pages, const QString& name)
{
    auto* page = qobject_cast<QQuickItem*>(pages.find(name));
    return page && page->isVisible();
}

// One round of the add dialog, until the loader has ended (a refused file's
// message is printed).
bool addTileset(PageDriver& pages, fakes::RecordingFileChooser& chooser, const QString& path)
{
    QObject* loading = pages.windowObject("loading");
    SignalCounter loads(loading, SIGNAL(isLoadingChanged(bool, bool)));
    chooser.answers = {{path}};
    if (!pages.click(QStringLiteral("addTilesetButton"))) return false;
    return pages.waitFor([&] { return loads.count() >= 2 && !loading->property("isLoading").toBool(); },
                         PageDriver::stepTimeoutMs);
}

bool queueMerge(PageDriver& pages, fakes::RecordingFileChooser& chooser, const QString& output,
                const QStringList& inputs)
{
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!pages.waitFor([&] { return tasks->active() != nullptr; }, PageDriver::stepTimeoutMs)) return false;
    MergeTilesService* merger = tasks->active()->merger();
    if (!pages.click(QStringLiteral("mergeTilesButton"))) return false;
    for (const QString& input : inputs)
        if (!addTileset(pages, chooser, input)) return false;
    for (const QString& line : PageDriver::rowLines(merger)) std::cout << "tileset: " << line.toStdString() << '\n';
    if (!pages.click(QStringLiteral("mergeInputNextButton")) ||
        !pages.waitFor([&] { return isVisible(pages, QStringLiteral("MergeSettingsPage")); }, PageDriver::stepTimeoutMs))
        return false;
    chooser.answers = {{output}};
    if (!pages.click(QStringLiteral("mergeSettingsNextButton"))) return false;
    return pages.waitFor([&] { return isVisible(pages, QStringLiteral("TasksPage")); }, PageDriver::stepTimeoutMs);
}

int runMerge(PageDriver& pages, const QStringList& arguments)
{
    if (arguments.size() < 2) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    QStringList paths;
    for (const QString& argument : arguments) paths << QFileInfo(argument).absoluteFilePath();
    fakes::RecordingFileChooser chooser;  // installed while it lives
    MessageAnswers messages(pages, false);
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    printTaskStatuses(tasks, &pages);
    bool ended = false;
    if (pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs) &&
        queueMerge(pages, chooser, paths.first(), paths.mid(1))) {
        ended = pages.waitFor([&] {
            if (pages.windowClosed() || pages.quitting()) return true;
            if (tasks->running()) return false;
            for (Task* task : tasks->taskList())
                if (task->status() == Task::StateReady || task->status() == Task::StateProcessing) return false;
            return true;
        }, mergeTimeoutMs);
    } else {
        std::cerr << "walkthrough: the merge was not queued\n";
    }
    return ended ? 0 : 1;
}

const CommandRegistration merge({QStringLiteral("merge"), QStringLiteral("OUT IN..."), runMerge});

}  // namespace
