#include "job/schemes/bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

bool Bounds::isValid() const
{
    return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) &&
           std::isfinite(maxY) && maxX > minX && maxY > minY;
}

void Bounds::setEmpty()
{
    minX = minY = DBL_MAX;
    maxX = maxY = -DBL_MAX;
}

bool Bounds::isEmpty() const
{
    return !(minY <= maxY) || std::isnan(minX) || std::isnan(maxX);
}

void Bounds::extend(const Bounds& other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
}

void Bounds::intersect(const Bounds& other)
{
    minX = std::max(minX, other.minX);
    minY = std::max(minY, other.minY);
    maxX = std::min(maxX, other.maxX);
    maxY = std::min(maxY, other.maxY);
}

Bounds Bounds::fromEnvelope(const OGREnvelope& envelope)
{
    return {envelope.MinX, envelope.MinY, envelope.MaxX, envelope.MaxY};
}

OGREnvelope Bounds::toEnvelope() const
{
    OGREnvelope envelope;
    envelope.MinX = minX;
    envelope.MaxX = maxX;
    envelope.MinY = minY;
    envelope.MaxY = maxY;
    return envelope;
}

void Bounds::centerWrapped(double* x, double* y, const Bounds& world) const
{
    *y = centerY();
    const double worldWidth = world.maxX - world.minX;
    if (maxX > minX || !(worldWidth > 0)) {
        *x = centerX();
        return;
    }
    // The box runs east from minX past the antimeridian to maxX; take the
    // middle of that span and bring it back into the world.
    const double span = (world.maxX - minX) + (maxX - world.minX);
    double offset = std::fmod(minX - world.minX + span / 2, worldWidth);
    if (offset < 0) offset += worldWidth;
    *x = offset + world.minX;
}

namespace {

bool isWrapped(const Bounds& box) { return !(box.maxX > box.minX); }

// Union in x of a normal box and a box crossing the antimeridian.
void unionNormalWithWrapped(const Bounds& normal, const Bounds& wrapped, const Bounds& world,
                            Bounds* out)
{
    // The wrapped box is two pieces on the map: [world west edge, maxX] and
    // [minX, world east edge].
    const bool touchesWestPiece = wrapped.maxX >= normal.minX;
    const bool touchesEastPiece = normal.maxX >= wrapped.minX;
    if (touchesWestPiece && touchesEastPiece) {
        out->minX = world.minX;
        out->maxX = world.maxX;
    } else if (touchesWestPiece) {
        out->minX = wrapped.minX;
        out->maxX = std::max(normal.maxX, wrapped.maxX);
    } else if (touchesEastPiece) {
        out->minX = std::min(normal.minX, wrapped.minX);
        out->maxX = wrapped.maxX;
    } else {
        // The normal box lies in the gap of the wrapped one.
        out->minX = normal.minX;
        out->maxX = wrapped.maxX;
    }
}

}  // namespace

void Bounds::unionWrapped(const Bounds& other, const Bounds& world)
{
    if (other.isEmpty()) return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    const double worldWidth = world.maxX - world.minX;
    Bounds a = *this;
    Bounds b = other;
    if (a.maxX > world.maxX) a.maxX -= worldWidth;
    if (b.maxX > world.maxX) b.maxX -= worldWidth;

    const bool aWrapped = isWrapped(a);
    const bool bWrapped = isWrapped(b);
    if (aWrapped == bWrapped) {
        minX = std::min(a.minX, b.minX);
        maxX = std::max(a.maxX, b.maxX);
        if (aWrapped && maxX >= minX) {
            minX = world.minX;
            maxX = world.maxX;
        }
    } else if (aWrapped) {
        unionNormalWithWrapped(b, a, world, this);
    } else {
        unionNormalWithWrapped(a, b, world, this);
    }
    minY = std::min(a.minY, b.minY);
    maxY = std::max(a.maxY, b.maxY);
}

void Bounds::intersectWrapped(const Bounds& box, const Bounds& world)
{
    if (isEmpty()) return;
    const double east = maxX > world.maxX ? maxX - world.width() : maxX;
    // The pieces of this box on the map: one, or two across the antimeridian
    // (its east piece first).
    const double pieces[2][2] = {{minX, east < minX ? world.maxX : east}, {world.minX, east}};
    const int pieceCount = east < minX ? 2 : 1;
    double shared[2][2];
    int sharedCount = 0;
    for (int i = 0; i < pieceCount; ++i) {
        const double from = std::max(pieces[i][0], box.minX), to = std::min(pieces[i][1], box.maxX);
        if (from > to) continue;
        shared[sharedCount][0] = from;
        shared[sharedCount][1] = to;
        ++sharedCount;
    }
    minY = std::max(minY, box.minY);
    maxY = std::min(maxY, box.maxY);
    if (sharedCount == 0 || minY > maxY) {
        setEmpty();
        return;
    }
    minX = shared[0][0];
    maxX = shared[sharedCount - 1][1];
    if (sharedCount == 1) return;
    // Both pieces: the box across the antimeridian from the east piece to
    // the west one, unless the plain box from the west piece to the east one
    // is narrower.
    const double across = (world.maxX - shared[0][0]) + (shared[1][1] - world.minX);
    if (shared[0][1] - shared[1][0] < across) {
        minX = shared[1][0];
        maxX = shared[0][1];
    }
}
