/*
 * Checks that loadGeoreferenceFile and importUserSrs take georeferencing from local text and files
 * and leave URLs alone. The loader tests write small sidecar files into a temporary folder, load
 * them, and read the outcome from one GeoreferenceFile: flags for an SRS and for a georeference,
 * plus the values themselves. That result object is reused between loads, so the tests also show
 * that a new load replaces what the previous one left. The network test hands out URLs of a
 * loopback listener and then asks the listener whether a connection arrived.
 */
#include "job/georef/georeference_file.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "job/georef/srs_text.h"
#include "testkit/fixtures.h"

namespace {

// Returns the path so that a call can sit directly in the argument list of the function under
// test.
std::string writeGeoreferenceText(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is returned. Binary mode keeps the bytes exactly as given, which the
    // size limit test depends on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool isEpsg(const std::string& wkt, int code)
{
    OGRSpatialReference srs;
    if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE) return false;
    // GetAuthorityCode returns null when the root of the definition carries no authority, so the
    // pointer is checked before it reaches std::stoi.
    const char* found = srs.GetAuthorityCode(nullptr);
    return found && std::stoi(found) == code;
}

// Three calibration points on a 100 x 100 image: longitude runs from 14 to 15 over 100 columns and
// latitude from 50 to 49 over 100 rows, so the expected transform has 0.01 degree pixels and its
// origin at (14, 50).
const char* const kOziMap =
    "OziExplorer Map Data File Version 2.2\n"
    "scan.tif\n"
    "scan.tif\n"
    "1 ,Map Code,\n"
    "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\n"
    "Reserved 1\n"
    "Reserved 2\n"
    "Magnetic Variation,,,E\n"
    "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\n"
    "Point01,xy,    0,    0,in, deg,  50,  0.0,N,  14,  0.0,E, grid,   ,           ,           ,N\n"
    "Point02,xy,  100,    0,in, deg,  50,  0.0,N,  15,  0.0,E, grid,   ,           ,           ,N\n"
    "Point03,xy,  100,  100,in, deg,  49,  0.0,N,  15,  0.0,E, grid,   ,           ,           ,N\n"
    "Projection Setup,,,,,,,,,,,,,,,\n"
    "IWH,Map Image Width/Height,100,100\n";

// The first three points fix an affine transform with 0.01 degree pixels. The caller chooses where
// pixel (0, 100) lies: "(14,49)" agrees with that transform, anything else bends the grid.
std::string mapInfoTab(const std::string& fourthPoint)
{
    return "!table\n!version 300\n!charset WindowsLatin1\n\n"
           "Definition Table\n"
           "  File \"scan.tif\"\n"
           "  Type \"RASTER\"\n"
           "  (14,50) (0,0) Label \"Pt 1\",\n"
           "  (15,50) (100,0) Label \"Pt 2\",\n"
           "  (15,49) (100,100) Label \"Pt 3\",\n"
           "  " + fourthPoint + " (0,100) Label \"Pt 4\"\n"
           "  CoordSys Earth Projection 1, 104\n"
           "  Units \"degree\"\n";
}

// Compares the transform for a 100 x 100 raster. A failed ASSERT leaves only this helper, not the
// calling test, so the caller continues with its next check.
void expectFileTransformNear(const Georeference& georeference, const GeoTransform& expected)
{
    GeoTransform transform;
    ASSERT_EQ(georeference.toGeoTransform(100, 100, &transform), 0);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(transform[i], expected[i], 1e-9) << "element " << i;
}

TEST(GeoreferenceFileTest, ProjectionFileGivesAnSrsOnly)
{
    fixtures::TempFolder folder;
    GeoreferenceFile result;
    ASSERT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("scan.prj"), fixtures::wktOfEpsg(32633))), 0);
    EXPECT_EQ(result.srsFound, 1);
    EXPECT_EQ(result.georeferenceFound, 0);
    EXPECT_FALSE(result.georeference);
    EXPECT_TRUE(isEpsg(result.srsWkt, 32633));

    // Loads into the same result without clearing it; the code must replace the UTM definition of
    // the first load.
    ASSERT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("code.txt"), "EPSG:3857\n")), 0);
    EXPECT_TRUE(isEpsg(result.srsWkt, 3857));

    result.clear();
    EXPECT_EQ(result.srsFound, 0);
    EXPECT_TRUE(result.srsWkt.empty());
}

