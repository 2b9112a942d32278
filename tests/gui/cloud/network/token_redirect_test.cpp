// A request that carries credentials follows a redirect only within its
// origin: the token never reaches another server.

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <memory>

#include "cloud/network/verified_network_access.h"
#include "testkit/backstop.h"
#include "testkit/gui/scripted_http_server.h"

namespace {

using fixtures::ScriptedHttpServer;
using fixtures::ScriptedReply;

// Runs three cases against two scripted servers. The first server redirects /api/account to
// /landing, which is served by itself or by the other one. Each case sends one GET through
// VerifiedNetworkAccess, then compares the reply's error with what the servers recorded. The case
// without a token shows that a change of origin alone is not refused.
TEST(TokenRedirects, CredentialsFollowARedirectOnlyWithinTheirOrigin)
{
    struct Case {
        const char* name;
        bool token;
        bool sameOrigin;
        bool followed;
    };
    for (const Case& test : {Case{"token to another origin", true, false, false},
                             Case{"token within the origin", true, true, true},
                             Case{"no token to another origin", false, false, true}}) {
        ScriptedHttpServer cloud;
        ScriptedHttpServer elsewhere;
        // A reference, so the route added below and the later checks act on the same server that
        // the redirect names.
        ScriptedHttpServer& target = test.sameOrigin ? cloud : elsewhere;
        cloud.route("/api/account", ScriptedReply::redirect(target.origin("/landing").toUtf8()));
        target.route("/landing", ScriptedReply::json("{}"));

        VerifiedNetworkAccess network;
        QNetworkRequest request(QUrl(cloud.origin("/api/account")));
        if (test.token) request.setRawHeader("Authorization", "Token secret");
        // Declared after the network object, so the reply is destroyed before it.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        ASSERT_TRUE(QTest::qWaitFor([&reply] { return reply->isFinished(); }, fixtures::kBackstopMs)) << test.name;

        const QStringList landed = target.paths().filter("/landing");
        if (test.followed) {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError) << test.name;
            ASSERT_EQ(landed.size(), 1) << test.name;
            // Without a token both sides are empty, since value() gives an empty array for an
            // absent header.
            EXPECT_EQ(target.requests().last().headers.value("authorization"),
                      test.token ? QByteArray("Token secret") : QByteArray());
        } else {
            EXPECT_EQ(reply->error(), QNetworkReply::InsecureRedirectError) << test.name;
            // Looks at every path, not just /landing, so any contact with the other server fails
            // the case.
            EXPECT_TRUE(elsewhere.requests().isEmpty()) << test.name;
        }
    }
}

}  // namespace
