#pragma once
// One input file of a tiling job.

#include <cstdint>
#include <string>

#include "job/error_info.h"

class TilingJob;

class Input {
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Opens the file as a raster. 0, or -1 with (4, 0) when GDAL cannot open
    // it as a raster with at least one band.
    int open(TilingJob* owner, const std::string& filePath, ErrorInfo* error);
    // Opens the file as vector data. 0, or -1 with (5, 1) when OGR cannot.
    int openVector(TilingJob* owner, const std::string& filePath, ErrorInfo* error);

    TilingJob* job() const { return job_; }
    const std::string& path() const { return path_; }
    bool isVector() const { return isVector_; }
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

    // Layer position in the graphical program; drives the drawing order.
    int visibility() const { return visibility_; }
    void setVisibility(int visibility) { visibility_ = visibility; }

    // Sum of the change counts of the input's own option markers.
    int64_t changeCountSum() const { return 0; }

    int width() const { return width_; }
    int height() const { return height_; }
    int bandCount() const { return bandCount_; }

private:
    TilingJob* job_ = nullptr;
    std::string path_;
    bool isVector_ = false;
    int index_ = -1;
    int visibility_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bandCount_ = 0;
};
