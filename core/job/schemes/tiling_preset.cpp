/*
 * Turns a fixed list of grid recipes into TilingPreset rows and supplies the coordinate-system
 * texts for Web Mercator. Data runs one way: presetRecipes holds the literals, presetWktTexts
 * derives one WKT per recipe through GDAL, and buildPresetTable joins both by index into a fresh
 * vector owned by the caller. Recipes and texts are function-local statics, built on first use and
 * then shared read-only. A recipe's position becomes its preset id, so inserting or reordering
 * rows changes the ids that callers see. The Web Mercator functions work independently of the
 * table.
 */
#include "job/schemes/tiling_preset.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#include "job/base/web_mercator.h"
#include "job/georef/srs_text.h"

namespace {

// The PROJ.4 text that pins the spherical Mercator of the Web Mercator grid
// and the "baidu" row (kept byte for byte, double blank included).
constexpr char kSphericalMercatorProj4[] =
    "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 "
    "+k=1.0 +units=m +nadgrids=@null +wktext  +no_defs";

constexpr char kWebMercatorMarker[] = "WGS_1984_Web_Mercator_Auxiliary_Sphere";

// Seven-parameter datum shift to WGS 84 as TOWGS84 carries it.
using DatumShift = std::array<double, 7>;
constexpr DatumShift kZeroShift{0, 0, 0, 0, 0, 0, 0};

// Adjustments of GDAL's WKT for particular rows.
enum class WktPatch {
    none,
    degreeAuthority9108,     // geographic unit carries the authority code 9108
    sphericalMercatorProj4,  // EXTENSION["PROJ4", ...] holds kSphericalMercatorProj4
};

// The pixel size is given at one anchor zoom and the others follow by halving or doubling. For {3,
// 6, 200, 3, 200} it is 200 at zoom 3, 100 at zoom 4 and 25 at zoom 6.
struct ZoomGroupRecipe {
    int minZoom;
    int maxZoom;
    double resolution;  // pixel size at anchorZoom
    int anchorZoom;
    int tilePixels;     // square tiles
};

struct PresetRecipe {
    const char* identifier;
    const char* title;
    int epsgCode;  // 0: no coordinate system of its own
    const char* region;
    Bounds bounds;
    int centered;
    // nullopt makes presetWkt skip SetTOWGS84 and keep whatever the import produced, while
    // kZeroShift writes seven explicit zeros; the two are not interchangeable.
    std::optional<DatumShift> shift;
    WktPatch patch;
    std::vector<ZoomGroupRecipe> groups;
};

const std::vector<PresetRecipe>& presetRecipes()
{
    // Order and number are fixed by the header: kGeodeticPresetId expects "geodetic" at index 1,
    // and kCustomPresetId (10) must stay one past the last row. Within a row the zoom ranges must
    // not overlap, because matrixForZoom takes the first match.
    static const std::vector<PresetRecipe> recipes{
        {"standard_grid", "Standard global tilegrid (with selected CRS)", 0, "World",
         {-kWebMercatorHalfWidth, -kWebMercatorHalfWidth, kWebMercatorHalfWidth, kWebMercatorHalfWidth},
         0, std::nullopt, WktPatch::none,
         {{0, 27, 156543.03392804097, 0, 256}}},
        {"geodetic", "Global Geodetic (WGS84)", 4326, "World",
         {-180, -90, 180, 90},
         0, kZeroShift, WktPatch::degreeAuthority9108,
         {{0, 27, 0.703125, 0, 256}}},
        {"uk_osgb", "Ordnance Survey - British National Grid", 27700, "United Kingdom",
         {0, 0, 800000, 1300000},
         0, DatumShift{446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489}, WktPatch::none,
         {{0, 0, 2500, 0, 200},
          {1, 2, 1000, 1, 200},
          {3, 6, 200, 3, 200},
          {7, 8, 10, 7, 200},
          {9, 10, 2, 9, 250}}},
        {"ch_lv95", "SwissTopo grid (LV95)", 2056, "Switzerland",
         {2420000, 825712, 2944288, 1350000},
         0, DatumShift{674.374, 15.056, 405.346, 0, 0, 0, 0}, WktPatch::none,
         {{0, 27, 2048, 0, 256}}},
        {"fr_rgf93", "IGN Lambert 93 grid", 2154, "France",
         {0, 6000000, 1250000, 12000000},
         0, kZeroShift, WktPatch::none,
         {{0, 27, 104579.224549894, 0, 256}}},
        {"baidu", "Baidu grid", 3857, "China",
         {-33554432, -33554432, 33554432, 33554432},
         1, std::nullopt, WktPatch::sphericalMercatorProj4,
         {{0, 27, 1, 18, 256}}},
        {"cz_jtsk", "CUZK S-JTSK / Krovak grid", 5514, "Czechia",
         {-925000, -1444353.536, -400646.464, -920000},
         0, DatumShift{542.5, 89.2, 456.9, 5.517, 2.275, 5.516, 6.96}, WktPatch::none,
         {{0, 27, 2048.256, 0, 256}}},
        {"yandex", "Yandex grid", 3395, "Russia",
         {-20037508, -20002151, 20037508, 20072865},
         0, std::nullopt, WktPatch::none,
         {{0, 27, 156543.0399, 0, 256}}},
        {"nl_rdnew", "Rijksdriehoekstelsel New / Amersfoort (Dutch)", 28992, "Netherlands",
         {-285401.92, 22598.08, 595401.92, 903401.92},
         0, DatumShift{565.417, 50.3319, 465.552, -0.398957, 0.343988, -1.8774, 4.0725}, WktPatch::none,
         {{0, 27, 3440.64, 0, 256}}},
        {"nz_nztm", "NZGD2000 / New Zealand Transverse Mercator", 2193, "New Zealand",
         {274000, 3087000, 3327000, 7173000},
         0, kZeroShift, WktPatch::none,
         {{0, 7, 8960, 0, 256},
          {8, 10, 28, 8, 256},
          {11, 13, 2.8, 11, 256},
          {14, 16, 0.28, 14, 256}}},
    };
    return recipes;
}

// GDAL allocates exported texts with its own allocator, so they must go back through CPLFree and
// not through delete.
struct CplTextDeleter {
    void operator()(char* text) const { CPLFree(text); }
};

// Names the format explicitly so that the result is WKT 1 whatever default GDAL is configured
// with. A failed export gives an empty string.
std::string exportWkt1(const OGRSpatialReference& srs)
{
    const char* const options[] = {"FORMAT=WKT1_GDAL", nullptr};
    char* raw = nullptr;
    const OGRErr result = srs.exportToWkt(&raw, options);
    // Takes ownership before the result is checked, so the buffer is released on the failure path
    // too.
    std::unique_ptr<char, CplTextDeleter> text(raw);
    if (result != OGRERR_NONE || !text)
        return {};
    return text.get();
}

// Swaps just the quoted value and leaves the text unchanged when the extension or its closing
// quote is not found.
void replaceProj4Extension(std::string& wkt, const char* proj4)
{
    static constexpr char kOpening[] = "EXTENSION[\"PROJ4\",\"";
    const size_t start = wkt.find(kOpening);
    if (start == std::string::npos)
        return;
    // sizeof counts the terminating null, hence the minus one: the opening has 19 characters and
    // sizeof gives 20.
    const size_t valueStart = start + sizeof(kOpening) - 1;
    const size_t valueEnd = wkt.find('"', valueStart);
    if (valueEnd == std::string::npos)
        return;
    wkt.replace(valueStart, valueEnd - valueStart, proj4);
}

// OGC WKT 1 of an EPSG code with the row's datum shift, as GDAL writes it;
// empty when the code is unknown to the PROJ database.
std::string presetWkt(const PresetRecipe& recipe)
{
    // A row without a code, such as "standard_grid", gets an empty text, the same result as a
    // failed import or export.
    if (recipe.epsgCode == 0)
        return {};
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.importFromEPSG(recipe.epsgCode) != OGRERR_NONE)
        return {};
    // Has to follow the import, which replaces the whole definition and would discard a shift set
    // earlier.
    if (recipe.shift) {
        const DatumShift& s = *recipe.shift;
        srs.SetTOWGS84(s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
    }
    // This patch edits the SRS object and so comes before the export; the PROJ.4 patch edits the
    // exported text and so comes after it.
    if (recipe.patch == WktPatch::degreeAuthority9108)
        srs.SetAuthority("GEOGCS|UNIT", "EPSG", 9108);
    std::string wkt = exportWkt1(srs);
    if (recipe.patch == WktPatch::sphericalMercatorProj4)
        replaceProj4Extension(wkt, kSphericalMercatorProj4);
    return wkt;
}

// Building the texts asks the PROJ database, so it is done once per process.
const std::vector<std::string>& presetWktTexts()
{
    // The language guarantees one initialisation even when several threads arrive together. Each
    // recipe adds an entry, empty or not, which keeps the indices aligned with presetRecipes. An
    // empty text from a failed lookup also stays for the life of the process.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> built;
        for (const PresetRecipe& recipe : presetRecipes())
            built.push_back(presetWkt(recipe));
        return built;
    }();
    return texts;
}

