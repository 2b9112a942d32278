// velmora-merge-mbtiles: the console merger. The first path is the base
// tile set, which receives every further (detail) tile set.

#include "merge/merger_run.h"

int main(int argc, char** argv) { return runMerger(argc, argv); }
