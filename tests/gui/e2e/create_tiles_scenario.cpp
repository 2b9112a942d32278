// create_tiles: a GeoTIFF (VELMORA_GUI_INPUT, else one made here: 1000x600
// RGB of one colour) dropped on the start page becomes a folder of PNG
// tiles through the wizard: the Input page lists and shows it, the Output
// Format page takes PNG into a folder, the Output Coordinates page Web
// Mercator (its national grids' rows start their text at one place), the
// Output Settings page shows the estimates, takes a typed zoom, frames its
// Description box, lines its zoom levels' headers up with their columns and
// takes the output folder from the file chooser, the task list shows the render
// finished with its report, GDAL reads the tiles, and its "View result"
// opens the completion page, which shows the tile set; moved away, or with
// its tiles deleted, the folder is said to be gone or to hold no tiles, with
// no map. Every page visited leaves its screenshot; the Input
// and completion pages must show the raster's colour. The tiles go into the
// artifacts folder's "create/".

#include <iostream>

#include <QAbstractItemModel>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtTest/QTest>

#include "app/registry/service_manager.h"
#include "e2e/raster_colour.h"
#include "e2e/screenshots.h"
#include "e2e/workflow_steps.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"
#include "tasks/tiler_service.h"
#include "walkthrough/command_table.h"
#include "walkthrough/listed_chooser.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

constexpr int stepTimeoutMs = 60000;
constexpr int renderTimeoutMs = 600000;

bool createTilesFailed(const std::string& what)
{
    std::cerr << "e2e create_tiles: " << what << '\n';
    return false;
}

bool shown(PageDriver& pages, const QString& page)
{
    const bool visible = pages.waitFor([&] {
        auto* item = qobject_cast<QQuickItem*>(pages.find(page));
        return item && item->isVisible();
    }, stepTimeoutMs);
    return visible || createTilesFailed(page.toStdString() + " is not shown");
}

bool clickTo(PageDriver& pages, const QString& button, const QString& page)
{
    return pages.click(button) && shown(pages, page);
}

// Picks the combo box's entry as a user does: the entry, then its action.
bool choose(PageDriver& pages, const QString& combo, int index)
{
    QObject* box = pages.object(combo);
    if (!box) return false;
    box->setProperty("currentIndex", index);
    return QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
}

QString inputRaster()
{
    const QString given = qEnvironmentVariable("VELMORA_GUI_INPUT");
    if (!given.isEmpty()) return QFileInfo(given).absoluteFilePath();
    const QString made = QDir::temp().filePath(QStringLiteral("velmora-e2e-colour.tif"));
    return e2e::writeColourRaster(made, e2e::rasterColour) ? made : QString();
}

// The start page takes the drop and the Input page lists the file.
bool dropOnStartPage(PageDriver& pages, const QString& input)
{
    if (!e2e::screenshotPage(pages, QStringLiteral("CreateTilesPage"))) return false;
    if (!pages.drop(QStringLiteral("CreateTilesPage"), {QUrl::fromLocalFile(input)})) return false;
    if (!shown(pages, QStringLiteral("InputPage"))) return false;
    const bool listed = pages.waitFor([&] {
        auto* list = qobject_cast<QAbstractItemModel*>(pages.windowObject("sources"));
        QObject* loading = pages.windowObject("loading");
        return list && loading && list->rowCount() == 1 && !loading->property("isLoading").toBool();
    }, stepTimeoutMs);
    if (!listed) return createTilesFailed("the Input page does not list the dropped file");
    for (const QString& line : PageDriver::rowLines(qobject_cast<QAbstractItemModel*>(pages.windowObject("sources"))))
        std::cout << "row: " << line.toStdString() << std::endl;
    return true;
}

// The national grids' rows start their text at one place, whatever the
// shape of their icons.
bool nationalRowsAligned(PageDriver& pages)
{
    if (!pages.click(QStringLiteral("outputCoordinatesNationalTab"))) return false;
    pages.settle(200);
    QList<qreal> starts;
    for (int row = 0; auto* text = qobject_cast<QQuickItem*>(pages.find(QStringLiteral("nationalGridText") + QString::number(row))); ++row)
        starts.append(text->mapToScene(QPointF(0, 0)).x());
    std::cout << "national grid rows' text starts:";
    for (const qreal start : starts) std::cout << ' ' << start;
    std::cout << std::endl;
    if (starts.size() < 2) return createTilesFailed("the national grid list shows fewer than two rows");
    for (const qreal start : starts)
        if (start != starts.first()) return createTilesFailed("the national grid rows start their text at different places");
    return pages.click(QStringLiteral("outputCoordinatesGlobalTab"));
}