TileMatrix makeMatrix(int index, const ZoomGroupRecipe& group)
{
    TileMatrix matrix;
    matrix.index = index;
    matrix.minZoom = group.minZoom;
    matrix.maxZoom = group.maxZoom;
    matrix.anchor = {kResolutionGiven, group.resolution, group.anchorZoom};
    // ldexp multiplies by 2^anchorZoom, undoing the halvings down to the anchor: 200 at zoom 3
    // gives 200 x 8 = 1600 at zoom 0, and 1 at zoom 18 gives 262144.
    matrix.level0Resolution = std::ldexp(group.resolution, group.anchorZoom);
    matrix.tileWidth = group.tilePixels;
    matrix.tileHeight = group.tilePixels;
    return matrix;
}

TilingPreset makePreset(int id, const PresetRecipe& recipe, const std::string& wkt)
{
    TilingPreset preset;
    preset.id = id;
    preset.identifier = recipe.identifier;
    preset.title = recipe.title;
    preset.srsWkt = wkt;
    if (recipe.epsgCode != 0)
        preset.srsCode = "EPSG:" + std::to_string(recipe.epsgCode);
    preset.region = recipe.region;
    preset.bounds = recipe.bounds;
    preset.centered = recipe.centered;
    // matrixCount() is read before the new matrix is added, so each index equals the position the
    // matrix will occupy.
    for (const ZoomGroupRecipe& group : recipe.groups)
        preset.matrices.push_back(makeMatrix(preset.matrixCount(), group));
    return preset;
}

}  // namespace

