#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <locale.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "render/platform/owned_folder.h"
#include "render/sqlite/sqlite_testing.h"
#include "render/store/run_output.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "testkit/vector_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::runProgram;
using fixtures::StartedProgram;

const std::string kEngine = VELMORA_ENGINE_PATH;
// A program that turns on one processor for good ("crowd CPU").
const std::string kSignalBoundProbe = VELMORA_SIGNAL_BOUND_PROBE_PATH;

// The last processor this test may run on.
int lastAllowedProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) last = cpu;
    return last;
}

TEST(EngineProgram, VersionUsageAndGdalOptions)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* inOutput;
        const char* inErrors;
    };
    const Case cases[] = {
        {{"-version"}, 0, "14.1.2-0\n", nullptr},
        {{"--version"}, 0, "14.1.2-0\n", nullptr},
        {{}, 0, "USAGE: velmora-engine -help | --help | -version | --version", nullptr},
        {{"-help"}, 0, "Velmora Engine 14.1.2", nullptr},
        {{"--gdal_version"}, 0, "GDAL 3.", nullptr},
        {{"--gdal_format"}, 0, nullptr, "ERROR: --gdal_format option given without a format code."},
        {{"-name", "x", "in.tif"}, 255, nullptr, "Output not specified. Use -o output."},
    };
    for (const Case& c : cases) {
        const fixtures::ProgramResult result = runProgram(kEngine, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        if (c.inOutput) {
            EXPECT_NE(result.output.find(c.inOutput), std::string::npos) << label << "\n" << result.output;
        }
        if (c.inErrors) {
            EXPECT_NE(result.errors.find(c.inErrors), std::string::npos) << label << "\n" << result.errors;
        }
        if (std::string(label) != "--gdal_format") {
            EXPECT_EQ(result.status, c.status) << label;
        }
    }
}

TEST(EngineProgram, ReportPrintsAndRendersNothing)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3);
    const std::string output = folder.file("tiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-report", "-name", "x", "-o", output, input});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.output.find("1. file:\nDriver: GTiff/GeoTIFF"), std::string::npos) << result.output;
    // Every heading stands on its own line, what it introduces below it.
    for (const std::string& heading :
         {std::string("):\n\nTitle: \nEmail: \n"), std::string("\nGlobal arguments:\n-name \"x\"\n\n\n"),
          "\nCommand line arguments:\n-name \"x\"\n\"" + input + "\"\n"}) {
        EXPECT_NE(result.output.find(heading), std::string::npos) << heading << "\n" << result.output;
    }
    EXPECT_NE(result.output.find("Report (send by email to "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(EngineProgram, ProgressOptionGivesMachineLinesFromTheFirstRecord)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3);
    const fixtures::ProgramResult result =
        runProgram(kEngine, {"-name", "x", "-progress", "-o", folder.file("tiles"), input});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output.rfind("Opening\t  0 %\t0\t", 0), 0u) << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << result.output;
}

TEST(EngineProgram, RendersAFolderPyramid)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 2048, 1024, 3,
                                                    GDT_Byte, 90, {-180, -85.0511287798066, 180, 85.0511287798066});
    const std::string output = folder.file("tiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-o", output, input});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(std::filesystem::exists(output + "/0/0/0.png"));
    EXPECT_TRUE(std::filesystem::exists(output + "/2/3/3.png"));
    EXPECT_TRUE(std::filesystem::exists(output + "/metadata.json"));
}

TEST(EngineProgram, ShapefileOfPolygonsBecomesAnMbtilesOfVectorTiles)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeVectorLayers(
        folder.file("parcels.shp"),
        {{"parcels", 4326, wkbPolygon, {{"name", OFTString}, {"pop", OFTReal}},
          {{"POLYGON ((10 45, 20 45, 20 55, 10 55, 10 45))", {"a", "12.5"}},
           {"POLYGON ((-80 30, -70 30, -70 40, -80 40, -80 30))", {"b", "3"}}}}},
        "ESRI Shapefile");
    const std::string output = folder.file("parcels.mbtiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-zoom", "0", "5", "-o", output, input});
    ASSERT_EQ(result.status, 0) << result.errors;

    GDALDatasetUniquePtr tiles(GDALDataset::Open(output.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_NE(tiles, nullptr);
    OGRLayer* layer = tiles->GetLayerByName("parcels");
    ASSERT_NE(layer, nullptr);
    const OGRFeatureDefn& fields = *layer->GetLayerDefn();
    ASSERT_GE(fields.GetFieldIndex("name"), 0);
    ASSERT_GE(fields.GetFieldIndex("pop"), 0);
    EXPECT_EQ(fields.GetFieldDefn(fields.GetFieldIndex("name"))->GetType(), OFTString);
    EXPECT_EQ(fields.GetFieldDefn(fields.GetFieldIndex("pop"))->GetType(), OFTReal);
    EXPECT_GT(layer->GetFeatureCount(TRUE), 0);
}

std::string worldRaster(const fixtures::TempFolder& folder, int width, int height)
{
    return fixtures::writeRaster(folder.file("world.tif"), width, height, 3, GDT_Byte, 90,
                                 {-180, -85.0511287798066, 180, 85.0511287798066});
}

bool isEmptyFolder(const std::string& path)
{
    return fs::is_directory(path) && fs::is_empty(path);
}

TEST(EngineProgram, RefusalsNameTheFileAndTheReason)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 256, 128);
    const std::string notes = folder.file("notes.txt");
    const std::string textStore = folder.file("text.mbtiles");
    for (const std::string& path : {notes, textStore}) std::ofstream(path) << "text";
    const std::string full = folder.file("full");
    fs::create_directories(full + "/old");
    const std::string folderStore = folder.file("folder.gpkg");
    fs::create_directory(folderStore);
    const std::string tiles = folder.file("tiles");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"-bogus", "-o", tiles, input}, "Invalid parameter '-bogus'\nExpected input file or option"},
        {{"-o", notes, input}, "Please choose an empty directory for the map tiles.\n'" + notes + "': it is not a folder"},
        {{"-o", "/dev/null", input}, "Please choose an empty directory for the map tiles.\n'/dev/null': it is not a folder"},
        {{"-o", full, input}, "Please choose an empty directory for the map tiles.\n'" + full + "': the folder is not empty"},
        {{"-o", textStore, input},
         "Please choose an empty MBTiles file for the map tiles.\n'" + textStore + "': the file already exists"},
        {{"-o", folderStore, input},
         "Please choose an empty GeoPackage file for the map tiles.\n'" + folderStore + "': it is a folder"},
        {{"-o", "", input}, "Invalid -o."},
    };
    for (const Case& c : cases) {
        const fixtures::ProgramResult result = runProgram(kEngine, c.arguments);
        EXPECT_EQ(result.status, 255) << c.message;
        EXPECT_NE(result.errors.find("\n" + c.message + "\n"), std::string::npos) << result.errors;
    }
    EXPECT_FALSE(fs::exists(tiles));
    EXPECT_TRUE(fs::exists(full + "/old"));
}

