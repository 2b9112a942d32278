// The previews of tile sets that GDAL made: their documents, their style and
// their stored tiles, and the files edited into shapes that once went wrong.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <memory>

#include "app/framework/common_exception.h"
#include "preview/sources/packages/geopackage_source.h"
#include "preview/sources/packages/mbtiles_source.h"
#include "preview/sources/packages/package_fixtures.h"
#include "guitestkit/message_capture.h"

namespace {

// Builds a preview source on the file with port 0 and no background layer, then opens it with
// init(). It returns the concrete type, so a test can call methods such as vectorLayers() or
// attribution(). Whatever init() throws passes through to the test, which is why the refusal test
// builds its sources itself.
template <class Source>
std::unique_ptr<Source> opened(const std::string& path)
{
    auto source = std::make_unique<Source>(QString::fromStdString(path), 0, nullptr);
    source->init();
    return source;
}

// Returns void because ASSERT_EQ needs that. A failed statement ends only this helper, so the
// calling test is marked failed but still runs on with the file as it is. executeSql answers an
// empty string on success.
void execute(const std::string& path, const char* sql) { ASSERT_EQ(fixtures::executeSql(path, sql), "") << sql; }

// One entry for every style layer, in style order and with repeats kept. An expected empty list
// therefore means that the style has no layers at all.
QStringList sourceLayersOf(const StyleJSON& style)
{
    QStringList names;
    for (const StyleLayer& layer : style.layers()) names << layer.sourceLayer();
    return names;
}

TEST(PackageSources, VectorMBTilesKeepTheirLayerNamesAndStyleOnlyTheirLayers)
{
    const struct {
        const char* layer;
        QStringList styled;  // the source-layer of every style layer
    } cases[] = {
        {"water", {"water"}},
        // Not Latin-1 friendly once read as UTF-8 bytes: the name must come
        // back whole, and no base layer draws it.
        {"gewässer", {}},
        {"水域", {}},
    };
    fixtures::TempFolder folder;
    // Numbers the files, so every case gets a tile set and a GeoJSON input of its own in the
    // shared folder.
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const std::string path = previewtest::vectorMBTiles(folder, c.layer, std::to_string(++made) + ".mbtiles");
        ASSERT_FALSE(path.empty());
        const auto source = opened<MBTilesSource>(path);
        EXPECT_TRUE(source->isVector());
        EXPECT_EQ(source->ext(), ".pbf");
        // Has to be an ASSERT: first() on the next line must not be called on an empty list.
        ASSERT_EQ(source->tileJSON().vectorLayers().size(), 1);
        // Both sides must be decoded as UTF-8. Taken as Latin-1, "gewässer" would come out with
        // nine characters instead of eight, since its "ä" is two bytes.
        EXPECT_EQ(source->tileJSON().vectorLayers().first().id(), QString::fromUtf8(c.layer));
        EXPECT_TRUE(source->vectorLayers().contains(QString::fromUtf8(c.layer)));
        const StyleJSON style = source->styleJSON();
        EXPECT_EQ(sourceLayersOf(style), c.styled);
        EXPECT_EQ(style.name(), "MBTiles source");
        EXPECT_EQ(style.sources().value("file").type(), "vector");
        // The port in the address is the 0 that opened() passes, and the uid in the path is the
        // source's own.
        EXPECT_EQ(style.sources().value("file").url(),
                  "http://127.0.0.1:0/sources/" + source->uid() + "/tile.json");
    }
}

