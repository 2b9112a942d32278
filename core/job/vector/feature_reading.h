#pragma once
// Reading a layer's features one at a time. OGR hands back no feature both
// at the layer's end and when a read fails (a row past SQLite's value limit,
// a record cut short); every loop over features reads through here so that
// a failed read is never taken for the end, which would quietly leave out
// the features after it.

#include <ogrsf_frmts.h>

#include <string>

// The layer's next feature, or none: at the layer's end (*failure left
// empty) or after a read that failed (*failure holds GDAL's reason).
OGRFeatureUniquePtr readNextFeature(OGRLayer& layer, std::string* failure);

// The reason in a GDAL message: a failed SQL statement's text quotes the
// whole statement, and what follows it is the reason. Other messages are
// returned whole.
std::string gdalReason(const std::string& message);
