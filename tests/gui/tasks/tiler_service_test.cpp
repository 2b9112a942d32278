// Output settings of a task over its job: formats both ways, zoom, store
// kinds, retina scales, nodata, the tiling box and the output dialogs.

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "guitestkit/job_preparation_wait.h"
#include "tasks/tiler_fixture.h"

namespace guitest {
namespace {

using T = TilerService;

// Checks TilerService, the output settings of a task, against the tiling job below it: setters are
// called and the job is read back, or the job is set and the service reads it in with init().
// Refused values show up as a message, as a signal carrying the value that was kept, or as an
// unchanged member. The fixture answers messages with its answer member and file dialogs from the
// chooser's list, so both are set before the call that asks.
TEST_F(TilerTest, AFreshTaskReadsBackTheDefaults)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    EXPECT_EQ(tiler->profile(), T::ProfileMercator);
    EXPECT_EQ(tiler->tileFormat(), T::FormatPNG8A);
    EXPECT_TRUE(tiler->formatOverlay());
    EXPECT_EQ(tiler->formatCompression(), T::FormatCompressionPNG);
    EXPECT_EQ(tiler->formatSize(), T::FormatSizeSmall);
    EXPECT_EQ(tiler->minZoomLimit(), 0);
    EXPECT_EQ(tiler->maxZoomLimit(), 27);
    EXPECT_EQ(tiler->nodata(), QColor(Qt::black));
    EXPECT_EQ(tiler->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(tiler->outputCoordinatesLabel(), QStringLiteral("Global Mercator"));
    // Both accessors give the same job, so a change made through one is seen through the other.
    EXPECT_EQ(tiler->job(), tiler->tiler());
    // The graphical program's default store: one GeoPackage file.
    EXPECT_TRUE(tiler->job()->frontEnd());
    EXPECT_EQ(tiler->storeType(), T::StoreGeopackage);
    EXPECT_EQ(tiler->storeTypeName(), QStringLiteral("GeoPackage"));
}

TEST_F(TilerTest, EveryFormatTypeIsWrittenAndReadBack)
{
    using S = TileFormatSelection;
    struct Case {
        int type;
        TileFormatSelection record;
        bool overlay;
        int compression;
        int size;
    };
    // The record holds the kind and two formats. Plain formats repeat the same one; only the
    // hybrid differs, with JPEG first and PNG8A second, and it counts as having an overlay. JPEG,
    // WebP and hybrid have no size choice, so theirs is FormatSizeNone.
    const Case cases[] = {
        {T::FormatPNG8A, {S::Transparent, kFormatPng8a, kFormatPng8a}, true, T::FormatCompressionPNG, T::FormatSizeSmall},
        {T::FormatPNG8QA, {S::Transparent, kFormatPng8qa, kFormatPng8qa}, true, T::FormatCompressionPNG, T::FormatSizeQuantized},
        {T::FormatPNG32, {S::Transparent, kFormatPng32, kFormatPng32}, true, T::FormatCompressionPNG, T::FormatSizeLarge},
        {T::FormatJPEG, {S::Opaque, kFormatJpeg, kFormatJpeg}, false, T::FormatCompressionJPEG, T::FormatSizeNone},
        {T::FormatPNG8, {S::Opaque, kFormatPng8, kFormatPng8}, false, T::FormatCompressionPNG, T::FormatSizeSmall},
        {T::FormatPNG8Q, {S::Opaque, kFormatPng8q, kFormatPng8q}, false, T::FormatCompressionPNG, T::FormatSizeQuantized},
        {T::FormatPNG24, {S::Opaque, kFormatPng24, kFormatPng24}, false, T::FormatCompressionPNG, T::FormatSizeLarge},
        {T::FormatHYBRID, {S::Hybrid, kFormatJpeg, kFormatPng8a}, true, T::FormatCompressionHybrid, T::FormatSizeNone},
        {T::FormatWEBP24, {S::Opaque, kFormatWebp24, kFormatWebp24}, false, T::FormatCompressionWEBP, T::FormatSizeNone},
        {T::FormatWEBP32, {S::Transparent, kFormatWebp32, kFormatWebp32}, true, T::FormatCompressionWEBP, T::FormatSizeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto writer = newTask();
        // Starts from another format than the one tested, so that the second call is a real change
        // and not a repeat of the current value.
        writer->tiler()->setTileFormat(c.type == T::FormatJPEG ? T::FormatPNG8 : T::FormatJPEG);
        writer->tiler()->setTileFormat(c.type);
        EXPECT_EQ(writer->tiler()->job()->tileFormat(), c.record);

        auto reader = newTask();
        reader->tiler()->job()->setTileFormat(c.record);
        // The record was put into the job past the service, whose members still hold the old
        // format until init() reads the job again.
        reader->tiler()->init(false);
        EXPECT_EQ(reader->tiler()->tileFormat(), c.type);
        EXPECT_EQ(reader->tiler()->formatOverlay(), c.overlay);
        EXPECT_EQ(reader->tiler()->formatCompression(), c.compression);
        EXPECT_EQ(reader->tiler()->formatSize(), c.size);
    }
}

TEST_F(TilerTest, FormatSettersFollowOverlayCompressionAndSize)
{
    // Names the one setter a case calls; value is then a flag for the overlay and an enum value
    // for the other two.
    enum Setter { Overlay, Compression, Size };
    struct Case {
        const char* name;
        int start;
        Setter setter;
        int value;
        int expected;
    };
    // Start format, call and result. JPEG has no transparency, so asking for it with the overlay
    // on gives PNG8A, even from PNG32. Switching the overlay off goes to JPEG and on to PNG8A, a
    // size has no effect on JPEG, and FormatSizeNone on an opaque PNG gives PNG24.
    const Case cases[] = {
        {"overlay off", T::FormatPNG8A, Overlay, 0, T::FormatJPEG},
        {"overlay on", T::FormatJPEG, Overlay, 1, T::FormatPNG8A},
        {"JPEG while overlay is on", T::FormatPNG32, Compression, T::FormatCompressionJPEG, T::FormatPNG8A},
        {"WebP with overlay", T::FormatPNG8A, Compression, T::FormatCompressionWEBP, T::FormatWEBP32},
        {"WebP without overlay", T::FormatJPEG, Compression, T::FormatCompressionWEBP, T::FormatWEBP24},
        {"hybrid with overlay", T::FormatPNG8A, Compression, T::FormatCompressionHybrid, T::FormatHYBRID},
        {"large while JPEG", T::FormatJPEG, Size, T::FormatSizeLarge, T::FormatJPEG},
        {"quantized without overlay", T::FormatPNG8, Size, T::FormatSizeQuantized, T::FormatPNG8Q},
        {"large with overlay", T::FormatPNG8A, Size, T::FormatSizeLarge, T::FormatPNG32},
        {"none without overlay", T::FormatPNG8, Size, T::FormatSizeNone, T::FormatPNG24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = newTask();
        TilerService* tiler = task->tiler();
        tiler->setTileFormat(c.start);
        if (c.setter == Overlay) tiler->setFormatOverlay(c.value != 0);
        if (c.setter == Compression) tiler->setFormatCompression(c.value);
        if (c.setter == Size) tiler->setFormatSize(c.value);
        EXPECT_EQ(tiler->tileFormat(), c.expected);
    }
}

TEST_F(TilerTest, GlobalZoomSetters)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    QSignalSpy minSpy(tiler, &TilerService::minGlobalZoomChanged);

    tiler->setMaxGlobalZoom(7);
    tiler->setMinGlobalZoom(4);
    // 28 is above the limit of 27, so the call is ignored and not cut down to 27: the max zoom
    // stays 7.
    tiler->setMaxGlobalZoom(28);
    EXPECT_EQ(tiler->maxGlobalZoom(), 7);

    // A job that cannot be prepared (no inputs) leaves the zoom members alone.
    EXPECT_EQ(tiler->minGlobalZoom(), 4);

    tiler->setMinGlobalZoom(9);
    // A min zoom above the max is pulled down to it: 9 becomes 7.
    EXPECT_EQ(tiler->minGlobalZoom(), 7);
    minSpy.clear();
    tiler->setMinGlobalZoom(9);
    // The zoom was 7 and stays 7, yet the signal is emitted, so a control that shows the refused 9
    // can go back to 7.
    ASSERT_EQ(minSpy.count(), 1);
    EXPECT_EQ(minSpy.first().first().toInt(), 7);

    tiler->setMinGlobalZoom(5);
    tiler->setMaxGlobalZoom(3);
    // The other way round, a max zoom below the min is raised to it: 3 becomes 5, and the job gets
    // the range 5 to 5.
    EXPECT_EQ(tiler->maxGlobalZoom(), 5);
    ZoomRange range;
    ASSERT_EQ(tiler->job()->zoomRange(&range), 0);
    EXPECT_EQ(range.min.value, 5);
    EXPECT_EQ(range.max.value, 5);
}

TEST_F(TilerTest, MaxZoomFiveAboveTheNativeZoomWarnsFourDoesNot)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    addRaster(tiler->job(), "in.tif");
    ErrorInfo error;
    // The native zoom is read from the prepared input, so the job has to be prepared first.
    ASSERT_EQ(tiler->job()->prepare(&error), 0) << errorMessage(&error);
    const int native = tiler->job()->input(0)->prepared().nativeMaxZoom;
    ASSERT_GT(native, 0);
    tiler->setMinGlobalZoom(0);

    tiler->setMaxGlobalZoom(native + 4);
    EXPECT_EQ(tiler->maxGlobalZoom(), native + 4);
    EXPECT_TRUE(shown.isEmpty());
    // The fifth level above the native zoom is still accepted; the message is only a warning and
    // the value is kept.
    tiler->setMaxGlobalZoom(native + 5);
    EXPECT_EQ(tiler->maxGlobalZoom(), native + 5);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().text.startsWith(QStringLiteral("You set a max zoom too high!")));
}

TEST_F(TilerTest, MBTilesUnderGoogleEarthAsksFirst)
{
    struct Case {
        ErrorService::UserAnswer answer;
        int expectedStore;
    };
    // Only No keeps the folder. Cancel does not stop the change here: it switches to MBTiles just
    // as Yes does.
    for (const Case c : {Case{ErrorService::No, T::StoreFolder}, Case{ErrorService::Cancel, T::StoreMBTiles},
                         Case{ErrorService::Yes, T::StoreMBTiles}}) {
        SCOPED_TRACE(c.answer);
        auto task = newTask();
        TilerService* tiler = task->tiler();
        tiler->setStoreType(T::StoreFolder);
        tiler->setProfile(T::ProfileGearth);
        // Messages from the two setters above must not count; the switch to MBTiles alone has to
        // ask, exactly once.
        shown.clear();
        answer = c.answer;
        QSignalSpy storeSpy(tiler, &TilerService::storeTypeChanged);
        tiler->setStoreType(T::StoreMBTiles);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().title, QStringLiteral("Changing coordinate system"));
        EXPECT_EQ(tiler->storeType(), c.expectedStore);
        // The store kind of the job is compared with the service's number directly, so the two
        // enums have to keep the same values.
        EXPECT_EQ(tiler->job()->storeKind(), c.expectedStore);
        // A refused switch emits nothing, an accepted one emits once.
        EXPECT_EQ(storeSpy.count(), c.expectedStore == T::StoreFolder ? 0 : 1);
    }
}

