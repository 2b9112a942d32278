/*
 * Produces watermark images as interleaved RGBA bytes, either read from a raster file through GDAL
 * or taken over from memory. Both ways apply the same size limits and end in a WatermarkImage with
 * four bytes a pixel, so users of the image need not know where it came from. A failure returns
 * null, and nothing partly filled gets out.
 */
#include "job/watermark_image.h"

#include <gdal_priv.h>

#include "job/inputs/dataset_files.h"

namespace {

// Closes the dataset through GDALClose on each way out of the loader, early returns included.
struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetOwner = std::unique_ptr<GDALDataset, DatasetCloser>;

// Both limits are included: 8 and 256 pass, 7 and 257 do not.
bool sizeInRange(int pixels)
{
    return pixels >= kWatermarkMinSize && pixels <= kWatermarkMaxSize;
}

// 0, or -1 with the error naming the side out of range.
int checkWatermarkSize(int width, int height, ErrorInfo* error)
{
    // The width is tested first, so an image with both sides out of range is reported for its
    // width.
    if (!sizeInRange(width)) {
        setError(error, 13, 3, width, kWatermarkMinSize, kWatermarkMaxSize);
        return -1;
    }
    if (!sizeInRange(height)) {
        setError(error, 13, 2, height, kWatermarkMinSize, kWatermarkMaxSize);
        return -1;
    }
    return 0;
}

}  // namespace

std::shared_ptr<WatermarkImage> loadWatermarkImage(const std::string& path, const std::string& text,
                                                   ErrorInfo* error)
{
    // The image gets an input's checks: GDAL would wait for good on a FIFO
    // (named, beside it, or a VRT's source) and read a tile set's
    // description whole.
    DatasetFilesLook look(installedInputCheck(), error);
    // Has to run before Open, since opening is what could block. The look was given error when it
    // was built, so this return sets none itself.
    if (look.beforeOpening(path, false) != 0) return nullptr;
    DatasetOwner dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset) {
        setError(error, 13, 0, path);
        return nullptr;
    }
    if (look.afterOpening(*dataset) != 0) return nullptr;
    const int bandCount = dataset->GetRasterCount();
    if (bandCount != 3 && bandCount != 4) {
        setError(error, 13, 1);
        return nullptr;
    }
    const int width = dataset->GetRasterXSize();
    const int height = dataset->GetRasterYSize();
    // Checked before the buffer is allocated, which limits it to 256 * 256 * 4 = 262144 bytes.
    if (checkWatermarkSize(width, height, error) != 0) return nullptr;

    auto image = std::make_shared<WatermarkImage>();
    image->path = path;
    image->text = text;
    image->width = width;
    image->height = height;
    // Filling with 255 supplies the alpha of a 3-band image, as the read below then leaves each
    // fourth byte untouched.
    image->pixels.assign(static_cast<size_t>(width) * height * 4, 255);
    // Steps of 4 bytes a pixel, width * 4 a row and 1 a band interleave the bands. With width 100,
    // the second band of column 3, row 2 lands at 2 * 400 + 3 * 4 + 1 = 813.
    const CPLErr read = dataset->RasterIO(GF_Read, 0, 0, width, height, image->pixels.data(), width,
                                          height, GDT_Byte, bandCount, nullptr, 4, width * 4, 1,
                                          nullptr);
    if (read != CE_None) {
        setError(error, 13, 4);
        return nullptr;
    }
    return image;
}

std::shared_ptr<WatermarkImage> makeWatermarkImage(int width, int height, std::vector<uint8_t> pixels,
                                                   const std::string& text, ErrorInfo* error)
{
    if (checkWatermarkSize(width, height, error) != 0) return nullptr;
    // The size check above ensures positive sides, so the cast is sound. A 10 by 20 image needs
    // exactly 800 bytes.
    if (pixels.size() != static_cast<size_t>(width) * height * 4) {
        setError(error, 13, 4);
        return nullptr;
    }
    auto image = std::make_shared<WatermarkImage>();
    image->text = text;
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    return image;
}
