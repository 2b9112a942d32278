/*
 * Checks what the tiler prints on the console by letting it print into a temporary file and
 * comparing the text. The usage, progress and error printers are called directly with chosen
 * values. The cancellation tests run a real job instead: its progress callback sets a flag at a
 * chosen stage, and its cancel callback reports that flag to the job. A progress printer remembers
 * its stage and spinner position, so the order of calls within a test decides the expected text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tiler_console.h"
#include "job/base/utilities.h"
#include "job/tiling_job.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"

namespace {

// A temporary file to print into; text() gives everything printed so far.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {}
    ~CapturedOutput() { std::fclose(file_); }
    // Not copyable, because two objects would close the same file.
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    FILE* file() const { return file_; }
    std::string text() const
    {
        // Flushed first, so that the file holds everything printed. The position is then at the
        // end, which makes ftell give the length to read.
        std::fflush(file_);
        const long end = std::ftell(file_);
        std::string content(static_cast<size_t>(end), '\0');
        std::rewind(file_);
        const size_t read = std::fread(content.data(), 1, content.size(), file_);
        content.resize(read);
        // Goes back to the end so that later printing is added after the old text. C also requires
        // a repositioning between reading and writing on such a stream.
        std::fseek(file_, 0, SEEK_END);
        return content;
    }

private:
    FILE* file_;
};

// Splits at newlines and drops them. Empty lines are kept, but a final newline adds none:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(TilerUsage, PrintsTheUsageLines)
{
    CapturedOutput out;
    printTilerUsage(out.file());
    const std::vector<std::string> lines = linesOf(out.text());
    // An assertion that ends the test, since the fixed indexes below, up to 60, need all 61 lines.
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[0], "Velmora Engine 14.1.2");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "USAGE: velmora-engine -help | --help | -version | --version");
    EXPECT_EQ(lines[13], "   [-f [hybrid] jpg|png8|png8a|png8q|png8qa|png24|png32|webp24|webp32]");
    EXPECT_EQ(lines[49], "VECTOR INPUT:");
    EXPECT_EQ(lines[60], "   [-ecw_maxmem max_memory_percentage]");
    // linesOf gives the same lines with or without a final newline, so that newline is checked on
    // the raw text.
    EXPECT_EQ(out.text().back(), '\n');
}

class TilerProgress : public testing::Test {
protected:
    TilingJob job;
    CapturedOutput out;
};

TEST_F(TilerProgress, MachineLinesOnePerCall)
{
    job.runFlags().progress = 1;
    TilerProgressPrinter printer(job, out.file());
    printer.printTilerProgress(kStageOpening, 1, 4);
    // Percent and count are both cut off, not rounded: 2.9 of 3 is 96.67 %, shown as 96, and the
    // count as 2. The finished stage prints no line.
    printer.printTilerProgress(kStageWarping, 2.9, 3);
    printer.printTilerProgress(kStageRendering, 3, 3);
    printer.printTilerProgress(kStageFinished, 1, 1);
    EXPECT_EQ(out.text(),
              "Opening\t 25 %\t1\t4\n"
              "Warping\t 96 %\t2\t3\n"
              "Rendering\t100 %\t3\t3\n");
}

TEST_F(TilerProgress, HumanLinesRewriteInPlaceAndBreakAtEachNewStage)
{
    TilerProgressPrinter printer(job, out.file());
    printer.printTilerProgress(kStageOpening, 0, 4);
    printer.printTilerProgress(kStageOpening, 1, 4);
    printer.printTilerProgress(kStageOpening, 4, 4);
    printer.printTilerProgress(kStageRendering, 1, 3);
    printer.printTilerProgress(kStageRendering, 2, 3);
    printer.printTilerProgress(kStageRendering, 2.5, 3);
    printer.printTilerProgress(kStageFinished, 1, 1);
    EXPECT_EQ(out.text(),
              "\n\rOpening            0 % | "
              "\rOpening           25 % / "
              "\rOpening          100 %   "
              "\n\rRendering         33 % - "
              "\rRendering         66 % \\ "
              "\rRendering         83 % | "
              "\n");
}

TEST_F(TilerProgress, PrintersOfTwoJobsKeepTheirOwnStageAndSpinner)
{
    TilingJob otherJob;
    CapturedOutput otherOut;
    TilerProgressPrinter first(job, out.file());
    TilerProgressPrinter second(otherJob, otherOut.file());
    first.printTilerProgress(kStageRendering, 1, 10);
    first.printTilerProgress(kStageRendering, 2, 10);
    // With shared state this call would go on in the same stage, without the leading newline and
    // with "-" as the spinner. Its own state starts it afresh with "|".
    second.printTilerProgress(kStageRendering, 5, 10);
    EXPECT_EQ(out.text(), "\n\rRendering         10 % | \rRendering         20 % / ");
    EXPECT_EQ(otherOut.text(), "\n\rRendering         50 % | ");
}

TEST_F(TilerProgress, FlagSetAfterInstallingTakesEffect)
{
    // Made while the flag is still 0, so the printer has to read the flag at each call and not
    // keep what it saw here.
    TilerProgressPrinter printer(job, out.file());
    job.runFlags().progress = 1;  // parsing runs after the callback is installed
    printer.printTilerProgress(kStageOpening, 1, 2);
    EXPECT_EQ(out.text(), "Opening\t 50 %\t1\t2\n");
}

TEST_F(TilerProgress, MachineLinesExpectedBeforeTheFlagIsParsed)
{
    TilerProgressPrinter printer(job, out.file());
    printer.expectMachineLines(true);
    printer.printTilerProgress(kStageOpening, 0, 2);
    // Once the expectation is taken back, the job's own flag decides again; it is still 0, so the
    // next line is a human one.
    printer.expectMachineLines(false);
    printer.printTilerProgress(kStageOpening, 1, 2);
    EXPECT_EQ(out.text(), "Opening\t  0 %\t0\t2\n\n\rOpening           50 % | ");

    const char* const withFlag[] = {"-name", "x", "-progress", "-o", "out"};
    const char* const withoutFlag[] = {"-name", "x", "-o", "out"};
    // The arrays hold no program name, so the counts 5 and 4 are just their lengths.
    EXPECT_TRUE(asksForProgressLines(5, withFlag));
    EXPECT_FALSE(asksForProgressLines(4, withoutFlag));
}

TEST_F(TilerProgress, NegativeCountsShowAsZeroPercent)
{
    TilerProgressPrinter printer(job, out.file());
    // Cut off, -1 of 85 would be -1 %, so the value has to be held at 0.
    printer.printTilerProgress(kStageRendering, -1, 85);
    EXPECT_EQ(out.text(), "\n\rRendering          0 % | ");
}

TEST_F(TilerProgress, NoTotalYetCountsAsZeroPercent)
{
    job.runFlags().progress = 1;
    TilerProgressPrinter printer(job, out.file());
    printer.printTilerProgress(kStageOpening, 0, 0);
    // A total of 0 must not be divided by, and a negative count is printed as 0 too.
    printer.printTilerProgress(kStageOpening, -1, 0);
    EXPECT_EQ(out.text(), "Opening\t  0 %\t0\t0\nOpening\t  0 %\t0\t0\n");
}

TEST(PendingError, PrintsOnlyARecordedError)
{
    CapturedOutput out;
    ErrorInfo error;
    // An error without a message and a null pointer are both allowed and print nothing.
    printPendingError(&error, out.file());
    printPendingError(nullptr, out.file());
    EXPECT_EQ(out.text(), "");

    error.domain = 2;
    error.code = 3;
    error.message = "Output path is missing.";
    printPendingError(&error, out.file());
    EXPECT_EQ(out.text(), "\nOutput path is missing.\n");
}

// A cancelled run says so before it deletes its spill folder, which for a
// large run takes seconds: the line is printed while the folder still
// exists. A run cancelled before it reports its end gets the line after it.
TEST(CancellationLine, ComesBeforeTheSpillFolderIsDeleted)
{
    fixtures::TempFolder folder;
    const std::string input =
        fixtures::writeRaster(folder.file("world.tif"), 2048, 1024, 3, GDT_Byte, 90, {-180, -85, 180, 85});
    TilingJob job;
    CapturedOutput out;
    bool cancel = false;
    CancellationLine line(job, [&] { return cancel; }, out.file());
    std::string said;
    std::string spillFolder;
    bool spillFolderThere = false;
    // Runs inside the job, before parseAndRun returns. onProgress tells by its result that it has
    // just printed the line, so the text and the folder's state are taken at that very moment.
    job.setProgressCallback([&](int stage, double, double) {
        if (stage == kStageRendering) cancel = true;
        if (line.onProgress(stage)) {
            said = out.text();
            spillFolder = job.temporaryFolder();
            spillFolderThere = isFolder(spillFolder);
        }
    });
    job.setCancelCallback([&] { return cancel ? 1 : 0; });
    ErrorInfo error;
    const int result = render_testing::parseAndRun(job, {"-P", "2", "-o", folder.file("out"), input}, &error);
    // The line is already out, so this call must add nothing; the comparison with the earlier text
    // below shows that.
    line.afterRun(result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said, "Cancelled: the unfinished output was removed.\n");
    EXPECT_TRUE(spillFolderThere);
    EXPECT_EQ(out.text(), said);  // once
    EXPECT_FALSE(isFolder(spillFolder)) << spillFolder;  // then cleaned up

    CapturedOutput early;
    // A new line object that has seen no progress call, so afterRun has to print the text itself.
    CancellationLine lineAfter(job, [] { return true; }, early.file());
    lineAfter.afterRun(-1);
    EXPECT_EQ(early.text(), "Cancelled: the unfinished output was removed.\n");
}

// A run cancelled before it made its output says that nothing was written,
// with -keep_unfinished too: there is nothing to keep.
TEST(CancellationLine, SaysNothingWasWrittenBeforeTheOutputIsMade)
{
    fixtures::TempFolder folder;
    const std::string input =
        fixtures::writeRaster(folder.file("world.tif"), 256, 128, 3, GDT_Byte, 90, {-180, -85, 180, 85});
    const std::string output = folder.file("out.mbtiles");
    // Both rounds use the same output path, which works because neither may create the file.
    for (const bool keep : {false, true}) {
        TilingJob job;
        CapturedOutput out;
        bool cancel = false;
        CancellationLine line(job, [&] { return cancel; }, out.file());
        job.setProgressCallback([&](int stage, double, double) {
            // Warping is early enough: the job has not made its output yet, so the text differs
            // from that of a run cancelled while rendering.
            if (stage == kStageWarping) cancel = true;
            line.onProgress(stage);
        });
        job.setCancelCallback([&] { return cancel ? 1 : 0; });
        std::vector<std::string> arguments{"-o", output, input};
        if (keep) arguments.insert(arguments.begin(), "-keep_unfinished");
        ErrorInfo error;
        const int result = render_testing::parseAndRun(job, arguments, &error);
        line.afterRun(result);
        EXPECT_EQ(result, -1) << keep;
        EXPECT_EQ(out.text(), "Cancelled: nothing was written to " + output + " yet.\n") << keep;
        EXPECT_FALSE(std::filesystem::exists(output)) << keep;
    }
}

}  // namespace
