#pragma once
// Ctrl-C (SIGINT) and SIGTERM in the console programs: the first one asks the
// running job to stop through its own cancel path, so that the output is
// left as a stopped run leaves it (deleted, or closed resumable with
// "-keep_unfinished") and the temporary folder is cleaned up; a second one
// ends the process at once.

class TilingJob;

// Installs the signal handlers and makes the job's cancel callback answer
// whether a stop was asked for.
void stopOnInterrupt(TilingJob& job);

// True once SIGINT or SIGTERM arrived.
bool interruptRequested();
