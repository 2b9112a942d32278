// 2 x 2 reduction of four child tiles into their parent.

#include "render/pixels/overview_tile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "render/pixels/pixel_arithmetic.h"
#include "render/pixels/pixel_runs.h"
#include "render/pixels/tile_compositing.h"

namespace {

// round(P / S) for an alpha sum S of a 2 x 2 block (1..1020) and an
// alpha-weighted colour sum P (0..255 S) is ((2P + S) x m[S]) >> 31 with
// m[S] = ceil(2^31 / 2S); exact over that whole domain. m[0] = 0 makes a
// block without coverage black.
constexpr int kReciprocalShift = 31;
constexpr std::array<uint32_t, 1021> kHalfReciprocals = [] {
    std::array<uint32_t, 1021> table{};
    for (uint64_t sum = 1; sum < table.size(); ++sum) {
        const uint64_t divisor = 2 * sum;
        table[sum] = static_cast<uint32_t>(((uint64_t{1} << kReciprocalShift) + divisor - 1) / divisor);
    }
    return table;
}();

inline uint8_t divideRounded(uint32_t weightedSum, uint32_t alphaSum)
{
    const uint64_t numerator = 2 * uint64_t{weightedSum} + alphaSum;
    return static_cast<uint8_t>((numerator * kHalfReciprocals[alphaSum]) >> kReciprocalShift);
}

// Where one child lands in the parent: rows of the child are read in pairs,
// each pair giving one parent row of half the width.
struct Quarter {
    const TileBuffer* child;
    TileBuffer* parent;
    size_t parentStart;  // offset of the quarter's first pixel in a parent plane
    int width;           // tile width
    int rows;            // parent rows of the quarter (tile height / 2)

    const uint8_t* childRow(const uint8_t* plane, int parentRow) const
    {
        return plane + static_cast<size_t>(2 * parentRow) * width;
    }
    size_t parentOffset(int parentRow) const { return parentStart + static_cast<size_t>(parentRow) * width; }
    size_t planeSize() const { return child->pixelCount(); }
};

void fillQuarterAlpha(const Quarter& q, uint8_t value)
{
    for (int r = 0; r < q.rows; ++r) std::memset(q.parent->alpha() + q.parentOffset(r), value, q.width / 2);
}

// ---- Kernels over a run of n parent pixels of one row ----------------------

template <class Count>
inline void averageRun(const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint8_t* __restrict out,
                       Count n)
{
    for (size_t j = 0; j < n; ++j) {
        const auto sum = static_cast<uint16_t>(top[2 * j] + top[2 * j + 1] + bottom[2 * j] + bottom[2 * j + 1] + 2);
        out[j] = static_cast<uint8_t>(sum >> 2);
    }
}

// bytes[2 j], read as part of a 16-bit word: the vectoriser handles that
// where it gives up on a plain stride-2 byte read.
inline uint8_t firstOfPair(const uint8_t* bytes, size_t j)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t pair;
        std::memcpy(&pair, bytes + 2 * j, sizeof pair);
        return static_cast<uint8_t>(pair);
    } else {
        return bytes[2 * j];
    }
}

template <class Count>
inline void nearestRun(const uint8_t* __restrict top, uint8_t* __restrict out, Count n)
{
    for (size_t j = 0; j < n; ++j) out[j] = firstOfPair(top, j);
}

template <class Count>
inline void alphaSumRun(const uint8_t* __restrict top, const uint8_t* __restrict bottom,
                        uint16_t* __restrict sums, Count n)
{
    for (size_t j = 0; j < n; ++j) {
        sums[j] = static_cast<uint16_t>(top[2 * j] + top[2 * j + 1] + bottom[2 * j] + bottom[2 * j + 1]);
    }
}

// How the blocks of a run are covered: each fully, none at all, or otherwise.
enum class Coverage { Opaque, Clear, Mixed };

template <class Count>
inline Coverage runCoverage(const uint16_t* __restrict sums, Count n)
{
    uint16_t lowest = 1020;
    uint16_t highest = 0;
    for (size_t j = 0; j < n; ++j) {
        lowest = std::min(lowest, sums[j]);
        highest = std::max(highest, sums[j]);
    }
    if (lowest == 1020) return Coverage::Opaque;
    if (highest == 0) return Coverage::Clear;
    return Coverage::Mixed;
}

template <class Count>
inline void meanAlphaRun(const uint16_t* __restrict sums, uint8_t* __restrict out, Count n)
{
    for (size_t j = 0; j < n; ++j) out[j] = static_cast<uint8_t>(static_cast<uint16_t>(sums[j] + 2) >> 2);
}

