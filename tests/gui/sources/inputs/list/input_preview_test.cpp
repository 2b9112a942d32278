// An input's preview is made off the window's thread, and an input whose
// preview read waits leaves the list at once. The waits come from
// the tests' slow GDAL driver, whose open and reads hold while a gate file
// exists, as a file on a stalled share would.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <gdal_priv.h>

#include "app/framework/waiting_work.h"
#include "app/registry/service_manager.h"
#include "guitestkit/counted_reads.h"
#include "guitestkit/slow_read_gate.h"
#include "job/inputs/input.h"
#include "job/tiling_job.h"
#include "preview/server/scheme_tile_read.h"
#include "preview/server/tile_wait.h"
#include "preview/sources/base/source_guard.h"
#include "preview/sources/raster/gdal_source.h"
#include "sources/inputs/list/input_list_fixture.h"
#include "sources/inputs/source/source.h"
#include "testkit/backstop.h"
#include "testkit/fixtures.h"

namespace {

using Gate = guitest::SlowReadGate;

class InputPreview : public guitest::InputListTest {
protected:
    static void SetUpTestSuite()
    {
        guitest::loadSlowReadDriver();
    }

    void TearDown() override
    {
        guitest::InputListTest::TearDown();
        guitest::takeWarnings(QStringLiteral("not registered"));
    }

    // A VRT over the slow file alone: opening its preview looks at that
    // file's overviews, and so opens it.
    std::string overSlowFile()
    {
        std::ofstream(folder.file("only.slowread")) << "64 64 0 0 " << gate.path();
        const std::string vrt = folder.file("over.vrt");
        std::ofstream out(vrt);
        out << "<VRTDataset rasterXSize=\"64\" rasterYSize=\"64\"><SRS>EPSG:4326</SRS>"
               "<GeoTransform>0, 0.15625, 0, 10, 0, -0.15625</GeoTransform>";
        for (int band = 1; band <= 3; ++band)
            out << "<VRTRasterBand dataType=\"Byte\" band=\"" << band
                << "\"><SimpleSource><SourceFilename relativeToVRT=\"1\">only.slowread</SourceFilename><SourceBand>"
                << band << "</SourceBand></SimpleSource></VRTRasterBand>";
        out << "</VRTDataset>";
        return vrt;
    }
    // The core's input of the file in the task's job, opened while the
    // gate is open, as the loader opens it.
    Input* openInput(const std::string& path)
    {
        TilingJob* job = task->output()->job();
        ErrorInfo error;
        initError(&error);
        std::unique_ptr<Input> opened = job->openInput(path, &error);
        return opened ? job->appendInput(std::move(opened)) : nullptr;
    }
    // Adds the file as the loader does, its core input opened while the
    // gate is open; with `closing`, the gate closes before the row comes.
    Source* add(const std::string& path, bool closing)
    {
        Input* input = openInput(path);
        EXPECT_NE(input, nullptr);
        if (closing) gate.close();
        EXPECT_TRUE(task->sources()->insertInputSource(QString::fromStdString(path), true, input));
        return task->sources()->firstSource();
    }

    fixtures::TempFolder folder;
    Gate gate{folder.file("gate")};
};

// The call returns while the preview's open waits; the preview comes later,
// on the list's thread and owned by the row.
TEST_F(InputPreview, AddingReturnsBeforeThePreviewThatWaitsIsMade)
{
    SourceService* inputs = task->sources();
    Source* row = add(overSlowFile(), true);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->viewerSource(), nullptr);
    EXPECT_TRUE(row->previewLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 120000));

    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->viewerSource() != nullptr; }, 120000));
    auto* preview = qobject_cast<GDALSource*>(row->viewerSource());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->thread(), inputs->thread());
    EXPECT_EQ(preview->parent(), row);
    EXPECT_EQ(preview->source(), row);
    EXPECT_EQ(preview->width(), 64);
    EXPECT_FALSE(row->previewLoading());
}

// A row removed before its preview comes stays removed; the late preview is
// dropped.
TEST_F(InputPreview, APreviewThatComesAfterItsRowWentIsDropped)
{
    SourceService* inputs = task->sources();
    ASSERT_NE(add(overSlowFile(), true), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 120000));
    inputs->removeSelectedInputs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(inputs->rowCount(), 0);
    gate.open();
    ASSERT_TRUE(waitingWorkEnded(120000));
    // The preview is made by now, and whatever it was handed to is queued:
    // deliver it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TileServer* server = ServiceManager::instance()->get<TileServer>();
    EXPECT_TRUE(server->sourceUids().isEmpty());
    EXPECT_EQ(inputs->rowCount(), 0);
    EXPECT_EQ(task->output()->job()->inputCount(), 0);
}

