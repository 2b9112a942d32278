/*
 * Checks tiles against GDAL's own warper, pixel by pixel. gdalwarpBox renders the reference for a
 * box in the target system, readRgba loads a written tile, and both give interleaved 8-bit RGBA so
 * that they can be compared directly. tileAgainstWarp joins the parts and answers with a message,
 * empty when the tile is acceptable. A raster that cannot be opened or read yields a default image
 * instead of an exception, so callers have to test ok().
 */
#include "testkit/warp_reference.h"

#include <gdal_priv.h>
#include <gdal_utils.h>

#include <cpl_string.h>

#include <algorithm>
#include <cstdlib>

namespace fixtures {

namespace {

RgbaImage toRgba(GDALDataset& dataset)
{
    RgbaImage image;
    image.width = dataset.GetRasterXSize();
    image.height = dataset.GetRasterYSize();
    const int bands = dataset.GetRasterCount();
    // Starting at 255 makes an image without an alpha band opaque, since its alpha bytes are then
    // left untouched.
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 255);
    std::vector<uint8_t> plane(static_cast<size_t>(image.width) * image.height);
    GDALColorTable* palette = bands == 1 ? dataset.GetRasterBand(1)->GetColorTable() : nullptr;
    for (int band = 0; band < 4; ++band) {
        const bool alpha = band == 3;
        // Band numbers start at 1, so 0 can mean "no source". The four channels read bands 1, 1,
        // 1, 0 for grey, 1, 1, 1, 2 for grey with alpha, 1, 2, 3, 0 for RGB and 1, 2, 3, 4 for
        // RGBA.
        int source = 0;
        if (palette) source = 1;
        else if (bands >= 3) source = alpha ? (bands >= 4 ? 4 : 0) : band + 1;
        else source = alpha ? (bands == 2 ? 2 : 0) : 1;
        if (source == 0) continue;
        if (dataset.GetRasterBand(source)->RasterIO(GF_Read, 0, 0, image.width, image.height, plane.data(),
                                                    image.width, image.height, GDT_Byte, 0, 0, nullptr) != CE_None) {
            return {};
        }
        for (size_t i = 0; i < plane.size(); ++i) {
            uint8_t value = plane[i];
            if (palette) {
                // With a palette the pixel is an index, and each pass picks one component of its
                // entry. An index beyond the table has no entry and becomes transparent black.
                const GDALColorEntry* entry = palette->GetColorEntry(value);
                const short components[4] = {entry ? entry->c1 : short(0), entry ? entry->c2 : short(0),
                                             entry ? entry->c3 : short(0), entry ? entry->c4 : short(0)};
                value = static_cast<uint8_t>(components[band]);
            }
            image.rgba[i * 4 + band] = value;
        }
    }
    return image;
}

}  // namespace

