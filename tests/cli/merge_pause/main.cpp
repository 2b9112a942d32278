// velmora-merge-mbtiles-paused: the console merger with the test pause
// (test_pause.h), for the tests that stop it midway.

#include "merge/merger_run.h"
#include "test_pause.h"

int main(int argc, char** argv) { return runMerger(argc, argv, installTestPause); }
