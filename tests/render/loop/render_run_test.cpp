#include <gtest/gtest.h>

#include <cpl_json.h>
#include <cpl_minixml.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/options/option_parser.h"
#include "job/tiling_job.h"
#include "render/platform/owned_folder.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"
#include "testkit/program_run.h"

namespace {

namespace fs = std::filesystem;
using fixtures::TempFolder;
using render_testing::readText;
using render_testing::treeOf;

const std::vector<double> kWorld{-180, -85.0511287798066, 180, 85.0511287798066};

// A raster of random pixels: its tiles neither compress nor repeat.
std::string noiseRaster(const std::string& path, int width, int height)
{
    fixtures::writeRaster(path, width, height, 3, GDT_Byte, 0, kWorld);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
    std::minstd_rand random(7);
    std::vector<GByte> pixels(static_cast<size_t>(width) * height * 3);
    for (GByte& pixel : pixels) pixel = static_cast<GByte>(random() >> 8);
    if (dataset->RasterIO(GF_Write, 0, 0, width, height, pixels.data(), width, height, GDT_Byte, 3, nullptr, 0, 0, 0,
                          nullptr) != CE_None)
        throw std::runtime_error("cannot fill " + path);
    return path;
}

// Writes all of text to the file descriptor.
void writeAll(int descriptor, const std::string& text)
{
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = write(descriptor, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

// Runs body in a child process that sees a file system of `size` (a tmpfs,
// e.g. "3m") mounted at folder, and returns the text body returned. The
// child takes a user namespace of its own for the mount: no privilege needed.
std::string inSmallFileSystem(const std::string& folder, const char* size, const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string said;
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            said = std::string("no user namespace: ") + std::strerror(errno);
        } else {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            const std::string options = std::string("size=") + size;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
                said = std::string("no tmpfs: ") + std::strerror(errno);
            } else {
                said = body();
            }
        }
        writeAll(channel[1], said);
        _exit(0);
    }
    close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return said;
}

class RenderRun : public testing::Test {
protected:
    std::string raster(const std::string& name, int width, int height, int bands, double value,
                       std::vector<double> bounds = kWorld)
    {
        return fixtures::writeRaster(folder.file(name), width, height, bands, GDT_Byte, value, bounds);
    }
    // Parses the command line (as the console does) and renders it.
    int render(std::vector<std::string> arguments, TilingJob* usingJob = nullptr)
    {
        TilingJob local;
        return render_testing::parseAndRun(usingJob ? *usingJob : local, arguments, &error);
    }
    std::string out(const std::string& name = "out") const { return folder.file(name); }
    int tilesAtZoom(const std::string& output, int zoom) const
    {
        int count = 0;
        const std::string level = output + "/" + std::to_string(zoom);
        if (!fs::exists(level)) return 0;
        for (const auto& entry : fs::recursive_directory_iterator(level)) count += entry.is_regular_file();
        return count;
    }

    TempFolder folder;
    ErrorInfo error;
};

TEST_F(RenderRun, WholeWorldPyramidHasFourToTheZoomTiles)
{
    const std::string input = raster("world.tif", 2048, 1024, 3, 90);
    const std::string work = folder.file("work");
    fs::create_directories(work);
    ASSERT_EQ(render({"-work_dir", work, "-o", out(), input}), 0) << errorMessage(&error);
    for (int zoom = 0; zoom <= 2; ++zoom) EXPECT_EQ(tilesAtZoom(out(), zoom), 1 << (2 * zoom)) << zoom;
    EXPECT_TRUE(fs::exists(out() + "/metadata.json"));
    EXPECT_TRUE(fs::is_empty(work));  // nothing of the run's temporary folder is left behind
}

TEST_F(RenderRun, SmallInputGetsItsPlannedTiles)
{
    const std::string input = raster("city.tif", 256, 256, 3, 90, {14.0, 50.0, 14.2, 50.2});
    TilingJob job;
    ASSERT_EQ(render({"-o", out(), input}, &job), 0) << errorMessage(&error);
    for (int zoom = job.plan().minZoom; zoom <= job.plan().maxZoom; ++zoom) {
        const TileRange& range = job.plan().ranges[static_cast<size_t>(zoom)];
        EXPECT_EQ(tilesAtZoom(out(), zoom), (range.maxColumn - range.minColumn + 1) * (range.maxRow - range.minRow + 1))
            << zoom;
    }
    EXPECT_EQ(job.tilesWritten(), static_cast<uint64_t>(job.plan().tileCount));
}

