/*
 * Writes the KML through which a viewer walks down the tile pyramid: linked tile documents, or
 * plain image overlays in Garmin mode, under one root document with a camera. A KmlContext keeps
 * the layout, the transformation to WGS 84 and text buffers that it reuses from tile to tile. Link
 * text travels upwards: appendChildLink adds a tile's link to a string of its parent, whose
 * document then embeds that string, while appendRootLink collects what writeRootDocument puts into
 * doc.kml. The helpers append to the caller's string without clearing it.
 */
#include "render/describe/kml_overlay.h"

#include <algorithm>
#include <charconv>

#include "job/options/option_types.h"
#include "job/tiling_job.h"
#include "render/store/store_writer.h"

namespace {

// Coordinates carry fourteen decimals, with a decimal point whatever the
// locale of the calling thread.
void appendDegrees(std::string& buffer, double value)
{
    char text[64];
    // The 64 characters are ample for degrees, "-179.12345678901234" taking 19. A value too large
    // for them makes to_chars fail, and the fallback formats it instead.
    const auto [end, failure] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 14);
    if (failure == std::errc()) buffer.append(text, end);
    else buffer += formatText("%.14f", value);
}

void appendInteger(std::string& buffer, int value)
{
    // A 32-bit int needs at most 11 characters ("-2147483648"), so the conversion has room to
    // spare.
    char text[16];
    const auto [end, failure] = std::to_chars(text, text + sizeof text, value);
    if (failure == std::errc()) buffer.append(text, end);
}

// <tag>value</tag> and a line feed.
void appendElement(std::string& buffer, std::string_view tag, double degrees)
{
    buffer.append("<").append(tag).append(">");
    appendDegrees(buffer, degrees);
    buffer.append("</").append(tag).append(">\n");
}

// The argument's type picks the overload: an int is written bare, while a double of 10 goes
// through the other one and gets fourteen decimals. Changing a field's type therefore changes the
// text.
void appendElement(std::string& buffer, std::string_view tag, int value)
{
    buffer.append("<").append(tag).append(">");
    appendInteger(buffer, value);
    buffer.append("</").append(tag).append(">\n");
}

void appendTextElement(std::string& buffer, std::string_view tag, std::string_view text)
{
    // The value is escaped, the tag is not, so tags have to be valid element names already.
    buffer.append("<").append(tag).append(">").append(escapeXml(text)).append("</").append(tag).append(">\n");
}

void appendEdges(std::string& buffer, const TileBounds& bounds)
{
    appendElement(buffer, "west", bounds.west);
    appendElement(buffer, "north", bounds.north);
    appendElement(buffer, "east", bounds.east);
    appendElement(buffer, "south", bounds.south);
}

void appendLod(std::string& buffer, int minLodPixels, int maxLodPixels)
{
    buffer += "<Lod>\n";
    appendElement(buffer, "minLodPixels", minLodPixels);
    appendElement(buffer, "maxLodPixels", maxLodPixels);
    buffer += "</Lod>\n";
}

void appendRegion(std::string& buffer, int minLodPixels, int maxLodPixels, const TileBounds& bounds)
{
    buffer += "<Region>\n";
    appendLod(buffer, minLodPixels, maxLodPixels);
    buffer += "<LatLonAltBox>\n";
    appendEdges(buffer, bounds);
    buffer += "</LatLonAltBox>\n</Region>\n";
}

// Leaves the Icon element open. Each caller writes the closing tag itself, and a new caller has to
// do the same or the document is not well formed.
void appendIcon(std::string& buffer, std::string_view href, const KmlImageWindow& window)
{
    buffer += "<Icon>\n";
    appendTextElement(buffer, "href", href);
    // A width of 0 stands for the whole image and leaves the window elements out.
    if (window.w > 0) {
        appendElement(buffer, "gx:x", window.x);
        appendElement(buffer, "gx:y", window.y);
        appendElement(buffer, "gx:w", window.w);
        appendElement(buffer, "gx:h", window.h);
    }
}

