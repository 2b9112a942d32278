#include <gtest/gtest.h>

#include <cpl_json.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "job/tiling_job.h"
#include "render/platform/owned_folder.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"
#include "testkit/vector_fixtures.h"

namespace {

namespace fs = std::filesystem;

const std::vector<double> kResumeWorld{-180, -85, 180, 85};

using TileContents = std::map<std::tuple<int, int, int>, std::string>;

// Runs statements on a store; false when one fails.
bool execute(const std::string& path, const std::string& statements)
{
    sqlite3* database = nullptr;
    bool done = sqlite3_open(path.c_str(), &database) == SQLITE_OK &&
                sqlite3_exec(database, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return done;
}

// Every tile of an MBTiles store by its address.
TileContents tilesOf(const std::string& path)
{
    TileContents tiles;
    sqlite3* database = nullptr;
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(database, "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles;", -1, &rows,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(rows, 3));
            tiles[{sqlite3_column_int(rows, 0), sqlite3_column_int(rows, 1), sqlite3_column_int(rows, 2)}] =
                std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(rows, 3)));
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(database);
    return tiles;
}

// Every tile of a store of this system, either flavour, with its metadata rows.
std::map<std::string, std::string> contentsOf(const std::string& path)
{
    std::map<std::string, std::string> contents;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return contents;
    for (const char* query : {"SELECT m.zoom_level || '/' || m.tile_column || '/' || m.tile_row, hex(i.tile_data) "
                              "FROM map m JOIN images i ON m.tile_id = i.tile_id;",
                              "SELECT 'metadata ' || name, value FROM metadata;"}) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(database, query, -1, &rows, nullptr) == SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
                contents[reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))] = value ? value : "NULL";
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(database);
    return contents;
}

// The store as a run stopped in zoom 2 leaves it: zoom 2 has no tile yet.
bool dropDeepestZoom(const std::string& path)
{
    return execute(path,
                   "DELETE FROM images WHERE tile_id IN (SELECT tile_id FROM map WHERE zoom_level = 2 AND tile_id != "
                   "'background'); DELETE FROM map WHERE zoom_level = 2;");
}

class ResumeCheck : public testing::Test {
protected:
    std::string raster(const std::string& name, std::vector<double> bounds = kResumeWorld)
    {
        return fixtures::writeRaster(folder.file(name), 512, 256, 3, GDT_Byte, 90, bounds);
    }
        int render(const std::vector<std::string>& arguments)
    {
        TilingJob job;
        return render_testing::parseAndRun(job, arguments, &error);
    }
    std::string message() const { return hasError(&error) ? errorMessage(&error) : ""; }
    std::string cutline()
    {
        const std::string path = folder.file("cut.geojson");
        std::ofstream(path) << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
            "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [256, 0], [256, 128], [0, 128], [0, 0]]]}}]})";
        return path;
    }

    fixtures::TempFolder folder;
    ErrorInfo error;
};

