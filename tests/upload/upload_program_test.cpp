// velmora-upload run as a process against the loopback cloud: the token
// order, whole uploads, resumed chunks, the account limits, error replies,
// processing that does not end well, TLS, the hidden -token value, pipes
// refused, a tile set whose "-wal" holds changes refused, and a tile set
// that changes while it uploads (after its first chunk, or while its last
// is read).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>

#include "testkit/gui/file_rewrite.h"
#include "testkit/gui/flooding_http_server.h"
#include "testkit/gui/wal_tile_set.h"
#include "upload/upload_harness.h"

namespace {

using uploadtest::LoopbackCloud;
using uploadtest::UploadEnvironment;

struct UploadSetup {
    LoopbackCloud cloud;
    UploadEnvironment environment;
    QString file;

    explicit UploadSetup(qint64 tileBytes = 1000)
        : file(uploadtest::makeMbtiles(environment.filePath("world.mbtiles"), tileBytes))
    {
        cloud.configure(environment);
    }
    qint64 fileSize() const { return QFileInfo(file).size(); }
    uploadtest::ProgramRun run(const QStringList& extra = {}, const QByteArray& token = "abc")
    {
        QProcessEnvironment variables = environment.environment();
        if (!token.isNull()) variables.insert("VELMORA_TOKEN", QString::fromUtf8(token));
        return uploadtest::runUpload(QStringList{"upload", file} + extra, variables);
    }
};

QByteArray authorizationSeen(const LoopbackCloud& cloud)
{
    const auto requests = cloud.requestsTo("/api/account");
    return requests.isEmpty() ? QByteArray("<no request>") : requests.first().headers.value("authorization");
}

TEST(UploadProgram, TokenComesFromTheEnvironmentThenTheOptionThenTheStore)
{
    struct Case {
        QByteArray environment;  // null: not set
        QStringList option;
        QString stored;
        QByteArray expected;
    };
    for (const Case& test : {Case{"from-env", {"-token", "from-option"}, "stored", "Token from-env"},
                             Case{"", {"-token", "from-option"}, "stored", "Token from-option"},
                             Case{{}, {"-token=from-option"}, "stored", "Token from-option"},
                             Case{{}, {}, "stored", "Token stored"},
                             Case{"", {}, "", ""}}) {
        UploadSetup setup;
        setup.cloud.answerAccount(5, 5, 0, 1 << 30);  // ends after the account request
        setup.environment.setSetting("velmoraCloud/Token", test.stored);
        const uploadtest::ProgramRun run = setup.run(test.option, test.environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(authorizationSeen(setup.cloud), test.expected) << test.option.join(' ').toStdString();
        EXPECT_FALSE(run.out.contains("from-") || run.err.contains("from-") || run.err.contains("stored"));
    }
}

// The chunks of a file by the rule of the resumable upload: 4 MiB pieces
// from 4 MiB on, else two pieces, the first a multiple of 256 KiB.
QList<QByteArray> expectedRanges(qint64 size, qint64 firstChunk)
{
    QList<QByteArray> ranges;
    for (qint64 start = 0; start < size; start += firstChunk)
        ranges.append(QStringLiteral("bytes %1-%2/%3").arg(start).arg(qMin(size, start + firstChunk) - 1).arg(size).toUtf8());
    return ranges;
}

TEST(UploadProgram, UploadsAFileUnderAndOverFourMebibytesAndReportsEachStage)
{
    for (const qint64 tileBytes : {qint64(1500000), qint64(5000000)}) {
        UploadSetup setup(tileBytes);
        setup.cloud.answerStates({{{"state", "processing"}, {"progress", 10}},
                                  {{"state", "processing"}, {"progress", 55}},
                                  {{"state", "completed"}, {"progress", 100}}});
        const qint64 size = setup.fileSize();
        const uploadtest::ProgramRun run = setup.run();

        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err.toStdString(), "");
        const QByteArray out = run.out;
        EXPECT_TRUE(out.startsWith("Uploading tileset " + setup.file.toUtf8() + " to Velmora Cloud...\n\nUploading 0%\r"))
            << out.toStdString();
        EXPECT_TRUE(out.contains("Uploading 100%\r\nProcessing 0%\rProcessing 10%\rProcessing 55%\r\n\n"
                                 "Operation completed successfully\n"))
            << out.toStdString();
        EXPECT_TRUE(out.endsWith("Operation completed successfully\n"));

        const auto announces = setup.cloud.requestsTo("/v1/tiles/ingest");
        ASSERT_EQ(announces.size(), 1);
        EXPECT_EQ(announces.first().headers.value("content-type"), "application/json");
        EXPECT_EQ(QJsonDocument::fromJson(announces.first().body).object(),
                  (QJsonObject{{"filename", "world.mbtiles"}, {"size", size}}));
        const qint64 first = size >= 4194304 ? 4194304 : ((size / 2 + 262143) / 262144) * 262144;
        EXPECT_EQ(setup.cloud.bytes.contentRanges(), expectedRanges(size, first));
        EXPECT_EQ(setup.cloud.bytes.contentRanges().size(), 2);
        EXPECT_EQ(uploadtest::fileSha256(setup.file), uploadtest::sha256(setup.cloud.bytes.held()));
        for (const auto& request : setup.cloud.bytes.requests()) EXPECT_TRUE(request.authorization.isEmpty());
        for (const auto& request : setup.cloud.cloud.requests()) {
            EXPECT_EQ(request.headers.value("authorization"), "Token abc");
            EXPECT_EQ(request.headers.value("user-agent"), "Velmora Upload/14.1.2");
        }
        EXPECT_EQ(setup.cloud.requestsTo(uploadtest::statusPath() + "/process").size(), 1);
        EXPECT_EQ(setup.cloud.requestsTo(uploadtest::statusPath()).size(), 3);
    }
}

TEST(UploadProgram, ADroppedOrShortenedChunkStillEndsWithIdenticalBytes)
{
    for (const auto& fault : std::vector<std::function<void(fixtures::ResumableUploadEndpoint&)>>{
             [](auto& bytes) { bytes.dropNextChunksAfter(100000, 1); },
             [](auto& bytes) { bytes.keepOnlyOfNextChunk(100000); }}) {
        UploadSetup setup(600000);
        fault(setup.cloud.bytes);
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(setup.cloud.bytes.complete());
        EXPECT_TRUE(setup.cloud.bytes.refusals().isEmpty());
        EXPECT_EQ(uploadtest::fileSha256(setup.file),
                  uploadtest::sha256(setup.cloud.bytes.held()));
    }
}

TEST(UploadProgram, LimitsRefuseAFullAccountAndAFileOneByteTooLarge)
{
    const QByteArray tilesText =
        "Tileset upload failed. The tiles limit for your Velmora Cloud account has been exceeded.\n";
    const QByteArray storageText =
        "Tileset upload failed. The storage limit for your Velmora Cloud account has been exceeded.\n";
    struct Case {
        qint64 tiles, limit, spareBytes;  // free storage = file size + spareBytes
        int exitCode;
        QByteArray errors;
    };
    for (const Case& test : {Case{4, 4, 1 << 20, 1, tilesText}, Case{5, 4, 1 << 20, 1, tilesText},
                             Case{3, 4, 0, 0, {}}, Case{3, 4, -1, 1, storageText}}) {
        UploadSetup setup;
        const qint64 used = 1000;
        setup.cloud.answerAccount(test.tiles, test.limit, used, used + setup.fileSize() + test.spareBytes);
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_EQ(run.exitCode, test.exitCode) << test.tiles << "/" << test.limit << " " << test.spareBytes;
        EXPECT_EQ(run.err.toStdString(), test.errors.toStdString());
        EXPECT_EQ(setup.cloud.requestsTo("/v1/tiles/ingest").size(), test.exitCode == 0 ? 1 : 0);
    }
}

QString closedPortOrigin()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

struct FailureCase {
    const char* name;
    std::function<void(UploadSetup&)> script;
    QString errors;  // "{cloud}" stands for the loopback cloud's origin
};

void PrintTo(const FailureCase& test, std::ostream* out) { *out << test.name; }

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, PrintsOneMessageOnStandardErrorAndExitsWithOne)
{
    UploadSetup setup;
    GetParam().script(setup);
    const uploadtest::ProgramRun run = setup.run();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    const QString errors = QString(GetParam().errors).replace("{cloud}", setup.cloud.cloud.origin());
    EXPECT_EQ(run.err.toStdString(), (errors + "\n").toStdString());
    EXPECT_FALSE(run.out.contains("Operation completed"));
}

