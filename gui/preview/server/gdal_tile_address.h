#pragma once
// The pure parts of the "gdal" scheme: the tile address
// gdal://tile/<uid>/<stamp>/<z>/<x>/<y>.<ext>, the content type of an
// extension, and inflating compressed vector tiles.

#include <QByteArray>
#include <QString>

#include <optional>

struct GdalTileAddress {
    QString uid;
    QString stamp;
    int z = 0;
    int x = 0;
    int y = 0;
    QString extension;
};

// The address in a decoded URL path; none when the path has another form or
// a number does not fit a 32-bit integer.
std::optional<GdalTileAddress> parseGdalTilePath(const QString& path);

// "application/x-protobuf" for "pbf" and "pbf.gz", else "image/<ext>".
QString gdalTileMimeType(const QString& extension);

// The bytes inflated when they are a complete zlib or gzip stream whose
// output stays within `limit` bytes; the bytes as they are when they are not
// compressed or the stream is damaged or cut short; none when the output
// would exceed the limit.
std::optional<QByteArray> inflateVectorTile(const QByteArray& bytes, qint64 limit = 64 * 1024 * 1024);