void appendCamera(std::string& buffer, double longitude, double latitude, double range)
{
    buffer += "<LookAt>\n";
    appendElement(buffer, "longitude", longitude);
    appendElement(buffer, "latitude", latitude);
    buffer += "<altitude>0</altitude>\n";
    appendElement(buffer, "range", range);
    buffer += "<tilt>0</tilt>\n<heading>0</heading>\n</LookAt>\n";
}

CoordinateTransformationOwner transformationToWgs84(const std::string& wkt)
{
    OGRSpatialReference tiling;
    OGRSpatialReference wgs84;
    // EPSG:4326 defines latitude first. This setting makes the transformation give longitude in x
    // and latitude in y, as tileBoundsWgs84 reads them; without it the box edges would be swapped.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (!importWktSrs(tiling, wkt) || wgs84.importFromEPSG(4326) != OGRERR_NONE) return nullptr;
    return newCoordinateTransformation(&tiling, &wgs84);
}

}  // namespace

// --- whether a job writes KML ----------------------------------------------------------------

int kmlEnabled(const TilingJob& job)
{
    // The first two tests outrank the option: without a tiling coordinate system, or in a store
    // other than a folder, even an explicit request gives no KML. Only then does the option
    // decide, and when it is not set the geodetic profile turns KML on.
    if (job.tilingSrsWkt(nullptr) != 0) return 0;
    if (job.storeKind() != kStoreFolder) return 0;
    if (job.isOptionSet(JobOption::Kml)) return job.kml() != 0 ? 1 : 0;
    return job.profile() == kProfileGeodetic ? 1 : 0;
}

// --- text pieces -----------------------------------------------------------------------------

std::string escapeXml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // Works through the source once, so the ampersands it adds are not escaped again. Text that is
    // already escaped would be escaped a second time.
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

int kmlMinLodPixels(int tileWidth, int tileHeight)
{
    // Together with kmlMaxLodPixels this makes neighbouring zoom levels overlap. For 256x256 tiles
    // the limits are 128 and 1024: children half as wide on screen appear when their parent covers
    // about 256 pixels, and the parent stays until it covers 1024. For 512x256 they are 128 and
    // 2048.
    return std::min(tileWidth, tileHeight) / 2;
}

int kmlMaxLodPixels(int tileWidth, int tileHeight)
{
    return std::max(tileWidth, tileHeight) * 4;
}

void appendKmlNetworkLink(const KmlLink& link, std::string& buffer)
{
    buffer += "<NetworkLink>\n";
    appendTextElement(buffer, "name", link.name);
    // A maximum of -1 means no upper limit in KML, so the link stays active however close the
    // viewer comes.
    appendRegion(buffer, link.minLodPixels, -1, link.bounds);
    buffer += "<Link>\n";
    appendTextElement(buffer, "href", link.href);
    buffer += "<viewRefreshMode>onRegion</viewRefreshMode>\n</Link>\n</NetworkLink>\n";
}

void appendKmlGroundOverlay(const KmlOverlay& overlay, std::string& buffer)
{
    buffer += "<GroundOverlay>\n";
    appendIcon(buffer, overlay.href, overlay.window);
    appendElement(buffer, "drawOrder", overlay.drawOrder);
    buffer += "</Icon>\n<LatLonBox>\n";
    appendEdges(buffer, overlay.bounds);
    buffer += "</LatLonBox>\n</GroundOverlay>\n";
}