void accountAnswers(UploadSetup& setup, int status, const QByteArray& body)
{
    setup.cloud.cloud.route("/api/account", fixtures::ScriptedReply::json(body, status));
}

INSTANTIATE_TEST_SUITE_P(
    UploadProgram, FailureTable,
    testing::Values(
        FailureCase{"unauthorized",
                    [](UploadSetup& s) { accountAnswers(s, 401, R"({"errors": [{"message": "Unauthorized"}]})"); },
                    "Unauthorized. Please check your authorization credentials\n"},
        FailureCase{"notFound",
                    [](UploadSetup& s) { accountAnswers(s, 404, R"({"errors": [{"message": "gone"}]})"); },
                    uploadtest::unknownErrorText(404) + "\n"},
        FailureCase{"twoErrors",
                    [](UploadSetup& s) {
                        accountAnswers(s, 400, R"({"errors": [{"message": "invalid tile size"}, {"code": 3},
                                                              {"message": "quota reached"}]})");
                    },
                    "Tile size not supported by Velmora Cloud, it supports 256x256 or 512x512, or use Retina "
                    "scale 2.0\nquota reached\n"},
        FailureCase{"accountIsAnHtmlPage",
                    [](UploadSetup& s) {
                        s.cloud.cloud.route("/api/account",
                                            fixtures::ScriptedReply::html(200, "<html><body>Maintenance</body></html>"));
                    },
                    uploadtest::unknownErrorText(200) + "\n"},
        FailureCase{"accountWithoutAllFourNumbers",
                    [](UploadSetup& s) {
                        accountAnswers(s, 200, R"({"tiles_count": 1, "tiles_count_limit": 10, "storage_used": "0",
                                                  "storage_limit": 1000000})");
                    },
                    uploadtest::unknownErrorText(200) + "\n"},
        FailureCase{"accountStopsAnswering",
                    [](UploadSetup& s) {
                        s.environment.setSetting("upload/transferTimeout", 1000);
                        s.cloud.cloud.route("/api/account", fixtures::ScriptedReply::silence());
                    },
                    "Nothing moved for 1 s: the connection to {cloud}/api/account was given up\n"},
        FailureCase{"processStopsAnswering",
                    [](UploadSetup& s) {
                        s.environment.setSetting("upload/transferTimeout", 1000);
                        s.cloud.cloud.route(uploadtest::statusPath() + "/process", fixtures::ScriptedReply::silence());
                    },
                    "Nothing moved for 1 s: the connection to {cloud}" + uploadtest::statusPath()
                        + "/process was given up\n"},
        FailureCase{"statusPollStopsAnswering",
                    [](UploadSetup& s) {
                        s.environment.setSetting("upload/transferTimeout", 1000);
                        s.cloud.cloud.route(uploadtest::statusPath(), fixtures::ScriptedReply::silence());
                    },
                    "Nothing moved for 1 s: the connection to {cloud}" + uploadtest::statusPath()
                        + " was given up\n"},
        FailureCase{"accountNeverEnds",
                    [](UploadSetup& s) {
                        s.cloud.cloud.route("/api/account", fixtures::ScriptedReply::endless(R"({"tiles_count": ")"));
                    },
                    "The answer of {cloud}/api/account was too large (more than 1 MB) and was refused\n"},
        FailureCase{"announceNeverEnds",
                    [](UploadSetup& s) {
                        s.cloud.cloud.route("/v1/tiles/ingest", fixtures::ScriptedReply::endless(R"({"id": ")"));
                    },
                    "The answer of {cloud}/v1/tiles/ingest was too large (more than 1 MB) and was refused\n"},
        FailureCase{"statusAnnouncesTwoMegabytes",
                    [](UploadSetup& s) {
                        s.cloud.cloud.route(uploadtest::statusPath(),
                                            fixtures::ScriptedReply::large(R"({"state": ")", 2 << 20));
                    },
                    "The answer of {cloud}" + uploadtest::statusPath()
                        + " was too large (more than 1 MB) and was refused\n"},
        FailureCase{"announceWithoutUploadAddress",
                    [](UploadSetup& s) {
                        s.cloud.cloud.route("/v1/tiles/ingest", fixtures::ScriptedReply::json(R"({"id": "ingest-7"})"));
                    },
                    "The answer of {cloud}/v1/tiles/ingest holds no upload address (\"upload_url\")\n"},
        FailureCase{"unreachable",
                    [](UploadSetup& s) { s.environment.setSetting("services/cloudSite", closedPortOrigin()); },
                    uploadtest::unknownErrorText(0) + "\n"},
        FailureCase{"announceRefused",
                    [](UploadSetup& s) {
                        s.cloud.cloud.route("/v1/tiles/ingest", fixtures::ScriptedReply::json("{}", 500));
                    },
                    uploadtest::unknownErrorText(500) + "\n"},
        FailureCase{"processingFailed",
                    [](UploadSetup& s) {
                        s.cloud.answerStates({{{"state", "failed"},
                                               {"errors", QJsonArray{QJsonObject{{"message", "invalid SRS authority"}}}}}});
                    },
                    "Pixels (rasterized) GeoPackage not supported by Velmora Cloud\n"},
        FailureCase{"processingFailedWithoutErrors",
                    [](UploadSetup& s) { s.cloud.answerStates({{{"state", "failed"}}}); },
                    uploadtest::unknownErrorText(200) + "\n"},
        FailureCase{"processingCanceled",
                    [](UploadSetup& s) { s.cloud.answerStates({{{"state", "processing"}, {"progress", 20}},
                                                               {{"state", "canceled"}}}); },
                    "Processing in Velmora Cloud canceled\n"},
        FailureCase{"processingNeverEnds",
                    [](UploadSetup& s) {
                        s.environment.setSetting("upload/processingTimeout", 1);
                        s.cloud.answerStates({{{"state", "queued"}}});
                    },
                    "Processing in Velmora Cloud did not finish in time.\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A server on threads of its own answers as fast as the connection takes
// it, and ends the answer only after 128 MiB, far past the bound: the
// program refuses it at its bound, having taken in no more than the bound,
// the network layer's buffer and the socket buffers hold, however slowly a
// loaded machine runs. A program without the bound never says so: it takes
// in the whole answer, or stops taking it in and ends on the stall time.
TEST(UploadProgram, AnAnswerThatNeverEndsIsRefusedHoweverFastItComes)
{
    constexpr long long kAnswerEnd = 128LL << 20;
    struct Case {
        const char* name;
        const char* setting;  // the service the flooding server stands in for
        QString origin;       // of the service, below the server's origin
        std::string path;
        fixtures::FloodReply reply;
    };
    const Case cases[] = {
        {"account (GET)", "services/cloudSite", {}, "/api/account", fixtures::FloodReply::endless(R"({"plan": ")")},
        {"announcement (POST)", "services/ingest", "/v1", "/v1/tiles/ingest", fixtures::FloodReply::endless(R"({"id": ")")},
        {"compressed announcement", "services/ingest", "/v1", "/v1/tiles/ingest",
         fixtures::FloodReply::endlessGzip(R"({"id": ")")},
    };
    // What a client that stops at the bound may still have taken in, on the
    // wire (a compressed answer's bytes are fewer).
    constexpr long long kBound = 1LL << 20, kReadBuffer = 2 * kBound, kPiece = 1LL << 20;
    const long long takenIn = kBound + kReadBuffer + fixtures::FloodingHttpServer::socketBufferBytes() + kPiece;
    ASSERT_LT(takenIn, kAnswerEnd);
    for (const Case& c : cases) {
        UploadSetup setup;
        fixtures::FloodingHttpServer flood;
        flood.route(c.path, c.reply.endingAfter(kAnswerEnd));
        setup.environment.setSetting(c.setting, flood.origin(c.origin));
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err.toStdString(), ("The answer of " + flood.origin(QString::fromStdString(c.path)) +
                                          " was too large (more than 1 MB) and was refused\n\n")
                                             .toStdString())
            << c.name;
        EXPECT_LT(flood.bytesSent(), takenIn) << c.name;
    }
}

// The stall time counts from the last byte that came, here the start of an
// answer's head that never ends.
TEST(UploadProgram, SilenceIsCutOneStallTimeAfterTheLastByte)
{
    constexpr int stall = 2000;
    UploadSetup setup;
    fixtures::FloodingHttpServer server;
    server.route("/api/account", fixtures::FloodReply::headThenSilence());
    setup.environment.setSetting("services/cloudSite", server.origin());
    setup.environment.setSetting("upload/transferTimeout", stall);
    const uploadtest::ProgramRun run = setup.run();
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.lastByteTime());
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *server.lastByteTime()).count();
    EXPECT_EQ(run.err.toStdString(),
              ("Nothing moved for 2 s: the connection to " + server.origin("/api/account") + " was given up\n\n")
                  .toStdString());
    EXPECT_GE(quiet, stall - 50);
    // Not a second stall time: the wait did not start again after the bytes
    // (a loaded machine may be late to notice, never by a whole stall time).
    EXPECT_LT(quiet, 2 * stall) << "the wait counts from the last byte";
}

// An upload address that answers a chunk with an HTTP error is named
// without its user information, query and fragment.
TEST(UploadProgram, AChunkRefusedWithAnHttpErrorNamesTheAddressWithoutItsSecrets)
{
    for (const int status : {404, 500}) {
        UploadSetup setup;
        fixtures::FloodingHttpServer bytes;
        bytes.route("/upload/x1", fixtures::FloodReply::fixed(status, "refused"));
        const QString path = QStringLiteral("127.0.0.1:%1/upload/x1").arg(bytes.port());
        setup.cloud.cloud.route(
            "/v1/tiles/ingest",
            fixtures::ScriptedReply::json(
                QJsonDocument(QJsonObject{{"id", uploadtest::ingestId},
                                          {"upload_url", "http://upuser:SECRETUPW@" + path + "?sig=SECRETUQ#SECRETFRAG"}})
                    .toJson()));
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_EQ(run.exitCode, 1) << status;
        for (const char* secret : {"upuser", "SECRETUPW", "SECRETUQ", "SECRETFRAG"})
            EXPECT_FALSE(run.err.contains(secret) || run.out.contains(secret)) << status << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(("File upload failed:\nError transferring http://" + path).toUtf8()))
            << status << ": " << run.err.toStdString();
    }
}

TEST(UploadProgram, RefusesAnUploadAddressOtherThanHttpsAndLeavesLocalFilesAlone)
{
    for (const bool local : {true, false}) {
        UploadSetup setup;
        const QString victim = setup.environment.filePath("precious.txt");
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        const QString address = local ? QUrl::fromLocalFile(victim).toString()
                                      : QStringLiteral("http://upload.velmora.test/session?signature=secret");
        const QString shown = local ? address : QStringLiteral("http://upload.velmora.test/session");
        setup.cloud.cloud.route("/v1/tiles/ingest",
                                fixtures::ScriptedReply::json(QJsonDocument(QJsonObject{{"id", uploadtest::ingestId},
                                                                                        {"upload_url", address}})
                                                                  .toJson()));
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.toStdString(), ("File upload failed:\nThe upload address " + shown +
                                          " was refused: only https is allowed (plain http only to a loopback host).\n")
                                             .toStdString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me");
        EXPECT_TRUE(setup.cloud.requestsTo(uploadtest::statusPath() + "/process").isEmpty());
    }
}

TEST(UploadProgram, TheTokenFollowsNoRedirectToAnotherHost)
{
    for (const QString& step : {QStringLiteral("/api/account"), QStringLiteral("/v1/tiles/ingest")}) {
        UploadSetup setup;
        fixtures::ScriptedHttpServer elsewhere;
        elsewhere.route(step, fixtures::ScriptedReply::json("{}"));
        setup.cloud.cloud.route(step, fixtures::ScriptedReply::redirect(elsewhere.origin(step).toUtf8()));
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_EQ(run.exitCode, 1) << step.toStdString();
        EXPECT_EQ(run.err.toStdString(), (setup.cloud.cloud.origin(step) + " redirected the request to another origin ("
                                          + elsewhere.origin(step) + "); the redirect was refused\n\n")
                                             .toStdString());
        EXPECT_TRUE(elsewhere.requests().isEmpty()) << step.toStdString();
    }
}

// Standard input fed by a pipe, a process substitution and a fed FIFO hold
// no tile set file: each is refused naming it, before any request (the usage
// event's too), and the one feeding it is left unread.
TEST(UploadProgram, APipeOrAFifoIsRefusedNamingItBeforeAnyRequest)
{
    struct Case {
        const char* name;
        QString commandLine;
        QString shown;  // a pattern of the path the message names
    };
    const Case cases[] = {
        {"standard input", R"(cat "$TILES" | "$UPLOAD" upload /dev/stdin)", "/dev/stdin"},
        {"process substitution", R"("$UPLOAD" upload <(cat "$TILES"))", "/dev/fd/[0-9]+"},
        // The FIFO's feeder waits for a reader; the end lets it go.
        {"fed FIFO",
         R"(cat "$TILES" > "$FIFO" & "$UPLOAD" upload "$FIFO"; s=$?; exec 3<>"$FIFO"; exec 3>&-; wait; exit $s)",
         "FIFO"},
    };
    for (const Case& test : cases) {
        UploadSetup setup;
        const QString fifo = setup.environment.filePath("fed.mbtiles");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcessEnvironment variables = setup.environment.environment();
        variables.insert("VELMORA_TOKEN", "abc");
        variables.insert("TILES", setup.file);
        variables.insert("FIFO", fifo);
        const uploadtest::ProgramRun run = uploadtest::runUploadInShell(test.commandLine, variables);
        ASSERT_TRUE(run.finished) << test.name;
        EXPECT_EQ(run.exitCode, 1) << test.name;
        const QString shown = test.shown == "FIFO" ? QRegularExpression::escape(fifo) : test.shown;
        const QRegularExpression expected("^File upload failed:\n" + shown +
                                          ": Not a regular file\\. Only a tile set file can be uploaded, not a pipe, "
                                          "a FIFO or a device\\.\n$");
        EXPECT_TRUE(expected.match(QString::fromUtf8(run.err)).hasMatch()) << test.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << test.name << ": " << run.out.toStdString();
        EXPECT_TRUE(setup.cloud.cloud.requests().isEmpty()) << test.name;
        EXPECT_TRUE(setup.cloud.bytes.requests().isEmpty()) << test.name;
        EXPECT_TRUE(setup.cloud.collector.requests().isEmpty()) << test.name;
    }
}

// The run failed saying the tile set changed; the cloud got only the chunks
// of `sent`, never the whole file, and was never asked to process it.
void expectFailedAsChanged(const UploadSetup& setup, const uploadtest::ProgramRun& run, const QList<QByteArray>& sent)
{
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.toStdString(), ("File upload failed:\n" + setup.file +
                                      " changed while it was being uploaded. Upload it again once nothing writes to "
                                      "it.\n")
                                         .toStdString());
    EXPECT_FALSE(run.out.contains("Operation completed"));
    EXPECT_EQ(setup.cloud.bytes.contentRanges(), sent);
    EXPECT_FALSE(setup.cloud.bytes.complete());
    EXPECT_TRUE(setup.cloud.requestsTo(uploadtest::statusPath() + "/process").isEmpty());
}

// A tile set rewritten in place (its size kept) once its first chunk
// reached the cloud, as one a tiler still writes: the upload fails saying
// it changed, the rest is never sent and the cloud is never asked to
// process it.
TEST(UploadProgram, ATileSetRewrittenWhileItUploadsFailsSayingItChanged)
{
    UploadSetup setup(10000000);
    const qint64 size = setup.fileSize();
    int rewritten = 0;  // 1: rewritten, -1: the rewrite failed
    QObject::connect(&setup.cloud.bytes, &fixtures::ResumableUploadEndpoint::chunkBytesArrived, [&] {
        // Before the first chunk is answered.
        if (rewritten == 0) rewritten = fixtures::rewriteInPlace(setup.file) ? 1 : -1;
    });
    const uploadtest::ProgramRun run = setup.run();
    ASSERT_EQ(rewritten, 1);
    expectFailedAsChanged(setup, run, {"bytes 0-4194303/" + QByteArray::number(size)});
}

// A tile set in WAL mode whose writer has not folded its log in (one still
// writing it, or one that crashed): the file alone lacks what its "-wal"
// holds, so it is refused naming both and saying why, before any request,
// whether given by its name or by a link to it (SQLite keeps the log beside
// the link's target).
TEST(UploadProgram, ATileSetWhoseWalHoldsChangesIsRefusedBeforeAnyRequest)
{
    for (const bool throughLink : {false, true}) {
        UploadSetup setup;
        const QString written = setup.environment.filePath("written.mbtiles");
        const fixtures::OpenWalWriter writer(written, 100000);
        ASSERT_TRUE(writer.written());
        ASSERT_GT(QFileInfo(writer.journal()).size(), 32);
        setup.file = written;
        if (throughLink) {
            setup.file = setup.environment.filePath("link.mbtiles");
            ASSERT_TRUE(QFile::link(written, setup.file));
        }
        const QString journal = QFileInfo(written).canonicalFilePath() + "-wal";
        const uploadtest::ProgramRun run = setup.run();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << "link: " << throughLink;
        EXPECT_EQ(run.err.toStdString(),
                  ("File upload failed:\n" + setup.file + ": The tile set has changes in " +
                   (throughLink ? journal : writer.journal()) +
                   " that are not yet written into it. Close the program that writes it, or open it once with SQLite "
                   "to fold them in, then upload again.\n")
                      .toStdString());
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(setup.cloud.cloud.requests().isEmpty()) << "link: " << throughLink;
        EXPECT_TRUE(setup.cloud.bytes.requests().isEmpty()) << "link: " << throughLink;
        EXPECT_TRUE(setup.cloud.collector.requests().isEmpty()) << "link: " << throughLink;
    }
}

// A log beside the tile set that holds no change (an empty one, or its
// header alone) leaves the tile set whole: it uploads as ever.
TEST(UploadProgram, ATileSetWithAnEmptyWalUploads)
{
    for (const int journalBytes : {0, 32}) {
        UploadSetup setup(600000);
        QFile journal(setup.file + "-wal");
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        ASSERT_EQ(journal.write(QByteArray(journalBytes, '\0')), journalBytes);
        journal.close();
        const uploadtest::ProgramRun run = setup.run();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << journalBytes << " bytes: " << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith("Operation completed successfully\n")) << run.out.toStdString();
        EXPECT_EQ(uploadtest::fileSha256(setup.file), uploadtest::sha256(setup.cloud.bytes.held())) << journalBytes;
    }
}

// A tile set rewritten in place while the program reads its last chunk
// (the chunks before it already went whole): the upload fails saying it
// changed, the last chunk is never sent, so the cloud holds no mix of the
// old and the new, and is never asked to process it.
TEST(UploadProgram, ATileSetRewrittenWhileItsLastChunkIsReadFailsSayingItChanged)
{
    UploadSetup setup(10000000);
    const qint64 size = setup.fileSize();
    const QByteArray original = uploadtest::fileSha256(setup.file);
    QProcessEnvironment variables = setup.environment.environment();
    variables.insert("VELMORA_TOKEN", "abc");
    variables.insert("LD_PRELOAD", VELMORA_LAST_READ_CHANGE_PATH);
    variables.insert("VELMORA_CHANGE_ON_LAST_READ", setup.file);
    const uploadtest::ProgramRun run = uploadtest::runUpload({"upload", setup.file}, variables);
    ASSERT_TRUE(run.finished);
    ASSERT_NE(uploadtest::fileSha256(setup.file), original) << "the tile set was not rewritten";
    const QByteArray total = "/" + QByteArray::number(size);
    expectFailedAsChanged(setup, run, {"bytes 0-4194303" + total, "bytes 4194304-8388607" + total});
}

int chunkRequests(const fixtures::ResumableUploadEndpoint& bytes)
{
    int count = 0;
    for (const auto& request : bytes.requests()) count += request.bodySize > 0 ? 1 : 0;
    return count;
}

TEST(UploadProgram, LyingByteEndpointsNeverEndInSuccessWithBytesMissing)
{
    struct Case {
        const char* name;
        std::function<void(UploadSetup&)> lie;
        int exitCode;
        QByteArray error;  // part of the message on standard error ("BYTES": the upload address)
        int mostChunks = 6;
    };
    for (const Case& test :
         {Case{"one byte per chunk", [](UploadSetup& s) { s.cloud.bytes.keepOnlyOfEveryChunk(1); }, 1,
               "File upload failed:\nThe upload endpoint took 1 bytes of the chunk of "},
          Case{"early success", [](UploadSetup& s) { s.cloud.bytes.answerEveryChunkWithSuccess(); }, 0, {}},
          Case{"range past the end", [](UploadSetup& s) { s.cloud.bytes.answerRange("bytes=0-9223372036854775807"); }, 1,
               "File upload failed:\nThe upload endpoint answered with the invalid Range \"bytes=0-9223372036854775807\""},
          Case{"connection closed on every chunk", [](UploadSetup& s) { s.cloud.bytes.dropNextChunksAfter(100000, 100); },
               // The network layer sends a request again once when the connection closes before an answer.
               1, "File upload failed:\nBYTES closed the connection without an answer\n", 12},
          Case{"silent chunk",
               [](UploadSetup& s) {
                   s.environment.setSetting("upload/transferTimeout", 1000);
                   s.cloud.bytes.holdNextChunk();
               },
               0, {}}}) {
        UploadSetup setup(600000);
        test.lie(setup);
        const uploadtest::ProgramRun run = setup.run();
        EXPECT_EQ(run.exitCode, test.exitCode) << test.name << ": " << run.err.toStdString();
        EXPECT_LE(chunkRequests(setup.cloud.bytes), test.mostChunks) << test.name;
        if (test.exitCode == 0) {
            EXPECT_EQ(uploadtest::fileSha256(setup.file), uploadtest::sha256(setup.cloud.bytes.held())) << test.name;
        } else {
            const QByteArray error = QByteArray(test.error).replace("BYTES", setup.cloud.bytes.uploadUrl().toUtf8());
            EXPECT_TRUE(run.err.startsWith(error)) << test.name << ": " << run.err.toStdString();
            EXPECT_FALSE(run.out.contains("Operation completed")) << test.name;
        }
    }
}

TEST(UploadProgram, HeaderLinesThatKeepComingAreNotSilence)
{
    // A head three times as long as the silence time, its lines a tenth of
    // it apart: a loaded machine may delay a line, not by the whole time.
    UploadSetup setup;
    setup.environment.setSetting("upload/transferTimeout", 1000);
    const QByteArray account = R"({"tiles_count": 0, "tiles_count_limit": 10, "storage_used": 0,
                                   "storage_limit": 1000000000})";
    fixtures::ScriptedReply slowHead = fixtures::ScriptedReply::json(account);
    slowHead.headers += {{"Cache-Control", "no-cache"}, {"X-Mirror", "one"}};
    setup.cloud.cloud.route("/api/account", fixtures::ScriptedReply::trickled(slowHead, 100, 3000));
    const uploadtest::ProgramRun run = setup.run();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(UploadProgram, RefusesASelfSignedServerBeforeAnyRequest)
{
    UploadSetup setup;
    fixtures::ScriptedHttpServer tls(fixtures::ScriptedHttpServer::Transport::SelfSignedTls);
    ASSERT_TRUE(tls.listening());
    tls.route("/api/account", fixtures::ScriptedReply::json("{}"));
    setup.environment.setSetting("services/cloudSite", tls.origin());
    const uploadtest::ProgramRun run = setup.run();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.toStdString(), ("The secure connection to " + tls.origin("/api/account")
                                      + " was refused: SSL handshake failed: The certificate is self-signed, and "
                                        "untrusted\n\n")
                                         .toStdString());
    EXPECT_TRUE(tls.requests().isEmpty());
}