TEST_F(RenderRun, RenderingProgressStaysWithinItsTotal)
{
    const std::string input = raster("world.tif", 4096, 2048, 3, 90);
    TilingJob job;
    std::vector<std::pair<double, double>> reported;
    job.setProgressCallback([&](int stage, double done, double total) {
        if (stage == kStageRendering) reported.emplace_back(done, total);
    });
    ASSERT_EQ(render({"-P", "1", "-o", out(), input}, &job), 0) << errorMessage(&error);
    ASSERT_FALSE(reported.empty());
    for (const auto& [done, total] : reported) {
        EXPECT_GE(done, 0.0);
        EXPECT_LE(done, total);
    }
}

TEST_F(RenderRun, NamingSchemesPlaceTiles)
{
    const std::string input = raster("world.tif", 512, 256, 3, 90);
    struct Case {
        const char* option;
        const char* path;  // tile z 1, x 1, y 0
    };
    const Case cases[] = {
        {"-xyz", "1/1/0.png"}, {"-tms", "1/1/1.png"}, {"-zyx", "1/0/1.png"}, {"-quadkey", "1/1.png"},
    };
    for (const Case& c : cases) {
        const std::string output = out(std::string("out") + c.option);
        ASSERT_EQ(render({c.option, "-zoom", "0", "1", "-o", output, input}), 0) << c.option << errorMessage(&error);
        EXPECT_TRUE(fs::exists(output + "/" + c.path)) << c.option;
    }
    EXPECT_TRUE(fs::exists(out("out-tms") + "/tilemapresource.xml"));
    EXPECT_TRUE(fs::exists(out("out-quadkey") + "/0/0.png"));
}

TEST_F(RenderRun, FormatsDecodeWithTheirPixels)
{
    const std::string input = raster("world.tif", 512, 256, 3, 90);
    struct Case {
        const char* format;
        const char* extension;
        const char* driver;
        int bands;     // as GDAL reads the tile
        int tolerance;
    };
    const Case cases[] = {
        {"jpg", ".jpg", "JPEG", 3, 3},   {"png24", ".png", "PNG", 3, 0}, {"png32", ".png", "PNG", 3, 0},  // opaque tiles: no alpha
        {"png8", ".png", "PNG", 1, 0},   {"png8a", ".png", "PNG", 1, 0}, {"webp24", ".webp", "WEBP", 3, 3},
        {"png8qa", ".png", "PNG", 1, 2},
    };
    for (const Case& c : cases) {
        const std::string output = out(std::string("out-") + c.format);
        ASSERT_EQ(render({"-f", c.format, "-zoom", "1", "1", "-o", output, input}), 0) << c.format << errorMessage(&error);
        const std::string tile = output + "/1/0/0" + c.extension;
        GDALDatasetUniquePtr dataset(GDALDataset::Open(tile.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(dataset) << tile;
        EXPECT_STREQ(dataset->GetDriver()->GetDescription(), c.driver) << c.format;
        EXPECT_EQ(dataset->GetRasterCount(), c.bands) << c.format;
        uint8_t value = 0;
        ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 128, 128, 1, 1, &value, 1, 1, GDT_Byte, 0, 0, nullptr),
                  CE_None);
        if (c.bands == 1) {
            const GDALColorEntry* entry = dataset->GetRasterBand(1)->GetColorTable()->GetColorEntry(value);
            value = static_cast<uint8_t>(entry->c1);
        }
        EXPECT_NEAR(value, 90, c.tolerance) << c.format;
    }
}

TEST_F(RenderRun, HybridPicksJpegForOpaqueAndPngForTransparentTiles)
{
    // The west half of the world: tiles at its edge are partly transparent.
    const std::string input = raster("west.tif", 1024, 1024, 3, 90, {-180, -85.0511287798066, -45, 85.0511287798066});
    ASSERT_EQ(render({"-f", "hybrid", "jpg", "png32", "-zoom", "2", "2", "-o", out(), input}), 0) << errorMessage(&error);
    const std::string opaque = readText(out() + "/2/0/1");
    const std::string partial = readText(out() + "/2/1/1");
    ASSERT_FALSE(opaque.empty());
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(opaque.substr(0, 3), "\xFF\xD8\xFF");  // JPEG
    EXPECT_EQ(partial.substr(1, 3), "PNG");
}

