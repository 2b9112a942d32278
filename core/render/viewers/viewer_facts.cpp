/*
 * Collects from a prepared job the plain values that the page builders read, so that they need not
 * query the job themselves. gatherViewerFacts first copies the general values and then calls
 * fillGridFacts, which depends on some of them. Values the job cannot supply keep the defaults of
 * ViewerFacts.
 */
#include "render/viewers/viewer_facts.h"

#include <cmath>

#include "job/georef/srs_functions.h"
#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"
#include "render/describe/attribution_html.h"
#include "render/describe/tileset_facts.h"

namespace {

std::string tileAttributionHtml(const TilingJob& job)
{
    std::string user;
    // A nonzero result leaves just the default link; otherwise the user's text is sanitised before
    // it goes in front of that link.
    if (job.explicitAttribution(&user) != 0) return defaultAttribution(false);
    return sanitizeAttributionHtml(user) + ", " + defaultAttribution(false);
}

std::vector<ViewerZoomGroup> presetZoomGroups(const TilingJob& job)
{
    std::vector<ViewerZoomGroup> groups;
    const TilingPreset* row = job.profile() == kProfileCustom ? job.presetRecord() : nullptr;
    if (!row) return groups;
    for (const TileMatrix& matrix : row->matrices) {
        groups.push_back({matrix.minZoom, matrix.maxZoom, matrix.level0Resolution, matrix.tileWidth,
                          matrix.tileHeight});
    }
    return groups;
}

void fillGridFacts(const TilingJob& job, ViewerFacts& facts)
{
    const TileGrid* grid = job.preparedGrid();
    facts.extent = tilesetExtent(job);
    // Without a prepared grid the tile size stays 256 and rowCounts stays empty.
    if (grid) {
        facts.tileExtent = grid->bounds;
        facts.centered = grid->centered;
        facts.tileWidth = static_cast<int>(std::lround(grid->tileWidth / facts.scale));
        facts.tileHeight = static_cast<int>(std::lround(grid->tileHeight / facts.scale));
        // A CSS pixel covers scale tile pixels. At scale 2, a 512-pixel tile is shown as 256 and
        // the units per pixel double, so the tile still spans the same ground.
        facts.maxResolution = resolutionAtZoom(*grid, facts.maxZoom) * facts.scale;
        // Starts at zoom 0 even when minZoom is higher, because the list is indexed by zoom.
        for (int zoom = 0; zoom <= facts.maxZoom; ++zoom) facts.rowCounts.push_back(gridRowCount(*grid, zoom));
    }
    facts.resolutionKind = job.tilingResolution().kind;
    job.tilingSrsCode(&facts.srsCode);
    if (facts.profile != kProfileRaster) {
        std::string wkt;
        if (job.tilingSrsWkt(&wkt) == 0) facts.proj4 = srsToProj4(wkt).value_or("");
    }
    facts.zoomGroups = presetZoomGroups(job);
}

}  // namespace

int ViewerFacts::zoomOffset() const
{
    if (!copiesWmts || tileWidth != tileHeight || tileWidth <= 256 || tileWidth % 256 != 0) return 0;
    int offset = 0;
    // Halves down to 256 and counts the steps: 1024 gives 2. A width of 768 passes the
    // multiple-of-256 test and also takes two steps, but 256 << 2 is 1024, so the final comparison
    // returns 0.
    for (int size = tileWidth; size > 256; size /= 2) {
        if (size % 2 != 0) return 0;
        ++offset;
    }
    return (256 << offset) == tileWidth ? offset : 0;
}

void viewerCenter(const Bounds& bounds, double* longitude, double* latitude)
{
    // From 175 to -160 the east edge counts as 200, the middle is 187.5, and the result is -172.5.
    // A plain average would land on the opposite side of the globe.
    const double east = bounds.maxX <= bounds.minX ? bounds.maxX + 360.0 : bounds.maxX;
    double center = (bounds.minX + east) / 2.0;
    if (center > 180.0) center -= 360.0;
    *longitude = center;
    *latitude = (bounds.minY + bounds.maxY) / 2.0;
}

ViewerFacts gatherViewerFacts(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom, bool isBaselayer,
                              const std::string& extension)
{
    ViewerFacts facts;
    if (job.tilesetName(&facts.title) != 0 || facts.title.empty()) facts.title = defaultAttribution(true);
    facts.bounds = bounds;
    facts.crossesAntimeridian = bounds.maxX <= bounds.minX;
    viewerCenter(bounds, &facts.centerLongitude, &facts.centerLatitude);
    facts.extension = extension;
    facts.isBaselayer = isBaselayer;
    facts.minZoom = minZoom;
    facts.maxZoom = maxZoom;
    facts.smallestNativeMinZoom = job.plan().smallestNativeMinZoom;
    facts.scale = job.scale();
    facts.naming = job.tileNaming();
    facts.background = job.backgroundColor();
    facts.profile = job.profile();
    facts.preset = job.preset();
    facts.copiesWmts = job.wmtsUrl(nullptr) == 0;
    job.googleMapsApiKey(&facts.googleMapsApiKey);
    facts.hostingKey = job.hostingKey();
    facts.tileAttributionHtml = tileAttributionHtml(job);
    // Comes after scale, maxZoom and profile are set, since fillGridFacts reads all three.
    fillGridFacts(job, facts);
    return facts;
}