// Tile sets GDAL wrote are refused before anything, a setting included, is
// written into them.
TEST_F(ResumeCheck, AnotherProgramsTileSetIsRefusedAndLeftAsItWas)
{
    const std::string input = raster("world.tif");
    GDALDatasetUniquePtr source(GDALDataset::Open(input.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(source);
    for (const char* driverName : {"MBTiles", "GPKG"}) {
        const std::string path = folder.file(std::string("foreign.") + (driverName[0] == 'M' ? "mbtiles" : "gpkg"));
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
        ASSERT_NE(driver, nullptr) << driverName;
        GDALDatasetUniquePtr made(driver->CreateCopy(path.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(made) << driverName;
        made.reset();
        const std::string before = render_testing::readText(path);

        EXPECT_EQ(render({"-resume", "-o", path, input}), -1) << driverName;
        EXPECT_EQ(error.domain, 15) << message();
        EXPECT_EQ(error.code, 26) << message();
        EXPECT_EQ(message().rfind(path + ": Selected package file was not generated", 0), 0u) << message();
        EXPECT_TRUE(render_testing::readText(path) == before) << driverName << ": the file was changed";
    }
}

// A store resumes only the job that began it: another format, zoom range,
// input or store flavour is refused, naming what differs, and the store
// stays as it was.
TEST_F(ResumeCheck, AnotherJobIsRefusedNamingWhatDiffers)
{
    const std::string world = raster("world.tif");
    const std::string half = raster("half.tif", {0, 0, 180, 85});
    const std::string store = folder.file("mix.mbtiles");
    ASSERT_EQ(render({"-zoom", "0", "2", "-o", store, world}), 0) << message();
    const std::string package = folder.file("package.gpkg");
    ASSERT_EQ(render({"-zoom", "0", "2", "-o", package, world}), 0) << message();
    const std::string renamed = folder.file("package.mbtiles");
    fs::copy_file(package, renamed);
    // A description of none of the rows a run writes still describes a job.
    const std::string undescribed = folder.file("other-rows.mbtiles");
    fs::copy_file(store, undescribed);
    ASSERT_TRUE(execute(undescribed, "DELETE FROM metadata; INSERT INTO metadata VALUES ('note', 'kept');"));

    struct Case {
        std::vector<std::string> arguments;
        std::string named;  // what the message names
    };
    const std::vector<Case> cases = {
        {{"-f", "jpg", "-zoom", "0", "2", "-o", store, world},
         "format is \"png\" in the tile set, \"jpg\" in this job"},
        {{"-zoom", "0", "3", "-o", store, world}, "maxzoom is \"2\" in the tile set, \"3\" in this job"},
        {{"-zoom", "0", "2", "-o", store, half}, "bounds is"},
        {{"-zoom", "0", "2", "-o", renamed, world}, "the file is GeoPackage, this job writes MBTiles"},
        {{"-zoom", "0", "2", "-o", undescribed, world}, "format is none in the tile set, \"png\" in this job"},
    };
    for (const Case& c : cases) {
        const std::string output = c.arguments[c.arguments.size() - 2];
        const std::string before = render_testing::readText(output);
        std::vector<std::string> arguments{"-resume"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(render(arguments), -1) << c.named;
        EXPECT_EQ(error.domain, 10) << message();
        EXPECT_EQ(error.code, 20) << message();
        EXPECT_EQ(message().rfind(output + ": ", 0), 0u) << message();
        EXPECT_NE(message().find(c.named), std::string::npos) << message();
        EXPECT_TRUE(render_testing::readText(output) == before) << c.named << ": the store was changed";
    }
    // The same job resumes.
    EXPECT_EQ(render({"-resume", "-zoom", "0", "2", "-o", store, world}), 0) << message();
}

// A store whose description holds more than any a run writes is refused,
// naming it, before the rows are loaded, and stays as it was; rows within
// the bound leave the same job resumable.
TEST_F(ResumeCheck, StoreDescriptionBeyondItsBoundIsRefusedUnread)
{
    const std::string world = raster("world.tif");
    struct Case {
        const char* name;
        const char* rows;  // added to the description
        bool refused;
    };
    const Case cases[] = {
        {"one value past the bound",
         "INSERT INTO metadata (name, value) VALUES ('extra', hex(zeroblob(8500000)));", true},
        {"values past the bound together",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
         "INSERT INTO metadata (name, value) SELECT 'extra' || i, hex(zeroblob(500000)) FROM n;",
         true},
        {"values within the bound",
         "INSERT INTO metadata (name, value) VALUES ('extra', hex(zeroblob(500000)));", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = folder.file(std::string(c.name) + ".mbtiles");
        ASSERT_EQ(render({"-zoom", "0", "2", "-o", store, world}), 0) << message();
        ASSERT_TRUE(dropDeepestZoom(store));
        ASSERT_TRUE(execute(store, c.rows));
        const std::string before = render_testing::readText(store);

        const int result = render({"-resume", "-zoom", "0", "2", "-o", store, world});
        if (!c.refused) {
            EXPECT_EQ(result, 0) << message();
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(message(),
                  store + ": Its description holds more than 16 MB, the most a tile-set description may hold.");
        EXPECT_TRUE(render_testing::readText(store) == before) << "the store was changed";
    }
}

TEST_F(ResumeCheck, FolderOfAnotherJobIsRefusedByItsMetadata)
{
    const std::string world = raster("world.tif");
    const std::string output = folder.file("tiles");
    ASSERT_EQ(render({"-zoom", "0", "2", "-o", output, world}), 0) << message();
    const std::string before = render_testing::readText(output + "/metadata.json");

    EXPECT_EQ(render({"-resume", "-f", "jpg", "-zoom", "0", "3", "-o", output, world}), -1);
    EXPECT_EQ(error.code, 20) << message();
    EXPECT_NE(message().find("format is \"png\" in the tile set, \"jpg\" in this job"), std::string::npos) << message();
    EXPECT_NE(message().find("maxzoom"), std::string::npos) << message();
    EXPECT_EQ(render_testing::readText(output + "/metadata.json"), before);
    EXPECT_FALSE(fs::exists(output + "/3"));
    EXPECT_EQ(render({"-resume", "-zoom", "0", "2", "-o", output, world}), 0) << message();
}

// A folder without the job record (older renders) resumes only by its
// description: another tile naming or another extent is refused, naming
// what differs, and nothing is written.
TEST_F(ResumeCheck, FolderWithoutTheRecordIsRefusedByItsSchemeAndExtent)
{
    const std::string world = raster("world.tif");
    // Half the rows: a raster tile set's extent is the input's in pixels.
    const std::string narrow = fixtures::writeRaster(folder.file("narrow.tif"), 512, 128, 3, GDT_Byte, 90, kResumeWorld);
    const auto renderWithoutRecord = [&](const std::string& name, const std::vector<std::string>& options,
                                         const std::string& input) {
        const std::string output = folder.file(name);
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"-zoom", "0", "1", "-o", output, input});
        EXPECT_EQ(render(arguments), 0) << message();
        CPLJSONDocument description;
        EXPECT_TRUE(description.Load(output + "/metadata.json"));
        description.GetRoot().Delete("job");
        EXPECT_TRUE(description.Save(output + "/metadata.json"));
        return output;
    };
    const std::string named = renderWithoutRecord("named", {"-xyz"}, world);
    const std::string plain = renderWithoutRecord("plain", {"-raster"}, world);
    const struct {
        std::string output;
        std::vector<std::string> options;
        std::string input;
        std::string differing;
    } cases[] = {
        {named, {"-tms"}, world, "scheme is none in the tile set, \"tms\" in this job"},
        {plain, {"-raster"}, narrow,
         "extent is \"[0.00000000,-256.00000000,512.00000000,0.00000000]\" in the tile set, "
         "\"[0.00000000,-128.00000000,512.00000000,0.00000000]\" in this job"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.differing);
        const std::string before = render_testing::readText(c.output + "/metadata.json");
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.begin(), "-resume");
        arguments.insert(arguments.end(), {"-zoom", "0", "1", "-o", c.output, c.input});
        EXPECT_EQ(render(arguments), -1);
        EXPECT_EQ(error.code, 20) << message();
        EXPECT_NE(message().find(c.differing), std::string::npos) << message();
        EXPECT_EQ(render_testing::readText(c.output + "/metadata.json"), before);
    }
    // The same job still resumes.
    EXPECT_EQ(render({"-resume", "-xyz", "-zoom", "0", "1", "-o", named, world}), 0) << message();
}

// A killed run can leave the temporary file of a tile it was writing; the
// resumed run removes it and only it.
TEST_F(ResumeCheck, ResumedFolderDropsWhatAKilledRunLeftHalfWritten)
{
    const std::string world = raster("world.tif");
    const std::string output = folder.file("tiles");
    ASSERT_EQ(render({"-zoom", "0", "1", "-o", output, world}), 0) << message();
    const std::string leftover = output + "/1/0/0.png.4242-17.part";
    const std::string usersOwn = output + "/1/0/notes.part";
    std::ofstream(leftover).close();
    std::ofstream(usersOwn) << "kept";

    ASSERT_EQ(render({"-resume", "-zoom", "0", "1", "-o", output, world}), 0) << message();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(usersOwn));
    EXPECT_TRUE(fs::exists(output + "/1/0/0.png"));
}

// Every setting that shapes the tiles, changed on -resume, is refused naming
// the option, the store unchanged; what cannot change a tile's bytes (the
// worker count, the input's path) resumes into what an uninterrupted run of
// the resumed options makes.
TEST_F(ResumeCheck, ResumeFinishesTheSameJobOrNamesEachSettingThatDiffers)
{
    const std::string world = raster("world.tif");
    const std::string moved = folder.file("elsewhere.tif");
    fs::copy_file(world, moved);
    const std::string border = cutline();
    const std::vector<std::string> base{"-zoom", "0", "2"};
    struct Case {
        std::vector<std::string> global;  // before the input
        std::vector<std::string> input;   // the input and its own options
        std::string named;                // empty: the resume goes through
    };
    const std::vector<Case> cases = {
        {{"-color_saturation", "0"}, {world}, "-color_saturation"},
        {{"-color_gamma", "2", "2", "2"}, {world}, "-color_gamma"},
        {{"-tile_size", "512", "512"}, {world}, "-tile_size"},
        {{"-resampling", "near"}, {world}, "-resampling"},
        {{"-nodata", "0", "0", "0"}, {world}, "-nodata"},
        {{}, {world, "-b", "3", "-b", "2", "-b", "1"}, "-b of input 1"},
        {{}, {world, "-cutline", border}, "-cutline of input 1"},
        {{}, {world, "-nodata", "90", "90", "90"}, "-nodata of input 1"},
        {{"-P", "2"}, {world}, ""},
        {{}, {moved}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.empty() ? c.global.empty() ? c.input.front() : c.global.front() : c.named);
        const std::string store = folder.file("resumed.mbtiles");
        fs::remove(store);
        std::vector<std::string> first = base;
        first.insert(first.end(), {"-o", store, world});
        ASSERT_EQ(render(first), 0) << message();
        ASSERT_TRUE(dropDeepestZoom(store));
        const std::string before = render_testing::readText(store);

        std::vector<std::string> resumed{"-resume"};
        resumed.insert(resumed.end(), base.begin(), base.end());
        resumed.insert(resumed.end(), c.global.begin(), c.global.end());
        resumed.insert(resumed.end(), {"-o", store});
        resumed.insert(resumed.end(), c.input.begin(), c.input.end());
        const int result = render(resumed);
        if (!c.named.empty()) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error.code, 20) << message();
            EXPECT_EQ(message().rfind(store + ": ", 0), 0u) << message();
            EXPECT_NE(message().find(c.named), std::string::npos) << message();
            EXPECT_TRUE(render_testing::readText(store) == before) << "the store was changed";
            continue;
        }
        ASSERT_EQ(result, 0) << message();
        const std::string whole = folder.file("whole.mbtiles");
        fs::remove(whole);
        std::vector<std::string> uninterrupted = base;
        uninterrupted.insert(uninterrupted.end(), c.global.begin(), c.global.end());
        uninterrupted.insert(uninterrupted.end(), {"-o", whole});
        uninterrupted.insert(uninterrupted.end(), c.input.begin(), c.input.end());
        ASSERT_EQ(render(uninterrupted), 0) << message();
        const TileContents expected = tilesOf(whole);
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(tilesOf(store) == expected);
    }
}

// The record names the input by what it holds: another file at the same
// path is another job, in a folder as in a store; a tile set without the
// record (older renders, merged bases) is checked as before.
TEST_F(ResumeCheck, InputsAreComparedByContentAndTileSetsWithoutTheRecordAsBefore)
{
    const std::string world = raster("world.tif");
    const std::string folderOutput = folder.file("tiles");
    const std::string store = folder.file("world.mbtiles");
    ASSERT_EQ(render({"-zoom", "0", "1", "-o", folderOutput, world}), 0) << message();
    ASSERT_EQ(render({"-zoom", "0", "1", "-o", store, world}), 0) << message();
    const std::string metadata = render_testing::readText(folderOutput + "/metadata.json");
    // The record is the last member and names no local path.
    EXPECT_NE(metadata.find("\"job\": {"), std::string::npos) << metadata;
    EXPECT_EQ(metadata.find(folder.path()), std::string::npos) << metadata;

    fixtures::writeRaster(world, 512, 256, 3, GDT_Byte, 200, kResumeWorld);
    for (const std::string& output : {folderOutput, store}) {
        EXPECT_EQ(render({"-resume", "-zoom", "0", "1", "-o", output, world}), -1) << output;
        EXPECT_NE(message().find("input 1 is another file"), std::string::npos) << message();
    }
    ASSERT_TRUE(execute(store, "DELETE FROM metadata WHERE name = 'job';"));
    EXPECT_EQ(render({"-resume", "-zoom", "0", "1", "-o", store, world}), 0) << message();
}

// Bytes at the middle of a file, set to one value: the size, the header and
// the tail stay as they were.
void rewriteMiddle(const std::string& path, char value)
{
    std::string bytes = render_testing::readText(path);
    const size_t middle = bytes.size() / 2;
    for (size_t i = middle - 512; i < middle + 512; ++i) bytes[i] = value;
    std::ofstream(path, std::ios::binary) << bytes;
}

// One text replaced by another of the same length.
void replaceInFile(const std::string& path, const std::string& from, const std::string& to)
{
    std::string bytes = render_testing::readText(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << path;
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The record covers every file of an input (a shapefile's .dbf, a raster's
// .aux.xml) and all of their bytes, but not where they lie: a copy at
// another path resumes into what an uninterrupted run makes, an input
// changed in place is refused naming it. Records that predate the content
// hash are checked by the input's size and ends, as before.
TEST_F(ResumeCheck, InputsAreKnownByAllTheirFilesAndBytesWhereverTheyLie)
{
    struct Case {
        const char* name;
        bool shapefile;   // else a GeoTIFF with an .aux.xml
        bool oldRecord;   // the store's record without the content hash
        std::function<std::string(const std::string& input)> change;  // the path the resume names
        bool refused;
    };
    const auto same = [](const std::string& input) { return input; };
    const auto copied = [](const std::string& input, const std::string& to) {
        fs::create_directories(fs::path(to).parent_path());
        const fs::path from(input);
        for (const auto& entry : fs::directory_iterator(from.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(from.stem().string() + ".", 0) != 0) continue;
            fs::copy_file(entry.path(), fs::path(to).parent_path() / (fs::path(to).stem().string() +
                                                                       name.substr(from.stem().string().size())));
        }
        return to;
    };
    const std::vector<Case> cases = {
        {"raster rewritten in the middle", false, false,
         [](const std::string& input) {
             rewriteMiddle(input, char(200));
             return input;
         },
         true},
        {"changed .dbf", true, false,
         [](const std::string& input) {
             replaceInFile(fs::path(input).replace_extension(".dbf").string(), "alpha", "gamma");
             return input;
         },
         true},
        {"changed .aux.xml", false, false,
         [](const std::string& input) {
             replaceInFile(input + ".aux.xml", "first", "other");
             return input;
         },
         true},
        {"raster copied under another name", false, false,
         [&](const std::string& input) { return copied(input, folder.file("copy/elsewhere.tif")); }, false},
        {"shapefile copied to another folder", true, false,
         [&](const std::string& input) { return copied(input, folder.file("copy/places.shp")); }, false},
        {"old record, the same input", false, true, same, false},
        {"old record, another raster of the same size", false, true,
         [](const std::string& input) {
             return fixtures::writeRaster(input, 512, 256, 3, GDT_Byte, 200, kResumeWorld);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.file("copy"));
        std::string input;
        if (c.shapefile) {
            for (const char* suffix : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
                fs::remove(folder.file("places") + suffix);
            input = fixtures::writeVectorLayers(
                folder.file("places.shp"),
                {{"places", 4326, wkbPoint, {{"name", OFTString}},
                  {{"POINT (10 50)", {"alpha"}}, {"POINT (-60 -20)", {"omega"}}}}},
                "ESRI Shapefile");
        } else {
            input = raster("world.tif");
            std::ofstream(input + ".aux.xml")
                << R"(<PAMDataset><Metadata><MDI key="note">first</MDI></Metadata></PAMDataset>)";
        }
        const std::string store = folder.file("resumed.mbtiles");
        fs::remove(store);
        ASSERT_EQ(render({"-zoom", "0", "2", "-o", store, input}), 0) << message();
        ASSERT_TRUE(dropDeepestZoom(store));
        if (c.oldRecord) {
            ASSERT_EQ(fixtures::executeSql(store, "UPDATE metadata SET value = json_remove(value, "
                                                  "'$.inputs[0].content') WHERE name = 'job';"),
                      "");
        }
        const std::string resumedInput = c.change(input);
        const std::string before = render_testing::readText(store);

        const int result = render({"-resume", "-zoom", "0", "2", "-o", store, resumedInput});
        if (c.refused) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error.code, 20) << message();
            EXPECT_NE(message().find("input 1 is another file (" + resumedInput + ")"), std::string::npos)
                << message();
            EXPECT_TRUE(render_testing::readText(store) == before) << "the store was changed";
            continue;
        }
        ASSERT_EQ(result, 0) << message();
        const std::string whole = folder.file("whole.mbtiles");
        fs::remove(whole);
        ASSERT_EQ(render({"-zoom", "0", "2", "-o", whole, resumedInput}), 0) << message();
        const TileContents expected = tilesOf(whole);
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(tilesOf(store) == expected);
    }
}

// Readers that ignore keys they do not know read a store with the record
// as before: GDAL's drivers open and describe it and read its pixels.
TEST_F(ResumeCheck, GdalReadsStoresThatKeepTheRecord)
{
    const std::string world = raster("world.tif");
    for (const char* name : {"world.mbtiles", "world.gpkg"}) {
        const std::string store = folder.file(name);
        ASSERT_EQ(render({"-zoom", "0", "1", "-o", store, world}), 0) << message();
        GDALDatasetUniquePtr dataset(GDALDataset::Open(store.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_NE(dataset, nullptr) << name;
        char* info = GDALInfo(GDALDataset::ToHandle(dataset.get()), nullptr);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_NE(std::string(info).find("Size is"), std::string::npos) << info;
        CPLFree(info);
        std::vector<GByte> pixels(64 * 64);
        EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, dataset->GetRasterXSize(),
                                                      dataset->GetRasterYSize(), pixels.data(), 64, 64, GDT_Byte, 0,
                                                      0, nullptr),
                  CE_None)
            << name;
        EXPECT_EQ(pixels[32 * 64 + 32], 90) << name;
    }
}

// A run killed while it made its store leaves a part of the layout, with no
// tile and no description: the resumed run starts it anew, ends as an
// uninterrupted run does, and leaves neither the killed run's spill folder
// nor a journal behind.
TEST_F(ResumeCheck, AStoreKilledWhileItWasMadeResumesAsAnEmptyStart)
{
    const std::string world = raster("world.tif");
    const std::string work = folder.file("work");
    fs::create_directory(work);
    constexpr char kSharedTables[] =
        "CREATE TABLE images (tile_id TEXT, tile_data BLOB);"
        "CREATE TABLE map (zoom_level INTEGER,tile_column INTEGER,tile_row INTEGER,tile_id TEXT);"
        "CREATE TABLE metadata (name TEXT, value TEXT);"
        "CREATE UNIQUE INDEX metadata_name ON metadata (name);"
        "CREATE TABLE images_transparency(tile_id TEXT, transparency BOOL);";
    struct Case {
        const char* name;
        const char* file;
        std::string statements;  // empty: an empty file and the journal of its first transaction
    };
    const std::vector<Case> cases = {
        {"tables without the application id", "out.mbtiles", kSharedTables},
        {"only images and map", "out.mbtiles",
         "CREATE TABLE images (tile_id TEXT, tile_data BLOB);"
         "CREATE TABLE map (zoom_level INTEGER,tile_column INTEGER,tile_row INTEGER,tile_id TEXT);"},
        {"only images", "out.gpkg", "CREATE TABLE images (tile_id TEXT, tile_data BLOB);"},
        {"GeoPackage without its application id and gpkg tables", "out.gpkg", kSharedTables},
        {"GeoPackage without its gpkg tables", "out.gpkg",
         std::string(kSharedTables) + "PRAGMA application_id = 1196444487; PRAGMA user_version = 10200;"},
        {"MBTiles flavour resumed as GeoPackage", "out.gpkg",
         std::string(kSharedTables) + "PRAGMA application_id = 1297105496;"},
        {"empty file with a journal", "out.mbtiles", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = folder.file(std::string("whole/") + c.file);
        const std::string killed = folder.file(std::string("killed/") + c.file);
        fs::remove_all(folder.file("whole"));
        fs::remove_all(folder.file("killed"));
        fs::create_directories(folder.file("whole"));
        fs::create_directories(folder.file("killed"));
        ASSERT_EQ(render({"-zoom", "0", "2", "-work_dir", work, "-o", whole, world}), 0) << message();
        if (c.statements.empty()) {
            std::ofstream(killed).close();
            std::ofstream(killed + "-journal", std::ios::binary) << std::string(512, '\0');
        } else {
            ASSERT_TRUE(execute(killed, c.statements));
        }
        {
            // The killed run's spill folder: marked, its owner gone.
            const auto spill = OwnedFolder::create(work, "tmp_velmora_");
            ASSERT_NE(spill, nullptr);
            std::ofstream(spill->path() + "/base_2_0_0") << "spilled";
        }

        EXPECT_EQ(render({"-resume", "-zoom", "0", "2", "-work_dir", work, "-o", killed, world}), 0) << message();
        const auto expected = contentsOf(whole);
        EXPECT_GT(expected.size(), 21u);
        EXPECT_TRUE(contentsOf(killed) == expected);
        EXPECT_FALSE(fs::exists(killed + "-journal"));
        EXPECT_TRUE(fs::is_empty(work)) << "a spill folder was left";
        fs::remove_all(work);
        fs::create_directory(work);
    }
}

}  // namespace
