// One task: its setters, report, default upload title, usage-event maps and
// the fixed order of its services.

#include <QSignalSpy>

#include "tasks/queue_fixture.h"

namespace {

using guitest::QueueTest;
using TaskTest = QueueTest;

// Checks a Task through its own interface, without starting its processing: progress numbers,
// report text, the default upload title, the maps sent as usage events, and the order in which its
// services are made and deleted. The first tests use a bare Task; those that need inputs and
// outputs build one from tiling arguments with addRender(). The workflow decides what most of
// these calls return, so several tests switch it on the same task and ask again.
TEST_F(TaskTest, ProgressSettersCompareFuzzily)
{
    Task task;
    QSignalSpy progress(&task, &Task::processingProgressChanged);
    // The total is still zero here, so the percentage has to come out as 0 without a division by
    // it.
    EXPECT_EQ(task.processingProgress(), 0);
    EXPECT_EQ(task.uploadingProgress(), 0);
    task.setProcessingDone(0);
    EXPECT_EQ(progress.size(), 0);
    task.setProcessingDone(5);
    task.setProcessingDone(5 + 1e-13);
    // The step from 5 to 5 + 1e-13 is a relative change of 2e-14, too small to count, so only the
    // first of the two calls emits.
    EXPECT_EQ(progress.size(), 1);
    task.setProcessingTotal(8);
    // 5 of 8 is 62.5 percent; the fraction is cut off, where rounding would give 63.
    EXPECT_EQ(task.processingProgress(), 62);
    task.resetProcessing();
    EXPECT_EQ(task.processingTotal(), 0.0);
    EXPECT_EQ(task.processingProgress(), 0);
    EXPECT_EQ(task.uploadingProgress(), 0);
}

TEST_F(TaskTest, ReportTextJoinsSectionsWithTwoBreaks)
{
    Task task;
    task.setWorkflow(Task::Uploading);
    // The task type is set before the input but comes after it in the text: sections are joined in
    // their own fixed order, not in the order they were set.
    task.setReportSection(Task::SectionTaskType, "- uploading");
    task.setReportSection(Task::SectionInput, "- a<br>- b");
    EXPECT_EQ(task.reportText(), "Input<br>- a<br>- b<br><br>Task type<br>- uploading<br>");
    task.setReportSection(Task::SectionProcessingStatus, "- finished: <end_time><br>- file: <output_filename>");
    // The end time has no value yet, so its placeholder is replaced by nothing, while the one for
    // the file name stays in the stored text.
    EXPECT_EQ(task.report().value(Task::SectionProcessingStatus), "- finished: <br>- file: <output_filename>");
    task.clearReport();
    EXPECT_EQ(task.reportText(), "");
}

TEST_F(TaskTest, DefaultTilesetTitleCutsTheLastSuffix)
{
    const std::string input = fixtures::writeRaster(folder.file("in.tif"), 16, 16, 3);
    Task* render = addRender({"-o", folder.file("area.tiles.mbtiles"), input}, false);
    render->makeDefaultTilesetTitle();
    // Only the part after the last dot goes: "area.tiles.mbtiles" gives "area.tiles".
    EXPECT_EQ(render->tilesetTitle(), "area.tiles");
    EXPECT_EQ(render->uploadOutputFile(), QString::fromStdString(folder.file("area.tiles.mbtiles")));
    // The output path of the tiler stays set, so the empty title and upload file below come from
    // the workflow alone.
    render->setWorkflow(Task::None);
    render->makeDefaultTilesetTitle();
    EXPECT_EQ(render->tilesetTitle(), "");
    EXPECT_EQ(render->uploadOutputFile(), "");
}

TEST_F(TaskTest, StartReportOfARender)
{
    // The angle brackets in the name check that paths are escaped in the report, which is HTML
    // text.
    const std::string input = fixtures::writeRaster(folder.file("in <1>.tif"), 64, 64, 3);
    Task* task = addRender({"-f", "png", "-zoom", "2", "4", "-scale", "2", "-o", folder.file("o.mbtiles"), input}, false);
    task->makeReport();
    EXPECT_EQ(task->report().value(Task::SectionTaskType), "- raster tiles");
    const QString settings = task->report().value(Task::SectionOutputSettings);
    EXPECT_TRUE(settings.contains("- global zoom levels: 2 - 4<br>- retina scale: yes (scale 2.00)")) << settings.toStdString();
    EXPECT_EQ(task->report().value(Task::SectionInputFiles),
              QString::fromStdString(folder.file("in &lt;1&gt;.tif")));
    task->setWorkflow(Task::Uploading);
    // Without clearing, the output settings of the render could still be in the report, and the
    // check that they are missing would say nothing about the upload.
    task->clearReport();
    task->makeReport();
    EXPECT_FALSE(task->report().contains(Task::SectionOutputSettings));
    EXPECT_TRUE(task->report().value(Task::SectionInput).startsWith("- number of input files: 1<br>"));
}

TEST_F(TaskTest, UsageMapsByWorkflow)
{
    const std::string input = fixtures::writeRaster(folder.file("in.tif"), 64, 64, 3);
    Task* task = addRender({"-store", "dir", "-f", "jpeg", "-o", folder.file("tiles"), input}, false);
    task->setGeoreferencerUsed(true);
    task->setUploadPending(true);
    task->setCloud(CloudPushService::CloudAmazon);
    struct Case {
        int workflow;
        QStringList params;
        QStringList metrics;
        QString analyticsName;
    };
    // The keys are listed in alphabetical order because keys() of a QVariantMap returns them
    // sorted; a new key has to be put at its sorted place.
    const Case cases[] = {
        {Task::None, {}, {}, "none"},
        {Task::Uploading,
         {"georeferencing", "output_coordinates", "tiling_scheme", "upload_option", "watermark"},
         {"input_mb"},
         "uploading"},
        {Task::Merging,
         {"file_format", "georeferencing", "output_coordinates", "tiling_scheme", "upload_option", "watermark"},
         {"input_files", "input_mb"},
         "merging"},
        {Task::Rendering,
         {"georeferencing", "output_coordinates", "output_format", "tile_format", "tile_size", "tiling_scheme",
          "upload_option", "watermark"},
         {"estimate_size", "estimate_tiles", "estimate_time", "input_files", "input_mb", "input_mpx"},
         "rendering-raster"},
    };
    // One task serves all cases and only its workflow changes, so differences between the maps
    // come from that alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workflow);
        task->setWorkflow(static_cast<Task::Workflow>(c.workflow));
        EXPECT_EQ(task->analyticsStartParams().keys(), c.params);
        EXPECT_EQ(task->analyticsStartMetrics().keys(), c.metrics);
        EXPECT_EQ(task->workflowAnalyticsName(), c.analyticsName);
    }
    // The task is still in the Rendering workflow of the last case, and the checks below rely on
    // that; a case added at the end would change what they read.
    const QVariantMap params = task->analyticsStartParams();
    EXPECT_EQ(params.value("georeferencing"), true);
    EXPECT_EQ(params.value("output_format"), "folder");
    EXPECT_EQ(params.value("upload_option"), "none") << "a folder is never uploaded";
    EXPECT_EQ(params.value("tile_format").toString().toStdString(), "jpg");
    EXPECT_EQ(params.value("tile_size"), "256x256");
    EXPECT_EQ(params.value("tiling_scheme"), "zxy");
    EXPECT_EQ(task->analyticsStartMetrics().value("input_files"), 1);
    task->sendAnalyticsResult(true);
    // The argument true alone gives this status; the task has not been run.
    EXPECT_EQ(analytics->eventParams.last().value("result_status"), "App closed");
}

