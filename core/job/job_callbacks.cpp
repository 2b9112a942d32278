/*
 * Each function tests the callback before calling it; a nonzero answer from the cancel or
 * interrupt callback means stop.
 */
#include "job/job_callbacks.h"

#include "job/tiling_job.h"

void reportProgress(const TilingJob& job, int stage, double done, double total)
{
    if (job.progressCallback()) job.progressCallback()(stage, done, total);
}

bool isCancelled(const TilingJob& job)
{
    return job.cancelCallback() && job.cancelCallback()() != 0;
}

bool isLoadingInterrupted(const TilingJob& job)
{
    return job.loadingInterruptCallback() && job.loadingInterruptCallback()() != 0;
}
