#pragma once
// GDAL short driver names that the services compare with.

#include <QString>

namespace DriverNames {

inline const QString GTiff = QStringLiteral("GTiff");
inline const QString JPEG = QStringLiteral("JPEG");
inline const QString PNG = QStringLiteral("PNG");
inline const QString PDF = QStringLiteral("PDF");
inline const QString BSB = QStringLiteral("BSB");
inline const QString ECW = QStringLiteral("ECW");
inline const QString JP2KAK = QStringLiteral("JP2KAK");

}  // namespace DriverNames
