// vector TASK.vlp [--save COPY.vlp]: opens the saved task, walks from the
// Input Page to the Output Vector Tiles Page and prints
// "layer: NAME | DETAILS | DESCRIPTION" for each output layer (line breaks
// as ", "), saves the task as COPY when asked, then goes on to the Vector
// Output Settings Page and, once its preparation ended, prints
// "metadata: NAME = VALUE" for each row of its metadata table as that first
// visit shows it, then goes on, queues the task, waits for it to end and
// prints "status: NAME: STATUS" for it.

#include <iostream>

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include "fakes/recording_file_chooser.h"
#include "app/registry/service_manager.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {


bool vectorPageShown(PageDriver& pages, const char* objectName)
{
    return pages.waitFor([&] {
        auto* page = qobject_cast<QQuickItem*>(pages.find(QLatin1String(objectName)));
        return page && page->isVisible();
    }, PageDriver::stepTimeoutMs);
}

bool loadTask(PageDriver& pages, fakes::RecordingFileChooser& chooser, TasksService* tasks, const QString& file)
{
    Task* task = tasks->active();
    if (!task) return false;
    chooser.answers = {QStringList{file}};
    QObject* loading = task->loading();
    SignalCounter loadingChanges(loading, SIGNAL(isLoadingChanged(bool, bool)));
    tasks->loadTask();
    return pages.waitFor([&] { return loadingChanges.count() >= 2 && !loading->property("isLoading").toBool(); },
                         PageDriver::stepTimeoutMs) &&
           vectorPageShown(pages, "InputPage");
}

void printLayers(const OutputLayersService* layers)
{
    for (int row = 0; row < layers->rowCount(); ++row) {
        const QModelIndex index = layers->index(row, 0);
        QString details = index.data(OutputLayersService::DetailsRole).toString();
        details.replace(QLatin1String("\r\n"), QLatin1String(", "));
        std::cout << "layer: " << index.data(Qt::DisplayRole).toString().toStdString() << " | "
                  << details.toStdString() << " | "
                  << index.data(OutputLayersService::DescriptionRole).toString().toStdString() << '\n';
    }
    std::cout.flush();
}

// The rows of the page's metadata table as its fields show them.
bool printMetadataRows(PageDriver& pages)
{
    QQuickItem* list = pages.item(QStringLiteral("metadataList"));
    const int count = list ? list->property("count").toInt() : 0;
    for (int row = 0; row < count; ++row) {
        QQuickItem* delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
        const QList<QQuickItem*> fields = delegate ? delegate->childItems() : QList<QQuickItem*>();
        if (fields.size() < 2) return false;
        std::cout << "metadata: " << fields.at(0)->property("text").toString().toStdString() << " = "
                  << fields.at(1)->property("text").toString().toStdString() << '\n';
    }
    std::cout.flush();
    return count > 0;
}

bool waitUntilVectorDone(PageDriver& pages, TasksService* tasks)
{
    return pages.waitFor([&] {
        if (pages.windowClosed() || pages.quitting()) return true;
        if (tasks->running()) return false;
        for (const Task* task : tasks->taskList()) {
            const int status = task->status();
            if (status == Task::StateReady || status == Task::StateProcessing) return false;
        }
        return true;
    }, PageDriver::renderTimeoutMs);
}

int walk(PageDriver& pages, fakes::RecordingFileChooser& chooser, const QString& file, const QString& copy)
{
    TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, PageDriver::stepTimeoutMs)) return 1;
    if (!loadTask(pages, chooser, tasks, file)) return 1;
    Task* task = tasks->active();
    if (!pages.click(QStringLiteral("inputNextButton")) || !vectorPageShown(pages, "OutputVectorTilesPage")) return 1;
    pages.settle(100);
    printLayers(task->outputLayers());
    if (!copy.isEmpty()) {
        chooser.answers = {QStringList{copy}};
        task->tiler()->saveTask();
        // Written on a worker.
        if (!pages.waitFor([&] { return QFileInfo::exists(copy); }, PageDriver::stepTimeoutMs)) return 1;
    }
    if (!pages.click(QStringLiteral("outputVectorTilesNextButton")) || !vectorPageShown(pages, "VectorOutputSettingsPage"))
        return 1;
    // The output dialog answers with the task's own output.
    chooser.answers = {QStringList{task->tiler()->output()}};
    // NEXT waits for the layers of the job's preparation.
    if (!pages.waitFor([&] { return !task->tiler()->preparing(); }, PageDriver::loadTimeoutMs)) return 1;
    if (!printMetadataRows(pages)) return 1;
    if (!pages.click(QStringLiteral("vectorSettingsNextButton")) || !vectorPageShown(pages, "TasksPage")) return 1;
    const bool ended = waitUntilVectorDone(pages, tasks);
    for (int row = 0; row < tasks->rowCount(); ++row) {
        const QModelIndex index = tasks->index(row);
        std::cout << "status: " << index.data(Qt::DisplayRole).toString().toStdString() << ": "
                  << index.data(TasksService::StatusRole).toString().toStdString() << '\n';
    }
    return ended ? 0 : 1;
}

bool parseVectorArguments(const QStringList& arguments, QString& file, QString& copy)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--save") && i + 1 < arguments.size())
            copy = QFileInfo(arguments.at(++i)).absoluteFilePath();
        else if (argument.startsWith(QLatin1String("--")) || !file.isEmpty())
            return false;
        else
            file = QFileInfo(argument).absoluteFilePath();
    }
    return !file.isEmpty();
}

int runVector(PageDriver& pages, const QStringList& arguments)
{
    QString file;
    QString copy;
    if (!parseVectorArguments(arguments, file, copy)) {
        std::cerr << CommandTable::usage().toStdString() << '\n';
        return 2;
    }
    fakes::RecordingFileChooser chooser;
    MessageAnswers messages(pages, false);
    return walk(pages, chooser, file, copy);
}

const CommandRegistration vector({QStringLiteral("vector"), QStringLiteral("TASK.vlp [--save COPY.vlp]"), runVector});

}  // namespace