TEST(UploadProgram, RefusesPlainHttpToAnotherHost)
{
    UploadSetup setup;
    setup.environment.setSetting("services/cloudSite", "http://cloud.velmora.test");
    const uploadtest::ProgramRun run = setup.run();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.endsWith((uploadtest::unknownErrorText(0) + "\n\n").toUtf8())) << run.err.toStdString();
}

TEST(UploadProgram, TokenOptionIsGoneFromTheProcessArgumentsWhileItRuns)
{
    UploadSetup setup;
    setup.cloud.cloud.route("/api/account", fixtures::ScriptedReply::silence());
    QProcess process;
    process.setProcessEnvironment(setup.environment.environment());
    process.start(VELMORA_UPLOAD_PATH, {"upload", setup.file, "-token", "very-secret-token"});
    ASSERT_TRUE(setup.cloud.cloud.waitForRequests(1));

    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    const QByteArray shown = commandLine.readAll();
    EXPECT_TRUE(shown.contains("upload")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(setup.file.toUtf8()));
    EXPECT_FALSE(shown.contains("very-secret-token"));
    EXPECT_EQ(setup.cloud.requestsTo("/api/account").first().headers.value("authorization"), "Token very-secret-token");
    process.kill();
    process.waitForFinished();
}

}  // namespace
