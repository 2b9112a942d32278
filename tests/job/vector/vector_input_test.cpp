/*
 * Covers vector inputs from the opened dataset to the saved task. Opening reads layers, fields,
 * counts and extents; from extent and count come the native zooms, and from the extent the
 * placement on the map. Output layers are joined to source layers by links, which carry their own
 * fields and zoom range and are listed as children at both ends. The later tests build the same
 * graph from command line options, write it as task text and read it back. The fixture's job owns
 * the inputs and output layers, so the raw pointers used here hold only until the job removes
 * them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "job/inputs/input.h"
#include "job/options/option_parser.h"
#include "job/tasks/task_file.h"
#include "job/tiling_job.h"
#include "job/vector/vector_input.h"
#include "testkit/fixtures.h"
#include "testkit/vector_fixtures.h"

namespace {

// The recorded message, empty when there is none.
std::string messageOf(const ErrorInfo& error)
{
    return error.message.value_or("");
}

using fixtures::LayerSpec;
using testing::ElementsAre;

// Positions of the layers inside the GeoPackage from writeLayeredGeoPackage(); they have to match
// the order in which that fixture writes them.
constexpr int kPlaces = 0, kAreas = 1, kEmpty = 2, kLoose = 3, kPolar = 4;

// Task files are read back by the graphical program, which needs no "-o".
class VectorGraphicalMode {
public:
    // The mode is global to the process. The old value is saved here and put back by the
    // destructor, so it is restored even when a failed ASSERT leaves the test early.
    VectorGraphicalMode() : previous_(isGraphicalFrontEnd()) { setGraphicalFrontEnd(true); }
    ~VectorGraphicalMode() { setGraphicalFrontEnd(previous_); }
    // A copy would restore the mode a second time, at the end of its own life.
    VectorGraphicalMode(const VectorGraphicalMode&) = delete;
    VectorGraphicalMode& operator=(const VectorGraphicalMode&) = delete;

private:
    bool previous_;
};

std::vector<std::string> namesOf(const std::vector<VectorField>& fields)
{
    std::vector<std::string> names;
    for (const VectorField& field : fields) names.push_back(field.name);
    return names;
}

std::vector<std::string> outputLayerNames(const TilingJob& job)
{
    std::vector<std::string> names;
    for (int i = 0; i < job.outputLayerCount(); ++i) names.push_back(job.outputLayer(i)->name());
    return names;
}

class VectorInputs : public testing::Test {
protected:
    Input* add(const std::string& path)
    {
        Input* input = job.addInput(path, &error);
        EXPECT_NE(input, nullptr) << errorMessage(&error);
        return input;
    }
    // The reference points into an input held by the job and is good only while that input stays
    // there.
    VectorInput& layered()
    {
        Input* input = add(fixtures::writeLayeredGeoPackage(folder.file("layers.gpkg")));
        return *input->vectorInput();
    }
    // Takes the arguments without a program name. The pointers refer to the strings of the
    // by-value parameter, which live until parseArguments() has returned. The error slot is
    // cleared first, so a message read afterwards comes from this call.
    int parse(std::vector<std::string> arguments)
    {
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        clearError(&error);
        return job.parseArguments(static_cast<int>(pointers.size()), pointers.data(), &error);
    }

    fixtures::TempFolder folder;
    TilingJob job;
    ErrorInfo error;
};

// --- opening -----------------------------------------------------------------------------

TEST_F(VectorInputs, OpensEveryLayerWithItsFieldsCountsAndExtent)
{
    const VectorInput& vector = layered();
    ASSERT_EQ(vector.layerCount(), 5);
    const VectorLayer& places = *vector.layer(kPlaces);
    EXPECT_EQ(places.kind(), kVectorSourceLayer);
    EXPECT_EQ(places.name(), "places");
    EXPECT_EQ(places.owner(), &vector);
    EXPECT_EQ(places.featureCount(), 40);
    EXPECT_EQ(places.geometryType(), wkbPoint);
    EXPECT_THAT(namesOf(places.fields()), ElementsAre("id", "name", "height"));
    EXPECT_EQ(places.field(2).sourceIndex, 2);
    EXPECT_EQ(places.extent(), (Bounds{14.0, 50.0, 14.9, 50.3}));
    EXPECT_EQ(vector.layer(kAreas)->field(1).type, OFTInteger64);
    // The sum over the five layers in file order, 46 in all; the empty layer adds nothing.
    EXPECT_EQ(vector.totalFeatureCount(), 40 + 3 + 0 + 2 + 1);

    // An empty layer has no extent: it stands for the whole world of its system.
    EXPECT_EQ(vector.layer(kEmpty)->featureCount(), 0);
    EXPECT_EQ(vector.layer(kEmpty)->extent(), (Bounds{-180, -85.5, 180, 85.5}));
    // The union of all layers. The empty layer's world box supplies the other three sides, but its
    // top is only 85.5, so the 90 must come from a layer reaching the pole.
    EXPECT_EQ(vector.extent(), (Bounds{-180, -85.5, 180, 90}));

    const Input& input = *vector.input();
    EXPECT_TRUE(input.isVector());
    EXPECT_EQ(input.width(), 4096);
    std::string detected;
    ASSERT_EQ(input.embeddedSrs(&detected), 0);
    EXPECT_THAT(detected, testing::HasSubstr("WGS 84"));
    // findLayer() answers through the pointer and returns 0, or returns -1 for an unknown name.
    VectorLayer* found = nullptr;
    EXPECT_EQ(vector.findLayer("polar", &found), 0);
    EXPECT_EQ(found, vector.layer(kPolar));
    EXPECT_EQ(vector.findLayer("roads", &found), -1);
}

TEST_F(VectorInputs, WithoutAJobNothingIsCounted)
{
    Input input;
    // With a null job the layers are still opened, but each count stays at -1, which stands for
    // not counted.
    ASSERT_EQ(input.openVector(nullptr, fixtures::writeLayeredGeoPackage(folder.file("a.gpkg")), &error), 0);
    const VectorInput& vector = *input.vectorInput();
    for (int i = 0; i < vector.layerCount(); ++i) EXPECT_EQ(vector.layer(i)->featureCount(), -1);
    // The total simply adds the layer values, so five uncounted layers give -5. A negative total
    // therefore means unknown, not empty.
    EXPECT_EQ(vector.totalFeatureCount(), -vector.layerCount());
}

TEST_F(VectorInputs, DatasetWithoutLayersCoversTheWorld)
{
    const std::string path = folder.file("none.kml");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened as an input.
    std::ofstream(path) << "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document/></kml>";
    Input input;
    ASSERT_EQ(input.openVector(&job, path, &error), 0) << errorMessage(&error);
    EXPECT_EQ(input.vectorInput()->layerCount(), 0);
    EXPECT_EQ(input.vectorInput()->extent(), (Bounds{-180, -85.5, 180, 85.5}));
    EXPECT_EQ(input.width(), 1024);
    // No layer narrows the range, so the minimum stays at the highest zoom and the maximum at the
    // lowest. The range is reversed, and code that uses it must expect a minimum above the
    // maximum.
    EXPECT_EQ(input.vectorInput()->nativeMinZoom(), 27);
    EXPECT_EQ(input.vectorInput()->nativeMaxZoom(), 0);
}

TEST_F(VectorInputs, ExtentPlacesTheInput)
{
    Input& input = *add(fixtures::writeLayeredGeoPackage(folder.file("layers.gpkg")));
    const Georeference* placement = input.georeference();
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->kind(), Georeference::KindBounds);
    EXPECT_EQ(placement->bounds(), input.vectorInput()->extent());
    // The placement is derived from the extent; nothing was set explicitly, and the two queries
    // keep these cases apart.
    EXPECT_EQ(input.explicitGeoreference(), nullptr);
    // The footprint follows from it.
    double xs[4];
    double ys[4];
    ASSERT_EQ(input.geographicBounds(xs, ys), 0);
    // Corner 0 is the upper left and corner 2 the lower right, so the y values go from 90 down to
    // -85.5.
    EXPECT_DOUBLE_EQ(xs[0], -180);
    EXPECT_DOUBLE_EQ(ys[0], 90);
    EXPECT_DOUBLE_EQ(xs[2], 180);
    EXPECT_DOUBLE_EQ(ys[2], -85.5);
}

TEST_F(VectorInputs, InputWithoutAValidExtentHasNoPlacement)
{
    // An empty layer in a local system: no extent, and no world to stand for.
    const std::string path = fixtures::writeVectorLayers(
        folder.file("local.gpkg"), {{"site", 0, wkbPoint, {}, {}, R"(LOCAL_CS["site grid",UNIT["metre",1]])"}});
    Input& input = *add(path);
    // The extent has to be invalid for the next check to mean anything, hence an ASSERT.
    ASSERT_FALSE(input.vectorInput()->extent().isValid());
    EXPECT_EQ(input.georeference(), nullptr);
}

TEST_F(VectorInputs, LayersInDifferentSystemsKeepTheirOwn)
{
    // A GeoPackage may hold layers in different systems; each is read in its own.
    const std::string path = fixtures::writeVectorLayers(
        folder.file("mixed.gpkg"),
        {{"degrees", 4326, wkbPoint, {}, {{"POINT (14 50)", {}}, {"POINT (15 51)", {}}}},
         {"metres", 3857, wkbPoint, {}, {{"POINT (1558472 6446276)", {}}, {"POINT (1669792 6621293)", {}}}},
         {"nothing", 3857, wkbPoint, {}, {}}});
    const VectorInput& vector = *add(path)->vectorInput();
    const VectorLayer& degrees = *vector.layer(0);
    const VectorLayer& metres = *vector.layer(1);
    // Both layers cover the same box, 14 to 15 degrees east and 50 to 51 north, once in degrees
    // and once in Web Mercator metres. Equal zooms show that each extent is brought to a common
    // system first.
    EXPECT_EQ(metres.prepared().nativeMinZoom, degrees.prepared().nativeMinZoom);
    EXPECT_EQ(metres.prepared().nativeMaxZoom, degrees.prepared().nativeMaxZoom);
    // The fallback extent of an empty projected layer is in metres, not degrees.
    EXPECT_GT(vector.layer(2)->extent().width(), 3.9e7);
    EXPECT_EQ(vector.layer(2)->prepared().nativeMinZoom, 0);
    EXPECT_LT(vector.layer(2)->prepared().nativeMaxZoom, 8);
}

// --- native zooms ------------------------------------------------------------------------------

struct NativeZoomCase {
    // One row of input and expected zooms. A feature count of -1 means that the layer was not
    // counted.
    const char* name;
    Bounds extent;
    int64_t features;
    int min;
    int max;
};

// The first two rows differ only in the count: 1000 features give a maximum of 12, an unknown
// count gives 11, and the minimum stays 5. A box without width or height is invalid and gets 0 to
// 6.
const NativeZoomCase kNativeZoomCases[] = {
    {"OneDegreeThousandFeatures", {0, 0, 1, 1}, 1000, 5, 12},
    {"OneDegreeUncounted", {0, 0, 1, 1}, -1, 5, 11},
    {"NearlyTheWorld", {-180, -85, 180, 85}, 100000, 0, 11},
    {"InvalidExtent", {1, 1, 1, 1}, 10, 0, 6},
    // Far below a metre: the minimum must not pass the capped maximum.
    {"TinyExtent", {0, 0, 1e-9, 1e-9}, 10, 27, 27},
};

class NativeZooms : public VectorInputs, public testing::WithParamInterface<NativeZoomCase> {};

TEST_P(NativeZooms, FromExtentAndFeatureCount)
{
    VectorInput& vector = layered();
    VectorLayer& layer = *vector.layer(kPlaces);
    // Replaces what was read from the file, so that the following computeNativeZooms() works from
    // the row's values. The other layers keep their own.
    layer.setExtent(GetParam().extent);
    layer.setFeatureCount(GetParam().features);
    ASSERT_EQ(vector.computeNativeZooms(&error), 0);
    EXPECT_EQ(layer.prepared().nativeMinZoom, GetParam().min);
    EXPECT_EQ(layer.prepared().nativeMaxZoom, GetParam().max);
    // The range of the whole input must not be reversed either, whichever row was put into the one
    // layer.
    EXPECT_LE(vector.nativeMinZoom(), vector.nativeMaxZoom());
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Table, NativeZooms, testing::ValuesIn(kNativeZoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VectorInputs, NativeZoomsOfABoxAcrossTheAntimeridian)
{
    // Pacific Mercator (central meridian 150 E): x 2e6 .. 4e6 m spans 168 E to 174 W.
    const std::string path = fixtures::writeVectorLayers(
        folder.file("pacific.gpkg"),
        {{"islands", 3832, wkbPoint, {}, {{"POINT (2000000 -2000000)", {}}, {"POINT (4000000 -1000000)", {}}}}});
    const VectorLayer& islands = *add(path)->vectorInput()->layer(0);
    // 18 x 8.8 degrees with 2 features, as on either side of the antimeridian.
    EXPECT_EQ(islands.prepared().nativeMinZoom, 3);
    EXPECT_EQ(islands.prepared().nativeMaxZoom, 6);
}

TEST_F(VectorInputs, NativeZoomsNeedACoordinateSystem)
{
    // A shapefile without its .prj file has no coordinate system at all.
    const std::string path = fixtures::writeVectorLayers(
        folder.file("bare.shp"), {{"bare", 0, wkbPoint, {}, {{"POINT (1 1)", {}}}}}, "ESRI Shapefile");
    VectorInput& vector = *add(path)->vectorInput();
    // Adding the input succeeds even without a coordinate system; it is the direct call for the
    // zooms that reports the failure.
    EXPECT_EQ(vector.computeNativeZooms(&error), -1);
    EXPECT_EQ(error.domain, 4);
    EXPECT_EQ(error.code, 13);
    EXPECT_EQ(messageOf(error), path + ": No projection");
}

// --- layer graph ---------------------------------------------------------------------------------

TEST_F(VectorInputs, LinksAreNamedAfterTheirSource)
{
    VectorInput& vector = layered();
    VectorLayer* roads = job.addOutputLayer("roads", &error);
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(job.findOutputLayer("roads"), roads);
    EXPECT_EQ(job.findOutputLayer("rivers"), nullptr);

    VectorLayer* link = VectorLayer::addTarget(&job, roads, vector.layer(kLoose), &error);
    ASSERT_NE(link, nullptr);
    // The name is built from the link's position in the output layer, then the index and name of
    // the source layer: link 0, source 3, loose.
    EXPECT_EQ(link->name(), "0 (3 - loose)");
    EXPECT_EQ(link->sourceLayer(), vector.layer(kLoose));
    EXPECT_EQ(link->outputLayer(), roads);
    EXPECT_EQ(link->geometryType(), wkbPoint);
    EXPECT_EQ(link->fieldCount(), 0) << "a new link has no fields";

    // A link may exist before its source is known. It carries a placeholder name until
    // linkSource() attaches one, and the name is then rebuilt, here to source 1, areas.
    VectorLayer* pending = VectorLayer::addTarget(&job, roads, nullptr, &error);
    EXPECT_EQ(pending->name(), "1 (NEW INPUT LAYER)");
    EXPECT_EQ(VectorLayer::linkSource(pending, vector.layer(kAreas)), 0);
    EXPECT_EQ(pending->name(), "1 (1 - areas)");
    // Moving a link to another source leaves the previous one.
    EXPECT_EQ(VectorLayer::linkSource(pending, vector.layer(kPolar)), 0);
    EXPECT_TRUE(vector.layer(kAreas)->children().empty());
    // A link is listed at both ends. Moving it must update the old and the new source, while its
    // place in the output layer stays the same.
    EXPECT_THAT(vector.layer(kPolar)->children(), ElementsAre(pending));
    EXPECT_THAT(roads->children(), ElementsAre(link, pending));
}

TEST_F(VectorInputs, FieldListsGrowAndShrink)
{
    VectorInput& vector = layered();
    EXPECT_EQ(vector.layer(kPlaces)->addField("extra", OFTString), -1) << "a source layer with features";

    VectorLayer* output = job.addOutputLayer("out", &error);
    // The capacity starts at 2 and doubles when the list is full: one or two fields need 2, three
    // or four need 4, and the fifth takes it to 8.
    std::vector<int> capacities;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        output->addField(name, OFTString);
        capacities.push_back(output->fieldCapacity());
    }
    EXPECT_THAT(capacities, ElementsAre(2, 2, 4, 4, 8));
    EXPECT_EQ(output->removeField(1), 0);
    // After the first removal four fields remain, with indexes 0 to 3, so 4 is just past the end.
    // The list must stay as it was.
    EXPECT_EQ(output->removeField(4), -1);
    EXPECT_THAT(namesOf(output->fields()), ElementsAre("a", "c", "d", "e"));
    // Removing "b" closed the gap, so "d" moved from index 3 to 2; indexes kept from before a
    // removal no longer fit.
    EXPECT_EQ(output->findField("d"), 2);
    output->clearFields();
    EXPECT_EQ(output->fieldCount(), 0);

    VectorLayer* link = VectorLayer::addTarget(&job, output, vector.layer(kAreas), &error);
    // Links start without fields, so the source's fields have to be copied explicitly.
    ASSERT_EQ(link->copyFieldsFrom(*vector.layer(kAreas), &error), 0);
    EXPECT_THAT(namesOf(link->fields()), ElementsAre("kind", "code"));
    EXPECT_EQ(link->fieldTypeName(0, &error), "String");
    // The 64-bit integer field is reported as Number, as is the height field of the other layer;
    // type names are coarser than GDAL's types.
    EXPECT_EQ(link->fieldTypeName(1, &error), "Number");
    EXPECT_EQ(vector.layer(kPlaces)->fieldTypeName(2, &error), "Number");
    // An index past the end gives an empty name and fills the error slot.
    EXPECT_EQ(link->fieldTypeName(2, &error), "");
    EXPECT_EQ(messageOf(error), std::string("Requested field index out of range!"));
}

TEST_F(VectorInputs, RemovingAnOutputLayerChecksTheIndex)
{
    job.addOutputLayer("a", &error);
    job.addOutputLayer("b", &error);
    // Two layers exist, so these are the nearest indexes outside the valid 0 and 1.
    for (const int index : {-1, 2}) {
        clearError(&error);
        EXPECT_EQ(job.removeOutputLayer(index, &error), -1);
        EXPECT_EQ(messageOf(error), std::string("Index out of range."));
    }
    EXPECT_EQ(job.removeOutputLayer(0, &error), 0);
    EXPECT_THAT(outputLayerNames(job), ElementsAre("b"));
}

// Only the layers that lost their last link with the removed input go; a
// layer that never had a link stays.
TEST_F(VectorInputs, RemovingAnInputTakesTheOutputLayersItAloneFed)
{
    Input* first = add(fixtures::writeLayeredGeoPackage(folder.file("first.gpkg")));
    Input* second = add(fixtures::writeLayeredGeoPackage(folder.file("second.gpkg")));
    // "shared" is linked to both inputs and "own" only to the first, so removing the first input
    // empties "own" alone.
    VectorLayer* shared = job.addOutputLayer("shared", &error);
    VectorLayer* own = job.addOutputLayer("own", &error);
    job.addOutputLayer("never fed", &error);
    VectorLayer::addTarget(&job, shared, first->vectorInput()->layer(kPlaces), &error);
    VectorLayer* kept = VectorLayer::addTarget(&job, shared, second->vectorInput()->layer(kPlaces), &error);
    VectorLayer::addTarget(&job, own, first->vectorInput()->layer(kAreas), &error);
    const int64_t before = job.changeCount();

    job.removeInput(first);
    EXPECT_THAT(outputLayerNames(job), ElementsAre("shared", "never fed"));
    // The link to the removed input is gone as well, so only the pointer kept from the second
    // input may still be used.
    EXPECT_THAT(shared->children(), ElementsAre(kept));
    EXPECT_GT(job.changeCount(), before);
    job.removeInput(second);
    // Now "shared" has lost its last link too and follows the second input.
    EXPECT_THAT(outputLayerNames(job), ElementsAre("never fed"));
}

TEST_F(VectorInputs, EditsOfLinksAreSeenByTheJob)
{
    VectorInput& vector = layered();
    VectorLayer* output = job.addOutputLayer("out", &error);
    VectorLayer* link = VectorLayer::addTarget(&job, output, vector.layer(kPlaces), &error);
    int64_t before = job.changeCount();
    // The link is edited directly, not through the job, yet the job's change count has to rise.
    link->setZoomRange(ZoomRange{{ZoomValue::Absolute, 2}, {ZoomValue::Absolute, 9}});
    EXPECT_GT(job.changeCount(), before);
    before = job.changeCount();
    std::unique_ptr<VectorLayer> detached;
    // Detaching hands the link over to the unique_ptr, so the raw pointer stays usable as long as
    // "detached" lives. The link has also left its source layer's children.
    EXPECT_EQ(VectorLayer::detachTarget(output, link, 1, &detached), 0);
    EXPECT_EQ(detached.get(), link);
    EXPECT_EQ(link->sourceLayer(), nullptr);
    EXPECT_TRUE(vector.layer(kPlaces)->children().empty());
    EXPECT_GT(job.changeCount(), before) << "the count never falls back";
}

TEST_F(VectorInputs, EffectiveZoomRanges)
{
    VectorInput& vector = layered();
    VectorLayer& places = *vector.layer(kPlaces);  // native 6 .. 11
    VectorLayer* link = VectorLayer::addTarget(&job, job.addOutputLayer("out", &error), &places, &error);
    ZoomRange range;
    // Neither the link nor the source layer has a range of its own, so the native zooms 6 and 11
    // apply.
    link->effectiveZoomRange(&range);
    EXPECT_EQ(range, (ZoomRange{{ZoomValue::Absolute, 6}, {ZoomValue::Absolute, 11}}));
    // Relative ends are added to the native zooms: 6 - 2 = 4 and 11 + 3 = 14. The link has no
    // range yet and takes these over.
    places.setZoomRange(ZoomRange{{ZoomValue::Relative, -2}, {ZoomValue::Relative, 3}});
    link->effectiveZoomRange(&range);
    EXPECT_EQ(range, (ZoomRange{{ZoomValue::Absolute, 4}, {ZoomValue::Absolute, 14}}));
    // An absolute end stands as it is. A relative one builds on the source layer's resulting
    // range, not on the native zoom: 14 + 1 = 15, where the native 11 would have given 12.
    link->setZoomRange(ZoomRange{{ZoomValue::Absolute, 1}, {ZoomValue::Relative, 1}});
    link->effectiveZoomRange(&range);
    EXPECT_EQ(range, (ZoomRange{{ZoomValue::Absolute, 1}, {ZoomValue::Absolute, 15}}));
}

// --- vector options -------------------------------------------------------------------------------

TEST_F(VectorInputs, TileSizeAndCompression)
{
    for (const int size : {512, 4096, 16384}) EXPECT_EQ(job.setVectorTileSize(size), 0) << size;
    // 513 lies inside the range and is still refused, so the limits alone do not decide; the
    // others lie just outside 512 to 16384.
    for (const int size : {511, 513, 16385, 16386}) EXPECT_EQ(job.setVectorTileSize(size), -1) << size;
    // Refused sizes leave the last accepted one in place, and a fresh job keeps its 4096.
    EXPECT_EQ(job.vectorTileSize(), 16384);
    TilingJob fresh;
    EXPECT_EQ(fresh.setVectorTileSize(513), -1);
    EXPECT_EQ(fresh.vectorTileSize(), 4096);

    const struct {
        const char* output;
        int compress;
    } outputs[] = {{"tiles", 0}, {"tiles.mbtiles", 1}, {"tiles.gpkg", 1}};
    for (const auto& output : outputs) {
        // Until compression is set explicitly it follows the output path: off for a folder, on for
        // the two container files.
        job.setOutputPath(folder.file(output.output));
        EXPECT_EQ(job.vectorCompress(), output.compress) << output.output;
    }
    // The path still ends in .gpkg, which gave 1 just before, so the 0 shows that an explicit
    // setting wins.
    job.setVectorCompress(0);
    EXPECT_EQ(job.vectorCompress(), 0);
}

// --- command line and task file -------------------------------------------------------------------

TEST_F(VectorInputs, LayerOptionsRoundTripThroughATaskFile)
{
    const std::string path = fixtures::writeLayeredGeoPackage(folder.file("layers.gpkg"));
    // Position matters: -zoom after -layer sets the source layer's range, while -zoom and -field
    // after -target belong to that link. "spots" is named twice and must become one output layer
    // with two links. "areas" gets no options or target.
    ASSERT_EQ(parse({"-o", folder.file("out"), path, "-layer", "places", "-zoom", "3", "+1", "-target", "spots",
                     "-zoom", "5", "12", "-field", "label", "name", "-field", "ident", "0", "-target", "all",
                     "-layer", "areas", "-layer", "polar", "-target", "spots", "-field", "label", "label"}),
              0)
        << errorMessage(&error);
    ASSERT_THAT(outputLayerNames(job), ElementsAre("spots", "all"));
    const VectorLayer* spots = job.outputLayer(0);
    ASSERT_EQ(spots->childCount(), 2);
    const VectorLayer* link = spots->children()[0];
    EXPECT_EQ(link->name(), "0 (0 - places)");
    EXPECT_THAT(namesOf(link->fields()), ElementsAre("label", "ident"));
    // "label" reads the source field "name" at index 1. "ident" was given the source "0", which no
    // field is called, so it is taken as an index and finds "id".
    EXPECT_EQ(link->field(0).sourceIndex, 1);
    EXPECT_EQ(link->field(1).sourceIndex, 0);
    EXPECT_EQ(link->field(1).type, OFTInteger);
    ZoomRange range;
    ASSERT_EQ(link->getZoomRange(&range), 0);
    EXPECT_EQ(range, (ZoomRange{{ZoomValue::Absolute, 5}, {ZoomValue::Absolute, 12}}));

    std::string text;
    ASSERT_EQ(TaskFile::toText(job, &text, &error), 0);
    // Only the part from the input path onwards is compared. The index 0 comes back as the name
    // "id", and "areas" is left out because nothing was set on it. Options appear in the order in
    // which parsing needs them.
    EXPECT_THAT(text, testing::EndsWith("\"" + path + "\"\n"
                                        "-layer \"places\"\n"
                                        "-zoom 3 +1\n"
                                        "-target \"spots\"\n"
                                        "-zoom 5 12\n"
                                        "-field \"label\" \"name\"\n"
                                        "-field \"ident\" \"id\"\n"
                                        "-target \"all\"\n"
                                        "-layer \"polar\"\n"
                                        "-target \"spots\"\n"
                                        "-field \"label\" \"label\"\n"
                                        "\n"));
    const std::string taskPath = folder.file("job.vlp");
    ASSERT_EQ(writeTaskFile(job, taskPath.c_str(), &error), 0);
    // Switched on only now, because the command line parsed above was meant to run in the normal
    // mode.
    const VectorGraphicalMode graphical;
    TilingJob reread;
    ASSERT_EQ(readTaskFile(reread, taskPath, &error), 0) << errorMessage(&error);
    std::string again;
    ASSERT_EQ(TaskFile::toText(reread, &again, &error), 0);
    // Writing the reread job must reproduce the text exactly, so an option lost or changed on
    // either the writing or the reading side shows up here.
    EXPECT_EQ(again, text);
}

TEST_F(VectorInputs, FieldNamedLikeANumberIsTakenByName)
{
    const std::string path = fixtures::writeVectorLayers(
        folder.file("years.gpkg"),
        {{"census", 4326, wkbPoint, {{"2020", OFTInteger}, {"1", OFTInteger}}, {{"POINT (1 1)", {"7", "8"}}}}});
    ASSERT_EQ(parse({"-o", folder.file("out"), path, "-layer", "census", "-target", "c", "-field", "recent",
                     "2020", "-field", "first", "1"}),
              0)
        << errorMessage(&error);
    const VectorLayer* link = job.outputLayer(0)->children()[0];
    // Read as an index, 2020 would lie far beyond the two fields, so the successful parse shows
    // that the name was looked up.
    EXPECT_EQ(link->field(0).sourceIndex, 0);
    EXPECT_EQ(link->field(1).sourceIndex, 1) << "\"1\" names the field called 1";
}

struct LayerOptionError {
    const char* name;
    std::vector<std::string> options;
    int code;
    const char* message;  // {p}: the input's path
};

// Messages about a bad source field print index and name with a slash between them. An unknown
// number shows as "3/" with no name, an unknown name as "-1/colour". The layer "places" has fields
// 0 to 2, so 3 is the first index past the end.
const LayerOptionError kLayerOptionErrors[] = {
    {"UnknownLayer", {"-layer", "roads"}, 29, "{p}: Layer name roads does not exist."},
    {"TargetWithoutName", {"-layer", "places", "-target"}, 30, "{p} - places: missing target name for layer."},
    {"FieldWithoutTarget", {"-layer", "places", "-field", "a", "id"}, 31,
     "{p} - places: Missing -target <layer> for -field option."},
    {"FieldWithoutSource", {"-layer", "places", "-target", "t", "-field", "a"}, 33,
     "{p} - places: Invalid -field, missing source field for a."},
    {"FieldIndexBeyondTheLayer", {"-layer", "places", "-target", "t", "-field", "a", "3"}, 34,
     "{p} - places: Invalid -field, source field 3/ not exist."},
    {"FieldNameUnknown", {"-layer", "places", "-target", "t", "-field", "a", "colour"}, 34,
     "{p} - places: Invalid -field, source field -1/colour not exist."},
    {"BadZoom", {"-layer", "places", "-zoom", "9", "3"}, 1, "{p} - places: Invalid -zoom."},
};

class LayerOptionErrors : public VectorInputs, public testing::WithParamInterface<LayerOptionError> {};

TEST_P(LayerOptionErrors, AreReported)
{
    const std::string path = fixtures::writeLayeredGeoPackage(folder.file("layers.gpkg"));
    std::vector<std::string> arguments = {"-o", folder.file("out"), path};
    // The layer options go after the path, since they apply to an input that has already been
    // named.
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    EXPECT_EQ(parse(arguments), -1);
    EXPECT_EQ(error.domain, 2);
    EXPECT_EQ(error.code, GetParam().code);
    std::string expected = GetParam().message;
    // Every message in the table must contain the marker: without it find() returns npos and
    // replace() throws.
    expected.replace(expected.find("{p}"), 3, path);
    EXPECT_EQ(messageOf(error), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LayerOptionErrors, testing::ValuesIn(kLayerOptionErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VectorInputs, VectorInputNeedsTheMercatorProfile)
{
    const std::string path = fixtures::writeLayeredGeoPackage(folder.file("layers.gpkg"));
    // -gearth selects another profile than Mercator, and the vector input then makes the whole
    // command line fail.
    EXPECT_EQ(parse({"-gearth", "-o", folder.file("out"), path}), -1);
    EXPECT_EQ(messageOf(error),
              std::string("Velmora Engine does not support vector rendering in custom coordinate system, only in "
                          "Global Mercator (-mercator)"));
}

}  // namespace
