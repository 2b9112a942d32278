#pragma once
// KML super-overlay of a folder tile set.
//
// Every written tile gets a KML document beside its image ("z/x/y.kml" in
// the layout of the tile files): a ground overlay of the image inside a
// region, and links to the documents of its children. The root document
// "doc.kml" links the tiles of the top zoom level and places the camera. In
// garmin mode no per-tile documents are written; "doc.kml" lists the
// top-level tiles as plain ground overlays instead.
//
// The text pieces are pure functions; KmlContext (one per render worker)
// adds the tile arithmetic: bounds in WGS 84, levels of detail and the
// relative paths of images and documents for the job's tile naming.
//
// How the render loop uses it, per worker, with two std::string buffers per
// tile slot (the links of the slot's children, and the slot's own link once
// its document is written):
//   - a child read back from the previous pass: appendChildLink into the
//     parent slot's child links, children in the order of appendChildLinks;
//   - a written tile: writeTileDocument with the slot's child links, then
//     appendChildLink of the tile itself into the slot's own link;
//   - a parent built from four slots: appendChildLinks of the four own links
//     becomes the parent's child links;
//   - a tile at the minimum zoom: appendRootLink into the worker's root links;
//   - after the workers are joined: writeRootDocument with every worker's
//     root links joined in worker order.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "job/base/error_info.h"
#include "job/georef/srs_functions.h"
#include "job/schemes/tile_grid.h"

class StoreWriter;
class TilingJob;

// --- whether a job writes KML ----------------------------------------------------------------

// 1 when the job writes a KML super-overlay: a folder output with a tiling
// coordinate system, and "-kml" set on, or not set and the geodetic profile.
// SQLite-based stores (sqlite, mbtiles, cloud, mobile, geopackage) never do:
// they have nowhere to keep per-tile documents or "doc.kml".
int kmlEnabled(const TilingJob& job);

// --- text pieces -----------------------------------------------------------------------------

// The text with &, <, >, " and ' replaced by their XML entities.
std::string escapeXml(std::string_view text);

// A region's level-of-detail sizes in pixels for tiles of the given size:
// half the smaller side, and four times the larger side.
int kmlMinLodPixels(int tileWidth, int tileHeight);
int kmlMaxLodPixels(int tileWidth, int tileHeight);

// A link to another KML document, shown while its region is in view.
struct KmlLink {
    std::string_view name;
    int minLodPixels = -1;
    TileBounds bounds;  // WGS 84 degrees
    std::string_view href;
};
void appendKmlNetworkLink(const KmlLink& link, std::string& buffer);

// The part of a tile image that a ground overlay shows, in pixels from the
// image's lower-left corner (KML's gx:x, gx:y, gx:w, gx:h); empty (w 0)
// for the whole image.
struct KmlImageWindow {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// A plain ground overlay (garmin mode's root entries).
struct KmlOverlay {
    std::string_view href;
    int drawOrder = 0;
    TileBounds bounds;  // WGS 84 degrees
    KmlImageWindow window;
};
void appendKmlGroundOverlay(const KmlOverlay& overlay, std::string& buffer);

// The content of a tile's own document: its region, its image as a ground
// overlay, then the links to its children.
struct KmlFolder {
    int minLodPixels = -1;  // -1: from any distance
    int maxLodPixels = -1;  // -1: however close
    TileBounds bounds;      // WGS 84 degrees
    bool clampToSeaFloor = false;
    int drawOrder = 0;
    std::string_view imageHref;
    KmlImageWindow window;
};
void appendKmlFolder(const KmlFolder& folder, std::string_view childLinks, std::string& buffer);

// Appends the link texts of the children that exist (null or empty texts are
// skipped) in the order (2x, 2y), (2x, 2y + 1), (2x + 1, 2y), (2x + 1, 2y + 1).
void appendChildLinks(const std::array<const std::string*, 4>& childLinks, std::string& buffer);

// Appends a whole KML document around `body`: a <name> when `name` is not
// empty (escaped here), and a LookAt camera when range is above 0.
void writeKmlDocument(double longitude, double latitude, double range, std::string_view body,
                      std::string_view name, std::string& buffer);

// --- paths of tiles --------------------------------------------------------------------------

// The tile's path below the output folder without extension, as the folder
// writer lays it out: "z/column/row" (zxy, tms), "z/row/column" (zyx) or
// "z/quadkey", with the named column and row of the grid.
std::string kmlTilePath(const TileGrid& grid, int zoom, int x, int y);

// From a tile's document up to the output folder: "../" for quadkey naming
// (one folder deep), "../../" for the others.
std::string_view kmlPathUpToOutput(int tileNaming);

// --- one worker's KML --------------------------------------------------------------------------

// What the texts need from a prepared job; fixed for a run.
struct KmlLayout {
    TileGrid grid;
    std::string tilingSrsWkt;
    int minZoom = 0;
    int maxZoom = 0;
    bool garmin = false;
    bool clampToSeaFloor = false;
};

// The layout of a prepared job, or -1 when it has no prepared grid or no
// tiling coordinate system.
int kmlLayoutOf(const TilingJob& job, KmlLayout* layout);

class KmlContext {
public:
    // A context for the prepared job, or null with the error filled.
    static std::unique_ptr<KmlContext> create(const TilingJob& job, ErrorInfo* error);
    static std::unique_ptr<KmlContext> create(KmlLayout layout, ErrorInfo* error);
    // Releases the context and sets the caller's pointer to null; null is allowed.
    static void destroy(std::unique_ptr<KmlContext>& context) { context.reset(); }

