/*
 * Copies a job's tiling options into optionals and later writes back those that changed. Both
 * directions rest on read: restore calls it again and compares the result with the stored state,
 * option by option.
 */
#include "tasks/output/output_coordinates_snapshot.h"

#include <QSize>

#include "tasks/tiler_service.h"

namespace {

// The getter reports an explicit value by returning 0; another result becomes nullopt. T follows
// from the getter passed in, so explicitTileSize yields an optional TileSize.
template <typename T>
std::optional<T> explicitOf(const TilingJob& job, int (TilingJob::*read)(T*) const)
{
    T value{};
    if ((job.*read)(&value) != 0) return std::nullopt;
    return value;
}

// Two unset values are equal, and one set against one unset differs. After the first test,
// checking a alone also covers b.
bool sameResolution(const std::optional<TilingResolution>& a, const std::optional<TilingResolution>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->kind == b->kind && a->resolution == b->resolution && a->zoom == b->zoom);
}

}  // namespace

OutputCoordinatesSnapshot OutputCoordinatesSnapshot::read(const TilingJob& job)
{
    OutputCoordinatesSnapshot found;
    found.profile = explicitOf(job, &TilingJob::explicitProfile);
    found.preset = job.preset();
    found.tileSize = explicitOf(job, &TilingJob::explicitTileSize);
    found.box = explicitOf(job, &TilingJob::explicitTilingBounds);
    found.resolution = explicitOf(job, &TilingJob::explicitTilingResolution);
    found.centered = explicitOf(job, &TilingJob::explicitTilingCentered);
    found.srs = explicitOf(job, &TilingJob::explicitTilingSrs);
    return found;
}

void OutputCoordinatesSnapshot::restore(TilerService& tiler) const
{
    TilingJob& job = *tiler.tiler();
    // Read once before the first write, so each comparison below is against the state at the time
    // of the call.
    const OutputCoordinatesSnapshot now = read(job);
    if (now.profile != profile) {
        if (profile) tiler.setProfile(*profile);
        else tiler.unsetExplicitProfile();
    }
    // The preset is a plain value with no unset state, so it is written without a comparison,
    // after the profile.
    tiler.setTilingPreset(preset);
    if (now.tileSize != tileSize) {
        if (tileSize) tiler.setTileSize(QSize(tileSize->width, tileSize->height));
        else tiler.unsetExplicitTileSize();
    }
    if (now.box != box) {
        if (box) job.setTilingBounds(*box);
        else tiler.unsetExplicitTilingBox();
    }
    if (!sameResolution(now.resolution, resolution)) {
        if (resolution) job.setTilingResolution(*resolution);
        else tiler.unsetExplicitTilingResolution();
    }
    if (now.centered != centered) {
        if (centered) tiler.setTilingCentered(*centered != 0);
        else tiler.unsetExplicitTilingCentered();
    }
    if (now.srs != srs) {
        if (srs) job.setTilingSrs(srs->wkt, srs->code);
        else tiler.unsetExplicitTilingWkt();
    }
}
