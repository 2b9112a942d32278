#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"
#include "testkit/program_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kResumingEngine = VELMORA_ENGINE_PATH;

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A store of this system's MBTiles layout whose description holds one more
// row, valued by the SQL expression.
void writeStoreDescribedBy(const std::string& path, const std::string& valueSql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK) << path;
    const std::string sql =
        "PRAGMA application_id = 1297105496; CREATE TABLE images (tile_id TEXT, tile_data BLOB); "
        "CREATE TABLE map (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_id TEXT); "
        "CREATE TABLE metadata (name TEXT, value TEXT); INSERT INTO metadata (name, value) VALUES ('format', 'png'), "
        "('extra', " + valueSql + ");";
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// Everything -resume reads before it writes is refused at once, naming the
// file, when it is no regular file of bounded size or holds no description:
// never waited on, and nothing in the output is changed.
TEST(EngineResumeReads, WhatCannotBeReadIsRefusedNamingTheFile)
{
    fixtures::TempFolder folder;
    const std::string input = fixtures::writeRaster(folder.file("world.tif"), 128, 64, 3);
    const std::string work = folder.file("work");
    fs::create_directory(work);
    struct Case {
        const char* name;
        const char* output;     // inside its own folder
        const char* named;      // the file the message names, inside that folder
        std::string said;       // what the message says of it
        std::function<void(const std::string&)> make;  // given the named file's path
        const char* made = nullptr;                      // the file make is given, when not the named one
    };
    const std::string noObject = ": This output holds the tile set of another job and cannot be resumed: it holds no JSON object";
    const auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; };
    const std::vector<Case> cases = {
        {"description is a FIFO", "tiles", "tiles/metadata.json", ": Not a regular file.", fifo},
        {"description is a folder", "tiles", "tiles", "missing metadata.json file.",
         [](const std::string& path) { fs::create_directory(path); }, "tiles/metadata.json"},
        {"description is huge", "tiles", "tiles/metadata.json",
         ": The file is larger than 16 MB, the most a tile-set description may hold.",
         [](const std::string& path) {
             writeText(path, "{}");
             fs::resize_file(path, 17u * 1024 * 1024);
         }},
        {"description is a list", "tiles", "tiles/metadata.json", noObject,
         [](const std::string& path) { writeText(path, "[]"); }},
        {"description is a text", "tiles", "tiles/metadata.json", noObject,
         [](const std::string& path) { writeText(path, "\"text\""); }},
        {"description is a number", "tiles", "tiles/metadata.json", noObject,
         [](const std::string& path) { writeText(path, "42"); }},
        {"description is cut short", "tiles", "tiles/metadata.json", noObject,
         [](const std::string& path) { writeText(path, "{\"format\": \"png\", \"minzoom\": "); }},
        {"store's description is huge", "out.mbtiles", "out.mbtiles",
         ": Its description holds more than 16 MB, the most a tile-set description may hold.",
         [](const std::string& path) { writeStoreDescribedBy(path, "hex(zeroblob(8500000))"); }},
        {"store is a FIFO", "out.mbtiles", "out.mbtiles", ": Not a regular file.", fifo},
        {"store's journal is a FIFO", "out.mbtiles", "out.mbtiles-journal", ": Not a regular file.",
         [](const std::string& path) {
             writeText(path.substr(0, path.size() - 8), "");
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string place = folder.file(c.name);
        fs::create_directories(place + "/tiles");
        const std::string named = place + "/" + c.named;
        c.make(place + "/" + (c.made ? c.made : c.named));
        const auto before = render_testing::filesUnder(place);

        fixtures::StartedProgram engine(
            kResumingEngine, {"-resume", "-zoom", "0", "1", "-work_dir", work, "-o", place + "/" + c.output, input});
        // A generous guard: the refusal comes at once, a wait on the file never ends.
        ASSERT_TRUE(engine.waitForEnd(std::chrono::seconds(60))) << "the run waits on " << named;
        const fixtures::ProgramResult result = engine.finish();
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.signal, 0);
        EXPECT_NE(result.errors.find(named), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find(c.said), std::string::npos) << result.errors;
        EXPECT_EQ(render_testing::filesUnder(place), before) << "the output was changed";
        EXPECT_TRUE(fs::is_empty(work));
    }
}

}  // namespace
