/*
 * One atomic pointer records which job owns the process-wide files, so releasing any other job
 * leaves them in place.
 */
#include "job/inputs/wmts_memory_files.h"

#include <cpl_vsi.h>

#include <atomic>

namespace {

// The job whose preparation made the in-memory files.
std::atomic<const TilingJob*> inMemoryFilesOwner{nullptr};

}  // namespace

void claimWmtsMemoryFiles(const TilingJob* job)
{
    inMemoryFilesOwner = job;
}

void releaseWmtsInput(const TilingJob* job)
{
    const TilingJob* expected = job;
    // Compare and clear are one step, so a second release deletes nothing.
    if (!job || !inMemoryFilesOwner.compare_exchange_strong(expected, nullptr)) return;
    VSIUnlink(kWmtsInputPath);
    VSIUnlink(kWmtsCapabilitiesPath);
}
