// The resumable uploader against a strict endpoint: chunk labels, resuming
// from what the endpoint holds, the retry back-off, cancellation.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/framework/waiting_work.h"
#include "cloud/network/upload_test_support.h"
#include "cloud/network/google_drive_uploader.h"
#include "testkit/gui/flooding_http_server.h"
#include "testkit/gui/resumable_upload_endpoint.h"
#include "testkit/gui/scripted_http_server.h"

namespace {

using cloudtest::kUploadBackstopMs;
using cloudtest::RecordingDelayTimer;
using cloudtest::UploaderSignals;
using fixtures::ResumableUploadEndpoint;

struct UploadRun {
    QTemporaryDir folder;
    ResumableUploadEndpoint endpoint;
    GoogleDriveUploader uploader;
    std::shared_ptr<RecordingDelayTimer> timer = std::make_shared<RecordingDelayTimer>();
    UploaderSignals seen{uploader};
    QString path;

    explicit UploadRun(qint64 size) : path(cloudtest::makeFile(folder, size)) { uploader.setDelayTimer(timer); }

    bool run()
    {
        uploader.fastUpload(path, endpoint.uploadUrl());
        return cloudtest::uploadEnded(seen, uploader);
    }
};

struct ChunkCase {
    qint64 size;
    QList<QByteArray> ranges;
};

class ChunkTable : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkTable, LabelsEveryChunkAndTheEndpointHoldsTheFile)
{
    UploadRun upload(GetParam().size);
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.seen.events, QStringList{"success"});
    EXPECT_EQ(upload.endpoint.contentRanges(), GetParam().ranges);
    EXPECT_TRUE(upload.endpoint.refusals().isEmpty()) << upload.endpoint.refusals().join("; ").toStdString();
    EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
    EXPECT_EQ(upload.seen.progress.value(upload.seen.progress.size() - 1), 100);
    EXPECT_FALSE(upload.uploader.isUploading());
    for (const auto& request : upload.endpoint.requests()) EXPECT_TRUE(request.authorization.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ResumableUpload, ChunkTable,
    testing::Values(ChunkCase{0, {"bytes */0"}},
                    ChunkCase{100000, {"bytes 0-99999/100000"}},
                    ChunkCase{262144, {"bytes 0-262143/262144"}},
                    ChunkCase{600000, {"bytes 0-524287/600000", "bytes 524288-599999/600000"}},
                    ChunkCase{4194304, {"bytes 0-4194303/4194304"}},
                    ChunkCase{4194305, {"bytes 0-4194303/4194305", "bytes 4194304-4194304/4194305"}},
                    ChunkCase{10000000,
                              {"bytes 0-4194303/10000000", "bytes 4194304-8388607/10000000",
                               "bytes 8388608-9999999/10000000"}}));

TEST(ResumableUpload, ShortRangeAnswerMakesTheNextChunkStartAfterIt)
{
    struct Case {
        qint64 kept;
        QList<QByteArray> ranges;
        QList<int> delays;  // an answer that takes nothing counts as a failed attempt
    };
    // Less than 256 KiB taken, short of the end, is charged to the retries too.
    for (const Case& test : {Case{262144, {"bytes 0-524287/600000", "bytes 262144-599999/600000"}, {}},
                             Case{100000, {"bytes 0-524287/600000", "bytes 100000-599999/600000"}, {250}},
                             Case{0, {"bytes 0-524287/600000", "bytes 0-524287/600000", "bytes 524288-599999/600000"},
                                  {250}}}) {
        UploadRun upload(600000);
        upload.endpoint.keepOnlyOfNextChunk(test.kept);
        ASSERT_TRUE(upload.run());
        EXPECT_EQ(upload.seen.events, QStringList{"success"});
        EXPECT_EQ(upload.endpoint.contentRanges(), test.ranges) << test.kept;
        EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
        EXPECT_EQ(upload.timer->delays, test.delays);
    }
}

TEST(ResumableUpload, DroppedChunkResumesFromWhatTheEndpointHolds)
{
    UploadRun upload(10000000);
    // Dropped often enough that the network layer gives up sending it again.
    upload.endpoint.dropNextChunksAfter(1000000, 2);
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.seen.events, QStringList{"success"});
    EXPECT_TRUE(upload.endpoint.refusals().isEmpty()) << upload.endpoint.refusals().join("; ").toStdString();
    QList<QByteArray> ranges = upload.endpoint.contentRanges();
    while (ranges.size() > 1 && ranges[1] == "bytes 0-4194303/10000000") ranges.removeAt(1);
    EXPECT_EQ(ranges,
              (QList<QByteArray>{"bytes 0-4194303/10000000", "bytes */10000000", "bytes 1000000-5194303/10000000",
                                 "bytes 5194304-9388607/10000000", "bytes 9388608-9999999/10000000"}));
    EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
    EXPECT_EQ(upload.timer->delays, QList<int>{250});
}

