/*
 * Turns the facts of a prepared job's tile set into the metadata record of its SQLite store.
 * storeMetadataOf copies the shared facts first, then lets the profile name and the store kind
 * decide which grid fields are added. Both additions can apply to one store; the custom grid goes
 * first.
 */
#include "render/sqlite/store_metadata.h"

#include "job/options/option_types.h"
#include "job/schemes/tiling_preset.h"
#include "job/tiling_job.h"
#include "render/describe/description_files.h"

namespace {


// An empty text becomes an absent value, so the record can tell a fact that was not given from one
// that was.
OptionalText unlessEmpty(const std::string& text)
{
    return text.empty() ? OptionalText() : OptionalText(text);
}

void addCustomGrid(const TilingJob& job, const TilesetFacts& facts, TilesetMetadata& record)
{
    record.proj4 = unlessEmpty(facts.proj4);
    record.crs = unlessEmpty(facts.crs);
    record.extent = facts.extent;
    if (job.preset() != 0) {
        std::string matrices;
        appendTileMatrixJson(job, false, matrices);
        record.tileMatrix = matrices;
    }
}

// The extent also places the GeoPackage's contents row.
void addGeoPackageGrid(const TilingJob& job, const TilesetFacts& facts, TilesetMetadata& record)
{
    record.crs = unlessEmpty(facts.crs);
    job.tilingSrsWkt(&record.crsWkt);
    if (const TileGrid* grid = job.preparedGrid()) record.tileMatrixSetBounds = grid->bounds;
    record.tileMatrices = job.plan().matrices;
    // addCustomGrid may already have set the extent; the other profiles reach this line without
    // that step.
    if (record.extent.isEmpty()) record.extent = facts.extent;
}

}  // namespace

std::string storeProfileName(const TilingJob& job)
{
    if (job.profile() == kProfileMercator) return "mercator";
    // Any other preset falls through to "custom", the only name for which storeMetadataOf adds the
    // custom grid fields.
    if (job.profile() == kProfileCustom && job.preset() == kGeodeticPresetId) return "geodetic";
    return "custom";
}

TilesetMetadata storeMetadataOf(const TilingJob& job, const TilesetFacts& facts, int storeKind)
{
    TilesetMetadata record;
    record.formatArguments = facts.formatArguments;
    record.name = facts.name;
    record.description = facts.description;
    record.legend = facts.legend;
    record.attribution = facts.attribution;
    record.scheme = storeKind == kStoreMbtiles || storeKind == kStoreGeopackage ? "tms" : "xyz";
    record.type = facts.isBaselayer ? "baselayer" : "overlay";
    record.version = "1";
    record.format = facts.format;
    record.minZoom = facts.minZoom;
    record.maxZoom = facts.maxZoom;
    record.bounds = facts.wgs84Bounds;
    record.scale = facts.scale;
    record.profile = storeProfileName(job);
    record.generator = facts.generator;
    record.center = unlessEmpty(facts.center);
    record.color = unlessEmpty(facts.color);
    // The layers go in unquoted, so they must already be JSON: [] gives {"vector_layers":[]}.
    if (!facts.vectorLayers.empty()) record.json = "{\"vector_layers\":" + facts.vectorLayers + "}";
    if (!facts.jobRecord.empty()) record.jobRecord = facts.jobRecord;
    if (record.profile == "custom") addCustomGrid(job, facts, record);
    if (storeKind == kStoreGeopackage) addGeoPackageGrid(job, facts, record);
    return record;
}
