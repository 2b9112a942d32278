#pragma once
// The one reader of coordinate-system texts that come from users: command
// lines, task files and sidecar files.

#include <ogr_spatialref.h>

// Reads an SRS definition (WKT, PROJJSON, a PROJ string, "EPSG:n" and other
// authority codes, or the path of a local file holding one of these) into
// `srs`. Never reaches the network: URLs and GDAL virtual file paths are
// refused. OGRERR_NONE on success.
OGRErr importUserSrs(OGRSpatialReference& srs, const char* text);