// Failed requests: 1 is the first chunk, 2 and 3 status queries, 4 the first
// chunk again, 5 the second chunk and so on.
TEST(ResumableUpload, FiveRepeatsInAllPerUploadThenTheFailureIsReported)
{
    struct Case {
        QList<int> failing;
        bool succeeds;
    };
    for (const Case& test : {Case{{1, 2, 3, 4, 5}, true}, Case{{1, 2, 3, 4, 5, 6}, false},
                             Case{{1, 2, 5, 6, 7}, true}, Case{{1, 2, 5, 6, 7, 8}, false}}) {
        UploadRun upload(600000);
        upload.endpoint.failRequests(test.failing);
        ASSERT_TRUE(upload.run());
        EXPECT_EQ(upload.timer->delays, (QList<int>{250, 500, 1000, 2000, 4000})) << test.failing.size();
        if (test.succeeds) {
            EXPECT_EQ(upload.seen.events, QStringList{"success"});
            EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
        } else {
            ASSERT_EQ(upload.seen.events.size(), 2);
            EXPECT_TRUE(upload.seen.events[0].startsWith("message: ")) << upload.seen.events[0].toStdString();
            EXPECT_EQ(upload.seen.events[1], "error");
        }
        EXPECT_EQ(upload.endpoint.contentRanges().value(1), "bytes */600000");
        EXPECT_TRUE(upload.endpoint.refusals().isEmpty());
    }
}

TEST(ResumableUpload, CancelDuringAChunkStopsQuietly)
{
    UploadRun upload(10000000);
    upload.endpoint.holdNextChunk();
    QObject::connect(&upload.endpoint, &ResumableUploadEndpoint::chunkBytesArrived, &upload.uploader,
                     &GoogleDriveUploader::cancelUpload, Qt::SingleShotConnection);
    ASSERT_TRUE(upload.run());
    // Once the aborted chunk came back, nothing of the upload is left to come.
    ASSERT_TRUE(cloudtest::nothingInFlight(upload.uploader));
    EXPECT_TRUE(upload.seen.events.isEmpty()) << upload.seen.events.join("; ").toStdString();
    // The held chunk is not listed: nothing else arrived after the cancel.
    EXPECT_TRUE(upload.endpoint.requests().isEmpty());
    EXPECT_FALSE(upload.endpoint.complete());
}

// A delay timer that keeps the actions until the test runs them.
class HeldDelayTimer final : public DelayTimer {
public:
    void start(QObject*, int, std::function<void()> action) override { held.append(std::move(action)); }
    QList<std::function<void()>> held;
};

// The ingest reuses one uploader: a repeat of a cancelled upload that was
// still waiting must not run inside the next one.
TEST(ResumableUpload, WaitingRepeatOfAnEarlierUploadDoesNothingInTheNext)
{
    QTemporaryDir folder;
    ResumableUploadEndpoint first;
    ResumableUploadEndpoint second;
    GoogleDriveUploader uploader;
    auto timer = std::make_shared<HeldDelayTimer>();
    uploader.setDelayTimer(timer);
    UploaderSignals seen(uploader);
    const QString path = cloudtest::makeFile(folder, 600000);

    first.failNext(1);
    uploader.fastUpload(path, first.uploadUrl());
    ASSERT_TRUE(cloudtest::waitUntil([&timer] { return timer->held.size() == 1; }));
    uploader.cancelUpload();
    uploader.fastUpload(path, second.uploadUrl());
    timer->held.takeFirst()();
    ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader));
    ASSERT_TRUE(cloudtest::nothingInFlight(uploader));
    EXPECT_EQ(seen.events, QStringList{"success"});
    EXPECT_EQ(first.requests().size(), 1);
    EXPECT_EQ(second.contentRanges(), (QList<QByteArray>{"bytes 0-524287/600000", "bytes 524288-599999/600000"}));
}

// Chunk requests of an upload: the requests that carried bytes.
int chunkRequests(const ResumableUploadEndpoint& endpoint)
{
    int count = 0;
    for (const auto& request : endpoint.requests()) count += request.bodySize > 0 ? 1 : 0;
    return count;
}

TEST(ResumableUpload, AnEndpointTakingOneBytePerChunkUsesUpTheRetries)
{
    UploadRun upload(600000);
    upload.endpoint.keepOnlyOfEveryChunk(1);
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.timer->delays, (QList<int>{250, 500, 1000, 2000, 4000}));
    EXPECT_LE(chunkRequests(upload.endpoint), 6);
    EXPECT_EQ(upload.seen.events,
              (QStringList{"message: The upload endpoint took 1 bytes of the chunk of 524288 bytes", "error"}));
    EXPECT_EQ(upload.endpoint.held().size(), 6);
}

