#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/framework/waiting_work.h"
#include "guitestkit/description_bound.h"
#include "job/tasks/task_file.h"
#include "sources/inputs/loading/loading_thread_service.h"
#include "tasks/task.h"
#include "testkit/fixtures.h"
#include "testkit/program_run.h"
#include "testkit/vector_fixtures.h"
#include "fakes/recording_loading_peers.h"

namespace {

constexpr int kError = 1;
constexpr int kWarning = 2;
constexpr int kInfo = 3;

class Loading : public testing::Test {
protected:
    Loading()
    {
        loader->setPeers(std::make_unique<fakes::RecordingLoadingPeers>(&peers));
    }

    QString raster(const std::string& name)
    {
        return QString::fromStdString(fixtures::writeRaster(folder.file(name), 4, 4, 3));
    }
    QString textFile(const std::string& name, const std::string& text = "not a map")
    {
        std::ofstream(folder.file(name)) << text;
        return QString::fromStdString(folder.file(name));
    }
    // A tile set of the console tiler whose description a row of its own
    // takes past the bound.
    QString tileSetPastBound(const std::string& name)
    {
        const std::string path = folder.file(name);
        const std::string source = fixtures::writeRaster(path + ".tif", 8, 8, 3, GDT_Byte, 90, {1, 1, 39, 39});
        const fixtures::ProgramResult made =
            fixtures::runProgram(VELMORA_ENGINE_PATH, {"-zoom", "0", "1", "-o", path, source});
        EXPECT_EQ(made.status, 0) << made.errors;
        EXPECT_EQ(fixtures::executeSql(path, guitest::kPaddingRow), "");
        return QString::fromStdString(path);
    }
    QString subfolder(const std::string& name)
    {
        QDir().mkpath(QString::fromStdString(folder.file(name)));
        return QString::fromStdString(folder.file(name));
    }
    static QList<QUrl> urls(const QStringList& paths)
    {
        QList<QUrl> list;
        for (const QString& path : paths) list.append(QUrl::fromLocalFile(path));
        return list;
    }
    void request(int action, const QStringList& paths = {}, bool appStart = false)
    {
        loader->setAction(action);
        loader->setUrlList(urls(paths));
        loader->setAppStart(appStart);
        loader->startLoading();
    }
    bool finishes()
    {
        return QTest::qWaitFor([this] { return !loader->isLoading() && !loader->isRunning(); }, 60000);
    }
    void TearDown() override { EXPECT_EQ(peers.offThreadCalls, 0) << "a peer was called off the interface thread"; }

