// The map page in a real web view: a vector MBTiles file that ogr2ogr made
// is drawn with its style, its documents handed over the web channel and
// its tiles read through the "gdal" scheme. Runs only on a display (ctest's
// label "webengine" runs it under xvfb-run with VELMORA_WEB_VIEW_TEST set).
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/identity/namespace.h"
#include "app/loader/service_rows.h"
#include "app/messages/error_service.h"
#include "fakes/recording_analytics.h"
#include "preview/page/map_page_documents.h"
#include "preview/server/tile_gdal_handler.h"
#include "preview/server/tile_server.h"
#include "preview/sources/viewer_source.h"
#include "support/message_capture.h"
#include "support/program_run.h"
#include "support/registered_services.h"
#include "support/vector_fixtures.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace {

// The using declarations make insertOpenedSource callable from the fixture and take over the base
// constructors, so a test can add a source that it opened itself.
class PreviewInputs : public SourceService {
public:
    using SourceService::insertOpenedSource;
    using SourceService::SourceService;
};

// Returns its own input list through sources(), and keeps the concrete type in a field so that
// addInput needs no cast.
class PreviewTask : public Task {
public:
    PreviewTask() : inputs(new PreviewInputs(this)) {}
    SourceService* sources() const override { return inputs; }
    PreviewInputs* inputs;
};

// The active task is whatever the fixture stores in the field, and null until then.
class PreviewTasks : public TasksService {
public:
    Task* active() const override { return task; }
    Task* task = nullptr;
};

// The services the map component reads, signed out, without basemaps.
const char* const servicesQml = R"(
import QtQuick
QtObject {
    property QtObject cloud: QtObject {
        property bool anonymous: true
        property string hostingKey: ""
    }
    property ListModel basemap: ListModel {
        property string selectedUrl: ""
        property bool initializing: false
        property bool downloadInProgress: false
        signal applyBasemap(string url)
        signal closeDialog()
        signal downloadComplete(bool wasError)
        function addBasemapJSON(url) {}
    }
}
)";

// Input is null while the window loads, so both bindings fall back to null and an empty text. They
// are evaluated again when show() sets the property.
const char* const windowQml = R"(
import QtQuick
import QtQuick.Window
Window {
    width: 512; height: 512; visible: true
    property QtObject input: null
    MapComponent {
        anchors.fill: parent
        basemapButtonVisible: false
        vsrc: input ? input.viewerSource : null
        tileUid: input ? input.uid : ""
    }
}
)";