TEST_F(TaskTest, ServicesAreMadeAndDeletedInTheirOrder)
{
    auto* task = new Task;
    QStringList made;
    // QObject lists children in the order they were added, so this reads the order of
    // construction.
    for (QObject* child : task->children()) made.append(child->metaObject()->className());
    // Only the first 15 children are compared; children made after them are free to change.
    EXPECT_EQ(made.mid(0, 15),
              (QStringList{"TilerService", "TilerVectorService", "SourceService", "SearchSourceService",
                           "MergeTilesService", "SearchMergeService", "LoadingThreadService", "EstimatesService",
                           "ZoomService", "MapService", "OutputLayersService", "AddSourceLayerService",
                           "AddLayerAttributesService", "MetadataService", "OutputCoordinatesService"}));
    QStringList deleted;
    for (QObject* child : task->children()) {
        const QString name = child->metaObject()->className();
        // The name is captured beforehand: destroyed() is emitted from the QObject destructor,
        // when the object no longer knows its derived class and className() would give "QObject".
        QObject::connect(child, &QObject::destroyed, [&deleted, name] { deleted.append(name); });
    }
    delete task;
    // The two tiler services are made first but have to go last, vector before raster. Plain
    // QObject cleanup deletes children in the order they were added and would take TilerService
    // first, so the order must be kept by Task itself.
    EXPECT_EQ(deleted.mid(0, 15),
              (QStringList{"SourceService", "SearchSourceService", "MergeTilesService", "SearchMergeService",
                           "LoadingThreadService", "EstimatesService", "ZoomService", "MapService",
                           "OutputLayersService", "AddSourceLayerService", "AddLayerAttributesService",
                           "MetadataService", "OutputCoordinatesService", "TilerVectorService", "TilerService"}));
}

}  // namespace
