/*
 * Works on gdal tile addresses and vector tile bytes without shared state: a URL path is split
 * into its parts, an extension is turned into a content type, and compressed bytes are unpacked up
 * to a size limit. Each function can be called alone and from different threads.
 */
#include "preview/server/gdal_tile_address.h"

#include <QRegularExpression>

#include <zlib.h>

std::optional<GdalTileAddress> parseGdalTilePath(const QString& path)
{
    // The first group is greedy, so further slashes fall into the uid: "/a/b/170/3/4/2.pbf.gz"
    // gives uid "a/b", stamp "170", z 3, x 4, y 2 and extension "pbf.gz".
    static const QRegularExpression form(QStringLiteral("\\/(.*)\\/(\\d+)\\/(\\d+)\\/(\\d+)\\/(\\d+)\\.(.*)"));
    const QRegularExpressionMatch match = form.match(path);
    if (!match.hasMatch()) return std::nullopt;
    GdalTileAddress address;
    address.uid = match.captured(1);
    address.stamp = match.captured(2);
    bool ok[3] = {};
    address.z = match.captured(3).toInt(&ok[0]);
    address.x = match.captured(4).toInt(&ok[1]);
    address.y = match.captured(5).toInt(&ok[2]);
    // The pattern admits digits of unlimited length, so 2147483648 matches but fails toInt. The
    // stamp stays text and has no such bound.
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    address.extension = match.captured(6);
    return address;
}

QString gdalTileMimeType(const QString& extension)
{
    if (extension == QLatin1String("pbf") || extension == QLatin1String("pbf.gz"))
        return QStringLiteral("application/x-protobuf");
    return QStringLiteral("image/%1").arg(extension);
}

std::optional<QByteArray> inflateVectorTile(const QByteArray& bytes, qint64 limit)
{
    z_stream stream{};
    // 47 is 32 + 15: zlib detects a zlib or gzip header by itself and uses its largest window.
    if (inflateInit2(&stream, 47) != Z_OK) return bytes;
    QByteArray output;
    unsigned char piece[1024];
    int result = Z_OK;
    qsizetype fed = 0;
    while (result != Z_STREAM_END && fed < bytes.size()) {
        const qsizetype size = std::min<qsizetype>(1024, bytes.size() - fed);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + fed));
        stream.avail_in = uInt(size);
        fed += size;
        do {
            stream.next_out = piece;
            stream.avail_out = sizeof piece;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR
                || result == Z_STREAM_ERROR) {
                inflateEnd(&stream);
                return bytes;
            }
            output.append(reinterpret_cast<const char*>(piece), qsizetype(sizeof piece - stream.avail_out));
            // Checked after each piece, so the output passes the limit by at most 1024 bytes
            // before the stream is dropped; exactly `limit` bytes are still accepted.
            if (output.size() > limit) {
                inflateEnd(&stream);
                return std::nullopt;
            }
        } while (stream.avail_out == 0 && result != Z_STREAM_END);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? output : bytes;
}
