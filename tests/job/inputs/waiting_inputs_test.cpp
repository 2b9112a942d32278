// The inputs a job opens, named directly, by a task file or as a cutline,
// are refused at once, naming the file, when GDAL or OGR would wait for good
// in the open of a FIFO: the one named, one they open beside it, or one a
// VRT reads, directly or through another VRT.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include "job/cutlines/cutline_loader.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/watermark_image.h"
#include "testkit/fifo_releaser.h"
#include "testkit/fixtures.h"

namespace {

void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// A Shapefile of one square, with its .dbf, .shx and .prj.
std::string writeSquareShapefile(const std::string& path)
{
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayer* layer = dataset->CreateLayer("cut", nullptr, wkbPolygon, nullptr);
    OGRFeature feature(layer->GetLayerDefn());
    OGRGeometry* square = nullptr;
    OGRGeometryFactory::createFromWkt("POLYGON((1 1,1 2,2 2,2 1,1 1))", nullptr, &square);
    feature.SetGeometryDirectly(square);
    EXPECT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    return path;
}

std::string textOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The VRT at path with its source named relative to itself.
std::string madeRelative(const std::string& path)
{
    std::string text = textOf(path);
    text.replace(text.find("relativeToVRT=\"0\""), 17, "relativeToVRT=\"1\"");
    std::ofstream(path) << text;
    return path;
}

// A VRT of one source whose text starts with `prologue`.
std::string writeVrtAfter(const std::string& path, const std::string& source, const std::string& prologue)
{
    const std::string text = textOf(fixtures::writeVrt(path, source, 16, 16));
    std::ofstream(path) << prologue << text;
    return path;
}

// The text as it stands within an XML element.
std::string escapedXml(const std::string& text)
{
    char* escaped = CPLEscapeString(text.c_str(), -1, CPLES_XML);
    std::string kept = escaped;
    CPLFree(escaped);
    return kept;
}

TEST(WaitingInputs, EachDoorRefusesTheFifoAtOnceNamingIt)
{
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("x.tif"), 16, 16, 3);
    const std::string aux = folder.file("x.tif.aux.xml");
    const std::string fifoInput = folder.file("fifo.tif");
    const std::string shapes = writeSquareShapefile(folder.file("cut.shp"));
    const std::string dbf = folder.file("cut.dbf");
    std::filesystem::remove(dbf);
    // A VRT reads its source only when read; the source can be anywhere.
    std::filesystem::create_directory(folder.file("sources"));
    const std::string source = folder.file("sources/source.tif");
    const std::string vrt = fixtures::writeVrt(folder.file("v.vrt"), source, 16, 16);
    const std::string vrtOfVrt = fixtures::writeVrt(folder.file("outer.vrt"), vrt, 16, 16);
    const std::string sourceRaster = fixtures::writeRaster(folder.file("sources/y.tif"), 16, 16, 1);
    const std::string sourceAux = sourceRaster + ".aux.xml";
    const std::string vrtOfRaster = fixtures::writeVrt(folder.file("w.vrt"), sourceRaster, 16, 16);
    // A warped VRT opens its source in GDAL's open of it.
    const std::string warped = fixtures::writeWarpedVrt(folder.file("warped.vrt"), "sources/source.tif");
    for (const std::string& fifo : {aux, fifoInput, dbf, source, sourceAux}) makeFifo(fifo);
    const std::string task = folder.file("task.vlp");
    std::ofstream(task) << "-o \"" << folder.file("out.mbtiles") << "\"\n\"" << fifoInput << "\"\n";