TEST_F(RenderRun, OverviewsKeepColoursAtEdges)
{
    // One input over the north-west quarter of the world.
    const std::string input = raster("quarter.tif", 512, 512, 3, 200, {-180, 0, 0, 85.0511287798066});
    ASSERT_EQ(render({"-f", "png32", "-o", out(), input}), 0) << errorMessage(&error);
    GDALDatasetUniquePtr top(GDALDataset::Open((out() + "/0/0/0.png").c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(top);
    std::vector<uint8_t> red(256 * 256), alpha(256 * 256);
    ASSERT_EQ(top->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 256, 256, red.data(), 256, 256, GDT_Byte, 0, 0, nullptr),
              CE_None);
    ASSERT_EQ(top->GetRasterBand(4)->RasterIO(GF_Read, 0, 0, 256, 256, alpha.data(), 256, 256, GDT_Byte, 0, 0, nullptr),
              CE_None);
    for (size_t i = 0; i < red.size(); ++i) {
        if (alpha[i] > 0) {
            EXPECT_EQ(red[i], 200) << i;  // partly covered pixels are not darkened
        }
    }
    EXPECT_EQ(alpha[64 * 256 + 64], 255);
    EXPECT_EQ(alpha[192 * 256 + 192], 0);
}

TEST_F(RenderRun, InputsOfTwoResolutionsBlend)
{
    // A half-transparent world at zoom 0 over a finer opaque inset that
    // reaches zoom 0 through its overviews.
    const std::string coarse = folder.file("coarse.tif");
    fixtures::writeRaster(coarse, 512, 256, 4, GDT_Byte, 50, kWorld);
    {
        GDALDatasetUniquePtr dataset(GDALDataset::Open(coarse.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        dataset->GetRasterBand(4)->Fill(128);
        dataset->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
    }
    const std::string fine = raster("fine.tif", 512, 512, 3, 220, {0, 0, 11.25, 11.1784});
    ASSERT_EQ(render({"-f", "png32", "-o", out(), fine, "-zoom", "0", "+0", coarse}), 0) << errorMessage(&error);
    GDALDatasetUniquePtr top(GDALDataset::Open((out() + "/0/0/0.png").c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(top);
    auto pixel = [&](int band, int x, int y) {
        uint8_t value = 0;
        EXPECT_EQ(top->GetRasterBand(band)->RasterIO(GF_Read, x, y, 1, 1, &value, 1, 1, GDT_Byte, 0, 0, nullptr), CE_None);
        return static_cast<int>(value);
    };
    // Inside the inset: the world's 50 at half opacity over the inset's 220.
    EXPECT_NEAR(pixel(1, 129, 126), (50 * 128 + 220 * 127) / 255, 1);
    EXPECT_EQ(pixel(4, 129, 126), 255);
    // Elsewhere the world alone, half transparent and not darkened.
    EXPECT_EQ(pixel(1, 30, 60), 50);
    EXPECT_EQ(pixel(4, 30, 60), 128);
}

TEST_F(RenderRun, WorkerCountDoesNotChangeTheOutput)
{
    const std::string input = raster("world.tif", 2048, 1024, 3, 90);
    const std::string a = raster("a.tif", 700, 500, 3, 180, {-20, -10, 40, 30});
    ASSERT_EQ(render({"-P", "1", "-name", "same", "-o", out("one"), input, a}), 0) << errorMessage(&error);
    ASSERT_EQ(render({"-P", "8", "-name", "same", "-o", out("eight"), input, a}), 0) << errorMessage(&error);
    const auto one = treeOf(out("one"));
    const auto eight = treeOf(out("eight"));
    EXPECT_GT(one.size(), 20u);
    EXPECT_EQ(one.size(), eight.size());
    for (const auto& [path, bytes] : one) {
        const auto other = eight.find(path);
        ASSERT_NE(other, eight.end()) << path;
        EXPECT_TRUE(other->second == bytes) << path << " differs";
    }
}

TEST_F(RenderRun, InputAcrossTheAntimeridianFillsBothEdgesWhateverTheWorkerCount)
{
    // 800 km wide around UTM zone 60's meridian (177 E): 173.4 E to 179.4 W at the equator.
    const std::string input = raster("pacific.tif", 512, 512, 3, 90);
    {
        GDALDatasetUniquePtr dataset(GDALDataset::Open(input.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        OGRSpatialReference utm;
        utm.importFromEPSG(32660);
        dataset->SetSpatialRef(&utm);
        double geoTransform[6] = {100000, 800000.0 / 512, 0, 400000, 0, -800000.0 / 512};
        dataset->SetGeoTransform(geoTransform);
    }
    for (const std::string workers : {"1", "8"}) {
        ASSERT_EQ(render({"-P", workers, "-name", "same", "-f", "png32", "-zoom", "2", "5", "-o", out("P" + workers),
                          input}),
                  0)
            << errorMessage(&error);
    }
    // Zoom 5, just south of the equator: column 31 ends at the antimeridian, column 0 begins there.
    for (const auto& [column, x] : {std::pair{"31", 252}, std::pair{"0", 3}}) {
        const std::string tile = out("P8") + "/5/" + column + "/16.png";
        GDALDatasetUniquePtr dataset(GDALDataset::Open(tile.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(dataset) << tile;
        uint8_t red = 0;
        ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, x, 5, 1, 1, &red, 1, 1, GDT_Byte, 0, 0, nullptr),
                  CE_None);
        EXPECT_EQ(red, 90) << tile;
    }
    EXPECT_FALSE(fs::exists(out("P8") + "/5/16"));
    EXPECT_TRUE(treeOf(out("P1")) == treeOf(out("P8")));
}

TEST_F(RenderRun, CancelStopsQuicklyAndDeletesTheOutput)
{
    const std::string input = raster("world.tif", 8192, 4096, 3, 90);
    TilingJob job;
    bool cancel = false;
    int finished = 0;
    std::chrono::steady_clock::time_point cancelledAt;
    job.setProgressCallback([&](int stage, double, double) {
        if (stage == kStageRendering && !cancel) {
            cancel = true;
            cancelledAt = std::chrono::steady_clock::now();
        }
        if (stage == kStageFinished) ++finished;
    });
    job.setCancelCallback([&] { return cancel ? 1 : 0; });
    EXPECT_EQ(render({"-P", "2", "-o", out(), input}, &job), -1);
    const auto took = std::chrono::steady_clock::now() - cancelledAt;
    EXPECT_FALSE(hasError(&error)) << errorMessage(&error);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 10000);  // generous: a hang is what this catches
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_EQ(finished, 1);
}

TEST_F(RenderRun, ResumeRestoresAMissingTileOnly)
{
    const std::string input = raster("world.tif", 1024, 512, 3, 90);
    ASSERT_EQ(render({"-o", out(), input}), 0) << errorMessage(&error);
    const std::string removed = out() + "/1/1/1.png";
    const std::string kept = out() + "/1/0/0.png";
    ASSERT_TRUE(fs::remove(removed));
    const auto keptTime = fs::last_write_time(kept);
    ASSERT_EQ(render({"-resume", "-o", out(), input}), 0) << errorMessage(&error);
    EXPECT_TRUE(fs::exists(removed));
    EXPECT_EQ(fs::last_write_time(kept), keptTime);
}

TEST_F(RenderRun, OutputRulesAreCheckedBeforeWriting)
{
    const std::string input = raster("world.tif", 256, 128, 3, 90);
    fs::create_directories(out() + "/old");
    EXPECT_EQ(render({"-o", out(), input}), -1);
    EXPECT_EQ(error.domain, 10);
    EXPECT_EQ(error.code, 2);
    EXPECT_TRUE(fs::exists(out() + "/old"));  // the user's folder is untouched
    EXPECT_EQ(render({"-resume", "-o", out(), input}), -1);
    EXPECT_EQ(error.code, 1);
}

TEST_F(RenderRun, DescriptionFilesHoldTheJob)
{
    const std::string input = raster("world.tif", 512, 256, 3, 90);
    ASSERT_EQ(render({"-tms", "-name", "A \"quoted\" map", "-o", out(), input}), 0) << errorMessage(&error);
    CPLJSONDocument metadata;
    ASSERT_TRUE(metadata.Load(out() + "/metadata.json"));
    EXPECT_EQ(metadata.GetRoot().GetString("name"), "A \"quoted\" map");
    EXPECT_EQ(metadata.GetRoot().GetString("minzoom"), "0");
    EXPECT_EQ(metadata.GetRoot().GetString("profile"), "mercator");
    CPLXMLNode* resource = CPLParseXMLFile((out() + "/tilemapresource.xml").c_str());
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(CPLGetXMLValue(resource, "=TileMap.TileSets.profile", ""), "global-mercator");
    EXPECT_STREQ(CPLGetXMLValue(resource, "=TileMap.SRS", ""), "EPSG:900913");
    CPLDestroyXMLNode(resource);
}

}  // namespace

namespace {

TEST_F(RenderRun, DecimalCommaLocaleStillWritesPoints)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    const std::string input = raster("world.tif", 512, 256, 3, 90);
    const int result = render({"-tms", "-o", out(), input});
    char decimal = *std::localeconv()->decimal_point;
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(result, 0) << errorMessage(&error);
    EXPECT_EQ(decimal, ',');  // the run left the process locale as it found it
    const std::string metadata = readText(out() + "/metadata.json");
    EXPECT_NE(metadata.find("\"scale\": \"1.000000\""), std::string::npos) << metadata;
    EXPECT_EQ(readText(out() + "/tilemapresource.xml").find("156543,"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(RenderRun, MbtilesAndGeopackageOutputsOpenWithGdal)
{
    const std::string input = raster("world.tif", 1024, 512, 3, 90);
    struct Case {
        const char* output;
        const char* driver;
    };
    const Case cases[] = {{"world.mbtiles", "MBTiles"}, {"world.gpkg", "GPKG"}};
    for (const Case& c : cases) {
        const std::string path = folder.file(c.output);
        ASSERT_EQ(render({"-f", "png32", "-o", path, input}), 0) << c.output << ": " << errorMessage(&error);
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(dataset) << c.output;
        EXPECT_STREQ(dataset->GetDriver()->GetDescription(), c.driver);
        uint8_t value = 0;
        ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, dataset->GetRasterXSize() / 2,
                                                       dataset->GetRasterYSize() / 2, 1, 1, &value, 1, 1, GDT_Byte,
                                                       0, 0, nullptr),
                  CE_None);
        EXPECT_EQ(value, 90) << c.output;
    }
}

TEST_F(RenderRun, RunsLeaveNoTemporaryFolderAndRemoveAbandonedOnes)
{
    const std::string input = raster("world.tif", 4096, 2048, 3, 90);
    const std::string work = folder.file("work");
    fs::create_directory(work);
    std::string abandoned;
    {
        auto earlier = OwnedFolder::create(work, "tmp_velmora_");  // a killed run's folder
        abandoned = earlier->path();
    }
    auto living = OwnedFolder::create(work, "tmp_velmora_");  // a run going on beside this one
    struct Case {
        const char* label;
        std::vector<std::string> flags;
        bool cancel;
    };
    const Case cases[] = {
        {"finished", {}, false},
        {"cancelled, output kept", {"-keep_unfinished"}, true},
        {"resume refused", {"-resume", "-o", folder.file("plain.txt")}, false},
    };
    std::ofstream(folder.file("plain.txt")) << "a file where a folder is needed";
    for (const Case& c : cases) {
        TilingJob job;
        bool cancel = false;
        job.setProgressCallback([&](int stage, double, double) { cancel = c.cancel && stage == kStageRendering; });
        job.setCancelCallback([&] { return cancel ? 1 : 0; });
        std::vector<std::string> arguments{"-work_dir", work, "-zoom", "0", "3", "-o", out(c.label)};
        arguments.insert(arguments.begin(), c.flags.begin(), c.flags.end());
        arguments.push_back(input);
        render(arguments, &job);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(work)) left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{living->path()}) << c.label;
    }
    EXPECT_FALSE(fs::exists(abandoned));
}

TEST_F(RenderRun, HugeRasterAtLowZoomsIsReadAtReducedResolution)
{
    // 10^6 x 10^6 pixels over the world: a small raster stretched by a VRT,
    // nothing to store, but a read at full resolution needs gigabytes.
    const std::string small = raster("small.tif", 100, 100, 3, 90);
    const std::string huge = folder.file("huge.vrt");
    std::ofstream vrt(huge);
    vrt << "<VRTDataset rasterXSize=\"1000000\" rasterYSize=\"1000000\">\n"
        << "<SRS>EPSG:4326</SRS>\n<GeoTransform>-180, 0.00036, 0, 85.0511287798066, 0, -0.0001701022575596132"
        << "</GeoTransform>\n";
    for (int band = 1; band <= 3; ++band) {
        vrt << "<VRTRasterBand dataType=\"Byte\" band=\"" << band << "\"><SimpleSource>"
            << "<SourceFilename relativeToVRT=\"0\">" << small << "</SourceFilename><SourceBand>" << band
            << "</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"100\" ySize=\"100\"/>"
            << "<DstRect xOff=\"0\" yOff=\"0\" xSize=\"1000000\" ySize=\"1000000\"/></SimpleSource>"
            << "</VRTRasterBand>\n";
    }
    vrt << "</VRTDataset>\n";
    vrt.close();
    ASSERT_EQ(render({"-zoom", "0", "2", "-f", "png24", "-o", out(), huge}), 0) << errorMessage(&error);
    EXPECT_EQ(tilesAtZoom(out(), 2), 16);
    GDALDatasetUniquePtr tile(GDALDataset::Open((out() + "/2/1/1.png").c_str(), GDAL_OF_RASTER));
    ASSERT_NE(tile, nullptr);
    std::vector<GByte> pixels(256 * 256);
    ASSERT_EQ(tile->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 256, 256, pixels.data(), 256, 256, GDT_Byte, 0, 0,
                                               nullptr),
              CE_None);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 90), 256 * 256);
}

// GDAL's GeoPackage validator finds nothing but the column constraints of
// the tiles table, which is a view over the shared images and map tables and
// cannot carry them. Skipped where the validator is not at hand.
TEST_F(RenderRun, GeoPackageOutputPassesGdalsValidator)
{
    const char* python = "/usr/bin/python3";
    if (!fs::exists(python) ||
        fixtures::runProgram(python, {"-c", "import osgeo_utils.samples.validate_gpkg"}).status != 0)
        GTEST_SKIP() << "GDAL's Python validator is not installed";
    const std::string input = raster("world.tif", 1024, 512, 3, 90);
    const std::string path = folder.file("world.gpkg");
    ASSERT_EQ(render({"-f", "png32", "-zoom", "0", "3", "-o", path, input}), 0) << errorMessage(&error);
    const fixtures::ProgramResult result =
        fixtures::runProgram(python, {"-m", "osgeo_utils.samples.validate_gpkg", "-k", path});
    EXPECT_EQ(result.errors, "");
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("Req 54: ", 0), 0u) << line;
}

