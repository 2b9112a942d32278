/*
 * Builds the JSON and XML descriptions of a tile set by appending to one string, with no document
 * tree in between. Small helpers write a key and return the same string, so the caller can append
 * the value straight after it. Commas are therefore placed by hand: each part either ends with one
 * or leaves it to the part that follows. The two file writers replace the buffer's text, while the
 * tile-matrix writer appends, so it can also be used inside metadata.json.
 */
#include "render/describe/description_files.h"

#include <cmath>
#include <initializer_list>

#include "job/base/description_text.h"
#include "job/schemes/tile_grid.h"
#include "job/schemes/tiling_preset.h"
#include "job/tiling_job.h"
#include "render/describe/job_record.h"

namespace {

constexpr int kJsonDecimals = 8;
constexpr int kXmlDecimals = 14;
constexpr char kTmsSpecificationAddress[] = "http://tms.osgeo.org/1.0.0";

void appendRealArray(std::string& out, std::initializer_list<double> values)
{
    out += '[';
    // Empty for the first value and a comma from then on, so no comma trails and an empty list
    // gives "[]".
    const char* separator = "";
    for (const double value : values) {
        out += separator;
        appendJsonFixed(out, value, kJsonDecimals);
        separator = ", ";
    }
    out += ']';
}

void appendIntegerPair(std::string& out, int first, int second)
{
    out += '[' + std::to_string(first) + ", " + std::to_string(second) + ']';
}

// One member of a tile-matrix level: `lead` goes before the key.
class LevelWriter {
public:
    // Keeps a reference to out, so the string must outlive the writer.
    LevelWriter(std::string& out, const char* lead) : out_(out), lead_(lead) {}
    // Writes the comma owed by the member before, then the key, and returns the string for the
    // value. The first call has no comma to write, and the caller must append exactly one value
    // before the next call.
    std::string& key(const char* name, bool last = false)
    {
        out_ += separator_;
        out_ += lead_;
        out_ += '"';
        out_ += name;
        out_ += "\": ";
        separator_ = last ? "" : ",";
        return out_;
    }

private:
    std::string& out_;
    const char* lead_;
    const char* separator_ = "";
};

void appendTileMatrixLevel(std::string& out, const TilingJob::TileMatrixDescription& matrix, bool pretty)
{
    // The lead puts each member on its own indented line when pretty, or after a single space when
    // compact.
    LevelWriter member(out, pretty ? "\n    " : " ");
    // The key call is an argument, so it has run before the value is appended. The zoom is written
    // as a JSON string, not a number.
    appendJsonString(member.key("id"), std::to_string(matrix.zoom));
    appendIntegerPair(member.key("tile_size"), matrix.tileWidth, matrix.tileHeight);
    appendRealArray(member.key("origin"), {matrix.originX, matrix.originY});
    appendRealArray(member.key("extent"),
                    {matrix.bounds.minX, matrix.bounds.minY, matrix.bounds.maxX, matrix.bounds.maxY});
    appendRealArray(member.key("pixel_size"), {matrix.resolution, matrix.verticalResolution});
    appendIntegerPair(member.key("matrix_size"), matrix.matrixWidth, matrix.matrixHeight);
    appendJsonFixed(member.key("scale_denominator", true), matrix.scaleDenominator, kJsonDecimals);
}

// One "key": value line of metadata.json, without its ending.
std::string& metadataKey(std::string& out, const char* key)
{
    out += "  \"";
    out += key;
    out += "\": ";
    return out;
}

// Ends with a comma, so it may be used only where another member is sure to follow.
void metadataString(std::string& out, const char* key, std::string_view value)
{
    appendJsonString(metadataKey(out, key), value);
    out += ",\n";
}

void appendXmlAttribute(std::string& out, const char* name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendXmlText(out, value);
    out += '"';
}

}  // namespace

