// Merges through the task queue: the core merges tile sets that the console
// tiler made, and the results are read back with SQLite.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "tasks/merge/merge_fixture.h"
#include "tasks/merge/merge_tiles_thread.h"

namespace guitest {
namespace {

std::set<TileAddress> unionOf(const std::set<TileAddress>& a, const std::set<TileAddress>& b)
{
    std::set<TileAddress> all = a;
    all.insert(b.begin(), b.end());
    return all;
}

TEST_F(MergeTest, MergesTheUnionOfTheInputsThroughTheQueue)
{
    const std::string low = makeTileset("low.mbtiles", 0, 3);
    const std::string high = makeTileset("high.mbtiles", 2, 5, {10.0, 10.0, 30.0, 30.0});
    const std::string output = folder.file("m.mbtiles");
    Task* task = mergeTask({high, low}, output);
    MergeTilesService* merger = task->merger();
    QStringList states;
    QObject::connect(merger, &MergeTilesService::stateMessageChanged, [&](const QString& s) { states << s; });
    QSignalSpy finished(merger, &MergeTilesService::mergeFinished);

    tasks->enqueueActiveTask();
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateFinished) << merger->stateMessage().toStdString();
    EXPECT_EQ(tasks->index(0).data(TasksService::StatusRole).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(merger->merging());
    EXPECT_FALSE(merger->mergeAborted());
    EXPECT_EQ(states, (QStringList{"Merging 1 of 2 ...", "Merging 2 of 2 ..."}));
    EXPECT_EQ(storedTiles(output), unionOf(storedTiles(low), storedTiles(high)));
    // The result opens for preview, off the window's thread, once the
    // worker has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return merger->outputFile() != nullptr; }, 120000));
    EXPECT_EQ(merger->outputFile()->filepath(), QString::fromStdString(output));
    EXPECT_EQ(merger->sourceByUid(merger->outputFile()->uid()), merger->outputFile());
}

// The grey of the centre pixel of tile (z, x, top-down row y) of an MBTiles
// file; -1 without such a tile.
int centreGrey(const std::string& path, int z, int x, int y)
{
    const QByteArray data =
        firstValue(path, "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?",
                   {std::to_string(z), std::to_string(x), std::to_string((1 << z) - 1 - y)});
    const QImage tile = QImage::fromData(data);
    return tile.isNull() ? -1 : qRed(tile.pixel(tile.width() / 2, tile.height() / 2));
}

QByteArray metadataValue(const std::string& path, const char* name)
{
    return firstValue(path, "SELECT value FROM metadata WHERE name = ?", {name});
}

// Each tile set added goes to the top of the list, row 0, which is the
// first the merge takes: its description is the output's, and the tile sets
// below it are laid over it in row order, so that the last row ends on top
// where they overlap.
TEST_F(MergeTest, TheFirstRowGivesTheDescriptionAndTheLastEndsOnTop)
{
    const std::string dark =
        makeTileset("dark.mbtiles", 0, 4, {1.0, 1.0, 39.0, 39.0}, {"-description", "Dark grey"}, 40);
    const std::string light =
        makeTileset("light.mbtiles", 0, 4, {1.0, 1.0, 39.0, 39.0}, {"-description", "Light grey"}, 220);
    const std::string output = folder.file("m.mbtiles");
    Task* task = mergeTask({dark, light}, output);
    const QList<ViewerSource*> rows = task->merger()->sources();
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[0]->filepath(), QString::fromStdString(light));
    ASSERT_EQ(rows[1]->filepath(), QString::fromStdString(dark));

    tasks->enqueueActiveTask();
    ASSERT_TRUE(ended(task));
    ASSERT_EQ(task->status(), Task::StateFinished) << task->merger()->stateMessage().toStdString();
    // Tile 4/8/7 holds 11.25 degrees east, 11 north: inside both tile sets.
    const int darkGrey = centreGrey(dark, 4, 8, 7), lightGrey = centreGrey(light, 4, 8, 7);
    ASSERT_GE(darkGrey, 0);
    ASSERT_NE(darkGrey, lightGrey);
    EXPECT_EQ(centreGrey(output, 4, 8, 7), darkGrey);
    for (const char* name : {"name", "description"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(metadataValue(light, name), metadataValue(dark, name));
        EXPECT_EQ(metadataValue(output, name), metadataValue(light, name));
    }
}

TEST_F(MergeTest, AMergeThatIsNotSparseFinalizesAndStillSucceeds)
{
    const std::string low = makeTileset("low.mbtiles", 0, 3);
    const std::string high = makeTileset("high.mbtiles", 2, 5, {10.0, 10.0, 30.0, 30.0});
    Task* task = mergeTask({high, low}, folder.file("m.mbtiles"));
    MergeTilesService* merger = task->merger();
    merger->setSparse(false);
    QStringList states;
    QObject::connect(merger, &MergeTilesService::stateMessageChanged, [&](const QString& s) { states << s; });

    tasks->enqueueActiveTask();
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateFinished) << merger->stateMessage().toStdString();
    EXPECT_EQ(states.value(states.size() - 1), QStringLiteral("Finalizing..."));
    EXPECT_FALSE(merger->merging());
}

TEST_F(MergeTest, InputsWithUpperCaseSuffixesMerge)
{
    const std::string made = makeTileset("a.mbtiles", 0, 2);
    const std::string upper = folder.file("X.MBTILES");
    std::filesystem::rename(made, upper);
    const std::string other = makeTileset("b.mbtiles", 1, 3, {10.0, 10.0, 30.0, 30.0});
    const std::string output = folder.file("m.mbtiles");
    Task* task = mergeTask({upper, other}, output);

    tasks->enqueueActiveTask();
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateFinished) << task->merger()->stateMessage().toStdString();
    EXPECT_EQ(storedTiles(output), unionOf(storedTiles(upper), storedTiles(other)));
}

