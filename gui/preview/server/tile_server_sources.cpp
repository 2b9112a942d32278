// The preview objects the tile server makes and keeps by uid.

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <gdal_priv.h>

#include "app/framework/common_exception.h"
#include "app/utils/sql_utils.h"
#include "preview/gdal_source.h"
#include "preview/server/tile_server.h"
#include "preview/tile_set_sources.h"
#include "sources/inputs/source.h"

namespace {

// Whether GDAL reads the file as raster data with the driver named (any
// driver when `driver` is null).
bool opensAsRaster(const QString& path, const char* driver)
{
    const char* const drivers[] = {driver, nullptr};
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                                   driver ? drivers : nullptr));
    return dataset && dataset->GetRasterCount() > 0;
}

ViewerSource* makePreview(const QString& path, qintptr port)
{
    if (SqlUtils::isGeoPackage(path)) return new GeopackageSource(path, port, nullptr);
    if (SqlUtils::isMBTiles(path)) return new MBTilesSource(path, port, nullptr);
    return opensAsRaster(path, nullptr) ? new GDALSource(path, port, nullptr) : nullptr;
}

}  // namespace

ViewerSource* TileServer::addSource(Source* source, const QString& path)
{
    const QString file =
        !path.isEmpty() || !source ? path : QDir(source->filedir()).filePath(source->filename());
    ViewerSource* preview = file.isEmpty() ? nullptr : makePreview(file, port_);
    if (!preview) {
        qInfo("Can't open source");
        return nullptr;
    }
    try {
        preview->init();
    } catch (const CommonException& e) {
        qWarning().noquote() << e.message();
        delete preview;
        return nullptr;
    }
    const QString uid = preview->uid();
    registry_.insert(uid, preview);
    return preview;
}

void TileServer::removeSource(const QString& uid)
{
    ViewerSource* previous = registry_.take(uid);
    if (previous) previous->deleteLater();
}