TEST(PackageSources, MBTilesMetadataVariants)
{
    const struct {
        const char* edit;
        // Negative values are markers: -1 means unchanged by the edit, and -2 in minZoom means the
        // level of the stored tiles. A width of -1 stands for 256 shifted by the stored level.
        // Other widths are 256 · 2^maxZoom, so zoom 5 gives 8192 and zoom 14 gives 4194304, until
        // the int limit caps them.
        int minZoom, maxZoom, width;
        double scale;
        bool world;  // the map extent is the whole Web Mercator square
    } cases[] = {
        {"SELECT 1", -1, -1, -1, 1.0, false},
        // Without a maximum both zooms come from the stored tiles (GDAL
        // stores one level).
        {"DELETE FROM metadata WHERE name = 'maxzoom'; UPDATE metadata SET value = '9' WHERE name = 'minzoom'", -2,
         -1, -1, 1.0, false},
        {"INSERT INTO metadata VALUES ('scale', '2')", -1, -1, -1, 2.0, false},
        {"UPDATE metadata SET value = '5' WHERE name = 'maxzoom'", -1, 5, 8192, 1.0, false},
        // Levels as other programs write them, and as the core reads them.
        {"UPDATE metadata SET value = '14.0' WHERE name = 'maxzoom'; UPDATE metadata SET value = ' 3.9' WHERE "
         "name = 'minzoom'",
         3, 14, 4194304, 1.0, false},
        {"DELETE FROM metadata WHERE name IN ('minzoom', 'maxzoom'); "
         "INSERT OR REPLACE INTO metadata VALUES ('json', '{\"minzoom\": 1, \"maxzoom\": 6.0}')",
         1, 6, 16384, 1.0, false},
        // 256 · 2^23 and deeper no longer fit in an int: the widest an int holds.
        {"UPDATE metadata SET value = '23' WHERE name = 'maxzoom'", -1, 23, 2147483647, 1.0, false},
        {"UPDATE metadata SET value = '27' WHERE name = 'maxzoom'", -1, 27, 2147483647, 1.0, false},
        {"UPDATE metadata SET value = '-180,-85.0511287798,180,85.0511287798' WHERE name = 'bounds'", -1, -1, -1,
         1.0, true},
    };
    fixtures::TempFolder folder;
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        const std::string path = previewtest::rasterMBTiles(folder, std::to_string(++made) + ".mbtiles");
        ASSERT_FALSE(path.empty());
        // Opened before the edit, so its zooms are the ones GDAL wrote. The cases that leave a
        // zoom alone are compared with them, which spares the test from fixing GDAL's choice of
        // level.
        const auto plain = opened<MBTilesSource>(path);
        execute(path, c.edit);
        const auto source = opened<MBTilesSource>(path);
        // GDAL stores a single level, so the unedited maximum is also the level of the stored
        // tiles.
        const int stored = plain->maxZoom();
        // Three ways to the expected minimum: -2 takes the stored level, zero or more is used as
        // written, and -1 takes the unedited minimum. The value ' 3.9' is expected to be cut to 3,
        // not rounded to 4.
        EXPECT_EQ(source->minZoom(), c.minZoom == -2 ? stored : c.minZoom >= 0 ? c.minZoom : plain->minZoom());
        EXPECT_EQ(source->maxZoom(), c.maxZoom < 0 ? stored : c.maxZoom);
        // The shift is only done for the shallow level GDAL chose. The deep cases carry their
        // width as a literal, because 256 << 23 is 2147483648, one more than an int holds.
        EXPECT_EQ(source->width(), c.width < 0 ? 256 << stored : c.width);
        EXPECT_DOUBLE_EQ(source->scale(), c.scale);
        if (!c.world) {
            continue;
        }
        // Four numbers in brackets, each with exactly nine decimals. The group takes either ", "
        // or the closing bracket at the end of the text after each number, so a tenth decimal or a
        // fifth number fails the match.
        static const QRegularExpression nineDecimals(QStringLiteral("^\\[(-?\\d+\\.\\d{9}(, |\\]$)){4}"));
        EXPECT_TRUE(nineDecimals.match(source->mapExtent()).hasMatch()) << source->mapExtent().toStdString();
        // normalized() swaps the edges where needed, so left and top are the smaller coordinates
        // whichever way up the rectangle is stored.
        const QRectF area = source->extentRect().normalized();
        // Negating right and bottom lets one expected value serve all four sides. 20037508.34 m is
        // half the width of the Web Mercator square, which 180 degrees of longitude and about
        // 85.05 degrees of latitude reach.
        for (double side : {area.left(), area.top(), -area.right(), -area.bottom()}) EXPECT_NEAR(side, -20037508.34, 0.01);
    }
}

