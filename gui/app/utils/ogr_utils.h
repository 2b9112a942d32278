#pragma once
// Datasets of any kind (raster or vector), opened read-only through GDAL's
// extended open. Never throw; failures warn in the Qt log.

#include <QString>

namespace OGRUtils {

bool canOpen(const QString& path);
// The driver's short name; empty with a warning when the path does not open.
QString getDriver(const QString& path);

}  // namespace OGRUtils
