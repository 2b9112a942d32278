#pragma once
// What the console uploader reads from the graphical program's per-user
// settings store ("Velmora AG"/"Velmora Engine"): the addresses of the
// cloud site, the ingest service, the support site and the usage-event
// collector (each through the program's address check: https, or http to
// a loopback host), how long processing may take, how long a request may
// go without a byte moving, and the stored token.

#include <QString>
#include <QUrl>

#include "cloud/network/verified_network_access.h"

class SettingsStore;

struct UploadConfiguration {
    QUrl cloudSite;           // origin of "/api/account"
    QUrl ingestService;       // base with its version path
    QString supportSite;      // named in the error-number text
    QUrl measurementService;  // empty: no usage event is sent
    int processingTimeoutSeconds = 21600;
    // How long a request may go without a byte moving before it fails.
    int transferTimeoutMilliseconds = VerifiedNetworkAccess::defaultStallMilliseconds;

    static UploadConfiguration read(const SettingsStore& store);
};

// The settings key of the processing limit in seconds.
inline const QString processingTimeoutKey = QStringLiteral("upload/processingTimeout");
// The settings key of the stall time of a request in milliseconds.
inline const QString transferTimeoutKey = QStringLiteral("upload/transferTimeout");

// The cloud token the graphical program stored, empty when none.
QString storedCloudToken(const SettingsStore& store);
