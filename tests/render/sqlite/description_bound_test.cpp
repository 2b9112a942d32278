// The check asked before GDAL opens a file that may be a tile store: GDAL's
// MBTiles driver reads the whole description, so a tile set past the bound
// is refused first, and nothing is waited on; any other database passes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "render/sqlite/description_rows.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/sqlite_testing.h"
#include "testkit/fifo_releaser.h"
#include "testkit/fixtures.h"

namespace {

// What makes a database a tile set, or none: the tables beside its metadata.
const char* const kMbtilesTables =
    "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);";
const char* const kGeoPackageContents =
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL); ";

// A database with a metadata table holding the rows the SQL inserts, beside
// the tables of `layout` (by default those of an MBTiles file).
std::string storeWith(const fixtures::TempFolder& folder, const std::string& name, const std::string& rows,
                      const std::string& layout = kMbtilesTables)
{
    const std::string path = folder.file(name);
    sqlite_testing::Inspector store(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_EQ(store.execute(layout + " CREATE TABLE metadata (name TEXT, value TEXT); " + rows), SQLITE_OK) << rows;
    return path;
}

// One row of 16 MB and two bytes.
const char* const kPastBoundRow = "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));";

// The check, where a wait on a FIFO cannot hold the test for good: past a
// generous bound the FIFOs are opened for writing, which frees a reader.
int checkedWithoutWaiting(const std::string& path, const std::vector<std::string>& fifos, ErrorInfo* error)
{
    fixtures::FifoReleaser releaser(fifos, std::chrono::seconds(120));
    const int result = checkStoreDescriptionBound(path, error);
    EXPECT_FALSE(releaser.stop()) << "the check waited on a FIFO";
    return result;
}

TEST(DescriptionBound, StoresPastTheBoundAndWaitingJournalsAreRefusedNamedAndOtherFilesPass)
{
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("a.tif"), 4, 4, 3);
    // SQLite would open a journal beside the file to look for a hot one.
    const std::string waiting = storeWith(folder, "w.mbtiles", "INSERT INTO metadata VALUES ('name', 'w');");
    const std::vector<std::string> fifos{raster + "-journal", waiting + "-journal"};
    for (const std::string& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(folder.file("empty.mbtiles")).flush();
    struct Case {
        std::string name;
        std::string path;
        int domain, code;  // 0, -1: passes
        std::string message;
    };
    std::vector<Case> cases = {
        {"a raster, whatever lies beside it", raster, 0, -1, ""},
        {"an empty file", folder.file("empty.mbtiles"), 0, -1, ""},
        {"a missing file", folder.file("gone.mbtiles"), 0, -1, ""},
        {"a database without a description", storeWith(folder, "none.gpkg", "DROP TABLE metadata;"), 0, -1, ""},
        {"16 MB in all", storeWith(folder, "full.mbtiles",
                                   "INSERT INTO metadata VALUES ('description', hex(zeroblob(4194000))), "
                                   "('legend', hex(zeroblob(4194000)));"),
         0, -1, ""},
        {"one row past 16 MB", storeWith(folder, "one.mbtiles",
                                         "INSERT INTO metadata VALUES ('description', hex(zeroblob(8388609)));"),
         15, 46, "one.mbtiles: Its description holds more than 16 MB, the most a tile-set description may hold."},
        {"rows past 16 MB together", storeWith(folder, "many.mbtiles",
                                               "INSERT INTO metadata VALUES ('a', hex(zeroblob(3000000))), "
                                               "('a', hex(zeroblob(3000000))), ('b', hex(zeroblob(3000000)));"),
         15, 46, "many.mbtiles: Its description holds more than 16 MB, the most a tile-set description may hold."},
        {"a FIFO journal", waiting, 1, 13, "w.mbtiles-journal: Not a regular file."},
        // Only a tile set's metadata table is a description: a table of that
        // name among a user's own data may hold anything.
        {"a GeoPackage of tiles past the bound",
         storeWith(folder, "tiles.gpkg", kPastBoundRow,
                   std::string(kGeoPackageContents) + "INSERT INTO gpkg_contents VALUES ('t', 'tiles');"),
         15, 46, "tiles.gpkg: Its description holds more than 16 MB, the most a tile-set description may hold."},
        {"a GeoPackage of vector tiles past the bound",
         storeWith(folder, "vt.gpkg", kPastBoundRow,
                   std::string(kGeoPackageContents) + "INSERT INTO gpkg_contents VALUES ('v', 'vector-tiles');"),
         15, 46, "vt.gpkg: Its description holds more than 16 MB, the most a tile-set description may hold."},
        {"an MBTiles file whose tiles are a view",
         storeWith(folder, "view.mbtiles", kPastBoundRow,
                   "CREATE TABLE images (tile_id TEXT, tile_data BLOB); "
                   "CREATE VIEW Tiles AS SELECT tile_id, tile_data FROM images;"),
         15, 46, "view.mbtiles: Its description holds more than 16 MB, the most a tile-set description may hold."},
        {"a vector GeoPackage with a metadata table of its own",
         storeWith(folder, "roads.gpkg", kPastBoundRow,
                   std::string(kGeoPackageContents) + "INSERT INTO gpkg_contents VALUES ('roads', 'features');"),
         0, -1, ""},
        {"a vector GeoPackage with a layer named tiles and a metadata table of its own",
         storeWith(folder, "layers.gpkg", kPastBoundRow,
                   std::string(kGeoPackageContents) + "INSERT INTO gpkg_contents VALUES ('tiles', 'features'); "
                   "CREATE TABLE tiles (fid INTEGER PRIMARY KEY, geom BLOB);"),
         0, -1, ""},
        {"a database of a metadata table alone", storeWith(folder, "plain.db", kPastBoundRow, ""), 0, -1, ""},
    };
    // GDAL's MBTiles driver takes a file by its name, whatever it lists: an
    // extension of ".mbtiles" in any case, or ".mbtiles" anywhere in the name.
    for (const char* name : {"listed.mbtiles", "LISTED.MBTILES", "Listed.MbTiles", "listed.mbtiles.gpkg"}) {
        cases.push_back({std::string("an MBTiles file listing contents of its own, named ") + name,
                         storeWith(folder, name, kPastBoundRow,
                                   std::string(kMbtilesTables) + kGeoPackageContents +
                                       "INSERT INTO gpkg_contents VALUES ('roads', 'features');"),
                         15, 46,
                         std::string(name) +
                             ": Its description holds more than 16 MB, the most a tile-set description may hold."});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorInfo error;
        EXPECT_EQ(checkedWithoutWaiting(c.path, fifos, &error), c.code < 0 ? 0 : -1);
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        if (!c.message.empty()) {
            const char* message = errorMessage(&error);
            EXPECT_EQ(message ? std::string(message) : std::string(), folder.file(c.message));
        }
    }
}

// SQLite follows links to the store and to its journal: a tile set reached
// through a link is looked at as the file it reaches, and only a link that
// reaches a special file is refused, named as given.
TEST(DescriptionBound, WaitingStoreFilesAreJudgedThroughLinks)
{
    fixtures::TempFolder folder;
    const std::string store = storeWith(folder, "w.mbtiles", "INSERT INTO metadata VALUES ('name', 'w');");
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = [&](const std::string& target, const std::string& name) {
        std::filesystem::create_symlink(target, folder.file(name));
        return folder.file(name);
    };
    const std::string linked = link(store, "linked.mbtiles");
    const std::string journaled = storeWith(folder, "j.mbtiles", "");
    link(fifo, "j.mbtiles-journal");
    const struct {
        const char* name;
        std::string path;
        std::string refused;  // empty: accepted
    } cases[] = {
        {"a store", store, ""},
        {"a store through a link", linked, ""},
        {"a link to a folder", link(folder.path(), "folder.mbtiles"), ""},
        {"a dangling link", link(folder.file("gone"), "dangling.mbtiles"), ""},
        {"a link to a FIFO", link(fifo, "fifo.mbtiles"), folder.file("fifo.mbtiles")},
        {"a journal that is a link to a FIFO", journaled, journaled + "-journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorInfo error;
        EXPECT_EQ(refuseWaitingStoreFiles(c.path, &error), c.refused.empty() ? 0 : -1);
        const char* message = errorMessage(&error);
        EXPECT_EQ(message ? std::string(message) : std::string(),
                  c.refused.empty() ? std::string() : c.refused + ": Not a regular file.");
    }
    // The bound is asked of the store the link reaches.
    const std::string big = storeWith(folder, "big.mbtiles", kPastBoundRow);
    const std::string bigLink = link(big, "big-link.mbtiles");
    ErrorInfo error;
    EXPECT_EQ(checkedWithoutWaiting(bigLink, {fifo}, &error), -1);
    EXPECT_STREQ(errorMessage(&error),
                 (bigLink + ": Its description holds more than 16 MB, the most a tile-set description may hold.").c_str());
}

// A job with the check installed (as the console tiler installs it) asks it
// of every input before GDAL opens it, one a task file names too.
TEST(DescriptionBound, AJobWithTheCheckInstalledRefusesATileSetPastTheBoundFromATaskFile)
{
    fixtures::TempFolder folder;
    const std::string store = storeWith(folder, "big.mbtiles", kPastBoundRow);
    const std::string task = folder.file("task.vlp");
    std::ofstream(task) << "-o \"" << folder.file("out.mbtiles") << "\"\n\"" << store << "\"\n";
    TilingJob job;
    job.setInputCheck(checkStoreDescriptionBound);
    ErrorInfo error;
    EXPECT_EQ(readTaskFile(job, task, &error), -1);
    EXPECT_STREQ(errorMessage(&error),
                 (store + ": Its description holds more than 16 MB, the most a tile-set description may hold.").c_str());
    EXPECT_EQ(job.inputCount(), 0);
}

}  // namespace
