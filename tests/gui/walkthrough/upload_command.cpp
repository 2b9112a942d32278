// upload FILE --to velmora|amazon|google|azure [--title T] [--bucket B]
// [--cancel-when STATUS] [--view-map] [--swap-with OTHER]: prints the cloud
// account once a stored token's sign-in has ended, then goes the upload
// pages: UPLOAD TILES, the add dialog answered with FILE, the destination
// (bucket credentials come from the environment; OTHER, when given, is moved
// over FILE once the page took it), the bucket and title when given, the queue. Prints
// "status: TITLE: STATUS" whenever the task's row appears or changes status;
// with --cancel-when, "Cancel task" is clicked when the task first shows
// STATUS and the program runs 10 s more. At the end it prints
// "link: URL" for a finished upload and "report: TEXT" for the others.
// With --view-map, the finished upload's "View map" shows the published
// tile set ("remote: TITLE | TILEJSON ADDRESS" once its document came), and
// its map's BASEMAP opens the basemap dialog ("basemaps: N" rows), which is
// closed again.

#include <iostream>

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/registry/service_manager.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "walkthrough/task_status_lines.h"
#include "walkthrough/upload_walk.h"

namespace {

constexpr int uploadTimeoutMs = 600000;
constexpr int afterCancelMs = 10000;

bool ended(const Task* task)
{
    switch (task->status()) {
    case Task::StateFinished:
    case Task::StateCancelled:
    case Task::StateUploadingError:
    case Task::StateProcessingError: return true;
    default: return false;
    }
}

// Chooses the task in the list and clicks its "Cancel task".
bool cancelTask(PageDriver& pages, TasksService* tasks, Task* task)
{
    tasks->setOptions(task);
    pages.settle(200);
    std::cout << "cancel: " << Task::statusText(task->status()).toStdString() << std::endl;
    return pages.click(QStringLiteral("cancelTaskButton"));
}

// Waits for the end of the upload, cancelling it at the status asked for.
bool followUpload(PageDriver& pages, TasksService* tasks, const QString& cancelWhen)
{
    Task* task = upload::uploadTask();
    if (!task) return false;
    if (!cancelWhen.isEmpty()) {
        const bool reached = pages.waitFor([&] {
            return Task::statusText(task->status()) == cancelWhen || ended(task);
        }, uploadTimeoutMs);
        if (!reached || ended(task) || !cancelTask(pages, tasks, task)) {
            std::cerr << "walkthrough: the task was not cancelled at " << cancelWhen.toStdString() << '\n';
            return false;
        }
        pages.settle(afterCancelMs);
    }
    if (!pages.waitFor([&] { return ended(task) || pages.windowClosed(); }, uploadTimeoutMs)) return false;
    if (task->status() == Task::StateFinished) {
        std::cout << "link: " << task->browserUrl().toStdString() << std::endl;
    } else {
        tasks->setOptions(task);
        std::cout << "report: " << MessageAnswers::oneLine(tasks->optionsTaskReport(), true).toStdString()
                  << std::endl;
    }
    return true;
}

bool pageShown(PageDriver& pages, const QString& page)
{
    return pages.waitFor([&] { return upload::isShown(pages, page); }, PageDriver::stepTimeoutMs);
}

// The published tile set on its page, and the basemap dialog of its map.
bool viewMap(PageDriver& pages, TasksService* tasks)
{
    Task* task = upload::uploadTask();
    if (!task || task->status() != Task::StateFinished) return false;
    tasks->setOptions(task);
    if (!pageShown(pages, QStringLiteral("viewRemoteButton")) || !pages.click(QStringLiteral("viewRemoteButton")) ||
        !pageShown(pages, QStringLiteral("ViewRemotePage")))
        return false;
    QObject* preview = pages.object(QStringLiteral("viewRemotePreview"));
    QQuickItem* basemaps = nullptr;
    if (!pages.waitFor([&] {
            auto* map = preview->property("item").value<QQuickItem*>();
            basemaps = map ? map->findChild<QQuickItem*>(QStringLiteral("basemapOpenButton")) : nullptr;
            return basemaps && basemaps->isVisible() && basemaps->isEnabled();
        }, PageDriver::stepTimeoutMs)) {
        std::cerr << "walkthrough: the published tile set's map did not come\n";
        return false;
    }
    const auto text = [&](const char* name) { return pages.object(QLatin1String(name))->property("text").toString().toStdString(); };
    std::cout << "remote: " << text("viewRemoteTitle") << " | " << text("viewRemoteAddress") << std::endl;
    QObject* dialog = pages.object(QStringLiteral("basemapDialog"));
    if (!pages.click(basemaps) || !pages.waitFor([&] { return dialog->property("opened").toBool(); }, PageDriver::stepTimeoutMs))
        return false;
    auto* list = qobject_cast<QAbstractItemModel*>(pages.contextObject("basemap"));
    std::cout << "basemaps: " << (list ? list->rowCount() : -1) << std::endl;
    return QMetaObject::invokeMethod(dialog, "close") && pages.click(QStringLiteral("viewRemoteBackButton")) &&
           pageShown(pages, QStringLiteral("TasksPage"));
}

int runUpload(PageDriver& pages, const QStringList& arguments)
{
    upload::Request request;
    QString error;
    if (!upload::parseArguments(arguments, request, error)) {
        std::cerr << error.toStdString() << '\n' << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    request.file = QFileInfo(request.file).absoluteFilePath();
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    printTaskStatuses(tasks, &pages);
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs) ||
        !upload::printAccount(pages) || !upload::queueUpload(pages, chooser, request)) {
        std::cerr << "walkthrough: the upload was not queued\n";
        return 1;
    }
    if (!followUpload(pages, tasks, request.cancelWhen)) return 1;
    return !request.viewMap || viewMap(pages, tasks) ? 0 : 1;
}

const CommandRegistration upload({QStringLiteral("upload"),
    QStringLiteral("FILE --to velmora|amazon|google|azure [--title T] [--bucket B] [--cancel-when STATUS] "
                   "[--view-map] [--swap-with OTHER]"),
    runUpload});

}  // namespace
