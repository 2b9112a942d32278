// wizard: the page moves of the main window.
//   The input page's BACK asks before leaving the task: NO stays, YES starts
//   over on the start page with the task list below it in the history.
//   The georeferencer page (a web view) exists only while it is shown.
//   MY TASKS reaches the task list even when nothing lies below the start page.
// open-task-menu: File > Open task... loads a task file into the fresh task
//   and the loader moves to the Input page, with the start page and the task
//   list below it; once the task holds inputs the entry is disabled and
//   opens nothing.

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "testkit/fixtures.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

using e2e::check;

constexpr int tasksPage = 19;
constexpr int createTilesPage = 0;
constexpr int inputPage = 1;
constexpr int georeferencerPage = 11;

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

    // The georeferencer page comes with its page and goes with it.
    QMetaObject::invokeMethod(pages.window(), "showPage", Q_ARG(QVariant, georeferencerPage));
    if (!e2e::waitShown(pages, QStringLiteral("GeoreferencerPage"))) return 1;
    QMetaObject::invokeMethod(pages.window(), "goBack");
    if (!e2e::waitShown(pages, QStringLiteral("CreateTilesPage")) ||
        !check(pages.waitFor([&] { return !pages.find(QStringLiteral("georeferencerLoader"))->property("item").value<QObject*>(); },
                             e2e::stepTimeoutMs),
               QStringLiteral("the georeferencer page is unloaded once left")))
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

int openTaskMenuScenario(PageDriver& pages)
{
    const QDir folder(e2e::artifactsFolder(QStringLiteral("open-task")));
    const QString taskFile = folder.filePath(QStringLiteral("in.vlp"));
    {
        const DriverFileScope driver;  // the scenario's own files
        const QString raster = QString::fromStdString(
            fixtures::writeRaster(folder.filePath(QStringLiteral("in.tif")).toStdString(), 64, 64, 3));
        QFile task(taskFile);
        if (!task.open(QIODevice::WriteOnly) || task.write(("\"" + raster + "\"\n").toUtf8()) < 0) return 1;
    }

    ListedChooser chooser;
    MessageAnswers answers(pages, false);
    auto* sources = qobject_cast<QAbstractItemModel*>(pages.windowObject("sources"));
    // The rows the Input page holds when it comes into view.
    int rowsWhenShown = -1;
    QQuickItem* page = pages.item(QStringLiteral("InputPage"));
    const QMetaObject::Connection watch = QObject::connect(page, &QQuickItem::visibleChanged, page, [&] {
        if (page->isVisible() && rowsWhenShown < 0) rowsWhenShown = sources->rowCount();
    });
    chooser.answers = {taskFile};
    const bool opened = e2e::trigger(pages, QStringLiteral("openTaskAction")) &&
                        e2e::waitShown(pages, QStringLiteral("InputPage"));
    QObject::disconnect(watch);
    if (!opened || !check(rowsWhenShown == 1, QStringLiteral("the page moved only once the task was loaded")))
        return 1;
    if (!check(historyCall(pages, "pages") == 3 && historyCall(pages, "currentPage") == inputPage,
               QStringLiteral("the loader moved on with the task list and the start page below")))
        return 1;

    // Only a fresh task takes a task file.
    QObject* action = pages.object(QStringLiteral("openTaskAction"));
    if (!check(!action->property("enabled").toBool(), QStringLiteral("the entry is disabled in a task with inputs")))
        return 1;
    chooser.answers = {taskFile};
    QMetaObject::invokeMethod(action, "trigger");
    pages.waitFor([&] { return !pages.windowObject("loading")->property("isLoading").toBool(); }, e2e::stepTimeoutMs);
    return check(chooser.answers.size() == 1 && sources->rowCount() == 1,
                 QStringLiteral("a task with inputs opens no task file"))
               ? 0
               : 1;
}

const CommandRegistration openTaskMenuRegistration({QStringLiteral("open-task-menu"), QString(),
    [](PageDriver& pages, const QStringList&) { return openTaskMenuScenario(pages); }});

const CommandRegistration wizardRegistration({QStringLiteral("wizard"), QString(),
                                              [](PageDriver& pages, const QStringList&) { return wizardScenario(pages); }});

}  // namespace
