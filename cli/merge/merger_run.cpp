// The console merger's run: options, then the base tile set, which receives
// every further (detail) tile set.

#include "merge/merger_run.h"

#include <cpl_string.h>
#include <gdal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/interrupts.h"
#include "engine/tiler_console.h"
#include "job/format_options.h"
#include "job/options/argument_cursor.h"
#include "job/tiling_job.h"
#include "merge/merger_console.h"
#include "render/merge/tile_merge.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/tile_store.h"

namespace {

// Outcome of the option loop.
struct MergerOptions {
    int status = 0;      // nonzero: end the program with it
    int firstPath = -1;  // index of the base path in the cursor, -1 when none is left
};

// Reads the options before the first path into the job.
MergerOptions parseMergerOptions(ArgumentCursor& cursor, TilingJob& job, ErrorInfo* error)
{
    while (!cursor.atEnd()) {
        const int format = parseFormatOptions(cursor, job, error);
        if (format > 0) continue;
        if (format < 0) return {format, -1};
        if (cursor.match("-P")) {
            int threads = 0;
            if (!cursor.nextInt(&threads) || job.setThreadCount(threads) != 0) {
                setError(error, 2, 0, "-P");
                return {-1, -1};
            }
            continue;
        }
        if (cursor.match("-no_sparse")) {
            job.setMergeSparse(0);
            continue;
        }
        if (cursor.match("-reencode")) {
            job.setMergeReencode(1);
            continue;
        }
        break;
    }
    return {0, cursor.atEnd() ? -1 : cursor.index()};
}

// Opens the base and merges the details into it. The merge's result, or -1
// when the base cannot be opened.
int mergeInto(TilingJob& job, const char* const* paths, int pathCount, ErrorInfo* error)
{
    const std::string basePath = paths[0];
    const int kind = tileStoreKindForPath(basePath);
    std::unique_ptr<TileStore> base;
    if (TileStore::open(&base, basePath, kTileStoreRead | kTileStoreWrite | kTileStoreMerge, kind, error) != 0)
        return -1;
    int committed = 0;
    const int result = mergeTileStores(job, *base, pathCount - 1, paths + 1, error, &committed);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (result != 0 && interruptRequested())
        printMergeCancellation(basePath, std::vector<std::string>(paths + 1, paths + pathCount), committed);
    printPendingError(error);
    clearError(error);
    if (TileStore::close(base, false, error) != 0) printPendingError(error);
    return result;
}

}  // namespace

int runMerger(int argc, char** argv, const MergerJobHook& prepareJob)
{
    ErrorInfo error;
    const int environment = initGdalEnvironment(&error);
    printPendingError(&error);
    clearError(&error);
    if (environment != 0) return 1;
    if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "-help") == 0)) {
        printMergerUsage();
        return 0;
    }

    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    char** processed = arguments.data();
    const int count = GDALGeneralCmdLineProcessor(argc, &processed, 0);
    if (count < 1) return -count;
    GDALAllRegister();

    auto job = TilingJob::create();
    const InterruptStop interrupts(*job);
    MergerProgressPrinter progress;
    job->setProgressCallback(
        [&progress](int stage, double done, double total) { progress.printMergerProgress(stage, done, total); });
    if (prepareJob) prepareJob(*job, progress);

    ArgumentCursor cursor(count - 1, processed + 1);
    const MergerOptions options = parseMergerOptions(cursor, *job, &error);
    int status = options.status;
    if (status == 0) {
        // Warnings of the format options come before the merge's own messages.
        printPendingError(&error);
        clearError(&error);
        if (options.firstPath < 0) printMergerUsage();
        else status = mergeInto(*job, processed + 1 + options.firstPath, count - 1 - options.firstPath, &error);
    }
    printPendingError(&error);
    clearError(&error);
    TilingJob::destroy(job);
    CSLDestroy(processed);
    return status;
}