TEST_F(TilerTest, CloudStoreSwitchesWithoutASystemNotice)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    tiler->setStoreType(T::StoreMBTilesCloud);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(tiler->storeType(), T::StoreMBTilesCloud);
    EXPECT_EQ(tiler->publishType(), T::PublishCloud);
    // Leaving the cloud store has to reset the publish type too, or the task would still count as
    // one to publish.
    tiler->setStoreType(T::StoreMBTiles);
    EXPECT_EQ(tiler->publishType(), T::PublishNone);
}

TEST_F(TilerTest, RetinaScalesAreCheckedAgainstTheTileSize)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    // A retina scale has to be above 1, need not be whole, and has an upper bound that 17 exceeds.
    const struct {
        double scale;
        bool valid;
    } cases[] = {{1.0, false}, {2.0, true}, {1.5, true}, {17.0, false}};
    for (const auto& c : cases) EXPECT_EQ(tiler->validateRetinaScale(c.scale), c.valid) << c.scale;

    QSignalSpy scaleSpy(tiler, &TilerService::retinaScaleChanged);
    tiler->setRetinaScale(17.0);
    ASSERT_EQ(scaleSpy.count(), 1);
    // The refused 17 is answered with the scale still in force, 2.0, so the input field can show
    // it again.
    EXPECT_DOUBLE_EQ(scaleSpy.first().first().toDouble(), 2.0);
    tiler->setRetinaScale(1.5);
    tiler->setRetina(true);
    // With retina on, the job carries the last accepted scale.
    EXPECT_DOUBLE_EQ(tiler->job()->scale(), 1.5);
}

