// render TASK.vlp... [--cancel|--quit] [--output PATH] [--view COLOUR]
//        [--screenshot PNG]: queues each saved task through the pages (start
// page, File > Open task..., the Input page the loader moves to, the
// wizard's pages, Tasks page), prints "status: NAME: STATUS" whenever a task
// row appears or changes status and, at the end, "report: NAME: LINE" for
// every report line of each listed task. The output dialog is answered with
// PATH, else with the task's own output. With --view, each finished task's
// "View result" opens its completion page, and "view: NAME: PAGE: tiles
// shown" (or "no tiles") says whether the map shows the tiles' colour.
//
// save TASK.vlp COPY.vlp: opens a saved task and saves it with the
// program's save command.

#include <iostream>

#include <QAbstractItemModel>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "app/registry/service_manager.h"
#include "e2e/raster_colour.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {


constexpr int drawTimeoutMs = 120000;  // a loaded machine draws the first tiles late
// Enough of the window in the tiles' colour to be the tiles, not a speck.
constexpr int tilePixels = 2000;

struct RenderOptions {
    QStringList files;
    bool cancel = false;
    bool quit = false;
    QString output;
    QColor view;
    QString screenshot;
};

bool parse(const QStringList& arguments, RenderOptions& options)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--cancel")) options.cancel = true;
        else if (argument == QLatin1String("--quit")) options.quit = true;
        else if (argument == QLatin1String("--screenshot") && i + 1 < arguments.size()) options.screenshot = arguments.at(++i);
        else if (argument == QLatin1String("--output") && i + 1 < arguments.size())
            options.output = QFileInfo(arguments.at(++i)).absoluteFilePath();
        else if (argument == QLatin1String("--view") && i + 1 < arguments.size()) {
            options.view = QColor(arguments.at(++i));
            if (!options.view.isValid()) return false;
        }
        else if (argument.startsWith(QLatin1String("--"))) return false;
        else options.files << QFileInfo(argument).absoluteFilePath();
    }
    return !options.files.isEmpty() && !(options.cancel && options.quit);
}

TasksService* queue(PageDriver&) { return ServiceManager::instance()->get<TasksService>(); }

void printStatus(TasksService* tasks, int row)
{
    const QModelIndex index = tasks->index(row);
    std::cout << "status: " << index.data(Qt::DisplayRole).toString().toStdString() << ": "
              << index.data(TasksService::StatusRole).toString().toStdString() << '\n';
    std::cout.flush();
}

// Prints each row as it appears and each change of its status.
void followStatuses(TasksService* tasks, QObject* context)
{
    QObject::connect(tasks, &QAbstractItemModel::rowsInserted, context,
                     [tasks](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row) printStatus(tasks, row);
                     });
    QObject::connect(tasks, &QAbstractItemModel::dataChanged, context,
                     [tasks](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                         if (roles.contains(TasksService::StatusRole)) printStatus(tasks, topLeft.row());
                     });
}

void printReports(TasksService* tasks)
{
    for (int row = tasks->rowCount() - 1; row >= 0; --row) {
        Task* task = tasks->taskList().at(row);
        const QString name = tasks->index(row).data(Qt::DisplayRole).toString();
        for (const QString& line : task->reportText().split(QStringLiteral("<br>")))
            std::cout << "report: " << name.toStdString() << ": " << line.toStdString() << '\n';
    }
    std::cout.flush();
}

bool isUnfinished(int status)
{
    return status == Task::StateReady || status == Task::StateProcessing || status == Task::StateUploading ||
           status == Task::StateCloudProcessing;
}

bool pageShown(PageDriver& pages, const QString& page)
{
    return pages.waitFor([&] { auto* item = qobject_cast<QQuickItem*>(pages.find(page));
                               return item && item->isVisible(); }, PageDriver::stepTimeoutMs);
}

// Opens the saved task in the task being edited with File > Open task...
// and waits for its load, which ends on the Input page.
bool openSavedTask(PageDriver& pages, ListedChooser& chooser, const QString& file)
{
    TasksService* tasks = queue(pages);
    if (!tasks->active() && !pages.click(QStringLiteral("addNewTaskButton"))) return false;
    Task* task = tasks->active();
    QObject* action = pages.object(QStringLiteral("openTaskAction"));
    if (!task || !action || !action->property("enabled").toBool()) return false;
    chooser.answers = {file};
    QObject* loading = task->loading();
    SignalCounter loadingChanges(loading, SIGNAL(isLoadingChanged(bool, bool)));
    QMetaObject::invokeMethod(action, "trigger");
    return pages.waitFor(
               [&] { return loadingChanges.count() >= 2 && !loading->property("isLoading").toBool(); }, PageDriver::stepTimeoutMs) &&
           pageShown(pages, QStringLiteral("InputPage"));
}

