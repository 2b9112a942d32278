#include "job/inputs/stoppable_source.h"

#include <gdal_proxy.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "job/base/gdal_messages.h"
#include "job/inputs/warper_masks.h"

namespace {

constexpr double kStripSourceRows = 256.0;  // source rows read between two looks at the stop request

// One strip of a read: the buffer rows [firstRow, firstRow + rows) and the
// source window that fills them.
struct Strip {
    int firstRow;
    int rows;
    int yOff;
    int ySize;
    GDALRasterIOExtraArg extra;
};

bool stopped(const StopRequest& stop)
{
    if (!stop || !stop()) return false;
    CPLError(CE_Failure, CPLE_UserInterrupt, "Reading stopped: the run was cancelled");
    return true;
}

// A failure the source reports while its read succeeds is the source's own
// (GDAL went on without what failed, a tile set's description past SQLite's
// limit say): it is kept from whoever watches the warp for failures of the
// warper itself. A read that fails fails the warp anyway.
template <class Read>
CPLErr readAsSourceOwn(Read read)
{
    GdalMessageCatcher sourceOwn;
    return read();
}

// Splits a read of rows yOff .. yOff + ySize into buffer strips and runs
// `read` on each, looking at the stop request before every strip.
template <class ReadStrip>
CPLErr readInStrips(const StopRequest& stop, int xOff, int xSize, int yOff, int ySize, int bufYSize,
                    const GDALRasterIOExtraArg* extra, ReadStrip read)
{
    noteChunkSourceRead();
    const bool floating = extra && extra->bFloatingPointWindowValidity;
    const double sourceTop = floating ? extra->dfYOff : yOff;
    const double sourceRows = floating ? extra->dfYSize : ySize;
    const double ratio = sourceRows / bufYSize;
    const int stripRows = std::max(1, static_cast<int>(kStripSourceRows / ratio));
    for (int row = 0; row < bufYSize; row += stripRows) {
        if (stopped(stop)) return CE_Failure;
        Strip strip{row, std::min(stripRows, bufYSize - row), yOff, ySize, {}};
        INIT_RASTERIO_EXTRA_ARG(strip.extra);
        if (extra) strip.extra.eResampleAlg = extra->eResampleAlg;
        if (strip.rows < bufYSize) {
            // The exact window of the strip's rows; the whole pixels around it.
            const double top = sourceTop + row * ratio;
            const double height = strip.rows * ratio;
            strip.extra.bFloatingPointWindowValidity = TRUE;
            strip.extra.dfXOff = floating ? extra->dfXOff : xOff;
            strip.extra.dfXSize = floating ? extra->dfXSize : xSize;
            strip.extra.dfYOff = top;
            strip.extra.dfYSize = height;
            const int first = std::max(yOff, static_cast<int>(std::floor(top + 1e-9)));
            const int end = std::min(yOff + ySize, static_cast<int>(std::ceil(top + height - 1e-9)));
            strip.yOff = first;
            strip.ySize = std::max(1, end - first);
        } else if (extra) {
            strip.extra = *extra;
        }
        if (readAsSourceOwn([&] { return read(strip); }) != CE_None) return CE_Failure;
    }
    return CE_None;
}

class StoppableBand final : public GDALProxyRasterBand {
public:
    StoppableBand(GDALDataset* owner, int number, GDALRasterBand* source, const StopRequest* stop)
        : source_(source), stop_(stop)
    {
        poDS = owner;
        nBand = number;
        eDataType = source->GetRasterDataType();
        nRasterXSize = source->GetXSize();
        nRasterYSize = source->GetYSize();
        source->GetBlockSize(&nBlockXSize, &nBlockYSize);
    }

    // Every read goes through this band, at whatever resolution.
    int GetOverviewCount() override { return 0; }
    GDALRasterBand* GetOverview(int) override { return nullptr; }

protected:
    GDALRasterBand* RefUnderlyingRasterBand() const override { return source_; }
    void UnrefUnderlyingRasterBand(GDALRasterBand*) const override {}

