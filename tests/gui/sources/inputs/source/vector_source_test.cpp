// The vector summary of a Source and its offer to the task's layer models.

#include <ogrsf_frmts.h>

#include "job/vector/vector_layer.h"
#include "source_fixture.h"
#include "sources/inputs/source/vector_source.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/output_layers_service.h"

namespace guitest {
namespace {

// Layer models that note each call as "<operation> <layer name>".
struct LayerLog {
    // Holds the calls of all three recorders in one list, so that tests comparing it whole also
    // check the order across services.
    QStringList calls;
    static QString name(VectorLayer* layer) { return layer ? QString::fromStdString(layer->name()) : QString(); }
};

// Notes the calls without passing them to the base class, so no layer model changes. The log is
// borrowed and must outlive the calls.
class RecordingAddSourceLayer : public AddSourceLayerService {
public:
    RecordingAddSourceLayer(LayerLog* log, QObject* parent) : AddSourceLayerService(parent), log_(log) {}
    void addSourceLayer(Source*, VectorLayer* layer) override { log_->calls.append("add " + LayerLog::name(layer)); }
    void removeSource(Source*) override { log_->calls.append("remove source"); }

private:
    LayerLog* log_;
};

class RecordingAttributes : public AddLayerAttributesService {
public:
    RecordingAttributes(LayerLog* log, QObject* parent) : AddLayerAttributesService(parent), log_(log) {}
    void addSourceLayerAttributes(VectorLayer* layer) override { log_->calls.append("fields " + LayerLog::name(layer)); }

private:
    LayerLog* log_;
};

class RecordingOutputLayers : public OutputLayersService {
public:
    RecordingOutputLayers(LayerLog* log, QObject* parent) : OutputLayersService(parent), log_(log) {}
    void removeSourceLayer(VectorLayer* layer) override { log_->calls.append("drop " + LayerLog::name(layer)); }

private:
    LayerLog* log_;
};

class LayerTask : public Task {
public:
    // The recorders are children of the task, which deletes them. Since log is declared ahead of
    // the three pointers, it already exists when they are created. It is destroyed before the
    // children, though, so their destructors must not touch it.
    LayerTask()
        : addSourceLayer_(new RecordingAddSourceLayer(&log, this)),
          attributes_(new RecordingAttributes(&log, this)),
          outputLayers_(new RecordingOutputLayers(&log, this))
    {
    }
    AddSourceLayerService* addSourceLayer() const override { return addSourceLayer_; }
    AddLayerAttributesService* addLayerAttributes() const override { return attributes_; }
    OutputLayersService* outputLayers() const override { return outputLayers_; }

    LayerLog log;

private:
    RecordingAddSourceLayer* addSourceLayer_;
    RecordingAttributes* attributes_;
    RecordingOutputLayers* outputLayers_;
};

class VectorSources : public SourceTest {
protected:
    VectorSources() { task = std::make_unique<LayerTask>(); }

    // The cast is unchecked and holds because the constructor puts a LayerTask in place; a test
    // that swaps in another kind of task must not call this.
    LayerTask& layerTask() { return static_cast<LayerTask&>(*task); }

    // A GeoPackage with a layer of 10 and a layer of 15 points.
    std::string points()
    {
        const std::string path = file("points.gpkg");
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
        // Closing the dataset writes the file out, which happens as this pointer goes out of scope
        // on return. The caller thus gets the path of a finished file.
        GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRSpatialReference wgs84;
        wgs84.importFromEPSG(4326);
        for (const auto& [name, count] : {std::pair{"ten", 10}, std::pair{"fifteen", 15}}) {
            OGRLayer* layer = dataset->CreateLayer(name, &wgs84, wkbPoint, nullptr);
            for (int i = 0; i < count; ++i) {
                OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
                OGRPoint point(10 + i * 0.1, 45 + i * 0.05);
                feature->SetGeometry(&point);
                EXPECT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
            }
        }
        return path;
    }
};

TEST_F(VectorSources, SummaryAndRegistrationWithItsOwnTask)
{
    tasks->setEdited("another task");  // active, but not the task the input belongs to
    Source* source = open(points());
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isVector());
    ASSERT_NE(source->vectorSource(), nullptr);
    // Two layers with 10 + 15 = 25 features.
    EXPECT_EQ(source->vectorSource()->summary(), "2 l, 25 fts");
    EXPECT_EQ(source->vectorSource()->layerCount(), 2);
    // Layer by layer, in file order, the layer is added before its fields. The calls reach the
    // task that the input belongs to, although another one is active.
    EXPECT_EQ(layerTask().log.calls, (QStringList{"add ten", "fields ten", "add fifteen", "fields fifteen"}));

    layerTask().log.calls.clear();
    source->deleteSourceLayers();
    // On removal both layers are dropped from the output first, then the source is removed once.
    EXPECT_EQ(layerTask().log.calls, (QStringList{"drop ten", "drop fifteen", "remove source"}));
}

TEST_F(VectorSources, StandaloneVectorIsNotOffered)
{
    Source* source = open(points(), true);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->vectorSource(), nullptr);
    // The layers are still read and counted; a standalone input is just not offered to the task's
    // layer models.
    EXPECT_EQ(source->vectorSource()->layerCount(), 2);
    EXPECT_TRUE(layerTask().log.calls.isEmpty());
}

TEST_F(VectorSources, WithoutAnInputTheSummaryIsEmpty)
{
    VectorSource unbound;
    EXPECT_EQ(unbound.summary(), "0 l, 0 fts");
    // With no input there are no layers to walk, and both calls must simply return; nothing is
    // asserted beyond that.
    unbound.registerLayers();
    unbound.removeLayers();
}

}  // namespace
}  // namespace guitest
