#pragma once
// The console merger as a function, so that its program and the test build
// that stops it midway share every step.

#include <functional>

class TilingJob;
class MergerProgressPrinter;

// Called once the job has its interrupt and progress callbacks, before the
// options are read; may replace those callbacks.
using MergerJobHook = std::function<void(TilingJob& job, MergerProgressPrinter& progress)>;

// Runs the merger on the command line; the program's exit status.
int runMerger(int argc, char** argv, const MergerJobHook& prepareJob = {});