RgbaImage gdalwarpBox(const std::string& input, const std::string& targetSrs, double west, double south,
                      double east, double north, int size, const std::vector<std::string>& extra)
{
    GDALDatasetUniquePtr source(GDALDataset::Open(input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!source) return {};
    // Seventeen significant digits let a double survive the trip through text, so the box has
    // exactly the requested edges.
    const auto number = [](double value) { return std::string(CPLSPrintf("%.17g", value)); };
    // The box is given as west, south, east, north in units of the target system, and the output
    // is size by size pixels. The added alpha band marks where the source has data.
    const std::vector<std::string> fixed = {"-of", "MEM", "-t_srs", targetSrs, "-te", number(west), number(south),
                                            number(east), number(north), "-ts", std::to_string(size),
                                            std::to_string(size), "-dstalpha"};
    CPLStringList arguments;
    for (const std::string& argument : fixed) arguments.AddString(argument.c_str());
    // The caller's options come after the fixed ones, for example to choose a resampling method.
    for (const std::string& argument : extra) arguments.AddString(argument.c_str());
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(arguments.List(), nullptr);
    if (!options) return {};
    GDALDatasetH sources[1] = {GDALDataset::ToHandle(source.get())};
    int usageError = 0;
    // No destination is passed, so GDALWarp creates one in memory, owned by the pointer here. The
    // source is only lent and must stay open during the call.
    GDALDatasetUniquePtr warped(GDALDataset::FromHandle(GDALWarp("", nullptr, 1, sources, options, &usageError)));
    // Freed before the result is tested, so the failure path releases the options too.
    GDALWarpAppOptionsFree(options);
    if (!warped) return {};
    // The last band is gdalwarp's alpha; the colour bands come before it.
    RgbaImage image;
    image.width = warped->GetRasterXSize();
    image.height = warped->GetRasterYSize();
    const int bands = warped->GetRasterCount();
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    std::vector<uint8_t> plane(static_cast<size_t>(image.width) * image.height);
    for (int band = 0; band < 4; ++band) {
        // Colour bands stop at the last one before alpha: with four bands the channels read 1, 2,
        // 3, 4, and with grey plus alpha they read 1, 1, 1, 2.
        const int from = band == 3 ? bands : std::min(band + 1, bands - 1);
        if (warped->GetRasterBand(from)->RasterIO(GF_Read, 0, 0, image.width, image.height, plane.data(), image.width,
                                                  image.height, GDT_Byte, 0, 0, nullptr) != CE_None) {
            return {};
        }
        for (size_t i = 0; i < plane.size(); ++i) image.rgba[i * 4 + band] = plane[i];
    }
    return image;
}

RgbaImage readRgba(const std::string& path)
{
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset) return {};
    return toRgba(*dataset);
}

int disagreeingPixels(const RgbaImage& a, const RgbaImage& b, int tolerance)
{
    // One more than the pixel count is a value no real comparison reaches: for 256 by 256 it is
    // 65537, so even a limit of all pixels rejects images that cannot be compared.
    if (!a.ok() || !b.ok() || a.width != b.width || a.height != b.height) return a.width * a.height + 1;
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const bool coveredA = a.at(x, y, 3) > 127;
            const bool coveredB = b.at(x, y, 3) > 127;
            bool differs = coveredA != coveredB;
            // Colours count only where both images are covered, as the colour under a transparent
            // pixel means nothing. With a tolerance of 3, 100 against 103 agrees and 100 against
            // 104 differs. A pixel counts once, however many channels differ.
            for (int band = 0; band < 3 && coveredA && coveredB && !differs; ++band) {
                differs = std::abs(a.at(x, y, band) - b.at(x, y, band)) > tolerance;
            }
            count += differs;
        }
    }
    return count;
}

int coveredPixels(const RgbaImage& image)
{
    int count = 0;
    // Index 3 is the first alpha byte and each step of 4 reaches the next; the threshold is the
    // one disagreeingPixels uses.
    for (size_t i = 3; i < image.rgba.size(); i += 4) count += image.rgba[i] > 127;
    return count;
}

std::string tileAgainstWarp(const std::string& tile, const RgbaImage& reference, int allowed)
{
    const RgbaImage ours = readRgba(tile);
    // Tested before the missing-tile check, because where the reference is empty a tile may be
    // absent or fully transparent, and neither is an error.
    if (coveredPixels(reference) == 0) {
        const int covered = ours.ok() ? coveredPixels(ours) : 0;
        return covered == 0 ? std::string() : tile + " covers " + std::to_string(covered) + " pixels of nothing";
    }
    if (!ours.ok()) return tile + " is missing";
    // A difference of up to 3 per channel leaves room for rounding, while allowed limits how many
    // pixels may differ by more or in coverage.
    const int disagreeing = disagreeingPixels(ours, reference, 3);
    if (disagreeing <= allowed) return {};
    return tile + " disagrees with gdalwarp in " + std::to_string(disagreeing) + " pixels";
}

}  // namespace fixtures
