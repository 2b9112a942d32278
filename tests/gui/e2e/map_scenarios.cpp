// The map page in the running program, hosted in a window of its own over
// the active task's inputs:
// - vector-preview: a vector MBTiles file made by ogr2ogr (one polygon layer
//   "water") is listed as an input and previewed; its style and TileJSON
//   reach the page over the web channel, its tiles come through the "gdal"
//   scheme, and the picture shows the style's water colour inside the
//   polygon.
// - footprint-click: two georeferenced rasters are listed; clicks on their
//   footprints, delivered by the page through the channel object
//   "inputPage", select their rows of the Input page, Control toggles, and a
//   click beside them clears the selection.
// - shapefile-footprint: a shapefile dropped on the Input page is placed by
//   its extent: no georeference dialog opens, NEXT is enabled, its bounds
//   are listed and the page's own map draws its footprint, which the
//   page's screenshot shows in the selection's colour.
// - map-held-input: the map shows an input whose file then stops answering
//   (a raster of the tests' slow driver, its gate closed), and asks for 32
//   of its tiles at once, as zooming in does; their reads wait. Qt's global
//   pool keeps its threads, and Help -> Submit a report then draws its form
//   and its busy sign on the INPUT tab while the window keeps answering.

#include <iostream>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

#include <gdal.h>

#include <memory>

#include <QThreadPool>

#include "e2e/input_files.h"
#include "e2e/map_page.h"
#include "e2e/raster_colour.h"
#include "e2e/screenshots.h"
#include "e2e/steps.h"
#include "e2e/window_watchdog.h"
#include "guitestkit/slow_read_gate.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "walkthrough/command_table.h"
#include "walkthrough/page_driver.h"
#include "tools/main_thread_guard/driver_scope.h"

namespace {

using e2e::becomesTrue;
using e2e::evaluateIn;

constexpr int loadTimeoutMs = e2e::mapPageLoadMs;
// The picture of the window may show the map's frame well after the page
// drew it: at a load of 70 on 8 cores the preview came at 79 s.
constexpr int drawTimeoutMs = 180000;
// The outline of a footprint across a good part of the map, not a speck.
constexpr int kOutlinePixels = 300;

bool fail(const std::string& what)
{
    std::cerr << "e2e: " << what << '\n';
    return false;
}

// The window that hosts a map component over the main window's services.
const char* const hostQml = R"(
import QtQuick
import QtQuick.Window
Window {
    width: 640; height: 480; visible: true
    property QtObject input: null
    property bool footprints: false
    readonly property var webView: loader.item ? loader.item.webView : null
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: footprints ? footprintMap : preview
    }
    Component {
        id: preview
        MapComponent {
            vsrc: input ? input.viewerSource : null
            tileUid: input ? input.uid : ""
            imageStamp: input ? input.imageStamp : "0"
        }
    }
    Component {
        id: footprintMap
        FootprintMapComponent {
            sources: mainWindow.sources
            search: mainWindow.search
            map: mainWindow.map
        }
    }
}
)";

class MapHost {
public:
    MapHost(PageDriver& pages, bool footprints) : pages_(pages)
    {
        QQmlEngine* engine = qmlEngine(pages.window());
        QQmlComponent component(engine);
        component.setData(hostQml, QUrl(QStringLiteral("qrc:/QML/Application/components/MapScenarioHost.qml")));
        QVariantMap initial{{QStringLiteral("footprints"), footprints}};
        engine->rootContext()->setContextProperty(QStringLiteral("mainWindow"), pages.window());
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(initial)));
        if (!window_) std::cerr << "e2e: " << component.errorString().toStdString() << '\n';
    }

    QQuickWindow* window() const { return window_.get(); }
    QObject* webView() const { return window_ ? window_->property("webView").value<QObject*>() : nullptr; }

    QString evaluate(const QString& script) { return evaluateIn(pages_, webView(), script); }

private:
    PageDriver& pages_;
    std::unique_ptr<QQuickWindow> window_;
};

