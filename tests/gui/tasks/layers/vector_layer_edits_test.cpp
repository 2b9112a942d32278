// Edits of one output vector layer: the zoom range of its selected source
// layer, its attributes, the vector tile size, and a render of the edited
// job read back with GDAL's vector tile reader.

#include <filesystem>
#include <set>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "guitestkit/job_preparation_wait.h"
#include "tasks/layers/vector_layers_fixture.h"

namespace guitest {
namespace {

class VectorLayerEdits : public VectorLayersTest {
protected:
    // One input with its layer "roads" as the list's only layer.
    OutputVectorLayer* roads()
    {
        // ASSERT macros return without a value and can't be used in a function that returns one,
        // so the checks here are EXPECTs and callers test the result for null.
        EXPECT_NE(open(geoPackage("a.gpkg")), nullptr);
        EXPECT_TRUE(guitest::reInitAndWait(task->tiler()));
        EXPECT_EQ(rows(), QStringList{"roads:1"});
        return list()->rowCount() ? layer(0) : nullptr;
    }

    VectorLayer* selectedLink(OutputVectorLayer* output) const
    {
        // The link carries the job's zoom range and fields for one source. It follows the current
        // selection, so fetch it again after selecting another source.
        return output->linkOf(output->selectedSourceLayer());
    }

    // Makes the link's range min..max and selects the source layer afresh.
    void setJobRange(OutputVectorLayer* output, int min, int max)
    {
        // Keep the source before the selection is cleared; afterwards selectedSourceLayer() can't
        // be relied on to give it back.
        VectorLayer* source = output->selectedSourceLayer();
        selectedLink(output)->setZoomRange(ZoomRange{{ZoomValue::Absolute, min}, {ZoomValue::Absolute, max}});
        // The range was written straight to the link, past the output layer. Clearing the
        // selection first makes the next call a real change, so the layer takes up the new range.
        output->setSelected(nullptr);
        output->setSelected(source);
    }
};

TEST_F(VectorLayerEdits, ZoomRangeClampsOnceAndMBTilesRefusesAboveTheLimit)
{
    // min and max are what the output layer reports afterwards. The job's own range is compared
    // with them only for an edit that was made without a warning.
    struct Case {
        int store;
        int jobMin, jobMax;
        char edit;  // 'n' minimum, 'x' maximum, '-' none
        int value;
        int min, max;
        bool warned;
    };
    // Zooms stay within 0..22 and an edit can't cross the other end: with 2..14, a maximum of 1
    // becomes 2 and a minimum of 20 becomes 14. MBTiles refuses a maximum of 23 and keeps 14,
    // where a GeoPackage takes 22. A job range of 30..-1 is shown as 22..22.
    const Case cases[] = {
        {TilerService::StoreGeopackage, 2, 14, 'x', 23, 2, 22, false},
        {TilerService::StoreGeopackage, 2, 14, 'x', 30, 2, 22, false},
        {TilerService::StoreFolder, 2, 14, 'x', 1, 2, 2, false},
        {TilerService::StoreMBTiles, 2, 14, 'x', 23, 2, 14, true},
        {TilerService::StoreMBTiles, 2, 14, 'x', 22, 2, 22, false},
        {TilerService::StoreFolder, 2, 14, 'n', 20, 14, 14, false},
        {TilerService::StoreFolder, 2, 14, 'n', -3, 0, 14, false},
        {TilerService::StoreFolder, 30, -1, '-', 0, 22, 22, false},
        {TilerService::StoreFolder, -5, 40, '-', 0, 0, 22, false},
    };
    OutputVectorLayer* output = roads();
    ASSERT_NE(output, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.store << " " << c.jobMin << ".." << c.jobMax << " " << c.edit << c.value);
        // The store type comes before the edit because it decides whether a maximum above 22 is
        // clamped or refused.
        task->tiler()->setStoreType(c.store);
        setJobRange(output, c.jobMin, c.jobMax);
        // Messages from earlier cases or from the setup above must not count towards this edit.
        shown.clear();
        if (c.edit == 'n') output->setMinZoom(c.value);
        if (c.edit == 'x') output->setMaxZoom(c.value);
        EXPECT_EQ(output->selectedMinZoom(), c.min);
        EXPECT_EQ(output->selectedMaxZoom(), c.max);
        ZoomRange range;
        ASSERT_EQ(selectedLink(output)->getZoomRange(&range), 0);
        // Without an edit only the shown values are checked, so the cases with job ranges outside
        // 0..22 say nothing about what the link holds.
        if (c.edit != '-') {
            EXPECT_EQ(range.min.value, c.warned ? c.jobMin : c.min);
            EXPECT_EQ(range.max.value, c.warned ? c.jobMax : c.max);
        }
        // Run pending events first, so that a message shown through the event loop is counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(shown.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(shown.first().title, "Max zoom limit exceeded");
        }
    }
}

