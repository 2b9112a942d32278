#pragma once
// An axis-aligned rectangle in some coordinate system: {minX, minY, maxX, maxY}.
//
// A geographic rectangle that crosses the antimeridian has maxX <= minX; the
// plain operations below treat every rectangle as unwrapped.

#include <algorithm>
#include <cfloat>

struct Bounds {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    // A rectangle with a positive extent on both axes (NaN never passes).
    bool isValid() const { return maxX > minX && maxY > minY; }

    // The empty rectangle: extending it by any rectangle gives that rectangle.
    void setEmpty()
    {
        minX = minY = DBL_MAX;
        maxX = maxY = -DBL_MAX;
    }

    // Grows this rectangle to the union with other.
    void extend(const Bounds& other)
    {
        minX = std::min(minX, other.minX);
        minY = std::min(minY, other.minY);
        maxX = std::max(maxX, other.maxX);
        maxY = std::max(maxY, other.maxY);
    }

    // Shrinks this rectangle to the intersection with other; the result is
    // invalid when the two do not overlap.
    void intersect(const Bounds& other)
    {
        minX = std::max(minX, other.minX);
        minY = std::max(minY, other.minY);
        maxX = std::min(maxX, other.maxX);
        maxY = std::min(maxY, other.maxY);
    }

    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    double centerX() const { return (maxX - minX) / 2 + minX; }
    double centerY() const { return (maxY - minY) / 2 + minY; }
};
