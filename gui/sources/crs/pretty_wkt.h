#pragma once
// The pretty (multi-line, indented) WKT of a coordinate-system object.

#include <ogr_spatialref.h>

#include <QString>

// The export's result and, on success, the text (UTF-8) in `wkt`.
OGRErr exportPrettyWkt(const OGRSpatialReference& srs, QString* wkt);
// The pretty WKT of a WKT text read as such; empty when it does not read.
QString prettyWktFromWkt(const QString& wkt);