TEST_F(TilerTest, NodataBlackOnAFreshTaskReachesTheJob)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    ASSERT_EQ(tiler->nodata(), QColor(Qt::black));
    // The service shows black although the job has no nodata colour yet; a nonzero return means
    // unset. Setting black must therefore not be skipped as "no change".
    ASSERT_NE(tiler->job()->nodata(nullptr), 0);
    tiler->setNodata(QColor(Qt::black));
    // Filled with ones so that the zeros checked below must have been written by the job.
    RgbColor color{1, 1, 1};
    ASSERT_EQ(tiler->job()->nodata(&color), 0);
    EXPECT_EQ(color, (RgbColor{0, 0, 0}));
    // An invalid colour removes the setting from the job.
    tiler->setNodata(QColor());
    EXPECT_NE(tiler->job()->nodata(nullptr), 0);
}

TEST_F(TilerTest, TilingBoxParser)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* message;
    };
    // A comma between digits is a decimal comma, one before a space only separates: "1,5, 2,5\n
    // 3,5 4,5" is read as 1.5, 2.5, 3.5 and 4.5, in the order min x, min y, max x, max y. Three
    // values fail on the count; with four, the message names the one that is no number, escaped
    // for HTML.
    const Case cases[] = {
        {"1,5, 2,5\n 3,5 4,5", true, nullptr},
        {"1 2 3", false, "The <b>Bounding Box</b> has a wrong string format!"},
        {"1 2 x 4", false, "Wrong georeference number x!"},
        {"1 2 <b> 4", false, "Wrong georeference number &lt;b&gt;!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto task = newTask();
        shown.clear();
        EXPECT_EQ(task->tiler()->setTilingBox(QString::fromUtf8(c.text)), c.accepted);
        if (c.accepted) {
            Bounds bounds;
            ASSERT_EQ(task->tiler()->job()->explicitTilingBounds(&bounds), 0);
            EXPECT_EQ(bounds.minX, 1.5);
            EXPECT_EQ(bounds.minY, 2.5);
            EXPECT_EQ(bounds.maxX, 3.5);
            EXPECT_EQ(bounds.maxY, 4.5);
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            // Only the start is compared, so the message may go on after it.
            EXPECT_TRUE(shown.first().text.startsWith(QString::fromUtf8(c.message))) << shown.first().text.toStdString();
            // A refused text leaves the job without an explicit box; nonzero means that none is
            // set.
            EXPECT_NE(task->tiler()->job()->explicitTilingBounds(nullptr), 0);
        }
    }
}