// sum of colour x alpha over the block.
inline uint32_t weightedSum(const uint8_t* top, const uint8_t* bottom, const uint8_t* alphaTop,
                            const uint8_t* alphaBottom, size_t j)
{
    return top[2 * j] * uint32_t{alphaTop[2 * j]} + top[2 * j + 1] * uint32_t{alphaTop[2 * j + 1]} +
           bottom[2 * j] * uint32_t{alphaBottom[2 * j]} + bottom[2 * j + 1] * uint32_t{alphaBottom[2 * j + 1]};
}

// The alpha-weighted mean colour of each block.
template <class Count>
inline void weightedMeanRun(const uint8_t* __restrict top, const uint8_t* __restrict bottom,
                            const uint8_t* __restrict alphaTop, const uint8_t* __restrict alphaBottom,
                            const uint16_t* __restrict sums, uint8_t* __restrict out, Count n)
{
    for (size_t j = 0; j < n; ++j) out[j] = divideRounded(weightedSum(top, bottom, alphaTop, alphaBottom, j), sums[j]);
}

// The block's four pixels laid over the background, averaged.
template <class Count>
inline void meanOverBackgroundRun(const uint8_t* __restrict top, const uint8_t* __restrict bottom,
                                  const uint8_t* __restrict alphaTop, const uint8_t* __restrict alphaBottom,
                                  const uint16_t* __restrict sums, uint32_t background, uint8_t* __restrict out,
                                  Count n)
{
    for (size_t j = 0; j < n; ++j) {
        const uint32_t covered = weightedSum(top, bottom, alphaTop, alphaBottom, j);
        out[j] = static_cast<uint8_t>((covered + background * (1020u - sums[j]) + 510) / 1020);
    }
}

template <class Count>
inline void nearestOverBackgroundRun(const uint8_t* __restrict top, const uint8_t* __restrict alphaTop,
                                     uint32_t background, uint8_t* __restrict out, Count n)
{
    for (size_t j = 0; j < n; ++j) out[j] = blendOverOpaque(firstOfPair(top, j), firstOfPair(alphaTop, j), background);
}

// ---- Quarters -----------------------------------------------------------------

// Each colour plane of the children reduced row pair by row pair with
// reduceRun(top, bottom, out, start, count); the quarter becomes opaque.
template <class ReduceRun>
void reduceOpaque(const Quarter& q, ReduceRun reduceRun)
{
    const size_t half = static_cast<size_t>(q.width / 2);
    for (int channel = 0; channel < 3; ++channel) {
        const uint8_t* source = q.child->planes() + channel * q.planeSize();
        uint8_t* target = q.parent->planes() + channel * q.planeSize();
        for (int r = 0; r < q.rows; ++r) {
            const uint8_t* top = q.childRow(source, r);
            const uint8_t* bottom = top + q.width;
            uint8_t* out = target + q.parentOffset(r);
            forEachRun(half, [&](size_t s, auto n) { reduceRun(top + 2 * s, bottom + 2 * s, out + s, n); });
        }
    }
    fillQuarterAlpha(q, 255);
}

void averageOpaque(const Quarter& q)
{
    reduceOpaque(q, [](const uint8_t* top, const uint8_t* bottom, uint8_t* out, auto n) {
        averageRun(top, bottom, out, n);
    });
}

void nearestOpaque(const Quarter& q)
{
    reduceOpaque(q, [](const uint8_t* top, const uint8_t*, uint8_t* out, auto n) { nearestRun(top, out, n); });
}

uint32_t backgroundChannel(const RgbColor& background, int channel)
{
    return static_cast<uint32_t>(channel == 0 ? background.r : channel == 1 ? background.g : background.b);
}

