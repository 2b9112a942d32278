/*
 * Turns a prepared tiling job into the text of one HTML viewer page. viewerPageText picks a writer
 * by side file kind, the writer gathers ViewerFacts from the job, and a page function builds the
 * text from those facts and the viewer addresses. The Google Maps and tile index writers take
 * their zoom range from the caller, while the other writers read it from the job's plan. Nothing
 * is kept between calls, and each writer overwrites the buffer it is given.
 */
#include "render/viewers/viewer_pages.h"

#include "job/tiling_job.h"
#include "render/describe/tileset_facts.h"

namespace {

// Fixes the zoom range to that of the job's plan, so the job must be planned before a page is
// written this way.
ViewerFacts planFacts(const TilingJob& job, const Bounds& bounds, bool isBaselayer, const std::string& extension)
{
    return gatherViewerFacts(job, bounds, job.plan().minZoom, job.plan().maxZoom, isBaselayer, extension);
}

// The grid pages show the extents in tiling units, not WGS 84 bounds.
ViewerFacts gridFacts(const TilingJob& job, const std::string& extension)
{
    // Grid pages get default bounds and no base layer flag, so the extension is the only thing
    // their writers need besides the job.
    return planFacts(job, Bounds{}, false, extension);
}

}  // namespace

void writeGoogleMapsViewer(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom, bool isBaselayer,
                           const std::string& extension, std::string& buffer, const ViewerAddresses& addresses)
{
    buffer = googleMapsPage(gatherViewerFacts(job, bounds, minZoom, maxZoom, isBaselayer, extension), addresses);
}

void writeTileViewerIndex(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom, bool isBaselayer,
                          const std::string& extension, std::string& buffer, const ViewerAddresses& addresses)
{
    buffer = tileViewerIndexPage(gatherViewerFacts(job, bounds, minZoom, maxZoom, isBaselayer, extension), addresses);
}

void writeLeafletViewer(const TilingJob& job, const Bounds& bounds, bool isBaselayer, const std::string& extension,
                        std::string& buffer, const ViewerAddresses& addresses)
{
    buffer = leafletPage(planFacts(job, bounds, isBaselayer, extension), addresses);
}

void writeLeafletGridViewer(const TilingJob& job, const std::string& extension, std::string& buffer,
                            const ViewerAddresses& addresses)
{
    buffer = leafletGridPage(gridFacts(job, extension), addresses);
}

void writeOpenLayersViewer(const TilingJob& job, const Bounds& bounds, bool isBaselayer, const std::string& extension,
                           std::string& buffer, const ViewerAddresses& addresses)
{
    buffer = openLayersPage(planFacts(job, bounds, isBaselayer, extension), addresses);
}

void writeOpenLayersGridViewer(const TilingJob& job, const std::string& extension, std::string& buffer,
                               const ViewerAddresses& addresses)
{
    buffer = openLayersGridPage(gridFacts(job, extension), addresses);
}

void writeVectorViewer(const TilingJob& job, const Bounds& bounds, const std::string& extension,
                       const std::string& vectorLayers, std::string& buffer, const ViewerAddresses& addresses)
{
    // The vector page is gathered with the base layer flag set to true; the flag in TilesetFacts
    // does not reach it.
    ViewerFacts facts = planFacts(job, bounds, true, extension);
    // The gathering call is not given the layer list, so it has to be filled in here, before
    // vectorPage reads the facts.
    facts.vectorLayers = vectorLayers;
    buffer = vectorPage(facts, addresses);
}

std::string viewerPageText(const TilingJob& job, const TilesetFacts& facts, SideFileKind kind,
                           const ViewerAddresses& addresses)
{
    std::string page;
    const Bounds& bounds = facts.wgs84Bounds;
    switch (kind) {
    case SideFileKind::GoogleMapsViewer:
        // Here the zooms come from the tile set's facts, not from the plan as for the Leaflet and
        // OpenLayers pages.
        writeGoogleMapsViewer(job, bounds, facts.minZoom, facts.maxZoom, facts.isBaselayer, facts.extension, page,
                              addresses);
        break;
    case SideFileKind::TileViewerIndex:
        writeTileViewerIndex(job, bounds, facts.minZoom, facts.maxZoom, facts.isBaselayer, facts.extension, page,
                             addresses);
        break;
    case SideFileKind::LeafletViewer:
        writeLeafletViewer(job, bounds, facts.isBaselayer, facts.extension, page, addresses);
        break;
    case SideFileKind::OpenLayersViewer:
        writeOpenLayersViewer(job, bounds, facts.isBaselayer, facts.extension, page, addresses);
        break;
    case SideFileKind::LeafletGridViewer: writeLeafletGridViewer(job, facts.extension, page, addresses); break;
    case SideFileKind::OpenLayersGridViewer: writeOpenLayersGridViewer(job, facts.extension, page, addresses); break;
    case SideFileKind::VectorViewer:
        writeVectorViewer(job, bounds, facts.extension, facts.vectorLayers, page, addresses);
        break;
    // Other kinds leave the page empty, which tells the caller that the kind has no viewer.
    default: break;
    }
    return page;
}
