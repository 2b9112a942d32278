/*
 * Runs whole command lines through parseArguments and compares the return value, the error record,
 * the standard output and the resulting TilingJob with a table of expectations. The fixture writes
 * small input files into a temporary folder, and placeholders in the table are replaced by their
 * paths just before parsing, both in the arguments and in the expected texts. Every case gets its
 * own job and its own files, and runs in either console or graphical mode. Two separate tests
 * cover the parsing of a single zoom value and cancelling through the job's callback.
 */
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job/inputs/input.h"
#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

// Switches the process into the graphical program's mode for one scope.
class GraphicalMode {
public:
    // The initialiser reads the old mode before the body sets the new one. The destructor puts it
    // back, so a graphical case cannot change how later tests in the same process parse.
    explicit GraphicalMode(bool graphical) : previous_(isGraphicalFrontEnd()) { setGraphicalFrontEnd(graphical); }
    ~GraphicalMode() { setGraphicalFrontEnd(previous_); }

private:
    bool previous_;
};

using JobCheck = std::function<void(const TilingJob&)>;

// A VRT copy of the raster at `path`.
std::string writeVrtCopy(const std::string& path, const std::string& vrtPath)
{
    GDALDatasetUniquePtr source(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    // Both datasets are closed when the function returns, the copy first because it is declared
    // last. The VRT refers to the source raster instead of holding its pixels, so the file at
    // `path` has to stay in place while the copy is used.
    GDALDatasetUniquePtr copy(GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(
        vrtPath.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    return vrtPath;
}

// One command line: "{a}" and "{b}" stand for three-band Byte GeoTIFFs,
// "{vrt}" for a VRT file over "{a}",
// "{grey16}" for a one-band UInt16 GeoTIFF, "{nosrs}" for a GeoTIFF without
// any georeferencing and "{missing}" for a path that does not exist; the
// same names may appear in the expected message and output.
struct ParseCase {
    // The defaults describe a silent success: no error domain, code -1 and no output. An omitted
    // errorText leaves the message unchecked, but an omitted `printed` is still compared and means
    // that nothing may be printed. A case that expects a warning therefore has to spell it out in
    // full.
    ParseCase(const char* caseName, std::vector<std::string> argumentVector, int expectedResult,
              int errorDomain = 0, int errorCode = -1, std::string errorText = "", std::string printed = "",
              JobCheck optionsCheck = nullptr, bool inGraphicalProgram = false)
        : name(caseName), arguments(std::move(argumentVector)), result(expectedResult), domain(errorDomain),
          code(errorCode), message(std::move(errorText)), output(std::move(printed)),
          check(std::move(optionsCheck)), graphical(inGraphicalProgram)
    {
    }

    const char* name;
    // Kept with placeholders unexpanded, because the table is built before any test runs and the
    // files they stand for are written only in SetUp.
    std::vector<std::string> arguments;
    int result;
    int domain;           // 0: the error record stays empty
    int code;
    std::string message;  // exact message when not empty
    std::string output;   // exact standard output
    JobCheck check;       // the resulting options
    bool graphical;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show the parameter.
// Without it, a failing case would be shown as a dump of the object's bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Builds a range from a kind and a number for each end, so an absolute and a relative end can be
// told apart even when their numbers are equal.
ZoomRange zoom(int minKind, int min, int maxKind, int max) { return {{minKind, min}, {maxKind, max}}; }

// The first input's three colour channels share `expected` as their scale.
void expectDataScaleOfEveryChannel(const TilingJob& job, DataRange expected)
{
    // Dereferenced without a check, so this helper suits only cases whose first input is accepted.
    const Input& input = *job.input(0);
    EXPECT_EQ(input.dataScaleCount(), 3);
    for (int channel = 0; channel < 3; ++channel) {
        DataRange range;
        // The job and input getters return 0 when an explicit value exists, the opposite of the
        // cursor's readers, which return 1 on success. A getter that finds nothing set returns
        // something other than 0.
        EXPECT_EQ(input.explicitDataScale(channel, &range), 0);
        EXPECT_EQ(range.min, expected.min) << "channel " << channel;
        EXPECT_EQ(range.max, expected.max) << "channel " << channel;
    }
}

// A result of 0 means the line was accepted and -1 that it was refused. Warnings normally leave
// the result at 0 and go to standard output, but the data scale warning for Byte data is left in
// the error record, with domain 2 and code 18, while the result is still 0. A name also serves as
// a test name, so it has to be unique and made of letters and digits.
const ParseCase kCases[] = {
    // ---- top level and global options
    {"NoOutputOnTheConsole", {"{a}"}, -1, 2, 3, "Output not specified. Use -o output."},
    {"NoOutputInTheGraphicalProgram", {"{a}"}, 0, 0, -1, "", "",
     [](const TilingJob& job) { EXPECT_EQ(job.inputCount(), 1); }, true},
    {"GlobalOptionsOnly", {"-o", "out", "-P", "2", "-resume"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // A line without inputs is valid as long as an output is given. -resume has to switch on
         // keepUnfinished as well as its own flag.
         EXPECT_EQ(job.inputCount(), 0);
         EXPECT_EQ(job.runFlags().resume, 1);
         EXPECT_EQ(job.runFlags().keepUnfinished, 1);
         int threads = 0;
         EXPECT_EQ(job.explicitThreadCount(&threads), 0);
         EXPECT_EQ(threads, 2);
     }},
    {"OrderThenTps", {"-o", "out", "-order", "2", "-tps", "{a}"}, -1, 2, 8, "Cannot use both -tps and -order n"},
    {"TpsThenOrder", {"-o", "out", "-tps", "-order", "2", "{a}"}, -1, 2, 8},
    {"OrderThreeRevertsToTwo", {"-o", "out", "-order", "3"}, 0, 0, -1, "",
     "\nWarning: Order 3 is not supported. Reverted to order 2.\n",
     [](const TilingJob& job) {
         // Order 3 is replaced, not refused: the job holds 2 and the result stays 0. Starting from
         // -1 shows that the getter really wrote the value.
         int order = -1;
         EXPECT_EQ(job.transformOrder(&order), 0);
         EXPECT_EQ(order, 2);
     }},
    {"OrderSevenIsRefused", {"-o", "out", "-order", "7"}, -1, 2, 0, "Invalid -order.", "",
     [](const TilingJob& job) { EXPECT_NE(job.transformOrder(nullptr), 0); }},
    {"NegativeOrderIsRefused", {"-o", "out", "-order", "-5"}, -1, 2, 0, "Invalid -order."},
    {"CutlineBlendingInfinite", {"-o", "out", "-cutline_blending", "inf", "{a}"}, -1, 2, 0,
     "Invalid -cutline_blending."},
    {"CutlineBlendingWithoutDistance", {"-o", "out", "-cutline_blending"}, -1, 2, 2, "Missing -cutline_blending."},
    {"TilingResolutionInfinite", {"-o", "out", "-custom", "-tiling_resolution", "3", "inf"}, -1, 2, 41,
     "Invalid -tiling_resolution, expected a zoom in range of 0 and 27 and a resolution greater than 0, or "
     "from_input or from_output."},
    {"TilingResolutionZoomPastTheLast", {"-o", "out", "-custom", "-tiling_resolution", "28", "1000"}, -1, 2, 41},
    {"TileSizeTooLarge", {"-o", "out", "-tile_size", "4098", "256"}, -1, 2, 40,
     "Invalid -tile_size, the width and height have to be even numbers in range of 16 and 4096."},
    {"TileSizeOdd", {"-o", "out", "-tile_size", "256", "255"}, -1, 2, 40},
    {"TileSizeTooSmall", {"-o", "out", "-tile_size", "14", "14"}, -1, 2, 40},
    {"ScaleNotANumber", {"-o", "out", "-scale", "nan"}, -1, 2, 0, "Invalid -scale."},
    {"WmtsBoxInfinite", {"-o", "out", "-wmts_bbox", "0", "0", "inf", "1"}, -1, 2, 39},
    {"PresetMinusOne", {"-o", "out", "-preset", "-1"}, -1, 2, 23, "Invalid -preset -1, not defined code"},
    {"PresetTen", {"-o", "out", "-preset", "10"}, -1, 2, 23, "Invalid -preset 10, not defined code"},
    {"PresetUnknownName", {"-o", "out", "-preset", "atlantis"}, -1, 2, 24, "Invalid -preset atlantis, not defined"},
    {"PresetWithoutName", {"-o", "out", "-preset"}, -1, 2, 22},
    {"PresetWithoutZoomGroup", {"-o", "out", "-preset", "uk_osgb", "{a}"}, -1, 2, 26,
     "Invalid -preset, missing zooms group for uk_osgb preset (0-4)"},
    {"PresetZoomGroupEqualToCount", {"-o", "out", "-preset", "uk_osgb", "5"}, -1, 2, 27,
     "Invalid -preset uk_osgb, invalid zooms group (allowed 0-4)"},
    {"PresetBySrsCode", {"-o", "out", "-preset", "EPSG:3857"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // The name after -preset may also be an SRS code: EPSG:3857 selects preset 5. Choosing a
         // preset moves the job to the custom profile without a separate -custom.
         EXPECT_EQ(job.profile(), kProfileCustom);
         EXPECT_EQ(job.preset(), 5);
     }},
    {"PresetWithZoomGroup", {"-o", "out", "-preset", "nz_nztm", "2"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // The number after the name picks one of the preset's zoom groups, counted from 0, and is
         // kept as the variant. A preset with groups is refused without one, as the uk_osgb cases
         // above show: 0 to 4 pass, 5 does not.
         EXPECT_EQ(job.preset(), 9);
         EXPECT_EQ(job.presetVariant(), 2);
     }},
    {"OlderPresetOptionWarns", {"-o", "out", "-uk_osgb", "1"}, 0, 0, -1, "",
     "\nWarning: Using old deprecated custom preset: -uk_os.\n  Change to: \n-preset uk_osgb 1\n\n",
     [](const TilingJob& job) {
         // The preset given as an option of its own has to lead to the same state as -preset
         // uk_osgb 1, including the zoom group, which is consumed as part of the option.
         EXPECT_EQ(job.preset(), 2);
         EXPECT_EQ(job.presetVariant(), 1);
     }},
    {"OlderPresetOptionNamesItsFirstWord", {"-o", "out", "-cz_jtsk"}, 0, 0, -1, "",
     "\nWarning: Using old deprecated custom preset: -czech_jtsk.\n  Change to: \n-preset cz_jtsk\n\n"},
    // The Baidu grid: Pseudo-Mercator, one metre a pixel at zoom 18, so that
    // the one 256-pixel tile of zoom 0 spans 2^26 m centred on the origin.
    {"OlderBaiduOptionSelectsTheBaiduGrid", {"-o", "out", "-baidu"}, 0, 0, -1, "",
     "\nWarning: Using old deprecated custom preset: -baidu.\n  Change to: \n-preset baidu\n\n",
     [](const TilingJob& job) {
         EXPECT_EQ(job.profile(), kProfileCustom);
         std::string code;
         EXPECT_EQ(job.tilingSrsCode(&code), 0);
         EXPECT_EQ(code, "EPSG:3857");
         const TilingResolution resolution = job.tilingResolution();
         EXPECT_EQ(resolution.kind, kResolutionGiven);
         EXPECT_EQ(resolution.resolution, 1.0);
         EXPECT_EQ(resolution.zoom, 18);
         EXPECT_EQ(job.tileSize(), (TileSize{256, 256}));
         EXPECT_EQ(job.tilingCentered(), 1);
         Bounds bounds;
         ASSERT_EQ(job.tilingBounds(&bounds), 0);
         // 256 * 2^18 is 67108864, so each half is 33554432 metres. These values are exact in a
         // double, which is why plain equality is enough for the bounds.
         const double half = 256.0 * (1 << 18) / 2;
         EXPECT_EQ(bounds.minX, -half);
         EXPECT_EQ(bounds.minY, -half);
         EXPECT_EQ(bounds.maxX, half);
         EXPECT_EQ(bounds.maxY, half);
     }},
    {"OlderPresetOptionWithoutZoomGroup", {"-o", "out", "-uk_os"}, -1, 2, 26,
     "Invalid -uk_os, missing zooms group for uk_osgb preset (0-4)"},
    {"ZoomMaxBelowMin", {"-o", "out", "-zoom", "5", "3"}, -1, 2, 0, "Invalid -zoom."},
    {"RelativeZoomRange", {"-o", "out", "-zoom", "+1", "-2"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // A sign makes an end relative. -2 is accepted as the maximum although it is below the
         // minimum of 1, while the absolute pair 5 and 3 is refused: two relative ends must not be
         // ordered as plain numbers.
         ZoomRange range;
         EXPECT_EQ(job.zoomRange(&range), 0);
         EXPECT_EQ(range, zoom(ZoomValue::Relative, 1, ZoomValue::Relative, -2));
     }},
    {"HybridFormat", {"-o", "out", "-f", "hybrid", "jpg", "png"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // The order of the two words matters: jpg comes first and png second, and the next case
         // refuses them the other way round. png is stored as the 32-bit kind.
         EXPECT_EQ(job.tileFormat(), (TileFormatSelection{TileFormatSelection::Hybrid, kFormatJpeg, kFormatPng32}));
     }},
    {"HybridFormatWithWordsSwapped", {"-o", "out", "-f", "hybrid", "png", "jpg"}, -1, 2, 0, "Invalid -f."},
    {"GlobalCutline", {"-o", "out", "-cutline", "cut.shp", "{a}"}, -1, 2, 10,
     "Global cutline has to be projected, use -cutline_proj instead."},
    {"BboxBeforeAnyPath", {"-o", "out", "-bbox", "0", "0", "1", "1", "{a}"}, -1, 2, 11,
     "Specify an input file first and then it's -bbox"},
    {"GlobalOptionAfterAnInputIsAPath", {"-o", "out", "{a}", "-xyz"}, -1, 3, 0, "'-xyz': the file does not exist"},
    {"MissingInputInTheGraphicalProgram", {"{missing}", "-nodata", "1", "2", "3", "{a}"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // In graphical mode a path that cannot be opened is recorded and parsing goes on. The
         // -nodata and its three numbers still have to be consumed although there is no input to
         // hold them; read as paths, they would raise the number of invalid paths above 1.
         EXPECT_EQ(job.inputCount(), 1);
         std::vector<std::string> invalid;
         EXPECT_EQ(job.invalidInputPaths(&invalid), 1);
         EXPECT_EQ(invalid.size(), 1u);
     },
     true},
    {"MbtilesForAnotherProfile", {"-o", "out", "-gearth", "-store", "mbtiles"}, 0, 0, -1, "",
     "\nWarning: MBTiles output format should be used only for Mercator profile!\n"},
    {"TilingOptionWithoutCustomGrid", {"-o", "out", "-tiling_bbox", "0", "0", "10", "10"}, 0, 0, -1, "",
     "\nWarning: Tiling options are only in effect with -custom tiling.\n"},
    {"TilingOptionWithCustomGrid", {"-o", "out", "-custom", "-tiling_srs", "EPSG:3857"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // The code is kept as it was typed, and the definition it resolves to is stored next to
         // it as WKT. PROJCS is the WKT keyword of a projected system, so finding it shows that
         // the lookup took place.
         TilingSrs srs;
         EXPECT_EQ(job.explicitTilingSrs(&srs), 0);
         EXPECT_EQ(srs.code, "EPSG:3857");
         EXPECT_NE(srs.wkt.find("PROJCS"), std::string::npos);
     }},
    {"TileSizeWithTheMercatorProfile", {"-o", "out", "-tile_size", "512", "512"}, 0, 0, -1, "",
     "\nWarning: -tile_size other than 256 256 with the Mercator profile gives tiles that do not fit the web map "
     "grid viewers expect. Use -scale 2 (or -mercator@2x) for 512-pixel tiles.\n",
     [](const TilingJob& job) { EXPECT_EQ(job.tileSize(), (TileSize{512, 512})); }},
    {"WebTileSizeWithTheMercatorProfile", {"-o", "out", "-tile_size", "256", "256", "-scale", "2"}, 0, 0, -1, "", ""},
    {"TileSizeWithACustomGrid", {"-o", "out", "-custom", "-tile_size", "512", "512"}, 0, 0, -1, "", ""},
    {"BackgroundWithTransparentFormat", {"-o", "out", "-bg", "1", "2", "3", "-f", "png"}, 0, 0, -1, "",
     "\nWarning: Using explicit background color in combination with transparent format!\n"},
    {"RefusedEncoderValueStops", {"-o", "out", "-webp_quality", "500", "{a}"}, -1, 2, 0, "Invalid -webp_quality.",
     "", [](const TilingJob& job) { EXPECT_EQ(job.inputCount(), 0); }},
    {"WebpPresetWithoutName", {"-o", "out", "-webp_preset", "{a}"}, -1, 2, 0, "Invalid -webp_preset."},
    {"VrtInputWarns", {"-o", "out", "{vrt}"}, 0, 0, -1, "",
     "\nWarning: Do not use VRT, supply the individual files directly to Velmora Engine, if possible.\n\n"
     "VRT usually degrades the performance of the tiling process.\n",
     [](const TilingJob& job) { EXPECT_EQ(job.inputCount(), 1); }},
    {"WarningOfAGlobalOptionWithoutInputs", {"-watermark", "{missing}"}, 0, 0, -1, "",
     "\n{missing}: Cannot set this file for watermark.\n", nullptr, true},
    {"WatermarkTextOnTheConsole", {"-o", "out", "-watermark_text", "Hello", "{a}"}, 0, 0, -1, "",
     "\nWarning: The console tiler does not draw a text watermark; -watermark_text is kept for task files only. "
     "Use -watermark with an image.\n",
     [](const TilingJob& job) {
         // The warning does not drop the option: the text is stored, and the argument after it is
         // still read as an input.
         std::string text;
         EXPECT_EQ(job.watermarkText(&text), 0);
         EXPECT_EQ(text, "Hello");
         EXPECT_EQ(job.inputCount(), 1);
     }},
    {"WmtsTakesNoInputs", {"-o", "out", "-wmts", "https://example.com/wmts", "-zoom", "0", "10", "-wmts_bbox", "0",
                           "0", "1", "1", "{missing}"},
     0, 0, -1, "", "", [](const TilingJob& job) { EXPECT_EQ(job.inputCount(), 0); }},
    {"WmtsWithoutZoom", {"-o", "out", "-wmts", "https://example.com/wmts", "-wmts_bbox", "0", "0", "1", "1"}, -1, 2,
     38},
    {"GroupBaseNotAPowerOfTwo", {"-o", "out", "-group_base", "33"}, -1, 2, 35},
    {"TopTileThatExists", {"-o", "out", "-cluster_toptile", "{a}"}, -1, 2, 0,
     "Invalid '-cluster_toptile path/to/tile.tif': please select a non existing file."},

    // ---- options of an input
    {"OptionsAfterAnInputBelongToIt", {"-o", "out", "{a}", "-srs", "EPSG:3857", "-nodata", "1", "2", "3"}, 0, 0, -1,
     "", "",
     [](const TilingJob& job) {
         // Options placed after a path must leave the job's own settings unset, otherwise they
         // would reach the other inputs too. Placed before the first path, the same options affect
         // all inputs.
         EXPECT_NE(job.srs(nullptr), 0);
         EXPECT_NE(job.nodata(nullptr), 0);
         const Input& input = *job.input(0);
         std::string wkt;
         EXPECT_EQ(input.explicitSrs(&wkt), 0);
         EXPECT_NE(wkt.find("Pseudo-Mercator"), std::string::npos);
         RgbColor nodata;
         EXPECT_EQ(input.explicitNodata(&nodata), 0);
         EXPECT_EQ(nodata, (RgbColor{1, 2, 3}));
     }},
    {"SrsOfTheLastInputOnly", {"-o", "out", "{a}", "{b}", "-srs", "EPSG:3857"}, 0, 0, -1, "",
     "\nWarning: -srs set only for {b}\n\nSpecify options affecting all inputs before the first filename.\n"},
    {"OneBandShownAsGrey", {"-o", "out", "{a}", "-b", "2"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // A single -b 2 fills all three channels from band 2, which gives a grey picture. Two
         // bands are refused in the next case, because they neither repeat as one band nor fill
         // three channels.
         const Input& input = *job.input(0);
         EXPECT_EQ(input.channelCount(), 3);
         for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(input.sourceBandForChannel(channel), 2);
     }},
    {"TwoBandsAreTooFew", {"-o", "out", "{a}", "-b", "1", "-b", "2"}, -1, 2, 19,
     "{a}: At least 3 bands have to be defined!", "", [](const TilingJob& job) { EXPECT_EQ(job.inputCount(), 0); }},
    {"BandAndDescriptionMixed", {"-o", "out", "{a}", "-b", "1", "-band_desc", "red"}, -1, 2, 16},
    {"DescriptionNotFound", {"-o", "out", "{a}", "-band_desc", "infrared"}, -1, 2, 1,
     "{a}: Invalid -band_desc infrared - description not found."},
    {"DataScaleOfOneBandServesThreeChannels", {"-o", "out", "{grey16}", "-data_scale", "1000"}, 0, 0, -1, "", "",
     [](const TilingJob& job) { expectDataScaleOfEveryChannel(job, {0, 1000}); }},
    {"DataScaleWithItsMinimum", {"-o", "out", "{grey16}", "-data_scale", "500", "1500"}, 0, 0, -1, "", "",
     [](const TilingJob& job) { expectDataScaleOfEveryChannel(job, {500, 1500}); }},
    {"DataScaleOfByteDataWarns", {"-o", "out", "{a}", "-data_scale", "10", "200"}, 0, 2, 18,
     "{a}: Warning: Data scales are not used for not scaled data type (Byte)."},
    {"TwoGcpsAreTooFew", {"-o", "out", "{a}", "-gcp", "0", "0", "10", "50", "-gcp", "8", "8", "11", "49"}, -1, 2, 17,
     "{a}: At least 3 GCP points have to be defined"},
    {"GcpsThenGeotransformWithoutSrs",
     {"-o", "out", "{a}", "-gcp", "0", "0", "10", "50", "-gcp", "8", "0", "11", "50", "-gcp", "8", "8", "11", "49",
      "-geotransform", "10", "0.1", "0", "50", "0", "-0.1"},
     -1, 2, 13},
    {"GcpsWithGeotransformAndSrs",
     {"-o", "out", "{a}", "-gt", "EPSG:4326", "10", "0.1", "0", "50", "0", "-0.1", "-gcp", "0", "0", "10", "50",
      "12.5", "-gcp", "8", "0", "11", "50", "-gcp", "8", "8", "11", "49"},
     0, 0, -1, "", "",
     [](const TilingJob& job) {
         // With both kinds of georeference given, the geotransform with its SRS decides the kind,
         // and the control points are kept beside it. Without an SRS the same combination is
         // refused, as the case above shows.
         const Georeference* georeference = job.input(0)->explicitGeoreference();
         ASSERT_NE(georeference, nullptr);
         EXPECT_EQ(georeference->kind(), Georeference::KindGeoTransformWithSrs);
         ASSERT_EQ(georeference->gcps().count(), 3);
         // The fifth number of a -gcp is an optional height. The first point has one and the next
         // two do not, so the parser has to notice that the argument after the fourth number is
         // another option.
         EXPECT_EQ(georeference->gcps().gcps()[0].dfGCPZ, 12.5);
     }},
    {"IdentityGeotransform", {"-o", "out", "{a}", "-geotransform", "0", "1", "0", "0", "0", "1"}, -1, 2, 1,
     "{a}: Invalid -geotransform."},
    {"CornersWithoutSrs", {"-o", "out", "{nosrs}", "-corners", "10", "50", "11", "50", "11", "49"}, 0, 0, -1, "",
     "\n{nosrs}: Warning: Missing -srs. Automatically set WGS84 (EPSG:4326).\n",
     [](const TilingJob& job) { EXPECT_EQ(job.input(0)->explicitSrs(nullptr), 0); }},
    {"TpsThenOrderOnAnInput", {"-o", "out", "{a}", "-tps", "-order", "1"}, -1, 2, 9,
     "{a}: Cannot use both -tps and -order n"},
    {"OrderNineOnAnInput", {"-o", "out", "{a}", "-order", "9"}, -1, 2, 1, "{a}: Invalid -order.", "",
     [](const TilingJob& job) { EXPECT_EQ(job.inputCount(), 0); }},
    {"InfiniteBboxOnAnInput", {"-o", "out", "{a}", "-bbox", "0", "0", "inf", "1"}, -1, 2, 1, "{a}: Invalid -bbox."},
    {"OrderThreeOnAnInput", {"-o", "out", "{a}", "-order", "3"}, 0, 0, -1, "",
     "\n{a}: Warning: Order 3 is not supported. Reverted to order 2.\n",
     [](const TilingJob& job) {
         // Same replacement as for the global option, but the value is stored on the input and the
         // warning begins with its path.
         int order = -1;
         EXPECT_EQ(job.input(0)->explicitTransformOrder(&order), 0);
         EXPECT_EQ(order, 2);
     }},
    {"LayerOfARaster", {"-o", "out", "{a}", "-layer", "roads"}, -1, 2, 28,
     "{a}: -layer requires Vector file, not Raster."},
    {"LayerOfAVectorInput", {"-o", "out", "{points}", "-layer", "roads"}, -1, 2, 29,
     "{points}: Layer name roads does not exist."},
    {"JobOptionsTheUsageListsAmongAnInputs",
     {"-o", "out", "{a}", "-overviews_resampling", "near", "-vector_tile_size", "1024", "-vector_no_compress"}, 0, 0,
     -1, "", "",
     [](const TilingJob& job) {
         // These options belong to the whole job even when they follow a path. One input in the
         // count shows that neither their names nor their values were taken for further paths.
         EXPECT_EQ(job.inputCount(), 1);
         EXPECT_EQ(job.overviewResampling(), 0);
         EXPECT_EQ(job.vectorTileSize(), 1024);
         // Starts at -1 so that an explicit 0 can be told from a variable the getter never wrote.
         int compress = -1;
         EXPECT_EQ(job.explicitVectorCompress(&compress), 0);
         EXPECT_EQ(compress, 0);
     }},
    {"JobOptionAfterAnInputWithABadValue", {"-o", "out", "{a}", "-vector_tile_size", "7"}, -1, 2, 0,
     "Invalid -vector_tile_size."},
    {"ColorVrtAfterAnInputIsConsumed", {"-o", "out", "{a}", "-color_vrt"}, 0, 0, -1, "", "",
     [](const TilingJob& job) {
         // After a path the option is read and then has no effect: the job's flag stays 0, and the
         // word is not mistaken for a file name.
         EXPECT_EQ(job.inputCount(), 1);
         EXPECT_EQ(job.colorVrt(), 0);
     }},
    {"ColorOfAnInput", {"-o", "out", "{a}", "-gamma", "1.5", "1.5", "1.5", "-saturation", "abc"}, -1, 2, 0,
     "Invalid -color_saturation values."},
};

// GoogleTest creates a new fixture object for every case, so files written for one command line
// are not shared with the next.
class CommandLines : public testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override
    {
        // The elements of a braced list are evaluated from left to right, so a.tif is already on
        // disk when the VRT copy opens it; {vrt} has to stay after {a}. {missing} is only a path
        // in the folder, and nothing is written there.
        placeholders_ = {
            {"{a}", fixtures::writeRaster(folder_.file("a.tif"), 8, 8, 3)},
            {"{b}", fixtures::writeRaster(folder_.file("b.tif"), 8, 8, 3)},
            {"{grey16}", fixtures::writeRaster(folder_.file("grey16.tif"), 8, 8, 1, GDT_UInt16, 300)},
            {"{nosrs}", fixtures::writeRaster(folder_.file("nosrs.tif"), 8, 8, 3, GDT_Byte, 128, {})},
            {"{points}", fixtures::writePointGeoJson(folder_.file("points.geojson"))},
            {"{vrt}", writeVrtCopy(folder_.file("a.tif"), folder_.file("a.vrt"))},
            {"{missing}", folder_.file("missing.tif")},
        };
    }

    // Used on the expected message and output too, since the parser reports full paths that are
    // known only once the folder exists. Text without a placeholder comes back unchanged.
    std::string expand(std::string text) const
    {
        for (const auto& [name, value] : placeholders_) {
            // The search goes on behind the inserted value, not at its start. If a path happened
            // to contain the placeholder's own name, searching from `at` again would replace it
            // without end.
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    }

    fixtures::TempFolder folder_;
    std::map<std::string, std::string> placeholders_;
};

TEST_P(CommandLines, GiveTheirOptionsErrorAndOutput)
{
    const ParseCase& c = GetParam();
    // Lives until the end of the test body, so parsing and the case's own check both see the
    // requested mode.
    GraphicalMode mode(c.graphical);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(expand(argument));
    std::vector<const char*> pointers;
    // The pointers are collected only after the first loop is done. Taken while `arguments` was
    // still growing, they could dangle, because a push_back may reallocate and move the strings.
    // The vector also has to outlive the call to parseArguments.
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

    TilingJob job;
    ErrorInfo error;
    // Capturing ends before the first expectation, because GoogleTest reports failures on standard
    // output as well and the text would get mixed up with the parser's.
    testing::internal::CaptureStdout();
    const int result = parseArguments(job, static_cast<int>(pointers.size()), pointers.data(), &error);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, c.result) << (errorMessage(&error) ? errorMessage(&error) : "");
    EXPECT_EQ(error.domain, c.domain);
    EXPECT_EQ(error.code, c.code);
    // Cases such as TpsThenOrder state only the domain and code, here 2 and 8, and leave the
    // wording open.
    if (!c.message.empty()) {
        EXPECT_STREQ(errorMessage(&error), expand(c.message).c_str());
    }
    EXPECT_EQ(output, expand(c.output));
    // The count covers the whole line even if parsing stopped early: TpsThenOrder is refused, yet
    // all 6 of its arguments are counted.
    EXPECT_EQ(job.runFlags().argumentCount, static_cast<int>(arguments.size()));
    // Runs after a refusal too, which lets a case check what the job looks like then, for example
    // that a refused input was not added.
    if (c.check) c.check(job);
}

// The last argument names each test after its case instead of its index, as in
// Cases/CommandLines.GiveTheirOptionsErrorAndOutput/ZoomMaxBelowMin, so adding a row does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLines, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ZoomValues, SignsMakeRelativeEnds)
{
    // The sign picks the kind and a minus also stays in the number, so -3 is relative -3 and an
    // absolute value cannot be negative. A sign alone, two signs, a fraction and a number too
    // large for an int are refused.
    const struct {
        const char* text;
        int accepted;
        ZoomValue value;
    } cases[] = {{"+2", 1, {ZoomValue::Relative, 2}},  {"-3", 1, {ZoomValue::Relative, -3}},
                 {"12", 1, {ZoomValue::Absolute, 12}}, {"+", 0, {}},
                 {"1.5", 0, {}},                       {"+-3", 0, {}},
                 {"x", 0, {}},                         {"99999999999", 0, {}}};
    for (const auto& c : cases) {
        const std::vector<std::string> arguments{c.text};
        ArgumentCursor cursor(arguments);
        ZoomValue value;
        EXPECT_EQ(parseZoomValue(cursor, &value), c.accepted) << c.text;
        // `accepted` serves as the expected position as well: a value that was read moves the
        // cursor from 0 to 1, a refused one leaves it at 0.
        EXPECT_EQ(cursor.index(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ParseCallbacks, CancelStopsParsingWithoutAnError)
{
    fixtures::TempFolder folder;
    const std::string a = fixtures::writeRaster(folder.file("a.tif"), 8, 8, 3);
    TilingJob job;
    // Stops once the global options are read.
    job.setCancelCallback([&job] { return job.outputPath(nullptr) == 0 ? 1 : 0; });
    // Once -o out is read, outputPath(nullptr) returns 0 and the callback starts to return 1. The
    // raster exists and could be opened, so an empty input list can only come from the cancel.
    const std::vector<std::string> arguments{"-o", "out", a};
    ArgumentCursor cursor(arguments);
    ErrorInfo error;
    // Cancelling returns 0, the same as a complete run, and leaves the error record empty. A
    // caller cannot tell the two apart by the result alone.
    EXPECT_EQ(parseCommandLine(job, cursor, &error), 0);
    EXPECT_EQ(job.inputCount(), 0);
    EXPECT_FALSE(hasError(&error));
}

}  // namespace