TEST(EngineProgram, InterruptAndTerminationStopThroughTheCancelPath)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 4096, 2048);
    const std::string work = folder.file("work");
    fs::create_directory(work);
    struct Case {
        int signal;
        bool keep;
        bool throughLink;  // the output named is a link to where the file is made
    };
    for (const Case& c : {Case{SIGINT, true, false}, Case{SIGTERM, false, false}, Case{SIGINT, false, true}}) {
        const std::string name = "out" + std::to_string(c.signal) + (c.throughLink ? "-link" : "");
        const std::string output = folder.file(name + ".mbtiles");
        const std::string made = c.throughLink ? folder.file(name + "-target.mbtiles") : output;
        if (c.throughLink) fs::create_symlink(made, output);
        std::vector<std::string> arguments{"-progress", "-P", "2", "-zoom", "0", "9", "-work_dir", work};
        if (c.keep) arguments.push_back("-keep_unfinished");
        arguments.insert(arguments.end(), {"-o", output, input});
        StartedProgram program(kEngine, arguments);
        ASSERT_TRUE(program.waitForOutput("Rendering", std::chrono::seconds(120))) << c.signal;
        program.sendSignal(c.signal);
        const fixtures::ProgramResult result = program.finish();
        EXPECT_EQ(result.signal, 0) << c.signal;  // not killed: it ended by itself
        EXPECT_EQ(result.status, 255) << c.signal << "\n" << result.errors;
        EXPECT_TRUE(isEmptyFolder(work)) << c.signal;
        EXPECT_EQ(fs::exists(made), c.keep) << c.signal;
        EXPECT_EQ(fs::is_symlink(output), c.throughLink) << c.signal;  // the link was not the run's
        // One line says what became of the output, after the progress lines;
        // the cancel itself is no error.
        const std::string said = c.keep ? "Cancelled: the unfinished output was kept for -resume: " + output + "\n"
                                        : std::string("Cancelled: the unfinished output was removed.\n");
        EXPECT_EQ(result.errors, said) << c.signal;
        if (!c.keep) continue;
        // Closed as a stopped run closes a kept store: complete enough to open and resume.
        GDALDatasetUniquePtr store(GDALDataset::Open(output.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        EXPECT_NE(store, nullptr);
    }
}

// GDAL would wait for good in the open of a FIFO named as the input, of
// one it opens beside the input (a GeoTIFF's ".aux.xml") or of a VRT's
// source; a device never ends. The tiler refuses each at once, naming it, as the merger does.
TEST(EngineProgram, FifoOrDeviceInputIsRefusedAtOnceNamingIt)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 256, 128);
    const std::string aux = input + ".aux.xml";
    const std::string fifo = folder.file("fifo.tif");
    // A VRT opens its source only when read, in warping.
    fs::create_directory(folder.file("sources"));
    const std::string source = folder.file("sources/source.tif");
    const std::string vrt = fixtures::writeVrt(folder.file("v.vrt"), source, 256, 128);
    // A VRT is known by its content, and a "vrt://" name reads its file.
    const std::string innerSource = folder.file("sources/inner.tif");
    const std::string inner = fixtures::writeVrt(folder.file("sources/inner.xml"), innerSource, 256, 128);
    const std::string overInner = fixtures::writeVrt(folder.file("over-inner.vrt"), inner, 256, 128);
    const std::string named = folder.file("sources/named.tif");
    const std::string overNamed = fixtures::writeVrt(folder.file("over-named.vrt"), "vrt://" + named + "?bands=1", 256, 128);
    for (const std::string& path : {aux, fifo, source, innerSource, named})
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    const std::string tiles = folder.file("tiles");
    const struct {
        std::string input;
        std::string waiting;
    } cases[] = {{fifo, fifo},  {input, aux}, {"/dev/zero", "/dev/zero"}, {vrt, source}, {overInner, innerSource},
                 {overNamed, named}};
    for (const auto& c : cases) {
        StartedProgram engine(kEngine, {"-zoom", "0", "1", "-o", tiles, c.input});
        // Generous: only a tiler that waits on the file takes this long.
        const bool ended = engine.waitForEnd(std::chrono::seconds(60));
        if (!ended) engine.sendSignal(SIGKILL);
        const fixtures::ProgramResult result = engine.finish();
        EXPECT_TRUE(ended) << c.input << " still open after 60 s";
        EXPECT_EQ(result.status, 255) << c.input << "\n" << result.errors;
        EXPECT_NE(result.errors.find(c.waiting + ": Not a regular file.\n"), std::string::npos)
            << c.input << "\n" << result.errors;
        EXPECT_FALSE(fs::exists(tiles)) << c.input;
    }
}

// A list of contents naming a layer of features only, as a GeoPackage's.
constexpr char kListedFeatures[] =
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL); "
    "INSERT INTO gpkg_contents VALUES ('roads', 'features'); ";

