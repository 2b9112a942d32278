#pragma once
// The parts that raster and vector information reports share.

#include <gdal_priv.h>

#include <string>

// "Driver: short/long".
void appendDriverLine(std::string& text, GDALDataset& dataset);

// The files of the dataset with their sizes and the total size; nothing when
// the dataset lists no files.
void appendFileList(std::string& text, GDALDataset& dataset);

// Every named metadata domain that holds items, then the default domain.
void appendMetadata(std::string& text, GDALDataset& dataset);

// "Geotransformation: ..." when the dataset has a geotransform.
void appendGeoTransform(std::string& text, GDALDataset& dataset);