SourceService* inputList(PageDriver& pages)
{
    return qobject_cast<SourceService*>(pages.windowObject("sources"));
}

// Lists the files as inputs of a new render task on the Input page.
bool listInputs(PageDriver& pages, const QStringList& files)
{
    if (!pages.click(QStringLiteral("createTilesButton"))) return fail("no CREATE TILES");
    SourceService* sources = inputList(pages);
    if (!sources) return fail("no input list");
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    sources->parseAndStart(urls, false);
    if (!pages.waitFor([&] { return sources->rowCount() == files.size(); }, loadTimeoutMs))
        return fail("the inputs are not listed");
    return e2e::screenshotPage(pages, QStringLiteral("InputPage"));
}

bool near(const QColor& shown, const QColor& expected)
{
    return qAbs(shown.red() - expected.red()) <= 8 && qAbs(shown.green() - expected.green()) <= 8 &&
           qAbs(shown.blue() - expected.blue()) <= 8;
}

bool writePolygon(const QString& geojson)
{
    const DriverFileScope driver;  // the scenario's own files
    QFile polygon(geojson);
    if (!polygon.open(QIODevice::WriteOnly)) return false;
    polygon.write(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                  R"("geometry":{"type":"Polygon","coordinates":[[[-150,-60],[150,-60],[150,60],[-150,60],[-150,-60]]]}}]})");
    return true;
}

bool vectorPreview(PageDriver& pages)
{
    const QString folder = e2e::artifactsFolder(QStringLiteral("map"));
    const QString geojson = QDir(folder).filePath(QStringLiteral("lake.geojson"));
    const QString mbtiles = QDir(folder).filePath(QStringLiteral("water.mbtiles"));
    QFile::remove(mbtiles);
    if (!writePolygon(geojson)) return fail("cannot write the polygon");
    if (QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("ogr2ogr")),
                          {QStringLiteral("-f"), QStringLiteral("MBTILES"), QStringLiteral("-nln"), QStringLiteral("water"),
                           QStringLiteral("-dsco"), QStringLiteral("MAXZOOM=2"), mbtiles, geojson}) != 0)
        return fail("ogr2ogr failed");
    if (!listInputs(pages, {mbtiles})) return false;

    Source* input = inputList(pages)->getSource(0);
    if (!input || !input->property("viewerSource").value<QObject*>()) return fail("the input has no preview");
    MapHost host(pages, false);
    if (!host.window()) return false;
    host.window()->setProperty("input", QVariant::fromValue(input));

    // The style's water fill in the middle, where the polygon lies.
    const QColor water = QColor::fromHsl(205, int(0.56 * 255), int(0.73 * 255));
    QImage picture;
    const bool drawn = pages.waitForPicture(host.window(), [&](const QImage& shown) {
        return near(shown.pixelColor(320, 240), water);
    }, drawTimeoutMs, &picture);
    {
        const DriverFileScope driver;
        picture.save(QDir(e2e::artifactsFolder()).filePath(QStringLiteral("VectorPreview.png")));
    }
    if (!drawn) return fail("no water colour in the preview: " + picture.pixelColor(320, 240).name().toStdString());
    std::cout << "vector preview drawn" << std::endl;
    return true;
}

// A 64 x 64 GeoTIFF in WGS 84 whose upper left corner is at (west, north),
// one degree per 8 pixels.
QString writeRaster(const QString& path, double west, double north)
{
    const DriverFileScope driver;  // the scenario's own files
    GDALAllRegister();
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 64, 64, 3, GDT_Byte, nullptr);
    if (!dataset) return {};
    double transform[6] = {west, 0.125, 0, north, 0, -0.125};
    GDALSetGeoTransform(dataset, transform);
    GDALSetProjection(dataset, "EPSG:4326");
    for (int band = 1; band <= 3; ++band) GDALFillRaster(GDALGetRasterBand(dataset, band), 60.0 * band, 0);
    GDALClose(dataset);
    return path;
}