// The merge worker alone over the inputs, to its end: the message of its
// error, or none when it ended done.
std::optional<std::string> workerFailure(const std::vector<std::string>& inputs, const std::string& output)
{
    const std::unique_ptr<TilingJob> job = TilingJob::create();
    MergeTilesThread worker(job.get());
    std::optional<std::string> failure;
    QObject::connect(&worker, &MergeTilesThread::error, &worker, [&](const QString& m) { failure = m.toStdString(); },
                     Qt::DirectConnection);
    QStringList paths;
    for (const std::string& input : inputs) paths << QString::fromStdString(input);
    worker.setInputFiles(paths);
    worker.setOutputFile(QString::fromStdString(output));
    worker.start();
    worker.wait();
    return failure;
}

bool anyOf(const std::string& store)
{
    return std::filesystem::exists(store) || std::filesystem::exists(store + "-journal") ||
           std::filesystem::exists(store + "-wal");
}

// A tile set whose description is past the bound fails the merge naming it,
// whether its description is to be copied into the output (the first input)
// or read as a later one's; the output the merge created goes with it, and
// a file that was at the output path before stays as it was.
TEST_F(MergeTest, ATileSetPastTheBoundFailsTheMergeNamedAndLeavesNoOutput)
{
    const std::string good = makeTileset("good.mbtiles", 0, 2);
    const std::string padded = makePastBound("pad.mbtiles", kPaddingRow);
    const std::string named = makePastBound("name.mbtiles", kLongNameRow);
    const std::string output = folder.file("m.mbtiles");
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        std::string refused;
    } cases[] = {
        {"a first input with a long row", {padded, good}, padded},
        {"a first input with a long row name", {named, good}, named},
        {"a later input with a long row", {good, padded}, padded},
        {"a later input with a long row name", {good, named}, named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Its first line; SQLite's reason may follow.
        const std::optional<std::string> failure = workerFailure(c.inputs, output);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->substr(0, failure->find('\n')), c.refused + kPastBound);
        EXPECT_FALSE(anyOf(output));
    }

    const std::string kept = makeTileset("kept.mbtiles", 0, 1);
    const std::uintmax_t keptSize = std::filesystem::file_size(kept);
    const std::set<TileAddress> keptTiles = storedTiles(kept);
    ASSERT_FALSE(keptTiles.empty());
    for (const auto& inputs : {std::vector<std::string>{padded, good}, std::vector<std::string>{good, padded}}) {
        EXPECT_TRUE(workerFailure(inputs, kept).has_value());
        std::error_code gone;
        EXPECT_EQ(std::filesystem::file_size(kept, gone), keptSize);
        EXPECT_EQ(storedTiles(kept), keptTiles);
    }
}

TEST_F(MergeTest, StoppingEndsTheMergeAsStopped)
{
    const std::string low = makeTileset("low.mbtiles", 0, 3);
    const std::string high = makeTileset("high.mbtiles", 2, 5, {10.0, 10.0, 30.0, 30.0});
    const std::string output = folder.file("m.mbtiles");
    Task* task = mergeTask({high, low}, output);
    MergeTilesService* merger = task->merger();
    QSignalSpy failed(merger, &MergeTilesService::mergeFailed);
    QSignalSpy finished(merger, &MergeTilesService::mergeFinished);

    // Stopped in the very turn it starts: the stop is not lost.
    QObject::connect(merger, &MergeTilesService::mergingChanged, merger, [this](bool merging) {
        if (merging) tasks->cancelProcessing(false);
    });
    tasks->enqueueActiveTask();
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(task->status(), Task::StateCancelled);
    EXPECT_EQ(merger->stateMessage(), QStringLiteral("Merging stopped"));
    EXPECT_TRUE(merger->mergeAborted());
    EXPECT_FALSE(merger->merging());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(analytics->screens.contains(QStringLiteral("merge-stopped")));
    EXPECT_FALSE(anyOf(output));  // the output it had begun
}

TEST_F(MergeTest, ATaskThatGoesWhileItMergesWaitsForItsWorker)
{
    const std::string low = makeTileset("low.mbtiles", 0, 3);
    const std::string high = makeTileset("high.mbtiles", 2, 5, {10.0, 10.0, 30.0, 30.0});
    auto task = std::make_unique<Task>();
    for (const std::string& input : {high, low})
        ASSERT_TRUE(addTileset(*task->merger(), QString::fromStdString(input), true));
    chooser.answers = {{QString::fromStdString(folder.file("m.mbtiles"))}};
    ASSERT_TRUE(task->merger()->setOutputFile());
    task->merger()->startMerge();
    task.reset();  // the job goes only after the worker has ended
    turn();
}

TEST_F(MergeTest, AMergeWithoutInputsFails)
{
    Task* task = addTask(Task::Merging, false);
    QSignalSpy failed(task->merger(), &MergeTilesService::mergeFailed);
    task->merger()->startMerge();
    ASSERT_TRUE(turnUntil([&] { return failed.count() > 0; }));
    EXPECT_FALSE(task->merger()->merging());
}

}  // namespace
}  // namespace guitest
