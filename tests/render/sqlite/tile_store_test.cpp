/*
 * Checks the tile store by writing files through TileStore and reading them back through a
 * separate SQLite connection, so the expectations are about what reached the file rather than what
 * the store reports of itself. The usual path is open, insert tiles, write metadata, close,
 * inspect. The order matters: the tile views appear at a flushing close, so a test that reads them
 * must close the store first. MBTiles rows are flipped on insertion, so an expected row is often
 * 2^zoom - 1 - row. Two tests do their damage in a forked child, which reports through its exit
 * code.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/sqlite/sqlite_testing.h"
#include "render/sqlite/store_connection.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/tile_store.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"

namespace {

using sqlite_testing::Inspector;
using StoreRows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// Makes a new store. The mode does not accept a store that is already finished: opening one this
// way is refused with code 3.
constexpr int kWriteCreate = kTileStoreWrite | kTileStoreCreate;
// With the reuse flag added, an existing store is taken up again, though a file with a foreign
// layout is still refused (code 26).
constexpr int kResume = kWriteCreate | kTileStoreReuse;

// Readable characters on purpose: the blob compares as the text "tile" in query results, and as
// 74696C65 through hex().
const std::vector<uint8_t> kBytes{'t', 'i', 'l', 'e'};

// The id is built from the row as given, before any flip. The id 3/2/1 therefore stays 3/2/1 even
// when the row is stored as 6. The default transparency of 2 leaves no row in images_transparency,
// while 0 does.
TileRecord tile(int z, int x, int y, int transparency = 2)
{
    // Aggregate initialisation, so the values must keep the order of TileRecord's fields.
    return {tileIdText(z, x, y), z, x, y, kBytes, transparency};
}

// A record with every always-written key and a few optional ones.
TilesetMetadata sampleMetadata(const std::string& name)
{
    // The 13 fields set here become 13 metadata rows. A store written from this record holds 15,
    // because some unset values, such as the legend, still get a row holding NULL.
    TilesetMetadata record;
    record.name = name;
    record.description = "described";
    record.type = "baselayer";
    record.version = "1";
    record.format = "jpg";
    record.formatArguments = "-f jpeg";
    // Zooms 2 to 5 differ from the zoom of the tiles the tests insert beside this record, so a
    // zoom taken from the tiles can be told from one read out of the metadata.
    record.minZoom = 2;
    record.maxZoom = 5;
    record.bounds = {-10.5, -20.25, 30, 40};
    record.scale = 2.0;
    record.profile = "mercator";
    record.scheme = "tms";
    record.generator = "Velmora Engine";
    return record;
}

// Stores are locals of the test bodies, so they are gone before the fixture's folder is destroyed.
// The one ErrorInfo is shared by all calls of a test, so a message must be checked before the next
// call that may report into it.
class TileStoreTest : public testing::Test {
protected:
    // A failed open is recorded but does not end the test, and the result may then be null. Tests
    // in which the opening itself is in question assert on the pointer before using it.
    std::unique_ptr<TileStore> openStore(const std::string& name, int mode, int kind)
    {
        std::unique_ptr<TileStore> store;
        EXPECT_EQ(TileStore::open(&store, folder.file(name), mode, kind, &error), 0) << errorMessage(&error);
        return store;
    }

    // Takes the pointer by reference because a successful close resets it. The ASSERT leaves just
    // this helper, not the calling test, so a test goes on after a failed close with the store
    // still open.
    void closeStore(std::unique_ptr<TileStore>& store, bool flush)
    {
        ASSERT_EQ(TileStore::close(store, flush, &error), 0) << errorMessage(&error);
        EXPECT_EQ(store, nullptr);
    }

    // A store with the given tiles, closed with or without flushing.
    std::string writtenStore(const std::string& name, int kind, const std::vector<TileRecord>& tiles, bool flush)
    {
        // Tiles go in with flip 1, so for MBTiles the stored row is counted from the bottom.
        // Without flushing, the file is left as an interrupted run would leave it: tiles are
        // there, but the map and image indexes and the tile view are not.
        auto store = openStore(name, kWriteCreate, kind);
        for (const TileRecord& record : tiles) EXPECT_EQ(store->insertTile(record, 1, &error), 0) << errorMessage(&error);
        closeStore(store, flush);
        return folder.file(name);
    }

    // Declared in the fixture, so each test starts with a folder of its own and file names may
    // repeat between tests.
    fixtures::TempFolder folder;
    ErrorInfo error;
};

TEST_F(TileStoreTest, NewMbtilesStoreHasItsIdentityTablesIndexesAndView)
{
    auto store = openStore("a.mbtiles", kWriteCreate, kTileStoreMbtiles);
    EXPECT_TRUE(store->isMbtiles());
    ASSERT_EQ(store->insertTile(tile(0, 0, 0), 1, &error), 0);
    {
        // Each batch is a transaction of the rollback journal, synced to disk.
        SqliteStatement mode;
        // The statement sits in its own block so that it is destroyed before the store is closed;
        // sqlite3_close refuses a connection that still has unfinalized statements.
        ASSERT_EQ(mode.prepare(store->connection(), "PRAGMA journal_mode"), SQLITE_OK);
        ASSERT_EQ(mode.step(), SQLITE_ROW);
        EXPECT_EQ(mode.columnText(0), "delete");
        ASSERT_EQ(mode.prepare(store->connection(), "PRAGMA synchronous"), SQLITE_OK);
        ASSERT_EQ(mode.step(), SQLITE_ROW);
        // SQLite numbers the levels OFF 0, NORMAL 1, FULL 2, so anything from 1 up means that
        // commits are synced.
        EXPECT_GE(mode.columnInt(0), 1);
    }
    closeStore(store, true);

    Inspector file(folder.file("a.mbtiles"));
    EXPECT_EQ(file.number("PRAGMA application_id"), 1297105496);
    EXPECT_EQ(file.number("PRAGMA user_version"), 13000);
    EXPECT_EQ(file.text("PRAGMA journal_mode"), "delete");
    // Inspector::names sorts its result, so the expected lists here and below must be in
    // alphabetical order.
    EXPECT_EQ(file.names("table"), (Names{"images", "images_transparency", "map", "metadata"}));
    EXPECT_EQ(file.names("index"), (Names{"images_index", "images_transparency_index", "map_index", "metadata_name"}));
    EXPECT_EQ(file.names("view"), Names{"tiles"});
    // At zoom 0 there is one row and the flip maps it to itself: 2^0 - 1 - 0 = 0.
    EXPECT_EQ(file.rows("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles"),
              (StoreRows{{"0", "0", "0", "tile"}}));
}

// The tile is inserted before the metadata and the close comes last, so that the view and the
// contents row are both present when the file is inspected.
TEST_F(TileStoreTest, NewGeoPackageHasCoreTablesSpatialReferencesAndContents)
{
    auto store = openStore("a.gpkg", kWriteCreate, kTileStoreGeoPackage);
    EXPECT_FALSE(store->isMbtiles());
    EXPECT_TRUE(store->isGeoPackage());
    ASSERT_EQ(store->insertTile(tile(1, 0, 1), 1, &error), 0);
    TilesetMetadata record = sampleMetadata("Alps");
    record.crs = "EPSG:3857";
    record.extent = {-100, -200, 300, 400};
    // The numbers fit together: the matrix set is 2000 units wide, and two tiles of 256 pixels
    // make 512 pixels, so one pixel covers 2000 / 512 = 3.90625 units.
    record.tileMatrixSetBounds = {-1000, -1000, 1000, 1000};
    TilingJob::TileMatrixDescription level;
    level.zoom = 1;
    level.matrixWidth = level.matrixHeight = 2;
    level.tileWidth = level.tileHeight = 256;
    level.resolution = 3.90625;
    level.verticalResolution = 3.90625;  // rows counted from the bottom
    record.tileMatrices = {level};
    ASSERT_EQ(store->writeMetadata(record, &error), 0) << errorMessage(&error);
    closeStore(store, true);

    Inspector file(folder.file("a.gpkg"));
    EXPECT_EQ(file.number("PRAGMA application_id"), 1196444487);
    EXPECT_EQ(file.number("PRAGMA user_version"), 10200);
    // The tables are counted one by one because the file also holds the store's own tables, so the
    // full list of names would not match this one.
    for (const char* table : {"gpkg_spatial_ref_sys", "gpkg_contents", "gpkg_geometry_columns", "gpkg_tile_matrix_set",
                              "gpkg_tile_matrix", "gpkg_metadata", "gpkg_metadata_reference"}) {
        EXPECT_EQ(file.number(std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") +
                              table + "'"),
                  1)
            << table;
    }
    // srs_id sorts as a number, which puts 4326 before 900913; as text the order of the rows would
    // be different.
    EXPECT_EQ(file.rows("SELECT srs_id, organization FROM gpkg_spatial_ref_sys ORDER BY srs_id"),
              (StoreRows{{"-1", "NONE"}, {"0", "NONE"}, {"3857", "epsg"}, {"4326", "epsg"}, {"900913", "epsg"}}));
    // The standard's spelling, which validators check.
    EXPECT_EQ(file.rows("SELECT definition FROM gpkg_spatial_ref_sys WHERE srs_id IN (-1, 0)"),
              (StoreRows{{"undefined"}, {"undefined"}}));
    EXPECT_EQ(file.names("view"), Names{"package_tiles"});
    // The record's name "Alps" ends up in the description column, and its own description,
    // "described", does not appear. The identifier is the name of the view. REAL columns read as
    // text keep a decimal point, hence "-100.0".
    EXPECT_EQ(file.rows("SELECT table_name, data_type, identifier, description, min_x, max_y, srs_id FROM gpkg_contents"),
              (StoreRows{{"package_tiles", "tiles", "package_tiles", "Alps", "-100.0", "400.0", "3857"}}));
    EXPECT_EQ(file.rows("SELECT srs_id, min_x, max_y FROM gpkg_tile_matrix_set"), (StoreRows{{"3857", "-1000.0", "1000.0"}}));
    EXPECT_EQ(file.rows("SELECT zoom_level, matrix_width, pixel_x_size, pixel_y_size FROM gpkg_tile_matrix"),
              (StoreRows{{"1", "2", "3.90625", "3.90625"}}));
    // Row 1 was inserted with flip 1 and is still row 1, since the flip does not apply to
    // GeoPackage. At zoom 1 a flip would have given 0.
    EXPECT_EQ(file.rows("SELECT zoom_level, tile_column, tile_row, tile_data FROM package_tiles"),
              (StoreRows{{"1", "0", "1", "tile"}}));
}

// One combination of store kind and flip argument, with the row expected in the map table for the
// same tile 3/2/1.
struct FlipCase {
    int kind;
    int flip;
    // Text, because Inspector::rows returns each column as text.
    const char* storedRow;
};

TEST_F(TileStoreTest, MbtilesRowsAreStoredFromTheBottomAndOthersFromTheTop)
{
    // At zoom 3 there are eight rows, so row 1 from the top is 2^3 - 1 - 1 = 6 from the bottom.
    // The flip happens when the store is MBTiles and the caller asks for it; the other three cases
    // keep row 1.
    const FlipCase cases[] = {
        {kTileStoreMbtiles, 1, "6"},
        {kTileStoreMbtiles, 0, "1"},
        {kTileStoreGeoPackage, 1, "1"},
        {kTileStorePlain, 1, "1"},
    };
    int index = 0;
    for (const FlipCase& c : cases) {
        // Puts both values into one number for the failure message: the last digit is the flip,
        // the digits before it the kind.
        SCOPED_TRACE(c.kind * 10 + c.flip);
        // Each case needs a new file, because kWriteCreate refuses a finished store.
        const std::string name = "flip" + std::to_string(index++) + ".db";
        auto store = openStore(name, kWriteCreate, c.kind);
        ASSERT_EQ(store->insertTile(tile(3, 2, 1, 0), c.flip, &error), 0);
        closeStore(store, true);
        Inspector file(folder.file(name));
        // The id keeps the row as given even where tile_row was flipped, so an id cannot be used
        // to work out the stored position.
        EXPECT_EQ(file.rows("SELECT tile_id, zoom_level, tile_column, tile_row FROM map"),
                  (StoreRows{{"3/2/1", "3", "2", c.storedRow}}));
        EXPECT_EQ(file.rows("SELECT tile_id, transparency FROM images_transparency"), (StoreRows{{"3/2/1", "0"}}));
    }
}

// Runs each refusal against a file prepared beforehand, then checks that the refused files are
// unchanged and that a permitted resume still works on the finished store.
TEST_F(TileStoreTest, OpeningChecksTheFileAgainstTheMode)
{
    writtenStore("done.mbtiles", kTileStoreMbtiles, {tile(0, 0, 0)}, true);
    {
        // Both connections are confined to this block, so the files are complete and closed before
        // their bytes are recorded below.
        Inspector other(folder.file("other.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // An images table of its own making, with a row: not an unstarted store of ours.
        other.execute("CREATE TABLE images (tile_id TEXT, tile_data BLOB); INSERT INTO images VALUES ('a', x'00');");
        // Another program's MBTiles: its own tiles table, no map table.
        Inspector foreign(folder.file("foreign.mbtiles"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Carries the same application_id as a store made here, so the refusal has to come from
        // the layout and not from the id.
        foreign.execute("PRAGMA application_id = 1297105496; CREATE TABLE metadata (name TEXT, value TEXT);"
                        "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
                        "tile_data BLOB); INSERT INTO tiles VALUES (0, 0, 0, x'00');");
    }
    const std::string foreignBytes = render_testing::readText(folder.file("foreign.mbtiles"));
    const std::string otherBytes = render_testing::readText(folder.file("other.db"));
    struct OpenCase {
        const char* file;
        int mode;
        int kind;
        int code;
    };
    // The same other.db gives three different codes, depending on the mode alone: 28 for plain
    // writing, 27 for merging and 26 for resuming. Opening a finished MBTiles file as a GeoPackage
    // gives 29, and a missing file opened for reading gives 0, which is a real error code here and
    // not success.
    const OpenCase cases[] = {
        {"done.mbtiles", kWriteCreate, kTileStoreMbtiles, 3},
        {"other.db", kTileStoreWrite, kTileStoreMbtiles, 28},
        {"other.db", kTileStoreWrite | kTileStoreMerge, kTileStoreMbtiles, 27},
        {"other.db", kResume, kTileStoreMbtiles, 26},
        {"foreign.mbtiles", kResume, kTileStoreMbtiles, 26},
        {"done.mbtiles", kTileStoreWrite, kTileStoreGeoPackage, 29},
        {"missing.mbtiles", kTileStoreRead, kTileStoreMbtiles, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.mode));
        std::unique_ptr<TileStore> store;
        ErrorInfo failure;
        // Success and failure are told apart by the return value, as a failure can carry code 0.
        EXPECT_EQ(TileStore::open(&store, folder.file(c.file), c.mode, c.kind, &failure), -1);
        EXPECT_EQ(store, nullptr);
        EXPECT_EQ(failure.domain, 15);
        EXPECT_EQ(failure.code, c.code);
        if (c.code == 26) {
            // rfind with position 0 can match just at the start, so this checks that the message
            // begins with the path.
            EXPECT_EQ(std::string(errorMessage(&failure)).rfind(folder.file(c.file) + ": ", 0), 0u);
        }
    }
    // Opening for reading must not leave an empty database behind, as SQLite does when it is
    // allowed to create.
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing.mbtiles")));
    // A refused resume writes nothing into a file that is not ours.
    EXPECT_EQ(render_testing::readText(folder.file("foreign.mbtiles")), foreignBytes);
    EXPECT_EQ(render_testing::readText(folder.file("other.db")), otherBytes);

    // Resuming the finished store drops its views until the next finishing close.
    auto resumed = openStore("done.mbtiles", kResume, kTileStoreMbtiles);
    // openStore returns null after a failure, and the lines below use the pointer.
    ASSERT_NE(resumed, nullptr);
    // A second connection already sees the views gone while the store is open, so the drop was
    // committed and is not waiting in an open transaction.
    EXPECT_EQ(Inspector(folder.file("done.mbtiles")).names("view"), Names{});
    EXPECT_EQ(resumed->hasTile(0, 0, 0), 1);
    EXPECT_EQ(resumed->hasTile(1, 0, 0), 0);
    closeStore(resumed, true);
    EXPECT_EQ(Inspector(folder.file("done.mbtiles")).names("view"), Names{"tiles"});
}

TEST_F(TileStoreTest, RefusalsNameTheFileAndSqlitesReason)
{
    // The temporary stream is destroyed at the end of the statement, which writes the text out
    // before the file is opened as a store.
    std::ofstream(folder.file("notes.mbtiles")) << "a text file, not a database";
    {
        Inspector other(folder.file("other.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // An images table of its own making, with a row: not an unstarted store of ours.
        other.execute("CREATE TABLE images (tile_id TEXT, tile_data BLOB); INSERT INTO images VALUES ('a', x'00');");
    }
    struct OpenCase {
        std::string path;
        int mode;
        int code;
        const char* text;    // the catalogue's
        const char* reason;  // SQLite's, when it has one
    };
    // SQLite does not look at the header of a file until the first real access. A text file
    // therefore opens and then fails at the first commands (code 2), while a path in a missing
    // folder fails in the opening itself (code 0).
    const OpenCase cases[] = {
        {folder.file("notes.mbtiles"), kWriteCreate, 2, "Can't execute speed improvement commands.",
         "file is not a database"},
        {folder.file("notes.mbtiles"), kTileStoreRead, 2, "Can't execute speed improvement commands.",
         "file is not a database"},
        {folder.file("other.db"), kTileStoreWrite, 28, "Write operation requires", nullptr},
        {folder.file("none/a.mbtiles"), kWriteCreate, 0, "Can't open", "unable to open database file"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        std::unique_ptr<TileStore> store;
        ErrorInfo failure;
        ASSERT_EQ(TileStore::open(&store, c.path, c.mode, kTileStoreMbtiles, &failure), -1);
        EXPECT_EQ(failure.code, c.code);
        const std::string message = errorMessage(&failure);
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        // Code 28 is the store's own refusal with no SQLite error behind it, so there is no reason
        // to look for in that message.
        if (c.reason) {
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }

    // A write the file refuses (read-only) names the file and why.
    auto store = openStore("readonly.mbtiles", kWriteCreate, kTileStoreMbtiles);
    // query_only makes SQLite refuse writes on this one connection. It produces the read-only
    // error without changing file permissions, which would have no effect for a root user.
    ASSERT_EQ(sqlite3_exec(store->connection(), "PRAGMA query_only = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(store->insertTile(tile(0, 0, 0), 1, &error), -1);
    const std::string message = errorMessage(&error);
    EXPECT_NE(message.find("Can't insert"), std::string::npos) << message;
    EXPECT_NE(message.find("'" + folder.file("readonly.mbtiles") + "': attempt to write a readonly database"),
              std::string::npos)
        << message;
    ASSERT_EQ(sqlite3_exec(store->connection(), "PRAGMA query_only = 0;", nullptr, nullptr, nullptr), SQLITE_OK);
    closeStore(store, false);
}

// The flavour of a tile set comes from what it holds; only a file that tells
// nothing (missing, empty) is known by its suffix, in any case.
TEST_F(TileStoreTest, KindComesFromTheContentNotTheName)
{
    // The first two files carry the suffix of the other kind, so a decision by name would get both
    // wrong.
    writtenStore("package.mbtiles", kTileStoreGeoPackage, {tile(0, 0, 0)}, true);
    writtenStore("TILES.GPKG", kTileStoreMbtiles, {tile(0, 0, 0)}, true);
    // The temporary connection closes at the end of the statement, so the table is in the file
    // before the kind is asked for. An empty gpkg_contents table is enough to be taken for a
    // GeoPackage.
    Inspector(folder.file("foreign.gpkg"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        .execute("CREATE TABLE gpkg_contents (table_name TEXT);");
    struct KindCase {
        const char* file;
        int kind;
    };
    const KindCase cases[] = {
        {"package.mbtiles", kTileStoreGeoPackage}, {"TILES.GPKG", kTileStoreMbtiles},
        {"foreign.gpkg", kTileStoreGeoPackage},    {"missing.GPKG", kTileStoreGeoPackage},
        {"missing.Gpkg", kTileStoreGeoPackage},    {"missing.mbtiles", kTileStoreMbtiles},
    };
    for (const KindCase& c : cases) EXPECT_EQ(tileStoreKindForPath(folder.file(c.file)), c.kind) << c.file;
    // Asking for the kind of a missing file must not create it.
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing.GPKG")));
}

// Reads the same file three times, removing metadata rows in between: first complete, then without
// zooms and format, then without bounds.
TEST_F(TileStoreTest, MetadataIsReadBackWithItsDefaults)
{
    // The tile lies at zoom 4, inside the record's 2 to 5 but equal to neither end, so the
    // fallback below cannot be mistaken for the recorded values.
    auto store = openStore("m.mbtiles", kWriteCreate, kTileStoreMbtiles);
    ASSERT_EQ(store->insertTile(tile(4, 0, 0), 1, &error), 0);
    // Texts travel as bound values: quotes and SQL in them stay text.
    TilesetMetadata record = sampleMetadata("O'Brien'); DROP TABLE map;--");
    record.scheme = "xyz";
    ASSERT_EQ(store->writeMetadata(record, &error), 0) << errorMessage(&error);
    closeStore(store, true);

    Inspector file(folder.file("m.mbtiles"));
    EXPECT_EQ(file.text("SELECT value FROM metadata WHERE name = 'name'"), "O'Brien'); DROP TABLE map;--");
    // Bounds are written with six decimals, unlike the extent, which gets eight.
    EXPECT_EQ(file.text("SELECT value FROM metadata WHERE name = 'bounds'"), "-10.500000,-20.250000,30.000000,40.000000");
    EXPECT_EQ(file.text("SELECT value FROM metadata WHERE name = 'scale'"), "2.000000");
    // An unset legend still has its row, with NULL as the value, and is read back as no value
    // rather than as an empty text.
    EXPECT_EQ(file.rows("SELECT value FROM metadata WHERE name = 'legend'"), (StoreRows{{"NULL"}}));
    // The map table is still there with its tile, so the DROP TABLE inside the name was not run.
    EXPECT_EQ(file.number("SELECT count(*) FROM map"), 1);

    auto reader = openStore("m.mbtiles", kTileStoreRead, kTileStoreMbtiles);
    const auto read = reader->readMetadata(&error);
    ASSERT_NE(read, nullptr) << errorMessage(&error);
    // The file name without its folder and suffix; it is taken from the path, not from a metadata
    // row.
    EXPECT_EQ(read->basename, "m");
    EXPECT_EQ(read->name, record.name);
    EXPECT_EQ(read->format, "jpg");
    EXPECT_EQ(read->scheme, "tms");  // never read back
    EXPECT_EQ(read->minZoom, 2);
    EXPECT_EQ(read->maxZoom, 5);
    EXPECT_EQ(read->bounds, (Bounds{-10.5, -20.25, 30, 40}));
    EXPECT_DOUBLE_EQ(read->scale, 2.0);
    EXPECT_EQ(read->legend, std::nullopt);
    EXPECT_EQ(reader->tileCount(&error), 1);

    // Without zoom rows the zooms come from the tiles; without bounds the file is refused.
    Inspector(folder.file("m.mbtiles")).execute("DELETE FROM metadata WHERE name IN ('minzoom', 'maxzoom', 'format')");
    // The new store is opened before the assignment releases the old one, so two readers briefly
    // share the file.
    reader = openStore("m.mbtiles", kTileStoreRead, kTileStoreMbtiles);
    const auto defaults = reader->readMetadata(&error);
    ASSERT_NE(defaults, nullptr);
    // Both ends come from the single tile at zoom 4.
    EXPECT_EQ(defaults->minZoom, 4);
    EXPECT_EQ(defaults->maxZoom, 4);
    // The record said "jpg". With its row deleted, the format falls back to "png".
    EXPECT_EQ(defaults->format, "png");
    EXPECT_EQ(defaults->profile, "mercator");

    Inspector(folder.file("m.mbtiles")).execute("DELETE FROM metadata WHERE name = 'bounds'");
    reader = openStore("m.mbtiles", kTileStoreRead, kTileStoreMbtiles);
    // Bounds have no fallback, so the whole read fails and returns null.
    EXPECT_EQ(reader->readMetadata(&error), nullptr);
    EXPECT_EQ(error.code, 45);
    EXPECT_EQ(errorMessage(&error), "MBTiles file '" + folder.file("m.mbtiles") +
                                        "' is malformed. Missing bounds property in metadata!");
}

// Every value a description holds comes back as it was written, each
// from its own row.
TEST_F(TileStoreTest, EveryDescribedValueIsReadBackFromItsOwnRow)
{
    // No tiles are needed: the test is about the metadata table, and both stores are described but
    // left empty.
    auto store = openStore("all.mbtiles", kWriteCreate, kTileStoreMbtiles);
    TilesetMetadata record = sampleMetadata("all");
    record.legend = "legend";
    record.attribution = "attribution";
    record.minZoom = 3;
    record.maxZoom = 11;
    record.center = "1.5,2.5,7";
    record.color = "#102030";
    record.json = "{\"vector_layers\":[]}";
    record.crs = "EPSG:2193";
    record.tileMatrix = "{\"matrices\":[]}";
    // These values are exact in binary, so writing them as decimal text and reading them back
    // loses nothing and the copy can match exactly.
    record.extent = {-1.25, -2.5, 3.75, 4.125};
    record.proj4 = "+proj=tmerc";
    record.jobRecord = "{\"inputs\":[]}";
    ASSERT_EQ(store->writeMetadata(record, &error), 0) << errorMessage(&error);
    closeStore(store, true);

    // What is read back, written into another store, gives the same rows.
    auto reader = openStore("all.mbtiles", kTileStoreRead, kTileStoreMbtiles);
    const auto read = reader->readMetadata(&error);
    ASSERT_NE(read, nullptr) << errorMessage(&error);
    // The copy is written from the record just read, without changes. A value that was lost or
    // read from the wrong row would therefore show as a different row in the second file.
    auto copy = openStore("copy.mbtiles", kWriteCreate, kTileStoreMbtiles);
    ASSERT_EQ(copy->writeMetadata(*read, &error), 0) << errorMessage(&error);
    closeStore(copy, true);
    const std::string rows = "SELECT name, value FROM metadata ORDER BY name";
    const StoreRows written = Inspector(folder.file("all.mbtiles")).rows(rows);
    // The sample record sets 13 fields and this test sets 10 more, each with its own row: 13 + 10
    // = 23. The legend already had a NULL row, so adding it to a sample store would not add a row.
    EXPECT_EQ(written.size(), 23u);  // every key of the description and the job record
    EXPECT_EQ(Inspector(folder.file("copy.mbtiles")).rows(rows), written);
}

// Zoom levels are read as stores of this and other programs write them; a
// number beyond any level is refused, naming the store and the value, and
// never wraps round into a level that would pass a range check.
TEST_F(TileStoreTest, ZoomLevelsAreReadAsWrittenAndNeverWrapped)
{
    struct Case {
        const char* key;
        const char* value;
        // -1 can serve as the mark for a refusal because none of the accepted values below is -1.
        int read;  // the level read; -1: refused
    };
    // The refused values are chosen so that a narrowing conversion would hide them: 4294967296 is
    // 2^32 and would wrap to 0, and 4294967300 would wrap to 4, both ordinary levels. 2147483647
    // and 2147483648 lie on either side of the largest int, so they mark the exact limit.
    const Case cases[] = {
        {"maxzoom", "14", 14},
        {"maxzoom", "14.0", 14},
        {"minzoom", " +3", 3},
        {"maxzoom", "1e1", 10},
        {"maxzoom", "2147483647", 2147483647},  // a level the callers' range checks refuse
        {"minzoom", "-2147483648", std::numeric_limits<int>::min()},
        {"maxzoom", "2147483648", -1},
        {"maxzoom", "4294967296", -1},
        {"maxzoom", "-4294967296", -1},
        {"minzoom", "4294967300", -1},
        {"minzoom", "1e300", -1},
        {"maxzoom", "99999999999999999999999999999999999999999999", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Key and value together are different for each case, so each case gets its own file.
        const std::string name = std::string(c.key) + c.value + ".mbtiles";
        auto store = openStore(name, kWriteCreate, kTileStoreMbtiles);
        ASSERT_EQ(store->writeMetadata(sampleMetadata("zooms"), &error), 0) << errorMessage(&error);
        closeStore(store, true);
        // The value is put in through a second connection, because TilesetMetadata holds the zooms
        // as numbers and could not carry texts such as "14.0" or " +3".
        Inspector(folder.file(name)).execute(std::string("UPDATE metadata SET value = '") + c.value +
                                             "' WHERE name = '" + c.key + "'");

        auto reader = openStore(name, kTileStoreRead, kTileStoreMbtiles);
        const auto read = reader->readMetadata(&error);
        if (c.read != -1) {
            ASSERT_NE(read, nullptr) << errorMessage(&error);
            EXPECT_EQ(std::string(c.key) == "minzoom" ? read->minZoom : read->maxZoom, c.read);
            continue;
        }
        EXPECT_EQ(read, nullptr);
        // Values longer than 40 characters are quoted cut short. Given a char pointer, the
        // constructor's second argument is the number of characters to take, not a position to
        // start from.
        const std::string value = std::string(c.value).size() > 40 ? std::string(c.value, 40) + "..." : c.value;
        // The message is fetched only when an error is set, because building a std::string from a
        // null pointer is undefined.
        EXPECT_EQ(std::string(hasError(&error) ? errorMessage(&error) : ""),
                  folder.file(name) + ": Its " + c.key + " \"" + value +
                      "\" lies beyond any zoom level a tile set can have.");
    }
}

TEST_F(TileStoreTest, GeoPackageGetsTheCoordinateSystemOfItsCrs)
{
    // Uses a system that a new GeoPackage does not list, so its row in gpkg_spatial_ref_sys has to
    // be added when the metadata is written.
    auto store = openStore("nz.gpkg", kWriteCreate, kTileStoreGeoPackage);
    TilesetMetadata record = sampleMetadata("NZ");
    record.crs = "EPSG:2193";
    record.tileMatrix = "[]";
    record.extent = {1, 2, 3, 4};
    record.tileMatrixSetBounds = {274000, 3087000, 3327000, 7173000};
    TilingJob::TileMatrixDescription level;
    level.zoom = 0;
    level.matrixWidth = level.matrixHeight = 1;
    level.tileWidth = level.tileHeight = 256;
    level.resolution = 8960;
    // The sign tells the direction in which rows are counted and is not stored: pixel_y_size is
    // 8960.0 here, and a positive resolution likewise gives a positive size.
    level.verticalResolution = -8960;  // rows counted from the top
    record.tileMatrices = {level};
    ASSERT_EQ(store->writeMetadata(record, &error), 0) << errorMessage(&error);
    ASSERT_EQ(store->writeMetadata(record, &error), 0) << errorMessage(&error);  // the row is not added twice
    // Read through the same open store, so the system id is available before the finishing close.
    EXPECT_EQ(store->readMetadata(&error)->srsId, 2193);
    closeStore(store, true);

    Inspector file(folder.file("nz.gpkg"));
    EXPECT_EQ(file.rows("SELECT srs_name, organization, organization_coordsys_id FROM gpkg_spatial_ref_sys "
                        "WHERE srs_id = 2193"),
              (StoreRows{{"EPSG:2193", "epsg", "2193"}}));
    EXPECT_NE(file.text("SELECT definition FROM gpkg_spatial_ref_sys WHERE srs_id = 2193").find("2193"),
              std::string::npos);
    EXPECT_EQ(file.rows("SELECT pixel_x_size, pixel_y_size FROM gpkg_tile_matrix"), (StoreRows{{"8960.0", "8960.0"}}));
    EXPECT_EQ(file.text("SELECT srs_id FROM gpkg_contents"), "2193");
    EXPECT_EQ(file.text("SELECT value FROM metadata WHERE name = 'extent'"),
              "1.00000000,2.00000000,3.00000000,4.00000000");

    auto reader = openStore("nz.gpkg", kTileStoreRead, kTileStoreGeoPackage);
    // The sample record says "tms", yet a GeoPackage reads back as "xyz": the scheme follows from
    // the kind of store and not from the metadata row.
    EXPECT_EQ(reader->readMetadata(&error)->scheme, "xyz");
}

// Breaks the second write in the middle with a trigger, then checks through the store and through
// the file that the first description is complete.
TEST_F(TileStoreTest, MetadataIsReplacedWholeOrNotAtAll)
{
    auto store = openStore("atomic.mbtiles", kWriteCreate, kTileStoreMbtiles);
    // This write has to be committed by the time it returns; otherwise the other connection could
    // not get the lock to create the trigger.
    ASSERT_EQ(store->writeMetadata(sampleMetadata("first"), &error), 0);
    // A failure after the bounds row: the earlier rows must all stay.
    ASSERT_EQ(Inspector(folder.file("atomic.mbtiles"))
                  .execute("CREATE TRIGGER refuse BEFORE INSERT ON metadata WHEN NEW.name = 'generator' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
              SQLITE_OK);
    // The trigger lets the rows before 'generator' through and aborts at that one, so the old rows
    // have been replaced in part when the error comes.
    EXPECT_EQ(store->writeMetadata(sampleMetadata("second"), &error), -1);
    EXPECT_EQ(error.domain, 15);
    EXPECT_EQ(error.code, 24);
    EXPECT_EQ(std::string(errorMessage(&error)),
              "Can't write metadata: 'refused'\n'" + folder.file("atomic.mbtiles") + "'");
    // Read on the connection that failed, which shows that it was rolled back and can still be
    // used.
    EXPECT_EQ(store->readMetadata(&error)->name, "first");
    closeStore(store, true);

    Inspector file(folder.file("atomic.mbtiles"));
    EXPECT_EQ(file.text("SELECT value FROM metadata WHERE name = 'name'"), "first");
    // One bounds row: the first was neither lost nor joined by one from the failed write.
    EXPECT_EQ(file.number("SELECT count(*) FROM metadata WHERE name = 'bounds'"), 1);
    EXPECT_EQ(file.number("SELECT count(*) FROM metadata"), 15);
}

TEST_F(TileStoreTest, ABusyFileFailsWithinBoundedTimeNamingTheFile)
{
    auto store = openStore("busy.mbtiles", kWriteCreate, kTileStoreMbtiles);
    // Kept short so that the two refused calls below end quickly, far inside the minute of the
    // backstop.
    store->setBusyTimeout(std::chrono::milliseconds(100));
    Inspector other(folder.file("busy.mbtiles"));
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until its first
    // statement, and the store would not be blocked.
    ASSERT_EQ(other.execute("BEGIN IMMEDIATE"), SQLITE_OK);

    // Should the store wait for the lock without its bound, the other's
    // transaction ends after a minute: the calls then succeed.
    fixtures::Backstop backstop(std::chrono::minutes(1), [&other] { other.execute("COMMIT"); });
    EXPECT_EQ(store->insertTile(tile(0, 0, 0), 1, &error), -1);
    // A lock failure on insertion is reported in domain 1, unlike the domain 15 of the refused
    // openings and the failed metadata write.
    EXPECT_EQ(error.domain, 1);
    EXPECT_NE(std::string(errorMessage(&error)).find(folder.file("busy.mbtiles")), std::string::npos);
    EXPECT_NE(std::string(errorMessage(&error)).find("locked"), std::string::npos);
    // A separate error, so that the file name found in it cannot be left over from the insertion
    // that failed before.
    ErrorInfo metadataError;
    EXPECT_EQ(store->writeMetadata(sampleMetadata("x"), &metadataError), -1);
    EXPECT_NE(std::string(errorMessage(&metadataError)).find(folder.file("busy.mbtiles")), std::string::npos);
    // False means that the backstop had not fired, so both calls gave up by themselves.
    EXPECT_FALSE(backstop.dismiss()) << "the store waited for the lock beyond its bound";

    ASSERT_EQ(other.execute("COMMIT"), SQLITE_OK);
    // The same tile is inserted again on the same store, so the earlier failure must have left
    // neither a part of it nor a broken transaction.
    EXPECT_EQ(store->insertTile(tile(0, 0, 0), 1, &error), 0) << errorMessage(&error);
    closeStore(store, true);
    EXPECT_EQ(other.number("SELECT count(*) FROM tiles"), 1);
}

// Lets a child process die with a batch open, checks what SQLite recovers, and then completes the
// store as a resumed run would.
TEST_F(TileStoreTest, AKilledWriterLeavesAConsistentStoreThatResumes)
{
    const std::string path = folder.file("killed.mbtiles");
    constexpr int kTiles = 1200;
    // A process is needed because the death must skip destructors, which would otherwise close the
    // store in good order.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Tiles large enough that the open batch spills into the file
        // before the process dies: only the journal can undo that.
        const std::vector<uint8_t> large(20000, 7);
        std::unique_ptr<TileStore> store;
        // The child reports by exit code, 2 for opening and 3 for inserting, since a failed
        // expectation recorded in its copy of the test state would not reach the parent.
        if (TileStore::open(&store, path, kWriteCreate, kTileStoreMbtiles, nullptr) != 0) _exit(2);
        for (int i = 0; i < kTiles; ++i) {
            const TileRecord record{tileIdText(11, i, 0), 11, i, 0, large, 2};
            if (store->insertTile(record, 1, nullptr) != 0) _exit(3);
        }
        _exit(0);  // killed: no close, no destructors, a transaction still open
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The journal left behind shows that the child died inside a transaction that had already
    // touched the file; without it, the recovery below would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));

    {
        Inspector file(path);
        // The first read finds the leftover journal and rolls the unfinished batch back. The
        // inspector opens for reading and writing by default, which this rollback needs.
        EXPECT_EQ(file.text("PRAGMA integrity_check"), "ok");
        const long long kept = file.number("SELECT count(*) FROM map");
        // At least one full batch was committed and the last one was lost, so the count lies
        // between kBatchRows and 1199.
        EXPECT_GE(kept, StoreConnection::kBatchRows);
        EXPECT_LT(kept, kTiles);
        // An image and its map row belong to the same transaction, so neither table may be ahead
        // of the other.
        EXPECT_EQ(file.number("SELECT count(*) FROM images"), kept);
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));

    auto store = openStore("killed.mbtiles", kResume, kTileStoreMbtiles);
    int written = 0;
    for (int i = 0; i < kTiles; ++i) {
        // hasTile takes the row as stored. The tiles were inserted at row 0 with flip 1, which at
        // zoom 11 is 2^11 - 1 - 0 = 2047.
        if (store->hasTile(11, i, (1 << 11) - 1) == 1) continue;
        ASSERT_EQ(store->insertTile(tile(11, i, 0), 1, &error), 0) << errorMessage(&error);
        ++written;
    }
    // Makes sure that the resume had something to do, so the final count of 1200 is not just what
    // the child left.
    EXPECT_GT(written, 0);
    closeStore(store, true);
    Inspector file(path);
    EXPECT_EQ(file.number("SELECT count(*) FROM tiles"), kTiles);
}

// A store whose making fails part way (here: the file may not grow past a
// few pages) is left without any of its layout, never with a part of it
// that a resume would take for another program's file.
TEST_F(TileStoreTest, AStoreIsMadeWholeOrNotAtAll)
{
    for (const int kind : {kTileStoreMbtiles, kTileStoreGeoPackage}) {
        SCOPED_TRACE(kind);
        const std::string path = folder.file(kind == kTileStoreMbtiles ? "cut.mbtiles" : "cut.gpkg");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Going over the size limit sends SIGXFSZ, which ends the process by default. Ignored,
            // the write fails with an error instead, and SQLite gets the chance to roll back.
            signal(SIGXFSZ, SIG_IGN);
            // 4 * 4096 = 16384 bytes, too few for the layout of either kind. The limit is set in
            // the child, so the parent and the other tests are not affected.
            constexpr rlim_t kFewPages = 4 * 4096;
            const rlimit limit{kFewPages, kFewPages};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
            std::unique_ptr<TileStore> store;
            // The meaning is turned round: a failed open is the expected outcome and exits with 0,
            // a successful one with 3.
            _exit(TileStore::open(&store, path, kWriteCreate, kind, nullptr) == 0 ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the store was made in spite of the limit";
        // The inspector opens without the create flag, so the file itself must exist, just without
        // any tables.
        EXPECT_EQ(Inspector(path).names("table"), Names{});
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    }
}

// Starts from a store closed without flushing and adds by hand what a stopped run can leave, then
// resumes and writes the missing tile again.
TEST_F(TileStoreTest, ResumeRewritesATileLeftWithoutItsMapRowAndLooksUpByIndex)
{
    const std::string path = writtenStore("orphan.mbtiles", kTileStoreMbtiles, {tile(1, 0, 0), tile(1, 1, 0)}, false);
    {
        // A stopped run left an image row without its map row.
        Inspector file(path);
        // The single zero byte differs from the tile's real content, so the hex values at the end
        // tell whether the leftover image was replaced.
        ASSERT_EQ(file.execute("INSERT INTO images (tile_id, tile_data) VALUES ('1/0/1', x'00')"), SQLITE_OK);
        ASSERT_EQ(file.execute("INSERT INTO images_transparency VALUES ('1/0/1', 0)"), SQLITE_OK);
        // An unflushed close has not built the map and image indexes.
        EXPECT_EQ(file.names("index"), Names{"metadata_name"});
    }
    auto store = openStore("orphan.mbtiles", kResume, kTileStoreMbtiles);
    // Asked through another connection while the store is open, so the index was created and
    // committed on resuming, not at the finishing close.
    const StoreRows plan = Inspector(path).rows(
        "EXPLAIN QUERY PLAN SELECT tile_id FROM map WHERE zoom_level = 1 AND tile_column = 0 AND tile_row = 0;");
    ASSERT_FALSE(plan.empty());
    // The last column of EXPLAIN QUERY PLAN is its readable detail, which names the index used for
    // the search.
    EXPECT_NE(plan.front().back().find("INDEX map_index"), std::string::npos) << plan.front().back();

    EXPECT_EQ(store->hasTile(1, 0, 1), 1);  // 1/0/0 stored from the bottom
    // Stored row 0 belongs to tile 1/0/1, which has an image but no map row. The map decides, so
    // the tile counts as missing and will be written again.
    EXPECT_EQ(store->hasTile(1, 0, 0), 0);
    // An image with this id exists already, so the insertion has to replace it rather than fail or
    // leave a second one.
    ASSERT_EQ(store->insertTile(tile(1, 0, 1), 1, &error), 0) << errorMessage(&error);
    closeStore(store, true);

    Inspector file(path);
    EXPECT_EQ(file.rows("SELECT tile_id, hex(tile_data) FROM images ORDER BY tile_id"),
              (StoreRows{{"1/0/0", "74696C65"}, {"1/0/1", "74696C65"}, {"1/1/0", "74696C65"}}));
    // The leftover row said 0. The new tile has transparency 2, which is expressed by having no
    // row, so the old one must be removed.
    EXPECT_EQ(file.number("SELECT count(*) FROM images_transparency"), 0);
    EXPECT_EQ(file.names("index"), (Names{"images_index", "images_transparency_index", "map_index", "metadata_name"}));
}

// Four handles share the owner's connection and write at the same time; the count at the end shows
// whether a tile was lost.
TEST_F(TileStoreTest, SharedHandlesWriteFromManyThreadsThroughOneConnection)
{
    auto owner = openStore("threads.mbtiles", kWriteCreate, kTileStoreMbtiles);
    constexpr int kWorkers = 4;
    constexpr int kTilesEach = 300;
    std::vector<std::unique_ptr<TileStore>> handles(kWorkers);
    for (auto& handle : handles) ASSERT_EQ(TileStore::openShared(&handle, *owner, 0, 0, &error), 0);
    EXPECT_TRUE(handles.front()->isShared());
    EXPECT_EQ(handles.front()->path(), owner->path());

    std::vector<std::thread> workers;
    // Sized before the threads start, and each thread writes to its own element, so the counters
    // need no lock.
    std::vector<int> failures(kWorkers, 0);
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is captured by value because the loop goes on changing it; everything
        // else is shared by reference.
        workers.emplace_back([&, w] {
            for (int i = 0; i < kTilesEach; ++i)
                failures[w] += handles[w]->insertTile(tile(12, w, i), 1, nullptr) != 0;
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures, std::vector<int>(kWorkers, 0));

    // The owner cannot close the connection while a shared handle uses it.
    EXPECT_EQ(TileStore::close(owner, true, &error), -1);
    EXPECT_EQ(error.code, 1);
    // A refused close leaves the owner's pointer set, so it can be closed again once the handles
    // are gone.
    ASSERT_NE(owner, nullptr);
    // The shared handles go first; the owner's close succeeds only after them.
    for (auto& handle : handles) ASSERT_EQ(TileStore::close(handle, true, &error), 0);
    closeStore(owner, true);
    Inspector file(folder.file("threads.mbtiles"));
    EXPECT_EQ(file.number("SELECT count(*) FROM tiles"), kWorkers * kTilesEach);
}

// A full disk while the contents row is written makes SQLite undo the
// whole finishing transaction (as RAISE(ROLLBACK) does here). The close
// then fails with that reason and the file's name, not with the COMMIT that
// found nothing to commit, and the store stays open to be closed again.
TEST_F(TileStoreTest, FinishUndoneBySqliteFailsWithItsReason)
{
    const std::string path = folder.file("undone.gpkg");
    auto store = openStore("undone.gpkg", kWriteCreate, kTileStoreGeoPackage);
    ASSERT_EQ(store->writeMetadata(sampleMetadata("Alps"), &error), 0) << errorMessage(&error);
    ASSERT_EQ(store->insertTile(tile(1, 0, 1), 1, &error), 0);
    // Ends the open batch. Its write lock would otherwise keep the second connection from creating
    // the trigger.
    ASSERT_EQ(store->commit(&error), 0);
    // ROLLBACK undoes the entire transaction, whereas ABORT would undo just the failing statement
    // and leave the transaction open.
    ASSERT_EQ(Inspector(path).execute("CREATE TRIGGER full BEFORE INSERT ON gpkg_contents "
                                      "BEGIN SELECT RAISE(ROLLBACK, 'database or disk is full'); END;"),
              SQLITE_OK);
    EXPECT_EQ(TileStore::close(store, true, &error), -1);
    // The GNU form of ?: gives an empty text when there is no message, since a std::string cannot
    // be made from a null pointer.
    const std::string message = errorMessage(&error) ?: "";
    EXPECT_NE(message.find("database or disk is full"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(message.find("no transaction"), std::string::npos) << message;
    ASSERT_NE(store, nullptr);
    // The views made earlier in the finishing transaction were undone together with the contents
    // row.
    EXPECT_EQ(Inspector(path).names("view"), Names{});

    ASSERT_EQ(Inspector(path).execute("DROP TRIGGER full;"), SQLITE_OK);
    // Removes the first failure, so a message printed by the second close can only be its own.
    clearError(&error);
    closeStore(store, true);
    Inspector file(path);
    EXPECT_EQ(file.names("view"), (Names{"package_tiles"}));
    EXPECT_EQ(file.number("SELECT count(*) FROM package_tiles"), 1);
}

// The first call sees one tile and the second sees two, so the final rows show that the later call
// replaced the earlier snapshot.
TEST_F(TileStoreTest, MbtilesCompatibleViewIsASnapshotRebuiltOnRequest)
{
    auto store = openStore("compat.gpkg", kWriteCreate, kTileStoreGeoPackage);
    ASSERT_EQ(store->insertTile(tile(1, 0, 0), 1, &error), 0);
    ASSERT_EQ(store->createMbtilesCompatibleView(&error), 0) << errorMessage(&error);
    ASSERT_EQ(store->insertTile(tile(1, 1, 1), 1, &error), 0);
    ASSERT_EQ(store->createMbtilesCompatibleView(&error), 0) << errorMessage(&error);
    closeStore(store, true);

    Inspector file(folder.file("compat.gpkg"));
    // The package counts rows from the top and this view from the bottom: at zoom 1, row 0 becomes
    // 1 and row 1 becomes 0.
    EXPECT_EQ(file.rows("SELECT zoom_level, tile_column, tile_row FROM tiles ORDER BY tile_column"),
              (StoreRows{{"1", "0", "1"}, {"1", "1", "0"}}));
    EXPECT_EQ(file.names("view"), (Names{"package_tiles", "tiles"}));
    // Still one index after two builds, so rebuilding neither fails on the existing one nor leaves
    // another.
    EXPECT_EQ(file.number("SELECT count(*) FROM sqlite_master WHERE name = 'mbmap_index'"), 1);
}

// Builds a background tile by hand beside an ordinary one, then reads both back in merge mode.
TEST_F(TileStoreTest, MergeReadsGiveTheBackgroundWithoutIdOrBytes)
{
    auto store = openStore("merge.mbtiles", kWriteCreate, kTileStoreMbtiles);
    const TileRecord background{std::string(kBackgroundTileId), 0, 0, 0, kBytes, 1};
    // The image, its transparency and its map row are written by separate calls because the
    // background image is stored under its own id, while its map row points to it from another
    // position.
    ASSERT_EQ(store->writeImage(background, 0, &error), 0);
    ASSERT_EQ(store->setTransparency(background, &error), 0);
    // Row 1 at zoom 2 with flip 1 is stored as 2^2 - 1 - 1 = 2, the row that readMergeTile asks
    // for below.
    ASSERT_EQ(store->writeMapRow({std::string(kBackgroundTileId), 2, 1, 1, {}, 2}, 0, 1, &error), 0);
    ASSERT_EQ(store->insertTile(tile(2, 0, 0), 1, &error), 0);
    ASSERT_EQ(store->writeMetadata(sampleMetadata("merge"), &error), 0);
    closeStore(store, true);

    auto base = openStore("merge.mbtiles", kTileStoreRead | kTileStoreWrite | kTileStoreMerge, kTileStoreMbtiles);
    MergeTile found;
    EXPECT_EQ(base->readMergeTile(&found, 2, 1, 2), SQLITE_ROW);  // stored from the bottom
    EXPECT_EQ(found.tileId, std::nullopt);
    EXPECT_TRUE(found.data.empty());
    // The same object is used again, so this read has to set the id and the bytes that the
    // background left empty. Tile 2/0/0 is stored in row 2^2 - 1 - 0 = 3.
    EXPECT_EQ(base->readMergeTile(&found, 2, 0, 3), SQLITE_ROW);
    EXPECT_EQ(found.tileId, "2/0/0");
    EXPECT_EQ(found.data, kBytes);
    // SQLITE_DONE means that no tile is stored there, which keeps a missing tile apart from a
    // background tile, although neither brings any bytes.
    EXPECT_EQ(base->readMergeTile(&found, 2, 3, 3), SQLITE_DONE);
    // With an id, the transparency is looked up by that id and gives the 1 set above. Without one,
    // the next line finds the tile by position, and 2 is the answer for a tile with no
    // transparency row.
    EXPECT_EQ(base->transparency({std::string(kBackgroundTileId), 0, 0, 0, {}, 2}), 1);
    EXPECT_EQ(base->transparency({std::nullopt, 2, 0, 3, {}, 2}), 2);
    EXPECT_EQ(base->tileCount(&error), 2);

    std::unique_ptr<TileStore> copy;
    // The new store takes its kind and its description from the base, which must stay open during
    // the call.
    ASSERT_EQ(TileStore::createWithMetadataOf(&copy, *base, folder.file("copy.mbtiles"), &error), 0)
        << errorMessage(&error);
    EXPECT_EQ(copy->kind(), kTileStoreMbtiles);
    closeStore(copy, true);
    closeStore(base, false);
    // The same 15 rows as a store written directly from the sample record, so the copy also kept
    // the rows whose value is NULL.
    EXPECT_EQ(Inspector(folder.file("copy.mbtiles")).number("SELECT count(*) FROM metadata"), 15);
    EXPECT_EQ(Inspector(folder.file("copy.mbtiles")).text("SELECT value FROM metadata WHERE name = 'name'"), "merge");
}

}  // namespace
