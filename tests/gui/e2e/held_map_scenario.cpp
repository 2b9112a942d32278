// map-held-zoomed: a new task with two inputs, a GeoTIFF of one colour and a
// large raster of the tests' slow driver whose gate is closed once both are
// listed, as a file on a share that stopped answering would be. On the
// Input page the held input's row is clicked and its image zoomed in twice
// with the map's "+": its tiles' loads take every load the map makes at
// once, their reads waiting. Then:
// - the GeoTIFF's row is clicked: its image is drawn. The "gdal" scheme's
//   bound on a read's wait is lengthened for this step, so that what frees
//   the map's loads is the page letting the held image's loads go;
// - with the bound as the program has it, the held input's row is clicked
//   and zoomed again: its loads are all given back while its file still
//   does not answer, and their tiles wait for the file;
// - the gate opened, as a share that hiccuped answers again: every tile
//   asked meanwhile loads and the held image is drawn, still shown, with
//   no click of the user;
// - the GeoTIFF's row and then the held input's row are clicked: the held
//   image's tiles are drawn;
// - the held raster deleted and its image zoomed in to tiles never read:
//   their loads fail, and none of them is taken for a tile of a file that
//   stopped answering.
// A watchdog lets the gate go should the window stop answering.
//
// map-many-held: a new task with a GeoTIFF and four large rasters of the
// slow driver, whose gate is closed once all are listed. Each held input's
// row is clicked and its image zoomed in twice: its reads wait in its file.
// Then the GeoTIFF's row is clicked: its image is drawn, and the program
// keeps under 200 threads. SELECT ALL + REMOVE, a GeoTIFF added: its image
// is drawn while the held files still do not answer.

#include <iostream>

#include <QAbstractItemModel>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include "e2e/input_files.h"
#include "e2e/map_page.h"
#include "e2e/raster_colour.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "e2e/workflow_steps.h"
#include "app/framework/waiting_work.h"
#include "guitestkit/slow_read_gate.h"
#include "preview/server/tile_gdal_handler.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "tools/main_thread_guard/driver_scope.h"
#include "walkthrough/command_table.h"
#include "walkthrough/message_answers.h"
#include "walkthrough/page_driver.h"

