/*
 * Probes a path with GDAL and copies out the facts a job needs, without keeping the dataset.
 * DatasetOwner closes the handle on return from either method, so nothing here holds the file
 * open.
 */
#include "job/input.h"

#include <gdal_priv.h>

#include <memory>

namespace {

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using DatasetOwner = std::unique_ptr<GDALDataset, DatasetCloser>;

}  // namespace

int Input::open(TilingJob* owner, const std::string& filePath, ErrorInfo* error)
{
    DatasetOwner dataset(GDALDataset::Open(filePath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset || dataset->GetRasterCount() < 1) {
        setError(error, 4, 0, filePath);
        return -1;
    }
    // The members are written once the probe has succeeded, so a failed call leaves the object as
    // it was.
    job_ = owner;
    path_ = filePath;
    isVector_ = false;
    width_ = dataset->GetRasterXSize();
    height_ = dataset->GetRasterYSize();
    bandCount_ = dataset->GetRasterCount();
    return 0;
}

int Input::openVector(TilingJob* owner, const std::string& filePath, ErrorInfo* error)
{
    DatasetOwner dataset(GDALDataset::Open(filePath.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset) {
        setError(error, 5, 1, filePath);
        return -1;
    }
    job_ = owner;
    path_ = filePath;
    isVector_ = true;
    return 0;
}
