// The check the programs install reads a tile set that GDAL would open
// through its virtual file systems (in a zip or tar archive, gzip'd, a part
// of a file) through them, and refuses one past the description bound
// naming it; the file on disk it lies in must not be one that would wait.

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "render/sqlite/named_store_bound.h"
#include "render/sqlite/sqlite_testing.h"
#include "testkit/fifo_releaser.h"
#include "testkit/fixtures.h"

namespace {

constexpr char kPastBound[] = ": Its description holds more than 16 MB, the most a tile-set description may hold.";

// A tile set (a metadata table beside a tiles table) or, without tiles, a
// database whose table named metadata is a user's own.
std::string namedStoreWith(const fixtures::TempFolder& folder, const std::string& name, const std::string& rows,
                           bool tileSet = true)
{
    const std::string path = folder.file(name);
    sqlite_testing::Inspector store(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const std::string tiles =
        tileSet ? "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB); "
                : "";
    EXPECT_EQ(store.execute(tiles + "CREATE TABLE metadata (name TEXT, value TEXT); " + rows), SQLITE_OK) << rows;
    return path;
}

std::string copiedInto(const std::string& name, const std::string& file)
{
    EXPECT_EQ(CPLCopyFile(name.c_str(), file.c_str()), 0) << name;
    return name;
}

TEST(NamedStoreBound, TileSetsReadThroughGdalsVirtualFilesAreJudgedByTheirDescription)
{
    fixtures::TempFolder folder;
    // One row of 16 MB and two bytes; one small row.
    const std::string big =
        namedStoreWith(folder, "big.mbtiles", "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));");
    const std::string small = namedStoreWith(folder, "small.mbtiles", "INSERT INTO metadata VALUES ('name', 'small');");
    const std::string own =
        namedStoreWith(folder, "own.gpkg", "INSERT INTO metadata VALUES ('pad', hex(zeroblob(8388609)));", false);
    const std::string fifo = folder.file("fifo.zip");
    const std::string fifoPart = folder.file("fifo.bin");
    const std::vector<std::string> fifos{fifo, fifoPart};
    for (const std::string& special : fifos) ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0) << special;
    VSIStatBufL facts;
    ASSERT_EQ(VSIStatL(big.c_str(), &facts), 0);
    const std::string subfile = "/vsisubfile/0_" + std::to_string(facts.st_size) + "," + big;
    const struct {
        const char* name;
        std::string path;
        std::string refused;  // the name in the message; empty: passes
        const char* reason;
    } cases[] = {
        {"a plain file", big, big, kPastBound},
        {"a tile set in a zip archive", copiedInto("/vsizip/" + folder.file("a.zip") + "/big.mbtiles", big), "", kPastBound},
        {"a small tile set in a zip archive", copiedInto("/vsizip/" + folder.file("b.zip") + "/small.mbtiles", small), "", nullptr},
        {"a user's own large table named metadata in a zip archive",
         copiedInto("/vsizip/" + folder.file("c.zip") + "/own.gpkg", own), "", nullptr},
        {"a tile set in a tar archive", fixtures::tarredMember(folder.file("a.tar"), "big.mbtiles", big), "", kPastBound},
        {"a tile set in a gzip'd tar archive", fixtures::tarredMember(folder.file("a.tgz"), "big.mbtiles", big), "",
         kPastBound},
        {"a small tile set in a tar archive", fixtures::tarredMember(folder.file("b.tar"), "small.mbtiles", small), "",
         nullptr},
        {"a gzip'd tile set", copiedInto("/vsigzip/" + folder.file("big.mbtiles.gz"), big), "", kPastBound},
        {"a part of a file", subfile, subfile, kPastBound},
        {"a part of a FIFO", "/vsisubfile/0_100," + fifoPart, fifoPart, ": Not a regular file."},
        {"a member of an archive that is a FIFO", "/vsizip/" + fifo + "/big.mbtiles", fifo, ": Not a regular file."},
        {"a name read from the network", "/vsicurl/http://127.0.0.1:9/big.mbtiles", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refused = c.refused.empty() && c.reason ? c.path : c.refused;
        ErrorInfo error;
        // Should the check wait on a FIFO, the FIFOs are opened for writing
        // past a generous bound, which frees it, and the test fails.
        fixtures::FifoReleaser releaser(fifos, std::chrono::seconds(60));
        const int result = checkNamedStoreDescriptionBound(c.path, &error);
        EXPECT_FALSE(releaser.stop()) << "the check waited on a FIFO";
        EXPECT_EQ(result, c.reason ? -1 : 0);
        const char* message = errorMessage(&error);
        EXPECT_EQ(message ? std::string(message) : std::string(), c.reason ? refused + c.reason : std::string());
    }
}

}  // namespace
