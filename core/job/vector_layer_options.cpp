// "-layer" blocks of a vector input.
//
// The layers of a vector input are not known to the job yet, so a "-layer"
// of a present input can only be refused: (2, 28) for a raster input and
// (2, 29) for a vector input. For a skipped input the block is consumed.

#include "job/input.h"
#include "job/job_callbacks.h"
#include "job/option_parser.h"
#include "job/tiling_job.h"

namespace {

// The sub-options of a skipped input's "-layer" block, consumed without
// effect. The count of sub-options read, or 1 when cancelled.
int skipLayerBlock(ArgumentCursor& cursor, TilingJob& job)
{
    int read = 0;
    while (!cursor.atEnd()) {
        if (isCancelled(job)) return 1;
        reportProgress(job, kStageOpening, cursor.index(), cursor.count());
        if (cursor.match("-target")) {
            cursor.nextString(nullptr);
        } else if (cursor.match("-zoom")) {
            parseZoomRange(cursor, nullptr);
        } else if (cursor.match("-field")) {
            cursor.nextString(nullptr);
            cursor.nextString(nullptr);
        } else {
            break;
        }
        ++read;
    }
    return read;
}

}  // namespace

int parseVectorLayerOptions(ArgumentCursor& cursor, TilingJob& job, Input* input, ErrorInfo* error)
{
    if (!cursor.match("-layer")) return 0;
    const std::string path = input ? input->path() : std::string();
    if (input && !input->isVector()) {
        setError(error, 2, 28, path);
        return -1;
    }
    std::string layerName;
    if (!cursor.nextString(&layerName)) {
        setError(error, 2, 4, path, "layer name");
        return -1;
    }
    if (input) {
        setError(error, 2, 29, path, layerName);  // no source layer is known
        return -1;
    }
    return skipLayerBlock(cursor, job);
}