bool footprintClick(PageDriver& pages)
{
    const QString folder = e2e::artifactsFolder(QStringLiteral("map"));
    const QString west = writeRaster(QDir(folder).filePath(QStringLiteral("west.tif")), 0, 50);
    const QString east = writeRaster(QDir(folder).filePath(QStringLiteral("east.tif")), 20, 50);
    if (west.isEmpty() || east.isEmpty()) return fail("cannot write the rasters");
    if (!listInputs(pages, {west, east})) return false;

    MapHost host(pages, true);
    if (!host.window()) return false;
    SourceService* sources = inputList(pages);
    // The inputs by file: west first; the rows keep the list's own order.
    QStringList uids, rowUids;
    for (int row = 0; row < sources->rowCount(); ++row) {
        Source* input = sources->getSource(row);
        rowUids << (input ? input->uid() : QString());
        if (input) uids.insert(input->fileInfo().fileName() == QStringLiteral("west.tif") ? 0 : uids.size(), input->uid());
    }
    if (uids.size() != 2) return fail("the inputs have no uids");
    // Drawn where a click finds them: the map's hit detection reads its last
    // drawn frame, which a loaded machine draws late.
    const QString drawn = QStringLiteral("['%1', '%2'].every((uid) => { const at = velmoraMap.footprintPixel(uid); "
                                         "return at !== null && velmoraMap.state.map.forEachFeatureAtPixel(at, "
                                         "(found) => String(found.getId()) === uid, "
                                         "{layerFilter: (layer) => layer === velmoraMap.state.footprints}) === true; })")
                              .arg(uids[0], uids[1]);
    if (!becomesTrue(pages, host.webView(), drawn)) return fail("the footprints are not drawn");

    // The selection marks of the rows ("*" selected) once a click has
    // come through the channel: each click changes them.
    const auto rowMarks = [&] {
        QString marks;
        for (const QString& line : PageDriver::rowLines(sources)) marks += line.left(1);
        return marks;
    };
    const auto clickThenRows = [&](const QString& where, bool control, const QString& expected) {
        host.evaluate(QStringLiteral("(velmoraMap.clickAt(%1, %2), 1)").arg(where, control ? "true" : "false"));
        pages.waitFor([&] { return rowMarks() == expected; }, loadTimeoutMs);
        return rowMarks();
    };
    const auto at = [&](int row) { return QStringLiteral("velmoraMap.footprintPixel('%1')").arg(uids[row]); };
    const auto marks = [&](bool first, bool second) {
        QString expected(2, '-');
        expected[rowUids.indexOf(uids[0])] = first ? '*' : '-';
        expected[rowUids.indexOf(uids[1])] = second ? '*' : '-';
        return expected;
    };
    const struct {
        QString where;
        bool control;
        QString expected;
        const char* what;
    } clicks[] = {
        {at(0), false, marks(true, false), "a click selects its input only"},
        {at(1), false, marks(false, true), "a click on another selects that one only"},
        {at(0), true, marks(true, true), "Control adds to the selection"},
        {at(1), true, marks(true, false), "Control takes a selected input out"},
        {QStringLiteral("[5, 5]"), false, marks(false, false), "a click beside the footprints clears"},
    };
    for (const auto& click : clicks) {
        const QString shown = clickThenRows(click.where, click.control, click.expected);
        if (shown != click.expected)
            return fail(std::string(click.what) + ": rows " + shown.toStdString() + ", expected " +
                        click.expected.toStdString());
    }
    {
        const DriverFileScope driver;
        host.window()->grabWindow().save(QDir(e2e::artifactsFolder()).filePath(QStringLiteral("FootprintMap.png")));
    }
    std::cout << "footprint clicks select rows" << std::endl;
    return true;
}

