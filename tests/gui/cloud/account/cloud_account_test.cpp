// The account side of the cloud client against the loopback cloud stand-in:
// sign-in, account details, failed requests and their texts, sign-out.
#include <QNetworkReply>

#include "cloud/account/cloud_fixture.h"
#include "testkit/backstop.h"

namespace {

using cloudtest::CloudTest;
using fixtures::CloudStandIn;

const QString kToken = QStringLiteral("stand-in-token");
// The text for failures whose details are not read from the answer. Its address is the support
// site that the sign-in cases write to the settings.
const QString kUnknown401 = QStringLiteral("Unknown error #401 occurred during upload. Contact our support at "
                                           "https://support.example.org.");
// The client shows this in place of the server's own "invalid tile size".
const QString kTileSize = QStringLiteral(
    "Tile size not supported by Velmora Cloud, it supports 256x256 or 512x512, or use Retina scale 2.0");

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class CloudAccountTest : public CloudTest {};

TEST_F(CloudAccountTest, StartsAnonymousWithoutAStoredToken)
{
    start(QString());
    EXPECT_TRUE(service->anonymous());
    EXPECT_EQ(service->loginButton(), "Sign in");
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(cloud.requests().isEmpty());
}

TEST_F(CloudAccountTest, SignsInWithTheStoredTokenAndReadsTheAccount)
{
    // The account is filled in before start(), because the sign-in that reads it begins there.
    cloud.account().plan = QStringLiteral("Flex");
    cloud.account().tilesCount = 3;
    // Larger than a 32-bit integer can hold, so the limit must stay 64 bits wide all the way from
    // the answer to the getter.
    cloud.account().storageLimit = 5000000000;
    start();
    // Locked before any answer arrives.
    EXPECT_FALSE(service->anonymous());
    EXPECT_TRUE(service->requestLocked());
    // Created after start() but before the event loop runs again. The answers arrive through that
    // loop, so the key's signal cannot be missed.
    QSignalSpy keys(service, &CloudService::hostingKeyChanged);
    ASSERT_TRUE(signedIn());
    EXPECT_EQ(service->usernameTitle(), "Stand-in User");
    EXPECT_EQ(service->email(), "user@example.org");
    EXPECT_EQ(service->plan(), "Flex");
    EXPECT_EQ(service->tilesCount(), 3);
    EXPECT_EQ(service->tilesCountLimit(), 10);
    EXPECT_EQ(service->storageLimit(), 5000000000);
    EXPECT_EQ(service->staticMapsKey(), "stand-in-static-key");
    EXPECT_EQ(service->loginButton(), "Logout");
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.last().first().toString(), "stand-in-hosting-key");
    const auto requests = cloud.requests();
    // Signing in takes two steps: a POST that opens the session, then a GET for the account
    // details. The GET has no body and so carries no content type.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method + ' ' + requests[0].target, "POST /api/sessions");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_TRUE(requests[0].headers.value("user-agent").endsWith("/14.1.2"));
    EXPECT_TRUE(requests[0].body.contains("\"os_uid\""));
    EXPECT_EQ(requests[1].method + ' ' + requests[1].target, "GET /api/account");
    EXPECT_FALSE(requests[1].headers.contains("content-type"));
    EXPECT_TRUE(quiet()) << "finished replies are released";
}

TEST_F(CloudAccountTest, TheServersNewTokenIsStoredAndUsedFromThenOn)
{
    cloud.setIssuedToken(QStringLiteral("renewed"));
    start();
    ASSERT_TRUE(signedIn());
    EXPECT_EQ(settingsFile().value("velmoraCloud/Token").toString(), "renewed");
    // The last request is the account request of the same sign-in, so the new token must replace
    // the stored one as soon as the first answer arrives.
    EXPECT_EQ(cloud.requests().last().headers.value("authorization"), "Token renewed");
    EXPECT_EQ(service->authorizationHeader(), "Token renewed");
}

