/*
 * Decides which descriptive files go beside a run's tiles and writes them, or hands the same facts
 * to a SQLite store instead. The facts are gathered once, and the job record is added before the
 * output kind splits the path. A folder run walks the planned list, building each text just before
 * it is written; a store run writes its metadata and, for vector input into a GeoPackage, the
 * layers. Both paths stop at the first failure.
 */
#include "render/describe/side_files.h"

#include "job/base/utilities.h"
#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"
#include "job/vector/vector_layer.h"
#include "render/describe/description_files.h"
#include "render/describe/job_record.h"
#include "render/describe/tileset_facts.h"
#include "render/sqlite/store_metadata.h"
#include "render/sqlite/tile_store.h"
#include "render/store/store_writer.h"
#include "render/viewers/viewer_pages.h"

namespace {

constexpr char kMetadataName[] = "metadata.json";

void planViewers(const TilingJob& job, std::vector<SideFile>& files)
{
    // Tested ahead of the tile format and profile, so vector input gets this single page whatever
    // those are.
    if (job.inputKind() == 2) {
        files.push_back({SideFileKind::VectorViewer, "openlayers.html"});
        return;
    }
    // Such a run gets no viewer and no tilemapresource.xml, yet metadata.json is still planned
    // unless the profile is geodetic.
    if (job.tileFormat().kind == TileFormatSelection::HybridWithExtensions) return;
    switch (job.profile()) {
    case kProfileCustom:
    case kProfileRaster:
        files.push_back({SideFileKind::OpenLayersGridViewer, "openlayers.html"});
        files.push_back({SideFileKind::LeafletGridViewer, "leaflet.html"});
        break;
    case kProfileMercator: {
        const int naming = job.tileNaming();
        files.push_back({SideFileKind::GoogleMapsViewer, "googlemaps.html"});
        if (naming != kTileNamingTms && naming != kTileNamingQuadKey) {
            files.push_back({SideFileKind::TileViewerIndex, "index.html"});
        }
        files.push_back({SideFileKind::LeafletViewer, "leaflet.html"});
        files.push_back({SideFileKind::OpenLayersViewer, "openlayers.html"});
        break;
    }
    default: break;  // the geodetic profile gets its KML from the render loop
    }
}

bool getsTileMapResource(const TilingJob& job)
{
    return job.inputKind() != 2 && job.tileNaming() == kTileNamingTms &&
           job.tileFormat().kind != TileFormatSelection::HybridWithExtensions &&
           !tileMapResourceProfile(job).empty();
}

// Empty when the job has no preset variant or its matrix set cannot be found, and the caller then
// plans no twin. A group covering zooms 0 to 5 gives "metadata-z0-z5.json".
std::string metadataTwinName(const TilingJob& job)
{
    const TileMatrix* group = nullptr;
    if (job.presetVariant() < 0 || job.presetMatrixSet(&group) < 0) return {};
    return formatText("metadata-z%d-z%d.json", group->minZoom, group->maxZoom);
}

std::string sideFileText(const TilingJob& job, const TilesetFacts& facts, SideFileKind kind)
{
    if (isViewer(kind)) return viewerPageText(job, facts, kind, defaultViewerAddresses());
    std::string text;
    if (kind == SideFileKind::TileMapResource) {
        writeTileMapResource(job, facts.extent, facts.minZoom, facts.maxZoom, tileMapResourceProfile(job),
                             facts.extension, text);
    } else {
        // Reached for both metadata kinds, so the twin repeats the text of metadata.json under its
        // own name.
        writeMetadataJson(job, facts, text);
    }
    return text;
}

}  // namespace

// Works by exclusion: a new kind counts as a viewer, and goes to viewerPageText, until it is
// listed here.
bool isViewer(SideFileKind kind)
{
    return kind != SideFileKind::TileMapResource && kind != SideFileKind::MetadataJson &&
           kind != SideFileKind::MetadataJsonTwin;
}

// Custom profile, raster input, no preset, plain PNG tiles, non-TMS naming: openlayers.html,
// leaflet.html, metadata.json.
std::vector<SideFile> plannedSideFiles(const TilingJob& job)
{
    std::vector<SideFile> files;
    planViewers(job, files);
    if (getsTileMapResource(job)) files.push_back({SideFileKind::TileMapResource, "tilemapresource.xml"});
    if (job.profile() != kProfileGeodetic) {
        files.push_back({SideFileKind::MetadataJson, kMetadataName});
        const std::string twin = metadataTwinName(job);
        if (!twin.empty()) files.push_back({SideFileKind::MetadataJsonTwin, twin});
    }
    return files;
}

int writeSideFiles(const TilingJob& job, StoreWriter& writer, const std::string& formatArguments, ErrorInfo* error)
{
    TilesetFacts facts = gatherTilesetFacts(job, formatArguments);
    facts.jobRecord = jobRecordText(job);
    if (writer.kind() != kStoreFolder) {
        // SQLite stores keep these facts in their metadata table.
        TileStore* store = writer.store();
        if (!store) {
            setError(error, 1, 0, "The tile store of the run is not open.");
            return -1;
        }
        if (store->writeMetadata(storeMetadataOf(job, facts, writer.kind()), error) != 0) return -1;
        // Other stores are finished once the metadata is in.
        if (job.inputKind() != 2 || !store->isGeoPackage()) return 0;
        std::vector<const VectorLayer*> layers;
        for (int i = 0; i < job.outputLayerCount(); ++i) layers.push_back(job.outputLayer(i));
        return store->insertVectorLayers(layers, error);
    }
    for (const SideFile& file : plannedSideFiles(job)) {
        if (writer.writeFile(sideFileText(job, facts, file.kind), file.name, error) != 0) return -1;
    }
    return 0;
}