TEST_F(TilerTest, TilingResolutionNeedsANumberAboveZero)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    EXPECT_FALSE(tiler->setTilingResolution(0, 5, QStringLiteral("0")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Tiling resolution has to be double number above 0.0!")});
    // This mode takes its resolution from the output, so it is accepted without a number.
    EXPECT_TRUE(tiler->setTilingResolution(1));
    TilingResolution record;
    ASSERT_EQ(tiler->job()->explicitTilingResolution(&record), 0);
    EXPECT_EQ(record.kind, kResolutionFromOutput);
}

TEST_F(TilerTest, FolderIndexFollowsTheProfileAndVectorOutput)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    tiler->setStoreType(T::StoreFolder);
    tiler->setProfile(T::ProfileGearth);
    const QString path = QString::fromStdString(folder.file("kml"));
    tiler->setOutput(path);
    // In this profile the index is doc.kml inside the chosen folder, while the destination stays
    // the folder itself.
    EXPECT_EQ(tiler->outputIndex(), path + QStringLiteral("/doc.kml"));
    EXPECT_EQ(tiler->outputDestination(), path);
}

// The dialog that asks for the output, by store kind and profile; every file
// store gets a save dialog and its extension.
TEST_F(TilerTest, OutputDialogByStoreKindAndProfile)
{
    struct Case {
        int store;
        int profile;
        FileRequest::Mode mode;
        const char* caption;
        const char* extension;
    };
    // The three MBTiles stores share one dialog and extension whatever the profile; the folder
    // store opens a directory dialog and adds no extension.
    const Case cases[] = {
        {T::StoreMBTiles, T::ProfileMercator, FileRequest::Mode::SaveFile, "Save MBTiles file", ".mbtiles"},
        {T::StoreMBTiles, T::ProfileCustom, FileRequest::Mode::SaveFile, "Save MBTiles file", ".mbtiles"},
        {T::StoreMBTilesCloud, T::ProfileRaster, FileRequest::Mode::SaveFile, "Save MBTiles file", ".mbtiles"},
        {T::StoreMBTilesMobile, T::ProfileMercator, FileRequest::Mode::SaveFile, "Save MBTiles file", ".mbtiles"},
        {T::StoreGeopackage, T::ProfileCustom, FileRequest::Mode::SaveFile, "Save GeoPackage file", ".gpkg"},
        {T::StoreSqlite, T::ProfileMercator, FileRequest::Mode::SaveFile, "Save SQLite file", ".sqlite"},
        {T::StoreFolder, T::ProfileMercator, FileRequest::Mode::Folder, "Select output directory", ""},
    };
    // All cases share one temporary folder, so the counter keeps the names of their inputs and
    // outputs apart.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption + std::to_string(c.store) + "/" + std::to_string(c.profile));
        auto task = newTask();
        TilerService* tiler = task->tiler();
        addRaster(tiler->job(), "in" + std::to_string(n) + ".tif");
        tiler->setProfile(c.profile);
        answer = ErrorService::Cancel;  // the store question goes on
        tiler->setStoreType(c.store);
        const QString chosen = QString::fromStdString(folder.file("out" + std::to_string(n++)));
        // Requests from earlier cases are dropped, so that the single request checked below is the
        // one of this case.
        chooser.requests.clear();
        chooser.answers = {QStringList{chosen}};
        EXPECT_EQ(outputChosen(tiler), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(chooser.requests.size(), 1);
        EXPECT_EQ(chooser.requests.first().mode, c.mode);
        EXPECT_EQ(chooser.requests.first().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(chooser.requests.first().parent, nullptr);
        // An existing file resumes the render into it: the dialog does not
        // ask about overwriting it first.
        if (c.mode == FileRequest::Mode::SaveFile) {
            EXPECT_FALSE(chooser.requests.first().confirmOverwrite);
        }
        // The chosen name has no extension and the service adds it: "out0" with the first case
        // becomes "out0.mbtiles".
        EXPECT_EQ(tiler->output(), chosen + QString::fromUtf8(c.extension));
    }
}

TEST_F(TilerTest, OutputFolderRules)
{
    auto task = newTask();
    TilerService* tiler = task->tiler();
    addRaster(tiler->job(), "in.tif");
    tiler->setStoreType(T::StoreFolder);
    const QString base = QString::fromStdString(folder.path());
    QDir(base).mkpath(QStringLiteral("busy"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. A foreign file like this one makes the folder unusable as output.
    QFile(base + QStringLiteral("/busy/other.txt")).open(QIODevice::WriteOnly);
    QDir(base).mkpath(QStringLiteral("resumable"));
    // The name alone counts here: an empty metadata.json is enough for the folder to be taken as
    // an earlier render to resume.
    QFile(base + QStringLiteral("/resumable/metadata.json")).open(QIODevice::WriteOnly);

    struct Case {
        const char* folder;
        bool accepted;
    };
    for (const Case c : {Case{"busy", false}, Case{"resumable", true}, Case{"new", true}, Case{"no/such/parent", false}}) {
        SCOPED_TRACE(c.folder);
        shown.clear();
        const QString path = base + QLatin1Char('/') + QString::fromUtf8(c.folder);
        chooser.answers = {QStringList{path}};
        // Saved before the dialog because a refused folder has to leave the previous output in
        // place.
        const QString before = tiler->output();
        EXPECT_EQ(outputChosen(tiler), c.accepted ? 1 : 0);
        EXPECT_EQ(tiler->output(), c.accepted ? path : before);
        // Nothing in the test creates "new", so accepting it has to create the folder. "busy"
        // exists already, and for the path with missing parents nothing may be created.
        EXPECT_EQ(QFileInfo(path).isDir(), c.accepted || QFileInfo(path).fileName() == QStringLiteral("busy"));
        if (!c.accepted) {
            // A refusal is explained by one message, not by a chain of them.
            EXPECT_EQ(shown.size(), 1);
        }
    }
}

}  // namespace
}  // namespace guitest
