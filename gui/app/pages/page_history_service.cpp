#include "app/pages/page_history_service.h"

#include <QDebug>

#include "app/registry/service_manager.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

PageHistoryService::PageHistoryService(QObject* parent)
    : QObject(parent),
      names_{QStringLiteral("Create Tiles Page"), QStringLiteral("Input Page"),
             QStringLiteral("Upload Input Page"), QStringLiteral("Select Upload Page"),
             QStringLiteral("Output Format Page"), QStringLiteral("Output Coordinates Page"),
             QStringLiteral("Output Vector Tiles Page"), QStringLiteral("Output Settings Page"),
             QStringLiteral("File based zooms Page"), QStringLiteral("Vector Output Settings Page"),
             QStringLiteral("Color Picker Page"), QStringLiteral("Georeferencer Page"),
             QStringLiteral("CloudPush Page"), QStringLiteral("Velmora Upload Page"),
             QStringLiteral("Complete Page Folder"), QStringLiteral("Complete Page Package"),
             QStringLiteral("View Remote Page"), QStringLiteral("Merge Input Page"),
             QStringLiteral("Merge Settings Page"), QStringLiteral("Tasks Page"),
             QStringLiteral("Continue Back Page")}
{
}

void PageHistoryService::insertPage(int page)
{
    if (page < 0 || page >= PageCount) {
        qWarning() << "Page history: no page" << page;
        return;
    }
    stack_.append(page);
    log_.append(page);
}

int PageHistoryService::goBack()
{
    if (stack_.size() < 2) {
        qInfo() << "Page history: Back with" << stack_.size() << "pages goes to the Tasks page";
        stack_ = {TasksPage};
    } else {
        stack_.removeLast();
    }
    log_.append(stack_.last());
    return stack_.last();
}

int PageHistoryService::currentPage() const { return stack_.isEmpty() ? 0 : stack_.last(); }

void PageHistoryService::printHistory() const
{
    qDebug().noquote() << "Page flow:" << pageFlowText();
}

void PageHistoryService::resetHistory(bool proceed)
{
    stack_ = {TasksPage, CreateTilesPage};
    if (proceed) show(CreateTilesPage);
}

void PageHistoryService::finishLoadTask()
{
    resetHistory(false);
    stack_.append(InputPage);
    show(InputPage);
}

void PageHistoryService::edit()
{
    stack_.clear();
    const TasksService* tasks = ServiceManager::instance()->get<TasksService>();
    const Task* task = tasks ? tasks->active() : nullptr;
    if (!task) return;
    int page = -1;
    switch (task->workflow()) {
    case Task::Rendering: page = InputPage; break;
    case Task::Merging: page = MergeInputPage; break;
    case Task::Uploading: page = UploadInputPage; break;
    default: return;
    }
    stack_.append(page);
    show(page);
}

void PageHistoryService::startupWithFiles()
{
    if (!stack_.isEmpty() && stack_.last() == InputPage) return;
    stack_ = {CreateTilesPage, InputPage};
    show(InputPage);
}

QString PageHistoryService::pageFlowText() const { return names(stack_); }

QString PageHistoryService::pageHistoryText() const { return names(log_); }

void PageHistoryService::show(int page)
{
    log_.append(page);
    emit changePage(page);
}

QString PageHistoryService::names(const QList<int>& pages) const
{
    QStringList texts;
    for (int page : pages) texts.append(names_.value(page));
    return texts.join(QStringLiteral(", "));
}