void appendKmlFolder(const KmlFolder& folder, std::string_view childLinks, std::string& buffer)
{
    buffer += "<Folder>\n";
    // The region stands on the folder, so it governs the overlay and the child links inside it
    // alike.
    appendRegion(buffer, folder.minLodPixels, folder.maxLodPixels, folder.bounds);
    buffer += "<GroundOverlay>\n";
    if (folder.clampToSeaFloor) buffer += "<gx:altitudeMode>clampToSeaFloor</gx:altitudeMode>\n";
    appendElement(buffer, "drawOrder", folder.drawOrder);
    appendIcon(buffer, folder.imageHref, folder.window);
    buffer += "</Icon>\n<LatLonBox>\n";
    appendEdges(buffer, folder.bounds);
    buffer += "</LatLonBox>\n</GroundOverlay>\n";
    // Goes in unescaped: the links have to be finished KML, as appendKmlNetworkLink writes it.
    buffer.append(childLinks);
    buffer += "</Folder>\n";
}

void appendChildLinks(const std::array<const std::string*, 4>& childLinks, std::string& buffer)
{
    for (const std::string* links : childLinks) {
        // A null entry is a child without links and is skipped; the others keep the order of the
        // array.
        if (links) buffer += *links;
    }
}

void writeKmlDocument(double longitude, double latitude, double range, std::string_view body,
                      std::string_view name, std::string& buffer)
{
    buffer += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
              "<Document>\n"
              "<Style>\n"
              "<ListStyle id=\"hideChildren\">\n"
              "<listItemType>checkHideChildren</listItemType>\n"
              "</ListStyle>\n"
              "</Style>\n";
    if (!name.empty()) appendTextElement(buffer, "name", name);
    buffer.append(body);
    // A range of 0 leaves the camera out. Tile documents pass 0, so that opening one through its
    // link does not move the view.
    if (range > 0) appendCamera(buffer, longitude, latitude, range);
    buffer += "</Document>\n</kml>\n";
}

// --- paths of tiles --------------------------------------------------------------------------

std::string kmlTilePath(const TileGrid& grid, int zoom, int x, int y)
{
    // Quad keys are made from the grid's own x and y; the renumbering by namedColumn and namedRow
    // applies to the other namings only.
    if (grid.tileNaming == kTileNamingQuadKey) return formatText("%d/%s", zoom, quadKeyText(zoom, x, y).c_str());
    const int column = namedColumn(grid, zoom, x);
    const int row = namedRow(grid, zoom, y);
    if (grid.tileNaming == kTileNamingZyx) return formatText("%d/%d/%d", zoom, row, column);
    return formatText("%d/%d/%d", zoom, column, row);
}

std::string_view kmlPathUpToOutput(int tileNaming)
{
    // Has to match the folder depth of kmlTilePath: "3/021.kml" lies one folder below the output,
    // "3/2/1.kml" two. A new naming scheme needs both functions changed together.
    return tileNaming == kTileNamingQuadKey ? "../" : "../../";
}

// --- one worker's KML --------------------------------------------------------------------------

int kmlLayoutOf(const TilingJob& job, KmlLayout* layout)
{
    const TileGrid* grid = job.preparedGrid();
    std::string wkt;
    // Both checks come before the first write to the layout, so a failed call leaves it untouched.
    if (!grid || job.tilingSrsWkt(&wkt) != 0) return -1;
    layout->grid = *grid;
    layout->tilingSrsWkt = std::move(wkt);
    layout->minZoom = job.plan().minZoom;
    layout->maxZoom = job.plan().maxZoom;
    layout->garmin = job.garmin() != 0;
    layout->clampToSeaFloor = job.kmlClampToSeaFloor() != 0;
    return 0;
}

std::unique_ptr<KmlContext> KmlContext::create(const TilingJob& job, ErrorInfo* error)
{
    KmlLayout layout;
    if (kmlLayoutOf(job, &layout) != 0) {
        setError(error, 1, 0, "KML output needs a prepared job with a tiling coordinate system.");
        return nullptr;
    }
    return create(std::move(layout), error);
}