    KmlContext(const KmlContext&) = delete;
    KmlContext& operator=(const KmlContext&) = delete;

    const KmlLayout& layout() const { return layout_; }
    bool garmin() const { return layout_.garmin; }

    // The tile's bounds in WGS 84 degrees (west, north, east, south). A tile
    // whose east edge lands at or west of its west edge (across the
    // antimeridian) gets 360 added to east. North and south are kept within
    // -90..90; `window`, when given, receives the part of the tile image that
    // the kept box shows (empty when the tile lies within). 0, or -1 with the
    // error filled.
    int tileBoundsWgs84(int zoom, int x, int y, TileBounds* bounds, ErrorInfo* error,
                        KmlImageWindow* window = nullptr);

    // The link from a parent's document to tile (zoom, x, y)'s document,
    // appended to `parentLinks`. 0, or -1 with the error filled.
    int appendChildLink(int zoom, int x, int y, std::string& parentLinks, ErrorInfo* error);

    // The whole KML document of a written tile: its folder (image href with
    // `extension`, the dot included) and the links of its children.
    int tileDocument(int zoom, int x, int y, std::string_view extension, std::string_view childLinks,
                     std::string& text, ErrorInfo* error);

    // Writes the tile's document beside its image, named as the image with
    // the extension ".kml". Nothing in garmin mode. 0, or -1 with the error
    // filled (a failing write ends the run).
    int writeTileDocument(StoreWriter& writer, int zoom, int x, int y, std::string_view extension,
                          std::string_view childLinks, ErrorInfo* error);

    // The root document's entry for a tile at the minimum zoom: a link to its
    // document, or in garmin mode a ground overlay of its image.
    int appendRootLink(int zoom, int x, int y, std::string_view extension, std::string& rootLinks,
                       ErrorInfo* error);

private:
    KmlContext(KmlLayout layout, CoordinateTransformationOwner toWgs84);

    int minLodPixels() const { return kmlMinLodPixels(layout_.grid.tileWidth, layout_.grid.tileHeight); }
    int maxLodPixels() const { return kmlMaxLodPixels(layout_.grid.tileWidth, layout_.grid.tileHeight); }

    KmlLayout layout_;
    CoordinateTransformationOwner toWgs84_;
    std::string folder_;    // reused between tiles
    std::string document_;  // reused between tiles
};

// --- the root document --------------------------------------------------------------------------

// The text of "doc.kml": the root links as body, named after the tile set
// and looking at the union of the inputs. 0, or -1 with 10/8 when the camera
// cannot be computed.
int rootDocumentText(const TilingJob& job, std::string_view rootLinks, std::string& text, ErrorInfo* error);

// Writes "doc.kml" into the output folder. 0, or -1 with the error filled.
int writeRootDocument(const TilingJob& job, StoreWriter& writer, std::string_view rootLinks, ErrorInfo* error);
