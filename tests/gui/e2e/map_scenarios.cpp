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

#include <iostream>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

#include <gdal.h>

#include <memory>

#include "e2e/screenshots.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "walkthrough/command_table.h"
#include "walkthrough/page_driver.h"

namespace {

constexpr int loadTimeoutMs = 60000;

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
        component.setData(hostQml, QUrl(QStringLiteral("qrc:/QML/Application/MapScenarioHost.qml")));
        QVariantMap initial{{QStringLiteral("footprints"), footprints}};
        engine->rootContext()->setContextProperty(QStringLiteral("mainWindow"), pages.window());
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(initial)));
        if (!window_) std::cerr << "e2e: " << component.errorString().toStdString() << '\n';
    }

    QQuickWindow* window() const { return window_.get(); }
    QObject* webView() const { return window_ ? window_->property("webView").value<QObject*>() : nullptr; }

    // Runs the script in the page and returns what it leaves as the page's
    // title ("" when it leaves nothing within the time).
    QString evaluate(const QString& script)
    {
        QObject* view = webView();
        if (!view) return {};
        const QString marker = QStringLiteral("e2e:%1:").arg(++runs_);
        QMetaObject::invokeMethod(view, "runJavaScript",
                                  Q_ARG(QString, QStringLiteral("document.title = '%1' + (%2);").arg(marker, script)));
        QString title;
        pages_.waitFor([&] {
            title = view->property("title").toString();
            return title.startsWith(marker);
        }, 10000);
        return title.startsWith(marker) ? title.mid(marker.size()) : QString();
    }

private:
    PageDriver& pages_;
    std::unique_ptr<QQuickWindow> window_;
    int runs_ = 0;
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

bool vectorPreview(PageDriver& pages)
{
    const QString folder = e2e::artifactsFolder(QStringLiteral("map"));
    const QString geojson = QDir(folder).filePath(QStringLiteral("lake.geojson"));
    const QString mbtiles = QDir(folder).filePath(QStringLiteral("water.mbtiles"));
    QFile::remove(mbtiles);
    QFile polygon(geojson);
    if (!polygon.open(QIODevice::WriteOnly)) return fail("cannot write the polygon");
    polygon.write(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                  R"("geometry":{"type":"Polygon","coordinates":[[[-150,-60],[150,-60],[150,60],[-150,60],[-150,-60]]]}}]})");
    polygon.close();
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
    const bool drawn = pages.waitFor([&] {
        picture = host.window()->grabWindow();
        return near(picture.pixelColor(320, 240), water);
    }, loadTimeoutMs);
    picture.save(QDir(e2e::artifactsFolder()).filePath(QStringLiteral("VectorPreview.png")));
    if (!drawn) return fail("no water colour in the preview: " + picture.pixelColor(320, 240).name().toStdString());
    std::cout << "vector preview drawn" << std::endl;
    return true;
}

// A 64 x 64 GeoTIFF in WGS 84 whose upper left corner is at (west, north),
// one degree per 8 pixels.
QString writeRaster(const QString& path, double west, double north)
{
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
    // Polled by hand: each evaluation runs the event loop itself.
    const QString drawn = QStringLiteral("velmoraMap.footprintPixel('%1') !== null && velmoraMap.footprintPixel('%2') !== null")
                              .arg(uids[0], uids[1]);
    bool shown = false;
    for (int attempt = 0; attempt < 120 && !shown; ++attempt) {
        shown = host.evaluate(drawn) == QStringLiteral("true");
        if (!shown) pages.settle(500);
    }
    if (!shown)
        return fail("the footprints are not drawn");

    // The selection marks of the rows ("*" selected) after each click.
    const auto clickThenRows = [&](const QString& where, bool control) {
        host.evaluate(QStringLiteral("(velmoraMap.clickAt(%1, %2), 1)").arg(where, control ? "true" : "false"));
        pages.settle(300);
        QString marks;
        for (const QString& line : PageDriver::rowLines(sources)) marks += line.left(1);
        return marks;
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
        const QString shown = clickThenRows(click.where, click.control);
        if (shown != click.expected)
            return fail(std::string(click.what) + ": rows " + shown.toStdString() + ", expected " +
                        click.expected.toStdString());
    }
    host.window()->grabWindow().save(QDir(e2e::artifactsFolder()).filePath(QStringLiteral("FootprintMap.png")));
    std::cout << "footprint clicks select rows" << std::endl;
    return true;
}

const CommandRegistration vectorPreviewScenario({QStringLiteral("vector-preview"), QString(),
    [](PageDriver& pages, const QStringList&) { return vectorPreview(pages) ? 0 : 1; }});
const CommandRegistration footprintClickScenario({QStringLiteral("footprint-click"), QString(),
    [](PageDriver& pages, const QStringList&) { return footprintClick(pages) ? 0 : 1; }});

}  // namespace
