// tasks ENGINE: the task list with two tasks: a long render opened from a
// saved task on the start page and queued, then a merge of two small tile
// sets (made by the console tiler ENGINE) queued behind it through "ADD NEW
// TASK" and the merge pages. The running render offers its cancel and
// neither edit nor removal; once cancelled its report says so, the merge
// runs next to "Finished" and its report shows.

#include <iostream>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>

#include "e2e/screenshots.h"
#include "e2e/workflow_steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

constexpr int taskTimeoutMs = 120000;

bool fail(const char* what)
{
    std::cerr << "e2e: " << what << '\n';
    return false;
}

// A JPEG render of a 2048 x 2048 raster to zoom 16: long enough to be
// cancelled while it runs.
QString writeLongTask(const QString& folder)
{
    const QDir dir(folder);
    const QString tif = dir.filePath(QStringLiteral("long.tif"));
    const QString file = dir.filePath(QStringLiteral("long.vlp"));
    if (QProcess::execute(QStringLiteral("gdal_create"),
                          {QStringLiteral("-q"), QStringLiteral("-outsize"), QStringLiteral("2048"),
                           QStringLiteral("2048"), QStringLiteral("-bands"), QStringLiteral("3"),
                           QStringLiteral("-burn"), QStringLiteral("90"), QStringLiteral("-a_srs"),
                           QStringLiteral("EPSG:4326"), QStringLiteral("-a_ullr"), QStringLiteral("14"),
                           QStringLiteral("50"), QStringLiteral("15"), QStringLiteral("49"), tif}) != 0)
        return QString();
    QFile task(file);
    if (!task.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream(&task) << "-f jpeg\n-zoom 5 16\n-o \"" << dir.filePath(QStringLiteral("long.mbtiles")) << "\"\n\""
                       << tif << "\"\n";
    return file;
}

bool visible(PageDriver& pages, const char* objectName)
{
    auto* item = qobject_cast<QQuickItem*>(pages.find(QLatin1String(objectName)));
    return item && item->isVisible();
}

// The saved task opened on the start page and sent to the queue as the last
// output page does once its output is chosen (the task file names it).
bool queueLongRender(PageDriver& pages, ListedChooser& chooser, const QString& taskFile)
{
    chooser.answers = {taskFile};
    if (!e2e::shown(pages, QStringLiteral("openTaskButton")) || !pages.click(QStringLiteral("openTaskButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")))
        return false;
    QMetaObject::invokeMethod(pages.window(), "queueActiveTask");
    return e2e::shown(pages, QStringLiteral("TasksPage"));
}

bool runTasks(PageDriver& pages, const QString& engine)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("tasks"));
    QDir().mkpath(folder);
    const QString taskFile = writeLongTask(folder);
    const QString a = e2e::makeTileset(engine, folder, QStringLiteral("a"), 90,
                                       {QStringLiteral("1"), QStringLiteral("39"), QStringLiteral("39"), QStringLiteral("1")},
                                       QStringLiteral("0 2"));
    const QString b = e2e::makeTileset(engine, folder, QStringLiteral("b"), 200,
                                       {QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("10")},
                                       QStringLiteral("0 3"));
    if (taskFile.isEmpty() || a.isEmpty() || b.isEmpty()) return fail("the fixtures were not made");

    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!queueLongRender(pages, chooser, taskFile)) return false;
    if (!pages.click(QStringLiteral("addNewTaskButton")) || !e2e::shown(pages, QStringLiteral("CreateTilesPage")))
        return false;
    if (!e2e::queueMerge(pages, chooser, QDir(folder).filePath(QStringLiteral("m.mbtiles")), {a, b}, false))
        return false;

    // Newest first: the merge waits in row 0 while the render runs in row 1.
    if (!e2e::statusReached(pages, 1, QStringLiteral("Processing"), taskTimeoutMs) ||
        !e2e::statusReached(pages, 0, QStringLiteral("Queued"), taskTimeoutMs))
        return false;
    if (!e2e::chooseTask(pages, 1) || !e2e::shown(pages, QStringLiteral("cancelTaskButton")))
        return false;
    if (visible(pages, "removeTaskButton") || visible(pages, "editTaskButton"))
        return fail("the running task is offered for removal or editing");
    if (!e2e::screenshotPage(pages, QStringLiteral("TasksPage")) || !pages.click(QStringLiteral("cancelTaskButton")))
        return false;

    if (!e2e::statusReached(pages, 1, QStringLiteral("Cancelled"), taskTimeoutMs) ||
        !e2e::statusReached(pages, 0, QStringLiteral("Finished"), taskTimeoutMs))
        return false;
    if (!e2e::reportOf(pages, 1).contains(QStringLiteral("Processing cancelled by user")))
        return fail("the cancelled task's report does not say so");
    if (!e2e::reportOf(pages, 0).contains(QStringLiteral("- merging")))
        return fail("the merge's report is not shown");
    if (!visible(pages, "removeTaskButton")) return fail("the finished task is not offered for removal");
    std::cout << "tasks: cancelled and finished" << std::endl;
    return true;
}

const CommandRegistration tasksScenario({QStringLiteral("tasks"), QStringLiteral("ENGINE"),
    [](PageDriver& pages, const QStringList& arguments) {
        if (arguments.size() != 1) return 2;
        return runTasks(pages, arguments.first()) ? 0 : 1;
    }});

}  // namespace
