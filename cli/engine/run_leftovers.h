#pragma once
// What a run ended by the bound on stopping (stop_bound.h) leaves behind,
// and its removal as a stopped run removes it: the run's temporary folder
// always, its output when the run made it and "-keep_unfinished" does not
// keep it for "-resume". The core tells what the run makes the moment it
// makes it (TilingJob's run-made callback); the bound's thread, which may
// not touch the job, removes what was told.

class TilingJob;
struct RunMade;

// Called with each progress report, on the thread that reports: keeps the
// output as the command line names it and whether it is to be kept or
// resumed, which the last line names when the run made nothing yet (a stop
// in parsing or preparation leaves an output it would resume untouched;
// else nothing was written).
void followRunLeftovers(const TilingJob& job);

// The job's run-made callback: the temporary folder and the output as they
// are made, and the output once the run settled it itself.
void recordRunMade(const RunMade& made);

// Once the run's steps have returned and the program said what became of
// the output: from then on the bound removes the folder only and says
// nothing of the output.
void settleRunLeftovers();

// The bound's last step (StopBound::LastStep): removes what the run left
// and says, as a stopped run does, what became of the output.
void removeRunLeftovers(int signalNumber);
