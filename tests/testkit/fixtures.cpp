/*
 * Builds the inputs and surroundings tests need: temporary folders, rasters, VRT and GeoJSON
 * files, tar archives, SQLite databases and environment variables. The writers put a file at the
 * path they are given and hand back a path to open, so calls can be nested or chained. The classes
 * undo their change in the destructor, so a test that leaves early still cleans up. GDAL's drivers
 * must be registered before a raster is written, because the GTiff driver is looked up by name.
 */
#include "testkit/fixtures.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "render/platform/sqlite_value_limit.h"

namespace fixtures {

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X's in place, so `pattern` holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The overload taking an error code reports a failed removal there instead of throwing from
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string writeRaster(const std::string& path, int width, int height, int bands,
                        GDALDataType type, double value, std::vector<double> bounds)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* dataset = driver->Create(path.c_str(), width, height, bands, type, nullptr);
    if (!dataset) throw std::runtime_error("cannot create " + path);
    // Bounds are west, south, east, north; with any other count than four the raster gets no
    // georeference. For -180, -90, 180, 90 on 16 by 16 pixels, the origin is (-180, 90) and a
    // pixel is 22.5 wide and -11.25 high, negative because rows run southward.
    if (bounds.size() == 4) {
        double transform[6] = {bounds[0], (bounds[2] - bounds[0]) / width, 0,
                               bounds[3], 0, -(bounds[3] - bounds[1]) / height};
        dataset->SetGeoTransform(transform);
        OGRSpatialReference srs;
        srs.importFromEPSG(4326);
        dataset->SetSpatialRef(&srs);
    }
    for (int band = 1; band <= bands; ++band) dataset->GetRasterBand(band)->Fill(value);
    // Closing flushes the pixels, so the file is complete before its path is returned.
    GDALClose(GDALDataset::ToHandle(dataset));
    return path;
}

// Asks `value` for each pixel and writes row by row; bands count from 1, x and y from 0.
void fillPixels(GDALDatasetH dataset, const std::function<unsigned char(int band, int x, int y)>& value)
{
    const int width = GDALGetRasterXSize(dataset);
    std::vector<unsigned char> row(static_cast<size_t>(width));
    for (int band = 1; band <= GDALGetRasterCount(dataset); ++band) {
        GDALRasterBandH raster = GDALGetRasterBand(dataset, band);
        for (int y = 0; y < GDALGetRasterYSize(dataset); ++y) {
            for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = value(band, x, y);
            if (GDALRasterIO(raster, GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Byte, 0, 0) != CE_None)
                throw std::runtime_error("cannot write row " + std::to_string(y) + " of band " + std::to_string(band));
        }
    }
}

// The grid spans the whole world whatever the size: 16 columns give pixels 22.5 degrees wide. The
// source path is not taken relative to the VRT.
std::string writeVrt(const std::string& path, const std::string& source, int width, int height)
{
    std::ofstream out(path);
    out << "<VRTDataset rasterXSize=\"" << width << "\" rasterYSize=\"" << height << "\">\n"
        << "  <SRS>EPSG:4326</SRS>\n"
        << "  <GeoTransform>-180, " << 360.0 / width << ", 0, 90, 0, " << -180.0 / height << "</GeoTransform>\n"
        << "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n"
        << "    <SimpleSource>\n"
        << "      <SourceFilename relativeToVRT=\"0\">" << source << "</SourceFilename>\n"
        << "      <SourceBand>1</SourceBand>\n"
        << "    </SimpleSource>\n"
        << "  </VRTRasterBand>\n"
        << "</VRTDataset>\n";
    return path;
}

// Source and target share one 16 by 16 world grid, so the warp maps each pixel onto itself. The
// inverse transforms turn degrees into pixels: longitude -180 gives 8 - 180 * 0.0444 = 0, and 180
// gives 16. Here `source` is resolved against the VRT's own folder.
std::string writeWarpedVrt(const std::string& path, const std::string& source)
{
    std::ofstream(path) << "<VRTDataset rasterXSize=\"16\" rasterYSize=\"16\" subClass=\"VRTWarpedDataset\">\n"
                        << "  <SRS>EPSG:4326</SRS>\n"
                        << "  <GeoTransform>-180, 22.5, 0, 90, 0, -11.25</GeoTransform>\n"
                        << "  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTWarpedRasterBand\"/>\n"
                        << "  <BlockXSize>16</BlockXSize>\n  <BlockYSize>16</BlockYSize>\n"
                        << "  <GDALWarpOptions>\n"
                        << "    <WarpMemoryLimit>6.71089e+07</WarpMemoryLimit>\n"
                        << "    <ResampleAlg>NearestNeighbour</ResampleAlg>\n"
                        << "    <WorkingDataType>Byte</WorkingDataType>\n"
                        << "    <SourceDataset relativeToVRT=\"1\">" << source << "</SourceDataset>\n"
                        << "    <Transformer><ApproxTransformer><MaxError>0.125</MaxError><BaseTransformer>"
                        << "<GenImgProjTransformer><SrcGeoTransform>-180,22.5,0,90,0,-11.25</SrcGeoTransform>"
                        << "<SrcInvGeoTransform>8,0.0444444444444444,0,8,0,-0.0888888888888889</SrcInvGeoTransform>"
                        << "<DstGeoTransform>-180,22.5,0,90,0,-11.25</DstGeoTransform>"
                        << "<DstInvGeoTransform>8,0.0444444444444444,0,8,0,-0.0888888888888889</DstInvGeoTransform>"
                        << "</GenImgProjTransformer></BaseTransformer></ApproxTransformer></Transformer>\n"
                        << "    <BandList><BandMapping src=\"1\" dst=\"1\"/></BandList>\n"
                        << "  </GDALWarpOptions>\n"
                        << "</VRTDataset>\n";
    return path;
}

