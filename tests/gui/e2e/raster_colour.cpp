/*
 * Writes a georeferenced GeoTIFF of a single colour through GDAL and reads colours back from tiles
 * and pictures. Tiles are found by listing a folder, then judged by their centre pixel; pictures
 * are judged by counting the pixels close to a colour. Both GDAL functions hold a DriverFileScope
 * while they touch files and register the drivers themselves, so they need no set-up call.
 */
#include "e2e/raster_colour.h"
#include "tools/main_thread_guard/driver_scope.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include <QDirIterator>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

namespace e2e {

namespace {

constexpr int rasterWidth = 1000;
constexpr int rasterHeight = 600;

// GDAL's dataset handle is a plain void pointer, so unique_ptr needs this deleter; closing also
// flushes what was written to the file.
struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// Writes the same one-row buffer to each line of the band and stops at the first failure. GDAL
// counts bands from 1.
bool fillBand(GDALDatasetH dataset, int band, int value)
{
    std::vector<unsigned char> row(rasterWidth, static_cast<unsigned char>(value));
    GDALRasterBandH handle = GDALGetRasterBand(dataset, band);
    for (int y = 0; y < rasterHeight; ++y)
        if (GDALRasterIO(handle, GF_Write, 0, y, rasterWidth, 1, row.data(), rasterWidth, 1, GDT_Byte, 0, 0) != CE_None)
            return false;
    return true;
}

}  // namespace

bool writeColourRaster(const QString& path, const QColor& colour)
{
    const DriverFileScope scenarioFiles;
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    Dataset dataset(driver ? GDALCreate(driver, path.toUtf8().constData(), rasterWidth, rasterHeight, 3, GDT_Byte,
                                        nullptr)
                           : nullptr);
    if (!dataset) {
        std::cerr << "e2e: GDAL cannot write " << path.toStdString() << '\n';
        return false;
    }
    // One degree of longitude by 0.6 of latitude in central Europe.
    std::array<double, 6> transform = {14.0, 1.0 / rasterWidth, 0, 50.0, 0, -0.6 / rasterHeight};
    // Both pixel steps are 0.001 degree (1/1000 and 0.6/600). The latitude step is negative
    // because rows run from north to south, here from 50.0 down to 49.4.
    GDALSetGeoTransform(dataset.get(), transform.data());
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(dataset.get(), wkt);
    // The WKT string was allocated by GDAL, so it must go back through CPLFree.
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return fillBand(dataset.get(), 1, colour.red()) && fillBand(dataset.get(), 2, colour.green()) &&
           fillBand(dataset.get(), 3, colour.blue());
}

// The tolerance is inclusive and applies to each channel alone; alpha is not compared.
bool sameColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int pixelsOfColour(const QImage& image, const QColor& colour)
{
    // In this format each pixel is one QRgb, which the cast of the scan line below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (sameColour(QColor::fromRgb(line[x]), colour)) ++count;
    }
    return count;
}

QStringList tileFiles(const QString& folder)
{
    QStringList tiles;
    QDirIterator files(folder, {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.webp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) tiles << files.next();
    // QDirIterator promises no order; sorting makes the list repeatable.
    tiles.sort();
    return tiles;
}

// Returns an invalid QColor when the file cannot be opened, has no bands or cannot be read.
QColor centreColour(const QString& path)
{
    const DriverFileScope driver;  // the scenario's own files
    GDALAllRegister();
    Dataset dataset(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!dataset || GDALGetRasterCount(dataset.get()) < 1) return {};
    // Integer division: a 256 pixel wide tile is read at column 128.
    const int x = GDALGetRasterXSize(dataset.get()) / 2;
    const int y = GDALGetRasterYSize(dataset.get()) / 2;
    const int bands = GDALGetRasterCount(dataset.get());
    std::array<int, 4> values{};
    for (int band = 0; band < std::min(bands, 4); ++band) {
        unsigned char value = 0;
        if (GDALRasterIO(GDALGetRasterBand(dataset.get(), band + 1), GF_Read, x, y, 1, 1, &value, 1, 1, GDT_Byte, 0,
                         0) != CE_None)
            return {};
        values[band] = value;
    }
    // Paletted tiles (PNG8) hold an index into their colour table.
    if (GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(dataset.get(), 1))) {
        const GDALColorEntry* entry = GDALGetColorEntry(table, values[0]);
        if (!entry) return {};
        return QColor(entry->c1, entry->c2, entry->c3, entry->c4);
    }
    // One or two bands are taken as grey, so a second band is ignored.
    if (bands < 3) return QColor(values[0], values[0], values[0]);
    return QColor(values[0], values[1], values[2], bands >= 4 ? values[3] : 255);
}

}  // namespace e2e
