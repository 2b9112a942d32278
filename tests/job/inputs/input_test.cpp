/*
 * Writes small rasters into a temporary folder, opens them as inputs and compares what was learnt
 * with literal values: band layout, data ranges and scales, palette colours, band choice, settings
 * that fall back to the job, refusals and PDF resolution. The usual path is a GeoTIFF of 16 by 16
 * pixels that is adjusted, closed and then opened with a job, after which the getters or the view
 * meant for reading are checked. A file has to be closed before it is opened, or the input could
 * read an unfinished one. Within a test the input and the job keep what earlier lines set, so
 * later expectations depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/inputs/input.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

using fixtures::TempFolder;

// Writes a GeoTIFF and lets the caller adjust it before it is closed.
// Bands are grey and undefined unless the caller marks them otherwise.
std::string writeTiff(const std::string& path, int bands, GDALDataType type,
                      const std::function<void(GDALDataset&)>& adjust = {})
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    // Without this option the GTiff driver marks three or four Byte bands as RGB or RGBA by
    // itself, and the layout of four bands without alpha would get an alpha band.
    const char* options[] = {"PHOTOMETRIC=MINISBLACK", nullptr};
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 16, 16, bands, type, const_cast<char**>(options)));
    // North-up, with the top left corner at 10 east, 50 north and pixels of 0.1 degree, so the 16
    // by 16 pixels reach to 11.6 east and 48.4 north.
    double transform[6] = {10, 0.1, 0, 50, 0, -0.1};
    dataset->SetGeoTransform(transform);
    dataset->SetProjection(SRS_WKT_WGS84_LAT_LONG);
    // An empty function tests false and is skipped. The dataset closes when this function returns,
    // which writes it out, so a caller can open the returned path at once.
    if (adjust) adjust(*dataset);
    return path;
}

// Gives band 1 four colours that differ in red, from (0, 100, 200) at index 0 to (180, 100, 200)
// at index 3. It has to run before the file is closed, as writeTiff's adjust does.
void addPalette(GDALDataset& dataset)
{
    GDALColorTable table;
    for (short i = 0; i < 4; ++i) {
        GDALColorEntry entry{short(i * 60), short(100), short(200), short(i == 0 ? 0 : 255)};
        table.SetColorEntry(i, &entry);
    }
    // SetColorTable copies the table, so the local one may go out of scope.
    dataset.GetRasterBand(1)->SetColorTable(&table);
}

// The band number counts from 1, as GDAL's do, and has to exist in the dataset.
void markAlpha(GDALDataset& dataset, int band)
{
    dataset.GetRasterBand(band)->SetColorInterpretation(GCI_AlphaBand);
}

// One row of the layout test: the file to write (bands, type, adjust) and what the opened input
// should report about it.
struct Layout {
    // GoogleTest finds this through the argument's type and prints the name in failures instead of
    // the struct's bytes.
    friend void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }
    const char* name;
    int bands;
    GDALDataType type;
    std::function<void(GDALDataset&)> adjust;
    bool expandsToRgb, palette, usesAlpha;
    // Counts from 1, with -1 for no alpha. The palette row expects 1, the one band there is,
    // because the alpha comes from the colour table that band's indexes point into.
    int alphaBand;
    // In the order red, green, blue, alpha, with -1 for a channel that has no band. The palette
    // row expects 1 to 4 from a one-band file: these are bands of the expanded view, not of the
    // file.
    int channelBands[4];
};

class InputLayouts : public testing::TestWithParam<Layout> {};

TEST_P(InputLayouts, OpeningLearnsTheBandLayout)
{
    const Layout& layout = GetParam();
    TempFolder folder;
    const std::string path = writeTiff(folder.file("in.tif"), layout.bands, layout.type, layout.adjust);
    TilingJob job;
    Input input;
    ErrorInfo error;
    // An assertion that ends the test, since the getters below mean nothing after a failed open.
    ASSERT_EQ(input.open(&job, path, &error), 0) << errorMessage(&error);
    EXPECT_EQ(input.bandCount(), layout.bands);
    EXPECT_EQ(input.expandsToRgb(), layout.expandsToRgb);
    EXPECT_EQ(input.hasPalette(), layout.palette);
    EXPECT_EQ(input.usesAlpha(), layout.usesAlpha);
    EXPECT_EQ(input.alphaBand(), layout.alphaBand);
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(input.sourceBandForChannel(channel), layout.channelBands[channel]) << "channel " << channel;
    }
}

// The rows fix the rules: one or two bands expand to RGB, three or more do not, and bands past the
// third are left out unless the fourth is marked as alpha. The last argument makes each row's name
// part of its test's name, so names have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InputLayouts,
    testing::Values(
        Layout{"grey", 1, GDT_Byte, {}, true, false, false, -1, {1, 1, 1, -1}},
        Layout{"palette", 1, GDT_Byte, addPalette, true, true, true, 1, {1, 2, 3, 4}},
        // Grey with alpha reads its grey band for every colour, as its RGB view does.
        Layout{"greyAlpha", 2, GDT_Byte, [](GDALDataset& d) { markAlpha(d, 2); }, true, false, true, 2, {1, 1, 1, 2}},
        Layout{"rgb", 3, GDT_Byte, {}, false, false, false, -1, {1, 2, 3, -1}},
        Layout{"rgba", 4, GDT_Byte, [](GDALDataset& d) { markAlpha(d, 4); }, false, false, true, 4, {1, 2, 3, 4}},
        Layout{"fourNoAlpha", 4, GDT_Byte, {}, false, false, false, -1, {1, 2, 3, -1}},
        Layout{"sixBands", 6, GDT_Byte, {}, false, false, false, -1, {1, 2, 3, -1}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture for each test. Members are destroyed in reverse order, so the
// input goes before the job it was opened with and before the folder holding its file.
class InputFiles : public testing::Test {
protected:
    TempFolder folder;
    TilingJob job;
    Input input;
    ErrorInfo error;
};

TEST_F(InputFiles, DataRangesOfScaledTypes)
{
    const std::string plain = writeTiff(folder.file("u16.tif"), 3, GDT_UInt16);
    ASSERT_EQ(input.open(&job, plain, &error), 0);
    EXPECT_TRUE(input.needsScaling());
    // With no statistics on any band the range is the whole range of the type.
    EXPECT_EQ(input.bandRange(0), (DataRange{0, 65535}));

    // GDAL counts bands from 1 and bandRange from 0, so bandRange(2) below reads the statistics
    // set on band 3.
    const std::string withStatistics = writeTiff(folder.file("u16s.tif"), 3, GDT_UInt16, [](GDALDataset& d) {
        for (int b = 1; b <= 3; ++b) {
            d.GetRasterBand(b)->SetMetadataItem("STATISTICS_MINIMUM", "100");
            d.GetRasterBand(b)->SetMetadataItem("STATISTICS_MAXIMUM", "4000");
        }
    });
    Input second;
    ASSERT_EQ(second.open(&job, withStatistics, &error), 0);
    EXPECT_EQ(second.bandRange(2), (DataRange{100, 4000}));
    double factor = 0, offset = 0;
    // The return value is the width of the range, 4000 - 100 = 3900, and the factor stretches that
    // width over 255.
    EXPECT_DOUBLE_EQ(second.dataScaleFactors(0, &factor, &offset), 3900);
    EXPECT_DOUBLE_EQ(factor, 255.0 / 3900);
}

// A band without statistics after one with them gets its range computed;
// opening must leave the user's folder as it was, with no side file.
TEST_F(InputFiles, ComputedRangeLeavesNoSideFile)
{
    // Only band 1 has statistics. The other two hold one value throughout, so their computed
    // minimum and maximum are both that value, 700 and 900, and not the type's full range.
    const std::string path = writeTiff(folder.file("partial.tif"), 3, GDT_UInt16, [](GDALDataset& d) {
        d.GetRasterBand(1)->SetMetadataItem("STATISTICS_MINIMUM", "100");
        d.GetRasterBand(1)->SetMetadataItem("STATISTICS_MAXIMUM", "4000");
        d.GetRasterBand(2)->Fill(700);
        d.GetRasterBand(3)->Fill(900);
    });
    ASSERT_EQ(input.open(&job, path, &error), 0);
    EXPECT_EQ(input.bandRange(1), (DataRange{700, 700}));
    EXPECT_EQ(input.bandRange(2), (DataRange{900, 900}));
    // GDAL keeps computed statistics in a side file of this name, which is where a trace of the
    // computation would show.
    EXPECT_FALSE(std::filesystem::exists(path + ".aux.xml"));
}

// Opening a float raster succeeds, but verifyDataScales refuses it with domain 4, code 15 until
// the three colour bands have a scale.
TEST_F(InputFiles, FloatNeedsExplicitScales)
{
    const std::string path = writeTiff(folder.file("f32.tif"), 3, GDT_Float32);
    ASSERT_EQ(input.open(&job, path, &error), 0);
    EXPECT_EQ(input.verifyDataScales(&error), -1);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 15);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(input.addBandDataScale({0, 10}), 0);
    EXPECT_EQ(input.verifyDataScales(&error), 0);
}

// Every channel of the view the render reads is scaled by its own band's
// range, from its minimum: (value - min) x 255 / (max - min), rounded, and
// values outside the range clamped to 0 or 255.
TEST_F(InputFiles, ViewScalesEveryChannelByItsOwnRange)
{
    struct Channel {
        DataRange range;
        std::vector<uint16_t> values;  // the first pixels of row 0
        std::vector<int> expected;
    };
    // Worked values: in the first band 700 gives 200 x 255 / 1000 = 51, in the second 2200 gives
    // 1200 x 255 / 2000 = 153, and in the third 1000 gives 63.75, rounded to 64. 400 lies below
    // its range and becomes 0, 4400 above its range and becomes 255. The ranges differ, so a
    // channel scaled by another band's range would show.
    const Channel channels[] = {
        {{500, 1500}, {500, 700, 1500, 400, 1600}, {0, 51, 255, 0, 255}},
        {{1000, 3000}, {1000, 1400, 2200, 3000, 900}, {0, 51, 153, 255, 0}},
        {{0, 4000}, {1000, 0, 4000, 3000, 4400}, {64, 0, 255, 191, 255}},
    };
    const std::string path = writeTiff(folder.file("u16.tif"), 3, GDT_UInt16, [&](GDALDataset& d) {
        for (int b = 0; b < 3; ++b) {
            // A copy, because RasterIO takes a buffer that is not const even when it writes to the
            // file.
            std::vector<uint16_t> values = channels[b].values;
            ASSERT_EQ(d.GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, static_cast<int>(values.size()), 1,
                                                       values.data(), static_cast<int>(values.size()), 1,
                                                       GDT_UInt16, 0, 0, nullptr),
                      CE_None);
        }
    });
    ASSERT_EQ(input.open(&job, path, &error), 0);
    // Scales are appended in channel order, so the first call serves red, the second green and the
    // third blue.
    for (const Channel& channel : channels) ASSERT_EQ(input.addBandDataScale(channel.range), 0);
    GDALDatasetUniquePtr view = input.openForReading();
    ASSERT_TRUE(view);
    ASSERT_GE(view->GetRasterCount(), 3);
    for (int b = 0; b < 3; ++b) {
        const int count = static_cast<int>(channels[b].values.size());
        std::vector<uint8_t> pixels(static_cast<size_t>(count));
        ASSERT_EQ(view->GetRasterBand(b + 1)->RasterIO(GF_Read, 0, 0, count, 1, pixels.data(), count, 1, GDT_Byte,
                                                       0, 0, nullptr),
                  CE_None);
        // Widened to int so that a failure prints numbers, not characters.
        EXPECT_EQ(std::vector<int>(pixels.begin(), pixels.end()), channels[b].expected) << "band " << b + 1;
    }
}

// A one-band palette input is read as the colours and the alpha of its
// colour-table entries, never as the index values.
TEST_F(InputFiles, PaletteViewReadsColoursAndAlphaFromTheTable)
{
    // The alphas include 0 and partial values, so the test also shows that a fully transparent
    // entry keeps its colour (10, 20, 30).
    const GDALColorEntry entries[] = {{10, 20, 30, 0}, {200, 100, 50, 255}, {0, 250, 0, 128}, {255, 255, 255, 64}};
    // Built in memory first because GDAL's PNG driver can only copy an existing dataset, not
    // create an empty one to fill.
    GDALDatasetUniquePtr image(GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 4, 1, 1, GDT_Byte, nullptr));
    GDALColorTable table;
    for (int i = 0; i < 4; ++i) table.SetColorEntry(i, &entries[i]);
    image->GetRasterBand(1)->SetColorTable(&table);
    uint8_t indexes[] = {0, 1, 2, 3};
    ASSERT_EQ(image->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 4, 1, indexes, 4, 1, GDT_Byte, 0, 0, nullptr), CE_None);
    // PNG keeps the alpha of palette entries (GeoTIFF's colour map has none).
    const std::string path = folder.file("palette.png");
    GDALDatasetUniquePtr copy(
        GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(path.c_str(), image.get(), FALSE, nullptr, nullptr,
                                                                   nullptr));
    ASSERT_TRUE(copy);
    // Closes the PNG, so that the file is complete before the input opens it.
    copy.reset();
    ASSERT_EQ(input.open(&job, path, &error), 0) << errorMessage(&error);
    ASSERT_TRUE(input.hasPalette());
    ASSERT_TRUE(input.usesAlpha());
    GDALDatasetUniquePtr view = input.openForReading();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->GetRasterCount(), 4);
    uint8_t pixels[4][4] = {};  // band by band
    // A null band list with a count of 4 means bands 1 to 4, and zero spacings mean packed, band
    // after band, so pixels[b][i] is band b + 1 at column i.
    ASSERT_EQ(view->RasterIO(GF_Read, 0, 0, 4, 1, pixels, 4, 1, GDT_Byte, 4, nullptr, 0, 0, 0, nullptr), CE_None);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((std::vector<int>{pixels[0][i], pixels[1][i], pixels[2][i], pixels[3][i]}),
                  (std::vector<int>{entries[i].c1, entries[i].c2, entries[i].c3, entries[i].c4}))
            << "index " << i;
    }
}

// A range of {5, 5} has width 0, and 255 / 0 would give an infinite factor. Instead the width,
// factor and offset are all expected to be 0.
TEST_F(InputFiles, FlatBandDoesNotDivideByZero)
{
    const std::string path = writeTiff(folder.file("flat.tif"), 3, GDT_UInt16);
    ASSERT_EQ(input.open(&job, path, &error), 0);
    ASSERT_EQ(input.setBandDataScale(0, {5, 5}), 0);
    // Started at -1 so that a call that leaves them unwritten fails the test.
    double factor = -1, offset = -1;
    EXPECT_EQ(input.dataScaleFactors(0, &factor, &offset), 0);
    EXPECT_EQ(factor, 0);
    EXPECT_EQ(offset, 0);
}

// Two VRTs that cannot be used as inputs: one mixes Byte and UInt16 bands (code 4), the other has
// no bands (code 0).
TEST_F(InputFiles, RefusedRasters)
{
    const std::string a = writeTiff(folder.file("a.tif"), 1, GDT_Byte);
    const std::string b = writeTiff(folder.file("b.tif"), 1, GDT_UInt16);
    const std::string mixed = folder.file("mixed.vrt");
    {
        FILE* file = std::fopen(mixed.c_str(), "w");
        std::fprintf(file,
                     "<VRTDataset rasterXSize=\"16\" rasterYSize=\"16\">"
                     "<VRTRasterBand dataType=\"Byte\" band=\"1\"><SimpleSource><SourceFilename>%s</SourceFilename>"
                     "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>"
                     "<VRTRasterBand dataType=\"UInt16\" band=\"2\"><SimpleSource><SourceFilename>%s</SourceFilename>"
                     "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>",
                     a.c_str(), b.c_str());
        // Closing flushes the text, which has to be on disk before the open below.
        std::fclose(file);
    }
    EXPECT_EQ(input.open(&job, mixed, &error), -1);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 4);

    const std::string empty = folder.file("empty.vrt");
    {
        FILE* file = std::fopen(empty.c_str(), "w");
        std::fputs("<VRTDataset rasterXSize=\"16\" rasterYSize=\"16\"></VRTDataset>", file);
        std::fclose(file);
    }
    Input noBands;
    EXPECT_EQ(noBands.open(&job, empty, &error), -1);
    EXPECT_EQ(error.domain, 4);
    // Code 0 comes with a real refusal here, so it is the return value of -1, not the code, that
    // tells failure from success.
    EXPECT_EQ(error.code, 0);
}

// The open returns 0 and still fills the error with domain 4, code 2, so a filled error alone does
// not mean that the open failed.
TEST_F(InputFiles, VrtOpensWithItsWarning)
{
    const std::string tif = writeTiff(folder.file("a.tif"), 3, GDT_Byte);
    const std::string vrt = folder.file("a.vrt");
    GDALDatasetUniquePtr source(GDALDataset::Open(tif.c_str()));
    GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(
        vrt.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    // The VRT's XML is written when the dataset closes, so this has to come before the open.
    copy.reset();
    ASSERT_EQ(input.open(&job, vrt, &error), 0);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 2);
}

// Walks through who wins for each setting. The steps build on each other: a value set on the job
// or the input stays in force for the lines below it.
TEST_F(InputFiles, EffectiveValuesFallBackToTheJob)
{
    const std::string path = writeTiff(folder.file("a.tif"), 3, GDT_Byte, [](GDALDataset& d) {
        for (int b = 1; b <= 3; ++b) d.GetRasterBand(b)->SetNoDataValue(7);
    });
    ASSERT_EQ(input.open(&job, path, &error), 0);
    RgbColor nodata;
    ASSERT_EQ(input.nodata(&nodata), 0);
    EXPECT_EQ(nodata, (RgbColor{7, 7, 7}));
    job.setNodata({1, 2, 3});
    input.nodata(&nodata);
    EXPECT_EQ(nodata, (RgbColor{1, 2, 3}));  // the job's colour beats the file's
    // The embedded flag puts the file's own value ahead of the job's, which is still {1, 2, 3}.
    input.setNodataEmbedded(1);
    input.nodata(&nodata);
    EXPECT_EQ(nodata, (RgbColor{7, 7, 7}));

    std::string wkt;
    // The return value tells where the reference system came from: 1 for one set on the input, 2
    // for the job's, 3 for the file's.
    EXPECT_EQ(input.srs(&wkt), 3);  // the file's own
    job.setSrs("GLOBAL");
    EXPECT_EQ(input.srs(&wkt), 2);
    EXPECT_EQ(wkt, "GLOBAL");
    input.setSrsEmbedded(1);
    EXPECT_EQ(input.srs(&wkt), 3);
    // A system set on the input wins even though the embedded flag is still on.
    input.setSrs("OWN");
    EXPECT_EQ(input.srs(&wkt), 1);

    EXPECT_EQ(input.resampling(), 1);
    job.setResampling(2);
    EXPECT_EQ(input.resampling(), 2);
    // 0 is a real choice here and overrides the job's 2; it does not mean unset.
    input.setResampling(0);
    EXPECT_EQ(input.resampling(), 0);

    EXPECT_EQ(input.colorGamma(), (ColorGamma{1, 1, 1}));
    job.setColorGamma({2, 2, 2});
    EXPECT_EQ(input.colorGamma(), (ColorGamma{2, 2, 2}));
    // The gamma taken over from the job does not count as a correction of the input's own.
    EXPECT_FALSE(input.hasColorCorrection());
}

TEST_F(InputFiles, BandChoice)
{
    const std::string path = writeTiff(folder.file("four.tif"), 4, GDT_Byte);
    ASSERT_EQ(input.open(&job, path, &error), 0);
    EXPECT_FALSE(input.usesAlpha());
    // Each call fills the next channel, so the fourth makes band 4 the alpha although the file
    // does not mark it as such.
    for (int band : {1, 2, 3, 4}) ASSERT_EQ(input.addChannelBand(band), 0);
    EXPECT_EQ(input.addChannelBand(1), -1);  // a fifth channel
    EXPECT_EQ(input.sourceBandForChannel(kAlpha), 4);
    EXPECT_TRUE(input.usesAlpha());
    // Ignoring alpha wins over a chosen alpha band.
    input.setIgnoreAlpha(1);
    EXPECT_FALSE(input.usesAlpha());
    const int64_t before = input.changeCountSum();
    // Clearing the choice has to raise the change count, or whoever compares counts would miss it.
    input.unsetBands();
    EXPECT_GT(input.changeCountSum(), before);
    // The channels were just cleared, so the refusal is due to the band, as the file has four. It
    // takes up no channel: the next band added lands on red.
    EXPECT_EQ(input.addChannelBand(5), -1);

    EXPECT_EQ(input.addBandByDescription("Gray"), 0);  // "1. band: Gray - ..."
    EXPECT_EQ(input.sourceBandForChannel(kRed), 1);
    EXPECT_EQ(input.addBandByDescription("no such band"), -1);
}

// The graphical program picks bands per role and then states how many
// channels the choice covers; the task file keeps exactly that choice.
TEST_F(InputFiles, ChannelCountWrittenAfterABandChoice)
{
    const std::string path = writeTiff(folder.file("three.tif"), 3, GDT_Byte);
    ASSERT_EQ(input.open(&job, path, &error), 0);
    ASSERT_EQ(input.setChannelBand(kGreen, 3), 0);
    // Setting a band for one role leaves the count alone; it has to be stated separately, within
    // the four channels there are.
    EXPECT_EQ(input.channelCount(), 0);
    EXPECT_EQ(input.setChannelCount(5), -1);
    EXPECT_EQ(input.setChannelCount(-1), -1);
    EXPECT_EQ(input.setChannelCount(3), 0);
    EXPECT_EQ(input.channelCount(), 3);
    EXPECT_EQ(input.sourceBandForChannel(kGreen), 3);
    EXPECT_EQ(input.sourceBandForChannel(kAlpha), -1);

    // A second job, because the text is made from a whole job; its input gets the same choice.
    TilingJob written;
    ASSERT_NE(written.addInput(path, &error), nullptr);
    ASSERT_EQ(written.input(0)->setChannelBand(kGreen, 3), 0);
    ASSERT_EQ(written.input(0)->setChannelCount(3), 0);
    std::string text;
    ASSERT_EQ(TaskFile::toText(written, &text, &error), 0);
    // Green was set to 3. Red and blue were not set and are written as their default bands, 1 and
    // 3.
    EXPECT_NE(text.find("-b 1 -b 3 -b 3"), std::string::npos) << text;
}

// A scale set on a role without one counts towards the scales the data
// needs; the count stops at the four roles.
TEST_F(InputFiles, RaisingTheDataScaleCount)
{
    const std::string path = writeTiff(folder.file("f32.tif"), 3, GDT_Float32);
    ASSERT_EQ(input.open(&job, path, &error), 0);
    for (int role : {kRed, kGreen, kBlue}) {
        ASSERT_EQ(input.setBandDataScale(role, {0, 10}), 0);
        // Checked before the count is raised: with 0, 1 and 2 scales counted the data is still
        // refused, and only the third raise satisfies it.
        EXPECT_EQ(input.verifyDataScales(&error), -1);
        ASSERT_EQ(input.raiseDataScaleCount(), 0);
    }
    EXPECT_EQ(input.verifyDataScales(&error), 0);
    // The fourth raise succeeds with no scale set for alpha. A fifth is refused and leaves the
    // count at 4.
    EXPECT_EQ(input.raiseDataScaleCount(), 0);
    EXPECT_EQ(input.dataScaleCount(), 4);
    EXPECT_EQ(input.raiseDataScaleCount(), -1);
    EXPECT_EQ(input.dataScaleCount(), 4);
}

// Needs a GDAL that can both write and read PDF.
TEST_F(InputFiles, PdfIsRenderedAtFullResolution)
{
    const std::string tif = writeTiff(folder.file("map.tif"), 3, GDT_Byte);
    const std::string pdf = folder.file("map.pdf");
    GDALDatasetUniquePtr source(GDALDataset::Open(tif.c_str()));
    GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("PDF")->CreateCopy(
        pdf.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(copy);
    copy.reset();
    ASSERT_EQ(input.open(&job, pdf, &error), 0) << errorMessage(&error);
    EXPECT_TRUE(input.isPdf());
    EXPECT_EQ(input.pdfDpi(), 7200.0);
    // A PDF point is 1/72 inch, so at 7200 dpi a point becomes 100 pixels. A page of 16 points
    // would be 1600 pixels wide, well above this bound, while at 72 dpi it would be 16.
    EXPECT_GT(input.width(), 16 * 10);
    EXPECT_EQ(input.zoomRange().max, (ZoomValue{ZoomValue::Relative, -4}));
    // GDAL options outlive the open and would change how PDFs are read later. The lookup also sees
    // environment variables, so the test needs GDAL_PDF_DPI to be unset there.
    EXPECT_EQ(CPLGetConfigOption("GDAL_PDF_DPI", nullptr), nullptr);  // restored after the open
}

}  // namespace
