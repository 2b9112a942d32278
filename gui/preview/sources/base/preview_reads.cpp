#include "preview/sources/base/preview_reads.h"

GroupedWork& previewReads()
{
    // Never destroyed: a read that waits for good may end while the
    // program's statics are already going.
    static auto* reads = new GroupedWork(readsPerSource, previewReadThreads, readsPerLoneSource, previewReadQuiet,
                                        heldPreviewReads);
    return *reads;
}

int previewReadMoves(double, const char*, void*)
{
    GroupedWork::jobMoves();
    return 1;
}
