// The forecasts of a task's output settings page: size, time, tiles and the
// resolution at the highest zoom, following the prepared job.

#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include <gdal_priv.h>

#include <QSignalSpy>

#include "guitestkit/job_preparation_wait.h"
#include "job/tiling_job.h"
#include "output_fixture.h"
#include "render/platform/platform.h"
#include "tasks/output/estimates_service.h"
#include "tasks/tiler_service.h"
#include "testkit/fifo_releaser.h"

namespace guitest {
namespace {

// Checks the forecasts against formulas worked out over the tile count of a job that was really
// prepared. A test adds rasters, sets the format, zoom or threads, and prepares the job with
// reInitAndWait before it reads the count. The estimates, the tiler and the sources belong to the
// same task, so a change of inputs or format reaches the forecasts with no call from the test. The
// thread count is set on the task list instead, and it enters the time alone.
class Estimates : public OutputTest {
protected:
    // At least one thread is set even if cpuCount() gives less. FollowThePreparedJob passes the
    // same expression to timeFor, so the two must stay alike.
    Estimates() { tasks->setThreads(std::max(1, cpuCount())); }

    EstimatesService* estimates() { return task->estimates(); }
    TilerService* tiler() { return task->tiler(); }
    double tiles() { return tiler()->plannedTileCount(); }
};

// The time forecast: tiles / 1000 x the format's seconds per 1000 tiles x
// the mean weight of the inputs' drivers x e^(-0.3 x threads) x 1.17.
TEST_F(Estimates, TimeFollowsTheThreadsAndTheInputsDrivers)
{
    tasks->setThreads(4);
    tiler()->setTileFormat(TilerService::FormatPNG32);
    ASSERT_NE(addInput("a.tif"), nullptr);
    EXPECT_TRUE(reInitAndWait(tiler()));
    ASSERT_GT(tiles(), 0.0);
    // The -1.2 is -0.3 x 4 threads, and a GeoTIFF weighs 1, so no weight appears. For 1000 tiles
    // this gives 55.792 x 0.3012 x 1.17, about 19.66 seconds.
    const double geotiff = tiles() / 1000 * 55.792 * std::exp(-1.2) * 1.17;
    EXPECT_NEAR(estimates()->estimatedTime(), geotiff, 1e-9);

    // A JPEG file over the same area: the same tiles, half the inputs weigh 0.913.
    const double gridTiles = tiles();
    const std::string jpeg = file("b.jpg");
    {
        // Both datasets close at the end of this block, which writes the JPEG out in full before
        // it is added as an input.
        const std::string tif = raster(file("b.tif"), 3, GDT_Byte, {14.0, 49.0, 14.5, 49.5});
        GDALDatasetUniquePtr tiff(GDALDataset::Open(tif.c_str()));
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("JPEG");
        GDALDatasetUniquePtr copy(driver->CreateCopy(jpeg.c_str(), tiff.get(), FALSE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(copy);
    }
    ASSERT_TRUE(task->sources()->insertInputSource(QString::fromStdString(jpeg), true));
    EXPECT_TRUE(reInitAndWait(tiler()));
    // The next check scales the earlier time, which is right only while the tile count is
    // unchanged. The weights 1 and 0.913 average to 0.9565.
    ASSERT_EQ(tiles(), gridTiles);
    EXPECT_NEAR(estimates()->estimatedTime(), geotiff * (1.0 + 0.913) / 2, 1e-9);
}

// The estimates, and the input formats the task's start reports, open no
// input on the window's thread, where a read that waits (a stalled share,
// GDAL's lock held by a preview read that waits) would hold the window:
// here the input's file has become a FIFO.
TEST_F(Estimates, TheyReadNoInputOnTheWindowsThread)
{
    tasks->setThreads(1);
    tiler()->setTileFormat(TilerService::FormatJPEG);
    ASSERT_NE(addInput("a.tif"), nullptr);
    EXPECT_TRUE(reInitAndWait(tiler()));
    ASSERT_GT(tiles(), 0.0);
    const std::string path = file("a.tif");
    // The path has to be free first, since mkfifo fails on one that exists.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // It is started before the format change and stopped after inputFormats, so its answer covers
    // both calls.
    fixtures::FifoReleaser releaser({path}, std::chrono::seconds(30));
    // The format was JPEG until here, so this is a real change and has the time forecast again
    // while the input is a FIFO.
    tiler()->setTileFormat(TilerService::FormatPNG32);
    const QStringList formats = task->sources()->inputFormats();
    EXPECT_FALSE(releaser.stop()) << "the window's thread waited in the open of the input";
    EXPECT_EQ(formats, QStringList{"GTiff"});
    // Still weighed as the GeoTIFF it was opened as.
    EXPECT_NEAR(estimates()->estimatedTime(), tiles() / 1000 * 55.792 * std::exp(-0.3) * 1.17, 1e-9);
}

TEST_F(Estimates, FollowThePreparedJob)
{
    tiler()->setTileFormat(TilerService::FormatJPEG);
    ASSERT_NE(addInput("north.tif", {14.0, 59.5, 15.0, 60.5}), nullptr);
    tiler()->setMaxGlobalZoom(16);
    EXPECT_TRUE(reInitAndWait(tiler()));
    ASSERT_GT(tiles(), 0.0);
    // The 12.5 is JPEG's figure for one tile, so 1024 tiles would give 12.5.
    EXPECT_DOUBLE_EQ(estimates()->estimatedSize(), 12.5 * tiles() / 1024);
    EXPECT_EQ(estimates()->estimatedTiles(), static_cast<quint64>(tiles()));
    task->setWorkflow(Task::Rendering);
    EXPECT_EQ(task->analyticsStartMetrics().value("estimate_tiles").toULongLong(), estimates()->estimatedTiles());
    // The arguments are the tiles, JPEG's seconds per 1000 tiles, the weight 1 of the only input,
    // a GeoTIFF, and the threads set in the constructor.
    EXPECT_DOUBLE_EQ(estimates()->estimatedTime(),
                     EstimatesService::timeFor(tiles(), 23.43264, 1.0, std::max(1, cpuCount())));
    // Web Mercator has 156543.03 metres to a pixel at zoom 0 with tiles of 256 pixels; halved 16
    // times that is 2.3887.
    EXPECT_NEAR(estimates()->resolutionAtMaxZoom(), 2.388657133911758, 1e-9);
    // The input spans 59.5 to 60.5 degrees, so its centre is at 60. The 3.14 has to match the
    // service's own: it gives 1.1954, where pi in full would give 1.1943 and miss both tolerances.
    EXPECT_NEAR(estimates()->resolutionAtMaxZoomLatitude(), std::cos(60 * 3.14 / 180) * 2.388657133911758, 1e-9);
    EXPECT_NEAR(estimates()->resolutionAtMaxZoomLatitude(), 1.1954, 1e-4);
}

TEST_F(Estimates, AFormatChangeMovesOnlySizeAndTime)
{
    const struct {
        int from;
        int to;
        // This is 0 where both formats forecast the same size, since an unchanged size is not
        // announced. The time is announced in both cases.
        int sizeSignals;
    } cases[] = {{TilerService::FormatJPEG, TilerService::FormatPNG24, 1},
                 {TilerService::FormatPNG8A, TilerService::FormatPNG8, 0}};
    ASSERT_NE(addInput("a.tif"), nullptr);
    for (const auto& c : cases) {
        tiler()->setTileFormat(c.from);
        EXPECT_TRUE(reInitAndWait(tiler()));
        // The spies are made after the preparation, which may announce values of its own, so they
        // count the one format change only.
        QSignalSpy size(estimates(), &EstimatesService::estimatedSizeChanged);
        QSignalSpy time(estimates(), &EstimatesService::estimatedTimeChanged);
        QSignalSpy resolution(estimates(), &EstimatesService::resolutionAtMaxZoomChanged);
        QSignalSpy tileCount(estimates(), &EstimatesService::estimatedTilesChanged);
        tiler()->setTileFormat(c.to);
        EXPECT_EQ(size.count(), c.sizeSignals);
        EXPECT_EQ(time.count(), 1);
        EXPECT_EQ(resolution.count(), 0);
        EXPECT_EQ(tileCount.count(), 0);
    }
}

TEST_F(Estimates, RetinaScalesThePerTileSize)
{
    ASSERT_NE(addInput("a.tif"), nullptr);
    tiler()->setTileFormat(TilerService::FormatPNG32);
    EXPECT_TRUE(reInitAndWait(tiler()));
    EXPECT_DOUBLE_EQ(estimates()->estimatedSize(), 65.5 * tiles() / 1024);
    tiler()->setRetinaScale(1.5);
    tiler()->setRetina(true);
    // PNG32 is already set, so the format goes to PNG8A and back to bring a new forecast without
    // preparing the job again.
    tiler()->setTileFormat(TilerService::FormatPNG8A);
    tiler()->setTileFormat(TilerService::FormatPNG32);
    // A scale of 1.5 multiplies the size of a tile by 2^1.5, about 2.83: from 65.5 to about 185.3.
    EXPECT_DOUBLE_EQ(estimates()->estimatedSize(), 65.5 * std::pow(2.0, 1.5) * tiles() / 1024);
}

// The latitude value follows the inputs although the resolution at the
// highest zoom stays: both values are announced.
TEST_F(Estimates, TheLatitudeFollowsTheInputs)
{
    ASSERT_NE(addInput("equator.tif", {14.0, -0.5, 15.0, 0.5}), nullptr);
    tiler()->setMaxGlobalZoom(10);
    EXPECT_TRUE(reInitAndWait(tiler()));
    const double resolution = estimates()->resolutionAtMaxZoom();
    // The input is centred on the equator, where the cosine is 1, so the two values agree.
    EXPECT_NEAR(estimates()->resolutionAtMaxZoomLatitude(), resolution, 1e-9);
    QSignalSpy atResolution(estimates(), &EstimatesService::resolutionAtMaxZoomChanged);
    QSignalSpy atLatitude(estimates(), &EstimatesService::resolutionAtMaxZoomLatitudeChanged);
    // The union of both now centres at 30 degrees north.
    ASSERT_NE(addInput("north.tif", {14.0, 59.5, 15.0, 60.5}), nullptr);
    // The zoom is set again after the new input, so that both resolutions are taken at zoom 10 and
    // can be compared.
    tiler()->setMaxGlobalZoom(10);
    EXPECT_TRUE(reInitAndWait(tiler()));
    EXPECT_DOUBLE_EQ(estimates()->resolutionAtMaxZoom(), resolution);
    EXPECT_NEAR(estimates()->resolutionAtMaxZoomLatitude(), std::cos(30 * 3.14 / 180) * resolution, 1e-9);
    ASSERT_GE(atResolution.count(), 1);
    EXPECT_EQ(atLatitude.count(), atResolution.count());
    // The signal carries a whole number: about 132.41 metres goes out as 132.
    EXPECT_EQ(atLatitude.last().at(0).toInt(), static_cast<int>(estimates()->resolutionAtMaxZoomLatitude()));
}

TEST_F(Estimates, NoInputsTakeNoTime)
{
    EXPECT_TRUE(reInitAndWait(tiler()));
    // The signal is emitted by hand so that the time is forecast with an empty list, where a mean
    // of the weights would be 0 / 0.
    emit task->sources()->rowsChanged(false);
    EXPECT_EQ(estimates()->estimatedTime(), 0.0);
    EXPECT_FALSE(std::isnan(estimates()->estimatedTime()));
}

TEST_F(Estimates, AVectorConversionKeepsThePreviousEstimates)
{
    ASSERT_NE(addInput("a.tif"), nullptr);
    EXPECT_TRUE(reInitAndWait(tiler()));
    const double size = estimates()->estimatedSize();
    struct VectorTiler : TilerService {
        bool vectorConversion() const override { return true; }
    };
    VectorTiler vector;
    // This one listens to the vector tiler. The two signals below would otherwise bring a new
    // forecast, so its size has to stay at the 0 it started with.
    EstimatesService frozen(nullptr, &vector, task->sources());
    emit vector.modelChanged();
    emit vector.tileFormatChanged(TilerService::FormatPNG32);
    EXPECT_EQ(frozen.estimatedSize(), 0.0);
    EXPECT_EQ(estimates()->estimatedSize(), size);
}

TEST_F(Estimates, InitStateFollowsProjectsAndPages)
{
    QSignalSpy changed(estimates(), &EstimatesService::initStateChanged);
    estimates()->setInitState(false);
    // Setting the same value again is not announced, so the count stays at 1. The project change
    // then turns the state back to true and makes it 2.
    estimates()->setInitState(false);
    EXPECT_EQ(changed.count(), 1);
    emit tiler()->projectChanged();
    EXPECT_TRUE(estimates()->initState());
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace guitest
