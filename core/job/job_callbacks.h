#pragma once
// Calls through a job's progress, cancel and loading-interrupt callbacks;
// a callback that is not installed reports nothing and never stops.

class TilingJob;

void reportProgress(const TilingJob& job, int stage, double done, double total);
bool isCancelled(const TilingJob& job);
bool isLoadingInterrupted(const TilingJob& job);
