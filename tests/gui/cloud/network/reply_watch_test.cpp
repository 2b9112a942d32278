// Every answer of the network clients is bounded, however fast the server
// sends it: a server on threads of its own floods the answer.

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

#include "cloud/network/cloud_error_texts.h"
#include "cloud/network/reply_watch.h"
#include "cloud/network/verified_network_access.h"
#include "testkit/gui/flooding_http_server.h"

namespace {

struct FloodCase {
    const char* name;
    bool post;
    fixtures::FloodReply reply;
};

class EndlessAnswer : public testing::TestWithParam<FloodCase> {};

// The server ends the answer only after 128 MiB, far past what the client
// may take in, so that the test waits on no clock: a client without the
// bound takes in the whole answer, or stops taking it in and ends on its
// stall time, never cut as too large.
TEST_P(EndlessAnswer, IsRefusedAsTooLargeAtOnce)
{
    constexpr qint64 kAnswerEnd = qint64(128) << 20;
    const qint64 takenIn = ReplyWatch::answerLimitBytes + ReplyWatch::readBufferBytes +
                           fixtures::FloodingHttpServer::socketBufferBytes() + (1 << 20);
    ASSERT_LT(takenIn, kAnswerEnd);
    fixtures::FloodingHttpServer server;
    ASSERT_NE(server.port(), 0);
    server.route("/answer", GetParam().reply.endingAfter(kAnswerEnd));
    VerifiedNetworkAccess network;
    QNetworkRequest request(QUrl(server.origin("/answer")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = GetParam().post ? network.post(request, QByteArray(R"({"name": "x"})"))
                                           : network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(replyCut(reply), ReplyCut::TooLarge);
    EXPECT_EQ(failedRequestText(reply),
              "The answer of " + server.origin("/answer") + " was too large (more than 1 MB) and was refused");
    // What the client took in before it stopped: its bound and the
    // connection's buffers, not the whole answer.
    EXPECT_LT(server.bytesSent(), takenIn);
    delete reply;
}

INSTANTIATE_TEST_SUITE_P(
    ReplyWatch, EndlessAnswer,
    testing::Values(FloodCase{"Get", false, fixtures::FloodReply::endless(R"({"id": ")")},
                    FloodCase{"Post", true, fixtures::FloodReply::endless(R"({"id": ")")},
                    FloodCase{"CompressedGet", false, fixtures::FloodReply::endlessGzip(R"({"id": ")")},
                    FloodCase{"CompressedPost", true, fixtures::FloodReply::endlessGzip(R"({"id": ")")}),
    [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

}  // namespace