// Each preview reaches the row that asked for it wherever that row has moved
// meanwhile: a newer row came above it and an older one below it went while
// its preview waited.
TEST_F(InputPreview, APreviewReachesItsOwnRowAfterOthersCameAndWent)
{
    SourceService* inputs = task->sources();
    const std::string olderFile = fixtures::writeRaster(folder.file("older.tif"), 16, 16, 3);
    const std::string newerFile = fixtures::writeRaster(folder.file("newer.tif"), 32, 32, 3);
    const std::string waitingFile = folder.file("waiting.slowread");
    std::ofstream(waitingFile) << "64 64 0 0 " << gate.path();
    Source* older = add(olderFile, false);
    ASSERT_NE(older, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !older->previewLoading(); }, 120000));
    ASSERT_NE(add(waitingFile, true), nullptr);
    Source* waiting = inputs->sources().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 120000));
    ASSERT_NE(add(newerFile, false), nullptr);
    Source* newer = inputs->sources().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !newer->previewLoading(); }, 120000));

    inputs->setSelected(older);
    inputs->removeSelectedInputs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(inputs->sources(), (QList<Source*>{newer, waiting}));
    EXPECT_TRUE(waiting->previewLoading());

    gate.open();
    ASSERT_TRUE(waitingWorkEnded(120000));
    QCoreApplication::sendPostedEvents();
    const struct {
        Source* row;
        std::string file;
        int width;
    } rows[] = {{waiting, waitingFile, 64}, {newer, newerFile, 32}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        EXPECT_FALSE(r.row->previewLoading());
        ASSERT_NE(r.row->viewerSource(), nullptr);
        EXPECT_EQ(r.row->viewerSource()->filepath().toStdString(), r.file);
        EXPECT_EQ(r.row->viewerSource()->width(), r.width);
    }
}

// A raster whose preview cannot be made (its file was replaced after the
// input was opened) leaves the list, and its input the job; a vector input,
// which has no such preview, stays.
TEST_F(InputPreview, ARasterWithoutAPreviewLeavesTheList)
{
    const struct {
        std::string path;
        bool replaced;
        int rows;
    } cases[] = {
        {fixtures::writeRaster(folder.file("replaced.tif"), 16, 16, 3), true, 0},
        {fixtures::writePointGeoJson(folder.file("points.geojson")), false, 1},
    };
    SourceService* inputs = task->sources();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        inputs->removeAllInputs(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Input* input = openInput(c.path);
        ASSERT_NE(input, nullptr);
        if (c.replaced) {
            std::filesystem::remove(c.path);
            std::ofstream(c.path) << "no longer a raster";
        }
        ASSERT_TRUE(inputs->insertInputSource(QString::fromStdString(c.path), true, input));
        QPointer<Source> row = inputs->sources().first();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !row || !row->previewLoading(); }, 120000));
        EXPECT_EQ(inputs->rowCount(), c.rows);
        EXPECT_EQ(task->output()->job()->inputCount(), c.rows);
    }
}

// Inputs of the counting driver whose previews wait in their first open
// until the test lets them on, as files on a share that stopped answering
// would; the core inputs are opened before the opens are held.
class HeldPreviews : public InputPreview {
protected:
    void TearDown() override
    {
        reads.release();
        EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
        QCoreApplication::sendPostedEvents();
        InputPreview::TearDown();
    }

    // `count` rows, in the order they were added.
    QList<QPointer<Source>> addHeld(int count)
    {
        QList<Input*> inputs;
        for (int i = 0; i < count; ++i) {
            guitest::CountedReads::write(folder.file("held" + std::to_string(i) + ".counted"), 48, 32);
            inputs.append(openInput(folder.file("held" + std::to_string(i) + ".counted")));
        }
        reads.hold();
        QList<QPointer<Source>> rows;
        for (int i = 0; i < count; ++i) {
            const QString path = QString::fromStdString(folder.file("held" + std::to_string(i) + ".counted"));
            EXPECT_TRUE(task->sources()->insertInputSource(path, true, inputs[i]));
            rows.append(task->sources()->sources().first());
        }
        return rows;
    }
    // A GeoTIFF added after them: the first row.
    Source* addLater()
    {
        if (!add(fixtures::writeRaster(folder.file("later.tif"), 16, 16, 3), false)) return nullptr;
        return task->sources()->sources().first();
    }

    static bool previewed(const QList<QPointer<Source>>& rows)
    {
        return std::all_of(rows.begin(), rows.end(), [](const QPointer<Source>& row) {
            return row && row->viewerSource() != nullptr && !row->previewLoading();
        });
    }

