#pragma once
// The guard's report: one line per call of the window's thread on a user's
// file, "main-thread call: CALL PATH", followed, the first time a call comes
// from a given stack, by that stack (one frame a line, indented).

namespace guard {

// Opens the report named by the environment; false when there is none.
bool openReport();

// Records CALL on PATH, or on the file FD stands for when PATH is null.
void report(const char* call, const char* path, int fd);

}  // namespace guard
