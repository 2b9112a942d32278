#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "job/schemes/bounds.h"
#include "job/tiling_job.h"
#include "render/merge/merge_testing.h"
#include "render/merge/tile_merge.h"
#include "render/merge/tile_merge_metadata.h"
#include "render/sqlite/store_file_facts.h"
#include "render/sqlite/tile_store.h"
#include "testkit/image_decoding.h"
#include "testkit/prepared_job.h"
#include "velmora_config.h"

namespace {

using namespace merge_testing;
using sqlite_testing::Inspector;

const Area kBaseArea{-40, 0, 40, 60};
const Area kDetailArea{0, -20, 60, 40};
// Tile z4 x8 y7 (XYZ; stored row 8 in MBTiles) lies inside both areas.
const Address kOverlap{4, 8, 8};
const char kOverlapId[] = "4/8/7";

const std::vector<int> kRed{200, 30, 30};
const std::vector<int> kGreen{30, 200, 30};
const std::vector<int> kBlue{30, 30, 200};
const std::vector<int> kHalfBlue{30, 30, 200, 128};

// The build's own version, as renders write it.
const char kMergeGenerator[] = "Velmora Engine " VELMORA_VERSION_TEXT " Merge MBTiles";

// The colour at the tile's centre.
std::vector<int> centreColour(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> rgba;
    const std::string kind = decoding::sniff(bytes);
    if (kind == "jpeg") rgba = decoding::readJpeg(bytes).rgba;
    else if (kind == "png") rgba = decoding::readPng(bytes).rgba;
    if (rgba.size() != 256 * 256 * 4) return {};
    const size_t at = (128 * 256 + 128) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

Address firstAddressAtZoom(const std::set<Address>& addresses, int zoom)
{
    for (const Address& address : addresses) {
        if (std::get<0>(address) == zoom) return address;
    }
    ADD_FAILURE() << "no tile at zoom " << zoom;
    return {};
}

class TileMerge : public testing::Test {
public:
    std::string store(const std::string& name, const Area& area, const std::vector<int>& colour,
                      const std::vector<std::string>& options)
    {
        return colourStore(folder, name, area, colour, options);
    }
    // An opaque red JPEG baselayer, zooms 2 to 4.
    std::string jpegBase(const std::string& name = "base.mbtiles")
    {
        return store(name, kBaseArea, kRed, {"-f", "jpg", "-zoom", "2", "4"});
    }
    // A half-transparent blue PNG32 overlay, zooms 2 to 5.
    std::string pngDetail(const std::string& name = "detail.mbtiles")
    {
        return store(name, kDetailArea, kHalfBlue, {"-f", "png32", "-zoom", "2", "5"});
    }

    // The base's tile at kOverlap becomes a gap pointing at the background.
    static void makeGap(const std::string& base)
    {
        ASSERT_EQ(Inspector(base).execute(std::string("UPDATE map SET tile_id = 'background' WHERE zoom_level = 4 AND "
                                                      "tile_column = 8 AND tile_row = 8; DELETE FROM images WHERE "
                                                      "tile_id = '") +
                                          kOverlapId + "';"),
                  SQLITE_OK);
    }

    int merge(const std::string& base, const std::vector<std::string>& details,
              const std::function<void(TilingJob&)>& configure = nullptr)
    {
        TilingJob job;
        if (configure) configure(job);
        const int kind = tileStoreKindForPath(base);
        clearError(&error);
        std::unique_ptr<TileStore> opened;
        if (TileStore::open(&opened, base, kTileStoreRead | kTileStoreWrite | kTileStoreMerge, kind, &error) != 0) {
            ADD_FAILURE() << errorMessage(&error);
            return -99;
        }
        std::vector<const char*> paths;
        for (const std::string& detail : details) paths.push_back(detail.c_str());
        const int result = mergeTileStores(job, *opened, static_cast<int>(paths.size()), paths.data(), &error);
        ErrorInfo closing;
        EXPECT_EQ(TileStore::close(opened, false, &closing), 0) << errorMessage(&closing);
        return result;
    }

    fixtures::TempFolder folder;
    ErrorInfo error;
};

TEST_F(TileMerge, DetailTilesAreAddedOrCompositedAndTheMetadataFollows)
{
    const std::string base = jpegBase();
    // Every channel of its own, unlike the base's: a mix-up of channels shows.
    const std::string detail = store("detail.mbtiles", kDetailArea, {0, 100, 255, 128}, {"-f", "png32", "-zoom", "2", "5"});
    const std::set<Address> baseBefore = addressesOf(base);
    const std::set<Address> detailTiles = addressesOf(detail);
    const auto baseMetadata = metadataOf(base);
    const auto detailMetadata = metadataOf(detail);
    ASSERT_TRUE(baseBefore.contains(kOverlap));
    ASSERT_TRUE(detailTiles.contains(kOverlap));

    ASSERT_EQ(merge(base, {detail}, [](TilingJob& job) { job.setThreadCount(3); }), 0) << errorMessage(&error);
    expectConsistent(base);

    const std::set<Address> after = addressesOf(base);
    int added = 0;
    for (const Address& address : detailTiles) {
        ASSERT_TRUE(after.contains(address));
        if (baseBefore.contains(address)) continue;
        EXPECT_EQ(tileBytes(base, address), tileBytes(detail, address));  // added unchanged
        ++added;
    }
    EXPECT_GT(added, 0);
    for (const Address& address : baseBefore) EXPECT_TRUE(after.contains(address));

    // Half-transparent blue over red, encoded as the base's JPEG: each
    // channel is detail x 128/255 + base x 127/255.
    const std::vector<uint8_t> merged = tileBytes(base, kOverlap);
    EXPECT_EQ(decoding::sniff(merged), "jpeg");
    const std::vector<int> colour = centreColour(merged);
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_NEAR(colour[0], 100, 4);  // 0 over 200
    EXPECT_NEAR(colour[1], 65, 4);   // 100 over 30
    EXPECT_NEAR(colour[2], 143, 4);  // 255 over 30

    const auto metadata = metadataOf(base);
    EXPECT_EQ(metadata.at("format"), "hybrid");  // PNG details kept without -reencode
    EXPECT_EQ(metadata.at("minzoom"), "2");
    EXPECT_EQ(metadata.at("maxzoom"), "5");
    EXPECT_EQ(metadata.at("generator"), kMergeGenerator);
    Bounds expected = boundsOf(baseMetadata.at("bounds"));
    expected.unionWrapped(boundsOf(detailMetadata.at("bounds")), {-180, -90, 180, 90});
    EXPECT_EQ(metadata.at("bounds"),
              formatText("%f,%f,%f,%f", expected.minX, expected.minY, expected.maxX, expected.maxY));
    EXPECT_EQ(metadata.at("center"), formatText("%f,%f,%f", expected.centerX(), expected.centerY(), 3.0));
    EXPECT_EQ(metadata.at("type"), baseMetadata.at("type"));
    EXPECT_EQ(metadata.at("name"), baseMetadata.at("name"));
}

TEST_F(TileMerge, OpaqueDetailReplacesTheBaseImageInPlace)
{
    const std::string base = store("base.mbtiles", kBaseArea, kGreen, {"-f", "png32", "-zoom", "2", "4"});
    const std::string detail = store("detail.mbtiles", kDetailArea, kBlue, {"-f", "png32", "-zoom", "2", "4"});
    ASSERT_EQ(Inspector(detail).text(std::string("SELECT COUNT(*) FROM images_transparency WHERE tile_id = '") +
                                     kOverlapId + "'"),
              "0");  // an opaque tile
    const std::set<Address> baseBefore = addressesOf(base);
    const long long imagesBefore = Inspector(base).number("SELECT COUNT(*) FROM images");
    int detailOnly = 0;
    for (const Address& address : addressesOf(detail)) detailOnly += baseBefore.contains(address) ? 0 : 1;

    ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);
    expectConsistent(base);
    EXPECT_EQ(tileBytes(base, kOverlap), tileBytes(detail, kOverlap));
    Inspector merged(base);
    EXPECT_EQ(merged.text("SELECT tile_id FROM map WHERE zoom_level = 4 AND tile_column = 8 AND tile_row = 8"),
              kOverlapId);
    EXPECT_EQ(merged.number("SELECT COUNT(*) FROM images"), imagesBefore + detailOnly);
    EXPECT_EQ(metadataOf(base).at("format"), "png");  // same format and type: no hybrid
}

TEST_F(TileMerge, BaseGapTakesTheDetailImageWithItsTransparency)
{
    const std::string base = jpegBase();
    const std::string detail = pngDetail();
    makeGap(base);
    ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);
    expectConsistent(base);
    Inspector merged(base);
    EXPECT_EQ(merged.text("SELECT tile_id FROM map WHERE zoom_level = 4 AND tile_column = 8 AND tile_row = 8"),
              kOverlapId);
    EXPECT_EQ(tileBytes(base, kOverlap), tileBytes(detail, kOverlap));
    EXPECT_EQ(merged.text(std::string("SELECT transparency FROM images_transparency WHERE tile_id = '") + kOverlapId +
                          "'"),
              "0");
}

