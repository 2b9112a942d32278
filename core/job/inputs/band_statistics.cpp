/*
 * Computes a band's statistics in one pass, reading strips of whole rows as doubles and feeding
 * the counted pixels to a running accumulator. Memory stays at one strip, whatever the band's
 * height. A stop request or a failed read drops the partial sums.
 */
#include "job/inputs/band_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Running sums in the stable form of Welford's method.
class StatisticsAccumulator {
public:
    void add(double value)
    {
        if (count_ == 0) minimum_ = maximum_ = value;
        minimum_ = std::min(minimum_, value);
        maximum_ = std::max(maximum_, value);
        ++count_;
        // The deviation is taken before and after the mean moves, and their product is summed. For
        // 2 then 4: the mean goes 2, 3, the sum 0, 2 * (4 - 3) = 2, and the deviation is sqrt(2 /
        // 2) = 1.
        const double delta = value - mean_;
        mean_ += delta / static_cast<double>(count_);
        squaredDeviations_ += delta * (value - mean_);
    }

    std::optional<BandStatistics> result() const
    {
        if (count_ == 0) return std::nullopt;
        return BandStatistics{minimum_, maximum_, mean_,
                              std::sqrt(squaredDeviations_ / static_cast<double>(count_))};
    }

private:
    uint64_t count_ = 0;
    double minimum_ = 0.0;
    double maximum_ = 0.0;
    double mean_ = 0.0;
    double squaredDeviations_ = 0.0;
};

}  // namespace

std::optional<BandStatistics> computeBandStatistics(GDALRasterBand& band, const std::function<bool()>& stopped)
{
    const int width = band.GetXSize();
    const int height = band.GetYSize();
    int blockWidth = 0, blockHeight = 0;
    band.GetBlockSize(&blockWidth, &blockHeight);
    // A strip is one block high, so blocks are not split between reads; the upper bound stays at 1
    // for an empty band because std::clamp needs ordered bounds.
    const int rowsPerRead = std::clamp(blockHeight, 1, height > 0 ? height : 1);

    int hasNodata = 0;
    const double nodata = band.GetNoDataValue(&hasNodata);
    StatisticsAccumulator accumulator;
    std::vector<double> rows(static_cast<size_t>(width) * static_cast<size_t>(rowsPerRead));
    for (int row = 0; row < height; row += rowsPerRead) {
        if (stopped && stopped()) return std::nullopt;
        const int rowCount = std::min(rowsPerRead, height - row);
        if (band.RasterIO(GF_Read, 0, row, width, rowCount, rows.data(), width, rowCount, GDT_Float64,
                          0, 0, nullptr) != CE_None) {
            return std::nullopt;
        }
        const size_t valueCount = static_cast<size_t>(width) * static_cast<size_t>(rowCount);
        for (size_t i = 0; i < valueCount; ++i) {
            const double value = rows[i];
            if (std::isnan(value) || (hasNodata && value == nodata)) continue;
            accumulator.add(value);
        }
    }
    return accumulator.result();
}