std::unique_ptr<KmlContext> KmlContext::create(KmlLayout layout, ErrorInfo* error)
{
    CoordinateTransformationOwner toWgs84 = transformationToWgs84(layout.tilingSrsWkt);
    if (!toWgs84) {
        setError(error, 1, 0, "KML output: the tiling coordinate system cannot be converted to WGS 84.");
        return nullptr;
    }
    return std::unique_ptr<KmlContext>(new KmlContext(std::move(layout), std::move(toWgs84)));
}

KmlContext::KmlContext(KmlLayout layout, CoordinateTransformationOwner toWgs84)
    : layout_(std::move(layout)), toWgs84_(std::move(toWgs84))
{
}

int KmlContext::tileBoundsWgs84(int zoom, int x, int y, TileBounds* bounds, ErrorInfo* error,
                                KmlImageWindow* window)
{
    const TileBounds tile = tileBounds(layout_.grid, zoom, x, y);
    // Index 0 is the north-west corner and index 1 the south-east one; only these two points are
    // transformed, and both have to succeed.
    double xs[2] = {tile.west, tile.east};
    double ys[2] = {tile.north, tile.south};
    int succeeded[2] = {0, 0};
    if (!toWgs84_->Transform(2, xs, ys, nullptr, succeeded) || !succeeded[0] || !succeeded[1]) {
        setError(error, 1, 0, formatText("KML output: the bounds of tile %d/%d/%d cannot be converted to WGS 84.",
                                         zoom, x, y));
        return -1;
    }
    *bounds = {xs[0], ys[0], xs[1], ys[1]};
    // Longitudes wrap at 180 degrees, so a tile reaching it can come out with its east edge at or
    // below the west one: 170 and -170 become 170 and 190, which keeps the box in order.
    if (bounds->west >= bounds->east) bounds->east += 360;
    // A geodetic grid fitted to a wide input has tiles taller than the
    // globe: the box keeps to the poles, and the image shows only its rows
    // inside them (latitudes run linearly down the tile's rows there).
    const double north = std::min(bounds->north, 90.0);
    const double south = std::max(bounds->south, -90.0);
    if (window) *window = KmlImageWindow{};
    // std::min and std::max give back the same value unless they cut, so comparing exactly is
    // right here. The window was reset just before and stands for the whole image.
    if (north == bounds->north && south == bounds->south) return 0;
    const int height = layout_.grid.tileHeight;
    const double rowsPerDegree = height / (bounds->north - bounds->south);
    const int cutTop = static_cast<int>(std::lround((bounds->north - north) * rowsPerDegree));
    const int cutBottom = static_cast<int>(std::lround((south - bounds->south) * rowsPerDegree));
    // The window's y counts from the bottom of the image, hence cutBottom. A tile of 256 rows from
    // 90 down to -270 has 256 / 360 rows per degree: 180 degrees below the pole are 128 rows, so
    // the window starts at row 128 and is 128 high. At least one row is kept when rounding would
    // leave none.
    if (window) *window = KmlImageWindow{0, cutBottom, layout_.grid.tileWidth, std::max(1, height - cutTop - cutBottom)};
    bounds->north = north;
    bounds->south = south;
    return 0;
}

int KmlContext::appendChildLink(int zoom, int x, int y, std::string& parentLinks, ErrorInfo* error)
{
    if (layout_.garmin) return 0;  // no tile documents to link
    KmlLink link;
    if (tileBoundsWgs84(zoom, x, y, &link.bounds, error) != 0) return -1;
    const std::string path = kmlTilePath(layout_.grid, zoom, x, y);
    // The link is read from inside the parent's document, so it first climbs to the output folder:
    // from "3/2/1.kml" the child is "../../4/5/2.kml".
    const std::string href = std::string(kmlPathUpToOutput(layout_.grid.tileNaming)) + path + ".kml";
    link.name = path;
    link.minLodPixels = minLodPixels();
    link.href = href;
    appendKmlNetworkLink(link, parentLinks);
    return 0;
}

