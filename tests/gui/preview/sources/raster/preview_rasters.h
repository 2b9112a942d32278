/*
 * Writes a raster whose band count, type and values follow from the chosen kind, and turns tile
 * bytes back into an image. Pixels go in band by band, one row at a time, and the alpha marking or
 * the palette is added afterwards. Since each value is a simple function of band, column and row,
 * a test can work out the expected colour of any tile pixel by hand.
 */
#pragma once
// Small rasters for the preview tests, written with GDAL: an RGB gradient
// (red = column / 4, green = row / 4, blue 200) and rasters of one value per
// band in the other colour layouts the preview must show as the render does.

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gdal_priv.h>

#include <string>
#include <vector>

namespace previewtest {

enum class Kind { Gradient, Grey, GreyAlpha, Palette, UInt16, FiveBands };

// Georeferenced in EPSG:4326 so that it also opens as an input.
inline std::string writeRaster(const std::string& path, int width, int height, Kind kind)
{
    struct Layout {
        int bands;
        GDALDataType type;
    };
    const Layout layout = kind == Kind::Grey || kind == Kind::Palette ? Layout{1, GDT_Byte}
                          : kind == Kind::GreyAlpha                   ? Layout{2, GDT_Byte}
                          : kind == Kind::UInt16                      ? Layout{1, GDT_UInt16}
                          : kind == Kind::FiveBands                   ? Layout{5, GDT_Byte}
                                                                      : Layout{3, GDT_Byte};
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), width, height, layout.bands, layout.type, nullptr));
    // The origin is 10 east, 46 north, and a pixel is 1 / width by 1 / height degrees, so a raster
    // of any size covers exactly one degree each way. The last step is negative because rows run
    // southwards.
    double transform[6] = {10, 1.0 / width, 0, 46, 0, -1.0 / height};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference srs;
    srs.importFromEPSG(4326);
    dataset->SetSpatialRef(&srs);
    // One 16-bit row serves all kinds, and GDAL converts it to the band's type on writing. Values
    // above 255 are clamped in byte bands, so the gradient stays exact up to column or row 1023.
    std::vector<uint16_t> line(static_cast<size_t>(width));
    for (int band = 1; band <= layout.bands; ++band) {
        GDALRasterBand* raster = dataset->GetRasterBand(band);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // The default of ten times the band number remains for FiveBands: 10, 20, 30, 40
                // and 50.
                uint16_t value = uint16_t(band * 10);
                if (kind == Kind::Gradient) value = band == 1 ? column / 4 : band == 2 ? row / 4 : 200;
                if (kind == Kind::Grey) value = 77;
                if (kind == Kind::GreyAlpha) value = band == 1 ? 77 : 100;
                if (kind == Kind::Palette) value = 1;
                if (kind == Kind::UInt16) value = 1000;
                line[size_t(column)] = value;
            }
            // An empty path tells the caller that a write failed.
            if (raster->RasterIO(GF_Write, 0, row, width, 1, line.data(), width, 1, GDT_UInt16, 0, 0) != CE_None) return {};
        }
    }
    if (kind == Kind::GreyAlpha) dataset->GetRasterBand(2)->SetColorInterpretation(GCI_AlphaBand);
    if (kind == Kind::Palette) {
        GDALColorTable table;
        const GDALColorEntry black{0, 0, 0, 255};
        const GDALColorEntry colour{10, 20, 30, 255};
        table.SetColorEntry(0, &black);
        table.SetColorEntry(1, &colour);
        dataset->GetRasterBand(1)->SetColorTable(&table);
    }
    // The dataset is closed as the function returns, which flushes it, so the caller gets the path
    // of a complete file.
    return path;
}

// Missing bytes and bytes that are no PNG both give a null image. The fixed format keeps alpha
// separate from the colour, so a half transparent grey such as 77 at alpha 100 compares exactly.
inline QImage decode(const QByteArray* bytes)
{
    return bytes ? QImage::fromData(*bytes, "PNG").convertToFormat(QImage::Format_RGBA8888) : QImage();
}

inline QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

}  // namespace previewtest
