#pragma once
// A hook for end-to-end tests that must stop the merger at a known point,
// built only into the merger's test build: with VELMORA_MERGE_TEST_PAUSE set to "DETAIL:CHECKS", the process stops
// itself (SIGSTOP) at the CHECKS-th cancel check made once detail number
// DETAIL is being merged, that is, after every earlier detail is committed
// and before this one is. A test then kills or interrupts it (the hook's
// cancel callback still answers Ctrl-C). Without the variable nothing is
// installed.

class TilingJob;
class MergerProgressPrinter;

// Installs the hook's cancel and progress callbacks on the job when the
// variable is set; the progress callback goes on to the printer.
void installTestPause(TilingJob& job, MergerProgressPrinter& printer);
