/*
 * Drives PageHistoryService through the moves of the wizard and compares its two records: the
 * stack, which holds the way back, and the log, which also keeps pages that were left. insertPage
 * records a page the wizard has already reached and emits nothing, whereas resets, loading and
 * editing can ask for a page through changePage. One test registers a recording analytics service
 * to see the usage events that follow from the same moves.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/pages/page_history_service.h"
#include "fakes/recording_analytics.h"
#include "fakes/recording_tasks.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"

namespace {

// Takes the page number, the first argument, from each recorded changePage signal in order of
// emission.
QList<int> emitted(const QSignalSpy& spy)
{
    QList<int> pages;
    for (const QList<QVariant>& call : spy) pages.append(call.at(0).toInt());
    return pages;
}

TEST(PageHistory, ForwardAndBackKeepTheFlowAndTheLog)
{
    PageHistoryService history;
    for (int page : {0, 1, 4}) history.insertPage(page);
    // Going back drops 4 from the stack and returns the new top, 1. The log only grows, so 1 is
    // added to it a second time.
    EXPECT_EQ(history.goBack(), 1);
    EXPECT_EQ(history.stack(), QList<int>({0, 1}));
    EXPECT_EQ(history.log(), QList<int>({0, 1, 4, 1}));
    EXPECT_EQ(history.pages(), 2);
    EXPECT_EQ(history.currentPage(), 1);
    // The flow text follows the stack and the history text follows the log, so only the latter
    // still names the page that was left.
    EXPECT_EQ(history.pageFlowText(), QStringLiteral("Create Tiles Page, Input Page"));
    EXPECT_EQ(history.pageHistoryText(),
              QStringLiteral("Create Tiles Page, Input Page, Output Format Page, Input Page"));
}

TEST(PageHistory, ResetLoadAndStartWithFilesPlaceTheWizard)
{
    PageHistoryService history;
    QSignalSpy changes(&history, &PageHistoryService::changePage);
    history.insertPage(0);
    history.insertPage(5);
    history.resetHistory();
    EXPECT_EQ(history.stack(), QList<int>({19, 0}));
    // With false the stack is placed the same way, but neither the log nor changePage gets another
    // 0.
    history.resetHistory(false);
    history.finishLoadTask();
    EXPECT_EQ(history.stack(), QList<int>({19, 0, 1}));
    EXPECT_EQ(history.log(), QList<int>({0, 5, 0, 1}));
    history.startupWithFiles();  // Input Page already on top: nothing
    EXPECT_EQ(history.stack(), QList<int>({19, 0, 1}));
    history.insertPage(4);
    // Now 4 is on top, so the flow is rebuilt as 0, 1 and the task list, 19, is dropped from below
    // it.
    history.startupWithFiles();
    EXPECT_EQ(history.stack(), QList<int>({0, 1}));
    EXPECT_EQ(emitted(changes), QList<int>({0, 1, 1}));
}

// With no page or a single page there is nothing to return to, so the stack becomes just 19,
// whatever it held before.
TEST(PageHistory, BackWithFewerThanTwoPagesGoesToTheTasksPage)
{
    for (const QList<int>& start : {QList<int>{}, QList<int>{0}}) {
        PageHistoryService history;
        for (int page : start) history.insertPage(page);
        EXPECT_EQ(history.goBack(), 19);
        EXPECT_EQ(history.stack(), QList<int>({19}));
        EXPECT_EQ(history.log().last(), 19);
    }
}

TEST(PageHistory, EmptyStackAndUnknownPagesAreHandled)
{
    PageHistoryService history;
    // An empty stack also reports 0, which is a real page too; pages() tells the two cases apart.
    EXPECT_EQ(history.currentPage(), 0);
    // Numbers outside the page range leave both stack and log untouched and give one warning each.
    history.insertPage(21);
    history.insertPage(-1);
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("Page history: no page")), 2);
    EXPECT_EQ(history.pages(), 0);
    EXPECT_TRUE(history.log().isEmpty());
}

TEST(PageHistory, EveryPageReachedIsAUsageEventNamedByItsPage)
{
    guitest::RegisteredServices services;
    // The history is never handed this object; it finds it among the registered services.
    auto* analytics = services.add(new fakes::RecordingAnalyticsService);
    PageHistoryService history;
    history.insertPage(0);   // the start page, as the wizard begins
    history.insertPage(1);
    history.insertPage(8);
    history.goBack();
    history.resetHistory();  // a new task: the start page again
    history.finishLoadTask();
    history.goBack();
    history.goBack();        // below the start page: the task list
    history.insertPage(12);
    history.insertPage(14);
    history.insertPage(21);  // no such page: no event
    // Going back and resetting count as reaching a page. After the reset the stack is 19, 0 and
    // loading adds 1, so the two steps back report page 0 and then 19.
    EXPECT_EQ(analytics->screens,
              QStringList({"page-create-tiles", "page-input", "page-zoom-levels", "page-input", "page-create-tiles",
                           "page-input", "page-create-tiles", "page-tasks", "page-cloudpush", "page-complete-folder"}));
    guitest::takeWarnings(QStringLiteral("Page history: no page"));

    // Every page has its own label: "page-" and the page's name.
    QStringList labels;
    // Each label is compared with those collected so far, so two pages sharing a label would fail.
    for (int page = 0; page < PageHistoryService::PageCount; ++page) {
        const QString label = PageHistoryService::screenLabel(page);
        EXPECT_TRUE(label.startsWith(QLatin1String("page-")) && label == label.toLower()) << label.toStdString();
        EXPECT_FALSE(labels.contains(label)) << label.toStdString();
        labels << label;
    }
    EXPECT_EQ(PageHistoryService::screenLabel(PageHistoryService::PageCount), QString());
}

TEST(PageHistory, EditOpensTheInputPageOfTheTasksWorkflow)
{
    // The expected stack also serves as the expected signals: editing clears the start page and
    // opens at most one page, announced once. Task::None leaves the stack empty and emits nothing.
    const struct {
        int workflow;
        QList<int> stack;
    } cases[] = {{Task::None, {}}, {Task::Rendering, {1}}, {Task::Merging, {17}},
                 {Task::Uploading, {2}}};
    for (const auto& c : cases) {
        PageHistoryService history;
        QSignalSpy changes(&history, &PageHistoryService::changePage);
        history.insertPage(0);
        history.edit(c.workflow);
        EXPECT_EQ(history.stack(), c.stack) << c.workflow;
        EXPECT_EQ(emitted(changes), c.stack) << c.workflow;
    }
    PageHistoryService history;
    history.insertPage(0);
    history.edit(7);  // no workflow of a task
    EXPECT_EQ(history.pages(), 0);
}

}  // namespace
