#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "testkit/gui/scripted_http_server.h"

namespace {

using fixtures::ScriptedHttpServer;
using fixtures::ScriptedReply;

struct ScriptedAnswer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

ScriptedAnswer fetch(const QString& address, const QByteArray& body = {}, int timeoutMs = 5000)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    QNetworkReply* reply = body.isEmpty() ? network.get(request) : network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ScriptedAnswer answer{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->isOpen() ? reply->readAll() : QByteArray()};
    reply->deleteLater();
    return answer;
}

TEST(ScriptedHttpServer, AnswersEachPathFromItsScriptAndRecordsTheRequests)
{
    ScriptedHttpServer server;
    ASSERT_TRUE(server.listening());
    server.route("/a.json", ScriptedReply::json("{\"n\":1}"));
    server.route("/a.json", ScriptedReply::text(500, "broken"));

    const ScriptedAnswer first = fetch(server.origin("/a.json?key=k1"));
    const ScriptedAnswer second = fetch(server.origin("/a.json"));
    const ScriptedAnswer third = fetch(server.origin("/a.json"));
    const ScriptedAnswer missing = fetch(server.origin("/other"), "posted");

    EXPECT_EQ(first.body, "{\"n\":1}");
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(third.status, 500) << "the last reply of a script repeats";
    EXPECT_EQ(missing.status, 404);
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests().at(0).target, "/a.json?key=k1");
    EXPECT_EQ(server.requests().at(3).method, "POST");
    EXPECT_EQ(server.requests().at(3).body, "posted");
    EXPECT_EQ(server.paths(), (QStringList{"/a.json", "/a.json", "/a.json", "/other"}));
}

TEST(ScriptedHttpServer, SilentAndClosingRepliesAndAHandler)
{
    ScriptedHttpServer server;
    server.route("/silent", ScriptedReply::silence());
    ScriptedReply closing;
    closing.closeWithoutReply = true;
    server.route("/closed", closing);
    server.setHandler([](const fixtures::ReceivedRequest& request) {
        return ScriptedReply::text(200, "handled " + request.path());
    });

    EXPECT_EQ(fetch(server.origin("/silent"), {}, 300).error, QNetworkReply::OperationCanceledError);
    EXPECT_NE(fetch(server.origin("/closed")).error, QNetworkReply::NoError);
    EXPECT_EQ(fetch(server.origin("/x")).body, "handled /x");
}

TEST(ScriptedHttpServer, ASelfSignedCertificateIsRefusedByACheckingClient)
{
    ScriptedHttpServer server(ScriptedHttpServer::Transport::SelfSignedTls);
    ASSERT_TRUE(server.listening());
    server.route("/tile.json", ScriptedReply::json("{}"));

    EXPECT_TRUE(server.origin("/tile.json").startsWith("https://127.0.0.1:"));
    EXPECT_EQ(fetch(server.origin("/tile.json")).error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