// The zoom boxes take a typed number: the maximum zoom typed one lower,
// then back.
bool zoomTypedIn(PageDriver& pages)
{
    QQuickItem* spin = pages.item(QStringLiteral("maxGlobalZoomSpin"));
    QObject* tiler = pages.windowObject("tiler");
    if (!spin || !tiler) return createTilesFailed("no maximum zoom box");
    const int was = spin->property("value").toInt();
    for (const int wanted : {was > spin->property("from").toInt() ? was - 1 : was + 1, was}) {
        if (!pages.click(spin)) return false;
        QTest::keyClick(spin->window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar digit : QString::number(wanted)) QTest::keyClick(spin->window(), digit.toLatin1());
        QTest::keyClick(spin->window(), Qt::Key_Return);
        if (!pages.waitFor([&] { return tiler->property("maxGlobalZoom").toInt() == wanted; }, stepTimeoutMs))
            return createTilesFailed("the typed maximum zoom " + std::to_string(wanted) + " was not taken");
    }
    return true;
}

// The Description box has a border that shows: at its left edge the
// picture differs from the page beside it and from the box's inside.
bool descriptionFramed(PageDriver& pages)
{
    QQuickItem* area = pages.item(QStringLiteral("tilesetDescriptionArea"));
    if (!area) return createTilesFailed("no Description box");
    const QImage picture = area->window()->grabWindow();
    const QPointF left = area->mapToScene(QPointF(0, area->height() / 2)) * area->window()->devicePixelRatio();
    const auto lightness = [&](qreal x) { return QColor(picture.pixel(qRound(x), qRound(left.y()))).lightness(); };
    const int outside = lightness(left.x() - 4);
    const int inside = lightness(left.x() + 4);
    for (const qreal x : {left.x() - 1, left.x(), left.x() + 1}) {
        const int edge = lightness(x);
        if (std::abs(edge - outside) >= 15 && std::abs(edge - inside) >= 15) return true;
    }
    return createTilesFailed("the Description box has no visible border");
}

// The zoom levels' headers start where their columns do in the file's row.
bool zoomHeadersAligned(PageDriver& pages)
{
    if (!clickTo(pages, QStringLiteral("zoomLevelsButton"), QStringLiteral("ZoomLevelsPage"))) return false;
    QQuickItem* row = nullptr;
    if (!pages.waitFor([&] { return (row = pages.item(QStringLiteral("zoomRow0"))) != nullptr; }, stepTimeoutMs))
        return createTilesFailed("the zoom levels page lists no file");
    if (!e2e::screenshotPage(pages, QStringLiteral("ZoomLevelsPage"))) return false;
    const QList<QQuickItem*> cells = row->childItems().value(0) ? row->childItems().first()->childItems()
                                                                : QList<QQuickItem*>();
    for (int column = 0; column < 4; ++column) {
        QQuickItem* header = pages.item(QStringLiteral("zoomHeader") + QString::number(column));
        QQuickItem* cell = cells.value(column);
        if (!header || !cell) return createTilesFailed("the zoom levels page lacks a header or a column");
        const qreal headerX = header->mapToScene(QPointF(0, 0)).x();
        const qreal cellX = cell->mapToScene(QPointF(0, 0)).x();
        if (headerX != cellX)
            return createTilesFailed("the header of zoom column " + std::to_string(column) + " starts at " + std::to_string(headerX) +
                        ", its column at " + std::to_string(cellX));
    }
    return clickTo(pages, QStringLiteral("zoomLevelsBackButton"), QStringLiteral("OutputSettingsPage"));
}

// Output Format (PNG into a folder), Output Coordinates (Web Mercator),
// Output Settings with its estimates, then the output folder and the queue.
bool walkOutputPages(PageDriver& pages, ListedChooser& chooser, const QString& output)
{
    if (!clickTo(pages, QStringLiteral("inputNextButton"), QStringLiteral("OutputFormatPage"))) return false;
    if (!choose(pages, QStringLiteral("storeTypeCombo"), TilerService::StoreFolder) ||
        !choose(pages, QStringLiteral("formatCompressionCombo"), TilerService::FormatCompressionPNG))
        return false;
    if (!e2e::screenshotPage(pages, QStringLiteral("OutputFormatPage"))) return false;
    if (!clickTo(pages, QStringLiteral("outputCoordinatesButton"), QStringLiteral("OutputCoordinatesPage")) ||
        !nationalRowsAligned(pages) || !pages.click(QStringLiteral("mercatorButton")) ||
        !e2e::screenshotPage(pages, QStringLiteral("OutputCoordinatesPage")) ||
        !clickTo(pages, QStringLiteral("outputCoordinatesConfirmButton"), QStringLiteral("OutputFormatPage")))
        return false;
    if (!clickTo(pages, QStringLiteral("outputFormatNextButton"), QStringLiteral("OutputSettingsPage"))) return false;
    QObject* estimates = pages.windowObject("estimates");
    const bool estimated = pages.waitFor([&] { return estimates && estimates->property("estimatedSize").toDouble() > 0; },
                                         stepTimeoutMs);
    if (!estimated) return createTilesFailed("the Output Settings page shows no estimates");
    for (const char* label : {"estimatedSizeLabel", "estimatedTimeLabel", "estimatedResolutionLabel"}) {
        QObject* shownLabel = pages.object(QString::fromLatin1(label));
        std::cout << "estimate: " << label << ": "
                  << (shownLabel ? shownLabel->property("text").toString().toStdString() : std::string()) << std::endl;
    }
    if (!e2e::screenshotPage(pages, QStringLiteral("OutputSettingsPage")) || !zoomTypedIn(pages) ||
        !descriptionFramed(pages) || !zoomHeadersAligned(pages))
        return false;
    chooser.answers = {output};
    return clickTo(pages, QStringLiteral("outputSettingsNextButton"), QStringLiteral("TasksPage"));
}

