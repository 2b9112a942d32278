// The task's job is prepared off the window's thread: a preparation whose
// read waits leaves the window answering, its figures come when the read
// ends, a newer preparation's figures win over an older one's that comes
// late, and NEXT shows a failed preparation's error as before. The waits
// come from the tests' slow GDAL driver, whose open and reads hold while a
// gate file exists, as a file on a stalled share would.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <cpl_conv.h>
#include <ogr_geometry.h>

#include "app/framework/waiting_work.h"
#include "guitestkit/description_bound.h"
#include "guitestkit/job_preparation_wait.h"
#include "guitestkit/slow_read_gate.h"
#include "job/cutlines/cutline.h"
#include "job/inputs/input.h"
#include "job/tasks/task_file.h"
#include "tasks/job_preparation.h"
#include "tasks/output/metadata_service.h"
#include "tasks/tiler_fixture.h"
#include "testkit/fifo_releaser.h"
#include "testkit/program_run.h"

namespace guitest {
namespace {

constexpr auto kGateBackstop = std::chrono::seconds(60);

// The slow driver's gate. While the window's thread is in a call that
// should have returned at once, a watchdog opens the gate after a generous
// bound, so that a test that would hang fails instead.
class PreparationGate {
public:
    explicit PreparationGate(std::string path) : path_(std::move(path)) {}
    ~PreparationGate()
    {
        open();
        if (watchdog_.joinable()) watchdog_.join();
        std::filesystem::remove(path_ + ".reached");
    }
    void close() { std::ofstream(path_) << "closed"; }
    // Runs `call` on this thread; a call still running a while after the
    // gate was reached holds the window: the watchdog then opens the gate.
    template <class Call>
    bool returnsWhileClosed(Call call)
    {
        watchdog_ = std::thread([this] {
            std::unique_lock<std::mutex> held(lock_);
            const auto reachedOrReturned = [this] { return returned_ || reached(); };
            while (!changed_.wait_for(held, std::chrono::milliseconds(20), reachedOrReturned)) {}
            if (changed_.wait_for(held, kGateBackstop, [this] { return returned_; })) return;
            forcedOpen_ = true;
            std::filesystem::remove(path_);
        });
        call();
        {
            const std::lock_guard<std::mutex> held(lock_);
            returned_ = true;
        }
        changed_.notify_all();
        watchdog_.join();
        return !forcedOpen_;
    }
    void open() { std::filesystem::remove(path_); }
    bool reached() const { return std::filesystem::exists(path_ + ".reached"); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool returned_ = false;
    bool forcedOpen_ = false;
    std::thread watchdog_;
};

class JobPreparation : public TilerTest {
protected:
    static void SetUpTestSuite() { loadSlowReadDriver(); }

    JobPreparation() : gate(folder.file("gate")) {}

    // A world raster of 8192 x 4096 pixels behind the gate, whose zoom 0
    // (256 pixels across) reads it decimated 32 times.
    Input* addWorld(TilingJob* job)
    {
        const std::string path = folder.file("world.slowread");
        std::ofstream(path) << "8192 4096 0 0 " << gate.path();
        ErrorInfo error;
        Input* input = job->addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }

    // Turns the event loop until the gate was reached (the worker waits in it).
    bool gateReached() { return QTest::qWaitFor([this] { return gate.reached(); }, kPreparationBackstopMs); }

