#pragma once
// A cloud account that the test signs in and out by hand and that records
// the sign-ins it is asked for.

#include <QStringList>

#include "cloud/cloud_service.h"

namespace fakes {

class RecordingCloudService : public CloudService {
public:
    using CloudService::CloudService;

    QString hostingKey() const override { return key; }
    bool anonymous() const override { return signedOut; }
    void login(const QString& token) override { logins.append(token); }

    // Signed in with `hostingKey` (or signed out, as after a sign-out),
    // announced as the account service does.
    void signIn(const QString& hostingKey, bool signedIn = true)
    {
        signedOut = !signedIn;
        key = hostingKey;
        emit hostingKeyChanged(key);
    }

    QStringList logins;
    QString key;
    bool signedOut = true;
};

}  // namespace fakes
