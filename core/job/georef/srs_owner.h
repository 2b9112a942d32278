#pragma once
// Owner of a reference-counted OSR object. Geometries that are given the
// object take references of their own, so it may outlive this owner.

#include <ogr_spatialref.h>

#include <memory>

struct SrsReleaser {
    void operator()(OGRSpatialReference* srs) const
    {
        if (srs) srs->Release();
    }
};
using SrsOwner = std::unique_ptr<OGRSpatialReference, SrsReleaser>;

inline SrsOwner makeSrs() { return SrsOwner(new OGRSpatialReference()); }
// A copy of `srs`, axis order included.
inline SrsOwner copySrs(const OGRSpatialReference& srs) { return SrsOwner(srs.Clone()); }