namespace {

using e2e::check;

// Far longer than the window's thread is ever held between two events.
constexpr int zoomedMapAnswerBoundMs = 90000;
// The map's own bound on the tiles it loads at once (OpenLayers').
constexpr int kMapLoadsAtOnce = 16;
// A safety net only: the image comes as soon as the map has a load for it.
constexpr int imageDrawBoundMs = 60000;
// The slow driver's value in every band of the held raster.
const QColor heldColour(90, 90, 90);

SourceService* inputsOf(PageDriver& pages) { return qobject_cast<SourceService*>(pages.windowObject("sources")); }

// The map of the Input page's image view.
QObject* imageMap(PageDriver& pages)
{
    QObject* loader = pages.object(QStringLiteral("inputImageView"));
    QObject* map = loader ? loader->property("item").value<QObject*>() : nullptr;
    return map ? map->property("webView").value<QObject*>() : nullptr;
}

// A click on the row of the input of that file name.
bool clickRow(PageDriver& pages, const QString& file)
{
    SourceService* sources = inputsOf(pages);
    for (int row = 0; sources && row < sources->rowCount(); ++row)
        if (sources->getSource(row)->fileInfo().fileName() == file)
            return pages.click(QStringLiteral("inputRow%1").arg(row));
    return check(false, QStringLiteral("a row lists ") + file);
}

QString uidOf(PageDriver& pages, const QString& file)
{
    SourceService* sources = inputsOf(pages);
    for (int row = 0; sources && row < sources->rowCount(); ++row)
        if (sources->getSource(row)->fileInfo().fileName() == file) return sources->getSource(row)->uid();
    return {};
}

// The map shows the image of the input of that uid.
bool showsImageOf(PageDriver& pages, const QString& uid)
{
    return check(e2e::becomesTrue(pages, imageMap(pages),
                                  QStringLiteral("!!velmoraMap.state.sourceLayer && velmoraMap.state.sourceLayer"
                                                 ".getSource().getUrls()[0].includes('/%1/')").arg(uid)),
                 QStringLiteral("the map shows the image of ") + uid);
}

// The loads of the image shown come to satisfy the condition on them
// (`loading` tiles, `failed` loads).
bool loadsBecome(PageDriver& pages, const QString& condition, const QString& what)
{
    return check(e2e::becomesTrue(pages, imageMap(pages),
                                  QStringLiteral("((loads) => %1)(velmoraMap.tileLoads())").arg(condition)),
                 what);
}

// A click on the map's "+", where the screen shows it; true once the view
// has zoomed in.
bool zoomIn(PageDriver& pages)
{
    QObject* view = imageMap(pages);
    auto* item = qobject_cast<QQuickItem*>(view);
    const QStringList at = e2e::evaluateIn(pages, view, QStringLiteral(
        "(() => { const r = document.querySelector('.ol-zoom-in').getBoundingClientRect(); "
        "return (r.left + r.width / 2) + ',' + (r.top + r.height / 2) + ',' + "
        "velmoraMap.state.map.getView().getZoom(); })()")).split(QLatin1Char(','));
    if (!item || at.size() != 3) return check(false, QStringLiteral("the map shows its \"+\""));
    const QPointF point = item->mapToScene(QPointF(at[0].toDouble(), at[1].toDouble()));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    // A second click while the first one's zoom still moves would zoom
    // from where it stands.
    return check(e2e::becomesTrue(pages, view,
                                  QStringLiteral("!velmoraMap.state.map.getView().getAnimating() && "
                                                 "velmoraMap.state.map.getView().getZoom() >= %1 + 0.99")
                                      .arg(at[2])),
                 QStringLiteral("\"+\" zooms the map in"));
}

// The main window shows that many pixels of the colour where the map is.
bool drawn(PageDriver& pages, const QColor& colour, const QString& what)
{
    auto* map = qobject_cast<QQuickItem*>(imageMap(pages));
    if (!map) return check(false, QStringLiteral("the Input page shows its image"));
    const QRect area = map->mapRectToScene(QRectF(0, 0, map->width(), map->height())).toRect();
    constexpr int enough = 2000;
    int shown = 0;
    pages.waitForPicture(pages.window(), [&](const QImage& picture) {
        shown = e2e::pixelsOfColour(picture.copy(area), colour);
        return shown >= enough;
    }, imageDrawBoundMs);
    std::cout << what.toStdString() << ": " << shown << " pixels" << std::endl;
    return check(shown >= enough, what);
}

// The held input shown and zoomed in twice: its tiles' loads take every
// load of the map, their reads waiting at the gate.
bool heldShownAndZoomed(PageDriver& pages, const QString& uid, const QString& gate)
{
    return clickRow(pages, QStringLiteral("held.slowread")) && showsImageOf(pages, uid) && zoomIn(pages) &&
           zoomIn(pages) &&
           check(pages.waitFor([&] { return e2e::gateReached(gate); }, e2e::stepTimeoutMs),
                 QStringLiteral("the held input's reads wait"));
}

bool gateClosed(const QString& gate)
{
    const DriverFileScope driver;  // the scenario's own file
    return QFile::exists(gate);
}

void setSchemeWait(const TileWaitBounds& bounds)
{
    auto* handler = qobject_cast<TileGDALHandler*>(const_cast<QWebEngineUrlSchemeHandler*>(
        QQuickWebEngineProfile::defaultProfile()->urlSchemeHandler("gdal")));
    if (handler) handler->setTileWaitBounds(bounds);
}

// The held input's file deleted, its image zoomed in to tiles never read:
// their loads fail as unreadable, which the program does not take for a
// file that stopped answering, so none of them waits to be asked again.
bool tilesOfAGoneFileAreNotAskedAgain(PageDriver& pages, const QString& held)
{
    {
        const DriverFileScope driver;  // the scenario's own file
        if (!check(QFile::remove(held), QStringLiteral("the held raster is deleted"))) return false;
    }
    for (int zoom = 0; zoom < 3; ++zoom)
        if (!zoomIn(pages)) return false;
    return loadsBecome(pages, QStringLiteral("loads.failed >= 1 && loads.judged === loads.failed && "
                                             "loads.waiting === 0 && loads.loading === 0"),
                       QStringLiteral("the tiles of a deleted file fail and none waits to be asked again"));
}

// The scenario's folder, the slow driver loaded, without the mark an earlier
// run's gate left there.
QDir heldScenarioFolder(const QString& name)
{
    guitest::loadSlowReadDriver();
    const QDir folder(e2e::artifactsFolder(name));
    const DriverFileScope driver;  // the scenario's own file
    QFile::remove(folder.filePath(QStringLiteral("gate.reached")));
    return folder;
}

bool heldInputHoldsNoOtherImage(PageDriver& pages)
{
    const QDir folder = heldScenarioFolder(QStringLiteral("map-held-zoomed"));
    const QString tiff = folder.filePath(QStringLiteral("world.tif"));
    const QString held = folder.filePath(QStringLiteral("held.slowread"));
    const QString gate = folder.filePath(QStringLiteral("gate"));
    // Square, as its tile grid is: every tile asked reads the file.
    e2e::writeHeldRaster(held, gate, 4096, 4096);
    if (!e2e::writeColourRaster(tiff, e2e::rasterColour)) return false;
    MessageAnswers messages(pages, false);
    if (!e2e::shown(pages, QStringLiteral("createTilesButton")) || !pages.click(QStringLiteral("createTilesButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")) ||
        !pages.drop(QStringLiteral("inputDropArea"), {QUrl::fromLocalFile(tiff), QUrl::fromLocalFile(held)}))
        return false;
    SourceService* sources = inputsOf(pages);
    if (!check(pages.waitFor([&] {
            if (!sources || sources->rowCount() != 2) return false;
            for (int row = 0; row < 2; ++row)
                if (!sources->getSource(row)->viewerSource()) return false;
            return true;
        }, e2e::stepTimeoutMs), QStringLiteral("both inputs are listed with their previews")))
        return false;
    const QString heldUid = uidOf(pages, QStringLiteral("held.slowread"));
    const QString tiffUid = uidOf(pages, QStringLiteral("world.tif"));

    e2e::closeGate(gate);
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({}, zoomedMapAnswerBoundMs, [gate] { e2e::openGate(gate); });
        // Only the page's letting go frees the map's loads.
        setSchemeWait({std::chrono::hours(1), std::chrono::hours(1)});
        ok = heldShownAndZoomed(pages, heldUid, gate) &&
             loadsBecome(pages, QStringLiteral("loads.loading >= %1").arg(kMapLoadsAtOnce),
                         QStringLiteral("the held image's tiles take every load of the map"));
        ok = ok && clickRow(pages, QStringLiteral("world.tif")) && showsImageOf(pages, tiffUid) &&
             drawn(pages, e2e::rasterColour, QStringLiteral("the GeoTIFF's image is drawn beside the held input"));
        ok = ok && e2e::screenshotPage(pages, QStringLiteral("InputPage"));

        // Past the bound on its reads' wait, the held image holds no load;
        // its tiles wait for the file.
        setSchemeWait(pageTileWait);
        ok = ok && heldShownAndZoomed(pages, heldUid, gate) &&
             loadsBecome(pages, QStringLiteral("loads.failed >= %1 && loads.loading === 0 && loads.waiting >= %1")
                                    .arg(kMapLoadsAtOnce),
                         QStringLiteral("the held image's loads are given back while its file does not answer"));
        ok = check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok;
        ok = check(gateClosed(gate), QStringLiteral("the gate stayed closed")) && ok;
    }
    const int waiting = ok ? e2e::evaluateIn(pages, imageMap(pages), QStringLiteral("velmoraMap.tileLoads().waiting"))
                                 .toInt()
                           : 0;
    e2e::openGate(gate);
    QElapsedTimer answered;
    answered.start();
    ok = ok && loadsBecome(pages, QStringLiteral("loads.waiting === 0 && loads.loading === 0 && loads.loadedAgain >= %1")
                                      .arg(waiting),
                           QStringLiteral("every tile asked while the file did not answer loads once it does"));
    if (ok) std::cout << waiting << " tiles loaded " << answered.elapsed() << " ms after the file answered" << std::endl;
    ok = ok && drawn(pages, heldColour, QStringLiteral("the held image is drawn once its file answers, shown all along"));
    ok = ok && clickRow(pages, QStringLiteral("world.tif")) && showsImageOf(pages, tiffUid) &&
         clickRow(pages, QStringLiteral("held.slowread")) && showsImageOf(pages, heldUid) &&
         drawn(pages, heldColour, QStringLiteral("the held input's image is drawn once its file answers"));
    ok = ok && tilesOfAGoneFileAreNotAskedAgain(pages, held);
    if (ok) std::cout << "a held input holds no other input's image" << std::endl;
    return ok;
}

