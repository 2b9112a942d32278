#pragma once
// A render worker's warped datasets, most recently used first. Each worker
// owns one cache, so workers never share a GDAL dataset.

#include <gdal_priv.h>

#include <cstddef>
#include <functional>
#include <list>
#include <utility>

#include "job/base/error_info.h"

class Input;

class WarpedDatasetCache {
public:
    static constexpr std::size_t kCapacity = 8;

    WarpedDatasetCache() = default;
    // The datasets' source reads end soon after stopRequested answers true.
    explicit WarpedDatasetCache(std::function<bool()> stopRequested) : stopRequested_(std::move(stopRequested)) {}

    // The input's warped dataset, created on first use; the least recently
    // used dataset is closed when a ninth input arrives. Null with the error
    // filled when the dataset cannot be made.
    GDALDataset* openWarped(const Input& input, ErrorInfo* error);
    // Closes every cached dataset.
    void closeWarped() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        const Input* input;
        GDALDatasetUniquePtr dataset;
    };
    std::list<Entry> entries_;
    std::function<bool()> stopRequested_;
};
