// velmora-engine-held: the console tiler with the test hold (test_hold.h),
// for the tests that stop it at a known point.

#include "engine/tiler_run.h"
#include "test_hold.h"

int main(int argc, char** argv) { return runTiler(argc, argv, installTestHold); }
