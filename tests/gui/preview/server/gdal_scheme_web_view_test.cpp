// The "gdal" scheme in a real web view: pages of the program and of the
// configured georeferencer origin read preview tiles of a task's inputs.
// Runs only on a display (ctest's label "webengine" runs it under xvfb-run
// with VELMORA_WEB_VIEW_TEST set).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <zlib.h>

#include "app/identity/app_identity.h"
#include "app/identity/namespace.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "fakes/recording_analytics.h"
#include "preview/sources/raster/preview_rasters.h"
#include "preview/server/tile_gdal_handler.h"
#include "preview/server/tile_server.h"
#include "preview/sources/raster/gdal_source.h"
#include "sources/inputs/source/source.h"
#include "sources/inputs/list/source_service.h"
#include "testkit/loopback_http_server.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"
#include "tasks/task.h"
#include "tasks/tasks_service.h"

namespace {

// Opens insertOpenedSource to the fixture, which adds sources it has opened itself.
class PreviewInputs : public SourceService {
public:
    using SourceService::insertOpenedSource;
    using SourceService::SourceService;
};

class PreviewTask : public Task {
public:
    PreviewTask() : inputs(new PreviewInputs(this)) {}
    SourceService* sources() const override { return inputs; }
    PreviewInputs* inputs;
};

// Tests switch the active task by setting the field, also to null.
class PreviewTasks : public TasksService {
public:
    Task* active() const override { return task; }
    Task* task = nullptr;
};

// A vector tile set whose one tile is stored gzip-compressed.
class GzipVectorSource : public ViewerSource {
public:
    bool isVector() const override { return true; }
    // Ignores the tile address and hands out a new heap array holding the same gzip stream on each
    // call.
    QByteArray* readTile(int, int, int, int) override
    {
        const QByteArray text("vector tile bytes");
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
        // The text is 17 bytes long, so 256 bytes hold the stream with its gzip header and
        // trailer, and one deflate call finishes it.
        QByteArray out(256, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
        stream.avail_in = uInt(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return new QByteArray(out);
    }
};

// The object name is how load() finds the view in order to set its address and read its title.
const char* const windowQml = R"(
import QtQuick
import QtQuick.Window
import QtWebEngine
Window {
    width: 400; height: 300; visible: true
    WebEngineView { objectName: "web"; anchors.fill: parent }
}
)";

// Each test makes a task, adds inputs and calls load(), which opens a page that requests tiles and
// reports through its title. The services and the handler are set up beforehand; the task and the
// georeferencer origin are left to the tests, which need them in different states.
class GdalSchemeWebView : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before a handler exists, and TearDown uses that to see that it has
        // nothing to undo.
        if (qEnvironmentVariableIsEmpty("VELMORA_WEB_VIEW_TEST"))
            GTEST_SKIP() << "needs a display: run through ctest -L webengine";
        tasks = services.add(new PreviewTasks);
        services.add(new ErrorService);
        services.add(new fakes::RecordingAnalyticsService);
        services.add(new Namespace);
        server = services.add(new TileServer);
        handler = new TileGDALHandler;
        QQuickWebEngineProfile::defaultProfile()->installUrlSchemeHandler("gdal", handler);
    }

    void TearDown() override
    {
        if (!handler) return;
        // The engine goes first so that no page is left to request tiles while the task and its
        // inputs are destroyed. The handler comes off the shared default profile before it is
        // deleted.
        engine.reset();
        task.reset();
        QQuickWebEngineProfile::defaultProfile()->removeUrlSchemeHandler(handler);
        delete handler;
        guitest::takeWarnings(QStringLiteral("not registered"));
        guitest::takeWarnings(QStringLiteral("is neither a QObject"));
    }

    void configureGeoreferencer(const QString& origin)
    {
        // The value is written to the program's own settings store and synced before the settings
        // service is initialised, so that the service finds it there.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                        identity::productName);
        store.setValue(QStringLiteral("services/georeferencer"), origin);
        store.sync();
        services.add(new SettingsService)->initialize();
    }

    void makeTask()
    {
        task = std::make_unique<PreviewTask>();
        // The fixture owns the task; the service only holds the bare pointer.
        tasks->task = task.get();
    }

    // An input of the task over a uniform raster, previewed by the server.
    Source* addInput(const QString& name)
    {
        const std::string path = folder.filePath(name).toStdString();
        previewtest::writeRaster(path, 300, 200, previewtest::Kind::FiveBands);
        auto* source = new Source;
        EXPECT_TRUE(source->openFile(QString::fromStdString(path), true, true));
        task->inputs->insertOpenedSource(source);
        // Unlike a lookup by path, the server is given the Source itself here. The viewer source
        // it returns is linked back to that input only when it is a GDALSource; for another kind
        // or null the cast gives null and the step is skipped.
        if (auto* gdal = qobject_cast<GDALSource*>(server->addSource(source))) gdal->setSource(source);
        return source;
    }

