#include "job/watermark_image.h"

#include <gdal_priv.h>

namespace {

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetOwner = std::unique_ptr<GDALDataset, DatasetCloser>;

bool sizeInRange(int pixels)
{
    return pixels >= kWatermarkMinSize && pixels <= kWatermarkMaxSize;
}

}  // namespace

std::shared_ptr<WatermarkImage> loadWatermarkImage(const std::string& path, const std::string& text,
                                                   ErrorInfo* error)
{
    DatasetOwner dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset) {
        setError(error, 13, 0, path);
        return nullptr;
    }
    const int bandCount = dataset->GetRasterCount();
    if (bandCount != 3 && bandCount != 4) {
        setError(error, 13, 1);
        return nullptr;
    }
    const int width = dataset->GetRasterXSize();
    const int height = dataset->GetRasterYSize();
    if (!sizeInRange(width)) {
        setError(error, 13, 3, width, kWatermarkMinSize, kWatermarkMaxSize);
        return nullptr;
    }
    if (!sizeInRange(height)) {
        setError(error, 13, 2, height, kWatermarkMinSize, kWatermarkMaxSize);
        return nullptr;
    }

    auto image = std::make_shared<WatermarkImage>();
    image->path = path;
    image->text = text;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height * 4, 255);
    const CPLErr read = dataset->RasterIO(GF_Read, 0, 0, width, height, image->pixels.data(), width,
                                          height, GDT_Byte, bandCount, nullptr, 4, width * 4, 1,
                                          nullptr);
    if (read != CE_None) {
        setError(error, 13, 4);
        return nullptr;
    }
    return image;
}
