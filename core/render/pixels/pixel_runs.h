#pragma once
// Runs of pixels for the per-pixel kernels.
//
// A kernel is written once as a loop over a run of n pixels. forEachRun cuts
// a row or plane into runs of kPixelRun pixels whose length is a compile-time
// constant, and one last run of the remaining length. Loops of constant
// length are replaced wholly by vector code even under the cheapest cost
// model of the vectoriser (GCC at -O2), so the kernels vectorise whatever
// the build's optimisation level.

#include <cstddef>
#include <type_traits>

inline constexpr size_t kPixelRun = 16;
using FullRun = std::integral_constant<size_t, kPixelRun>;

// run(start, n) for consecutive runs covering [0, count); n is FullRun for
// every run but a shorter last one, where it is a size_t.
template <class Run>
inline void forEachRun(size_t count, Run&& run)
{
    size_t start = 0;
    for (; start + kPixelRun <= count; start += kPixelRun) run(start, FullRun{});
    if (start < count) run(start, count - start);
}
