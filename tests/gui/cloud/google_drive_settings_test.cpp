// Where the Google Drive upload reaches Google comes from the settings,
// with the address check of every service setting.

#include <gtest/gtest.h>

#include <QSettings>

#include "app/identity/app_identity.h"
#include "cloud/google_drive_settings.h"
#include "guitestkit/message_capture.h"

namespace {

// Checks how the Google endpoints are built from the settings: built-in hosts and an empty client
// when nothing is stored, stored values otherwise. The second test writes through store() and then
// reads back through googleEndpointsFromSettings(), so both must address the same organisation and
// product.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, identity::organisationName, identity::productName);
}

TEST(GoogleDriveSettings, DefaultsAreGooglesHostsAndNoClient)
{
    const GoogleEndpoints endpoints = googleEndpointsFromSettings();
    EXPECT_EQ(endpoints.tokenUrl(), QUrl("https://accounts.google.com/o/oauth2/token"));
    EXPECT_EQ(endpoints.driveFilesUrl(), QUrl("https://www.googleapis.com/drive/v3/files"));
    EXPECT_TRUE(endpoints.clientId.isEmpty());
    EXPECT_TRUE(endpoints.clientSecret.isEmpty());
}

TEST(GoogleDriveSettings, StoredValuesWinAndPlainHttpElsewhereIsRefused)
{
    {
        // The object's end of scope writes unsaved values out before the endpoints are read.
        QSettings settings = store();
        settings.setValue("services/googleAuth", "http://127.0.0.1:8123");
        settings.setValue("services/googleApi", "http://drive.example");
        settings.setValue("google/clientId", "client-1");
        settings.setValue("google/clientSecret", "secret-1");
    }
    const GoogleEndpoints endpoints = googleEndpointsFromSettings();
    EXPECT_EQ(endpoints.authorizationUrl(), QUrl("http://127.0.0.1:8123/o/oauth2/auth"));
    // Plain http is accepted for the loopback address above but not for drive.example: the origin
    // stays empty instead of falling back to the default.
    EXPECT_TRUE(endpoints.apiOrigin.isEmpty());
    EXPECT_EQ(guitest::takeWarnings("services/googleApi"), 1);
    EXPECT_EQ(endpoints.clientId, "client-1");
    EXPECT_EQ(endpoints.clientSecret, "secret-1");
}

}  // namespace
