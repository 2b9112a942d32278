/*
 * Tests the parts of the tile scheme that need no web view: splitting a request path into an
 * address, choosing the mime type, inflating compressed tiles and caching tiles by path. The cases
 * are mostly tables, with a gzip helper that makes the compressed input.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "preview/server/gdal_tile_address.h"
#include "preview/server/tile_cache.h"

namespace {

QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip header
    // and trailer in place of the zlib ones.
    deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room to
    // complete. The array is cut to total_out afterwards.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(GdalSchemeCore, AddressesTable)
{
    // Paths are read from the end: "/a/b/7/3/4/5.pbf.gz" gives 5 as y with all after the first dot
    // as extension, then x 4 and z 3. The 7 is skipped, and what remains, "a/b", is the uid, which
    // may hold slashes. A missing segment, a negative number or one too large for an int makes the
    // path invalid.
    const struct {
        const char* path;
        bool valid;
        const char* uid;
        int z, x, y;
        const char* ext;
    } cases[] = {
        {"/abc/7/3/4/5.png", true, "abc", 3, 4, 5, "png"},
        {"/abc/8/3/4/5.png", true, "abc", 3, 4, 5, "png"},
        {"/a/b/7/3/4/5.pbf.gz", true, "a/b", 3, 4, 5, "pbf.gz"},
        {"/abc/3/4/5.png", false, "", 0, 0, 0, ""},
        {"/abc/7/3/4/99999999999.png", false, "", 0, 0, 0, ""},
        {"/abc/7/3/4/-5.png", false, "", 0, 0, 0, ""},
        {"", false, "", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<GdalTileAddress> address = parseGdalTilePath(QString::fromLatin1(c.path));
        ASSERT_EQ(address.has_value(), c.valid);
        if (!address) continue;
        EXPECT_EQ(address->uid, c.uid);
        EXPECT_EQ(address->z, c.z);
        EXPECT_EQ(address->x, c.x);
        EXPECT_EQ(address->y, c.y);
        EXPECT_EQ(address->extension, c.ext);
    }
}

TEST(GdalSchemeCore, MimeTypes)
{
    EXPECT_EQ(gdalTileMimeType("pbf"), "application/x-protobuf");
    EXPECT_EQ(gdalTileMimeType("pbf.gz"), "application/x-protobuf");
    EXPECT_EQ(gdalTileMimeType("png"), "image/png");
    EXPECT_EQ(gdalTileMimeType("jpg"), "image/jpg");
    // The extension is copied as written, so an upper-case PBF falls through to the image type.
    EXPECT_EQ(gdalTileMimeType("PBF"), "image/PBF");
}

TEST(GdalSchemeCore, InflatingTable)
{
    const QByteArray tile(5000, 'v');
    const QByteArray compressed = gzip(tile);
    // Input that is not a complete gzip stream comes back unchanged and is not an error.
    const struct {
        const char* what;
        QByteArray input;
        std::optional<QByteArray> output;
    } cases[] = {
        {"gzip stream", compressed, tile},
        {"plain bytes", "plain tile bytes", QByteArray("plain tile bytes")},
        {"cut short", compressed.left(compressed.size() / 2), compressed.left(compressed.size() / 2)},
        {"damaged", QByteArray("\x1f\x8b\x08\x00garbage", 12), QByteArray("\x1f\x8b\x08\x00garbage", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inflateVectorTile(c.input), c.output);
    }
    // A small stream that inflates beyond the limit fails.
    const QByteArray bomb = gzip(QByteArray(2 * 1024 * 1024, '\0'));
    EXPECT_LT(bomb.size(), 10 * 1024);
    // An empty result is kept for output over the limit: 2 MiB of zeros against a limit of 1 MiB.
    // The default limit lets the same stream through.
    EXPECT_EQ(inflateVectorTile(bomb, 1024 * 1024), std::nullopt);
    EXPECT_EQ(inflateVectorTile(bomb)->size(), 2 * 1024 * 1024);
}

TEST(GdalSchemeCore, CacheByPathAndUid)
{
    TileCache cache;
    cache.insert("/a/1/0/0/0.png", "a1");
    // The cache is keyed by path alone; recordUid ties the path to a uid so that removeUid can
    // find it.
    cache.recordUid("a", "/a/1/0/0/0.png");
    cache.insert("/b/1/0/0/0.png", "b1");
    cache.recordUid("b", "/b/1/0/0/0.png");
    EXPECT_EQ(cache.find("/a/1/0/0/0.png"), QByteArray("a1"));
    EXPECT_EQ(cache.find("/a/2/0/0/0.png"), std::nullopt);
    cache.removeUid("a");
    EXPECT_EQ(cache.find("/a/1/0/0/0.png"), std::nullopt);
    EXPECT_EQ(cache.find("/b/1/0/0/0.png"), QByteArray("b1"));
    // One tile is left at this point, so maxTiles more go one over the limit. Only the oldest,
    // that of b, is pushed out, and "0" stays.
    for (int i = 0; i < TileCache::maxTiles; ++i) cache.insert(QString::number(i), "x");
    EXPECT_EQ(cache.find("/b/1/0/0/0.png"), std::nullopt);
    EXPECT_EQ(cache.find("0"), QByteArray("x"));
}

}  // namespace
