#pragma once
// Ctrl-C (SIGINT) and SIGTERM in the console programs: the first one asks the
// running job to stop through its own cancel path, so that the output is
// left as a stopped run leaves it (deleted, or closed resumable with
// "-keep_unfinished") and the temporary folder is cleaned up; a second one
// ends the process at once. A run that does not answer the first one (a
// thread held inside GDAL) is ended by the bound on stopping (stop_bound.h)
// as the second one would end it.

#include "engine/stop_bound.h"

class TilingJob;

class InterruptStop {
public:
    // Installs the signal handlers, makes the job's cancel callback answer
    // whether a stop was asked for, and makes the bound ready; `lastStep`
    // is the bound's clean-up before the process ends.
    explicit InterruptStop(TilingJob& job, StopBound::LastStep lastStep = nullptr);
    // Puts the default handlers back before the bound goes.
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;

private:
    StopBound bound_;
};

// True once SIGINT or SIGTERM arrived.
bool interruptRequested();
