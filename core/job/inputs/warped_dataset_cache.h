#pragma once
// A render worker's warped datasets, most recently used first. Each worker
// owns one cache, so workers never share a GDAL dataset.

#include <gdal_priv.h>

#include <cstddef>
#include <list>

#include "job/base/error_info.h"

class Input;

class WarpedDatasetCache {
public:
    static constexpr std::size_t kCapacity = 8;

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
};
