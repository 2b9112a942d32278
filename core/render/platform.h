/*
 * Declares the GDAL setup call and the processor and memory queries.
 */
#pragma once
#include <cstdint>
#include "job/error_info.h"
int setupGdalData(ErrorInfo* error);
int cpuCount();
int processorCount();
uint64_t physicalMemorySize();
