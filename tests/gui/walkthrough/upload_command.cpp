// upload FILE --to velmora|amazon|google|azure [--title T] [--bucket B]
// [--cancel-when STATUS] [--swap-with OTHER]: prints the cloud account once
// a stored token's sign-in has ended, then goes the upload pages: UPLOAD
// TILES, the add dialog answered with FILE, the destination (bucket
// credentials come from the environment; OTHER, when given, is moved over
// FILE once the page took it), the bucket and title when given, the queue. Prints
// "status: TITLE: STATUS" whenever the task's row appears or changes status;
// with --cancel-when, "Cancel task" is clicked when the task first shows
// STATUS and the program runs 10 s more. At the end it prints
// "link: URL" for a finished upload and "report: TEXT" for the others.

#include <iostream>

#include <QAbstractItemModel>
#include <QFileInfo>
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
    return followUpload(pages, tasks, request.cancelWhen) ? 0 : 1;
}

const CommandRegistration upload({QStringLiteral("upload"),
    QStringLiteral("FILE --to velmora|amazon|google|azure [--title T] [--bucket B] [--cancel-when STATUS] "
                   "[--swap-with OTHER]"),
    runUpload});

}  // namespace
