/*
 * Checks how tile format options are read from a list of arguments, and that the names and
 * argument text written from a job read back to the same settings. Each test wraps its words in an
 * ArgumentCursor, lets parseFormatOptions take one option into a TilingJob, then looks at the
 * cursor, the ErrorInfo and the job. The parser answers 1 for an option taken, -1 for one refused
 * and 0 for a word that is not a format option, in which case the cursor stays put. Callers
 * therefore repeat the call to read a whole list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "job/format_options.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"

namespace {

// One call of parseFormatOptions on the arguments.
struct FormatCase {
    std::vector<std::string> arguments;
    int result;
    int consumed;        // arguments consumed
    int code;            // -1: no error, else (2, code)
    std::string message;
    // Looks at the job after the result, cursor and error were compared; may be empty, as for
    // -zoom.
    std::function<void(const TilingJob&)> check;
};

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) text += word + " ";
    return text;
}

TEST(FormatOptions, ParseOneOptionAtATime)
{
    // Builds a check for one expected selection. The numbers are captured by value because the
    // check runs long after this call has returned.
    const auto format = [](int kind, int opaque, int transparent) {
        return [=](const TilingJob& job) {
            TileFormatSelection selection;
            ASSERT_EQ(job.explicitTileFormat(&selection), 0);
            EXPECT_EQ(selection, (TileFormatSelection{kind, opaque, transparent}));
        };
    };
    // Confirms that a refused or foreign option leaves no explicit value behind.
    const auto unset = [](JobOption id) {
        return [=](const TilingJob& job) { EXPECT_FALSE(job.isOptionSet(id)); };
    };
    // The consumed count includes the option word. A number out of range is read before it is
    // refused (2 for "-jpeg_quality 1000"), while a word that is no number stays unread (1 for
    // "abc"). Format names are case sensitive: "jpeg" is taken inside hybridext but "JPEG" is
    // refused.
    const FormatCase cases[] = {
        {{"-f", "png"}, 1, 2, -1, "", format(1, 4, 4)},
        {{"-f", "jpg"}, 1, 2, -1, "", format(0, 0, 0)},
        {{"-f", "webp24"}, 1, 2, -1, "", format(0, 5, 5)},
        {{"-f", "hybrid", "jpg", "png"}, 1, 4, -1, "", format(3, 0, 4)},
        {{"-f", "hybridext", "jpeg", "png8a"}, 1, 4, -1, "", format(2, 0, 2)},
        {{"-f", "hybrid", "png", "jpg"}, -1, 4, 0, "Invalid -f.", unset(JobOption::TileFormat)},
        {{"-f", "hybrid", "jpg"}, -1, 3, 0, "Invalid -f.", unset(JobOption::TileFormat)},
        {{"-f", "JPEG"}, -1, 2, 0, "Invalid -f.", unset(JobOption::TileFormat)},
        {{"-f"}, -1, 1, 0, "Invalid -f.", unset(JobOption::TileFormat)},
        {{"-jpeg_quality", "abc"}, -1, 1, 0, "Invalid -jpeg_quality.", unset(JobOption::JpegQuality)},
        {{"-jpeg_quality", "1000"}, -1, 2, 0, "Invalid -jpeg_quality.", unset(JobOption::JpegQuality)},
        {{"-jpg_quality", "80"}, 1, 2, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.jpegQuality(), 80); }},
        {{"-jpeg_quality", "5"}, -1, 2, 0, "Invalid -jpeg_quality.", unset(JobOption::JpegQuality)},
        {{"-quant_quality", "0"}, -1, 2, 0, "Invalid -quant_quality.", unset(JobOption::QuantQuality)},
        {{"-quant_quality", "x"}, -1, 1, 0, "Invalid -quant_quality.", unset(JobOption::QuantQuality)},
        {{"-quant_speed", "20"}, -1, 2, 0, "Invalid -quant_speed.", unset(JobOption::QuantSpeed)},
        {{"-quant_speed"}, -1, 1, 0, "Invalid -quant_speed.", unset(JobOption::QuantSpeed)},
        {{"-webp_quality", "x"}, -1, 1, 0, "Invalid -webp_quality.", unset(JobOption::WebpQuality)},
        {{"-webp_quality", "500"}, -1, 2, 0, "Invalid -webp_quality.", unset(JobOption::WebpQuality)},
        {{"-webp_method", "7"}, -1, 2, 0, "Invalid -webp_method.", unset(JobOption::WebpMethod)},
        {{"-webp_alpha_quality", "-1"}, -1, 2, 0, "Invalid -webp_alpha_quality.",
         unset(JobOption::WebpAlphaQuality)},
        {{"-webp_alpha_quality", "90"}, 1, 2, -1, "",
         [](const TilingJob& job) { EXPECT_EQ(job.webpAlphaQuality(), 90); }},
        {{"-webp_quality", "40"}, 1, 2, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.webpQuality(), 40); }},
        {{"-webp_method", "5"}, 1, 2, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.webpMethod(), 5); }},
        {{"-quant_quality", "60"}, 1, 2, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.quantQuality(), 60); }},
        {{"-quant_speed", "3"}, 1, 2, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.quantSpeed(), 3); }},
        {{"-webp_lossless"}, 1, 1, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.webpLossless(), 1); }},
        {{"-webp_lossy"}, 1, 1, -1, "", [](const TilingJob& job) { EXPECT_EQ(job.webpLossless(), 0); }},
        {{"-webp_preset", "photo"}, 1, 2, -1, "",
         [](const TilingJob& job) {
             // Starts at a value that is no preset, so the getter must write it; photo is 2, as in
             // libwebp's WebPPreset.
             int preset = -1;
             EXPECT_EQ(job.getWebpPreset(&preset), 0);
             EXPECT_EQ(preset, 2);
         }},
        {{"-webp_preset", "a.tif"}, -1, 1, 0, "Invalid -webp_preset.", unset(JobOption::WebpPreset)},
        {{"-bg", "255", "255"}, -1, 3, 0, "Invalid -bg.", unset(JobOption::BackgroundColor)},
        {{"-bg", "1", "2", "256"}, -1, 4, 0, "Invalid -bg.", unset(JobOption::BackgroundColor)},
        {{"-bg", "1", "2", "3"}, 1, 4, -1, "",
         [](const TilingJob& job) { EXPECT_EQ(job.backgroundColor(), (RgbColor{1, 2, 3})); }},
        {{"-zoom", "1", "2"}, 0, 0, -1, "", nullptr},
        {{"-F", "png"}, 0, 0, -1, "", unset(JobOption::TileFormat)},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        // A new job and error for each case, so that no option or message carries over from the
        // one before.
        TilingJob job;
        ErrorInfo error;
        ArgumentCursor cursor(c.arguments);
        EXPECT_EQ(parseFormatOptions(cursor, job, &error), c.result);
        // Compared for refused options too, which fixes where the cursor stands after an error.
        EXPECT_EQ(cursor.index(), c.consumed);
        if (c.code < 0) {
            EXPECT_FALSE(hasError(&error)) << errorMessage(&error);
        } else {
            EXPECT_EQ(error.domain, 2);
            EXPECT_EQ(error.code, c.code);
            EXPECT_STREQ(errorMessage(&error), c.message.c_str());
        }
        if (c.check) c.check(job);
    }
}

TEST(FormatOptions, RefusedValueKeepsThePreviousOne)
{
    TilingJob job;
    job.setWebpQuality(40);
    const std::vector<std::string> arguments{"-webp_quality", "101"};
    ArgumentCursor cursor(arguments);
    ErrorInfo error;
    EXPECT_EQ(parseFormatOptions(cursor, job, &error), -1);
    // The refusal must neither store 101 nor clear the 40 set earlier.
    EXPECT_EQ(job.webpQuality(), 40);
}

TEST(FormatOptions, EverySelectionNameParsesBackToItself)
{
    // Fields are kind, opaque format and transparent format. In these samples kinds 0 and 1 repeat
    // one format and give a single word, while 3 and 2 write "hybrid" or "hybridext" and then both
    // formats: {3, 0, 2} becomes "hybrid jpg png8a".
    const TileFormatSelection samples[] = {
        {0, 0, 0}, {1, 4, 4}, {0, 1, 1}, {1, 2, 2}, {0, 3, 3},         {0, 5, 5},
        {1, 6, 6}, {0, 7, 7}, {1, 8, 8}, {3, 0, 2}, {2, 5, 6},         {3, 7, 8},
    };
    // Matched to the samples by index, so both lists must keep the same order and length.
    const std::string expectedNames[] = {"jpg",   "png32",  "png8",  "png8a",  "png24",           "webp24",
                                         "webp32", "png8q", "png8qa", "hybrid jpg png8a", "hybridext webp24 webp32",
                                         "hybrid png8q png8qa"};
    for (size_t i = 0; i < std::size(samples); ++i) {
        const std::string name = tileFormatName(samples[i]);
        EXPECT_EQ(name, expectedNames[i]);
        std::vector<std::string> arguments{"-f"};
        // A hybrid name is three words, and the parser expects each as an argument of its own.
        std::istringstream words(name);
        for (std::string word; words >> word;) arguments.push_back(word);
        ArgumentCursor cursor(arguments);
        TilingJob job;
        // No ErrorInfo is passed here, so the parser has to accept a null one.
        ASSERT_EQ(parseFormatOptions(cursor, job, nullptr), 1) << name;
        EXPECT_EQ(job.tileFormat(), samples[i]) << name;
    }
}

TEST(FormatOptions, ArgumentTextListsExplicitOptionsInOrderAndParsesBack)
{
    TilingJob job;
    // The options are set in the reverse of the order expected in the text, which shows that the
    // output order does not depend on the order of the calls.
    job.setWebpPreset(5);
    // An explicit 0 is still a choice: it must appear as -webp_lossy and not be left out like an
    // unset option.
    job.setWebpLossless(0);
    job.setQuantSpeed(3);
    job.setJpegQuality(70);
    ASSERT_EQ(job.setBackgroundColor({10, 20, 30}), 0);
    job.setTileFormat({TileFormatSelection::Hybrid, kFormatJpeg, kFormatPng8a});
    std::string text;
    EXPECT_EQ(TileFormatOptions::toArguments(text, job), 0);
    // Each option is followed by a space, the last one included.
    EXPECT_EQ(text, "-f hybrid jpg png8a -bg 10 20 30 -jpeg_quality 70 -quant_speed 3 -webp_lossy -webp_preset text ");

    std::vector<std::string> arguments;
    std::istringstream words(text);
    for (std::string word; words >> word;) arguments.push_back(word);
    ArgumentCursor cursor(arguments);
    // Filled one option at a time by the loop below. The assertion there also ends the loop on a
    // result of 0, which would leave the cursor in place and never reach the end.
    TilingJob copy;
    while (!cursor.atEnd()) ASSERT_EQ(parseFormatOptions(cursor, copy, nullptr), 1);
    std::string copied;
    // Writing the copy out again compares all the options at once, and shows that parsed values
    // count as explicit just like those set directly.
    TileFormatOptions::toArguments(copied, copy);
    EXPECT_EQ(copied, text);

    // A new job holds only defaults, and those are not written.
    std::string none;
    TileFormatOptions::toArguments(none, TilingJob());
    EXPECT_EQ(none, "");
}

}  // namespace
