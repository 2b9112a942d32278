#pragma once
#include <cmath>
struct Bounds {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool isValid() const { return std::isfinite(minX) && std::isfinite(maxX) && minX < maxX && minY < maxY; }
    bool operator==(const Bounds&) const = default;
};