    // The task's job changes under a preparation that waits in the world
    // raster: the preparation was of a job that is gone, and nothing it
    // brings when it ends may land.
    void expectPreparationDropped(const std::function<void(TilerService*)>& change)
    {
        auto task = newTask();
        TilerService* tiler = task->tiler();
        ASSERT_NE(addWorld(tiler->job()), nullptr);
        const int maxZoom = tiler->maxGlobalZoom();
        gate.close();
        tiler->reInit();
        ASSERT_TRUE(gateReached());
        change(tiler);
        EXPECT_FALSE(tiler->preparing());
        QSignalSpy zooms(tiler, &TilerService::maxGlobalZoomChanged);
        gate.open();
        ASSERT_TRUE(waitingWorkEnded(kPreparationBackstopMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(tiler->preparing());
        EXPECT_EQ(tiler->plannedTileCount(), 0.0);
        EXPECT_EQ(tiler->maxGlobalZoom(), maxZoom);
        EXPECT_EQ(zooms.count(), 0);
    }

    PreparationGate gate;
};

// Tiles of a Web Mercator world at zooms 0 to z: 4^0 + ... + 4^z.
double worldTiles(int maxZoom)
{
    double tiles = 0;
    for (int zoom = 0; zoom <= maxZoom; ++zoom) tiles += std::pow(4.0, zoom);
    return tiles;
}

TEST_F(JobPreparation, TheWindowAnswersWhileAPreparationWaitsAndTakesItsFiguresWhenTheyCome)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    ASSERT_NE(addWorld(tiler->job()), nullptr);
    ASSERT_TRUE(reInitAndWait(tiler));
    const int nativeMax = tiler->maxGlobalZoom();
    ASSERT_GT(nativeMax, 2);
    ASSERT_EQ(tiler->plannedTileCount(), worldTiles(nativeMax));

    // The share stops answering; the maximum zoom set to 0 would read the
    // raster decimated.
    gate.close();
    QSignalSpy zooms(tiler, &TilerService::maxGlobalZoomChanged);
    EXPECT_TRUE(gate.returnsWhileClosed([tiler] { tiler->setMaxGlobalZoom(0); }))
        << "the window's thread waited in the preparation";
    EXPECT_TRUE(tiler->preparing());
    ASSERT_TRUE(gateReached());
    // Until the figures come the page shows those it had.
    EXPECT_EQ(tiler->plannedTileCount(), worldTiles(nativeMax));
    EXPECT_TRUE(tiler->preparing());

    gate.open();
    ASSERT_TRUE(preparationLanded(tiler));
    EXPECT_EQ(tiler->maxGlobalZoom(), 0);
    EXPECT_EQ(tiler->plannedTileCount(), worldTiles(0));
    // The user's own change only; the figures that came start no preparation.
    EXPECT_EQ(zooms.count(), 1);
    EXPECT_FALSE(tiler->preparing());
}

TEST_F(JobPreparation, ANewerPreparationWinsOverAnOlderOneThatComesLate)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    Input* world = addWorld(tiler->job());
    ASSERT_NE(world, nullptr);
    ASSERT_NE(addRaster(tiler->job(), "small.tif"), nullptr);
    ASSERT_TRUE(reInitAndWait(tiler));
    const double bothTiles = tiler->plannedTileCount();
    // The small raster alone, prepared by the core in a job of its own.
    auto alone = TilingJob::create();
    ASSERT_NE(addRaster(alone.get(), "small.tif"), nullptr);
    ErrorInfo error;
    ASSERT_EQ(alone->prepare(&error), 0) << errorMessage(&error);
    const TilingJob::Plan expected = alone->plan();
    ASSERT_NE(expected.tileCount, bothTiles);

    // The older preparation waits in the world raster.
    gate.close();
    tiler->reInit();
    ASSERT_TRUE(gateReached());
    // The newer one, without it, comes first.
    tiler->job()->removeInput(world);
    ASSERT_TRUE(reInitAndWait(tiler));
    EXPECT_EQ(tiler->plannedTileCount(), expected.tileCount);