TEST_F(RenderRun, CancelledStoreRunLeavesNoFile)
{
    const std::string input = raster("world.tif", 4096, 2048, 3, 90);
    TilingJob job;
    bool cancel = false;
    job.setProgressCallback([&](int stage, double, double) {
        if (stage == kStageRendering) cancel = true;
    });
    job.setCancelCallback([&] { return cancel ? 1 : 0; });
    const std::string path = folder.file("world.mbtiles");
    EXPECT_EQ(render({"-o", path, input}, &job), -1);
    EXPECT_FALSE(hasError(&error));
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace

namespace {

TEST_F(RenderRun, KmlSuperOverlayLinksExistingFiles)
{
    const std::string input = raster("europe.tif", 512, 512, 3, 90, {0, 40, 20, 60});
    ASSERT_EQ(render({"-gearth", "-zoom", "2", "4", "-o", out(), input}), 0) << errorMessage(&error);
    ASSERT_TRUE(fs::exists(out() + "/doc.kml"));
    int documents = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
        if (entry.path().extension() != ".kml") continue;
        ++documents;
        CPLXMLNode* kml = CPLParseXMLFile(entry.path().c_str());
        ASSERT_NE(kml, nullptr) << entry.path();
        CPLDestroyXMLNode(kml);
        // Every href of the document names a file of the tile set.
        const std::string text = readText(entry.path());
        for (size_t at = text.find("<href>"); at != std::string::npos; at = text.find("<href>", at + 1)) {
            const size_t end = text.find("</href>", at);
            const std::string href = text.substr(at + 6, end - at - 6);
            EXPECT_TRUE(fs::exists(entry.path().parent_path() / href)) << entry.path() << " -> " << href;
        }
    }
    EXPECT_GT(documents, 3);
}

TEST_F(RenderRun, KmlRootDocumentDoesNotDependOnTheWorkerCount)
{
    // Zoom 5 alone: 16 pieces of work whose root links land with whichever worker took them.
    const std::string input = raster("world.tif", 2048, 1024, 3, 90);
    for (const std::string workers : {"1", "8"}) {
        const std::string output = out(workers == "1" ? "one" : "eight");
        ASSERT_EQ(render({"-P", workers, "-name", "same", "-gearth", "-zoom", "5", "5", "-o", output, input}), 0)
            << errorMessage(&error);
    }
    const std::string one = readText(out("one") + "/doc.kml");
    EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 100 * 20);  // a link has about 20 lines
    EXPECT_TRUE(one == readText(out("eight") + "/doc.kml"));
}