// GDAL's MBTiles driver reads a tile set's description whole: a tile set
// whose description passes the bound is refused before GDAL opens it,
// named, an MBTiles file or a GeoPackage of tiles. The driver takes a file
// by its name too, whatever contents it lists: ".mbtiles" in any case, or
// inside the name.
TEST(EngineProgram, TileSetInputPastTheDescriptionBoundIsRefusedNamingIt)
{
    const struct {
        const char* made;  // as the tiler writes it
        const char* name;  // as it is then named
        const char* more;  // SQL run on it besides the long row
    } cases[] = {
        {"world.mbtiles", "world.mbtiles", ""},
        {"world.gpkg", "world.gpkg", ""},
        {"world.mbtiles", "WORLD.MBTILES", kListedFeatures},
        {"world.mbtiles", "world.mbtiles.gpkg", kListedFeatures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempFolder folder;
        const std::string made = folder.file(c.made);
        ASSERT_EQ(runProgram(kEngine, {"-zoom", "0", "1", "-o", made, worldRaster(folder, 256, 128)}).status, 0);
        {
            // One row of 16 MB and two bytes, written by SQLite itself.
            sqlite_testing::Inspector tileSet(made);
            ASSERT_EQ(tileSet.execute(std::string(c.more) +
                                      "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));"),
                      SQLITE_OK);
        }
        const std::string store = folder.file(c.name);
        fs::rename(made, store);
        const std::string tiles = folder.file("tiles");
        const fixtures::ProgramResult result = runProgram(kEngine, {"-o", tiles, store});
        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_NE(result.errors.find(store + ": Its description holds more than 16 MB, the most a tile-set "
                                              "description may hold.\n"),
                  std::string::npos)
            << result.errors;
        EXPECT_FALSE(fs::exists(tiles));
    }
}

// The bound is a tile set's: a vector GeoPackage holding a table of its own
// named metadata, of 17 MB, is tiled as any other, whatever its layer is
// called.
TEST(EngineProgram, VectorGeoPackageWithALargeMetadataTableOfItsOwnIsTiled)
{
    for (const char* layer : {"parcels", "tiles"}) {
        SCOPED_TRACE(layer);
        fixtures::TempFolder folder;
        const std::string input = fixtures::writeVectorLayers(
            folder.file("parcels.gpkg"),
            {{layer, 4326, wkbPolygon, {{"name", OFTString}}, {{"POLYGON ((10 45, 20 45, 20 55, 10 55, 10 45))", {"a"}}}}});
        {
            sqlite_testing::Inspector data(input);
            ASSERT_EQ(data.execute("CREATE TABLE metadata (name TEXT, value TEXT); "
                                   "INSERT INTO metadata VALUES ('survey', hex(zeroblob(8912896)));"),
                      SQLITE_OK);
        }
        const std::string output = folder.file("parcels.mbtiles");
        const fixtures::ProgramResult result = runProgram(kEngine, {"-zoom", "0", "3", "-o", output, input});
        ASSERT_EQ(result.status, 0) << result.errors;
        // The tiles hold the parcel, read back through GDAL.
        const GDALDatasetUniquePtr tiles(GDALDataset::Open(output.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        OGRLayer* const parcels = tiles ? tiles->GetLayerByName(layer) : nullptr;
        EXPECT_GT(parcels ? parcels->GetFeatureCount(TRUE) : 0, 0);
    }
}

// The same tile set is refused, named, when the input only names it: as a
// VRT's source (directly, by a "vrt://" name, inside a zip or tar archive,
// by a name GDAL opens from the working folder), as the watermark or as the
// cutline. Nothing is rendered.
TEST(EngineProgram, TileSetPastTheBoundNamedByAVrtAWatermarkOrACutlineIsRefusedNamingIt)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 256, 128);
    const std::string store = folder.file("world.mbtiles");
    ASSERT_EQ(runProgram(kEngine, {"-zoom", "0", "1", "-o", store, input}).status, 0);
    {
        sqlite_testing::Inspector tileSet(store);
        ASSERT_EQ(tileSet.execute("INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));"), SQLITE_OK);
    }
    const std::string zipped = "/vsizip/" + folder.file("a.zip") + "/world.mbtiles";
    ASSERT_EQ(CPLCopyFile(zipped.c_str(), store.c_str()), 0);
    const std::string tarred = fixtures::tarredMember(folder.file("a.tar"), "world.mbtiles", store);
    const auto vrtOf = [&](const std::string& name, const std::string& source) {
        return fixtures::writeVrt(folder.file(name), source, 256, 128);
    };
    // GDAL reads relativeToVRT as a number: "true" is 0, and the name is
    // opened from the working folder, not the VRT's.
    fs::create_directory(folder.file("inner"));
    const std::string inner = vrtOf("inner/relative.vrt", "world.mbtiles");
    {
        std::ifstream in(inner);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("relativeToVRT=\"0\""), 17, "relativeToVRT=\"true\"");
        std::ofstream(inner) << text;
    }
    const struct {
        const char* what;
        std::vector<std::string> arguments;  // before "-o" and the output's folder
        std::string named;
        std::string workingFolder;  // empty: the test's
    } cases[] = {
        {"a VRT's source", {vrtOf("direct.vrt", store)}, store, ""},
        {"a vrt:// name", {vrtOf("named.vrt", "vrt://" + store + "?bands=1")}, store, ""},
        {"a tile set in a zip archive", {vrtOf("zipped.vrt", zipped)}, zipped, ""},
        {"a tile set in a tar archive", {vrtOf("tarred.vrt", tarred)}, tarred, ""},
        {"an inner VRT whose source says relativeToVRT=\"true\"", {vrtOf("outer.vrt", inner)}, "world.mbtiles",
         folder.path()},
        {"the watermark", {"-watermark", store, input}, store, ""},
        {"the cutline", {"-cutline_proj", store, input}, store, ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tiles = folder.file("tiles" + std::to_string(index++));
        std::vector<std::string> arguments{"-o", tiles};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const fixtures::ProgramResult result = runProgram(kEngine, arguments, {c.workingFolder, {}});
        EXPECT_NE(result.status, 0) << result.errors;
        EXPECT_NE(result.errors.find(c.named + ": Its description holds more than 16 MB, the most a tile-set "
                                                "description may hold.\n"),
                  std::string::npos)
            << result.errors;
        EXPECT_FALSE(fs::exists(tiles));
    }
}

// The tiles of an MBTiles output, each row's zoom, column, row and data.
std::vector<std::vector<std::string>> tilesOf(const std::string& store)
{
    sqlite_testing::Inspector tiles(store, SQLITE_OPEN_READONLY);
    return tiles.rows("SELECT zoom_level, tile_column, tile_row, hex(tile_data) FROM tiles "
                      "ORDER BY zoom_level, tile_column, tile_row;");
}

// GDAL reaches a tile set through names no look follows (a part of a file
// described by /vsisparse/, a derived dataset): a description past SQLite's
// value limit (lowered, so that the file stays small) is never read, as
// GDAL's own message under CPL_DEBUG says, and the tile set is rendered
// without it, into the tiles it gives without the description.
TEST(EngineProgram, TileSetPastTheValueLimitNamedThroughGdalAloneIsRenderedWithoutItsDescription)
{
    constexpr int kLowered = 1024 * 1024;
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 256, 128);
    const std::string plain = folder.file("plain.mbtiles");
    ASSERT_EQ(runProgram(kEngine, {"-zoom", "0", "1", "-o", plain, input}).status, 0);
    const std::string described = folder.file("described.mbtiles");
    fs::copy_file(plain, described);
    {
        sqlite_testing::Inspector tileSet(described);
        ASSERT_EQ(tileSet.execute("UPDATE metadata SET value = substr(hex(zeroblob(" + std::to_string(kLowered) +
                                  ")), 1, " + std::to_string(kLowered + 1) + ") WHERE name = 'description';"),
                  SQLITE_OK);
    }
    // The sparse file's description is named as the tile set (GDAL's MBTiles
    // driver knows one by its name); its one region is the whole tile set.
    const auto sparseOf = [&](const std::string& name, const std::string& store) {
        const std::string size = std::to_string(fs::file_size(store));
        std::ofstream(folder.file(name)) << "<VSISparseFile><Length>" << size << "</Length><SubfileRegion>"
                                         << "<Filename relative=\"0\">" << store << "</Filename>"
                                         << "<DestinationOffset>0</DestinationOffset><SourceOffset>0</SourceOffset>"
                                         << "<RegionLength>" << size << "</RegionLength></SubfileRegion></VSISparseFile>";
        return "/vsisparse/" + folder.file(name);
    };
    const fixtures::ProgramSetting setting{
        "", {{"VELMORA_SQLITE_VALUE_LIMIT", std::to_string(kLowered)}, {"CPL_DEBUG", "ON"}}};
    const struct {
        const char* what;
        std::string described;  // the source name over the tile set past the limit
        std::string plain;      // and over the same tile set without the description
    } cases[] = {
        {"a part of a file", sparseOf("described-sparse.mbtiles", described), sparseOf("plain-sparse.mbtiles", plain)},
        {"a derived dataset", "DERIVED_SUBDATASET:LOGAMPLITUDE:" + described, "DERIVED_SUBDATASET:LOGAMPLITUDE:" + plain},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> outputs;
        for (const std::string& source : {c.plain, c.described}) {
            const std::string name = std::to_string(index++);
            const std::string output = folder.file("out" + name + ".mbtiles");
            const fixtures::ProgramResult result =
                runProgram(kEngine, {"-zoom", "0", "1", "-o", output, fixtures::writeVrt(folder.file(name + ".vrt"), source, 256, 128)},
                           setting);
            ASSERT_EQ(result.status, 0) << result.errors;
            EXPECT_EQ(result.errors.find("string or blob too big") != std::string::npos, source == c.described)
                << result.errors.substr(0, 2000);
            outputs.push_back(output);
        }
        const auto expected = tilesOf(outputs.front());
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(tilesOf(outputs.back()), expected);
    }
}