std::string metadataProfileName(const TilingJob& job)
{
    const int profile = job.profile();
    // The geodetic preset has to be tested before the general custom case below, which would
    // otherwise report it as "custom".
    if (profile == kProfileGeodetic || (profile == kProfileCustom && job.preset() == kGeodeticPresetId)) {
        return "geodetic";
    }
    if (profile == kProfileCustom || profile == kProfileRaster) return "custom";
    return "mercator";
}

std::string tileMapResourceProfile(const TilingJob& job)
{
    const int profile = job.profile();
    if (profile == kProfileMercator) return "global-mercator";
    if (profile == kProfileCustom && job.preset() == kGeodeticPresetId) return "geodetic";
    // Passing null asks only whether there is a coordinate system; a result other than 0 means
    // there is none.
    if (job.tilingSrsWkt(nullptr) != 0) return "local";
    return {};
}

void writeMetadataJson(const TilingJob& job, const TilesetFacts& facts, std::string& buffer)
{
    // Assigns instead of appending, so text left in the buffer from earlier use is dropped.
    buffer = "{\n";
    metadataString(buffer, "name", facts.name);
    metadataString(buffer, "version", "1.1.0");
    metadataString(buffer, "description", facts.description);
    metadataString(buffer, "attribution", facts.attribution);
    metadataString(buffer, "type", facts.isBaselayer ? "baselayer" : "overlay");
    if (!facts.color.empty()) metadataString(buffer, "color", facts.color);
    metadataString(buffer, "format", facts.format);
    metadataString(buffer, "minzoom", std::to_string(facts.minZoom));
    metadataString(buffer, "maxzoom", std::to_string(facts.maxZoom));
    if (const char* scheme = tileNamingSchemeName(job.tileNaming())) metadataString(buffer, "scheme", scheme);
    metadataString(buffer, "scale", fixedText(facts.scale, 6));
    const int profile = job.profile();
    // The raster profile gets no "bounds" member. The comma after the array is fine because
    // "profile" is written in any case.
    if (profile != kProfileRaster) {
        const Bounds& b = facts.wgs84Bounds;
        appendRealArray(metadataKey(buffer, "bounds"), {b.minX, b.minY, b.maxX, b.maxY});
        buffer += ",\n";
    }
    // The last member that is always present, so it is written without a comma. Each optional part
    // after it starts with its own ",\n", which keeps the JSON valid whichever of them are left
    // out.
    appendJsonString(metadataKey(buffer, "profile"), metadataProfileName(job));
    if (profile != kProfileMercator) {
        buffer += ",\n";
        metadataString(buffer, "crs", facts.crs);
        if (!facts.proj4.empty()) metadataString(buffer, "proj4", facts.proj4);
        const Bounds& e = facts.extent;
        // No comma here, for the same reason: the tile matrix, vector layers and job record may
        // all be absent.
        appendRealArray(metadataKey(buffer, "extent"), {e.minX, e.minY, e.maxX, e.maxY});
        if (job.preset() != 0) {
            buffer += ",\n";
            appendTileMatrixJson(job, true, metadataKey(buffer, "tile_matrix"));
        }
    }
    if (!facts.vectorLayers.empty()) {
        buffer += ",\n";
        // The text is inserted as it is, without quotes or escaping, so it must already be a
        // complete JSON value. The same goes for the job record below.
        metadataKey(buffer, "vector_layers") += facts.vectorLayers;
    }
    if (!facts.jobRecord.empty()) {
        buffer += ",\n";
        metadataKey(buffer, kJobRecordKey) += facts.jobRecord;
    }
    buffer += "\n}\n";
}

void appendTileMatrixJson(const TilingJob& job, bool pretty, std::string& buffer)
{
    const auto& matrices = job.plan().matrices;
    buffer += '[';
    // With no matrices the result is still an array: "[\n]" when pretty and "[ ]" when compact.
    const char* separator = "";
    for (const TilingJob::TileMatrixDescription& matrix : matrices) {
        buffer += separator;
        buffer += pretty ? "\n  {" : " {";
        appendTileMatrixLevel(buffer, matrix, pretty);
        buffer += pretty ? "\n  }" : " }";
        separator = ",";
    }
    buffer += pretty ? "\n]" : " ]";
}

