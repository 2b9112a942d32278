// Running a prepared job: output checks, the temporary folder of the run and
// the dispatch to the renderer.

#include <gdal.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include "job/base/utilities.h"
#include "job/tiling_job.h"
#include "render/describe/input_identity.h"
#include "render/describe/job_record.h"
#include "render/loop/render_loop.h"
#include "render/loop/render_memory.h"
#include "render/loop/resume_check.h"
#include "render/platform/owned_folder.h"
#include "render/platform/platform.h"
#include "render/platform/thread_locale.h"
#include "render/sqlite/tile_store.h"
#include "render/store/file_replacement.h"
#include "render/store/main_store.h"
#include "render/store/run_output.h"

namespace {

bool exists(const std::string& path)
{
    struct stat facts;
    return stat(path.c_str(), &facts) == 0;
}

}  // namespace

int TilingJob::checkOutputPath(const std::string& path, bool resume, ErrorInfo* error) const
{
    const int kind = storeKind();
    if (kind == kStoreFolder) {
        if (resume) {
            // A file (a store the job would write as a folder) is never
            // resumed, and nothing is created in its place.
            if (exists(path) && !isFolder(path)) {
                setError(error, 10, 1);
                if (error && error->message) *error->message = path + ": " + *error->message;
                appendErrorDetail(error, path, "it is not a folder");
                return 0;
            }
            if (isEmptyOutputFolder(path) || fileExists("metadata.json", path)) return 1;
            setError(error, 10, 1);
            appendErrorDetail(error, path);
            return 0;
        }
        const bool notFolder = exists(path) && !isFolder(path);
        if (isEmptyOutputFolder(path) && !notFolder) return 1;
        setError(error, 10, 2);
        appendErrorDetail(error, path, notFolder ? "it is not a folder" : "the folder is not empty");
        return 0;
    }
    if (resume || !exists(path)) return 1;
    setError(error, 10, kind == kStoreGeopackage ? 3 : 4);
    appendErrorDetail(error, path, isFolder(path) ? "it is a folder" : "the file already exists");
    return 0;
}

void TilingJob::deleteOutput()
{
    if (claimedOutput_.owned) removeRunOutput(claimedOutput_.path, claimedOutput_.foundFolder);
}

void TilingJob::claimOutput(const std::string& madePath, bool owned, bool foundFolder)
{
    claimedOutput_ = RunMade{RunMade::kOutput, madePath, owned, owned && foundFolder};
    tellRunMade(claimedOutput_);
}

void TilingJob::settleOutput(int result)
{
    if (outputSettled_) return;
    if (result != 0 && !runFlags_.keepUnfinished) deleteOutput();
    outputSettled_ = true;
    RunMade settled = claimedOutput_;
    settled.kind = RunMade::kOutputSettled;
    tellRunMade(settled);
}

namespace {

// A folder of its own for every run, in base: two runs sharing a work folder
// never touch each other's spill files, and folders of runs that ended
// without removing theirs (killed, or kept) go first.
std::unique_ptr<OwnedFolder> createRunFolder(const std::string& base)
{
    removeAbandonedFolders(base, kRunFolderPrefix);
    return OwnedFolder::create(base, kRunFolderPrefix);
}

}  // namespace

int TilingJob::createTemporaryFolder(ErrorInfo* error)
{
    removeTemporaryFolder();
    const std::string chosen = workDirectory();
    const std::string base = chosen.empty() ? std::string(".") : chosen;
    std::unique_ptr<OwnedFolder> folder = createRunFolder(base);
    const std::string fallback = temporaryFolderFromEnvironment();
    if (!folder && explicitWorkDirectory(nullptr) != 0 && fallback != base) {
        // The folder chosen for the user (the current one in a container)
        // may be read-only; the system's temporary folder serves as well.
        const int reason = errno;
        folder = createRunFolder(fallback);
        if (!folder) errno = reason;
    }
    if (!folder) {
        setErrorWithSystemMessage(error, 1, 12, base + "/" + kRunFolderPrefix + "XXXXXX");
        return -1;
    }
    temporaryFolder_ = folder->path();
    temporaryFolderOwner_ = std::move(folder);
    tellRunMade(RunMade{RunMade::kTemporaryFolder, temporaryFolder_, true});
    return 0;
}

