#pragma once
// Raster datasets through GDAL for the graphical services. Never throw, never
// show messages: failures give false, an empty value or no callback run,
// with a warning in the Qt log. Paths go to GDAL as UTF-8. A callback runs
// while its dataset is open and must not keep the pointer.

#include <functional>

#include <QString>

#include <gdal.h>

class GDALDataset;
class GDALDriver;

namespace GDALUtils {

using DatasetCallback = std::function<void(GDALDataset*)>;

bool canOpen(const QString& path);
QString getDriver(const QString& path);
void open(const QString& path, GDALAccess access, const DatasetCallback& callback);
// Through GDAL's shared open: an open dataset of the same path and access
// is reused.
void openShared(const QString& path, GDALAccess access, const DatasetCallback& callback);
void create(GDALDriver* driver, const QString& path, int xSize, int ySize, int bandCount,
            GDALDataType dataType, char** options, const DatasetCallback& callback);
void createCopy(GDALDriver* driver, const QString& path, GDALDataset* source, int strict,
                char** options, GDALProgressFunc progress, void* progressData,
                const DatasetCallback& callback);

// Whether the raster is large enough to need overviews before it previews
// smoothly.
bool needsOverview(GDALDataset* dataset);
// True when no overviews were needed or they were built.
bool buildOverviews(GDALDataset* dataset, GDALProgressFunc progress, void* progressData);
// Transforms count points in place between two EPSG coordinate systems
// (easting or longitude first).
void transformFromEPSG(int fromEpsg, int toEpsg, int count, double* x, double* y);

}  // namespace GDALUtils