// A polygon over central Europe as a shapefile (with its .prj) made by ogr2ogr.
QString writeShapefile(const QString& folder)
{
    const DriverFileScope driver;  // the scenario's own files
    const QString geojson = QDir(folder).filePath(QStringLiteral("area.geojson"));
    QFile polygon(geojson);
    if (!polygon.open(QIODevice::WriteOnly)) return {};
    polygon.write(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"area"},)"
                  R"("geometry":{"type":"Polygon","coordinates":[[[5,45],[25,45],[25,55],[5,55],[5,45]]]}}]})");
    polygon.close();
    const QString shapefile = QDir(folder).filePath(QStringLiteral("area.shp"));
    for (const char* suffix : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        QFile::remove(QDir(folder).filePath(QStringLiteral("area") + QLatin1String(suffix)));
    const int status = QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("ogr2ogr")),
                                         {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), shapefile, geojson});
    return status == 0 ? shapefile : QString();
}

bool hidden(PageDriver& pages, const QString& name)
{
    QObject* dialog = pages.object(name);
    return dialog && !dialog->property("visible").toBool();
}

bool shapefileFootprint(PageDriver& pages)
{
    const QString shapefile = writeShapefile(e2e::artifactsFolder(QStringLiteral("map")));
    if (shapefile.isEmpty()) return fail("ogr2ogr cannot write the shapefile");
    if (!listInputs(pages, {shapefile})) return false;
    SourceService* sources = inputList(pages);
    QObject* loading = pages.windowObject("loading");
    if (!pages.waitFor([&] { return !loading->property("isLoading").toBool(); }, loadTimeoutMs))
        return fail("the loading does not end");
    Source* input = sources->getSource(0);
    if (!input) return fail("the shapefile is not listed");
    std::cout << "georeference: " << input->georeference().toStdString() << std::endl;
    std::cout << "bounds: " << input->liveBounds().toStdString() << std::endl;
    if (!input->correctGeoreference()) return fail("the shapefile has no georeference");
    if (sources->property("loadingSrcGeoData").toBool()) return fail("the adding still waits for a dialog");
    if (!hidden(pages, QStringLiteral("geolocationDialog")) || !hidden(pages, QStringLiteral("coordinateSystemDialog")))
        return fail("a dialog opened by itself");
    QQuickItem* next = pages.item(QStringLiteral("inputNextButton"));
    if (!next || !next->isEnabled()) return fail("NEXT is not enabled");

    // The page's own map draws the footprint.
    QObject* map = pages.object(QStringLiteral("inputFootprintMap"));
    QObject* footprints = map ? map->property("item").value<QObject*>() : nullptr;
    QObject* view = footprints ? footprints->property("webView").value<QObject*>() : nullptr;
    if (!map || !map->property("visible").toBool() || !view) return fail("the Input page shows no map");
    if (!becomesTrue(pages, view, QStringLiteral("velmoraMap.footprintPixel('%1') !== null").arg(input->uid())))
        return fail("the footprint is not drawn");
    // The outline of the selected input, once the map has drawn it.
    const QColor selected(0xe6, 0x39, 0x46);
    pages.waitForPicture(pages.window(),
                         [&](const QImage& shown) { return e2e::pixelsOfColour(shown, selected) >= kOutlinePixels; },
                         drawTimeoutMs);
    if (!e2e::screenshotPage(pages, QStringLiteral("InputPage"))) return false;
    const DriverFileScope driver;
    const QImage saved(QDir(e2e::artifactsFolder()).filePath(QStringLiteral("InputPage.png")));
    const int outline = e2e::pixelsOfColour(saved, selected);
    std::cout << "footprint: " << outline << " pixel(s) of its outline" << std::endl;
    return outline >= kOutlinePixels || fail("the screenshot shows no footprint");
}

// Far longer than the window's thread is ever held between two events.
constexpr int heldMapAnswerBoundMs = 90000;
// Tiles asked of the held input: far more than Qt's global pool has threads.
constexpr int kHeldTilesAsked = 32;