// Sign-in outcomes, one scripted answer each.
TEST_F(CloudAccountTest, SignInOutcomes)
{
    // Each row scripts one answer and states the resulting account. The errors list is the content
    // of a single signal, not one signal per entry.
    const struct Case {
        const char* name;
        std::function<void(CloudStandIn&)> script;
        bool anonymous;
        bool locked;
        QString hostingKey;
        QStringList errors;  // of the one cloudError, none when empty
    } cases[] = {
        {"no hosting entry", [](CloudStandIn& c) { c.account().hostingKey.clear(); }, false, false, "", {}},
        {"no e-mail", [](CloudStandIn& c) { c.account().email.clear(); }, true, true, "", {}},
        {"listed errors of a 400",
         [](CloudStandIn& c) {
             // The first message is translated, the entry without a message is skipped, and a
             // message the client does not know passes through unchanged. Three entries thus give
             // two texts.
             c.failNext(CloudStandIn::Step::SignIn, 400,
                        R"({"errors": [{"message": "invalid tile size"}, {"code": 7}, {"message": "Quota"}]})");
         },
         false, true, "", {kTileSize, "Quota"}},
        {"401 lists are not read",
         [](CloudStandIn& c) {
             // The same kind of list under status 401 is ignored, and the general text with the
             // status number appears.
             c.failNext(CloudStandIn::Step::SignIn, 401, R"({"errors": [{"message": "Unauthorized"}]})");
         },
         false, true, "", {kUnknown401}},
        {"wrong token", [](CloudStandIn& c) { c.account().token = "other"; }, false, true, "", {kUnknown401}},
        {"failed account request",
         [](CloudStandIn& c) { c.failNext(CloudStandIn::Step::Account, 401); }, false, true, "", {kUnknown401}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::CloudStandIn site;
        c.script(site);
        guitest::RegisteredServices scope;
        {
            // The inner block ends the life of this object, which writes the values out before the
            // services that read them are created.
            QSettings file = settingsFile();
            file.setValue("services/cloudSite", site.origin().toString());
            file.setValue("services/supportSite", "https://support.example.org");
            file.setValue("velmoraCloud/Token", kToken);
        }
        guitest::addSettingsWithPeers(scope);
        auto* account = scope.add(new CloudService);
        QSignalSpy errors(account, &CloudService::cloudError);
        // Waiting for the first request comes first, as the check for open replies below would
        // also pass before anything had been sent.
        ASSERT_TRUE(site.server().waitForRequests(1));
        // Settled once no request of the account is on its way: each answer
        // sends the next request before its own reply is released.
        ASSERT_TRUE(QTest::qWaitFor([account] { return account->findChildren<QNetworkReply*>().isEmpty(); },
                                    fixtures::kBackstopMs));
        EXPECT_EQ(account->anonymous(), c.anonymous);
        if (!c.anonymous) {
            EXPECT_EQ(account->requestLocked(), c.locked);
        }
        EXPECT_EQ(account->hostingKey(), c.hostingKey);
        if (c.errors.isEmpty()) {
            EXPECT_EQ(errors.count(), 0);
        } else {
            // Several messages must arrive together in one signal, and the service keeps the same
            // list for later reading.
            ASSERT_EQ(errors.count(), 1);
            EXPECT_EQ(errors.first().first().toStringList(), c.errors);
            EXPECT_EQ(account->signInErrors(), c.errors);
        }
        guitest::drainWarnings();
    }
}

TEST_F(CloudAccountTest, AnUnreachableCloudSetsNoInternetSilentlyAndLaterFailuresSaySo)
{
    start(kToken, QStringLiteral("http://cloud.example.org"));  // plain http off loopback is refused
    QSignalSpy errors(service, &CloudService::cloudError);
    // The failed sign-in only sets a flag. No error signal is sent, and the user is neither locked
    // out nor made anonymous.
    ASSERT_TRUE(QTest::qWaitFor([this] { return service->noInternet(); }, fixtures::kBackstopMs));
    EXPECT_FALSE(service->requestLocked());
    EXPECT_FALSE(service->anonymous());
    EXPECT_TRUE(errors.isEmpty());
    // Signing out needs the server too, so it fails the same way, but this time the failure is
    // announced.
    service->logout();
    ASSERT_TRUE(errors.wait(fixtures::kBackstopMs));
    // Only the start is compared; what follows the line break is left open.
    EXPECT_TRUE(errors.first().first().toStringList().first().startsWith(
        "Couldn't connect to Velmora Cloud server. Please check your internet connection.\n"));
}

TEST_F(CloudAccountTest, SignOutEndsTheSessionAndForgetsTheToken)
{
    start();
    ASSERT_TRUE(signedIn());
    service->logout();
    // Signing out is asynchronous: the service becomes anonymous some time after the call returns,
    // so the state is polled before the checks below.
    ASSERT_TRUE(QTest::qWaitFor([this] { return service->anonymous(); }, fixtures::kBackstopMs));
    EXPECT_EQ(cloud.requestLines().last(), "DELETE /api/sessions");
    EXPECT_TRUE(service->hostingKey().isEmpty());
    EXPECT_TRUE(service->email().isEmpty());
    EXPECT_EQ(service->loginButton(), "Sign in");
    // Read back from the settings file, because a token left there would sign the user in again at
    // the next start.
    EXPECT_TRUE(settingsFile().value("velmoraCloud/Token").toString().isEmpty());
    // Signing in again from the web sign-in.
    service->login(kToken);
    ASSERT_TRUE(signedIn());
    EXPECT_EQ(settingsFile().value("velmoraCloud/Token").toString(), kToken);
}

TEST(CloudAccountTls, ASelfSignedCloudIsRefusedWhateverTheDefault)
{
    fixtures::CloudStandIn site(fixtures::ScriptedHttpServer::Transport::SelfSignedTls);
    ASSERT_TRUE(site.listening());
    QSslConfiguration loose = QSslConfiguration::defaultConfiguration();
    // A copy of the default made before it is loosened, needed to restore it below.
    const QSslConfiguration before = loose;
    // With this default a client that just inherits it would accept any certificate, so a refusal
    // shows that the cloud client insists on its own verification.
    loose.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslConfiguration::setDefaultConfiguration(loose);
    guitest::RegisteredServices scope;
    {
        // This test runs without the fixture, so it writes the site and the token to the user's
        // settings itself, again in a block of its own so that they are stored before the service
        // starts.
        QSettings file(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName,
                       identity::productName);
        file.setValue("services/cloudSite", site.origin().toString());
        file.setValue("velmoraCloud/Token", kToken);
    }
    guitest::addSettingsWithPeers(scope);
    auto* account = scope.add(new CloudService);
    QSignalSpy errors(account, &CloudService::cloudError);
    const bool reported = errors.wait(fixtures::kBackstopMs);
    // Restored before the assertion, since a failed ASSERT leaves the function at once and later
    // tests would run with the loosened default.
    QSslConfiguration::setDefaultConfiguration(before);
    ASSERT_TRUE(reported);
    // The connection ended during the handshake, so no request, and with it no token, reached the
    // server.
    EXPECT_TRUE(site.requests().isEmpty());
    // A refused certificate counts as a failed sign-in and keeps requests locked, unlike the
    // unreachable cloud above, which leaves them unlocked.
    EXPECT_TRUE(account->requestLocked());
    EXPECT_FALSE(account->signInErrors().isEmpty());
    guitest::drainWarnings();
}

}  // namespace
