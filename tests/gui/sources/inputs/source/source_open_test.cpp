// Opening a file as an input: facts, identifier, image stamp, zoom range,
// failures and leaving the job.

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

#include <ctime>

#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "source_fixture.h"
#include "testkit/fixtures.h"
#include "tasks/tiler_service.h"

namespace guitest {
namespace {

using SourceOpening = SourceTest;

// Dereferences the tiler and the job unchecked, so the task must already have both. The reference
// lives no longer than the task: after a test replaces its task, the job has to be fetched again.
TilingJob& jobOf(Task& task) { return *task.tiler()->job(); }

TEST_F(SourceOpening, ReadsTheFactsOfAGeoTiff)
{
    // The box is west, south, east, north and spans 2.56 degrees both ways, so 256 pixels give a
    // pixel of 2.56 / 256 = 0.01 degrees. Hence the georeference expected below, in GDAL's order:
    // west edge 10, pixel width 0.01, north edge 47 and a negative height, as rows run southwards.
    Source* source = open(raster(file("a.tif"), 3, GDT_Byte, {10, 44.44, 12.56, 47}, 4326, {}, 256));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->filename(), "a.tif");
    EXPECT_EQ(source->basename(), "a");
    EXPECT_TRUE(source->isRaster());
    EXPECT_FALSE(source->isVector());
    EXPECT_EQ(source->width(), 256);
    EXPECT_EQ(source->bands(), 3);
    EXPECT_EQ(source->bandsDescription().size(), 3);
    EXPECT_EQ(source->epsg(), "EPSG:4326");
    EXPECT_EQ(source->wktCode(), "EPSG:4326");
    EXPECT_EQ(source->wktName(), "WGS 84");
    EXPECT_EQ(source->georeference(), "10 0.01 0 47 0 -0.01");
    EXPECT_TRUE(source->correctGeoreference());
    // Bounds come out in Web Mercator metres, not in the file's degrees: 10 degrees of longitude
    // times about 111319.49 metres gives the first number.
    EXPECT_EQ(source->liveBounds(),
              "[1113194.907932736, 5533787.607471913, 1398172.804363516, 5942074.072431109]");
    EXPECT_TRUE(source->hasPreview());
    EXPECT_EQ(source->bandsLabel(), "#3 - RGB (1,2,3)");
    EXPECT_EQ(source->transparency(), "No transparency");
    EXPECT_EQ(source->embeddedTransparency(), "No transparency");
    EXPECT_EQ(source->fileSize(), QFileInfo(source->fileInfo()).size());
    EXPECT_EQ(jobOf(*task).inputCount(), 1);
    EXPECT_TRUE(messages->shown.isEmpty());
}

TEST_F(SourceOpening, HumanFileSizes)
{
    // Units change at powers of 1024: 1023 stays in bytes, 1536 / 1024 gives 1.50 KB. The largest
    // size is shifted as a 64-bit value, since 5 times 2 to the 30th does not fit a 32-bit int.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0.00 bytes"}, {1023, "1023.00 bytes"}, {1024, "1.00 KB"}, {1536, "1.50 KB"}, {5LL << 30, "5.00 GB"}};
    for (const auto& c : cases) {
        QFile sized(QString::fromStdString(file("sized.bin")));
        ASSERT_TRUE(sized.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sized.resize(c.bytes));
        sized.close();
        Source source(task->sources());
        EXPECT_FALSE(source.openFile(sized.fileName(), false, true));  // no raster: only the size is read
        EXPECT_EQ(source.humanFilesize(), c.text) << c.bytes;
    }
    EXPECT_TRUE(messages->shown.isEmpty());  // quiet
}

TEST_F(SourceOpening, UidFollowsPathAndModificationMinute)
{
    // The key expected below spells the modification time as 14:07, which holds only if local time
    // is UTC. tzset makes the C library take up the changed variable.
    fixtures::ScopedEnv zone("TZ", "UTC");
    tzset();
    const std::string path = raster(file("u.tif"), 1, GDT_Byte);
    QFile touched(QString::fromStdString(path));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 30), Qt::UTC),
                                    QFileDevice::FileModificationTime));
    touched.close();
    // Qt 6.4 reads the pattern "yyyMMdd-hhmm" as a two-digit year and a literal y.
    const QByteArray key = (QFileInfo(touched.fileName()).canonicalFilePath() + "26y0305-1407").toUtf8();
    const QString expected = QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex();

    const QString first = open(path)->uid();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(open(path)->uid(), first);

    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Just 31 seconds after the first stamp, yet the minute goes from 1407 to 1408, so the key and
    // with it the identifier change. Seconds alone leave no trace in the key.
    ASSERT_TRUE(touched.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 8, 1), Qt::UTC),
                                    QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_NE(open(path)->uid(), first);
}

