#pragma once
// Reading coordinate-system texts that come from users, files and tasks.

#include <string>

class OGRSpatialReference;

// Reads text as any user SRS definition GDAL understands (EPSG and other
// authority codes, URNs, PROJ strings, WKT, PROJJSON) into srs, with the
// traditional GIS axis order (x = easting or longitude). The text is never
// resolved through the network or by reading a file it names, so a text
// from an untrusted source cannot make the process fetch URLs or read
// arbitrary files. GDAL's error output is kept quiet; the failure stays in
// GDAL's last-error state. Returns false when the text is not an SRS.
[[nodiscard]] bool importUserSrs(OGRSpatialReference& srs, const std::string& text);
