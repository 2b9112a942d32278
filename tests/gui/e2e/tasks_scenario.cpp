// tasks ENGINE: the task list with two tasks: a long render opened from a
// saved task on the start page and queued, then a merge of two small tile
// sets (made by the console tiler ENGINE) queued behind it through "ADD NEW
// TASK" and the merge pages, its map fitted to its tile set. The running render offers its cancel and
// neither edit nor removal, and chosen, its row's text stands out from the
// selection and its progress bar shows; once cancelled its report says so, the merge
// runs next to "Finished" and its report shows. The saved task queued once
// more fails at its start (its output is the cancelled render's). "View
// result" is offered for the finished task only, not for the queued,
// running, cancelled or failed one.

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>

#include "e2e/raster_colour.h"
#include "e2e/row_contrast.h"
#include "e2e/screenshots.h"
#include "e2e/workflow_steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

constexpr int taskTimeoutMs = 120000;

bool tasksFailed(const char* what)
{
    std::cerr << "e2e: " << what << '\n';
    return false;
}

// A JPEG render of a 2048 x 2048 raster to zoom 16: long enough to be
// cancelled while it runs.
QString writeLongTask(const QString& folder)
{
    const DriverFileScope driver;  // the scenario's own files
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

// "View result" is offered for the task in that row, once chosen, exactly
// when it has finished; its Report button shows that its actions are laid
// out.
bool resultOfferedRight(PageDriver& pages, int row, const QString& status)
{
    if (!e2e::chooseTask(pages, row) || !e2e::shown(pages, QStringLiteral("taskReportButton"))) return false;
    const bool offered = visible(pages, "viewResultButton");
    std::cout << "view result: " << status.toStdString() << ": " << (offered ? "offered" : "hidden") << std::endl;
    if (offered == (status == QLatin1String("Finished"))) return true;
    std::cerr << "e2e: View result is " << (offered ? "offered" : "hidden") << " for a task that is "
              << status.toStdString() << '\n';
    return false;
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

// How far apart two colours are: the largest difference of a channel.
int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The chosen row, as the screen shows it: its status text stands out from
// the selection's colour (the row's commonest) enough to be read, and its
// running task's progress bar shows over a good part of its length.
bool chosenRowReadable(PageDriver& pages, int row)
{
    const QString index = QString::number(row);
    QQuickItem* rowItem = pages.item(QStringLiteral("taskRow") + index);
    QQuickItem* status = pages.item(QStringLiteral("taskStatus") + index);
    QQuickItem* progress = pages.item(QStringLiteral("taskProgress") + index);
    if (!rowItem || !status || !progress) return tasksFailed("the chosen row has no status or progress bar");
    pages.settle(300);
    const QImage picture = rowItem->window()->grabWindow();
    const QRgb fill = e2e::commonestColour(picture, rowItem);
    // Readable: the text's own pixels reach a contrast of 7, the stricter
    // bar set for body text (dark text on the old blue selection reaches 6).
    const int text = e2e::pixelsApart(picture, status, [fill](QRgb pixel) { return e2e::contrast(pixel, fill) >= 7; });
    const int bar = e2e::pixelsApart(picture, progress, [fill](QRgb pixel) { return distance(pixel, fill) >= 30; });
    std::cout << "chosen row: fill " << QColor(fill).name().toStdString() << ", " << text
              << " pixel(s) of readable status text, " << bar << " of progress bar" << std::endl;
    if (text < 20) return tasksFailed("the chosen row's text does not stand out from its selection");
    if (!progress->isVisible() || bar < progress->width() * progress->height() / 4)
        return tasksFailed("the chosen row's progress bar does not show");
    return true;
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
    if (taskFile.isEmpty() || a.isEmpty() || b.isEmpty()) return tasksFailed("the fixtures were not made");

    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!queueLongRender(pages, chooser, taskFile)) return false;
    if (!pages.click(QStringLiteral("addNewTaskButton")) || !e2e::shown(pages, QStringLiteral("CreateTilesPage")))
        return false;
    // The second task's map, made while the first task's pages showed, is
    // fitted to the tile set added last, which is chosen.
    if (!e2e::queueMerge(pages, chooser, QDir(folder).filePath(QStringLiteral("m.mbtiles")), {a, b}, false,
                         e2e::centreColour(b.chopped(8) + QStringLiteral(".tif"))))
        return false;

    // Newest first: the merge waits in row 0 while the render runs in row 1.
    if (!e2e::statusReached(pages, 1, QStringLiteral("Processing"), taskTimeoutMs) ||
        !e2e::statusReached(pages, 0, QStringLiteral("Queued"), taskTimeoutMs))
        return false;
    if (!e2e::chooseTask(pages, 1) || !e2e::shown(pages, QStringLiteral("cancelTaskButton")))
        return false;
    if (visible(pages, "removeTaskButton") || visible(pages, "editTaskButton"))
        return tasksFailed("the running task is offered for removal or editing");
    if (!resultOfferedRight(pages, 0, QStringLiteral("Queued")) || !resultOfferedRight(pages, 1, QStringLiteral("Processing")))
        return false;
    if (!chosenRowReadable(pages, 1)) return false;
    if (!e2e::screenshotPage(pages, QStringLiteral("TasksPage")) || !pages.click(QStringLiteral("cancelTaskButton")))
        return false;

    if (!e2e::statusReached(pages, 1, QStringLiteral("Cancelled"), taskTimeoutMs) ||
        !e2e::statusReached(pages, 0, QStringLiteral("Finished"), taskTimeoutMs))
        return false;
    if (!e2e::reportOf(pages, 1).contains(QStringLiteral("Processing cancelled by user")))
        return tasksFailed("the cancelled task's report does not say so");
    if (!e2e::reportOf(pages, 0).contains(QStringLiteral("- merging")))
        return tasksFailed("the merge's report is not shown");
    if (!visible(pages, "removeTaskButton")) return tasksFailed("the finished task is not offered for removal");
    if (!resultOfferedRight(pages, 0, QStringLiteral("Finished")) || !resultOfferedRight(pages, 1, QStringLiteral("Cancelled")))
        return false;

    // The saved task queued again fails at its start: the cancelled render
    // in the list writes the same output.
    if (!pages.click(QStringLiteral("addNewTaskButton")) || !e2e::shown(pages, QStringLiteral("CreateTilesPage")) ||
        !queueLongRender(pages, chooser, taskFile) || !e2e::statusReached(pages, 0, QStringLiteral("Error"), taskTimeoutMs) ||
        !resultOfferedRight(pages, 0, QStringLiteral("Error")))
        return false;
    std::cout << "tasks: cancelled, finished and failed" << std::endl;
    return true;
}

const CommandRegistration tasksScenario({QStringLiteral("tasks"), QStringLiteral("ENGINE"),
    [](PageDriver& pages, const QStringList& arguments) {
        if (arguments.size() != 1) return 2;
        return runTasks(pages, arguments.first()) ? 0 : 1;
    }});

}  // namespace
