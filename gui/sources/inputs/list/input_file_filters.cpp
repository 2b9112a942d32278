/*
 * Builds the filter text of a file dialog from fixed tables. inputFileFilterEntries picks the
 * tables by number, patternsOf cuts the wildcards out of the chosen entries, and inputFileFilter
 * sets a summary of them in front. The entry texts are thus both shown and parsed: an entry whose
 * parentheses do not begin with "*." adds nothing to the summary.
 */
#include "sources/inputs/list/input_file_filters.h"

#include <QRegularExpression>

namespace {

const QStringList rasterEntries{
    QStringLiteral("TIFF / BigTIFF / GeoTIFF (*.tif *.tiff)"),
    QStringLiteral("JPEG2000 - JPEG 2000 (*.jp2 *.j2k)"),
    QStringLiteral("MrSID - Multi-resolution Seamless Image Database (*.sid)"),
    QStringLiteral("ECW - ERMapper Compressed Wavelets (*.ecw)"),
    QStringLiteral("PDF - GeoPDF or maps in PDF (*.pdf)"),
    QStringLiteral("BLX - Magellan BLX Topo File Format (*.blx)"),
    QStringLiteral("BMP - Microsoft Windows Device Independent Bitmap (*.bmp)"),
    QStringLiteral("BSB - Nautical Chart Format (*.kap)"),
    QStringLiteral("EIR - Erdas Imagine Raw (*.raw)"),
    QStringLiteral("GIF - Graphics Interchange Format (*.gif)"),
    QStringLiteral("GRIB - General Regularly-distributed Information in Binary form (*.grib *)"),
    QStringLiteral("HFA - Erdas Imagine Images (*.img)"),
    QStringLiteral("INGR - Intergraph Raster Format (*.cit *.rgb)"),
    QStringLiteral("JPEG - Joint Photographic Experts Group JFIF (*.jpg *.jpeg)"),
    QStringLiteral("NDF - NLAPS Data Format (*.h1 *.h2 *.hd)"),
    QStringLiteral("MFF - Vexcel MFF Raster (*.hdr)"),
    QStringLiteral("MRF - Meta Raster Format (*.mrf)"),
    QStringLiteral("NITF - National Imagery Transmission Format (*.ntf *.nitf)"),
    QStringLiteral("PNG - Portable Network Graphics (*.png)"),
    QStringLiteral("OZI - OZF2/OZFX3 raster datasets (*.ozf2 *.ozfx3)"),
    QStringLiteral("VRT - GDAL Virtual Raster (*.vrt)"),
    QStringLiteral("WMS - GDAL driver for OGC Web Map Server (*.wms)"),
};

const QStringList vectorEntries{
    QStringLiteral("CSV - Comma Separated Values (*.csv)"),
    QStringLiteral("GeoJSON - GeoJSON geometry vectors (*.geojson *.json)"),
    QStringLiteral("GPKG - OGC GeoPackage (*.gpkg)"),
    QStringLiteral("GPX - GPS Exchange Format (*.gpx)"),
    QStringLiteral("KML - Keyhole Markup Language (*.kml)"),
    QStringLiteral("OSM PBF - OpenStreetMap PBF (*.pbf *.osm)"),
    QStringLiteral("SHP - ESRI Shapefiles (*.shp)"),
    QStringLiteral("SQLite - SQLite / Spatialite RDBMS  (*.sqlite *.db *.db3 *.s3db)"),
    QStringLiteral("VRT - GDAL Virtual Raster (*.vrt)"),
};

const QStringList packageEntries{
    QStringLiteral("GPKG - OGC GeoPackage (*.gpkg)"),
    QStringLiteral("MBTiles (*.mbtiles)"),
};

const QStringList taskEntries{QStringLiteral("Velmora Engine task (*.vlp)")};

// Every pattern of the entries, each once, in order of first appearance.
QStringList patternsOf(const QStringList& entries)
{
    // The greedy ".+" runs to the closing parenthesis, so group 1 holds the whole list in one
    // piece: "(*.tif *.tiff)" captures "*.tif *.tiff", which the split below turns into two
    // patterns.
    static const QRegularExpression inParentheses(QStringLiteral("\\((\\*\\..+ ?)+\\)"));
    QStringList patterns;
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = inParentheses.match(entry);
        if (match.hasMatch()) patterns += match.captured(1).split(QLatin1Char(' '));
    }
    patterns.removeDuplicates();
    return patterns;
}

}  // namespace

QStringList inputFileFilterEntries(int type)
{
    switch (type) {
    case 0: return rasterEntries;
    case 1: return vectorEntries;
    case 2: return packageEntries;
    case 3: return taskEntries;
    // The task entry is left out. The VRT and GPKG entries occur in two tables each and are listed
    // twice here, though the summary names their patterns once.
    case 4: return rasterEntries + vectorEntries + packageEntries;
    default: return {};
    }
}

QString inputFileFilter(int type)
{
    QStringList entries = inputFileFilterEntries(type);
    // The GRIB entry brings a bare "*", which would make the summary accept every file. It is
    // removed by its surrounding spaces, so this works only while other patterns stand before and
    // after it: "*.grib * *.img" becomes "*.grib *.img".
    const QString patterns = patternsOf(entries).join(QLatin1Char(' ')).replace(
        QStringLiteral(" * "), QStringLiteral(" "));
    // Added only after the patterns were collected, and placed first because a file dialog
    // preselects its first filter.
    entries.prepend(QStringLiteral("All supported files (%1)").arg(patterns));
    entries.append(QStringLiteral("All files (*)"));
    return entries.join(QStringLiteral(";;"));
}