// When the disk fills up, the run reports the first failure: the write that
// found no space, naming its file. The other workers' reads, stopped because
// the run stops, are no errors of their own. The error record is what the
// console prints and the graphical program's task report shows.
TEST_F(RenderRun, FullDiskIsReportedAsTheFirstErrorNotAsAStoppedRead)
{
    const std::string input = noiseRaster(folder.file("world.tif"), 1024, 512);
    const std::string small = folder.file("small");
    const std::string big = folder.file("big");
    fs::create_directories(small);
    fs::create_directories(big);
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::string named;  // the file the message names
    };
    const Case cases[] = {
        {"folder", {"-work_dir", big, "-o", small + "/out"}, small + "/out/"},
        {"mbtiles", {"-work_dir", big, "-o", small + "/out.mbtiles"}, small + "/out.mbtiles"},
        {"work_dir", {"-work_dir", small, "-o", big + "/out"}, small + "/tmp_velmora_"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-P", "4", "-f", "png24", "-zoom", "0", "4"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(input);
        const std::string said = inSmallFileSystem(small, "1m", [&] {
            ErrorInfo runError;
            TilingJob job;
            const int result = render_testing::parseAndRun(job, arguments, &runError);
            return std::to_string(result) + " " + (errorMessage(&runError) ?: "");
        });
        EXPECT_EQ(said.rfind("-1 ", 0), 0u) << c.label << ": " << said;
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << c.label << ": " << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << c.label << ": " << said;
        EXPECT_EQ(said.find("Reading"), std::string::npos) << c.label << ": " << said;
        fs::remove_all(big + "/out");
    }
    EXPECT_TRUE(fs::is_empty(small));  // the small file system lived in the child only
}

