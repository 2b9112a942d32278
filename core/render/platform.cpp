/*
 * Answers processor and memory questions through sysconf; cpuCount also stores its result, at
 * least 1, for processorCount to return.
 */
#include "render/platform.h"
#include <unistd.h>
namespace { int processors = 1; }
int setupGdalData(ErrorInfo*) { return 0; }
int cpuCount() { const long n = sysconf(_SC_NPROCESSORS_ONLN); processors = n > 0 ? int(n) : 1; return int(n); }
int processorCount() { return processors; }
uint64_t physicalMemorySize() { return uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)); }