// What the console programs refuse is refused here too, naming the file:
// a description larger than 16 MB in one row or in several, and a zoom
// level that an int cannot hold.
TEST(PackageSources, DescriptionsPastTheBoundAndWrappingLevelsAreRefusedNamingTheFile)
{
    const char* const tooLarge = "Its description holds more than 16 MB, the most a tile-set description may hold.";
    fixtures::TempFolder folder;
    // hex() writes two characters for each byte, so zeroblob(9000000) becomes 18,000,000
    // characters, past the bound, and zeroblob(3000000) becomes 6,000,000. The refused levels lie
    // just outside an int: 2147483648 is one above its maximum and -2147483649 one below its
    // minimum. 4294967296 is 2^32, which would turn into level 0 if it were cut to 32 bits.
    const struct {
        bool mbtiles;
        const char* edit;
        std::string message;  // after the path and ": "; empty: opens
    } cases[] = {
        {true, "INSERT OR REPLACE INTO metadata VALUES ('legend', hex(zeroblob(9000000)))", tooLarge},
        {true, "INSERT OR REPLACE INTO metadata VALUES ('json', hex(zeroblob(9000000)))", tooLarge},
        // Three rows of 6 MB, each within the bound, together past it.
        {true,
         "INSERT OR REPLACE INTO metadata VALUES ('legend', hex(zeroblob(3000000))), "
         "('attribution', hex(zeroblob(3000000))), ('center', hex(zeroblob(3000000)))",
         tooLarge},
        // Rows the preview does not read cost nothing.
        {true, "INSERT INTO metadata VALUES ('other', hex(zeroblob(9000000)))", ""},
        {true, "UPDATE metadata SET value = '2147483648' WHERE name = 'maxzoom'",
         "Its maxzoom \"2147483648\" lies beyond any zoom level a tile set can have."},
        {true,
         "DELETE FROM metadata WHERE name = 'minzoom'; "
         "INSERT OR REPLACE INTO metadata VALUES ('json', '{\"minzoom\": -2147483649}')",
         "Its minzoom \"-2147483649\" lies beyond any zoom level a tile set can have."},
        {false,
         "CREATE TABLE metadata (name TEXT, value TEXT); "
         "INSERT INTO metadata VALUES ('attribution', hex(zeroblob(9000000)))",
         tooLarge},
        {false, "INSERT INTO gpkg_tile_matrix VALUES ('g', 4294967296, 1, 1, 256, 256, 1, 1)",
         "Its maxzoom \"4294967296\" lies beyond any zoom level a tile set can have."},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        // The flag picks the file extension, the fixture and the source class, and the three have
        // to agree.
        const std::string name = std::to_string(++made) + (c.mbtiles ? ".mbtiles" : ".gpkg");
        const std::string path =
            c.mbtiles ? previewtest::rasterMBTiles(folder, name) : previewtest::rasterGeoPackage(folder, name);
        ASSERT_FALSE(path.empty());
        execute(path, c.edit);
        // Only built here and not yet opened: init() is the call that may throw, and it has to run
        // inside the try block below.
        std::unique_ptr<ViewerSource> source;
        if (c.mbtiles) source = std::make_unique<MBTilesSource>(QString::fromStdString(path), 0, nullptr);
        else source = std::make_unique<GeopackageSource>(QString::fromStdString(path), 0, nullptr);
        if (c.message.empty()) {
            EXPECT_NO_THROW(source->init());
            continue;
        }
        // The same text is expected twice, in the exception and in the logged warning, and it
        // starts with the path so that the user can tell which file was refused.
        const QString expected = QString::fromStdString(path + ": " + c.message);
        try {
            source->init();
            // Reached only when init() returns normally. ADD_FAILURE records that without leaving
            // the test, so the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const CommonException& error) {
            EXPECT_EQ(error.message(), expected);
        }
        // The refusal must be logged exactly once.
        EXPECT_EQ(guitest::takeWarnings(expected), 1);
    }
}

// A description within the bound is read whole.
TEST(PackageSources, AGeoPackageAttributionWithinTheBoundIsReadWhole)
{
    fixtures::TempFolder folder;
    const std::string path = previewtest::rasterGeoPackage(folder, "a.gpkg");
    ASSERT_FALSE(path.empty());
    // The table has to be created first, as GDAL's GeoPackages have none. The value comes to
    // 8,000,000 characters, about half the bound.
    execute(path,
            "CREATE TABLE metadata (name TEXT, value TEXT); "
            "INSERT INTO metadata VALUES ('attribution', hex(zeroblob(4000000)))");
    // Compares the whole text, so a value cut short at any length fails.
    EXPECT_EQ(opened<GeopackageSource>(path)->attribution(), QString(8000000, QLatin1Char('0')));
}

