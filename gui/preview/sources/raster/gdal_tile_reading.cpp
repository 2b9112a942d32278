/*
 * Turns a window of a raster into PNG bytes. Both entry points pick the dataset bands that feed
 * the four channels, read them into byte planes through readMovingOn, run the input's colour
 * correction over the colour planes and then interleave everything for the encoder. The planes
 * start with a fill value, and whatever a read does not cover keeps it: that is how the area
 * beyond the raster stays transparent.
 */
#include "preview/sources/raster/gdal_tile_reading.h"

#include <QBuffer>
#include <QImage>

#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "preview/sources/raster/moving_read.h"

namespace {

// The dataset bands feeding red, green, blue and, when `alpha`, alpha.
struct BandMap {
    std::array<int, 4> bands{1, 2, 3, 4};
    bool alpha = false;
    // Without alpha only three planes are read, so the fourth keeps its fill.
    int count() const { return alpha ? 4 : 3; }
};

bool validBand(int band, int bandCount) { return band >= 1 && band <= bandCount; }

// Grey repeats band 1; two bands are grey and alpha.
BandMap bareBandMap(int bandCount)
{
    BandMap map;
    if (bandCount < 3) map.bands = {1, 1, 1, 2};
    map.alpha = bandCount == 2 || bandCount >= 4;
    return map;
}

bool readsRgbView(const Input& input)
{
    return input.expandsToRgb() || input.needsScaling() || (input.job() && input.job()->usesColorVrt());
}

BandMap bandMapFor(GDALDataset& dataset, const Input* input)
{
    const int bandCount = dataset.GetRasterCount();
    if (!input) return bareBandMap(bandCount);
    BandMap map;
    if (readsRgbView(*input)) {
        // The view carries the band choice in bands 1 to 3 and alpha in 4.
        map.alpha = bandCount >= 4;
        return map;
    }
    for (int channel = 0; channel < 3; ++channel) {
        const int band = input->sourceBandForChannel(channel);
        // A channel without a usable band falls back to band 1 instead of failing the whole read.
        map.bands[channel] = validBand(band, bandCount) ? band : 1;
    }
    // The -1 fails validBand, so an input that uses no alpha ends up with a three-band map.
    const int alpha = input->usesAlpha() ? input->sourceBandForChannel(kAlpha) : -1;
    map.alpha = validBand(alpha, bandCount);
    if (map.alpha) map.bands[3] = alpha;
    return map;
}

bool correctsColours(const Input& input)
{
    const TilingJob* job = input.job();
    if (!job) return input.hasColorCorrection();
    // With a colour VRT nothing is corrected here; otherwise one colour option of the job is
    // enough, even when the input has no correction of its own.
    return !job->usesColorVrt() && (input.hasColorCorrection() || job->colorOptionCount() > 0);
}

// Four planes of side x side bytes: red, green, blue, alpha.
class TilePlanes {
public:
    TilePlanes(QSize size, uint8_t fill) : size_(size), bytes_(size_t(4) * pixels(), fill) {}

    size_t pixels() const { return size_t(size_.width()) * size_t(size_.height()); }
    uint8_t* plane(int channel) { return bytes_.data() + size_t(channel) * pixels(); }

    void fillAlpha(QSize area, uint8_t value)
    {
        for (int row = 0; row < area.height(); ++row)
            std::fill_n(plane(3) + size_t(row) * size_.width(), area.width(), value);
    }

    // Row by row, a slow file's read tells that it moves on, whatever the
    // resampling.
    bool read(GDALDataset& dataset, const BandMap& map, const QRect& window, QSize target,
              GDALRIOResampleAlg resampling, QString* failure)
    {
        // Line and plane spacing follow the full tile, not `target`, so a smaller image lands at
        // the top-left and the rest keeps its fill.
        const ReadPlanes planes{bytes_.data(), map.count(), const_cast<int*>(map.bands.data()), size_.width(),
                                GSpacing(pixels())};
        return readMovingOn(dataset, window, target, resampling, planes, failure);
    }

