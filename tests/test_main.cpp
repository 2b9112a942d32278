/*
 * Prepares GoogleTest, then GDAL, and exits 1 before any test if GDAL fails.
 */
#include <gtest/gtest.h>

#include "job/tiling_job.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    ErrorInfo error;
    if (initGdalEnvironment(&error) != 0) return 1;
    return RUN_ALL_TESTS();
}