bool mapHeldInput(PageDriver& pages)
{
    guitest::loadSlowReadDriver();
    const QDir folder(e2e::artifactsFolder(QStringLiteral("map-held")));
    const QString held = folder.filePath(QStringLiteral("held.slowread"));
    const QString gate = folder.filePath(QStringLiteral("gate"));
    e2e::writeHeldRaster(held, gate, 4096, 2048);
    if (!listInputs(pages, {held})) return false;
    Source* input = inputList(pages)->getSource(0);
    if (!input || !pages.waitFor([&] { return input->viewerSource() != nullptr; }, loadTimeoutMs))
        return fail("the held input has no preview");
    MapHost host(pages, false);
    if (!host.window()) return false;
    host.window()->setProperty("input", QVariant::fromValue(input));
    QObject* view = host.webView();
    if (!view || !pages.waitFor([&] { return view->property("ready").toBool(); }, loadTimeoutMs))
        return fail("the map page did not load");

    e2e::closeGate(gate);
    bool ok = true;
    {
        e2e::WindowWatchdog watchdog({}, heldMapAnswerBoundMs, [gate] { e2e::openGate(gate); });
        // Loaded as the map loads its tiles, as pictures.
        host.evaluate(QStringLiteral("(() => { window.heldTiles = []; for (let i = 0; i < %1; ++i) { "
                                     "const tile = new Image(); tile.src = 'gdal://tile/%2/%3/4/' + (i % 16) + "
                                     "'/' + Math.floor(i / 16) + '.png'; window.heldTiles.push(tile); } return 1; })()")
                          .arg(kHeldTilesAsked)
                          .arg(input->uid(), input->imageStamp()));
        ok = e2e::check(pages.waitFor([&] { return e2e::gateReached(gate); }, loadTimeoutMs),
                        QStringLiteral("the held input's tiles are being read"));
        const bool poolFree = e2e::check(QThreadPool::globalInstance()->activeThreadCount() == 0,
                                         QStringLiteral("no read holds a thread of Qt's global pool"));
        ok = ok && e2e::trigger(pages, QStringLiteral("submitReportAction")) &&
             e2e::waitShown(pages, QStringLiteral("reportWindow")) &&
             e2e::check(pages.waitFor([&] {
                 auto* window = qobject_cast<QQuickWindow*>(pages.find(QStringLiteral("reportWindow")));
                 return window && window->isExposed();
             }, e2e::stepTimeoutMs), QStringLiteral("the report window is on the screen")) &&
             pages.click(QStringLiteral("reportTabInput"));
        QObject* busy = pages.find(QStringLiteral("reportFileInfoIndicator"));
        ok = ok && e2e::check(busy && pages.waitFor([busy] { return busy->property("visible").toBool(); },
                                                     e2e::stepTimeoutMs),
                              QStringLiteral("the INPUT tab shows its busy sign"));
        ok = ok && e2e::screenshotPage(pages, QStringLiteral("reportWindow"));
        ok = ok && pages.click(QStringLiteral("reportCloseButton")) &&
             e2e::check(e2e::waitShown(pages, QStringLiteral("reportWindow"), false),
                        QStringLiteral("CLOSE closes the form"));
        ok = e2e::check(!watchdog.frozen(), QStringLiteral("the window kept answering")) && ok && poolFree;
    }
    e2e::openGate(gate);
    if (ok) std::cout << "the window answers while the map's reads wait" << std::endl;
    return ok;
}

const CommandRegistration vectorPreviewScenario({QStringLiteral("vector-preview"), QString(),
    [](PageDriver& pages, const QStringList&) { return vectorPreview(pages) ? 0 : 1; }});
const CommandRegistration footprintClickScenario({QStringLiteral("footprint-click"), QString(),
    [](PageDriver& pages, const QStringList&) { return footprintClick(pages) ? 0 : 1; }});
const CommandRegistration mapHeldInputScenario({QStringLiteral("map-held-input"), QString(),
    [](PageDriver& pages, const QStringList&) { return mapHeldInput(pages) ? 0 : 1; }});
const CommandRegistration shapefileFootprintScenario({QStringLiteral("shapefile-footprint"), QString(),
    [](PageDriver& pages, const QStringList&) { return shapefileFootprint(pages) ? 0 : 1; }});

}  // namespace
