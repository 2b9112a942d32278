#include <gdal.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    GDALAllRegister();
    return RUN_ALL_TESTS();
}