// A vector layer one of whose features passes SQLite's value limit
// (lowered, so that the file stays small): its read fails there, and the
// run is refused naming the file instead of tiling the features before it
// alone. Nothing is left behind.
TEST(EngineProgram, VectorFeaturePastTheValueLimitIsRefusedNamingTheFile)
{
    constexpr int kLowered = 1024 * 1024;
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeVectorLayers(
        folder.file("parcels.gpkg"),
        {{"parcels", 4326, wkbPolygon, {{"note", OFTString}},
          {{"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", {"first"}},
           {"POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))", {std::string(kLowered + 1, 'x')}},
           {"POLYGON ((-40 -40, -30 -40, -30 -30, -40 -30, -40 -40))", {"third"}}}}});
    const std::string output = folder.file("parcels.mbtiles");
    const fixtures::ProgramResult result = runProgram(kEngine, {"-zoom", "0", "1", "-o", output, input},
                                                      {"", {{"VELMORA_SQLITE_VALUE_LIMIT", std::to_string(kLowered)}}});
    EXPECT_EQ(result.status, 255) << result.errors;
    EXPECT_NE(result.errors.find(input + ": Can't read the features of layer parcels: "), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("string or blob too big"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(output));
}

// GDAL's MEM driver would open a name such as "MEM:::DATAPOINTER=0x1000,..."
// as a raster at that address (a crash, or the program's own memory drawn
// into tiles). A VRT naming one, directly or by a "vrt://" name, is refused
// naming it; through a name no look follows (a derived dataset) GDAL does
// not open it. No run crashes or leaves its output behind.
TEST(EngineProgram, VrtNamingARasterAtAMemoryAddressIsRefusedNamingIt)
{
    fixtures::TempFolder folder;
    const std::string memory = "MEM:::DATAPOINTER=0x1000,PIXELS=100,LINES=100,BANDS=1";
    const struct {
        const char* what;
        std::string source;
        std::string message;
    } cases[] = {
        {"the name", memory, memory + ": A raster named by its address in memory is not read.\n"},
        {"a vrt:// name", "vrt://" + memory, memory + ": A raster named by its address in memory is not read.\n"},
        {"a derived dataset", "DERIVED_SUBDATASET:LOGAMPLITUDE:" + memory, memory + ": No such file or directory"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(index++);
        const std::string output = folder.file("out" + name + ".mbtiles");
        const fixtures::ProgramResult result = runProgram(
            kEngine, {"-P", "2", "-zoom", "0", "2", "-o", output, fixtures::writeVrt(folder.file(name + ".vrt"), c.source, 100, 100)});
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 255) << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(output + "-journal"));
    }
}

