// Every SQLite connection of the process refuses a value past the limit
// before reading it, whoever opened it: the program through its own
// handles, or GDAL. The limit is lowered through the environment, as the
// programs take it at start, so that the files stay small.

#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <span>
#include <string>
#include <vector>

#include "render/platform/sqlite_value_limit.h"
#include "render/sqlite/sqlite_testing.h"
#include "testkit/fixtures.h"

namespace {

constexpr int kLoweredLimit = 1024 * 1024;

// An MBTiles file of one tile whose description is `length` characters,
// written before the limit is lowered: the last of its metadata rows.
std::string tileSetWithDescription(const fixtures::TempFolder& folder, const std::string& name, int length)
{
    const std::string path = folder.file(name);
    sqlite_testing::Inspector store(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_EQ(store.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
                            "tile_data BLOB); CREATE TABLE metadata (name TEXT, value TEXT); "
                            "INSERT INTO metadata VALUES ('name', 'limited'), ('format', 'png'), "
                            "('bounds', '-180,-85.0511,180,85.0511'), ('minzoom', '0'), ('maxzoom', '0'), "
                            "('description', substr(hex(zeroblob(" +
                            std::to_string(length / 2 + 1) + ")), 1, " + std::to_string(length) + "));"),
              SQLITE_OK);
    const std::vector<uint8_t> tile = sqlite_testing::encodedTile(90, 120, 150);
    SqliteStatement insert;
    EXPECT_EQ(insert.prepare(store.database().get(), "INSERT INTO tiles VALUES (0, 0, 0, ?);"), SQLITE_OK);
    insert.bind(1, std::span<const uint8_t>(tile));
    EXPECT_EQ(insert.step(), SQLITE_DONE);
    return path;
}

TEST(SqliteValueLimit, TheProgramsAndGdalsConnectionsRefuseAValuePastTheLimit)
{
    fixtures::TempFolder folder;
    const std::string atLimit = tileSetWithDescription(folder, "at.mbtiles", kLoweredLimit);
    const std::string past = tileSetWithDescription(folder, "past.mbtiles", kLoweredLimit + 1);
    const fixtures::LoweredSqliteValueLimit limit(kLoweredLimit);
    const struct {
        const std::string& path;
        bool read;
    } cases[] = {{atLimit, true}, {past, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            SqliteDatabase own;
            ASSERT_EQ(own.open(c.path, SQLITE_OPEN_READONLY), SQLITE_OK);
            SqliteStatement description;
            ASSERT_EQ(description.prepare(own.get(), "SELECT value FROM metadata WHERE name = 'description';"),
                      SQLITE_OK);
            const int stepped = description.step();
            EXPECT_EQ(stepped, c.read ? SQLITE_ROW : SQLITE_TOOBIG);
            if (stepped == SQLITE_ROW) {
                EXPECT_EQ(description.columnText(0).value_or("").size(), size_t(kLoweredLimit));
            }
        }
        // GDAL's MBTiles driver reads the description with the rest of the
        // metadata: past the limit, without it.
        const GDALDatasetUniquePtr tileSet(GDALDataset::Open(c.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_NE(tileSet, nullptr);
        EXPECT_STREQ(tileSet->GetMetadataItem("name"), "limited");
        const char* description = tileSet->GetMetadataItem("description");
        EXPECT_EQ(description ? std::string(description).size() : 0, c.read ? size_t(kLoweredLimit) : 0);
    }
}

// The environment may lower the limit, never raise it: a value at or past
// 256 MiB, or none that is a positive number of bytes, leaves 256 MiB, as
// SQLite itself reports it for a connection opened afterwards.
TEST(SqliteValueLimit, TheEnvironmentLowersTheLimitButNeverRaisesIt)
{
    constexpr int kMiB = 1024 * 1024;
    const struct {
        const char* given;
        int limit;
    } cases[] = {
        {"1073741824", 256 * kMiB}, {"536870912", 256 * kMiB}, {"268435457", 256 * kMiB},
        {"268435456", 256 * kMiB},  {"4294968320", 256 * kMiB}, {"268435455", 256 * kMiB - 1},
        {"1048576", kMiB},          {"0", 256 * kMiB},          {"-1048576", 256 * kMiB},
        {"1048576x", 256 * kMiB},   {"", 256 * kMiB},
    };
    // Afterwards, the limit of the environment the test started with.
    struct Retaken {
        ~Retaken() { limitSqliteValueLength(); }
    } retaken;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("VELMORA_SQLITE_VALUE_LIMIT=") + c.given);
        {
            const fixtures::ScopedEnv given("VELMORA_SQLITE_VALUE_LIMIT", c.given);
            limitSqliteValueLength();
        }
        SqliteDatabase database;
        ASSERT_EQ(database.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
        EXPECT_EQ(sqlite3_limit(database.get(), SQLITE_LIMIT_LENGTH, -1), c.limit);
    }
}

}  // namespace
