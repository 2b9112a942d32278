/*
 * Assembles a Cutline from its parts, taking over the geometry without checking it, even when it
 * is null.
 */
#include "job/cutlines/cutline.h"

std::unique_ptr<Cutline> Cutline::create(OGRGeometryUniquePtr geometry, int projected,
                                         const std::string& path)
{
    auto cutline = std::make_unique<Cutline>();
    cutline->geometry = std::move(geometry);
    cutline->projected = projected;
    cutline->sourcePath = path;
    return cutline;
}
