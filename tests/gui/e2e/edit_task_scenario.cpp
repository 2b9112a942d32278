// edit-task: a saved task of a one-colour GeoTIFF renders into an MBTiles
// file; its "Edit task" takes the finished task back along the wizard's
// pages, where the File based zooms page lists the input with its zooms, the
// Output Settings page takes new global zooms and a new output file, and
// the task renders again: the new file holds just the new zoom levels, and
// "View result" shows it. Any QML warning on the way fails the run. The
// files stay in the "edit" folder of the artifacts.

#include <iostream>
#include <set>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTextStream>
#include <QtTest/QTest>

#include "e2e/raster_colour.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/workflow_steps.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

constexpr int editRenderTimeoutMs = 300000;

bool editFailed(const std::string& what)
{
    std::cerr << "e2e edit-task: " << what << '\n';
    return false;
}

// The zoom levels an MBTiles file holds.
std::set<int> zoomLevels(const QString& mbtiles)
{
    std::set<int> levels;
    for (const auto& [z, x, y] : e2e::tileKeys(mbtiles)) levels.insert(z);
    return levels;
}

// Types `value` into the spin box as a user does and waits until the
// window's `service` property reads it as `property`.
bool typeInto(PageDriver& pages, const QString& spinName, int value, const char* service, const char* property)
{
    QQuickItem* spin = pages.item(spinName);
    QObject* target = pages.windowObject(service);
    if (!spin || !target || !pages.click(spin)) return editFailed("no box " + spinName.toStdString());
    QTest::keyClick(spin->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar digit : QString::number(value)) QTest::keyClick(spin->window(), digit.toLatin1());
    QTest::keyClick(spin->window(), Qt::Key_Return);
    if (pages.waitFor([&] { return target->property(property).toInt() == value; }, e2e::stepTimeoutMs)) return true;
    return editFailed(spinName.toStdString() + " did not take " + std::to_string(value));
}

// The first render: the saved task opened on the start page and queued.
bool renderSaved(PageDriver& pages, ListedChooser& chooser, const QString& taskFile, const QString& output)
{
    chooser.answers = {taskFile};
    if (!e2e::shown(pages, QStringLiteral("openTaskButton")) || !pages.click(QStringLiteral("openTaskButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")))
        return false;
    QMetaObject::invokeMethod(pages.window(), "queueActiveTask");
    if (!e2e::shown(pages, QStringLiteral("TasksPage")) ||
        !e2e::statusReached(pages, 0, QStringLiteral("Finished"), editRenderTimeoutMs))
        return false;
    if (zoomLevels(output) == std::set<int>{5, 6}) return true;
    return editFailed("the first render does not hold zoom levels 5 and 6");
}

// The File based zooms page of the edited task lists its input by name
// with its zooms.
bool zoomRowsRead(PageDriver& pages)
{
    if (!pages.click(QStringLiteral("zoomLevelsButton")) || !e2e::shown(pages, QStringLiteral("ZoomLevelsPage")))
        return false;
    const auto text = [&](const char* label) {
        QObject* item = pages.find(QLatin1String(label));
        return item ? item->property("text").toString() : QString();
    };
    const bool read = pages.waitFor([&] { return text("zoomRowFilename0") == QStringLiteral("edit.tif"); },
                                    e2e::stepTimeoutMs);
    std::cout << "zoom row: " << text("zoomRowOrder0").toStdString() << " | " << text("zoomRowFilename0").toStdString()
              << " | " << text("zoomRowMinZoom0").toStdString() << " | " << text("zoomRowMaxZoom0").toStdString()
              << std::endl;
    if (!read || text("zoomRowOrder0") != QStringLiteral("1") || text("zoomRowMinZoom0").isEmpty() ||
        text("zoomRowMaxZoom0").isEmpty())
        return editFailed("the zoom levels page does not list the input with its zooms");
    return e2e::screenshotPage(pages, QStringLiteral("ZoomLevelsPage")) &&
           pages.click(QStringLiteral("zoomLevelsBackButton")) && e2e::shown(pages, QStringLiteral("OutputSettingsPage"));
}

bool editAndRenderAgain(PageDriver& pages)
{
    const QDir folder(e2e::artifactsFolder(QStringLiteral("edit")));
    const QString tif = folder.filePath(QStringLiteral("edit.tif"));
    const QString first = folder.filePath(QStringLiteral("first.mbtiles"));
    const QString second = folder.filePath(QStringLiteral("second.mbtiles"));
    const QString taskFile = folder.filePath(QStringLiteral("edit.vlp"));
    QFile::remove(first);
    QFile::remove(second);
    {
        const DriverFileScope driver;  // the scenario's own files
        QFile task(taskFile);
        if (!e2e::writeColourRaster(tif, e2e::rasterColour) || !task.open(QIODevice::WriteOnly | QIODevice::Text))
            return editFailed("the fixtures were not made");
        QTextStream(&task) << "-zoom 5 6\n-o \"" << first << "\"\n\"" << tif << "\"\n";
    }

    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!renderSaved(pages, chooser, taskFile, first)) return false;

    // Edit task takes the finished task back to its Input page.
    if (!e2e::chooseTask(pages, 0) || !e2e::shown(pages, QStringLiteral("editTaskButton")) ||
        !pages.click(QStringLiteral("editTaskButton")) || !e2e::shown(pages, QStringLiteral("InputPage")))
        return false;
    if (!e2e::screenshotPage(pages, QStringLiteral("InputPage"))) return false;
    if (!pages.click(QStringLiteral("inputNextButton")) || !e2e::shown(pages, QStringLiteral("OutputFormatPage")) ||
        !pages.click(QStringLiteral("outputFormatNextButton")) || !e2e::shown(pages, QStringLiteral("OutputSettingsPage")))
        return false;
    if (!zoomRowsRead(pages)) return false;
    if (!typeInto(pages, QStringLiteral("maxGlobalZoomSpin"), 8, "tiler", "maxGlobalZoom") ||
        !typeInto(pages, QStringLiteral("minGlobalZoomSpin"), 7, "tiler", "minGlobalZoom") ||
        !e2e::screenshotPage(pages, QStringLiteral("OutputSettingsPage")))
        return false;
    chooser.answers = {second};
    if (!pages.click(QStringLiteral("outputSettingsNextButton")) || !e2e::shown(pages, QStringLiteral("TasksPage")) ||
        !e2e::statusReached(pages, 0, QStringLiteral("Finished"), editRenderTimeoutMs))
        return false;
    if (zoomLevels(second) != std::set<int>{7, 8}) return editFailed("the edited render does not hold zoom levels 7 and 8");
    std::cout << "rendered again: " << second.toStdString() << std::endl;

    const QString page = QStringLiteral("CompletePagePackage");
    if (!e2e::viewResult(pages, 0, page) || !e2e::screenshotWithColour(pages, page, e2e::rasterColour)) return false;
    QObject* name = pages.find(page + QStringLiteral("Name"));
    if (!name || name->property("text").toString() != QStringLiteral("second.mbtiles"))
        return editFailed("the completion page does not name the new file");
    return true;
}

const CommandRegistration editTaskScenario({QStringLiteral("edit-task"), QString(),
    [](PageDriver& pages, const QStringList& arguments) {
        if (!arguments.isEmpty()) return 2;
        return editAndRenderAgain(pages) ? 0 : 1;
    }});

}  // namespace
