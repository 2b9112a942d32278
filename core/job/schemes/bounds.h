#pragma once
// An axis-aligned box {minX, minY, maxX, maxY} in some coordinate system.
//
// Operations on a box are members: the box is the one they read or change
// (`a.extend(b)` makes `a` the union). Building a box from another record is
// a static factory (`Bounds::fromEnvelope`).
//
// Empty bounds are min = +DBL_MAX, max = -DBL_MAX, so that extending them by
// any box gives that box. A geographic box may cross the antimeridian; it
// then has maxX <= minX and covers minX eastwards to the world's east edge
// and on from the west edge to maxX.

#include <ogr_core.h>

struct Bounds {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    // maxX > minX and maxY > minY, all four finite.
    bool isValid() const;
    bool operator==(const Bounds&) const = default;

    void setEmpty();
    // True for bounds that hold no box at all (as set by setEmpty): minY > maxY
    // or a NaN. A box crossing the antimeridian is not empty.
    bool isEmpty() const;

    // This box becomes the union with `other`.
    void extend(const Bounds& other);
    // This box becomes the intersection with `other`; the result may be invalid.
    void intersect(const Bounds& other);

    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    double centerX() const { return (maxX - minX) / 2 + minX; }
    double centerY() const { return (maxY - minY) / 2 + minY; }

    // OGR envelopes order their fields {minX, maxX, minY, maxY}.
    static Bounds fromEnvelope(const OGREnvelope& envelope);
    OGREnvelope toEnvelope() const;

    // The centre of a geographic box that may cross the antimeridian of
    // `world` (the whole extent of the coordinate system, west to east).
    void centerWrapped(double* x, double* y, const Bounds& world) const;
    // This box becomes the union with `other`; either may cross the
    // antimeridian of `world`. Empty bounds on either side are ignored.
    void unionWrapped(const Bounds& other, const Bounds& world);
    // This box, which may cross the antimeridian of `world` (or run past its
    // east edge), becomes what it shares with `box`, a plain box within the
    // world: empty bounds when they share nothing. Where both pieces of a
    // crossing box meet `box`, the narrower box around what they share: the
    // one across the antimeridian (a `box` as wide as the world keeps a
    // crossing box whole) or the plain one.
    // Here a box with maxX == minX is a line, not the whole world.
    void intersectWrapped(const Bounds& box, const Bounds& world);
};

// The whole WGS 84 world in degrees: west, south, east, north.
inline constexpr Bounds kWgs84World{-180.0, -90.0, 180.0, 90.0};
