#pragma once
// One bit per column (or per row) of a zoom level: whether the folder of
// that column has already been made in the current render pass.

#include <cstddef>
#include <cstdint>
#include <vector>

// Indexes first..last inclusive.
struct BitmapRange {
    int first = 0;
    int last = -1;
};

class TileBitmap {
public:
    TileBitmap() = default;

    // Covers the indexes first..last (inclusive) with every bit cleared.
    // The words are reused; memory only grows.
    void reset(int first, int last);
    // Marks index i. Indexes outside the covered range are ignored.
    void set(int i);
    // Whether index i is marked; false outside the covered range.
    bool test(int i) const;
    // Clears every bit, keeping the range.
    void clear();

    int first() const { return first_; }
    int wordCount() const { return wordCount_; }

private:
    bool locate(int i, size_t* word, uint32_t* mask) const;

    int first_ = 0;
    int wordCount_ = 0;
    std::vector<uint32_t> words_;
};
