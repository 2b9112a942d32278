#pragma once
// The parts that raster and vector information reports share.

#include <gdal_priv.h>

#include <functional>
#include <optional>
#include <string>

#include "job/reports/info_report.h"

// The two kinds of report, from the facts of the input (input_report.cpp
// chooses).
std::optional<std::string> rasterReport(const InputReportFacts& input, const std::function<bool()>& stopped);
std::optional<std::string> vectorReport(const InputReportFacts& input);

// "Driver: short/long".
void appendDriverLine(std::string& text, GDALDataset& dataset);

// The files of the dataset with their sizes and the total size; nothing when
// the dataset lists no files.
void appendFileList(std::string& text, GDALDataset& dataset);

// Every named metadata domain that holds items, then the default domain.
void appendMetadata(std::string& text, GDALDataset& dataset);

// "Geotransformation: ..." when the dataset has a geotransform.
void appendGeoTransform(std::string& text, GDALDataset& dataset);
