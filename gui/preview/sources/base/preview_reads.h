#pragma once
// The threads that read the user's files for the preview: tile reads of the
// "gdal" scheme and of the tile server, overview builds. `previewReadThreads`
// in all, however many sources the map shows; a source read alone takes up
// to `readsPerLoneSource` of them, one read beside others at most
// `readsPerSource`, the others queued. A source whose file stops answering
// so holds only those, never Qt's global pool, which the window's painting
// needs, and a slow file shown alone has half the threads read its tiles. The group of a source is its guard: when the guard refuses
// new readers, the queued reads of the source are dropped.

#include "app/framework/grouped_work.h"

constexpr int readsPerSource = 4;
constexpr int previewReadThreads = 16;
constexpr int readsPerLoneSource = previewReadThreads / 2;

GroupedWork& previewReads();

// A GDAL progress function for the reads on those threads: each call tells
// the read's source that its reads move on (a slow file that answers is no
// file that stopped). Always goes on.
int previewReadMoves(double done, const char* message, void* data);
