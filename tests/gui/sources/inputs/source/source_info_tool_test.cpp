// velmora-source-info end to end: the facts of a GeoTIFF, and a scan placed
// by typed values whose task file renders with velmora-engine.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "job/tasks/task_file.h"
#include "source_fixture.h"
#include "testkit/program_run.h"

namespace guitest {
namespace {

using SourceInfoTool = SourceTest;

// Runs the tool in the given folder, so file names may be relative, and parses its output. Output
// that is not a JSON object gives an empty object, and a wrong status is recorded without ending
// the test, so the caller's own checks still run.
QJsonObject runInfo(const std::vector<std::string>& arguments, const std::string& folder, int expectedStatus = 0)
{
    const fixtures::ProgramResult result = fixtures::runProgram(VELMORA_SOURCE_INFO_PATH, arguments, {folder, {}});
    EXPECT_EQ(result.status, expectedStatus) << result.errors;
    return QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).object();
}

TEST_F(SourceInfoTool, FactsOfAGeoTiff)
{
    // 256 x 256 pixels in three byte bands make 196608 bytes, a size told in KB. In EPSG:3857 the
    // west edge at 10 degrees is 10 * 20037508.34 / 180, about 1113194.91, and the east edge at
    // 12.56 about 1398172.80.
    raster(file("a.tif"), 3, GDT_Byte, {10, 44.44, 12.56, 47}, 4326, {}, 256);
    const QJsonObject info = runInfo({"a.tif"}, folder.path().toStdString());
    EXPECT_EQ(info["epsg"].toString(), "EPSG:4326");
    EXPECT_EQ(info["liveBounds"].toString(),
              "[1113194.907932736, 5533787.607471913, 1398172.804363516, 5942074.072431109]");
    EXPECT_EQ(info["bandsLabel"].toString(), "#3 - RGB (1,2,3)");
    EXPECT_EQ(info["transparency"].toString(), "No transparency");
    EXPECT_EQ(info["nodata"].toString(), "#ffffff");
    EXPECT_TRUE(info["humanFilesize"].toString().endsWith(" KB"));
    EXPECT_TRUE(info["vectorSummary"].isNull());
    EXPECT_FALSE(info.contains("input"));  // pointers are left out

    // The first call is refused for its "nan" and the second still takes effect: results has one
    // entry per call, in order, -1 for the refusal and null for setNodata.
    const QJsonObject refused = runInfo({"--setDataScale", "0", "nan", "1", "--setNodata", "#ff00ff", "a.tif"},
                                        folder.path().toStdString());
    EXPECT_EQ(refused["results"].toArray(), (QJsonArray{-1, QJsonValue()}));
    EXPECT_EQ(refused["transparency"].toString(), "NODATA #FF00FF");
    const QJsonArray shown = refused["messages"].toArray();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]["text"].toString(), "Missing data scale values!");
    EXPECT_EQ(shown[0]["type"].toInt(), 1);

    // With a file that does not exist only the exit status is checked.
    runInfo({"missing.tif"}, folder.path().toStdString(), 1);
}

// The coordinate-system calls give the WKT they made ("" on refusal) and set
// it on the input as the page does.
TEST_F(SourceInfoTool, CoordinateSystemCalls)
{
    raster(file("p.tif"), 3, GDT_Byte, {});
    // Three calls in turn on one source. Zone 0 is outside UTM's 1 to 60, so the first gives an
    // empty text and the single message; the later calls still run, and the last one, zone 33
    // south, decides the final EPSG:32733.
    const QJsonObject info = runInfo(
        {"--utm", "0", "N", "0", "--wktFromDatabase", "EPSG", "3857", "--utm", "33", "S", "0", "p.tif"},
        folder.path().toStdString());
    const QJsonArray results = info["results"].toArray();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].toString(), "");
    EXPECT_TRUE(results[1].toString().contains("Pseudo-Mercator"));
    EXPECT_TRUE(results[2].toString().contains("UTM Zone 33S"));
    EXPECT_EQ(info["epsg"].toString(), "EPSG:32733");
    EXPECT_EQ(info["messages"].toArray().size(), 1);
}

TEST_F(SourceInfoTool, PlacedScanRendersThroughItsTaskFile)
{
    // Bands get 60, 120 and 180, so a red value of 60 in the tile also shows that the bands kept
    // their order.
    const std::string tif = raster(file("scan.tif"), 3, GDT_Byte, {}, 4326, [](GDALDataset& d) {
        for (int band = 1; band <= 3; ++band) d.GetRasterBand(band)->Fill(band * 60);
    });
    // Both datasets are temporaries, closed at the end of the statement, so the PNG is complete
    // before the tool opens it.
    GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(
        file("scan.png").c_str(), GDALDatasetUniquePtr(GDALDataset::Open(tif.c_str())).get(), false, nullptr, nullptr,
        nullptr));
    const std::string here = folder.path().toStdString();
    const QJsonObject info =
        runInfo({"--setBoundingBox", "10 45 12 47", "--setWKT", "EPSG:4326", "--task", "t.vlp", "scan.png"}, here);
    EXPECT_EQ(info["georeference"].toString(), "10 45 12 47");
    EXPECT_TRUE(info["hasPreview"].toBool());
    // One result each for the bounding box, the coordinate system and the writing of the task
    // file.
    EXPECT_EQ(info["results"].toArray(), (QJsonArray{true, true, true}));

    QFile task(QString::fromStdString(file("t.vlp")));
    ASSERT_TRUE(task.open(QIODevice::ReadOnly));
    // Output folder, zoom and format come from here; the task file adds the input and its
    // placement. Only zoom 6 is rendered, to keep the run short.
    std::vector<std::string> arguments{"-o", "out", "-zoom", "6", "6", "-f", "png24"};
    // A line may hold several arguments, which splitLine separates; they are appended in the
    // file's order.
    for (const QByteArray& line : task.readAll().split('\n')) {
        for (const std::string& argument : TaskFile::splitLine(line.toStdString())) arguments.push_back(argument);
    }
    // Run in the same folder, so the relative "out" ends up where the tile is read below.
    const fixtures::ProgramResult render = fixtures::runProgram(VELMORA_ENGINE_PATH, arguments, {here, {}});
    ASSERT_EQ(render.status, 0) << render.errors;
    // Pixel (240, 215) of zoom-6 tile (33, 22) lies at about 11 E, 45.5 N.
    GDALDatasetUniquePtr tile(GDALDataset::Open(file("out/6/33/22.png").c_str()));
    ASSERT_NE(tile, nullptr);
    int red = 0;
    // Column 33 + 240 / 256 = 33.94 of 64 is 33.94 * 5.625 - 180, about 10.9 degrees east, inside
    // the placed box of 10 to 12. A tile left empty there would not give 60.
    ASSERT_EQ(tile->GetRasterBand(1)->RasterIO(GF_Read, 240, 215, 1, 1, &red, 1, 1, GDT_Int32, 0, 0, nullptr), CE_None);
    EXPECT_EQ(red, 60);
}

}  // namespace
}  // namespace guitest