TEST_F(TileMerge, OtherFormatMakesTheBaseHybridUnlessReencoded)
{
    struct Case {
        bool reencode;
        bool webp;             // -f webp32
        const char* format;    // the base's format afterwards
        const char* addedAs;   // what a detail-only tile is stored as
        const char* transparencyRows;  // of that tile
    };
    // Re-encoded in another format than the base's, the base holds two.
    const Case cases[] = {
        {false, false, "hybrid", "png", "1"}, {true, false, "jpg", "jpeg", "0"}, {true, true, "hybrid", "webp", "1"}};
    for (const Case& c : cases) {
        const std::string suffix = std::string(c.reencode ? "-reencoded" : "-kept") + (c.webp ? "-webp" : "");
        const std::string base = jpegBase("base" + suffix + ".mbtiles");
        const std::string detail = pngDetail("detail" + suffix + ".mbtiles");
        const Address added = firstAddressAtZoom(addressesOf(detail), 5);
        ASSERT_EQ(merge(base, {detail},
                        [&](TilingJob& job) {
                            job.setMergeReencode(c.reencode ? 1 : 0);
                            if (c.webp)
                                job.setTileFormat({TileFormatSelection::Transparent, kFormatWebp32, kFormatWebp32});
                        }),
                  0)
            << errorMessage(&error);
        EXPECT_EQ(metadataOf(base).at("format"), c.format);
        EXPECT_EQ(decoding::sniff(tileBytes(base, added)), c.addedAs);
        const std::string id = formatText("%d/%d/%d", std::get<0>(added), std::get<1>(added),
                                          (1 << std::get<0>(added)) - 1 - std::get<2>(added));
        EXPECT_EQ(Inspector(base).text("SELECT COUNT(*) FROM images_transparency WHERE tile_id = '" + id + "'"),
                  c.transparencyRows)
            << id;
    }
}