// SetUp registers the services and the scheme handler, addInput puts a file into the active task,
// and show() opens a window on it. The page then asks for its tiles through the handler, which is
// why the handler has to be on the profile before a window is loaded.
class MapPageWebView : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once, so handler, task and engine are still null when
        // TearDown runs.
        if (qEnvironmentVariableIsEmpty("VELMORA_WEB_VIEW_TEST"))
            GTEST_SKIP() << "needs a display: run through ctest -L webengine";
        tasks = services.add(new PreviewTasks);
        services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        services.add(new TileServer);
        handler = new TileGDALHandler;
        // The handler goes on the default profile, which is shared by the whole process, so
        // TearDown has to take it off again.
        QQuickWebEngineProfile::defaultProfile()->installUrlSchemeHandler("gdal", handler);
        task = std::make_unique<PreviewTask>();
        tasks->task = task.get();
    }

    void TearDown() override
    {
        // TearDown also runs after a skip, when there is nothing to undo.
        if (!handler) return;
        // The order matters: the window's bindings point at an input of the task, so the engine
        // goes before the task. The handler is taken off the profile before it is deleted, or the
        // profile would keep a dangling pointer.
        engine.reset();
        task.reset();
        QQuickWebEngineProfile::defaultProfile()->removeUrlSchemeHandler(handler);
        delete handler;
        guitest::takeWarnings(QStringLiteral("not registered"));
    }

    // A vector MBTiles file of one polygon layer "water" over most of the
    // world, as ogr2ogr writes it.
    QString waterTileSet()
    {
        const std::string geojson = folder.filePath("water.geojson").toStdString();
        fixtures::writeVectorLayers(
            geojson, {{"lake", 4326, wkbPolygon, {}, {{"POLYGON((-150 -60,150 -60,150 60,-150 60,-150 -60))", {}}}}},
            "GeoJSON");
        const QString mbtiles = folder.filePath("water.mbtiles");
        // The GeoJSON layer is called "lake"; -nln renames it to "water", the name under which the
        // polygon is to be found in the tiles. MAXZOOM=2 keeps the tile pyramid small.
        const fixtures::ProgramResult made = fixtures::runProgram(
            QStandardPaths::findExecutable("ogr2ogr").toStdString(), {"-f", "MBTILES", "-nln", "water", "-dsco", "MAXZOOM=2", mbtiles.toStdString(), geojson});
        EXPECT_EQ(made.status, 0) << made.errors;
        return mbtiles;
    }

    // An input of the task over the file, previewed by the tile server.
    Source* addInput(const QString& path)
    {
        auto* source = new Source;
        EXPECT_TRUE(source->openFile(path, true, true));
        task->inputs->insertOpenedSource(source);
        // The tile server gets the path and no Source, and the viewer source it returns is
        // attached by hand, because the window reads input.viewerSource.
        source->setViewerSource(ServiceManager::instance()->get<TileServer>()->addSource(nullptr, path));
        return source;
    }

    QQuickWindow* show(Source* input)
    {
        // A static local runs its initialiser once per process, so the QML types are registered a
        // single time however many tests call show().
        static const bool registered = [] {
            for (const QmlTypeRow& row : qmlTypeRows()) row.registerType();
            registerMapPageTypes();
            return true;
        }();
        (void)registered;
        engine = std::make_unique<QQmlApplicationEngine>();
        QQmlComponent fakes(engine.get());
        fakes.setData(servicesQml, QUrl());
        QObject* objects = fakes.create();
        objects->setParent(engine.get());
        // The context properties are set before loadData, since the component's bindings look
        // these names up while it is being created.
        for (const char* name : {"cloud", "basemap"})
            engine->rootContext()->setContextProperty(name, objects->property(name).value<QObject*>());
        engine->rootContext()->setContextProperty("analytics", ServiceManager::instance()->get<AnalyticsService>());
        // The URL names no real file. It serves as the base address, so that MapComponent is found
        // among the files of qrc:/QML/Application.
        engine->loadData(windowQml, QUrl(QStringLiteral("qrc:/QML/Application/MapPageTest.qml")));
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        // A QML error leaves no root object; the null tells the test to stop.
        if (!window) return nullptr;
        window->setProperty("input", QVariant::fromValue(input));
        return window;
    }

    // Members are destroyed in reverse order, so the services, declared first, outlive the engine,
    // the task and the temporary folder.
    guitest::RegisteredServices services;
    QTemporaryDir folder;
    PreviewTasks* tasks = nullptr;
    TileGDALHandler* handler = nullptr;
    std::unique_ptr<PreviewTask> task;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

// Allows 6 steps per channel for rounding and rendering: a red of 148 accepts 142 to 154.
bool near(const QColor& shown, const QColor& expected)
{
    return qAbs(shown.red() - expected.red()) <= 6 && qAbs(shown.green() - expected.green()) <= 6
           && qAbs(shown.blue() - expected.blue()) <= 6;
}

TEST_F(MapPageWebView, VectorTileSetIsDrawnWithItsStyle)
{
    Source* input = addInput(waterTileSet());
    ASSERT_NE(input->viewerSource(), nullptr);
    QQuickWindow* window = show(input);
    ASSERT_NE(window, nullptr);

    // The style's "water" fill inside the polygon, its background outside.
    const QColor water = QColor::fromHsl(205, int(0.56 * 255), int(0.73 * 255));
    // Keeps the last colour seen, so that a failure can report it.
    QColor middle;
    (void)QTest::qWaitFor([&] {
        // The page loads and draws asynchronously, so the window is grabbed again and again for up
        // to a minute. Pixel 256, 256 is the middle of the 512 by 512 window, and the polygon is
        // centred on longitude and latitude 0.
        middle = window->grabWindow().pixelColor(256, 256);
        return near(middle, water);
    }, 60000);
    // The wait's own result is dropped because this check decides, and it names the colour that
    // was found.
    EXPECT_TRUE(near(middle, water)) << middle.name().toStdString();
    // EXPECT does not end the test, so the picture is saved after a mismatch too, when it is most
    // useful.
    window->grabWindow().save("/tmp/mappage-shot.png");

}

}  // namespace
