// A task's output vector layers against its job: every step of a session
// (inputs opened, the page's first visit, layers made, renamed, fed and
// emptied, inputs removed, a task file loaded) leaves the list, the layers'
// source rows and their attributes equal to the job's records.

#include <functional>

#include "guitestkit/detached_results.h"
#include "guitestkit/job_preparation_wait.h"
#include "tasks/layers/vector_layers_fixture.h"

namespace guitest {
namespace {

class OutputLayers : public VectorLayersTest {};

TEST_F(OutputLayers, TwoInputsWithRoadsFeedOneLayer)
{
    // Both files hold a layer of the same name, roads, with the fields name and lanes, so the two
    // opened inputs can meet in one output layer.
    ASSERT_NE(open(geoPackage("a.gpkg")), nullptr);
    ASSERT_NE(open(geoPackage("b.gpkg")), nullptr);
    task->tiler()->setMaxGlobalZoom(12);  // prepares the job
    // The visit is made only while the list is empty, so the check below holds whether or not
    // preparing the job has already listed the layers.
    if (list()->rowCount() == 0) task->addSourceLayer()->prepOutLayersFromInput();  // the page's visit

    ASSERT_EQ(rows(), QStringList{"roads:2"});
    EXPECT_EQ(task->tiler()->job()->outputLayerCount(), 1);
    const QModelIndex row = list()->index(0, 0);
    EXPECT_EQ(row.data(OutputLayersService::DetailsRole).toString(), "a.gpkg\r\nb.gpkg");
    // Attributes are counted per source, not per distinct name: name and lanes from each of two
    // inputs make 4.
    EXPECT_EQ(row.data(OutputLayersService::DescriptionRole).toString(), "4 attributes, 2 sources");
    expectMirror();

    task->setWorkflow(Task::Rendering);
    const QVariantMap metrics = task->analyticsStartMetrics();
    EXPECT_EQ(metrics.value("vector_layers").toInt(), 1);
    EXPECT_EQ(metrics.value("vector_attributes").toInt(), 4);
    // The driver recorded when the inputs were opened.
    EXPECT_EQ(task->sources()->inputFormats(), QStringList{"GPKG"});
}

TEST_F(OutputLayers, DetailsNameAtMostTwoInputs)
{
    // This layer exists before an input is opened, so it has no sources and keeps row 0 when roads
    // is added after it.
    list()->createLayer();
    EXPECT_EQ(list()->index(0, 0).data(OutputLayersService::DetailsRole).toString(), "No sources");
    for (const char* file : {"a.gpkg", "b.gpkg", "c.gpkg", "d.gpkg"}) ASSERT_NE(open(geoPackage(file)), nullptr);
    EXPECT_TRUE(guitest::reInitAndWait(task->tiler()));
    ASSERT_EQ(rows(), (QStringList{"NewLayer0:0", "roads:4"}));
    EXPECT_EQ(list()->index(1, 0).data(OutputLayersService::DetailsRole).toString(), "a.gpkg\r\nb.gpkg ...");
}

TEST_F(OutputLayers, EveryStepMirrorsTheJob)
{
    // Only roads is in both files, so the layer roads gets two sources and rivers one.
    const std::string a = geoPackage("a.gpkg", {"roads", "rivers"});
    const std::string b = geoPackage("b.gpkg");
    const QString saved = QString::fromStdString(folder.file("saved.vlp"));
    // Set by the first step and used again when the input a is removed; the steps capture it by
    // reference.
    Source* first = nullptr;

    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList rows;
    };
    // The steps share one task and build on each other, so moving or dropping one changes the rows
    // expected of those after it.
    const std::vector<Step> steps{
        {"inputs opened, zoom changed",
         [&] {
             first = open(a);
             open(b);
             task->tiler()->setMaxGlobalZoom(12);
             // The zoom change prepares the job, which links the new layers.
             ASSERT_TRUE(guitest::preparationLanded(task->tiler()));
         },
         {"roads:2", "rivers:1"}},
        {"the page's first visit", [&] { task->addSourceLayer()->prepOutLayersFromInput(); }, {"roads:2", "rivers:1"}},
        {"create", [&] { list()->createLayer(); }, {"roads:2", "rivers:1", "NewLayer0:0"}},
        {"rename", [&] { list()->selected()->setName("streets"); }, {"roads:2", "rivers:1", "streets:0"}},
        {"add a source through the dialog",
         [&] {
             AddSourceLayerService* offered = task->addSourceLayer();
             offered->resetModel();
             // The candidates are a's roads, a's rivers and b's roads, in that order, which makes
             // index 2 the one to tick.
             ASSERT_EQ(offered->rowCount(), 3);
             offered->setData(offered->index(2, 0), true, AddSourceLayerService::SelectedRole);  // b's roads
             offered->confirmSelection();
         },
         {"roads:2", "rivers:1", "streets:1"}},
        {"add attributes through the dialog, save",
         [&] {
             AddLayerAttributesService* offered = task->addLayerAttributes();
             offered->resetModel();
             // The layer streets has one source by now, and that source offers its two fields,
             // name and lanes.
             ASSERT_EQ(offered->rowCount(), 2);
             offered->setData(offered->index(1, 0), true, AddLayerAttributesService::AddRole);
             offered->setData(offered->index(0, 0), true, AddLayerAttributesService::AddRole);
             EXPECT_TRUE(offered->confirmSelection());
             EXPECT_EQ(list()->selected()->numAttributes(), 2);
             chooser.answers = {QStringList{saved}};
             // The file keeps the task as it is here, so the load in the last step brings back
             // neither the never-fed layer nor the later removals.
             task->tiler()->saveTask();
             EXPECT_TRUE(takeDetachedResults());  // written on a worker
         },
         {"roads:2", "rivers:1", "streets:1"}},
        {"create a layer never fed", [&] { list()->createLayer(); }, {"roads:2", "rivers:1", "streets:1", "NewLayer0:0"}},
        {"remove a source from a layer",
         [&] {
             list()->setSelected(layer(0));
             // Taking b's link away leaves a's as the only source of this layer, so removing the
             // input a next empties it.
             layer(0)->setSelected(layer(0)->sourceLayers().last());  // b's roads
             layer(0)->removeSelected();
         },
         {"roads:1", "rivers:1", "streets:1", "NewLayer0:0"}},
        {"remove the input a",
         [&] {
             task->sources()->setSelected(first);
             // Both roads and rivers lose their last source and leave the list. The layer streets
             // stays because b feeds it, and NewLayer0 stays although it has no source.
             task->sources()->removeSelectedInputs();
             flushDeletions();
         },
         {"streets:1", "NewLayer0:0"}},
        {"remove all inputs",
         [&] {
             task->sources()->removeAllInputs(false);
             flushDeletions();
         },
         {}},
        {"load the saved task",
         [&] {
             ASSERT_TRUE(task->tiler()->loadTask(saved));
             // Loading goes on after loadTask returns, so the rows are compared only once the
             // loader has stopped.
             ASSERT_TRUE(waitForLoad());
         },
         {"roads:2", "rivers:1", "streets:1"}},
    };
    // An ASSERT that fails inside a step returns from that step's lambda only; the loop still
    // compares the rows and goes on.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The testers are made anew for each step because steps add and remove layers. A layer
        // made within a step is watched from the next one on.
        watchModels();
        step.run();
        EXPECT_EQ(rows(), step.rows);
        expectMirror();
    }
    // Row 2 is streets. The strings from rows() count sources only, so this checks that its two
    // saved attributes came back too.
    EXPECT_EQ(layer(2)->attributesService()->rowCount(), 2);
}

}  // namespace
}  // namespace guitest