// A worker held in one long GDAL read (a source without overviews read far
// below its resolution) hears the cancel between two strips of the read.
TEST(EngineProgram, TerminationEndsARunHeldInASlowRead)
{
    fixtures::TempFolder folder;
    const std::string input = folder.file("huge.slowread");
    std::ofstream(input) << "100000 50000";
    const std::string output = folder.file("out.mbtiles");
    const fixtures::ProgramSetting slowDriver{{}, {{"GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR}}};
    StartedProgram program(kEngine, {"-progress", "-P", "1", "-zoom", "0", "2", "-work_dir", folder.path(), "-o",
                                     output, input},
                           slowDriver);
    ASSERT_TRUE(program.waitForOutput("Rendering", std::chrono::seconds(120)));
    program.sendSignal(SIGTERM);
    // The held read lasts minutes; a loaded machine may need seconds to end.
    const bool ended = program.waitForEnd(std::chrono::seconds(30));
    if (!ended) program.sendSignal(SIGKILL);
    const fixtures::ProgramResult result = program.finish();
    EXPECT_TRUE(ended) << "still reading 30 s after SIGTERM";
    EXPECT_EQ(result.status, 255) << result.errors;
    // Preparation said why the read is slow and what helps.
    EXPECT_NE(result.errors.find(input + " has no overviews: at zoom 2 it is read at 1/"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("gdaladdo"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("Cancelled: the unfinished output was removed.\n"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(output));
}

// An input whose pixels were rewritten in place (same size, header and
// tail) is another job: the resume stops naming the store and the input,
// and the store keeps only the first run's tiles.
TEST(EngineProgram, ResumeOfAnInputRewrittenInPlaceIsRefused)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 512, 256);
    const std::string store = folder.file("world.mbtiles");
    ASSERT_EQ(runProgram(kEngine, {"-zoom", "0", "2", "-o", store, input}).status, 0);
    std::string bytes;
    {
        std::ifstream in(input, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bytes.replace(bytes.size() / 2, 3000, 3000, char(200));
    std::ofstream(input, std::ios::binary) << bytes;
    const auto stored = fs::last_write_time(store);

    const fixtures::ProgramResult result = runProgram(kEngine, {"-resume", "-zoom", "0", "2", "-o", store, input});
    EXPECT_EQ(result.status, 255) << result.errors;
    EXPECT_NE(result.errors.find("\n" + store + ": This output holds the tile set of another job"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("input 1 is another file (" + input + ")"), std::string::npos) << result.errors;
    EXPECT_EQ(fs::last_write_time(store), stored);
}

// The slow-read warning suggests a command that a POSIX shell runs as
// written: whatever the file's name holds comes back unchanged, nothing in it
// runs. A small file is read whole quickly: no warning, however decimated.
TEST(EngineProgram, SlowReadWarningQuotesThePathAndSparesSmallFiles)
{
    fixtures::TempFolder folder;
    const fixtures::ProgramSetting slowDriver{{}, {{"GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR}}};
    const std::string prefix = "Add overviews (";
    const std::string suffix = ") or render it to a deeper zoom.";
    for (const std::string name : {"plain", "with spaces", "a $(touch ran)", "it's", "say \"hi\"", "`touch ran`",
                                   "'$(touch ran)'", "back\\slash"}) {
        const std::string input = folder.file(name + ".slowread");
        std::ofstream(input) << "100000 50000";
        const fixtures::ProgramResult result =
            runProgram(kEngine, {"-report", "-zoom", "0", "2", "-o", folder.file("out"), input}, slowDriver);
        const size_t start = result.errors.find(prefix);
        const size_t end = result.errors.rfind(suffix);
        ASSERT_TRUE(start != std::string::npos && end != std::string::npos && start < end) << result.errors;
        std::string command = result.errors.substr(start + prefix.size(), end - start - prefix.size());
        ASSERT_EQ(command.rfind("gdaladdo ", 0), 0u) << command;
        command.replace(0, std::string("gdaladdo").size(), "printf '%s'");
        const fixtures::ProgramResult shell = runProgram("/bin/sh", {"-c", command}, {folder.path(), {}});
        EXPECT_EQ(shell.output, input) << command;
        EXPECT_FALSE(fs::remove(folder.file("ran"))) << command;  // nothing ran
    }
    // 95 x 90 pixels over a small area, rendered far below its resolution.
    const std::string small =
        fixtures::writeRaster(folder.file("small.tif"), 95, 90, 3, GDT_Byte, 90, {14.0, 50.0, 14.01, 50.01});
    const fixtures::ProgramResult result = runProgram(kEngine, {"-report", "-zoom", "0", "3", "-o", folder.file("out"), small});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("no overviews"), std::string::npos) << result.errors;
}

// A job that writes a folder resumes only a folder of its own: a file of
// that name (a store with an upper-case suffix, an MBTiles file under
// -gearth) is refused before anything is created, and stays as it was.
TEST(EngineProgram, FolderJobResumingIntoAFileIsRefused)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 256, 128);
    const std::string package = folder.file("x.GPKG");
    const std::string mbtiles = folder.file("x.mbtiles");
    for (const std::string& path : {package, mbtiles}) std::ofstream(path) << "a store";
    const std::vector<std::string> cases[] = {
        {"-resume", "-o", package, input},
        {"-resume", "-gearth", "-o", mbtiles, input},
    };
    for (const auto& arguments : cases) {
        const std::string& path = arguments[arguments.size() - 2];
        const fixtures::ProgramResult result = runProgram(kEngine, arguments);
        EXPECT_EQ(result.status, 255) << path;
        EXPECT_NE(result.errors.find("\n" + path + ": Invalid directory to resume rendering"), std::string::npos)
            << result.errors;
        EXPECT_EQ(result.errors.find("Error creating output directory"), std::string::npos) << result.errors;
        EXPECT_TRUE(fs::is_regular_file(path));
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "a store");
    }
}

// A custom grid so coarse that the input covers less than one pixel at the
// deepest zoom is refused by the option that made it; nothing is written.
TEST(EngineProgram, GridWithoutATileOfTheInputIsRefused)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 256, 128);
    const std::string output = folder.file("tiles");
    const fixtures::ProgramResult result = runProgram(
        kEngine, {"-custom", "-tiling_srs", "EPSG:3857", "-tiling_resolution", "0", "1e300", "-o", output, input});
    EXPECT_EQ(result.status, 255) << result.errors;
    EXPECT_NE(result.errors.find("-tiling_resolution"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(output + "/metadata.json"));
}

TEST(EngineProgram, SecondInterruptEndsAtOnce)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 4096, 2048);
    StartedProgram program(kEngine, {"-progress", "-zoom", "0", "9", "-work_dir", folder.path(), "-o",
                                    folder.file("tiles"), input});
    ASSERT_TRUE(program.waitForOutput("Rendering", std::chrono::seconds(120)));
    program.sendSignal(SIGINT);
    // Two signals sent at once would arrive as one: the second goes once the
    // first has been taken (the program no longer catches SIGINT).
    ASSERT_TRUE(program.waitUntilNotCatching(SIGINT, std::chrono::seconds(120)));
    program.sendSignal(SIGINT);
    EXPECT_EQ(program.finish().signal, SIGINT);
}

// A raster in Web Mercator whose corners lie at 1e20 m: GDAL's coordinate
// transformation turns on it for good, so preparation holds at "Warping".
std::string farOffRaster(const fixtures::TempFolder& folder)
{
    const std::string path = fixtures::writeRaster(folder.file("far-off.tif"), 64, 64, 3, GDT_Byte, 90, {});
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
    double transform[6] = {1e20, 1e13 / 64, 0, 1e20, 0, -1e13 / 64};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    srs.importFromEPSG(3857);
    dataset->SetSpatialRef(&srs);
    return path;
}

// Waits until `path` exists; false when the program ended first or the
// backstop passed.
bool waitForFile(StartedProgram& program, const std::string& path)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fixtures::kBackstopMs);
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path)) return true;
        if (program.waitForEnd(std::chrono::seconds(0))) return fs::exists(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The whole seconds the bound's line gives for the signal `name`; -1 when
// there is no such line.
long long boundLineSeconds(const std::string& errors, const std::string& name)
{
    const std::regex line("\nThe program did not end within (\\d+) s of " + name + "; it ends now\\.\n");
    std::smatch found;
    return std::regex_search(errors, found, line) ? std::stoll(found[1]) : -1;
}

// When each program was seen to end (it is not reaped yet), all watched at
// once; a program still running at the backstop is killed and its time
// left at the backstop.
std::vector<std::chrono::steady_clock::time_point> endsOf(const std::vector<std::unique_ptr<StartedProgram>>& programs)
{
    const auto backstop = std::chrono::steady_clock::now() + std::chrono::milliseconds(fixtures::kBackstopMs);
    std::vector<std::chrono::steady_clock::time_point> ends(programs.size(), backstop);
    std::vector<bool> ended(programs.size(), false);
    for (size_t left = programs.size(); left > 0 && std::chrono::steady_clock::now() < backstop;) {
        for (size_t i = 0; i < programs.size(); ++i) {
            if (ended[i] || !programs[i]->waitForEnd(std::chrono::seconds(0))) continue;
            ended[i] = true;
            ends[i] = std::chrono::steady_clock::now();
            --left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (size_t i = 0; i < programs.size(); ++i)
        if (!ended[i]) programs[i]->sendSignal(SIGKILL);
    return ends;
}

// A run held inside GDAL, where the cancel is never looked at, still ends
// on one SIGINT or SIGTERM: within the bound on stopping, as a second
// signal ends it, saying so, and after removing what the run made (its
// temporary folder, and its output unless -keep_unfinished keeps it); held
// before it made its output, the last line says nothing was written. The
// bound's line gives the time that passed since the signal: 10 s, or more
// for a run kept waiting for a processor (here by three programs that turn
// on the one processor it keeps to), up to a minute.
TEST(EngineProgram, OneSignalEndsARunHeldInGdalWithinTheBound)
{
    fixtures::TempFolder folder;
    const std::string farOff = farOffRaster(folder);
    const std::string slow = folder.file("huge.slowread");
    std::ofstream(slow) << "100000 50000 3600000 0";  // an hour for each block
    enum Said { kNothingWritten, kRemoved, kKept };
    struct Case {
        const char* what;
        const std::string& input;
        int signal;
        bool keep;
        Said said;
        bool crowded = false;  // kept waiting for a processor
    };
    const Case cases[] = {
        {"held in preparation", farOff, SIGINT, false, kNothingWritten},
        {"held in preparation", farOff, SIGTERM, false, kNothingWritten},
        {"held in preparation, kept", farOff, SIGINT, true, kNothingWritten},
        {"held in preparation, kept waiting for a processor", farOff, SIGINT, false, kNothingWritten, true},
        {"held in a read", slow, SIGINT, false, kRemoved},
        {"held in a read, kept", slow, SIGTERM, true, kKept},
    };
    const std::string cpu = std::to_string(lastAllowedProcessor());
    std::vector<std::unique_ptr<StartedProgram>> crowd;
    for (int i = 0; i < 3; ++i) {
        crowd.push_back(std::make_unique<StartedProgram>(kSignalBoundProbe, std::vector<std::string>{"crowd", cpu}));
        ASSERT_TRUE(crowd.back()->waitForOutput("ready", std::chrono::seconds(fixtures::kBackstopMs / 1000)));
    }
    // All held at once, so that their bounds pass together.
    std::vector<std::unique_ptr<StartedProgram>> programs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string name = std::to_string(i);
        fs::create_directory(folder.file("work" + name));
        std::vector<std::string> arguments{"-progress", "-P", "1", "-zoom", "0", "2", "-work_dir",
                                           folder.file("work" + name)};
        if (c.keep) arguments.push_back("-keep_unfinished");
        arguments.insert(arguments.end(), {"-o", folder.file("out" + name + ".mbtiles"), c.input});
        if (c.crowded) arguments.insert(arguments.begin(), {"-c", cpu, kEngine});
        const fixtures::ProgramSetting setting{
            {}, {{"GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR}, {"VELMORA_SLOWREAD_MARK", folder.file("read" + name)}}};
        programs.push_back(std::make_unique<StartedProgram>(c.crowded ? "/usr/bin/taskset" : kEngine, arguments, setting));
    }
    std::vector<std::chrono::steady_clock::time_point> signalled;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const bool held = &c.input == &slow ? waitForFile(*programs[i], folder.file("read" + std::to_string(i)))
                                            : programs[i]->waitForOutput("Warping", std::chrono::seconds(fixtures::kBackstopMs / 1000));
        ASSERT_TRUE(held) << c.what;
        signalled.push_back(std::chrono::steady_clock::now());
        programs[i]->sendSignal(c.signal);
    }
    const std::vector<std::chrono::steady_clock::time_point> ends = endsOf(programs);
    crowd.clear();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(c.signal));
        const fixtures::ProgramResult result = programs[i]->finish();
        EXPECT_EQ(result.signal, c.signal);
        // From the signal sent to the end seen: the line's time lies within,
        // but for a late look at the end (on a busy machine) and its own
        // clean-up.
        const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        const long long seconds = boundLineSeconds(result.errors, name);
        const long long seenSeconds = std::chrono::duration_cast<std::chrono::seconds>(ends[i] - signalled[i]).count();
        EXPECT_GE(seconds, 10) << result.errors;
        EXPECT_LE(seconds, seenSeconds) << result.errors;
        EXPECT_GE(seconds, seenSeconds - 5) << result.errors;
        const std::string output = folder.file("out" + std::to_string(i) + ".mbtiles");
        const std::string said = c.said == kKept      ? "Cancelled: the unfinished output was kept for -resume: " + output
                                 : c.said == kRemoved ? std::string("Cancelled: the unfinished output was removed.")
                                                      : "Cancelled: nothing was written to " + output + " yet.";
        EXPECT_NE(result.errors.find(said + "\n"), std::string::npos) << result.errors;
        EXPECT_TRUE(isEmptyFolder(folder.file("work" + std::to_string(i))));
        EXPECT_EQ(fs::exists(output), c.said == kKept);
        EXPECT_FALSE(fs::exists(output + "-journal"));
    }
}

const std::string kHeldEngine = VELMORA_HELD_ENGINE_PATH;

// The whole file, to tell that a store was left untouched.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The result of a program held and sent one signal (SIGKILL when it was
// never seen held), once the bound on stopping ended it.
fixtures::ProgramResult endedByTheBound(StartedProgram& program, bool held, int signal)
{
    const bool ended = program.waitForEnd(std::chrono::seconds(fixtures::kBackstopMs / 1000));
    if (!ended) program.sendSignal(SIGKILL);
    fixtures::ProgramResult result = program.finish();
    EXPECT_TRUE(held) << "never held\n" << result.errors;
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.signal, signal);
    EXPECT_GE(boundLineSeconds(result.errors, "SIGINT"), 10) << result.errors;
    return result;
}

// One signal at any moment between the making of the output and the run's
// first report, the run held there past the bound on stopping: what the
// run made goes with its SQLite journal and its temporary folder, and the
// last line says so; an output kept for -resume, or found there to be
// resumed, stays (untouched while the run prepares) and the line names it.
// A link named as the output loses the file the run made through it, not
// itself; a relative link leads from its own folder, whatever folder the run
// works in (where a file of that name is no concern of the run's). The runs
// are held by the tiler's test hold, by GDAL turning in
// preparation, or by the tests' driver in the re-open of a vector input
// that counts its features.
TEST(EngineProgram, OneSignalAfterTheOutputIsMadeRemovesWhatTheRunMade)
{
    fixtures::TempFolder folder;
    const std::string raster = worldRaster(folder, 512, 256);
    const std::string points = fixtures::writeVectorLayers(
        folder.file("points.geojson"), {{"points", 4326, wkbPoint, {{"name", OFTString}}, {{"POINT (10 45)", {"a"}}}}},
        "GeoJSON");
    const std::string farOff = farOffRaster(folder);
    const std::string resumed = folder.file("resumed.mbtiles");
    ASSERT_EQ(runProgram(kEngine, {"-zoom", "0", "1", "-o", resumed, raster}).status, 0);
    const std::string resumedBytes = bytesOf(resumed);
    const std::string linkTarget = folder.file("target.mbtiles");
    fs::create_symlink(linkTarget, folder.file("link.mbtiles"));
    fs::create_symlink("relative-target.mbtiles", folder.file("relative.mbtiles"));
    const std::string elsewhere = folder.file("elsewhere");
    fs::create_directory(elsewhere);
    const std::string notMade = elsewhere + "/relative-target.mbtiles";
    std::ofstream(notMade) << "not the run's";
    // Opened again once out7.mbtiles exists, it waits at gate7.
    const std::string heldVector = folder.file("points.heldvector");
    std::ofstream(heldVector) << folder.file("out7.mbtiles") << " " << folder.file("gate7");
    enum Hold { kOutputMade, kPreparation, kVectorCount };
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> options;  // before "-o"
        std::string input;
        Hold hold;
        const char* kept;  // the file that stays, else null
        std::string made;  // where the run made its output
        std::string workingFolder = {};  // empty: the test's
    };
    const Case cases[] = {
        {"MBTiles", folder.file("out0.mbtiles"), {}, raster, kOutputMade, nullptr, folder.file("out0.mbtiles")},
        {"GeoPackage", folder.file("out1.gpkg"), {}, raster, kOutputMade, nullptr, folder.file("out1.gpkg")},
        {"folder", folder.file("out2"), {}, raster, kOutputMade, nullptr, folder.file("out2")},
        {"vector MBTiles", folder.file("out3.mbtiles"), {}, points, kOutputMade, nullptr, folder.file("out3.mbtiles")},
        {"kept", folder.file("out4.mbtiles"), {"-keep_unfinished"}, raster, kOutputMade, "", folder.file("out4.mbtiles")},
        {"dangling link", folder.file("link.mbtiles"), {}, raster, kOutputMade, nullptr, linkTarget},
        {"resumed, held in preparation", resumed, {"-resume"}, farOff, kPreparation, "", resumed},
        {"vector input held in its count", folder.file("out7.mbtiles"), {}, heldVector, kVectorCount, nullptr,
         folder.file("out7.mbtiles")},
        {"relative link, run from another folder", folder.file("relative.mbtiles"), {}, raster, kOutputMade, nullptr,
         folder.file("relative-target.mbtiles"), elsewhere},
    };
    std::vector<std::unique_ptr<StartedProgram>> programs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string name = std::to_string(i);
        fs::create_directory(folder.file("work" + name));
        std::ofstream(folder.file("gate" + name)) << "held";
        std::vector<std::string> arguments{"-progress", "-P", "1", "-zoom", "0", "2", "-work_dir", folder.file("work" + name)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"-o", c.output, c.input});
        const bool hooked = c.hold == kOutputMade;
        const fixtures::ProgramSetting setting{
            c.workingFolder, {{"VELMORA_ENGINE_TEST_HOLD", hooked ? "made:" + folder.file("gate" + name) : ""},
                              {"GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR}}};
        programs.push_back(std::make_unique<StartedProgram>(hooked ? kHeldEngine : kEngine, arguments, setting));
    }
    // All held at once, so that their bounds pass together.
    std::vector<bool> held;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Held in preparation, the run turns in GDAL and makes nothing.
        held.push_back(cases[i].hold == kPreparation
                           ? programs[i]->waitForOutput("Warping", std::chrono::seconds(fixtures::kBackstopMs / 1000))
                           : waitForFile(*programs[i], folder.file("gate" + std::to_string(i) + ".reached")));
        programs[i]->sendSignal(held.back() ? SIGINT : SIGKILL);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(i);
        const fixtures::ProgramResult result = endedByTheBound(*programs[i], held[i], SIGINT);
        const std::string said = c.kept ? "Cancelled: the unfinished output was kept for -resume: " + c.output + "\n"
                                        : std::string("Cancelled: the unfinished output was removed.\n");
        EXPECT_NE(result.errors.find(said), std::string::npos) << result.errors;
        EXPECT_TRUE(isEmptyFolder(folder.file("work" + name)));
        EXPECT_EQ(fs::exists(c.made), c.kept != nullptr);
        if (!c.kept) {
            EXPECT_FALSE(fs::exists(c.made + "-journal"));
        }
    }
    EXPECT_EQ(bytesOf(resumed), resumedBytes);
    EXPECT_TRUE(fs::is_symlink(folder.file("link.mbtiles")));
    EXPECT_TRUE(fs::is_symlink(folder.file("relative.mbtiles")));
    EXPECT_EQ(bytesOf(notMade), "not the run's");
}

