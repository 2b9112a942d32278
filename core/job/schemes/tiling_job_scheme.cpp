// Tiling-scheme options of the job and their effective values.

#include <cmath>

#include "job/base/web_mercator.h"
#include "job/tiling_job.h"
#include "job/validators.h"

namespace {

// Metres per pixel when the Web Mercator square, about 40075016.69 m wide, fills one 256-pixel
// tile: 40075016.69 / 256 = 156543.03.
constexpr double kMercatorLevel0Resolution = 156543.03392804097;
// These numbers serve both as preset ids and as positions in presets_, so the table's order must
// agree with them.
constexpr int kGeodeticRow = 1;
constexpr int kBaiduRow = 5;
constexpr int kNoPreset = 11;

}  // namespace

// --- presets ------------------------------------------------------------------------

int TilingJob::preset() const
{
    // A stored preset counts only under the custom profile; a custom job that has stored none
    // falls back to the geodetic row.
    if (profile() != kProfileCustom) return kNoPreset;
    int id = 0;
    if (explicitPreset(&id) == 0) return id;
    return kGeodeticRow;
}

// Null when the id has no row in the table. The pointer refers into presets_, so it must not be
// kept across a change to that vector.
const TilingPreset* TilingJob::presetRecord() const
{
    const int id = preset();
    if (id < 0 || id >= kPresetCount || id >= static_cast<int>(presets_.size())) return nullptr;
    return &presets_[static_cast<size_t>(id)];
}

int TilingJob::setPreset(int id)
{
    int current = -1;
    explicitPreset(&current);
    // A variant is an index into one row's matrices and means nothing for another row, so a new id
    // discards it.
    if (id != current) {
        selectedPresetRow_ = -1;
        slot(JobOption::PresetVariant).marker.unset();
    }
    // Ids from kCustomPresetId upwards have no row to look up: they are stored unchecked and leave
    // no selected row after a change of id.
    if (id < kCustomPresetId) {
        if (id < 0 || id >= static_cast<int>(presets_.size()) || presets_[static_cast<size_t>(id)].id >= kPresetCount) {
            return -1;
        }
        selectedPresetRow_ = id;
        // Choosing a table preset, even the current one again, goes back to its first matrix.
        storeValue(JobOption::PresetVariant, 0);
    }
    storeValue(JobOption::Preset, id);
    return 0;
}

// Needs an earlier setPreset that selected a table row. A row with 3 matrices takes 0 to 2; a row
// with none takes any index, and selectedMatrix then still returns null.
int TilingJob::setPresetVariant(int index)
{
    if (selectedPresetRow_ < 0) return -1;
    const TilingPreset& row = presets_[static_cast<size_t>(selectedPresetRow_)];
    if (row.id >= kPresetCount) return -1;
    if (row.matrixCount() >= 1 && (index < 0 || index >= row.matrixCount())) return -1;
    storeValue(JobOption::PresetVariant, index);
    return 0;
}

int TilingJob::presetVariant() const
{
    const int* index = valueIfSet<int>(JobOption::PresetVariant);
    return index && selectedPresetRow_ >= 0 ? *index : -1;
}

// The variant applies only when the row it was chosen for is the one in effect; otherwise the
// row's first matrix is used. Null when there is no row or it has no matrices.
const TileMatrix* TilingJob::selectedMatrix() const
{
    const TilingPreset* row = presetRecord();
    if (!row || row->matrices.empty()) return nullptr;
    const int variant = presetVariant();
    if (variant >= 0 && variant < row->matrixCount() && selectedPresetRow_ == row->id) {
        return &row->matrices[static_cast<size_t>(variant)];
    }
    return &row->matrices.front();
}

// Returns the matrix's own index field, not its position in the row. On -1, out is left untouched.
int TilingJob::presetMatrixSet(const TileMatrix** out) const
{
    const TileMatrix* matrix = profile() == kProfileCustom ? selectedMatrix() : nullptr;
    if (!matrix) return -1;
    if (out) *out = matrix;
    return matrix->index;
}

// --- effective scheme values -----------------------------------------------------------

int TilingJob::tilingSrsWkt(std::string* out) const
{
    // A preset's WKT goes before an explicit one, which is read only if the row is absent or has
    // no WKT. Profiles without a case leave the text empty and so return -1. A null out just asks
    // whether there is a system.
    std::string wkt;
    switch (profile()) {
    case kProfileMercator: wkt = webMercatorWkt(); break;
    case kProfileGeodetic: wkt = presets_[kGeodeticRow].srsWkt; break;
    case kProfileCustom: {
        const TilingPreset* row = presetRecord();
        TilingSrs given;
        if (row && !row->srsWkt.empty()) wkt = row->srsWkt;
        else if (explicitTilingSrs(&given) == 0) wkt = given.wkt;
        break;
    }
    default: break;
    }
    if (wkt.empty()) return -1;
    if (out) *out = wkt;
    return 0;
}

int TilingJob::tilingSrsCode(std::string* out) const
{
    std::string code;
    switch (profile()) {
    case kProfileMercator: code = kWebMercatorCode; break;
    case kProfileGeodetic: code = presets_[kGeodeticRow].srsCode; break;
    case kProfileCustom: {
        const TilingPreset* row = presetRecord();
        TilingSrs given;
        // Unlike the WKT, this goes by id: row 0 takes the explicit code, while a later row with
        // an empty code gives -1 without trying the explicit one.
        if (row && row->id >= 1) code = row->srsCode;
        else if (explicitTilingSrs(&given) == 0) code = given.code;
        break;
    }
    default: break;
    }
    if (code.empty()) return -1;
    if (out) *out = code;
    return 0;
}

