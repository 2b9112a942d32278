#pragma once
// The preparation of a task's job off the window's thread. Preparing opens
// the inputs' files (a vector input's extent, a PDF, a raster read decimated
// for a low zoom, a service's capabilities), so it never runs on the
// window's thread: there the job is written as its task text
// (`takeJobSnapshot`), and a worker reads that text into a job of its own,
// opening each input under the loader's checks, prepares it and hands back
// plain figures (`prepareJobSnapshot`). The window's thread then applies
// them to its own job and models when they are still the newest asked for.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/base/error_info.h"
#include "job/schemes/tile_grid.h"
#include "job/tiling_job.h"

class Input;

// What the window's thread hands to the worker.
struct JobSnapshot {
    // False when the job cannot be written as a task (a cutline drawn in a
    // projected system): there is then nothing to prepare.
    bool made = false;
    std::string text;
    // The job's inputs in the order the text names them.
    std::vector<const Input*> inputs;
    // A fresh job holding the application-level options of the task's job.
    std::unique_ptr<TilingJob> job;
};

// What a preparation found, in plain values.
struct JobPreparationOutcome {
    struct InputFigures {
        std::string path;
        int nativeMinZoom = -1;
        int nativeMaxZoom = -1;
        int minZoom = -1;
        int maxZoom = -1;
    };
    // A source layer the preparation gave an output layer of its own.
    struct AutomaticLayer {
        int input = 0;  // position in the snapshot's order
        int layer = 0;  // the source layer's index in its input
        std::string name;
    };

    unsigned long long generation = 0;
    bool made = false;  // false: no preparation ran, nothing is known
    int result = -1;
    ErrorInfo error;  // the preparation's error, or its warnings
    TilingJob::Plan plan;
    TileGrid grid;
    bool gridPrepared = false;
    // The task job's inputs the snapshot named (never read off the window's
    // thread) and, when every one of them was opened again, their figures.
    std::vector<const Input*> snapshotInputs;
    std::vector<InputFigures> inputs;
    std::vector<AutomaticLayer> automaticLayers;
};

// On the window's thread: the job as text, and a fresh job to read it into.
JobSnapshot takeJobSnapshot(const TilingJob& job);

// On a worker: reads and prepares the snapshot. `superseded` answers true
// once a newer preparation was asked for; the work then stops where the core
// looks at its cancel request.
std::shared_ptr<const JobPreparationOutcome> prepareJobSnapshot(JobSnapshot snapshot, unsigned long long generation,
                                                                std::function<bool()> superseded);
