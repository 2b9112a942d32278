/*
 * Swaps GDAL's PDF options for the length of a scope; the mutex is not recursive, so a thread
 * holding one scope must not create another.
 */
#include "job/inputs/pdf_render_options.h"

#include <cpl_conv.h>

#include "job/base/error_info.h"

namespace {

// Lives until the process ends: no job can free it while another uses it.
std::mutex& pdfOptionsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string> currentOption(const char* name)
{
    const char* value = CPLGetConfigOption(name, nullptr);
    if (!value) return std::nullopt;
    return std::string(value);
}

void restoreOption(const char* name, const std::optional<std::string>& value)
{
    // Null removes the option, so one that was unset does not come back as an empty string.
    CPLSetConfigOption(name, value ? value->c_str() : nullptr);
}

}  // namespace

// lock_ is declared first, so both options are read under the lock.
PdfRenderOptionsScope::PdfRenderOptionsScope()
    : lock_(pdfOptionsMutex()),
      savedDpi_(currentOption("GDAL_PDF_DPI")),
      savedBands_(currentOption("GDAL_PDF_BANDS"))
{
}

PdfRenderOptionsScope::PdfRenderOptionsScope(double dpi, bool alpha) : PdfRenderOptionsScope()
{
    set(dpi, alpha);
}

PdfRenderOptionsScope::~PdfRenderOptionsScope()
{
    // The members are destroyed after this body, so the lock is still held here.
    restoreOption("GDAL_PDF_DPI", savedDpi_);
    restoreOption("GDAL_PDF_BANDS", savedBands_);
}

void PdfRenderOptionsScope::set(double dpi, bool alpha)
{
    CPLSetConfigOption("GDAL_PDF_DPI", formatText("%.16f", dpi).c_str());
    CPLSetConfigOption("GDAL_PDF_BANDS", alpha ? "4" : "3");
}