// Alpha-weighted (premultiplied) average. With keepAlpha the colour is the
// weighted mean and alpha the mean alpha; without it the block is laid over
// the background and the pixel becomes opaque. Runs of blocks that are fully
// opaque or fully clear take the plain average or a fill. alphaSums holds
// width / 2 entries of scratch space.
void averageWithAlpha(const Quarter& q, bool keepAlpha, const RgbColor& background, uint16_t* alphaSums)
{
    const size_t half = static_cast<size_t>(q.width / 2);
    const size_t plane = q.planeSize();
    for (int r = 0; r < q.rows; ++r) {
        const uint8_t* alphaTop = q.childRow(q.child->alpha(), r);
        const uint8_t* alphaBottom = alphaTop + q.width;
        uint8_t* outAlpha = q.parent->alpha() + q.parentOffset(r);
        forEachRun(half, [&](size_t s, auto n) { alphaSumRun(alphaTop + 2 * s, alphaBottom + 2 * s, alphaSums + s, n); });
        forEachRun(half, [&](size_t s, auto n) {
            const Coverage coverage = runCoverage(alphaSums + s, n);
            for (int channel = 0; channel < 3; ++channel) {
                const uint8_t* top = q.childRow(q.child->planes() + channel * plane, r) + 2 * s;
                const uint8_t* bottom = top + q.width;
                uint8_t* out = q.parent->planes() + channel * plane + q.parentOffset(r) + s;
                const uint32_t under = backgroundChannel(background, channel);
                if (coverage == Coverage::Opaque) {
                    averageRun(top, bottom, out, n);
                } else if (coverage == Coverage::Clear) {
                    std::memset(out, keepAlpha ? 0 : static_cast<int>(under), n);
                } else if (keepAlpha) {
                    weightedMeanRun(top, bottom, alphaTop + 2 * s, alphaBottom + 2 * s, alphaSums + s, out, n);
                } else {
                    meanOverBackgroundRun(top, bottom, alphaTop + 2 * s, alphaBottom + 2 * s, alphaSums + s, under,
                                          out, n);
                }
            }
            if (keepAlpha) {
                meanAlphaRun(alphaSums + s, outAlpha + s, n);
            } else {
                std::memset(outAlpha + s, 255, n);
            }
        });
    }
}

// Top-left pixel of each block; without keepAlpha laid over the background.
void nearestWithAlpha(const Quarter& q, bool keepAlpha, const RgbColor& background)
{
    const size_t half = static_cast<size_t>(q.width / 2);
    const size_t plane = q.planeSize();
    for (int r = 0; r < q.rows; ++r) {
        const uint8_t* alphaTop = q.childRow(q.child->alpha(), r);
        for (int channel = 0; channel < 3; ++channel) {
            const uint8_t* top = q.childRow(q.child->planes() + channel * plane, r);
            uint8_t* out = q.parent->planes() + channel * plane + q.parentOffset(r);
            const uint32_t under = backgroundChannel(background, channel);
            if (keepAlpha) {
                forEachRun(half, [&](size_t s, auto n) { nearestRun(top + 2 * s, out + s, n); });
            } else {
                forEachRun(half, [&](size_t s, auto n) {
                    nearestOverBackgroundRun(top + 2 * s, alphaTop + 2 * s, under, out + s, n);
                });
            }
        }
        uint8_t* outAlpha = q.parent->alpha() + q.parentOffset(r);
        if (keepAlpha) {
            forEachRun(half, [&](size_t s, auto n) { nearestRun(alphaTop + 2 * s, outAlpha + s, n); });
        } else {
            std::memset(outAlpha, 255, half);
        }
    }
}

bool formatKeepsAlpha(const TilingJob& job)
{
    const int kind = job.tileFormat().kind;
    return kind == TileFormatSelection::Transparent || kind == TileFormatSelection::HybridWithExtensions ||
           kind == TileFormatSelection::Hybrid;
}

}  // namespace

TileBufferPtr buildOverviewTile(const TilingJob& job, TileBufferPool& pool, TileBuffer* const children[4])
{
    bool anyMissing = false;
    bool anyPresent = false;
    for (int index = 0; index < 4; ++index) {
        if (!children[index]) {
            anyMissing = true;
            continue;
        }
        anyPresent = true;
        scanAlpha(job, *children[index], nullptr);
    }
    if (!anyPresent) return nullptr;

    const RgbColor background = job.backgroundColor();
    TileBufferPtr parent = pool.acquire();
    if (anyMissing) fillBackground(background, *parent);

    const bool keepAlpha = formatKeepsAlpha(job);
    const bool average = job.overviewResampling() == 1;
    const int width = parent->width();
    const int height = parent->height();
    std::vector<uint16_t> alphaSums;
    for (int index = 0; index < 4; ++index) {
        const TileBuffer* child = children[index];
        if (!child) continue;
        const int columnHalf = index / 2;
        const int rowHalf = index % 2;
        const size_t start = static_cast<size_t>(rowHalf * height / 2) * width + static_cast<size_t>(columnHalf * width / 2);
        const Quarter quarter{child, parent.get(), start, width, height / 2};
        if (child->hasTransparency == 0) {
            average ? averageOpaque(quarter) : nearestOpaque(quarter);
        } else if (!average) {
            nearestWithAlpha(quarter, keepAlpha, background);
        } else {
            alphaSums.resize(static_cast<size_t>(width / 2));
            averageWithAlpha(quarter, keepAlpha, background, alphaSums.data());
        }
    }
    scanAlpha(job, *parent, nullptr);
    return parent;
}