// With -reencode every detail tile the merge keeps, whether it fills an
// address the base lacks, a background gap of the base or replaces a base
// image, is stored in the merge's format; a detail that differs from the
// base in its format only, or in its type only, is re-encoded too.
TEST_F(TileMerge, ReencodeStoresEveryKeptDetailTileInTheMergeFormat)
{
    struct Case {
        const char* name;
        std::vector<std::string> baseOptions;
        std::vector<std::string> detailOptions;
        std::vector<int> detailColour;
        const char* detailType;   // written over the detail's own
        const char* reencodedAs;  // layout of every detail tile in the base
        std::vector<int> gapColour;  // of the re-encoded tile at the gap
        const char* keptFormat;   // the base's format without -reencode
    };
    const Case cases[] = {
        // A JPEG detail (rendered as a baselayer, which no merge takes, and
        // described as an overlay) into a png32 base: PNG without alpha.
        {"format only", {"-f", "png32", "-zoom", "2", "4"}, {"-f", "jpg", "-zoom", "2", "5"}, kBlue, "overlay",
         "png2", {30, 30, 200}, "hybrid"},
        // A png32 overlay into a png24 baselayer: composited over white.
        {"type only", {"-f", "png24", "-zoom", "2", "4"}, {"-f", "png32", "-zoom", "2", "5"}, kHalfBlue, nullptr,
         "png2", {142, 142, 227}, "png"},
    };
    for (const Case& c : cases) {
        for (const bool reencode : {false, true}) {
            const std::string label = std::string(c.name) + (reencode ? ", re-encoded" : ", kept");
            SCOPED_TRACE(label);
            const std::string base = store("base " + label + ".mbtiles", kBaseArea, kGreen, c.baseOptions);
            const std::string detail = store("detail " + label + ".mbtiles", kDetailArea, c.detailColour,
                                             c.detailOptions);
            if (c.detailType) {
                ASSERT_EQ(Inspector(detail).execute(std::string("UPDATE metadata SET value = '") + c.detailType +
                                                    "' WHERE name = 'type'"),
                          SQLITE_OK);
            }
            makeGap(base);
            const std::string baseFormat = metadataOf(base).at("format");
            const std::set<Address> baseTiles = addressesOf(base);
            const std::set<Address> detailTiles = addressesOf(detail);
            ASSERT_EQ(merge(base, {detail}, [&](TilingJob& job) { job.setMergeReencode(reencode ? 1 : 0); }), 0)
                << errorMessage(&error);
            expectConsistent(base);

            int added = 0;
            for (const Address& address : detailTiles) {
                const std::vector<uint8_t> merged = tileBytes(base, address);
                if (reencode) {
                    EXPECT_EQ(layoutOf(merged), c.reencodedAs) << std::get<0>(address) << "/" << std::get<1>(address);
                } else if (!baseTiles.contains(address)) {
                    EXPECT_EQ(merged, tileBytes(detail, address));  // added or filling the gap, unchanged
                }
                added += baseTiles.contains(address) ? 0 : 1;
            }
            EXPECT_GT(added, 1);
            if (reencode) {
                const std::vector<int> colour = centreColour(tileBytes(base, kOverlap));
                ASSERT_EQ(colour.size(), 4u);
                for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(colour[i], c.gapColour[i], 4) << i;
            }
            EXPECT_EQ(metadataOf(base).at("format"), reencode ? baseFormat : c.keptFormat);
        }
    }
}

TEST_F(TileMerge, RefusedOrFailingDetailLeavesTheBaseAsItWas)
{
    struct Case {
        const char* name;
        std::function<std::string(TileMerge&)> makeDetail;
        int code;
        const char* message;
        const char* reason;  // after the named store's path; empty: none
        std::function<void(const std::string&)> craftBase = nullptr;
        bool namesBase = false;  // else the detail
    };
    const Case cases[] = {
        {"baselayer",
         [](TileMerge& t) {
             return t.store("baselayer.mbtiles", kDetailArea, kBlue, {"-f", "jpg", "-zoom", "2", "5"});
         },
         14, "Can't merge MBTiles with baselayer type.", ""},
        {"geopackage",
         [](TileMerge& t) {
             return t.store("detail.gpkg", kDetailArea, kHalfBlue, {"-f", "png32", "-zoom", "2", "5"});
         },
         17, "Cannot merge GeoPackage into MBTiles!", ""},
        {"profile",
         [](TileMerge& t) {
             const std::string detail = t.pngDetail("geodetic.mbtiles");
             Inspector(detail).execute("UPDATE metadata SET value = 'geodetic' WHERE name = 'profile'");
             return detail;
         },
         15, "Can't merge MBTiles with different profiles: master mercator != detail geodetic.", ""},
        {"tile size",  // recorded only in the tiles themselves
         [](TileMerge& t) {
             return t.store("small.mbtiles", kDetailArea, kHalfBlue,
                            {"-f", "png32", "-zoom", "2", "4", "-tile_size", "256", "200"});
         },
         20, "Cannot merge MBTiles with different tile size (256x256 != 256x200)!", ""},
        {"scale and tile size",
         [](TileMerge& t) {
             return t.store("retina.mbtiles", kDetailArea, kHalfBlue, {"-f", "png32", "-zoom", "2", "3", "-scale", "2"});
         },
         20, "Cannot merge MBTiles with different scale (1.0000 != 2.0000) and tile size (256x256 != 512x512)!", ""},
        {"broken tile",  // fails while the workers are writing
         [](TileMerge& t) {
             const std::string detail = t.pngDetail("broken.mbtiles");
             replaceImages(detail, {0, 1, 2, 3}, kOverlapId);
             return detail;
         },
         0, "Can't open detail tile in memory: 4/8/7", ": not a PNG, JPEG or WebP image"},
        {"truncated tile",  // its header opens, its pixels do not
         [](TileMerge& t) {
             const std::string detail = t.pngDetail("truncated.mbtiles");
             std::vector<uint8_t> bytes = tileBytes(detail, kOverlap);
             bytes.resize(bytes.size() / 2);
             replaceImages(detail, bytes, kOverlapId);
             return detail;
         },
         1, "Can't read detail tile: 4/8/7", ": Error while reading row 0: libpng: Read Error"},
        {"base tile no image",  // the detail's tile is composited over it
         [](TileMerge& t) { return t.pngDetail("over broken base.mbtiles"); }, 11,
         "Can't open master tile in memory: 4/8/7", ": not a PNG, JPEG or WebP image",
         [](const std::string& base) {
             const std::string id = Inspector(base).text(
                 "SELECT tile_id FROM map WHERE zoom_level = 4 AND tile_column = 8 AND tile_row = 8");
             replaceImages(base, {0, 1, 2, 3}, id);
         },
         true},
    };
    for (const Case& c : cases) {
        const std::string base = jpegBase(std::string("base-") + c.name + ".mbtiles");
        const std::string detail = c.makeDetail(*this);
        if (c.craftBase) c.craftBase(base);
        const auto metadataBefore = metadataOf(base);
        const std::set<Address> tilesBefore = addressesOf(base);
        const long long imagesBefore = Inspector(base).number("SELECT COUNT(*) FROM images");

        EXPECT_EQ(merge(base, {detail}, [](TilingJob& job) { job.setThreadCount(4); }), 1) << c.name;
        EXPECT_EQ(error.domain, 12) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        // The store at fault is named: the merge may have been given many.
        const std::string named = c.namesBase ? base : detail;
        EXPECT_EQ(std::string(errorMessage(&error)), c.message + ("\n'" + named + "'") + c.reason) << c.name;
        EXPECT_EQ(metadataOf(base), metadataBefore) << c.name;
        EXPECT_EQ(addressesOf(base), tilesBefore) << c.name;
        EXPECT_EQ(Inspector(base).number("SELECT COUNT(*) FROM images"), imagesBefore) << c.name;
        expectConsistent(base);
    }
}

