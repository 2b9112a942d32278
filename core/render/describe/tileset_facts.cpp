#include "render/describe/tileset_facts.h"

#include <algorithm>
#include <cstdio>

#include "job/base/description_text.h"
#include "job/georef/srs_functions.h"
#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"
#include "render/wmts/wmts_capabilities.h"
#include "velmora_config.h"

namespace {

struct TileKind {
    std::string extension;
    bool isBaselayer = false;
    bool isHybrid = false;
};

std::string extensionOfFormat(int formatId)
{
    switch (formatId) {
    case kFormatJpeg: return ".jpg";
    case kFormatWebp24:
    case kFormatWebp32: return ".webp";
    default: return ".png";
    }
}

bool isWmtsCopy(const TilingJob& job)
{
    return job.wmtsUrl(nullptr) == 0;
}

// Vector tile sets are ".pbf" baselayers. WMTS copies keep the service's
// tiles: a baselayer only when they are JPEG, the one format that cannot be
// transparent. Raster runs take the kind from the tile format.
TileKind tileKindOf(const TilingJob& job)
{
    if (job.inputKind() == 2) return {".pbf", true, false};
    std::string extension;
    if (isWmtsCopy(job) && job.wmtsTileExtension(&extension) == 0) {
        return {extension, isOpaqueTileExtension(extension), false};
    }
    const TileFormatSelection format = job.tileFormat();
    switch (format.kind) {
    case TileFormatSelection::Opaque: return {extensionOfFormat(format.opaqueFormat), true, false};
    case TileFormatSelection::Transparent: return {extensionOfFormat(format.transparentFormat), false, false};
    case TileFormatSelection::HybridWithExtensions: return {".png", false, true};
    default: return {"", false, true};
    }
}

std::string colorText(const RgbColor& color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.r & 0xFF, color.g & 0xFF, color.b & 0xFF);
    return text;
}

// The extent in WGS 84. The raster profile has no geographic place and
// claims the whole world, as does an empty extent. Without a coordinate
// system, or when the extent cannot be transformed, the extent in tiling
// units stands in.
Bounds wgs84BoundsOf(const TilingJob& job, const Bounds& extent)
{
    if (job.profile() == kProfileRaster || extent.isEmpty()) return kWgs84World;
    std::string wkt;
    Bounds geographic;
    if (job.tilingSrsWkt(&wkt) == 0 && boundsToWgs84(wkt, extent, &geographic) == 0) return geographic;
    return extent;
}

std::string centerText(const TilingJob& job, const TilesetFacts& facts)
{
    if (job.profile() == kProfileRaster || facts.wgs84Bounds.isEmpty()) return {};
    double longitude = 0.0, latitude = 0.0;
    facts.wgs84Bounds.centerWrapped(&longitude, &latitude, kWgs84World);
    const int zoom = facts.minZoom + (facts.maxZoom - facts.minZoom) / 2;
    return fixedText(longitude, 6) + "," + fixedText(latitude, 6) + "," + fixedText(zoom, 6);
}

// The "vector_layers" array: one item per output layer.
std::string vectorLayersArray(const TilingJob& job)
{
    std::string array = "[";
    for (int i = 0; i < job.outputLayerCount(); ++i) {
        if (i > 0) array += ',';
        job.outputLayer(i)->appendTileJson(array, nullptr);
    }
    return array + "]";
}

}  // namespace

Bounds tilesetExtent(const TilingJob& job)
{
    const TileGrid* grid = job.preparedGrid();
    const Bounds world = grid ? grid->bounds : Bounds{};
    Bounds extent;
    extent.setEmpty();
    for (int i = 0; i < job.inputCount(); ++i) {
        const Input::Prepared& prepared = job.input(i)->prepared();
        if (!prepared.excluded) extent.unionWrapped(prepared.extent, world);
    }
    // A single input across the antimeridian runs past the east edge.
    if (!extent.isEmpty() && world.isValid() && extent.maxX > world.maxX) extent.maxX -= world.width();
    TileAddress cluster;
    if (grid && job.clusterJob(&cluster) == 0) {
        const TileBounds tile = tileBounds(*grid, cluster.z, cluster.x, cluster.y);
        extent.intersectWrapped(
            {tile.west, std::min(tile.north, tile.south), tile.east, std::max(tile.north, tile.south)}, world);
    }
    // Nothing placed (inputs without a feature, or a cluster tile holding
    // none of the inputs): the tile set claims the grid.
    if (extent.isEmpty() && grid && grid->bounds.isValid()) extent = grid->bounds;
    return extent;
}

TilesetFacts gatherTilesetFacts(const TilingJob& job, const std::string& formatArguments)
{
    TilesetFacts facts;
    const TileKind kind = tileKindOf(job);
    facts.extension = kind.extension;
    facts.isBaselayer = kind.isBaselayer;
    facts.isHybrid = kind.isHybrid;
    facts.format = kind.isHybrid ? "hybrid" : kind.extension.substr(kind.extension.empty() ? 0 : 1);
    if (kind.isBaselayer && job.inputKind() == 1 && !isWmtsCopy(job)) facts.color = colorText(job.backgroundColor());

    facts.extent = tilesetExtent(job);
    facts.wgs84Bounds = wgs84BoundsOf(job, facts.extent);
    std::string wkt;
    if (job.profile() == kProfileRaster) {
        facts.crs = "RASTER";
    } else {
        job.tilingSrsCode(&facts.crs);
        if (job.tilingSrsWkt(&wkt) == 0) facts.proj4 = srsToProj4(wkt).value_or("");
    }

    job.tilesetName(&facts.name);
    job.description(&facts.description);
    job.legend(&facts.legend);
    facts.attribution = job.attribution(false);
    facts.generator = std::string("Velmora Engine ") + VELMORA_VERSION_TEXT;
    facts.minZoom = job.plan().minZoom;
    facts.maxZoom = job.plan().maxZoom;
    facts.scale = job.scale();
    facts.formatArguments = formatArguments;
    facts.center = centerText(job, facts);
    if (job.inputKind() == 2) facts.vectorLayers = vectorLayersArray(job);
    return facts;
}
