#pragma once
// Watches the cookies of a web engine profile: when the cloud account's
// sign-in page sets the cookie "session_token", its value signs the user in
// (CloudService::login). Only a cookie for the host of the cloud site
// ("services/cloudSite") counts, and for an https site only a Secure one.
// GUI thread only.

#include <QNetworkCookie>
#include <QObject>
#include <QQuickWebEngineProfile>

class CloudService;
class SettingsService;

class WebEngineService : public QObject {
    Q_OBJECT

    Q_PROPERTY(QQuickWebEngineProfile* profile READ profile WRITE setProfile NOTIFY profileChanged)

public:
    explicit WebEngineService(QObject* parent = nullptr);

    QQuickWebEngineProfile* profile() const { return profile_; }

signals:
    void profileChanged(QQuickWebEngineProfile* profile);

public slots:
    void setProfile(QQuickWebEngineProfile* profile);

private slots:
    void cookieAdded(const QNetworkCookie& cookie);

private:
    // True when the cookie was set by the cloud site, as its rule says.
    bool isFromCloudSite(const QNetworkCookie& cookie) const;

    CloudService* cloudService_ = nullptr;
    SettingsService* settingsService_ = nullptr;
    QQuickWebEngineProfile* profile_ = nullptr;
};