// A run that finished its tile set and is then held in its teardown, after
// its last look for a stop, keeps the tile set whole when one signal ends
// it by the bound; nothing says it was cancelled or removed.
TEST(EngineProgram, FinishedOutputOutlivesASignalInTheTeardown)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 512, 256);
    const std::string reference = folder.file("reference.mbtiles");
    ASSERT_EQ(runProgram(kEngine, {"-zoom", "0", "2", "-o", reference, input}).status, 0);
    const std::string work = folder.file("work");
    fs::create_directory(work);
    const std::string gate = folder.file("gate");
    std::ofstream(gate) << "held";
    const std::string output = folder.file("out.mbtiles");
    StartedProgram program(kHeldEngine, {"-progress", "-zoom", "0", "2", "-work_dir", work, "-o", output, input},
                           {{}, {{"VELMORA_ENGINE_TEST_HOLD", "finished:" + gate}}});
    const bool held = waitForFile(program, gate + ".reached");
    program.sendSignal(held ? SIGINT : SIGKILL);
    const fixtures::ProgramResult result = endedByTheBound(program, held, SIGINT);
    EXPECT_EQ(result.errors.find("Cancelled"), std::string::npos) << result.errors;
    EXPECT_TRUE(isEmptyFolder(work));
    ASSERT_TRUE(fs::exists(output));
    const auto tiles = tilesOf(output);
    EXPECT_EQ(tiles.size(), 1u + 4u + 16u);
    EXPECT_EQ(tiles, tilesOf(reference));
}

