#pragma once
// The threads that read the user's files for the preview: tile reads of the
// "gdal" scheme and of the tile server, overview builds. `previewReadThreads`
// in all, however many sources the map shows, and at most `readsPerSource`
// of them read one source at a time, the others queued; a source whose file
// stops answering so holds only those, never Qt's global pool, which the
// window's painting needs. The group of a source is its guard: when the
// guard refuses new readers, the queued reads of the source are dropped.

#include "app/framework/grouped_work.h"

constexpr int readsPerSource = 4;
constexpr int previewReadThreads = 16;

GroupedWork& previewReads();