TEST(ResumableUpload, AnEarlySuccessGoesOnWithTheNextChunkUntilTheEndpointHoldsTheFile)
{
    UploadRun upload(600000);
    upload.endpoint.answerEveryChunkWithSuccess();
    QList<qint64> heldAtSuccess;
    QObject::connect(&upload.uploader, &GoogleDriveUploader::uploadSuccessful,
                     [&upload, &heldAtSuccess] { heldAtSuccess.append(upload.endpoint.held().size()); });
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.seen.events, QStringList{"success"});
    EXPECT_EQ(heldAtSuccess, QList<qint64>{600000});
    EXPECT_EQ(upload.endpoint.contentRanges(), (QList<QByteArray>{"bytes 0-524287/600000", "bytes 524288-599999/600000"}));
    EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
    EXPECT_TRUE(upload.timer->delays.isEmpty());
}

TEST(ResumableUpload, ARangeBeyondTheFileIsAProtocolErrorOfTheEndpoint)
{
    for (const QByteArray& range : {QByteArray("bytes=0-9223372036854775807"), QByteArray("bytes=0-99999999999999999999"),
                                   QByteArray("bytes=0-600000"), QByteArray("bytes=0--5")}) {
        UploadRun upload(600000);
        upload.endpoint.answerRange(range);
        ASSERT_TRUE(upload.run());
        EXPECT_EQ(upload.timer->delays, (QList<int>{250, 500, 1000, 2000, 4000})) << range.toStdString();
        ASSERT_EQ(upload.seen.events.size(), 2);
        EXPECT_EQ(upload.seen.events[0], "message: The upload endpoint answered with the invalid Range \"" +
                                             QString::fromLatin1(range) + "\" for a file of 600000 bytes");
        EXPECT_EQ(upload.seen.events[1], "error");
    }
}

TEST(ResumableUpload, AChunkThatStallsFailsAfterTheStallTimeAndIsRepeated)
{
    UploadRun upload(600000);
    // Long enough that a loaded machine never ends an answered chunk as silent.
    upload.uploader.setTransferTimeout(1000);
    upload.endpoint.holdNextChunk();
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.seen.events, QStringList{"success"});
    EXPECT_EQ(upload.timer->delays, QList<int>{250});
    EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
}

TEST(ResumableUpload, AnEndpointThatNeverAnswersUsesUpTheRetriesWithATextThatSaysSo)
{
    QTemporaryDir folder;
    fixtures::ScriptedHttpServer silent;
    silent.route("/upload", fixtures::ScriptedReply::silence());
    GoogleDriveUploader uploader;
    uploader.setTransferTimeout(1000);
    auto timer = std::make_shared<RecordingDelayTimer>();
    uploader.setDelayTimer(timer);
    UploaderSignals seen(uploader);
    uploader.fastUpload(cloudtest::makeFile(folder, 100000), silent.origin("/upload"));
    ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader));
    EXPECT_EQ(seen.events, (QStringList{"message: Nothing moved for 1 s: the connection to " + silent.origin("/upload") +
                                            " was given up",
                                        "error"}));
    EXPECT_EQ(silent.requests().size(), 6);
}

// The texts of failed chunks say what happened, and show the upload
// address without its user information, query and fragment.
TEST(ResumableUpload, AFailingEndpointIsNamedAsShownWithWhatHappened)
{
    struct Case {
        const char* name;
        fixtures::FloodReply reply;
        const char* scheme;
        QString said;  // after the shown address
    };
    const Case cases[] = {
        {"not found", fixtures::FloodReply::fixed(404, "no such session"), "http", " - server replied: Other"},
        {"failing", fixtures::FloodReply::fixed(500, "oops"), "http", " - server replied: Other"},
        {"closed while the chunk comes", fixtures::FloodReply::closeWhileReceiving(), "http",
         " closed the connection without an answer"},
        {"plain answer to https", fixtures::FloodReply::fixed(400, "plain"), "https",
         " did not answer with a secure connection (the server may speak plain HTTP only)"},
    };
    for (const Case& test : cases) {
        QTemporaryDir folder;
        fixtures::FloodingHttpServer server;
        server.route("/upload/x1", test.reply);
        GoogleDriveUploader uploader;
        uploader.setDelayTimer(std::make_shared<RecordingDelayTimer>());
        UploaderSignals seen(uploader);
        const QString hostAndPath = QStringLiteral("127.0.0.1:%1/upload/x1").arg(server.port());
        const QString shown = QString::fromLatin1(test.scheme) + "://" + hostAndPath;
        uploader.fastUpload(cloudtest::makeFile(folder, 3 << 20), QString::fromLatin1(test.scheme) +
                                                                      "://upuser:SECRETUPW@" + hostAndPath +
                                                                      "?sig=SECRETUQ#SECRETFRAG");
        ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader)) << test.name;
        ASSERT_EQ(seen.events.size(), 2) << test.name;
        const QString message = seen.events[0];
        for (const char* secret : {"upuser", "SECRETUPW", "SECRETUQ", "SECRETFRAG"})
            EXPECT_FALSE(message.contains(QLatin1String(secret))) << test.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(shown + test.said)) << test.name << ": " << message.toStdString();
    }
}

