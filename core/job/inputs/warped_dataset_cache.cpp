/*
 * Finds a dataset by its input's address in a list ordered by use, creating it on a miss.
 */
#include "job/inputs/warped_dataset_cache.h"

#include <algorithm>

#include "job/inputs/input.h"

GDALDataset* WarpedDatasetCache::openWarped(const Input& input, ErrorInfo* error)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.input == &input; });
    if (found != entries_.end()) {
        // Relinks the node only, so dataset pointers returned earlier stay valid.
        entries_.splice(entries_.begin(), entries_, found);
        return entries_.front().dataset.get();
    }
    GDALDatasetUniquePtr dataset = input.createWarpedDataset(error, stopRequested_);
    if (!dataset) return nullptr;
    // Evicting after creation means a failed input costs no cached dataset; pointers to the
    // evicted one end here.
    if (entries_.size() >= kCapacity) entries_.pop_back();
    entries_.push_front(Entry{&input, std::move(dataset)});
    return entries_.front().dataset.get();
}
