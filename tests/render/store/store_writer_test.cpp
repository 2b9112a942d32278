/*
 * Tests the writer that puts tiles into a folder tree, along with the helpers it is built from:
 * tile naming, whole-file replacement and the bitmap of tile positions. Tests prepare a job,
 * create a writer without a main store, write a few bytes and then compare the files on disk, the
 * return values, the error codes and the counters. The writer keeps state between calls, namely
 * its counts, its background tile and the folders it has made during a pass. It also follows
 * changes made to the job after its creation, which several tests use to switch resuming or sparse
 * output on midway.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/store/file_replacement.h"
#include "render/store/store_writer.h"
#include "render/store/tile_bitmap.h"
#include "render/store/tile_naming.h"
#include "testkit/prepared_job.h"

namespace {

using render_testing::filesUnder;
using render_testing::JobOnRasters;
using render_testing::readText;

// Four bytes long, while the background below has two; the byte counts expected in the tests are
// sums of these lengths. The differing texts also show which of the two ended up in a file.
const std::vector<uint8_t> kTileBytes{'t', 'i', 'l', 'e'};
const std::vector<uint8_t> kBackground{'b', 'g'};

// Each test gets a new fixture and so an empty output folder. Errors of the preparation go to
// setup.error, those of the calls under test to error.
class StoreWriterTest : public testing::Test {
protected:
    // A writer over a prepared Mercator job with the given naming.
    StoreWriter& writerFor(int naming)
    {
        // Naming has to be set before the job is prepared and the writer created. The checks here
        // are EXPECT because ASSERT can't be used in a function that returns a value.
        setup.job.setTileNaming(naming);
        setup.add();
        EXPECT_TRUE(setup.prepare());
        writer = StoreWriter::create(setup.job, nullptr, &setup.error);
        EXPECT_NE(writer, nullptr) << errorMessage(&setup.error);
        return *writer;
    }

    // Declared before the writer so that it outlives it: the writer goes on reading this job, for
    // example its resume flag, on later calls.
    JobOnRasters setup;
    std::unique_ptr<StoreWriter> writer;
    ErrorInfo error;
};

// A tile address counted from the top left and the path expected for it, relative to the output
// folder.
struct NamingCase {
    int naming;
    int z, x, y;
    const char* extension;
    const char* path;
};

TEST(StoreWriterLayout, EachNamingPutsTheTileAtItsPath)
{
    // TMS flips the row: at zoom 3, y 1 becomes 8 - 1 - 1 = 6. A quadkey digit is the x bit plus
    // twice the y bit, highest bit first: x 1 (01) and y 3 (11) at zoom 2 give 2 and then 3. At
    // zoom 0 the key would have no digits, so the file is called 0.
    const NamingCase cases[] = {
        {kTileNamingXyz, 3, 2, 1, ".png", "3/2/1.png"},
        {kTileNamingTms, 3, 2, 1, ".png", "3/2/6.png"},
        {kTileNamingTms, 0, 0, 0, ".jpg", "0/0/0.jpg"},
        {kTileNamingZyx, 3, 2, 1, ".jpg", "3/1/2.jpg"},
        {kTileNamingQuadKey, 2, 1, 3, ".png", "2/23.png"},
        {kTileNamingQuadKey, 0, 0, 0, ".png", "0/0.png"},
        {kTileNamingXyz, 3, 2, 1, "", "3/2/1"},  // the hybrid kind has no extension
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.path);
        // A separate job for each case, so the listing below holds exactly one file.
        JobOnRasters setup;
        setup.job.setTileNaming(c.naming);
        setup.add();
        ASSERT_TRUE(setup.prepare());
        ErrorInfo error;
        auto writer = StoreWriter::create(setup.job, nullptr, &error);
        ASSERT_NE(writer, nullptr) << errorMessage(&error);
        ASSERT_EQ(writer->writeTile(kTileBytes, c.z, c.x, c.y, c.extension, 1, &error), 0) << errorMessage(&error);
        EXPECT_EQ(filesUnder(setup.output), std::vector<std::string>{c.path});
        EXPECT_EQ(readText(setup.outputFile(c.path)), "tile");
    }
}

TEST_F(StoreWriterTest, CountsTilesAndBytesOfSuccessfulWritesOnly)
{
    StoreWriter& w = writerFor(kTileNamingXyz);
    ASSERT_EQ(w.writeTile(kTileBytes, 1, 0, 0, ".png", 1, &error), 0);
    ASSERT_EQ(w.writeTile(std::vector<uint8_t>(1000, 7), 1, 1, 0, ".png", 0, &error), 0);
    // A file where the level folder belongs makes the next write fail.
    std::ofstream(setup.outputFile("2")) << "x";
    EXPECT_EQ(w.writeTile(kTileBytes, 2, 0, 0, ".png", 1, &error), -1);
    EXPECT_EQ(error.domain, 1);
    // The codes tell the failing step apart: 10 when a folder cannot be made, 6 when the file
    // cannot be created, 11 when the finished file cannot take its place.
    EXPECT_EQ(error.code, 10);
    EXPECT_NE(std::string(errorMessage(&error)).find(setup.outputFile("2")), std::string::npos);
    EXPECT_EQ(w.tileCount(), 2u);
    // 4 + 1000 bytes; the failed third write adds to neither counter.
    EXPECT_EQ(w.byteCount(), 1004u);
}

TEST_F(StoreWriterTest, FoldersAreMadeOncePerPass)
{
    StoreWriter& w = writerFor(kTileNamingXyz);
    const BitmapRange columns[] = {{2, 3}, {0, 1}};  // zoom 2 from column 2, zoom 1
    // Starts a pass whose top zoom is 2. The array holds one range per zoom, going down from that
    // top zoom, and only folders inside these ranges are remembered.
    w.prepareBitmaps(2, columns);
    ASSERT_EQ(w.writeTile(kTileBytes, 2, 2, 0, ".png", 1, &error), 0);
    // The writer remembers the column folder: when it vanishes within the
    // pass, the next tile of that column cannot be written.
    std::filesystem::remove_all(setup.outputFile("2/2"));
    // Code 6 and not 10: the writer skips making the folder and fails only when it creates the
    // file.
    EXPECT_EQ(w.writeTile(kTileBytes, 2, 2, 1, ".png", 1, &error), -1);
    EXPECT_EQ(error.code, 6);
    // Other columns and the next zoom of the pass still get their folders.
    EXPECT_EQ(w.writeTile(kTileBytes, 2, 3, 0, ".png", 1, &error), 0);
    EXPECT_EQ(w.writeTile(kTileBytes, 1, 1, 0, ".png", 1, &error), 0);
    // A new pass forgets the folders, so the column is made again.
    w.prepareBitmaps(2, columns);
    EXPECT_EQ(w.writeTile(kTileBytes, 2, 2, 1, ".png", 1, &error), 0) << errorMessage(&error);
    // Tiles outside the pass's zooms or column ranges make their folders each time.
    for (const auto& [z, x] : {std::pair{3, 7}, std::pair{2, 1}}) {
        // Zoom 3 lies above the pass and column 1 lies left of the range 2 to 3. Neither can be
        // remembered, so the second write succeeds even though the folder was removed after the
        // first.
        const std::string column = std::to_string(z) + "/" + std::to_string(x);
        EXPECT_EQ(w.writeTile(kTileBytes, z, x, 0, ".png", 1, &error), 0) << column;
        std::filesystem::remove_all(setup.outputFile(column));
        EXPECT_EQ(w.writeTile(kTileBytes, z, x, 1, ".png", 1, &error), 0) << column << errorMessage(&error);
    }
}

TEST_F(StoreWriterTest, ZyxNamingRemembersRowFolders)
{
    StoreWriter& w = writerFor(kTileNamingZyx);
    // With this naming the folder under the zoom is the row, so the ranges passed to
    // prepareBitmaps() are rows, here all four of zoom 2. The second tile of row 3 reuses the
    // remembered folder.
    const BitmapRange rows[] = {{0, 3}};
    w.prepareBitmaps(2, rows);
    ASSERT_EQ(w.writeTile(kTileBytes, 2, 0, 3, ".png", 1, &error), 0);
    ASSERT_EQ(w.writeTile(kTileBytes, 2, 1, 3, ".png", 1, &error), 0);
    EXPECT_EQ(filesUnder(setup.output), (std::vector<std::string>{"2/3/0.png", "2/3/1.png"}));
}

TEST_F(StoreWriterTest, TileExistsAnswersOnlyWhenResuming)
{
    StoreWriter& w = writerFor(kTileNamingTms);
    ASSERT_EQ(w.writeTile(kTileBytes, 3, 2, 1, ".png", 1, &error), 0);
    struct Case {
        int resume;
        int y;
        const char* extension;
        // Only the second case matches in full: resuming, the same y and the same extension. The
        // tile written above is the file 3/2/6.png, while y 2 would look for 3/2/5.png.
        int exists;
    } const cases[] = {
        {0, 1, ".png", 0}, {1, 1, ".png", 1}, {1, 1, ".jpg", 0}, {1, 2, ".png", 0},
    };
    for (const Case& c : cases) {
        // Changed after the writer was made, which works because tileExists() consults the job's
        // flag on each call.
        setup.job.runFlags().resume = c.resume;
        EXPECT_EQ(w.tileExists(3, 2, c.y, c.extension), c.exists) << c.resume << " " << c.y << c.extension;
    }
}

TEST_F(StoreWriterTest, GapsOfNonSparseOutputGetTheBackgroundTile)
{
    setup.job.setSparse(0);
    StoreWriter& w = writerFor(kTileNamingXyz);
    // Without a stored background a gap cannot be filled, and the call fails instead of leaving a
    // silent hole.
    EXPECT_EQ(w.writeBackgroundAt(1, 0, 0, &error), -1) << "no background tile yet";
    ASSERT_EQ(w.storeBackground(kBackground, ".png", &error), 0);
    ASSERT_EQ(w.writeBackgroundAt(1, 0, 0, &error), 0);
    ASSERT_EQ(w.writeBackgroundAt(1, 1, 1, &error), 0);
    EXPECT_EQ(readText(setup.outputFile("1/0/0.png")), "bg");
    EXPECT_EQ(readText(setup.outputFile("1/1/1.png")), "bg");
    EXPECT_EQ(w.tileCount(), 2u);
    // Each gap becomes a file of its own here, so its two bytes count every time.
    EXPECT_EQ(w.byteCount(), 4u);

    // A resumed run keeps the tiles it finds.
    ASSERT_EQ(w.writeTile(kTileBytes, 2, 0, 0, ".png", 1, &error), 0);
    setup.job.runFlags().resume = 1;
    ASSERT_EQ(w.writeBackgroundAt(2, 0, 0, &error), 0);
    EXPECT_EQ(readText(setup.outputFile("2/0/0.png")), "tile");
    // Two backgrounds and one written tile. The skipped gap returns success but is not counted.
    EXPECT_EQ(w.tileCount(), 3u);

    // Sparse output leaves gaps empty.
    setup.job.setSparse(1);
    // Resuming is still on, but no tile exists at this place, so it is the sparse setting alone
    // that keeps the file from being written.
    ASSERT_EQ(w.writeBackgroundAt(2, 1, 1, &error), 0);
    EXPECT_FALSE(std::filesystem::exists(setup.outputFile("2/1/1.png")));
}

TEST_F(StoreWriterTest, SideFilesGoIntoTheOutputFolder)
{
    StoreWriter& w = writerFor(kTileNamingXyz);
    ASSERT_EQ(w.writeFile(std::string_view("{}\n"), "metadata.json", &error), 0);
    // The same name again replaces the earlier content and does not append to it. Side files leave
    // the tile count alone.
    ASSERT_EQ(w.writeFile(std::string_view("second"), "metadata.json", &error), 0);
    EXPECT_EQ(filesUnder(setup.output), std::vector<std::string>{"metadata.json"});
    EXPECT_EQ(readText(setup.outputFile("metadata.json")), "second");
    EXPECT_EQ(w.tileCount(), 0u);
}

TEST_F(StoreWriterTest, FailedWritesNameTheFileAndLeaveNoTemporaryFiles)
{
    StoreWriter& w = writerFor(kTileNamingXyz);
    ASSERT_EQ(w.writeTile(kTileBytes, 1, 0, 0, ".png", 1, &error), 0);

    // A name longer than the file system allows cannot be created.
    const std::string longExtension = "." + std::string(300, 'x');
    // The folder 1/0 exists from the write above, so the failure comes from creating the file. The
    // message must give the tile's final path, not that of a temporary file.
    EXPECT_EQ(w.writeTile(kTileBytes, 1, 0, 1, longExtension, 1, &error), -1);
    EXPECT_EQ(error.domain, 1);
    EXPECT_EQ(error.code, 6);
    EXPECT_NE(std::string(errorMessage(&error)).find(setup.outputFile("1/0/1" + longExtension)), std::string::npos);

    // A folder in the tile's place cannot be replaced by the finished file.
    std::filesystem::create_directories(setup.outputFile("1/1/0.png/inner"));
    // The folder is not empty, so renaming a file over it fails. By then the content has already
    // been written under a temporary name, which has to be removed again.
    EXPECT_EQ(w.writeTile(kTileBytes, 1, 1, 0, ".png", 1, &error), -1);
    EXPECT_EQ(error.code, 11);
    EXPECT_NE(std::string(errorMessage(&error)).find(setup.outputFile("1/1/0.png")), std::string::npos);

    // Only files are listed, so the obstructing folders do not show up, but a leftover temporary
    // file would.
    EXPECT_EQ(filesUnder(setup.output), std::vector<std::string>{"1/0/0.png"});
    EXPECT_EQ(w.tileCount(), 1u);
}

TEST_F(StoreWriterTest, ReadOnlyFolderGivesAccessError)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    StoreWriter& w = writerFor(kTileNamingXyz);
    ASSERT_EQ(w.writeTile(kTileBytes, 1, 0, 0, ".png", 1, &error), 0);
    ::chmod(setup.outputFile("1/0").c_str(), 0555);
    // The column folder already exists, so only creating the file can fail. Write permission is
    // restored right after this call, before any check, so that the folder can be cleaned up
    // whatever the outcome.
    EXPECT_EQ(w.writeTile(kTileBytes, 1, 0, 1, ".png", 1, &error), -1);
    ::chmod(setup.outputFile("1/0").c_str(), 0755);
    EXPECT_EQ(error.domain, 1);
    EXPECT_EQ(error.code, 6);
    EXPECT_NE(std::string(errorMessage(&error)).find(setup.outputFile("1/0/1.png")), std::string::npos);
    EXPECT_EQ(filesUnder(setup.output), std::vector<std::string>{"1/0/0.png"});
}

TEST(StoreWriterKinds, CloudAndMobileAreWrittenAsMbtiles)
{
    EXPECT_EQ(normalizedStoreKind(kStoreCloud), kStoreMbtiles);
    EXPECT_EQ(normalizedStoreKind(kStoreMobile), kStoreMbtiles);
    EXPECT_EQ(normalizedStoreKind(kStoreFolder), kStoreFolder);
}

TEST(StoreWriterKinds, FolderOutputNeedsAnOutputPath)
{
    TilingJob job;
    job.setStoreKind(kStoreFolder);
    ErrorInfo error;
    EXPECT_EQ(StoreWriter::create(job, nullptr, &error), nullptr);
    // A missing path is reported in domain 2, apart from the domain 1 that failed writes use.
    EXPECT_EQ(error.domain, 2);
    EXPECT_EQ(error.code, 3);
}

TEST(FileReplacement, ReplacesAnEarlierFileWhole)
{
    fixtures::TempFolder folder;
    const std::string path = folder.file("a.txt");
    const std::vector<uint8_t> longer(5000, 'a');
    ErrorInfo error;
    // The longer content goes first: if the second write reused the file without cutting it, old
    // bytes would follow "tile".
    ASSERT_EQ(writeFileReplacing(longer, path, &error), 0);
    ASSERT_EQ(writeFileReplacing(kTileBytes, path, &error), 0);
    EXPECT_EQ(readText(path), "tile");
    // The function does not create missing parent folders; that is the store writer's part.
    EXPECT_EQ(writeFileReplacing(kTileBytes, folder.file("missing/a.txt"), &error), -1);
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(filesUnder(folder.path()), std::vector<std::string>{"a.txt"});
}

TEST(TileNamingName, NamesTheFourSchemesAndNoneForOthers)
{
    const std::pair<int, const char*> cases[] = {{0, "zxy"}, {1, "tms"},   {2, "zyx"},
                                                 {3, "quadkey"}, {4, "none"}, {-1, "none"}};
    // Starts with other text to show that unknown values are overwritten with "none" and do not
    // leave the old name standing.
    std::string text = "previous";
    for (const auto& [naming, name] : cases) {
        tileNamingName(naming, &text);
        EXPECT_EQ(text, name) << naming;
    }
    // A null target is accepted and ignored; the test passes if this call returns.
    tileNamingName(0, nullptr);
}

TEST(TileBitmap, CoversItsRangeInWordsOf32Bits)
{
    TileBitmap bitmap;
    // A bitmap that was never reset has no range, and testing it must simply give false.
    EXPECT_FALSE(bitmap.test(0));
    bitmap.reset(100, 163);
    EXPECT_EQ(bitmap.wordCount(), 3);  // (163 - 100 + 1) / 32 + 1
    // Positions on both sides of a word boundary: relative to 100, the bits are 31 and 32, with 0
    // and 63 as the ends of the range.
    for (const int i : {100, 131, 132, 163}) bitmap.set(i);
    for (const int i : {100, 131, 132, 163}) EXPECT_TRUE(bitmap.test(i)) << i;
    for (const int i : {101, 130, 133}) EXPECT_FALSE(bitmap.test(i)) << i;
    // Outside the words: never set, never found.
    bitmap.set(99);
    // The three words cover 96 positions, 100 to 195, a little more than the range asked for. 196
    // is the first one past them.
    bitmap.set(196);
    EXPECT_FALSE(bitmap.test(99));
    EXPECT_FALSE(bitmap.test(196));
    bitmap.clear();
    EXPECT_FALSE(bitmap.test(100));
    // Still accepted, since clear() drops the bits but keeps the range. This bit also sets up the
    // last check, where a reset to the same range must not bring it back.
    bitmap.set(163);
    bitmap.reset(0, 0);
    EXPECT_EQ(bitmap.wordCount(), 1);
    EXPECT_FALSE(bitmap.test(0));
    bitmap.reset(100, 163);
    EXPECT_FALSE(bitmap.test(163)) << "a reset clears the reused words";
}

}  // namespace
