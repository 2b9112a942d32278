#pragma once
// What a run ended by the bound on stopping (stop_bound.h) leaves behind,
// and its removal as a stopped run removes it: the run's temporary folder
// always, its output unless "-keep_unfinished" keeps it for "-resume".
// The run's thread tells what it has made as it reports progress; the
// bound's thread, which may not touch the job, removes what was told.

class TilingJob;

// Called with each progress report of the run, on the thread that reports.
// Once the run has its temporary folder, the folder and the output are the
// run's; once it reports its finished stage it has settled the output
// itself, and only the folder is left to remove.
void followRunLeftovers(const TilingJob& job, int stage);

// The bound's last step (StopBound::LastStep): removes what the run left
// and says, as a stopped run does, what became of the output.
void removeRunLeftovers(int signalNumber);