Task* waitForRender(PageDriver& pages)
{
    auto* tasks = ServiceManager::instance()->get<TasksService>();
    Task* task = nullptr;
    pages.waitFor([&] {
        task = tasks->taskList().isEmpty() ? nullptr : tasks->taskList().first();
        return task && task->status() != Task::StateReady && task->status() != Task::StateProcessing;
    }, renderTimeoutMs);
    if (!task) {
        createTilesFailed("no task was queued");
        return nullptr;
    }
    const QString status = tasks->index(0).data(TasksService::StatusRole).toString();
    std::cout << "status: " << status.toStdString() << std::endl;
    for (const QString& line : task->reportText().split(QStringLiteral("<br>")))
        std::cout << "report: " << line.toStdString() << std::endl;
    if (status != QLatin1String("Finished")) {
        createTilesFailed("the render did not finish");
        return nullptr;
    }
    if (task->reportText().isEmpty()) {
        createTilesFailed("the finished task has no report");
        return nullptr;
    }
    return task;
}

// GDAL opens the tiles and finds the raster's colour in them.
bool checkTiles(const QString& output, const QColor& colour)
{
    int tiles = 0;
    int coloured = 0;
    for (const QString& file : e2e::tileFiles(output)) {
        const QColor centre = e2e::centreColour(file);
        if (!centre.isValid()) return createTilesFailed("GDAL cannot read the tile " + file.toStdString());
        ++tiles;
        if (e2e::sameColour(centre, colour)) ++coloured;
    }
    std::cout << "tiles: " << tiles << " read by GDAL, " << coloured << " of the raster's colour" << std::endl;
    return (tiles > 0 && coloured > 0) || createTilesFailed("the output holds no tile of the raster's colour");
}

// The folder moved away, then a folder with its metadata but none of its
// tiles in its place: the completion page says so each time, with no map.
// The folder is put back.
bool folderResultRefused(PageDriver& pages, const QString& output)
{
    const QString page = QStringLiteral("CompletePageFolder");
    const QString moved = output + QStringLiteral("-moved");
    QDir(moved).removeRecursively();
    if (!clickTo(pages, page + QStringLiteral("BackButton"), QStringLiteral("TasksPage"))) return false;
    if (!QDir().rename(output, moved)) return createTilesFailed("the output folder could not be moved");
    bool said = e2e::resultRefused(pages, 0, page, QStringLiteral("Missing"), output);
    const QString metadata = QStringLiteral("/metadata.json");
    if (said) {
        const auto copyMetadata = [&] {
            const DriverFileScope driver;  // the scenario's own files
            return QDir().mkpath(output) && QFile::copy(moved + metadata, output + metadata);
        };
        said = copyMetadata() && e2e::resultRefused(pages, 0, page, QStringLiteral("Unreadable"), output);
    }
    QDir(output).removeRecursively();
    QDir().rename(moved, output);
    return said || createTilesFailed("the completion page does not say what became of the output folder");
}

int runCreateTiles(PageDriver& pages, const QStringList&)
{
    ListedChooser chooser;
    MessageAnswers messages(pages, false);
    if (!pages.waitFor([&] { return pages.window() && pages.window()->isExposed(); }, stepTimeoutMs)) return 1;
    const QString input = inputRaster();
    const QColor colour = input.isEmpty() ? QColor() : e2e::centreColour(input);
    if (!colour.isValid()) {
        createTilesFailed("no input raster");
        return 1;
    }
    QDir(e2e::artifactsFolder(QStringLiteral("create"))).removeRecursively();
    const QString output = e2e::artifactsFolder(QStringLiteral("create"));

    if (!dropOnStartPage(pages, input) || !e2e::screenshotWithColour(pages, QStringLiteral("InputPage"), colour) ||
        !walkOutputPages(pages, chooser, output))
        return 1;
    Task* task = waitForRender(pages);
    if (!task || !e2e::screenshotPage(pages, QStringLiteral("TasksPage")) || !checkTiles(output, colour)) return 1;

    // The task list's own action opens the result.
    const QString page = QStringLiteral("CompletePageFolder");
    return e2e::viewResult(pages, 0, page) && e2e::screenshotWithColour(pages, page, colour) &&
                   folderResultRefused(pages, output)
               ? 0
               : 1;
}

const CommandRegistration createTiles({QStringLiteral("create_tiles"), QString(), runCreateTiles});

}  // namespace
