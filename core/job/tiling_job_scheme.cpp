// Tiling-scheme options of the job and their effective values.

#include <cmath>

#include "job/tiling_job.h"
#include "job/validators.h"

// The stored option counts only under the geodetic profile; under any other the result is 0.
int TilingJob::garmin() const
{
    return profile() == kProfileGeodetic ? intOption(JobOption::Garmin) : 0;
}

double TilingJob::scale() const
{
    double value = 1.0;
    explicitScale(&value);
    return value;
}

int TilingJob::setScale(double value)
{
    const TileSize base = unscaledTileSize();
    // Negated so that NaN, for which value > 0.0 is false, is refused too.
    if (!(value > 0.0) || !std::isfinite(value)) return -1;
    // Tests the sides this scale would give, cut to whole pixels: from 256, 1.5 gives 384 and
    // passes, while 1.02 gives 261 and fails as odd.
    const int width = static_cast<int>(base.width * value);
    const int height = static_cast<int>(base.height * value);
    if (!isValidTileSize(width, height)) return -1;
    storeValue(JobOption::Scale, value);
    return 0;
}

int TilingJob::setTileSize(int width, int height)
{
    if (!isValidTileSize(width, height)) return -1;
    storeValue(JobOption::TileSize, TileSize{width, height});
    return 0;
}

int TilingJob::setTilingBounds(const Bounds& bounds)
{
    if (!bounds.isValid()) return -1;
    storeValue(JobOption::TilingBounds, bounds);
    return 0;
}

int TilingJob::setTilingResolution(const TilingResolution& resolution)
{
    // Zoom and resolution are checked only for a given resolution; other kinds are stored as they
    // come.
    if (resolution.kind == kResolutionGiven &&
        (resolution.zoom < 0 || resolution.zoom > 27 || !(resolution.resolution > 0.0))) {
        return -1;
    }
    storeValue(JobOption::TilingResolution, resolution);
    return 0;
}

TileSize TilingJob::unscaledTileSize() const
{
    TileSize size;
    if (explicitTileSize(&size) == 0) return size;
    return TileSize{256, 256};
}

TileSize TilingJob::tileSize() const
{
    TileSize size;
    if (explicitTileSize(&size) != 0) {
        // These two defaults return before the scale is applied. An explicit size or the 256
        // default is multiplied by it, so 512 x 256 at 0.5 becomes 256 x 128.
        if (profile() == kProfileGeodetic && garmin()) return TileSize{1024, 1024};
        if (profile() == kProfileRaster) return TileSize{512, 512};
        size = unscaledTileSize();
    }
    const double factor = scale();
    return TileSize{static_cast<int>(size.width * factor), static_cast<int>(size.height * factor)};
}