// Fills the file system of folder: nothing more can be written there.
void fillUp(const std::string& folder)
{
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
}

// The worker of the northern row unit reads at once and fails on the full
// disk while the other is still reading the slow southern half; that read,
// stopped because the run stops, does not take the place of the failure,
// whichever worker was created first (several runs).
TEST_F(RenderRun, FirstFailureWinsOverTheReadItStopped)
{
    const std::string input = folder.file("world.slowread");
    std::ofstream(input) << "8192 4096 1 2048";
    const std::string small = folder.file("small");
    fs::create_directories(small);
    for (int run = 0; run < 6; ++run) {
        const std::string said = inSmallFileSystem(small, "1m", [&] {
            CPLSetConfigOption("GDAL_DRIVER_PATH", VELMORA_SLOW_READ_DRIVER_DIR);
            GetGDALDriverManager()->AutoLoadDrivers();
            TilingJob job;
            bool filled = false;
            job.setProgressCallback([&](int stage, double, double) {
                if (stage == kStageRendering && !filled) fillUp(small);
                filled = filled || stage == kStageRendering;
            });
            ErrorInfo runError;
            const int result =
                render_testing::parseAndRun(job, {"-P", "2", "-zoom", "3", "3", "-o", small + "/out", input}, &runError);
            return std::to_string(result) + " " + (errorMessage(&runError) ?: "");
        });
        EXPECT_EQ(said.rfind("-1 " + small + "/out/3/", 0), 0u) << run << ": " << said;
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << run << ": " << said;
    }
}