// Gives bounds that don't depend on the input. Explicit bounds are read only for a custom profile
// whose preset has no row; other profiles, geodetic included, stop at the first half of the last
// test and return -1.
int TilingJob::fixedTilingBounds(Bounds* out) const
{
    Bounds bounds;
    const int currentProfile = profile();
    if (currentProfile == kProfileMercator) {
        bounds = {-kWebMercatorHalfWidth, -kWebMercatorHalfWidth, kWebMercatorHalfWidth, kWebMercatorHalfWidth};
    } else if (currentProfile == kProfileCustom && presetRecord()) {
        bounds = presetRecord()->bounds;
    } else if (currentProfile != kProfileCustom || explicitTilingBounds(&bounds) != 0) {
        return -1;
    }
    if (out) *out = bounds;
    return 0;
}

// Falls back to the prepared grid's bounds, but not while preparation is still running, when they
// can't yet be relied on.
int TilingJob::tilingBounds(Bounds* out) const
{
    if (fixedTilingBounds(out) == 0) return 0;
    if (!gridPrepared_ || preparing_) return -1;
    if (out) *out = grid_.bounds;
    return 0;
}

// A preset matrix's anchor wins over an explicit resolution. The last return leaves the value to
// computeLevel0Resolution, which for that kind reads neither the resolution nor the zoom given
// here.
TilingResolution TilingJob::tilingResolution() const
{
    const int currentProfile = profile();
    if (currentProfile == kProfileMercator) return {kResolutionGiven, kMercatorLevel0Resolution, 0};
    if (currentProfile == kProfileCustom) {
        if (const TileMatrix* matrix = selectedMatrix()) return matrix->anchor;
        TilingResolution given;
        if (explicitTilingResolution(&given) == 0) return given;
    }
    return {kResolutionFromInput, 0.0, 0};
}

// An explicit flag wins even when it is 0, so centring can be turned off for kBaiduRow.
int TilingJob::tilingCentered() const
{
    int flag = 0;
    if (explicitTilingCentered(&flag) == 0) return flag;
    return profile() == kProfileCustom && preset() == kBaiduRow ? 1 : 0;
}

int TilingJob::garmin() const
{
    return profile() == kProfileGeodetic ? intOption(JobOption::Garmin) : 0;
}

double TilingJob::scale() const
{
    // The result code is ignored: 1.0 stands if explicitScale writes nothing.
    double value = 1.0;
    explicitScale(&value);
    return value;
}

int TilingJob::setScale(double value)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(value > 0.0) || !std::isfinite(value)) return -1;
    // Starts from the unscaled size so that a scale already stored is not applied twice. The
    // products are truncated as in tileSize: 256 at 1.5 gives 384.
    const TileSize base = unscaledTileSize();
    const int width = static_cast<int>(base.width * value);
    const int height = static_cast<int>(base.height * value);
    if (!isValidTileSize(width, height)) return -1;
    storeValue(JobOption::Scale, value);
    return 0;
}

// The size is stored unscaled; tileSize applies the scale, so 512 at scale 2 gives 1024.
int TilingJob::setTileSize(int width, int height)
{
    if (!isValidTileSize(width, height)) return -1;
    storeValue(JobOption::TileSize, TileSize{width, height});
    return 0;
}

int TilingJob::setTilingBounds(const Bounds& bounds)
{
    // Also refuses a box across the antimeridian, since its maxX is not above its minX.
    if (!bounds.isValid()) return -1;
    storeValue(JobOption::TilingBounds, bounds);
    return 0;
}

int TilingJob::setTilingResolution(const TilingResolution& resolution)
{
    // Only this kind uses the two numbers: 10 units at zoom 3 means 10 x 2^3 = 80 at zoom 0,
    // before the scale divides it.
    if (resolution.kind == kResolutionGiven &&
        (resolution.zoom < 0 || resolution.zoom > kMaxZoom || !(resolution.resolution > 0.0) ||
         !std::isfinite(resolution.resolution))) {
        return -1;
    }
    storeValue(JobOption::TilingResolution, resolution);
    return 0;
}

TileSize TilingJob::unscaledTileSize() const
{
    TileSize size;
    if (explicitTileSize(&size) == 0) return size;
    if (profile() == kProfileCustom) {
        if (const TileMatrix* matrix = selectedMatrix()) return TileSize{matrix->tileWidth, matrix->tileHeight};
    }
    return TileSize{256, 256};
}

TileSize TilingJob::tileSize() const
{
    // The null argument only asks whether a size was set. An explicit size skips the fixed ones
    // below and is scaled.
    if (explicitTileSize(nullptr) != 0) {
        // These sizes are fixed: the scale does not apply to them.
        if (profile() == kProfileGeodetic && garmin()) return TileSize{1024, 1024};
        if (profile() == kProfileRaster) return TileSize{512, 512};
    }
    const TileSize size = unscaledTileSize();
    const double factor = scale();
    return TileSize{static_cast<int>(size.width * factor), static_cast<int>(size.height * factor)};
}