void writeTileMapResource(const TilingJob& job, const Bounds& bounds, int minZoom, int maxZoom,
                          const std::string& profile, const std::string& extension, std::string& buffer)
{
    // The prepared grid may be null. When present, it decides the tile size and the origin, while
    // the BoundingBox keeps the bounds passed in.
    const TileGrid* grid = job.preparedGrid();
    const TileSize tileSize = grid ? TileSize{grid->tileWidth, grid->tileHeight} : job.tileSize();
    const Bounds prepared = grid ? grid->bounds : bounds;
    // Drops the leading dot, so ".png" becomes "png". The empty case is kept apart because
    // substr(1) on an empty string throws.
    const std::string bareExtension = extension.empty() ? extension : extension.substr(1);

    buffer = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    buffer += "<TileMap version=\"1.0.0\" tilemapservice=\"";
    buffer += kTmsSpecificationAddress;
    buffer += "\">\n  <Title></Title>\n  <Abstract></Abstract>\n  <SRS>";
    std::string srs;
    if (profile == "global-mercator") srs = "EPSG:900913";
    else if (profile == "geodetic") srs = "EPSG:4326";
    else job.tilingSrsWkt(&srs);  // the grid's WKT; "local" grids have none
    // A WKT contains quotes and may contain names with special characters, so it is escaped like
    // other text.
    appendXmlText(buffer, srs);
    buffer += "</SRS>\n  <BoundingBox";
    appendXmlAttribute(buffer, "minx", fixedText(bounds.minX, kXmlDecimals));
    appendXmlAttribute(buffer, "miny", fixedText(bounds.minY, kXmlDecimals));
    appendXmlAttribute(buffer, "maxx", fixedText(bounds.maxX, kXmlDecimals));
    appendXmlAttribute(buffer, "maxy", fixedText(bounds.maxY, kXmlDecimals));
    buffer += "/>\n  <Origin";
    appendXmlAttribute(buffer, "x", fixedText(prepared.minX, kXmlDecimals));
    appendXmlAttribute(buffer, "y", fixedText(prepared.minY, kXmlDecimals));
    buffer += "/>\n  <TileFormat";
    appendXmlAttribute(buffer, "width", std::to_string(tileSize.width));
    appendXmlAttribute(buffer, "height", std::to_string(tileSize.height));
    // The extension is compared with its dot: ".jpg" gives "image/jpeg", while ".png" gives
    // "image/png".
    appendXmlAttribute(buffer, "mime-type", extension == ".jpg" ? "image/jpeg" : "image/" + bareExtension);
    appendXmlAttribute(buffer, "extension", bareExtension);
    buffer += "/>\n  <TileSets";
    appendXmlAttribute(buffer, "profile", profile);
    buffer += ">\n";
    // Both ends are included; a minZoom above maxZoom leaves the TileSets element without entries.
    for (int zoom = minZoom; zoom <= maxZoom; ++zoom) {
        // A "local" tile set is measured in pixels of its highest zoom, doubling with each level
        // down: with maxZoom 5, zoom 5 gives 1 and zoom 3 gives 4. Other profiles take the job's
        // own resolution.
        const double unitsPerPixel =
            profile == "local" ? std::ldexp(1.0, maxZoom - zoom) : job.resolutionAtZoom(zoom);
        buffer += "    <TileSet";
        appendXmlAttribute(buffer, "href", std::to_string(zoom));
        appendXmlAttribute(buffer, "units-per-pixel", fixedText(unitsPerPixel, kXmlDecimals));
        appendXmlAttribute(buffer, "order", std::to_string(zoom));
        buffer += "/>\n";
    }
    buffer += "  </TileSets>\n</TileMap>\n";
}
