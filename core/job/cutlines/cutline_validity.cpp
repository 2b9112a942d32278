/*
 * Asks GEOS whether cutline polygons are sound, puts its complaint into words, and mends what can
 * be mended. Flattening helpers reduce nested geometries to lists of borrowed polygon pointers,
 * which the checks then judge one by one. Repair and merging both build a new multipolygon from
 * copies and swap it in last, since the pointers still refer to the old geometry until then.
 */
#include "job/cutlines/cutline_validity.h"

#include <memory>
#include <string_view>
#include <vector>

#include "job/base/gdal_messages.h"

namespace {

// The polygons of a polygon or multipolygon, in order; false for any other
// geometry.
bool polygonsOf(const OGRGeometry& geometry, std::vector<const OGRPolygon*>* polygons)
{
    switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPolygon:
        polygons->push_back(geometry.toPolygon());
        return true;
    case wkbMultiPolygon:
        for (const OGRPolygon* polygon : *geometry.toMultiPolygon()) polygons->push_back(polygon);
        return true;
    default:
        return false;
    }
}

// GEOS's text without the name of the exception it came in
// ("IllegalArgumentException: Points of LinearRing do not form a closed
// linestring").
std::string withoutExceptionName(const std::string& text)
{
    constexpr std::string_view kException = "Exception: ";
    const size_t found = text.find(kException);
    // The prefix goes only when no space comes before it, so that it is a single leading word. In
    // the example above the match is at 15 and the first space at 25, so the text from 26 on is
    // kept; "Caught an Exception: x" stays whole.
    const bool named = found != std::string::npos && text.find(' ') > found;
    return named ? text.substr(found + kException.size()) : text;
}

// Copies the polygons into `target` at any nesting depth; lines and points are dropped.
void addPolygonsOf(const OGRGeometry& geometry, OGRMultiPolygon* target)
{
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        target->addGeometry(&geometry);
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) addPolygonsOf(*part, target);
    }
}

}  // namespace

std::string cutlineInvalidity(const OGRGeometry& geometry)
{
    // Must exist before IsValid runs, because GEOS gives its reason only as a GDAL message during
    // that call.
    GdalMessageCatcher said;
    if (geometry.IsValid()) return {};
    const std::string reason = withoutExceptionName(said.lastMessage());
    return reason.empty() ? "GEOS finds it invalid" : reason;
}

void collectPolygons(const OGRGeometry& geometry, std::vector<const OGRPolygon*>* polygons)
{
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        polygons->push_back(geometry.toPolygon());
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) collectPolygons(*part, polygons);
    }
}

std::string cutlineName(const Cutline& cutline)
{
    if (!cutline.sourcePath.empty()) return cutline.sourcePath;
    return cutline.projected ? "NEATLINE" : "-cutline_wkt";
}

int prepareCutlineForWarper(OGRGeometryUniquePtr* geometry, std::string* reason)
{
    std::vector<const OGRPolygon*> polygons;
    if (!*geometry || !polygonsOf(**geometry, &polygons)) {
        *reason = std::string("it is a ") +
                  (*geometry ? OGRGeometryTypeToName((*geometry)->getGeometryType()) : "missing geometry") +
                  ", not a polygon";
        return -1;
    }
    for (const OGRPolygon* polygon : polygons) {
        *reason = cutlineInvalidity(*polygon);
        if (!reason->empty()) return -1;
    }
    // A lone polygon was already judged in the loop, so only two or more can still clash with each
    // other.
    if (polygons.size() < 2 || cutlineInvalidity(**geometry).empty()) return 0;
    // Each polygon is sound, the whole is not: merged, the polygons cover
    // the same pixels and GEOS can answer for them.
    const OGRGeometryUniquePtr merged((*geometry)->UnionCascaded());
    if (!merged || !cutlineInvalidity(*merged).empty()) return 0;
    auto multipolygon = std::make_unique<OGRMultiPolygon>();
    addPolygonsOf(*merged, multipolygon.get());
    *geometry = OGRGeometryUniquePtr(multipolygon.release());
    return 0;
}

void repairPolygonsBentByTransformation(const OGRGeometry& source, OGRGeometryUniquePtr* pixels)
{
    std::vector<const OGRPolygon*> before;
    std::vector<const OGRPolygon*> after;
    // The two lists are paired by index, so differing counts leave `pixels` untouched.
    if (!polygonsOf(source, &before) || !polygonsOf(**pixels, &after) || before.size() != after.size()) return;
    std::vector<size_t> bent;
    for (size_t i = 0; i < after.size(); ++i) {
        if (!cutlineInvalidity(*after[i]).empty() && cutlineInvalidity(*before[i]).empty()) bent.push_back(i);
    }
    if (bent.empty()) return;
    auto repaired = std::make_unique<OGRMultiPolygon>();
    size_t next = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        // `bent` is in ascending order, so one cursor is enough: with {1, 3} it advances at
        // polygons 1 and 3 only.
        if (next < bent.size() && bent[next] == i) {
            ++next;
            const OGRGeometryUniquePtr valid(after[i]->MakeValid());
            if (valid) {
                // A repair may yield several polygons, as a bow tie splits into two triangles, or
                // stray lines, which are left out. Indexes therefore need not match `source`
                // afterwards.
                addPolygonsOf(*valid, repaired.get());
                continue;
            }
        }
        // Also reached when MakeValid gives nothing: the polygon is then kept unrepaired.
        repaired->addGeometry(after[i]);
    }
    *pixels = OGRGeometryUniquePtr(repaired.release());
}
