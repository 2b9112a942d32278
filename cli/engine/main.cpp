// velmora-engine: the console tiler.

#include "engine/tiler_run.h"

int main(int argc, char** argv) { return runTiler(argc, argv); }
