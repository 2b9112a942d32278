#pragma once
// The threads that read the user's files for the preview: tile reads of the
// "gdal" scheme and of the tile server, overview builds. `previewReadThreads`
// at work however many sources the map shows; a source read alone takes up
// to `readsPerLoneSource` of them, sources read at once share them (at
// least `readsPerSource` each), the others queued. A source none of whose
// reads moved on for `previewReadQuiet` is held (its file stopped
// answering): its reads leave the threads at work, so that every other
// source keeps its share however many files stop answering, and it starts
// no new read until one of its reads moves on. At most `heldPreviewReads`
// threads are left in held reads, so that the preview reads on at most
// `previewReadThreads + heldPreviewReads` threads (80) however many files
// stop answering; they end as their files answer. Never Qt's global pool,
// which the window's painting needs. The group of a source is its guard:
// when the guard refuses new readers, the queued reads of the source are
// dropped.

#include <chrono>

#include "app/framework/grouped_work.h"

constexpr int readsPerSource = 4;
constexpr int previewReadThreads = 16;
constexpr int readsPerLoneSource = previewReadThreads / 2;
constexpr std::chrono::milliseconds previewReadQuiet{3000};
constexpr int heldPreviewReads = 4 * previewReadThreads;

GroupedWork& previewReads();

// A GDAL progress function for the reads on those threads: each call tells
// the read's source that its reads move on (a slow file that answers is no
// file that stopped). Always goes on.
int previewReadMoves(double done, const char* message, void* data);