void TilingJob::removeTemporaryFolder()
{
    // Spill files are read only by the run that wrote them: a later run,
    // resumed or not, starts a folder of its own. So the folder goes even
    // with "-keep_unfinished", which keeps the output only.
    if (!temporaryFolderOwner_) return;
    temporaryFolderOwner_->remove();
    tellRunMade(RunMade{RunMade::kTemporaryFolderGone, temporaryFolder_, true});
    temporaryFolderOwner_.reset();
    temporaryFolder_.clear();
}

int TilingJob::run(ErrorInfo* error)
{
    const ThreadCLocale numericLocale;
    claimedOutput_ = RunMade{RunMade::kOutput, {}, false};
    outputSettled_ = false;
    if (isCancelled()) return -1;
    std::string output;
    if (outputPath(&output) != 0) {
        setError(error, 2, 3);
        return -1;
    }
    if (output.empty()) {  // no folder or file has an empty name
        setError(error, 2, 0, "-o");
        return -1;
    }
    if (!checkOutputPath(output, runFlags_.resume != 0, error)) return -1;
    // The record compares and keeps the inputs' whole content: hash it once,
    // up front, where a big input shows as progress.
    const InputIdentityMemo inputIdentities;
    if (storeKind() != kStoreSqlite && !identifyInputs(*this)) return -1;
    if (prepare(error) != 0) return -1;
    // A plan without a tile would end in success with nothing written.
    if (wmtsUrl(nullptr) != 0 && inputKind() != 2 && plan().tileCount < 1.0) {
        setError(error, 10, 21);
        return -1;
    }
    if (runFlags_.resume != 0) {
        if (checkResumableOutput(*this, output, error) != 0) return -1;
        // A file a killed run left half-written never joins the tile set.
        if (storeKind() == kStoreFolder) removeLeftoverTemporaryFiles(output);
    }
    if (createTemporaryFolder(error) != 0) return -1;
    const RenderMemoryScope renderMemory;
    tilesWritten_ = 0;
    bytesWritten_ = 0;
    int result = 0;
    if (wmtsUrl(nullptr) == 0) result = copyWmtsTiles(error);
    else if (inputKind() == 2) result = runVector(error);
    else result = renderRaster(error);
    // Every route settles its output before it reports its end; one that
    // failed before (its store made but not set up) is settled here.
    settleOutput(result);
    // Whatever the outcome, no spill file is worth keeping.
    removeTemporaryFolder();
    return result;
}

int TilingJob::renderRaster(ErrorInfo* error)
{
    std::string output;
    outputPath(&output);
    std::unique_ptr<TileStore> mainStore;
    if (storeKind() == kStoreFolder) {
        if (makeOutputFolder(*this) != 0) {
            setErrorWithSystemMessage(error, 9, 7, output);
            return -1;
        }
    } else {
        mainStore = openMainStore(*this, error);
        if (!mainStore) return -1;
    }
    int result = 0;
    {
        RenderLoop loop(*this, mainStore.get());
        result = loop.run(error);
    }
    if (mainStore) {
        // A kept store is closed with its rows and views, so it can be resumed.
        const bool flush = result == 0 || runFlags_.keepUnfinished;
        ErrorInfo closeError;
        if (closeMainStore(std::move(mainStore), flush, *this, &closeError) != 0) {
            if (!hasError(error)) swapError(&closeError, error);
            result = -1;
        }
    }
    if (result != 0 && isCancelled()) clearError(error);  // a cancelled run has no message
    settleOutput(result);
    reportProgress(kStageFinished, 1, 1);
    return result;
}
