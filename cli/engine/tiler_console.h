#pragma once
// What the console tiler prints besides the core's own output: the usage
// text, the progress lines of a job and the message of a pending error.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "job/base/error_info.h"

class TilingJob;

// Whether the arguments hold "-progress", looked for before they are parsed.
bool asksForProgressLines(int count, const char* const* arguments);

// The usage text, line by line.
void printTilerUsage(FILE* out = stdout);

// When the record holds an error: a line feed, the message and a line feed,
// then a flush. Nothing for a null record or one without an error.
void printPendingError(ErrorInfo* error, FILE* out = stderr);

// After a cancelled run: one line saying so, and what is there: the
// unfinished output kept for -resume (-keep_unfinished, -resume, or found
// there and so never the run's to remove), or removed, or nothing written
// yet (the run stopped before it made its output).
void printCancellation(const TilingJob& job, FILE* out = stderr);
// The same for the output at `output` (empty: none named). `made`: the run
// made it, or found it there to resume; `kept`: it stays. A made output
// that is not kept was removed; one kept is named while it exists.
void printCancellation(const std::string& output, bool made, bool kept, FILE* out = stderr);

// The cancel line of a run, printed once and as soon as the output is
// settled: when the run reports its finished stage, before it deletes its
// temporary folder (a large spill folder takes seconds), or else after the
// run (a run cancelled before rendering).
class CancellationLine {
public:
    // cancelled: whether the run was asked to stop.
    CancellationLine(const TilingJob& job, std::function<bool()> cancelled, FILE* out = stderr)
        : job_(job), cancelled_(std::move(cancelled)), out_(out)
    {
    }
    // To be called with every progress report of the run; true when it
    // printed the line.
    bool onProgress(int stage);
    // To be called after the run with its result.
    void afterRun(int result);

private:
    void print();

    const TilingJob& job_;
    std::function<bool()> cancelled_;
    FILE* out_;
    bool printed_ = false;
};

// The progress printer of one job. It keeps its own previous stage and
// spinner position, so printers of different jobs never disturb each other.
//
// The job's progress flag ("-progress") is read at each call: the printer is
// installed as the progress callback before parsing sets the flag. The
// parser reports progress before it reaches "-progress", so the program
// looks for the option first and tells the printer (expectMachineLines).
class TilerProgressPrinter {
public:
    explicit TilerProgressPrinter(const TilingJob& job, FILE* out = stdout);

    // Machine lines even while the job's flag is not set yet.
    void expectMachineLines(bool expected) { machineLinesExpected_ = expected; }

    // With the progress flag: one tab-separated line per call, for machines.
    // Without: the stage line rewritten in place after a carriage return, and
    // a line feed whenever the stage changes.
    void printTilerProgress(int stage, double done, double total);

    void operator()(int stage, double done, double total) { printTilerProgress(stage, done, total); }

    // Ends a stage line left open, so that what follows starts a line.
    void endLine();

private:
    void printMachineLine(const char* stageName, int percent, double done, double total);
    void printHumanLine(const char* stageName, int percent);

    const TilingJob* job_;
    FILE* out_;
    bool machineLinesExpected_ = false;
    std::optional<int> previousStage_;
    bool lineOpen_ = false;  // a stage line was printed without its line feed
    unsigned spinnerPosition_ = 0;
};