// A run whose output is the folder it works in ("-o ." in an empty folder,
// or "-work_dir D -o D") makes its temporary folder there before its
// output: the folder was empty, and so is the run's all the same. Stopped
// while it renders by one signal (ended by itself, or held in a read and
// ended by the bound) or by a read that fails, it leaves the folder there
// and empty, says so when stopped, and the next run there is accepted.
TEST(EngineProgram, ARunWorkingInItsOutputFolderRemovesWhatItMadeThere)
{
    fixtures::TempFolder folder;
    const std::string world = worldRaster(folder, 4096, 2048);
    const std::string held = folder.file("held.slowread");
    std::ofstream(held) << "4096 2048 3600000 1024";  // from the equator on, an hour a block
    // Cut within the southern half, whose reads then fail.
    const std::string cut = fixtures::writeRaster(folder.file("cut.tif"), 4096, 2048, 3, GDT_Byte, 90,
                                                  {-180, -85.0511287798066, 180, 85.0511287798066});
    fs::resize_file(cut, fs::file_size(cut) * 3 / 4);
    enum End { kSignal, kBound, kFailure };
    const struct Case {
        const char* what;
        bool current;  // "-o ." in the folder, else "-work_dir D -o D" from the test's
        std::string input;
        std::vector<std::string> zooms;
        End end;
    } cases[] = {
        {"-o ., a signal while it renders", true, world, {"0", "9"}, kSignal},
        {"-work_dir D -o D, a signal while it renders", false, world, {"0", "9"}, kSignal},
        {"-work_dir D -o D, held in a read and ended by the bound", false, held, {"0", "3"}, kBound},
        {"-o ., a read that fails", true, cut, {"0", "5"}, kFailure},
    };
    const auto outputOptions = [&](const Case& c, const std::string& at) {
        return c.current ? std::vector<std::string>{"-o", "."} : std::vector<std::string>{"-work_dir", at, "-o", at};
    };
    std::vector<std::unique_ptr<StartedProgram>> programs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string at = folder.file("at" + std::to_string(i));
        fs::create_directory(at);
        std::vector<std::string> arguments{"-progress", "-P", "2", "-zoom", c.zooms[0], c.zooms[1]};
        const std::vector<std::string> output = outputOptions(c, at);
        arguments.insert(arguments.end(), output.begin(), output.end());
        arguments.push_back(c.input);
        const fixtures::ProgramSetting setting{
            c.current ? at : std::string(),
            {{"GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR}, {"VELMORA_SLOWREAD_MARK", folder.file("read" + std::to_string(i))}}};
        programs.push_back(std::make_unique<StartedProgram>(kEngine, arguments, setting));
    }
    // All at once, so that the bound passes while the others run.
    std::vector<bool> reached;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const End end = cases[i].end;
        reached.push_back(end == kFailure ||
                          (end == kSignal ? programs[i]->waitForOutput("Rendering", std::chrono::seconds(fixtures::kBackstopMs / 1000))
                                          : waitForFile(*programs[i], folder.file("read" + std::to_string(i)))));
        if (end != kFailure) programs[i]->sendSignal(reached.back() ? SIGINT : SIGKILL);
    }
    const std::string smallInput = fixtures::writeRaster(folder.file("small.tif"), 256, 128, 3, GDT_Byte, 90,
                                                         {-180, -85.0511287798066, 180, 85.0511287798066});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string at = folder.file("at" + std::to_string(i));
        fixtures::ProgramResult result;
        if (c.end == kBound) {
            result = endedByTheBound(*programs[i], reached[i], SIGINT);
        } else {
            const bool ended = programs[i]->waitForEnd(std::chrono::seconds(fixtures::kBackstopMs / 1000));
            if (!ended) programs[i]->sendSignal(SIGKILL);
            result = programs[i]->finish();
            EXPECT_TRUE(reached[i] && ended) << result.errors;
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.status, 255) << result.errors;
        }
        if (c.end == kFailure) {
            EXPECT_NE(result.errors.find(cut + ": Reading of raster failed: "), std::string::npos) << result.errors;
            EXPECT_EQ(result.errors.find("Cancelled"), std::string::npos) << result.errors;
        } else {
            EXPECT_NE(result.errors.find("Cancelled: the unfinished output was removed.\n"), std::string::npos)
                << result.errors;
        }
        EXPECT_TRUE(isEmptyFolder(at));
        std::vector<std::string> again{"-zoom", "0", "1"};
        const std::vector<std::string> output = outputOptions(c, at);
        again.insert(again.end(), output.begin(), output.end());
        again.push_back(smallInput);
        const fixtures::ProgramResult next = runProgram(kEngine, again, {c.current ? at : std::string(), {}});
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_TRUE(fs::exists(at + "/1/1/1.png"));
    }
}

