/*
 * Checks the raster preview against small GeoTIFFs written into a temporary folder: the grid and
 * zoom levels derived from a raster's size, the pixels of the PNG tiles, the building of overviews
 * and the style document. A test writes a raster, opens and initialises a source on it, then reads
 * tiles by zoom, column and row and decodes them to compare single pixels. Tests that need an
 * input or shown messages use a second fixture, which registers application services before the
 * test body runs. Warnings that a test provokes are taken out of the message capture in that same
 * test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <vrtdataset.h>

#include "app/identity/namespace.h"
#include "fakes/recording_tasks.h"
#include "app/messages/error_service.h"
#include "app/settings/settings_service.h"
#include "job/color/color_correction.h"
#include "job/inputs/input.h"
#include "preview/sources/raster/gdal_source.h"
#include "preview/sources/raster/preview_rasters.h"
#include "sources/inputs/source/source.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/message_recorder.h"
#include "guitestkit/registered_services.h"
#include "testkit/backstop.h"

using previewtest::Kind;

namespace {

class GDALSourceTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test has its own folder, removed with the
    // fixture. Names such as g.tif can therefore recur between tests without one reading another's
    // file.
    std::string file(const std::string& name) const { return (folder.path() + QLatin1Char('/')).toStdString() + name; }

    // init() has run by the time the source is returned, so callers can ask for the grid and the
    // tiles at once. 30000 is the port that appears in the tile addresses, and the null pointer
    // stands where RasterStyle passes its background layer.
    std::unique_ptr<GDALSource> open(const std::string& path)
    {
        auto source = std::make_unique<GDALSource>(QString::fromStdString(path), 30000, nullptr);
        source->init();
        return source;
    }

    QTemporaryDir folder;
};

TEST_F(GDALSourceTest, PyramidOfA1000By600Gradient)
{
    // 1000 / 256 rounds up to 4 columns and 600 / 256 to 3 rows. Four tiles across need two
    // halvings to fit in one, hence zoom 2 and a coarsest resolution of 2 * 2 = 4. The grid is the
    // square of 4 * 256 = 1024 pixels, while the map extent stops at the raster's own edges; y
    // runs negative downwards from 0.
    auto source = open(previewtest::writeRaster(file("g.tif"), 1000, 600, Kind::Gradient));
    EXPECT_EQ(source->columns(), 4);
    EXPECT_EQ(source->rows(), 3);
    EXPECT_EQ(source->maxZoom(), 2);
    EXPECT_EQ(source->gridExtent(), "[0, -1024, 1024, 0]");
    EXPECT_EQ(source->maxResolution(), "4");
    EXPECT_EQ(source->mapExtent(), "[0, -600, 1000, 0]");
    EXPECT_EQ(source->tileJSON().maxzoom(), 2);
    EXPECT_EQ(source->tileJSON().scheme(), "xyz");
    EXPECT_EQ(source->tileJSON().tiles(),
              QStringList{"http://127.0.0.1:30000/sources/" + source->uid() + "/{z}/{x}/{y}.png"});

    // Tile, then pixels: (x, y, expected colour; alpha 0 means transparent).
    struct Probe {
        int x, y;
        QColor colour;
    };
    // At zoom 0 the raster shrinks to 250 by 150, so pixel (249, 149) is the last one coloured,
    // and its red is 249 because column 4 * 249 is divided by 4 again. At zoom 2, tile column 3
    // starts at raster column 768, red 192; its pixel 231 is column 999, the last. Tile 2/0/3
    // starts at row 768, below the raster but within the square grid, so it is transparent and not
    // a failure.
    const struct {
        int z, x, y;
        std::vector<Probe> probes;
    } cases[] = {
        {0, 0, 0, {{0, 0, QColor(0, 0, 200)}, {100, 50, QColor(100, 50, 200)}, {249, 149, QColor(249, 149, 200)},
                   {250, 0, QColor(0, 0, 0, 0)}, {0, 150, QColor(0, 0, 0, 0)}, {255, 255, QColor(0, 0, 0, 0)}}},
        {2, 3, 0, {{0, 0, QColor(192, 0, 200)}, {231, 10, QColor(249, 2, 200)}, {232, 10, QColor(0, 0, 0, 0)}}},
        {2, 1, 1, {{0, 0, QColor(64, 64, 200)}, {255, 255, QColor(127, 127, 200)}}},
        {2, 0, 3, {{0, 0, QColor(0, 0, 0, 0)}, {255, 255, QColor(0, 0, 0, 0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << "/" << c.x << "/" << c.y);
        // The caller owns the bytes that readTile returns, so each result goes straight into a
        // unique_ptr.
        std::unique_ptr<QByteArray> bytes(source->readTile(c.z, c.x, c.y, 1));
        const QImage image = previewtest::decode(bytes.get());
        // A tile that failed decodes to a null image of size 0 by 0. Stopping here keeps the
        // probes from asking for pixels outside the image.
        ASSERT_EQ(image.size(), QSize(256, 256));
        for (const Probe& probe : c.probes)
            EXPECT_EQ(image.pixelColor(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
    }
}

TEST_F(GDALSourceTest, TilesOutsideThePyramidFail)
{
    auto source = open(previewtest::writeRaster(file("g.tif"), 1000, 600, Kind::Gradient));
    // Zoom 2 has tiles 0 to 3 each way, so 4 is the first index outside in both directions, and
    // level 3 is the first beyond the deepest. Level 31 and the INT32_MAX values are those for
    // which int arithmetic such as 1 << z or x * 256 would overflow, so they must be refused
    // before any such step.
    for (const auto& [z, x, y] : {std::tuple{3, 0, 0}, {-1, 0, 0}, {2, 4, 0}, {2, 0, 4}, {0, -1, 0},
                                  {31, 0, 0}, {2, INT32_MAX, 0}, {INT32_MAX, 0, 0}}) {
        std::unique_ptr<QByteArray> bytes(source->readTile(z, x, y, 1));
        EXPECT_FALSE(bytes) << z << "/" << x << "/" << y;
    }
    // One warning for each of the eight refused tiles.
    EXPECT_EQ(guitest::takeWarnings("Tile outside the preview pyramid"), 8);
}

TEST_F(GDALSourceTest, SmallRastersAndTheirTileJSONLevels)
{
    // A side of 256 fits in one tile, so the pyramid has level 0 alone, although the tile document
    // gives 1 as its deepest level. One column more, 257, needs a second tile and with it a second
    // level.
    auto square = open(previewtest::writeRaster(file("s.tif"), 256, 256, Kind::Gradient));
    EXPECT_EQ(square->maxZoom(), 0);
    EXPECT_EQ(square->tileJSON().maxzoom(), 1);
    auto wider = open(previewtest::writeRaster(file("w.tif"), 257, 10, Kind::Gradient));
    EXPECT_EQ(wider->maxZoom(), 1);
    std::unique_ptr<QByteArray> inside(square->readTile(0, 0, 0, 1));
    const QImage image = previewtest::decode(inside.get());
    // The raster fills its tile exactly, so even the last pixel must be opaque; a size rounded
    // down by one would leave it transparent.
    EXPECT_EQ(image.pixelColor(255, 255).alpha(), 255);
}

// The colours of a file read without an input are those the render gives.
TEST_F(GDALSourceTest, ColourLayoutsOfFilesWithoutAnInput)
{
    // Grey is repeated into all three channels, a second band marked as alpha gives the opacity, a
    // palette index is replaced by its entry, and of five bands the first three serve as red,
    // green and blue.
    const struct {
        Kind kind;
        QColor colour;
    } cases[] = {
        {Kind::Grey, QColor(77, 77, 77)},
        {Kind::GreyAlpha, QColor(77, 77, 77, 100)},
        {Kind::Palette, QColor(10, 20, 30)},
        {Kind::FiveBands, QColor(10, 20, 30)},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        // The running index gives each layout a file name of its own, so no case overwrites or
        // reads the raster of another.
        auto source = open(previewtest::writeRaster(file(std::to_string(index++) + ".tif"), 64, 64, c.kind));
        std::unique_ptr<QByteArray> bytes(source->readTile(0, 0, 0, 1));
        const QImage image = previewtest::decode(bytes.get());
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(10, 10), c.colour);
    }
    // Scaled data read as the render's view of the input reads it.
    const std::string wide = previewtest::writeRaster(file("u16.tif"), 64, 64, Kind::UInt16);
    // The expected colour is read through the input's own view and not written down as a number,
    // because how 1000 in 16 bits maps to a byte is decided there.
    Input input;
    ErrorInfo ignored;
    ASSERT_EQ(input.open(nullptr, wide, &ignored), 0);
    GDALDatasetUniquePtr view = input.openForReading();
    ASSERT_TRUE(view);
    uint8_t expected[3] = {};
    // The null band list means the first three bands. With one pixel and a band spacing of 1 byte,
    // their values land side by side in the array.
    ASSERT_EQ(view->RasterIO(GF_Read, 10, 10, 1, 1, expected, 1, 1, GDT_Byte, 3, nullptr, 1, 1, 1), CE_None);
    auto source = open(wide);
    // The temporary unique_ptr lives until the end of the full expression, so the bytes are still
    // there while decode reads them.
    const QImage image = previewtest::decode(std::unique_ptr<QByteArray>(source->readTile(0, 0, 0, 1)).get());
    EXPECT_EQ(image.pixelColor(10, 10), QColor(expected[0], expected[1], expected[2]));
}

// Registers the services in its constructor, before the test body opens a source or an input. As
// members of the derived class they are destroyed before the temporary folder of the base class.
class AttachedGDALSourceTest : public GDALSourceTest {
protected:
    AttachedGDALSourceTest()
    {
        services.add(new fakes::RecordingTasksService);
        errors = services.add(new ErrorService);
        services.add(new Namespace);
        services.add(new SettingsService);
    }

    guitest::RegisteredServices services;
    ErrorService* errors = nullptr;
};

TEST_F(AttachedGDALSourceTest, BandChoiceAndColourCorrectionOfTheInput)
{
    const QString path = QString::fromStdString(previewtest::writeRaster(file("five.tif"), 64, 64, Kind::FiveBands));
    auto* input = new Source;
    ASSERT_TRUE(input->openFile(path, true, true));
    std::unique_ptr<Source> owner(input);
    auto source = open(path.toStdString());
    QSignalSpy changed(source.get(), &GDALSource::sourceChanged);
    source->setSource(input);
    // Setting the same input again must not count as a change, so the signal is expected once for
    // the two calls.
    source->setSource(input);
    EXPECT_EQ(changed.count(), 1);

    // The bands hold 10, 20 and 30, so the reversed choice gives (30, 20, 10). The source was
    // attached before this change and is not told of it again: the next tile has to follow the
    // input's present state.
    ASSERT_EQ(input->input()->setChannelBand(kRed, 3), 0);
    ASSERT_EQ(input->input()->setChannelBand(kGreen, 2), 0);
    ASSERT_EQ(input->input()->setChannelBand(kBlue, 1), 0);
    QImage image = previewtest::decode(std::unique_ptr<QByteArray>(source->readTile(0, 0, 0, 1)).get());
    EXPECT_EQ(image.pixelColor(3, 3), QColor(30, 20, 10));

    ASSERT_EQ(input->input()->setColorGamma(ColorGamma{2.0, 2.0, 2.0}), 0);
    // The expected colour starts from the uncorrected pixel and goes through the input's own
    // correction, so the test holds no copy of the gamma formula.
    uint8_t r = 30, g = 20, b = 10;
    ::applyColorCorrection(input->input()->colorCorrection(), &r, &g, &b, 1);
    // If the correction changed nothing, the comparison below would also pass for a tile that
    // ignores it.
    ASSERT_NE(r, 30);
    image = previewtest::decode(std::unique_ptr<QByteArray>(source->readTile(0, 0, 0, 1)).get());
    EXPECT_EQ(image.pixelColor(3, 3), QColor(r, g, b));
    source.reset();  // before the input it reads
}

TEST_F(AttachedGDALSourceTest, OverviewStates)
{
    guitest::MessageRecorder messages(errors);
    auto small = open(previewtest::writeRaster(file("small.tif"), 64, 64, Kind::Grey));
    // At 64 by 64 the raster needs no overviews, so the request to build them must not even enter
    // the building state.
    EXPECT_FALSE(small->needsOverview());
    QSignalSpy building(small.get(), &ViewerSource::buildingOverviewChanged);
    small->buildOverviews();
    EXPECT_EQ(building.count(), 0);

    // A flagged file that no longer opens still leaves the building state.
    small->setNeedsOverview(true);
    QFile::remove(folder.filePath("small.tif"));
    small->buildOverviews();
    // The building state is set before buildOverviews returns, and its end arrives through the
    // event loop. A second request during that time is ignored, which the single signal shows.
    EXPECT_TRUE(small->buildingOverview());
    small->buildOverviews();
    EXPECT_EQ(building.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !small->buildingOverview(); }, fixtures::kBackstopMs));
    // The flag is cleared although nothing was built, so a failed attempt is not offered again.
    EXPECT_FALSE(small->needsOverview());
    EXPECT_EQ(guitest::takeWarnings("Couldn't open dataset"), 1);
    // Taking the text here leaves the count further down to the message about the second raster.
    EXPECT_EQ(messages.takeTexts().size(), 1);

    // A large virtual raster whose overview file cannot be written.
    const std::string tile = previewtest::writeRaster(file("tile.tif"), 64, 64, Kind::Grey);
    const QString vrt = folder.filePath("big & <i>wide.vrt");  // a name, not markup
    {
        // The virtual raster claims 6000 by 5000 pixels but refers to one tile of 64 by 64, so it
        // counts as large without a large file. The block closes it, which writes the description
        // to disk before the source opens it; it is declared after the dataset it refers to and so
        // closes first.
        GDALDatasetUniquePtr base(GDALDataset::Open(tile.c_str()));
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("VRT");
        GDALDatasetUniquePtr big(driver->Create(vrt.toUtf8().constData(), 6000, 5000, 0, GDT_Byte, nullptr));
        big->AddBand(GDT_Byte, nullptr);
        auto* band = static_cast<VRTSourcedRasterBand*>(big->GetRasterBand(1));
        band->AddSimpleSource(base->GetRasterBand(1), 0, 0, 64, 64, 0, 0, 64, 64);
    }
    // GDAL puts external overviews in a file named after the dataset with .ovr added. A directory
    // of that name makes the write fail whatever rights the test runs with.
    ASSERT_TRUE(QDir(folder.path()).mkdir("big & <i>wide.vrt.ovr"));
    auto big = open(vrt.toStdString());
    ASSERT_TRUE(big->needsOverview());
    big->buildOverviews();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !big->buildingOverview(); }, fixtures::kBackstopMs));
    EXPECT_FALSE(big->needsOverview());
    // The message is waited for separately, since it need not have been shown by the time the
    // building state ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.shown.isEmpty(); }, fixtures::kBackstopMs));
    const QStringList texts = messages.takeTexts();
    ASSERT_EQ(texts.size(), 1);
    // The file name holds an ampersand and angle brackets, which must reach the message in escaped
    // form and be shown as text.
    EXPECT_TRUE(texts.first().contains(vrt.toHtmlEscaped())) << texts.first().toStdString();
    EXPECT_FALSE(texts.first().contains(QStringLiteral("<i>"))) << texts.first().toStdString();
    // The number of warnings is left open, so one is enough here and the rest are drained.
    EXPECT_GE(guitest::takeWarnings("faild"), 1);
    guitest::drainWarnings();
    // The failed build must leave what stood at the overview's path as it was.
    EXPECT_TRUE(QFileInfo(QString(vrt + ".ovr")).isDir());
}

TEST_F(GDALSourceTest, RasterStyle)
{
    // The source receives the layer by pointer; declared first, the layer outlives it.
    StyleLayer background;
    background.setId("background");
    background.setType("background");
    // The port differs from the one open() uses, so the addresses below show that it comes from
    // the constructor.
    GDALSource source(QString::fromStdString(previewtest::writeRaster(file("g.tif"), 10, 10, Kind::Grey)), 30001,
                      &background);
    source.init();
    const QVariantMap style = source.styleJSON().toVariant();
    EXPECT_EQ(style.value("name"), "GDAL source");
    EXPECT_EQ(style.value("glyphs"), "http://127.0.0.1:30001/fonts/{fontstack}/{range}.pbf");
    EXPECT_EQ(style.value("sprite"), "http://127.0.0.1:30001/sprites/basic");
    const QVariantList layers = style.value("layers").toList();
    // Style layers are drawn in order, so the background must come first to lie beneath the
    // raster.
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0].toMap().value("id"), "background");
    EXPECT_EQ(layers[1].toMap(), (QVariantMap{{"id", "file"}, {"type", "raster"}, {"source", "file"}}));
    EXPECT_EQ(style.value("sources").toMap().value("file").toMap(),
              (QVariantMap{{"type", "raster"},
                           {"url", "http://127.0.0.1:30001/sources/" + source.uid() + "/tile.json"}}));
}

}  // namespace
