// The queue as the "gdal" scheme's tile-source provider: the previews of the
// inputs of the options task, else of the task being edited.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fakes/recording_sources.h"
#include "preview/sources/raster/preview_rasters.h"
#include "sources/inputs/source/source.h"
#include "guitestkit/message_capture.h"
#include "guitestkit/registered_services.h"

namespace {

// Looks up previews by the uid of an input and checks which task is searched and which of the four
// results comes back. The options task, when set, is searched in place of the edited one; the two
// are not combined. Tasks and previews are locals of the test, while the queue is a member of the
// fixture, so their links have to be undone before the test returns.
class TaskTileSources : public testing::Test {
protected:
    // This body runs before the members are destroyed, so the warnings are taken while the
    // services still exist.
    ~TaskTileSources() override { guitest::takeWarnings(QStringLiteral("not registered")); }

    // An input of the task over a small raster, without a preview.
    Source* addInput(fakes::RecordingSourcesTask& task, const QString& name)
    {
        const std::string path = folder.filePath(name).toStdString();
        previewtest::writeRaster(path, 8, 8, previewtest::Kind::FiveBands);
        auto* source = new Source;
        EXPECT_TRUE(source->openFile(QString::fromStdString(path), true, true));
        task.recording()->insertOpenedSource(source);
        return source;
    }

    // Declared first and so destroyed last: the directory with the rasters outlives the services.
    QTemporaryDir folder;
    guitest::RegisteredServices services;
    fakes::EditedTaskService* tasks = services.add(new fakes::EditedTaskService);
};

TEST_F(TaskTileSources, InputsOfTheOptionsTaskElseOfTheEditedOne)
{
    using Lookup = TileSourceProvider::Lookup;
    EXPECT_EQ(tasks->tileSource("any").result, Lookup::NoTask);

    fakes::RecordingSourcesTask edited;
    fakes::RecordingSourcesTask options;
    ViewerSource editedPreview;
    ViewerSource optionsPreview;
    Source* editedInput = addInput(edited, "edited.tif");
    Source* optionsInput = addInput(options, "options.tif");
    Source* bare = addInput(edited, "bare.tif");
    editedInput->setViewerSource(&editedPreview);
    optionsInput->setViewerSource(&optionsPreview);
    tasks->edited = &edited;

    const Lookup found = tasks->tileSource(editedInput->uid());
    EXPECT_EQ(found.result, Lookup::Found);
    EXPECT_EQ(found.source, &editedPreview);
    // A known input without a preview is told apart from an unknown uid.
    EXPECT_EQ(tasks->tileSource(bare->uid()).result, Lookup::NoPreview);
    EXPECT_EQ(tasks->tileSource("unknown").result, Lookup::Unknown);
    EXPECT_EQ(tasks->tileSource(optionsInput->uid()).result, Lookup::Unknown);

    tasks->setOptions(&options);
    EXPECT_EQ(tasks->tileSource(optionsInput->uid()).source, &optionsPreview);
    // The edited task is still set, but its inputs are no longer found once there is an options
    // task.
    EXPECT_EQ(tasks->tileSource(editedInput->uid()).result, Lookup::Unknown);
    tasks->setOptions(nullptr);
    tasks->edited = nullptr;
    // The previews are declared after the tasks and so destroyed before them; the inputs must not
    // keep pointers to them.
    editedInput->setViewerSource(nullptr);
    optionsInput->setViewerSource(nullptr);
}

}  // namespace