    using Door = std::function<int(ErrorInfo*)>;
    const struct {
        const char* door;
        Door open;
        std::string waiting;
    } cases[] = {
        {"a FIFO named as input", [&](ErrorInfo* e) { return TilingJob().openInput(fifoInput, e) ? 0 : -1; }, fifoInput},
        {"a GeoTIFF with a FIFO .aux.xml", [&](ErrorInfo* e) { return TilingJob().openInput(raster, e) ? 0 : -1; }, aux},
        {"a VRT whose source is a FIFO", [&](ErrorInfo* e) { return TilingJob().openInput(vrt, e) ? 0 : -1; }, source},
        {"a VRT whose source GeoTIFF has a FIFO .aux.xml",
         [&](ErrorInfo* e) { return TilingJob().openInput(vrtOfRaster, e) ? 0 : -1; }, sourceAux},
        {"a VRT of a VRT whose source is a FIFO",
         [&](ErrorInfo* e) { return TilingJob().openInput(vrtOfVrt, e) ? 0 : -1; }, source},
        {"a warped VRT whose source is a FIFO", [&](ErrorInfo* e) { return TilingJob().openInput(warped, e) ? 0 : -1; },
         source},
        {"a warped VRT opened on its own", [&](ErrorInfo* e) { return Input().open(nullptr, warped, e); }, source},
        {"a watermark image that is a warped VRT",
         [&](ErrorInfo* e) { return loadWatermarkImage(warped, "", e) ? 0 : -1; }, source},
        {"a watermark image with a FIFO .aux.xml", [&](ErrorInfo* e) { return loadWatermarkImage(raster, "", e) ? 0 : -1; },
         aux},
        {"a task file naming a FIFO input", [&](ErrorInfo* e) { TilingJob job; return readTaskFile(job, task, e); },
         fifoInput},
        {"a Shapefile cutline with a FIFO .dbf",
         [&](ErrorInfo* e) {
             std::unique_ptr<Cutline> cutline;
             return loadCutline(shapes, nullptr, 1, &cutline, e);
         },
         dbf},
    };
    // Nothing waits while the checks hold; should one let a reader wait,
    // it is freed past a generous bound and the test fails instead of hanging.
    fixtures::FifoReleaser releaser({aux, fifoInput, dbf, source, sourceAux}, std::chrono::seconds(60));
    for (const auto& c : cases) {
        ErrorInfo error;
        EXPECT_EQ(c.open(&error), -1) << c.door;
        EXPECT_STREQ(errorMessage(&error), (c.waiting + ": Not a regular file.").c_str()) << c.door;
    }
}

