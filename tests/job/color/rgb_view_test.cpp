/*
 * Checks two ways of building 8-bit VRT views: one that expands a paletted band into four bands of
 * red, green, blue and alpha, and one that attaches a single source band, optionally scaled, to a
 * VRT band. Small helpers create rasters in memory, write paletted files and read whole bands
 * back. The tests compare the bytes read with values worked out from the palette or the scaling
 * formula. Refused calls must give no view, or leave the VRT without bands.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gdal_vrt.h>

#include "job/color/rgb_view.h"
#include "testkit/fixtures.h"

namespace {

// 4 x 2 makes eight pixels. The index list and the sample values below have eight entries each and
// must change together with these sizes.
constexpr int kViewWidth = 4;
constexpr int kViewHeight = 2;

using Rgba = std::array<uint8_t, 4>;
// The four alphas all differ, so alpha that is lost or taken from the wrong entry shows in the
// result.
const std::vector<Rgba> kViewPalette = {{10, 20, 30, 255}, {200, 100, 50, 0}, {0, 255, 0, 128}, {255, 255, 255, 64}};
// Palette indexes of the pixels, row by row.
const std::vector<uint8_t> kIndexes = {0, 1, 2, 3, 3, 2, 1, 0};

GDALDatasetUniquePtr memoryRaster(int bands, GDALDataType type)
{
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    return GDALDatasetUniquePtr(mem->Create("", kViewWidth, kViewHeight, bands, type, nullptr));
}

// A one-band paletted file written by `driver`; formats without palette
// alpha store every entry opaque.
std::string writePalettedFile(const std::string& path, const char* driver)
{
    GDALDatasetUniquePtr image = memoryRaster(1, GDT_Byte);
    // The band keeps its own copy of the table, so this local one may go out of scope.
    GDALColorTable table;
    for (int i = 0; i < static_cast<int>(kViewPalette.size()); ++i) {
        const GDALColorEntry entry{kViewPalette[i][0], kViewPalette[i][1], kViewPalette[i][2], kViewPalette[i][3]};
        table.SetColorEntry(i, &entry);
    }
    image->GetRasterBand(1)->SetColorTable(&table);
    // RasterIO takes a non-const buffer even for writing, so the constant indexes are copied
    // first.
    std::vector<uint8_t> indexes = kIndexes;
    if (image->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kViewWidth, kViewHeight, indexes.data(), kViewWidth, kViewHeight, GDT_Byte,
                                          0, 0, nullptr) != CE_None)
        throw std::runtime_error("cannot fill " + path);
    GDALDriver* writer = GetGDALDriverManager()->GetDriverByName(driver);
    // FALSE turns strict copying off, so a driver may drop what its format cannot hold. The file
    // is closed on return, before the caller opens it by its path.
    GDALDatasetUniquePtr file(writer->CreateCopy(path.c_str(), image.get(), FALSE, nullptr, nullptr, nullptr));
    if (!file) throw std::runtime_error("cannot write " + path);
    return path;
}

std::vector<uint8_t> readBand(GDALDataset* dataset, int band)
{
    std::vector<uint8_t> pixels(kViewWidth * kViewHeight);
    EXPECT_EQ(dataset->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, kViewWidth, kViewHeight, pixels.data(), kViewWidth, kViewHeight,
                                                     GDT_Byte, 0, 0, nullptr),
              CE_None);
    return pixels;
}

TEST(RgbaVrt, ExpandsThePaletteOfTheFile)
{
    fixtures::TempFolder folder;
    struct Case {
        const char* driver;
        const char* name;
        bool keepsAlpha;
    };
    // For the same palette, the PNG is expected to give alphas 255, 0, 128, 64, 64, 128, 0, 255
    // along the pixels, and the GeoTIFF 255 throughout.
    for (const Case& c : {Case{"GTiff", "palette.tif", false}, Case{"PNG", "palette.png", true}}) {
        GDALDatasetUniquePtr view = openRgbaVrt(writePalettedFile(folder.file(c.name), c.driver), 1);
        ASSERT_TRUE(view) << c.name;
        EXPECT_EQ(view->GetRasterXSize(), kViewWidth);
        EXPECT_EQ(view->GetRasterYSize(), kViewHeight);
        ASSERT_EQ(view->GetRasterCount(), 4);
        for (int component = 0; component < 4; ++component) {
            std::vector<uint8_t> expected;
            for (uint8_t index : kIndexes)
                expected.push_back(component == 3 && !c.keepsAlpha ? 255 : kViewPalette[index][component]);
            EXPECT_EQ(readBand(view.get(), component + 1), expected) << c.name << " component " << component + 1;
        }
    }
}

// Three separate reasons for no view: no file, a band without a colour table, and a band number
// beyond the only band of a paletted file.
TEST(RgbaVrt, NoneForMissingFileOrBandWithoutPalette)
{
    fixtures::TempFolder folder;
    EXPECT_FALSE(openRgbaVrt(folder.file("missing.tif"), 1));
    const std::string grey = fixtures::writeRaster(folder.file("grey.tif"), kViewWidth, kViewHeight, 1);
    EXPECT_FALSE(openRgbaVrt(grey, 1));
    const std::string palette = writePalettedFile(folder.file("palette.tif"), "GTiff");
    EXPECT_FALSE(openRgbaVrt(palette, 2));
}

TEST(VrtBandSource, ScalesTheWholeSourceBandIntoBytes)
{
    // The samples go into band 2 and band 1 is left alone, so reading the wrong source band would
    // be noticed.
    GDALDatasetUniquePtr source = memoryRaster(2, GDT_UInt16);
    // Chosen around the limits of a byte: 2000 gives 205, 2550 gives 260 and is clamped to 255,
    // and 1 gives 5.1, stored as 5.
    std::vector<uint16_t> values = {0, 100, 1000, 2000, 2550, 3000, 65535, 1};
    ASSERT_EQ(source->GetRasterBand(2)->RasterIO(GF_Write, 0, 0, kViewWidth, kViewHeight, values.data(), kViewWidth, kViewHeight,
                                                 GDT_UInt16, 0, 0, nullptr),
              CE_None);
    GDALDatasetUniquePtr view(GDALDataset::FromHandle(VRTCreate(kViewWidth, kViewHeight)));
    // Destination band 3 of an empty VRT: bands 1 and 2 come with it.
    ASSERT_EQ(addVrtBandSource(GDALDataset::ToHandle(view.get()), 3, GDALDataset::ToHandle(source.get()), 2, 0, 5.0,
                               0.1),
              0);
    ASSERT_EQ(view->GetRasterCount(), 3);
    for (int band = 1; band <= 3; ++band) EXPECT_EQ(view->GetRasterBand(band)->GetRasterDataType(), GDT_Byte);
    // value x 0.1 + 5, clamped to bytes.
    EXPECT_EQ(readBand(view.get(), 3), std::vector<uint8_t>({5, 15, 105, 205, 255, 255, 255, 5}));
}

TEST(VrtBandSource, RefusesWhatItCannotRead)
{
    GDALDatasetUniquePtr source = memoryRaster(1, GDT_Byte);
    GDALDatasetUniquePtr view(GDALDataset::FromHandle(VRTCreate(kViewWidth, kViewHeight)));
    const GDALDatasetH vrt = GDALDataset::ToHandle(view.get());
    const GDALDatasetH input = GDALDataset::ToHandle(source.get());
    // The arguments are the VRT, its band, the source, its band, the colour component, then offset
    // and scale. A component of 0 takes the sample as it is, while 1 to 4 look it up in the colour
    // table.
    EXPECT_EQ(addVrtBandSource(vrt, 1, input, 2, 0, 0, 1), -1);        // no such source band
    EXPECT_EQ(addVrtBandSource(vrt, 1, input, 0, 0, 0, 1), -1);
    EXPECT_EQ(addVrtBandSource(vrt, 0, input, 1, 0, 0, 1), -1);        // no such destination band
    EXPECT_EQ(addVrtBandSource(vrt, 1, input, 1, 2, 0, 1), -1);        // no colour table to read
    EXPECT_EQ(addVrtBandSource(vrt, 1, nullptr, 1, 0, 0, 1), -1);
    EXPECT_EQ(addVrtBandSource(input, 1, input, 1, 0, 0, 1), -1);      // not a VRT
    // The VRT began empty, so this shows that each refusal came before a destination band was
    // added.
    EXPECT_EQ(view->GetRasterCount(), 0);
    // A component outside 1..4 reads the raw value.
    EXPECT_EQ(addVrtBandSource(vrt, 1, input, 1, 5, 0, 1), 0);
}

}  // namespace
