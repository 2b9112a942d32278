#pragma once
// The problem report of "-report": a form for the user to fill in, followed
// by the facts of this machine and of the job.

#include <cstdio>

class TilingJob;

void printProblemReport(const TilingJob& job, FILE* out = stdout);