// A folder holding nothing but the temporary folder of a run that is gone
// (killed) is taken as an empty output folder, as "-o ." and as "-o D"
// working elsewhere, and the gone run's folder goes; the temporary folder
// of a run still going keeps the folder from being taken.
TEST(EngineProgram, AnOutputFolderHoldingOnlyAGoneRunsFolderIsTakenAsEmpty)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("small.tif"), 256, 128, 3, GDT_Byte, 90,
                                                    {-180, -85.0511287798066, 180, 85.0511287798066});
    const std::string work = folder.file("work");
    fs::create_directory(work);
    const struct {
        const char* what;
        bool current;  // "-o ." in the folder, else "-work_dir W -o D" from the test's
        bool living;   // the run there still goes
    } cases[] = {
        {"-o ., a gone run's folder", true, false},
        {"-o D working elsewhere, a gone run's folder", false, false},
        {"-o ., a living run's folder", true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string at = folder.file("at" + std::to_string(i));
        fs::create_directory(at);
        auto run = OwnedFolder::create(at, kRunFolderPrefix);
        ASSERT_NE(run, nullptr);
        const std::string runFolder = run->path();
        std::ofstream(runFolder + "/base_3_0_0") << "spill";
        if (!c.living) run.reset();  // its owner is gone, the folder stays
        const std::vector<std::string> output =
            c.current ? std::vector<std::string>{"-o", "."} : std::vector<std::string>{"-work_dir", work, "-o", at};
        std::vector<std::string> arguments{"-zoom", "0", "1"};
        arguments.insert(arguments.end(), output.begin(), output.end());
        arguments.push_back(input);
        const fixtures::ProgramResult result = runProgram(kEngine, arguments, {c.current ? at : std::string(), {}});
        if (c.living) {
            EXPECT_EQ(result.status, 255) << result.errors;
            EXPECT_NE(result.errors.find("the folder is not empty"), std::string::npos) << result.errors;
            EXPECT_TRUE(fs::exists(runFolder + "/base_3_0_0"));
            EXPECT_FALSE(fs::exists(at + "/0/0/0.png"));
            continue;
        }
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_TRUE(fs::exists(at + "/1/1/1.png"));
        EXPECT_FALSE(fs::exists(runFolder));
    }
    EXPECT_TRUE(isEmptyFolder(work));
}

TEST(EngineProgram, UnwritableCurrentFolderFallsBackToTheSystemTemporaryFolder)
{
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 512, 256);
    const std::string system = folder.file("system");
    fs::create_directory(system);
    const std::string output = folder.file("tiles");
    // Nothing can be created in /proc, whoever runs the test.
    const fixtures::ProgramResult result =
        runProgram(kEngine, {"-o", output, input}, {"/proc", {{"TMPDIR", system}, {"TEMP", system}}});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(fs::exists(output + "/0/0/0.png"));
    EXPECT_TRUE(isEmptyFolder(system));
}

// A user whose locale writes decimal commas gets the same tile set: numbers
// on the command line and in the description files keep their points.
TEST(EngineProgram, DecimalCommaLocaleReadsAndWritesPoints)
{
    const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(german, nullptr) << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    freelocale(german);
    fixtures::TempFolder folder;
    const std::string input = worldRaster(folder, 512, 256);
    const std::string output = folder.file("tiles");
    const fixtures::ProgramResult result =
        runProgram(kEngine, {"-tms", "-scale", "1.5", "-zoom", "0", "1", "-o", output, input},
                   {{}, {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}}});
    ASSERT_EQ(result.status, 0) << result.errors;
    std::ifstream metadataFile(output + "/metadata.json");
    const std::string metadata{std::istreambuf_iterator<char>(metadataFile), std::istreambuf_iterator<char>()};
    EXPECT_NE(metadata.find("\"scale\": \"1.500000\""), std::string::npos) << metadata;
    std::ifstream resourceFile(output + "/tilemapresource.xml");
    const std::string resource{std::istreambuf_iterator<char>(resourceFile), std::istreambuf_iterator<char>()};
    EXPECT_NE(resource.find("units-per-pixel=\"104362."), std::string::npos) << resource;
}

}  // namespace
