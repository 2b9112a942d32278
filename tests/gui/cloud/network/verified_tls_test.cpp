// The uploader checks certificates even when the process default does not.

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QTest>

#include <memory>

#include "cloud/network/upload_test_support.h"
#include "cloud/network/google_drive_uploader.h"
#include "testkit/gui/scripted_http_server.h"

namespace {

// Turns peer verification off in the process-wide default, then uploads a small file to a server
// with a self-signed certificate. The upload must end in an error, and the server must have
// recorded no request.
TEST(VerifiedTls, UploaderRefusesASelfSignedEndpointWhateverTheDefault)
{
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration loose = saved;
    loose.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslConfiguration::setDefaultConfiguration(loose);

    fixtures::ScriptedHttpServer server(fixtures::ScriptedHttpServer::Transport::SelfSignedTls);
    ASSERT_TRUE(server.listening());
    QTemporaryDir folder;
    GoogleDriveUploader uploader;
    uploader.setDelayTimer(std::make_shared<cloudtest::RecordingDelayTimer>());
    cloudtest::UploaderSignals seen(uploader);
    uploader.fastUpload(cloudtest::makeFile(folder, 1000), server.origin("/upload"));
    const bool ended = cloudtest::waitUntil([&seen] { return seen.ended(); });
    // Put back before the assertion on the wait, because a failed ASSERT_TRUE returns at once and
    // would skip it.
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(ended);
    // The error must be the second event recorded; value() yields an empty string if there are
    // fewer.
    EXPECT_EQ(seen.events.value(1), "error");
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
