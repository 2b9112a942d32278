/*
 * Checks the way of a TilingJob to a task file and back. TaskFile::toText turns the job into
 * option lines, writeTaskFile puts them on disk, and readTaskFile splits such a file into
 * arguments and applies them to a job. Global options come before the first input path, and
 * options after a path belong to that input. Failures are told apart by the domain and code in
 * ErrorInfo. Tests whose files are read back without an output path hold a TaskGraphicalMode while
 * they read.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ogr_geometry.h>

#include "job/inputs/input.h"
#include "job/options/option_parser.h"
#include "job/schemes/tiling_preset.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

// Task files are read back by the graphical program, which needs no "-o".
class TaskGraphicalMode {
public:
    // The initialiser saves the current mode before the body changes it, so the destructor can put
    // back whatever was in force for the tests that follow.
    TaskGraphicalMode() : previous_(isGraphicalFrontEnd()) { setGraphicalFrontEnd(true); }
    ~TaskGraphicalMode() { setGraphicalFrontEnd(previous_); }

private:
    bool previous_;
};

// Binary mode keeps carriage returns, so files compare byte for byte. A file that cannot be opened
// gives an empty string, not an error; check the status of the save before comparing two files.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

// The two arguments decide what the writer can do with the square. As a global cutline, projected
// 1 with a path becomes a -cutline_proj line, while projected 0 or a missing path makes the writer
// fail.
std::unique_ptr<Cutline> squareCutline(int projected, const std::string& sourcePath)
{
    auto cutline = std::make_unique<Cutline>();
    OGRGeometry* geometry = nullptr;
    OGRGeometryFactory::createFromWkt("POLYGON ((0 0,4 0,4 4,0 4,0 0))", nullptr, &geometry);
    // createFromWkt hands over a raw pointer that the caller must free; the cutline owns it from
    // here.
    cutline->geometry.reset(geometry);
    cutline->projected = projected;
    cutline->sourcePath = sourcePath;
    return cutline;
}

std::string taskText(const TilingJob& job, int expectedResult = 0)
{
    std::string text;
    ErrorInfo error;
    // A non-fatal check, since a function that returns a value cannot use ASSERT. A failed write
    // is reported and the test goes on with the text it got.
    EXPECT_EQ(TaskFile::toText(job, &text, &error), expectedResult) << errorMessage(&error);
    return text;
}

class TaskFiles : public testing::Test {
protected:
    std::string raster(const std::string& name, int bands = 3)
    {
        return fixtures::writeRaster(folder.file(name), 8, 8, bands);
    }
    // The reference points to the job's own input, so setters called on it change what the job
    // writes. It stays usable after further inputs are added.
    Input& addInput(TilingJob& job, const std::string& path)
    {
        ErrorInfo error;
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return *input;
    }

    fixtures::TempFolder folder;
};

// Sets a wide range of options and compares the whole text, so a changed order, number format or
// space shows up here. The order of the setter calls is not what decides the order of the lines:
// the thread count is set before the tile format, but setSrsEpsg before setProfile is merely how
// the writer prints them too.
TEST_F(TaskFiles, WriterKeepsItsLineOrder)
{
    TilingJob job;
    job.setMbtilesCompatible(1);
    job.setSrsEpsg(1);
    job.setProfile(kProfileMercator);
    job.setEcwMaxMemoryPercent(50);
    job.setJpegAllowLarge(0);
    ASSERT_EQ(job.setScale(2), 0);
    job.setWorkDirectory("/tmp/work");
    job.setWatermarkText("(c) Me");
    job.setWatermarkOpacity(40);
    job.setName("Map");
    // The line break must be written as the two characters \n, because a real one would end the
    // option's line.
    job.setDescription("Two\nlines");
    job.setLegend("Legend");
    job.setAttribution("Data \"A\"");
    job.setStoreKind(kStoreMbtiles);
    job.setThreadCount(4);
    // The line carries 512 as set although the scale is 2. tileSize() applies the scale to an
    // explicit size, so a scaled number in the file would be scaled again after reading.
    job.setTileSize(512, 512);
    job.setTileNaming(1);
    job.setTileFormat({TileFormatSelection::Opaque, kFormatJpeg, kFormatJpeg});
    job.setJpegQuality(80);
    job.setSparse(0);
    job.setKml(1);
    job.setSrs(*webMercatorSrsText("EPSG:3857"));
    job.setNodata({1, 2, 3});
    job.setIgnoreAlpha(1);
    job.setResampling(2);
    job.setOverviewResampling(0);
    // Relative zooms are written with their sign, +1 and -2, which sets them apart from absolute
    // ones such as the 3 and 12 of the first input.
    job.setZoomRange({{ZoomValue::Relative, 1}, {ZoomValue::Relative, -2}});
    job.setWarpOptions({"INIT_DEST=NO_DATA"});
    job.setTransformOrder(3);
    job.setCutline(squareCutline(1, "/data/cut.shp"));
    job.setCutlineBlending(5);
    job.setColorGamma({1.1, 1.2, 1.3});
    job.setColorVrt(1);
    job.setClusterJob({2, 1, 1});
    job.setGroupBase(128);
    job.setGroupIncrement(16);
    job.setWmtsUrl("https://example.com/wmts?layer=\"a\"");
    job.setWmtsBbox({-10, -5, 10, 5});
    job.setVectorTileSize(2048);
    job.setVectorCompress(0);

    Input& a = addInput(job, raster("a.tif"));
    a.setSrs(*webMercatorSrsText("EPSG:4326"));
    auto bounds = std::make_unique<Georeference>();
    Georeference::fromBounds({10, 40, 12, 42}, bounds.get());
    a.setGeoreference(std::move(bounds));
    // An input that opts out of the global cutline is written as -cutline IGNORE.
    a.setApplyCutline(0);
    ASSERT_EQ(a.setNodata({4, 5, 6}), 0);
    a.setZoomRange({{ZoomValue::Absolute, 3}, {ZoomValue::Absolute, 12}});
    for (int band : {3, 2, 1}) ASSERT_EQ(a.addChannelBand(band), 0);
    a.setWarpOptions({"SAMPLE_GRID=YES"});
    a.setTransformOrder(1);
    ASSERT_EQ(a.setColorSaturation(1.5), 0);

    Input& b = addInput(job, raster("b.tif"));
    // After the two null strings come pixel, line, x, y and z. A z of 0 is left out of the -gcp
    // line, and 12.5 is added as its fifth number.
    const GDAL_GCP points[2] = {{nullptr, nullptr, 0, 0, 10, 50, 0}, {nullptr, nullptr, 8, 8, 11, 49, 12.5}};
    GcpList list;
    GcpList::create(2, points, &list);
    auto gcps = std::make_unique<Georeference>();
    Georeference::fromGcps(list, gcps.get());
    b.setGeoreference(std::move(gcps));

    // The spaces before some line ends, as after -jpeg_quality 80 and -b 1, belong to the expected
    // bytes.
    const std::string expected =
        "-mbtiles_compatible\n"
        "-srs_epsg\n"
        "-mercator\n"
        "-ecw_maxmem 50\n"
        "-no_jpeg_allow_large\n"
        "-scale 2.000000\n"
        "-work_dir \"/tmp/work\"\n"
        "-watermark_text \"(c) Me\"\n"
        "-watermark_opacity 40\n"
        "-name \"Map\"\n"
        "-description \"Two\\nlines\"\n"
        "-legend \"Legend\"\n"
        "-attribution \"Data \\\"A\\\"\"\n"
        "-store mbtiles\n"
        "-P 4\n"
        "-tile_size 512 512\n"
        "-tms\n"
        "-f jpg -jpeg_quality 80 \n"
        "-no_sparse\n"
        "-kml\n"
        "-srs EPSG:3857\n"
        "-nodata 1 2 3\n"
        "-ignore_alpha\n"
        "-resampling cubic\n"
        "-overviews_resampling near\n"
        "-zoom +1 -2\n"
        "-wo \"INIT_DEST=NO_DATA\"\n"
        "-tps\n"
        "-cutline_proj \"/data/cut.shp\"\n"
        "-cutline_blending 5.00\n"
        "-color_gamma 1.10000000 1.20000000 1.30000000 -color_vrt \n"
        "-cluster_job 2/1/1\n"
        "-group_base 128\n"
        "-group_increment 16\n"
        "-wmts \"https://example.com/wmts?layer=\\\"a\\\"\"\n"
        "-wmts_bbox -10.000000000000 -5.000000000000 10.000000000000 5.000000000000\n"
        "-vector_tile_size 2048\n"
        "-vector_no_compress\n"
        "\"" + a.path() + "\"\n"
        "-srs EPSG:4326\n"
        "-bbox 10.000000000000 40.000000000000 12.000000000000 42.000000000000\n"
        "-cutline IGNORE\n"
        "-nodata 4 5 6\n"
        "-zoom 3 12\n"
        "-b 3 -b 2 -b 1 \n"
        "-wo \"SAMPLE_GRID=YES\"\n"
        "-order 1\n"
        "-color_saturation 1.50000000 \n"
        "\"" + b.path() + "\"\n"
        "-gcp 0.000000000000 0.000000000000 10.000000000000 50.000000000000\n"
        "-gcp 8.000000000000 8.000000000000 11.000000000000 49.000000000000 12.500000000000\n";
    EXPECT_EQ(taskText(job), expected);
}

TEST_F(TaskFiles, WriteReadWriteGivesTheSameBytes)
{
    TaskGraphicalMode graphical;
    // A space, a backslash and quotes in one name, so the input's path needs the same quoting as
    // the option values.
    const std::string tricky = folder.file("odd \\ \"name\".tif");
    raster("odd \\ \"name\".tif");
    TilingJob job;
    job.setName("He said \"hi\" \\ bye\nsecond line");
    job.setDescription("");
    job.setWorkDirectory("C:\\work\\tiles");
    // If the inner quote were written unescaped, it would close the value and the rest would be
    // read as an -o option. The check on outputPath below would then fail.
    job.setAttribution("x\" -o /tmp/evil \"");
    // The reader also ends a line at a lone carriage return, so this one has to be escaped to stay
    // inside its value.
    job.setWatermarkText("tab\there\rreturn");
    job.setProfile(kProfileCustom);
    job.setPreset(kCustomPresetId);
    job.setTilingSrs(*webMercatorSrsText("EPSG:2056"), "EPSG:2056");
    job.setTilingBounds({0, 0, 1000, 1000});
    job.setTilingResolution({kResolutionGiven, 2.5, 3});
    job.setTilingCentered(1);
    job.setSrsEpsg(0);
    job.setSrs(*webMercatorSrsText("EPSG:4326"));
    Input& input = addInput(job, tricky);
    input.setSrs(*webMercatorSrsText("EPSG:3857"));
    auto transform = std::make_unique<Georeference>();
    Georeference::createGeoTransform(transform.get());
    // In GDAL's order this is origin x, pixel width, rotation, origin y, rotation, pixel height.
    // The raster of 8 x 8 pixels therefore runs from x 10 to 10.8 and from y 50 down to 49.2. The
    // transform has its own EPSG:4326, apart from the input's EPSG:3857.
    ASSERT_EQ(Georeference::fromGeoTransformWithSrs({10, 0.1, 0, 50, 0, -0.1}, *webMercatorSrsText("EPSG:4326"),
                                                    transform.get()),
              0);
    input.setGeoreference(std::move(transform));
    input.setWarpOptions({"A=\"1\" \\ 2"});
    ASSERT_EQ(input.setColorGamma({0.5, 1, 2}), 0);
    ASSERT_EQ(input.setColorContrast({0.2, 0.4}), 0);

    const std::string first = folder.file("first.vlp");
    const std::string second = folder.file("second.vlp");
    ErrorInfo error;
    ASSERT_EQ(writeTaskFile(job, first.c_str(), &error), 0) << errorMessage(&error);
    TilingJob copy;
    ASSERT_EQ(readTaskFile(copy, first, &error), 0) << errorMessage(&error);
    ASSERT_EQ(writeTaskFile(copy, second.c_str(), &error), 0) << errorMessage(&error);
    // A setting that the reader dropped or altered would make the second file differ. An error
    // made alike in both writes would not show, so the getters below also check values against the
    // originals.
    EXPECT_EQ(fileText(second), fileText(first));

    std::string name, attribution, description;
    EXPECT_EQ(copy.explicitName(&name), 0);
    EXPECT_EQ(name, "He said \"hi\" \\ bye\nsecond line");
    EXPECT_EQ(copy.description(&description), 0);
    EXPECT_EQ(description, "");
    EXPECT_EQ(copy.explicitAttribution(&attribution), 0);
    EXPECT_EQ(attribution, "x\" -o /tmp/evil \"");
    EXPECT_NE(copy.outputPath(nullptr), 0);
    ASSERT_EQ(copy.inputCount(), 1);
    EXPECT_EQ(copy.input(0)->path(), tricky);
    // Inside quotes a backslash starts an escape, so C:\work\tiles is stored with each backslash
    // doubled.
    EXPECT_NE(fileText(first).find("-work_dir \"C:\\\\work\\\\tiles\"\n"), std::string::npos);
    std::string workDirectory;
    EXPECT_EQ(copy.explicitWorkDirectory(&workDirectory), 0);
    EXPECT_EQ(workDirectory, "C:\\work\\tiles");
}

TEST_F(TaskFiles, AddressCannotInjectOptions)
{
    TilingJob job;
    job.setWmtsUrl("https://example.com/x\" -o \"/tmp/elsewhere");
    std::vector<std::string> arguments;
    const std::string path = folder.file("wmts.vlp");
    ASSERT_EQ(writeTaskFile(job, path.c_str(), nullptr), 0);
    // readArguments stops before the options are applied, which lets the test see that the whole
    // address is one argument after -wmts.
    ASSERT_EQ(TaskFile::readArguments(path, &arguments, nullptr), 0);
    EXPECT_EQ(arguments, (std::vector<std::string>{"-wmts", "https://example.com/x\" -o \"/tmp/elsewhere"}));
}

TEST_F(TaskFiles, FailedSaveKeepsTheEarlierFile)
{
    TilingJob job;
    job.setName("first");
    addInput(job, raster("a.tif"));
    const std::string path = folder.file("task.vlp");
    ErrorInfo error;
    ASSERT_EQ(writeTaskFile(job, path.c_str(), &error), 0);
    const std::string before = fileText(path);

    // The writer fails half-way: nothing reaches the file.
    job.setName("second");
    // A global cutline that is not projected cannot be written, so the failure comes while the
    // text is being made.
    job.setCutline(squareCutline(0, "/data/cut.txt"));
    EXPECT_EQ(writeTaskFile(job, path.c_str(), &error), -1);
    EXPECT_EQ(error.domain, 9);
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(fileText(path), before);

    // The folder refuses new files.
    job.setCutline(squareCutline(1, "/data/cut.shp"));
    // Root is not held back by permission bits, so the read-only folder would not make the save
    // fail.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
        // The existing file itself could still be written in such a folder. The failure comes from
        // the need to create a new file beside it, which is what keeps the old content whole.
        EXPECT_EQ(writeTaskFile(job, path.c_str(), &error), -1);
        EXPECT_EQ(error.domain, 1);
        EXPECT_EQ(error.code, 6);
        // Give the write permission back, as the following steps and the removal of the folder's
        // contents need it.
        chmod(folder.path().c_str(), 0755);
        EXPECT_EQ(fileText(path), before);
    }

    // The target is a folder: it stays one, and no temporary file is left.
    const std::string directory = folder.file("folder.vlp");
    std::filesystem::create_directory(directory);
    EXPECT_EQ(writeTaskFile(job, directory.c_str(), &error), -1);
    EXPECT_EQ(error.domain, 1);
    EXPECT_EQ(error.code, 11);
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    int entries = 0;
    // Counting the entries is what finds a leftover temporary file, whatever its name.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 3);  // a.tif, task.vlp, folder.vlp

    // A good save replaces the file and keeps its permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(writeTaskFile(job, path.c_str(), &error), 0);
    EXPECT_NE(fileText(path), before);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // st_mode also holds the file type; the mask leaves the permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(TaskFiles, WriterEdgeCases)
{
    {
        SCOPED_TRACE("only an output path and one input");
        TilingJob job;
        job.setOutputPath(folder.file("out"));
        addInput(job, raster("a.tif"));
        // The output path is not part of a task file, and options left unset give no line.
        EXPECT_EQ(taskText(job), "\"" + folder.file("a.tif") + "\"\n");
    }
    {
        SCOPED_TRACE("no inputs: the global part only");
        TilingJob job;
        job.setProfile(kProfileMercator);
        ASSERT_EQ(job.setScale(2), 0);
        // Naming 0 is an explicit choice and gives -zxy; a job whose naming was not set, as in the
        // block above, gives nothing.
        job.setTileNaming(0);
        EXPECT_EQ(taskText(job), "-mercator\n-scale 2.000000\n-zxy\n");
        EXPECT_EQ(writeTaskFile(job, folder.file("global.vlp").c_str(), nullptr), 0);
        EXPECT_EQ(fileText(folder.file("global.vlp")), "-mercator\n-scale 2.000000\n-zxy\n");
    }
    {
        SCOPED_TRACE("preset row with a zoom group");
        TilingJob job;
        job.setProfile(kProfileCustom);
        ASSERT_EQ(job.setPreset(9), 0);
        ASSERT_EQ(job.setPresetVariant(1), 0);
        // The row is written by its name and not by its number 9, followed by the index of the
        // zoom group.
        EXPECT_EQ(taskText(job), "-preset nz_nztm 1\n");
    }
    {
        SCOPED_TRACE("global cutline that is not projected");
        TilingJob job;
        job.setCutline(squareCutline(0, "/data/cut.txt"));
        ErrorInfo error;
        std::string text;
        EXPECT_EQ(TaskFile::toText(job, &text, &error), -1);
        EXPECT_EQ(error.domain, 9);
        EXPECT_EQ(error.code, 5);
        // Now projected but without a source path: a different code, 6 instead of 5, names the
        // other reason.
        job.setCutline(squareCutline(1, ""));
        EXPECT_EQ(TaskFile::toText(job, &text, &error), -1);
        EXPECT_EQ(error.code, 6);
    }
    {
        SCOPED_TRACE("cutline of an input without a file");
        TilingJob job;
        Input& input = addInput(job, raster("a.tif"));
        // Unlike the global cutline, one that belongs to an input and is not projected can be
        // written as WKT, so it needs no file.
        input.setCutline(squareCutline(0, ""));
        EXPECT_EQ(taskText(job), "\"" + input.path() + "\"\n-cutline_wkt \"POLYGON ((0 0,4 0,4 4,0 4,0 0))\"\n");
        input.setCutline(squareCutline(1, ""));
        ErrorInfo error;
        std::string text;
        EXPECT_EQ(TaskFile::toText(job, &text, &error), -1);
        // The 0 is the index of the input in the job.
        EXPECT_STREQ(errorMessage(&error), "Cannot print projected cutline from input 0.");
    }
}

// The graphical program runs under the user's locale; a writer on any
// thread prints decimal points without touching the process locale.
TEST_F(TaskFiles, WriterPrintsDecimalPointsUnderADecimalCommaLocale)
{
    // Copied into a string at once, because the next setlocale call may overwrite the text behind
    // the returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    TilingJob job;
    ASSERT_EQ(job.setScale(1.5), 0);
    const std::string path = folder.file("scaled.vlp");
    EXPECT_EQ(writeTaskFile(job, path.c_str(), nullptr), 0);
    // With the process locale applied, this would read 1,500000.
    EXPECT_EQ(fileText(path), "-scale 1.500000\n");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(TaskFiles, TransformOrders)
{
    // Indexed by order + 1, so the first entry belongs to -1. Both -1 and 4 lie outside the orders
    // 0 to 3 and write nothing.
    const char* expected[] = {"", "-order 0\n", "-order 1\n", "-order 2\n", "-tps\n", ""};
    for (int order = -1; order <= 4; ++order) {
        std::string text;
        TaskFile::writeTransformOrder(text, order);
        EXPECT_EQ(text, expected[order + 1]) << order;
    }
}

TEST(TaskFileLines, SplitIntoArguments)
{
    // Escapes count inside quotes alone, which is why the bare C:\maps\a.tif keeps its
    // backslashes. An escaped \0 ends the argument's text, so "cut\0off" gives cut, and splitting
    // goes on after the closing quote. A quote in the middle of a word does not start a new
    // argument: ab"c d"e is the single argument abc de.
    const struct {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"-name \"My map\"", {"-name", "My map"}},
        {"  -P   4  ", {"-P", "4"}},
        {"-name \"\"", {"-name", ""}},
        {"", {}},
        {"\"a \\\"b\\\" \\\\ c\\nd\\re\"", {"a \"b\" \\ c\nd\re"}},
        {"\"cut\\0off\" next", {"cut", "next"}},
        {"C:\\maps\\a.tif", {"C:\\maps\\a.tif"}},
        {"ab\"c d\"e", {"abc de"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskFile::splitLine(c.line), c.arguments) << c.line;
}

TEST_F(TaskFiles, ReaderAppliesTheFile)
{
    TaskGraphicalMode graphical;
    const std::string path = folder.file("task.vlp");
    // Some editors start a UTF-8 file with a byte-order mark; it is no part of the first option.
    for (const std::string start : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(start.empty() ? "plain" : "byte-order mark");
        // Mixes the three line endings, CR LF, a lone CR and LF, with a blank line between them.
        writeFile(path, start + "-name \"My map\"\r\n\r\n-zoom 3 12\r-P 2\n\"" + raster("a.tif") +
                            "\"\n-nodata 1 2 3\n");
        TilingJob job;
        ErrorInfo error;
        ASSERT_EQ(readTaskFile(job, path, &error), 0) << errorMessage(&error);
        std::string name;
        EXPECT_EQ(job.explicitName(&name), 0);
        EXPECT_EQ(name, "My map");
        EXPECT_EQ(job.explicitThreadCount(nullptr), 0);
        EXPECT_EQ(job.zoomRange(nullptr), 0);
        ASSERT_EQ(job.inputCount(), 1);
        EXPECT_EQ(job.input(0)->explicitNodata(nullptr), 0);
        // Two for -name, three for -zoom, two for -P, one for the path and four for -nodata make
        // 12; neither the blank line nor the byte-order mark adds one.
        EXPECT_EQ(job.runFlags().argumentCount, 12);
    }
}

TEST_F(TaskFiles, UnreadableFileLeavesTheJobUntouched)
{
    TilingJob job;
    job.setName("kept");
    ErrorInfo error;
    EXPECT_EQ(readTaskFile(job, folder.file("none.vlp"), &error), -1);
    EXPECT_EQ(error.domain, 1);
    EXPECT_EQ(error.code, 6);
    std::string name;
    EXPECT_EQ(job.explicitName(&name), 0);
    EXPECT_EQ(name, "kept");
}

// Only a regular file of bounded size is read: a FIFO without a writer, a
// device that never ends and a huge file are refused before any reading,
// with the file's name and the reason.
TEST_F(TaskFiles, OnlyBoundedRegularFilesAreRead)
{
    const std::string fifo = folder.file("fifo.vlp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = folder.file("zero.vlp");
    // The check has to look at the link's target, since the name itself is an ordinary entry in
    // the folder.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string huge = folder.file("huge.vlp");
    const std::string limit = folder.file("limit.vlp");
    writeFile(huge, "");
    writeFile(limit, "");
    // One byte over the limit is refused, while the file of exactly the limit passes below.
    // resize_file sets the length without the test having to write the data.
    std::filesystem::resize_file(huge, TaskFile::kMaxTaskFileBytes + 1);
    std::filesystem::resize_file(limit, TaskFile::kMaxTaskFileBytes);
    const struct {
        std::string path;
        int code;
        std::string message;
    } cases[] = {
        {fifo, 13, fifo + ": Not a regular file."},
        {zero, 13, zero + ": Not a regular file."},
        {folder.path(), 13, folder.path() + ": Not a regular file."},
        {huge, 14, huge + ": The file is larger than 16 MB, the most a task file may hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ErrorInfo checked;
        // The check on its own and the full read must agree on the code, so both run for each
        // path.
        EXPECT_EQ(TaskFile::checkTaskFile(c.path, &checked), -1);
        EXPECT_EQ(checked.code, c.code);
        TilingJob job;
        job.setName("kept");
        ErrorInfo error;
        EXPECT_EQ(readTaskFile(job, c.path, &error), -1);
        EXPECT_EQ(error.domain, 1);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(errorMessage(&error), c.message);
        // The name set before the read is still there, so the refused file changed nothing in the
        // job.
        EXPECT_EQ(job.explicitName(nullptr), 0);
    }
    ErrorInfo error;
    EXPECT_EQ(TaskFile::checkTaskFile(limit, &error), 0) << errorMessage(&error);
    EXPECT_EQ(TaskFile::checkTaskFile(folder.file("none.vlp"), &error), -1);
    EXPECT_EQ(error.code, 6);
}

TEST_F(TaskFiles, OptionErrorsComeFromTheParser)
{
    TaskGraphicalMode graphical;
    const std::string path = folder.file("task.vlp");
    // The minimum 5 is above the maximum 3. The file itself can be read, so the error has the
    // parser's domain 2 and not the 1 of the file errors.
    writeFile(path, "-name before\n-zoom 5 3\n");
    TilingJob job;
    ErrorInfo error;
    EXPECT_EQ(readTaskFile(job, path, &error), -1);
    EXPECT_EQ(error.domain, 2);
    EXPECT_STREQ(errorMessage(&error), "Invalid -zoom.");
}

}  // namespace

namespace {

TEST_F(TaskFiles, InputChoicesSurviveARoundTrip)
{
    TaskGraphicalMode graphical;
    TilingJob job;
    Input& input = addInput(job, raster("a.tif"));
    input.setSrsEmbedded(1);
    input.setNodataEmbedded(0);
    const std::string path = folder.file("choices.vlp");
    ErrorInfo error;
    ASSERT_EQ(writeTaskFile(job, path.c_str(), &error), 0) << errorMessage(&error);
    const std::string text = fileText(path);
    // A choice of 1 is written as embedded and a choice of 0 as global, so 0 is not the same as
    // leaving the choice unset.
    EXPECT_NE(text.find("-srs embedded\n"), std::string::npos);
    EXPECT_NE(text.find("-nodata global\n"), std::string::npos);
    TilingJob reread;
    ASSERT_EQ(readTaskFile(reread, path, &error), 0) << errorMessage(&error);
    // Starts at a value that is neither choice, so a getter that left it untouched would be
    // noticed.
    int choice = -1;
    ASSERT_EQ(reread.input(0)->srsChoice(&choice), 0);
    EXPECT_EQ(choice, 1);
    ASSERT_EQ(reread.input(0)->nodataChoice(&choice), 0);
    EXPECT_EQ(choice, 0);
}

// Every band the task file chose for the four colour roles is written back,
// the alpha role's included, in the order chosen; three choices stay three.
TEST_F(TaskFiles, ChosenBandsOfEveryRoleSurviveARoundTrip)
{
    TaskGraphicalMode graphical;
    // Four bands make band 4 a valid choice. In the last case it stays unused, and the alpha role
    // must remain at -1 instead of picking it up.
    const std::string path = raster("four.tif", 4);
    const struct {
        const char* choice;
        std::vector<int> bands;  // the source band of red, green, blue, alpha (-1: none)
    } cases[] = {
        {"-b 1 -b 2 -b 3 -b 4 ", {1, 2, 3, 4}},
        {"-b 4 -b 3 -b 2 -b 1 ", {4, 3, 2, 1}},
        {"-b 2 -b 2 -b 2 -b 3 ", {2, 2, 2, 3}},
        {"-b 3 -b 2 -b 1 ", {3, 2, 1, -1}},
    };
    for (const auto& c : cases) {
        const std::string task = folder.file("bands.vlp");
        writeFile(task, "\"" + path + "\"\n" + c.choice + "\n");
        TilingJob job;
        ErrorInfo error;
        ASSERT_EQ(readTaskFile(job, task, &error), 0) << c.choice << errorMessage(&error);
        const std::string text = taskText(job);
        // The line breaks on both sides force a match of the whole line. Without them "-b 3 -b 2
        // -b 1 " would also be found inside "-b 4 -b 3 -b 2 -b 1 ".
        EXPECT_NE(text.find("\n" + std::string(c.choice) + "\n"), std::string::npos) << c.choice << "\n" << text;

        // Reads back what the writer produced, in place of the handwritten file.
        writeFile(task, text);
        TilingJob reread;
        ASSERT_EQ(readTaskFile(reread, task, &error), 0) << c.choice << errorMessage(&error);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(reread.input(0)->sourceBandForChannel(channel), c.bands[static_cast<size_t>(channel)])
                << c.choice << " channel " << channel;
    }
}

}  // namespace
