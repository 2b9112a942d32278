/*
 * Converts coordinate-system definitions to pretty WKT through GDAL, keeping its rules for freeing
 * memory and reporting errors inside this code.
 */
#include "sources/crs/pretty_wkt.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include <memory>

namespace {

struct CplFree {
    void operator()(char* text) const { CPLFree(text); }
};

}  // namespace

OGRErr exportPrettyWkt(const OGRSpatialReference& srs, QString* wkt)
{
    char* raw = nullptr;
    const OGRErr result = srs.exportToPrettyWkt(&raw, FALSE);
    // Owned before the result is looked at, so GDAL's buffer is freed on failure too.
    const std::unique_ptr<char, CplFree> text(raw);
    if (result == OGRERR_NONE) *wkt = text ? QString::fromUtf8(text.get()) : QString();
    return result;
}

QString prettyWktFromWkt(const QString& wkt)
{
    if (wkt.trimmed().isEmpty()) return {};
    OGRSpatialReference srs;
    const QByteArray text = wkt.toUtf8();
    // Silences GDAL's messages until the function returns; the caller learns of a failure by the
    // empty text.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    if (srs.importFromWkt(text.constData()) != OGRERR_NONE) return {};
    QString pretty;
    if (exportPrettyWkt(srs, &pretty) != OGRERR_NONE) return {};
    return pretty;
}
