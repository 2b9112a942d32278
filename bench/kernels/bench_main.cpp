// Entry point of the kernel benchmarks: GDAL is set up before any runs.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "support/bench_job.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench::initialiseEngine()) {
        std::fputs("GDAL could not be initialised\n", stderr);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
