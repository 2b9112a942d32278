// The viewer sources the "gdal" scheme serves from the task being worked on:
// its inputs' previews and its merge list.

#include "sources/inputs/list/source_service.h"
#include "sources/inputs/source/source.h"
#include "tasks/merge/merge_tiles_service.h"
#include "tasks/tasks_service.h"

TileSourceProvider::Lookup TasksService::tileSource(const QString& uid) const
{
    const Task* task = options() ? options() : active();
    if (!task) return {Lookup::NoTask};
    if (const Source* input = task->sources() ? task->sources()->getSourceByUid(uid) : nullptr) {
        if (ViewerSource* preview = input->viewerSource()) return {Lookup::Found, preview};
        return {Lookup::NoPreview};
    }
    ViewerSource* merged = task->merger() ? task->merger()->sourceByUid(uid) : nullptr;
    return merged ? Lookup{Lookup::Found, merged} : Lookup{Lookup::Unknown};
}
