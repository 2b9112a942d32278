/*
 * Keeps one bit per index of a range in 32-bit words; set and test both reach their bit through
 * locate.
 */
#include "render/store/tile_bitmap.h"

#include <algorithm>

void TileBitmap::reset(int first, int last)
{
    first_ = first;
    // The range 5..5 gives 1 / 32 + 1 = 1 word, 0..31 gives 2, and an empty range none.
    wordCount_ = last >= first ? (last - first + 1) / 32 + 1 : 0;
    if (words_.size() < static_cast<size_t>(wordCount_)) words_.resize(static_cast<size_t>(wordCount_));
    clear();
}

void TileBitmap::clear()
{
    std::fill(words_.begin(), words_.begin() + wordCount_, 0u);
}

bool TileBitmap::locate(int i, size_t* word, uint32_t* mask) const
{
    // Offsets are taken in 64 bits so the subtraction cannot overflow. Offset 37 lands in word 1,
    // bit 5.
    const int64_t offset = static_cast<int64_t>(i) - first_;
    if (offset < 0 || offset >= static_cast<int64_t>(wordCount_) * 32) return false;
    *word = static_cast<size_t>(offset >> 5);
    *mask = 1u << (offset & 31);
    return true;
}

void TileBitmap::set(int i)
{
    size_t word = 0;
    uint32_t mask = 0;
    if (locate(i, &word, &mask)) words_[word] |= mask;
}

bool TileBitmap::test(int i) const
{
    size_t word = 0;
    uint32_t mask = 0;
    return locate(i, &word, &mask) && (words_[word] & mask) != 0;
}