// Packs `file` as the single member of a hand-built tar and returns the /vsitar/ path that opens
// it; the archive is gzipped when its name ends in .tgz.
std::string tarredMember(const std::string& archive, const std::string& member, const std::string& file)
{
    constexpr size_t kBlock = 512;
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string header(kBlock, '\0');
    // A field of `width` bytes: octal digits and a closing zero.
    const auto octal = [&header](size_t at, size_t width, unsigned long long value) {
        char digits[32];
        // Pads with leading zeros to one digit less than the field: a size of 1000 in 12 bytes
        // becomes 00000001750 and a zero byte.
        std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), value);
        std::string field(digits);
        field.resize(width, '\0');
        header.replace(at, width, field);
    };
    std::snprintf(header.data(), 100, "%s", member.c_str());
    octal(100, 8, 0644);          // mode
    octal(108, 8, 0);             // owner
    octal(116, 8, 0);             // group
    // Must be the unpadded length, so it is taken before `data` is resized below.
    octal(124, 12, data.size());  // size
    octal(136, 12, 0);            // time
    header.replace(148, 8, 8, ' ');  // the checksum counts itself as blanks
    header[156] = '0';               // a regular file
    // The literal is split so that the zero byte and the digits after it don't merge into one
    // octal escape; the explicit length keeps the embedded zero.
    header.replace(257, 8, std::string("ustar\0" "00", 8));
    unsigned sum = 0;
    for (const unsigned char byte : header) sum += byte;
    // Comes after every other header field, since a later change would make the sum wrong. Seven
    // bytes hold six digits and a zero, leaving the eighth as a blank.
    octal(148, 7, sum);
    // Rounds up to whole blocks: 1000 bytes become 1024, while 0 and 512 stay as they are.
    data.resize((data.size() + kBlock - 1) / kBlock * kBlock, '\0');
    // Two zero blocks mark the end of a tar archive.
    const std::string tar = header + data + std::string(2 * kBlock, '\0');
    const bool gzipped = archive.size() > 4 && archive.compare(archive.size() - 4, 4, ".tgz") == 0;
    VSILFILE* out = VSIFOpenL(((gzipped ? "/vsigzip/" : "") + archive).c_str(), "wb");
    if (!out) throw std::runtime_error("cannot create " + archive);
    const size_t written = VSIFWriteL(tar.data(), 1, tar.size(), out);
    // The close comes first in the condition so that it happens even after a short write, and so
    // that errors while flushing are caught too.
    if (VSIFCloseL(out) != 0 || written != tar.size()) throw std::runtime_error("cannot write " + archive);
    return "/vsitar/" + archive + "/" + member;
}

std::string writePointGeoJson(const std::string& path)
{
    std::ofstream out(path);
    out << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"a"},)"
        << R"("geometry":{"type":"Point","coordinates":[14.4,50.1]}}]})";
    return path;
}

// A null `value` unsets the variable. The old value is copied before the change, as setenv may
// invalidate what getenv returned; `hadPrevious_` tells an empty value from an unset one.
// Overlapping instances for one name must end in reverse order.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    const char* previous = std::getenv(name);
    hadPrevious_ = previous != nullptr;
    if (previous) previous_ = previous;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (hadPrevious_) setenv(name_.c_str(), previous_.c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string wktOfEpsg(int epsg)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    char* text = nullptr;
    srs.exportToWkt(&text);
    std::string wkt = text ? text : "";
    // exportToWkt allocates the text, which the caller must release with CPLFree.
    CPLFree(text);
    return wkt;
}

// Returns an empty string on success, otherwise SQLite's message.
std::string executeSql(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    std::string failure;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return failure;
}

LoweredSqliteValueLimit::LoweredSqliteValueLimit(int bytes)
{
    // The variable is changed only until this constructor ends, so the destructor's call runs with
    // the former environment again.
    const ScopedEnv lowered("VELMORA_SQLITE_VALUE_LIMIT", std::to_string(bytes).c_str());
    limitSqliteValueLength();
}

LoweredSqliteValueLimit::~LoweredSqliteValueLimit() { limitSqliteValueLength(); }

}  // namespace fixtures