// A store whose first tile claims a size that -tile_size refuses, whose
// zoom levels lie outside those a render writes or whose description is
// larger than any is refused before anything is read into memory of that
// size, walked or written, and named.
TEST_F(TileMerge, StoreWhoseTilesOrDescriptionClaimTooMuchIsRefused)
{
    enum Crafted { kBase = 1, kDetail = 2, kBoth = 3 };
    const std::vector<uint8_t> png = tileBytes(pngDetail("source.mbtiles"), kOverlap);
    ASSERT_EQ(decoding::sniff(png), "png");
    const auto tiles = [](std::vector<uint8_t> tile) {
        return [tile](const std::string& store) { replaceImages(store, tile); };
    };
    const auto sql = [](std::string statement) {
        return [statement](const std::string& store) { Inspector(store).execute(statement); };
    };
    const std::string refusal = " pixels; tile sets with even tile sizes from 16 to 4096 pixels can be merged.";
    const std::string zooms = "; tile sets with zoom levels from 0 to 27 can be merged.";
    const std::string beyond = " lies beyond any zoom level a tile set can have.";
    const std::string description = ": Its description holds more than 16 MB, the most a tile-set description may hold.";
    struct Case {
        const char* name;
        Crafted crafted;
        std::function<void(const std::string&)> craft;
        std::string refusal;  // after the refused store's path
    };
    const Case cases[] = {
        {"huge base", kBase, tiles(claimingSize(png, 16384, 16384)), ": Its tiles claim to be 16384x16384" + refusal},
        {"huge both", kBoth, tiles(claimingSize(png, 16384, 16384)), ": Its tiles claim to be 16384x16384" + refusal},
        {"largest header", kDetail, tiles(claimingSize(png, 65535, 65535)),
         ": Its tiles claim to be 65535x65535" + refusal},
        {"too wide", kDetail, tiles(claimingSize(png, 8192, 256)), ": Its tiles claim to be 8192x256" + refusal},
        {"too low", kDetail, tiles(claimingSize(png, 256, 8)), ": Its tiles claim to be 256x8" + refusal},
        {"odd", kDetail, tiles(claimingSize(png, 256, 255)), ": Its tiles claim to be 256x255" + refusal},
        {"empty", kDetail, tiles(claimingSize(png, 0, 0)), ": Its tiles claim to be 0x0" + refusal},
        {"no header", kDetail, tiles(std::vector<uint8_t>(png.begin(), png.begin() + 12)),
         ": Its first tile is not a readable image: libpng: Read Error"},
        // Gap filling walks every level from the least to the greatest.
        {"maxzoom", kDetail, sql("UPDATE metadata SET value = '2000000000' WHERE name = 'maxzoom'"),
         ": Its zoom levels run from 2 to 2000000000" + zooms},
        {"minzoom", kBase, sql("UPDATE metadata SET value = '-5' WHERE name = 'minzoom'"),
         ": Its zoom levels run from -5 to 4" + zooms},
        // Beyond any level an int holds: never wrapped round into one.
        {"maxzoom past an int", kDetail, sql("UPDATE metadata SET value = '2147483648' WHERE name = 'maxzoom'"),
         ": Its maxzoom \"2147483648\"" + beyond},
        {"maxzoom of 2^32", kDetail, sql("UPDATE metadata SET value = '4294967296' WHERE name = 'maxzoom'"),
         ": Its maxzoom \"4294967296\"" + beyond},
        {"maxzoom of -2^32", kBase, sql("UPDATE metadata SET value = '-4294967296' WHERE name = 'maxzoom'"),
         ": Its maxzoom \"-4294967296\"" + beyond},
        {"map rows", kDetail,  // no maxzoom row: the map's deepest level counts
         sql("DELETE FROM metadata WHERE name = 'maxzoom'; UPDATE map SET zoom_level = 28 WHERE zoom_level = 5"),
         ": Its zoom levels run from 2 to 28" + zooms},
        // A value far larger than any description: never loaded.
        {"huge value", kDetail,
         sql("UPDATE metadata SET value = hex(zeroblob(8500000)) WHERE name = 'description'"),
         description + "\nstring or blob too big"},
        {"many values", kBase,
         sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
             "INSERT INTO metadata (name, value) SELECT 'extra' || i, hex(zeroblob(500000)) FROM n"),
         description},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        const std::string base = jpegBase("base " + name + ".mbtiles");
        const std::string detail = pngDetail("detail " + name + ".mbtiles");
        if (c.crafted & kBase) c.craft(base);
        if (c.crafted & kDetail) c.craft(detail);
        const std::string imagesBefore = Inspector(base).text("SELECT group_concat(hex(tile_data)) FROM images");
        const auto metadataBefore = metadataOf(base);
        const std::set<Address> tilesBefore = addressesOf(base);

        const int result = merge(base, {detail}, [](TilingJob& job) { job.setThreadCount(4); });
        const bool baseRefused = c.crafted & kBase;  // the base is looked at first
        EXPECT_EQ(result, baseRefused ? -1 : 1) << name;
        EXPECT_EQ(std::string(hasError(&error) ? errorMessage(&error) : ""), (baseRefused ? base : detail) + c.refusal)
            << name;
        EXPECT_EQ(metadataOf(base), metadataBefore) << name;
        EXPECT_EQ(addressesOf(base), tilesBefore) << name;
        EXPECT_EQ(Inspector(base).text("SELECT group_concat(hex(tile_data)) FROM images"), imagesBefore) << name;
    }
}

