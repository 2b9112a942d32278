/*
 * Runs the console merger as a separate process and checks what a user sees and what the base then
 * holds: exit status, both output streams, tiles and metadata. The fixture makes single-colour
 * stores, and the merger runs over them either to its end or up to a pause. The paused build stops
 * itself with SIGSTOP; a test then kills it, or sends a signal and lets it go on. A merge changes
 * the base in place, so the values to compare with are read beforehand, and cases that do merge
 * get stores of their own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "render/merge/merge_testing.h"
#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "velmora_config.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the child this
// process's environment, the pause variable included.
extern char** environ;

namespace {

using namespace merge_testing;
using fixtures::runProgram;

const std::string kMerger = VELMORA_MERGE_PATH;
// The same merger built with the test pause (VELMORA_MERGE_TEST_PAUSE).
const std::string kPausedMerger = VELMORA_PAUSED_MERGE_PATH;

// The first detail overlaps the base in 0 to 40 both ways and reaches beyond it, so a merge meets
// shared ground as well as new ground. The second only touches the base along an edge.
const Area kProgramBaseArea{-40, 0, 40, 60};
const Area kProgramDetailArea{0, -20, 60, 40};
const Area kSecondDetailArea{-60, -60, 0, 0};

// GoogleTest makes a new fixture object for each test, and with it a new folder, so names such as
// base.mbtiles can be used again in every test.
class MergeProgram : public testing::Test {
protected:
    std::string store(const std::string& name, const Area& area, const std::vector<int>& colour,
                      const std::vector<std::string>& options)
    {
        return colourStore(folder, name, area, colour, options);
    }
    // Opaque JPEG tiles that end at zoom 4. Tests rely on that limit: any tile of zoom 5 or 6
    // found in the base later must have come from a detail.
    std::string base() { return store("base.mbtiles", kProgramBaseArea, {200, 30, 30}, {"-f", "jpg", "-zoom", "2", "4"}); }
    std::string detail(const std::string& name, const Area& area, int maxZoom)
    {
        // Half-transparent tiles (alpha 128) from zoom 2 up to maxZoom, so with 5 or 6 the detail
        // has zooms that the base lacks.
        return store(name, area, {30, 30, 200, 128}, {"-f", "png32", "-zoom", "2", std::to_string(maxZoom)});
    }

    fixtures::TempFolder folder;
};

TEST_F(MergeProgram, UsageTextAndExitStatus)
{
    const std::string basePath = base();
    const std::string detailPath = detail("detail.mbtiles", kProgramDetailArea, 5);
    const std::string baselayer =
        store("baselayer.mbtiles", kProgramDetailArea, {30, 30, 200}, {"-f", "jpg", "-zoom", "2", "5"});
    // Only a name: the file is not made here, and the end of the test checks that the merger has
    // not made it either.
    const std::string missing = folder.file("missing.mbtiles");
    // A detail whose tiles claim the largest size a PNG header can hold.
    const std::string crafted = detail("crafted.mbtiles", kProgramDetailArea, 3);
    // The image starts as a real tile of the good detail, so the claimed size is what the merger
    // has to refuse it for.
    replaceImages(crafted, claimingSize(tileBytes(detailPath, *addressesOf(detailPath).begin()), 65535, 65535));
    const auto metadataBefore = metadataOf(basePath);
    // Compared whole with the standard output, so a change to the merger's usage text has to be
    // made here too.
    const std::string usage =
        "USAGE: velmora-merge-mbtiles -help\n"
        "       velmora-merge-mbtiles [OPTION]... BASE.mbtiles DETAIL.mbtiles...\n"
        "OPTION:\n"
        "   [-P n] [-f [hybrid] jpg|png8|png8a|png24|png32|webp24|webp32]\n"
        "   [-jpeg_quality num] [-quant_quality num] [-quant_speed num]\n"
        "   [-webp_quality num] [-webp_alpha_quality num]\n"
        "   [-no_sparse] [-reencode]\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string inErrors;  // empty: no message expected
    };
    // The status tells how far the merger got: 255 for a bad option or a base that can't be
    // opened, 1 for a detail that is refused. "--help" is no option here and is taken as the
    // base's path, hence 255, while "-no_sparse" after the base is taken as a detail, hence 1.
    const Case cases[] = {
        {{}, 0, ""},
        {{"-help"}, 0, ""},
        {{"-P", "2", "-no_sparse", "-reencode"}, 0, ""},  // options only
        {{"-P", "0", basePath, detailPath}, 255, "Invalid -P."},
        {{"-P", "many", basePath, detailPath}, 255, "Invalid -P."},
        {{"-P"}, 255, "Invalid -P."},
        {{missing, detailPath}, 255, "Can't open " + missing},
        {{"--help"}, 255, "Can't open --help"},
        {{"-f", "JPEG", basePath, detailPath}, 255, "Invalid -f."},
        {{basePath, baselayer}, 1, "Can't merge MBTiles with baselayer type."},
        {{basePath, "-no_sparse"}, 1, "Can't open -no_sparse"},  // a detail path after the base
        {{basePath, basePath}, 1, basePath + ": A tile set cannot be merged into itself."},
        {{basePath, crafted}, 1, crafted + ": Its tiles claim to be 65535x65535 pixels; tile sets with even tile sizes "
                                           "from 16 to 4096 pixels can be merged."},
    };
    for (const Case& c : cases) {
        const fixtures::ProgramResult result = runProgram(kMerger, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front() + " ...";
        EXPECT_EQ(result.status, c.status) << label << "\n" << result.errors;
        EXPECT_EQ(result.signal, 0) << label;
        // The usage cases must print the usage text alone and leave the error stream empty.
        if (c.inErrors.empty()) {
            EXPECT_EQ(result.output, usage) << label;
            EXPECT_EQ(result.errors, "") << label;
        } else {
            // The newlines on both sides make the message a whole line, so a longer line that
            // merely contains it does not pass.
            EXPECT_NE(result.errors.find("\n" + c.inErrors + "\n"), std::string::npos) << label << "\n" << result.errors;
        }
    }
    // Checked once after all the cases: none of the refused merges may have changed the base they
    // share.
    EXPECT_EQ(metadataOf(basePath), metadataBefore);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// SQLite would wait for ever to open or read a FIFO; the merger refuses
// one in place of any file it would open, at once and naming it.
TEST_F(MergeProgram, FifoInPlaceOfAStoreOrItsJournalIsRefusedAtOnce)
{
    const std::string basePath = base();
    const std::string detailPath = detail("detail.mbtiles", kProgramDetailArea, 5);
    const auto metadataBefore = metadataOf(basePath);
    const std::string fifo = folder.file("fifo.mbtiles");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string waiting;  // the FIFO made for the case, named by the message
        int status;
    };
    // Again 255 for trouble with the base and 1 for trouble with a detail, whether the FIFO stands
    // for the store or for its journal.
    const Case cases[] = {
        {"base", {fifo, detailPath}, fifo, 255},
        {"detail", {basePath, fifo}, fifo, 1},
        {"detail's journal", {basePath, detailPath}, detailPath + "-journal", 1},
        {"base's journal", {basePath, detailPath}, basePath + "-journal", 255},
    };
    for (const Case& c : cases) {
        // The first two cases use the FIFO made above; the journal cases need one beside a real
        // store, under the name SQLite gives its rollback journal.
        if (c.waiting != fifo) {
            ASSERT_EQ(mkfifo(c.waiting.c_str(), 0600), 0) << c.name;
        }
        // Started rather than run to its end, so that a merger stuck on the FIFO fails the test at
        // the time limit instead of hanging it.
        fixtures::StartedProgram merger(kMerger, c.arguments);
        // Generous: only a merger that waits on the FIFO takes this long.
        ASSERT_TRUE(merger.waitForEnd(std::chrono::seconds(60))) << c.name;
        const fixtures::ProgramResult result = merger.finish();
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.errors;
        EXPECT_NE(result.errors.find(c.waiting + ": Not a regular file."), std::string::npos)
            << c.name << "\n" << result.errors;
        // The next case uses the same stores, so a FIFO left behind would be met there as well,
        // and a last one would be in the way when the base's metadata is read below.
        if (c.waiting != fifo) std::filesystem::remove(c.waiting);
    }
    EXPECT_EQ(metadataOf(basePath), metadataBefore);
}

TEST_F(MergeProgram, MergesEveryDetailWithAProgressLineEach)
{
    const std::string basePath = base();
    const std::string first = detail("first.mbtiles", kProgramDetailArea, 5);
    const std::string second = detail("second.mbtiles", kSecondDetailArea, 6);
    const fixtures::ProgramResult result = runProgram(kMerger, {"-P", "2", basePath, first, second});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // Each detail starts a new line; the spinner stops at 100 %.
    EXPECT_EQ(result.output.find("\n\rMerging  1         0 % | "), 0u) << result.output;
    EXPECT_NE(result.output.find("\rMerging  1       100 %   \n\rMerging  2         0 % "), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\rMerging  2       100 %   \n"), std::string::npos) << result.output;
    const auto metadata = metadataOf(basePath);
    // The zoom range is the union of all three stores: 2 to 4, 2 to 5 and 2 to 6 give 2 to 6.
    EXPECT_EQ(metadata.at("minzoom"), "2");
    EXPECT_EQ(metadata.at("maxzoom"), "6");
    expectConsistent(basePath);
}

// -reencode and -f reach the merge: a detail tile the base lacks is stored
// in the base's format, or in the one -f names; without them it is kept.
TEST_F(MergeProgram, ReencodeAndFormatOptionsReachTheMergedTiles)
{
    struct Case {
        std::vector<std::string> options;
        const char* addedAs;  // a tile only the detail has
        const char* format;   // the base's format afterwards
    };
    // Without options the png32 tile is kept beside the base's JPEG tiles, so the format turns to
    // hybrid. With -reencode alone it becomes JPEG and the format stays jpg. With -f png24 as well
    // it loses its alpha (png2) and the base is hybrid again.
    const Case cases[] = {
        {{}, "png6", "hybrid"},
        {{"-reencode"}, "jpeg", "jpg"},
        {{"-f", "png24", "-reencode"}, "png2", "hybrid"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The label goes into the file names, as each case needs a base that no earlier case has
        // merged into.
        const std::string label = "case " + std::to_string(index++);
        SCOPED_TRACE(label);
        const std::string basePath = store(label + " base.mbtiles", kProgramBaseArea, {200, 30, 30},
                                           {"-f", "jpg", "-zoom", "2", "4"});
        const std::string detailPath = detail(label + " detail.mbtiles", kProgramDetailArea, 5);
        std::vector<std::string> arguments = c.options;
        // Options go in front of the paths; after the base they would be read as details.
        arguments.insert(arguments.end(), {basePath, detailPath});
        const fixtures::ProgramResult result = runProgram(kMerger, arguments);
        ASSERT_EQ(result.status, 0) << result.errors;
        std::set<Address> added;
        for (const Address& address : addressesOf(detailPath)) {
            // The first part of an address is the zoom. The base ends at 4, so every tile of zoom
            // 5 is one that only the detail has.
            if (std::get<0>(address) == 5) added.insert(address);
        }
        // With no such tile the loop below would pass without checking anything.
        ASSERT_FALSE(added.empty());
        for (const Address& address : added) EXPECT_EQ(layoutOf(tileBytes(basePath, address)), c.addedAs);
        EXPECT_EQ(metadataOf(basePath).at("format"), c.format);
    }
}

// An upper-case suffix: the base is a GeoPackage by what it holds.
TEST_F(MergeProgram, UpperCaseGeoPackageBaseIsMergedAsAGeoPackage)
{
    const std::string basePath = folder.file("BASE.GPKG");
    const std::string detailPath = folder.file("DETAIL.GPKG");
    // Both stores are made under a lower-case suffix and then renamed, so that making them does
    // not depend on how an upper-case one is treated.
    std::filesystem::rename(store("base.gpkg", kProgramBaseArea, {200, 30, 30}, {"-f", "jpg", "-zoom", "2", "4"}), basePath);
    std::filesystem::rename(store("detail.gpkg", kProgramDetailArea, {30, 30, 200, 128}, {"-f", "png32", "-zoom", "2", "5"}),
                            detailPath);
    const fixtures::ProgramResult result = runProgram(kMerger, {basePath, detailPath});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(metadataOf(basePath).at("maxzoom"), "5");
    expectConsistent(basePath);
}

// Starts the merger with the test pause set, waits until it has stopped
// itself and kills it. Whether it stopped as planned.
bool killWhilePaused(const std::vector<std::string>& arguments, const char* pausePoint)
{
    // Set in this process, because the child is given this environment; it has to stay set until
    // posix_spawn has returned.
    const fixtures::ScopedEnv pause("VELMORA_MERGE_TEST_PAUSE", pausePoint);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The array only borrows the strings' memory, which outlives the spawn. The null pointer added
    // last marks its end, as posix_spawn requires.
    std::vector<char*> argv{const_cast<char*>(kPausedMerger.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, kPausedMerger.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return false;
    int status = 0;
    // WUNTRACED makes the wait return for a child that has stopped, not only for one that has
    // ended. Without it this would wait for ever on the paused merger.
    waitpid(child, &status, WUNTRACED);
    const bool stopped = WIFSTOPPED(status);
    // SIGKILL ends a stopped process without a SIGCONT and can't be handled, so the merger gets no
    // chance to roll back or tidy up.
    kill(child, SIGKILL);
    // After a stop the child still has to be collected once it is dead; one that ended by itself
    // was collected by the first wait.
    if (stopped) waitpid(child, &status, 0);
    return stopped;
}

TEST_F(MergeProgram, KilledMidwayLeavesAConsistentBase)
{
    const std::string basePath = base();
    const std::string first = detail("first.mbtiles", kProgramDetailArea, 5);
    const std::string second = detail("second.mbtiles", kSecondDetailArea, 6);
    const std::set<Address> firstTiles = addressesOf(first);
    // Read before the merge changes the base, and widened by the first detail only: the second,
    // cut off midway, must leave no trace in the bounds.
    Bounds expected = boundsOf(metadataOf(basePath).at("bounds"));
    expected.unionWrapped(boundsOf(metadataOf(first).at("bounds")), {-180, -90, 180, 90});

    // Stops at the twelfth tile check of the second detail: the first is committed.
    ASSERT_TRUE(killWhilePaused({"-P", "2", basePath, first, second}, "2:12"));
    EXPECT_TRUE(std::filesystem::exists(basePath + "-journal"));  // killed inside a transaction

    expectConsistent(basePath);  // opening rolls the unfinished detail back
    const std::set<Address> merged = addressesOf(basePath);
    for (const Address& address : firstTiles) EXPECT_TRUE(merged.contains(address));
    sqlite_testing::Inspector store(basePath);
    // Zoom 6 exists only in the second detail, so a single row here would be a leftover of the
    // unfinished merge.
    EXPECT_EQ(store.number("SELECT COUNT(*) FROM map WHERE zoom_level = 6"), 0);
    const auto metadata = metadataOf(basePath);
    EXPECT_EQ(metadata.at("maxzoom"), "5");
    EXPECT_EQ(metadata.at("generator"), "Velmora Engine " VELMORA_VERSION_TEXT " Merge MBTiles");
    // Compared as text, so the stored bounds must also be written with six decimals.
    EXPECT_EQ(metadata.at("bounds"),
              formatText("%f,%f,%f,%f", expected.minX, expected.minY, expected.maxX, expected.maxY));
}

// Ctrl-C or SIGTERM while a detail is merged: that detail is rolled back,
// the earlier ones stay, and one line says which the base holds.
TEST_F(MergeProgram, InterruptMidwayKeepsTheCommittedDetailsOnly)
{
    struct Case {
        int signal;
        const char* pausePoint;  // detail:cancel check
        int committed;           // details the base keeps
    };
    // Check 12 of detail 2 comes after the first detail's commit, so one is kept; check 12 of
    // detail 1 comes before any commit, so none is.
    for (const Case& c : {Case{SIGINT, "2:12", 1}, Case{SIGTERM, "1:12", 0}}) {
        const std::string name = std::to_string(c.signal);
        const std::string basePath = store("base " + name + ".mbtiles", kProgramBaseArea, {200, 30, 30},
                                           {"-f", "jpg", "-zoom", "2", "4"});
        const std::string first = detail("first " + name + ".mbtiles", kProgramDetailArea, 5);
        const std::string second = detail("second " + name + ".mbtiles", kSecondDetailArea, 6);
        const std::set<Address> tilesBefore = addressesOf(basePath);
        const std::set<Address> firstTiles = addressesOf(first);

        // Stands still inside the detail; the signal, and it goes on to stop.
        fixtures::StartedProgram merger(kPausedMerger, {"-P", "2", basePath, first, second},
                                        {{}, {{"VELMORA_MERGE_TEST_PAUSE", c.pausePoint}}});
        // Waiting for the stop makes sure that the signal arrives inside the detail, neither
        // before it nor after the merge.
        ASSERT_TRUE(merger.waitUntilStopped(std::chrono::seconds(60))) << name;
        // Sent while the process is stopped, the signal stays pending until SIGCONT wakes it. The
        // other way round, the merger could run on past the detail before the signal came.
        merger.sendSignal(c.signal);
        merger.sendSignal(SIGCONT);
        const fixtures::ProgramResult result = merger.finish();
        // No signal as the cause of the end means that the merger handled it and left by itself,
        // with an error status.
        EXPECT_EQ(result.signal, 0) << name;
        EXPECT_NE(result.status, 0) << name;
        const std::string line = c.committed == 0
                                     ? "Cancelled: " + basePath + " holds none of the details.\n"
                                     : "Cancelled: " + basePath + " holds the details merged before the stop: " + first + "\n";
        EXPECT_EQ(result.errors, line) << name;
        EXPECT_FALSE(std::filesystem::exists(basePath + "-journal")) << name;  // the detail's transaction was rolled back
        expectConsistent(basePath);
        const std::set<Address> merged = addressesOf(basePath);
        for (const Address& address : c.committed ? firstTiles : tilesBefore) EXPECT_TRUE(merged.contains(address));
        // Only here can the sets be equal; with one detail committed, the base has gained tiles.
        if (c.committed == 0) {
            EXPECT_EQ(merged, tilesBefore) << name;
        }
        EXPECT_EQ(sqlite_testing::Inspector(basePath).number("SELECT COUNT(*) FROM map WHERE zoom_level = 6"), 0);
        EXPECT_EQ(metadataOf(basePath).at("maxzoom"), c.committed ? "5" : "4") << name;
    }
}

// Ctrl-C while gap filling walks a vast box of one zoom: the cancel line,
// and the base as it was.
TEST_F(MergeProgram, InterruptInsideAZoomsGapFillingGivesTheCancelLine)
{
    const std::string basePath = base();
    // Tiles deep down and far apart make the box to fill huge, so the walk through one zoom is
    // long enough to be stopped inside it.
    addFarApartDeepTiles(basePath);
    const std::set<Address> tilesBefore = addressesOf(basePath);
    const std::set<Address> gapsBefore = addressesOf(basePath, true);
    const auto metadataBefore = metadataOf(basePath);
    // Zooms 2 to 20 take one check each; the 25th is inside zoom 20's box.
    fixtures::StartedProgram merger(kPausedMerger, {"-no_sparse", basePath},
                                    {{}, {{"VELMORA_MERGE_TEST_PAUSE", "1:25"}}});
    ASSERT_TRUE(merger.waitUntilStopped(std::chrono::seconds(60)));
    merger.sendSignal(SIGINT);
    merger.sendSignal(SIGCONT);
    const fixtures::ProgramResult result = merger.finish();
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.errors, "Cancelled: " + basePath + " holds none of the details.\n");
    EXPECT_FALSE(std::filesystem::exists(basePath + "-journal"));
    expectConsistent(basePath);
    // Tiles and gaps are compared apart, so that a gap row left over from the interrupted walk
    // would show as well.
    EXPECT_EQ(addressesOf(basePath), tilesBefore);
    EXPECT_EQ(addressesOf(basePath, true), gapsBefore);
    EXPECT_EQ(metadataOf(basePath), metadataBefore);
}

}  // namespace