// One file along the wizard: open it, pass the pages, queue it.
bool queueFile(PageDriver& pages, ListedChooser& chooser, const QString& file, const QString& output)
{
    TasksService* tasks = queue(pages);
    if (!tasks->active()) {
        if (!pages.click(QStringLiteral("addNewTaskButton"))) return false;
        if (!tasks->active()) return true;  // refused: its message is printed
    }
    if (!openSavedTask(pages, chooser, file)) return false;
    // The output dialog of the settings pages.
    chooser.answers = {output.isEmpty() ? tasks->active()->tiler()->output() : output};
    for (const char* next : {"inputNextButton", "outputFormatNextButton", "outputSettingsNextButton"}) {
        const QString name = QString::fromLatin1(next);
        if (!pages.waitFor([&] { auto* button = qobject_cast<QQuickItem*>(pages.find(name));
                                 return button && button->isVisible(); }, PageDriver::stepTimeoutMs)
            || !pages.click(name))
            return false;
    }
    return pageShown(pages, QStringLiteral("TasksPage"));
}

// Each finished task's "View result", as a user opens it from the list,
// then BACK to the list.
void viewResults(PageDriver& pages, const QColor& colour)
{
    TasksService* tasks = queue(pages);
    for (int row = 0; row < tasks->rowCount(); ++row) {
        if (tasks->taskList().at(row)->status() != Task::StateFinished) continue;
        const std::string name = tasks->index(row).data(Qt::DisplayRole).toString().toStdString();
        if (!pages.click(QStringLiteral("taskRow%1").arg(row)) ||
            !pageShown(pages, QStringLiteral("viewResultButton")) || !pages.click(QStringLiteral("viewResultButton"))) {
            std::cout << "view: " << name << ": no View result" << std::endl;
            continue;
        }
        // Whichever completion page the result has: waiting for each in turn
        // would sit out the step timeout on the one that never comes.
        QString page;
        pages.waitFor([&] {
            for (const QString& candidate : {QStringLiteral("CompletePageFolder"), QStringLiteral("CompletePagePackage")}) {
                auto* item = qobject_cast<QQuickItem*>(pages.find(candidate));
                if (item && item->isVisible()) page = candidate;
            }
            return !page.isEmpty();
        }, PageDriver::stepTimeoutMs);
        QImage picture;
        const bool drawn = !page.isEmpty() && pages.waitForPicture(pages.window(), [&](const QImage& shown) {
            return e2e::pixelsOfColour(shown, colour) >= tilePixels;
        }, drawTimeoutMs, &picture);
        std::cout << "view: " << name << ": " << page.toStdString() << ": " << (drawn ? "tiles shown" : "no tiles")
                  << std::endl;
        if (!drawn) {
            const DriverFileScope driver;
            picture.save(QStringLiteral("view-%1.png").arg(row));
        }
        if (!page.isEmpty()) pages.click(page + QStringLiteral("BackButton"));
        pageShown(pages, QStringLiteral("TasksPage"));
    }
}

bool waitUntilDone(PageDriver& pages)
{
    TasksService* tasks = queue(pages);
    return pages.waitFor([&] {
        if (pages.windowClosed() || pages.quitting()) return true;
        if (tasks->running()) return false;
        for (Task* task : tasks->taskList())
            if (isUnfinished(task->status())) return false;
        return true;
    }, PageDriver::renderTimeoutMs);
}

int runRender(PageDriver& pages, const QStringList& arguments)
{
    RenderOptions options;
    if (!parse(arguments, options)) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    TasksService* tasks = queue(pages);
    followStatuses(tasks, &pages);
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs)) return 1;
    for (const QString& file : options.files) {
        if (!queueFile(pages, chooser, file, options.output)) {
            std::cerr << "walkthrough: " << file.toStdString() << " was not queued\n";
            return 1;
        }
    }
    if (!options.screenshot.isEmpty()) {
        const DriverFileScope driver;
        pages.window()->grabWindow().save(options.screenshot);
    }
    if (options.cancel || options.quit) {
        Task* first = tasks->taskList().isEmpty() ? nullptr : tasks->taskList().last();
        pages.waitFor([&] { return !first || first->status() != Task::StateReady; }, PageDriver::stepTimeoutMs);
        if (first && first->status() == Task::StateProcessing) {
            if (options.cancel) {
                tasks->setOptions(first);
                pages.click(QStringLiteral("cancelTaskButton"));
            } else {
                pages.closeWindow();
            }
        }
    }
    const bool ended = waitUntilDone(pages);
    pages.settle(100);  // past the turn in which a next task would start
    if (!pages.windowClosed() && !pages.quitting()) {
        printReports(tasks);
        if (options.view.isValid()) viewResults(pages, options.view);
    }
    return ended ? 0 : 1;
}

int runSave(PageDriver& pages, const QStringList& arguments)
{
    if (arguments.size() != 2) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    const bool opened = pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs) &&
                        openSavedTask(pages, chooser, QFileInfo(arguments.at(0)).absoluteFilePath());
    bool saved = false;
    if (opened) {
        const QString copy = QFileInfo(arguments.at(1)).absoluteFilePath();
        chooser.answers = {copy};
        queue(pages)->active()->tiler()->saveTask();
        // Written on a worker.
        saved = pages.waitFor([&] { return QFileInfo::exists(copy); }, PageDriver::stepTimeoutMs);
    }
    return saved ? 0 : 1;
}

const CommandRegistration render({QStringLiteral("render"),
                                  QStringLiteral("TASK.vlp... [--cancel|--quit] [--output PATH] [--view COLOUR] "
                                                 "[--screenshot PNG]"),
                                  runRender});
const CommandRegistration save({QStringLiteral("save"), QStringLiteral("TASK.vlp COPY.vlp"), runSave});

}  // namespace