TEST(PackageSources, RasterMBTilesStyleDrawsTheBackgroundThenTheFile)
{
    fixtures::TempFolder folder;
    // Declared before the source that receives its address, so it is destroyed after it.
    StyleLayer background;
    background.setId("background");
    background.setType("background");
    // Built directly because opened() passes neither a background nor a real port. The 30000 must
    // turn up again in the glyph address.
    MBTilesSource source(QString::fromStdString(previewtest::rasterMBTiles(folder)), 30000, &background);
    source.init();
    const QList<StyleLayer> layers = source.styleJSON().layers();
    // Guards the indexing below. The order matters too: style layers are drawn from first to last,
    // so the background must come first to lie under the tiles.
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0].id(), "background");
    EXPECT_EQ(layers[1].id(), "file");
    EXPECT_EQ(layers[1].source(), "file");
    EXPECT_EQ(layers[1].type(), "raster");
    EXPECT_EQ(source.styleJSON().sources().value("file").type(), "raster");
    EXPECT_EQ(source.styleJSON().glyphs(), "http://127.0.0.1:30000/fonts/{fontstack}/{range}.pbf");
}

// Stored tile: bytes; no tile there: empty; a file that no longer opens or a
// read that fails: null, which no cache keeps.
TEST(PackageSources, ReadTileTellsMissingTilesFromFailedReads)
{
    fixtures::TempFolder folder;
    // Each kind of package is broken in two ways: with the file gone the open fails, and with the
    // table gone the file still opens but the query fails.
    const struct {
        std::string path;
        bool mbtiles;
        const char* breakIt;  // SQL, or "remove"
        const char* warning;
    } cases[] = {
        {previewtest::rasterMBTiles(folder, "a.mbtiles"), true, "remove", "Can't open database "},
        {previewtest::rasterMBTiles(folder, "b.mbtiles"), true, "ALTER TABLE tiles RENAME TO gone",
         "SQLite error: "},
        {previewtest::rasterGeoPackage(folder, "c.gpkg"), false, "remove", "Can't open database "},
        {previewtest::rasterGeoPackage(folder, "d.gpkg"), false, "DROP TABLE g", "SQLite error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<ViewerSource> source;
        if (c.mbtiles) source = opened<MBTilesSource>(c.path);
        else source = opened<GeopackageSource>(c.path);
        // Read straight through SQLite, so the expected position and size do not depend on the
        // code under test. The row number is handed to readTile just as it is stored.
        const previewtest::StoredTile first = previewtest::firstTile(c.path, c.mbtiles ? "tiles" : "g");
        // readTile hands over a raw pointer that the caller owns. Its last argument is a request
        // number, which comes back in the warnings.
        std::unique_ptr<QByteArray> stored(source->readTile(first.z, first.x, first.y, 1));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->size(), first.bytes);
        // One level deeper than the stored tile, where GDAL wrote nothing. The answer must be an
        // empty array and not null, since null is kept for failures.
        std::unique_ptr<QByteArray> missing(source->readTile(first.z + 1, 0, 0, 2));
        ASSERT_NE(missing, nullptr);
        EXPECT_TRUE(missing->isEmpty());

        // The file is broken after the source was opened and has served tiles, so the next read
        // has to notice the change itself.
        if (std::string(c.breakIt) == "remove") ASSERT_TRUE(QFile::remove(QString::fromStdString(c.path)));
        else execute(c.path, c.breakIt);
        EXPECT_EQ(source->readTile(first.z, first.x, first.y, 3), nullptr);
        // Warnings start with zoom, column, row and request number: tile 5/16/15 in request 3
        // would give "[5/16/15]#3 - ".
        const QString prefix = QStringLiteral("[%1/%2/%3]#3 - ").arg(first.z).arg(first.x).arg(first.y);
        EXPECT_EQ(guitest::takeWarnings(prefix + c.warning), 1);
        // Read-only: a path that vanished is not made again.
        if (std::string(c.breakIt) == "remove") {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path)));
        }
    }
}