// The merged tile set describes every level of the base and of the
// detail, whichever reaches lower or higher, also when another program
// wrote the detail's levels as decimals.
TEST_F(TileMerge, MergedLevelsRunFromTheLowestToTheHighestOfBoth)
{
    constexpr int kBaseMin = 2, kBaseMax = 4;  // jpegBase
    struct Case {
        const char* name;
        int detailMin, detailMax;
        bool decimals = false;  // the detail's rows written "3.0", as other programs write them
    };
    const Case cases[] = {
        {"lower", 0, 3},
        {"higher", 3, 6},
        {"both", 1, 5},
        {"within", 3, 3},
        {"lower as decimals", 0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = jpegBase(std::string("base ") + c.name + ".mbtiles");
        const std::string detail = store(std::string("detail ") + c.name + ".mbtiles", kDetailArea, kHalfBlue,
                                         {"-f", "png32", "-zoom", std::to_string(c.detailMin),
                                          std::to_string(c.detailMax)});
        if (c.decimals) {
            for (const auto& [key, level] : {std::pair{"minzoom", c.detailMin}, std::pair{"maxzoom", c.detailMax}})
                ASSERT_EQ(Inspector(detail).execute("UPDATE metadata SET value = '" + formatText("%d.0", level) +
                                                    "' WHERE name = '" + key + "'"),
                          SQLITE_OK);
        }
        ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);

        const int low = std::min(kBaseMin, c.detailMin);
        const int high = std::max(kBaseMax, c.detailMax);
        const auto metadata = metadataOf(base);
        EXPECT_EQ(metadata.at("minzoom"), std::to_string(low));
        EXPECT_EQ(metadata.at("maxzoom"), std::to_string(high));
        // The levels the tiles are at, and the centre's level between them.
        Inspector merged(base);
        EXPECT_EQ(merged.number("SELECT min(zoom_level) FROM map"), low);
        EXPECT_EQ(merged.number("SELECT max(zoom_level) FROM map"), high);
        const std::string centre = metadata.at("center");
        EXPECT_EQ(centre.substr(centre.rfind(',') + 1), formatText("%f", low + (high - low) / 2 * 1.0));
    }
}

// Tile sets made with a tile size of their own merge at that size; tiles
// that are not square keep their width and height apart.
TEST_F(TileMerge, StoresOfAnotherTileSizeMergeAtTheirSize)
{
    constexpr int kWidth = 240, kHeight = 176;
    const std::vector<std::string> small{"-tile_size", std::to_string(kWidth), std::to_string(kHeight), "-zoom", "2", "4"};
    std::vector<std::string> baseOptions{"-f", "jpg"}, detailOptions{"-f", "png32"};
    baseOptions.insert(baseOptions.end(), small.begin(), small.end());
    detailOptions.insert(detailOptions.end(), small.begin(), small.end());
    const std::string base = store("base.mbtiles", kBaseArea, kRed, baseOptions);
    const std::string detail = store("detail.mbtiles", kDetailArea, kHalfBlue, detailOptions);
    std::vector<Address> both;
    std::ranges::set_intersection(addressesOf(base), addressesOf(detail), std::back_inserter(both));
    const size_t centre = (kHeight / 2 * kWidth + kWidth / 2) * 4;
    // A tile whose centre both sets cover.
    const auto covered = std::ranges::find_if(both, [&](const Address& address) {
        const decoding::Png over = decoding::readPng(tileBytes(detail, address));
        const decoding::Jpeg under = decoding::readJpeg(tileBytes(base, address));
        return over.width == kWidth && over.rgba[centre + 3] == 128 && under.width == kWidth &&
               under.rgba[centre] > 190 && under.rgba[centre + 1] < 60;
    });
    ASSERT_NE(covered, both.end());
    const Address overlap = *covered;

    ASSERT_EQ(merge(base, {detail}, [](TilingJob& job) { job.setThreadCount(2); }), 0) << errorMessage(&error);
    expectConsistent(base);
    const decoding::Jpeg merged = decoding::readJpeg(tileBytes(base, overlap));
    ASSERT_EQ(merged.width, kWidth);
    ASSERT_EQ(merged.height, kHeight);
    EXPECT_NEAR(merged.rgba[centre], 115, 4);  // half-transparent blue over red
    EXPECT_NEAR(merged.rgba[centre + 2], 115, 4);
}

// Through the same path, a link or another spelling of the path, a detail
// that is the base is refused before anything is written.
TEST_F(TileMerge, TileSetIsNeverMergedIntoItself)
{
    const std::string base = jpegBase();
    const std::string link = folder.file("link.mbtiles");
    std::filesystem::create_symlink(base, link);
    const std::string before = render_testing::readText(base);
    for (const std::string& detail : {base, link, folder.path() + "/./base.mbtiles"}) {
        EXPECT_EQ(merge(base, {detail}), 1) << detail;
        EXPECT_EQ(error.domain, 12);
        EXPECT_EQ(error.code, 23);
        EXPECT_EQ(std::string(errorMessage(&error)), detail + ": A tile set cannot be merged into itself.");
        EXPECT_TRUE(render_testing::readText(base) == before) << detail << ": the base was changed";
    }
}