    void correct(const Input* input)
    {
        if (input && correctsColours(*input)) input->applyColorCorrection(plane(0), plane(1), plane(2), pixels());
    }

    QByteArray png()
    {
        QImage image(size_, QImage::Format_RGBA8888);
        for (int row = 0; row < size_.height(); ++row) {
            uint8_t* line = image.scanLine(row);
            const size_t offset = size_t(row) * size_.width();
            for (int column = 0; column < size_.width(); ++column)
                for (int channel = 0; channel < 4; ++channel)
                    line[column * 4 + channel] = plane(channel)[offset + column];
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    // Must stay declared before bytes_, whose initialiser calls pixels() and so reads this size.
    QSize size_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

bool TileRequest::isInPyramid() const
{
    // The cap of 30 on maxZoom keeps the spans and offsets computed from an accepted request well
    // within qint64.
    if (z < 0 || z > maxZoom || maxZoom > 30 || x < 0 || y < 0) return false;
    const qint64 side = qint64(1) << z;
    return x < side && y < side;
}

QByteArray renderPreviewTile(GDALDataset& dataset, const Input* input, const TileRequest& request,
                             QString* failure)
{
    // Each level above the deepest doubles the raster pixels a tile side spans: for a 1000 x 600
    // raster with maxZoom 2, level 0 has shift 2 and a span of 1024.
    const int shift = request.maxZoom - request.z;
    const qint64 spanX = qint64(request.tileSize.width()) << shift;
    const qint64 spanY = qint64(request.tileSize.height()) << shift;
    const qint64 left = request.x * spanX;
    const qint64 top = request.y * spanY;
    const qint64 clipRight = std::min<qint64>(left + spanX, request.rasterSize.width());
    const qint64 clipBottom = std::min<qint64>(top + spanY, request.rasterSize.height());
    // Also false for a tile wholly beyond the raster, whose clip is empty or negative; the read is
    // then skipped and alpha stays 0.
    const bool inside = clipRight - left == spanX && clipBottom - top == spanY;

    const BandMap map = bandMapFor(dataset, input);
    TilePlanes planes(request.tileSize, inside ? 255 : 0);
    if (clipRight > left && clipBottom > top) {
        QSize target = request.tileSize;
        // In the 1000 x 600 example the width becomes ceil(256 * 1000 / 1024) = 250 and the height
        // 150, which keeps the image at the level's scale. Rounding up leaves at least one pixel.
        if (left + spanX > request.rasterSize.width())
            target.setWidth(int(std::ceil(double(request.tileSize.width()) * double(clipRight - left) / double(spanX))));
        if (top + spanY > request.rasterSize.height())
            target.setHeight(
                int(std::ceil(double(clipBottom - top) * double(request.tileSize.height()) / double(spanY))));
        // With an alpha band the read fills this plane itself; without one the covered area must
        // be made opaque here.
        if (!inside && !map.alpha) planes.fillAlpha(target, 255);
        const QRect clip(int(left), int(top), int(clipRight - left), int(clipBottom - top));
        if (!planes.read(dataset, map, clip, target, GRIORA_NearestNeighbour, failure)) return {};
    }
    planes.correct(input);
    return planes.png();
}

QByteArray renderFittedTile(GDALDataset& dataset, const Input* input, const QRect& window, int tileSide,
                            QString* failure)
{
    TilePlanes planes(QSize(tileSide, tileSide), 255);
    if (!window.isEmpty()) {
        // A 4000 x 1000 window in a 256 tile becomes 256 x 64. A 10000 x 10 window would get
        // height 0, hence the minimum of one pixel.
        const QSize target = window.size().scaled(tileSide, tileSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const BandMap map = bandMapFor(dataset, input);
        if (!planes.read(dataset, map, window, target, GRIORA_Cubic, failure)) return {};
        // The margin stays opaque white whatever the image's alpha says.
    }
    planes.correct(input);
    return planes.png();
}
