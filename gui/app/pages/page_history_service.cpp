/*
 * Records where the user is in the wizard in two lists of page numbers: a stack that is pushed,
 * popped and rebuilt, and a log that is only added to. insertPage and goBack just record and leave
 * the showing to their caller, while finishLoadTask, startupWithFiles, edit and, when told to
 * proceed, resetHistory rebuild the stack and go through show, which also emits changePage. Both
 * ways end in logPage, so each log entry has its usage event when the analytics service is there.
 */
#include "app/pages/page_history_service.h"

#include <QDebug>

#include "app/framework/usage_events.h"
#include "app/registry/service_manager.h"

// The position in this list is the page number, so the order must follow the Page enum: entry 17
// is the merge input page and entry 19 the Tasks page.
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
    // A page equal to the current one is pushed again, so the next Back returns to that same page.
    stack_.append(page);
    logPage(page);
}

int PageHistoryService::goBack()
{
    // With 19, 0, 1 on the stack, Back drops 1 and returns 0; with a single page, as after edit,
    // it returns 19. Either branch leaves at least one page, which the calls to last() below need.
    if (stack_.size() < 2) {
        qInfo() << "Page history: Back with" << stack_.size() << "pages goes to the Tasks page";
        stack_ = {TasksPage};
    } else {
        stack_.removeLast();
    }
    logPage(stack_.last());
    return stack_.last();
}

// The 0 for an empty stack is also the number of the Create Tiles page; pages() tells the two
// apart.
int PageHistoryService::currentPage() const { return stack_.isEmpty() ? 0 : stack_.last(); }

void PageHistoryService::printHistory() const
{
    qDebug().noquote() << "Page flow:" << pageFlowText();
}

void PageHistoryService::resetHistory(bool proceed)
{
    // The Tasks page lies underneath so that Back from the Create Tiles page leads to it. Without
    // proceed the stack changes but nothing is logged or shown.
    stack_ = {TasksPage, CreateTilesPage};
    if (proceed) show(CreateTilesPage);
}

void PageHistoryService::finishLoadTask()
{
    // Passing false keeps the Create Tiles page out of the log: the stack ends as 19, 0, 1 while
    // the log gains only 1.
    resetHistory(false);
    stack_.append(InputPage);
    show(InputPage);
}

void PageHistoryService::edit(int workflow)
{
    stack_.clear();
    int page = -1;
    switch (workflow) {
    case RenderingWorkflow: page = InputPage; break;
    case MergingWorkflow: page = MergeInputPage; break;
    case UploadingWorkflow: page = UploadInputPage; break;
    // An unknown workflow returns with nothing logged and no changePage emitted.
    default: return;
    }
    stack_.append(page);
    show(page);
}

void PageHistoryService::startupWithFiles()
{
    // Already on the input page, the path that led there is kept and the page is not logged twice.
    if (!stack_.isEmpty() && stack_.last() == InputPage) return;
    stack_ = {CreateTilesPage, InputPage};
    show(InputPage);
}

QString PageHistoryService::pageFlowText() const { return names(stack_); }

QString PageHistoryService::pageHistoryText() const { return names(log_); }

void PageHistoryService::show(int page)
{
    // Logged before the signal, so a directly connected slot already finds the page in the log.
    logPage(page);
    emit changePage(page);
}

void PageHistoryService::logPage(int page)
{
    log_.append(page);
    // Tests of the history alone run without the analytics service.
    if (UsageEvents* analytics = ServiceManager::instance()->find<UsageEvents>())
        analytics->sendScreen(screenLabel(page));
}

QString PageHistoryService::screenLabel(int page)
{
    // Indexed by page number like names_, so a new page needs an entry at the same position in
    // both lists.
    static const QStringList labels{
        QStringLiteral("page-create-tiles"), QStringLiteral("page-input"),
        QStringLiteral("page-upload-input"), QStringLiteral("page-select-upload"),
        QStringLiteral("page-output-format"), QStringLiteral("page-output-coordinates"),
        QStringLiteral("page-output-vector-tiles"), QStringLiteral("page-output-settings"),
        QStringLiteral("page-zoom-levels"), QStringLiteral("page-vector-output-settings"),
        QStringLiteral("page-color-picker"), QStringLiteral("page-georeferencer"),
        QStringLiteral("page-cloudpush"), QStringLiteral("page-velmora-upload"),
        QStringLiteral("page-complete-folder"), QStringLiteral("page-complete-package"),
        QStringLiteral("page-view-remote"), QStringLiteral("page-merge-input"),
        QStringLiteral("page-merge-settings"), QStringLiteral("page-tasks"),
        QStringLiteral("page-continue-back")};
    return page >= 0 && page < labels.size() ? labels.at(page) : QString();
}

QString PageHistoryService::names(const QList<int>& pages) const
{
    QStringList texts;
    // value() gives an empty text for a number outside the list, where at() would assert.
    for (int page : pages) texts.append(names_.value(page));
    return texts.join(QStringLiteral(", "));
}