// The threads of this process.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return -1;
}

// The file dropped on the Input page; true once it is listed with its preview.
bool addedWithPreview(PageDriver& pages, const QString& path, int rows)
{
    SourceService* sources = inputsOf(pages);
    return pages.drop(QStringLiteral("inputDropArea"), {QUrl::fromLocalFile(path)}) &&
           check(pages.waitFor([&] {
               return sources && sources->rowCount() == rows && sources->getSource(rows - 1)->viewerSource();
           }, e2e::stepTimeoutMs), QStringLiteral("the input is listed with its preview: ") + path);
}

// The GeoTIFF's row clicked: its image is drawn.
bool tiffDrawn(PageDriver& pages, const QString& file, const QString& what)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = clickRow(pages, file) && showsImageOf(pages, uidOf(pages, file)) &&
                    drawn(pages, e2e::rasterColour, what);
    std::cout << what.toStdString() << " in " << timer.elapsed() << " ms" << std::endl;
    return ok;
}

bool manyHeldInputsHoldNoOtherImage(PageDriver& pages)
{
    constexpr int kHeld = 4;
    const QDir folder = heldScenarioFolder(QStringLiteral("map-many-held"));
    const QString tiff = folder.filePath(QStringLiteral("world.tif"));
    const QString later = folder.filePath(QStringLiteral("added.tif"));
    const QString gate = folder.filePath(QStringLiteral("gate"));
    QList<QUrl> files{QUrl::fromLocalFile(tiff)};
    for (int i = 0; i < kHeld; ++i) {
        const QString held = folder.filePath(QStringLiteral("held%1.slowread").arg(i));
        e2e::writeHeldRaster(held, gate, 4096, 4096);
        files << QUrl::fromLocalFile(held);
    }
    if (!e2e::writeColourRaster(tiff, e2e::rasterColour) || !e2e::writeColourRaster(later, e2e::rasterColour))
        return false;
    MessageAnswers messages(pages, false);
    if (!e2e::shown(pages, QStringLiteral("createTilesButton")) || !pages.click(QStringLiteral("createTilesButton")) ||
        !e2e::shown(pages, QStringLiteral("InputPage")) || !pages.drop(QStringLiteral("inputDropArea"), files))
        return false;
    SourceService* sources = inputsOf(pages);
    if (!check(pages.waitFor([&] {
            if (!sources || sources->rowCount() != kHeld + 1) return false;
            for (int row = 0; row <= kHeld; ++row)
                if (!sources->getSource(row)->viewerSource()) return false;
            return true;
        }, e2e::stepTimeoutMs), QStringLiteral("every input is listed with its preview")))
        return false;

    e2e::closeGate(gate);
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({}, zoomedMapAnswerBoundMs, [gate] { e2e::openGate(gate); });
        for (int i = 0; ok && i < kHeld; ++i) {
            const QString held = QStringLiteral("held%1.slowread").arg(i);
            ok = clickRow(pages, held) && showsImageOf(pages, uidOf(pages, held)) && zoomIn(pages) && zoomIn(pages);
        }
        ok = ok && check(pages.waitFor([&] { return e2e::gateReached(gate); }, e2e::stepTimeoutMs),
                         QStringLiteral("the held inputs' reads wait"));
        ok = ok && tiffDrawn(pages, QStringLiteral("world.tif"),
                             QStringLiteral("the GeoTIFF's image is drawn beside four held inputs"));
        const int threads = threadCount();
        std::cout << "threads: " << threads << std::endl;
        ok = ok && check(threads > 0 && threads < 200, QStringLiteral("the program keeps under 200 threads"));

        ok = ok && pages.click(QStringLiteral("inputSelectAllButton")) &&
             check(pages.waitFor([&] { return sources->property("numSelected").toInt() == kHeld + 1; },
                                 e2e::stepTimeoutMs), QStringLiteral("SELECT ALL selects every input")) &&
             pages.click(QStringLiteral("inputRemoveButton")) &&
             check(pages.waitFor([&] { return sources->rowCount() == 0; }, e2e::stepTimeoutMs),
                   QStringLiteral("REMOVE removes every input"));
        ok = ok && addedWithPreview(pages, later, 1) &&
             tiffDrawn(pages, QStringLiteral("added.tif"),
                       QStringLiteral("an input added after REMOVE of the held ones is drawn"));
        ok = check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok;
        ok = check(gateClosed(gate), QStringLiteral("the gate stayed closed")) && ok;
    }
    e2e::openGate(gate);
    ok = check(waitingWorkEnded(e2e::stepTimeoutMs), QStringLiteral("the held reads end once the files answer")) && ok;
    if (ok) std::cout << "held inputs hold no other input's image" << std::endl;
    return ok;
}

const CommandRegistration manyHeldMapScenario({QStringLiteral("map-many-held"), QString(),
    [](PageDriver& pages, const QStringList&) { return manyHeldInputsHoldNoOtherImage(pages) ? 0 : 1; }});

const CommandRegistration heldMapScenario({QStringLiteral("map-held-zoomed"), QString(),
    [](PageDriver& pages, const QStringList&) { return heldInputHoldsNoOtherImage(pages) ? 0 : 1; }});

}  // namespace
