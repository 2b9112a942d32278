/*
 * Checks that a tile's pixel planes survive a trip through a temporary file. A tile of repeatable
 * random bytes is written, the stream is rewound, and a second tile is filled from it and
 * compared. Whether alpha is on file is not read back from it: the caller passes that flag to
 * readSpill.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>

#include "render/loop/tile_spill.h"
#include "render/pixels/tile_pixels.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File temporaryFile() { return File(std::tmpfile(), &std::fclose); }

long fileSize(FILE* stream)
{
    std::fseek(stream, 0, SEEK_END);
    const long size = std::ftell(stream);
    // Going back to the start lets readSpill follow on the same stream, which C allows after a
    // write only once the position is set.
    std::rewind(stream);
    return size;
}

TileBufferPtr randomTile(int transparency)
{
    std::mt19937 random(3);
    auto tile = std::make_unique<TileBuffer>(16, 16);
    for (uint8_t* byte = tile->planes(); byte != tile->planes() + 4 * tile->pixelCount(); ++byte) {
        *byte = static_cast<uint8_t>(random());
    }
    tile->hasTransparency = transparency;
    return tile;
}

TEST(TileSpill, RoundTrip)
{
    const TilingJob job;
    for (int transparency = 0; transparency < 2; ++transparency) {
        auto written = randomTile(transparency);
        File file = temporaryFile();
        ASSERT_TRUE(file);
        ASSERT_EQ(writeSpill(job, *written, file.get()), 0);
        // For 16 x 16 pixels this is 768 bytes without alpha and 1024 with it.
        EXPECT_EQ(fileSize(file.get()), long((3 + transparency) * written->pixelCount()));

        // Alpha starts at 1, so the 255s expected below must come from readSpill.
        auto read = tile_pixels::filledTile(16, 16, {1, 1, 1, 1});
        ASSERT_EQ(readSpill(job, *read, transparency, file.get()), 0);
        EXPECT_EQ(read->hasTransparency, transparency);
        const size_t colourBytes = 3 * written->pixelCount();
        EXPECT_TRUE(std::equal(read->planes(), read->planes() + colourBytes, written->planes()));
        if (transparency) {
            EXPECT_TRUE(std::equal(read->alpha(), read->alpha() + read->pixelCount(), written->alpha()));
        } else {
            EXPECT_TRUE(std::all_of(read->alpha(), read->alpha() + read->pixelCount(), [](uint8_t a) { return a == 255; }));
        }
    }
}

TEST(TileSpill, ShortReadsAndWritesFail)
{
    const TilingJob job;
    auto tile = randomTile(1);
    File file = temporaryFile();
    ASSERT_EQ(writeSpill(job, *tile, file.get()), 0);
    std::rewind(file.get());
    // Three planes on file, four asked for after one tile's colour planes.
    ASSERT_EQ(readSpill(job, *tile, 0, file.get()), 0);
    // The first read took 768 of 1024 bytes, leaving 256 where 1024 are wanted.
    EXPECT_EQ(readSpill(job, *tile, 1, file.get()), -1);

    File readOnly(std::fopen("/dev/null", "r"), &std::fclose);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(writeSpill(job, *tile, readOnly.get()), -1);
}

}  // namespace