    // The older one ends now; whatever it hands over is dropped.
    gate.open();
    ASSERT_TRUE(waitingWorkEnded(kPreparationBackstopMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tiler->preparing());
    EXPECT_EQ(tiler->plannedTileCount(), expected.tileCount);
    EXPECT_EQ(tiler->minGlobalZoom(), expected.minZoom);
    EXPECT_EQ(tiler->maxGlobalZoom(), expected.maxZoom);
}

// The texts of the output pages while a preparation waits: those the user
// confirmed meanwhile stay when it lands, the others show what the job now
// holds (a name from the input's file).
TEST_F(JobPreparation, TextsTheUserSetWhileAPreparationWaitsStayWhenItLands)
{
    const struct {
        const char* name;
        QString typedName;
        QString typedDescription;
        QString nameAfter;
        QString descriptionAfter;
    } cases[] = {
        {"nothing typed", QString(), QString(), QStringLiteral("world"), QString()},
        {"name and description typed", QStringLiteral("Blue marble"), QStringLiteral("Night lights"),
         QStringLiteral("Blue marble"), QStringLiteral("Night lights")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = newTask();
        TilerService* tiler = task->tiler();
        ASSERT_NE(addWorld(tiler->job()), nullptr);
        MetadataService* metadata = task->metadata();
        metadata->resetModel();  // the page, shown
        gate.close();
        tiler->reInit();
        ASSERT_TRUE(gateReached());
        if (!c.typedName.isNull()) metadata->setData(metadata->index(0, 0), c.typedName, MetadataService::ValueRole);
        if (!c.typedDescription.isNull())
            metadata->setData(metadata->index(1, 0), c.typedDescription, MetadataService::ValueRole);
        gate.open();
        ASSERT_TRUE(preparationLanded(tiler));
        EXPECT_EQ(tiler->name(), c.nameAfter);
        EXPECT_EQ(tiler->description(), c.descriptionAfter);
        EXPECT_EQ(metadata->index(0, 0).data(MetadataService::ValueRole).toString(), c.nameAfter);
        EXPECT_EQ(metadata->index(1, 0).data(MetadataService::ValueRole).toString(), c.descriptionAfter);
    }
}

// A task removed, or the program quitting, while its preparation waits: the
// task goes at once, the preparation counts as the waiting work the quit's
// bound looks at, and its late result finds no task to land in.
TEST_F(JobPreparation, ATaskGoesAtOnceWhileItsPreparationWaits)
{
    auto task = newTask();
    ASSERT_NE(addWorld(task->tiler()->job()), nullptr);
    gate.close();
    task->tiler()->reInit();
    ASSERT_TRUE(gateReached());
    EXPECT_TRUE(gate.returnsWhileClosed([&task] { task.reset(); })) << "removing the task waited for its preparation";
    EXPECT_FALSE(waitingWorkEnded(0));
    gate.open();
    EXPECT_TRUE(waitingWorkEnded(kPreparationBackstopMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(JobPreparation, ReplacingTheJobDropsTheRunningPreparation)
{
    expectPreparationDropped([](TilerService* tiler) { tiler->setTiler(TilingJob::create().release()); });
}

TEST_F(JobPreparation, ResettingTheJobDropsTheRunningPreparation)
{
    expectPreparationDropped([](TilerService* tiler) { tiler->resetFinalize(); });
}

// A cutline drawn in a projected system cannot be written as task text, so
// the job is not prepared before the render: NEXT still asks for the output
// and leaves the page without a word, and the render prepares the job.
TEST_F(JobPreparation, NextGoesOnWithAJobTheTaskTextCannotCarry)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    Input* input = addRaster(tiler->job(), "cut.tif");
    ASSERT_NE(input, nullptr);
    OGRGeometry* drawn = nullptr;
    ASSERT_EQ(OGRGeometryFactory::createFromWkt("POLYGON ((14.001 49.991,14.009 49.991,14.009 49.999,14.001 49.991))",
                                                nullptr, &drawn),
              OGRERR_NONE);
    input->setCutline(Cutline::create(OGRGeometryUniquePtr(drawn), 1));
    std::string text;
    ASSERT_NE(TaskFile::toText(*tiler->job(), &text, nullptr), 0) << "the task text carries the cutline now";

    const QString output = QString::fromStdString(folder.file("cut.gpkg"));
    chooser.requests.clear();
    chooser.answers = {QStringList{output}};
    EXPECT_EQ(outputChosen(tiler), 1);
    EXPECT_EQ(chooser.requests.size(), 1);
    EXPECT_TRUE(shown.isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tiler->output().toStdString(), output.toStdString());
}

// NEXT prepares the job off the window's thread and shows the failure the
// core reports, as it did when it prepared in place; no output is asked for.
TEST_F(JobPreparation, NextShowsAFailedPreparationsError)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    ASSERT_NE(addRaster(tiler->job(), "one.tif"), nullptr);
    ASSERT_NE(addRaster(tiler->job(), "two.tif"), nullptr);
    tiler->setProfile(TilerService::ProfileRaster);
    chooser.requests.clear();
    chooser.answers = {QStringList{QString::fromStdString(folder.file("out"))}};
    EXPECT_EQ(outputChosen(tiler), 0);
    EXPECT_TRUE(chooser.requests.isEmpty());
    ASSERT_EQ(shown.size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.first().type, ErrorService::MessageError);
    EXPECT_TRUE(shown.first().text.contains(
        QStringLiteral("Only one source file is permitted for Pixels (raster without geolocation) profile.")))
        << shown.first().text.toStdString();
    EXPECT_TRUE(tiler->output().isEmpty());
}

// A vector input whose file became a FIFO: NEXT refuses it naming it, and
// neither the window's thread nor the preparation waits in its open.
TEST_F(JobPreparation, NextRefusesAnInputThatBecameAFifoWithoutWaitingInIt)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    const std::string path = fixtures::writePointGeoJson(folder.file("points.geojson"));
    ErrorInfo error;
    ASSERT_NE(tiler->job()->addInput(path, &error), nullptr) << errorMessage(&error);
    ASSERT_TRUE(reInitAndWait(tiler));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fixtures::FifoReleaser releaser({path}, std::chrono::seconds(30));
    chooser.requests.clear();
    EXPECT_EQ(outputChosen(tiler), 0);
    EXPECT_FALSE(releaser.stop()) << "the open of the FIFO waited";
    EXPECT_TRUE(chooser.requests.isEmpty());
    ASSERT_EQ(shown.size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.first().text.contains(QString::fromStdString(path + ": Not a regular file.")))
        << shown.first().text.toStdString();
}

// A VRT whose source is a tile set inside a zip archive, its description
// past the bound: NEXT refuses it naming it, as the loader does, before
// GDAL reads the description whole.
TEST_F(JobPreparation, NextRefusesATileSetInAnArchivePastTheDescriptionBound)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    const std::string store = folder.file("world.mbtiles");
    const std::string source = fixtures::writeRaster(folder.file("world.tif"), 8, 8, 3, GDT_Byte, 90, {1, 1, 39, 39});
    const fixtures::ProgramResult made = fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "0", "1", "-o", store, source});
    ASSERT_EQ(made.status, 0) << made.errors;
    ASSERT_EQ(fixtures::executeSql(store, kPaddingRow), "");
    const std::string zipped = "/vsizip/" + folder.file("a.zip") + "/world.mbtiles";
    ASSERT_EQ(CPLCopyFile(zipped.c_str(), store.c_str()), 0);
    // The task's own job asks no check: the input is taken as it is.
    ErrorInfo error;
    ASSERT_NE(tiler->job()->addInput(fixtures::writeVrt(folder.file("zipped.vrt"), zipped, 64, 64), &error), nullptr)
        << errorMessage(&error);
    chooser.requests.clear();
    EXPECT_EQ(outputChosen(tiler), 0);
    EXPECT_TRUE(chooser.requests.isEmpty());
    ASSERT_EQ(shown.size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.first().text.contains(QString::fromStdString(zipped + kPastBound)))
        << shown.first().text.toStdString();
}

}  // namespace
}  // namespace guitest