TEST(GeoreferenceFileTest, ProjectionTextOfTheLimitSizeIsNotRead)
{
    fixtures::TempFolder folder;
    std::string wkt = fixtures::wktOfEpsg(4326);
    // Pads with trailing blanks to 10238 bytes, the largest size still read. The subtraction is
    // unsigned, so the WKT itself has to be shorter than that.
    wkt.append(10238 - wkt.size(), ' ');
    GeoreferenceFile result;
    ASSERT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("under.prj"), wkt)), 0);
    EXPECT_EQ(result.srsFound, 1);

    wkt.push_back(' ');  // 10239 bytes
    // One byte more makes the load fail. The flag was 1 after the previous load, so the zero below
    // shows that a failed load also resets the result.
    EXPECT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("limit.prj"), wkt)), -1);
    EXPECT_EQ(result.srsFound, 0);
    EXPECT_EQ(result.georeferenceFound, 0);
}

TEST(GeoreferenceFileTest, WorldFileAndProjectionFilePair)
{
    fixtures::TempFolder folder;
    // Pixel size 10, top-left pixel centred on (500005, 5999995).
    const std::string worldFile =
        writeGeoreferenceText(folder.file("scan.tfw"), "10\n0\n0\n-10\n500005\n5999995\n");
    const std::string projectionFile = writeGeoreferenceText(folder.file("scan.prj"), fixtures::wktOfEpsg(32633));

    GeoreferenceFile result;
    ASSERT_EQ(loadGeoreferenceFile(&result, worldFile), 0);
    EXPECT_EQ(result.srsFound, 0);
    ASSERT_EQ(result.georeferenceFound, 1);
    ASSERT_TRUE(result.georeference);
    EXPECT_EQ(result.georeference->kind(), Georeference::KindGeoTransform);
    expectFileTransformNear(*result.georeference, {500000, 10, 0, 6000000, 0, -10});

    // Each file is loaded by itself: the world file brought no SRS although scan.prj lay beside
    // it, and this load drops the georeference of the world file.
    ASSERT_EQ(loadGeoreferenceFile(&result, projectionFile), 0);
    EXPECT_EQ(result.srsFound, 1);
    EXPECT_EQ(result.georeferenceFound, 0);
    EXPECT_TRUE(isEpsg(result.srsWkt, 32633));
}

TEST(GeoreferenceFileTest, OziExplorerMapFile)
{
    fixtures::TempFolder folder;
    GeoreferenceFile result;
    // A .map file carries both parts, so one load sets both flags. Its three points are turned
    // into a geotransform rather than kept as control points.
    ASSERT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("scan.map"), kOziMap)), 0);
    EXPECT_EQ(result.srsFound, 1);
    OGRSpatialReference srs;
    ASSERT_EQ(srs.importFromWkt(result.srsWkt.c_str()), OGRERR_NONE);
    EXPECT_TRUE(srs.IsGeographic());
    ASSERT_EQ(result.georeferenceFound, 1);
    EXPECT_EQ(result.georeference->kind(), Georeference::KindGeoTransform);
    expectFileTransformNear(*result.georeference, {14, 0.01, 0, 50, 0, -0.01});
}

TEST(GeoreferenceFileTest, MapInfoTabFile)
{
    fixtures::TempFolder folder;
    GeoreferenceFile result;
    // All four points lie on one affine grid, so they collapse into a geotransform: (15 - 14) /
    // 100 = 0.01 degrees per column and (49 - 50) / 100 = -0.01 per row.
    ASSERT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("scan.tab"), mapInfoTab("(14,49)"))), 0);
    EXPECT_EQ(result.srsFound, 1);
    ASSERT_EQ(result.georeferenceFound, 1);
    EXPECT_EQ(result.georeference->kind(), Georeference::KindGeoTransform);
    expectFileTransformNear(*result.georeference, {14, 0.01, 0, 50, 0, -0.01});

    // Points that no affine transform fits stay control points.
    ASSERT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("bent.tab"), mapInfoTab("(13.5,49)"))), 0);
    ASSERT_EQ(result.georeferenceFound, 1);
    EXPECT_EQ(result.georeference->kind(), Georeference::KindGcps);
    ASSERT_EQ(result.georeference->gcps().count(), 4);
    EXPECT_EQ(result.georeference->gcps().gcps()[3].dfGCPX, 13.5);
    EXPECT_EQ(result.georeference->gcps().gcps()[3].pszId, nullptr);
}

