#pragma once
// A task over "roads" GeoPackages opened as real inputs, with the check that
// its layer models mirror its job: row i of the output layer list stands for
// the job's output layer i, each source row for one link of it, each
// attribute row for one field of that link.

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <string>

#include "app/pages/page_history_service.h"
#include "job/vector/vector_layer.h"
#include "preview/server/tile_server.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "sources/inputs/list/source_service.h"
#include "guitestkit/message_capture.h"
#include "testkit/vector_fixtures.h"
#include "tasks/layers/add_layer_attributes_service.h"
#include "tasks/layers/add_source_layer_service.h"
#include "tasks/layers/output_layers_service.h"
#include "tasks/output/tiler_vector_service.h"
#include "tasks/tiler_fixture.h"

namespace guitest {

class VectorLayersTest : public TilerTest {
protected:
    // As in the program, jobs are the graphical front end's (no "-o" needed).
    VectorLayersTest() : graphical_(isGraphicalFrontEnd())
    {
        setGraphicalFrontEnd(true);
        services.add(new TileServer);
        services.add(new PageHistoryService);
        task = newTask();
    }
    ~VectorLayersTest() override { setGraphicalFrontEnd(graphical_); }

    // Inputs look up the georeferencer for saved georeferences; none here.
    void TearDown() override { takeWarnings(QStringLiteral("GeoreferencerService not registered")); }

    // A GeoPackage with the given layers, each with the fields name (String)
    // and lanes (Integer) and two lines in central Europe.
    std::string geoPackage(const std::string& file, const std::vector<std::string>& layers = {"roads"})
    {
        std::vector<fixtures::LayerSpec> specs;
        for (const std::string& layer : layers) {
            specs.push_back({layer, 4326, wkbLineString, {{"name", OFTString}, {"lanes", OFTInteger}},
                             {{"LINESTRING (14 50, 15 50.5)", {"main", "2"}},
                              {"LINESTRING (14.5 49.5, 14.6 50.2)", {"side", "1"}}}});
        }
        return fixtures::writeVectorLayers(folder.file(file), specs);
    }

    // Opens the file as an input of the task; null when it is refused.
    Source* open(const std::string& path)
    {
        SourceService* sources = task->sources();
        if (!sources->insertInputSource(QString::fromStdString(path), true)) return nullptr;
        return sources->getSourceByName(QFileInfo(QString::fromStdString(path)).canonicalFilePath());
    }

    // The task's loader has finished its run.
    bool waitForLoad()
    {
        LoadingThreadService* loader = task->loading();
        return QTest::qWaitFor([loader] { return !loader->isLoading() && !loader->isRunning(); }, 60000);
    }

    // Inputs removed by the input list go once deferred deletions ran.
    static void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Watches the list, its layers and their attribute tables.
    void watchModels()
    {
        testers.clear();
        const auto watch = [this](QAbstractItemModel* model) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Warning));
        };
        watch(task->outputLayers());
        for (OutputVectorLayer* layer : task->outputLayers()->layers()) {
            watch(layer);
            watch(layer->attributesService());
        }
    }

    // "name:sources" for each row of the list.
    QStringList rows() const
    {
        QStringList lines;
        for (const OutputVectorLayer* layer : task->outputLayers()->layers())
            lines.append(QStringLiteral("%1:%2").arg(layer->name()).arg(layer->numSources()));
        return lines;
    }

    void expectMirror() const
    {
        const TilingJob* job = task->tiler()->job();
        const QList<OutputVectorLayer*>& layers = task->outputLayers()->layers();
        ASSERT_EQ(layers.size(), job->outputLayerCount());
        for (int i = 0; i < job->outputLayerCount(); ++i) {
            const OutputVectorLayer* layer = layers.at(i);
            const VectorLayer* output = job->outputLayer(i);
            EXPECT_EQ(layer->outputLayer(), output) << i;
            EXPECT_EQ(layer->name().toStdString(), output->name());
            ASSERT_EQ(layer->numSources(), output->childCount()) << output->name();
            for (VectorLayer* source : layer->sourceLayers()) {
                const VectorLayer* link = layer->linkOf(source);
                ASSERT_NE(link, nullptr);
                EXPECT_EQ(link->outputLayer(), output);
                EXPECT_EQ(link->sourceLayer(), source);
                const QList<VectorAttribute*> attributes = layer->attributesService()->attributesOf(source);
                ASSERT_EQ(attributes.size(), link->fieldCount()) << output->name();
                for (int f = 0; f < link->fieldCount(); ++f) {
                    EXPECT_EQ(attributes.at(f)->name().toStdString(), link->field(f).name);
                    EXPECT_EQ(attributes.at(f)->sourceName().toStdString(), source->field(link->field(f).sourceIndex).name);
                }
            }
        }
    }

    OutputLayersService* list() const { return task->outputLayers(); }
    OutputVectorLayer* layer(int row) const { return list()->layers().at(row); }

    bool graphical_;
    std::unique_ptr<Task> task;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

}  // namespace guitest
