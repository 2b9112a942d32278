/*
 * Compares the built-in table of tiling presets with expected rows and checks the coordinate
 * system texts that go with it. A preset has an identity, bounds and one or more matrices, each
 * serving a run of zoom levels with its own resolution and tile size. Lookups go from a text to a
 * row with findPreset and from a zoom to a matrix with matrixForZoom. OGR reads the WKT texts
 * back, so they are judged by their meaning as well as by their wording. The last tests do the
 * same for the Web Mercator texts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <ogr_spatialref.h>

#include "job/schemes/tile_grid.h"
#include "job/schemes/tiling_preset.h"

namespace {

// What one preset row must hold. The position in kExpectedRows is the row's id, so it needs no
// field.
struct ExpectedRow {
    const char* identifier;
    const char* title;
    const char* code;
    const char* region;
    Bounds bounds;
    int centered;
    int matrixCount;
    double level0Resolution;  // of the first matrix
    int tilePixels;           // of the first matrix
};

// The order is part of the check, because ids are positions in the table. Level 0 resolutions are
// ground units per pixel: for the geodetic row 0.703125 x 256 = 180 degrees per tile, so zoom 0 is
// two tiles wide and one high.
const ExpectedRow kExpectedRows[] = {
    {"standard_grid", "Standard global tilegrid (with selected CRS)", "", "World",
     {-20037508.342789244, -20037508.342789244, 20037508.342789244, 20037508.342789244}, 0, 1,
     156543.03392804097, 256},
    {"geodetic", "Global Geodetic (WGS84)", "EPSG:4326", "World", {-180, -90, 180, 90}, 0, 1, 0.703125, 256},
    {"uk_osgb", "Ordnance Survey - British National Grid", "EPSG:27700", "United Kingdom",
     {0, 0, 800000, 1300000}, 0, 5, 2500, 200},
    {"ch_lv95", "SwissTopo grid (LV95)", "EPSG:2056", "Switzerland",
     {2420000, 825712, 2944288, 1350000}, 0, 1, 2048, 256},
    {"fr_rgf93", "IGN Lambert 93 grid", "EPSG:2154", "France", {0, 6000000, 1250000, 12000000}, 0, 1,
     104579.224549894, 256},
    {"baidu", "Baidu grid", "EPSG:3857", "China", {-33554432, -33554432, 33554432, 33554432}, 1, 1,
     262144, 256},
    {"cz_jtsk", "CUZK S-JTSK / Krovak grid", "EPSG:5514", "Czechia",
     {-925000, -1444353.536, -400646.464, -920000}, 0, 1, 2048.256, 256},
    {"yandex", "Yandex grid", "EPSG:3395", "Russia", {-20037508, -20002151, 20037508, 20072865}, 0, 1,
     156543.0399, 256},
    {"nl_rdnew", "Rijksdriehoekstelsel New / Amersfoort (Dutch)", "EPSG:28992", "Netherlands",
     {-285401.92, 22598.08, 595401.92, 903401.92}, 0, 1, 3440.64, 256},
    {"nz_nztm", "NZGD2000 / New Zealand Transverse Mercator", "EPSG:2193", "New Zealand",
     {274000, 3087000, 3327000, 7173000}, 0, 4, 8960, 256},
};

TEST(PresetTable, RowsCarryTheirIdentityBoundsAndFirstGroup)
{
    const std::vector<TilingPreset> table = buildPresetTable();
    // Stops on a different size, since the loop uses one index for both tables.
    ASSERT_EQ(table.size(), std::size(kExpectedRows));
    for (size_t id = 0; id < table.size(); ++id) {
        const TilingPreset& row = table[id];
        const ExpectedRow& expected = kExpectedRows[id];
        SCOPED_TRACE(expected.identifier);
        EXPECT_EQ(row.id, static_cast<int>(id));
        EXPECT_EQ(row.identifier, expected.identifier);
        EXPECT_EQ(row.title, expected.title);
        EXPECT_EQ(row.srsCode, expected.code);
        EXPECT_EQ(row.region, expected.region);
        EXPECT_EQ(row.bounds.minX, expected.bounds.minX);
        EXPECT_EQ(row.bounds.minY, expected.bounds.minY);
        EXPECT_EQ(row.bounds.maxX, expected.bounds.maxX);
        EXPECT_EQ(row.bounds.maxY, expected.bounds.maxY);
        EXPECT_EQ(row.centered, expected.centered);
        // Stops on a different count, so that the first matrix exists when it is read below.
        ASSERT_EQ(row.matrixCount(), expected.matrixCount);
        EXPECT_DOUBLE_EQ(row.matrices[0].level0Resolution, expected.level0Resolution);
        EXPECT_EQ(row.matrices[0].tileWidth, expected.tilePixels);
        EXPECT_EQ(row.matrices[0].tileHeight, expected.tilePixels);
    }
}

TEST(PresetTable, ZoomGroupsCoverConsecutiveZoomsFromZero)
{
    for (const TilingPreset& row : buildPresetTable()) {
        SCOPED_TRACE(row.identifier);
        // Carries the zoom at which the next matrix has to start. A matrix ending at zoom 2 must
        // be followed by one starting at 3, so no zoom is left out or served twice.
        int nextZoom = 0;
        for (int i = 0; i < row.matrixCount(); ++i) {
            const TileMatrix& matrix = row.matrices[i];
            EXPECT_EQ(matrix.index, i);
            EXPECT_EQ(matrix.minZoom, nextZoom);
            EXPECT_LE(matrix.minZoom, matrix.maxZoom);
            EXPECT_EQ(matrix.anchor.kind, kResolutionGiven);
            EXPECT_GE(matrix.anchor.zoom, matrix.minZoom);
            EXPECT_LE(matrix.anchor.zoom, matrix.maxZoom);
            // A matrix is anchored at one of its own zooms and scaled back to zoom 0 by doubling:
            // 1 unit at zoom 18 would give 2^18 = 262144. Scaling by a power of two does not
            // round, so the comparison can be exact.
            EXPECT_EQ(matrix.level0Resolution, std::ldexp(matrix.anchor.resolution, matrix.anchor.zoom));
            nextZoom = matrix.maxZoom + 1;
        }
    }
}

// Names the matrix that must serve one zoom of a preset, with the resolution and tile size
// expected there.
struct GroupCase {
    const char* identifier;
    int zoom;
    int groupIndex;
    double resolution;  // ground units per pixel at zoom
    int tilePixels;
};

TEST(PresetTable, MultiGroupRowsGiveEachZoomItsGroupResolution)
{
    const GroupCase cases[] = {
        {"uk_osgb", 0, 0, 2500, 200}, {"uk_osgb", 2, 1, 500, 200}, {"uk_osgb", 3, 2, 200, 200},
        {"uk_osgb", 6, 2, 25, 200},   {"uk_osgb", 7, 3, 10, 200},  {"uk_osgb", 9, 4, 2, 250},
        {"uk_osgb", 10, 4, 1, 250},   {"nz_nztm", 7, 0, 70, 256},  {"nz_nztm", 8, 1, 28, 256},
        {"nz_nztm", 13, 2, 0.7, 256}, {"nz_nztm", 16, 3, 0.07, 256},
    };
    const std::vector<TilingPreset> table = buildPresetTable();
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " z" + std::to_string(c.zoom));
        // The result is used as an index straight away and would be -1 for an unknown text, so the
        // identifiers in the cases must exist in the table.
        const TilingPreset& row = table[findPreset(table, c.identifier)];
        const TileMatrix* matrix = row.matrixForZoom(c.zoom);
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(matrix->index, c.groupIndex);
        // Only the level 0 resolution matters for this calculation. It belongs to the matrix and
        // need not be a zoom the matrix serves: 500 at zoom 2 goes back to 2000 at zoom 0, where
        // the first matrix of uk_osgb gives 2500.
        TileGrid grid;
        grid.level0Resolution = matrix->level0Resolution;
        EXPECT_DOUBLE_EQ(resolutionAtZoom(grid, c.zoom), c.resolution);
        EXPECT_EQ(matrix->tileWidth, c.tilePixels);
    }
    // A zoom past the last matrix has no match and gives null, so callers have to check the
    // pointer. The last zoom served here is 10, as the cases above show.
    EXPECT_EQ(table[2].matrixForZoom(11), nullptr);
    EXPECT_EQ(table[9].matrixForZoom(17), nullptr);
}

TEST(PresetTable, FindsRowsByIdentifierOrCodeExactly)
{
    const std::vector<TilingPreset> table = buildPresetTable();
    // Matching is exact and case-sensitive, so "Baidu" and "epsg:4326" find nothing. EPSG:3857
    // leads to the baidu row, the one that carries this code.
    const std::pair<const char*, int> cases[] = {
        {"EPSG:4326", 1}, {"baidu", 5}, {"EPSG:5514", 6}, {"standard_grid", 0}, {"nz_nztm", 9},
        {"EPSG:3857", 5}, {"Baidu", -1}, {"epsg:4326", -1}, {"EPSG:900913", -1}, {"", -1},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(findPreset(table, text), id) << text;
}

// Datum shifts the rows' coordinate systems carry; nullopt: none.
struct SrsCase {
    // Index into the preset table.
    int id;
    int epsgCode;
    std::optional<std::array<double, 7>> shift;
};

// The seven values are in TOWGS84 order: three shifts in metres, three rotations in arc seconds
// and a scale difference in parts per million. Seven zeros mean that the text states a shift of
// nothing, while nullopt means that it states none. Row 0 is left out because it has no coordinate
// system of its own.
const SrsCase kSrsCases[] = {
    {1, 4326, std::array<double, 7>{0, 0, 0, 0, 0, 0, 0}},
    {2, 27700, std::array<double, 7>{446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489}},
    {3, 2056, std::array<double, 7>{674.374, 15.056, 405.346, 0, 0, 0, 0}},
    {4, 2154, std::array<double, 7>{0, 0, 0, 0, 0, 0, 0}},
    {5, 3857, std::nullopt},
    {6, 5514, std::array<double, 7>{542.5, 89.2, 456.9, 5.517, 2.275, 5.516, 6.96}},
    {7, 3395, std::nullopt},
    {8, 28992, std::array<double, 7>{565.417, 50.3319, 465.552, -0.398957, 0.343988, -1.8774, 4.0725}},
    {9, 2193, std::array<double, 7>{0, 0, 0, 0, 0, 0, 0}},
};

TEST(PresetTable, EachWktIsItsCodesCoordinateSystemWithItsDatumShift)
{
    const std::vector<TilingPreset> table = buildPresetTable();
    EXPECT_TRUE(table[0].srsWkt.empty());
    for (const SrsCase& c : kSrsCases) {
        const std::string& wkt = table[c.id].srsWkt;
        SCOPED_TRACE(table[c.id].identifier);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix.
        EXPECT_TRUE(wkt.rfind("GEOGCS[", 0) == 0 || wkt.rfind("PROJCS[", 0) == 0) << wkt;

        OGRSpatialReference read;
        ASSERT_EQ(read.importFromWkt(wkt.c_str()), OGRERR_NONE);
        std::array<double, 7> shift{};
        // Returns an error when the text has no datum shift, which is how the nullopt rows are
        // recognised.
        const OGRErr shiftResult = read.GetTOWGS84(shift.data(), 7);
        if (c.shift) {
            ASSERT_EQ(shiftResult, OGRERR_NONE);
            for (size_t i = 0; i < shift.size(); ++i)
                EXPECT_DOUBLE_EQ(shift[i], (*c.shift)[i]) << "parameter " << i;
        } else {
            EXPECT_NE(shiftResult, OGRERR_NONE);
        }

        // Has to come after the shift has been read. The definition imported from the EPSG code
        // carries no shift, and one left in place could make two equal systems compare as
        // different.
        read.StripTOWGS84IfKnownDatum();
        OGRSpatialReference reference;
        ASSERT_EQ(reference.importFromEPSG(c.epsgCode), OGRERR_NONE);
        EXPECT_TRUE(read.IsSame(&reference)) << wkt;
    }
}

TEST(PresetTable, GeodeticAndBaiduRowsKeepTheirSpecialTexts)
{
    const std::vector<TilingPreset> table = buildPresetTable();
    EXPECT_NE(table[1].srsWkt.find("UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9108\"]]"),
              std::string::npos);
    // Compared character by character, including the two spaces before +no_defs, so tidying the
    // text would fail here.
    EXPECT_NE(table[5].srsWkt.find(
                  "EXTENSION[\"PROJ4\",\"+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 "
                  "+x_0=0.0 +y_0=0 +k=1.0 +units=m +nadgrids=@null +wktext  +no_defs\"]"),
              std::string::npos)
        << table[5].srsWkt;
}

TEST(PresetTable, TablesBuiltConcurrentlyAreEqual)
{
    std::vector<std::future<std::vector<TilingPreset>>> builds;
    for (int i = 0; i < 8; ++i)
        builds.push_back(std::async(std::launch::async, buildPresetTable));
    // Built on this thread while the eight others may still be running. launch::async gives each
    // of those a thread of its own instead of putting the work off until get() is called.
    const std::vector<TilingPreset> reference = buildPresetTable();
    for (auto& build : builds) {
        // A future gives up its result once, so the table is kept in a variable. An exception
        // thrown while building would surface here.
        const std::vector<TilingPreset> table = build.get();
        ASSERT_EQ(table.size(), reference.size());
        for (size_t id = 0; id < table.size(); ++id)
            EXPECT_EQ(table[id].srsWkt, reference[id].srsWkt);
    }
}

// Projects (longitude, latitude) into the coordinate system of wkt.
std::pair<double, double> project(const std::string& wkt, double longitude, double latitude)
{
    OGRSpatialReference target;
    EXPECT_EQ(target.importFromWkt(wkt.c_str()), OGRERR_NONE);
    // Makes both systems take longitude or easting first. Otherwise GDAL 3 follows the EPSG
    // definition of 4326, which puts latitude first, and the two arguments would be swapped.
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformation* transform = OGRCreateCoordinateTransformation(&wgs84, &target);
    EXPECT_NE(transform, nullptr);
    double x = longitude;
    double y = latitude;
    // A missing transformation has already been recorded as a failure. The coordinates are then
    // returned unprojected, in degrees.
    if (transform) {
        EXPECT_TRUE(transform->Transform(1, &x, &y));
        OGRCoordinateTransformation::DestroyCT(transform);
    }
    return {x, y};
}

TEST(WebMercator, FixedWktIsTheSphericalMercatorWorld)
{
    const std::string wkt = webMercatorWkt();
    EXPECT_EQ(wkt.rfind("PROJCS[\"Google Maps Global Mercator\"", 0), 0u);
    EXPECT_NE(wkt.find("PROJECTION[\"Mercator_2SP\"]"), std::string::npos);
    EXPECT_NE(wkt.find("UNIT[\"Meter\",1]"), std::string::npos);
    EXPECT_NE(wkt.find("+wktext  +no_defs\"]"), std::string::npos);
    EXPECT_NE(wkt.find("AUTHORITY[\"EPSG\",\"900913\"]]"), std::string::npos);
    EXPECT_STREQ(kWebMercatorCode, "EPSG:900913");

    // At this latitude the spherical Mercator northing equals the easting of longitude 180, which
    // makes the world a square. Both results are therefore the same half width, checked to a
    // millimetre.
    const auto [x, y] = project(wkt, 180.0, 85.0511287798066);
    EXPECT_NEAR(x, 20037508.342789244, 1e-3);
    EXPECT_NEAR(y, 20037508.342789244, 1e-3);
}

TEST(WebMercator, SrsTextReadsUserDefinitionsAndRecognisesTheEsriName)
{
    // The text is cut short and is not readable WKT, so it has to be recognised by the ESRI name
    // before any parsing.
    EXPECT_EQ(webMercatorSrsText("PROJCS[\"WGS_1984_Web_Mercator_Auxiliary_Sphere\",GEOGCS[...]]"),
              webMercatorWkt());

    const std::optional<std::string> geographic = webMercatorSrsText("EPSG:4326");
    ASSERT_TRUE(geographic.has_value());
    // The line break after the first item shows that the WKT is returned in its indented form.
    EXPECT_EQ(geographic->rfind("GEOGCS[\"WGS 84\",\n", 0), 0u) << *geographic;  // pretty form

    // A PROJ string is accepted as well. Its result is parsed again, as the zone number is what
    // has to survive the conversion.
    const std::optional<std::string> utm = webMercatorSrsText("+proj=utm +zone=33 +datum=WGS84 +units=m");
    ASSERT_TRUE(utm.has_value());
    OGRSpatialReference read;
    ASSERT_EQ(read.importFromWkt(utm->c_str()), OGRERR_NONE);
    EXPECT_EQ(read.GetUTMZone(), 33);

    // Text that defines no coordinate system gives no value, which callers can tell apart from a
    // returned string.
    EXPECT_FALSE(webMercatorSrsText("garbage").has_value());
    EXPECT_FALSE(webMercatorSrsText("").has_value());
}

}  // namespace
