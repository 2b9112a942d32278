#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "testkit/gui/support_endpoint.h"
#include "support/reports/email_address.h"
#include "support/reports/support_requests.h"

namespace {

const QString keyId = QStringLiteral("6c1f3e0a-94b2-4d7e-8a53-2f1b9c0d7e46");
const QString keyHex = QStringLiteral("cb62a19c2127eb6041f76e19b78f7a77029765869249564870b99de7a26ffdac");

// The request as the support service receives it (header names in lower case).
fixtures::ReceivedRequest received(const QNetworkRequest& request, const QByteArray& body, const QByteArray& host)
{
    fixtures::ReceivedRequest made;
    made.method = "POST";
    made.body = body;
    for (const QByteArray& name : request.rawHeaderList()) made.headers.insert(name.toLower(), request.rawHeader(name));
    made.headers.insert("host", host);
    made.headers.insert("content-length", QByteArray::number(body.size()));
    return made;
}

// Golden values computed outside the program (HMAC-SHA256 under the test
// key); the body's two non-ASCII letters make 40 bytes of 38 characters.
TEST(SupportRequests, SignatureCoversHostDigestAndByteLength)
{
    const QByteArray body = QStringLiteral("{\"message\":\"Grüße\",\"product\":\"engine\"}").toUtf8();
    const QUrl url(QStringLiteral("https://support.example.org:8443/support/feedback"));
    const QNetworkRequest request = SupportRequests::signedRequest(url, body, keyId, keyHex);

    EXPECT_EQ(request.rawHeader("Digest"), QByteArray("SHA-256=g9MzLeG74vkyRVOkGJQeJhiXOaYeFkKzERuNQhWidTg="));
    EXPECT_EQ(request.rawHeader("Authorization"),
              QByteArray("Signature keyId=\"6c1f3e0a-94b2-4d7e-8a53-2f1b9c0d7e46\",algorithm=\"hmac-sha256\","
                         "headers=\"host digest content-length\","
                         "signature=\"kEhhLuMF431o72O/6IsHDa9emFRbBmu0+b+OtkKphEo=\""));
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(),
              QStringLiteral("application/json; charset=utf-8"));
    EXPECT_EQ(SupportRequests::signingString(QStringLiteral("h"), "SHA-256=x", body.size()),
              QStringLiteral("host: h\ndigest: SHA-256=x\ncontent-length: 40"));

    const QByteArray key = QByteArray::fromHex(keyHex.toLatin1());
    EXPECT_TRUE(fixtures::SupportEndpoint::verifySignature(received(request, body, "support.example.org:8443"),
                                                           keyId, key));
    EXPECT_FALSE(fixtures::SupportEndpoint::verifySignature(received(request, body + ' ', "support.example.org"),
                                                            keyId, key));
    EXPECT_FALSE(fixtures::SupportEndpoint::verifySignature(received(request, body, "other.example.org"), keyId,
                                                            key));
}

TEST(SupportRequests, BodiesAreSortedJsonWithLineBreaksTranslated)
{
    EXPECT_EQ(SupportRequests::ticketBody(QStringLiteral("a\r\nb\nc\r\n"), QStringLiteral("me@example.org"),
                                          QStringLiteral("Velmora Engine bug report: T")),
              QByteArray("{\"body\":\"a<br>b<br>c<br>\",\"requester\":\"me@example.org\","
                         "\"subject\":\"Velmora Engine bug report: T\"}"));
    EXPECT_EQ(SupportRequests::feedbackBody(QStringLiteral("x<br>y"), true),
              QByteArray("{\"message\":\"x\\ny\",\"product\":\"engine\"}"));
    EXPECT_EQ(SupportRequests::feedbackBody(QStringLiteral("x"), false),
              QByteArray("{\n    \"message\": \"x\",\n    \"product\": \"engine\"\n}\n"));
    EXPECT_EQ(SupportRequests::ticketUrl(QUrl(QStringLiteral("https://cloud.example.org/"))),
              QUrl(QStringLiteral("https://cloud.example.org/support/create-ticket")));
}

TEST(SupportRequests, TicketRepliesAreClassified)
{
    const QString network = QStringLiteral("network says");
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool accepted;
        QStringList errors;
    };
    const Case cases[] = {
        {"200 empty", 200, {}, true, {}},
        {"200 with a body", 200, "{}", false, {network}},
        {"201 empty", 201, {}, false, {QStringLiteral("Failed to send message from the server")}},
        {"errors kept in order, empty and missing messages dropped", 422,
         R"({"errors":[{"message":"A"},{"message":""},{},{"message":"B"}]})", false,
         {QStringLiteral("A"), QStringLiteral("B")}},
        {"not JSON", 500, "<html>", false, {network}},
        {"JSON without errors", 400, R"({"other":1})", false, {network}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SupportRequests::TicketOutcome outcome = SupportRequests::readTicketReply(c.status, c.body, network);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

TEST(SupportRequests, EmailAddressesFollowTheLowerCasePattern)
{
    const std::pair<const char*, bool> cases[] = {
        {"me@example.org", true},
        {"first.last+tag@sub.example.co.uk", true},
        {"\"two..dots\"@example.org", true},
        {"two..dots@example.org", false},
        {"me@[192.168.0.1]", true},
        {"Me@example.org", false},
        {"me@Example.org", false},
        {"me@example", false},
        {"me.@example.org", false},
        {"me@-example.org", false},
        {"", false},
        {"me@example.org ", false},
    };
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(EmailAddress::isValid(QString::fromUtf8(address)), valid) << address;
}

}  // namespace
