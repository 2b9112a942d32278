#pragma once
// The previews of existing tile sets: an MBTiles file and a GeoPackage.
// For now they name their kind only.

#include "preview/viewer_source.h"

class MBTilesSource : public ViewerSource {
    Q_OBJECT

public:
    using ViewerSource::ViewerSource;
    bool isMBTiles() const override { return true; }
};

class GeopackageSource : public ViewerSource {
    Q_OBJECT

public:
    using ViewerSource::ViewerSource;
    bool isGeoPackage() const override { return true; }
};