// A VRT is a VRT by its content: one named in capitals or ".xml" is looked
// into like one named ".vrt", and so is the file a "vrt://" name reads,
// which GDAL does not even list, one that starts with an XML declaration or
// a comment (GDAL looks for its root anywhere in its first kilobyte, and
// further when another driver asked for more), a warped VRT's source, a VRT
// given inline as a source's name and a VRT in a zip archive.
TEST(WaitingInputs, NestedVrtsOfAnyNameAndVrtNamesAreFollowedToTheFifo)
{
    fixtures::TempFolder folder;
    std::filesystem::create_directory(folder.file("sources"));
    const std::string capitalsFifo = folder.file("sources/a.tif");
    const std::string xmlFifo = folder.file("sources/b.tif");
    const std::string namedFifo = folder.file("sources/c.tif");
    const std::string relativeFifo = folder.file("sources/d.tif");
    const std::string declaredFifo = folder.file("sources/e.tif");
    const std::string commentedFifo = folder.file("sources/f.tif");
    const std::string warpedFifo = folder.file("sources/g.tif");
    const std::string inlineFifo = folder.file("sources/h.tif");
    const std::string zippedFifo = folder.file("sources/i.tif");
    const std::string archiveFifo = folder.file("sources/j.zip");
    const std::vector<std::string> fifos{capitalsFifo, xmlFifo,     namedFifo,     relativeFifo, declaredFifo,
                                         commentedFifo, warpedFifo, inlineFifo, zippedFifo,   archiveFifo};
    for (const std::string& fifo : fifos) makeFifo(fifo);
    const std::string capitals = fixtures::writeVrt(folder.file("sources/INNER.VRT"), capitalsFifo, 16, 16);
    const std::string xml = fixtures::writeVrt(folder.file("sources/inner.xml"), xmlFifo, 16, 16);
    // Most VRTs name their sources relative to themselves.
    const std::string relative = madeRelative(fixtures::writeVrt(folder.file("sources/relative.xml"), "d.tif", 16, 16));
    const std::string declared = writeVrtAfter(folder.file("sources/declared.vrt"), declaredFifo,
                                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n");
    const std::string commented =
        writeVrtAfter(folder.file("sources/commented.vrt"), commentedFifo,
                      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- " + std::string(2000, 'x') + " -->\n"
                      "<?processing instruction?>\n");
    const std::string warped = fixtures::writeWarpedVrt(folder.file("sources/warped.vrt"), "g.tif");
    // GDAL takes a name holding the root anywhere for a VRT given inline.
    const std::string inlined = escapedXml("<?xml version=\"1.0\"?>\n" +
                                           textOf(fixtures::writeVrt(folder.file("inline.vrt"), inlineFifo, 16, 16)));
    const std::string zip = folder.file("sources/v.zip");
    const std::string zipped = "/vsizip/" + zip + "/v.vrt";
    ASSERT_EQ(CPLCopyFile(zipped.c_str(), fixtures::writeVrt(folder.file("v.vrt"), zippedFifo, 16, 16).c_str()), 0);
    const struct {
        const char* what;
        std::string source;  // of the input VRT
        std::string waiting;
    } cases[] = {
        {"an inner VRT named in capitals", capitals, capitalsFifo},
        {"an inner VRT named .xml", xml, xmlFifo},
        {"a vrt:// name of a FIFO", "vrt://" + namedFifo + "?bands=1", namedFifo},
        {"a vrt:// name of an inner VRT named .xml", "vrt://" + xml, xmlFifo},
        {"an inner VRT naming its source relative to itself", relative, relativeFifo},
        {"an inner VRT starting with an XML declaration and a comment", declared, declaredFifo},
        {"an inner VRT whose root lies past its first kilobyte", commented, commentedFifo},
        {"a warped VRT's source dataset", warped, warpedFifo},
        {"a VRT given inline as the source's name", inlined, inlineFifo},
        {"a VRT in a zip archive", zipped, zippedFifo},
        {"a member of a zip archive that is a FIFO", "/vsizip/" + archiveFifo + "/x.tif", archiveFifo},
    };
    fixtures::FifoReleaser releaser(fifos, std::chrono::seconds(60));
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = fixtures::writeVrt(folder.file("input" + std::to_string(index++) + ".vrt"), c.source, 16, 16);
        ErrorInfo error;
        EXPECT_EQ(TilingJob().openInput(input, &error), nullptr);
        EXPECT_STREQ(errorMessage(&error), (c.waiting + ": Not a regular file.").c_str());
    }
}

// A chain of VRTs is followed eight levels below the input's own VRT; one
// deeper is refused, named, rather than passed unseen.
TEST(WaitingInputs, VrtsNestedPastTheDepthBoundAreRefusedNamingTheDeepest)
{
    fixtures::TempFolder folder;
    const std::string raster = fixtures::writeRaster(folder.file("x.tif"), 16, 16, 1);
    // level[i] reads level[i + 1]; the deepest reads the raster.
    const auto chain = [&](const std::string& name, int levels) {
        std::string source = raster;
        for (int level = levels - 1; level >= 0; --level)
            source = fixtures::writeVrt(folder.file(name + std::to_string(level) + ".xml"), source, 16, 16);
        return source;
    };
    ErrorInfo error;
    EXPECT_NE(TilingJob().openInput(chain("held", 9), &error), nullptr) << errorMessage(&error);
    ErrorInfo refused;
    EXPECT_EQ(TilingJob().openInput(chain("deep", 10), &refused), nullptr);
    EXPECT_STREQ(errorMessage(&refused), (folder.file("deep9.xml") + ": A VRT nested more than 8 levels deep is not read.").c_str());
}

}  // namespace