// The rows a store holds in its map table, or -1 when it cannot be read.
int mapRows(const std::string& store)
{
    sqlite3* database = nullptr;
    sqlite3_stmt* count = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(store.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(database, "SELECT count(*) FROM map;", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(database);
    return rows;
}

// Renders zooms 2 to 4 of `input` with `options` into `store` on a 4 MB file
// system at `small`, which fills up once the rendering reports all tiles
// but `tilesLeft` done; with `roomAgain` there is room again once it reports
// them all. Says "filled " or "not filled ", the run's result, what
// `inspect` then says of the store, and the run's message.
std::string renderOnFillingDisk(const std::string& input, const std::string& small, const std::string& store,
                                const std::vector<std::string>& options, int tilesLeft, bool roomAgain,
                                const std::function<std::string()>& inspect)
{
    return inSmallFileSystem(small, "4m", [&] {
        TilingJob job;
        bool filled = false;
        job.setProgressCallback([&](int stage, double done, double total) {
            if (stage != kStageRendering) return;
            if (done == total - tilesLeft && !filled) {
                fillUp(small);
                filled = true;
            } else if (done == total && roomAgain) {
                fs::remove(small + "/filler");
            }
        });
        std::vector<std::string> arguments{"-P", "2", "-zoom", "2", "4"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-o", store, input});
        ErrorInfo runError;
        const int result = render_testing::parseAndRun(job, arguments, &runError);
        return std::string(filled ? "filled " : "not filled ") + std::to_string(result) + " " + inspect() + " " +
               (errorMessage(&runError) ?: "");
    });
}

// The loop commits the store about once a second. A commit that finds the
// disk full loses the rows of that second: the run fails naming the store
// and the full disk, and never ends in success with tiles missing, even
// when there is room again for the rest of the run. The disk fills when
// every tile is written and its rows wait for the loop's commit.
TEST_F(RenderRun, CommitOnAFullDiskFailsTheRun)
{
    const std::string input = raster("flat.tif", 1024, 512, 3, 120);
    const std::string small = folder.file("small");
    fs::create_directories(small);
    constexpr int kTiles = 16 + 64 + 256;  // zooms 2 to 4: one pass, one chunk
    for (const char* name : {"out.mbtiles", "out.gpkg"}) {
        const std::string store = small + "/" + name;
        const std::string said =
            renderOnFillingDisk(input, small, store, {}, 1, true, [&] { return std::to_string(mapRows(store)); });
        EXPECT_EQ(said.rfind("filled ", 0), 0u) << name << ": " << said;
        if (said.rfind("filled 0 ", 0) == 0) {
            EXPECT_EQ(said.rfind("filled 0 " + std::to_string(kTiles) + " ", 0), 0u) << name << ": tiles lost: " << said;
        } else {
            EXPECT_EQ(said.rfind("filled -1 ", 0), 0u) << name << ": " << said;
            EXPECT_NE(said.find(store), std::string::npos) << name << ": " << said;
            EXPECT_NE(said.find("No space left on device"), std::string::npos) << name << ": " << said;
        }
    }
}

// A store that cannot be finished (its indexes and views made, its last
// rows committed) because the disk filled after the last tile is no tile
// set: the run fails naming the store, and leaves no file behind.
TEST_F(RenderRun, StoreWhoseCloseFailsFailsTheRunAndIsRemoved)
{
    const std::string input = raster("flat.tif", 1024, 512, 3, 120);
    const std::string small = folder.file("small");
    fs::create_directories(small);
    // Without the MBTiles view a GeoPackage gets just before its close, which
    // would meet the full disk first.
    for (const char* name : {"out.mbtiles", "out.gpkg"}) {
        const std::string store = small + "/" + name;
        const std::string said = renderOnFillingDisk(input, small, store, {"-no_mbtiles_compatible"}, 0, false,
                                                     [&] { return fs::exists(store) ? "kept" : "removed"; });
        EXPECT_EQ(said.rfind("filled -1 removed ", 0), 0u) << name << ": " << said;
        EXPECT_NE(said.find(store), std::string::npos) << name << ": " << said;
    }
}

}  // namespace
