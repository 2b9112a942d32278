/*
 * Checks that option and task-file parsing read "1.5" with a decimal point while the calling
 * thread uses a decimal comma, and that the thread still has its own locale afterwards. The
 * fixture holds the German locale for the whole test, and a fatal failure in SetUp keeps the test
 * body from running.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <fstream>
#include <string>

#include "job/options/option_parser.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"

namespace {

// The calling thread reads numbers the German way (decimal comma) while the
// object lives, as a graphical program started with LANG=de_DE.UTF-8 does.
class GermanNumbers {
public:
    GermanNumbers() : locale_(newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr))
    {
        // uselocale returns the locale in force before, which the destructor needs.
        if (locale_) previous_ = uselocale(locale_);
    }
    ~GermanNumbers()
    {
        if (!locale_) return;
        // The thread must leave the locale before it is freed, as freeing one in use is undefined.
        uselocale(previous_);
        freelocale(locale_);
    }
    bool active() const { return locale_ != nullptr; }
    static std::string decimalPoint() { return localeconv()->decimal_point; }

private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

class NumericLocale : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(german.active()) << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
        ASSERT_EQ(GermanNumbers::decimalPoint(), ",");
    }

    // Declared first and so destroyed last: the comma stays in force while the job and the folder
    // are torn down.
    GermanNumbers german;
    fixtures::TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

TEST_F(NumericLocale, OptionsReadDecimalPointsAndLeaveTheThreadsLocale)
{
    const std::string raster = fixtures::writeRaster(folder.file("a.tif"), 8, 8, 3);
    // A plain strtod would stop at the point under this locale and read 1 instead of 1.5.
    const char* arguments[] = {"-scale", "1.5", "-o", "out.mbtiles", raster.c_str()};
    ASSERT_EQ(parseArguments(job, 5, arguments, &error), 0) << errorMessage(&error);
    EXPECT_DOUBLE_EQ(job.scale(), 1.5);
    EXPECT_EQ(GermanNumbers::decimalPoint(), ",");
}

TEST_F(NumericLocale, TaskFilesReadDecimalPointsAndLeaveTheThreadsLocale)
{
    const std::string path = folder.file("task.vlp");
    std::ofstream(path) << "-scale 2.25\n-o out.mbtiles\n\"" << fixtures::writeRaster(folder.file("a.tif"), 8, 8, 3)
                        << "\"\n";
    ASSERT_EQ(readTaskFile(job, path, &error), 0) << errorMessage(&error);
    EXPECT_DOUBLE_EQ(job.scale(), 2.25);
    EXPECT_EQ(GermanNumbers::decimalPoint(), ",");
}

}  // namespace