// Both ends of a range are inclusive. In "uk_osgb" zoom 8 falls in the group 7 to 8, while zoom 11
// lies past the last group and gives nullptr. The pointer refers into this row's vector and is
// valid only as long as that vector is unchanged.
const TileMatrix* TilingPreset::matrixForZoom(int zoom) const
{
    for (const TileMatrix& matrix : matrices) {
        if (zoom >= matrix.minZoom && zoom <= matrix.maxZoom)
            return &matrix;
    }
    return nullptr;
}

std::vector<TilingPreset> buildPresetTable()
{
    const std::vector<PresetRecipe>& recipes = presetRecipes();
    const std::vector<std::string>& texts = presetWktTexts();
    std::vector<TilingPreset> table;
    table.reserve(recipes.size());
    for (size_t id = 0; id < recipes.size(); ++id)
        table.push_back(makePreset(static_cast<int>(id), recipes[id], texts[id]));
    return table;
}

int findPreset(const std::vector<TilingPreset>& table, const std::string& text)
{
    for (const TilingPreset& preset : table) {
        // The emptiness test keeps an empty text from matching a row that has no code, such as
        // "standard_grid". "EPSG:27700" and "uk_osgb" both find row 2.
        if (preset.identifier == text || (!preset.srsCode.empty() && preset.srsCode == text))
            return preset.id;
    }
    return -1;
}

std::string webMercatorWkt()
{
    // The definition is assembled from literals, so it needs no PROJ database. The first literal
    // is made a std::string because two character arrays cannot be joined with +.
    return std::string(
               "PROJCS[\"Google Maps Global Mercator\","
               "GEOGCS[\"WGS 84\","
               "DATUM[\"WGS_1984\","
               "SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],"
               "AUTHORITY[\"EPSG\",\"6326\"]],"
               "PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],"
               "UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
               "AUTHORITY[\"EPSG\",\"4326\"]],"
               "PROJECTION[\"Mercator_2SP\"],"
               "PARAMETER[\"standard_parallel_1\",0],"
               "PARAMETER[\"latitude_of_origin\",0],"
               "PARAMETER[\"central_meridian\",0],"
               "PARAMETER[\"false_easting\",0],"
               "PARAMETER[\"false_northing\",0],"
               "UNIT[\"Meter\",1],"
               "EXTENSION[\"PROJ4\",\"")
        + kSphericalMercatorProj4 + "\"],AUTHORITY[\"EPSG\",\"900913\"]]";
}

std::optional<std::string> webMercatorSrsText(const std::string& text)
{
    // The name may stand anywhere in the text and is tested before GDAL sees it, so a complete WKT
    // containing it is replaced as a whole and its other parameters are ignored.
    if (text.find(kWebMercatorMarker) != std::string::npos)
        return webMercatorWkt();
    OGRSpatialReference srs;
    if (importUserSrs(srs, text.c_str()) != OGRERR_NONE)
        return std::nullopt;
    char* raw = nullptr;
    const OGRErr result = srs.exportToPrettyWkt(&raw);
    std::unique_ptr<char, CplTextDeleter> pretty(raw);
    if (result != OGRERR_NONE || !pretty)
        return std::nullopt;
    return std::string(pretty.get());
}