TEST(PackageSources, GeoPackageGrids)
{
    fixtures::TempFolder folder;
    // The zero resolution is the pixel size of the deepest level times 2^zoom: 1000 · 4 = 4000 at
    // zoom 2, and 1000 · 2 = 2000 at zoom 1, where 512-pixel tiles need only two per side. In the
    // last case zoom 5 gives 2 · 32 = 64, while the edited row of zoom 2 would give 8.
    const struct {
        std::string path;
        const char* edit;
        int maxZoom, tileWidth;
        const char* zeroResolution;
    } cases[] = {
        // GDAL's own grid: zoom 2 holds the 1000 m pixels.
        {previewtest::rasterGeoPackage(folder, "a.gpkg"), "SELECT 1", 2, 256, "4000.000000000000000"},
        {previewtest::rasterGeoPackage(folder, "b.gpkg", {"-co", "BLOCKSIZE=512"}), "SELECT 1", 1, 512,
         "2000.000000000000000"},
        // Both kinds of content: the raster table is previewed.
        {previewtest::rasterGeoPackage(folder, "c.gpkg"),
         "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES "
         "('a_vector', 'vector-tiles', 'a_vector', 3857)",
         2, 256, "4000.000000000000000"},
        {previewtest::rasterGeoPackage(folder, "d.gpkg"),
         "UPDATE gpkg_tile_matrix SET pixel_x_size = 2 WHERE zoom_level = 2; "
         "INSERT INTO gpkg_tile_matrix VALUES ('g', 5, 32, 32, 256, 256, 2, 2)",
         5, 256, "64.000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        execute(c.path, c.edit);
        const auto source = opened<GeopackageSource>(c.path);
        EXPECT_FALSE(source->isVector());
        EXPECT_EQ(source->epsg(), "EPSG:3857");
        // The minimum is 0 in every case, even though the full resolution lies at a deeper zoom.
        EXPECT_EQ(source->minZoom(), 0);
        EXPECT_EQ(source->maxZoom(), c.maxZoom);
        EXPECT_EQ(source->tileWidth(), c.tileWidth);
        // Counts 256 pixels per tile whatever the real tile width: the 512-pixel case has zoom 1
        // and so a width of 512.
        EXPECT_EQ(source->width(), 256 << c.maxZoom);
        EXPECT_EQ(source->zeroResolution(), c.zeroResolution);
        // No metadata table in GDAL's GeoPackages: no attribution, no error.
        EXPECT_EQ(source->attribution(), "");
        EXPECT_EQ(source->gridExtent(), "[0, 0, 1024000, 1024000]");
        // value(0) gives an empty string when the list is empty, so a missing address fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(source->tileJSON().tiles().value(0),
                  "http://127.0.0.1:0/sources/" + source->uid() + "/{z}/{x}/{y}.");
    }
}

TEST(PackageSources, AGeoPackageTableNameIsOnlyEverAName)
{
    fixtures::TempFolder folder;
    const std::string path = previewtest::rasterGeoPackage(folder, "hostile.gpkg");
    ASSERT_FALSE(path.empty());
    // Taken before the rename, because firstTile puts the table name between quotes as it stands
    // and so needs a name without quotes in it.
    const previewtest::StoredTile first = previewtest::firstTile(path, "g");
    // The new name is t"; DROP TABLE gpkg_contents; -- with its quote doubled inside the quoted
    // identifier. The three gpkg tables must carry the same name, or the source could not find its
    // tiles. Pasted into a statement without doubling, the quote would end the name early and the
    // rest would run as SQL.
    execute(path,
            "ALTER TABLE g RENAME TO \"t\"\"; DROP TABLE gpkg_contents; --\";"
            "UPDATE gpkg_contents SET table_name = 't\"; DROP TABLE gpkg_contents; --';"
            "UPDATE gpkg_tile_matrix SET table_name = 't\"; DROP TABLE gpkg_contents; --';"
            "UPDATE gpkg_tile_matrix_set SET table_name = 't\"; DROP TABLE gpkg_contents; --';");
    const auto source = opened<GeopackageSource>(path);
    std::unique_ptr<QByteArray> tile(source->readTile(first.z, first.x, first.y, 1));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), first.bytes);
    // Counting the rows works only while the table exists, so an empty error text shows that
    // nothing dropped it.
    EXPECT_EQ(fixtures::executeSql(path, "SELECT count(*) FROM gpkg_contents"), "");
}

}  // namespace
