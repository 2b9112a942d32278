#pragma once
// The console tiler as a function, so that its program and the test build
// that holds it at a point share every step.

#include <functional>

class TilingJob;

// Called once the job has its interrupt, progress and run-made callbacks,
// before the options are read; may wrap those callbacks.
using TilerJobHook = std::function<void(TilingJob& job)>;

// Runs the tiler on the command line; the program's exit status.
int runTiler(int argc, char** argv, const TilerJobHook& prepareJob = {});
