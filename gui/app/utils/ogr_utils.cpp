/*
 * Opens a path as any kind of dataset GDAL recognises and answers from the handle, which closes
 * itself when the function returns.
 */
#include "app/utils/ogr_utils.h"

#include <memory>

#include <QDebug>

#include <gdal.h>

namespace OGRUtils {

namespace {

struct HandleCloser {
    // GDAL handles are untyped pointers here, so unique_ptr needs this closer; it skips the call
    // for a null handle.
    void operator()(void* dataset) const { GDALClose(dataset); }
};
using DatasetHandle = std::unique_ptr<void, HandleCloser>;

DatasetHandle openAnyKind(const QString& path)
{
    return DatasetHandle(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

}  // namespace

bool canOpen(const QString& path)
{
    return openAnyKind(path) != nullptr;
}

QString getDriver(const QString& path)
{
    const DatasetHandle dataset = openAnyKind(path);
    if (!dataset) {
        qWarning().noquote() << "Couldn't open dataset " + path;
        return {};
    }
    return QString::fromUtf8(GDALGetDriverShortName(GDALGetDatasetDriver(dataset.get())));
}

}  // namespace OGRUtils