TEST_F(VectorLayerEdits, PrecisionZoomFollowsTheTileSize)
{
    OutputVectorLayer* output = roads();
    ASSERT_NE(output, nullptr);
    TilerVectorService* vector = task->tilerVectorService();
    setJobRange(output, 0, 14);
    // At maximum zoom 14 each doubling of the tile size adds one: 512 gives 15, and four doublings
    // later 8192 gives 19.
    EXPECT_EQ(output->selectedPrecisionZoom(), 18);
    vector->setTileSize(8192);
    EXPECT_EQ(output->selectedPrecisionZoom(), 19);
    // A refused size leaves the former 8192 in place; it isn't rounded to a nearby accepted one.
    for (const int refused : {1001, 20000}) {
        vector->setTileSize(refused);
        EXPECT_EQ(vector->tileSize(), 8192) << refused;
    }
    vector->setTileSize(512);
    EXPECT_EQ(task->tiler()->job()->vectorTileSize(), 512);
    EXPECT_EQ(output->selectedPrecisionZoom(), 15);
}

TEST_F(VectorLayerEdits, AttributeRowsStayTheLinksFields)
{
    OutputVectorLayer* output = roads();
    ASSERT_NE(output, nullptr);
    watchModels();
    LayerAttributesService* attributes = output->attributesService();
    VectorLayer* link = selectedLink(output);
    ASSERT_EQ(attributes->rowCount(), 2);

    // A cleared name is the source field's name again.
    attributes->setData(attributes->index(0, 0), "title", LayerAttributesService::NameRole);
    // Row 0 stands for field 0 of the link, and the edit reaches the link without a separate
    // confirmation.
    EXPECT_EQ(link->field(0).name, "title");
    attributes->setData(attributes->index(0, 0), "", LayerAttributesService::NameRole);
    EXPECT_EQ(attributes->index(0, 0).data(LayerAttributesService::NameRole).toString(), "name");
    EXPECT_EQ(link->field(0).name, "name");

    // The same candidate ticked twice is added once; added twice, it is two rows.
    AddLayerAttributesService* offered = task->addLayerAttributes();
    offered->resetModel();
    // The second pass sets the same row to the same value, so one candidate stays ticked.
    for (int i = 0; i < 2; ++i) offered->setData(offered->index(1, 0), true, AddLayerAttributesService::AddRole);
    EXPECT_EQ(offered->ticked().size(), 1);
    ASSERT_TRUE(offered->confirmSelection());
    EXPECT_FALSE(offered->hasSelectedRows());
    // The link already had lanes as its second field; confirming appends it again as field 2, so
    // two rows grow to three.
    EXPECT_EQ(attributes->rowCount(), 3);
    EXPECT_EQ(link->field(2).name, "lanes");
    expectMirror();

    // Removing the last row selects the new last one; removing the only one none.
    attributes->setSelected(attributes->attributesOf(output->selectedSourceLayer()).last());
    attributes->removeSelected();
    // Three rows became two, so the new last row is index 1.
    EXPECT_EQ(attributes->index(1, 0).data(LayerAttributesService::SelectedRole).toBool(), true);
    expectMirror();
    attributes->removeAllAttributes();
    // The link outlives its fields: it can still be read here, with a count of 0.
    EXPECT_EQ(link->fieldCount(), 0);
    EXPECT_EQ(output->numAttributes(), 0);
    EXPECT_TRUE(list()->isEmpty());
    EXPECT_FALSE(attributes->hasSelected());
    expectMirror();
}