    guitest::CountedReads& reads = guitest::CountedReads::instance();
};

// The workers held in their files: a later input's preview comes all the
// same, theirs once the files answer.
TEST_F(HeldPreviews, PreviewsHeldInTheirFilesKeepNoLaterOneWaiting)
{
    const QList<QPointer<Source>> held = addHeld(TileServer::kPreviewThreads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.waiting() == TileServer::kPreviewThreads; },
                                fixtures::kBackstopMs));
    Source* later = addLater();
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->viewerSource() != nullptr; }, fixtures::kBackstopMs));
    EXPECT_EQ(reads.waiting(), TileServer::kPreviewThreads);
    for (const QPointer<Source>& row : held) EXPECT_TRUE(row->previewLoading());

    reads.pass(-1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewed(held); }, fixtures::kBackstopMs));
}

// Many inputs at once: as many opens wait as the workers and, past their
// patience, as many more; the others wait their turn. REMOVE drops the
// previews of the rows removed: those queued never open their files, and
// one held gives its place to the preview of an input added after.
TEST_F(HeldPreviews, AFewPreviewsAreMadeAtOnceAndThoseOfRowsRemovedAreDropped)
{
    constexpr int bound = TileServer::kPreviewThreads + TileServer::kPreviewOverdue;
    QList<QPointer<Source>> rows = addHeld(bound + 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.waiting() >= bound; }, fixtures::kBackstopMs));
    EXPECT_EQ(reads.entered(), bound);

    SourceService* inputs = task->sources();
    inputs->setSelected(rows[bound]);
    inputs->setSelected(rows[bound + 1], 1);
    inputs->setSelected(rows[bound - 1], 1);
    inputs->removeSelectedInputs();
    ASSERT_EQ(inputs->rowCount(), bound - 1);
    Source* later = addLater();
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->viewerSource() != nullptr; }, fixtures::kBackstopMs));
    EXPECT_EQ(reads.entered(), bound);

    reads.pass(-1);
    rows = rows.mid(0, bound - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewed(rows); }, fixtures::kBackstopMs));
}

// SELECT ALL + REMOVE of inputs whose preview reads wait in their files:
// the removal comes back without waiting for any of them and the job holds
// the inputs no more; once the files answer, each read ends with its tile,
// closes what it opened and frees the preview and input it still held.
TEST_F(HeldPreviews, RemovingInputsWhoseReadsWaitNeverWaitsForThem)
{
    constexpr int kShown = 8;
    SourceService* inputs = task->sources();
    QList<QPointer<ViewerSource>> previews;
    for (int i = 0; i < kShown; ++i) {
        const std::string path = folder.file("shown" + std::to_string(i) + ".counted");
        guitest::CountedReads::write(path, 48, 32);
        ASSERT_NE(add(path, false), nullptr);
        Source* row = inputs->sources().first();
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->viewerSource() != nullptr; }, fixtures::kBackstopMs));
        previews.append(row->viewerSource());
    }
    reads.hold();
    std::atomic<int> tiles{0};
    for (int i = 0; i < kShown; ++i)
        readSchemeTile(std::make_shared<TileWait>(previews[i]->guard(), pageTileWait), 0, 0, 0, i,
                       [&tiles](const SchemeTileRead& read) {
                           if (read.outcome == SchemeTileRead::Read && !read.bytes.isEmpty()) ++tiles;
                       });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.waiting() == kShown; }, fixtures::kBackstopMs));

    QElapsedTimer removal;
    removal.start();
    inputs->selectAll();
    inputs->removeSelectedInputs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each input waited for would have taken the guard's whole bound.
    EXPECT_LT(removal.elapsed(), SourceGuard::retireBoundMs);
    EXPECT_EQ(inputs->rowCount(), 0);
    EXPECT_EQ(task->output()->job()->inputCount(), 0);
    EXPECT_EQ(reads.waiting(), kShown);
    EXPECT_FALSE(waitingWorkEnded(0));
    for (const QPointer<ViewerSource>& preview : previews) EXPECT_FALSE(preview.isNull());

    reads.pass(-1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles == kShown; }, fixtures::kBackstopMs));
    EXPECT_TRUE(waitingWorkEnded(fixtures::kBackstopMs));
    EXPECT_EQ(reads.running(), 0) << "a read left its dataset open";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(previews.begin(), previews.end(), [](const auto& preview) { return preview.isNull(); });
    }, fixtures::kBackstopMs)) << "a preview was left behind";
}

}  // namespace
