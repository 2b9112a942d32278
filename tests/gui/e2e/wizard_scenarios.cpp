// wizard: the page moves of the main window.
//   The input page's BACK asks before leaving the task: NO stays, YES starts
//   over on the start page with the task list below it in the history.
//   MY TASKS reaches the task list even when nothing lies below the start page.

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "e2e/steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

constexpr int tasksPage = 19;
constexpr int createTilesPage = 0;

int historyCall(PageDriver& pages, const char* method)
{
    int result = -1;
    QMetaObject::invokeMethod(pages.contextObject("pageHistory"), method, Q_RETURN_ARG(int, result));
    return result;
}

bool leaveInputPage(PageDriver& pages, bool answerNo)
{
    MessageAnswers answers(pages, answerNo);
    return pages.click(QStringLiteral("inputBackButton")) &&
           check(pages.waitFor([&] { return answers.shown() == 1 && !answers.open(); }, e2e::stepTimeoutMs),
                 QStringLiteral("BACK asks once"));
}

int wizardScenario(PageDriver& pages)
{
    if (!pages.click(QStringLiteral("createTilesButton")) || !e2e::waitShown(pages, QStringLiteral("InputPage"))) return 1;
    if (!leaveInputPage(pages, true) || !check(pages.item(QStringLiteral("InputPage"))->isVisible(), QStringLiteral("NO stays")))
        return 1;
    if (!leaveInputPage(pages, false) || !e2e::waitShown(pages, QStringLiteral("CreateTilesPage"))) return 1;
    if (!check(historyCall(pages, "pages") == 2 && historyCall(pages, "currentPage") == createTilesPage,
               QStringLiteral("the task list lies below the start page")))
        return 1;

    // A start page with nothing below it, as after the first start.
    QMetaObject::invokeMethod(pages.contextObject("pageHistory"), "resetHistory", Q_ARG(bool, false));
    historyCall(pages, "goBack");
    QMetaObject::invokeMethod(pages.contextObject("pageHistory"), "insertPage", Q_ARG(int, createTilesPage));
    QMetaObject::invokeMethod(pages.window(), "showTasks");
    return e2e::waitShown(pages, QStringLiteral("TasksPage")) &&
                   check(historyCall(pages, "pages") == 1 && historyCall(pages, "currentPage") == tasksPage,
                         QStringLiteral("MY TASKS leaves the task list alone in the history"))
               ? 0
               : 1;
}

const CommandRegistration wizardRegistration({QStringLiteral("wizard"), QString(),
                                              [](PageDriver& pages, const QStringList&) { return wizardScenario(pages); }});

}  // namespace