TEST(GeoreferenceFileTest, UnreadableFiles)
{
    fixtures::TempFolder folder;
    GeoreferenceFile result;
    // A missing file, an empty file and text that is no definition all give the same -1. The flags
    // are checked after the last of them.
    EXPECT_EQ(loadGeoreferenceFile(&result, folder.file("missing.prj")), -1);
    EXPECT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("empty.prj"), "")), -1);
    EXPECT_EQ(loadGeoreferenceFile(&result, writeGeoreferenceText(folder.file("words.txt"), "just some words\n")), -1);
    EXPECT_EQ(result.srsFound, 0);
    EXPECT_EQ(result.georeferenceFound, 0);
}

// A local TCP listener that records whether anything connected to it.
class Listener {
public:
    Listener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which lets the system pick a free one, so test runs do not compete
        // for a fixed port. getsockname then writes the chosen port back into this struct.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 4) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Throwing makes the test fail at once; without a working listener, "not contacted"
            // would prove nothing.
            throw std::runtime_error("cannot listen");
        }
        ::fcntl(socket_, F_SETFL, O_NONBLOCK);
        // Network byte order has to be converted before the number can go into a URL.
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(socket_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // The kernel completes connections into the backlog by itself, so a client is noticed even
    // though nobody was accepting at the time. Each call takes one waiting connection off the
    // queue; with none waiting, the non-blocking accept returns -1 at once instead of hanging the
    // test.
    bool wasContacted() const
    {
        const int connection = ::accept(socket_, nullptr, nullptr);
        if (connection < 0) return false;
        ::close(connection);
        return true;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST(UserSrsTextTest, ReadsDefinitionsAndLocalFiles)
{
    fixtures::TempFolder folder;
    // Covers each form a user may type: a code, WKT, a PROJ string, a well-known name, and the
    // path of a local file holding WKT or a PROJ string.
    const std::string texts[] = {
        "EPSG:4326",
        fixtures::wktOfEpsg(4326),
        "+proj=longlat +datum=WGS84 +no_defs",
        "WGS84",
        writeGeoreferenceText(folder.file("wgs84.prj"), fixtures::wktOfEpsg(4326)),
        writeGeoreferenceText(folder.file("wgs84.proj4"), "+proj=longlat +datum=WGS84 +no_defs\n"),
    };
    for (const std::string& text : texts) {
        OGRSpatialReference srs;
        srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        ASSERT_EQ(importUserSrs(srs, text.c_str()), OGRERR_NONE) << text;
        EXPECT_TRUE(srs.IsGeographic()) << text;
    }
    OGRSpatialReference srs;
    // Null is a permitted argument and gives an error like empty or unknown text.
    EXPECT_NE(importUserSrs(srs, nullptr), OGRERR_NONE);
    EXPECT_NE(importUserSrs(srs, ""), OGRERR_NONE);
    EXPECT_NE(importUserSrs(srs, "no such system"), OGRERR_NONE);
}

TEST(UserSrsTextTest, NeverReachesTheNetwork)
{
    fixtures::TempFolder folder;
    Listener listener;
    // The listener never answers, so a request that did go out would hang; the limit of two
    // seconds ends it. The option is global to the process and is therefore unset again after the
    // loop.
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "2");
    const std::string url = listener.url("/crs");
    // The URL comes in directly, behind GDAL's /vsicurl/ file system, behind an ESRI:: prefix, and
    // as the content of local files, where reading the file is allowed but following its text is
    // not.
    const std::string texts[] = {
        url,
        "/vsicurl/" + url,
        "ESRI::/vsicurl/" + url,
        writeGeoreferenceText(folder.file("points-elsewhere.prj"), url),
        writeGeoreferenceText(folder.file("points-to-vsi.prj"), "/vsicurl/" + url),
    };
    for (const std::string& text : texts) {
        OGRSpatialReference srs;
        EXPECT_NE(importUserSrs(srs, text.c_str()), OGRERR_NONE) << text;
    }
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", nullptr);
    EXPECT_FALSE(listener.wasContacted());

    // The same holds for a sidecar file naming a URL.
    GeoreferenceFile result;
    EXPECT_EQ(loadGeoreferenceFile(&result, folder.file("points-elsewhere.prj")), -1);
    EXPECT_FALSE(listener.wasContacted());
}

}  // namespace
