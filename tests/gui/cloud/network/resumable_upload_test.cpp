// The resumable uploader against a strict endpoint: chunk labels, resuming
// from what the endpoint holds, the retry back-off, cancellation, and the
// file sent only as a regular file and as it was when it was opened.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/framework/waiting_work.h"
#include "cloud/network/upload_test_support.h"
#include "cloud/network/google_drive_uploader.h"
#include "testkit/backstop.h"
#include "testkit/fifo_releaser.h"
#include "testkit/gui/file_rewrite.h"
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
    // The network layer may send a dropped request once more on its own (the
    // same range right after it): whether it does depends on when it sees
    // the connection go. Each drop it leaves to the uploader is asked about
    // and resumed from the 1,000,000 bytes more that the endpoint holds.
    QList<QByteArray> ranges = upload.endpoint.contentRanges();
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    const QList<QByteArray> oneDropSeen{"bytes 0-4194303/10000000", "bytes */10000000",
                                        "bytes 1000000-5194303/10000000", "bytes 5194304-9388607/10000000",
                                        "bytes 9388608-9999999/10000000"};
    const QList<QByteArray> twoDropsSeen{"bytes 0-4194303/10000000", "bytes */10000000",
                                         "bytes 1000000-5194303/10000000", "bytes */10000000",
                                         "bytes 2000000-6194303/10000000", "bytes 6194304-9999999/10000000"};
    const bool both = ranges.count("bytes */10000000") == 2;
    EXPECT_EQ(ranges, both ? twoDropsSeen : oneDropSeen);
    EXPECT_EQ(upload.timer->delays, both ? (QList<int>{250, 500}) : QList<int>{250});
    EXPECT_EQ(cloudtest::sha256(upload.endpoint.held()), cloudtest::fileSha256(upload.path));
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

