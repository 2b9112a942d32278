#pragma once
// The preview of a raster input over its GDAL dataset.
// For now a stand-in that keeps the input it previews.

#include "preview/viewer_source.h"

class Source;

class GDALSource : public ViewerSource {
    Q_OBJECT

public:
    using ViewerSource::ViewerSource;

    void setSource(Source* source) { source_ = source; }

private:
    Source* source_ = nullptr;
};