TEST_F(SourceOpening, ImageStampMovesWithEveryOption)
{
    Source* source = open(raster(file("s.tif"), 4, GDT_Byte));
    ASSERT_NE(source, nullptr);
    // Edits pile up on one source, and each stamp is compared with the one taken right before its
    // edit. A new entry must therefore really change a value, given the defaults and the entries
    // ahead of it.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"nodata", [&] { source->setNodata(QColor(255, 0, 255)); }},
        {"ignore alpha", [&] { source->setIgnoreAlpha(false); }},
        {"band", [&] { source->setBand(Source::GreenBand, 3); }},
        {"box", [&] { source->setBoundingBox(QStringLiteral("10 45 12 47")); }},
        {"srs", [&] { source->setWKT(QStringLiteral("EPSG:3857")); }},
        {"cutline", [&] { source->setApplyCutline(true); }},
        {"zoom", [&] { source->setMaxZoom(12); }},
        {"embedded transparency", [&] { source->setEmbeddedTransparency(); }},
    };
    for (const auto& [name, edit] : edits) {
        const QString before = source->imageStamp();
        edit();
        EXPECT_NE(source->imageStamp(), before) << name;
    }
}

TEST_F(SourceOpening, MaxZoomWarnsOnlyFarBeyondTheNativeZoom)
{
    Source* source = open(raster(file("z.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    // The native zoom is set by hand, and modelReinit makes the source take it up. With 18, a
    // maximum of 21 (three levels above) passes silently, while 22 (four above) returns 1 and
    // shows one warning.
    source->input()->prepared().nativeMaxZoom = 18;
    source->modelReinit();
    EXPECT_EQ(source->setMaxZoom(21), 0);
    EXPECT_TRUE(messages->shown.isEmpty());
    EXPECT_EQ(source->setMaxZoom(22), 1);
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_EQ(messages->shown[0].type, ErrorService::MessageWarning);
    EXPECT_EQ(source->maxZoom(), 22);  // applied anyway
    EXPECT_EQ(source->setMaxZoom(25, true), 0);
    EXPECT_EQ(messages->shown.size(), 1);

    // With -1 there is no native zoom to measure from; taken as a plain number it would put 27 far
    // beyond the limit and raise the warning.
    source->input()->prepared().nativeMaxZoom = -1;
    source->modelReinit();
    EXPECT_EQ(source->setMaxZoom(27), 0);
    EXPECT_EQ(messages->shown.size(), 1);
}

TEST_F(SourceOpening, ZoomRangeStaysOrdered)
{
    Source* source = open(raster(file("r.tif"), 3, GDT_Byte));
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->maxZoom(), -1);
    EXPECT_FALSE(source->setMinZoom(5));  // above the unset maximum
    EXPECT_EQ(source->minZoom(), -1);
    ZoomRange range;
    EXPECT_EQ(source->input()->explicitZoomRange(&range), -1);  // both -1: the option is cleared

    EXPECT_EQ(source->setMaxZoom(10), 0);
    EXPECT_TRUE(source->setMinZoom(4));
    // A maximum below the minimum is raised to it: asking for 2 with a minimum of 4 stores 4. The
    // returned 2 is a status code, not the zoom.
    EXPECT_EQ(source->setMaxZoom(2), 2);
    EXPECT_EQ(source->maxZoom(), 4);
    ASSERT_EQ(source->input()->explicitZoomRange(&range), 0);
    EXPECT_EQ(range, (ZoomRange{{ZoomValue::Absolute, 4}, {ZoomValue::Absolute, 4}}));
}

TEST_F(SourceOpening, RefusedFileReportsTheCoreErrorAndLeavesNoInput)
{
    EXPECT_EQ(open(file("missing.tif")), nullptr);
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(messages->shown[0].text.contains("missing.tif"));
    EXPECT_EQ(jobOf(*task).inputCount(), 0);
}

// A render task whose output tile set cannot be previewed: opening it
// standalone fails without a message.
class RenderingTask : public Task {
public:
    int workflow() const override { return Rendering; }
};

TEST_F(SourceOpening, StandaloneFailureIsQuietForDeepMBTilesRenders)
{
    // A plain task reports the failure. This first half shows that the silence below comes from
    // the render task and its settings, not from standalone opening as such.
    EXPECT_EQ(open(file("out.mbtiles"), true), nullptr);
    ASSERT_EQ(messages->shown.size(), 1);
    EXPECT_TRUE(messages->shown[0].text.contains("for preview"));

    task = std::make_unique<RenderingTask>();
    task->tiler()->setStoreType(2);
    task->tiler()->setMaxGlobalZoom(23);
    messages->shown.clear();
    EXPECT_EQ(open(file("out.mbtiles"), true), nullptr);
    EXPECT_TRUE(messages->shown.isEmpty());
}

TEST_F(SourceOpening, StandaloneInputStaysOutOfTheJob)
{
    Source* source = open(raster(file("tiles.tif"), 3, GDT_Byte), true);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(jobOf(*task).inputCount(), 0);
    EXPECT_EQ(source->input()->job(), nullptr);
    delete source;
}

TEST_F(SourceOpening, DeletingTheSourceTakesItsInputOutOfTheJob)
{
    Source* first = open(raster(file("one.tif"), 3, GDT_Byte));
    Source* second = open(raster(file("two.tif"), 3, GDT_Byte));
    ASSERT_TRUE(first && second);
    delete first;
    // The second input is now found at index 0. The count alone would not show which of the two
    // was removed.
    ASSERT_EQ(jobOf(*task).inputCount(), 1);
    EXPECT_EQ(jobOf(*task).input(0), second->input());
}

}  // namespace
}  // namespace guitest