TEST_F(VectorLayerEdits, RemovedInputLeavesTheDialogsAtOnce)
{
    Source* a = open(geoPackage("a.gpkg", {"roads", "rivers"}));
    ASSERT_NE(open(geoPackage("b.gpkg")), nullptr);
    AddSourceLayerService* offered = task->addSourceLayer();
    offered->setData(offered->index(0, 0), true, AddSourceLayerService::SelectedRole);
    ASSERT_TRUE(offered->hasSelected());
    // Copy a's two layers before the removal, because the offered list then shrinks from three to
    // one and no longer holds them.
    const QList<VectorLayer*> gone = {offered->sourceLayers().at(0), offered->sourceLayers().at(1)};

    offered->removeSource(a);
    // The tick was on one of a's rows and goes with it; the row left is b's roads.
    EXPECT_FALSE(offered->hasSelected());
    EXPECT_EQ(offered->rowCount(), 1);
    for (VectorLayer* layer : gone) EXPECT_TRUE(task->addLayerAttributes()->attributesOf(layer).isEmpty());
}

// Every layer name and field name of the .pbf tiles under the folder.
std::set<std::string> tileContents(const std::string& folder)
{
    // Names from all tiles fall into one set, so a name counts as present if a single tile carries
    // it.
    std::set<std::string> seen;
    // GDAL expects the list of allowed drivers to end with a null pointer.
    const char* drivers[] = {"MVT", nullptr};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".pbf") continue;
        GDALDatasetUniquePtr tile(
            GDALDataset::Open(entry.path().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        if (!tile) continue;
        for (int i = 0; i < tile->GetLayerCount(); ++i) {
            OGRLayer* layer = tile->GetLayer(i);
            // The name belongs to the dataset, which closes at the end of this pass, so it is
            // copied into a string.
            seen.insert(std::string("layer ") + layer->GetName());
            OGRFeatureDefn* definition = layer->GetLayerDefn();
            for (int f = 0; f < definition->GetFieldCount(); ++f)
                seen.insert(std::string("field ") + definition->GetFieldDefn(f)->GetNameRef());
        }
    }
    return seen;
}

TEST_F(VectorLayerEdits, RenderCarriesTheEditedNames)
{
    ASSERT_NE(open(geoPackage("a.gpkg")), nullptr);
    ASSERT_NE(open(geoPackage("b.gpkg")), nullptr);
    EXPECT_TRUE(guitest::reInitAndWait(task->tiler()));
    ASSERT_EQ(rows(), QStringList{"roads:2"});
    OutputVectorLayer* output = layer(0);
    output->setName("streets");
    // Zoom range and field names belong to each link, so both sources need the edits. Selecting
    // the source first matters, since the setters act on the selected one; a link left out would
    // still write the field name.
    for (VectorLayer* source : output->sourceLayers()) {
        output->setSelected(source);
        output->setMinZoom(0);
        output->setMaxZoom(3);
        output->attributesService()->setData(output->attributesService()->index(0, 0), "label",
                                             LayerAttributesService::NameRole);
    }
    // The folder store writes tiles as separate files, which tileContents() needs to find them by
    // extension.
    task->tiler()->setStoreType(TilerService::StoreFolder);
    const std::string tiles = folder.file("tiles");
    TilingJob* job = task->tiler()->job();
    job->setOutputPath(tiles);
    ErrorInfo error;
    // Prepare must succeed before run; both return 0 on success, and the error text is printed
    // otherwise.
    ASSERT_EQ(job->prepare(&error), 0) << errorMessage(&error);
    ASSERT_EQ(job->run(&error), 0) << errorMessage(&error);
    EXPECT_EQ(job->outputLayerCount(), 1);  // the preparation made no second layer

    const std::set<std::string> contents = tileContents(tiles);
    // The printed size tells a wrong name from a render with nothing readable, where it is 0.
    EXPECT_TRUE(contents.count("layer streets")) << contents.size();
    // Absence also holds for an empty set, so this check and the one for the field name mean
    // something only together with the names found.
    EXPECT_FALSE(contents.count("layer roads"));
    EXPECT_TRUE(contents.count("field label"));
    EXPECT_TRUE(contents.count("field lanes"));
    EXPECT_FALSE(contents.count("field name"));
}

}  // namespace
}  // namespace guitest
