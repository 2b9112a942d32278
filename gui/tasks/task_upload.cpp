// The task as the cloud push sees it: the tile set it publishes and its
// remote preview.

#include "preview/sources/base/viewer_source.h"
#include "preview/sources/remote/remote_source.h"
#include "tasks/task.h"

UploadTask::PushedTileSet Task::pushedTileSet() const
{
    const bool merging = workflow() == Merging;
    const ViewerSource* source = nullptr;
    if (merging) {
        source = merger()->outputFile();
    } else if (const Source* output = sources()->outputFile()) {
        source = output->viewerSource();
    }
    return {source && source->isMBTiles(), !merging && source && source->isVector()};
}

void Task::setPublishedTileJson(const QString& url)
{
    if (RemoteSource* remote = sources()->remoteSource()) remote->setTileJsonUrl(url);
}