TEST_F(TileMerge, DamagedBaseIsRefusedWithSqlitesFindings)
{
    const std::string base = jpegBase();
    const std::string detail = pngDetail();
    constexpr long kPageSize = 4096;
    const long mapRoot = Inspector(base).number("SELECT rootpage FROM sqlite_master WHERE name = 'map'");
    {
        std::fstream file(base, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((mapRoot - 1) * kPageSize);
        const std::string garbage(kPageSize, '\x5a');
        file.write(garbage.data(), kPageSize);
    }
    const std::string before = render_testing::readText(base);
    EXPECT_EQ(merge(base, {detail}), -1);
    EXPECT_EQ(error.domain, 12);
    EXPECT_EQ(error.code, 24);
    const std::string expected = base + ": The base tile set is damaged and was left as it was: ";
    EXPECT_EQ(std::string(errorMessage(&error)).rfind(expected, 0), 0u) << errorMessage(&error);
    EXPECT_TRUE(render_testing::readText(base) == before);
}

// Rows of a damaged detail at addresses the grid does not have are never
// copied; the merge goes on and says how many it skipped.
TEST_F(TileMerge, DetailRowsOutsideTheGridAreSkippedWithOneWarning)
{
    const std::string base = jpegBase();
    const std::string detail = pngDetail();
    const std::set<Address> inGrid = addressesOf(detail);
    ASSERT_EQ(Inspector(detail).execute(std::string("INSERT INTO map VALUES (31, 0, 0, '") + kOverlapId +
                                        "'), (64, 0, 0, '" + kOverlapId + "'), (-1, 0, 0, '" + kOverlapId +
                                        "'), (3, 2147483647, 0, '" + kOverlapId + "'), (2, 100, 0, '" + kOverlapId +
                                        "'), (2, -3, 1, '" + kOverlapId + "');"),
              SQLITE_OK);

    ASSERT_EQ(merge(base, {detail}, [](TilingJob& job) { job.setThreadCount(3); }), 0) << errorMessage(&error);
    EXPECT_EQ(error.domain, 12);
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(std::string(errorMessage(&error)), "Warning: 6 tiles outside the tile grid were skipped: " + detail);
    EXPECT_EQ(Inspector(base).number("SELECT COUNT(*) FROM map WHERE zoom_level NOT BETWEEN 0 AND 27 OR "
                                     "tile_column < 0 OR tile_row < 0 OR tile_column >= (1 << zoom_level) OR "
                                     "tile_row >= (1 << zoom_level)"),
              0);
    const std::set<Address> merged = addressesOf(base);
    for (const Address& address : inGrid) EXPECT_TRUE(merged.count(address));
    expectConsistent(base);
}

// Bases of other grids are checked against the sizes they record: the
// geodetic profile (2^(z+1) x 2^z tiles), and a GeoPackage's tile matrices
// for other grids; zooms without a recorded size keep the general rule.
TEST_F(TileMerge, DetailRowsOutsideTheBaseGridOfItsProfileOrMatricesAreSkipped)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Area area;
    };
    const Case cases[] = {
        {"geodetic", {"-preset", "geodetic", "-zoom", "0", "2"}, {-40, 0, 40, 60}},
        {"osgb", {"-preset", "uk_osgb", "0", "-f", "png32"}, {-6, 50, -2, 54}},
    };
    // Detail tiles beside the base's, so that every one is copied as it is.
    const Area detailAreas[] = {{0, 20, 40, 60}, {-3, 56, 1, 60}};
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = store(std::string(c.name) + "-base.gpkg", c.area, kRed, c.options);
        const std::string detail =
            store(std::string(c.name) + "-detail.gpkg", detailAreas[index++], kGreen, c.options);
        const std::string tileId =
            Inspector(detail).text("SELECT tile_id FROM map WHERE tile_id != 'background' LIMIT 1");
        ASSERT_FALSE(tileId.empty());
        std::vector<Address> outside, inside;
        if (std::string(c.name) == "geodetic") {
            outside = {{2, 100, 100}, {1, 4, 0}, {1, 0, 2}, {0, 2, 0}};
            inside = {{1, 3, 1}, {0, 1, 0}};
        } else {
            // The size of the base's first tile matrix, and a zoom it has no matrix for.
            Inspector matrices(base);
            const int zoom = static_cast<int>(matrices.number("SELECT MIN(zoom_level) FROM gpkg_tile_matrix"));
            const std::string where = " FROM gpkg_tile_matrix WHERE zoom_level = " + std::to_string(zoom);
            const int width = static_cast<int>(matrices.number("SELECT matrix_width" + where));
            const int height = static_cast<int>(matrices.number("SELECT matrix_height" + where));
            ASSERT_GT(width, 0);
            outside = {{zoom, width, 0}, {zoom, 0, height}};
            inside = {{zoom, width - 1, height - 1}, {27, 5, 5}};
            // Only the rows below reach the base, none of them over a base tile
            // (tiles of this grid's size do not composite).
            ASSERT_EQ(Inspector(detail).execute("DELETE FROM map;"), SQLITE_OK);
            if (addressesOf(base).count(inside.front())) inside.erase(inside.begin());
        }
        std::string rows;
        for (const auto& list : {outside, inside}) {
            for (const auto& [zoom, column, row] : list) {
                rows += (rows.empty() ? "(" : ", (") + std::to_string(zoom) + ", " + std::to_string(column) + ", " +
                        std::to_string(row) + ", '" + tileId + "')";
            }
        }
        ASSERT_EQ(Inspector(detail).execute("INSERT OR REPLACE INTO map VALUES " + rows + ";"), SQLITE_OK);

        ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);
        EXPECT_EQ(std::string(errorMessage(&error)), "Warning: " + std::to_string(outside.size()) +
                                                         " tiles outside the tile grid were skipped: " + detail);
        const std::set<Address> merged = addressesOf(base);
        for (const Address& address : outside) EXPECT_FALSE(merged.count(address));
        for (const Address& address : inside) EXPECT_TRUE(merged.count(address));
    }
}

// The extent a grid's store describes in its own units grows to hold both:
// here the base's west and north, the detail's south and east.
TEST_F(TileMerge, ExtentOfAGridStoreCoversBaseAndDetail)
{
    const std::vector<std::string> options{"-preset", "uk_osgb", "0", "-f", "png32"};
    const std::string base = store("base.gpkg", {-6, 52, -2, 56}, kRed, options);
    const std::string detail = store("detail.gpkg", {-4, 50, 0, 54}, kHalfBlue, options);
    const Bounds baseExtent = boundsOf(metadataOf(base).at("extent"));
    const Bounds detailExtent = boundsOf(metadataOf(detail).at("extent"));
    ASSERT_LT(baseExtent.minX, detailExtent.minX);
    ASSERT_LT(detailExtent.minY, baseExtent.minY);
    ASSERT_LT(baseExtent.maxX, detailExtent.maxX);
    ASSERT_LT(detailExtent.maxY, baseExtent.maxY);

    ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);
    const Bounds merged = boundsOf(metadataOf(base).at("extent"));
    EXPECT_DOUBLE_EQ(merged.minX, baseExtent.minX);
    EXPECT_DOUBLE_EQ(merged.minY, detailExtent.minY);
    EXPECT_DOUBLE_EQ(merged.maxX, detailExtent.maxX);
    EXPECT_DOUBLE_EQ(merged.maxY, baseExtent.maxY);
}

