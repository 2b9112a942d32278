#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/encode/image_quantizer.h"
#include "render/encode/quantizer_memory.h"

namespace {

// Images over 4 M pixels take libimagequant's path for huge images, which
// loses a row buffer of each unless the quantiser frees it.
TEST(ImageQuantizer, EveryImageLeavesNoMemoryBehind)
{
    struct Size {
        int width, height;
    };
    ImageQuantizer quantizer(10, 3);  // no quality to miss
    ASSERT_TRUE(quantizer.ready());
    for (const Size size : {Size{256, 256}, Size{4096, 1032}, Size{4096, 4096}}) {
        // A gradient with transparency: more colours than a palette holds.
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4);
        std::vector<uint8_t> indices(static_cast<size_t>(size.width) * size.height);
        std::vector<const uint8_t*> rows(size.height);
        std::vector<uint8_t*> indexRows(size.height);
        for (int y = 0; y < size.height; ++y) {
            uint8_t* row = pixels.data() + static_cast<size_t>(y) * size.width * 4;
            for (int x = 0; x < size.width; ++x) {
                row[4 * x] = static_cast<uint8_t>(x);
                row[4 * x + 1] = static_cast<uint8_t>(y);
                row[4 * x + 2] = static_cast<uint8_t>(x ^ y);
                row[4 * x + 3] = static_cast<uint8_t>(x < size.width / 2 ? 255 : y);
            }
            rows[y] = row;
            indexRows[y] = indices.data() + static_cast<size_t>(y) * size.width;
        }
        const long long heldBefore = quantizerBlocksHeld();
        QuantizedPalette palette;
        ASSERT_EQ(quantizer.quantize(rows.data(), size.width, size.height, indexRows.data(), &palette), 0)
            << size.width << "x" << size.height;
        EXPECT_GT(palette.count, 16) << size.width << "x" << size.height;
        EXPECT_EQ(quantizerBlocksHeld(), heldBefore) << size.width << "x" << size.height;
    }
}

}  // namespace