    fixtures::TempFolder folder;
    fakes::RecordingLoadingPeers::Shared peers;
    std::unique_ptr<LoadingThreadService> loader = std::make_unique<LoadingThreadService>();
};

TEST_F(Loading, FullModalActions)
{
    const struct {
        int action;
        bool fullModal;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QSignalSpy loading(loader.get(), &LoadingThreadService::isLoadingChanged);
        request(c.action);
        ASSERT_TRUE(finishes());
        ASSERT_EQ(loading.size(), 2);
        EXPECT_EQ(loading.at(0), (QVariantList{true, c.fullModal}));
        EXPECT_EQ(loading.at(1), (QVariantList{false, c.fullModal}));
    }
}

TEST_F(Loading, ManyFilesEndWithASummaryFromSixOn)
{
    const struct {
        int files;
        QStringList messages;
    } cases[] = {
        {1, {}},
        {5, {}},
        {7, {QStringLiteral("3|7 files loaded.|Loaded multiple files")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        peers.rows.clear();
        peers.messages.clear();
        peers.log.clear();
        QStringList paths;
        for (int i = 0; i < c.files; ++i) paths << raster("f" + std::to_string(c.files) + "_" + std::to_string(i) + ".tif");
        request(0, paths);
        ASSERT_TRUE(finishes());
        EXPECT_EQ(peers.rows.size(), c.files);
        EXPECT_EQ(peers.messages, c.messages);
        // One file comes with its offers and dialogs; several come quietly.
        const QString quiet = c.files == 1 ? QString() : QStringLiteral(" quiet");
        EXPECT_TRUE(peers.log.contains(QStringLiteral("insert %1%2 record").arg(paths.first(), quiet)));
        EXPECT_EQ(peers.job->inputCount(), c.files == 1 ? 1 : peers.job->inputCount());
        EXPECT_TRUE(peers.log.contains(c.files > 1 ? QStringLiteral("screen parse-files-multiple")
                                                   : QStringLiteral("screen parse-files-single")));
    }
}

TEST_F(Loading, RefusedFilesAreReported)
{
    const QString map = raster("map.tif");
    const QString notes = textFile("notes <i>&.txt");  // a name, not markup
    const QString task = textFile("saved.vlp", "-name x\n");
    // GDAL would wait in the open of a FIFO for a writer.
    const QString fifo = QString::fromStdString(folder.file("pipe <b>.tif"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // ... or in the open of one GDAL reads beside the file named.
    const QString besideFifo = raster("side.tif");
    ASSERT_EQ(::mkfifo((besideFifo + QStringLiteral(".aux.xml")).toLocal8Bit().constData(), 0600), 0);
    // So would SQLite's look for a hot journal beside a tile set.
    const QString journaled = textFile("tiles <b>.mbtiles");
    ASSERT_EQ(::mkfifo((journaled + "-journal").toLocal8Bit().constData(), 0600), 0);
    const struct {
        const char* name;
        QStringList paths;
        int rows;
        QStringList messages;
    } cases[] = {
        {"one unsupported file", {notes}, 0,
         {QStringLiteral("%1||Could not open %2.\nPlease make sure you're trying to open a supported file format.")
              .arg(kError)
              .arg(notes.toHtmlEscaped())}},
        {"unsupported among others", {map, notes}, 1,
         {QStringLiteral("%1||Please make sure you're trying to open a supported format.\nThe following files "
                         "could not be opened:|%2")
              .arg(kWarning)
              .arg(notes)}},
        {"a dropped task file", {task}, 0,
         {QStringLiteral("%1|Loading a task|To open a saved task, click the Options button (...) in the "
                         "top-right corner and select \"Open saved task\".")
              .arg(kInfo)}},
        {"a task file among others is skipped", {task, map}, 1, {}},
        {"a FIFO", {fifo}, 0,
         {QStringLiteral("%1||%2: Not a regular file.").arg(kError).arg(fifo.toHtmlEscaped())}},
        {"a tile set whose journal is a FIFO", {journaled}, 0,
         {QStringLiteral("%1||%2-journal: Not a regular file.").arg(kError).arg(journaled.toHtmlEscaped())}},
        {"a FIFO among others", {map, fifo}, 1,
         {QStringLiteral("%1||Please make sure you're trying to open a supported format.\nThe following files "
                         "could not be opened:|%2: Not a regular file.")
              .arg(kWarning)
              .arg(fifo)}},
        {"a GeoTIFF whose .aux.xml is a FIFO", {besideFifo}, 0,
         {QStringLiteral("%1||%2.aux.xml: Not a regular file.").arg(kError).arg(besideFifo.toHtmlEscaped())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peers.rows.clear();
        peers.messages.clear();
        request(0, c.paths);
        ASSERT_TRUE(finishes());
        EXPECT_EQ(peers.rows.size(), c.rows);
        EXPECT_EQ(peers.messages, c.messages);
    }

}

// A file the loader cannot open is refused with what its open said: the
// list opens nothing of its own (there, on the window's thread, a file that
// never answers would hold the window).
TEST_F(Loading, AFileThatDoesNotOpenIsRefusedWithWhatItsOpenSaid)
{
    // GDAL reads a tile set's description whole: one past the bound is not
    // opened at all.
    const QString pastBound = tileSetPastBound("padded.mbtiles");
    // Vector data after a raster: the job takes one kind only.
    const QString map = raster("map.tif");
    const QString points = QString::fromStdString(fixtures::writePointGeoJson(folder.file("points.geojson")));
    const struct {
        const char* name;
        QString path;
        QString said;
    } cases[] = {
        {"a tile set past the bound", pastBound, pastBound + QString::fromLatin1(guitest::kPastBound)},
        {"vector data in a raster task", points, QStringLiteral("Cannot open raster & vector files together")},
    };
    request(0, {map});
    ASSERT_TRUE(finishes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peers.messages.clear();
        peers.log.clear();
        request(0, {c.path});
        ASSERT_TRUE(finishes());
        EXPECT_TRUE(peers.log.contains(QStringLiteral("refuse %1: %2").arg(c.path, c.said)))
            << peers.log.join('\n').toStdString();
        EXPECT_FALSE(peers.log.filter(QStringLiteral("insert ")).size()) << peers.log.join('\n').toStdString();
        EXPECT_EQ(peers.job->inputCount(), 1);
    }
}

// The bound is a tile set's: a vector GeoPackage holding a table of its own
// named metadata, of 17 MB, is opened as any input, with its record.
TEST_F(Loading, AVectorGeoPackageWithALargeMetadataTableOfItsOwnIsOpened)
{
    const std::string data = fixtures::writeVectorLayers(
        folder.file("parcels.gpkg"), {{"parcels", 4326, wkbPolygon, {{"name", OFTString}},
                                       {{"POLYGON ((10 45, 20 45, 20 55, 10 55, 10 45))", {"a"}}}}});
    ASSERT_EQ(fixtures::executeSql(data, "CREATE TABLE metadata (name TEXT, value TEXT); "
                                         "INSERT INTO metadata VALUES ('survey', hex(zeroblob(8912896)));"),
              "");
    const QString path = QString::fromStdString(data);
    request(0, {path});
    ASSERT_TRUE(finishes());
    EXPECT_TRUE(peers.log.contains(QStringLiteral("insert ") + path + QStringLiteral(" record")))
        << peers.log.join('\n').toStdString();
    EXPECT_EQ(peers.messages, QStringList{});
    EXPECT_EQ(peers.job->inputCount(), 1);
}

// The merge list's tile sets: one past the description bound is not opened
// (its preview would read it whole) and goes to the list with the refusal
// naming it, which the loader lists among the files that failed.
TEST_F(Loading, TileSetsPastTheBoundReachTheMergeListUnopenedWithTheirRefusal)
{
    const QString pastBound = tileSetPastBound("padded.mbtiles");
    const QString notes = textFile("notes.txt");
    const QString refusal = pastBound + QString::fromLatin1(guitest::kPastBound);
    request(1, {notes, pastBound});
    ASSERT_TRUE(finishes());
    EXPECT_TRUE(peers.log.contains(QStringLiteral("addTileset %1 refused %2").arg(pastBound, refusal)))
        << peers.log.join('\n').toStdString();
    EXPECT_EQ(peers.messages,
              QStringList{QStringLiteral("%1||Please make sure you're trying to open a supported format. The merging "
                                         "utility currently supports only raster MBTiles tilesets.\nThe following "
                                         "tilesets could not be opened:|%2\n%3")
                              .arg(kError)
                              .arg(notes, refusal)});
}

TEST_F(Loading, FolderLevelsAreWalkedOnceEach)
{
    const QString top = subfolder("top");
    fixtures::writeRaster(folder.file("top/b.tif"), 4, 4, 3);
    fixtures::writeRaster(folder.file("top/A.tif"), 4, 4, 3);
    textFile("top/notes.txt");
    textFile("top/.hidden.txt");
    subfolder("top/empty");
    subfolder("top/deeper");
    fixtures::writeRaster(folder.file("top/deeper/c.tif"), 4, 4, 3);
    // Links back to the folder itself and to its parent.
    ASSERT_TRUE(QFile::link(top, top + "/self"));
    ASSERT_TRUE(QFile::link(top, top + "/deeper/up"));

    request(0, {top});
    ASSERT_TRUE(finishes());
    const QString canonical = QDir(top).canonicalPath();
    // Entries by name, any case; each file once; the newest is row 0.
    EXPECT_EQ(peers.rows, (QStringList{canonical + "/deeper/c.tif", canonical + "/b.tif", canonical + "/A.tif"}));
    EXPECT_EQ(peers.messages,
              (QStringList{QStringLiteral("%1||Please make sure you're trying to open a supported format.\nThe "
                                          "following files could not be opened:|%2")
                               .arg(kWarning)
                               .arg(canonical + "/notes.txt")}));
}

TEST_F(Loading, StartUpSkipsFoldersAndUnreadableFilesSilently)
{
    const QString map = raster("map.tif");
    request(0, {subfolder("folder"), textFile("notes.txt"), map}, true);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(peers.rows, QStringList{map});
    EXPECT_TRUE(peers.messages.isEmpty());
    EXPECT_TRUE(peers.log.contains(QStringLiteral("startupWithFiles")));
}

class ManyFiles : public Loading {
protected:
    QStringList files(int count)
    {
        const QString first = raster("file0.tif");
        QStringList paths{first};
        for (int i = 1; i < count; ++i) {
            const QString copy = QString::fromStdString(folder.file("file" + std::to_string(i) + ".tif"));
            QFile::copy(first, copy);
            paths << copy;
        }
        return paths;
    }
};

TEST_F(ManyFiles, CancelRemovesWhatThisDropAddedAndKeepsTheRest)
{
    peers.rows = QStringList{QStringLiteral("/earlier/one.tif"), QStringLiteral("/earlier/two.tif")};
    peers.afterInsert = [this](int rows) {
        if (rows == 22) loader->abort();
    };
    QSignalSpy cancelling(loader.get(), &LoadingThreadService::isCancellingChanged);
    request(0, files(300));
    ASSERT_TRUE(finishes());
    EXPECT_EQ(peers.rows, (QStringList{"/earlier/one.tif", "/earlier/two.tif"}));
    EXPECT_TRUE(peers.log.contains(QStringLiteral("rollBack 20")));
    EXPECT_EQ(cancelling.size(), 2);  // true at the request, false at the end
    EXPECT_TRUE(peers.messages.isEmpty());
}

TEST_F(ManyFiles, QuittingStopsWithoutRollingBack)
{
    peers.afterInsert = [this](int rows) {
        if (rows == 20) loader->abort(true);
    };
    request(0, files(300));
    ASSERT_TRUE(finishes());
    EXPECT_EQ(peers.rows.size(), 20);
    EXPECT_FALSE(peers.log.join(' ').contains(QStringLiteral("rollBack")));
}

TEST_F(ManyFiles, DeletingTheLoaderMidRunJoinsIt)
{
    // The interface thread deletes the loader while the loader waits for a
    // hand-off: no deadlock, and nothing more reaches the list.
    peers.afterInsert = [this](int rows) {
        if (rows == 10) QTimer::singleShot(0, [this] { loader.reset(); });
    };
    request(0, files(300));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !loader; }, 60000));
    // What the joined loader posted before it ended is handled now.
    QCoreApplication::processEvents();
    EXPECT_EQ(peers.rows.size(), 10);
}

TEST_F(Loading, ARequestDuringARunRunsAfterIt)
{
    const QString first = raster("first.tif");
    const QString second = raster("second.tif");
    peers.afterInsert = [&](int rows) {
        if (rows != 1) return;
        loader->setAction(0);
        loader->setUrlList(urls({second}));
        loader->startLoading();
    };
    QSignalSpy loading(loader.get(), &LoadingThreadService::isLoadingChanged);
    request(0, {first});
    ASSERT_TRUE(QTest::qWaitFor([this] { return peers.rows.size() == 2 && !loader->isLoading(); }, 60000));
    EXPECT_EQ(peers.rows, (QStringList{second, first}));
    EXPECT_EQ(loading.size(), 4);
    EXPECT_EQ(loader->urlList(), urls({second}));
}

TEST_F(Loading, TaskFileRecordsThatBecomeNoRowLeaveTheJob)
{
    const QString map = raster("map.tif");
    const QString task = QString::fromStdString(folder.file("task.vlp"));
    std::ofstream(task.toStdString()) << "-o out.mbtiles\n\"" << map.toStdString() << "\"\n\"" << map.toStdString()
                                      << "\"\n";
    loader->setProjectPath(task);
    request(2);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(peers.rows, QStringList{map});
    ASSERT_EQ(peers.job->inputCount(), 1);
    std::vector<std::string> invalid;
    ASSERT_EQ(peers.job->invalidInputPaths(&invalid), 1);
    EXPECT_EQ(invalid, std::vector<std::string>{map.toStdString()});
    EXPECT_EQ(peers.log.filter(QRegularExpression("^(removeAll|adoptJob|insert|finishTaskLoad|finishLoadTask|"
                                                  "listInvalidPaths|clearMergeList)")),
              (QStringList{"clearMergeList", "removeAll detach", "adoptJob", "insert " + map + " quiet record",
                           "insert " + map + " quiet record", "finishTaskLoad", "finishLoadTask",
                           "listInvalidPaths"}));
}

TEST_F(Loading, ARefusedTaskFileResetsTheTask)
{
    const QString task = QString::fromStdString(folder.file("bad.vlp"));
    std::ofstream(task.toStdString()) << "-zoom 5 3\n";
    loader->setProjectPath(task);
    request(2);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(loader->action(), 6);
    ASSERT_EQ(peers.messages.size(), 1);
    EXPECT_TRUE(peers.messages.first().startsWith(QStringLiteral("core|Invalid -zoom.")));
    EXPECT_TRUE(peers.log.contains(QStringLiteral("resetFinalize")));
    EXPECT_TRUE(peers.log.contains(QStringLiteral("resetHistory")));
    EXPECT_FALSE(peers.log.contains(QStringLiteral("adoptJob")));
}

// The program runs under the user's locale (the application object takes it
// from the environment); a task file's numbers keep their decimal points.
TEST_F(Loading, ATaskFileReadsDecimalPointsUnderADecimalCommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    const QString map = raster("map.tif");
    const QString task = QString::fromStdString(folder.file("scaled.vlp"));
    std::ofstream(task.toStdString()) << "-scale 1.5\n-o out.mbtiles\n\"" << map.toStdString() << "\"\n";
    loader->setProjectPath(task);
    request(2);
    const bool finished = finishes();
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(finished);
    EXPECT_TRUE(peers.messages.isEmpty()) << peers.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(peers.job);
    EXPECT_DOUBLE_EQ(peers.job->scale(), 1.5);
    EXPECT_EQ(peers.rows, QStringList{map});
}

// A FIFO would block the loader, so that the program no longer quits; a
// huge file would take the memory. Both are refused before they are opened.
TEST_F(Loading, TaskFilesThatAreNoBoundedRegularFilesAreRefused)
{
    const std::string fifo = folder.file("fifo.vlp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = folder.file("huge.vlp");
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, TaskFile::kMaxTaskFileBytes + 1);
    // A task file naming a FIFO as its input: reading it would open that.
    const std::string fifoInput = folder.file("fifo.tif");
    ASSERT_EQ(::mkfifo(fifoInput.c_str(), 0600), 0);
    const std::string namingFifo = folder.file("names-fifo.vlp");
    std::ofstream(namingFifo) << "-o out.mbtiles\n\"" << fifoInput << "\"\n";
    // ... or a tile set whose description GDAL would read whole.
    const std::string pastBound = tileSetPastBound("padded.mbtiles").toStdString();
    const std::string namingPastBound = folder.file("names-padded.vlp");
    std::ofstream(namingPastBound) << "-o out.mbtiles\n\"" << pastBound << "\"\n";
    const struct {
        std::string path;
        std::string named;  // the file the message names
        std::string reason;
    } cases[] = {
        {fifo, fifo, "Not a regular file."},
        {huge, huge, "The file is larger than 16 MB, the most a task file may hold."},
        {namingFifo, fifoInput, "Not a regular file."},
        {namingPastBound, pastBound, std::string(guitest::kPastBound).substr(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        peers.messages.clear();
        peers.log.clear();
        loader->setProjectPath(QString::fromStdString(c.path));
        request(2);
        ASSERT_TRUE(finishes());
        ASSERT_EQ(peers.messages.size(), 1);
        EXPECT_TRUE(peers.messages.first().startsWith(QString::fromStdString("core|" + c.named + ": " + c.reason)))
            << peers.messages.first().toStdString();
        EXPECT_FALSE(peers.log.contains(QStringLiteral("adoptJob")));
        EXPECT_TRUE(peers.log.contains(QStringLiteral("resetHistory")));
    }
}

TEST_F(Loading, ATaskFileGivenAtStartUpLoadsTheTask)
{
    const QString map = raster("map.tif");
    const QString task = QString::fromStdString(folder.file("start.vlp"));
    std::ofstream(task.toStdString()) << "-o out.mbtiles\n\"" << map.toStdString() << "\"\n";
    request(0, {task}, true);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(loader->action(), 2);
    EXPECT_EQ(peers.rows, QStringList{map});
    EXPECT_TRUE(peers.log.contains(QStringLiteral("finishLoadTask")));
}

}  // namespace

namespace {

// Holds the writer end of a FIFO, so that its reader waits in a read, until
// released, or at the latest after a generous while, so that a fault which
// waits for the reader fails instead of hanging; from then on any reader
// that waits in the open is freed, until the holder goes.
class HeldFifoWriter {
public:
    HeldFifoWriter(std::string fifo, int writer) : fifo_(std::move(fifo)), writer_(writer), thread_([this] { run(); }) {}
    ~HeldFifoWriter()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
        ::close(writer_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
            const int freeing = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (freeing >= 0) ::close(freeing);
        }
    }

    const std::string fifo_;
    const int writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// A vector VRT whose layer comes from a FIFO: no look at the names beside
// it finds that, and OGR's VRT is not asked for its files (it opens its
// sources to list them). The opening of the input reads the layer, so OGR
// opens the FIFO, and waits in the read for good while a writer holds it
// open without writing. Quitting must not wait for it: the task goes within
// the loader's bound and leaves alive the services the run uses, so that
// the run ends cleanly once the FIFO lets it go.
TEST_F(Loading, DeletingATaskWhoseLoaderWaitsForGoodEndsWithinTheBound)
{
    const std::string source = folder.file("source.geojson");
    const QString vrt = QString::fromStdString(folder.file("waits.vrt"));
    std::ofstream(vrt.toStdString()) << "<OGRVRTDataSource><OGRVRTLayer name=\"points\"><SrcDataSource>" << source
                                     << "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n";
    ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);

    auto task = std::make_unique<Task>();
    const QPointer<LoadingThreadService> taskLoader = task->loading();
    taskLoader->setPeers(std::make_unique<fakes::RecordingLoadingPeers>(&peers));
    taskLoader->setAction(0);
    taskLoader->setUrlList(urls({vrt}));
    taskLoader->startLoading();
    // A writer can open the FIFO once the loader waits in its open.
    int writer = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (writer = ::open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 60000));
    {
        HeldFifoWriter held(source, writer);
        task.reset();
        ASSERT_FALSE(taskLoader.isNull()) << "the task was deleted only once its loader had ended";
        EXPECT_TRUE(taskLoader->isRunning());
        // The program, quitting now, would not free the services under it.
        EXPECT_FALSE(waitingWorkEnded(0));
        held.release();
        // The run ends by itself once the FIFO ends, and changes nothing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !taskLoader->isRunning(); }, 60000));
        EXPECT_TRUE(waitingWorkEnded(120000));
    }
    EXPECT_TRUE(peers.rows.isEmpty());
}

TEST_F(ManyFiles, DeletingTheTaskMidRunJoinsItsLoaderFirst)
{
    auto task = std::make_unique<Task>();
    LoadingThreadService* taskLoader = task->loading();
    taskLoader->setPeers(std::make_unique<fakes::RecordingLoadingPeers>(&peers));
    peers.afterInsert = [&task](int rows) {
        if (rows == 10) QTimer::singleShot(0, [&task] { task.reset(); });
    };
    taskLoader->setAction(0);
    taskLoader->setUrlList(urls(files(300)));
    taskLoader->startLoading();
    ASSERT_TRUE(QTest::qWaitFor([&task] { return !task; }, 60000));
    // What the joined loader posted before it ended is handled now.
    QCoreApplication::processEvents();
    EXPECT_EQ(peers.rows.size(), 10);
}

}  // namespace
