// The preview of an input, made off the window's thread: opening it reads
// the file (a VRT's sources among them), which may wait for good on a file
// that never answers. The row is in the list meanwhile, its preview shown as
// loading; the preview reaches it by a queued call, and one that comes for
// a row removed meanwhile is dropped. A row that leaves the list drops its
// preview still to be made: a queued one never opens the file, and one held
// in the file keeps no later row's preview waiting.

#include "preview/server/tile_server.h"
#include "preview/sources/base/viewer_source.h"
#include "preview/sources/raster/gdal_source.h"
#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"

void SourceService::startPreview(Source* source)
{
    source->setPreviewLoading(true);
    tileServer()->addSourceDetached(source, source->fileInfo().absoluteFilePath(),
                                    [this, source](ViewerSource* preview) { takePreview(source, preview); });
}

void SourceService::stopPreviews(const QList<Source*>& leaving)
{
    if (TileServer* server = tileServer()) server->dropDetached({leaving.begin(), leaving.end()});
}

void SourceService::takePreview(Source* source, ViewerSource* preview)
{
    source->setPreviewLoading(false);
    if (!preview) {
        // A raster that shows no preview leaves the list, as it never came.
        if (source->isRaster()) dropInput(source);
        return;
    }
    preview->setParent(source);
    source->setViewerSource(preview);
    if (auto* gdal = qobject_cast<GDALSource*>(preview); gdal && source->isRaster()) gdal->setSource(source);
    connect(preview, &ViewerSource::needsOverviewChanged, this, &SourceService::checkCanShowImage);
    connect(preview, &ViewerSource::needsOverviewChanged, this, &SourceService::checkCanBuildImage);
    checkCanViewImage();
    checkCanShowImage();
    checkCanBuildImage();
}
