#pragma once
// A hook for end-to-end tests that must hold the tiler at a known point, as
// a thread held for good inside GDAL or SQLite would be held, built only
// into the tiler's test build. VELMORA_ENGINE_TEST_HOLD is "POINT:GATE";
// while the file GATE exists the run waits at POINT, creating
// "GATE.reached" when it first waits there:
// - "made": every look for a stop once the run has made its output (its
//   store is open, nothing reported yet);
// - "finished": the report of the finished stage, after the program has
//   dealt with it (the output is settled; no look for a stop follows).
// Without the variable nothing is installed.

class TilingJob;

// Wraps the job's cancel, progress and run-made callbacks when the variable is set.
void installTestHold(TilingJob& job);