    // Loads the page with the addresses and waits for its report.
    QString load(const QUrl& page, const QString& image, const QString& request)
    {
        QUrl url = page;
        QUrlQuery query;
        // An empty address is left out of the query, so the page is asked only for the requests a
        // test cares about.
        if (!image.isEmpty()) query.addQueryItem("img", image);
        if (!request.isEmpty()) query.addQueryItem("xhr", request);
        url.setQuery(query);
        // Each load starts with a new engine, and the assignment destroys the previous one with
        // its window. The window field is therefore valid only until the next call.
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->loadData(windowQml);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        if (!window) return QStringLiteral("no window");
        QObject* web = window->findChild<QObject*>("web");
        web->setProperty("url", url);
        // The page's title is its only channel back to the test. Other titles, such as one shown
        // while loading, do not end the wait.
        const auto reported = [web] {
            const QString title = web->property("title").toString();
            return title.startsWith(QLatin1String("img:")) || title.startsWith(QLatin1String("xhr:"));
        };
        (void)QTest::qWaitFor(reported, 60000);
        // After a timeout this returns whatever title there is, so the comparison in the test
        // fails and shows it.
        return web->property("title").toString();
    }

    // The services are declared first and so destroyed last, after the engine and the task.
    guitest::RegisteredServices services;
    QTemporaryDir folder;
    PreviewTasks* tasks = nullptr;
    TileServer* server = nullptr;
    TileGDALHandler* handler = nullptr;
    std::unique_ptr<PreviewTask> task;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

// A page from the program's own resources, which may read tiles without a configured origin.
const QUrl qrcPage(QStringLiteral("qrc:/preview/tiles.html"));

TEST_F(GdalSchemeWebView, ProgramPagesShowTilesAndReadInflatedVectorTiles)
{
    makeTask();
    Source* raster = addInput("raster.tif");
    Source* vector = addInput("vector.tif");
    // Lives on the stack while the input keeps a pointer to it, so the pointer has to be cleared
    // before the test ends. TearDown destroys the task only after this object is gone.
    GzipVectorSource gzipSource;
    vector->setViewerSource(&gzipSource);

    // After the uid come a segment that is not part of the tile position, then zoom, column and
    // row, all 0 here.
    const QString tile = "gdal://tile/" + raster->uid() + "/1/0/0/0.png";
    // The source stores its tile compressed, but the page must report the plain text, which shows
    // that the handler inflated it on the way.
    EXPECT_EQ(load(qrcPage, tile, "gdal://tile/" + vector->uid() + "/1/0/0/0.pbf"),
              "img:256 xhr:vector tile bytes");
    // The picture follows the load by a frame or more.
    QRgb shown = 0;
    (void)QTest::qWaitFor([&] {
        // Samples a pixel near the top left corner until it has the raster's uniform colour 10,
        // 20, 30; the title can change before the frame is drawn.
        shown = window->grabWindow().pixelColor(20, 20).rgb();
        return shown == QColor(10, 20, 30).rgb();
    }, 20000);
    EXPECT_EQ(QColor(shown).name(), QColor(10, 20, 30).name());
    // Detaches the local source while it still exists.
    vector->setViewerSource(nullptr);
}

TEST_F(GdalSchemeWebView, WithoutATaskRequestsFail)
{
    makeTask();
    const QString uid = addInput("raster.tif")->uid();
    // The tile source stays registered with the server. Only the active task is gone, so the error
    // comes from the missing task and not from an unknown uid.
    tasks->task = nullptr;
    EXPECT_EQ(load(qrcPage, "gdal://tile/" + uid + "/1/0/0/0.png", QString()), "img:error");
}

TEST_F(GdalSchemeWebView, OnlyTheGeoreferencerOriginAmongOtherPages)
{
    QTemporaryDir pages;
    // Both servers hand out this same copy, so the two pages differ in their origin alone.
    QFile::copy(":/preview/tiles.html", pages.filePath("tiles.html"));
    const fixtures::LoopbackHttpServer allowed(pages.path().toStdString());
    const fixtures::LoopbackHttpServer other(pages.path().toStdString());
    // The origin is stored before the first page is loaded, and it is the address of the first
    // server only.
    configureGeoreferencer(QString::fromStdString(allowed.address("")));
    makeTask();
    const QString tile = "gdal://tile/" + addInput("raster.tif")->uid() + "/1/0/0/0.png";

    // The request returns the bytes of a picture, which make no fixed text, so only the first 12
    // characters are compared. The next check loads the page again to rule out that the rest is
    // "error".
    EXPECT_EQ(load(QUrl(QString::fromStdString(allowed.address("/tiles.html"))), tile, tile).left(12), "img:256 xhr:");
    EXPECT_NE(load(QUrl(QString::fromStdString(allowed.address("/tiles.html"))), tile, tile), "img:256 xhr:error");
    EXPECT_EQ(load(QUrl(QString::fromStdString(other.address("/tiles.html"))), tile, QString()), "img:error");
    // A refusal must also leave a warning, at least one for the page of the other server.
    EXPECT_GE(guitest::takeWarnings("Request denied"), 1);
}

}  // namespace
