/*
 * Runs vector tiling jobs end to end against small datasets written into a temporary folder, and
 * checks what they leave behind. A test parses command-line style arguments, then either prepares
 * the job and inspects its layers, extents and plan, or runs it and reads the output back through
 * GDAL, a tile decoder or plain SQLite queries. Parsing comes first because it gives the job its
 * inputs. The fixture holds one job, one error record and one source GeoPackage per test; tests
 * that compare several runs create further jobs of their own. The later tests change or interrupt
 * an output and then resume it, comparing the stored tiles by address and bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"
#include "testkit/fixtures.h"
#include "testkit/prepared_job.h"
#include "testkit/vector_fixtures.h"
#include "testkit/vector_tile_decoding.h"

namespace {

// The recorded message, empty when there is none.
std::string tilingMessageOf(const ErrorInfo& error)
{
    return error.message.value_or("");
}

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// Positions among the source layers, which differ from output positions once a layer is skipped:
// the polar layer is source layer 4 but the fourth output layer, index 3.
constexpr int kPlacesLayer = 0, kEmptyLayer = 2;
// Half the side of the Web Mercator square in metres, pi times the radius 6378137; no tile lies
// beyond it on either axis.
constexpr double kMercatorHalfWorld = 20037508.342789244;

// Reads a whole file as raw bytes. A missing file gives an empty string and no error, so callers
// see it as a size or content mismatch.
std::string tilingFileText(const std::string& path)
{
    // Binary mode matters because tiles are not text: newline translation on some platforms would
    // change their bytes.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the job's own order, so a match with ElementsAre also checks the order of the output
// layers.
std::vector<std::string> tilingOutputLayerNames(const TilingJob& job)
{
    std::vector<std::string> names;
    for (int i = 0; i < job.outputLayerCount(); ++i) names.push_back(job.outputLayer(i)->name());
    return names;
}

// One .pbf tile read with GDAL's MVT driver, georeferenced from its z/x/y path.
GDALDatasetUniquePtr openTile(const std::string& path)
{
    // The list admits one driver and ends with a null pointer, as GDAL expects. Open returns null
    // on failure, so callers assert on the result before using it.
    const char* drivers[] = {"MVT", nullptr};
    return GDALDatasetUniquePtr(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
}

// Maps each layer name to its number of features. Callers look names up with at(), which throws
// and so fails the test when a layer is missing.
std::map<std::string, GIntBig> featureCounts(GDALDataset& dataset)
{
    std::map<std::string, GIntBig> counts;
    for (int i = 0; i < dataset.GetLayerCount(); ++i) {
        // TRUE makes GDAL count the features even when the driver has no cheap answer.
        counts[dataset.GetLayer(i)->GetName()] = dataset.GetLayer(i)->GetFeatureCount(TRUE);
    }
    return counts;
}

// Every "places" feature carries its own values: name "p<id>", height id / 2.
void expectPlacesValues(OGRLayer& layer)
{
    // Counting features or asking for an extent may have moved the layer's read cursor, so reading
    // starts again from the first feature.
    layer.ResetReading();
    int seen = 0;
    // GetNextFeature hands over ownership; reset frees the previous feature after the next one is
    // fetched, and a null result ends the loop.
    for (OGRFeatureUniquePtr feature(layer.GetNextFeature()); feature; feature.reset(layer.GetNextFeature())) {
        const int id = feature->GetFieldAsInteger("id");
        // Comparing fields within one feature shows a mix-up between features: id 7 must come with
        // name "p7" and height 3.5.
        EXPECT_EQ(feature->GetFieldAsString("name"), "p" + std::to_string(id));
        EXPECT_DOUBLE_EQ(feature->GetFieldAsDouble("height"), id / 2.0);
        ++seen;
    }
    // Without the count, a layer that yields no features would pass the loop unnoticed.
    EXPECT_EQ(seen, 40);
}

// GoogleTest builds a new object for each test, so no job, error or output carries over from one
// test to another. The folder is declared first: the two paths are made from it, and being
// destroyed last it outlives the job that works in it.
class VectorTiling : public testing::Test {
protected:
    VectorTiling() : gpkg(fixtures::writeLayeredGeoPackage(folder.file("layers.gpkg"))), output(folder.file("out")) {}

    // Takes the arguments without a program name. The pointers borrow from the strings in the
    // parameter, which live until the call returns. A failure is recorded with EXPECT, so the test
    // goes on. The resume tests call this a second time on the same job.
    int parse(std::vector<std::string> arguments)
    {
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        clearError(&error);
        const int result = job.parseArguments(static_cast<int>(pointers.size()), pointers.data(), &error);
        EXPECT_EQ(result, 0) << errorMessage(&error);
        return result;
    }
    // Clears the error first, so that a message found afterwards belongs to this call. A return of
    // 0 may still come with a warning in the error.
    int prepare()
    {
        clearError(&error);
        return job.prepare(&error);
    }
    // Can follow parse directly; the tests that run a job through here do not call prepare in
    // between.
    int run()
    {
        clearError(&error);
        return job.run(&error);
    }
    // Indexes count the layers of the source file, including those that get skipped. Neither step
    // is checked for null, so the input must have been parsed and the indexes must exist.
    VectorLayer& sourceLayer(int input, int layer) { return *job.input(input)->vectorInput()->layer(layer); }

    fixtures::TempFolder folder;
    std::string gpkg;
    std::string output;
    TilingJob job;
    ErrorInfo error;
};

// --- preparation --------------------------------------------------------------------------

TEST_F(VectorTiling, EveryLayerNobodyRoutedGetsAnOutputLayerOfItsOwn)
{
    parse({"-o", output, gpkg});
    ASSERT_EQ(prepare(), 0) << errorMessage(&error);
    // The empty layer has no extent: it is skipped and gets none.
    EXPECT_THAT(tilingOutputLayerNames(job), ElementsAre("places", "areas", "loose", "polar"));
    EXPECT_EQ(sourceLayer(0, kEmptyLayer).prepared().skip, 1);
    // The reference is kept across the second prepare below, which therefore has to reuse this
    // output layer and not replace it.
    const VectorLayer& places = *job.outputLayer(0);
    ASSERT_EQ(places.childCount(), 1);
    EXPECT_EQ(places.children()[0]->fieldCount(), 3);
    // Compares addresses: the link must point at the input's own layer object, not at an equal
    // copy.
    EXPECT_EQ(places.children()[0]->sourceLayer(), &sourceLayer(0, kPlacesLayer));

    // A setting changes between two prepare calls. The second call must find the automatic output
    // layers and links it made before, so the counts stay at 4 and 1.
    job.setDescription("prepare once more");
    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(job.outputLayerCount(), 4);
    EXPECT_EQ(places.childCount(), 1) << "no second link";
}

// Both files hold the same layers, so outputs are matched by name across inputs: still four output
// layers, with places fed by one link from each file.
TEST_F(VectorTiling, LayersOfOneNameInTwoInputsShareTheirOutputLayer)
{
    const std::string second = fixtures::writeLayeredGeoPackage(folder.file("second.gpkg"));
    parse({"-o", output, gpkg, second});
    ASSERT_EQ(prepare(), 0) << errorMessage(&error);
    EXPECT_EQ(job.outputLayerCount(), 4);
    EXPECT_EQ(job.findOutputLayer("places")->childCount(), 2);
}

TEST_F(VectorTiling, ExtentsAreInTheTilingSystem)
{
    parse({"-o", output, gpkg});
    ASSERT_EQ(prepare(), 0) << errorMessage(&error);
    const Bounds& places = sourceLayer(0, kPlacesLayer).prepared().tilingExtent;
    // The corner is 14 E, 50 N in Web Mercator metres: 14 * 111319.49 gives 1558472.87. Degrees
    // left untransformed would fail at once.
    EXPECT_NEAR(places.minX, 1558472.87, 1);
    EXPECT_NEAR(places.minY, 6446275.84, 1);
    // The layer reaching the pole is cut at 85.05 degrees.
    const Bounds& polar = sourceLayer(0, 4).prepared().tilingExtent;
    // About 1456 metres short of the edge of the Mercator square, which lies at roughly 85.0511
    // degrees.
    EXPECT_NEAR(polar.maxY, 20036051.92, 1);
    // The input's extent covers its layers together. The empty layer must not take part: a box at
    // 0,0 would pull minY down to zero, while 40 degrees north is about 4.87 million metres.
    const Bounds& extent = job.input(0)->prepared().extent;
    EXPECT_LE(extent.maxY, kMercatorHalfWorld);
    EXPECT_GT(extent.minY, 4.8e6) << "every feature lies north of 40 degrees";
}

TEST_F(VectorTiling, LayerWhoseExtentCannotBeCarriedIsLeftOutWithAWarning)
{
    // A site plan in a local grid has no place on the globe.
    const std::string path = fixtures::writeVectorLayers(
        folder.file("north.gpkg"),
        {{"towns", 4258, wkbPoint, {}, {{"POINT (10 60)", {}}, {"POINT (11 61)", {}}}},
         {"plan", 0, wkbPolygon, {}, {{"POLYGON ((0 0,10 0,10 10,0 10,0 0))", {}}}, "LOCAL_CS[\"site\",UNIT[\"metre\",1]]"}});
    parse({"-o", output, path});
    // Leaving a layer out is no failure: prepare returns 0 and the message arrives through the
    // error record as a warning.
    ASSERT_EQ(prepare(), 0) << errorMessage(&error);
    EXPECT_EQ(tilingMessageOf(error), path + ": Layer plan: its extent cannot be transformed into the tiling "
                                           "coordinate system; the layer is left out.");
    EXPECT_EQ(sourceLayer(0, 1).prepared().skip, 1);
    EXPECT_THAT(tilingOutputLayerNames(job), ElementsAre("towns"));
    const Bounds& extent = job.input(0)->prepared().extent;
    // The town at 10 E gives a minX of about 1113195. Had the plan's raw coordinates 0 to 10 been
    // joined in, minX would be 0.
    EXPECT_GT(extent.minX, 1e6) << "an extent in metres only";
}

TEST_F(VectorTiling, ZoomsBeyondWhatTheDriverWritesAreCappedAt22)
{
    // Capturing starts before parsing, so text printed by either step is caught.
    testing::internal::CaptureStdout();
    parse({"-zoom", "3", "24", "-o", output, gpkg});
    // The result is held back and checked only after the capture has ended; an assertion leaving
    // the test earlier would keep standard output captured.
    const int prepared = prepare();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(prepared, 0) << errorMessage(&error);
    EXPECT_EQ(job.plan().minZoom, 3);
    EXPECT_EQ(job.plan().maxZoom, 22);
    // The cap has to reach every holder of a zoom range: the plan, each output layer, the link
    // below it and the input.
    for (int i = 0; i < job.outputLayerCount(); ++i) {
        EXPECT_EQ(job.outputLayer(i)->prepared().maxZoom, 22);
        EXPECT_EQ(job.outputLayer(i)->children()[0]->prepared().maxZoom, 22);
    }
    EXPECT_EQ(job.input(0)->prepared().maxZoom, 22);
    EXPECT_THAT(printed, HasSubstr("\nMaximum supported zoom level for vector tiles is 22.\nMax zoom for " + gpkg +
                                   " has been reduced to 22\n"));
}

TEST_F(VectorTiling, TotalTileCountIsCappedAtTheDeepestLevel)
{
    const std::string world = fixtures::writeVectorLayers(
        folder.file("world.gpkg"),
        {{"land", 4326, wkbPolygon, {}, {{"POLYGON ((-180 -85,180 -85,180 85,-180 85,-180 -85))", {}}}}});
    parse({"-zoom", "0", "2", "-o", output, world});
    ASSERT_EQ(prepare(), 0) << errorMessage(&error);
    EXPECT_EQ(job.plan().tileCount, 16.0) << "1 + 4 + 16 is capped at 4^2";
    // Zooms 0 to 2 give three matrices, and at zoom 2 the grid is 2^2 = 4 tiles wide.
    ASSERT_EQ(job.plan().matrices.size(), 3u);
    EXPECT_EQ(job.plan().matrices[2].matrixWidth, 4);
}

// --- runs -----------------------------------------------------------------------------------

TEST_F(VectorTiling, FolderOfPbfTilesReadsBackWithGdal)
{
    parse({"-zoom", "0", "4", "-o", output, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    EXPECT_GT(job.tilesWritten(), 0u);

    // XYZ rows: everything lies in the north, so row 0 of zoom 1 holds it.
    EXPECT_TRUE(fs::exists(output + "/1/1/0.pbf"));
    EXPECT_FALSE(fs::exists(output + "/1/1/1.pbf"));
    EXPECT_FALSE(fs::exists(output + "/1/0/1.pbf"));
    // The polar layer reaches beyond the Mercator limit: no tile outside the grid.
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        // A column or row below zero would show as a minus sign in a folder or file name, such as
        // "-1.pbf".
        EXPECT_EQ(entry.path().filename().string().find('-'), std::string::npos) << entry.path();
    }

    // At zoom 4 a tile spans 22.5 degrees, so 14 E falls in column (14 + 180) / 22.5 = 8.6, that
    // is 8. Latitude 50 N lies 5.4 tile heights below the top edge, which gives row 5.
    const std::string prague = output + "/4/8/5.pbf";
    const std::string bytes = tilingFileText(prague);
    // Guards the two byte reads that follow and also catches a missing tile, which reads as empty
    // text.
    ASSERT_GE(bytes.size(), 2u);
    // 1F 8B are the two bytes that open every gzip stream.
    EXPECT_FALSE(bytes[0] == '\x1f' && bytes[1] == '\x8b') << "folder tiles are not compressed by default";
    GDALDatasetUniquePtr tile = openTile(prague);
    ASSERT_NE(tile, nullptr);
    const auto counts = featureCounts(*tile);
    EXPECT_EQ(counts.at("places"), 40);
    EXPECT_EQ(counts.at("loose"), 2);
    EXPECT_EQ(counts.at("areas"), 2);
    OGRLayer& places = *tile->GetLayerByName("places");
    expectPlacesValues(places);
    OGREnvelope envelope;
    ASSERT_EQ(places.GetExtent(&envelope), OGRERR_NONE);
    // Tile coordinates are rounded to a grid. A zoom 4 tile is about 2504689 metres wide and has
    // 4096 steps by default, so one step is some 611 metres and the tolerance allows about four.
    EXPECT_NEAR(envelope.MinX, 1558472.87, 2500);
    EXPECT_NEAR(envelope.MinY, 6446275.84, 2500);

    const std::string metadata = tilingFileText(output + "/metadata.json");
    EXPECT_THAT(metadata, HasSubstr("\"format\": \"pbf\""));
    EXPECT_THAT(metadata, HasSubstr("\"type\": \"baselayer\""));
    // The match is on exact text, including the single space after the minzoom value. Both id and
    // height are listed as "Number", and the zoom range is that of the run.
    EXPECT_THAT(metadata, HasSubstr("{\"id\":\"places\",\"description\":\"\",\"minzoom\":0, \"maxzoom\":4,"
                                    "\"fields\":{\"id\":\"Number\",\"name\":\"String\",\"height\":\"Number\"}}"));
    EXPECT_TRUE(job.temporaryFolder().empty()) << "a finished run removes its temporary folder";
}

TEST_F(VectorTiling, ValuesLandOnTheFieldsOfTheirNames)
{
    // Parsing has already made the source layers available, so links can be added by hand before
    // run prepares the job.
    parse({"-zoom", "4", "4", "-o", output, gpkg});
    // A link whose first slot fills nothing: slot numbers and tile fields differ.
    VectorLayer& places = sourceLayer(0, kPlacesLayer);
    VectorLayer* labels = job.addOutputLayer("labels", &error);
    // Routing the source layer to a target by hand also takes it out of the automatic assignment,
    // which the last check of this test confirms.
    VectorLayer* link = VectorLayer::addTarget(&job, labels, &places, &error);
    ASSERT_NE(link, nullptr);
    // A source index of -1 ties the slot to no source field. The slots are then ghost 0, label 1
    // and ident 2, while the tile layer has no ghost field, so a value written by slot number
    // would land on the wrong field.
    link->setFieldSource(link->addField("ghost", OFTString), -1, OFTString);
    link->setFieldSource(link->addField("label", OFTString), places.findField("name"), OFTString);
    link->setFieldSource(link->addField("ident", OFTInteger), places.findField("id"), OFTInteger);
    ASSERT_EQ(run(), 0) << errorMessage(&error);

    GDALDatasetUniquePtr tile = openTile(output + "/4/8/5.pbf");
    ASSERT_NE(tile, nullptr);
    OGRLayer* layer = tile->GetLayerByName("labels");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetLayerDefn()->GetFieldIndex("ghost"), -1);
    int seen = 0;
    for (OGRFeatureUniquePtr feature(layer->GetNextFeature()); feature; feature.reset(layer->GetNextFeature())) {
        // Label and ident come from two different source fields of one feature, so a shift by one
        // slot breaks the pair.
        EXPECT_EQ(feature->GetFieldAsString("label"), "p" + std::to_string(feature->GetFieldAsInteger("ident")));
        ++seen;
    }
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(tile->GetLayerByName("places"), nullptr) << "the routed layer gets no automatic output layer";
}

// --- values and extents as the tiles store them -------------------------------------------------

// Points of every field type, with the limits of 32- and 64-bit integers and
// a 64-bit value that a double cannot hold. An empty text leaves the field unset.
const std::vector<fixtures::FieldSpec> kValueFields = {
    {"label", OFTString}, {"small", OFTInteger}, {"big", OFTInteger64}, {"real", OFTReal}, {"day", OFTDate}};
// Each row lists its texts in the order of kValueFields. The label stands first and must be unique
// and not empty, because the test finds a feature's source by it. 9007199254740993 is 2^53 + 1,
// which a double would round to 9007199254740992.
const std::vector<fixtures::FeatureSpec> kValueFeatures = {
    {"POINT (-100 40)", {"limits", "2147483647", "2147483648", "0.1", "2024-02-29"}},
    {"POINT (-50 -30)", {"negative", "-2147483648", "-5000000001", "-1.5e300", ""}},
    {"POINT (10 10)", {"beyond doubles", "0", "9007199254740993", "3", ""}},
    {"POINT (120 60)", {"largest", "-1", "9223372036854775807", "", ""}},
    {"POINT (150 -60)", {"smallest", "", "-9223372036854775808", "", ""}},
    {"POINT (0 0)", {"Žluťoučký kůň \"úpěl\"", "", "", "", ""}},
};

TEST_F(VectorTiling, AttributeValuesReadBackOutOfTheTiles)
{
    const std::string path = fixtures::writeVectorLayers(
        folder.file("values.gpkg"), {{"values", 4326, wkbPoint, kValueFields, kValueFeatures}});
    // Zoom 0 alone puts all the points into the single world tile, so one file holds every value.
    parse({"-zoom", "0", "0", "-o", output, path});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    // The tile is decoded directly and not through GDAL, which lets the test see the type each
    // value is stored with.
    const auto layers = fixtures::decodeVectorTile(tilingFileText(output + "/0/0/0.pbf"));
    const fixtures::TileLayer& layer = fixtures::tileLayerNamed(layers, "values");
    ASSERT_EQ(layer.features.size(), kValueFeatures.size());
    for (const fixtures::TileFeature& feature : layer.features) {
        ASSERT_TRUE(feature.values.count("label"));
        const std::string label = std::get<std::string>(feature.values.at("label"));
        // Features are matched by label and not by position, so their order in the tile does not
        // matter.
        const auto source = std::find_if(kValueFeatures.begin(), kValueFeatures.end(),
                                         [&](const fixtures::FeatureSpec& f) { return f.values[0] == label; });
        ASSERT_NE(source, kValueFeatures.end()) << label;
        for (size_t i = 0; i < kValueFields.size(); ++i) {
            const std::string& name = kValueFields[i].name;
            const std::string& text = source->values[i];
            const auto stored = feature.values.find(name);
            // An unset field must be missing from the tile altogether; a stored empty text or zero
            // would be indistinguishable from a real value.
            if (text.empty()) {
                EXPECT_EQ(stored, feature.values.end()) << label << ": " << name << " is unset";
                continue;
            }
            // Has to stop the test here, since the iterator is dereferenced next.
            ASSERT_NE(stored, feature.values.end()) << label << ": " << name;
            const fixtures::TileValue& value = stored->second;
            switch (kValueFields[i].type) {
            case OFTInteger:
            case OFTInteger64:
                // Held as an integer, every digit kept.
                ASSERT_TRUE(std::holds_alternative<int64_t>(value)) << label << ": " << name;
                // stoll covers the full signed 64-bit range, so both limits in the table compare
                // exactly.
                EXPECT_EQ(std::get<int64_t>(value), std::stoll(text)) << label << ": " << name;
                break;
            case OFTReal: {
                // A whole number may be stored as an integer.
                const double number = std::holds_alternative<double>(value)
                                          ? std::get<double>(value)
                                          : static_cast<double>(std::get<int64_t>(value));
                // Equality is exact: 0.1 kept in single precision would read back as about
                // 0.100000001 and fail. The text "3" is the whole-number case.
                EXPECT_EQ(number, std::stod(text)) << label << ": " << name;
                break;
            }
            // Takes the text and the date fields; a date is expected as the same text it was
            // given, such as 2024-02-29.
            default:
                ASSERT_TRUE(std::holds_alternative<std::string>(value)) << label << ": " << name;
                EXPECT_EQ(std::get<std::string>(value), text) << label << ": " << name;
            }
        }
    }
}

// The tile extent is the grid of a tile's coordinates: the centre of the
// world tile lies at half of it, longitude 90 E at three quarters.
TEST_F(VectorTiling, TileSizeIsTheExtentOfEveryLayer)
{
    const std::string path = fixtures::writeVectorLayers(
        folder.file("marks.gpkg"), {{"marks", 4326, wkbPoint, {{"n", OFTInteger}},
                                     {{"POINT (0 0)", {"1"}}, {"POINT (90 0)", {"2"}}}}});
    // One tile size option, empty for the default, with the extent the layer must then declare.
    struct Case {
        std::vector<std::string> option;
        int64_t extent;
    };
    for (const Case& c : {Case{{}, 4096}, Case{{"-vector_tile_size", "512"}, 512},
                          Case{{"-vector_tile_size", "16384"}, 16384}}) {
        // Each case writes into a folder of its own, so a tile left by an earlier case cannot be
        // read by mistake.
        const std::string out = folder.file("extent-" + std::to_string(c.extent));
        std::vector<std::string> arguments = c.option;
        arguments.insert(arguments.end(), {"-zoom", "0", "0", "-o", out, path});
        // A new job for each case keeps an option of one case from reaching the next.
        TilingJob sized;
        ASSERT_EQ(render_testing::parseAndRun(sized, arguments, &error), 0) << errorMessage(&error);
        const auto layers = fixtures::decodeVectorTile(tilingFileText(out + "/0/0/0.pbf"));
        const fixtures::TileLayer& layer = fixtures::tileLayerNamed(layers, "marks");
        EXPECT_EQ(layer.extent, c.extent);
        ASSERT_EQ(layer.features.size(), 2u);
        for (const fixtures::TileFeature& feature : layer.features) {
            const int64_t n = std::get<int64_t>(feature.values.at("n"));
            const auto [x, y] = fixtures::firstTilePoint(feature);
            // With 4096 the points are expected at x 2048 and 3072, with 512 at 256 and 384. Both
            // lie on the equator, so y is half the extent. One unit of rounding is allowed.
            EXPECT_NEAR(x, n == 1 ? c.extent / 2 : c.extent * 3 / 4, 1) << "point " << n;
            EXPECT_NEAR(y, c.extent / 2, 1) << "point " << n;
        }
    }
}

TEST_F(VectorTiling, MbtilesReadBackWithGdal)
{
    const std::string mbtiles = folder.file("out.mbtiles");
    parse({"-zoom", "0", "4", "-o", mbtiles, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);

    // Tells GDAL which zoom level to present as layers, so the counts below are those of zoom 4.
    const char* zoom[] = {"ZOOM_LEVEL=4", nullptr};
    GDALDatasetUniquePtr tiles(GDALDataset::Open(mbtiles.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, zoom));
    ASSERT_NE(tiles, nullptr);
    const auto counts = featureCounts(*tiles);
    EXPECT_EQ(counts.at("places"), 40);
    EXPECT_GT(counts.at("polar"), 0);
    // Dereferencing is possible because counts.at above throws when there is no places layer.
    expectPlacesValues(*tiles->GetLayerByName("places"));
    EXPECT_STREQ(tiles->GetMetadataItem("format"), "pbf");
    EXPECT_STREQ(tiles->GetMetadataItem("type"), "baselayer");
    EXPECT_STREQ(tiles->GetMetadataItem("maxzoom"), "4");
    // Closes GDAL's handle before SQLite opens the same file.
    tiles.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(mbtiles.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // This is the tile at 4/8/5 in the folder layout. MBTiles numbers rows from the bottom, so row
    // 5 becomes 2^4 - 1 - 5 = 10. The inner query brings the layer description along in the same
    // row.
    sqlite3_prepare_v2(db, "SELECT hex(substr(tile_data, 1, 2)), (SELECT value FROM metadata WHERE name = 'json') "
                           "FROM tiles WHERE zoom_level = 4 AND tile_column = 8 AND tile_row = 10", -1, &statement,
                       nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << "rows are stored bottom-up";
    // hex() turns the bytes into upper-case digits, so they can be compared as text.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "1F8B") << "gzip by default";
    EXPECT_THAT(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                testing::StartsWith("{\"vector_layers\":[{\"id\":\"places\""));
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one open. The column texts read above are invalid from here on.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Every tile, as its address and bytes.
std::map<std::string, std::string> storedTiles(const std::string& path)
{
    // Keys have the form "zoom/column/row" with the row number as the file stores it.
    std::map<std::string, std::string> tiles;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT zoom_level || '/' || tile_column || '/' || tile_row, tile_data FROM tiles", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 1));
        // Tile bytes may contain zeros, so the string is built with an explicit length.
        tiles[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
            std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, 1)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tiles;
}

// The compressed tiles are the same bytes whatever the number of workers.
TEST_F(VectorTiling, MbtilesBytesDoNotDependOnTheWorkerCount)
{
    std::vector<std::map<std::string, std::string>> runs;
    for (const char* workers : {"1", "6"}) {
        const std::string mbtiles = folder.file(std::string("workers-") + workers + ".mbtiles");
        // Each pass has its own job and its own file, so the worker count is the one setting that
        // differs.
        TilingJob separate;
        std::vector<std::string> arguments{"-P", workers, "-zoom", "0", "4", "-o", mbtiles, gpkg};
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        ASSERT_EQ(separate.parseArguments(static_cast<int>(pointers.size()), pointers.data(), &error), 0);
        ASSERT_EQ(separate.prepare(&error), 0) << errorMessage(&error);
        ASSERT_EQ(separate.run(&error), 0) << errorMessage(&error);
        runs.push_back(storedTiles(mbtiles));
    }
    // Two empty maps would compare equal, and the next check needs a first element.
    ASSERT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0].begin()->second.substr(0, 2), "\x1f\x8b") << "gzip";
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of every tile.
    EXPECT_TRUE(runs[0] == runs[1]);
}

TEST_F(VectorTiling, ResumeLeavesExistingTiles)
{
    parse({"-zoom", "0", "3", "-o", output, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    // Both tiles lie above tile 4/8/5, which holds the places: halving column and row gives 3/4/2
    // and then 2/2/1. They are therefore sure to exist after the first run.
    const std::string kept = output + "/3/4/2.pbf";
    const std::string lost = output + "/2/2/1.pbf";
    ASSERT_TRUE(fs::exists(kept));
    ASSERT_TRUE(fs::exists(lost));
    // The temporary stream closes at the end of the statement, so the marker is on disk before the
    // second run. It is no valid tile, so it survives only if resuming leaves the file alone.
    std::ofstream(kept, std::ios::binary) << "marker";
    fs::remove(lost);

    parse({"-resume", "-zoom", "0", "3", "-o", output, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    EXPECT_EQ(tilingFileText(kept), "marker");
    EXPECT_TRUE(fs::exists(lost));
}

TEST_F(VectorTiling, ResumedMbtilesKeepsItsTiles)
{
    const std::string mbtiles = folder.file("out.mbtiles");
    parse({"-zoom", "0", "3", "-o", mbtiles, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    // Read before the second run, because the job's counter then holds the number of tiles that
    // run wrote.
    const uint64_t total = job.tilesWritten();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(mbtiles.c_str(), &db), SQLITE_OK);
    // Addresses live in the map table and tile bytes in the images table, joined by tile_id. The
    // update therefore marks the image behind zoom 0, while the delete removes addresses only and
    // leaves the images in place.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE images SET tile_data = 'marker' WHERE tile_id IN "
                           "(SELECT tile_id FROM map WHERE zoom_level = 0);"
                           "DELETE FROM map WHERE zoom_level = 3 AND tile_column = 4;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Counts the rows of the latest statement, the delete, and has to be read while the connection
    // is open.
    const int deleted = sqlite3_changes(db);
    sqlite3_close(db);
    ASSERT_GT(deleted, 0);

    parse({"-resume", "-zoom", "0", "3", "-o", mbtiles, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    EXPECT_EQ(job.tilesWritten(), static_cast<uint64_t>(deleted)) << "only the missing tiles are added";
    ASSERT_EQ(sqlite3_open(mbtiles.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*), (SELECT tile_data FROM tiles WHERE zoom_level = 0) FROM tiles", -1,
                       &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The kept tiles and the added ones together must make up the first run's total again.
    EXPECT_EQ(static_cast<uint64_t>(sqlite3_column_int64(statement, 0)), total);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "marker");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(VectorTiling, CancelledRunRemovesItsOutput)
{
    int finished = 0;
    bool cancel = false;
    // The flag is set only when rendering is reported, so the job gets through its preparation and
    // is then stopped at a later question to the cancel callback.
    job.setProgressCallback([&](int stage, double, double) {
        if (stage == kStageRendering) cancel = true;
        if (stage == kStageFinished) ++finished;
    });
    job.setCancelCallback([&] { return cancel ? 1 : 0; });
    parse({"-zoom", "0", "3", "-o", output, gpkg});
    // Cancelling returns -1 like a failure but leaves the error empty; that is how a caller tells
    // the two apart.
    EXPECT_EQ(run(), -1);
    EXPECT_FALSE(hasError(&error)) << errorMessage(&error);
    EXPECT_FALSE(fs::exists(output));
    // A count, unlike a flag, also shows the finished stage being reported twice. It must come
    // exactly once, even for a cancelled run.
    EXPECT_EQ(finished, 1);
}

TEST_F(VectorTiling, OtherProfilesAreRefusedBeforeAnyFileIsMade)
{
    parse({"-o", output, gpkg});
    // Set after parsing, so that it replaces the profile the arguments chose.
    job.setProfile(kProfileGeodetic);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(tilingMessageOf(error), std::string("Vector rendering only to Global Mercator is supported now!"));
    EXPECT_FALSE(fs::exists(output));
}

// Writes the bounding box into a shapefile's header (bytes 36 to 67 of the
// .shp and .shx files), as a stale header of an edited file would hold it.
void setShapefileHeaderBox(const std::string& shp, const double box[4])
{
    // The second path is made by dropping the last four characters, so the first must end in
    // ".shp". Both headers get the same box.
    for (const std::string& path : {shp, shp.substr(0, shp.size() - 4) + ".shx"}) {
        // Opening for both reading and writing keeps the existing content; writing alone would
        // empty the file.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(36);
        // Four doubles of 8 bytes make the 32 bytes of the box, in the order minimum x, minimum y,
        // maximum x, maximum y.
        file.write(reinterpret_cast<const char*>(box), 4 * sizeof(double));
    }
}

TEST_F(VectorTiling, FeaturesThatCannotBeCarriedAreCountedInAWarning)
{
    // The header claims 10 .. 11 E, 60 .. 61 N; a third point lies beyond the pole.
    const std::string path = fixtures::writeVectorLayers(
        folder.file("points.shp"),
        {{"points", 4258, wkbPoint, {{"n", OFTInteger}},
          {{"POINT (10 60)", {"1"}}, {"POINT (11 61)", {"2"}}, {"POINT (12 95)", {"3"}}}}},
        "ESRI Shapefile");
    // With its real box, which reaches 95 N, the whole layer's extent would be in question. The
    // narrower box hides the third point, so it comes to light only when the features themselves
    // are transformed. The header must be changed before the job opens the file.
    const double box[4] = {10, 60, 11, 61};
    setShapefileHeaderBox(path, box);
    parse({"-zoom", "0", "2", "-o", output, path});
    // Lost features do not fail the run: it returns 0 and the error record carries the warning.
    // The feature is counted once although three zoom levels are rendered.
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    ASSERT_TRUE(hasError(&error));
    EXPECT_EQ(tilingMessageOf(error),
              "1 features could not be transformed into the tiling coordinate system and were left out.");
    GDALDatasetUniquePtr tile = openTile(output + "/0/0/0.pbf");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(featureCounts(*tile).at("points"), 2);
}

// The first column of every row of a query, as text.
std::vector<std::string> queryColumn(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    // If the SQL is rejected the statement stays null, the loop ends at once and the caller gets
    // an empty list; finalizing null does nothing.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        // SQLite returns a null pointer for an SQL NULL, and a string cannot be built from that,
        // so the word stands in for it.
        values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    return values;
}

TEST_F(VectorTiling, GeoPackageDescribesItsLayersAndHoldsDecodableTiles)
{
    const std::string package = folder.file("out.gpkg");
    parse({"-zoom", "0", "4", "-o", package, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(package.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_THAT(queryColumn(db, "SELECT table_name || ' ' || data_type FROM gpkg_contents"),
                ElementsAre("package_tiles vector-tiles"));
    EXPECT_THAT(queryColumn(db, "SELECT table_name || ' ' || extension_name FROM gpkg_extensions WHERE extension_name "
                                "LIKE 'im_vector%' ORDER BY table_name"),
                ElementsAre("gpkgext_vt_fields im_vector_tiles", "gpkgext_vt_layers im_vector_tiles",
                            "package_tiles im_vector_tiles_mapbox"));
    EXPECT_THAT(queryColumn(db, "SELECT id || ' ' || table_name || ' ' || name || ' ' || minzoom || '-' || maxzoom "
                                "FROM gpkgext_vt_layers WHERE name = 'places'"),
                ElementsAre("1 package_tiles places 0-4"));
    // Ordering by the field id shows that the fields were recorded in the order of the source
    // layer.
    EXPECT_THAT(queryColumn(db, "SELECT f.name || ' ' || f.type FROM gpkgext_vt_fields AS f JOIN gpkgext_vt_layers AS "
                                "l ON l.id = f.layer_id WHERE l.name = 'places' ORDER BY f.id"),
                ElementsAre("id Number", "name String", "height Number"));
    EXPECT_THAT(queryColumn(db, "SELECT value FROM metadata WHERE name IN ('format', 'scheme') ORDER BY name"),
                ElementsAre("pbf", "tms"));

    // Rows count from the top; tiles are gzip-compressed by default.
    std::vector<uint8_t> blob;
    sqlite3_stmt* statement = nullptr;
    // The same tile as 4/8/5 in the folder layout and as row 10 in MBTiles.
    sqlite3_prepare_v2(db, "SELECT tile_data FROM package_tiles WHERE zoom_level = 4 AND tile_column = 8 AND tile_row = 5",
                       -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
    // The bytes belong to the statement, so they are copied before it is finalized.
    blob.assign(bytes, bytes + sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_GE(blob.size(), 2u);
    EXPECT_EQ(blob[0], 0x1f);
    EXPECT_EQ(blob[1], 0x8b);

    const std::string tilePath = folder.file("4-8-5.pbf");
    // The bytes are written still compressed; GDAL unpacks them when it opens the tile.
    std::ofstream(tilePath, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), blob.size());
    GDALDatasetUniquePtr tile = openTile(tilePath);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(featureCounts(*tile).at("places"), 40);
    expectPlacesValues(*tile->GetLayerByName("places"));
}

TEST_F(VectorTiling, ResumedGeoPackageReplacesItsLayerRows)
{
    const std::string package = folder.file("out.gpkg");
    parse({"-zoom", "0", "2", "-o", package, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    // The second run describes the same layers in the same package. Rows added without removing
    // the old ones would give 2 layer rows and 6 field rows where 1 and 3 are expected.
    parse({"-resume", "-zoom", "0", "2", "-o", package, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(package.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_THAT(queryColumn(db, "SELECT count(*) FROM gpkgext_vt_layers WHERE name = 'places'"), ElementsAre("1"));
    EXPECT_THAT(queryColumn(db, "SELECT count(*) FROM gpkgext_vt_fields AS f JOIN gpkgext_vt_layers AS l ON l.id = "
                                "f.layer_id WHERE l.name = 'places'"),
                ElementsAre("3"));
    sqlite3_close(db);
}

TEST_F(VectorTiling, PlainSqliteStoreGetsTilesWithoutMetadata)
{
    const std::string store = folder.file("out.sqlite");
    parse({"-zoom", "0", "2", "-o", store, gpkg});
    ASSERT_EQ(run(), 0) << errorMessage(&error);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The comparison is done in SQL, so the query yields "1" when the number of map rows equals
    // the number of tiles written, and "0" otherwise.
    EXPECT_THAT(queryColumn(db, "SELECT count(*) = " + std::to_string(job.tilesWritten()) + " FROM map"),
                ElementsAre("1"));
    // The metadata table has to exist, or the query itself would fail, but it holds no rows.
    EXPECT_THAT(queryColumn(db, "SELECT count(*) FROM metadata"), ElementsAre("0"));
    // Rows count from the top: the northern features sit in row 0 of zoom 1.
    EXPECT_THAT(queryColumn(db, "SELECT DISTINCT tile_row FROM map WHERE zoom_level = 1"), ElementsAre("0"));
    sqlite3_close(db);
    // Without a description to compare, the plain kind resumes as it always did.
    parse({"-resume", "-zoom", "0", "2", "-o", store, gpkg});
    EXPECT_EQ(run(), 0) << errorMessage(&error);
}

// Every tile of a vector output by its address: the ".pbf" files of a
// folder, or the map rows of a store with their image bytes.
std::map<std::string, std::string> vectorTilesOf(const std::string& output)
{
    std::map<std::string, std::string> tiles;
    // A folder gives relative paths as keys and raw bytes as values, a store gives
    // "zoom/column/row" and hex text. Maps can therefore be compared only between outputs of the
    // same kind.
    if (fs::is_directory(output)) {
        for (const auto& entry : fs::recursive_directory_iterator(output)) {
            if (entry.path().extension() == ".pbf")
                tiles[fs::relative(entry.path(), output).string()] = tilingFileText(entry.path().string());
        }
        return tiles;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(output.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        // The inner join leaves out an address whose image is missing, so such a tile counts as
        // absent.
        sqlite3_prepare_v2(db,
                           "SELECT m.zoom_level || '/' || m.tile_column || '/' || m.tile_row, hex(i.tile_data) FROM "
                           "map m JOIN images i ON m.tile_id = i.tile_id",
                           -1, &rows, nullptr);
        // The statement is null when the tables do not exist; the result is then an empty map.
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            tiles[reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))] =
                reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        }
        sqlite3_finalize(rows);
    }
    // Also runs when opening failed, since SQLite normally hands out a connection object even then
    // and it has to be released.
    sqlite3_close(db);
    return tiles;
}

// Runs a vector job of its own. With stopAfter > 0 the run is cancelled as
// soon as its workers have copied that many tiles into the output.
int runVectorJob(const std::vector<std::string>& arguments, ErrorInfo* error, int stopAfter = 0)
{
    TilingJob job;
    const std::thread::id runner = std::this_thread::get_id();
    // Atomic because the callback may be entered from several worker threads at once.
    std::atomic<int> workerAsks{0};
    // A worker asks before each tile it copies; nobody else asks on another thread.
    job.setCancelCallback([&] {
        // With stopAfter 3, a worker's first three questions are answered with 0 and three tiles
        // are copied; the fourth raises the count above 3 and gets 1. The count never goes down,
        // so every later question on any thread is answered with 1 too.
        if (std::this_thread::get_id() != runner) ++workerAsks;
        return stopAfter > 0 && workerAsks > stopAfter ? 1 : 0;
    });
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    clearError(error);
    // A value of its own, so that a test expecting -1 from a stopped or refused run cannot pass on
    // bad arguments.
    if (job.parseArguments(static_cast<int>(pointers.size()), pointers.data(), error) != 0) return -2;
    return job.run(error);
}

// A vector run stopped after its first tiles, its output kept: the output
// names its job from the start, so another dataset is refused and its own
// job resumes it to what an uninterrupted run writes. A store whose
// description rows are gone while its tiles stay is refused to any job.
TEST_F(VectorTiling, StoppedOutputResumesOnlyWithItsOwnJob)
{
    // A copy of the standard layers with one point moved, so the other dataset has the same layer
    // names and fields and differs only in its content.
    std::vector<fixtures::LayerSpec> moved = fixtures::layeredGeoPackageLayers();
    moved[kPlacesLayer].features[0].wkt = "POINT (15.5 50.5)";
    const std::string other = fixtures::writeVectorLayers(folder.file("other.gpkg"), moved);
    // A folder, an MBTiles file and a GeoPackage go through the same steps, the kind following
    // from the name.
    for (const char* name : {"tiles", "out.mbtiles", "out.gpkg"}) {
        SCOPED_TRACE(name);
        const std::string whole = folder.file(std::string("whole-") + name);
        const std::string stopped = folder.file(name);
        // A single worker makes the stopping point exact; with several, the number of tiles copied
        // before the stop could vary.
        const std::vector<std::string> zooms{"-P", "1", "-zoom", "0", "3"};
        // Puts the common options first, then the extra ones, then output and input: {"-resume"}
        // becomes -P 1 -zoom 0 3 -resume -o out in.
        const auto with = [&](std::vector<std::string> arguments, const std::string& out, const std::string& in) {
            arguments.insert(arguments.begin(), zooms.begin(), zooms.end());
            arguments.insert(arguments.end(), {"-o", out, in});
            return arguments;
        };
        ASSERT_EQ(runVectorJob(with({}, whole, gpkg), &error), 0) << tilingMessageOf(error);
        const auto expected = vectorTilesOf(whole);
        // There must be more tiles than the three kept below, otherwise the stop would leave
        // nothing to resume.
        ASSERT_GT(expected.size(), 4u);

        ASSERT_EQ(runVectorJob(with({"-keep_unfinished"}, stopped, gpkg), &error, 3), -1);
        const auto kept = vectorTilesOf(stopped);
        ASSERT_EQ(kept.size(), 3u);

        // The refusal is tried while the output is still incomplete, because the job's own resume
        // at the end fills it.
        EXPECT_EQ(runVectorJob(with({"-resume"}, stopped, other), &error), -1);
        EXPECT_EQ(error.code, 20) << tilingMessageOf(error);
        // A refused job must leave the three tiles exactly as they were, bytes included.
        EXPECT_TRUE(vectorTilesOf(stopped) == kept) << "another dataset's tiles were added";

        if (!fs::is_directory(stopped)) {
            const std::string bare = folder.file(std::string("bare-") + name);
            // The description is deleted from a copy, since the stopped output itself has to stay
            // resumable for the last step.
            fs::copy_file(stopped, bare);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(bare.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "DELETE FROM metadata", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            // The job and dataset are the right ones here; the missing description alone has to
            // cause the refusal.
            EXPECT_EQ(runVectorJob(with({"-resume"}, bare, gpkg), &error), -1);
            EXPECT_THAT(tilingMessageOf(error), HasSubstr("no description")) << tilingMessageOf(error);
        }

        EXPECT_EQ(runVectorJob(with({"-resume"}, stopped, gpkg), &error), 0) << tilingMessageOf(error);
        // Compares addresses and bytes, so the three early tiles and the ones added later must
        // together equal the uninterrupted run.
        EXPECT_TRUE(vectorTilesOf(stopped) == expected);
    }
}

}  // namespace
