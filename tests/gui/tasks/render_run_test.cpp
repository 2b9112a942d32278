// Renders through the queue: real jobs over small GDAL-made GeoTIFFs, the
// outputs read back with sqlite3 and the file system.

#include <filesystem>
#include <fstream>
#include <functional>

#include <QSignalSpy>

#include <sqlite3.h>

#include "job/tasks/task_file.h"
#include "preview/server/tile_server.h"
#include "guitestkit/message_recorder.h"
#include "tasks/queue_fixture.h"
#include "tasks/tiler_service.h"
#include "tasks/tiler_thread.h"
#include "testkit/backstop.h"

namespace {

using guitest::QueueTest;

// "zoom/column/row=hex" of every tile of an MBTiles file, in order.
QStringList mbtilesTiles(const std::string& path)
{
    // A file that cannot be opened gives an empty list, just as a file without tiles does, so
    // callers that compare two lists get equality in both cases.
    QStringList tiles;
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so a missing output is an error here and does
    // not turn into a new, empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return tiles;
    sqlite3_stmt* statement = nullptr;
    // The fixed order makes the lists of two files comparable whatever order their tiles were
    // written in. If the statement cannot be prepared, for example because the table is missing,
    // it stays null: the loop below is skipped and finalizing null does nothing.
    sqlite3_prepare_v2(db,
                       "SELECT zoom_level, tile_column, tile_row, hex(tile_data) FROM tiles "
                       "ORDER BY zoom_level, tile_column, tile_row",
                       -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        // A tile at zoom 5, column 17, row 20 holding the bytes FF D8 becomes "5/17/20=FFD8". The
        // hex text goes in last and holds no percent sign, so it cannot disturb the placeholders.
        // The text belongs to the statement only until the next step, and is copied into the
        // string here.
        tiles.append(QStringLiteral("%1/%2/%3=%4")
                         .arg(sqlite3_column_int(statement, 0))
                         .arg(sqlite3_column_int(statement, 1))
                         .arg(sqlite3_column_int(statement, 2))
                         .arg(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tiles;
}

QList<int> mbtilesZooms(const std::string& path)
{
    // The distinct zooms in ascending order, because the tiles arrive sorted by zoom. From
    // "5/17/20=FFD8" the part before the first slash, 5, is taken; a level without a single tile
    // does not appear at all.
    QList<int> zooms;
    for (const QString& tile : mbtilesTiles(path)) {
        const int zoom = tile.section(QLatin1Char('/'), 0, 0).toInt();
        if (!zooms.contains(zoom)) zooms.append(zoom);
    }
    return zooms;
}

// Adds to the queue fixture what the render tests share: one small input raster, a standard
// argument list, a recorder of status changes, and access to the result events that the recording
// analytics service collected.
class RenderRun : public QueueTest {
protected:
    // Messages a finished task queues (its output opened for preview) are
    // answered as a user would.
    guitest::MessageRecorder messages{errors};

    // The raster is written on the first call and reused afterwards, so tasks of one test that
    // take this input read the same file and their tiles can be compared.
    std::string input()
    {
        if (input_.empty())
            input_ = fixtures::writeRaster(folder.file("in.tif"), 256, 256, 3, GDT_Byte, 90, {14, 49, 15, 50});
        return input_;
    }
    // Zoom 5 is the lowest level and maxZoom the highest. Each further level holds about four
    // times the tiles of the one before, so raising the limit from 7 to 16 makes a render that is
    // still running when a test cancels or edits it.
    std::vector<std::string> renderArguments(const std::string& output, int maxZoom = 7)
    {
        return {"-f", "jpeg", "-zoom", "5", std::to_string(maxZoom), "-o", output, input()};
    }
    // The statuses a task passes through, as the list shows them.
    QStringList* follow(Task* task)
    {
        // The list starts with the status at the time of the call and grows with each change
        // signal. Call it before the event loop turns again, or early changes are missed. The
        // lambda holds a bare pointer, which stays valid through the test body because owned_
        // keeps the list.
        auto* statuses = new QStringList{Task::statusText(task->status())};
        owned_.emplace_back(statuses);
        QObject::connect(task, &Task::statusChanged, task,
                         [statuses](int status) { statuses->append(Task::statusText(status)); });
        return statuses;
    }
    // Counts all result events since the fixture was built, over all tasks. A test that runs
    // several tasks compares against a count it took earlier.
    int resultEvents() const { return static_cast<int>(analytics->events.count(QStringLiteral("task-result"))); }
    QVariantMap lastResult() const
    {
        // Names and parameters are kept in two parallel lists, so the index of the last matching
        // name also finds its parameters. With no such event the map is empty, and a comparison
        // with a status text then fails instead of reading out of range.
        const int at = static_cast<int>(analytics->events.lastIndexOf(QStringLiteral("task-result")));
        return at < 0 ? QVariantMap() : analytics->eventParams.at(at);
    }

    std::string input_;
    std::vector<std::unique_ptr<QStringList>> owned_;
};

TEST_F(RenderRun, RendersIntoMbtilesAndFolderWithReport)
{
    struct Case {
        const char* output;
        const char* format;
    };
    // Each store form runs as its own task in the same queue. The report's format name and file
    // name must follow the output chosen for that round.
    for (const Case& c : {Case{"out.mbtiles", "MBTiles"}, Case{"tiles", "Folder"}}) {
        SCOPED_TRACE(c.output);
        const std::string output = folder.file(c.output);
        std::vector<std::string> arguments = renderArguments(output);
        // The program's own default store is a GeoPackage: a folder is chosen.
        if (!std::string(c.output).ends_with(".mbtiles")) arguments.insert(arguments.begin(), {"-store", "dir"});
        Task* task = addRender(arguments);
        QStringList* statuses = follow(task);
        // The end states, errors included, compare at or above StateFinished. Waiting for any of
        // them lets a failed render show up at once in the status check below, instead of as a
        // timeout after a minute.
        ASSERT_TRUE(turnUntil([task] { return task->status() >= Task::StateFinished; }));
        EXPECT_EQ(*statuses, (QStringList{"Queued", "Processing", "Finished"}));
        const QString report = task->reportText();
        EXPECT_TRUE(report.contains(QStringLiteral("- output format: %1").arg(c.format))) << report.toStdString();
        EXPECT_TRUE(report.contains("- output tile format (compression): JPEG"));
        EXPECT_TRUE(report.contains("- global zoom levels: 5 - 7"));
        EXPECT_TRUE(report.contains(QStringLiteral("- output file name: %1").arg(c.output))) << report.toStdString();
        EXPECT_TRUE(report.contains("Processing status<br>- processing successful<br>- started: "));
        EXPECT_TRUE(report.contains(QString::fromStdString(input())));
        // An MBTiles file is asked which zooms its tiles have; a folder store must hold one
        // subfolder for each zoom, such as tiles/5.
        if (std::string(c.output).ends_with(".mbtiles")) {
            EXPECT_EQ(mbtilesZooms(output), (QList<int>{5, 6, 7}));
        } else {
            for (int zoom : {5, 6, 7}) EXPECT_TRUE(std::filesystem::is_directory(output + "/" + std::to_string(zoom)));
        }
        EXPECT_EQ(lastResult().value("result_status"), "Finished");
        EXPECT_GT(lastResult().value("render_tiles").toULongLong(), 0u);
        // A finished status alone does not say that the queue has let go of the task. Waiting
        // until nothing runs gives the next round a free queue.
        ASSERT_TRUE(idle());
    }
}

TEST_F(RenderRun, CancelEndsCancelledAndTheNextTaskStarts)
{
    // The long task is queued first and the short one behind it, so the short one can only finish
    // once the cancelled one has made room.
    Task* longTask = addRender(renderArguments(folder.file("long.mbtiles"), 16));
    Task* next = addRender(renderArguments(folder.file("next.mbtiles")));
    ASSERT_TRUE(turnUntil([longTask] { return longTask->status() == Task::StateProcessing; }));
    tasks->cancelProcessing();
    tasks->cancelProcessing();  // a second request while the first is pending does nothing
    // Waiting for the second task rather than for the cancelled one covers both halves: the cancel
    // took effect, and the queue moved on by itself.
    ASSERT_TRUE(turnUntil([next] { return next->status() == Task::StateFinished; }));
    EXPECT_EQ(longTask->status(), Task::StateCancelled);
    EXPECT_TRUE(longTask->report().value(Task::SectionProcessingStatus).contains("Processing cancelled by user"));
    // A cancel by the user is not an error, so it must leave no message in the render service.
    EXPECT_TRUE(render->errorMessages().isEmpty());
    // The first result event is read on purpose. The second task has finished by now and may have
    // reported too, so the last event need not belong to the cancelled task.
    EXPECT_EQ(analytics->eventParams.at(analytics->events.indexOf("task-result")).value("result_status"),
              "Cancelled");
}

TEST_F(RenderRun, UnwritableOutputEndsInErrorWithTheCoreText)
{
    // A file where the output's folder should be: no user can write there.
    std::ofstream(folder.file("blocker")) << "x";
    // The job's arguments are accepted and the task is queued as usual; the failure is expected to
    // come out of the run itself and to reach the report.
    Task* task = addRender(renderArguments(folder.file("blocker/out.mbtiles")));
    ASSERT_TRUE(turnUntil([task] { return task->status() >= Task::StateFinished; }));
    EXPECT_EQ(task->status(), Task::StateProcessingError);
    const QString section = task->report().value(Task::SectionProcessingStatus);
    EXPECT_TRUE(section.startsWith("- processing not successful<br>- error description: ")) << section.toStdString();
    // The description must name the path that failed, so the text of the underlying error has to
    // get through and not be replaced by a general one.
    EXPECT_TRUE(section.contains("blocker")) << section.toStdString();
    EXPECT_FALSE(section.contains("<error_msg>"));
    EXPECT_TRUE(render->errorMessages().isEmpty()) << "the queue empties the list it reported";
    EXPECT_EQ(lastResult().value("result_status"), "Processing error");
}

TEST_F(RenderRun, OneOutputForTwoTasksEndsTheSecondBeforeWriting)
{
    const std::string output = folder.file("shared.mbtiles");
    Task* first = addRender(renderArguments(output));
    ASSERT_TRUE(turnUntil([first] { return first->status() == Task::StateFinished; }));
    // Taken before the second task runs, so the comparison further down shows whether the refused
    // task touched the file.
    const QStringList tiles = mbtilesTiles(output);
    // The same file under another spelling: the clash must be found by the file meant, not by
    // comparing the two path strings. The message then quotes the path as this task gave it.
    Task* second = addRender(renderArguments(folder.file("./shared.mbtiles")));
    ASSERT_TRUE(turnUntil([second] { return second->status() >= Task::StateFinished; }));
    EXPECT_EQ(second->status(), Task::StateProcessingError);
    EXPECT_TRUE(second->report()
                    .value(Task::SectionProcessingStatus)
                    .contains(QStringLiteral("The output %1 is the output of the task shared.mbtiles in the list.")
                                  .arg(QString::fromStdString(folder.file("./shared.mbtiles")))));
    EXPECT_EQ(mbtilesTiles(output), tiles);

    // An edited task's own re-run is no other task.
    tasks->setOptions(first);
    // This sends the finished first task through editing and back into the queue. The refused
    // second task is removed before the event loop turns, so only the first is left with this
    // output.
    tasks->editOptionsTask();
    tasks->enqueueActiveTask();
    tasks->removeTask(second);
    ASSERT_TRUE(turnUntil([first] { return first->status() == Task::StateFinished; }));
}

TEST_F(RenderRun, RenderAlongsideEditsOfAnotherTaskWritesTheSameTiles)
{
    // The reference: the same input and options rendered while no other task is being worked on.
    Task* alone = addRender(renderArguments(folder.file("alone.mbtiles"), 12));
    ASSERT_TRUE(turnUntil([alone] { return alone->status() == Task::StateFinished; }));

    // Differs from the reference only in its output file. Zoom 12 keeps it rendering long enough
    // for the work on the other task to fall inside the run.
    Task* a = addRender(renderArguments(folder.file("a.mbtiles"), 12));
    ASSERT_TRUE(turnUntil([a] { return a->status() == Task::StateProcessing; }));
    // Meanwhile task B is built, prepared and saved on the interface thread.
    const std::string inputB = fixtures::writeRaster(folder.file("b.tif"), 300, 200, 3, GDT_Byte, 200, {14.2, 49.2, 14.8, 49.8});
    // Left out of the queue, so its job stays with this thread and can be prepared and saved here.
    // It differs in format, zooms and input, so settings leaking into the running render would
    // change that render's tiles.
    Task* b = addRender({"-f", "png", "-zoom", "6", "8", "-o", folder.file("b.mbtiles"), inputB}, false);
    ErrorInfo error;
    EXPECT_EQ(b->tiler()->job()->prepare(&error), 0);
    EXPECT_EQ(b->tiler()->job()->writeTaskFile(folder.file("b.vlp").c_str(), &error), 0);
    // Without this overlap the comparison below would say nothing about working alongside a
    // render.
    EXPECT_EQ(a->status(), Task::StateProcessing) << "B's work overlapped A's render";
    ASSERT_TRUE(turnUntil([a] { return a->status() == Task::StateFinished; }));
    EXPECT_EQ(mbtilesTiles(folder.file("a.mbtiles")), mbtilesTiles(folder.file("alone.mbtiles")));
    // Rules out that the two lists matched only because both were empty.
    EXPECT_FALSE(mbtilesTiles(folder.file("a.mbtiles")).isEmpty());
}

// While a task renders its job belongs to the render thread: edits of its
// own output settings change neither the job nor what the settings show.
TEST_F(RenderRun, RunningTaskKeepsItsSettings)
{
    Task* running = addRender(renderArguments(folder.file("long.mbtiles"), 16));
    TilerService* tiler = running->tiler();
    // The whole job as task-file text, taken before the render gets going. One comparison of texts
    // at the end then covers each setting that the text holds.
    std::string before;
    ASSERT_EQ(TaskFile::toText(*tiler->job(), &before, nullptr), 0);
    // The keys are property names, because the check after the edits reads them back through
    // property(). A key that is not a property would give an invalid value there and fail.
    const QVariantMap shownBefore{{"name", tiler->name()}, {"tileFormat", tiler->tileFormat()},
                                  {"qualityJPEG", tiler->qualityJPEG()}, {"maxGlobalZoom", tiler->maxGlobalZoom()},
                                  {"output", tiler->output()}, {"storeType", tiler->storeType()}};
    // Waits for the thread itself and not for the task's status, since the edits must arrive while
    // the job is in the thread's hands.
    ASSERT_TRUE(turnUntil([tiler] { return tiler->tilerThread()->isRunning(); }));

    // Each edit must be refused with exactly one warning, because the number of warnings taken is
    // compared with the number of entries. The box setter also reports the refusal through its
    // return value.
    const std::vector<std::function<void()>> edits{
        [tiler] { tiler->setName(QStringLiteral("changed")); },
        [tiler] { tiler->setTileFormat(TilerService::FormatPNG32); },
        [tiler] { tiler->setQualityJPEG(40); },
        [tiler] { tiler->setMaxGlobalZoom(9); },
        [tiler] { tiler->setProfile(TilerService::ProfileGearth); },
        [tiler] { tiler->setStoreType(TilerService::StoreFolder); },
        [tiler] { tiler->setOutput(QStringLiteral("/elsewhere")); },
        [tiler] { tiler->setBackgroundColor(QColor(1, 2, 3)); },
        [tiler] { tiler->setResampling(TilerService::ResamplingCubic); },
        [tiler] { tiler->setWatermarkOpacity(50); },
        [tiler] { EXPECT_FALSE(tiler->setTilingBox(QStringLiteral("1 2 3 4"))); },
        [tiler] { tiler->resetFinalize(); },
    };
    for (const auto& edit : edits) edit();
    EXPECT_EQ(guitest::takeWarnings(QStringLiteral("settings of a rendering task")), static_cast<int>(edits.size()));
    for (auto it = shownBefore.cbegin(); it != shownBefore.cend(); ++it)
        EXPECT_EQ(tiler->property(it.key().toLatin1().constData()), it.value()) << it.key().toStdString();

    // The job is read again only after the render was cancelled and the queue is idle; before that
    // it still belongs to the render thread.
    tasks->cancelProcessing();
    ASSERT_TRUE(idle());
    std::string after;
    ASSERT_EQ(TaskFile::toText(*tiler->job(), &after, nullptr), 0);
    EXPECT_EQ(after, before);
}

TEST_F(RenderRun, QuitDuringARenderStartsNothingAndEndsTheRunningTask)
{
    Task* running = addRender(renderArguments(folder.file("long.mbtiles"), 16));
    Task* waiting = addRender(renderArguments(folder.file("waiting.mbtiles")));
    ASSERT_TRUE(turnUntil([running] { return running->status() == Task::StateProcessing; }));
    // With true the cancel counts as the program closing: the task's status is still cancelled,
    // but the result event says "App closed" where a user's cancel says "Cancelled", and the queue
    // must not go on to the next task.
    tasks->cancelProcessing(true);
    EXPECT_TRUE(tasks->waitForRunningTask(fixtures::kBackstopMs));
    EXPECT_EQ(running->status(), Task::StateCancelled);
    EXPECT_EQ(lastResult().value("result_status"), "App closed");
    // A start of the waiting task, had one been posted, would run in these turns. The task must
    // still be ready and nothing may be running afterwards.
    for (int i = 0; i < 5; ++i) turn();
    EXPECT_EQ(waiting->status(), Task::StateReady);
    EXPECT_EQ(tasks->running(), nullptr);
}

TEST_F(RenderRun, UploadStageFollowsTheRenderWithOneResultEvent)
{
    // One way through the upload stage: the cloud chosen, whether the upload succeeds, the call
    // expected on the push service, the base address the task must end with, and its last status.
    // The base stays empty for the failing case.
    struct Case {
        int cloud;
        bool succeed;
        const char* startCall;
        const char* base;
        int finalStatus;
    };
    const Case cases[] = {
        {CloudPushService::CloudVelmora, true, "startUploadVelmora", "", Task::StateFinished},
        {CloudPushService::CloudAmazon, true, "startUpload", "https://bucket.example/base", Task::StateFinished},
        {CloudPushService::CloudAmazon, false, "startUpload", "", Task::StateUploadingError},
    };
    // The output's preview tells the upload what the output holds.
    services.add(new TileServer);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row);
        // The row is raised while the name is built: the first round writes up0.mbtiles and leaves
        // row at 1, which is why the check at the end of the loop uses row - 1.
        const std::string output = folder.file("up" + std::to_string(row++) + ".mbtiles");
        // Not queued yet, because the cloud, the pending upload and the title have to be set
        // before the task enters the queue.
        Task* task = addRender(renderArguments(output), false);
        task->setCloud(c.cloud);
        task->setUploadPending(true);
        task->makeDefaultTilesetTitle();
        tasks->enqueueActiveTask();
        // Events of earlier rounds stay in the recorder, so this round is measured as a
        // difference, while the push service's calls are simply cleared.
        const int resultsBefore = resultEvents();
        cloud->calls.clear();
        ASSERT_TRUE(turnUntil([task] { return task->status() == Task::StateUploading; }));
        EXPECT_EQ(resultEvents(), resultsBefore) << "no result between the stages";
        EXPECT_EQ(cloud->calls, QStringList{QStringLiteral("%1(%2)").arg(c.startCall, QString::fromStdString(output))});
        // The output, opened off the window's thread, is taken before the
        // upload asks what it holds.
        EXPECT_TRUE(task->pushedTileSet().mbtiles);
        // Row 0 is read in each round although the earlier tasks stay in the list, so the newest
        // task is expected at the top.
        EXPECT_EQ(tasks->data(tasks->index(0), TasksService::UploadRole), "0%");

        // Progress reported from the cloud also moves the task on from uploading to processing in
        // the cloud, as the status text below shows.
        tasks->setVLUplodProcessing(40);
        EXPECT_EQ(tasks->data(tasks->index(0), TasksService::UploadRole), "40%");
        EXPECT_EQ(tasks->data(tasks->index(0), TasksService::StatusRole), "Processing in Cloud");

        if (c.succeed)
            cloud->finishLater(tasks, "https://view.example/map", c.base);
        else
            cloud->failLaterWith(tasks, "Bucket &lt;refused&gt;");
        EXPECT_EQ(task->status(), Task::StateCloudProcessing) << "the end comes on a later turn";
        ASSERT_TRUE(idle());
        EXPECT_EQ(task->status(), c.finalStatus);
        // Rendering and uploading together give one result event, sent at the end, whether the
        // upload succeeded or failed.
        EXPECT_EQ(resultEvents(), resultsBefore + 1);
        EXPECT_EQ(task->browserUrlBase(), c.base);
        const QString section = task->report().value(Task::SectionUploadStatus);
        if (!c.succeed) {
            // The message arrives with its angle brackets already escaped and must appear in the
            // report unchanged, neither unescaped nor escaped a second time.
            EXPECT_TRUE(section.contains("- error description: Bucket &lt;refused&gt;<br>"));
        }
        EXPECT_TRUE(section.contains(QStringLiteral("- file name: up%1.mbtiles").arg(row - 1))) << section.toStdString();
    }
}

// The clock with a chosen elapsed time.
class ClockedRenderService : public RenderService {
public:
    // In milliseconds, as the overridden clock returns it; the test multiplies its seconds by
    // 1000.
    qint64 elapsedMs = 0;

protected:
    qint64 elapsedMilliseconds() const override { return elapsedMs; }
};

TEST_F(RenderRun, ClockTexts)
{
    struct Case {
        qint64 seconds;
        double done;
        double total;
        const char* elapsed;
        const char* remaining;
        const char* duration;
    };
    // 3661 seconds are one hour, one minute and one second. With nothing done there is no estimate
    // and the remaining text is empty; with 50 of 100 done after 30 seconds another 30 remain.
    // Hours run past 24 without turning into days, so 360000 seconds read 100:00:00. The duration
    // leaves out parts that are zero, except that zero itself reads "0s".
    const Case cases[] = {
        {3661, 0, 100, "01:01:01", "", "1h 1m 1s"},
        {60, 0, 100, "00:01:00", "", "1m"},
        {0, 0, 100, "00:00:00", "", "0s"},
        {30, 50, 100, "00:00:30", "00:00:30", "30s"},
        {360000, 1, 1, "100:00:00", "00:00:00", "100h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ClockedRenderService clock;
        clock.elapsedMs = c.seconds * 1000;
        clock.setTotal(c.total);
        clock.setDone(c.done);
        // Called by name through Qt's meta-object system. The object lives in this thread, so the
        // call runs directly and the texts are ready on the next line.
        QMetaObject::invokeMethod(&clock, "calculateRemainingTime");
        EXPECT_EQ(clock.timeElapsed(), c.elapsed);
        EXPECT_EQ(clock.timeRemaining(), c.remaining);
        EXPECT_EQ(RenderService::durationText(c.seconds), c.duration);
    }
}

TEST_F(RenderRun, ErrorsAreCollectedOnceAndTheFirstStopsTheRender)
{
    // The task is never queued. The service is pointed at it by hand, so its slots can be driven
    // without a real render.
    Task* task = addTask(Task::Rendering, false);
    render->setTask(task);
    TilerThread* thread = task->tiler()->tilerThread();
    analytics->screens.clear();
    // Of the four messages the repeated and the empty one are dropped, which leaves two in the
    // list and two error screens in the analytics.
    for (const char* message : {"disk full", "disk full", "", "second"})
        QMetaObject::invokeMethod(render, "onError", Q_ARG(QString, QString::fromLatin1(message)));
    EXPECT_EQ(render->errorMessages(), (QStringList{"disk full", "second"}));
    EXPECT_EQ(analytics->screens.count("rendering-error"), 2);
    EXPECT_TRUE(thread->isCancelled());
    // The tick carries a total of 9, yet the service's total must still be 0 after it.
    QMetaObject::invokeMethod(render, "renderTick", Q_ARG(int, kStageFinished), Q_ARG(double, 5.0), Q_ARG(double, 9.0));
    EXPECT_EQ(render->total(), 0.0);
    render->setTask(nullptr);
    EXPECT_FALSE(render->hasRenderStats());
}

}  // namespace