    CPLErr IReadBlock(int column, int row, void* data) override
    {
        noteChunkSourceRead();
        if (stopped(*stop_)) return CE_Failure;
        return readAsSourceOwn([&] { return GDALProxyRasterBand::IReadBlock(column, row, data); });
    }

    CPLErr IRasterIO(GDALRWFlag direction, int xOff, int yOff, int xSize, int ySize, void* data, int bufXSize,
                     int bufYSize, GDALDataType type, GSpacing pixelSpace, GSpacing lineSpace,
                     GDALRasterIOExtraArg* extra) override
    {
        if (direction != GF_Read) {
            return GDALProxyRasterBand::IRasterIO(direction, xOff, yOff, xSize, ySize, data, bufXSize, bufYSize,
                                                  type, pixelSpace, lineSpace, extra);
        }
        return readInStrips(*stop_, xOff, xSize, yOff, ySize, bufYSize, extra, [&](Strip& strip) {
            auto* target = static_cast<GByte*>(data) + strip.firstRow * lineSpace;
            return source_->RasterIO(GF_Read, xOff, strip.yOff, xSize, strip.ySize, target, bufXSize, strip.rows,
                                     type, pixelSpace, lineSpace, &strip.extra);
        });
    }

private:
    GDALRasterBand* source_;
    const StopRequest* stop_;
};

class StoppableDataset final : public GDALProxyDataset {
public:
    StoppableDataset(GDALDatasetUniquePtr source, StopRequest stop) : source_(std::move(source)), stop_(std::move(stop))
    {
        nRasterXSize = source_->GetRasterXSize();
        nRasterYSize = source_->GetRasterYSize();
        for (int b = 1; b <= source_->GetRasterCount(); ++b)
            SetBand(b, new StoppableBand(this, b, source_->GetRasterBand(b), &stop_));
    }
    ~StoppableDataset() override
    {
        // The bands forward to the source: they go first.
        for (int b = 0; b < nBands; ++b) delete papoBands[b];
        CPLFree(papoBands);
        papoBands = nullptr;
        nBands = 0;
    }

protected:
    GDALDataset* RefUnderlyingDataset() const override { return source_.get(); }
    void UnrefUnderlyingDataset(GDALDataset*) const override {}

    CPLErr IRasterIO(GDALRWFlag direction, int xOff, int yOff, int xSize, int ySize, void* data, int bufXSize,
                     int bufYSize, GDALDataType type, int bandCount, int* bands, GSpacing pixelSpace,
                     GSpacing lineSpace, GSpacing bandSpace, GDALRasterIOExtraArg* extra) override
    {
        if (direction != GF_Read) {
            return GDALProxyDataset::IRasterIO(direction, xOff, yOff, xSize, ySize, data, bufXSize, bufYSize, type,
                                               bandCount, bands, pixelSpace, lineSpace, bandSpace, extra);
        }
        return readInStrips(stop_, xOff, xSize, yOff, ySize, bufYSize, extra, [&](Strip& strip) {
            auto* target = static_cast<GByte*>(data) + strip.firstRow * lineSpace;
            return source_->RasterIO(GF_Read, xOff, strip.yOff, xSize, strip.ySize, target, bufXSize, strip.rows,
                                     type, bandCount, bands, pixelSpace, lineSpace, bandSpace, &strip.extra);
        });
    }

private:
    GDALDatasetUniquePtr source_;
    StopRequest stop_;
};

}  // namespace

GDALDatasetUniquePtr stoppableView(GDALDatasetUniquePtr source, StopRequest stopRequested)
{
    if (!source || !stopRequested || source->GetRasterCount() < 1) return source;
    return GDALDatasetUniquePtr(new StoppableDataset(std::move(source), std::move(stopRequested)));
}
