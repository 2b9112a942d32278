#pragma once
// GDAL rasterises PDF files at the DPI and band count given by two
// process-wide configuration options. Every PDF open that needs other values
// holds this scope: it takes the process-wide lock, saves both options, sets
// them, and restores them when it ends, so concurrent opens (render workers,
// previews, reports, other jobs) never see each other's values.

#include <mutex>
#include <optional>
#include <string>

class PdfRenderOptionsScope {
public:
    PdfRenderOptionsScope();                        // lock and save only
    PdfRenderOptionsScope(double dpi, bool alpha);  // lock, save and set
    ~PdfRenderOptionsScope();
    PdfRenderOptionsScope(const PdfRenderOptionsScope&) = delete;
    PdfRenderOptionsScope& operator=(const PdfRenderOptionsScope&) = delete;

    // Sets "GDAL_PDF_DPI" to dpi and "GDAL_PDF_BANDS" to 4 with alpha, else 3.
    void set(double dpi, bool alpha);

private:
    std::unique_lock<std::mutex> lock_;
    std::optional<std::string> savedDpi_;
    std::optional<std::string> savedBands_;
};