int KmlContext::tileDocument(int zoom, int x, int y, std::string_view extension, std::string_view childLinks,
                             std::string& text, ErrorInfo* error)
{
    KmlFolder folder;
    if (tileBoundsWgs84(zoom, x, y, &folder.bounds, error, &folder.window) != 0) return -1;
    const std::string imageHref = std::string(kmlPathUpToOutput(layout_.grid.tileNaming)) +
                                  kmlTilePath(layout_.grid, zoom, x, y) + std::string(extension);
    // The coarsest level has no lower limit, so it stays visible from far away, and the finest has
    // no upper one, because no deeper level would take its place.
    folder.minLodPixels = zoom == layout_.minZoom ? -1 : minLodPixels();
    folder.maxLodPixels = zoom == layout_.maxZoom ? -1 : maxLodPixels();
    folder.clampToSeaFloor = layout_.clampToSeaFloor;
    // Higher values are drawn on top, so a finer tile covers its parent: zoom 3 gets 6, zoom 4
    // gets 8.
    folder.drawOrder = 2 * zoom;
    folder.imageHref = imageHref;
    // The buffer is a member to save allocations, as is document_. One context therefore cannot
    // serve two threads at once.
    folder_.clear();
    appendKmlFolder(folder, childLinks, folder_);
    text.clear();
    writeKmlDocument(0, 0, 0, folder_, {}, text);
    return 0;
}

int KmlContext::writeTileDocument(StoreWriter& writer, int zoom, int x, int y, std::string_view extension,
                                  std::string_view childLinks, ErrorInfo* error)
{
    if (layout_.garmin) return 0;
    // The child links are copied into the text now, so the children's appendChildLink calls have
    // to come first; a link added later would be missing from the file.
    if (tileDocument(zoom, x, y, extension, childLinks, document_, error) != 0) return -1;
    // The image was written just before, so its folders exist.
    return writer.writeFile(document_, kmlTilePath(layout_.grid, zoom, x, y) + ".kml", error);
}

int KmlContext::appendRootLink(int zoom, int x, int y, std::string_view extension, std::string& rootLinks,
                               ErrorInfo* error)
{
    TileBounds bounds;
    KmlImageWindow window;
    if (tileBoundsWgs84(zoom, x, y, &bounds, error, &window) != 0) return -1;
    const std::string path = kmlTilePath(layout_.grid, zoom, x, y);
    if (layout_.garmin) {
        // Without tile documents the root shows the image itself. Paths here do not climb, since
        // doc.kml lies in the output folder.
        const std::string href = path + std::string(extension);
        appendKmlGroundOverlay(KmlOverlay{href, 2 * zoom, bounds, window}, rootLinks);
        return 0;
    }
    const std::string href = path + ".kml";
    // The minimum of -1 keeps the top tiles loaded at any distance.
    appendKmlNetworkLink(KmlLink{path, -1, bounds, href}, rootLinks);
    return 0;
}

// --- the root document --------------------------------------------------------------------------

int rootDocumentText(const TilingJob& job, std::string_view rootLinks, std::string& text, ErrorInfo* error)
{
    std::string wkt;
    double longitude = 0;
    double latitude = 0;
    double range = 0;
    if (job.tilingSrsWkt(&wkt) != 0 ||
        computeKmlLookAt(wkt, job.plan().inputUnion, &longitude, &latitude, &range) != 0) {
        setError(error, 10, 8);
        return -1;
    }
    std::string name;
    job.tilesetName(&name);
    // Cleared only once the camera is known, so a failure leaves the caller's text as it was.
    text.clear();
    writeKmlDocument(longitude, latitude, range, rootLinks, name, text);
    return 0;
}

int writeRootDocument(const TilingJob& job, StoreWriter& writer, std::string_view rootLinks, ErrorInfo* error)
{
    std::string text;
    // Comes after the last appendRootLink, as the links given here are all the root will hold;
    // nothing is written when the text cannot be made.
    if (rootDocumentText(job, rootLinks, text, error) != 0) return -1;
    return writer.writeFile(text, "doc.kml", error);
}