// Another program's lease on the tile set (a file server's on a file a
// client has open, say): an open of the file waits until the lease ends
// (or the system breaks it, after its lease-break time, 45 s unless set).
// The system signals the break to the holder, this process, by SIGIO,
// ignored meanwhile.
class HeldLease {
public:
    explicit HeldLease(const QString& path)
        : previous_(std::signal(SIGIO, SIG_IGN)),
          descriptor_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC))
    {
        held_ = descriptor_ >= 0 && ::fcntl(descriptor_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~HeldLease()
    {
        release();
        if (descriptor_ >= 0) ::close(descriptor_);
        std::signal(SIGIO, previous_);
    }
    HeldLease(const HeldLease&) = delete;
    HeldLease& operator=(const HeldLease&) = delete;

    bool held() const { return held_; }
    void release()
    {
        if (held_) ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
        held_ = false;
    }

private:
    void (*previous_)(int);
    int descriptor_;
    bool held_ = false;
};

// A tile set whose open waits (leased by another program), in direct and in
// Drive mode: the start returns while the open still waits, a cancellation
// stops the upload at once, and the open that ends later sends nothing.
TEST(ResumableUpload, AFileWhoseOpenWaitsHoldsNotTheCallerAndIsCancelled)
{
    for (const bool drive : {false, true}) {
        ASSERT_TRUE(waitingWorkEnded(kUploadBackstopMs));  // no earlier work counts below
        QTemporaryDir folder;
        const QString path = cloudtest::makeFile(folder, 100000);
        fixtures::ScriptedHttpServer server;
        GoogleDriveUploader uploader;
        uploader.setGoogleEndpoints({QUrl(server.origin()), QUrl(server.origin()), {}, {}});
        UploaderSignals seen(uploader);
        HeldLease lease(path);
        ASSERT_TRUE(lease.held());
        {
            // Should the start itself wait in the open, the lease ends after
            // a generous bound, so that the test fails rather than waits.
            fixtures::Backstop backstop(std::chrono::seconds(30), [&lease] { lease.release(); });
            if (drive) uploader.upload(path);
            else uploader.fastUpload(path, server.origin(QStringLiteral("/upload")));
            EXPECT_FALSE(backstop.dismiss()) << "the start waited in the open; Drive mode: " << drive;
        }
        EXPECT_FALSE(waitingWorkEnded(0)) << "the open is not on a worker; Drive mode: " << drive;
        EXPECT_TRUE(uploader.isUploading());
        uploader.cancelUpload();
        EXPECT_FALSE(uploader.isUploading());
        lease.release();
        // The ended open's result is queued before its work stops counting.
        ASSERT_TRUE(waitingWorkEnded(kUploadBackstopMs));
        QCoreApplication::processEvents();
        EXPECT_FALSE(uploader.isUploading());
        EXPECT_TRUE(seen.events.isEmpty()) << seen.events.join("; ").toStdString();
        // A request sent meanwhile would still be there as the uploader's child.
        EXPECT_TRUE(uploader.findChildren<QNetworkReply*>().isEmpty()) << "Drive mode: " << drive;
    }
}

// A FIFO (none writes it), a pipe (as standard input or a process
// substitution gives it) and a device hold no file to send: each is refused
// naming it, without waiting and before any request, in both modes.
TEST(ResumableUpload, AFifoAPipeOrADeviceIsRefusedNamingItBeforeAnyRequest)
{
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("fifo.mbtiles"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A wrongly waiting open ends with the test.
    const auto freed = qScopeGuard([&fifo] { fixtures::freeFifoReader(QFile::encodeName(fifo).toStdString()); });
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto closed = qScopeGuard([&pipeEnds] {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    });
    const QString pipe = QStringLiteral("/proc/self/fd/%1").arg(pipeEnds[0]);
    for (const QString& path : {fifo, pipe, QStringLiteral("/dev/null")}) {
        for (const bool drive : {false, true}) {
            fixtures::ScriptedHttpServer server;
            GoogleDriveUploader uploader;
            uploader.setGoogleEndpoints({QUrl(server.origin()), QUrl(server.origin()), {}, {}});
            UploaderSignals seen(uploader);
            if (drive) uploader.upload(path);
            else uploader.fastUpload(path, server.origin(QStringLiteral("/upload")));
            ASSERT_TRUE(cloudtest::uploadEnded(seen, uploader)) << path.toStdString();
            EXPECT_EQ(seen.events, (QStringList{"message: " + path +
                                                    ": Not a regular file. Only a tile set file can be uploaded, "
                                                    "not a pipe, a FIFO or a device.",
                                                "error"}))
                << "Drive mode: " << drive;
            EXPECT_TRUE(server.requests().isEmpty()) << path.toStdString();
        }
    }
}

// Reads the whole file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 10,000,000-byte tile set (three chunks) changed once its first chunk
// reaches the endpoint: the upload fails naming it before any changed byte
// goes, whatever the change (a shorter file's read comes back short), and
// the endpoint holds the first chunk as it was, never the whole file.
TEST(ResumableUpload, ATileSetThatChangesWhileItUploadsFailsNamingIt)
{
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> change;
    };
    const Case cases[] = {
        {"rewritten in place", [](const QString& path) { return fixtures::rewriteInPlace(path); }},
        {"grown", [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::Append) && file.write(QByteArray(1000, 'x')) == 1000;
         }},
        {"shrunk", [](const QString& path) { return QFile::resize(path, 5000000); }},
        {"moved over", [](const QString& path) {
             const QString other = path + QStringLiteral(".new");
             return QFile::copy(path, other) && fixtures::rewriteInPlace(other) &&
                    ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
         }},
    };
    for (const Case& test : cases) {
        UploadRun upload(10000000);
        const QByteArray original = bytesOf(upload.path);
        int changed = 0;  // 1: changed, -1: the change failed
        QObject::connect(&upload.endpoint, &ResumableUploadEndpoint::chunkBytesArrived, [&] {
            // Before the first chunk is answered.
            if (changed == 0) changed = test.change(upload.path) ? 1 : -1;
        });
        ASSERT_TRUE(upload.run()) << test.name;
        ASSERT_EQ(changed, 1) << test.name;
        EXPECT_EQ(upload.seen.events, (QStringList{"message: " + upload.path +
                                                       " changed while it was being uploaded. Upload it again once "
                                                       "nothing writes to it.",
                                                   "error"}))
            << test.name;
        EXPECT_FALSE(upload.endpoint.complete()) << test.name;
        EXPECT_EQ(upload.endpoint.held(), original.left(4194304)) << test.name;
        EXPECT_TRUE(upload.endpoint.refusals().isEmpty()) << test.name;
    }
}

// A cancellation while a chunk is read on a worker: the read's late result
// is dropped, the chunk is never sent and nothing is reported.
TEST(ResumableUpload, CancelWhileAChunkIsReadSendsItNot)
{
    QTemporaryDir folder;
    ResumableUploadEndpoint endpoint;
    GoogleDriveUploader uploader;
    auto timer = std::make_shared<HeldDelayTimer>();
    uploader.setDelayTimer(timer);
    UploaderSignals seen(uploader);
    // The first chunk's answer takes too little of it: the next chunk's read
    // starts when the test runs the repeat.
    endpoint.keepOnlyOfNextChunk(100000);
    uploader.fastUpload(cloudtest::makeFile(folder, 600000), endpoint.uploadUrl());
    ASSERT_TRUE(cloudtest::waitUntil([&timer] { return timer->held.size() == 1; }));
    ASSERT_TRUE(cloudtest::nothingInFlight(uploader));
    timer->held.takeFirst()();  // the read starts on a worker
    uploader.cancelUpload();    // before its result can reach this thread
    EXPECT_FALSE(uploader.isUploading());
    // The read's result is queued before its work stops counting; then it comes.
    ASSERT_TRUE(waitingWorkEnded(kUploadBackstopMs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(uploader.findChildren<QNetworkReply*>().isEmpty()) << "the chunk was sent after the cancel";
    EXPECT_TRUE(seen.events.isEmpty()) << seen.events.join("; ").toStdString();
    EXPECT_FALSE(uploader.isUploading());
    EXPECT_EQ(endpoint.contentRanges(), QList<QByteArray>{"bytes 0-524287/600000"});
}

}  // namespace
