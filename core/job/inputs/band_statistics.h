#pragma once
// Exact statistics of one raster band, computed without storing them back
// into the dataset: GDAL's own computation keeps its result in a side file
// next to the input, which later opens would then read as the band's range.

#include <gdal_priv.h>

#include <functional>
#include <optional>

struct BandStatistics {
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
    double standardDeviation = 0.0;  // of the whole population
};

// Every pixel except nodata values and NaN counts. None when no pixel counts
// or the band cannot be read, and when `stopped` (asked between two reads)
// answers true.
std::optional<BandStatistics> computeBandStatistics(GDALRasterBand& band, const std::function<bool()>& stopped = {});