// Upper-case suffixes: the kind comes from what the files hold.
TEST_F(TileMerge, GeoPackagesAreKnownByTheirContentWhateverTheirSuffix)
{
    const std::string base = folder.file("BASE.GPKG");
    const std::string detail = folder.file("DETAIL.GPKG");
    std::filesystem::rename(store("base.gpkg", kBaseArea, kRed, {"-f", "jpg", "-zoom", "2", "4"}), base);
    std::filesystem::rename(store("detail.gpkg", kDetailArea, kHalfBlue, {"-f", "png32", "-zoom", "2", "5"}), detail);
    ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);
    EXPECT_EQ(Inspector(base).number("SELECT COUNT(*) FROM map WHERE zoom_level = 5"),
              Inspector(detail).number("SELECT COUNT(*) FROM map WHERE zoom_level = 5"));
}

TEST_F(TileMerge, CancelledMergeReturnsItsFailureAndChangesNothing)
{
    const std::string base = jpegBase();
    const std::string detail = pngDetail();
    const auto metadataBefore = metadataOf(base);
    const std::set<Address> tilesBefore = addressesOf(base);
    const long long imagesBefore = Inspector(base).number("SELECT COUNT(*) FROM images");
    std::atomic<int> checks{0};
    const int result = merge(base, {detail}, [&](TilingJob& job) {
        job.setThreadCount(2);
        job.setCancelCallback([&] { return ++checks >= 8 ? 1 : 0; });
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(hasError(&error)) << errorMessage(&error);
    EXPECT_GE(checks.load(), 8);
    EXPECT_EQ(metadataOf(base), metadataBefore);
    EXPECT_EQ(addressesOf(base), tilesBefore);
    EXPECT_EQ(Inspector(base).number("SELECT COUNT(*) FROM images"), imagesBefore);
    expectConsistent(base);
}

// Gap filling inside one zoom's box hears a stop request; what it filled
// is rolled back.
TEST_F(TileMerge, NoSparseMergeHearsACancelInsideAZoomsGaps)
{
    const std::string base = jpegBase();
    addFarApartDeepTiles(base);
    const auto metadataBefore = metadataOf(base);
    const std::set<Address> tilesBefore = addressesOf(base);
    const std::set<Address> gapsBefore = addressesOf(base, true);
    const long long imagesBefore = Inspector(base).number("SELECT COUNT(*) FROM images");
    std::atomic<bool> deepestZoom{false};
    std::atomic<int> checksThere{0};
    auto merged = std::async(std::launch::async, [&] {
        return merge(base, {}, [&](TilingJob& job) {
            job.setMergeSparse(0);
            // Zooms 2 to 20 are reported as 1 to 19 of 20.
            job.setProgressCallback([&](int, double done, double total) {
                if (done == total - 1) deepestZoom = true;
            });
            job.setCancelCallback([&] { return deepestZoom && ++checksThere >= 3 ? 1 : 0; });
        });
    });
    // Generous: only a merge deaf to the cancel goes on this long, and it
    // would never end.
    if (merged.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the merge went on filling gaps after it was cancelled";
        std::fflush(stdout);
        std::_Exit(1);
    }
    EXPECT_EQ(merged.get(), 1);
    EXPECT_FALSE(hasError(&error)) << errorMessage(&error);
    EXPECT_GE(checksThere.load(), 3);
    EXPECT_EQ(metadataOf(base), metadataBefore);
    EXPECT_EQ(addressesOf(base), tilesBefore);
    EXPECT_EQ(addressesOf(base, true), gapsBefore);
    EXPECT_EQ(Inspector(base).number("SELECT COUNT(*) FROM images"), imagesBefore);
    expectConsistent(base);
}

TEST_F(TileMerge, NoSparseFillsEveryGapWithAnExistingBackground)
{
    // Two sparse tile sets in opposite corners: the merged rectangles have holes.
    const Area northWest{-60, 10, -10, 60};
    const Area southEast{10, -60, 60, -10};
    for (const bool sparse : {false, true}) {
        const std::string suffix = sparse ? "-sparse" : "-filled";
        const std::string base = store("base" + suffix + ".mbtiles", northWest, kHalfBlue,
                                       {"-sparse", "-f", "png32", "-zoom", "2", "4"});
        const std::string detail = store("detail" + suffix + ".mbtiles", southEast, kHalfBlue,
                                         {"-sparse", "-f", "png32", "-zoom", "2", "4"});
        ASSERT_EQ(Inspector(base).number("SELECT COUNT(*) FROM images WHERE tile_id = 'background'"), 0);
        ASSERT_EQ(merge(base, {detail}, [&](TilingJob& job) { job.setMergeSparse(sparse ? 1 : 0); }), 0)
            << errorMessage(&error);
        expectConsistent(base);
        Inspector merged(base);
        if (sparse) {
            EXPECT_TRUE(addressesOf(base, true).empty());
            continue;
        }
        EXPECT_FALSE(addressesOf(base, true).empty());
        EXPECT_EQ(merged.number("SELECT COUNT(*) FROM images WHERE tile_id = 'background'"), 1);
        EXPECT_EQ(merged.text("SELECT transparency FROM images_transparency WHERE tile_id = 'background'"), "1");
        for (int zoom = 2; zoom <= 4; ++zoom) {
            const auto range = merged.rows(formatText(
                "SELECT MAX(tile_column) - MIN(tile_column) + 1, MAX(tile_row) - MIN(tile_row) + 1, COUNT(*) FROM map "
                "WHERE zoom_level = %d",
                zoom));
            EXPECT_EQ(std::stoll(range[0][0]) * std::stoll(range[0][1]), std::stoll(range[0][2])) << zoom;
        }
    }
}

TEST_F(TileMerge, GeoPackageBaseKeepsItsTablesAndSnapshotCurrent)
{
    const std::string base = store("base.gpkg", kBaseArea, kRed, {"-f", "jpg", "-zoom", "2", "4"});
    const std::string detail = store("detail.gpkg", kDetailArea, kHalfBlue, {"-f", "png32", "-zoom", "2", "5"});
    ASSERT_EQ(Inspector(base).number("SELECT COUNT(*) FROM sqlite_master WHERE name = 'mbmap'"), 1);
    // West, south, east and north of the tile set's content.
    const auto extentOf = [](const std::string& path) {
        const auto rows = Inspector(path).rows("SELECT min_x, min_y, max_x, max_y FROM gpkg_contents");
        std::vector<double> extent;
        for (const std::string& value : rows.at(0)) extent.push_back(std::stod(value));
        return extent;
    };
    const std::vector<double> baseExtent = extentOf(base);
    const std::vector<double> detailExtent = extentOf(detail);

    ASSERT_EQ(merge(base, {detail}), 0) << errorMessage(&error);
    expectConsistent(base);
    Inspector merged(base);
    EXPECT_EQ(merged.number("SELECT COUNT(*) FROM tiles"), merged.number("SELECT COUNT(*) FROM map"));
    EXPECT_EQ(merged.number("SELECT COUNT(*) FROM tiles WHERE zoom_level = 5"),
              Inspector(detail).number("SELECT COUNT(*) FROM map WHERE zoom_level = 5"));
    EXPECT_EQ(merged.number("SELECT COUNT(*) FROM gpkg_tile_matrix WHERE zoom_level = 5"), 1);
    // The union of both: the base's west and north, the detail's south and east.
    ASSERT_LT(baseExtent[0], detailExtent[0]);
    ASSERT_LT(detailExtent[1], baseExtent[1]);
    ASSERT_LT(baseExtent[2], detailExtent[2]);
    ASSERT_LT(detailExtent[3], baseExtent[3]);
    EXPECT_EQ(extentOf(base), (std::vector<double>{baseExtent[0], detailExtent[1], detailExtent[2], baseExtent[3]}));

    // GDAL reads the detail's tiles where only the detail has any.
    GDALDatasetUniquePtr dataset(GDALDataset::Open(base.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(dataset);
    double transform[6];
    ASSERT_EQ(dataset->GetGeoTransform(transform), CE_None);
    const double x = 50.0 * 20037508.342789244 / 180.0;  // 50° E, 10° S in Web Mercator
    const double y = -1118889.9748579594;
    const int column = static_cast<int>((x - transform[0]) / transform[1]);
    const int row = static_cast<int>((y - transform[3]) / transform[5]);
    ASSERT_LT(column, dataset->GetRasterXSize());
    ASSERT_LT(row, dataset->GetRasterYSize());
    uint8_t blue = 0;
    ASSERT_EQ(dataset->GetRasterBand(3)->RasterIO(GF_Read, column, row, 1, 1, &blue, 1, 1, GDT_Byte, 0, 0, nullptr),
              CE_None);
    EXPECT_EQ(blue, 200);
}

TEST(MergeTileFormat, FormatOfTilesetFollowsFormatAndType)
{
    using Kind = TileFormatSelection::Kind;
    struct Case {
        const char* format;
        const char* type;
        std::optional<TileFormatSelection> expected;
    };
    const Case cases[] = {
        {"jpg", "baselayer", TileFormatSelection{Kind::Opaque, kFormatJpeg, kFormatJpeg}},
        {"webp", "overlay", TileFormatSelection{Kind::Transparent, kFormatWebp32, kFormatWebp32}},
        {"webp", "baselayer", TileFormatSelection{Kind::Opaque, kFormatWebp24, kFormatWebp24}},
        {"png", "overlay", TileFormatSelection{Kind::Transparent, kFormatPng8, kFormatPng8a}},
        {"png", "baselayer", TileFormatSelection{Kind::Opaque, kFormatPng8, kFormatPng8}},
        {"hybrid", "overlay", TileFormatSelection{Kind::Hybrid, kFormatJpeg, kFormatPng8a}},
        {"pbf", "baselayer", std::nullopt},
    };
    for (const Case& c : cases) {
        TilesetMetadata tileset;
        tileset.format = c.format;
        tileset.type = c.type;
        EXPECT_EQ(formatOfTileset(tileset), c.expected) << c.format << " " << c.type;
    }
}

TEST(MergeTileFormat, RecordedFormatArgumentsComeFirst)
{
    using Kind = TileFormatSelection::Kind;
    struct Case {
        const char* arguments;
        const char* format;
        TileFormatSelection expected;
    };
    const Case cases[] = {
        {"-f png24 -jpeg_quality 90 ", "png", {Kind::Opaque, kFormatPng24, kFormatPng24}},
        {"stray -f webp32", "webp", {Kind::Transparent, kFormatWebp32, kFormatWebp32}},
        {"", "jpg", {Kind::Opaque, kFormatJpeg, kFormatJpeg}},  // no -f recorded
        {"-f hybrid jpg png32 ", "hybrid", {Kind::Hybrid, kFormatJpeg, kFormatPng32}},
    };
    for (const Case& c : cases) {
        TilingJob job;
        TilesetMetadata base;
        base.formatArguments = c.arguments;
        base.format = c.format;
        base.type = "overlay";
        ErrorInfo error;
        ASSERT_EQ(selectMergeTileFormat(job, base, &error), 0) << c.arguments;
        EXPECT_EQ(job.tileFormat(), c.expected) << c.arguments;
    }

    TilingJob explicitFormat;
    explicitFormat.setTileFormat({Kind::Opaque, kFormatPng24, kFormatPng24});
    TilesetMetadata jpegBase;
    jpegBase.formatArguments = "-f jpg";
    jpegBase.format = "jpg";
    ASSERT_EQ(selectMergeTileFormat(explicitFormat, jpegBase, nullptr), 0);
    EXPECT_EQ(explicitFormat.tileFormat().opaqueFormat, kFormatPng24);  // -f of the merge wins

    TilingJob wrong;
    TilesetMetadata broken;
    broken.formatArguments = "-f JPEG";
    ErrorInfo error;
    EXPECT_EQ(selectMergeTileFormat(wrong, broken, &error), -1);
    EXPECT_STREQ(errorMessage(&error), "Invalid -f.");
}

// A refused detail is told only what differs, a scale by its written value.
TEST(MergeTileFormat, RefusalNamesOnlyWhatDiffers)
{
    struct Case {
        double detailScale;
        TileSize detailSize;
        const char* expected;
    };
    const Case cases[] = {
        {2.0, {256, 200}, "scale (1.0000 != 2.0000)"},
        {1.00001, {200, 256}, "tile size (256x200 != 200x256)"},
        {2.0, {512, 400}, "scale (1.0000 != 2.0000) and tile size (256x200 != 512x400)"},
        {1.0, {256, 200}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleAndSizeDifference(1.0, {256, 200}, c.detailScale, c.detailSize), c.expected);
}

}  // namespace