TEST(ResumableUpload, OnlyHttpsOrLoopbackHttpUploadAddressesAreUsed)
{
    QTemporaryDir folder;
    const QString victim = folder.filePath("precious.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString rule = "only https is allowed (plain http only to a loopback host)";
    struct Case {
        QString address;
        QString shown;
    };
    for (const Case& test : {Case{QUrl::fromLocalFile(victim).toString(), QUrl::fromLocalFile(victim).toString()},
                             Case{"http://upload.example.org/session?signature=secret", "http://upload.example.org/session"},
                             Case{"ftp://127.0.0.1/session", "ftp://127.0.0.1/session"},
                             Case{"session-7", "session-7"}}) {
        GoogleDriveUploader uploader;
        UploaderSignals seen(uploader);
        uploader.fastUpload(cloudtest::makeFile(folder, 100000), test.address);
        ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader));
        EXPECT_EQ(seen.events,
                  (QStringList{"message: The upload address " + test.shown + " was refused: " + rule + ".", "error"}));
        EXPECT_FALSE(uploader.isUploading());
    }
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

TEST(ResumableUpload, UnreadableFileIsReported)
{
    GoogleDriveUploader uploader;
    UploaderSignals seen(uploader);
    uploader.fastUpload(QStringLiteral("/nonexistent/tiles.mbtiles"), QStringLiteral("http://127.0.0.1:9/upload"));
    ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader));
    EXPECT_FALSE(uploader.isUploading());
    EXPECT_EQ(seen.events,
              (QStringList{"message: Sorry but this file cannot be opened. Please select an appropriate file to start uploading.",
                           "error"}));
}

// Gives a FIFO a writer, which ends a reader's open that waits on it: when
// asked, or after a generous backstop, so that an open made on the test's
// own thread ends and fails the test rather than hanging it.
class FifoWriter {
public:
    explicit FifoWriter(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~FifoWriter()
    {
        release();
        thread_.join();
    }
    void release()
    {
        const std::lock_guard<std::mutex> held(lock_);
        asked_ = true;
        wake_.notify_all();
    }
    bool released() const { return released_; }

private:
    void run()
    {
        {
            std::unique_lock<std::mutex> held(lock_);
            wake_.wait_for(held, std::chrono::seconds(60), [this] { return asked_; });
        }
        released_ = true;
        // The reader may not be in its open yet: try until it is, within a backstop.
        for (int attempt = 0; attempt < 6000; ++attempt) {
            const int descriptor = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0) {
                ::close(descriptor);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QString path_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool asked_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// A tile set whose open waits (a FIFO no one writes), in direct and in
// Drive mode: the start returns while the open still waits, a cancellation
// stops the upload at once, and the open that ends later sends nothing.
TEST(ResumableUpload, AFileWhoseOpenWaitsHoldsNotTheCallerAndIsCancelled)
{
    for (const bool drive : {false, true}) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("tiles.mbtiles"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        fixtures::ScriptedHttpServer server;
        GoogleDriveUploader uploader;
        uploader.setGoogleEndpoints({QUrl(server.origin()), QUrl(server.origin()), {}, {}});
        UploaderSignals seen(uploader);
        FifoWriter writer(path);
        if (drive) uploader.upload(path);
        else uploader.fastUpload(path, server.origin(QStringLiteral("/upload")));
        EXPECT_FALSE(writer.released()) << "the start waited for the file's open; Drive mode: " << drive;
        EXPECT_TRUE(uploader.isUploading());
        uploader.cancelUpload();
        EXPECT_FALSE(uploader.isUploading());
        writer.release();
        // The ended open's result is queued before its work stops counting.
        ASSERT_TRUE(waitingWorkEnded(kUploadBackstopMs));
        QCoreApplication::processEvents();
        EXPECT_FALSE(uploader.isUploading());
        EXPECT_TRUE(seen.events.isEmpty()) << seen.events.join("; ").toStdString();
        // A request sent meanwhile would still be there as the uploader's child.
        EXPECT_TRUE(uploader.findChildren<QNetworkReply*>().isEmpty()) << "Drive mode: " << drive;
    }
}

}  // namespace
